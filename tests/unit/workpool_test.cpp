/*
 * Checks the worker pool through two promises: futures return each job's own result, and
 * destroying the pool finishes jobs still queued.
 */
#include "system/workpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

TEST(WorkPool, EveryJobRunsOnceAndHandsBackItsResult) {
    for (int threads : {1, 2, 4}) {
        WorkPool pool(threads);
        EXPECT_EQ(pool.threads(), static_cast<size_t>(threads));
        std::vector<std::future<int>> results;
        // Captures i by value, since a job may run after the loop has moved on.
        for (int i = 0; i < 200; ++i) results.push_back(pool.run([i] { return i * i; }));
        for (int i = 0; i < 200; ++i) EXPECT_EQ(results[static_cast<size_t>(i)].get(), i * i) << threads;
    }
    EXPECT_GE(WorkPool::threadsFor(0), 1);
    EXPECT_EQ(WorkPool::threadsFor(3), 3);
}

TEST(WorkPool, JobsRunOffTheCallingThreadAndTheDestructorWaitsForAllHandedIn) {
    // Declared outside the pool's scope because jobs use these by reference until its destructor
    // returns.
    std::atomic<int> done{0};
    std::set<std::thread::id> where;
    std::mutex whereLock;
    {
        WorkPool pool(2);
        for (int i = 0; i < 50; ++i)
            pool.run([&] {
                // Sleeping before taking the lock lets both workers overlap; 50 jobs need at least
                // 5 ms.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                std::lock_guard<std::mutex> guard(whereLock);
                where.insert(std::this_thread::get_id());
                ++done;
            });
        // Nothing waited on: the pool goes with jobs still queued.
    }
    EXPECT_EQ(done.load(), 50);
    EXPECT_EQ(where.count(std::this_thread::get_id()), 0u);
    // An upper bound, as one worker may take every job.
    EXPECT_LE(where.size(), 2u);
}

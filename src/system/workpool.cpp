#include "system/workpool.h"

#include <algorithm>

int WorkPool::threadsFor(int threads) {
    if (threads > 0) return threads;
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    // The thread that hands out the jobs has work of its own meanwhile.
    return std::max(1, processors - 1);
}

WorkPool::WorkPool(int threads) {
    const int count = threadsFor(threads);
    workers_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
}

WorkPool::~WorkPool() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkPool::push(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
            // Jobs handed in before the pool is destroyed still run: their
            // futures are waited on.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

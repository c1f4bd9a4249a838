// A few worker threads that run jobs handed to them, in the order given, for
// work that needs no GL context: decoding a level's images while the GL
// thread reads the level and uploads what is done. No job may throw.
//
// Each job's result comes back through the future run returns; the
// destructor waits for every job handed in, so nothing outlives the pool.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

class WorkPool {
public:
    // threads <= 0: one per processor but one, at least one.
    explicit WorkPool(int threads = 0);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    template <typename Job>
    std::future<std::invoke_result_t<Job>> run(Job job) {
        using Result = std::invoke_result_t<Job>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
        std::future<Result> result = task->get_future();
        push([task] { (*task)(); });
        return result;
    }

    size_t threads() const { return workers_.size(); }

    // Worker threads for a pool of `threads` (as the constructor takes it).
    static int threadsFor(int threads);

private:
    void push(std::function<void()> job);
    void work();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

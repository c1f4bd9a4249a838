/*
 * Runs a subclass's loop on one worker thread and ends it by handshake. terminate waits until the
 * loop is about to begin, raises a flag and calls wake; join then collects the worker. No flag's
 * lock is held while another is taken.
 */
#include "system/thread.h"

#include <iostream>

Thread::Thread(std::string name) : name_(std::move(name)) {}

Thread::~Thread() {
    terminate();
    join();
}

bool Thread::start() {
    {
        std::lock_guard<std::mutex> lock(startLock_);
        if (started_) return false;
        // Never cleared, so an object gets one worker at most, even after join.
        started_ = true;
    }
    handle_ = std::thread([this] {
        setUp();
        {
            std::lock_guard<std::mutex> lock(runLoopLock_);
            // Stays true once runLoop has returned, so a late terminate does not block.
            inRunLoop_ = true;
        }
        runLoopCond_.notify_all();
        runLoop();
        tearDown();
    });
    return true;
}

void Thread::terminate() {
    bool started;
    {
        std::lock_guard<std::mutex> lock(startLock_);
        started = started_;
    }
    if (!started) return;
    if (isTerminating()) {
        log(") already terminating");
        return;
    }
    bool inRunLoop;
    {
        std::lock_guard<std::mutex> lock(runLoopLock_);
        inRunLoop = inRunLoop_;
    }
    if (!inRunLoop) {
        log(") Waiting on runloop for termination");
        waitForRunLoop();
    }
    log(") Signalling termination");
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        terminating_ = true;
    }
    // Comes after the flag is set, so a woken loop sees it, and outside the lock, so wake may call
    // isTerminating.
    wake();
}

void Thread::waitForRunLoop() {
    std::unique_lock<std::mutex> lock(runLoopLock_);
    // A predicate, not a single wait: a spurious wake-up must not let
    // termination race ahead of a loop that has not begun.
    runLoopCond_.wait(lock, [this] { return inRunLoop_; });
}

void Thread::join() {
    if (handle_.joinable() && handle_.get_id() != std::this_thread::get_id()) handle_.join();
}

bool Thread::isTerminating() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return terminating_;
}

void Thread::log(const char* suffix) const {
    std::cout << "Thread: " << name_ << "(" << 0u << suffix << std::endl;
}

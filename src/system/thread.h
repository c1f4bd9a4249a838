// Base of objects that own a run loop, with a termination handshake.
//
// Subclasses implement runLoop, which calls continueRunLoop at the top of
// every pass and returns once it yields false. start runs setUp, runLoop and
// tearDown on a worker thread; terminate tells that loop to end (and wakes
// it); join waits for the worker. An object whose worker never started — the
// window context is driven from the main thread and never starts one —
// terminates silently and at once, any number of times.
//
// A subclass that starts its worker must terminate and join in its own
// destructor: the base destructor runs after the subclass's members are gone.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class Thread {
public:
    explicit Thread(std::string name);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    virtual void setUp() {}
    virtual void runLoop() = 0;
    virtual void tearDown() {}
    // Makes a loop that may be idle look at its flags again.
    virtual void wake() {}

    // False when a worker was already started for this object.
    bool start();
    // Logs "Thread: <name>(0) ..." lines, except for a never-started object.
    void terminate();
    // Returns once the worker has entered its run loop.
    void waitForRunLoop();
    // Waits for the worker to finish; nothing when none runs or when called
    // from the worker itself.
    void join();

    bool isTerminating() const;
    const std::string& name() const { return name_; }

protected:
    // The run loop's check at the top of every pass.
    bool continueRunLoop() const { return !isTerminating(); }

private:
    void log(const char* suffix) const;

    // Each flag has its own lock; readers copy the flag and act on the copy.
    bool terminating_ = false;
    bool started_ = false;
    bool inRunLoop_ = false;
    std::string name_;
    std::thread handle_;
    mutable std::mutex stateLock_;
    std::mutex startLock_;
    std::mutex runLoopLock_;
    std::condition_variable runLoopCond_;
};

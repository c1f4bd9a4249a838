/*
 * Checks the messages and state of Thread around termination, both before a start and while
 * running. SpinningThread loops until terminate makes continueRunLoop false, and its tearDown sets
 * a flag that is read after join. CoutCapture swaps the buffer of std::cout so the messages can be
 * compared exactly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <sstream>
#include <string>

#include "system/thread.h"

namespace {

// Captures what std::cout receives while it lives.
class CoutCapture {
public:
    CoutCapture() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old_); }
    std::string text() const { return buffer_.str(); }

private:
    // Must stay declared before old_, whose initializer already uses buffer_.
    std::ostringstream buffer_;
    std::streambuf* old_;
};

class SpinningThread : public Thread {
public:
    SpinningThread() : Thread("spinner") {}
    // Stops the worker while the overrides and atomics it uses still exist; the base destructor
    // would run too late.
    ~SpinningThread() override {
        terminate();
        join();
    }
    void runLoop() override {
        while (continueRunLoop()) passes.fetch_add(1);
    }
    void tearDown() override { tornDown = true; }

    std::atomic<long> passes{0};
    std::atomic<bool> tornDown{false};
};

TEST(Thread, TerminateOnANeverStartedThreadIsSilentAndRepeatable) {
    CoutCapture capture;
    {
        SpinningThread thread;
        thread.terminate();
        thread.terminate();
        EXPECT_FALSE(thread.isTerminating());
        thread.join();
    }  // the destructor terminates once more
    EXPECT_EQ(capture.text(), "");
}

TEST(Thread, RunningWorkerIsSignalledOnceThenReportedAsTerminating) {
    CoutCapture capture;
    SpinningThread thread;
    ASSERT_TRUE(thread.start());
    EXPECT_FALSE(thread.start());
    thread.waitForRunLoop();
    thread.terminate();
    thread.join();
    EXPECT_TRUE(thread.isTerminating());
    EXPECT_TRUE(thread.tornDown);
    thread.terminate();
    EXPECT_EQ(capture.text(),
              "Thread: spinner(0) Signalling termination\n"
              "Thread: spinner(0) already terminating\n");
}

}  // namespace

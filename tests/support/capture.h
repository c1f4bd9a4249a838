// Runs an action and returns what it printed on standard output and standard
// error, for tests that check the system's log lines.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

struct Output {
    std::string out;
    std::string err;
};

inline Output capture(const std::function<void()>& action) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    action();
    Output output;
    output.out = testing::internal::GetCapturedStdout();
    output.err = testing::internal::GetCapturedStderr();
    return output;
}

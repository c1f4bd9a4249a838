// The main of every GoogleTest executable. ctest runs one test per process;
// a test that skipped (GTEST_SKIP, e.g. no GL context) and nothing else ends
// with kSkipStatus, which ctest is told means "skipped". The status, not the
// output, must tell a skip: a process that printed its skip and then failed
// on the way out (a sanitizer's report at exit, a crash in a destructor)
// exits with another status and has to stay a failure. ctest also calls a
// test skipped when its output matches "[  SKIPPED ]" (gtest_discover_tests
// sets that pattern and ctest has no way to unset it), whatever its status,
// so skipped tests are printed as "[   SKIP   ]" instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

const int kSkipStatus = 77;  // SKIP_RETURN_CODE in tests/CMakeLists.txt

// GoogleTest's own printer, with skipped tests and the closing summary
// worded so that no line reads "[  SKIPPED ]".
class SkipWordingPrinter : public testing::TestEventListener {
public:
    explicit SkipWordingPrinter(testing::TestEventListener* inner) : inner_(inner) {}

    void OnTestProgramStart(const testing::UnitTest& u) override { inner_->OnTestProgramStart(u); }
    void OnTestIterationStart(const testing::UnitTest& u, int i) override { inner_->OnTestIterationStart(u, i); }
    void OnEnvironmentsSetUpStart(const testing::UnitTest& u) override { inner_->OnEnvironmentsSetUpStart(u); }
    void OnEnvironmentsSetUpEnd(const testing::UnitTest& u) override { inner_->OnEnvironmentsSetUpEnd(u); }
    void OnTestSuiteStart(const testing::TestSuite& s) override { inner_->OnTestSuiteStart(s); }
    void OnTestStart(const testing::TestInfo& t) override { inner_->OnTestStart(t); }
    void OnTestPartResult(const testing::TestPartResult& r) override { inner_->OnTestPartResult(r); }
    void OnTestEnd(const testing::TestInfo& t) override {
        if (!t.result()->Skipped()) return inner_->OnTestEnd(t);
        std::printf("[   SKIP   ] %s.%s (%lld ms)\n", t.test_suite_name(), t.name(),
                    static_cast<long long>(t.result()->elapsed_time()));
        std::fflush(stdout);
    }
    void OnTestSuiteEnd(const testing::TestSuite& s) override { inner_->OnTestSuiteEnd(s); }
    void OnEnvironmentsTearDownStart(const testing::UnitTest& u) override { inner_->OnEnvironmentsTearDownStart(u); }
    void OnEnvironmentsTearDownEnd(const testing::UnitTest& u) override { inner_->OnEnvironmentsTearDownEnd(u); }
    void OnTestIterationEnd(const testing::UnitTest& u, int i) override {
        if (u.skipped_test_count() == 0) return inner_->OnTestIterationEnd(u, i);
        std::printf("[==========] %d tests from %d test suites ran. (%lld ms total)\n", u.test_to_run_count(),
                    u.test_suite_to_run_count(), static_cast<long long>(u.elapsed_time()));
        std::printf("[  PASSED  ] %d tests.\n", u.successful_test_count());
        list(u, "[   SKIP   ]", u.skipped_test_count(), true);
        list(u, "[  FAILED  ]", u.failed_test_count(), false);
        std::fflush(stdout);
    }
    void OnTestProgramEnd(const testing::UnitTest& u) override { inner_->OnTestProgramEnd(u); }

private:
    static void list(const testing::UnitTest& u, const char* tag, int count, bool skipped) {
        if (count == 0) return;
        std::printf("%s %d tests, listed below:\n", tag, count);
        for (int s = 0; s < u.total_test_suite_count(); ++s) {
            const testing::TestSuite& suite = *u.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t) {
                const testing::TestInfo& info = *suite.GetTestInfo(t);
                if (!info.should_run()) continue;
                if (skipped ? info.result()->Skipped() : info.result()->Failed())
                    std::printf("%s %s.%s\n", tag, suite.name(), info.name());
            }
        }
    }

    std::unique_ptr<testing::TestEventListener> inner_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    if (testing::TestEventListener* printer = listeners.default_result_printer()) {
        listeners.Release(printer);
        listeners.Append(new SkipWordingPrinter(printer));
    }
    const int status = RUN_ALL_TESTS();
    if (status != 0) return status;
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    // A test that failed and then skipped counts as failed, not skipped.
    if (run.skipped_test_count() > 0 && run.successful_test_count() == 0 && run.failed_test_count() == 0)
        return kSkipStatus;
    return 0;
}

#include <gtest/gtest.h>

namespace {

// Never run by itself: the test that a crash fails its leg runs it alone,
// and passes only when the crash is reported as a failure.
TEST(TestLeg, DISABLED_CrashesOnPurpose) {
    int* volatile nowhere = nullptr;
    *nowhere = 1;
}

}  // namespace

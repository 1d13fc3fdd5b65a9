// A test that crashes on purpose, run by a cross build's
// unit-tests-crash-fails: it must be reported as a failure, whatever status
// the emulator ends with.
#include <gtest/gtest.h>

namespace {

// Never run by itself: the test that a crash fails its leg runs it alone,
// and passes only when the crash is reported as a failure.
// (Wine lets a 32-bit process write at address 0: a trap crashes everywhere.)
TEST(TestLeg, DISABLED_CrashesOnPurpose) { __builtin_trap(); }

}  // namespace

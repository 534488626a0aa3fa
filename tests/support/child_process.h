// Runs a test scenario in a forked child process, for behaviour that is
// process-wide and one-shot (state that may be set only once, globals that
// cannot be reset, code that ends the process).
//
// Fork before the test starts threads or creates a GL context: the child holds
// only the calling thread.
#pragma once

#include <functional>

namespace ulv::test {

// Runs scenario in a child process and returns how the child ended:
//   0        the scenario returned and no gtest assertion failed inside it,
//   1        a gtest assertion (EXPECT_* or ASSERT_*) failed inside it (the
//            child prints the failure as usual),
//   2        an exception escaped the scenario,
//   128 + N  signal N ended the child (an abort, a crash),
//   -1       the child could not be started or waited for,
// or the status the scenario passed to exit() or _exit() itself (a sanitizer
// report ends the child with the sanitizer's exit code, 1 unless configured).
int RunInChildProcess(const std::function<void()>& scenario);

}  // namespace ulv::test

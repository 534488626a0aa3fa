/*
 * Checks that a scenario run in a child process reports its ending as a status number and leaves
 * the parent's process state alone. Each test hands RunInChildProcess a callable and compares what
 * comes back.
 */
#include "tests/support/child_process.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "platform/codepage.h"

namespace ulv::test {
namespace {

TEST(ChildProcessTest, ExitStatusTellsHowTheScenarioEnded) {
  struct Row {
    const char* name;
    std::function<void()> scenario;
    int status;
  } rows[] = {
      {"returns", [] {}, 0},
      // The next two print a failure from the child: that is the point.
      {"expect fails", [] { EXPECT_EQ(1, 2) << "(expected failure inside the child)"; }, 1},
      {"assert fails", [] { ASSERT_TRUE(false) << "(expected failure inside the child)"; }, 1},
      {"throws", [] { throw std::runtime_error("x"); }, 2},
      {"exits", [] { _exit(7); }, 7},
      {"aborts", [] { std::abort(); }, 128 + SIGABRT},
  };
  // A death by signal comes back as 128 plus the signal number, so the abort row expects 134 where
  // SIGABRT is 6.
  for (const Row& r : rows) EXPECT_EQ(RunInChildProcess(r.scenario), r.status) << r.name;
}

TEST(ChildProcessTest, ProcessStateStaysInTheChild) {
  EXPECT_EQ(RunInChildProcess([] {
              ASSERT_TRUE(plat::SetAnsiCodePage(plat::kCodePage932));
              EXPECT_EQ(plat::GetAnsiCodePage(), plat::kCodePage932);
            }),
            0);
  // Read in the parent, which must not see the child's switch to 932.
  EXPECT_EQ(plat::GetAnsiCodePage(), plat::kCodePageUtf8);
}

}  // namespace
}  // namespace ulv::test

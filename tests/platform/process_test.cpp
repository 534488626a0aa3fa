/*
 * A forked child and the test process itself serve to check the process list, the liveness query
 * and the host's executable path. The child stays blocked until it is killed, and counts as
 * running until waitpid has collected it.
 */
#include "platform/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace ulv::plat {
namespace {

TEST(ProcessTest, ListHoldsThisProcessAndAChildUntilReaped) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  std::vector<uint32_t> pids;
  ASSERT_TRUE(ListRunningProcesses(pids));
  auto has = [&](uint32_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); };
  EXPECT_TRUE(has(GetCurrentProcessId()));
  EXPECT_TRUE(has(static_cast<uint32_t>(child)));
  EXPECT_EQ(GetCurrentProcessId(), static_cast<uint32_t>(getpid()));
  EXPECT_TRUE(IsProcessRunning(GetCurrentProcessId()));
  EXPECT_TRUE(IsProcessRunning(static_cast<uint32_t>(child)));
  kill(child, SIGKILL);
  int status = 0;
  // A killed child keeps its pid as a zombie until it is waited for, so the checks for its absence
  // must come after this.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(IsProcessRunning(static_cast<uint32_t>(child)));
  ASSERT_TRUE(ListRunningProcesses(pids));
  EXPECT_FALSE(has(static_cast<uint32_t>(child)));
}

TEST(ProcessTest, IdsThatNameNoProcess) {
  EXPECT_FALSE(IsProcessRunning(0));  // would address the process group
  // Does not fit a pid_t and would turn negative.
  EXPECT_FALSE(IsProcessRunning(static_cast<uint32_t>(INT_MAX) + 1u));
  EXPECT_FALSE(IsProcessRunning(0xFFFFFFFFu));  // would be kill(-1)
  EXPECT_TRUE(IsProcessRunning(1));  // exists even when not ours to signal
}

TEST(ProcessTest, HostExecutablePathAndOverride) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // readlink writes no terminating zero; the size passed to it left room for one.
  self[n] = '\0';
  EXPECT_EQ(GetHostExecutablePath(), self);
  SetHostExecutablePathForTest("/opt/viewer/bin/viewer");
  EXPECT_EQ(GetHostExecutablePath(), "/opt/viewer/bin/viewer");
  SetHostExecutablePathForTest("");
  EXPECT_EQ(GetHostExecutablePath(), self);
}

}  // namespace
}  // namespace ulv::plat

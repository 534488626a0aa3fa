/*
 * Most tests start a helper program, spawn_probe, and judge the launch by the report file it
 * writes or by how it ends. The usual order is to fill a SpawnRequest, call Start, then Wait, and
 * only then ask for the exit code. The remaining tests cover the splitting of command lines, which
 * depends on the current code page, and detached threads.
 */
#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/thread.h"
#include "tests/support/temp_dir.h"

namespace ulv::plat {
namespace {

const CString kProbe = CString(ULV_TEST_HELPER_DIR) + "/spawn_probe";

std::vector<std::string> ReportLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Keeps the report's order and strips the key with its blank. A line holding only "arg " gives an
// empty string, which is how an empty argument shows up.
std::vector<std::string> Prefixed(const std::vector<std::string>& lines, const std::string& key) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(key + " ", 0) == 0) out.push_back(l.substr(key.size() + 1));
  return out;
}

TEST(SpawnTest, PassesArgumentsFolderAndEnvironmentAndNothingElse) {
  test::TempDir dir;
  std::string report = dir.File("report");
  // A descriptor opened without close-on-exec, a blocked and an ignored
  // signal: none of them may reach the child.
  int leaky = open(dir.File("leaky").c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(leaky, 0);
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  struct sigaction ignore {}, oldAction{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR2, &ignore, &oldAction);

  Environment env;
  ASSERT_TRUE(env.Set("ULV_ONE", "first"));
  ASSERT_TRUE(env.Set("ULV_ONE", "a b=c"));  // replaces
  ASSERT_TRUE(env.Set("ULV_EMPTY", ""));
  EXPECT_FALSE(env.Set("", "x"));
  EXPECT_FALSE(env.Set("A=B", "x"));
  CString got;
  ASSERT_TRUE(env.Get("ULV_ONE", got));
  EXPECT_EQ(got, "a b=c");

  SpawnRequest req;
  req.program = kProbe;
  // The probe writes its report to the second argument and exits with the third, hence the 7
  // expected below. The others hold quotes, a blank, nothing and a backslash, which must arrive
  // unchanged and as separate arguments.
  req.arguments = {"probe", CString(report), "7", "-i\"quoted\"", "with blank", "", "back\\slash"};
  req.workingFolder = CString(dir.path());
  req.environment = &env;
  ChildProcess child;
  ASSERT_EQ(child.Start(req), 0);
  // A started object refuses a second Start, and the first child can still be waited for.
  EXPECT_EQ(child.Start(req), EBUSY);
  ASSERT_EQ(child.Wait(kWaitInfinite), WaitResult::Exited);
  // The outcome is kept: another wait, even with no time allowed, reports Exited again.
  EXPECT_EQ(child.Wait(0), WaitResult::Exited);
  uint32_t code = 0;
  ASSERT_TRUE(child.GetExitCode(code));
  EXPECT_EQ(code, 7u);

  // The mask and the handler belong to the test process, so they are put back for the tests that
  // follow.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGUSR2, &oldAction, nullptr);
  close(leaky);

  std::vector<std::string> lines = ReportLines(report);
  EXPECT_EQ(Prefixed(lines, "arg"),
            (std::vector<std::string>{"probe", report, "7", "-i\"quoted\"", "with blank", "",
                                      "back\\slash"}));
  char real[4096];
  // Links are resolved first, so that a temporary folder reached through one still equals the
  // folder the child reports.
  ASSERT_TRUE(realpath(dir.path().c_str(), real));
  EXPECT_EQ(Prefixed(lines, "cwd"), std::vector<std::string>{real});
  // The given environment replaces the inherited one completely. The variable set twice appears
  // once, with its second value, and an empty value is still passed on.
  EXPECT_EQ(Prefixed(lines, "env"), (std::vector<std::string>{"ULV_ONE=a b=c", "ULV_EMPTY="}));
  EXPECT_EQ(Prefixed(lines, "fd"), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(Prefixed(lines, "blocked"), std::vector<std::string>{});
  EXPECT_EQ(Prefixed(lines, "ignored"), std::vector<std::string>{});
}

TEST(SpawnTest, DefaultsToTheCurrentEnvironmentAndProgramAsArgvZero) {
  test::TempDir dir;
  std::string report = dir.File("report");
  ASSERT_EQ(setenv("ULV_SPAWN_TEST", "inherited", 1), 0);
  SpawnRequest req;
  req.program = kProbe;
  req.arguments = {kProbe, CString(report)};
  ChildProcess child;
  ASSERT_EQ(child.Start(req), 0);
  ASSERT_EQ(child.Wait(kWaitInfinite), WaitResult::Exited);
  // The whole environment is inherited (the run's own ULV_ variables too).
  EXPECT_THAT(Prefixed(ReportLines(report), "env"), ::testing::Contains("ULV_SPAWN_TEST=inherited"));
  unsetenv("ULV_SPAWN_TEST");

  // Taken after the unsetenv, so the variable the child inherited is gone from this copy.
  Environment env = Environment::Current();
  CString value;
  EXPECT_FALSE(env.Get("ULV_SPAWN_TEST", value));
}

// Failures to launch come back from Start itself as errno values, and the object then counts as
// not started.
TEST(SpawnTest, StartFailures) {
  test::TempDir dir;
  std::string plain = dir.File("not-executable");
  { std::ofstream(plain) << "x"; }
  // Without any execute bit the launch gives EACCES, for root too.
  chmod(plain.c_str(), 0600);
  // The last case builds its string with an explicit length of 3 to keep the zero inside it.
  // Argument strings end at the first zero, so the child would see only "a"; Start has to refuse
  // with EINVAL.
  struct Case {
    const char* name;
    CString program;
    std::vector<CString> args;
    int expected;
  } cases[] = {
      {"missing", CString(dir.File("missing")), {}, ENOENT},
      {"not executable", CString(plain), {}, EACCES},
      {"empty", CString(), {}, ENOENT},
      {"zero byte", kProbe, {CString(std::string("a\0b", 3))}, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpawnRequest req;
    req.program = c.program;
    req.arguments = c.args;
    ChildProcess child;
    EXPECT_EQ(child.Start(req), c.expected);
    EXPECT_FALSE(child.IsStarted());
    EXPECT_EQ(child.Wait(0), WaitResult::Failed);
  }
}

// In its "wait" mode the probe runs until the release file exists, so both timeouts are certain
// and do not depend on speed.
TEST(SpawnTest, WaitTimesOutWhileRunningAndSignalHasNoExitCode) {
  test::TempDir dir;
  std::string release = dir.File("release");
  SpawnRequest req;
  req.program = kProbe;
  req.arguments = {"probe", CString(dir.File("r1")), "wait", CString(release)};
  ChildProcess child;
  ASSERT_EQ(child.Start(req), 0);
  EXPECT_EQ(child.Wait(0), WaitResult::Timeout);
  EXPECT_EQ(child.Wait(30), WaitResult::Timeout);
  uint32_t code = 99;
  EXPECT_FALSE(child.GetExitCode(code));
  { std::ofstream(release) << "go"; }
  ASSERT_EQ(child.Wait(kWaitInfinite), WaitResult::Exited);
  ASSERT_TRUE(child.GetExitCode(code));
  EXPECT_EQ(code, 0u);

  ChildProcess killed;
  req.arguments = {"probe", CString(dir.File("r2")), "signal"};
  ASSERT_EQ(killed.Start(req), 0);
  ASSERT_EQ(killed.Wait(kWaitInfinite), WaitResult::Exited);
  // Death by a signal counts as Exited for Wait, yet there is no exit code to return.
  EXPECT_FALSE(killed.GetExitCode(code));
}

TEST(SpawnTest, DetachedChildIsReaped) {
  test::TempDir dir;
  SpawnRequest req;
  req.program = kProbe;
  req.arguments = {"probe", CString(dir.File("r"))};
  pid_t pid;
  {
    ChildProcess child;
    ASSERT_EQ(child.Start(req), 0);
    // The id has to be read before the object goes out of scope, as it is all that is left to find
    // the child by.
    pid = child.GetId();
  }  // dies unwaited
  // Once reaped, the pid no longer names a process (not even a zombie).
  bool gone = false;
  // Up to 1000 rounds of 10 ms, so about ten seconds before the test gives up.
  for (int i = 0; i < 1000 && !gone; ++i) {
    gone = access(("/proc/" + std::to_string(pid)).c_str(), F_OK) != 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

// Backslashes count only before a quotation mark. Two and a mark give one backslash and open or
// close the quoting; three and a mark give a backslash and a literal mark. In the last case the
// closing mark follows a backslash, so it is taken literally and the word runs to the end of the
// line.
TEST(SpawnTest, SplitCommandLine) {
  struct Case {
    const char* line;
    std::vector<CString> words;
  } cases[] = {
      {"", {}},
      {"prog", {"prog"}},
      {"\"C:\\Program Files\\a.exe\" -i\"in put\" -o\"x\"",
       {"C:\\Program Files\\a.exe", "-iin put", "-ox"}},
      {"p a\\\\\"b c\" d", {"p", "a\\b c", "d"}},       // 2n backslashes + quote
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},                // 2n + 1
      {"p a\\b\\\\c", {"p", "a\\b\\\\c"}},              // literal backslashes
      {"p  \t x\t", {"p", "x"}},
      {"p \"\"", {"p", ""}},
      {"\"unterminated prog", {"unterminated prog"}},
      {"c:\\dir\\p.exe -w\"C:\\work\\\"", {"c:\\dir\\p.exe", "-wC:\\work\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitCommandLine(c.line), c.words);
  }
}

// The second byte of "\x95\x5C" (a kanji in 932) is no backslash before the
// closing quotation mark.
TEST(SpawnTest, SplitCommandLineWalksDoubleByteCharacters) {
  // Under 932 the pair 95 5C is one character, so the mark after it closes the quoting and x is a
  // word of its own. Under 1252 the 5C is a backslash that makes the mark literal; the quoting
  // stays open and swallows " x".
  const CString line = "p -w\"C:\\\x95\x5C\" x";
  ASSERT_TRUE(SetAnsiCodePage(kCodePage932));
  EXPECT_EQ(SplitCommandLine(line), (std::vector<CString>{"p", "-wC:\\\x95\x5C", "x"}));
  ASSERT_TRUE(SetAnsiCodePage(kCodePage1252));
  EXPECT_EQ(SplitCommandLine(line), (std::vector<CString>{"p", "-wC:\\\x95\" x"}));
  // The code page setting outlasts the test, so UTF-8 is put in place for those that follow.
  ASSERT_TRUE(SetAnsiCodePage(kCodePageUtf8));
}

// The body touches both ends of 32768 bytes although the request was for 1024, so the thread must
// be given more stack than was asked for. volatile keeps the writes from being dropped.
TEST(ThreadTest, RunsBodyWithATinyRequestedStack) {
  std::atomic<int> ran{0};
  ASSERT_TRUE(StartDetachedThread(
      [&ran] {
        volatile char local[32 * 1024];  // more than was asked for
        local[0] = 1;
        local[sizeof local - 1] = local[0];
        ran.store(local[sizeof local - 1]);
      },
      1024));
  // The thread is detached and cannot be joined, so the test polls for up to 1000 x 5 ms, about
  // five seconds.
  for (int i = 0; i < 1000 && ran.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace ulv::plat

#include "storage/process_launch_record.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "storage/progress_file_manager.h"
#include "tests/support/temp_dir.h"

namespace ulv {
namespace {

const CString kOptimizer = CString(ULV_TEST_HELPER_DIR) + "/fake_optimizer";

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

struct Progress {
  long result = -1;
  int progress = -1;
  int status = -1;
  bool done = false;
};

Progress Poll(ProcessLaunchRecord* record) {
  Progress p;
  p.result = GetProcessProgress(record, &p.progress, &p.status, &p.done);
  return p;
}

// Polls until the record is done; the first poll that sees it moves it.
Progress PollUntilDone(ProcessLaunchRecord* record) {
  Progress p;
  WaitFor([&] { return (p = Poll(record)).done; });
  return p;
}

// Launches the fake optimiser with the given steps; its report goes to
// <dir>/<name>.report, its progress file is <dir>/<name>.pg.
ProcessLaunchRecord* Launch(const test::TempDir& dir, const std::string& name,
                            std::vector<CString> steps, long expected = 0) {
  std::vector<CString> args = {kOptimizer, CString(dir.File(name + ".report"))};
  args.insert(args.end(), steps.begin(), steps.end());
  CString line;
  for (const CString& a : args) line += CString(line.IsEmpty() ? "\"" : " \"") + a + "\"";
  ProcessLaunchRecord* record = nullptr;
  EXPECT_EQ(LaunchProcessWithProgressFile(line, args, CString(dir.File(name + ".pg")), &record),
            expected);
  return record;
}

TEST(ProcessLaunchTest, RefusedLaunchesStartNothing) {
  test::TempDir dir;
  CString pg = CString(dir.File("x.pg"));
  ProcessLaunchRecord* record = reinterpret_cast<ProcessLaunchRecord*>(1);
  std::vector<CString> args = {kOptimizer};
  EXPECT_EQ(LaunchProcessWithProgressFile("", args, pg, &record), 10);
  EXPECT_EQ(LaunchProcessWithProgressFile("x", {}, pg, &record), 10);
  EXPECT_EQ(LaunchProcessWithProgressFile("x", args, "", &record), 10);
  EXPECT_EQ(LaunchProcessWithProgressFile("x", args, pg, nullptr), 10);
  EXPECT_EQ(LaunchProcessWithProgressFile("", pg, &record), 10);

  // An existing name, a link included (even one pointing nowhere), is 20.
  ASSERT_TRUE(test::WriteTextFile(dir.File("x.pg"), "z"));
  ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dir.File("link.pg").c_str()), 0);
  EXPECT_EQ(LaunchProcessWithProgressFile("x", args, pg, &record), 20);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(LaunchProcessWithProgressFile("x", args, CString(dir.File("link.pg")), &record), 20);
  EXPECT_FALSE(plat::PathExists(CString(dir.File("nowhere"))));
  EXPECT_EQ(test::ReadTextFile(dir.File("x.pg")), "z");

  EXPECT_EQ(LaunchProcessWithProgressFile("x", args, CString(dir.File("no/such/folder.pg")), &record),
            30);
  // A name the environment cannot carry, refused before it can name a file.
  EXPECT_EQ(LaunchProcessWithProgressFile("x", args, CString(dir.File("a") + std::string("\0b", 2)),
                                          &record),
            60);
  EXPECT_FALSE(plat::PathExists(CString(dir.File("a"))));
  EXPECT_TRUE(GetRunningProcessRecords().empty());
}

TEST(ProcessLaunchTest, ProgramThatCannotStart) {
  test::TempDir dir;
  ProcessLaunchRecord* record = nullptr;
  CString pg = CString(dir.File("a.pg"));
  ASSERT_EQ(LaunchProcessWithProgressFile("\"/no/such/program\" -x", pg, &record), 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_csCommandLine, "\"/no/such/program\" -x");
  EXPECT_EQ(record->m_csProgressFile, pg);
  Progress p = PollUntilDone(record);
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.status, ProcessLaunchRecord::s_iStatusNotStarted);
  EXPECT_EQ(p.progress, 0);
  EXPECT_FALSE(plat::PathExists(pg));
  EXPECT_EQ(GetFinishedProcessRecords().count(record), 1u);
  EXPECT_EQ(GetRunningProcessRecords().count(record), 0u);
  CleanUpProcessRecords();
  EXPECT_TRUE(GetFinishedProcessRecords().empty());
}

TEST(ProcessLaunchTest, ExitCodesBecomeStatus) {
  test::TempDir dir;
  struct Case {
    const char* name;
    const char* step;
    int32_t status;
  } cases[] = {{"ok", "x0", 0}, {"three", "x3", 1003}, {"big", "x255", 1255}};
  std::vector<ProcessLaunchRecord*> records;
  for (const Case& c : cases) records.push_back(Launch(dir, c.name, {c.step}));
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_NE(records[i], nullptr);
    Progress p = PollUntilDone(records[i]);
    EXPECT_EQ(p.status, cases[i].status);
    EXPECT_EQ(p.progress, 100);
    EXPECT_FALSE(plat::PathExists(CString(dir.File(std::string(cases[i].name) + ".pg"))));
    // Seen done once: later polls answer from the finished set.
    Progress again = Poll(records[i]);
    EXPECT_TRUE(again.done);
    EXPECT_EQ(again.status, cases[i].status);
  }
  EXPECT_EQ(GetFinishedProcessRecords().size(), 3u);
  CleanUpProcessRecords();
  EXPECT_EQ(Poll(nullptr).result, 10);
}

TEST(ProcessLaunchTest, ProgressByteIsReportedWhileRunning) {
  test::TempDir dir;
  std::string marker = dir.File("written"), release = dir.File("release");
  ProcessLaunchRecord* record =
      Launch(dir, "run", {"p42", CString("m" + marker), CString("w" + release), "x0"});
  ASSERT_NE(record, nullptr);
  // No poll until the program has written its byte: a poll that holds the
  // progress file while the program rewrites it makes the program give up
  // reporting, which is the protocol's rule but would make this test flaky.
  EXPECT_FALSE(record->IsDone());
  ASSERT_TRUE(WaitFor([&] { return access(marker.c_str(), F_OK) == 0; }));
  Progress p = Poll(record);
  EXPECT_EQ(p.progress, 42);
  EXPECT_EQ(p.status, 0);
  EXPECT_FALSE(p.done);
  EXPECT_EQ(record->GetProgress(), 42);
  EXPECT_EQ(GetRunningProcessRecords().count(record), 1u);
  ASSERT_TRUE(test::WriteTextFile(release, "go"));
  p = PollUntilDone(record);
  EXPECT_EQ(p.progress, 100);
  EXPECT_EQ(p.status, 0);
  CleanUpProcessRecords();
}

TEST(ProcessLaunchTest, EachLaunchSeesItsOwnProgressFile) {
  test::TempDir dir;
  ASSERT_EQ(getenv("ULV_PROGRESS_FILE"), nullptr);
  ProcessLaunchRecord* one = Launch(dir, "one", {"x0"});
  // The second through the command-line form, split by Windows rules.
  CString line = "\"" + kOptimizer + "\" \"" + CString(dir.File("two.report")) + "\" x0";
  ProcessLaunchRecord* two = nullptr;
  ASSERT_EQ(LaunchProcessWithProgressFile(line, CString(dir.File("two.pg")), &two), 0);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(getenv("ULV_PROGRESS_FILE"), nullptr);
  EXPECT_EQ(PollUntilDone(one).status, 0);
  EXPECT_EQ(PollUntilDone(two).status, 0);
  EXPECT_EQ(test::ReadTextFile(dir.File("one.report")), "progress_file " + dir.File("one.pg") + "\n");
  EXPECT_EQ(test::ReadTextFile(dir.File("two.report")), "progress_file " + dir.File("two.pg") + "\n");
  CleanUpProcessRecords();
}

TEST(ProcessLaunchTest, CleanUpStopsWatchingForGood) {
  test::TempDir dir;
  std::string release = dir.File("release");
  ProcessLaunchRecord* finished = Launch(dir, "f", {"x0"});
  ASSERT_TRUE(PollUntilDone(finished).done);
  ProcessLaunchRecord* running = Launch(dir, "r", {CString("w" + release), "x0"});
  ASSERT_NE(running, nullptr);
  EXPECT_FALSE(Poll(running).done);

  CleanUpProcessRecords();
  EXPECT_TRUE(GetRunningProcessRecords().empty());
  EXPECT_TRUE(GetFinishedProcessRecords().empty());
  // The running launch's watcher stops without publishing: its progress
  // file goes, the record stays not done.
  ASSERT_TRUE(WaitFor([&] { return !plat::PathExists(CString(dir.File("r.pg"))); }));
  EXPECT_FALSE(running->IsDone());

  // A later launch is not watched: its file goes at once, its record never
  // completes even though the program ends.
  ProcessLaunchRecord* later = Launch(dir, "l", {"x0"});
  ASSERT_NE(later, nullptr);
  ASSERT_TRUE(WaitFor([&] { return !plat::PathExists(CString(dir.File("l.pg"))); }));
  ASSERT_TRUE(WaitFor([&] { return plat::PathExists(CString(dir.File("l.report"))); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(later->IsDone());

  ASSERT_TRUE(test::WriteTextFile(release, "go"));
  // Both watchers have stopped for good: the records are the caller's now.
  delete running;
  delete later;
}

// The launched side, driven directly: this test plays the launched program.
class ProgressFileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = CString(m_dir.File("p.pg"));
    ASSERT_TRUE(test::WriteTextFile(m_dir.File("p.pg"), std::string(1, '\0')));
    ASSERT_EQ(setenv("ULV_PROGRESS_FILE", m_path.GetString(), 1), 0);
  }
  std::string Byte() const { return test::ReadTextFile(m_dir.File("p.pg")); }

  test::TempDir m_dir;
  CString m_path;
};

TEST_F(ProgressFileManagerTest, WritesChangedValuesOnly) {
  using UlvExProcLibTetherwayUtil::UlvProgressFileManager;
  UlvProgressFileManager manager;
  manager.SetProgress(5);
  EXPECT_EQ(Byte(), "\x05");
  // Overwrite behind its back: the same value again does not touch the file.
  ASSERT_TRUE(test::WriteTextFile(m_dir.File("p.pg"), "\x09"));
  manager.SetProgress(5);
  EXPECT_EQ(Byte(), "\x09");
  manager.SetProgress(256 + 7);  // the low byte
  EXPECT_EQ(Byte(), "\x07");
  manager.SetProgress(100);
  EXPECT_EQ(Byte(), "d");
}

TEST_F(ProgressFileManagerTest, ACollisionEndsReporting) {
  using UlvExProcLibTetherwayUtil::UlvProgressFileManager;
  UlvProgressFileManager manager;
  {
    // The launching side reading at that moment.
    plat::FileHandle reader;
    ASSERT_TRUE(reader.Open(m_path, plat::Access::Read, plat::Share::Read,
                            plat::Disposition::OpenExisting));
    manager.SetProgress(10);
  }
  EXPECT_EQ(Byte(), std::string(1, '\0'));
  manager.SetProgress(20);
  EXPECT_EQ(Byte(), std::string(1, '\0'));
}

TEST_F(ProgressFileManagerTest, WritesOnlyAnExistingOneByteFile) {
  using UlvExProcLibTetherwayUtil::UlvProgressFileManager;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
    bool exists;
  } cases[] = {
      {"missing", [](const std::string& p) { unlink(p.c_str()); }, false},
      {"two bytes", [](const std::string& p) { test::WriteTextFile(p, "ab"); }, true},
      {"empty", [](const std::string& p) { test::WriteTextFile(p, ""); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before;
    c.prepare(m_dir.File("p.pg"));
    before = Byte();
    {
      UlvProgressFileManager manager;
      manager.SetProgress(33);
      EXPECT_EQ(Byte(), before);
    }
    EXPECT_EQ(plat::PathExists(m_path), c.exists);  // and not deleted either
  }
  ASSERT_EQ(unsetenv("ULV_PROGRESS_FILE"), 0);
  UlvProgressFileManager none;
  none.SetProgress(1);
}

TEST_F(ProgressFileManagerTest, DestructionDeletesTheFileAndHoldsTheName) {
  using UlvExProcLibTetherwayUtil::UlvProgressFileManager;
  {
    UlvProgressFileManager manager;
    manager.SetProgress(50);
  }
  // The name is held by an empty file of this process until it ends.
  plat::FileStat st = plat::StatPath(m_path);
  EXPECT_TRUE(st.exists);
  EXPECT_EQ(st.size, 0u);
}

}  // namespace
}  // namespace ulv

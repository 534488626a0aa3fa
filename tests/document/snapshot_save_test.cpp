// Saving snapshots: the begin codes, jobs served one model per call, the
// optimiser launch with its command line, progress files and notification,
// failing and aborted saves, and saved files holding the snapshot rather than
// later live changes. The optimiser, when a test has one, is the test
// suite's fake optimiser found as the work folder's.
#include <unistd.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/data_space.h"
#include "document/model_status.h"
#include "foundation/folders.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "storage/process_launch_record.h"
#include "tests/document/snapshot_fixture.h"
#include "tests/support/wrapped_container.h"

namespace ulv {
namespace {

// A listener that keeps what it is told of started optimisers.
class LaunchListener : public test::RecordingListener {
 public:
  LaunchListener() : RecordingListener(&m_log, "L") {}
  bool OnExecTetherwayProc(const std::vector<std::pair<void*, CString>>& launches) override {
    m_calls.push_back(launches);
    return true;
  }
  std::vector<std::string> m_log;
  std::vector<std::vector<std::pair<void*, CString>>> m_calls;
};

class SnapShotSaveTest : public test::SnapShotTest {
 protected:
  // The host executable (which no test runs) lies in a folder of the test's
  // own, so that the host's folder holds no optimiser and no configuration
  // file unless a test puts them there. Set before anything reads the host
  // path: the process keeps the first answer.
  SnapShotSaveTest() : m_hostFolder(m_dir.File("host")) {
    EXPECT_TRUE(plat::CreateDirectory(CString(m_hostFolder.c_str())));
    plat::SetHostExecutablePathForTest(CString((m_hostFolder + "/viewer").c_str()));
  }
  void SetUp() override {
    SnapShotTest::SetUp();
    UlvDataSpace::AddEventListener(&m_listener);
  }
  void TearDown() override {
    UlvDataSpace::RemoveEventListener(&m_listener);
    m_pSpace->AbortSaveSnapShot();
    SnapShotTest::TearDown();
  }

  CString Path(const std::string& name) const { return CString(m_dir.File(name).c_str()); }
  static uint64_t FileSize(const CString& path) { return plat::StatPath(path).size; }
  // Installs the fake optimiser as the work folder's: before the first
  // lookup of the process, which keeps its answer.
  static CString InstallOptimizer() {
    const CString optimizer = plat::JoinPath(UlvGetWorkUlvPath(), plat::ExecutableName("UlvOptimizer"));
    EXPECT_EQ(symlink(ULV_TEST_HELPER_DIR "/fake_optimizer", optimizer.GetString()), 0);
    EXPECT_EQ(UlvGetOptimizerPathName(), optimizer);
    return optimizer;
  }
  // Serves jobs until none is left; the codes of the calls.
  std::vector<int32_t> SaveAll(uint32_t budgetMs) {
    std::vector<int32_t> codes;
    for (int32_t code = 0; code != -1 && codes.size() < 20;) codes.push_back(code = m_pSpace->DoSaveSnapShot(budgetMs));
    return codes;
  }

  std::string m_hostFolder;
  LaunchListener m_listener;
};

// Polls a launch until its watcher is done.
bool WaitDone(ProcessLaunchRecord* record) {
  for (int i = 0; i < 4000; ++i) {
    int progress = 0, status = 0;
    bool done = false;
    GetProcessProgress(record, &progress, &status, &done);
    if (done) return status == 0 && progress == 100;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(SnapShotSaveTest, BeginCodes) {
  EXPECT_EQ(m_pSpace->BeginSaveCurSnapShot({{m_pA, Path("early.ulv")}}, false, false, false), 10);
  ASSERT_EQ(m_pSpace->SnapShot(), 0);
  EXPECT_EQ(m_pSpace->BeginSaveCurSnapShot({}, false, false, false), 0);
  EXPECT_FALSE(m_pSpace->IsNowSavingSnapShot());

  ASSERT_TRUE(test::WriteTextFile(m_dir.File("exists.ulv"), ""));
  ASSERT_TRUE(test::WriteTextFile(m_dir.File("taken.ulv.tmp"), ""));
  ASSERT_EQ(symlink(m_dir.File("elsewhere").c_str(), m_dir.File("link.ulv.tmp").c_str()), 0);
  UlvModelStatus stranger;
  const struct {
    const char* name;
    UlvModelStatus* model;
    const char* path;  // in the test's folder; "" for an empty path
    bool tmp;
    int32_t code;
  } cases[] = {
      {"a model that is not open", &stranger, "s.ulv", false, 20},
      {"an existing target, even empty", m_pA, "exists.ulv", false, 40},
      {"the target's .tmp name taken", m_pA, "taken.ulv", false, 50},
      {"the .tmp name a dangling link", m_pA, "link.ulv", true, 50},
      {"an empty path", m_pA, "", true, 70},
      {"a .tmp that cannot be made", m_pA, "no/such/folder.ulv", true, 60},
      {"registered", m_pA, "q.ulv", false, 0},
      {"the target of a pending save", m_pB, "q.ulv", false, 30},
      {"registered with a .tmp name", m_pB, "p.ulv", true, 0},
      {"the .tmp of a pending save", m_pA, "p.ulv", true, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CString path = *c.path != '\0' ? Path(c.path) : CString();
    EXPECT_EQ(m_pSpace->BeginSaveCurSnapShot({{c.model, path}}, false, c.tmp, false), c.code);
  }
  EXPECT_FALSE(plat::PathExists(Path("elsewhere")));
  EXPECT_FALSE(plat::PathExists(Path("q.ulv")));  // nothing is written before the first call
  ASSERT_TRUE(plat::PathExists(Path("p.ulv.tmp")));
  EXPECT_EQ(FileSize(Path("p.ulv.tmp")), 0u);
  EXPECT_TRUE(m_pSpace->IsNowSavingSnapShot());

  // A failure of a later model (in address order) removes the .tmp files
  // made for the earlier ones and registers nothing.
  UlvModelStatus* first = std::min(m_pA, m_pB, std::less<UlvModelStatus*>());
  UlvModelStatus* second = std::max(m_pA, m_pB, std::less<UlvModelStatus*>());
  EXPECT_EQ(m_pSpace->BeginSaveCurSnapShot({{first, Path("r.ulv")}, {second, Path("exists.ulv")}}, false, true, false),
            40);
  EXPECT_FALSE(plat::PathExists(Path("r.ulv.tmp")));
  ASSERT_EQ(m_pSpace->BeginSaveCurSnapShot({{first, Path("r.ulv")}, {second, Path("r2.ulv")}}, false, true, false), 0);

  // Aborting saves that never started removes their empty .tmp files.
  EXPECT_EQ(m_pSpace->AbortSaveSnapShot(), 0);
  EXPECT_FALSE(m_pSpace->IsNowSavingSnapShot());
  for (const char* name : {"p.ulv.tmp", "r.ulv.tmp", "r2.ulv.tmp", "q.ulv"}) {
    EXPECT_FALSE(plat::PathExists(Path(name))) << name;
  }
  EXPECT_EQ(m_pSpace->DoSaveSnapShot(0), -1);
}

// One job of two models: the first two calls save one model each, the third
// starts the optimiser on each saved file and tells the listeners. The saved
// files hold the snapshot, not the later live change.
TEST_F(SnapShotSaveTest, OneJobOfTwoModelsLaunchesTheOptimiser) {
  if (UlvGetModulePathName() != CString((m_hostFolder + "/viewer").c_str())) {
    GTEST_SKIP() << "the host path was read before the test: needs a process of its own";
  }
  const CString config((m_hostFolder + "/config.txt").c_str());
  ASSERT_TRUE(test::WriteTextFile(config.GetString(), ""));
  const CString optimizer = InstallOptimizer();

  SetMark(m_pA, 11);
  ASSERT_EQ(m_pSpace->SnapShot(), 0);
  SetMark(m_pA, 12);
  const CString pa = Path("a saved.ulv"), pb = Path("b saved.ulv");
  ASSERT_EQ(m_pSpace->BeginSaveCurSnapShot({{m_pA, pa}, {m_pB, pb}}, true, true, false), 0);
  const CString ta = pa + ".tmp", tb = pb + ".tmp";

  ASSERT_EQ(m_pSpace->DoSaveSnapShot(60000), 0);
  EXPECT_NE((FileSize(ta) == 0) + (FileSize(tb) == 0), 2);
  EXPECT_NE((FileSize(ta) == 0) + (FileSize(tb) == 0), 0);
  ASSERT_EQ(m_pSpace->DoSaveSnapShot(60000), 0);
  EXPECT_NE(FileSize(ta), 0u);
  EXPECT_NE(FileSize(tb), 0u);
  EXPECT_TRUE(m_listener.m_calls.empty());
  EXPECT_TRUE(m_pSpace->IsNowSavingSnapShot());
  ASSERT_EQ(m_pSpace->DoSaveSnapShot(60000), 0);
  EXPECT_FALSE(m_pSpace->IsNowSavingSnapShot());
  EXPECT_EQ(m_pSpace->DoSaveSnapShot(60000), -1);

  ASSERT_EQ(m_listener.m_calls.size(), 1u);
  const std::vector<std::pair<void*, CString>>& launches = m_listener.m_calls[0];
  ASSERT_EQ(launches.size(), 2u);
  for (const CString& final : {pa, pb}) {
    SCOPED_TRACE(final.GetString());
    const CString tmp = final + ".tmp";
    ProcessLaunchRecord* record = nullptr;
    for (const auto& launch : launches) {
      if (launch.second == final) record = static_cast<ProcessLaunchRecord*>(launch.first);
    }
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_csCommandLine, "\"" + optimizer + "\" -i\"" + tmp + "\" -u -o\"" + final + "\" -a\"" +
                                           UlvGetModulePathName() + "\" -c\"" + config + "\" ");
    EXPECT_EQ(record->m_csProgressFile, final + ".pg");
    ASSERT_TRUE(WaitDone(record));
    // The words the optimiser got, and its own progress file.
    EXPECT_EQ(test::ReadTextFile((final + ".report").GetString()),
              "progress_file " + (final + ".pg").str() + "\narg -i" + tmp.str() + "\narg -u\narg -o" + final.str() +
                  "\narg -a" + UlvGetModulePathName().str() + "\narg -c" + config.str() + "\n");
    EXPECT_FALSE(plat::PathExists(final + ".pg"));
  }

  UlvModelStatus* savedA = Open(ta);
  UlvModelStatus* savedB = Open(tb);
  ASSERT_NE(savedA, nullptr);
  ASSERT_NE(savedB, nullptr);
  EXPECT_EQ(Mark(savedA), 11u);
  EXPECT_EQ(Mark(savedB), test::kSampleDrawLevelCount);
  EXPECT_EQ(Mark(m_pA), 12u);  // the live change stays live
  // The unchanged model reads, block by block, as the file it came from.
  std::string saved, original, error;
  ASSERT_TRUE(test::DumpModel(tb, Path("dump1.txt"), &saved, &error)) << error;
  ASSERT_TRUE(test::DumpModel(m_pB->GetFileName(), Path("dump2.txt"), &original, &error)) << error;
  EXPECT_EQ(saved, original);

  // With no notify the listeners hear nothing of the launch; a plain save
  // names the saved file and, for a model in an attached container, the
  // model's own file.
  const std::string sample = test::ReadTextFile(m_pB->GetFileName().GetString());
  const std::vector<uint8_t> attached =
      test::BuildAttached(std::vector<uint8_t>(sample.begin(), sample.end()), 65536);
  const CString holding = Path("holding.bin");
  ASSERT_TRUE(test::WriteTextFile(holding.GetString(), std::string(attached.begin(), attached.end())));
  UlvModelStatus* inHolding = Open(holding);
  ASSERT_NE(inHolding, nullptr);
  ASSERT_EQ(m_pSpace->SnapShot(), 0);
  const CString pc = Path("c.ulv");
  ASSERT_EQ(m_pSpace->BeginSaveCurSnapShot({{inHolding, pc}}, false, false, true), 0);
  EXPECT_EQ(SaveAll(0), std::vector<int32_t>({0, 0, -1}));
  EXPECT_EQ(m_listener.m_calls.size(), 1u);
  // The progress file goes once the optimiser has ended.
  for (int i = 0; i < 4000 && plat::PathExists(pc + ".pg"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(test::ReadTextFile((pc + ".report").GetString()),
            "progress_file " + (pc + ".pg").str() + "\narg -i" + pc.str() + "\narg -e" + holding.str() + "\n");
  EXPECT_NE(Open(pc), nullptr);
  // The launch nobody was told of is polled here, so that the clean-up
  // deletes its record with the others.
  const std::set<ProcessLaunchRecord*> running = GetRunningProcessRecords();
  EXPECT_EQ(running.size(), 1u);
  for (ProcessLaunchRecord* record : running) EXPECT_TRUE(WaitDone(record));
  CleanUpProcessRecords();
}

// Without an optimiser a job still completes; with temporary names the save
// then stays under its .tmp name, which the last call reports.
TEST_F(SnapShotSaveTest, NoOptimiserFound) {
  ASSERT_FALSE(UlvIsFileExist(UlvGetOptimizerPathName()));
  for (bool tmp : {false, true}) {
    SCOPED_TRACE(tmp ? "temporary name" : "plain name");
    const CString path = Path(tmp ? "t.ulv" : "p.ulv");
    ASSERT_EQ(m_pSpace->SnapShot(), 0);
    ASSERT_EQ(m_pSpace->BeginSaveCurSnapShot({{m_pA, path}}, false, tmp, false), 0);
    EXPECT_EQ(SaveAll(60000), std::vector<int32_t>({0, tmp ? 30 : 0, -1}));
    EXPECT_EQ(plat::PathExists(path), !tmp);
    EXPECT_NE(FileSize(tmp ? path + ".tmp" : path), 0u);
  }
  EXPECT_TRUE(m_listener.m_calls.empty());
}

// A job whose save fails stays pending and is retried by the next call
// serving it (the cursor serves the jobs in turn); an open flushes the
// pending jobs, finishing the good one and aborting the failing one.
TEST_F(SnapShotSaveTest, AFailingSaveIsRetriedThenAbortedWhileAnOpenFlushes) {
  ASSERT_EQ(m_pSpace->SnapShot(), 0);
  const CString pa = Path("a.saved"), pb = Path("b.saved");
  ASSERT_EQ(m_pSpace->BeginSaveCurSnapShot({{m_pA, pa}}, false, false, false), 0);
  ASSERT_EQ(m_pSpace->BeginSaveCurSnapShot({{m_pB, pb}}, false, false, false), 0);
  // The host writes the target of the first meanwhile.
  ASSERT_TRUE(test::WriteTextFile(pa.GetString(), "the host's"));
  EXPECT_EQ(m_pSpace->DoSaveSnapShot(0), 20);
  EXPECT_EQ(m_pSpace->DoSaveSnapShot(0), 0);  // the second job's model
  EXPECT_EQ(m_pSpace->DoSaveSnapShot(0), 20);  // the first again
  EXPECT_TRUE(m_pSpace->IsNowSavingSnapShot());

  ASSERT_NE(Open(WriteSample("c.ulv")), nullptr);
  EXPECT_FALSE(m_pSpace->IsNowSavingSnapShot());
  EXPECT_EQ(test::ReadTextFile(pa.GetString()), "the host's");
  UlvModelStatus* saved = Open(pb);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(Mark(saved), test::kSampleDrawLevelCount);
}

// Aborting keeps the saves that finished and drops the rest; cutting a redo
// tail finishes the saves of the snapshots it deletes.
TEST_F(SnapShotSaveTest, AbortAndTheSavesOfADeletedSnapshot) {
  ASSERT_EQ(m_pSpace->SnapShot(), 0);
  const CString pa = Path("a.saved"), pb = Path("b.saved");
  ASSERT_EQ(m_pSpace->BeginSaveCurSnapShot({{m_pA, pa}, {m_pB, pb}}, false, true, false), 0);
  ASSERT_EQ(m_pSpace->DoSaveSnapShot(0), 0);
  const bool aFirst = FileSize(pa + ".tmp") != 0;
  ASSERT_EQ(m_pSpace->AbortSaveSnapShot(), 0);
  EXPECT_FALSE(m_pSpace->IsNowSavingSnapShot());
  EXPECT_NE(FileSize((aFirst ? pa : pb) + ".tmp"), 0u);
  EXPECT_FALSE(plat::PathExists((aFirst ? pb : pa) + ".tmp"));
  EXPECT_EQ(m_pSpace->AbortSaveSnapShot(), 0);

  SetMark(m_pA, 11);
  ASSERT_EQ(m_pSpace->SnapShot(), 0);
  const CString pc = Path("c.saved");
  ASSERT_EQ(m_pSpace->BeginSaveCurSnapShot({{m_pA, pc}}, false, false, false), 0);
  ASSERT_EQ(m_pSpace->Undo(2), 0);
  SetMark(m_pA, 12);
  ASSERT_EQ(m_pSpace->SnapShot(), 0);  // deletes the second snapshot
  EXPECT_FALSE(m_pSpace->IsNowSavingSnapShot());
  UlvModelStatus* saved = Open(pc);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(Mark(saved), 11u);
}

// A window view going away closes itself while it is still whole: the saves
// its close finishes tell the listeners, which may still call the view.
TEST_F(SnapShotSaveTest, AViewClosedWhileAListenerCallsItIsStillWhole) {
  if (UlvGetModulePathName() != CString((m_hostFolder + "/viewer").c_str())) {
    GTEST_SKIP() << "the host path was read before the test: needs a process of its own";
  }
  InstallOptimizer();
  struct AskingListener : LaunchListener {
    UlvViewInterface* view = nullptr;
    bool perspective = true;
    bool OnExecTetherwayProc(const std::vector<std::pair<void*, CString>>& launches) override {
      if (view != nullptr) perspective = view->UlvIsPerspectiveMode();  // pure in the base
      return LaunchListener::OnExecTetherwayProc(launches);
    }
  } asking;
  auto* going = new UlvView(nullptr, false);
  asking.view = going;
  UlvDataSpace::AddEventListener(&asking);
  ASSERT_EQ(m_pSpace->SnapShot(), 0);
  const CString pa = Path("a.kept");
  ASSERT_EQ(m_pSpace->BeginSaveCurSnapShot({{m_pA, pa}}, false, true, false), 0);
  delete going;  // its close drops the snapshots, which finishes the save first
  UlvDataSpace::RemoveEventListener(&asking);
  ASSERT_EQ(asking.m_calls.size(), 1u);
  EXPECT_FALSE(asking.perspective);
  for (const auto& launch : asking.m_calls[0]) EXPECT_TRUE(WaitDone(static_cast<ProcessLaunchRecord*>(launch.first)));
  CleanUpProcessRecords();
}

// A live record saves in one go, after a flush, and only a read-only model.
TEST_F(SnapShotSaveTest, LiveModelSaveCodes) {
  UlvOpenModelOption writable;
  writable.m_bWritable = true;
  UlvModelStatus* w = Open(WriteSample("w.ulv"), {}, writable);
  ASSERT_NE(w, nullptr);
  UlvModelStatus keyless;
  SetMark(m_pA, 11);  // still in memory: the save flushes it first
  const struct {
    const char* name;
    UlvModelStatus* model;
    uint32_t deadline;
    int32_t code;
  } cases[] = {
      {"with a deadline", m_pA, 5, 10},
      {"without a key", &keyless, 0, 20},
      {"writable", w, 0, 30},
      {"read-only", m_pA, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CString path = Path(std::string(c.name) + ".ulv");
    EXPECT_EQ(c.model->Save(path, c.deadline), c.code);
    EXPECT_EQ(FileSize(path) != 0, c.code == 0);
  }
  UlvModelStatus* saved = Open(Path("read-only.ulv"));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(Mark(saved), 11u);
}

}  // namespace
}  // namespace ulv

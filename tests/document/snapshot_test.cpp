// The data space's snapshot history on real models: the counts and the
// index through a scenario of snapshots, undos, redos and drops; blocks,
// views and records coming back; the undoing flag as storage reads it; the
// image names; models whose file keeps no history and models in
// position-table mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/data_space.h"
#include "document/model_status.h"
#include "document/selection_manager.h"
#include "document/simple_selection_manager.h"
#include "document/view.h"
#include "document/view_status.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/position_table.h"
#include "outofcore/position_table_manager.h"
#include "platform/file.h"
#include "storage/history_file.h"
#include "storage/storage_context.h"
#include "tests/document/snapshot_fixture.h"
#include "tests/support/hook_doubles.h"
#include "tests/support/render_doubles.h"

namespace ulv {
namespace {

using test::SnapShotTest;

// ---------------------------------------------------------------- the history

// The history of a model's base file: its entries, and those still naming
// a snapshot.
struct FileHistory {
  uint64_t entries = 0;
  uint64_t listed = 0;
};
FileHistory FileHistoryOf(const UlvModelStatus* model) {
  const UlvOutOfCoreManager* manager =
      UlvOutOfCoreManager::GetInstance(model->GetKey()->GetKey(), CString(), eOutOfCoreFileNew, nullptr, 0);
  const auto* file = dynamic_cast<const UlvHistoryFile*>(manager->GetStorage()->GetBaseFile().Get());
  FileHistory history;
  if (file == nullptr) return {99, 99};
  history.entries = file->GetSnapShotCount();
  for (size_t i = 0; i < file->GetSnapShotCount(); ++i) history.listed += file->GetSnapShotAt(i) != nullptr;
  return history;
}

// Each step changes the document's state (the default settings' tree size,
// which every snapshot copies and every restore brings back, and model a's
// mark), then runs one operation; a restored snapshot shows by its tag.
TEST_F(SnapShotTest, HistoryScenario) {
  enum Op { kSnap, kUndo, kRedo, kDrop, kDropAll };
  const struct Step {
    const char* name;
    Op op;
    uint64_t arg;  // the count; for kSnap the tag of the new snapshot
    int32_t result;
    int32_t cur;
    uint64_t undo, redo;
    int32_t tag;  // the state after the step (9: the unsnapped state set before every step)
  } steps[] = {
      {"undo with no snapshot", kUndo, 1, 0, -1, 0, 0, 9},
      {"redo with no snapshot", kRedo, 1, 0, -1, 0, 0, 9},
      {"first", kSnap, 1, 0, 0, 1, 0, 1},
      {"second", kSnap, 2, 0, 1, 2, 0, 2},
      {"third", kSnap, 3, 0, 2, 3, 0, 3},
      {"undo 0 does nothing", kUndo, 0, 0, 2, 3, 0, 9},
      {"undo 1 restores the current one", kUndo, 1, 0, 2, 3, 0, 3},
      {"undo 2 restores the one before", kUndo, 2, 0, 1, 2, 1, 2},
      {"redo past the tail goes to the last", kRedo, 5, 0, 2, 3, 0, 3},
      {"redo with no tail does nothing", kRedo, 1, 0, 2, 3, 0, 9},
      {"undo past the front stops at the first", kUndo, 7, 0, 0, 1, 2, 1},
      {"a snapshot after an undo cuts the tail", kSnap, 4, 0, 1, 2, 0, 4},
      {"fifth", kSnap, 5, 0, 2, 3, 0, 5},
      {"sixth", kSnap, 6, 0, 3, 4, 0, 6},
      {"drop 1 empties the first slot", kDrop, 1, 0, 3, 3, 0, 9},
      {"undo 2 stays within the kept slots", kUndo, 2, 0, 2, 2, 1, 5},
      {"drop stops before the current slot", kDrop, 5, 0, 2, 1, 1, 9},
      {"undo past the empty slots keeps the current", kUndo, 3, 0, 2, 1, 1, 5},
      {"redo after drops", kRedo, 1, 0, 3, 2, 0, 6},
      {"drop all", kDropAll, 0, 0, -1, 0, 0, 9},
      {"undo after drop all does nothing", kUndo, 1, 0, -1, 0, 0, 9},
      {"a snapshot after drop all starts afresh", kSnap, 7, 0, 0, 1, 0, 7},
      {"and restores", kUndo, 1, 0, 0, 1, 0, 7},
  };
  UlvDrawStatus& defaults = UlvDataSpace::GetDrawStatus();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    defaults.m_iShowAsmTreeSize = 9;
    SetMark(m_pA, 9);
    int32_t result = -99;
    switch (s.op) {
      case kSnap:
        defaults.m_iShowAsmTreeSize = static_cast<int32_t>(s.arg);
        SetMark(m_pA, static_cast<uint32_t>(s.arg));
        result = m_pSpace->SnapShot();
        break;
      case kUndo: result = m_pSpace->Undo(s.arg); break;
      case kRedo: result = m_pSpace->Redo(s.arg); break;
      case kDrop: result = m_pSpace->DropOutSnapShot(s.arg); break;
      case kDropAll: result = m_pSpace->DropOutAllSnapShot(); break;
    }
    EXPECT_EQ(result, s.result);
    EXPECT_EQ(m_pSpace->GetCurBaseSnapShot(), s.cur);
    EXPECT_EQ(m_pSpace->GetUndoSnapShotNum(), s.undo);
    EXPECT_EQ(m_pSpace->GetRedoSnapShotNum(), s.redo);
    EXPECT_EQ(defaults.m_iShowAsmTreeSize, s.tag);
    EXPECT_EQ(Mark(m_pA), static_cast<uint32_t>(s.tag));
    EXPECT_EQ(Mark(m_pB), test::kSampleDrawLevelCount);  // never changed
    EXPECT_FALSE(m_pSpace->IsUndoing());
    // The model's file keeps one entry per slot of the history and lists a
    // snapshot in each kept one, and empties its list with the history:
    // every drop reached it in the order it accepts (the tail from the back
    // while undoing, the rest from the front).
    const FileHistory history = FileHistoryOf(m_pA);
    EXPECT_EQ(history.listed, s.undo + s.redo);
    EXPECT_EQ(history.entries, s.cur < 0 ? 0 : s.cur + 1 + s.redo);
  }
  defaults.m_iShowAsmTreeSize = 8;
}

TEST_F(SnapShotTest, ImageNames) {
  std::vector<CString> names{"stale"};
  uint64_t index = 99;
  EXPECT_EQ(m_pSpace->GetSnapShotImageInfo(names, index), 10);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(m_pSpace->SetSnapShotImageForLastSnapShot(WriteSample("x.ulv")), 10);

  const CString image[3] = {CString(m_dir.File("0.png").c_str()), CString(m_dir.File("1.png").c_str()),
                            CString(m_dir.File("2.png").c_str())};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(test::WriteTextFile(image[i].GetString(), "png"));
    ASSERT_EQ(m_pSpace->SnapShot(), 0);
    EXPECT_EQ(m_pSpace->SetSnapShotImageForLastSnapShot(CString(m_dir.File("missing.png").c_str())), 30);
    EXPECT_EQ(m_pSpace->SetSnapShotImageForLastSnapShot(CString()), 30);
    if (i < 2) {
      // The third's is set late, so that a snapshot without an image is seen.
      ASSERT_EQ(m_pSpace->SetSnapShotImageForLastSnapShot(image[i]), 0);
    }
  }
  EXPECT_EQ(m_pSpace->GetSnapShotImageInfo(names, index), 30);
  EXPECT_EQ(names, std::vector<CString>({image[0], image[1]}));
  ASSERT_EQ(m_pSpace->SetSnapShotImageForLastSnapShot(image[2]), 0);
  EXPECT_EQ(m_pSpace->GetSnapShotImageInfo(names, index), 0);
  EXPECT_EQ(names, std::vector<CString>({image[0], image[1], image[2]}));
  EXPECT_EQ(index, 2u);

  ASSERT_EQ(m_pSpace->Undo(2), 0);
  EXPECT_EQ(m_pSpace->SetSnapShotImageForLastSnapShot(image[0]), 20);  // the current one is not the last
  ASSERT_EQ(m_pSpace->DropOutSnapShot(1), 0);
  EXPECT_EQ(m_pSpace->GetSnapShotImageInfo(names, index), 0);
  EXPECT_EQ(names, std::vector<CString>({image[1], image[2]}));
  EXPECT_EQ(index, 0u);  // the current snapshot among the names
  ASSERT_TRUE(plat::DeleteFile(image[2]));
  EXPECT_EQ(m_pSpace->GetSnapShotImageInfo(names, index), 40);

  ASSERT_EQ(m_pSpace->DropOutAllSnapShot(), 0);
  EXPECT_EQ(m_pSpace->GetSnapShotImageInfo(names, index), 10);
}

// ---------------------------------------------------------------- what comes back

// A block changed between snapshots reads as it stood at each of them, in
// both models, and later changes are discarded by an undo to the current
// snapshot.
TEST_F(SnapShotTest, BlocksComeBackWithUndoAndRedo) {
  SetMark(m_pA, 11);
  ASSERT_EQ(m_pSpace->SnapShot(), 0);
  SetMark(m_pA, 12);
  SetMark(m_pB, 22);
  ASSERT_EQ(m_pSpace->SnapShot(), 0);
  SetMark(m_pA, 13);
  SetMark(m_pB, 23);

  ASSERT_EQ(m_pSpace->Undo(1), 0);
  EXPECT_EQ(Mark(m_pA), 12u);
  EXPECT_EQ(Mark(m_pB), 22u);
  ASSERT_EQ(m_pSpace->Undo(2), 0);
  EXPECT_EQ(Mark(m_pA), 11u);
  EXPECT_EQ(Mark(m_pB), test::kSampleDrawLevelCount);
  SetMark(m_pA, 14);  // discarded by the redo
  ASSERT_EQ(m_pSpace->Redo(1), 0);
  EXPECT_EQ(Mark(m_pA), 12u);
  EXPECT_EQ(Mark(m_pB), 22u);
  ASSERT_EQ(m_pSpace->Undo(2), 0);
  EXPECT_EQ(Mark(m_pA), 11u);
  // The live file was never written.
  ASSERT_EQ(m_pSpace->DropOutAllSnapShot(), 0);
  const CString path = m_pA->GetFileName();
  ASSERT_EQ(m_pSpace->CloseModel(m_pA), 0);
  m_pA = Open(path);
  ASSERT_NE(m_pA, nullptr);
  EXPECT_EQ(Mark(m_pA), test::kSampleDrawLevelCount);
}

// A recorder of the snapshot hooks of a view (and of its snapshot copies,
// which clone the prototypes too): what each call saw of the undoing flag
// through the storage layer's context.
class FlagRecorder : public test::NullViewAction {
 public:
  explicit FlagRecorder(std::vector<std::string>* log) : m_pLog(log) {}
  ~FlagRecorder() override {
    if (m_bCopy) m_pLog->push_back(std::string("copy gone ") + Flag());
  }
  UlvViewAction* CreateForView(UlvViewActionInfo& info) override {
    auto* clone = new FlagRecorder(m_pLog);
    clone->m_bCopy = info.m_pView->IsDetached();
    return clone;
  }
  void OnSnapShot(UlvViewActionInfo&) override { m_pLog->push_back(std::string("snapshot ") + Flag()); }
  void OnUndo(UlvViewActionInfo&) override { m_pLog->push_back(std::string("undo ") + Flag()); }

 private:
  static const char* Flag() { return UlvGetStorageContext().IsUndoing() ? "undoing" : "not undoing"; }
  std::vector<std::string>* m_pLog;
  bool m_bCopy = false;
};

TEST_F(SnapShotTest, TheUndoingFlagAsStorageReadsIt) {
  std::vector<std::string> log;
  m_pSpace->SetViewAction({new FlagRecorder(&log)});
  UlvView view(nullptr, false);  // clones the recorder
  log.clear();
  ASSERT_EQ(m_pSpace->SnapShot(), 0);
  ASSERT_EQ(m_pSpace->SnapShot(), 0);
  ASSERT_EQ(m_pSpace->Undo(2), 0);
  ASSERT_EQ(m_pSpace->Redo(1), 0);
  ASSERT_EQ(m_pSpace->Undo(2), 0);
  ASSERT_EQ(m_pSpace->SnapShot(), 0);  // cuts the second off from the back
  ASSERT_EQ(m_pSpace->DropOutAllSnapShot(), 0);  // from the front
  EXPECT_EQ(log, std::vector<std::string>({
                     "snapshot not undoing",
                     "snapshot not undoing",
                     "undo undoing",  // Undo(2)
                     "undo undoing",  // Redo(1): the current one again,
                     "undo undoing",  // then the next
                     "undo undoing",  // Undo(2)
                     // Each snapshot holds a copy of both views, and each
                     // copy clones the recorder.
                     "copy gone undoing",
                     "copy gone undoing",
                     "snapshot not undoing",
                     "copy gone not undoing",
                     "copy gone not undoing",
                     "copy gone not undoing",
                     "copy gone not undoing",
                 }));
  EXPECT_FALSE(m_pSpace->IsUndoing());
  m_pSpace->SetViewAction({});
}

// The view's selections, draw-time window and scene box and the view's and
// data space's settings come back; simple selections are emptied and every
// view is asked to repaint.
TEST_F(SnapShotTest, ViewsAndRecordsComeBack) {
  test::RenderDoubles doubles;
  UlvView view(nullptr, false);
  UlvViewStatus* status = view.GetViewStatus();
  UlvModelStatus* model = Open(WriteSample("c.ulv"), {status});
  ASSERT_NE(model, nullptr);
  doubles.trees.nodes[model] = {{}, {{1, 0}, "A", UlvMMBox(nullptr)}};
  UlvSelectionManager* selection = view.GetSelectionManager();
  UlvSelectionBase face;
  face.m_pModel = model;
  face.m_PathInfo = {1, 0};
  face.m_uKind = eDataObjectFace;
  face.m_u64Id = 4;
  ASSERT_NE(selection->CreateSelection(face), nullptr);
  UlvAddDrawTimeInfo(&view, 25);
  view.SetSceneBox(EBox(ECoord3(0, 0, 0), ECoord3(1, 2, 3)));
  status->GetDrawStatus().m_iShowAsmTreeLimit = 100;
  UlvDataSpace::GetStatus().SetFPSKeepMode(30);
  const uint64_t selected = selection->GetNumSelected();  // the face and its tree node
  ASSERT_EQ(m_pSpace->SnapShot(), 0);

  face.m_u64Id = 5;
  ASSERT_NE(selection->CreateSelection(face), nullptr);
  UlvAddDrawTimeInfo(&view, 50);
  view.SetSceneBox(EBox());
  status->GetDrawStatus().m_iShowAsmTreeLimit = 200;
  UlvDataSpace::GetStatus().SetFPSKeepMode(10);
  UlvSimpleSelection simple;
  simple.m_pView = status;
  simple.m_pModel = model;
  UlvDataSpace::GetSimpleSelectionManager().ModifySelection().insert(simple);
  const int repaints = test::FakeDrawerSeam::Of(view.GetOpenGLDraw())->redrawFlags;

  ASSERT_EQ(m_pSpace->Undo(1), 0);
  EXPECT_EQ(view.GetSelectionManager(), selection);
  EXPECT_EQ(selection->GetNumSelected(), selected);
  EXPECT_NE(selection->GetSelectedElement(model, face.m_PathInfo, eDataObjectFace, 4), nullptr);
  EXPECT_EQ(selection->GetSelectedElement(model, face.m_PathInfo, eDataObjectFace, 5), nullptr);
  EXPECT_EQ(view.GetDrawTimeInfo(), std::vector<double>({25.0}));
  EXPECT_EQ(view.GetSceneBox().GetMax().z, 3.0);
  EXPECT_EQ(status->GetDrawStatus().m_iShowAsmTreeLimit, 100);
  EXPECT_EQ(UlvDataSpace::GetStatus().GetFPSKeepMode(), 30u);
  EXPECT_TRUE(UlvDataSpace::GetSimpleSelectionManager().GetSelection().empty());
  EXPECT_EQ(view.GetViewStatus(), status);
  EXPECT_EQ(test::FakeDrawerSeam::Of(view.GetOpenGLDraw())->redrawFlags, repaints + 1);
  UlvDataSpace::GetStatus().SetFPSKeepMode(20);
}

// A hook that makes no view copy leaves the view status's copy without one:
// its restore fails and leaves the view alone, after the models came back.
class NoCopyAction : public test::NullViewAction {
 public:
  UlvViewAction* CreateForView(UlvViewActionInfo&) override { return new NoCopyAction(); }
  void OnSnapShot(UlvViewActionInfo& info) override {
    info.m_bContinue = info.m_bDoDefault = false;
    info.SetPointerResult(static_cast<UlvViewInterface*>(nullptr));
  }
};

TEST_F(SnapShotTest, AViewWithoutCopyIsLeftAlone) {
  m_pSpace->SetViewAction({new NoCopyAction()});
  UlvView view(nullptr, false);
  m_pSpace->SetViewAction({});
  UlvAddDrawTimeInfo(&view, 25);
  view.GetViewStatus()->GetDrawStatus().m_iShowAsmTreeLimit = 100;
  SetMark(m_pA, 11);
  ASSERT_EQ(m_pSpace->SnapShot(), 0);
  UlvAddDrawTimeInfo(&view, 50);
  view.GetViewStatus()->GetDrawStatus().m_iShowAsmTreeLimit = 200;
  SetMark(m_pA, 12);

  EXPECT_EQ(m_pSpace->Undo(1), 30);
  EXPECT_EQ(Mark(m_pA), 11u);
  EXPECT_EQ(view.GetDrawTimeInfo(), std::vector<double>({25.0, 50.0}));
  EXPECT_EQ(view.GetViewStatus()->GetDrawStatus().m_iShowAsmTreeLimit, 200);
  EXPECT_EQ(m_pSpace->GetCurBaseSnapShot(), 0);
}

// ---------------------------------------------------------------- files without history, position tables

// The sample at name with a root position table in the file and the
// container in position-table mode.
CString WriteSampleInTableMode(const test::TempDir& dir, const std::string& name) {
  const CString path(dir.File(name).c_str());
  std::string error;
  EXPECT_TRUE(test::WriteSampleModel(path, nullptr, &error)) << error;
  UlvOutOfCoreManagerKeyOwner owner =
      UlvOutOfCoreManager::GetEmptyManagerKey(path, eOutOfCoreFileWritable, 1, nullptr, 0);
  EXPECT_TRUE(owner.IsValidKey());
  UlvPositionTable table(owner.GetKey(), false);
  EXPECT_NE(table.ModifyPositionTable(), nullptr);
  EXPECT_TRUE(table.Inactivate(false));
  UlvOutOfCoreManager::SetRawRootPositionTablePosition(owner.GetKey(), table.GetRawPosition());
  UlvOutOfCoreManager::SetTableSetting(owner.GetKey(), 0, 0, 1);
  return path;  // written back as the owner goes
}

// A writable model's file keeps no history: its undo is refused before its
// position tables are touched, so they still translate the id registered
// after the snapshot.
TEST_F(SnapShotTest, AWritableModelsUndoIsRefusedWithItsTablesUnchanged) {
  UlvOpenModelOption writable;
  writable.m_bWritable = true;
  UlvModelStatus* model = Open(WriteSampleInTableMode(m_dir, "w.ulv"), {}, writable);
  ASSERT_NE(model, nullptr);
  UlvPositionTableManager* tables = UlvOutOfCoreManager::GetPositionTableManager(model->GetKey()->GetKey());
  ASSERT_NE(tables, nullptr);
  uint64_t first = 0;
  ASSERT_TRUE(tables->RegisterPosition(m_at.note, &first));
  ASSERT_EQ(m_pSpace->SnapShot(), 0);
  uint64_t second = 0;
  ASSERT_TRUE(tables->RegisterPosition(m_at.instance, &second));
  ASSERT_EQ(second, first + 1);

  EXPECT_EQ(m_pSpace->Undo(1), 30);
  EXPECT_EQ(tables->GetRawPosition(first), m_at.note);
  EXPECT_EQ(tables->GetRawPosition(second), m_at.instance);
}

// In position-table mode with no table read, the tables have nothing to
// write; the manager is flushed all the same, so the snapshot and a save of
// it hold the changed block.
TEST_F(SnapShotTest, AModelInTableModeWithNoTableReadKeepsItsChanges) {
  UlvModelStatus* model = Open(WriteSampleInTableMode(m_dir, "t.ulv"), {m_view.GetViewStatus()});
  ASSERT_NE(model, nullptr);
  const UlvPositionTableManager* tables = UlvOutOfCoreManager::GetPositionTableManager(model->GetKey()->GetKey());
  ASSERT_NE(tables, nullptr);
  SetMark(model, 11);
  ASSERT_EQ(tables->GetTableCount(), 0u);
  ASSERT_EQ(m_pSpace->SnapShot(), 0);
  SetMark(model, 12);
  ASSERT_EQ(m_pSpace->Undo(1), 0);
  EXPECT_EQ(Mark(model), 11u);

  const CString saved(m_dir.File("saved.ulv").c_str());
  ASSERT_EQ(m_pSpace->BeginSaveCurSnapShot({{model, saved}}, false, false, false), 0);
  while (m_pSpace->IsNowSavingSnapShot()) ASSERT_EQ(m_pSpace->DoSaveSnapShot(0), 0);
  UlvModelStatus* back = Open(saved);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Mark(back), 11u);
}

}  // namespace
}  // namespace ulv

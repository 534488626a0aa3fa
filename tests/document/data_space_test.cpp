// The data space's open and close operations on the sample model: result
// codes, the links between models and views, the callback-table rule, the
// listeners, the out-of-core context and the teardown at process exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/data_space.h"
#include "document/model_status.h"
#include "document/model_status_access.h"
#include "document/view.h"
#include "document/view_status.h"
#include "foundation/folders.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/out_of_core_memory_storage.h"
#include "outofcore/outofcore_context.h"
#include "platform/file.h"
#include "storage/storage_context.h"
#include "tests/document/document_fixture.h"
#include "tests/outofcore/test_block.h"
#include "tests/support/child_process.h"
#include "tests/support/render_doubles.h"

namespace ulv {
namespace {

using DataSpaceOpenTest = test::DocumentTest;

// The models the view status shows and the views the model lists agree.
void ExpectLinked(const UlvViewStatus* view, const UlvModelStatus* model, bool linked) {
  // A link is stored twice, once in each object, and some tests break one side alone, so both sets
  // are checked. The sets hold non-const pointers, which is why the lookup needs the cast; nothing
  // is changed through it.
  EXPECT_EQ(view->GetModel().count(const_cast<UlvModelStatus*>(model)) != 0, linked);
  EXPECT_EQ(model->GetView().count(const_cast<UlvViewStatus*>(view)) != 0, linked);
}

// The failing opens share one data space and one pair of view statuses, so anything a case leaves
// behind shows in its own checks or the next case's. The log has to stay empty through the loop;
// the two opens after it account for its two lines at the end.
TEST_F(DataSpaceOpenTest, OpenModelCodesAndWhatAFailureLeaves) {
  const CString sample = WriteSample("sample.ulv");
  UlvView view(nullptr, false);
  UlvViewStatus* open = view.GetViewStatus();
  ASSERT_NE(open, nullptr);
  UlvViewStatus never;
  std::vector<std::string> log;
  test::RecordingListener listener(&log, "L");
  UlvDataSpace::AddEventListener(&listener);

  const struct {
    const char* name;
    std::set<UlvViewStatus*> views;
    bool missingFile;
    int32_t code;
    bool drawTimesEmptied;  // the open time and the views' draw-time windows are kept from step 3 on
  } cases[] = {
      {"a null view status", {open, nullptr}, false, 5, false},
      {"a view status never opened", {&never}, false, 10, false},
      {"an open status and one never opened", {open, &never}, false, 10, false},
      {"a missing file", {open}, true, 30, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives the draw-time window something to lose. The opens refused with 5 or 10 leave the entry
    // in place, while the missing file, refused with 30, has already emptied it. The reset at the
    // end of the loop gives the next case the same start.
    UlvAddDrawTimeInfo(&view, 40);
    UlvModelStatus* out = reinterpret_cast<UlvModelStatus*>(&never);  // must stay untouched
    const CString path = c.missingFile ? CString(m_dir.File("missing.ulv").c_str()) : sample;
    EXPECT_EQ(m_pSpace->OpenModel(path, c.views, UlvOpenModelOption(), &out), c.code);
    EXPECT_EQ(out, reinterpret_cast<UlvModelStatus*>(&never));
    EXPECT_TRUE(m_pSpace->GetAllModelStatus().empty());
    EXPECT_TRUE(open->GetModel().empty());
    EXPECT_TRUE(never.GetModel().empty());
    EXPECT_EQ(view.GetDrawTimeInfo().empty(), c.drawTimesEmptied);
    EXPECT_TRUE(log.empty());
    UlvResetDrawTimeInfo(&view);
  }

  // With no view the model is open for none; the out pointer may be null.
  ASSERT_EQ(m_pSpace->OpenModel(sample, {}, UlvOpenModelOption(), nullptr), 0);
  ASSERT_EQ(m_pSpace->GetAllModelStatus().size(), 1u);
  // The null out pointer handed nothing back, so the model is taken from the set of open models.
  UlvModelStatus* alone = *m_pSpace->GetAllModelStatus().begin();
  EXPECT_TRUE(alone->GetView().empty());
  EXPECT_NE(alone->GetKey(), nullptr);
  EXPECT_EQ(alone->GetFileName(), sample);

  // Into a view: linked both ways, and the view is told to repaint.
  UlvAddDrawTimeInfo(&view, 40);
  UlvModelStatus* shown = Open(sample, {open});
  ASSERT_NE(shown, nullptr);
  ExpectLinked(open, shown, true);
  EXPECT_TRUE(view.GetDrawTimeInfo().empty());
  // The same path is already open without a view. A second open of it makes a second model instead
  // of returning the first.
  EXPECT_EQ(m_pSpace->GetAllModelStatus().size(), 2u);
  EXPECT_EQ(log.size(), 2u);
  UlvDataSpace::RemoveEventListener(&listener);
}

// Each broken link is mended before the next one is made, so every refusal has a single cause. The
// refused closes must leave the model open and the listener untold; only the last close, with both
// sides of the link intact, succeeds.
TEST_F(DataSpaceOpenTest, CloseModelCodes) {
  UlvView view(nullptr, false);
  UlvViewStatus* open = view.GetViewStatus();
  UlvModelStatus* model = Open(WriteSample("sample.ulv"), {open});
  ASSERT_NE(model, nullptr);
  std::vector<std::string> log;
  test::RecordingListener listener(&log, "L");
  UlvDataSpace::AddEventListener(&listener);

  UlvViewStatus stranger;
  const UlvModelStatus copy(*model);  // shares the pointers, is not open
  EXPECT_EQ(m_pSpace->CloseModel(nullptr), 10);
  // The copy has the same contents as an open model and is still refused, so being open depends on
  // the object's address and not on what it holds.
  EXPECT_EQ(m_pSpace->CloseModel(&copy), 20);
  // Links broken behind the data space's back: a view it does not hold, a
  // view that does not show the model.
  model->GetView().insert(&stranger);
  EXPECT_EQ(m_pSpace->CloseModel(model), 30);
  model->GetView().erase(&stranger);
  open->GetModel().erase(model);
  EXPECT_EQ(m_pSpace->CloseModel(model), 40);
  open->GetModel().insert(model);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(m_pSpace->GetAllModelStatus().count(model), 1u);

  EXPECT_EQ(m_pSpace->CloseModel(model), 0);
  EXPECT_TRUE(m_pSpace->GetAllModelStatus().empty());
  EXPECT_TRUE(open->GetModel().empty());
  EXPECT_EQ(log, std::vector<std::string>({"L closing sample.ulv"}));
  EXPECT_EQ(m_pSpace->CloseAllModel(), 0);  // none left
  UlvDataSpace::RemoveEventListener(&listener);
}

TEST_F(DataSpaceOpenTest, OpenViewCloseViewAndRemoveModelFromViewCodes) {
  UlvModelStatus* model = Open(WriteSample("sample.ulv"));
  UlvModelStatus* other = Open(WriteSample("other.ulv"));
  ASSERT_NE(model, nullptr);
  ASSERT_NE(other, nullptr);
  UlvModelStatus stranger;
  UlvView view(nullptr, true);  // detached: opened here

  EXPECT_EQ(m_pSpace->OpenView(nullptr, {}), 10);
  EXPECT_EQ(m_pSpace->OpenView(&view, {model, nullptr}), 25);
  EXPECT_EQ(m_pSpace->OpenView(&view, {model, &stranger}), 30);
  // The open model was named in both refused lists next to a bad entry. The view without a status
  // and the model without views show that a refusal leaves no half-made link.
  EXPECT_EQ(view.GetViewStatus(), nullptr);
  EXPECT_TRUE(model->GetView().empty());

  // The default is 5 during the open and 8 right after it. Reading 5 from the view's status below
  // shows that the status holds its own copy and does not follow later changes.
  UlvDataSpace::GetDrawStatus().m_iShowAsmTreeSize = 5;
  ASSERT_EQ(m_pSpace->OpenView(&view, {model, other}), 0);
  UlvDataSpace::GetDrawStatus().m_iShowAsmTreeSize = 8;
  UlvViewStatus* status = view.GetViewStatus();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->GetUlvViewInterface(), &view);
  EXPECT_EQ(status->GetDrawStatus().m_iShowAsmTreeSize, 5);  // the defaults at the time of opening
  ExpectLinked(status, model, true);
  ExpectLinked(status, other, true);
  // A view that already has a status is refused, even with no models to show.
  EXPECT_EQ(m_pSpace->OpenView(&view, {}), 20);

  UlvViewStatus never;
  EXPECT_EQ(m_pSpace->RemoveModelFromView(nullptr, model), 10);
  EXPECT_EQ(m_pSpace->RemoveModelFromView(status, nullptr), 10);
  EXPECT_EQ(m_pSpace->RemoveModelFromView(&never, model), 20);
  EXPECT_EQ(m_pSpace->RemoveModelFromView(status, &stranger), 20);
  // This model is open but not in the view, so the three refusals that follow depend only on the
  // links: 30 when the view does not list it, 40 when the view does but the model has no views at
  // all, 50 when the model lists only some other view.
  UlvModelStatus* third = Open(WriteSample("third.ulv"));
  EXPECT_EQ(m_pSpace->RemoveModelFromView(status, third), 30);
  status->GetModel().insert(third);  // one-sided links
  EXPECT_EQ(m_pSpace->RemoveModelFromView(status, third), 40);
  third->GetView().insert(&never);
  EXPECT_EQ(m_pSpace->RemoveModelFromView(status, third), 50);
  // No call succeeded for this model, so its one-sided links are taken out by hand. Left in the
  // view's set, it could decide the codes of the CloseView calls further down.
  third->GetView().clear();
  status->GetModel().erase(third);
  EXPECT_EQ(m_pSpace->RemoveModelFromView(status, other), 0);
  ExpectLinked(status, other, false);
  ExpectLinked(status, model, true);

  EXPECT_EQ(m_pSpace->CloseView(nullptr), 10);
  EXPECT_EQ(m_pSpace->CloseView(&never), 20);
  // The two broken links mirror those of CloseModel: first the view lists a model that the data
  // space does not hold (30), then an open model no longer lists the view (40). Each is repaired
  // before the next call.
  status->GetModel().insert(&stranger);
  EXPECT_EQ(m_pSpace->CloseView(status), 30);
  status->GetModel().erase(&stranger);
  model->GetView().erase(status);
  EXPECT_EQ(m_pSpace->CloseView(status), 40);
  model->GetView().insert(status);
  EXPECT_EQ(m_pSpace->CloseView(status), 0);
  EXPECT_EQ(view.GetViewStatus(), nullptr);  // the view forgets its status
  EXPECT_TRUE(model->GetView().empty());
  EXPECT_TRUE(m_pSpace->GetAllViewStatus().empty());
  // A closed view opens again.
  EXPECT_EQ(m_pSpace->OpenView(&view, {model}), 0);
}

TEST_F(DataSpaceOpenTest, CloseAllGoesOnPastAFailure) {
  UlvView first(nullptr, false);
  UlvView second(nullptr, false);
  UlvModelStatus stranger;
  first.GetViewStatus()->GetModel().insert(&stranger);  // makes its close fail with 30
  // The 10 is CloseAllView's own code and not the 30 of the view that failed. The other view is
  // closed all the same, and the failed one keeps its status so that it can be tried again.
  EXPECT_EQ(m_pSpace->CloseAllView(), 10);
  EXPECT_EQ(second.GetViewStatus(), nullptr);
  ASSERT_NE(first.GetViewStatus(), nullptr);
  // With the unknown model gone the same view closes normally. The second call then finds no view
  // left, which also counts as success.
  first.GetViewStatus()->GetModel().clear();
  EXPECT_EQ(m_pSpace->CloseAllView(), 0);
  EXPECT_EQ(m_pSpace->CloseAllView(), 0);
}

TEST_F(DataSpaceOpenTest, AViewGoingAwayClosesItself) {
  UlvModelStatus* model = Open(WriteSample("sample.ulv"));
  {
    UlvView view(nullptr, true);
    ASSERT_EQ(m_pSpace->OpenView(&view, {model}), 0);  // a detached view opened by hand
    EXPECT_EQ(model->GetView().size(), 1u);
  }
  // Only the end of the inner scope has run since the open, with no CloseView call. A status left
  // in either set would belong to a view that no longer exists.
  EXPECT_TRUE(m_pSpace->GetAllViewStatus().empty());
  EXPECT_TRUE(model->GetView().empty());
}

// Each operation first drops the snapshot history and clears the simple
// selections.
TEST_F(DataSpaceOpenTest, OpeningAndClosingClearTheSimpleSelections) {
  UlvView view(nullptr, false);
  UlvModelStatus* model = Open(WriteSample("sample.ulv"), {view.GetViewStatus()});
  // The steps depend on their order: the model leaves the view, another is opened into it and
  // closed, then the view is closed and opened again. The lambdas capture by reference and ask for
  // the view status when called, so each works on what the step before it left.
  const std::vector<std::function<int32_t()>> steps = {
      [&] { return m_pSpace->RemoveModelFromView(view.GetViewStatus(), model); },
      [&] {
        // Replaces the captured pointer, so the close in the next step gets this model. The first
        // one stays open, outside the view.
        model = Open(WriteSample("again.ulv"), {view.GetViewStatus()});
        return model != nullptr ? 0 : 1;
      },
      [&] { return m_pSpace->CloseModel(model); },
      [&] { return m_pSpace->CloseView(view.GetViewStatus()); },
      [&] { return m_pSpace->OpenView(&view, {}); },
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    // A selection is put in just before each step, so the empty set afterwards is the work of that
    // step and not of an earlier one.
    UlvSimpleSelection s;
    s.m_u64Id = i;
    UlvDataSpace::GetSimpleSelectionManager().ModifySelection().insert(s);
    EXPECT_EQ(steps[i](), 0) << i;
    EXPECT_TRUE(UlvDataSpace::GetSimpleSelectionManager().GetSelection().empty()) << i;
    EXPECT_EQ(m_pSpace->GetCurBaseSnapShot(), -1);
  }
}

TEST_F(DataSpaceOpenTest, ClosingAModelClearsTheViewsPartsOfIt) {
  // Declared before the view so that it is destroyed after it: a view closes itself when it goes
  // away, and its drawer and trees are the fakes.
  test::RenderDoubles doubles;
  UlvView view(nullptr, false);
  UlvModelStatus* model = Open(WriteSample("sample.ulv"), {view.GetViewStatus()});
  UlvModelStatus* other = Open(WriteSample("other.ulv"), {view.GetViewStatus()});
  test::FakeTree* head = test::FakeAssemblyTreeSeam::Of(view.GetOpenGLDrawAssemblyTree());
  ASSERT_EQ(head->model, model);  // the first tree fills the empty head
  ASSERT_EQ(head->others.size(), 1u);
  const test::FakeDrawer* drawer = test::FakeDrawerSeam::Of(view.GetOpenGLDraw());
  EXPECT_EQ(drawer->redrawFlags, 2);  // once per model opened into the view

  // Removing the head's model moves the head on; the view keeps the new one.
  ASSERT_EQ(m_pSpace->CloseModel(model), 0);
  // The head is fetched again because closing the first model moves it on; the pointer taken
  // earlier may no longer be the view's head.
  head = test::FakeAssemblyTreeSeam::Of(view.GetOpenGLDrawAssemblyTree());
  EXPECT_EQ(head->model, other);
  EXPECT_TRUE(head->others.empty());
  EXPECT_EQ(drawer->keptHighlightClears, 1);
  EXPECT_EQ(doubles.drawers.stringCacheClears, 0);  // a model is still open

  ASSERT_EQ(m_pSpace->RemoveModelFromView(view.GetViewStatus(), other), 0);
  // Here the earlier pointer is used on purpose: when the last tree leaves, the head stays in
  // place and is merely empty.
  EXPECT_EQ(head->model, nullptr);
  // One clear for each model that left the view, the first by being closed, the second by being
  // removed while still open.
  EXPECT_EQ(drawer->keptHighlightClears, 2);
  ASSERT_EQ(m_pSpace->CloseModel(other), 0);
  EXPECT_EQ(doubles.drawers.stringCacheClears, 1);  // the last model went
}

// A key serves a model only with its factory and all sixteen position
// functions; the data space keeps what the host registered.
bool Collect(std::vector<uint64_t>&, const std::vector<uint8_t>&) { return true; }
// Like Collect, a stub that ignores its arguments. The tests register the two and compare their
// addresses.
bool Replace(const std::map<uint64_t, uint64_t>&, std::vector<uint8_t>&) { return true; }

TEST_F(DataSpaceOpenTest, AKeyNeedsItsFactoryAndEveryPositionFunction) {
  const struct {
    const char* name;
    // The keys used run up to 255, the largest value a uint8_t can hold.
    uint8_t key;
    bool factory;
    int missingCollectRow;  // -1: none missing
    int missingReplaceRow;
    // Whether a model opened afterwards gets anything for the key. It is all or nothing: key 3
    // lacks one replace function, in row 3, and so loses its factory, its collect functions and
    // its other replace functions as well.
    bool kept;
  } cases[] = {
      {"complete", 1, true, -1, -1, true},
      {"no factory", 2, false, -1, -1, false},
      {"row 3 replace missing", 3, true, -1, 3, false},
      {"row 0 collect missing", 255, true, 0, -1, false},
  };
  for (const auto& c : cases) {
    if (c.factory) m_pSpace->SetGetOutOfCoreDataFunc(c.key, &test::MakeTestBlock);
    for (uint32_t row = 0; row < s_iPositionFuncRowNum; ++row) {
      if (static_cast<int>(row) != c.missingCollectRow) m_pSpace->SetAllPositionFunc(row, c.key, &Collect);
      if (static_cast<int>(row) != c.missingReplaceRow) m_pSpace->SetReplaceAllPositionFunc(row, c.key, &Replace);
    }
  }
  // The registrations have to be in place before this open, since it decides which keys the model
  // is served with.
  UlvModelStatus* model = Open(WriteSample("sample.ulv"));
  ASSERT_NE(model, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(model->GetGetOutOfCoreDataFunc(c.key) != nullptr, c.kept);
    for (uint32_t row = 0; row < s_iPositionFuncRowNum; ++row) {
      EXPECT_EQ(model->GetAllPositionFunc(row, c.key) != nullptr, c.kept) << row;
      EXPECT_EQ(model->GetReplaceAllPositionFunc(row, c.key) != nullptr, c.kept) << row;
    }
  }
  // The host's own registration is untouched: completing key 3 serves the
  // next model.
  m_pSpace->SetReplaceAllPositionFunc(3, 3, &Replace);
  UlvModelStatus* next = Open(WriteSample("next.ulv"));
  // The factory for key 3 was registered only in the first loop. Finding it here shows that the
  // incomplete key was withheld from the first model, not erased.
  EXPECT_EQ(next->GetGetOutOfCoreDataFunc(3), &test::MakeTestBlock);
  EXPECT_EQ(next->GetReplaceAllPositionFunc(3, 3), &Replace);
  EXPECT_EQ(next->GetGetOutOfCoreDataFunc(2), nullptr);
  // The registrations belong to the data space, not to a model, and closing models does not take
  // them back. Setting them to null keeps them from reaching models opened by later tests.
  for (const auto& c : cases) {
    m_pSpace->SetGetOutOfCoreDataFunc(c.key, nullptr);
    for (uint32_t row = 0; row < s_iPositionFuncRowNum; ++row) {
      m_pSpace->SetAllPositionFunc(row, c.key, nullptr);
      m_pSpace->SetReplaceAllPositionFunc(row, c.key, nullptr);
    }
  }
}

TEST_F(DataSpaceOpenTest, TheBlockLayerReadsTheDataSpaceThroughItsContext) {
  m_pSpace->SetGetOutOfCoreDataFunc(1, &test::MakeTestBlock);
  for (uint32_t row = 0; row < s_iPositionFuncRowNum; ++row) {
    m_pSpace->SetAllPositionFunc(row, 1, &Collect);
    m_pSpace->SetReplaceAllPositionFunc(row, 1, &Replace);
  }
  // The test adds a block to the model's container further down, so the default read-only open
  // would not do.
  UlvOpenModelOption writable;
  writable.m_bWritable = true;
  UlvModelStatus* model = Open(WriteSample("sample.ulv"), {}, writable);
  ASSERT_NE(model, nullptr);
  // Kept as a number because the key is looked up once more after CloseModel, when the model must
  // no longer be read.
  const uint32_t key = model->GetKey()->GetKey();

  const UlvOutOfCoreContext& context = UlvGetOutOfCoreContext();
  EXPECT_TRUE(context.HasModel(key));
  EXPECT_EQ(context.FindModelStatus(key), model);
  EXPECT_FALSE(context.HasModel(key + 1000));
  EXPECT_EQ(context.GetGetOutOfCoreDataFunc(key, 1), &test::MakeTestBlock);
  // The context takes the model's key, then the row, then the registered key, whereas the setters
  // above take the row first.
  EXPECT_EQ(context.GetAllPositionFunc(key, 7, 1), &Collect);
  EXPECT_EQ(context.GetReplaceAllPositionFunc(key, 0, 1), &Replace);
  // Both settings change after the model is open, so the values read below come from the live
  // status and not from a copy made at opening. The half mode gives the level ratio of 0.5, and
  // the 2.0 is reported separately.
  UlvDataSpace::GetStatus().SetResolutionMode(UlvDataSpaceStatus::eResolutionHalf);
  UlvDataSpace::GetStatus().SetResolutionRatio(2.0f);
  EXPECT_EQ(context.GetResolutionLevelRatio(), 0.5);
  EXPECT_EQ(context.GetResolutionRatio(), 2.0f);
  EXPECT_TRUE(context.IsRichMemoryMode());
  // The status is shared by the whole data space, so the settings are put back for whatever runs
  // next.
  UlvDataSpace::GetStatus().SetResolutionMode(UlvDataSpaceStatus::eResolutionNone);
  UlvDataSpace::GetStatus().SetResolutionRatio(1.0f);

  // A host block of the model's container is made by the host's factory.
  std::vector<uint8_t> image(72, 0);
  const uint32_t type = test::kTestBlockType;
  const uint32_t headerSize = 72;
  // Builds a block that is all header: four bytes each for the type at offset 0, the version at 8
  // and the header size at 12. The header size equals the 72 bytes of the image, so no content
  // follows it, and the remaining bytes stay zero.
  std::memcpy(image.data(), &type, 4);
  std::memcpy(image.data() + 8, &s_iBlockObjectVersion, 4);
  std::memcpy(image.data() + 12, &headerSize, 4);
  UlvOutOfCoreManager* manager = UlvOutOfCoreManager::GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  ASSERT_NE(manager, nullptr);
  uint64_t raw = 0;
  ASSERT_EQ(manager->GetStorage()->AddBlock(image.data(), image.size(), 0, &raw), 0);
  // The cast gives null for any other block type as well as for a failed load, so one check covers
  // both. The block is found by the value that AddBlock stored in raw.
  EXPECT_NE(dynamic_cast<test::TestBlock*>(UlvOutOfCoreManager::GetOutOfCoreData(key, raw)), nullptr);

  ASSERT_EQ(m_pSpace->CloseModel(model), 0);
  EXPECT_FALSE(context.HasModel(key));
  // Taking back the factory is enough to switch the key off: a key without one serves no model,
  // whatever position functions remain.
  m_pSpace->SetGetOutOfCoreDataFunc(1, nullptr);
}

TEST_F(DataSpaceOpenTest, DeleteOnCloseRemovesTheFileEvenWhenReadOnly) {
  const CString path = WriteSample("sample.ulv");
  // The read-only mark is the hard case, because some systems refuse to delete a file that carries
  // it.
  ASSERT_TRUE(plat::SetReadOnly(path, true));
  UlvModelStatus* model = Open(path, {}, UlvOpenModelOption(true));
  ASSERT_NE(model, nullptr);
  // The file must still be there while the model is open; the deletion belongs to the close.
  ASSERT_TRUE(plat::PathExists(path));
  ASSERT_EQ(m_pSpace->CloseModel(model), 0);
  EXPECT_FALSE(plat::PathExists(path));
  // Without the option the file stays.
  const CString kept = WriteSample("kept.ulv");
  // A failed open would hand null to CloseModel, which returns 10, so the assertion covers the
  // open too.
  ASSERT_EQ(m_pSpace->CloseModel(Open(kept)), 0);
  EXPECT_TRUE(plat::PathExists(kept));
}

// A listener that takes itself off the list when it hears of an open.
class LeavingListener : public test::RecordingListener {
 public:
  using RecordingListener::RecordingListener;
  // Changes the listener list from inside a notification, while the data space is still going
  // through it. The event is recorded first, so leaving the list does not lose it.
  void OnModelOpened(UlvModelStatus* model, const CString& fileName, const CString& text, int64_t number) override {
    RecordingListener::OnModelOpened(model, fileName, text, number);
    UlvDataSpace::RemoveEventListener(this);
    if (m_pNext != nullptr) UlvDataSpace::AddEventListener(m_pNext);  // told from the next event on
  }
  // The listener to add on leaving, or null for none. It is not owned and must live until it is
  // taken off the list.
  UlvDataSpaceEventListener* m_pNext = nullptr;
};

TEST_F(DataSpaceOpenTest, ListenersInOrderWithTextAndNumber) {
  std::vector<std::string> log;
  test::RecordingListener a(&log, "A");
  LeavingListener leaving(&log, "B");
  test::RecordingListener c(&log, "C");
  test::RecordingListener late(&log, "D");
  leaving.m_pNext = &late;
  UlvDataSpace::AddEventListener(&a);
  UlvDataSpace::AddEventListener(&leaving);
  UlvDataSpace::AddEventListener(&c);
  UlvDataSpace::AddEventListener(&a);  // twice: told twice

  UlvOpenModelOption option(false, nullptr, 0, false, "hello");
  option.m_i64Number = 42;
  UlvModelStatus* model = Open(WriteSample("sample.ulv"), {}, option);
  // The list was A, B, C, A when the event began. B's leaving must not make C be skipped, and D,
  // added at the end meanwhile, must not hear this event. The list is then A, C, A, D, the order
  // in which the close is told.
  EXPECT_EQ(log, std::vector<std::string>({"A opened sample.ulv hello 42", "B opened sample.ulv hello 42",
                                           "C opened sample.ulv hello 42", "A opened sample.ulv hello 42"}));
  log.clear();
  ASSERT_EQ(m_pSpace->CloseModel(model), 0);
  EXPECT_EQ(log, std::vector<std::string>(
                     {"A closing sample.ulv", "C closing sample.ulv", "A closing sample.ulv", "D closing sample.ulv"}));

  // Removal takes the first occurrence; an absent listener changes nothing.
  UlvDataSpace::RemoveEventListener(&a);
  UlvDataSpace::RemoveEventListener(&leaving);
  log.clear();
  ASSERT_EQ(m_pSpace->CloseModel(Open(WriteSample("other.ulv"))), 0);
  // A plain open has an empty text, hence the two spaces in a row, and the number -1.
  EXPECT_EQ(log, std::vector<std::string>({"C opened other.ulv  -1", "A opened other.ulv  -1", "D opened other.ulv  -1",
                                           "C closing other.ulv", "A closing other.ulv", "D closing other.ulv"}));
  // The listeners are locals and the list holds only their addresses, so each has to come off
  // before the test returns.
  UlvDataSpace::RemoveEventListener(&c);
  UlvDataSpace::RemoveEventListener(&a);
  UlvDataSpace::RemoveEventListener(&late);
}

// A listener that closes the model it is told of, when it hears of its
// opening or of its closing, and writes down what it heard (reading the
// model it is given) and what its own close returned.
class ClosingListener : public test::RecordingListener {
 public:
  // The log and the name go to the base class and are also kept here, because Close writes lines
  // of its own. The log is not owned.
  ClosingListener(std::vector<std::string>* log, const char* name, bool onOpened, bool onClosing)
      : RecordingListener(log, name), m_pLog(log), m_name(name), m_bOnOpened(onOpened), m_bOnClosing(onClosing) {}
  void OnModelOpened(UlvModelStatus* model, const CString& fileName, const CString& text, int64_t number) override {
    // Recorded before the close, because the base class is given the model and it must not be read
    // once CloseModel has succeeded.
    RecordingListener::OnModelOpened(model, fileName, text, number);
    if (m_bOnOpened) Close(model);
  }
  void OnModelClosing(UlvModelStatus* model) override {
    RecordingListener::OnModelClosing(model);
    // The nested call has to be refused: if it went through, it would announce the closing again
    // and come back here without end.
    if (m_bOnClosing) Close(model);
  }

 private:
  void Close(UlvModelStatus* model) {
    // CloseModel runs before the line is added, so whatever the listeners log during the nested
    // call stands ahead of its result.
    m_pLog->push_back(m_name + " close " + std::to_string(UlvDataSpace::GetInstance()->CloseModel(model)));
  }
  std::vector<std::string>* m_pLog;
  std::string m_name;
  bool m_bOnOpened;
  bool m_bOnClosing;
};

TEST_F(DataSpaceOpenTest, AModelBeingClosedCannotBeClosedAgainByAListener) {
  UlvView view(nullptr, false);
  UlvViewStatus* status = view.GetViewStatus();
  UlvModelStatus* model = Open(WriteSample("closing.ulv"), {status});
  std::vector<std::string> log;
  ClosingListener closer(&log, "A", false, true);
  test::RecordingListener after(&log, "B");
  UlvDataSpace::AddEventListener(&closer);
  UlvDataSpace::AddEventListener(&after);
  EXPECT_EQ(m_pSpace->CloseModel(model), 0);
  // 20 is the code for a model that is not open, so the model already counts as closed when its
  // listeners are told. The refused call starts no second round: B hears of the closing once, and
  // the outer close still returns 0.
  EXPECT_EQ(log, std::vector<std::string>({"A closing closing.ulv", "A close 20", "B closing closing.ulv"}));
  EXPECT_TRUE(m_pSpace->GetAllModelStatus().empty());
  EXPECT_TRUE(status->GetModel().empty());
  UlvDataSpace::RemoveEventListener(&closer);
  UlvDataSpace::RemoveEventListener(&after);
}

TEST_F(DataSpaceOpenTest, AListenerMayCloseTheModelItHearsWasOpened) {
  UlvView view(nullptr, false);
  UlvViewStatus* status = view.GetViewStatus();
  std::vector<std::string> log;
  ClosingListener closer(&log, "A", true, false);
  test::RecordingListener after(&log, "B");
  UlvDataSpace::AddEventListener(&closer);
  UlvDataSpace::AddEventListener(&after);
  // The listeners after it hear of the close only, and out gets null.
  auto* out = reinterpret_cast<UlvModelStatus*>(&log);  // anything but null
  // The open reports success although the model is already gone when it returns. The null out
  // pointer keeps the caller from using a closed model.
  EXPECT_EQ(m_pSpace->OpenModel(WriteSample("opening.ulv"), {status}, UlvOpenModelOption(), &out), 0);
  EXPECT_EQ(out, nullptr);
  // A hears of the open and closes the model at once. That nested close tells A and then B, and
  // only when it returns is its result logged. B is not told of an open for a model that no longer
  // exists.
  EXPECT_EQ(log, std::vector<std::string>(
                     {"A opened opening.ulv  -1", "A closing opening.ulv", "B closing opening.ulv", "A close 0"}));
  EXPECT_TRUE(m_pSpace->GetAllModelStatus().empty());
  EXPECT_TRUE(status->GetModel().empty());
  UlvDataSpace::RemoveEventListener(&closer);
  UlvDataSpace::RemoveEventListener(&after);
}

// The test model replaces every open model and opens in every open view,
// with the options a plain open would get; an empty path only closes.
TEST_F(DataSpaceOpenTest, TestDataReplacesTheOpenModelsInEveryView) {
  UlvView first(nullptr, false);
  UlvView second(nullptr, false);
  const CString path = WriteSample("test.ulv");
  // Opened in the first view only, so finding the test model in both views below shows that it
  // does not simply take over the views of the model it replaces.
  Open(WriteSample("earlier.ulv"), {first.GetViewStatus()});
  std::vector<std::string> log;
  test::RecordingListener listener(&log, "L");
  UlvDataSpace::AddEventListener(&listener);

  // The second pass sets the same path again, so it has to replace the model of the first pass:
  // there is still exactly one model, now with writable storage.
  for (const bool writable : {false, true}) {
    SCOPED_TRACE(writable ? "writable" : "read-only");
    UlvSetTestData(path, writable);
    ASSERT_EQ(m_pSpace->GetAllModelStatus().size(), 1u);
    UlvModelStatus* model = *m_pSpace->GetAllModelStatus().begin();
    EXPECT_EQ(model->GetFileName(), path);
    EXPECT_EQ(model->GetView(), std::set<UlvViewStatus*>({first.GetViewStatus(), second.GetViewStatus()}));
    // The lookup goes by the model's key. The read-only type passed here does not decide the
    // answer, since in the second pass the storage found reports itself writable.
    UlvOutOfCoreManager* manager =
        UlvOutOfCoreManager::GetInstance(model->GetKey()->GetKey(), CString(), eOutOfCoreFileReadOnly, nullptr, 0);
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->GetStorage(), nullptr);
    EXPECT_EQ(manager->GetStorage()->GetFileType(), writable ? eOutOfCoreFileWritable : eOutOfCoreFileReadOnly);
  }
  EXPECT_EQ(log.back(), "L opened test.ulv  -1");

  UlvSetTestData(CString(), false);
  EXPECT_TRUE(m_pSpace->GetAllModelStatus().empty());
  EXPECT_FALSE(UlvIsSetTestData());
  UlvDataSpace::RemoveEventListener(&listener);
}

TEST_F(DataSpaceOpenTest, DecompressEndsAndMarksTheModelDone) {
  UlvModelStatus* model = Open(WriteSample("sample.ulv"));
  ASSERT_NE(model, nullptr);
  // Counts the calls so that a model which never finishes fails the test instead of hanging it;
  // reaching 10000 is the failure.
  int steps = 0;
  while (model->Decompress(0) && steps < 10000) ++steps;
  EXPECT_LT(steps, 10000);
  EXPECT_TRUE(model->IsDecompressDone());
  // A model without a key has nothing to decompress: the first call already returns false, and the
  // model counts as done.
  UlvModelStatus keyless;
  EXPECT_FALSE(keyless.Decompress(10));
  EXPECT_TRUE(keyless.IsDecompressDone());
}

// ---------------------------------------------------------------- teardown at exit

// Reports the scenario's end from an exit handler registered before the data
// space exists, so it runs after the data space's destructor.
struct TeardownProbe {
  // The key is held as a number because the model is gone when the handler reads it. The log and
  // the view are heap objects that are not freed, so their pointers are still good then.
  uint32_t key = 0;
  std::vector<std::string>* log = nullptr;
  UlvView* view = nullptr;
};
// Global because an exit handler takes no arguments. It holds only a number and pointers, so it
// has no destructor that could run before the handler.
TeardownProbe g_probe;

void CheckAfterTeardown() {
  // Each failed check sets its own bit, so one exit code can report several: a manager still
  // enabled (1) and a view that kept its status (4) give 10 + 5 = 15.
  int code = 0;
  // A freed key yields at most a disabled manager.
  const UlvOutOfCoreManager* manager =
      UlvOutOfCoreManager::GetInstance(g_probe.key, CString(), eOutOfCoreFileNew, nullptr, 0);
  if (manager != nullptr && manager->IsEnable()) code |= 1;
  if (*g_probe.log != std::vector<std::string>({"L opened sample.ulv  -1", "L closing sample.ulv"})) code |= 2;
  if (g_probe.view->GetViewStatus() != nullptr) code |= 4;
  if (UlvGetOutOfCoreContext().HasModel(g_probe.key)) code |= 8;
  // Ends the process at once with this code. Calling std::exit again from an exit handler is
  // undefined behaviour.
  std::_Exit(code == 0 ? 0 : 10 + code);
}

TEST(DataSpaceTeardownTest, ExitClosesViewsAndModelsAndReleasesTheirKeys) {
  // Lies above 25, the highest code the handler can give (10 + 15), so the two cannot be confused.
  constexpr int kDataSpaceMadeBefore = 77;
  test::TempDir dir;
  const int result = test::RunInChildProcess([&] {
    // The data space installs its storage context when it is made: made
    // already, it would go after the handler.
    if (&UlvGetStorageContext() != &UlvGetDefaultStorageContext()) std::_Exit(kDataSpaceMadeBefore);
    // Must stay ahead of every use of the data space below: exit handlers and static destructors
    // run in reverse order, so registering later would run the checks before the teardown.
    std::atexit(&CheckAfterTeardown);
    const CString path(dir.File("sample.ulv").c_str());
    std::string error;
    ASSERT_TRUE(test::WriteSampleModel(path, nullptr, &error)) << error;
    // The log and the listener are allocated and not freed, because the data space still calls the
    // listener while it closes the model during exit.
    auto* log = new std::vector<std::string>();
    auto* listener = new test::RecordingListener(log, "L");
    UlvDataSpace::AddEventListener(listener);
    auto* view = new UlvView(nullptr, false);  // outlives the data space, as a host's may
    UlvModelStatus* model = nullptr;
    ASSERT_EQ(UlvDataSpace::GetInstance()->OpenModel(path, {view->GetViewStatus()}, UlvOpenModelOption(), &model), 0);
    // Filled in last, once the model has its key, and before the exit that makes the handler read
    // it.
    g_probe = {model->GetKey()->GetKey(), log, view};
    // Nothing has been closed by hand. std::exit destroys the static objects, and the data space's
    // destructor has to close the view and the model and release the key.
    std::exit(0);
  });
  if (result == kDataSpaceMadeBefore) GTEST_SKIP() << "needs a process of its own";
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace ulv

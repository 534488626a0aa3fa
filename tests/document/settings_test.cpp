// The settings functions: the global modes, each view's display settings
// with the default record, the plane background colour and the level of
// detail from recent frame times.
#include "document/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/data_space.h"
#include "document/model_status.h"
#include "document/view.h"
#include "document/view_status.h"
#include "platform/clock.h"

namespace ulv {
namespace {

// ---------------------------------------------------------------- global modes

TEST(GlobalSettingsTest, SettersForwardToTheStatusRecordsRules) {
  // Applied in order: each row sees what the rows before it left.
  const struct {
    const char* name;
    std::function<void()> set;
    // Every getter is read as a 64-bit integer, so flags and numbers share one table; a flag that
    // is on reads as 1.
    std::function<int64_t()> get;
    int64_t want;
  } rows[] = {
      {"embed on", [] { UlvSetEmbedMode(true); }, [] { return UlvIsEmbedMode(); }, 1},
      {"drawing mode 3", [] { UlvSetDrawingMode(3); }, [] { return UlvGetDrawingMode(); }, 3},
      {"drawing mode 4 refused", [] { UlvSetDrawingMode(4); }, [] { return UlvGetDrawingMode(); }, 3},
      {"drawing mode -1 refused", [] { UlvSetDrawingMode(-1); }, [] { return UlvGetDrawingMode(); }, 3},
      {"drawing mode 0", [] { UlvSetDrawingMode(0); }, [] { return UlvGetDrawingMode(); }, 0},
      {"capture on", [] { UlvSetCaptureMode(true); }, [] { return UlvIsCaptureMode(); }, 1},
      {"test execute 1", [] { UlvSetTestExecute(1); }, [] { return UlvGetTestExecute(); }, 1},
      {"test execute 2 refused", [] { UlvSetTestExecute(2); }, [] { return UlvGetTestExecute(); }, 1},
      {"simple mode 3", [] { UlvSetSimpleMode(3); }, [] { return UlvGetSimpleMode(); }, 3},
      {"simple mode 4 refused", [] { UlvSetSimpleMode(4); }, [] { return UlvGetSimpleMode(); }, 3},
      {"simple mode 3 is simple", [] {}, [] { return UlvIsSimpleMode(); }, 1},
      {"simple mode 0", [] { UlvSetSimpleMode(0); }, [] { return UlvIsSimpleMode(); }, 0},
      {"rich memory off while no model is open", [] { UlvSetRichMemoryMode(false); },
       [] { return UlvIsRichMemoryMode(); }, 0},
      {"forbid auto inactivate on", [] { UlvSetForbidAutoInactivateMode(true); },
       [] { return UlvIsForbidAutoInactivateMode(); }, 1},
      {"force disable mapping on", [] { UlvSetForceDisableMappingMode(true); },
       [] { return UlvIsForceDisableMappingMode(); }, 1},
      {"stack budget", [] { UlvSetAvairableStackForUlvBase(4096); }, [] { return UlvGetAvairableStackForUlvBase(); },
       4096},
      {"fps 60", [] { UlvSetFPSKeepMode(60); }, [] { return UlvGetFPSKeepMode(); }, 60},
      {"fps 61 stored as 60", [] { UlvSetFPSKeepMode(61); }, [] { return UlvGetFPSKeepMode(); }, 60},
      {"fps 0", [] { UlvSetFPSKeepMode(0); }, [] { return UlvGetFPSKeepMode(); }, 0},
  };
  // A refused value is checked against what an earlier row left: mode 4 after mode 3 still reads
  // 3. The row with an empty setter depends on the same order. The frame rate differs, since 61 is
  // not refused but cut to 60.
  for (const auto& row : rows) {
    row.set();
    EXPECT_EQ(row.get(), row.want) << row.name;
  }

  // While a model is open the memory modes stay as they are.
  auto* model = new UlvModelStatus();
  UlvDataSpace::GetInstance()->AddOpenModelStatus(model);
  // Both calls ask for the opposite of what the table left, rich memory off and forbid on, so a
  // setter that ignored the open model would show.
  UlvSetRichMemoryMode(true);
  UlvSetForbidAutoInactivateMode(false);
  EXPECT_FALSE(UlvIsRichMemoryMode());
  EXPECT_TRUE(UlvIsForbidAutoInactivateMode());
  // The model must leave the data space's list before it is deleted, or the list would keep a
  // dangling pointer. Removing it does not free it, so the test does.
  ASSERT_TRUE(UlvDataSpace::GetInstance()->RemoveOpenModelStatus(model));
  delete model;
}

TEST(GlobalSettingsTest, ChangeFpsKeepModeCyclesInStepsOfFive) {
  const struct {
    // From 0 to 15 each call adds 5. From 20 the mode goes back to 0, and so it does from 7, which
    // is off the steps, and from 60, which is above them.
    uint32_t from, to;
  } cases[] = {{0, 5}, {5, 10}, {10, 15}, {15, 20}, {20, 0}, {7, 0}, {60, 0}};
  for (const auto& c : cases) {
    UlvSetFPSKeepMode(c.from);
    UlvChangeFPSKeepMode();
    EXPECT_EQ(UlvGetFPSKeepMode(), c.to) << "from " << c.from;
  }
}

TEST(GlobalSettingsTest, OpenToDrawTimeIsTheStatusRecords) {
  plat::UseFakeClock(true, 1000);
  UlvDataSpace::GetStatus().SetLastOpenModelTime();
  // The opening was noted at 1000, so the first question at 1600 gives 600. The second, at 5000,
  // gives 600 again: the time is measured once after an opening and then kept.
  EXPECT_EQ(UlvGetOpenToDrawTime(1600), 600u);
  EXPECT_EQ(UlvGetOpenToDrawTime(5000), 600u);
  // The clock is shared by the process, so it is switched back for the tests that follow.
  plat::UseFakeClock(false);
}

TEST(GlobalSettingsTest, ThePlaneBackgroundColourIsSetUntilCleared) {
  float* colour = nullptr;
  // The output pointer is optional; with null the call only tells whether a colour is set.
  EXPECT_FALSE(UlvGetPlaneBackgroundColor(nullptr));
  // The address of the colour is handed out even when none is set, so callers must go by the
  // return value and not by the pointer being non-null.
  EXPECT_FALSE(UlvGetPlaneBackgroundColor(&colour));
  ASSERT_NE(colour, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(colour[i], -1.0f);

  const float grey[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  UlvSetPlaneBackgroundColor(grey);
  EXPECT_TRUE(UlvGetPlaneBackgroundColor(&colour));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(colour[i], grey[i]);
  // Set means a red above -0.5.
  const float almost[4] = {-0.49f, 0, 0, 0};
  UlvSetPlaneBackgroundColor(almost);
  EXPECT_TRUE(UlvGetPlaneBackgroundColor(nullptr));
  // Only red is looked at: the other components are ordinary values here, yet the colour counts as
  // not set.
  const float below[4] = {-0.51f, 1, 1, 1};
  UlvSetPlaneBackgroundColor(below);
  EXPECT_FALSE(UlvGetPlaneBackgroundColor(nullptr));
  // A real colour is put in first so that the null call has something to clear.
  UlvSetPlaneBackgroundColor(grey);
  UlvSetPlaneBackgroundColor(nullptr);
  EXPECT_FALSE(UlvGetPlaneBackgroundColor(&colour));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(colour[i], -1.0f);
}

// ---------------------------------------------------------------- per-view settings

// A window view that writes down its repaint requests, and may answer the
// two drawing questions otherwise than its settings.
class CountingView : public UlvView {
 public:
  // The log belongs to the fixture and is shared by both views, so it records the order of their
  // repaints as well as the number.
  CountingView(int id, std::vector<int>* log) : UlvView(nullptr, true), m_id(id), m_pLog(log) {}
  void UlvInvalidate() override {
    m_pLog->push_back(m_id);
    // The base call keeps the view's normal repaint behaviour; the log is only an addition to it.
    UlvView::UlvInvalidate();
  }
  // Comparing with the flag inverts the answer when the flag is true and passes it through when it
  // is false. With triangles on in the settings, a contrary view answers false.
  bool UlvIsDrawTriangle() override { return UlvView::UlvIsDrawTriangle() != m_bContrary; }
  bool UlvIsDrawLine() override { return UlvView::UlvIsDrawLine() != m_bContrary; }

  bool m_bContrary = false;

 private:
  int m_id;
  std::vector<int>* m_pLog;
};

// Two open views over the default settings.
class ViewSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(UlvDataSpace::GetInstance()->OpenView(&m_first, {}), 0);
    ASSERT_EQ(UlvDataSpace::GetInstance()->OpenView(&m_second, {}), 0);
  }
  // The default record outlives the fixture, so changes made through null would otherwise reach
  // later tests.
  void TearDown() override { ResetAll(); }

  // This is also run before each table row. It restores the default record and both views, since a
  // setter given null writes all three.
  void ResetAll() {
    UlvDataSpace::GetDrawStatus() = m_defaults;
    First()->GetDrawStatus() = m_defaults;
    Second()->GetDrawStatus() = m_defaults;
    m_invalidated.clear();
  }
  UlvViewStatus* First() { return m_first.GetViewStatus(); }
  UlvViewStatus* Second() { return m_second.GetViewStatus(); }
  // The views' ids in the open-view order.
  std::vector<int> OpenViewOrder() {
    // A status that is not the first view's is taken as the second's, which holds while these two
    // are the only open views. Reading the order here spares the tests from assuming one.
    std::vector<int> order;
    for (UlvViewStatus* s : UlvDataSpace::GetInstance()->GetAllViewStatus()) order.push_back(s == First() ? 1 : 2);
    return order;
  }

  const UlvDrawStatus m_defaults;
  // Declared before the views because they keep its address: the log is constructed first and
  // destroyed last.
  std::vector<int> m_invalidated;
  CountingView m_first{1, &m_invalidated};
  CountingView m_second{2, &m_invalidated};
};

using Reading = std::vector<double>;
using Reader = std::function<Reading(UlvViewStatus*)>;

// Null stands for the default record, the same convention the setters use, so one reader serves
// the default and both views. It is for settings that have no getter of their own in the table.
const UlvDrawStatus& SettingsOf(const UlvViewStatus* s) {
  return s != nullptr ? s->GetDrawStatus() : UlvDataSpace::GetDrawStatus();
}

// Who a row's setter is given: null (the default and every view) or the
// first view's status.
enum Target { kEveryone, kFirst };

// Each row pairs a setter with a reader and says who is set, whether the value is accepted and
// what should be read afterwards. Readings are vectors, so a single number and a four-part colour
// go through the same comparisons.
struct SettingRow {
  std::string name;
  std::function<void(UlvViewStatus*)> set;
  Reader read;
  Target target;
  bool accepted;
  Reading want;                    // the reading of what was set, when accepted
  std::function<void()> prepare{};  // run on every record first, when given
  bool stipple = false;             // invalidates every view when set for everyone
};

// The setter and value are captured by copy, because the row is used after this helper has
// returned. An int32_t fits a double exactly, so converting the reading loses nothing.
SettingRow Int(const char* name, void (*set)(UlvViewStatus*, int32_t), int32_t (*get)(const UlvViewStatus*),
               int32_t value, Target target, bool accepted, std::function<void()> prepare = {}) {
  return {name, [set, value](UlvViewStatus* s) { set(s, value); },
          [get](UlvViewStatus* s) { return Reading{static_cast<double>(get(s))}; },
          target, accepted, {static_cast<double>(value)}, prepare};
}

SettingRow Bool(const char* name, void (*set)(UlvViewStatus*, bool), bool (*get)(const UlvViewStatus*), bool value,
                Target target) {
  return {name, [set, value](UlvViewStatus* s) { set(s, value); },
          [get](UlvViewStatus* s) { return Reading{get(s) ? 1.0 : 0.0}; }, target, true, {value ? 1.0 : 0.0}};
}

// The two drawing questions take the status as it is.
SettingRow Bool(const char* name, void (*set)(UlvViewStatus*, bool), bool (*get)(UlvViewStatus*), bool value,
                Target target) {
  // The getter's parameter type picks this overload: UlvIsDrawTriangle and UlvIsDrawLine take a
  // status that is not const, unlike the other flag getters in the table.
  return {name, [set, value](UlvViewStatus* s) { set(s, value); },
          [get](UlvViewStatus* s) { return Reading{get(s) ? 1.0 : 0.0}; }, target, true, {value ? 1.0 : 0.0}};
}

using ColorSetter = void (*)(UlvViewStatus*, float, float, float, float);

// The order r, g, b, a must match the order in which the colour rows list their wanted values.
Reading ReadColor(const UlvColorF& c) { return {c.r, c.g, c.b, c.a}; }

// The field pointer names the member the setter should have written. The four values differ, so
// swapped components show, and each is an exact binary fraction, so the float readings equal the
// double constants without a tolerance.
SettingRow Color(const char* name, ColorSetter set, UlvColorF UlvDrawStatus::*field, Target target) {
  return {name, [set](UlvViewStatus* s) { set(s, 0.125f, 0.25f, 0.375f, 0.5f); },
          [field](UlvViewStatus* s) { return ReadColor(SettingsOf(s).*field); }, target, true,
          {0.125, 0.25, 0.375, 0.5}};
}

// Highlight colours live in the first entry of the colour record list and not in the settings
// directly. The reader calls front(), so the list must not be empty.
SettingRow Highlight(const char* name, ColorSetter set, UlvColorF DrawColorRecord::*field, Target target) {
  return {name, [set](UlvViewStatus* s) { set(s, 0.125f, 0.25f, 0.375f, 0.5f); },
          [field](UlvViewStatus* s) { return ReadColor(SettingsOf(s).m_vDrawColorRecord.front().*field); },
          target, true, {0.125, 0.25, 0.375, 0.5}};
}

// The row is taken by value, marked and returned, so a row built by another helper can be wrapped
// in place.
SettingRow Stipple(SettingRow row) {
  row.stipple = true;
  return row;
}

std::vector<SettingRow> SettingRows() {
  // Some rows set a value that a record may already hold, and such a row would prove nothing.
  // These helpers first put 0 into every record through null. The default colour priority is 3,
  // for instance, so the row for 3 starts from 0.
  auto limitFrom0 = [] { UlvSetShowAsmTreeLimit(nullptr, 0); };
  auto modeFrom0 = [] { UlvSetShowAsmTreeMode(nullptr, 0); };
  auto priorityFrom0 = [] { UlvSetColorPriority(nullptr, 0); };
  // The integer rows sit at the edges of what is accepted: 0 to 5 for the debug level, 0 to 2 for
  // the tree mode and 0 to 3 for the colour priority. The tree limit takes 0 or a value from 8 to
  // 65535, so 1 and 7 are refused between two accepted values. The stipple types take -7 and 1000
  // alike.
  return {
      Int("debug level 0", UlvSetDebugSymbolLevel, UlvGetDebugSymbolLevel, 0, kEveryone, true),
      Int("debug level 5", UlvSetDebugSymbolLevel, UlvGetDebugSymbolLevel, 5, kFirst, true),
      Int("debug level -1", UlvSetDebugSymbolLevel, UlvGetDebugSymbolLevel, -1, kEveryone, false),
      Int("debug level 6", UlvSetDebugSymbolLevel, UlvGetDebugSymbolLevel, 6, kFirst, false),
      Bool("occlusion", UlvSetOcclusionMode, UlvIsOcclusionMode, false, kEveryone),
      Bool("shader", UlvSetShaderMode, UlvIsShaderMode, true, kFirst),
      Bool("glitter", UlvSetGlitterMode, UlvIsGlitterMode, false, kEveryone),
      Int("tree mode 0", UlvSetShowAsmTreeMode, UlvGetShowAsmTreeMode, 0, kEveryone, true),
      Int("tree mode 2", UlvSetShowAsmTreeMode, UlvGetShowAsmTreeMode, 2, kFirst, true, modeFrom0),
      Int("tree mode -1", UlvSetShowAsmTreeMode, UlvGetShowAsmTreeMode, -1, kEveryone, false),
      Int("tree mode 3", UlvSetShowAsmTreeMode, UlvGetShowAsmTreeMode, 3, kEveryone, false),
      Int("tree size 3", UlvSetShowAsmTreeSize, UlvGetShowAsmTreeSize, 3, kFirst, true),
      Int("tree size 16", UlvSetShowAsmTreeSize, UlvGetShowAsmTreeSize, 16, kEveryone, true),
      Int("tree size 2", UlvSetShowAsmTreeSize, UlvGetShowAsmTreeSize, 2, kEveryone, false),
      Int("tree size 20", UlvSetShowAsmTreeSize, UlvGetShowAsmTreeSize, 20, kEveryone, false),
      Int("tree limit 0", UlvSetShowAsmTreeLimit, UlvGetShowAsmTreeLimit, 0, kEveryone, true),
      Int("tree limit 8", UlvSetShowAsmTreeLimit, UlvGetShowAsmTreeLimit, 8, kFirst, true, limitFrom0),
      Int("tree limit 65535", UlvSetShowAsmTreeLimit, UlvGetShowAsmTreeLimit, 65535, kEveryone, true),
      Int("tree limit 1", UlvSetShowAsmTreeLimit, UlvGetShowAsmTreeLimit, 1, kEveryone, false),
      Int("tree limit 7", UlvSetShowAsmTreeLimit, UlvGetShowAsmTreeLimit, 7, kFirst, false),
      Int("tree limit 65536", UlvSetShowAsmTreeLimit, UlvGetShowAsmTreeLimit, 65536, kEveryone, false),
      Int("tree limit -8", UlvSetShowAsmTreeLimit, UlvGetShowAsmTreeLimit, -8, kEveryone, false),
      {"colour priority 0", [](UlvViewStatus* s) { UlvSetColorPriority(s, 0); },
       [](UlvViewStatus* s) { return Reading{1.0 * SettingsOf(s).m_iColorPriority}; }, kEveryone, true, {0}},
      {"colour priority 3", [](UlvViewStatus* s) { UlvSetColorPriority(s, 3); },
       [](UlvViewStatus* s) { return Reading{1.0 * SettingsOf(s).m_iColorPriority}; }, kFirst, true, {3},
       priorityFrom0},
      {"colour priority 4", [](UlvViewStatus* s) { UlvSetColorPriority(s, 4); },
       [](UlvViewStatus* s) { return Reading{1.0 * SettingsOf(s).m_iColorPriority}; }, kEveryone, false, {}},
      {"colour priority -1", [](UlvViewStatus* s) { UlvSetColorPriority(s, -1); },
       [](UlvViewStatus* s) { return Reading{1.0 * SettingsOf(s).m_iColorPriority}; }, kEveryone, false, {}},
      {"default face colour", [](UlvViewStatus* s) { UlvSetDefaultFaceColor(s, 0x11223344); },
       [](UlvViewStatus* s) { return Reading{1.0 * SettingsOf(s).m_uDefaultFaceColor}; }, kEveryone, true,
       {1.0 * 0x11223344}},
      {"highlight face colour", [](UlvViewStatus* s) { UlvSetHighlightFaceColor(s, 0xAABBCCDD); },
       [](UlvViewStatus* s) {
         // The colour 0xAABBCCDD is above the int32_t range, so the row is written out instead of
         // using Int. As an unsigned value it converts to a double exactly.
         return Reading{1.0 * SettingsOf(s).m_vDrawColorRecord.front().m_uHighlightFaceColor};
       },
       kFirst, true, {1.0 * 0xAABBCCDD}},
      Highlight("highlight face border", UlvSetHighlightFaceBorderColor, &DrawColorRecord::m_HighlightFaceBorderColor,
                kEveryone),
      Highlight("highlight face border blur", UlvSetHighlightFaceBorderBlurColor,
                &DrawColorRecord::m_HighlightFaceBorderBlurColor, kFirst),
      Highlight("highlight edge", UlvSetHighlightEdgeColor, &DrawColorRecord::m_HighlightEdgeColor, kEveryone),
      Highlight("highlight edge blur", UlvSetHighlightEdgeBlurColor, &DrawColorRecord::m_HighlightEdgeBlurColor,
                kFirst),
      Highlight("highlight box", UlvSetHighlightMMBoxColor, &DrawColorRecord::m_HighlightMMBoxColor, kEveryone),
      Highlight("highlight box blur", UlvSetHighlightMMBoxBlurColor, &DrawColorRecord::m_HighlightMMBoxBlurColor,
                kFirst),
      Color("pmi", UlvSetPMIColor, &UlvDrawStatus::m_PMIColor, kEveryone),
      Color("obscure edge", UlvSetObscureEdgeColor, &UlvDrawStatus::m_ObscureEdgeColor, kFirst),
      Color("normal edge", UlvSetNormalEdgeColor, &UlvDrawStatus::m_NormalEdgeColor, kEveryone),
      Color("notable edge", UlvSetNotableEdgeColor, &UlvDrawStatus::m_NotableEdgeColor, kFirst),
      Color("thumbnail protector", UlvSetAsmTreeThumbnailProtectorColor,
            &UlvDrawStatus::m_AsmTreeThumbnailProtectorColor, kEveryone),
      Color("progress min", UlvSetProgressMinColor, &UlvDrawStatus::m_ProgressMinColor, kFirst),
      Color("progress max", UlvSetProgressMaxColor, &UlvDrawStatus::m_ProgressMaxColor, kEveryone),
      Bool("draw triangle", UlvSetDrawTriangle, UlvIsDrawTriangle, false, kEveryone),
      Bool("draw line", UlvSetDrawLine, UlvIsDrawLine, true, kFirst),
      Bool("restrict to the current assembly", UlvSetRestrictOperationToCurrentAssemblyMode,
           UlvIsRestrictOperationToCurrentAssemblyMode, false, kEveryone),
      Bool("selected shared instances", UlvSetDrawSelectedSharedInstanceMode, UlvIsDrawSelectedSharedInstanceMode,
           true, kFirst),
      Bool("progress", UlvSetShowProgressMode, UlvIsShowProgressMode, false, kEveryone),
      Bool("pmi", UlvSetDrawPmiMode, UlvIsDrawPmiMode, false, kFirst),
      Bool("both sides alike", UlvSetBothSideSameColorMode, UlvIsBothSideSameColorMode, true, kEveryone),
      Bool("pick faces", UlvSetEnablePickFace, UlvIsEnablePickFace, false, kFirst),
      Bool("pick edges", UlvSetEnablePickEdge, UlvIsEnablePickEdge, false, kEveryone),
      Bool("tree selection", UlvSetDrawTreeSelection, UlvIsDrawTreeSelection, false, kFirst),
      Bool("simple selection", UlvSetDrawSimpleSelection, UlvIsDrawSimpleSelection, false, kEveryone),
      Bool("default colour", UlvSetDrawWithDefaultColor, UlvIsDrawWithDefaultColor, true, kFirst),
      Stipple(Bool("model stipple", UlvSetEnableModelStipple, UlvIsEnableModelStipple, true, kEveryone)),
      Stipple(Bool("model stipple of one view", UlvSetEnableModelStipple, UlvIsEnableModelStipple, true, kFirst)),
      Stipple(Int("model stipple type", UlvSetModelStippleType, UlvGetModelStippleType, 0, kEveryone, true)),
      Stipple(Int("main stipple type -7", UlvSetMainStippleType, UlvGetMainStippleType, -7, kEveryone, true)),
      Stipple(Int("main stipple type of one view", UlvSetMainStippleType, UlvGetMainStippleType, 1000, kFirst, true)),
  };
}

TEST_F(ViewSettingsTest, EverySetterWritesItsTargetsAndRefusesOutOfRangeValuesEverywhere) {
  for (const SettingRow& row : SettingRows()) {
    SCOPED_TRACE(row.name);
    // The reset comes first so that no row sees what the row before it wrote. Preparation has to
    // follow it, since the reset would undo it.
    ResetAll();
    if (row.prepare) row.prepare();
    // Repaints requested during preparation are dropped, leaving only those the row's own setter
    // causes.
    m_invalidated.clear();
    const Reading before = row.read(nullptr);
    // The default and the first view must start equal, because the single reading taken before the
    // change is what all records are compared with below.
    ASSERT_EQ(row.read(First()), before);
    if (row.accepted) {
      // If the record already held the wanted value, a setter that did nothing would pass, so such
      // a row stops the test.
      ASSERT_NE(row.want, before) << "the row must change something";
    }

    row.set(row.target == kEveryone ? nullptr : First());
    // For a refused value the old reading is expected everywhere, including in the records the
    // setter was aimed at.
    const Reading changed = row.accepted ? row.want : before;
    // A setter given the first view's status must leave the default and the second view alone;
    // only null reaches all three.
    EXPECT_EQ(row.read(nullptr), row.target == kEveryone ? changed : before) << "default";
    EXPECT_EQ(row.read(First()), changed) << "first view";
    EXPECT_EQ(row.read(Second()), row.target == kEveryone ? changed : before) << "second view";
    // Only the stipple settings given for everyone repaint, each view once
    // in the open-view order.
    EXPECT_EQ(m_invalidated, row.stipple && row.target == kEveryone ? OpenViewOrder() : std::vector<int>());
  }
}

TEST_F(ViewSettingsTest, ColourPriorityReadsAsTwoFlags) {
  const struct {
    int32_t priority;
    bool top, path;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
  // The priority works as two bits: 1 is the top instance and 2 the instance path, so 2 gives only
  // the path flag and 3 gives both.
  for (const auto& c : cases) {
    UlvSetColorPriority(First(), c.priority);
    EXPECT_EQ(UlvIsTopInstanceColorHighPriority(First()), c.top) << c.priority;
    EXPECT_EQ(UlvIsInstPathColorHighPriority(First()), c.path) << c.priority;
  }
  EXPECT_TRUE(UlvIsTopInstanceColorHighPriority(nullptr));  // the default 3
  // Only the first view was changed in the loop, so the second still has the default.
  EXPECT_TRUE(UlvIsInstPathColorHighPriority(Second()));
}

TEST_F(ViewSettingsTest, HighlightSettersWriteTheFirstRecordOnly) {
  UlvDrawStatus& settings = First()->GetDrawStatus();
  // A second record with default colours is added to show that the setter does not run through the
  // whole list. Its green stays at the default 0.6 while the first record's becomes 0.5.
  settings.m_vDrawColorRecord.push_back(DrawColorRecord());
  UlvSetHighlightEdgeColor(First(), 0.5f, 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(settings.m_vDrawColorRecord[0].m_HighlightEdgeColor.g, 0.5f);
  EXPECT_EQ(settings.m_vDrawColorRecord[1].m_HighlightEdgeColor.g, 0.6f);
  // A list a host emptied gets the record back.
  settings.m_vDrawColorRecord.clear();
  // With an empty list there is no first record to write to, so the setter has to add one before
  // storing the colour.
  UlvSetHighlightFaceColor(First(), 0x01020304);
  ASSERT_EQ(settings.m_vDrawColorRecord.size(), 1u);
  EXPECT_EQ(settings.m_vDrawColorRecord[0].m_uHighlightFaceColor, 0x01020304u);
  // The restored record is a default one with only the requested colour changed, so the edge
  // colour reads 0.6 again.
  EXPECT_EQ(settings.m_vDrawColorRecord[0].m_HighlightEdgeColor.g, 0.6f);
}

TEST_F(ViewSettingsTest, DrawingQuestionsAskTheView) {
  // Only the view's answers are turned round and its settings stay as they are, so the results
  // below differ from the settings only if the getters really ask the view.
  m_first.m_bContrary = true;
  EXPECT_FALSE(UlvIsDrawTriangle(First()));  // the settings say true
  EXPECT_TRUE(UlvIsDrawLine(First()));
  // The second view is not contrary, so its answer agrees with its settings.
  EXPECT_TRUE(UlvIsDrawTriangle(Second()));
  EXPECT_TRUE(UlvIsDrawTriangle(nullptr));  // the default record
  EXPECT_FALSE(UlvIsDrawLine(nullptr));
  // A status without a view answers from its settings.
  UlvViewStatus loose;
  // Both flags are the opposite of the default record's, so an answer taken from the default
  // instead of this status would be noticed.
  loose.GetDrawStatus().m_bDrawTriangle = false;
  loose.GetDrawStatus().m_bDrawLine = true;
  EXPECT_FALSE(UlvIsDrawTriangle(&loose));
  EXPECT_TRUE(UlvIsDrawLine(&loose));
}

TEST_F(ViewSettingsTest, AViewOpenedLaterStartsFromTheDefault) {
  UlvSetShowAsmTreeSize(nullptr, 16);
  // This goes to the first view alone, so the default keeps its 125 and the later view must not
  // pick up the 3.
  UlvSetMainStippleType(First(), 3);
  // The view is constructed after the changes, and its settings are those the default record holds
  // at that moment. It needs no OpenView call for that.
  UlvView later(nullptr, false);
  EXPECT_EQ(UlvGetShowAsmTreeSize(later.GetViewStatus()), 16);
  EXPECT_EQ(UlvGetMainStippleType(later.GetViewStatus()), 125);
}

// ---------------------------------------------------------------- level of detail

TEST(DrawLevelTest, TheLevelFollowsTheWeightedFrameTimes) {
  const struct {
    const char* name;
    // The level counts from 0 and grows coarser, so with 4 levels the last one is 3.
    uint32_t fps, levels, level;
    std::vector<uint32_t> times;  // oldest first
    // A weighted time below the budget keeps the level, one from the budget up adds 1 and one from
    // twice the budget up adds 2. The result is held at the last level: 2 plus 2 with 4 levels
    // gives 3, not 4. Without any recorded time 1 is added. A frame rate of 0 returns the level
    // unchanged, even 9 of 4 levels.
    uint32_t want;
  } cases[] = {
      // 20 frames a second: a budget of 50 ms.
      {"fast frames keep the level", 20, 4, 1, {40, 40, 40}, 1},
      {"slow frames one level coarser", 20, 4, 1, {60, 60, 60}, 2},
      {"very slow frames two levels", 20, 4, 1, {120, 120}, 3},
      {"never past the last level", 20, 4, 2, {120, 120}, 3},
      {"the budget itself is slow", 20, 4, 1, {50}, 2},
      {"twice the budget is very slow", 20, 4, 0, {100}, 2},
      {"the last level stays", 20, 4, 3, {120}, 3},
      {"a level past the last gives the last", 20, 4, 9, {40}, 3},
      {"no time recorded: one coarser", 20, 4, 1, {}, 2},
      {"a slow newest frame counts most", 20, 4, 1, {10, 10, 10, 130}, 2},  // mean 40
      {"fast newest frames count most", 20, 4, 1, {90, 90, 10, 10}, 1},     // mean 50
      {"no levels", 20, 0, 0, {200}, 0},
      {"no levels, any level", 20, 0, 5, {}, 0},
      {"one level", 20, 1, 0, {200}, 0},
      {"one level, a level past it", 20, 1, 3, {}, 0},
      {"no level-of-detail control", 0, 4, 9, {500}, 9},
      {"60 frames a second", 60, 10, 4, {17}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The frame rate is a global mode, so each row sets its own. At 60 frames a second the budget
    // is under 17 ms, which makes a 17 ms frame slow.
    UlvSetFPSKeepMode(c.fps);
    // A new view for each row starts without recorded times, so no row is influenced by the one
    // before.
    UlvView view(nullptr, true);
    // Times are added oldest first, so the last one added counts as the newest and weighs most. In
    // {10, 10, 10, 130} the plain mean of 40 would keep the level, but the late 130 pushes the
    // weighted time over the budget.
    for (uint32_t t : c.times) UlvAddDrawTimeInfo(&view, t);
    EXPECT_EQ(UlvGetDarwLevel(&view, c.levels, c.level), c.want);
  }
  // The last row left the mode at 60, so it is set again to a rate at which the control is known
  // to work.
  UlvSetFPSKeepMode(20);
  // A null view is accepted and treated like a view without recorded times, so level 1 becomes 2.
  EXPECT_EQ(UlvGetDarwLevel(nullptr, 4, 1), 2u);  // no view, no time
}

}  // namespace
}  // namespace ulv

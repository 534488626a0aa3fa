/*
 * Pins down the records of the document layer: the data space's status with the ranges of its
 * setters, the display settings, the open options, the model and view status, the owning pointer,
 * and the data space that holds them. Many tests work on local records, but some write the status
 * that the whole process shares through UlvDataSpace, and those put the defaults back at their end
 * so that a later test in the same process still finds them. The time-dependent tests swap in a
 * fake clock, which is global too and is switched off again. Order matters for tests sharing a
 * process: one near the end leaves a model and a view registered, so those that need an empty data
 * space have to run before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "document/data_space.h"
#include "document/data_space_status.h"
#include "document/draw_status.h"
#include "document/model_status.h"
#include "document/open_model_option.h"
#include "document/owned_pointer.h"
#include "document/view_status.h"
#include "foundation/text_encoding.h"
#include "platform/clock.h"
#include "storage/storage_context.h"
#include "tests/support/child_process.h"

namespace ulv {
namespace {

using Status = UlvDataSpaceStatus;

// ---------------------------------------------------------------- data-space status

struct ValueCase {
  const char* name;
  // Returning double lets one table hold flags, integers and floats; the 32-bit integers and
  // floats read here convert to it without loss, so an exact comparison works.
  std::function<double(const Status&)> get;
  double expected;
};

// Reads the process-wide record, not a local one, so it holds only while tests run earlier in the
// process have put back what they changed.
TEST(DataSpaceStatusTest, AFreshDataSpaceHasTheDefaults) {
  const Status& s = UlvDataSpace::GetStatus();
  const ValueCase cases[] = {
      {"embed mode", [](const Status& x) { return x.IsEmbedMode(); }, 0},
      {"drawing mode", [](const Status& x) { return x.GetDrawingMode(); }, 0},
      {"capture mode", [](const Status& x) { return x.IsCaptureMode(); }, 0},
      {"test execute", [](const Status& x) { return x.GetTestExecute(); }, 0},
      {"simple mode", [](const Status& x) { return x.GetSimpleMode(); }, 0},
      {"rich memory mode", [](const Status& x) { return x.IsRichMemoryMode(); }, 1},
      {"forbid auto inactivate", [](const Status& x) { return x.IsForbidAutoInactivate(); }, 0},
      {"force disable mapping", [](const Status& x) { return x.IsForceDisableMapping(); }, 0},
      {"stack budget", [](const Status& x) { return x.GetAvairableStackForUlvBase(); }, 200000},
      {"fps keep mode", [](const Status& x) { return x.GetFPSKeepMode(); }, 20},
      {"resolution ratio", [](const Status& x) { return x.GetResolutionRatio(); }, 1.0},
      {"resolution mode", [](const Status& x) { return x.GetResolutionMode(); }, 0},
      {"resolution level ratio", [](const Status& x) { return x.GetResolutionLevelRatio(); }, 0.0},
      {"companion pid", [](const Status& x) { return x.GetMirrowHanManPID(); }, 0},
      {"fast mode", [](const Status& x) { return x.GetFastMode(); }, 0},
      {"language", [](const Status& x) { return x.GetLanguage(); }, 0},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(c.get(s), c.expected) << c.name;
  // A separate record, because asking for this time can fix it in the record, as the test of the
  // first draw after an open shows.
  Status fresh;
  EXPECT_EQ(fresh.GetOpenToDrawTime(12345), 0u);  // nothing opened yet
}

struct SetterCase {
  const char* name;
  std::function<void(Status&)> set;
  std::function<double(const Status&)> get;
  // For the ratio limits this must come from a float literal: 1e-6f widened to double equals the
  // widened getter result, while the double 1e-6 does not.
  double expected;
};

// Values on a limit are kept and values beyond it are not: ratio 1e-6 and 1e6 stay, 9e-7 and 2e6
// read 1.0. The frame rate is clamped instead, 61 giving 60. The resolution mode is stored as
// given, even 7; its limits apply when the level ratio is computed.
TEST(DataSpaceStatusTest, SettersKeepTheirRanges) {
  // NaN compares false with everything, so a range check that merely rejects "too small" or "too
  // large" would let it through; it has to end as 1.0.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const SetterCase cases[] = {
      {"drawing mode 3", [](Status& s) { s.SetDrawingMode(3); }, [](const Status& s) { return s.GetDrawingMode(); }, 3},
      {"drawing mode 4", [](Status& s) { s.SetDrawingMode(4); }, [](const Status& s) { return s.GetDrawingMode(); }, 0},
      {"drawing mode -1", [](Status& s) { s.SetDrawingMode(-1); }, [](const Status& s) { return s.GetDrawingMode(); }, 0},
      {"test execute 1", [](Status& s) { s.SetTestExecute(1); }, [](const Status& s) { return s.GetTestExecute(); }, 1},
      {"test execute 2", [](Status& s) { s.SetTestExecute(2); }, [](const Status& s) { return s.GetTestExecute(); }, 0},
      {"test execute -1", [](Status& s) { s.SetTestExecute(-1); }, [](const Status& s) { return s.GetTestExecute(); }, 0},
      {"fps 60", [](Status& s) { s.SetFPSKeepMode(60); }, [](const Status& s) { return s.GetFPSKeepMode(); }, 60},
      {"fps 61", [](Status& s) { s.SetFPSKeepMode(61); }, [](const Status& s) { return s.GetFPSKeepMode(); }, 60},
      {"fps 1000", [](Status& s) { s.SetFPSKeepMode(1000); }, [](const Status& s) { return s.GetFPSKeepMode(); }, 60},
      {"fps 0", [](Status& s) { s.SetFPSKeepMode(0); }, [](const Status& s) { return s.GetFPSKeepMode(); }, 0},
      {"ratio 1e-6", [](Status& s) { s.SetResolutionRatio(1e-6f); },
       [](const Status& s) { return s.GetResolutionRatio(); }, 1e-6f},
      {"ratio 1e6", [](Status& s) { s.SetResolutionRatio(1e6f); },
       [](const Status& s) { return s.GetResolutionRatio(); }, 1e6f},
      {"ratio 0", [](Status& s) { s.SetResolutionRatio(0.0f); },
       [](const Status& s) { return s.GetResolutionRatio(); }, 1.0},
      {"ratio 2e6", [](Status& s) { s.SetResolutionRatio(2e6f); },
       [](const Status& s) { return s.GetResolutionRatio(); }, 1.0},
      {"ratio below 1e-6", [](Status& s) { s.SetResolutionRatio(9e-7f); },
       [](const Status& s) { return s.GetResolutionRatio(); }, 1.0},
      {"ratio -1", [](Status& s) { s.SetResolutionRatio(-1.0f); },
       [](const Status& s) { return s.GetResolutionRatio(); }, 1.0},
      {"ratio NaN", [nan](Status& s) { s.SetResolutionRatio(nan); },
       [](const Status& s) { return s.GetResolutionRatio(); }, 1.0},
      {"fast mode 10", [](Status& s) { s.SetFastMode(10); }, [](const Status& s) { return s.GetFastMode(); }, 10},
      {"fast mode 11", [](Status& s) { s.SetFastMode(11); }, [](const Status& s) { return s.GetFastMode(); }, 0},
      {"fast mode -2", [](Status& s) { s.SetFastMode(-2); }, [](const Status& s) { return s.GetFastMode(); }, 0},
      {"resolution mode 7", [](Status& s) { s.SetResolutionMode(Status::UlvResolutionMode(7)); },
       [](const Status& s) { return s.GetResolutionMode(); }, 7},
      {"stack 0", [](Status& s) { s.SetAvairableStackForUlvBase(0); },
       [](const Status& s) { return s.GetAvairableStackForUlvBase(); }, 0},
      {"pid", [](Status& s) { s.SerMirrowHanManPID(4294967295u); },
       [](const Status& s) { return s.GetMirrowHanManPID(); }, 4294967295.0},
      {"language", [](Status& s) { s.SetLanguage(0x0411); }, [](const Status& s) { return s.GetLanguage(); }, 0x0411},
      {"embed", [](Status& s) { s.SetEmbedMode(true); }, [](const Status& s) { return s.IsEmbedMode(); }, 1},
      {"capture", [](Status& s) { s.SetCaptureMode(true); }, [](const Status& s) { return s.IsCaptureMode(); }, 1},
      {"mapping", [](Status& s) { s.SetForceDisableMapping(true); },
       [](const Status& s) { return s.IsForceDisableMapping(); }, 1},
  };
  for (const SetterCase& c : cases) {
    // A new record for each case keeps cases independent. Where the expected value equals the
    // default, as 0 for drawing mode 4, the case does not tell an ignored value from one reset to
    // the default.
    Status s;
    c.set(s);
    EXPECT_EQ(c.get(s), c.expected) << c.name;
  }
}

// The ratio is a quarter per mode step, held between 0 and 1: mode 3 gives 0.75, while 5 and 7
// give 1.0 and -2 gives 0.0. Quarters are exact in binary, so no tolerance is needed.
TEST(DataSpaceStatusTest, ResolutionLevelRatioClampsTheMode) {
  const struct {
    int32_t mode;
    double ratio;
  } cases[] = {{-2, 0.0}, {-1, 0.0}, {0, 0.0}, {1, 0.25}, {2, 0.5}, {3, 0.75}, {4, 1.0}, {5, 1.0}, {7, 1.0}};
  for (const auto& c : cases) {
    Status s;
    s.SetResolutionMode(Status::UlvResolutionMode(c.mode));
    EXPECT_EQ(s.GetResolutionLevelRatio(), c.ratio) << c.mode;
  }
}

// The setter writes the data space's record whichever object it is called on, while the getter
// reads the object's own field. That is why other still reads 0 after being set to 2.
TEST(DataSpaceStatusTest, SimpleModeAlwaysWritesTheDataSpaceRecord) {
  Status other;
  other.SetSimpleMode(2);
  EXPECT_EQ(other.GetSimpleMode(), 0);
  EXPECT_EQ(UlvDataSpace::GetStatus().GetSimpleMode(), 2);
  // Both values are ignored, not clamped: the mode stays 2, where clamping would have left 0 after
  // the -1.
  other.SetSimpleMode(4);
  other.SetSimpleMode(-1);
  EXPECT_EQ(UlvDataSpace::GetStatus().GetSimpleMode(), 2);
  UlvDataSpace::GetStatus().SetSimpleMode(3);
  EXPECT_EQ(UlvDataSpace::GetStatus().GetSimpleMode(), 3);
  // The record is shared by the process, so the default goes back for the tests that follow.
  UlvDataSpace::GetStatus().SetSimpleMode(0);
}

// The setters report nothing when they refuse, so a refusal shows only by reading the flag back.
// Both flags are first moved away from their defaults, then an attempt to move them back is made
// with a model registered and again after it is gone.
TEST(DataSpaceStatusTest, MemoryModesChangeOnlyWhileNoModelIsOpen) {
  Status& s = UlvDataSpace::GetStatus();
  s.SetRichMemoryMode(false);
  s.SetForbidAutoInactivate(true);
  EXPECT_FALSE(s.IsRichMemoryMode());
  EXPECT_TRUE(s.IsForbidAutoInactivate());

  // An empty status is enough: being registered with the data space is what counts as an open
  // model here, no file is needed.
  auto* model = new UlvModelStatus();
  UlvDataSpace::GetInstance()->AddOpenModelStatus(model);
  s.SetRichMemoryMode(true);
  s.SetForbidAutoInactivate(false);
  EXPECT_FALSE(s.IsRichMemoryMode());
  EXPECT_TRUE(s.IsForbidAutoInactivate());

  // Removal gives the model back without deleting it, so the delete below is the caller's job.
  // Deleting it while still registered would leave the data space with a dangling pointer.
  ASSERT_TRUE(UlvDataSpace::GetInstance()->RemoveOpenModelStatus(model));
  delete model;
  // Accepted again with no model open; this also restores the defaults, rich memory on and
  // forbidding off.
  s.SetRichMemoryMode(true);
  s.SetForbidAutoInactivate(false);
  EXPECT_TRUE(s.IsRichMemoryMode());
  EXPECT_FALSE(s.IsForbidAutoInactivate());
}

// The open time comes from the clock and the draw time from the argument. The first query after an
// open fixes the difference, 1600 - 1000 = 600, and a later query at 5000 still gets 600.
TEST(DataSpaceStatusTest, OpenToDrawTimeIsFixedByTheFirstDrawAfterAnOpen) {
  plat::UseFakeClock(true, 1000);
  Status s;
  s.SetLastOpenModelTime();
  EXPECT_EQ(s.GetOpenToDrawTime(1600), 600u);
  EXPECT_EQ(s.GetOpenToDrawTime(5000), 600u);
  plat::SetFakeClock(7000);
  // A new open discards the fixed value, so the next query measures afresh: 7250 - 7000 = 250.
  s.SetLastOpenModelTime();
  EXPECT_EQ(s.GetOpenToDrawTime(7250), 250u);
  EXPECT_EQ(s.GetOpenToDrawTime(9000), 250u);
  plat::UseFakeClock(false);
}

// The expected modes are whole hundreds of milliseconds, capped at 10, except that 80 already
// counts as 1: 79 gives 0, 199 gives 1, 200 gives 2, and 1000 and above give 10.
TEST(DataSpaceStatusTest, FastModeFromTheMeasuredTime) {
  const struct {
    uint32_t ms;
    int32_t mode;
  } cases[] = {{0, 0},   {79, 0},    {80, 1},    {199, 1},  {200, 2},
               {999, 9}, {1000, 10}, {5000, 10}, {4294967295u, 10}};
  for (const auto& c : cases) EXPECT_EQ(Status::FastModeForElapsed(c.ms), c.mode) << c.ms;

  Status s;
  // Starting from 7 makes the 0 below a measured result and not the default left in place.
  s.SetFastMode(7);
  plat::UseFakeClock(true, 100);  // the workload then takes no time at all
  // -1 asks for a measurement, unlike -2, which the setter table treats as out of range. With the
  // clock standing still the elapsed time is 0, hence mode 0.
  s.SetFastMode(-1);
  EXPECT_EQ(s.GetFastMode(), 0);
  plat::UseFakeClock(false);
  s.SetFastMode(-1);  // on the real clock: some valid mode
  // The real result depends on the machine's speed, so only the limits of the range can be
  // checked.
  EXPECT_GE(s.GetFastMode(), 0);
  EXPECT_LE(s.GetFastMode(), 10);
}

TEST(DataSpaceStatusTest, CopiesCarryEveryField) {
  plat::UseFakeClock(true, 42);
  Status s;
  s.SetEmbedMode(true);
  s.SetDrawingMode(2);
  s.SetCaptureMode(true);
  s.SetTestExecute(1);
  s.SetForceDisableMapping(true);
  s.SetAvairableStackForUlvBase(77);
  s.SetLastOpenModelTime();
  // Fixes the open-to-draw time at 50 - 42 = 8 before the copy is made. The copy must then answer
  // 8 for a draw at 1000; had it lost the fixed value but kept the open time, it would answer 958.
  s.GetOpenToDrawTime(50);
  s.SetFPSKeepMode(30);
  s.SetResolutionRatio(0.5f);
  s.SetResolutionMode(Status::eResolutionHalf);
  s.SerMirrowHanManPID(99);
  s.SetFastMode(4);
  s.SetLanguage(0x0809);
  plat::UseFakeClock(false);
  // Built first and assigned afterwards, so that the assignment operator is exercised and not the
  // copy constructor.
  Status c;
  c = s;
  EXPECT_TRUE(c.IsEmbedMode());
  EXPECT_EQ(c.GetDrawingMode(), 2);
  EXPECT_TRUE(c.IsCaptureMode());
  EXPECT_EQ(c.GetTestExecute(), 1);
  EXPECT_TRUE(c.IsForceDisableMapping());
  EXPECT_EQ(c.GetAvairableStackForUlvBase(), 77u);
  EXPECT_EQ(c.GetOpenToDrawTime(1000), 8u);
  EXPECT_EQ(c.GetFPSKeepMode(), 30u);
  EXPECT_EQ(c.GetResolutionRatio(), 0.5f);
  EXPECT_EQ(c.GetResolutionMode(), Status::eResolutionHalf);
  EXPECT_EQ(c.GetMirrowHanManPID(), 99u);
  EXPECT_EQ(c.GetFastMode(), 4);
  EXPECT_EQ(c.GetLanguage(), 0x0809);
}

// Runs in a child process because both the environment and the language in the shared record would
// otherwise stay changed for later tests, among them the one expecting language 0.
TEST(DataSpaceStatusTest, SetLocaleStoresTheLanguageInTheDataSpace) {
  EXPECT_EQ(test::RunInChildProcess([] {
              // LC_ALL takes precedence over LC_MESSAGES, so a value inherited from the caller's
              // environment could hide the one set next.
              unsetenv("LC_ALL");
              setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
              UlvSetLocale();
              EXPECT_EQ(UlvDataSpace::GetStatus().GetLanguage(), 0x0411);
            }),
            0);
}

// ---------------------------------------------------------------- display settings

bool SameColor(const UlvColorF& c, float r, float g, float b, float a) {
  // Exact float comparison is right here: the colours are stored constants compared with the same
  // float literals, with no arithmetic in between.
  return c.r == r && c.g == g && c.b == b && c.a == a;
}

TEST(DrawStatusTest, Defaults) {
  const UlvDrawStatus d;
  EXPECT_EQ(d.m_iDebugSymbolLevel, 1);
  EXPECT_TRUE(d.m_bOcclusionMode);
  EXPECT_FALSE(d.m_bShaderMode);
  EXPECT_TRUE(d.m_bGlitterMode);
  EXPECT_EQ(d.m_iShowAsmTreeMode, 2);
  EXPECT_EQ(d.m_iShowAsmTreeSize, 8);
  EXPECT_EQ(d.m_iShowAsmTreeLimit, 8);
  EXPECT_EQ(d.m_iColorPriority, 3);
  EXPECT_EQ(d.m_uDefaultFaceColor, 0x80C4FFFFu);
  // Asserted, not just expected, because element 0 is read further down and an empty vector would
  // make that read invalid.
  ASSERT_EQ(d.m_vDrawColorRecord.size(), 1u);
  EXPECT_TRUE(SameColor(d.m_PMIColor, 1, 1, 1, 1));
  EXPECT_TRUE(SameColor(d.m_ObscureEdgeColor, 0.3f, 0.15f, 0.05f, 1));
  EXPECT_TRUE(SameColor(d.m_NormalEdgeColor, 0.9f, 0.45f, 0.15f, 1));
  EXPECT_TRUE(SameColor(d.m_NotableEdgeColor, 0.8f, 0.9f, 0.9f, 1));
  EXPECT_TRUE(SameColor(d.m_AsmTreeThumbnailProtectorColor, 1, 1, 1, 0));
  EXPECT_TRUE(SameColor(d.m_ProgressMinColor, 1, 0.2f, 0.2f, 0.5f));
  EXPECT_TRUE(SameColor(d.m_ProgressMaxColor, 0.2f, 0.2f, 1, 0.5f));
  // Paired by position with the expected values below, so a flag added or moved here needs the
  // same change there; the loop runs over the length of this array. A failure names the index,
  // counted from 0: flag 5 is m_bDrawPmiMode.
  const bool flags[] = {d.m_bDrawTriangle,      d.m_bDrawLine,
                        d.m_bRestrictOperationToCurrentAssemblyMode, d.m_bDrawSelectedSharedInstanceMode,
                        d.m_bShowProgressMode,  d.m_bDrawPmiMode,
                        d.m_bBothSideSameColorMode, d.m_bEnablePickFace,
                        d.m_bEnablePickEdge,    d.m_bDrawTreeSelection,
                        d.m_bDrawSimpleSelection, d.m_bDrawWithDefaultColor,
                        d.m_bEnableModelStipple};
  const bool expected[] = {true, false, true, false, true, true, false, true, true, true, true, false, false};
  for (size_t i = 0; i < std::size(flags); ++i) EXPECT_EQ(flags[i], expected[i]) << "flag " << i;
  EXPECT_EQ(d.m_iModelStippleType, 25);
  EXPECT_EQ(d.m_iMainStippleType, 125);

  const DrawColorRecord& h = d.m_vDrawColorRecord[0];
  EXPECT_EQ(h.m_uHighlightFaceColor, 0x0080FF80u);
  EXPECT_TRUE(SameColor(h.m_HighlightFaceBorderColor, 0.65f, 0.9f, 1.0f, 0.7f));
  EXPECT_TRUE(SameColor(h.m_HighlightFaceBorderBlurColor, 0.75f, 0.95f, 1.0f, 0.03f));
  EXPECT_TRUE(SameColor(h.m_HighlightEdgeColor, 1.0f, 0.6f, 0.25f, 0.7f));
  EXPECT_TRUE(SameColor(h.m_HighlightEdgeBlurColor, 1.0f, 0.9f, 0.75f, 0.03f));
  EXPECT_TRUE(SameColor(h.m_HighlightMMBoxColor, 1.0f, 0.2f, 0.2f, 0.7f));
  EXPECT_TRUE(SameColor(h.m_HighlightMMBoxBlurColor, 1.0f, 0.85f, 0.85f, 0.015f));
}

// The copy must have its own records: after the original's colour goes from 1 to 2, the copy still
// reads 1. The move at the end has to bring both records along.
TEST(DrawStatusTest, CopiesCopyTheColourRecordsElementByElement) {
  UlvDrawStatus d;
  d.m_vDrawColorRecord[0].m_uHighlightFaceColor = 1;
  d.m_vDrawColorRecord.push_back(DrawColorRecord());
  UlvDrawStatus c(d);
  d.m_vDrawColorRecord[0].m_uHighlightFaceColor = 2;
  ASSERT_EQ(c.m_vDrawColorRecord.size(), 2u);
  EXPECT_EQ(c.m_vDrawColorRecord[0].m_uHighlightFaceColor, 1u);
  UlvDrawStatus m(std::move(c));
  EXPECT_EQ(m.m_vDrawColorRecord.size(), 2u);
}

TEST(OpenModelOptionTest, DefaultsAndConstructorOrder) {
  const UlvOpenModelOption d;
  EXPECT_FALSE(d.m_bDeleteOnClose);
  EXPECT_EQ(d.m_pImage, nullptr);
  EXPECT_EQ(d.m_u64ImageSize, 0u);
  EXPECT_FALSE(d.m_bWritable);
  EXPECT_TRUE(d.m_csText.IsEmpty());
  EXPECT_EQ(d.m_i64Number, -1);
  // Only the address matters, the contents are never read. The option keeps the caller's pointer
  // and makes no copy, so a real image has to outlive its use through the option.
  char image[4];
  const UlvOpenModelOption o(true, image, 4, true, "text");
  EXPECT_TRUE(o.m_bDeleteOnClose);
  EXPECT_EQ(o.m_pImage, image);
  EXPECT_EQ(o.m_u64ImageSize, 4u);
  EXPECT_TRUE(o.m_bWritable);
  EXPECT_EQ(o.m_csText, "text");
  // The constructor call above passes no number, so the default of -1 remains.
  EXPECT_EQ(o.m_i64Number, -1);
}

// ---------------------------------------------------------------- view and model status

bool CollectNothing(std::vector<uint64_t>&, const std::vector<uint8_t>&) { return true; }
bool ReplaceNothing(const std::map<uint64_t, uint64_t>&, std::vector<uint8_t>&) { return true; }
UlvOutOfCoreData* MakeNothing(uint32_t, uint32_t) { return nullptr; }

TEST(ModelStatusTest, DefaultsAndTheOpenConstructor) {
  const UlvModelStatus d;
  EXPECT_TRUE(d.GetFileName().IsEmpty());
  EXPECT_EQ(d.GetKey(), nullptr);
  EXPECT_FALSE(d.IsDecompressDone());
  EXPECT_TRUE(d.GetView().empty());
  EXPECT_EQ(d.GetAllPositionFunc(0, 0), nullptr);
  EXPECT_EQ(d.GetGetOutOfCoreDataFunc(255), nullptr);
  EXPECT_TRUE(d.IsEnableModifyAndSave());

  // The empty braces set every entry to null, so the entries filled in below are the only ones
  // present.
  UlvGetAllPositionFuncTable collect{};
  UlvReplaceAllPositionFuncTable replace{};
  UlvGetOutOfCoreDataFuncTable factories{};
  // Row 7 with key 255 is the last entry of the table, so row 8 and key 256, tried further down,
  // are the first indexes outside it.
  collect[7][255] = &CollectNothing;
  replace[3][9] = &ReplaceNothing;
  factories[200] = &MakeNothing;
  // This also relies on the model status not owning its key: both m and its copy are destroyed
  // while holding this address, which a delete could not survive.
  auto* key = reinterpret_cast<UlvOutOfCoreManagerKeyOwner*>(&collect);  // an address, never used
  UlvViewStatus view;
  const UlvModelStatus m("model.ulv", key, {&view}, true, collect, replace, factories);
  EXPECT_EQ(m.GetFileName(), "model.ulv");
  EXPECT_EQ(m.GetKey(), key);
  EXPECT_EQ(m.GetView(), std::set<UlvViewStatus*>{&view});
  EXPECT_EQ(m.GetAllPositionFunc(7, 255), &CollectNothing);
  EXPECT_EQ(m.GetReplaceAllPositionFunc(3, 9), &ReplaceNothing);
  EXPECT_EQ(m.GetGetOutOfCoreDataFunc(200), &MakeNothing);
  // Outside the tables: nothing, never a read past them.
  EXPECT_EQ(m.GetAllPositionFunc(8, 255), nullptr);
  EXPECT_EQ(m.GetReplaceAllPositionFunc(3, 256), nullptr);
  EXPECT_EQ(m.GetGetOutOfCoreDataFunc(256), nullptr);

  const UlvModelStatus copy(m);  // shares every pointer
  EXPECT_EQ(copy.GetKey(), key);
  EXPECT_EQ(copy.GetView(), m.GetView());
  EXPECT_EQ(copy.GetAllPositionFunc(7, 255), &CollectNothing);
}

// A used key blocks modifying and saving unless row 0 has a collector for it. With key 5 in use, a
// collector in row 0 enables it, while one in row 1 does not count.
TEST(ModelStatusTest, ModifyAndSaveNeedsARowZeroCollectorForEveryUsedKey) {
  const struct {
    const char* name;
    int usedKey;        // -1: none
    int collectorRow;   // -1: none
    bool enabled;
  } cases[] = {
      {"no key used", -1, -1, true},
      {"used key with a display collector", 5, 0, true},
      {"used key with a collector of another row only", 5, 1, false},
      {"used key without collectors", 255, -1, false},
  };
  for (const auto& c : cases) {
    UlvGetAllPositionFuncTable collect{};
    // The used key doubles as the column, so a case that names a collector row must name a key
    // too; -1 would index in front of the table.
    if (c.collectorRow >= 0) collect[c.collectorRow][c.usedKey] = &CollectNothing;
    UlvModelStatus m("m", nullptr, {}, false, collect, {}, {});
    if (c.usedKey >= 0) m.AdditionalDataUsed(static_cast<uint8_t>(c.usedKey));
    EXPECT_EQ(m.IsEnableModifyAndSave(), c.enabled) << c.name;
  }
}

// The view refers to its models without owning them. The local model is destroyed before v, which
// still holds its address, so the view status's destructor must leave its models alone.
TEST(ViewStatusTest, DefaultsAndCopies) {
  UlvViewStatus v;
  EXPECT_EQ(v.GetUlvViewInterface(), nullptr);
  EXPECT_TRUE(v.GetModel().empty());
  EXPECT_EQ(v.GetDrawStatus().m_vDrawColorRecord.size(), 1u);
  UlvModelStatus model;
  v.GetModel().insert(&model);
  v.GetDrawStatus().m_iDebugSymbolLevel = 5;
  UlvViewStatus c(v);
  EXPECT_EQ(c.GetModel(), v.GetModel());
  EXPECT_EQ(c.GetDrawStatus().m_iDebugSymbolLevel, 5);
}

// ---------------------------------------------------------------- ownership of snapshot links

struct Counted {
  explicit Counted(int* deletions) : m_pDeletions(deletions) {}
  // The count lives outside the object so that it can be read after the deletion; it has to
  // outlive every Counted that points to it.
  ~Counted() { ++*m_pDeletions; }
  int* m_pDeletions;
};

// Copying or assigning a link passes on the pointer but not the ownership, so the copies can go
// out of scope in the inner block without touching the object.
TEST(OwnedPointerTest, OnlyTheOwnerDeletesAndOnlyOnce) {
  int deletions = 0;
  {
    UlvOwnedPointer<Counted> owner;
    Counted* object = new Counted(&deletions);
    owner.Own(object);
    EXPECT_TRUE(owner.IsOwner());
    {
      UlvOwnedPointer<Counted> copy(owner);
      UlvOwnedPointer<Counted> assigned;
      assigned = owner;
      EXPECT_EQ(copy.Get(), object);
      EXPECT_EQ(assigned.Get(), object);
      EXPECT_FALSE(copy.IsOwner());
      EXPECT_FALSE(assigned.IsOwner());
    }
    EXPECT_EQ(deletions, 0);  // the copies deleted nothing

    // A copy assigned back onto its owner, and self-assignment, keep the
    // object alive and owned.
    UlvOwnedPointer<Counted> copy(owner);
    // Both sides hold the same pointer, and the right one does not own it. An assignment that
    // released the old value first would delete the object and then keep its dangling address, or
    // lose the ownership.
    owner = copy;
    owner = owner;
    EXPECT_EQ(deletions, 0);
    EXPECT_TRUE(owner.IsOwner());
    EXPECT_EQ(owner.Get(), object);
  }
  // At the end of the block the copy goes first and deletes nothing, then the owner deletes the
  // object, giving the single deletion.
  EXPECT_EQ(deletions, 1);
}

// The counter runs on through the whole test: 1 after the second Own, 2 after the assignment, 3
// after Share, still 3 after Reset and Release, and 4 after the explicit delete.
TEST(OwnedPointerTest, ReplacingReleasesWhatWasOwned) {
  int deletions = 0;
  UlvOwnedPointer<Counted> owner;
  owner.Own(new Counted(&deletions));
  owner.Own(new Counted(&deletions));  // the first goes
  EXPECT_EQ(deletions, 1);
  UlvOwnedPointer<Counted> other;
  owner = other;  // assigning another link releases the owned object
  EXPECT_EQ(deletions, 2);
  EXPECT_EQ(owner.Get(), nullptr);

  // Lives on the stack, so a delete through the link would be invalid. Its own destructor counts
  // as well, but only after the last check.
  Counted kept(&deletions);
  owner.Own(new Counted(&deletions));
  owner.Share(&kept);  // sharing releases too, and never deletes the shared one
  EXPECT_EQ(deletions, 3);
  owner.Reset();
  EXPECT_EQ(deletions, 3);

  Counted* released = nullptr;
  owner.Own(new Counted(&deletions));
  // Release empties the link without deleting, so the caller now owns the object and has to delete
  // it.
  released = owner.Release();
  EXPECT_EQ(owner.Get(), nullptr);
  EXPECT_EQ(deletions, 3);
  delete released;
  EXPECT_EQ(deletions, 4);
}

// ---------------------------------------------------------------- the data space

TEST(DataSpaceTest, OneInstanceHoldingTheRecordsAndTheSnapshotState) {
  UlvDataSpace* space = UlvDataSpace::GetInstance();
  EXPECT_EQ(UlvDataSpace::GetInstance(), space);
  EXPECT_EQ(&UlvDataSpace::GetStatus(), &UlvDataSpace::GetStatus());
  EXPECT_EQ(&UlvDataSpace::GetDrawStatus(), &UlvDataSpace::GetDrawStatus());
  EXPECT_EQ(UlvDataSpace::GetDrawStatus().m_vDrawColorRecord.size(), 1u);
  // Holds only if no earlier test in the process left a model or view registered.
  EXPECT_TRUE(space->GetAllModelStatus().empty());
  EXPECT_TRUE(space->GetAllViewStatus().empty());
  EXPECT_FALSE(space->IsUndoing());
  EXPECT_EQ(space->GetCurBaseSnapShot(), -1);

  // The data space owns what it holds: these go with it at exit (the leak
  // checker of the sanitizer build would report them otherwise).
  space->AddOpenViewStatus(new UlvViewStatus());
  space->AddOpenModelStatus(new UlvModelStatus());
  // Both stay registered when the test ends, so in the same process the memory modes can no longer
  // be changed after this point.
  EXPECT_EQ(space->GetAllModelStatus().size(), 1u);
  EXPECT_EQ(space->GetAllViewStatus().size(), 1u);
}

TEST(DataSpaceTest, StorageReadsTheDataSpaceThroughItsContext) {
  // Differs from the 1234 set below, so reading 1234 through the context proves that the data
  // space answers and not this default.
  UlvGetDefaultStorageContext().stackBudget = 5;  // what storage reads without a data space
  UlvDataSpace::GetInstance();
  UlvDataSpace::GetStatus().SetForceDisableMapping(true);
  UlvDataSpace::GetStatus().SetAvairableStackForUlvBase(1234);
  const UlvStorageContext& context = UlvGetStorageContext();
  EXPECT_TRUE(context.IsForceDisableMapping());
  EXPECT_EQ(context.GetAvairableStackForUlvBase(), 1234u);
  EXPECT_FALSE(context.IsUndoing());
  EXPECT_EQ(context.GetCurBaseSnapShot(), -1);
  // Back to the defaults, since these settings belong to the record shared by the process.
  UlvDataSpace::GetStatus().SetForceDisableMapping(false);
  UlvDataSpace::GetStatus().SetAvairableStackForUlvBase(200000);
}

// There is nothing to compare here: the test passes if the out-of-range rows cause no stray write
// that crashes or is caught by a sanitizer. Row 8 is the first one outside, and 4294967295 would
// turn into -1 if the check were done on a signed value.
TEST(DataSpaceTest, TableSettersIgnoreRowsOutOfRange) {
  UlvDataSpace* space = UlvDataSpace::GetInstance();
  space->SetAllPositionFunc(8, 0, &CollectNothing);
  space->SetReplaceAllPositionFunc(4294967295u, 0, &ReplaceNothing);
  space->SetAllPositionFunc(7, 255, &CollectNothing);
  space->SetReplaceAllPositionFunc(7, 255, &ReplaceNothing);
  space->SetGetOutOfCoreDataFunc(255, &MakeNothing);
  // The tables belong to the one data space, so the entries just set are cleared again for later
  // tests.
  space->SetAllPositionFunc(7, 255, nullptr);
  space->SetReplaceAllPositionFunc(7, 255, nullptr);
  space->SetGetOutOfCoreDataFunc(255, nullptr);
}

}  // namespace
}  // namespace ulv

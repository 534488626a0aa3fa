// The drawer object without a GL context: how views get it, its snapshot
// and undo, the draw info's resets, the repaint entry points, the virtual
// defaults, the draw order and the box tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/data_space.h"
#include "document/draw_object.h"
#include "document/render_seam.h"
#include "document/settings.h"
#include "document/view.h"
#include "document/view_status.h"
#include "outofcore/instance.h"
#include "platform/window.h"
#include "render/box_culling.h"
#include "render/open_gl_draw.h"
#include "render/part_instance_info.h"
#include "tests/render/open_gl_draw_peer.h"
#include "tests/render/open_gl_status_peer.h"

namespace ulv {
namespace {

using Peer = UlvOpenGLDrawTestPeer;
using StatusPeer = UlvOpenGLStatusTestPeer;

// ---------------------------------------------------------------- the seam

TEST(OpenGLDrawTest, AViewGetsItsDrawerAndTheSeamReachesIt) {
  // The view has no window, yet its drawer is there as soon as it is built.
  UlvView view(nullptr, false);
  UlvOpenGLDraw* drawer = view.GetOpenGLDraw();
  ASSERT_NE(drawer, nullptr);
  EXPECT_EQ(drawer->GetView(), &view);
  // Checked before the invalidation as well, so the later true can only come from UlvInvalidate.
  EXPECT_FALSE(drawer->IsDrawnRough());
  view.UlvInvalidate();
  EXPECT_TRUE(drawer->IsDrawnRough());

  UlvDrawInfo& info = Peer::DrawInfo(*drawer);
  // Each of the three lists gets one record, so the clearing can be seen to stop at the two kept
  // lists and leave the model's list alone.
  info.m_listKeptTreeHighlight.emplace_back();
  info.m_listKeptSimpleHighlight.emplace_back();
  info.m_listModelTreeHighlight.emplace_back();
  UlvGetDrawerSeam().ClearKeptHighlights(drawer);
  EXPECT_TRUE(info.m_listKeptTreeHighlight.empty());
  EXPECT_TRUE(info.m_listKeptSimpleHighlight.empty());
  EXPECT_EQ(info.m_listModelTreeHighlight.size(), 1u);

  // A view's copy carries a copy of the drawer without a view.
  UlvViewInterface* copy = view.SnapShot();
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->GetOpenGLDraw(), nullptr);
  EXPECT_NE(copy->GetOpenGLDraw(), drawer);
  // The snapshot's drawer must not point back at the live view. A plain copy of a drawer does keep
  // the pointer, as the copy test further down shows.
  EXPECT_EQ(copy->GetOpenGLDraw()->GetView(), nullptr);
  EXPECT_TRUE(copy->GetOpenGLDraw()->IsDrawnRough());
  // The caller owns a snapshot and has to delete it.
  delete copy;
}

// ---------------------------------------------------------------- snapshot and undo

// Marks every part of a drawer's state with value n.
void Mark(UlvOpenGLDraw& drawer, int n) {
  Peer::DebugInfo(drawer).m_uNodeCount = n;
  Peer::DebugInfo(drawer).m_auReserved[7] = n;
  UlvDrawInfo& info = Peer::DrawInfo(drawer);
  info.m_uProgressFadeStart = n;
  info.m_fPixelSize = static_cast<float>(n);
  info.m_Settings.m_iShowAsmTreeSize = n;
  // n is also a list length here, so it must not be negative; two marks then differ in size as
  // well as in value.
  info.m_listKeptTreeHighlight.assign(n, st_SelectedFaceEdge());
  info.m_vSectionPreview.assign(n, st_SectionInfo());
  // Only odd or even reaches this flag. Two marks that have to differ here need one of each, as 3
  // and 6 do.
  Peer::Status(drawer).SetViewPointInMMBox(n % 2 != 0);
  Peer::Status(drawer).SetClipPlane(0, st_SectionInfo{true, ECoord3(n, 0, 0), EVector3(1, 0, 0), CString()});
}

// Reads back the fields that Mark writes, so a field added to one belongs in the other. The float
// is compared exactly, which holds because small whole numbers convert to float without rounding.
void ExpectMarked(UlvOpenGLDraw& drawer, int n) {
  EXPECT_EQ(Peer::DebugInfo(drawer).m_uNodeCount, static_cast<uint32_t>(n));
  EXPECT_EQ(Peer::DebugInfo(drawer).m_auReserved[7], static_cast<uint32_t>(n));
  const UlvDrawInfo& info = Peer::DrawInfo(drawer);
  EXPECT_EQ(info.m_uProgressFadeStart, static_cast<uint32_t>(n));
  EXPECT_EQ(info.m_fPixelSize, static_cast<float>(n));
  EXPECT_EQ(info.m_Settings.m_iShowAsmTreeSize, n);
  EXPECT_EQ(info.m_listKeptTreeHighlight.size(), static_cast<size_t>(n));
  EXPECT_EQ(info.m_vSectionPreview.size(), static_cast<size_t>(n));
  EXPECT_EQ(drawer.GetOpenGLStatus().IsViewPointInMMBox(), n % 2 != 0);
  EXPECT_EQ(drawer.GetOpenGLStatus().GetClipPlane(0).m_Point.x, n);
}

// The live drawer is marked 3, saved, marked 6 and undone. Finding 3 again shows that the state
// came back from the snapshot, while the view pointer and the loaded icon textures must still be
// the live drawer's own.
TEST(OpenGLDrawTest, SnapShotAndUndoCarryTheStateButNotWhatBelongsToTheLiveDrawer) {
  UlvView view(nullptr, false);
  UlvOpenGLDraw& drawer = *view.GetOpenGLDraw();
  Mark(drawer, 3);
  drawer.SetUseEdgeOriginalColor(true);

  UlvViewInterface* copy = view.SnapShot();
  ASSERT_NE(copy, nullptr);
  UlvOpenGLDraw& saved = *copy->GetOpenGLDraw();
  ExpectMarked(saved, 3);
  // The flag was set on the live drawer just before, so the snapshot starts without it. The copy
  // constructor, in contrast, takes it along.
  EXPECT_FALSE(saved.IsUseEdgeOriginalColor());

  // The live drawer moves on: other state, icons loaded since, the edge
  // flag cleared.
  Mark(drawer, 6);
  // The snapshot was taken before these ids existed. An undo that copied its icon state over them
  // would lose the ids of textures that are still loaded.
  StatusPeer::IconTexturesLoaded(Peer::Status(drawer)) = true;
  StatusPeer::IconTextureId(Peer::Status(drawer)) = {11, 12, 13};
  drawer.SetUseEdgeOriginalColor(false);
  ASSERT_EQ(view.Undo(copy), 0);
  ExpectMarked(drawer, 3);
  EXPECT_EQ(drawer.GetView(), &view);
  EXPECT_FALSE(drawer.IsUseEdgeOriginalColor());
  // Loaded flag and ids have to survive together: ids without the flag, or the flag without ids,
  // would leave the icon state contradicting itself.
  EXPECT_TRUE(StatusPeer::IconTexturesLoaded(Peer::Status(drawer)));
  EXPECT_EQ(StatusPeer::IconTextureId(Peer::Status(drawer)), (std::vector<uint32_t>{11, 12, 13}));

  // Icons not loaded here come back as the snapshot had them.
  StatusPeer::IconTexturesLoaded(Peer::Status(saved)) = true;
  StatusPeer::IconTextureId(Peer::Status(saved)) = {21};
  StatusPeer::IconTexturesLoaded(Peer::Status(drawer)) = false;
  StatusPeer::IconTextureId(Peer::Status(drawer)).clear();
  // The live drawer's loaded flag decides. When it was true above, the drawer kept its own 11, 12
  // and 13; now it is false, and the 21 of the snapshot comes over.
  ASSERT_EQ(drawer.Undo(&saved), 0);
  EXPECT_EQ(StatusPeer::IconTextureId(Peer::Status(drawer)), (std::vector<uint32_t>{21}));

  // A null snapshot fails and changes nothing; undo from itself is a no-op.
  Mark(drawer, 4);
  // A failed undo returns 10 where a good one returns 0. The null check must come before the first
  // write, since the mark of 4 has to be whole afterwards.
  EXPECT_EQ(drawer.Undo(nullptr), 10);
  ExpectMarked(drawer, 4);
  // Source and target are the same object here, so an undo that cleared its target before copying
  // would wipe the very state it reads.
  EXPECT_EQ(drawer.Undo(&drawer), 0);
  ExpectMarked(drawer, 4);
  // saved refers to the drawer inside copy, so copy can only go after the last use of saved.
  delete copy;
}

// Copy construction and assignment treat glyphs differently: a constructed copy starts with none,
// an assigned drawer keeps those it had. Taking over the source's entries would leave two drawers
// deleting the same display lists.
TEST(OpenGLDrawTest, CopiesCopyEveryMemberButTheGlyphs) {
  UlvView view(nullptr, true);
  UlvOpenGLDraw drawer(&view);
  Mark(drawer, 5);
  drawer.SetUseEdgeOriginalColor(true);
  Peer::DrawInfo(drawer).m_mapGlyph[65] = {0, GLYPHMETRICSFLOAT{}};  // list 0: nothing to delete
  UlvOpenGLDraw copy(drawer);
  ExpectMarked(copy, 5);
  // Unlike a snapshot, a copy keeps the view pointer and the edge colour flag.
  EXPECT_EQ(copy.GetView(), &view);
  EXPECT_TRUE(copy.IsUseEdgeOriginalColor());
  EXPECT_TRUE(Peer::DrawInfo(copy).m_mapGlyph.empty());
  UlvOpenGLDraw assigned(nullptr);
  // The key differs from the source's 65. Both maps hold one entry, so the size alone could not
  // tell whether the target kept its own glyph or took over the other.
  Peer::DrawInfo(assigned).m_mapGlyph[66] = {0, GLYPHMETRICSFLOAT{}};
  assigned = drawer;
  ExpectMarked(assigned, 5);
  EXPECT_EQ(assigned.GetView(), &view);
  ASSERT_EQ(Peer::DrawInfo(assigned).m_mapGlyph.size(), 1u);
  EXPECT_EQ(Peer::DrawInfo(assigned).m_mapGlyph.begin()->first, 66);
}

// ---------------------------------------------------------------- the draw info's resets

TEST(OpenGLDrawTest, DrawInfoInitialisersResetTheirMembers) {
  // Has to be set before the first draw info is built, because the constructor takes its settings
  // from here. The 99 is also what the settings row below compares with.
  UlvDataSpace::GetDrawStatus().m_iShowAsmTreeLimit = 99;
  UlvDrawInfo fresh;
  EXPECT_EQ(fresh.m_Settings.m_iShowAsmTreeLimit, 99);  // the defaults of the data space
  EXPECT_TRUE(fresh.m_bVisibleView);
  EXPECT_EQ(fresh.m_Viewport, CRect(0, 0, 1024, 768));
  EXPECT_EQ(fresh.m_PickResult.m_dDepth, 1e30);
  EXPECT_EQ(fresh.m_PickResult.m_Selection.m_uKind, 10000u);
  EXPECT_FALSE(fresh.IsDrawTreeThumbnail());
  // Row -1 means no tree row, as 0 is a row of its own; in the same way the thumbnail row below
  // treats 0 as a thumbnail being drawn.
  EXPECT_EQ(fresh.m_CurrentPart.m_iTreeRow, -1);
  EXPECT_EQ(fresh.m_CurrentPart.m_iScreenArea, 1);
  EXPECT_EQ(fresh.m_CurrentPart.m_Matrix.GetFlags(), 0x122u);

  // Not the address of an object. The row only stores and compares it, so neither initialiser may
  // follow the model pointer it resets.
  UlvModelStatus* const model = reinterpret_cast<UlvModelStatus*>(uintptr_t{0x1000});
  // change moves a member away from its default and isReset says whether it is back. byFrame and
  // byModel name the initialisers expected to do that; false is checked as strictly as true, so
  // resetting a member that should survive fails as well.
  struct Row {
    const char* name;
    std::function<void(UlvDrawInfo&)> change;
    std::function<bool(const UlvDrawInfo&)> isReset;
    bool byFrame;
    bool byModel;
  };
  // Wherever byModel is true, byFrame is true too: a frame start resets at least what a model
  // start does. The viewport, for example, belongs to the frame alone, while the strip flag goes
  // back at both. The rows false in both columns must outlive both calls.
  const Row rows[] = {
      {"glyph cache", [](UlvDrawInfo& d) { d.m_mapGlyph[1] = {}; },
       [](const UlvDrawInfo& d) { return d.m_mapGlyph.empty(); }, false, false},
      {"drawn rough", [](UlvDrawInfo& d) { d.m_bDrawnRough = true; },
       [](const UlvDrawInfo& d) { return !d.m_bDrawnRough; }, false, false},
      {"kept highlights", [](UlvDrawInfo& d) { d.m_listKeptSimpleHighlight.emplace_back(); },
       [](const UlvDrawInfo& d) { return d.m_listKeptSimpleHighlight.empty(); }, false, false},
      {"simple pick results", [](UlvDrawInfo& d) { d.m_mapSimplePickResult.emplace(0.5, UlvSimpleSelection()); },
       [](const UlvDrawInfo& d) { return d.m_mapSimplePickResult.empty(); }, true, false},
      {"settings", [](UlvDrawInfo& d) { d.m_Settings.m_iShowAsmTreeLimit = 8; },
       [](const UlvDrawInfo& d) { return d.m_Settings.m_iShowAsmTreeLimit == 99; }, true, false},
      {"modes", [](UlvDrawInfo& d) { d.m_bCaptureThis = d.m_bDrawPick = true; },
       [](const UlvDrawInfo& d) { return !d.m_bCaptureThis && !d.m_bDrawPick; }, false, false},
      {"pick point", [](UlvDrawInfo& d) { d.m_aiPickPoint[0] = 7; },
       [](const UlvDrawInfo& d) { return d.m_aiPickPoint[0] == 0; }, false, false},
      {"section previews", [](UlvDrawInfo& d) { d.m_vSectionPreview.emplace_back(); },
       [](const UlvDrawInfo& d) { return d.m_vSectionPreview.empty(); }, false, false},
      {"pixel size", [](UlvDrawInfo& d) { d.m_fPixelSize = 3.0f; },
       [](const UlvDrawInfo& d) { return d.m_fPixelSize == 1.0f; }, true, false},
      {"draw flags", [](UlvDrawInfo& d) { d.m_bDrawTriangle = d.m_bDrawLine = false; },
       [](const UlvDrawInfo& d) { return d.m_bDrawTriangle && d.m_bDrawLine; }, true, false},
      {"viewport", [](UlvDrawInfo& d) { d.m_Viewport = CRect(1, 2, 3, 4); },
       [](const UlvDrawInfo& d) { return d.m_Viewport == CRect(0, 0, 1024, 768); }, true, false},
      {"view direction", [](UlvDrawInfo& d) { d.m_ViewDirection = EVector3(1, 0, 0); },
       [](const UlvDrawInfo& d) { return d.m_ViewDirection.x == 0.0 && d.m_ViewDirection.z == 1.0; }, true,
       false},
      {"level", [](UlvDrawInfo& d) { d.m_uLevel = 2; }, [](const UlvDrawInfo& d) { return d.m_uLevel == 0; },
       true, false},
      {"strip", [](UlvDrawInfo& d) { d.m_bStrip = false; }, [](const UlvDrawInfo& d) { return d.m_bStrip; },
       true, true},
      {"model", [=](UlvDrawInfo& d) { d.m_pModel = model; },
       [](const UlvDrawInfo& d) { return d.m_pModel == nullptr; }, true, false},
      {"pick depth", [](UlvDrawInfo& d) { d.m_PickResult.m_dDepth = 0.5; },
       [](const UlvDrawInfo& d) { return d.m_PickResult.m_dDepth == 1e30; }, true, false},
      {"pick selection stays", [](UlvDrawInfo& d) { d.m_PickResult.m_Selection.m_uKind = 10001; },
       [](const UlvDrawInfo& d) { return d.m_PickResult.m_Selection.m_uKind == 10000; }, false, false},
      {"model highlights", [](UlvDrawInfo& d) { d.m_listModelTreeHighlight.emplace_back(); },
       [](const UlvDrawInfo& d) { return d.m_listModelTreeHighlight.empty(); }, true, true},
      {"highlight styles", [](UlvDrawInfo& d) { d.m_setHighlightStyle.insert({1, 10001, 2, 3}); },
       [](const UlvDrawInfo& d) { return d.m_setHighlightStyle.empty(); }, true, true},
      {"thumbnail", [](UlvDrawInfo& d) { d.m_iTreeThumbnail = 0; },
       [](const UlvDrawInfo& d) { return !d.IsDrawTreeThumbnail(); }, true, true},
      {"transparent pass", [](UlvDrawInfo& d) { d.m_bTransparentPass = true; },
       [](const UlvDrawInfo& d) { return !d.m_bTransparentPass; }, true, true},
      {"current part",
       [](UlvDrawInfo& d) {
         d.m_CurrentPart.m_u64BlockPosition = 9;
         d.m_CurrentPart.m_iTreeRow = 4;
         // The last float of the eight corners, so a reset that stops early in the array is
         // noticed.
         d.m_CurrentPart.m_afCorner[7][2] = 1.0f;
         d.m_CurrentPart.m_Matrix = EFixedMatrix4(EMatrix4().Scale(2.0));
       },
       [](const UlvDrawInfo& d) {
         // The matrix is checked by its flags and by an element. Scaling by 2 changes element 0,
         // and flags put back without the values would leave a matrix that claims to be something
         // it is not.
         return d.m_CurrentPart.m_u64BlockPosition == 0 && d.m_CurrentPart.m_iTreeRow == -1 &&
                d.m_CurrentPart.m_afCorner[7][2] == 0.0f && d.m_CurrentPart.m_Matrix.GetFlags() == 0x122 &&
                d.m_CurrentPart.m_Matrix[0] == 1.0;
       },
       true, true},
      {"host bytes", [](UlvDrawInfo& d) { d.m_bPickRule = d.m_bNoBackground = true; },
       [](const UlvDrawInfo& d) { return !d.m_bPickRule && !d.m_bNoBackground; }, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UlvDrawInfo info;
    row.change(info);
    info.ModelInitialize();
    EXPECT_EQ(row.isReset(info), row.byModel) << "model";
    // The change is made again because the model reset may have undone it; without this the frame
    // check would pass on members that were already at their defaults.
    row.change(info);
    // A null view is allowed: the settings then come from the data space, which is why the
    // settings row expects 99.
    info.FrameInitialize(nullptr);
    EXPECT_EQ(row.isReset(info), row.byFrame) << "frame";
  }

  // The frame takes the settings of a view with a status, the defaults
  // for one without.
  UlvView open(nullptr, false);
  UlvView detached(nullptr, true);
  // Differs from the default of 99, so the two sources of settings can be told apart.
  open.GetDrawStatus()->m_iShowAsmTreeLimit = 300;
  UlvDrawInfo info;
  info.FrameInitialize(&open);
  EXPECT_EQ(info.m_Settings.m_iShowAsmTreeLimit, 300);
  // Run after the open view on the same draw info: the 300 from before has to be replaced by the
  // default and not merely left in place.
  info.FrameInitialize(&detached);
  EXPECT_EQ(info.m_Settings.m_iShowAsmTreeLimit, 99);
}

TEST(OpenGLDrawTest, DebugInfoResetsEveryWord) {
  UlvDrawDebugInfo debug;
  // Looks at the structure as 29 words of 32 bits, 116 bytes in all. A float of 0 has all bits
  // clear, so the integer comparison covers the float members too. The pointer keeps looking at
  // debug, so it also sees the later reset. A member added to the structure changes the 29.
  const auto* words = reinterpret_cast<const uint32_t*>(&debug);
  EXPECT_TRUE(std::all_of(words, words + 29, [](uint32_t w) { return w == 0; }));
  debug.m_fPixelSize = 0.5f;
  // All bits set, so a reset that misses part of the word leaves something behind.
  debug.m_uOverlayTime = ~0u;
  debug.m_auReserved[7] = 3;
  UlvDrawDebugInfo copy;
  copy = debug;
  EXPECT_EQ(copy.m_fPixelSize, 0.5f);
  EXPECT_EQ(copy.m_auReserved[7], 3u);
  debug.ResetAllValue();
  EXPECT_TRUE(std::all_of(words, words + 29, [](uint32_t w) { return w == 0; }));
}

// ---------------------------------------------------------------- repaint entry points

// The draw info's per-call modes as one value, to compare before, during
// and after a repaint.
struct Modes {
  // The order of the members matters: Of and the expected rows below fill them by position. A
  // member added at the end without extending those lists would silently be zero in them.
  bool pixelCache, captureThis, visibleView, onIdle, avoidCachePixel;
  std::string png;
  int32_t height;
  std::vector<uint32_t>* buffer;
  double ratio;
  uint32_t action;

  // The file name is turned into a std::string, so names compare by their text and a record taken
  // during a paint keeps its own copy after the drawer has reset the name.
  static Modes Of(const UlvDrawInfo& d) {
    return {d.m_bDrawPixelCache, d.m_bCaptureThis,   d.m_bVisibleView, d.m_bDrawOnIdle,
            d.m_bDrawAvoidCachePixel, d.m_csCapturePng.GetString(), d.m_iCaptureHeight, d.m_pCaptureBuf,
            d.m_dTreeDispRatio, d.m_uTreeDispAction};
  }
  // Compares member by member; the buffer counts as equal only if it is the same vector, whatever
  // the contents.
  bool operator==(const Modes&) const = default;
};

// What a drawer holds outside a repaint. The visible flag is the one mode that rests at true.
const Modes kIdle{false, false, true, false, false, "", 0, nullptr, 0.0, 0};

struct RepaintCase {
  const char* name;
  std::function<void(UlvOpenGLDraw&)> call;
  Modes during;
};

// The capture lambda keeps the pointer by value, so the returned cases can outlive this call, but
// the caller's vector has to outlive the cases. Both tests below run the same list, once to see
// the modes set and once to see nothing happen.
std::vector<RepaintCase> RepaintCases(std::vector<uint32_t>* buffer) {
  return {
      {"capture", [=](UlvOpenGLDraw& d) { d.DrawForCapture(true, 480, CString("shot.png"), buffer); },
       {false, true, false, true, false, "shot.png", 480, buffer, 0.0, 0}},
      {"capture not on idle", [=](UlvOpenGLDraw& d) { d.DrawForCapture(false, 0, CString(), nullptr); },
       {false, true, false, false, false, "", 0, nullptr, 0.0, 0}},
      {"non-model only", [](UlvOpenGLDraw& d) { d.DrawForNonModelOnly(); },
       {true, false, true, false, false, "", 0, nullptr, 0.0, 0}},
      {"on idle", [](UlvOpenGLDraw& d) { d.DrawForOnIdle(); },
       {false, false, true, true, false, "", 0, nullptr, 0.0, 0}},
      {"on idle without cache pixel", [](UlvOpenGLDraw& d) { d.DrawForOnIdleWithoutCachePixel(); },
       {false, false, true, true, true, "", 0, nullptr, 0.0, 0}},
      {"tree animation", [](UlvOpenGLDraw& d) { d.DrawForTreeAnimationFrame(0.25, 3); },
       {true, false, true, false, false, "", 0, nullptr, 0.25, 3}},
  };
}

// Each entry point has to set its modes, ask the view for one repaint and put the modes back, in
// that order. The paint callback looks in the middle, and the checks after the call look at the
// end.
TEST(OpenGLDrawTest, RepaintEntryPointsSetRepaintOnceAndReset) {
  std::vector<uint32_t> buffer;
  for (const RepaintCase& c : RepaintCases(&buffer)) {
    SCOPED_TRACE(c.name);
    test::TestHostView view;
    // Only the two capture rows expect the visible flag to turn false. The other calls leave it at
    // true although the view is hidden, so a call that asks for visibility without need fails
    // here.
    view.m_bVisible = false;  // a capture of a hidden view
    UlvOpenGLDraw& drawer = *view.GetOpenGLDraw();
    std::vector<Modes> seen;
    // Runs while c.call is still on the stack, which is the only time the modes are set; reading
    // them after the call would show the idle state.
    view.m_paint = [&] { seen.push_back(Modes::Of(drawer.GetDrawInfo())); };
    c.call(drawer);
    // Asserted, since the next line reads the first record and would go past the end if no repaint
    // had come.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0] == c.during);
    EXPECT_TRUE(Modes::Of(drawer.GetDrawInfo()) == kIdle);

    // A paint that throws: the modes are reset and the exception goes on.
    view.m_paint = [] { throw std::runtime_error("paint"); };
    // The reset has to happen while the exception passes through the drawer, because code placed
    // after the repaint call is then skipped. A mode left on would leak into the next ordinary
    // paint.
    EXPECT_THROW(c.call(drawer), std::runtime_error);
    EXPECT_TRUE(Modes::Of(drawer.GetDrawInfo()) == kIdle);
    EXPECT_EQ(view.m_iRepaints, 2);
  }
}

TEST(OpenGLDrawTest, TheWindowViewRepaintsThroughItsWindowsPaintHandler) {
  // The number only serves as a key under which the platform layer knows the window; it is
  // registered here, before a view is built on it.
  const HWND window = reinterpret_cast<HWND>(uintptr_t{0x7200});
  ASSERT_TRUE(plat::RegisterWindow(window, CRect(0, 0, 64, 48)));
  UlvView view(window, false);
  UlvOpenGLDraw& drawer = *view.GetOpenGLDraw();
  std::vector<Modes> seen;
  // The handler refers to locals of this test, so it must not be called once they are gone; taking
  // the window out of the register at the end closes that path.
  ASSERT_TRUE(plat::SetPaintHandler(window, [&](HWND) { seen.push_back(Modes::Of(drawer.GetDrawInfo())); }));
  drawer.DrawForOnIdle();
  drawer.DrawForCapture(false, 10, CString("a.png"), nullptr);
  ASSERT_EQ(seen.size(), 2u);
  // Entries come in call order: 0 is the idle repaint, 1 the capture.
  EXPECT_TRUE(seen[0].onIdle);
  // The window view is never visible to a capture.
  EXPECT_TRUE(seen[1] == (Modes{false, true, false, false, false, "a.png", 10, nullptr, 0.0, 0}));
  EXPECT_TRUE(Modes::Of(drawer.GetDrawInfo()) == kIdle);
  EXPECT_TRUE(plat::UnregisterWindow(window));
}

// The level that stops drawing is 5; 4 still draws. It is looked up in the view's own status if
// there is one, else in the data space's defaults, and a drawer without a view does nothing at
// all.
TEST(OpenGLDrawTest, RepaintEntryPointsDoNothingWhileDrawingIsDisabledOrWithoutAView) {
  std::vector<uint32_t> buffer;
  for (const RepaintCase& c : RepaintCases(&buffer)) {
    SCOPED_TRACE(c.name);
    test::TestHostView view;
    // Opening gives the host view a status of its own, so the level set next counts for this view
    // alone. The unopened view below has none.
    ASSERT_EQ(UlvDataSpace::GetInstance()->OpenView(&view, {}), 0);
    UlvOpenGLDraw& drawer = *view.GetOpenGLDraw();
    view.GetDrawStatus()->m_iDebugSymbolLevel = 5;
    c.call(drawer);
    EXPECT_EQ(view.m_iRepaints, 0);
    EXPECT_TRUE(Modes::Of(drawer.GetDrawInfo()) == kIdle);
    // The same call on the same view now repaints once, which shows that the level held it back
    // before and not some other missing setup.
    view.GetDrawStatus()->m_iDebugSymbolLevel = 4;
    c.call(drawer);
    EXPECT_EQ(view.m_iRepaints, 1);

    // Without a status the data space's defaults decide.
    test::TestHostView unopened;
    // Shared by the whole process, hence put back below 5 right after the check.
    UlvDataSpace::GetDrawStatus().m_iDebugSymbolLevel = 5;
    c.call(*unopened.GetOpenGLDraw());
    EXPECT_EQ(unopened.m_iRepaints, 0);
    // Lowered before the carrier is tried, so that its silence comes from the missing view and not
    // from the level.
    UlvDataSpace::GetDrawStatus().m_iDebugSymbolLevel = 1;

    UlvOpenGLDraw carrier(nullptr);
    c.call(carrier);
    EXPECT_TRUE(Modes::Of(carrier.GetDrawInfo()) == kIdle);
  }
}

// ---------------------------------------------------------------- virtual defaults

// A host's drawer that asks the library's answers through the host's
// forwarder and overrides one.
class DimHighlightDrawer : public UlvOpenGLDraw {
 public:
  using UlvOpenGLDraw::UlvOpenGLDraw;

 protected:
  // The opposite of the library's answer, so a forwarder that did not go through the virtual call
  // would be caught.
  bool IsObscureHighlight() override { return false; }
};

TEST(OpenGLDrawTest, VirtualDefaults) {
  test::TestHostView view;
  UlvOpenGLDraw& drawer = *view.GetOpenGLDraw();
  EXPECT_TRUE(UlvDrawObject::IsObscureHighlight(&drawer));
  // The forwarder takes a null drawer and answers false, where a plain drawer answers true.
  EXPECT_FALSE(UlvDrawObject::IsObscureHighlight(nullptr));
  DimHighlightDrawer dim(&view);
  EXPECT_FALSE(UlvDrawObject::IsObscureHighlight(&dim));

  UlvInstanceData record;
  // Scale 3 and class 0x121 both differ from the 1.0 and 0x122 of a fresh part, so the matrix
  // returned below can only have come from this record.
  record.matrix = EMatrix4().Scale(3.0);
  record.matrixClass = 0x121;
  // The using lines make members public that are otherwise out of a test's reach; none is
  // overridden, so the answers are the library's own.
  struct Probe : UlvOpenGLDraw {
    using UlvOpenGLDraw::UlvOpenGLDraw;
    using UlvOpenGLDraw::AdjustNearPointToSectionForPointInProjectionCoordinateSystem;
    using UlvOpenGLDraw::CheckClipPlanesDisplayAndInterferenceForDepthInProjectionCoordinateSystem;
    using UlvOpenGLDraw::CheckClipPlanesDisplayAndInterferenceForPointInViewCoordinateSystem;
    using UlvOpenGLDraw::GetCurrentInstancePathMatrix;
    using UlvOpenGLDraw::IsDrawInstance;
    using UlvOpenGLDraw::IsDrawMTriEdge;
    using UlvOpenGLDraw::IsDrawMTriFace;
  };
  Probe probe(&view);
  const EFixedMatrix4 placed = probe.GetCurrentInstancePathMatrix(5, record);
  EXPECT_EQ(placed[0], 3.0);
  EXPECT_EQ(placed.GetFlags(), 0x121u);
  EXPECT_TRUE(probe.IsDrawInstance(7));
  EXPECT_FALSE(probe.IsDrawMTriEdge());
  EXPECT_TRUE(probe.IsDrawMTriFace());
  // The face answer follows this flag, which is on by default: first true, then false, with
  // nothing else changed.
  probe.GetDrawInfo().m_bDrawTriangle = false;
  EXPECT_FALSE(probe.IsDrawMTriFace());
  const double point[3] = {0, 0, 0};
  const double triangle[3][3] = {};
  double out[3] = {};
  EXPECT_TRUE(probe.CheckClipPlanesDisplayAndInterferenceForDepthInProjectionCoordinateSystem(0.5));
  EXPECT_TRUE(probe.CheckClipPlanesDisplayAndInterferenceForPointInViewCoordinateSystem(point));
  EXPECT_FALSE(probe.AdjustNearPointToSectionForPointInProjectionCoordinateSystem(triangle, out));
}

TEST(OpenGLDrawTest, BackgroundAndTextureTestNeedHighSpecAndNoPickOrSimpleMode) {
  // High spec is on until a frame decides otherwise.
  static constexpr float kGrey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  // Both questions are answered without a view or a frame; the state tested is all in the drawer
  // and in the process-wide settings.
  UlvOpenGLDraw drawer(nullptr);
  UlvDrawInfo& info = Peer::DrawInfo(drawer);
  // The base level must be above 1, because level 1 alone already turns the texture test off, as
  // one of the cases shows.
  info.m_Settings.m_iDebugSymbolLevel = 2;
  EXPECT_TRUE(Peer::IsDrawBackGround(drawer));
  EXPECT_TRUE(Peer::IsExecTextureTest(drawer));
  struct Case {
    const char* name;
    std::function<void()> change;
    std::function<void()> undo;
    bool background;
    bool textureTest;
  };
  // Starting from both answers true, each case changes one thing. The pick frame and simple mode
  // turn off both; the no-background byte and the plane colour stop only the background; debug
  // level 1 and capture mode stop only the texture test.
  const Case cases[] = {
      {"pick frame", [&] { info.m_bDrawPick = true; }, [&] { info.m_bDrawPick = false; }, false, false},
      {"no-background byte", [&] { info.m_bNoBackground = true; }, [&] { info.m_bNoBackground = false; }, false,
       true},
      {"debug level 1", [&] { info.m_Settings.m_iDebugSymbolLevel = 1; },
       [&] { info.m_Settings.m_iDebugSymbolLevel = 2; }, true, false},
      {"capture mode", [] { UlvDataSpace::GetStatus().SetCaptureMode(true); },
       [] { UlvDataSpace::GetStatus().SetCaptureMode(false); }, true, false},
      {"a plane background colour", [] { UlvSetPlaneBackgroundColor(kGrey); },
       [] { UlvSetPlaneBackgroundColor(nullptr); }, false, true},
      {"simple mode", [&] { StatusPeer::SimpleMode(Peer::Status(drawer)) = true; },
       [&] { StatusPeer::SimpleMode(Peer::Status(drawer)) = false; }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_EQ(Peer::IsDrawBackGround(drawer), c.background);
    EXPECT_EQ(Peer::IsExecTextureTest(drawer), c.textureTest);
    // Each case has to leave the base state for the next. Capture mode and the plane colour are
    // process-wide and would even reach later tests. The checks above do not abort, so this also
    // runs after a failed one.
    c.undo();
  }
}

// ---------------------------------------------------------------- order

TEST(OpenGLDrawTest, DrawOrderAndChildOrder) {
  auto part = [](int32_t area, uint64_t position) {
    ToBeDrawPartInstanceInfo p;
    p.m_iScreenArea = area;
    p.m_u64BlockPosition = position;
    return p;
  };
  struct Order {
    const char* name;
    ToBeDrawPartInstanceInfo a, b;
    bool aFirst;
  };
  // Larger areas come first and equal ones go by rising position. Both compare unsigned: area -1
  // counts as 4294967295 and beats 0x64000000, which is 1677721600, and position
  // 0x8000000000000000 comes after 1 although it is negative as a signed number. A part must not
  // come before itself, or the order could not be given to a standard sort.
  const Order orders[] = {
      {"the larger area first", part(500, 9), part(20, 1), true},
      {"the smaller area later", part(20, 1), part(500, 9), false},
      {"equal areas by position", part(7, 3), part(7, 4), true},
      {"positions compare unsigned", part(7, 0x8000000000000000ull), part(7, 1), false},
      {"areas compare unsigned", part(-1, 5), part(0x64000000, 5), true},
      {"a part is not before itself", part(7, 3), part(7, 3), false},
  };
  for (const Order& o : orders) EXPECT_EQ(DrawOrderLess(o.a, o.b), o.aFirst) << o.name;

  UlvOpenGLDraw drawer(nullptr);
  struct Child {
    EVector3 direction;
    int32_t axis;
    uint32_t order;
  };
  // Only the sign of the direction along the asked axis counts: above 0 gives 1, while 0 or less
  // gives 0. For (5, -2, 0) and axis 1 the -2 decides and the 5 is ignored. An axis outside 0..2
  // gives 0 even for (1, 1, 1), so it must not be used as an index.
  const Child children[] = {
      {EVector3(1, 0, 0), 0, 1},  {EVector3(-1, 0, 0), 0, 0}, {EVector3(0, 0, 0), 0, 0},
      {EVector3(0, 2, 0), 1, 1},  {EVector3(5, -2, 0), 1, 0}, {EVector3(0, 0, 1), 2, 1},
      {EVector3(0, 0, -1), 2, 0}, {EVector3(1, 1, 1), 3, 0},  {EVector3(1, 1, 1), -1, 0},
  };
  for (const Child& c : children) {
    Peer::DrawInfo(drawer).m_ViewDirection = c.direction;
    EXPECT_EQ(Peer::GetChildOrder(drawer, c.axis), c.order) << "axis " << c.axis << " x " << c.direction.x;
  }

  // The box's nearest corner along the direction.
  const float box[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                           {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  Peer::DrawInfo(drawer).m_ViewDirection = EVector3(0, 0, 1);
  // The depth is the largest dot product of a corner with the view direction; here the four
  // corners at z = 1 give 1.
  EXPECT_EQ(Peer::GetOBBDepth(drawer, box), 1.0);
  Peer::DrawInfo(drawer).m_ViewDirection = EVector3(-1, -2, 0);
  // Corner (1, 1, 1) gives -1 - 2 = -3 and the origin gives 0. The larger one counts; taking the
  // smallest would return -3.
  EXPECT_EQ(Peer::GetOBBDepth(drawer, box), 0.0);
}

// ---------------------------------------------------------------- box tests

// The box from lo to hi as eight corners.
struct Box {
  float c[8][3];
  // The bits of the corner number choose the side: bit 0 for x, bit 1 for y, bit 2 for z. Corner
  // 5, binary 101, is therefore (x1, y0, z1). The drawer's own corner arrays in the order test
  // above follow the same pattern.
  Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    for (int i = 0; i < 8; ++i) {
      c[i][0] = (i & 1) != 0 ? x1 : x0;
      c[i][1] = (i & 2) != 0 ? y1 : y0;
      c[i][2] = (i & 4) != 0 ? z1 : z0;
    }
  }
};

TEST(OpenGLDrawTest, WindowBoxTest) {
  // Identity matrices: normalised device x and y are the world's, a
  // 100 x 100 viewport.
  const EFixedMatrix4 identity;
  const UlvCullWindow viewport = UlvViewportCullWindow(100, 100);
  struct Case {
    const char* name;
    Box box;
    UlvCullWindow window;
    bool out;
    bool allInside;
  };
  // A world x lands on pixel (x + 1) * 50. So 0.97 falls on 98.5, inside the last column at 99,
  // and 0.99 on 99.5, beyond it. The box from -3 to 3 has no corner in the viewport but covers it,
  // so a test that merely looked for a corner inside would cull it wrongly. Around pixel (50, 50),
  // 0.1 reaches 45..55 and crosses the pick window's 47..53, while 0.02 reaches 49..51 and fits.
  const Case cases[] = {
      {"left of the viewport", Box(-3, -0.5f, 0, -1.1f, 0.5f, 1), viewport, true, false},
      {"above it", Box(-0.5f, 1.2f, 0, 0.5f, 2, 1), viewport, true, false},
      {"across two sides", Box(-3, -3, 0, 0, 0, 1), viewport, false, false},
      {"across the whole viewport", Box(-3, -3, 0, 3, 3, 1), viewport, false, false},
      {"all inside", Box(-0.5f, -0.5f, 0, 0.5f, 0.5f, 1), viewport, false, true},
      // Window pixels: x 0..99 from the left, y 0..99 from the top.
      {"the last column is inside", Box(0.96f, 0, 0, 0.97f, 0, 0), viewport, false, true},
      {"one past it is outside", Box(0.99f, 0, 0, 1, 0, 0), viewport, true, false},
      // The pick window of pixel (50, 50) spans 47..53.
      {"across the pick window", Box(-0.1f, -0.1f, 0, 0.1f, 0.1f, 0), UlvPickCullWindow(50, 50), false, false},
      {"beside the pick window", Box(-0.1f, -0.1f, 0, 0.1f, 0.1f, 0), UlvPickCullWindow(60, 50), true, false},
      {"within the pick window", Box(-0.02f, -0.02f, 0, 0.02f, 0.02f, 0), UlvPickCullWindow(50, 50), false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of what is expected, so the check passes only if the function writes
    // it, also when the box is outside.
    bool allInside = !c.allInside;
    EXPECT_EQ(UlvIsBoxOutsideWindow(c.box.c, identity, 100, 100, c.window, &allInside), c.out);
    EXPECT_EQ(allInside, c.allInside);
  }

  // A projective matrix divides by w: x = 2 at w = 4 lies inside.
  EMatrix4 projective;
  // Element 15 scales w: the point (2, 0, 0) gets w = 4, so x becomes 0.5 and lands on pixel 75.
  // Under the identity the same point lands on 150 and is outside, as the second check shows.
  projective[15] = 4.0;
  EXPECT_FALSE(UlvIsBoxOutsideWindow(Box(2, 0, 0, 2, 0, 0).c, EFixedMatrix4(projective), 100, 100, viewport,
                                     nullptr));
  EXPECT_TRUE(UlvIsBoxOutsideWindow(Box(2, 0, 0, 2, 0, 0).c, identity, 100, 100, viewport, nullptr));
}

TEST(OpenGLDrawTest, FrustumBoxTest) {
  // The eye at the origin looking down -z; the near plane at 1 spans -1..1.
  const UlvFrustum frustum{-1, 1, -1, 1, 1, 100};
  const EMatrix4 identity;
  struct Case {
    const char* name;
    Box box;
    bool out;
  };
  // At depth d the side planes stand at -d and d, so at depth 10 a box that starts at 11 is
  // outside. A box is culled only when it lies wholly beyond one plane: the one around the eye
  // reaches behind the near plane and in front of it, and so stays.
  const Case cases[] = {
      {"in front", Box(-1, -1, -10, 1, 1, -5), false},
      {"behind the eye", Box(-1, -1, 1, 1, 1, 5), true},
      {"nearer than near", Box(-0.1f, -0.1f, -0.9f, 0.1f, 0.1f, -0.5f), true},
      {"beyond far", Box(-1, -1, -200, 1, 1, -150), true},
      {"left of the left plane", Box(-30, -1, -10, -11, 1, -9), true},
      {"right of the right plane", Box(11, -1, -10, 30, 1, -9), true},
      {"above", Box(-1, 11, -10, 1, 30, -9), true},
      {"below", Box(-1, -30, -10, 1, -11, -9), true},
      {"across the left plane", Box(-30, -1, -10, 0, 1, -9), false},
      {"around the eye", Box(-5, -5, -5, 5, 5, 5), false},
  };
  for (const Case& c : cases) EXPECT_EQ(UlvIsBoxOutsideFrustum(c.box.c, identity, frustum), c.out) << c.name;

  // The modelview moves the box before the test.
  EMatrix4 back;
  back.Translate(EVector3(0, 0, -20));
  // This is the box that was behind the eye in the table. Moved by -20 its z range 1..5 becomes
  // -19..-15, between the near and far planes.
  EXPECT_FALSE(UlvIsBoxOutsideFrustum(Box(-1, -1, 1, 1, 1, 5).c, back, frustum));

  // The pick window of pixel (50, 50) in 100 x 100 spans 6 % of the near
  // plane around its centre; that of (0, 0) its top-left corner.
  const UlvFrustum centre = UlvNarrowFrustumToPick(frustum, 50, 50, 100, 100);
  // The near plane is 2 wide over 100 pixels, 0.02 each. Pixel 50 sits at -1 + 50 * 0.02 = 0, and
  // three pixels to either side make 0.06.
  EXPECT_NEAR(centre.left, -0.06, 1e-12);
  EXPECT_NEAR(centre.right, 0.06, 1e-12);
  EXPECT_NEAR(centre.top, 0.06, 1e-12);
  EXPECT_NEAR(centre.bottom, -0.06, 1e-12);
  // Narrowing touches the four sides only; the depth range stays that of the whole view.
  EXPECT_EQ(centre.nearZ, 1.0);
  EXPECT_EQ(centre.farZ, 100.0);
  const UlvFrustum corner = UlvNarrowFrustumToPick(frustum, 0, 0, 100, 100);
  // Pixel 0 sits at -1, and three pixels further out is -1.06: the window is not cut off at the
  // edge of the frustum. Rows count from the top, so row 0 gives 1.06 for the top side.
  EXPECT_NEAR(corner.left, -1.06, 1e-12);
  EXPECT_NEAR(corner.top, 1.06, 1e-12);
  EXPECT_FALSE(UlvIsBoxOutsideFrustum(Box(-0.1f, -0.1f, -10, 0.1f, 0.1f, -9).c, identity, centre));
  // At depth 10 the narrowed sides stand at -0.6 and 0.6, so a box from 2 to 3 is out, although
  // the full frustum, at -10 and 10 there, would hold it.
  EXPECT_TRUE(UlvIsBoxOutsideFrustum(Box(2, 2, -10, 3, 3, -9).c, identity, centre));
}

TEST(OpenGLDrawTest, TheDrawerCullsWithItsViewsCamera) {
  test::TestHostView view;
  UlvOpenGLDraw& drawer = *view.GetOpenGLDraw();
  UlvDrawInfo& info = Peer::DrawInfo(drawer);
  // No frame has been started, so the viewport is still the default 1024 x 768 and has to be set
  // to match the host view before pixels are compared.
  info.m_Viewport = CRect(0, 0, 100, 100);
  // Chosen to get different answers from the two projections: without perspective x = -1.1 is past
  // the edge at -1, while at depths 5 to 10 the perspective sides are at least 5 away.
  const Box left(-3, -0.5f, -10, -1.1f, 0.5f, -5);
  const Box centre(-0.5f, -0.5f, -10, 0.5f, 0.5f, -5);
  bool allInside = false;

  // An orthographic host view: the window test.
  EXPECT_TRUE(Peer::IsAllOut(drawer, left.c, &allInside));
  EXPECT_FALSE(allInside);
  EXPECT_FALSE(Peer::IsAllOut(drawer, centre.c, &allInside));
  EXPECT_TRUE(allInside);
  info.m_bDrawPick = true;
  // Around pixel (5, 5) the pick window spans 2..8, while the centre box covers pixels 25..75. The
  // box that was wholly inside a moment ago is therefore culled for the pick.
  info.m_aiPickPoint[0] = 5;
  info.m_aiPickPoint[1] = 5;
  EXPECT_TRUE(Peer::IsAllOut(drawer, centre.c, &allInside));
  info.m_bDrawPick = false;

  // In perspective: the frustum test, which leaves all inside alone.
  view.m_bPerspective = true;
  // Set to true here and to false further down, so both values are seen to pass through the
  // frustum test untouched.
  allInside = true;
  EXPECT_FALSE(Peer::IsAllOut(drawer, left.c, &allInside));  // within the frustum at that depth
  EXPECT_TRUE(Peer::IsAllOut(drawer, Box(-1, -1, 1, 1, 1, 5).c, &allInside));
  EXPECT_TRUE(allInside);
  allInside = false;
  EXPECT_FALSE(Peer::IsAllOut(drawer, centre.c, &allInside));
  EXPECT_FALSE(allInside);
  // The pick narrows the frustum to the pixels around the point.
  info.m_bDrawPick = true;
  info.m_aiPickPoint[0] = 50;
  info.m_aiPickPoint[1] = 50;
  EXPECT_FALSE(Peer::IsAllOut(drawer, centre.c, nullptr));
  // The pick around the middle reaches only 0.6 to each side at depth 10, so the box that ends at
  // x = -1.1, kept by the full frustum, now goes.
  EXPECT_TRUE(Peer::IsAllOut(drawer, left.c, nullptr));
  info.m_bDrawPick = false;
  // The modelview places the box.
  view.m_Modelview.Translate(EVector3(0, 0, 20));
  // The view is still in perspective. Moving by 20 takes the box from z -10..-5 to 10..15, behind
  // the eye.
  EXPECT_TRUE(Peer::IsAllOut(drawer, centre.c, nullptr));

  // The window view is tested in its window even if it were perspective;
  // a carrier without a view culls nothing.
  UlvView windowView(nullptr, true);
  UlvOpenGLDraw& windowDrawer = *windowView.GetOpenGLDraw();
  // The box sizes that follow are in the tens because the window view brings its own camera, not
  // the identity matrices of the host view above.
  Peer::DrawInfo(windowDrawer).m_Viewport = CRect(0, 0, 100, 100);
  EXPECT_FALSE(Peer::IsAllOut(windowDrawer, Box(-50, -50, -5, 50, 50, 5).c, &allInside));
  EXPECT_TRUE(Peer::IsAllOut(windowDrawer, Box(150, -50, -5, 200, 50, 5).c, &allInside));
  UlvOpenGLDraw carrier(nullptr);
  // The same box was culled for the host view. Without a view there is no camera to ask, so the
  // answer must come before any matrix is fetched.
  EXPECT_FALSE(Peer::IsAllOut(carrier, left.c, &allInside));
}

}  // namespace
}  // namespace ulv

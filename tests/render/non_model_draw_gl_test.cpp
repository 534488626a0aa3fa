// The overlay pass drawn into a 1000 x 600 view and read back, with the
// fake clock where time matters.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/data_space.h"
#include "document/model_status.h"
#include "document/open_model_option.h"
#include "document/settings.h"
#include "document/symbol.h"
#include "platform/clock.h"
#include "platform/resources.h"
#include "render/non_model_draw.h"
#include "tests/render/open_gl_status_peer.h"
#include "tests/render/overlay_gl_fixture.h"
#include "tests/support/hook_doubles.h"
#include "tests/support/png_file.h"
#include "tests/support/sample_model.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wrapped_container.h"

namespace ulv {
namespace {

class OverlayTest : public test::OverlayGlTest {
 protected:
  void SetUp() override {
    plat::UseFakeClock(true, 1000);
    // Middle spec, not high: the pixel cache and the strip, no sprite.
    UlvSetDrawingMode(3);
    OverlayGlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Peer::UpdateDrawSpec(Drawer());
    ASSERT_TRUE(Peer::IsMiddleSpecDraw(Drawer()));
  }
  void TearDown() override {
    UlvDataSpace::GetInstance()->CloseAllModel();
    OverlayGlTest::TearDown();
    plat::UseFakeClock(false);
  }
  UlvViewStatus* ViewStatus() { return m_view->GetViewStatus(); }
  void Overlay() { Peer::OnDrawNonModel(Drawer()); }
  // How many rows from the bottom the strip covers in column x (the
  // background elsewhere).
  static int StripRows(int x) {
    int rows = 0;
    while (rows < kHeight && !Near(test::ReadPixel(x, rows), 51, 102, 153)) ++rows;
    return rows;
  }
  // The sample model written as a new file; compressed, its cache starts
  // empty (a container of 64 blocks of 65536 bytes, the model padded).
  CString WriteModel(const std::string& name, bool compressed) {
    const std::string plain = m_dir.File(name + ".plain");
    std::string error;
    EXPECT_TRUE(test::WriteSampleModel(CString(plain.c_str()), nullptr, &error)) << error;
    if (!compressed) return CString(plain.c_str());
    std::ifstream in(plain, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    bytes.resize(64 * test::CompressedImage::kBlock, 0);
    const test::CompressedImage image = test::BuildCompressed(bytes);
    const std::string path = m_dir.File(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.bytes.data()),
                                                 static_cast<std::streamsize>(image.bytes.size()));
    return CString(path.c_str());
  }
  UlvModelStatus* Open(const CString& path, bool writable) {
    UlvOpenModelOption option;
    option.m_bWritable = writable;
    UlvModelStatus* model = nullptr;
    EXPECT_EQ(UlvDataSpace::GetInstance()->OpenModel(path, {ViewStatus()}, option, &model), 0);
    return model;
  }

  test::TempDir m_dir;
};

// An on-idle frame keeps the image; a pixel-cache frame puts back exactly
// its colours, and its depths when something drawn afterwards needs them (a
// section preview here, though a disabled one), else leaves the depth
// buffer alone.
TEST_F(OverlayTest, PixelCacheFrameRestoresTheOnIdleImage) {
  UlvSetShowProgressMode(ViewStatus(), false);
  struct Row {
    const char* name;
    bool preview;
  };
  for (const Row& row : {Row{"colour only", false}, Row{"colour and depth", true}}) {
    SCOPED_TRACE(row.name);
    Clear(0.2f, 0.4f, 0.6f);
    DrawQuad(-300, -200, 100, 100, 20.0, 0.9f, 0.1f, 0.3f);
    DrawQuad(-100, -100, 300, 250, -40.0, 0.1f, 0.8f, 0.2f, 0.5f);  // translucent, behind: alpha below 1
    Info().m_bDrawOnIdle = true;
    Overlay();
    Info().m_bDrawOnIdle = false;
    const std::vector<uint8_t> colour = Frame();
    std::vector<float> depth(static_cast<size_t>(kWidth) * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    ASSERT_NE(depth[static_cast<size_t>(300) * kWidth + 500], 1.0f);

    Clear(1.0f, 1.0f, 0.0f);
    Info().m_vSectionPreview.clear();
    if (row.preview) Info().m_vSectionPreview.resize(1);
    Info().m_bDrawPixelCache = true;
    Overlay();
    Info().m_bDrawPixelCache = false;
    EXPECT_TRUE(Frame() == colour);
    std::vector<float> restored(depth.size());
    glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, restored.data());
    if (row.preview) {
      EXPECT_TRUE(restored == depth);
    } else {
      EXPECT_TRUE(restored == std::vector<float>(depth.size(), 1.0f));
    }
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// The strip: 99 quads over the bottom 2 % of the view (12 rows), each from
// the colour of its cell on the left to that of the next cell on the right,
// sliding down as it fades.
TEST_F(OverlayTest, ProgressStripColoursItsCellsAndSlidesOutAsItFades) {
  Info().m_Settings.m_ProgressMinColor = UlvColorF(1.0f, 0.0f, 0.0f, 1.0f);
  Info().m_Settings.m_ProgressMaxColor = UlvColorF(0.0f, 0.0f, 1.0f, 1.0f);
  double cells[100];
  for (int i = 0; i < 100; ++i) cells[i] = i % 2;
  Peer::DrawProgressCells(Drawer(), cells, 1.0, kWidth, kHeight);
  // Pixels one in from each end of every quad: the colour between the two
  // cells' colours where the pixel's centre lies.
  for (int i = 0; i < 99; ++i) {
    SCOPED_TRACE(i);
    const double x0 = i * kWidth / 99.0, x1 = (i + 1) * kWidth / 99.0;
    for (int x : {static_cast<int>(x0) + 1, static_cast<int>(x1) - 1}) {
      const double t = (x + 0.5 - x0) / (x1 - x0);
      const double v = cells[i] * (1.0 - t) + cells[i + 1] * t;
      EXPECT_TRUE(Near(test::ReadPixel(x, 5), static_cast<int>(std::lround(255 * (1.0 - v))), 0,
                       static_cast<int>(std::lround(255 * v)), 3))
          << x;
    }
  }
  EXPECT_EQ(StripRows(300), 12);
  struct Row {
    double fade;
    int rows;
  };
  for (const Row& row : {Row{0.9, 7}, Row{0.75, 0}}) {
    Clear(0.2f, 0.4f, 0.6f);
    Peer::DrawProgressCells(Drawer(), cells, row.fade, kWidth, kHeight);
    EXPECT_EQ(StripRows(300), row.rows) << row.fade;
  }
}

// While a model's cache is incomplete the strip stays; from the frame that
// finds every model complete it fades out over 10 s, and then nothing is
// drawn until the progress drops again. A writable model counts as
// complete.
TEST_F(OverlayTest, ProgressStripFadesOutTenSecondsAfterTheLastIncompleteFrame) {
  Info().m_Settings.m_ProgressMinColor = UlvColorF(1.0f, 0.0f, 0.0f, 1.0f);
  Info().m_Settings.m_ProgressMaxColor = UlvColorF(0.0f, 0.0f, 1.0f, 1.0f);
  UlvModelStatus* compressed = Open(WriteModel("z.ulv", true), false);
  Open(WriteModel("w.ulv", false), true);
  ASSERT_EQ(m_view->UlvGetModelForDraw().size(), 2u);
  double cells[100];
  UlvCollectProgressCells(*m_view, cells);
  EXPECT_EQ(cells[0], 0.0);
  EXPECT_EQ(cells[99], 1.0);

  Overlay();
  EXPECT_EQ(StripRows(10), 12);
  EXPECT_GT(test::ReadPixel(10, 5) >> 24, 200u);  // the empty cells' colour
  plat::SetFakeClock(4000);
  Overlay();
  EXPECT_EQ(Info().m_uProgressFadeStart, 4000u);

  while (compressed->Decompress(100)) {
  }
  struct Row {
    uint32_t now;
    int rows;
  };
  for (const Row& row : {Row{4000, 12}, Row{5000, 7}, Row{13999, 0}}) {
    Clear(0.2f, 0.4f, 0.6f);
    plat::SetFakeClock(row.now);
    Overlay();
    EXPECT_EQ(StripRows(10), row.rows) << row.now;
    if (row.rows != 0) {
      EXPECT_GT((test::ReadPixel(10, 0) >> 8) & 0xFF, 200u);  // full: blue
    }
  }
  EXPECT_EQ(Info().m_uProgressFadeStart, 4000u);
  plat::SetFakeClock(14000);
  Overlay();
  EXPECT_EQ(Info().m_uProgressFadeStart, 4000u);
}

// A writable model alone: complete from the first frame, so the strip shows
// full in that frame and fades from it.
TEST_F(OverlayTest, WritableModelNeverHoldsTheStripBack) {
  Open(WriteModel("w.ulv", false), true);
  double cells[100];
  UlvCollectProgressCells(*m_view, cells);
  EXPECT_TRUE(std::vector<double>(cells, cells + 100) == std::vector<double>(100, 1.0));
  Overlay();
  EXPECT_EQ(StripRows(10), 12);
  EXPECT_EQ(Info().m_uProgressFadeStart, 1000u);
  Clear(0.2f, 0.4f, 0.6f);
  plat::SetFakeClock(2000);
  Overlay();
  EXPECT_EQ(StripRows(10), 7);
}

// Records the overlay hook's calls.
class OverlayHook : public test::NullDrawObject {
 public:
  explicit OverlayHook(int* calls) : m_pCalls(calls) {}
  UlvDrawObject* CreateForView(UlvDrawObjectInfo&) override { return new OverlayHook(m_pCalls); }
  void OnDrawOverlay(UlvDrawObjectInfo&) override { ++*m_pCalls; }

 private:
  int* m_pCalls;
};

// What a viewport without height or width still draws: the symbols (not
// those that refuse captures in a capture frame) while the pixel scale is
// measurable, which takes a width; the pixel cache, the strip and the
// overlay hook only with an area.
TEST_F(OverlayTest, ViewportSizeDecidesWhatIsDrawn) {
  int hookCalls = 0;
  // The data space owns the prototype; the view its clone.
  UlvDataSpace::GetInstance()->SetDrawObject({new OverlayHook(&hookCalls)});
  m_view.reset();
  m_view = std::make_unique<UlvView>(m_window, false);
  UlvDataSpace::GetInstance()->SetDrawObject({});
  test::CountingSymbol always(true), notOnCapture(false);
  m_view->UlvAddSymbol(&always);
  m_view->UlvAddSymbol(&notOnCapture);
  struct Row {
    const char* name;
    CRect client;
    bool capture;
    int hooks;
    int always;
    int notOnCapture;
    bool area;
  };
  const Row rows[] = {
      {"whole view", CRect(0, 0, kWidth, kHeight), false, 1, 1, 1, true},
      {"capture frame", CRect(0, 0, kWidth, kHeight), true, 1, 1, 0, true},
      {"no height", CRect(0, 0, kWidth, 0), false, 0, 1, 1, false},
      {"no width: no pixel scale", CRect(0, 0, 0, kHeight), false, 0, 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(plat::ResizeWindow(m_window, row.client));
    Look(EMatrix4());
    hookCalls = always.draws = notOnCapture.draws = 0;
    UlvOpenGLStatusTestPeer::ColorPixelCache(Status()).clear();
    Info().m_uProgressFadeStart = 0;
    Info().m_bCaptureThis = row.capture;
    Overlay();
    Info().m_bCaptureThis = false;
    EXPECT_EQ(hookCalls, row.hooks);
    EXPECT_EQ(always.draws, row.always);
    EXPECT_EQ(notOnCapture.draws, row.notOnCapture);
    EXPECT_EQ(UlvOpenGLStatusTestPeer::ColorPixelCache(Status()).size(), row.area ? static_cast<size_t>(kWidth) * kHeight : 0u);
    EXPECT_EQ(Info().m_uProgressFadeStart != 0, row.area);
  }
  m_view->UlvRemoveSymbol(&always);
  m_view->UlvRemoveSymbol(&notOnCapture);
}

// Records what the highlight hook is offered, and stops the chain so that
// nothing is drawn.
class HighlightHook : public test::NullDrawObject {
 public:
  struct Call {
    size_t records;
    float pixelSize;
    bool pulsePass;
    float alpha;
  };
  explicit HighlightHook(std::vector<Call>* calls) : m_pCalls(calls) {}
  UlvDrawObject* CreateForView(UlvDrawObjectInfo&) override { return new HighlightHook(m_pCalls); }
  void OnDrawHighlight(UlvDrawObjectInfo& info, float pixelSize, std::list<st_SelectedFaceEdge*>& records,
                       bool pulsePass, float alpha) override {
    m_pCalls->push_back({records.size(), pixelSize, pulsePass, alpha});
    info.m_bContinue = false;
    info.m_bDoDefault = false;
  }

 private:
  std::vector<Call>* m_pCalls;
};

// The glitter pulse redraws the kept tree and simple highlights (each only
// while the view draws that selection) in the pulse pass and the section
// previews, scaled from the last model's pixel size. Its clock starts at the
// first glitter frame, where the pulse is half way (0.5); about 393 ms
// later it peaks (1.0). Nothing pulses outside glitter mode.
TEST_F(OverlayTest, GlitterPulsesTheKeptHighlightsAndTheSectionPreviews) {
  std::vector<HighlightHook::Call> calls;
  UlvDataSpace::GetInstance()->SetDrawObject({new HighlightHook(&calls)});
  m_view.reset();
  m_view = std::make_unique<UlvView>(m_window, false);
  UlvDataSpace::GetInstance()->SetDrawObject({});
  Look(EMatrix4());
  UlvSetShowProgressMode(ViewStatus(), false);
  struct Row {
    const char* name;
    bool glitter;
    bool tree;
    bool simple;
    uint32_t now;
    float pulse;
    std::vector<size_t> lists;  // the record counts offered, in order
    int squareLeft;             // the preview's left edge on row 300, -1: none
  };
  const Row rows[] = {
      {"first frame: half way", true, true, true, 1000, 0.5f, {2, 1}, 348},
      {"peak", true, true, true, 1393, 1.0f, {2, 1}, 333},
      {"tree selection not drawn", true, false, true, 1000, 0.5f, {1}, 348},
      {"simple selection not drawn", true, true, false, 1000, 0.5f, {2}, 348},
      {"no glitter", false, true, true, 1000, 0.0f, {}, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Clear(0.2f, 0.4f, 0.6f);
    plat::SetFakeClock(row.now);
    UlvSetDrawTreeSelection(ViewStatus(), row.tree);
    UlvSetDrawSimpleSelection(ViewStatus(), row.simple);
    Info().m_Settings.m_bGlitterMode = row.glitter;
    Info().m_listKeptTreeHighlight.resize(2);
    Info().m_listKeptSimpleHighlight.resize(1);
    Info().m_vSectionPreview.assign(1, st_SectionInfo());
    Info().m_vSectionPreview[0].m_bEnable = true;
    Info().m_vSectionPreview[0].m_Normal = EVector3(0, 0, 1);
    Peer::DebugInfo(Drawer()).m_fPixelSize = 1.0f;
    calls.clear();
    Overlay();
    ASSERT_EQ(calls.size(), row.lists.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].records, row.lists[i]);
      EXPECT_NEAR(calls[i].pixelSize, 0.5f + row.pulse / 2.0f, 1e-4f);
      EXPECT_TRUE(calls[i].pulsePass);
      EXPECT_NEAR(calls[i].alpha, row.pulse, 1e-4f);
    }
    // The square's half side: (0.9 + 0.2 s) x 0.25 x 600 pixels (the pixel
    // size is the view's one unit), outline 2 pixels out.
    int left = -1;
    for (int x = 0; x < kWidth && left < 0; ++x) {
      if (!Near(test::ReadPixel(x, 300), 51, 102, 153)) left = x;
    }
    EXPECT_EQ(left, row.squareLeft);
  }
}

// Icons as the host's resources: 8 (the debug sprite) and 50 (the
// rotation-centre marker), each 4 x 4 pixels of one colour; the others are
// missing, which only leaves them undrawn.
class IconOverlayTest : public OverlayTest {
 protected:
  static constexpr uint32_t kSprite = test::PackRgba(200, 100, 50, 255);
  static constexpr uint32_t kMarker = test::PackRgba(250, 20, 240, 255);

  void SetUp() override {
    OverlayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_sprite = test::EncodeRgbaPng(4, 4, std::vector<uint32_t>(16, kSprite));
    m_marker = test::EncodeRgbaPng(4, 4, std::vector<uint32_t>(16, kMarker));
    plat::RegisterResource("RT_RCDATA", "Tree_HLine_png", m_sprite.data(), m_sprite.size());
    plat::RegisterResource("RT_RCDATA", "Mode_IndicatorAnn_png", m_marker.data(), m_marker.size());
  }
  void TearDown() override {
    plat::UnregisterAllResources();
    UlvSetCaptureMode(false);
    OverlayTest::TearDown();
  }
  // Window pixel (x, y), y counted down from the top.
  static uint32_t Screen(int x, int y) { return test::ReadPixel(x, kHeight - 1 - y); }

  std::string m_sprite, m_marker;
};

// A host's view in rotate-model mode, one unit per pixel as the window view
// of the fixture, the rotation centre where the test puts it.
class RotatingHostView : public test::TestHostView {
 public:
  RotatingHostView() {
    m_Viewport = CRect(0, 0, test::OverlayGlTest::kWidth, test::OverlayGlTest::kHeight);
    m_Projection[0] = 2.0 / test::OverlayGlTest::kWidth;
    m_Projection[5] = 2.0 / test::OverlayGlTest::kHeight;
    m_Projection[10] = -0.001;
  }
  bool UlvIsRotateModelMode() override { return true; }
  ECoord3 UlvGetRotateModelCenter() override { return m_Centre; }

  ECoord3 m_Centre;
};

// The marker: the centre's icon, 24 pixels a side, from the centre's window
// position to the right and up.
TEST_F(IconOverlayTest, RotationCentreMarkerLiesAtTheCentresWindowPosition) {
  RotatingHostView view;
  view.m_Centre = ECoord3(100, 50, 0);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(&view.m_Projection[0]);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  UlvOpenGLDraw& drawer = *view.GetOpenGLDraw();
  Peer::DrawInfo(drawer).FrameInitialize(&view);
  Peer::Status(drawer).FrameInitialize(&view);
  Peer::OnDrawNonModel(drawer);
  // The centre is at window pixel (600, 250).
  EXPECT_TRUE(Near(Screen(612, 238), 250, 20, 240, 2));
  EXPECT_TRUE(Near(Screen(601, 249), 250, 20, 240, 2));
  EXPECT_TRUE(Near(Screen(622, 227), 250, 20, 240, 2));
  for (const auto& [x, y] : {std::pair{598, 238}, std::pair{626, 238}, std::pair{612, 252}, std::pair{612, 224}}) {
    EXPECT_TRUE(Near(Screen(x, y), 51, 102, 153)) << x << ", " << y;
  }
  // The window view never shows it.
  Clear(0.2f, 0.4f, 0.6f);
  Overlay();
  EXPECT_TRUE(Near(Screen(612, 238), 51, 102, 153));
}

// The sprite at high spec from debug symbol level 2, half transparent,
// where its position function puts it; not in capture mode.
TEST_F(IconOverlayTest, DebugSpriteMovesWithTheClockOutsideCaptureMode) {
  UlvSetDrawingMode(1);
  Peer::UpdateDrawSpec(Drawer());
  Info().m_Settings.m_iDebugSymbolLevel = 2;
  plat::SetFakeClock(12340);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(UlvDebugSpritePosition(kWidth, kHeight, 12340, x, y));
  ASSERT_EQ(x, 102);
  ASSERT_EQ(y, 174);
  Overlay();
  // Half the icon over the background.
  EXPECT_TRUE(Near(Screen(268, 209), 126, 101, 102, 2));
  EXPECT_TRUE(Near(Screen(103, 175), 126, 101, 102, 2));
  EXPECT_TRUE(Near(Screen(433, 243), 126, 101, 102, 2));
  EXPECT_TRUE(Near(Screen(100, 209), 51, 102, 153));
  EXPECT_TRUE(Near(Screen(268, 246), 51, 102, 153));
  UlvSetCaptureMode(true);
  Clear(0.2f, 0.4f, 0.6f);
  Overlay();
  EXPECT_TRUE(Near(Screen(268, 209), 51, 102, 153));
}

// The sprite (332 x 70) bounces between the viewport's edges, given room to
// move more than 10 pixels each way: none at 342 x any or any x 80, an
// 11 x 11 range at 343 x 81.
TEST(DebugSpritePositionTest, BouncesWithinTheViewport) {
  int32_t x = -7, y = -7;
  EXPECT_FALSE(UlvDebugSpritePosition(342, 600, 0, x, y));
  EXPECT_FALSE(UlvDebugSpritePosition(1000, 80, 0, x, y));
  EXPECT_EQ(x, -7);
  std::set<int32_t> xs, ys;
  for (uint32_t ms = 0; ms < 1000; ms += 10) {
    ASSERT_TRUE(UlvDebugSpritePosition(343, 81, ms, x, y));
    xs.insert(x);
    ys.insert(y);
  }
  EXPECT_EQ(*xs.begin(), 0);
  EXPECT_EQ(*xs.rbegin(), 11);
  EXPECT_EQ(xs.size(), 12u);
  EXPECT_EQ(ys, xs);
  // One pixel per 10 ms, then back: 120 ms is 12 pixels out, so 10 in.
  ASSERT_TRUE(UlvDebugSpritePosition(1000, 600, 120, x, y));
  EXPECT_EQ(x, 12);
  ASSERT_TRUE(UlvDebugSpritePosition(343, 81, 130, x, y));
  EXPECT_EQ(x, 9);
}

}  // namespace
}  // namespace ulv

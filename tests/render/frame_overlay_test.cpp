// Frames with their overlay pass: the pass's time in the debug words, a
// pass that throws, repaints from the pixel cache and captures through the
// host's paint handler. The fake clock moves only inside the overlay hook,
// so the pass takes exactly the time the hook gives it.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/settings.h"
#include "foundation/timer.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "tests/render/frame_hooks.h"
#include "tests/render/overlay_gl_fixture.h"

namespace ulv::test {
namespace {

constexpr uint32_t kOverlayMs = 7;

class FrameOverlayTest : public HookedFrameTest {
 protected:
  void SetUp() override {
    plat::UseFakeClock(true, 1000);
    UlvSetDrawingMode(3);  // middle spec: the pixel cache
    HookedFrameTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_log.onCall = [this](const std::string& slot, UlvHookInfo&) {
      if (slot != "OnDrawOverlay") return;
      if (m_bOverlayThrows) throw std::runtime_error("overlay");
      plat::SetFakeClock(UlvGetTime() + kOverlayMs);
    };
    ASSERT_NE(OpenSample(), nullptr);
    FitToModels();
  }
  void TearDown() override {
    UlvSetSimpleMode(0);
    HookedFrameTest::TearDown();
    plat::UseFakeClock(false);
  }
  UlvDrawDebugInfo& DebugWords() { return UlvOpenGLDrawTestPeer::DebugInfo(Drawer()); }
  // The window as 0xRRGGBBAA in memory order (bytes R, G, B, A), rows
  // bottom-up, as a capture hands it out.
  static std::vector<uint32_t> Pixels() {
    const std::vector<uint8_t> rgba = ReadPixelsRgba(0, 0, kWidth, kHeight);
    std::vector<uint32_t> pixels(rgba.size() / 4);
    std::memcpy(pixels.data(), rgba.data(), rgba.size());
    return pixels;
  }
  static size_t Lit(const std::vector<uint32_t>& pixels) {
    size_t n = 0;
    for (uint32_t p : pixels) n += (p & 0x00FFFFFFu) != 0;
    return n;
  }
  void PaintOnRepaint(bool capture) {
    ASSERT_TRUE(plat::SetPaintHandler(Window(), [this, capture](HWND) {
      Paint();
      if (capture) Drawer().Capture();
    }));
  }

  bool m_bOverlayThrows = false;
};

// Word 20 holds the overlay pass's milliseconds and word 14 takes them in;
// a frame from the pixel cache draws no model, keeps the frame words of the
// last model frame and inverts word 20. Simple mode leaves the pass out
// (the inversion stays); a pass that throws books nothing and the frame
// still ends with OnDrawFinished.
TEST_F(FrameOverlayTest, DrawBooksTheOverlayPassInTheDebugWords) {
  struct Row {
    const char* name;
    bool pixelCache;
    int32_t simpleMode;
    bool throws;
    size_t overlays;
    bool models;
    uint32_t word20;
    uint32_t word14;
  };
  constexpr uint32_t kKept = 123;  // word 14 before the frame
  const Row rows[] = {
      {"models, then the overlays", false, 0, false, 1, true, kOverlayMs, kOverlayMs},
      {"from the pixel cache", true, 0, false, 1, false, ~kOverlayMs, kKept},
      {"simple mode", false, 1, false, 0, true, 0, 0},
      {"simple mode from the pixel cache", true, 1, false, 0, false, ~0u, kKept},
      {"the pass throws", false, 0, true, 1, true, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UlvSetSimpleMode(row.simpleMode);
    m_bOverlayThrows = row.throws;
    DebugWords().m_uFrameTime = kKept;
    DebugWords().m_uOverlayTime = 55;
    m_log.calls.clear();
    Info().m_bDrawPixelCache = row.pixelCache;
    Paint();
    Info().m_bDrawPixelCache = false;
    EXPECT_EQ(m_log.Count("OnDrawOverlay"), row.overlays);
    EXPECT_EQ(m_log.Count("OnBeginDrawModel") != 0, row.models);
    EXPECT_EQ(Debug().m_uOverlayTime, row.word20);
    EXPECT_EQ(Debug().m_uFrameTime, row.word14);
    ASSERT_FALSE(m_log.calls.empty());
    EXPECT_EQ(m_log.calls.back(), "OnDrawFinished");
  }
}

// An on-idle frame keeps its image; an overlay-only repaint (and a tree
// animation frame) puts it back without walking a model.
TEST_F(FrameOverlayTest, OverlayOnlyRepaintsShowTheLastOnIdleFrame) {
  PaintOnRepaint(false);
  Drawer().DrawForOnIdle();
  const std::vector<uint32_t> onIdle = Pixels();
  ASSERT_GT(Lit(onIdle), 1000u);
  for (int animation = 0; animation < 2; ++animation) {
    SCOPED_TRACE(animation);
    m_log.calls.clear();
    if (animation != 0) {
      Drawer().DrawForTreeAnimationFrame(0.5, 1);
    } else {
      Drawer().DrawForNonModelOnly();
    }
    EXPECT_EQ(m_log.Count("OnBeginDrawModel"), 0u);
    EXPECT_EQ(m_log.Count("OnDrawOverlay"), 1u);
    EXPECT_TRUE(Pixels() == onIdle);
    EXPECT_FALSE(Info().m_bDrawPixelCache);
  }
}

// DrawForCapture repaints the view through the host's paint handler, which
// draws the frame and captures it: the buffer holds the window as drawn,
// bottom row first, at its height or resampled; a symbol that refuses
// captures is left out of that frame only. An on-idle capture leaves its
// image in the pixel cache. Every capture member is reset afterwards.
TEST_F(FrameOverlayTest, DrawForCaptureCapturesTheFrameTheRepaintDraws) {
  CountingSymbol symbol(false);
  m_pView->UlvAddSymbol(&symbol);
  PaintOnRepaint(true);
  std::vector<uint32_t> buffer;
  Drawer().DrawForCapture(false, 0, CString(), &buffer);
  const std::vector<uint32_t> frame = Pixels();
  EXPECT_TRUE(buffer == frame);
  EXPECT_GT(Lit(frame), 1000u);
  EXPECT_EQ(symbol.draws, 0);
  EXPECT_FALSE(Info().m_bCaptureThis);
  EXPECT_EQ(Info().m_pCaptureBuf, nullptr);
  EXPECT_TRUE(Info().m_csCapturePng.IsEmpty());
  EXPECT_EQ(Info().m_iCaptureHeight, 0);
  EXPECT_FALSE(Info().m_bDrawOnIdle);
  Paint();
  EXPECT_EQ(symbol.draws, 1);

  std::vector<uint32_t> half;
  Drawer().DrawForCapture(true, kHeight / 2, CString(), &half);
  int halfWidth = 0;
  EXPECT_TRUE(half == CaptureResampled(frame, kWidth, kHeight, kHeight / 2, halfWidth));
  PaintOnRepaint(false);
  Drawer().DrawForNonModelOnly();
  EXPECT_TRUE(Pixels() == frame);
  m_pView->UlvRemoveSymbol(&symbol);
}

}  // namespace
}  // namespace ulv::test

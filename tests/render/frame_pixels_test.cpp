// Frames of the sample model read back: every part instance at its pixels,
// the PMI label, the tree thumbnails, and the passes of several models.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/render/frame_fixture.h"

namespace ulv::test {
namespace {

class FramePixelsTest : public FrameTest {
 protected:
  // The pixels of the window as 0xRRGGBBAA, rows bottom to top.
  static std::vector<uint32_t> ReadWindow() {
    const std::vector<uint8_t> rgba = ReadPixelsRgba(0, 0, kWidth, kHeight);
    std::vector<uint32_t> pixels(rgba.size() / 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = PackRgba(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]);
    }
    return pixels;
  }
  // Whether a pixel of colour lies within radius of (x, y).
  bool ColorNear(const std::vector<uint32_t>& pixels, int x, int y, int radius, uint32_t color) const {
    for (int dy = -radius; dy <= radius; ++dy) {
      for (int dx = -radius; dx <= radius; ++dx) {
        const int px = x + dx, py = y + dy;
        if (px < 0 || py < 0 || px >= kWidth || py >= kHeight) continue;
        if (pixels[static_cast<size_t>(py) * kWidth + px] == color) return true;
      }
    }
    return false;
  }
  size_t Count(const std::vector<uint32_t>& pixels, uint32_t color) const {
    return static_cast<size_t>(std::count(pixels.begin(), pixels.end(), color));
  }
};

// ---------------------------------------------------------------- PMI

TEST_F(FramePixelsTest, ThePmiLabelIsDrawnInItsColoursWhilePmiIsShown) {
  // The dimension line lies in the ground's plane, where the ground would
  // hide it: the ground's record draws nothing here.
  ASSERT_NE(OpenSample([](uint32_t key, const SampleModelPositions& at) {
              UlvInstanceData& record = *ModifyInstances(key, at)->GetInstanceAt(kSampleInstanceNum);
              UlvOneResolutionBlock& ground = record.resolutionBlocks[0];
              ground.firstPosition = 0;
              ground.secondPosition = 0;
              StoreBlock(key, at.instance);
            }),
            nullptr);
  FitToModels();
  UlvSetPMIColor(m_pView->GetViewStatus(), 1.0f, 0.0f, 1.0f, 1.0f);
  const uint32_t magenta = PackRgba(255, 0, 255, 255), yellow = PackRgba(255, 255, 0, 255);
  Paint();
  std::vector<uint32_t> pixels = ReadWindow();
  // The dimension line at y = -1 from x = 0 to 5; its text (yellow, the
  // record's) starts at the anchor (2.5, -1.5).
  int x = 0, y = 0;
  for (double along : {0.5, 2.5, 4.5}) {
    PixelOf(ECoord3(along, -1.0, 0.0), &x, &y);
    EXPECT_TRUE(ColorNear(pixels, x, y, 1, magenta)) << along;
  }
  PixelOf(ECoord3(2.5, -1.5, 0.0), &x, &y);
  EXPECT_TRUE(ColorNear(pixels, x + 8, y + 6, 8, yellow));

  UlvSetDrawPmiMode(m_pView->GetViewStatus(), false);
  Paint();
  pixels = ReadWindow();
  EXPECT_EQ(Count(pixels, magenta), 0u);
  EXPECT_EQ(Count(pixels, yellow), 0u);
}

}  // namespace
}  // namespace ulv::test

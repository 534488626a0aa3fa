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
  // The pixel a world point falls on.
  uint32_t At(const std::vector<uint32_t>& pixels, double x, double y, double z) {
    int px = 0, py = 0;
    PixelOf(ECoord3(x, y, z), &px, &py);
    return pixels[static_cast<size_t>(py) * kWidth + px];
  }
};

constexpr uint32_t kBlack = PackRgba(0, 0, 0, 255);

uint8_t Red(uint32_t c) { return static_cast<uint8_t>(c >> 24); }
uint8_t Green(uint32_t c) { return static_cast<uint8_t>(c >> 16); }
uint8_t Blue(uint32_t c) { return static_cast<uint8_t>(c >> 8); }
// The lit grey of the cubes and the lit green of the ground.
bool IsGrey(uint32_t c) { return c != kBlack && Red(c) == Green(c) && Green(c) == Blue(c); }
bool IsGreen(uint32_t c) { return Green(c) > Red(c) + 16 && Green(c) > Blue(c) + 16; }

// ---------------------------------------------------------------- parts

TEST_F(FramePixelsTest, EveryPartInstanceIsDrawnAtItsPixels) {
  ASSERT_NE(OpenSample(), nullptr);
  FitToModels();
  Paint();
  const std::vector<uint32_t> pixels = ReadWindow();
  // Each cube's top under its matrix (the quarter-turned one too), the
  // ground between and beside them, the background past the ground.
  for (uint32_t k = 0; k < kSampleInstanceNum; ++k) {
    const double x = kSampleInstanceSpacing * k + 0.5;
    EXPECT_TRUE(IsGrey(At(pixels, x, 0.5, 1.0))) << k;
    EXPECT_TRUE(IsGreen(At(pixels, x + 1.0, 0.5, 0.0))) << k;
    EXPECT_TRUE(IsGreen(At(pixels, x, -2.5, 0.0))) << k;
  }
  EXPECT_TRUE(IsGreen(At(pixels, kSampleGroundMax[0] - 0.2, kSampleGroundMax[1] - 0.2, 0.0)));
  EXPECT_EQ(At(pixels, kSampleGroundMin[0] - 0.3, 0.5, 0.0), kBlack);
  EXPECT_EQ(At(pixels, 2.5, kSampleGroundMax[1] + 0.3, 0.0), kBlack);
  EXPECT_EQ(Debug().m_uBlockCount, kSampleInstanceRecordNum);
}

// ---------------------------------------------------------------- thumbnails

TEST_F(FramePixelsTest, EachTreeRowHasAThumbnailOfItsPartsKeptByTheStencil) {
  ASSERT_NE(OpenSample(), nullptr);
  FitToModels();
  Paint();  // builds the tree
  // The root's children on rows 0 to 3: the cubes, then the ground.
  UlvOpenGLDrawAssemblyTree* tree = m_pView->GetOpenGLDrawAssemblyTree();
  ASSERT_TRUE(tree->MoveTree(7, false));
  ASSERT_EQ(tree->GetCurNodeNum(), kSampleInstanceRecordNum);
  m_pView->SetCurTreeDisp(true);
  UlvSetShowAsmTreeMode(m_pView->GetViewStatus(), 2);
  Paint();
  const std::vector<uint32_t> pixels = ReadWindow();
  std::vector<uint8_t> stencil(static_cast<size_t>(kWidth) * kHeight);
  glReadPixels(0, 0, kWidth, kHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  // Where the thumbnails lie, a pixel of margin round each.
  std::vector<bool> inside(stencil.size(), false);
  for (uint32_t row = 0; row < kSampleInstanceRecordNum; ++row) {
    SCOPED_TRACE(row);
    float rect[4] = {0.0f, 0.0f, 100.0f, 100.0f};
    ASSERT_TRUE(tree->GetViewport(row, static_cast<float>(kWidth) / kHeight, rect));
    // GL rows: the thumbnail's viewport starts rect[1] below the top.
    const int x0 = static_cast<int>(rect[0]), y0 = kHeight - static_cast<int>(rect[1]);
    const int w = static_cast<int>(rect[2]), h = static_cast<int>(rect[3]);
    ASSERT_TRUE(x0 >= 1 && y0 >= 1 && x0 + w < kWidth && y0 + h < kHeight);
    for (int y = y0 - 1; y <= y0 + h; ++y) {
      for (int x = x0 - 1; x <= x0 + w; ++x) inside[static_cast<size_t>(y) * kWidth + x] = true;
    }
    size_t grey = 0, green = 0;
    for (int y = y0 + 3; y < y0 + h - 3; ++y) {
      for (int x = x0 + 3; x < x0 + w - 3; ++x) {
        const size_t i = static_cast<size_t>(y) * kWidth + x;
        grey += IsGrey(pixels[i]) ? 1 : 0;
        green += IsGreen(pixels[i]) ? 1 : 0;
        EXPECT_EQ(stencil[i], 1u) << x << "," << y;
      }
    }
    // Only the row's own part: a cube, or the ground.
    const bool ground = row == kSampleInstanceNum;
    EXPECT_EQ(grey != 0, !ground);
    EXPECT_EQ(green != 0, ground);
  }
  size_t markedOutside = 0;
  for (size_t i = 0; i < stencil.size(); ++i) markedOutside += stencil[i] != 0 && !inside[i] ? 1 : 0;
  EXPECT_EQ(markedOutside, 0u);
}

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

// Occlusion-query part drawing on a real context: which parts the queries
// hide, which pass draws which part, the deferral to a second pass and the
// thumbnail frame, read back as pixels and as the draw objects' calls.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "outofcore/block_type.h"
#include "tests/render/part_draw_fixture.h"
#include "tests/support/sample_model.h"

namespace ulv::test {
namespace {

constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0x00FF00FFu;
constexpr uint32_t kBlue = 0x0000FFFFu;

// A block of one square face (id 1) of colour from (x0, y0) to (x1, y1) at z.
DisplayModelBlock SquareBlock(uint32_t rgba, float x0, float y0, float x1, float y1, float z,
                              uint32_t transparencyWord = 0) {
  DisplayModelBlock block;
  block.faceEdge = [=](UlvMemoryBlockFaceEdge* record) {
    AddSquare(record, 1, GivenColor(rgba), x0, y0, x1, y1, z);
    record->m_iTransparencyWord = transparencyWord;
    FinishDisplayBlock(record);
  };
  return block;
}

EMatrix4 Moved(double x, double y, double z) {
  EMatrix4 m;
  m.Translate(EVector3(x, y, z));
  return m;
}

class OcclusionDrawTest : public PartDrawTest {
 protected:
  bool Draw(std::vector<ToBeDrawPartInstanceInfo>& parts, st_SeparateDrawPhase phase = {}) {
    return Peer::DrawPartInstanceWithOccQuery(Drawer(), parts, phase);
  }

  // A red plate over the left half, in front, and 40 small green squares
  // behind its plane: parts 100 to 119 under the plate, 120 to 139 in the
  // right half. Part 1 is the plate.
  std::vector<ToBeDrawPartInstanceInfo> PlateAndSmallParts() {
    std::vector<ToBeDrawPartInstanceInfo> parts{Part(1, 0)};
    for (uint32_t k = 0; k < 40; ++k) {
      const double x = (k < 20 ? 1.0 : 9.0) + 1.5 * (k % 4);
      const double y = 1.0 + 3.0 * (k % 20 / 4);
      parts.push_back(Part(100 + k, 1, Moved(x, y, 0)));
      // Distinct areas fix the order: the visible parts sort first.
      parts.back().m_iScreenArea = static_cast<int32_t>(k < 20 ? 200 + k : 300 + k);
    }
    return parts;
  }
  void OpenPlateModel() {
    OpenModel({SquareBlock(kRed, 0, 0, 8, 16, 5), SquareBlock(kGreen, 0, 0, 1, 1, 0)});
  }
};

TEST_F(OcclusionDrawTest, ANearOccluderHidesThePartsBehindIt) {
  OpenPlateModel();
  BeginModel();
  std::vector<ToBeDrawPartInstanceInfo> parts = PlateAndSmallParts();
  ASSERT_TRUE(Draw(parts));

  // Of 41 parts, two occluders: the plate and the largest visible part.
  EXPECT_EQ(Debug().m_uQueryCount, 39u);
  EXPECT_EQ(Debug().m_uHiddenCount, 20u);
  std::vector<uint32_t> drawn = m_hooks.BlockParts();
  std::sort(drawn.begin(), drawn.end());
  std::vector<uint32_t> expected{1};
  for (uint32_t k = 20; k < 40; ++k) expected.push_back(100 + k);
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(PixelAt(0.5, 1.5), kRed);
  EXPECT_EQ(PixelAt(9.5, 1.5), kGreen);
  EXPECT_EQ(PixelAt(8.5, 1.5), 0x000000FFu);
  EXPECT_FALSE(Info().m_bTransparentPass);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OcclusionDrawTest, ObscuredPartsAreDrawnWhateverTheirQueryFound) {
  OpenPlateModel();
  Select(1, eDataObjectFace, 1);
  BeginModel();
  std::vector<ToBeDrawPartInstanceInfo> parts = PlateAndSmallParts();
  ASSERT_TRUE(Draw(parts));
  EXPECT_EQ(Debug().m_uQueryCount, 39u);
  EXPECT_EQ(Debug().m_uHiddenCount, 20u);
  EXPECT_EQ(m_hooks.BlockParts().size(), 41u);
  EXPECT_EQ(PixelAt(0.5, 1.5), kRed);  // the selected plate is not obscured
}

// Throws from the drawing of its first face past the first few.
class ThrowingDrawer : public UlvOpenGLDraw {
 public:
  using UlvOpenGLDraw::UlvOpenGLDraw;

 protected:
  void DrawFace(const UlvFaceDispPolygon& face, uint32_t treeRecordId, uint32_t elementId) override {
    if (++m_iFaces > 2) throw std::runtime_error("host drawing failed");
    UlvOpenGLDraw::DrawFace(face, treeRecordId, elementId);
  }

 private:
  int m_iFaces = 0;
};

TEST_F(OcclusionDrawTest, AQueriedPartThatThrowsLeavesNoQueryObjectBehind) {
  OpenPlateModel();
  ThrowingDrawer drawer(m_view);
  BeginModel(drawer);
  std::vector<ToBeDrawPartInstanceInfo> parts = PlateAndSmallParts();
  st_SeparateDrawPhase phase;
  EXPECT_THROW(Peer::DrawPartInstanceWithOccQuery(drawer, parts, phase), std::runtime_error);
  EXPECT_EQ(Peer::DebugInfo(drawer).m_uQueryCount, 39u);
  const auto isQuery = reinterpret_cast<PFNGLISQUERYPROC>(eglGetProcAddress("glIsQuery"));
  ASSERT_NE(isQuery, nullptr);
  int left = 0;
  for (GLuint name = 1; name < 1000; ++name) left += isQuery(name) ? 1 : 0;
  EXPECT_EQ(left, 0);
}

struct NoQueryCase {
  const char* name;
  bool sectionPlane;
  bool occlusionMode;
};

class NoQueryTest : public OcclusionDrawTest, public testing::WithParamInterface<NoQueryCase> {};

TEST_P(NoQueryTest, EveryPartIsDrawnWithoutAQuery) {
  OpenPlateModel();
  Settings().m_bOcclusionMode = GetParam().occlusionMode;
  BeginModel();
  if (GetParam().sectionPlane) EnableHarmlessSectionPlane();
  std::vector<ToBeDrawPartInstanceInfo> parts = PlateAndSmallParts();
  ASSERT_TRUE(Draw(parts));
  EXPECT_EQ(Debug().m_uQueryCount, 0u);
  EXPECT_EQ(Debug().m_uHiddenCount, 0u);
  EXPECT_EQ(m_hooks.BlockParts().size(), 41u);
}

INSTANTIATE_TEST_SUITE_P(Table, NoQueryTest,
                         testing::Values(NoQueryCase{"SectionPlane", true, true},
                                         NoQueryCase{"OcclusionModeOff", false, false}),
                         [](const testing::TestParamInfo<NoQueryCase>& info) { return info.param.name; });

TEST_F(OcclusionDrawTest, AMirroredPartKeepsItsNearFacesInTheQuery) {
  // A plate through the middle of the cube's depth: only the cube's near
  // half shows.
  DisplayModelBlock cube;
  cube.faceEdge = [](UlvMemoryBlockFaceEdge* record) { FillUnitCube(record); };
  OpenModel({SquareBlock(kRed, 0, 0, 16, 16, 0.5f), cube});
  BeginModel();
  EMatrix4 mirror;
  mirror.Scale(-1.0, 1.0, 1.0);
  mirror.Translate(EVector3(5.0, 2.0, 0.0));  // x from 4 to 5
  std::vector<ToBeDrawPartInstanceInfo> parts{Part(1, 0), Part(2, 1, mirror)};
  ASSERT_TRUE(Draw(parts));
  EXPECT_EQ(Debug().m_uQueryCount, 1u);
  EXPECT_EQ(Debug().m_uHiddenCount, 0u);
  // The cube's face at z = 1 (face 6 of the sample cube).
  EXPECT_EQ(PixelAt(4.5, 2.5), 0x203040FFu + (5u << 24));
}

TEST_F(OcclusionDrawTest, APartAcrossTheNearPlaneIsDrawnWithoutAQuery) {
  // The eye at z = 5 inside the part's box (z from 0 to 10): every face of
  // the box faces away from it.
  SetPerspective(5.0);
  DisplayModelBlock tall;
  tall.faceEdge = [](UlvMemoryBlockFaceEdge* record) {
    AddSquare(record, 1, GivenColor(kGreen), -2, -2, 2, 2, 0);
    AddSquare(record, 2, GivenColor(kBlue), 0, 0, 0.1f, 0.1f, 10);
    FinishDisplayBlock(record);
  };
  OpenModel({SquareBlock(kRed, 3, 3, 4, 4, 0), tall});
  BeginModel();
  std::vector<ToBeDrawPartInstanceInfo> parts{Part(1, 0), Part(2, 1)};
  parts[0].m_iScreenArea = 100000;  // the occluder
  parts[1].m_iScreenArea = 10;
  for (auto& part : parts) part.m_bAllInside = true;
  ASSERT_TRUE(Draw(parts));
  EXPECT_EQ(Debug().m_uQueryCount, 0u);
  EXPECT_EQ(ReadPixel(kWidth / 2, kHeight / 2), kGreen);
}

TEST_F(OcclusionDrawTest, AlphaModeSendsEachPartToItsPass) {
  // Part 1 forced to alpha 128 on an opaque block; part 2 forced to 255 on
  // a block with a transparent element; part 3 on that block unforced.
  OpenModel({SquareBlock(0xFFFFFFFFu, 1, 1, 3, 3, 0), SquareBlock(0x0000FF80u, 5, 1, 7, 3, 0, 1)},
            PartTree({{1, UlvColor{UlvColor::s_iAlphaGiven, 0x00000080u}},
                      {2, UlvColor{UlvColor::s_iAlphaGiven, 0x000000FFu}},
                      {3, UlvColor{}}}));
  BeginModel();
  std::vector<ToBeDrawPartInstanceInfo> parts{Part(1, 0), Part(2, 1), Part(3, 1, Moved(0, 4, 0.5))};
  parts[0].m_uAlpha = 128;
  parts[1].m_uAlpha = 255;
  ASSERT_TRUE(parts[1].m_bHasTransparent && parts[2].m_bHasTransparent && !parts[0].m_bHasTransparent);
  ASSERT_TRUE(Draw(parts));

  EXPECT_EQ(m_hooks.BlockParts(false), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(m_hooks.BlockParts(true), (std::vector<uint32_t>{1, 3}));
  EXPECT_FALSE(Info().m_bTransparentPass);
  // Red, green and blue within one step (blending also mixes the alpha).
  const auto near = [](uint32_t a, uint32_t b) {
    for (int shift = 8; shift < 32; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d < -1 || d > 1) return false;
    }
    return true;
  };
  EXPECT_PRED2(near, PixelAt(2, 2), 0x808080FFu);  // white at alpha 128 over black
  EXPECT_EQ(PixelAt(6, 2), kBlue);                  // its own alpha overridden
  EXPECT_PRED2(near, PixelAt(6, 6), 0x000080FFu);  // its transparent element, blended
}

TEST_F(OcclusionDrawTest, TheFirstPassDefersTransparentPartsTheSecondDrawsThemFarToNear) {
  OpenModel({SquareBlock(0xFFFFFFFFu, 1, 1, 3, 3, 0)},
            PartTree({{1, UlvColor{UlvColor::s_iAlphaGiven, 0x80u}},
                      {2, UlvColor{UlvColor::s_iAlphaGiven, 0x80u}},
                      {3, UlvColor{UlvColor::s_iAlphaGiven, 0x80u}}}));
  BeginModel();
  std::vector<ToBeDrawPartInstanceInfo> parts{Part(1, 0), Part(2, 0, Moved(0, 0, 2)), Part(3, 0, Moved(0, 0, 1))};
  for (auto& part : parts) part.m_uAlpha = 128;
  st_SeparateDrawPhase phase;
  phase.m_bSeparate = true;
  ASSERT_TRUE(Peer::DrawPartInstanceWithOccQuery(Drawer(), parts, phase));
  EXPECT_TRUE(m_hooks.calls.empty());
  ASSERT_EQ(phase.m_vDeferred.size(), 3u);

  phase.m_bSecondPass = true;
  std::vector<ToBeDrawPartInstanceInfo> none;
  ASSERT_TRUE(Peer::DrawPartInstanceWithOccQuery(Drawer(), none, phase));
  EXPECT_EQ(m_hooks.BlockParts(true), (std::vector<uint32_t>{1, 3, 2}));
  EXPECT_TRUE(m_hooks.BlockParts(false).empty());
  EXPECT_FALSE(Info().m_bTransparentPass);
}

TEST_F(OcclusionDrawTest, AThumbnailFrameIsClearedInsideAWhiteBorderAndDrawsItsRowUnsorted) {
  // Two squares in opposite corners of the view; part 1 is hidden in the
  // tree but belongs to row 0, part 2 to row 1.
  OpenModel({SquareBlock(kRed, 0, 0, 4, 4, 0), SquareBlock(kGreen, 8, 8, 16, 16, 0)});
  BeginModel();
  glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  constexpr int kX = 10, kY = 20, kW = 64, kH = 48;
  glViewport(kX, kY, kW, kH);
  Info().m_Viewport = CRect(0, 0, kW, kH);
  Info().m_iTreeThumbnail = 0;
  std::vector<ToBeDrawPartInstanceInfo> parts{Part(1, 0), Part(3, 1), Part(2, 1)};
  parts[0].m_iTreeRow = 0;
  parts[0].m_bVisible = false;
  parts[1].m_iTreeRow = 0;
  parts[2].m_iTreeRow = 1;
  ASSERT_TRUE(Draw(parts));

  // The smaller part first: the row keeps the list's order.
  EXPECT_EQ(m_hooks.BlockParts(), (std::vector<uint32_t>{1, 3}));
  const uint32_t grey = ReadPixel(kX - 1, kY - 1);
  EXPECT_NE(grey, 0xFFFFFFFFu);
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 1}, {kW - 1, kH - 1}, {kW - 2, kH / 2}, {kW / 2, kH - 2}}) {
    EXPECT_EQ(ReadPixel(kX + x, kY + y), 0xFFFFFFFFu) << x << "," << y;
  }
  // Inside: the parts over black, in the thumbnails' lifted colours; the
  // border stays white under a part covering it (part 3 reaches the top
  // right corner).
  EXPECT_EQ(ReadPixel(kX + 3, kY + 3), 0xFF4040FFu);
  EXPECT_EQ(ReadPixel(kX + kW / 4, kY + kH * 3 / 8), 0x000000FFu);
  EXPECT_EQ(ReadPixel(kX + kW - 3, kY + kH - 3), 0x40FF40FFu);
  EXPECT_EQ(ReadPixel(kX + kW + 1, kY + kH + 1), grey);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace ulv::test

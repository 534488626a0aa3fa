// Face and edge drawing on a real context: the colour merge and pass
// filter, the stipples of obscured parts, strips, culling, the draw
// objects' calls and vetoes, the walk of a block subdivision and damaged
// block trees, read back as pixels, counters and hook calls.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "foundation/corruption.h"
#include "outofcore/block_type.h"
#include "outofcore/face_edge_data.h"
#include "outofcore/model.h"
#include "tests/render/part_draw_fixture.h"

namespace ulv::test {
namespace {

// Colours here are packed as 0xRRGGBBAA. Black carries alpha 255, because the tests compare whole
// pixels and an undrawn pixel reads back that way.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0x000000FFu;

// A face/edge block filled by fill, which ends with FinishDisplayBlock.
DisplayModelBlock FaceEdgeBlock(std::function<void(UlvMemoryBlockFaceEdge*)> fill) {
  // The inner lambda keeps its own copy of fill, because it is stored in the block and runs after
  // this function has returned. FinishDisplayBlock comes last, once all elements are in the
  // record.
  DisplayModelBlock block;
  block.faceEdge = [fill](UlvMemoryBlockFaceEdge* record) {
    fill(record);
    FinishDisplayBlock(record);
  };
  return block;
}

DisplayModelBlock SquareBlock(uint32_t id, uint32_t rgba, float x0, float y0, float x1, float y1) {
  // The capture is by value for the same reason: the id, colour and corners are parameters that no
  // longer exist when the record is filled.
  return FaceEdgeBlock([=](UlvMemoryBlockFaceEdge* r) { AddSquare(r, id, GivenColor(rgba), x0, y0, x1, y1, 0); });
}

// Pixels of the window rectangle (x, y, width, height) that are not black.
int LitPixels(int x, int y, int width, int height) {
  // Alpha is left out of the test, since an undrawn pixel has alpha 255 and would otherwise count
  // as lit. A pixel counts once, however many of its three colour bytes are set.
  const std::vector<uint8_t> rgba = ReadPixelsRgba(x, y, width, height);
  int lit = 0;
  for (size_t i = 0; i < rgba.size(); i += 4) lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0 ? 1 : 0;
  return lit;
}

// Forwards to the part drawing of the fixture's own drawer. Tests that bring their own drawer call
// Peer::DrawPartInstance directly and use Peer to reach that drawer's state and counters.
class FaceEdgeDrawTest : public PartDrawTest {
 protected:
  bool DrawPart(const ToBeDrawPartInstanceInfo& part) { return Peer::DrawPartInstance(Drawer(), part); }
};

// ---------------------------------------------------------------- colour

struct SetupColorCase {
  const char* name;
  uint32_t kind;
  bool priority;
  bool edgeColors;  // elements' own edge colours
  bool transparentPass;
  uint32_t elementFlags;
  // SetupColor changes this value in place, so it is both the input and the fallback: whatever
  // neither element nor instance supplies stays as it was.
  uint32_t start;  // the colour SetupColor starts from
  uint32_t expected;
  bool skipped;
};

constexpr uint32_t kGiven = UlvColor::s_iRgbGiven | UlvColor::s_iAlphaGiven;
// Differs from both the instance blue and the element red, so a face case in which no merge took
// place cannot pass by chance.
constexpr uint32_t kDefaultFace = 0x80C4FFFFu;
constexpr uint32_t kElementRed = 0xFF000080u;  // red at alpha 128

// The pass filter goes by the merged alpha: 255 belongs to the opaque pass and 128 to the
// transparent one. So the same blue is drawn in one pass and skipped in the other, and the red the
// other way round. The edge case without edge colours is not filtered at all: its colour stays 0,
// alpha included, and it is still drawn in the opaque pass.
const SetupColorCase kSetupColorCases[] = {
    // The instance is blue at alpha 255.
    {"PriorityInstanceWins", eDataObjectFace, true, false, false, kGiven, kDefaultFace, 0x0000FFFFu, false},
    {"PriorityOpaqueSkippedInTransparentPass", eDataObjectFace, true, false, true, kGiven, kDefaultFace, 0x0000FFFFu,
     true},
    {"ElementWinsWithoutPriority", eDataObjectFace, false, false, false, kGiven, kDefaultFace, kElementRed, true},
    {"ElementDrawnInTransparentPass", eDataObjectTriSection, false, false, true, kGiven, kDefaultFace, kElementRed,
     false},
    {"LinesKeepTheirColourWithoutEdgeColours", eDataObjectEdge, false, false, false, kGiven, 0, 0, false},
    // With edge colours, a polyline from colour 0 given only its red,
    // green and blue keeps alpha 0: it is not an opaque element.
    {"PolylineWithoutAlphaIsNotOpaque", eDataObjectPolyline, false, true, false, UlvColor::s_iRgbGiven, 0,
     0xFF000000u, true},
};

class SetupColorTest : public FaceEdgeDrawTest, public testing::WithParamInterface<SetupColorCase> {};

// Calls SetupColor directly, without a model. The return value true means that the element is to
// be skipped in this pass; the merged colour comes back through color even then.
TEST_P(SetupColorTest, MergesTheElementAndInstanceColoursAndFiltersByPass) {
  const SetupColorCase& c = GetParam();
  BeginModel();
  Info().m_bTransparentPass = c.transparentPass;
  Drawer().SetUseEdgeOriginalColor(c.edgeColors);
  UlvInstColorInfo instance;
  instance.m_bPriority = c.priority;
  // The polyline case gets no instance colour, so nothing fills in the alpha that its element
  // leaves out.
  if (c.kind != eDataObjectPolyline) {
    instance.m_bHasColor = true;
    instance.m_uColor = 0x0000FF00u;
    instance.m_bHasAlpha = true;
    instance.m_uAlpha = 255;
  }
  // The element's value is the same in each case and the flags decide which parts of it count.
  // With only s_iRgbGiven, 0xFF000080 over a start of 0 gives 0xFF000000: the 0x80 is dropped.
  const UlvColor element{c.elementFlags, kElementRed};
  uint32_t color = c.start;
  // A marker that matches no expected colour. It shows whether SetupColor recorded a new last
  // colour, and it keeps the first call from taking the colour as already set.
  uint32_t last = 0x12345678u;
  // Grey is put into the state cache first. The blue channel checked below becomes 1.0 for the
  // instance blue and 0.0 for the element red, so 0.5 can only mean that the material was not
  // touched.
  Status().SetMaterialColor(0.5f, 0.5f, 0.5f, 1.0f, false);
  EXPECT_EQ(Peer::SetupColor(Drawer(), color, last, c.kind, 7, instance, element), c.skipped);
  EXPECT_EQ(color, c.expected);
  float rgba[4];
  bool highlight = true;
  Status().GetLastMaterialColor(rgba[0], rgba[1], rgba[2], rgba[3], highlight);
  // Only a face-like element that is drawn reaches the material. Skipped elements and the two line
  // kinds must leave both the material and the last colour alone.
  const bool set = !c.skipped && c.kind != eDataObjectEdge && c.kind != eDataObjectPolyline;
  EXPECT_EQ(last, set ? c.expected : 0x12345678u);
  EXPECT_FLOAT_EQ(rgba[2], set ? static_cast<float>((c.expected >> 8) & 0xFF) / 255.0f : 0.5f);
  EXPECT_FALSE(highlight);

  // The same colour again changes nothing in the state cache.
  if (set) {
    // The material is set back to grey behind SetupColor's back while last still holds the merged
    // colour. If the call compares against last it leaves the grey in place; a repeated material
    // call would show as a blue of 0 or 1. The start colour must be restored too, since the first
    // call overwrote it.
    Status().SetMaterialColor(0.5f, 0.5f, 0.5f, 1.0f, false);
    color = c.start;
    EXPECT_FALSE(Peer::SetupColor(Drawer(), color, last, c.kind, 7, instance, element));
    Status().GetLastMaterialColor(rgba[0], rgba[1], rgba[2], rgba[3], highlight);
    EXPECT_FLOAT_EQ(rgba[2], 0.5f);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SetupColorTest, testing::ValuesIn(kSetupColorCases),
                         [](const testing::TestParamInfo<SetupColorCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- stipples

struct StippleCase {
  const char* name;
  bool select;        // select an element of another part: this one is obscured
  bool modelStipple;  // the model-stipple switch (type 25)
  int facePixels;     // of the 128 x 128 face
  int edgeMin, edgeMax;  // lit pixels of the 256-pixel edge
};

// The obscured face keeps one pixel in eight, 2048 of 16384, and the model stipple one in four,
// 4096. Only the obscured part has its edge dashed, to about half of 256 pixels. The edge ranges
// leave room for the end pixels and for where the dash pattern starts.
const StippleCase kStippleCases[] = {
    {"Plain", false, false, 128 * 128, 250, 256},
    {"ObscuredByASelection", true, false, 128 * 128 / 8, 120, 136},
    {"ModelStipple", false, true, 128 * 128 / 4, 250, 256},
};

class StippleTest : public FaceEdgeDrawTest, public testing::WithParamInterface<StippleCase> {};

// Face and edge are drawn in two separate calls, so that each pixel count belongs to one kind of
// element.
TEST_P(StippleTest, ObscuredPartsAreStippledAndTheirEdgesDashed) {
  const StippleCase& c = GetParam();
  // Eight model units are 128 pixels, so one unit is 16. The line at y = 12.03 falls at 192.48,
  // close to the middle of pixel row 192, which is the row read below. Its ends at 0.01 and 15.99
  // stay just inside the 256-pixel width.
  OpenModel({FaceEdgeBlock([](UlvMemoryBlockFaceEdge* r) {
               AddSquare(r, 1, GivenColor(kWhite), 0, 0, 8, 8, 0);
               AddLine(r, 2, GivenColor(kWhite), {0.01f, 12.03f, 0, 15.99f, 12.03f, 0});
             }),
             SquareBlock(3, kWhite, 10, 10, 12, 12)});
  // The selection is made in part 2, while the test draws part 1. That alone makes part 1 the
  // obscured one.
  if (c.select) Select(2, eDataObjectFace, 3);
  Settings().m_iMainStippleType = 125;
  Settings().m_iModelStippleType = 25;
  Settings().m_bEnableModelStipple = c.modelStipple;
  BeginModel();
  const ToBeDrawPartInstanceInfo part = Part(1, 0);
  Info().m_bDrawLine = false;
  ASSERT_TRUE(DrawPart(part));
  EXPECT_EQ(LitPixels(0, 0, 128, 128), c.facePixels);

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The element's own colour is not used for lines here, so the edge takes the current colour. It
  // has to be set to white, or the lit pixels would depend on what was drawn before.
  Status().SetColor(1, 1, 1, 1, false);
  Info().m_bDrawTriangle = false;
  Info().m_bDrawLine = true;
  ASSERT_TRUE(DrawPart(part));
  const int edge = LitPixels(0, 192, 256, 1);
  EXPECT_GE(edge, c.edgeMin);
  EXPECT_LE(edge, c.edgeMax);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Table, StippleTest, testing::ValuesIn(kStippleCases),
                         [](const testing::TestParamInfo<StippleCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- faces

TEST_F(FaceEdgeDrawTest, AStripTailDrawsItsTrianglesOnlyInAStripModel) {
  // No listed triangle and a tail of five indices: three strip triangles,
  // counter-clockwise, over x from 0 to 4.
  DisplayModelBlock strip = FaceEdgeBlock([](UlvMemoryBlockFaceEdge* r) {
    // A face's indices start with three per listed triangle; what follows is the strip tail. Here
    // triangleNum is 0, so all five indices are tail and give 5 - 2 = 3 triangles. The vertices
    // alternate between y = 2 and y = 0, and the z normals of 1 turn the face to the eye.
    r->m_iFlags |= UlvMemoryBlockFaceEdgeInterface::s_iIndexCountFlag;
    UlvFaceDispPolygon* face = AddSquare(r, 1, GivenColor(kWhite), 0, 0, 1, 1, 0);
    face->vertexNum = 5;
    face->triangleNum = 0;
    face->coords = {0, 2, 0, 0, 0, 0, 2, 2, 0, 2, 0, 0, 4, 2, 0};
    face->normals.assign(15, 0.0f);
    for (int i = 0; i < 5; ++i) face->normals[3 * i + 2] = 1.0f;
    face->indices = {0, 1, 2, 3, 4};
    // A tail of one index draws nothing and counts no strip triangle.
    UlvFaceDispPolygon* square = AddSquare(r, 2, GivenColor(kWhite), 6, 0, 8, 2, 0);
    square->triangleNum = 1;
    square->indices = {0, 1, 2, 0};
  });
  OpenModel({strip});
  for (const bool stripModel : {true, false}) {
    SCOPED_TRACE(stripModel ? "strip model" : "no strips");
    BeginModel();
    Info().m_bStrip = stripModel;
    ASSERT_TRUE(DrawPart(Part(1, 0)));
    // Faces, listed triangles and vertices (5 + 4 = 9) count the same with or without strips. Only
    // the strip counter and the pixels depend on the switch.
    EXPECT_EQ(Debug().m_uFaceCount, 2u);
    EXPECT_EQ(Debug().m_uTriangleCount, 1u);
    EXPECT_EQ(Debug().m_uStripTriangleCount, stripModel ? 3u : 0u);
    EXPECT_EQ(Debug().m_uFaceVertexCount, 9u);
    // One sample lies in each strip triangle. The last point, (3.5, 0.5), is below the slanted
    // side from (2, 0) to (4, 2), so it stays black even when the strip is drawn.
    EXPECT_EQ(PixelAt(0.5, 1.5), stripModel ? kWhite : kBlack);
    EXPECT_EQ(PixelAt(1.5, 0.5), stripModel ? kWhite : kBlack);
    EXPECT_EQ(PixelAt(3.0, 1.5), stripModel ? kWhite : kBlack);
    EXPECT_EQ(PixelAt(3.5, 0.5), kBlack);
  }
}

TEST_F(FaceEdgeDrawTest, FacesWithARepeatedCornerAreCountedButNotDrawn) {
  OpenModel({FaceEdgeBlock([](UlvMemoryBlockFaceEdge* r) {
    // AddSquare returns the face it added, so its indices can be replaced. Both of the first two
    // faces name corner 0 more than once in their first triangle; the third is left whole as a
    // control.
    AddSquare(r, 1, GivenColor(kWhite), 0, 0, 2, 2, 0)->indices = {0, 0, 1, 0, 2, 3};
    AddSquare(r, 2, GivenColor(kWhite), 4, 0, 6, 2, 0)->indices = {0, 0, 0, 0, 2, 3};
    AddSquare(r, 3, GivenColor(kWhite), 8, 0, 10, 2, 0);
  })});
  BeginModel();
  ASSERT_TRUE(DrawPart(Part(1, 0)));
  EXPECT_EQ(Debug().m_uFaceCount, 3u);
  // The counters and the hook see the faces as listed: three faces of two triangles give 6,
  // repeated corners included.
  EXPECT_EQ(Debug().m_uTriangleCount, 6u);
  EXPECT_EQ(m_hooks.Count(HookCall::kDrawFace), 3u);
  EXPECT_EQ(PixelAt(1.5, 0.5), kBlack);
  EXPECT_EQ(PixelAt(5.5, 0.5), kBlack);
  EXPECT_EQ(PixelAt(9.5, 0.5), kWhite);
}

struct CullCase {
  const char* name;
  uint32_t flags;
  bool sectionPlane;
  bool forcedAlpha;  // alpha 128 from the tree, drawn in the transparent pass
  bool eyeInModelBox;
  bool drawn;
};

// Culling needs the flag and the absence of each of the three exceptions. The last three rows each
// add one exception to the culled case, so a failure names the condition that was lost.
const CullCase kCullCases[] = {
    {"WithoutTheCullFlag", 0, false, false, false, true},
    {"CulledByTheFlag", 1, false, false, false, false},
    {"NotUnderASectionPlane", 1, true, false, false, true},
    {"NotWithForcedAlpha", 1, false, true, false, true},
    {"NotWithTheEyeInTheModelBox", 1, false, false, true, true},
};

class CullTest : public FaceEdgeDrawTest, public testing::WithParamInterface<CullCase> {};

TEST_P(CullTest, BackFacesAreCulledByTheRecordFlag) {
  const CullCase& c = GetParam();
  // A square turned away from the eye.
  OpenModel({FaceEdgeBlock([](UlvMemoryBlockFaceEdge* r) {
              UlvFaceDispPolygon* face = AddSquare(r, 1, GivenColor(kWhite), 0, 0, 4, 4, 0);
              // Swapping the last two corners of each triangle reverses its winding, which is what
              // culling goes by. The normals are turned as well, to match the side the face now
              // shows.
              face->indices = {0, 2, 1, 0, 3, 2};
              for (size_t i = 2; i < face->normals.size(); i += 3) face->normals[i] = -1.0f;
            })},
            PartTree({{1, UlvColor{c.forcedAlpha ? UlvColor::s_iAlphaGiven : 0u, 0x80u}}}));
  BeginModel();
  if (c.sectionPlane) EnableHarmlessSectionPlane();
  Status().SetViewPointInMMBox(c.eyeInModelBox);
  // An alpha of 128 belongs to the transparent pass. In the opaque pass the face would be missing
  // because of the pass filter, and the case would say nothing about culling.
  Info().m_bTransparentPass = c.forcedAlpha;
  ToBeDrawPartInstanceInfo part = Part(1, 0);
  part.m_uFlags = c.flags;
  ASSERT_TRUE(DrawPart(part));
  // The area read lies well inside the 64-pixel square. The test asks only whether something was
  // drawn, since the colour may vary with lighting and alpha.
  EXPECT_EQ(LitPixels(16, 16, 32, 32) != 0, c.drawn);
}

INSTANTIATE_TEST_SUITE_P(Table, CullTest, testing::ValuesIn(kCullCases),
                         [](const testing::TestParamInfo<CullCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- hooks

class HookTest : public FaceEdgeDrawTest {
 protected:
  void SetUp() override {
    FaceEdgeDrawTest::SetUp();
    // The base set-up can skip or fail, and a return from it does not stop this function. Without
    // the check the model would be opened on a fixture that is not ready.
    if (HasFatalFailure() || IsSkipped()) return;
    OpenModel({FaceEdgeBlock([](UlvMemoryBlockFaceEdge* r) {
      AddSquare(r, 1, GivenColor(kWhite), 0, 0, 2, 2, 0);
      AddSquare(r, 2, GivenColor(kWhite), 4, 0, 6, 2, 0);
      AddLine(r, 3, GivenColor(kWhite), {0.01f, 8.03f, 0, 15.99f, 8.03f, 0});
    })});
    BeginModel();
    // The line takes the current colour rather than its own, so white is set here for the tests
    // that look for its pixels.
    Status().SetColor(1, 1, 1, 1, false);
  }
};

TEST_F(HookTest, EveryBlockAndElementStepCallsTheDrawObjects) {
  ASSERT_TRUE(DrawPart(Part(5, 0)));
  using C = HookCall;
  // The block is asked for its colour and then its stipple before any element. Each element then
  // gets its colour call directly before its draw call, and faces come before edges. The kind is
  // 10001 for the two faces and 10002 for the edge; block calls carry 0 for both kind and id.
  const std::vector<std::tuple<C::Slot, uint32_t, uint32_t>> expected{
      {C::kBlockColor, 0, 0},      {C::kBlockStipple, 0, 0},    {C::kElementColor, 10001, 1},
      {C::kDrawFace, 10001, 1},    {C::kElementColor, 10001, 2}, {C::kDrawFace, 10001, 2},
      {C::kElementColor, 10002, 3}, {C::kDrawEdge, 10002, 3}};
  std::vector<std::tuple<C::Slot, uint32_t, uint32_t>> seen;
  for (const HookCall& call : m_hooks.calls) {
    EXPECT_EQ(call.part, 5u);
    seen.emplace_back(call.slot, call.kind, call.id);
  }
  EXPECT_EQ(seen, expected);
  // Block and element counts, the grid step of the block.
  const UlvDrawDebugInfo& d = Debug();
  EXPECT_EQ(d.m_uNodeCount, 1u);
  EXPECT_EQ(d.m_uBlockCount, 1u);
  EXPECT_FLOAT_EQ(d.m_fQuantizeStep, 0.01f);
  EXPECT_EQ(d.m_uFaceCount, 2u);
  EXPECT_EQ(d.m_uTriangleCount, 4u);
  EXPECT_EQ(d.m_uFaceVertexCount, 8u);
  EXPECT_EQ(d.m_uEdgeCount, 1u);
  EXPECT_EQ(d.m_uLineCount, 1u);
  EXPECT_EQ(d.m_uEdgeVertexCount, 2u);
  EXPECT_EQ(PixelAt(1, 1), kWhite);
  EXPECT_NE(LitPixels(0, 128, 256, 1), 0);
}

TEST_F(HookTest, AStippleHookThatStopsDecidesTheBlock) {
  // A stipple hook that stops also supplies the return value of the part. Both values are tried,
  // because a true result must not be taken as leave to draw the block.
  for (const bool result : {false, true}) {
    // The model is not begun again between the rounds, so the recorded calls have to be cleared by
    // hand for the count of 2 to hold each time.
    m_hooks.calls.clear();
    m_hooks.stippleVeto = result;
    EXPECT_EQ(DrawPart(Part(5, 0)), result);
    EXPECT_EQ(m_hooks.calls.size(), 2u);  // block colour and stipple only
    EXPECT_EQ(Debug().m_uBlockCount, 0u);
  }
  EXPECT_EQ(PixelAt(1, 1), kBlack);
}

TEST_F(HookTest, AnEdgeHookThatStopsDrawsNoEdge) {
  m_hooks.suppressEdges = true;
  ASSERT_TRUE(DrawPart(Part(5, 0)));
  // The hook is still called once for the edge; it is the drawing after it that is left out. The
  // faces are not affected.
  EXPECT_EQ(m_hooks.Count(HookCall::kDrawEdge), 1u);
  EXPECT_EQ(LitPixels(0, 128, 256, 1), 0);
  EXPECT_EQ(PixelAt(1, 1), kWhite);
}

// ---------------------------------------------------------------- walk

TEST_F(FaceEdgeDrawTest, ChildrenAreVisitedNearFirst) {
  DisplayModelBlock parent = SquareBlock(10, kWhite, 0, 0, 2, 2);
  // Links are indices into the list given to OpenModel, so the parent at 0 has the blocks at 1 and
  // 2 as children. Axis 2 is z, the axis on which the view direction decides their order.
  parent.link1 = 1;
  parent.link2 = 2;
  parent.splitAxis = 2;
  OpenModel({parent, SquareBlock(11, kWhite, 4, 0, 6, 2), SquareBlock(12, kWhite, 8, 0, 10, 2)});
  auto faces = [&] {
    std::vector<uint32_t> ids;
    for (const HookCall& call : m_hooks.calls) {
      if (call.slot == HookCall::kDrawFace) ids.push_back(call.id);
    }
    return ids;
  };
  // Looking down -z the second child (higher z) is the nearer.
  BeginModel();
  ASSERT_TRUE(DrawPart(Part(1, 0)));
  EXPECT_EQ(faces(), (std::vector<uint32_t>{10, 12, 11}));
  EXPECT_EQ(Debug().m_uNodeCount, 3u);
  BeginModel();
  // Turning the direction round swaps the two children, while the parent is still drawn before
  // both.
  Info().m_ViewDirection = EVector3(0, 0, -1);
  ASSERT_TRUE(DrawPart(Part(1, 0)));
  EXPECT_EQ(faces(), (std::vector<uint32_t>{10, 11, 12}));
}

TEST_F(FaceEdgeDrawTest, ABlockWithoutTransparencyIsSkippedWithItsSubtreeInTheTransparentPass) {
  DisplayModelBlock parent = SquareBlock(10, kWhite, 0, 0, 2, 2);
  parent.link1 = 1;
  OpenModel({parent, SquareBlock(11, 0xFFFFFF80u, 4, 0, 6, 2)},
            PartTree({{1, UlvColor{UlvColor::s_iAlphaGiven, 0xFFu}}}));
  BeginModel();
  Info().m_bTransparentPass = true;
  ASSERT_TRUE(DrawPart(Part(1, 0)));
  // A single block colour call shows that the walk ended at the parent. The child has alpha 128 of
  // its own, yet it is not even asked for its colour.
  EXPECT_EQ(m_hooks.Count(HookCall::kBlockColor), 1u);
  EXPECT_EQ(m_hooks.Count(HookCall::kDrawFace), 0u);
  EXPECT_EQ(Debug().m_uBlockCount, 0u);
}

struct DamageCase {
  const char* name;
  std::vector<DisplayModelBlock> (*blocks)();
  const char* report;  // the corruption reported; null for none
};

std::vector<DisplayModelBlock> SelfChild() {
  DisplayModelBlock b = SquareBlock(1, kWhite, 0, 0, 1, 1);
  // The list has one block, at index 0, so this link leads back to the block itself.
  b.link2 = 0;
  return {b};
}
std::vector<DisplayModelBlock> LoopOfTwo() {
  DisplayModelBlock a = SquareBlock(1, kWhite, 0, 0, 1, 1), b = SquareBlock(2, kWhite, 2, 0, 3, 1);
  a.link1 = 1;
  b.link1 = 0;
  return {a, b};
}
std::vector<DisplayModelBlock> ForeignChild() {
  DisplayModelBlock b = SquareBlock(1, kWhite, 0, 0, 1, 1);
  // A raw link is stored as given, not turned from a list index into a block's position. That lets
  // the test point at a block that exists but is not a display block.
  b.rawLink1 = UlvModel::s_iModelBlockPosition;
  return {b};
}
std::vector<DisplayModelBlock> MissingChild() {
  DisplayModelBlock b = SquareBlock(1, kWhite, 0, 0, 1, 1);
  b.rawLink1 = 1u << 20;  // beyond the file
  return {b};
}
// Every block names the next one as both of its children: a dozen blocks
// that a walk following each link would visit 4095 times.
std::vector<DisplayModelBlock> SharedChildren() {
  std::vector<DisplayModelBlock> chain;
  for (int i = 0; i < 12; ++i) {
    chain.push_back(SquareBlock(static_cast<uint32_t>(i), kWhite, 0, 0, 1, 1));
    if (i < 11) chain.back().link1 = chain.back().link2 = i + 1;
  }
  return chain;
}
std::vector<DisplayModelBlock> TooDeep() {
  std::vector<DisplayModelBlock> chain;
  // The chain has 1025 blocks, each the child of the one before. The last one, at index 1024, is
  // the first beyond the limit of 1024, so the shortest chain that must fail is tested.
  for (int i = 0; i < 1025; ++i) {
    chain.push_back(SquareBlock(static_cast<uint32_t>(i), kWhite, 0, 0, 1, 1));
    if (i < 1024) chain.back().link1 = i + 1;
  }
  return chain;
}

const DamageCase kDamageCases[] = {
    {"SelfChild", &SelfChild, "display block tree: child block on its own path"},
    {"LoopOfTwo", &LoopOfTwo, "display block tree: child block on its own path"},
    {"ChildOfAnotherKind", &ForeignChild, "display block tree: block is not a display block"},
    {"MissingChild", &MissingChild, "display block tree: child block missing"},
    {"DeeperThanTheLimit", &TooDeep, "display block tree: deeper than 1024 blocks"},
    {"SharedChildren", &SharedChildren, "display block tree: child block reached twice"},
};

class DamagedTreeTest : public FaceEdgeDrawTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedTreeTest, FailsThePartWithAReport) {
  OpenModel(GetParam().blocks());
  BeginModel();
  // Reports are cleared after the model is open, so the one read below comes from this draw.
  UlvResetCorruptionReports();
  EXPECT_FALSE(DrawPart(Part(1, 0)));
  EXPECT_EQ(UlvGetLastCorruption(), GetParam().report);
  // Blocks met before the damage may already have been drawn, so the count has only upper bounds.
  // For the shared children the bound is 12, far below the 4095 visits of an unchecked walk.
  EXPECT_LE(Debug().m_uBlockCount, 1024u);
  // No block is drawn twice.
  EXPECT_LE(Debug().m_uBlockCount, GetParam().blocks().size());
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedTreeTest, testing::ValuesIn(kDamageCases),
                         [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

TEST_F(FaceEdgeDrawTest, AnElementOfAForeignKindFailsThePart) {
  OpenModel({SquareBlock(1, kWhite, 0, 0, 1, 1)});
  BeginModel();
  // Changed in the decoded record only (the decoders refuse such kinds).
  auto* block = dynamic_cast<UlvFaceEdgeData*>(Block(0));
  ASSERT_NE(block, nullptr);
  UlvFaceDispPolygon* face = const_cast<UlvMemoryBlockFaceEdge*>(block->GetFaceEdge())->GetFaceAt(0);
  face->kind = eDataObjectEdge;
  EXPECT_FALSE(DrawPart(Part(1, 0)));
  // A free element is no damage: it is passed over and the part succeeds. The face count is still
  // 0 after both draws, so neither of them counted the face.
  face->kind = eDataObjectFree;
  EXPECT_TRUE(DrawPart(Part(1, 0)));
  EXPECT_EQ(Debug().m_uFaceCount, 0u);
}

// ---------------------------------------------------------------- sections

// Draws the sections of polygon-element blocks as wireframe too.
class WireframeDrawer : public UlvOpenGLDraw {
 public:
  using UlvOpenGLDraw::UlvOpenGLDraw;

 protected:
  bool IsDrawMTriEdge() override { return true; }
};

// A wireframe drawer whose drawing of a section's wireframe throws.
class ThrowingWireframeDrawer : public WireframeDrawer {
 public:
  using WireframeDrawer::WireframeDrawer;

 protected:
  void DrawFace(const UlvFaceDispPolygon& face, uint32_t treeRecordId, uint32_t elementId) override {
    // GL_POLYGON_MODE returns two values, for front and back faces, so the array needs two
    // entries. The section is drawn first filled and then as lines, and only the second call
    // throws.
    GLint mode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    if (mode[0] == GL_LINE) throw std::runtime_error("host drawing failed");
    WireframeDrawer::DrawFace(face, treeRecordId, elementId);
  }
};

TEST_F(FaceEdgeDrawTest, AWireframeThatThrowsLeavesPolygonsFilled) {
  DisplayModelBlock mesh;
  mesh.polyElem = [](UlvMemoryBlockPolyElem* r) {
    AddSquare(r, 0, GivenColor(0x0000FFFFu), 1, 1, 5, 5, 0);
    FinishDisplayBlock(r);
  };
  OpenModel({mesh});
  ThrowingWireframeDrawer drawer(m_view);
  BeginModel(drawer);
  EXPECT_THROW(Peer::DrawPartInstance(drawer, Part(1, 0)), std::runtime_error);
  // The count of 1 shows that the filled section was complete before the exception, so the throw
  // did come from the wireframe step.
  EXPECT_EQ(Peer::DebugInfo(drawer).m_uFaceCount, 1u);
  // Polygon mode belongs to the GL context, not to the drawer. If it stayed at GL_LINE after the
  // exception, later drawing in the same context would come out as outlines.
  GLint mode[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, mode);
  EXPECT_EQ(mode[0], GL_FILL);
  EXPECT_EQ(mode[1], GL_FILL);
}

TEST_F(FaceEdgeDrawTest, PolygonElementsDrawSectionsPolylinesAndForADerivedDrawerWireframes) {
  DisplayModelBlock mesh;
  mesh.polyElem = [](UlvMemoryBlockPolyElem* r) {
    // The left side at x = 1.02 falls at 16.32, inside pixel column 16. The wireframe line then
    // covers the pixel that is read at (16, 40), which the filled face covers otherwise.
    AddSquare(r, 0, GivenColor(0x0000FFFFu), 1.02f, 1, 5, 5, 0);
    AddLine(r, 2, GivenColor(kWhite), {0.01f, 8.03f, 0, 15.99f, 8.03f, 0});
    FinishDisplayBlock(r);
  };
  OpenModel({mesh});
  WireframeDrawer wireframe(m_view);
  // The cast gives both entries the same pointer type, which the braced list needs.
  for (UlvOpenGLDraw* drawer : {&Drawer(), static_cast<UlvOpenGLDraw*>(&wireframe)}) {
    const bool wire = drawer == &wireframe;
    SCOPED_TRACE(wire ? "wireframe" : "plain");
    BeginModel(*drawer);
    Peer::Status(*drawer).SetColor(1, 1, 1, 1, false);
    ASSERT_TRUE(Peer::DrawPartInstance(*drawer, Part(1, 0)));
    const UlvDrawDebugInfo& d = Peer::DebugInfo(*drawer);
    EXPECT_EQ(d.m_uFaceCount, 1u);
    // The polyline is one edge of one line and two vertices. The wireframe adds one edge, the 2 x
    // 3 = 6 sides of the square's triangles and its 4 vertices, which makes 2, 7 and 6. The
    // section still counts as one face although it is drawn twice.
    EXPECT_EQ(d.m_uEdgeCount, wire ? 2u : 1u);
    EXPECT_EQ(d.m_uLineCount, wire ? 7u : 1u);
    EXPECT_EQ(d.m_uEdgeVertexCount, wire ? 6u : 2u);
    // This pixel is inside the square and away from its sides and diagonal, so it stays blue under
    // the wireframe. The outline itself is white, the current colour set above.
    EXPECT_EQ(ReadPixel(60, 40), 0x0000FFFFu);
    EXPECT_EQ(ReadPixel(16, 40), wire ? kWhite : 0x0000FFFFu);
    EXPECT_NE(LitPixels(0, 128, 256, 1), 0);
  }
}

}  // namespace
}  // namespace ulv::test

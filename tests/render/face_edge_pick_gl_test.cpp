// Face and edge drawing in a pick frame and the highlight records it makes
// while drawing: the hits kept for each element kind with their block,
// part and tree key, the restrict-operation mode, and the records of
// elements selected in the view's manager, as simple selections or
// through the host's highlight styles.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "document/data_space.h"
#include "outofcore/block_type.h"
#include "tests/render/part_draw_fixture.h"

namespace ulv::test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Tree record ids of the two parts: unlike their rows (2 and 3), so a tree
// key taken from the wrong field shows.
constexpr uint32_t kTreeId1 = 41;
constexpr uint32_t kTreeId2 = 42;

// Block 0 (part 1): face 1 over [0, 4]^2, edge 2 along y = 8.03; block 1
// (part 2): sections over [8, 9]^2 and [8, 12] x [0, 4] (sections are
// stored with id 0: the second is told by its place), polyline 6 along
// y = 12.03. Everything lies at z = 0.
std::vector<DisplayModelBlock> PickBlocks() {
  DisplayModelBlock faces;
  faces.faceEdge = [](UlvMemoryBlockFaceEdge* r) {
    UlvFaceDispPolygon* face = AddSquare(r, 1, GivenColor(kWhite), 0, 0, 4, 4, 0);
    face->attributes.SetData(5, {1, 2});
    AddLine(r, 2, GivenColor(kWhite), {0.01f, 8.03f, 0, 15.99f, 8.03f, 0});
    FinishDisplayBlock(r);
  };
  DisplayModelBlock sections;
  sections.polyElem = [](UlvMemoryBlockPolyElem* r) {
    AddSquare(r, 0, GivenColor(kWhite), 8, 8, 9, 9, 0);
    AddSquare(r, 0, GivenColor(kWhite), 8, 0, 12, 4, 0);
    AddLine(r, 6, GivenColor(kWhite), {0.01f, 12.03f, 0, 15.99f, 12.03f, 0});
    FinishDisplayBlock(r);
  };
  return {faces, sections};
}

std::vector<UlvAssemblyTreeData> PickTree() {
  std::vector<UlvAssemblyTreeData> tree = PartDrawScene::PartTree({{1, UlvColor{}}, {2, UlvColor{}}});
  tree[1].id = kTreeId1;
  tree[2].id = kTreeId2;
  return tree;
}

// Tells of every section hit.
class SectionHitDrawer : public UlvOpenGLDraw {
 public:
  using UlvOpenGLDraw::UlvOpenGLDraw;
  std::vector<std::tuple<uint64_t, uint64_t, bool, bool>> hits;  // index, triangle, simple, entry given

 protected:
  void OnSelectedMTriSection(uint64_t sectionIndex, uint64_t triangle, bool simplePick,
                             UlvDrawInfo::SimplePickResults::iterator hit) override {
    const bool entry = hit != GetDrawInfo().m_mapSimplePickResult.end();
    hits.emplace_back(sectionIndex, triangle, simplePick, entry);
  }
};

class FaceEdgePickTest : public PartDrawTest {
 protected:
  void SetUp() override {
    PartDrawTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    OpenModel(PickBlocks(), PickTree());
  }

  // A pick frame of drawer at world point (x, y) over both parts.
  void PickAt(UlvOpenGLDraw& drawer, double x, double y, bool simple) {
    BeginModel(drawer);
    UlvDrawInfo& info = Peer::DrawInfo(drawer);
    info.m_bDrawPick = true;
    info.m_bDrawSimpleSelection = simple;
    info.m_PickResult = st_PickResult();
    info.m_mapSimplePickResult.clear();
    info.m_aiPickPoint[0] = static_cast<int32_t>(x * kPixelsPerUnit);
    info.m_aiPickPoint[1] = PartDrawScene::kSize - static_cast<int32_t>(y * kPixelsPerUnit);
    for (uint32_t part : {1u, 2u}) ASSERT_TRUE(Peer::DrawPartInstance(drawer, Part(part, part - 1)));
  }
};

struct PickCase {
  const char* name;
  double x, y;  // world
  uint32_t kind;  // 10000: nothing picked
  uint32_t id;
  uint32_t part;
};

const PickCase kPickCases[] = {
    {"Face", 1.0, 3.0, eDataObjectFace, 1, 1},
    {"Edge", 6.0, 8.15, eDataObjectEdge, 2, 1},
    {"TriangleSection", 9.0, 3.0, eDataObjectTriSection, 0, 2},
    {"Polyline", 6.0, 11.9, eDataObjectPolyline, 6, 2},
    {"Nothing", 14.0, 2.0, eDataObjectFree, 0, 0},
};

class PickKindTest : public FaceEdgePickTest, public testing::WithParamInterface<PickCase> {};

TEST_P(PickKindTest, KeepsTheElementUnderThePickPointAndDrawsNothing) {
  const PickCase& c = GetParam();
  for (const bool simple : {false, true}) {
    SCOPED_TRACE(simple ? "simple pick" : "normal pick");
    PickAt(Drawer(), c.x, c.y, simple);
    EXPECT_EQ(Debug().m_uFaceCount + Debug().m_uEdgeCount, 0u);
    EXPECT_EQ(ReadPixel(16, 16), 0x000000FFu);
    const uint64_t block = c.part != 0 ? m_scene->BlockPosition(c.part - 1) : 0;
    if (!simple) {
      const st_PickResult& result = Info().m_PickResult;
      const UlvSelectionBase& hit = result.m_Selection;
      EXPECT_EQ(hit.m_uKind, c.kind);
      if (c.part == 0) {
        EXPECT_GE(result.m_dDepth, 2.0);
        continue;
      }
      // z = 0 up to half a grid step, at 10 units a depth unit.
      EXPECT_NEAR(result.m_dDepth, 0.0, 1e-3);
      EXPECT_EQ(hit.m_u64Id, c.id);
      EXPECT_EQ(hit.m_pModel, m_pModel);
      EXPECT_EQ(hit.m_PathInfo.m_u64PathValue, c.part);
      EXPECT_EQ(hit.m_u64Spare, block);
      continue;
    }
    const UlvDrawInfo::SimplePickResults& hits = Info().m_mapSimplePickResult;
    ASSERT_EQ(hits.size(), c.part != 0 ? 1u : 0u);
    if (c.part == 0) continue;
    const UlvSimpleSelection& hit = hits.begin()->second;
    EXPECT_EQ(hit.m_pView, m_view->GetViewStatus());
    EXPECT_EQ(hit.m_pModel, m_pModel);
    EXPECT_EQ(hit.m_u64PathValue, c.part);
    EXPECT_EQ(hit.m_uTreeKey, c.part == 1 ? kTreeId1 : kTreeId2);
    EXPECT_EQ(hit.m_uKind, c.kind);
    EXPECT_EQ(hit.m_u64Id, c.id);
    EXPECT_EQ(hit.m_u64DispBlockPosition, block);
    EXPECT_TRUE(hit.m_bHasPoint);
    // On the element, in its model coordinates (the grid moves points by
    // half a step; a line's point lies off the pick point across it).
    EXPECT_NEAR(hit.m_adPoint[0], c.x, 0.01);
    EXPECT_NEAR(hit.m_adPoint[1], c.y, 0.2);
    EXPECT_NEAR(hit.m_adPoint[2], 0.0, 0.01);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PickKindTest, testing::ValuesIn(kPickCases),
                         [](const testing::TestParamInfo<PickCase>& info) { return info.param.name; });

TEST_F(FaceEdgePickTest, ASectionHitTellsADerivedDrawerItsPlaceAndTriangle) {
  SectionHitDrawer drawer(m_view);
  // Above the diagonal of the second section of its block: its second
  // triangle (0, 2, 3).
  PickAt(drawer, 9.0, 3.0, false);
  PickAt(drawer, 9.0, 3.0, true);
  using Hit = std::tuple<uint64_t, uint64_t, bool, bool>;
  EXPECT_EQ(drawer.hits, (std::vector<Hit>{{1, 1, false, false}, {1, 1, true, true}}));
}

struct RestrictCase {
  const char* name;
  bool restrict;
  uint32_t selectedPart;  // holds a selected face; 0: none
  bool picked;
};

const RestrictCase kRestrictCases[] = {
    {"ObscuredPartUnpickableWhenRestricted", true, 2, false},
    {"ObscuredPartPickableWhenNotRestricted", false, 2, true},
    {"SelectedPartPickableWhenRestricted", true, 1, true},
};

class PickRestrictTest : public FaceEdgePickTest, public testing::WithParamInterface<RestrictCase> {};

TEST_P(PickRestrictTest, ObscuredPartsArePickedOnlyWithoutTheRestrictMode) {
  const RestrictCase& c = GetParam();
  Select(c.selectedPart, eDataObjectFace, 99);
  Settings().m_bRestrictOperationToCurrentAssemblyMode = c.restrict;
  for (const bool simple : {false, true}) {
    SCOPED_TRACE(simple ? "simple pick" : "normal pick");
    PickAt(Drawer(), 1.0, 3.0, simple);
    const bool kept = simple ? !Info().m_mapSimplePickResult.empty()
                             : Info().m_PickResult.m_Selection.m_uKind == eDataObjectFace;
    EXPECT_EQ(kept, c.picked);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PickRestrictTest, testing::ValuesIn(kRestrictCases),
                         [](const testing::TestParamInfo<RestrictCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- highlight

enum class Source { kTree, kSimple, kStyle, kStyleUnderTheRow };

struct HighlightCase {
  const char* name;
  Source source;
  uint32_t kind;  // of the selected element: face 1 or edge 2
  void (*frame)(UlvDrawInfo&, UlvDrawStatus&);  // changes to the frame; null: none
  size_t tree, simple;  // records expected in the two lists
  uint32_t style;
};

const HighlightCase kHighlightCases[] = {
    {"TreeSelectionOfAFace", Source::kTree, eDataObjectFace, nullptr, 1, 0, 0},
    {"TreeSelectionOfAnEdge", Source::kTree, eDataObjectEdge, nullptr, 1, 0, 0},
    {"SimpleSelection", Source::kSimple, eDataObjectFace, nullptr, 0, 1, 0},
    {"HostStyle", Source::kStyle, eDataObjectEdge, nullptr, 0, 1, 3},
    {"HostStyleKeyedByTheTreeRowMisses", Source::kStyleUnderTheRow, eDataObjectEdge, nullptr, 0, 0, 0},
    {"NoneWithTheTreeSettingOff", Source::kTree, eDataObjectFace,
     [](UlvDrawInfo&, UlvDrawStatus& s) { s.m_bDrawTreeSelection = false; }, 0, 0, 0},
    {"NoneWithTheSimpleSettingOff", Source::kSimple, eDataObjectFace,
     [](UlvDrawInfo&, UlvDrawStatus& s) { s.m_bDrawSimpleSelection = false; }, 0, 0, 0},
    {"NoneInAThumbnail", Source::kTree, eDataObjectFace, [](UlvDrawInfo& i, UlvDrawStatus&) { i.m_iTreeThumbnail = 0; },
     0, 0, 0},
};

class HighlightRecordTest : public FaceEdgePickTest, public testing::WithParamInterface<HighlightCase> {};

TEST_P(HighlightRecordTest, ASelectedElementGetsItsRecordInTheListOfItsSource) {
  const HighlightCase& c = GetParam();
  const uint32_t id = c.kind == eDataObjectFace ? 1 : 2;
  switch (c.source) {
    case Source::kTree:
      Select(1, c.kind, id);
      break;
    case Source::kSimple: {
      UlvSimpleSelection selection;
      selection.m_pView = m_view->GetViewStatus();
      selection.m_pModel = m_pModel;
      selection.m_uTreeKey = kTreeId1;
      selection.m_uKind = c.kind;
      selection.m_u64Id = id;
      UlvDataSpace::GetSimpleSelectionManager().ModifySelection().insert(selection);
      break;
    }
    case Source::kStyle:
    case Source::kStyleUnderTheRow:
      break;
  }
  UlvDrawStatus& settings = Settings();
  BeginModel();
  if (c.source == Source::kStyle || c.source == Source::kStyleUnderTheRow) {
    st_HighlightStyle styled;
    styled.m_uTreeRecordId = c.source == Source::kStyle ? kTreeId1 : 2;
    styled.m_uKind = c.kind;
    styled.m_uStyle = 3;
    styled.m_u64Id = id;
    Info().m_setHighlightStyle.insert(styled);
  }
  if (c.frame != nullptr) {
    c.frame(Info(), settings);
    Info().m_Settings = settings;
  }
  EMatrix4 placed;
  placed[12] = 1.0;
  ASSERT_TRUE(Peer::DrawPartInstance(Drawer(), Part(1, 0, placed)));
  UlvDrawInfo& info = Info();
  ASSERT_EQ(info.m_listModelTreeHighlight.size(), c.tree);
  ASSERT_EQ(info.m_listModelSimpleHighlight.size(), c.simple);
  if (c.tree + c.simple == 0) return;
  const bool simple = c.simple != 0;
  const st_SelectedFaceEdge& record =
      simple ? info.m_listModelSimpleHighlight.front() : info.m_listModelTreeHighlight.front();
  EXPECT_EQ(record.m_uStyle, c.style);
  EXPECT_EQ(record.m_Matrix.GetMatrix()[12], 1.0);
  if (c.kind == eDataObjectFace) {
    EXPECT_EQ(record.m_uVertexCount, 4u);
    EXPECT_EQ(record.m_uTriangleCount, 2u);
    EXPECT_EQ(record.m_vIndex, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(record.m_vNormal.size(), 12u);
    // A simple-selection record carries the element's attribute data.
    std::vector<uint8_t> bytes;
    record.m_Attributes.GetData(5, bytes);
    EXPECT_EQ(bytes, (simple ? std::vector<uint8_t>{1, 2} : std::vector<uint8_t>{}));
  } else {
    EXPECT_EQ(record.m_uLinePointCount, 2u);
    EXPECT_EQ(record.m_vLinePoint.size(), 6u);
    EXPECT_EQ(record.m_vIndex.size(), 0u);
  }

  // A pick frame makes none.
  PickAt(Drawer(), 1.0, 3.0, false);
  EXPECT_TRUE(Info().m_listModelTreeHighlight.empty());
  EXPECT_TRUE(Info().m_listModelSimpleHighlight.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, HighlightRecordTest, testing::ValuesIn(kHighlightCases),
                         [](const testing::TestParamInfo<HighlightCase>& info) { return info.param.name; });

TEST_F(PartDrawTest, AFaceNotDrawnIsHighlightedButOneThePassSkipsIsNot) {
  DisplayModelBlock block;
  block.faceEdge = [](UlvMemoryBlockFaceEdge* r) {
    AddSquare(r, 1, GivenColor(kWhite), 0, 0, 2, 2, 0)->indices = {0, 0, 1, 0, 2, 3};
    AddSquare(r, 2, GivenColor(0xFFFFFF80u), 4, 0, 6, 2, 0);
    FinishDisplayBlock(r);
  };
  OpenModel({block});
  Select(1, eDataObjectFace, 1);
  Select(1, eDataObjectFace, 2);
  BeginModel();
  ASSERT_TRUE(Peer::DrawPartInstance(Drawer(), Part(1, 0)));
  EXPECT_EQ(PixelAt(1.5, 0.5), 0x000000FFu);
  const UlvDrawInfo::HighlightList& records = Info().m_listModelTreeHighlight;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records.front().m_uShapeFlags, static_cast<uint32_t>(UlvFaceDispPolygon::s_iTwoCornersEqual));
}

// Draws the sections of polygon-element blocks as wireframe too.
class WireframeDrawer : public UlvOpenGLDraw {
 public:
  using UlvOpenGLDraw::UlvOpenGLDraw;

 protected:
  bool IsDrawMTriEdge() override { return true; }
};

TEST_F(FaceEdgePickTest, ASectionDrawnAsWireframeIsHighlightedAsSegments) {
  // Both sections of the block (id 0) are selected.
  Select(2, eDataObjectTriSection, 0);
  WireframeDrawer drawer(m_view);
  for (const bool triangles : {false, true}) {
    SCOPED_TRACE(triangles ? "filled and wireframe" : "wireframe only");
    BeginModel(drawer);
    Peer::DrawInfo(drawer).m_bDrawTriangle = triangles;
    ASSERT_TRUE(Peer::DrawPartInstance(drawer, Part(2, 1)));
    size_t filled = 0, wire = 0;
    for (const st_SelectedFaceEdge& record : Peer::DrawInfo(drawer).m_listModelTreeHighlight) {
      if (record.m_uShapeFlags != st_SelectedFaceEdge::s_iShapeSegments) {
        EXPECT_EQ(record.m_uTriangleCount, 2u);
        ++filled;
        continue;
      }
      ++wire;
      // The three sides of each of the two triangles.
      EXPECT_EQ(record.m_uLinePointCount, 12u);
      ASSERT_EQ(record.m_vLinePoint.size(), 36u);
      EXPECT_TRUE(record.m_vIndex.empty());
    }
    EXPECT_EQ(filled, triangles ? 2u : 0u);
    EXPECT_EQ(wire, 2u);
  }
}

}  // namespace
}  // namespace ulv::test

// What the selection highlight computes without drawing: border lines, the
// line widths of its passes, the tiny test with its cross, and the edges of
// a selection box.
#include "render/selection_highlight.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/mm_box.h"
#include "tests/render/open_gl_draw_peer.h"
#include "tests/render/open_gl_draw_pick_peer.h"

namespace ulv {
namespace {

using Pick = UlvOpenGLDrawPickTestPeer;

TEST(SelectionHighlightTest, BorderLines) {
  struct Case {
    const char* name;
    std::vector<uint32_t> indices;
    uint64_t triangles;
    uint64_t vertices;
    bool keepShared;
    std::vector<uint32_t> border;
  } const cases[] = {
      {"a quad: its outline", {0, 1, 2, 0, 2, 3}, 2, 4, false, {0, 1, 0, 3, 1, 2, 2, 3}},
      {"a quad with shape flags: every triangle edge once", {0, 1, 2, 0, 2, 3}, 2, 4, true,
       {0, 1, 0, 2, 0, 3, 1, 2, 2, 3}},
      {"a strip of two", {0, 1, 2, 3}, 0, 4, false, {0, 1, 0, 2, 1, 3, 2, 3}},
      {"a strip triangle repeating an index is skipped", {0, 1, 2, 2, 2, 3}, 1, 4, false, {0, 1, 0, 2, 1, 2}},
      {"a triangle count above the indices", {0, 1, 2, 0, 2, 3, 1}, 5, 4, false, {0, 1, 0, 3, 1, 2, 2, 3}},
      {"a corner past the vertices keeps its triangle out", {0, 1, 2, 0, 2, 3}, 2, 3, false, {0, 1, 0, 2, 1, 2}},
      {"a line met three times stays", {0, 1, 2, 0, 1, 2, 0, 1, 2}, 3, 3, false, {0, 1, 0, 2, 1, 2}},
      {"no triangles", {0, 1}, 0, 2, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The leftover 77 shows that the call replaces what the vector held; appended results would
    // fail the comparison, even in the case with no triangles.
    std::vector<uint32_t> border = {77};
    UlvCalcBorderLines(c.indices.data(), c.indices.size(), c.triangles, c.vertices, c.keepShared, border);
    EXPECT_EQ(border, c.border);
  }
}

// The cases expect a minimum of at least 1 and a maximum capped by both the GL limit and the
// viewport. For 1024 x 768 the cap is 0.02 x 767 = 15.34, so GL's 10 stands; for 301 x 1000 it is
// 6, which cuts 64 down. For 50 x 50 the product is only 0.98, yet the expected maximum is 2.
TEST(SelectionHighlightTest, LineWidthRule) {
  struct Case {
    const char* name;
    float gl[2];
    int32_t width, height;
    float minimum, maximum;
  } const cases[] = {
      {"1 to 10 in a large viewport", {1, 10}, 1024, 768, 1, 10},
      {"1 to 1: range 0", {1, 1}, 1024, 768, 1, 1},
      {"50 x 50: at most 2", {1, 10}, 50, 50, 1, 2},
      {"nothing returned: 0 to 1", {0, 1}, 1024, 768, 1, 1},
      {"0.5 to 64 in 301 x 1000: 0.02 x 300", {0.5f, 64}, 301, 1000, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UlvHighlightLineWidth w = UlvGetHighlightLineWidth(c.gl, c.width, c.height);
    EXPECT_FLOAT_EQ(w.minimum, c.minimum);
    EXPECT_FLOAT_EQ(w.maximum, c.maximum);
    EXPECT_FLOAT_EQ(w.range, c.maximum - c.minimum);
  }
}

// A pixel of 0.25 units: five pixels are 1.25.
TEST(SelectionHighlightTest, TinyRecordsGetTheirCross) {
  test::TestHostView view;
  UlvOpenGLDraw drawer(&view);
  // Corners run round the square from (1, 1, 0), three floats each, so m_vVertex[3] is the x of
  // the second corner and differs from m_vVertex[0] by the size.
  auto square = [](float size, uint32_t shapeFlags) {
    st_SelectedFaceEdge r;
    r.m_uShapeFlags = shapeFlags;
    r.m_uVertexCount = 4;
    r.m_vVertex = {1, 1, 0, 1 + size, 1, 0, 1 + size, 1 + size, 0, 1, 1 + size, 0};
    return r;
  };
  // Size is judged after the matrix: a side of 0.5 doubled is 1.0, or 4 pixels of 0.25. The 1.25
  // square is exactly 5 pixels and not tiny, so the limit itself is excluded.
  EMatrix4 doubled;
  doubled.Scale(2.0);
  struct Case {
    const char* name;
    st_SelectedFaceEdge record;
    EMatrix4 matrix;
    bool tiny;
    bool cross;
  } cases[] = {
      {"4 pixels wide", square(1.0f, 0), EMatrix4(), true, true},
      {"5 pixels wide", square(1.25f, 0), EMatrix4(), false, false},
      {"4 pixels once doubled by the matrix", square(0.5f, 0), doubled, true, true},
      {"shape flags 2, large: tiny, no cross", square(10, 2), EMatrix4(), true, false},
      {"shape flags 1, large: tiny, no cross", square(10, 1), EMatrix4(), true, false},
      {"shape flags 4 are no face's", square(10, 4), EMatrix4(), false, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.record.m_Matrix = EFixedMatrix4(c.matrix);
    Pick::CalcIsTinySelectedFaceEdge(drawer, 0.25f, c.record);
    EXPECT_EQ(c.record.m_bTiny, c.tiny);
    // Three segments of two ends with three coordinates make 18 floats. The assertion also stops
    // the test before the loops below index a shorter vector.
    ASSERT_EQ(c.record.m_vCross.size(), c.cross ? 18u : 0u);
    if (!c.cross) continue;
    // Segments of 2t through the centre along x, y and z.
    const float half = static_cast<float>(c.record.m_vVertex[3] - c.record.m_vVertex[0]) / 2;
    const float centre[3] = {1 + half, 1 + half, 0};
    // The cross is stored in the record's own coordinates, so its arm is divided by the matrix
    // scale: 1.25 / 2 = 0.625, which the matrix brings back to five pixels.
    const float t = 1.25f / static_cast<float>(c.matrix[0]);
    for (int axis = 0; axis < 3; ++axis) {
      for (int end = 0; end < 2; ++end) {
        for (int k = 0; k < 3; ++k) {
          const float expected = centre[k] + (k == axis ? (end == 0 ? -t : t) : 0.0f);
          EXPECT_FLOAT_EQ(c.record.m_vCross[6 * axis + 3 * end + k], expected) << axis << end << k;
        }
      }
    }
  }

  // Line points count as well; a vertex count above the vertices held
  // counts as those held.
  st_SelectedFaceEdge line;
  // Ten units are 40 pixels, so the first call must answer false. One unit is 4 pixels, and its
  // centre x of 0.5 puts the first cross value at -0.75. Reusing the record shows that a second
  // call judges it afresh.
  line.m_uLinePointCount = 2;
  line.m_vLinePoint = {0, 0, 0, 10, 0, 0};
  line.m_uVertexCount = 1000;
  Pick::CalcIsTinySelectedFaceEdge(drawer, 0.25f, line);
  EXPECT_FALSE(line.m_bTiny);
  line.m_vLinePoint = {0, 0, 0, 1, 0, 0};
  Pick::CalcIsTinySelectedFaceEdge(drawer, 0.25f, line);
  EXPECT_TRUE(line.m_bTiny);
  EXPECT_FLOAT_EQ(line.m_vCross[0], 0.5f - 1.25f);
}

TEST(SelectionHighlightTest, BoxEdgesInOrder) {
  test::TestHostView view;
  UlvOpenGLDraw drawer(&view);
  // Minimum corner first, then maximum. The sides 1, 2 and 3 all differ, so edges with swapped
  // axes would not match the table.
  const float v[6] = {0, 0, 0, 1, 2, 3};
  UlvDrawInfo::HighlightList records;
  Pick::AddMMBoxImpl(drawer, UlvMMBox(v), records);
  // The face at minimum x, the face at maximum x, then the four along x.
  const float expected[12][6] = {
      {0, 0, 0, 0, 0, 3}, {0, 0, 3, 0, 2, 3}, {0, 2, 3, 0, 2, 0}, {0, 2, 0, 0, 0, 0},
      {1, 0, 0, 1, 0, 3}, {1, 0, 3, 1, 2, 3}, {1, 2, 3, 1, 2, 0}, {1, 2, 0, 1, 0, 0},
      {0, 0, 0, 1, 0, 0}, {0, 0, 3, 1, 0, 3}, {0, 2, 3, 1, 2, 3}, {0, 2, 0, 1, 2, 0},
  };
  // The count must hold before the loop, because i indexes the twelve expected rows while the
  // records are walked.
  ASSERT_EQ(records.size(), 12u);
  int i = 0;
  for (const st_SelectedFaceEdge& r : records) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(r.m_bBoxEdge);
    EXPECT_EQ(r.m_uStyle, 0u);
    EXPECT_EQ(r.m_Matrix.GetFlags(), EFixedMatrix4::s_iIdentityFlags);
    EXPECT_EQ(r.m_uLinePointCount, 2u);
    EXPECT_EQ(r.m_vLinePoint, std::vector<float>(expected[i], expected[i] + 6));
    ++i;
  }
  // An empty box adds nothing; with nothing selected neither does the
  // selection's box.
  Pick::AddMMBoxImpl(drawer, UlvMMBox(nullptr), records);
  Pick::AddMMBox(drawer, records, true);
  Pick::AddSharedInstanceMMBox(drawer, records);
  EXPECT_EQ(records.size(), 12u);
}

}  // namespace
}  // namespace ulv

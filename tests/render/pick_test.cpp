// The drawer's element tests and the keeping of their hits, against known
// geometry in an orthographic 256 x 256 host view (one model unit 64 pixels
// unless a test says otherwise; z_ndc = z) and a perspective host view.
#include "render/pick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/model_status.h"
#include "document/model_status_access.h"
#include "outofcore/face_edge_data.h"
#include "outofcore/memory_block_face_edge.h"
#include "outofcore/memory_block_poly_elem.h"
#include "outofcore/poly_elem_data.h"
#include "render/box_culling.h"
#include "storage/file_version_info.h"
#include "tests/outofcore/model_container.h"
#include "tests/render/open_gl_draw_peer.h"
#include "tests/render/open_gl_draw_pick_peer.h"
#include "tests/support/sample_model.h"

namespace ulv {
namespace {

using Peer = UlvOpenGLDrawTestPeer;
using Pick = UlvOpenGLDrawPickTestPeer;

constexpr double kPixel = 1.0 / 64.0;  // model units of one pixel

EMatrix4 Translation(double x, double y, double z) {
  EMatrix4 m;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}
EMatrix4 Diagonal(double sx, double sy, double sz) {
  EMatrix4 m;
  m[0] = sx;
  m[5] = sy;
  m[10] = sz;
  return m;
}

// A triangle set of the given corners (x, y, z each) and indices.
UlvFaceDispPolygon Triangles(std::vector<float> coords, std::vector<uint32_t> indices, uint32_t listed) {
  UlvFaceDispPolygon face;
  face.kind = 10001;
  face.vertexNum = static_cast<uint32_t>(coords.size() / 3);
  face.triangleNum = listed;
  face.coords = std::move(coords);
  face.normals.assign(face.coords.size(), 0.0f);
  face.indices = std::move(indices);
  return face;
}
// The quad [x0, x1] x [y0, y1] at z, as two triangles (0, 1, 2), (0, 2, 3).
UlvFaceDispPolygon Quad(float x0, float y0, float x1, float y1, float z) {
  return Triangles({x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z}, {0, 1, 2, 0, 2, 3}, 2);
}
UlvMTriSection Section(const UlvFaceDispPolygon& f) {
  UlvMTriSection s;
  static_cast<UlvFaceDispPolygon&>(s) = f;
  s.kind = 10008;
  return s;
}
UlvEdgeDispLine Line(std::vector<float> coords) {
  UlvEdgeDispLine edge;
  edge.kind = 10002;
  edge.vertexNum = static_cast<uint32_t>(coords.size() / 3);
  edge.coords = std::move(coords);
  return edge;
}
UlvPolyline Polyline(const UlvEdgeDispLine& e) {
  UlvPolyline p;
  static_cast<UlvEdgeDispLine&>(p) = e;
  p.kind = 10009;
  return p;
}
// An n x n grid of quads over [x0, x0 + size]^2 at z = 0.
UlvFaceDispPolygon Grid(uint32_t n, float x0, float y0, float size) {
  std::vector<float> coords;
  std::vector<uint32_t> indices;
  for (uint32_t j = 0; j <= n; ++j) {
    for (uint32_t i = 0; i <= n; ++i) {
      coords.insert(coords.end(), {x0 + size * i / n, y0 + size * j / n, 0.0f});
    }
  }
  for (uint32_t j = 0; j < n; ++j) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      indices.insert(indices.end(), {a, b, d, a, d, c});
    }
  }
  return Triangles(std::move(coords), std::move(indices), 2 * n * n);
}

// The drawer of a host view, its frame state set as a pick frame of the
// view would set it.
class PickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_view.m_Viewport = CRect(0, 0, 256, 256);
    m_view.m_Projection = Diagonal(0.5, 0.5, 1.0);
    Info().m_Viewport = CRect(0, 0, 256, 256);
    PickAt(128, 128);
  }
  UlvDrawInfo& Info() { return Peer::DrawInfo(*m_pDraw); }
  void PickAt(int32_t x, int32_t y) {
    Info().m_aiPickPoint[0] = x;
    Info().m_aiPickPoint[1] = y;
  }
  // The perspective host view: the eye 5 above the plane z = 0, looking
  // down, the frustum of near 1 through (+-1, +-1).
  void MakePerspective() {
    m_view.m_bPerspective = true;
    const double n = 1, f = 100, l = -1, r = 1, b = -1, t = 1;
    EMatrix4 p;
    p.SetZero();
    p[0] = 2 * n / (r - l);
    p[5] = 2 * n / (t - b);
    p[8] = (r + l) / (r - l);
    p[9] = (t + b) / (t - b);
    p[10] = -(f + n) / (f - n);
    p[11] = -1;
    p[14] = -2 * f * n / (f - n);
    m_view.m_Projection = p;
    m_view.m_Modelview = Translation(0, 0, -5);
    m_view.m_adFrustum[0] = l;
    m_view.m_adFrustum[1] = r;
    m_view.m_adFrustum[2] = b;
    m_view.m_adFrustum[3] = t;
    m_view.m_adFrustum[4] = n;
    m_view.m_adFrustum[5] = f;
  }
  st_PickCheckInfo Check(const EMatrix4& instance = EMatrix4()) {
    Info().m_CurrentPart.m_Matrix = EFixedMatrix4(instance);
    st_PickCheckInfo check;
    Pick::SetupPickCheckInfo(*m_pDraw, check);
    return check;
  }

  test::TestHostView m_view;
  std::unique_ptr<UlvOpenGLDraw> m_pDraw = std::make_unique<UlvOpenGLDraw>(&m_view);
};

TEST_F(PickTest, CheckInfoOfBothViews) {
  st_PickCheckInfo check = Check(Translation(1, 2, 3));
  EXPECT_EQ(check.m_dDepth, 0.0);
  EXPECT_EQ(check.m_iPickX, 128);
  EXPECT_EQ(check.m_iPickY, 128);
  EXPECT_EQ(check.m_dViewportWidth, 256.0);
  EXPECT_EQ(check.m_dViewportHeight, 256.0);
  EXPECT_EQ(check.m_InstanceToClip[12], 0.5);
  EXPECT_EQ(check.m_InstanceToClip[14], 3.0);
  EXPECT_EQ(check.m_InstanceToEye[13], 2.0);
  EXPECT_EQ(check.m_Ray.z, -1.0);

  MakePerspective();
  PickAt(192, 64);
  check = Check();
  // Through (0.5, 0.5) on the near plane at 1.
  const double length = std::sqrt(1.5);
  EXPECT_NEAR(check.m_Ray.x, 0.5 / length, 1e-15);
  EXPECT_NEAR(check.m_Ray.y, 0.5 / length, 1e-15);
  EXPECT_NEAR(check.m_Ray.z, -1.0 / length, 1e-15);
  EXPECT_EQ(check.m_InstanceToEye[14], -5.0);
}

// Faces 3 pixels out (squared 9) miss, edges and polylines 6 (squared 36);
// the picked point is the nearest point of the element.
TEST_F(PickTest, WindowSpaceReach) {
  const auto e3 = static_cast<float>(-3 * kPixel), e29 = static_cast<float>(-2.9 * kPixel);
  const auto l6 = static_cast<float>(-6 * kPixel), l59 = static_cast<float>(-5.9 * kPixel);
  const auto l45 = static_cast<float>(-4.5 * kPixel);
  struct Case {
    const char* name;
    UlvFaceDispPolygon face;  // tested when it has vertices
    UlvEdgeDispLine edge;     // else this
    bool picked;
    double point[3];
    double depth;
  } const cases[] = {
      {"a unit quad at its centre", Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0), {}, true, {0, 0, 0}, 0},
      {"at z 0.25", Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.25f), {}, true, {0, 0, 0.25}, 0.25},
      {"3 pixels left", Quad(e3 - 1, -0.5f, e3, 0.5f, 0), {}, false, {}, 0},
      {"2.9 pixels left: the point on the edge", Quad(e29 - 1, -0.5f, e29, 0.5f, 0), {}, true, {e29, 0, 0}, 0},
      {"an edge 6 pixels left", {}, Line({l6, -1, 0, l6, 1, 0}), false, {}, 0},
      {"an edge 5.9 pixels left", {}, Line({l59, -1, 0.5f, l59, 1, 0.5f}), true, {l59, 0, 0.5}, 0.5},
      {"four points 4.5 pixels left: no box test",
       {},
       Line({l45, -1, 0, l45, -0.5f, 0, l45, 0.5f, 0, l45, 1, 0}),
       true,
       {l45, 0, 0},
       0},
      {"five points: the box test refuses",
       {},
       Line({l45, -1, 0, l45, -0.5f, 0, l45, 0, 0, l45, 0.5f, 0, l45, 1, 0}),
       false,
       {},
       0},
      {"two points are not a face", Triangles({0, 0, 0, 1, 0, 0}, {0, 1, 1}, 1), {}, false, {}, 0},
      {"one point is not an edge", {}, Line({0, 0, 0}), false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    st_PickCheckInfo check = Check();
    double point[3] = {-9, -9, -9};
    bool picked = false;
    if (c.face.vertexNum != 0) {
      picked = Pick::IsFacePicked(*m_pDraw, c.face, check, point);
      st_PickCheckInfo sectionCheck = Check();
      double sectionPoint[3] = {-9, -9, -9};
      uint64_t triangle = 99;
      EXPECT_EQ(Pick::IsMTriSectionPicked(*m_pDraw, Section(c.face), sectionCheck, sectionPoint, triangle), picked);
      if (picked) {
        EXPECT_EQ(sectionCheck.m_dDepth, check.m_dDepth);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(sectionPoint[i], point[i]);
      }
    } else {
      picked = Pick::IsEdgePicked(*m_pDraw, c.edge, check, point);
      st_PickCheckInfo lineCheck = Check();
      double linePoint[3];
      EXPECT_EQ(Pick::IsPolylinePicked(*m_pDraw, Polyline(c.edge), lineCheck, linePoint), picked);
    }
    ASSERT_EQ(picked, c.picked);
    if (!picked) {
      EXPECT_EQ(check.m_dDepth, 0.0);
      continue;
    }
    EXPECT_NEAR(check.m_dDepth, c.depth, 1e-12);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(point[i], c.point[i], 1e-12) << i;
  }
}

TEST_F(PickTest, PickSettingsGateFacesAndEdgesOnly) {
  const UlvFaceDispPolygon quad = Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0);
  const UlvEdgeDispLine edge = Line({-1, 0, 0, 1, 0, 0});
  Info().m_Settings.m_bEnablePickFace = false;
  Info().m_Settings.m_bEnablePickEdge = false;
  st_PickCheckInfo check = Check();
  double point[3];
  uint64_t triangle = 0;
  EXPECT_FALSE(Pick::IsFacePicked(*m_pDraw, quad, check, point));
  EXPECT_FALSE(Pick::IsEdgePicked(*m_pDraw, edge, check, point));
  EXPECT_TRUE(Pick::IsMTriSectionPicked(*m_pDraw, Section(quad), check, point, triangle));
  EXPECT_TRUE(Pick::IsPolylinePicked(*m_pDraw, Polyline(edge), check, point));
}

// A section of one listed triangle far off and a strip tail; the pick point
// is moved under each triangle in turn.
TEST_F(PickTest, StripTailTrianglesAndTheirNumbers) {
  // Vertices 0-2: the far triangle; 3-6: a strip over [-1, 1] x [-1, 1].
  const std::vector<float> coords = {3, 3, 0, 4, 3, 0, 3, 4, 0,       // far
                                     -1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
  struct Case {
    const char* name;
    std::vector<uint32_t> indices;
    int32_t x, y;         // pick point
    int64_t triangle;     // -1: not picked
  } const cases[] = {
      {"first strip triangle (3, 4, 5): number 3t + 2", {0, 1, 2, 3, 4, 5, 6}, 100, 156, 5},
      {"second strip triangle (4, 5, 6): number 6", {0, 1, 2, 3, 4, 5, 6}, 156, 100, 6},
      {"the listed triangle: number 0", {0, 1, 2, 3, 4, 5, 6}, 232, 24, 0},
      // Both strip triangles repeat an index; as segments 4-5 they would
      // pass under the pick point.
      {"(4, 4, 5) and (4, 5, 5) are skipped", {0, 1, 2, 4, 4, 5, 5}, 128, 128, -1},
      {"(4, 5, 3) after a skipped one is number 6", {0, 1, 2, 4, 4, 5, 3}, 100, 156, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wide enough that the listed triangle at (3..4, 3..4) is on screen.
    m_view.m_Projection = Diagonal(0.25, 0.25, 1.0);
    PickAt(c.x, c.y);
    const UlvMTriSection section = Section(Triangles(coords, c.indices, 1));
    st_PickCheckInfo check = Check();
    double point[3];
    uint64_t triangle = 99;
    const bool picked = Pick::IsMTriSectionPicked(*m_pDraw, section, check, point, triangle);
    ASSERT_EQ(picked, c.triangle >= 0);
    if (picked) {
      EXPECT_EQ(triangle, static_cast<uint64_t>(c.triangle));
    }
  }
}

// A derived drawer asked its hooks: the depth hook refuses everything, the
// adjust hook accepts face candidates deeper than 0.2 and moves them to
// depth 0.75.
class RefusingDrawer : public UlvOpenGLDraw {
 public:
  using UlvOpenGLDraw::UlvOpenGLDraw;
  int depthAsked = 0;
  int adjustAsked = 0;
  std::vector<uint64_t> sectionsHeard;

 protected:
  bool CheckClipPlanesDisplayAndInterferenceForDepthInProjectionCoordinateSystem(double) override {
    ++depthAsked;
    return false;
  }
  bool AdjustNearPointToSectionForPointInProjectionCoordinateSystem(const double points[][3],
                                                                    double* out) override {
    ++adjustAsked;
    EXPECT_NEAR(points[0][2], out[2], 1e-12);  // a flat triangle
    if (out[2] <= 0.2) return false;
    out[2] = 0.75;
    return true;
  }
  void OnSelectedMTriSection(uint64_t sectionIndex, uint64_t triangle, bool simplePick,
                             UlvDrawInfo::SimplePickResults::iterator hit) override {
    sectionsHeard.push_back(sectionIndex);
    sectionsHeard.push_back(triangle);
    sectionsHeard.push_back(simplePick ? 1 : 0);
    sectionsHeard.push_back(hit == GetDrawInfo().m_mapSimplePickResult.end() ? 0 : 1);
  }
};

TEST_F(PickTest, DerivedDrawerHooksDecide) {
  auto* refusing = new RefusingDrawer(&m_view);
  m_pDraw.reset(refusing);
  SetUp();
  double point[3];
  uint64_t triangle = 0;
  st_PickCheckInfo check = Check();
  EXPECT_FALSE(Pick::IsEdgePicked(*m_pDraw, Line({-1, 0, 0.5f, 1, 0, 0.5f}), check, point));
  EXPECT_GT(refusing->depthAsked, 0);
  // Polylines ask no hook.
  const int asked = refusing->depthAsked;
  EXPECT_TRUE(Pick::IsPolylinePicked(*m_pDraw, Polyline(Line({-1, 0, 0.5f, 1, 0, 0.5f})), check, point));
  EXPECT_EQ(refusing->depthAsked, asked);

  EXPECT_FALSE(Pick::IsFacePicked(*m_pDraw, Quad(-1, -1, 1, 1, 0.1f), check, point));
  EXPECT_GT(refusing->adjustAsked, 0);
  check = Check();
  ASSERT_TRUE(Pick::IsFacePicked(*m_pDraw, Quad(-1, -1, 1, 1, 0.3f), check, point));
  EXPECT_EQ(check.m_dDepth, 0.75);  // where the hook left it
  // Sections are never adjusted.
  const int adjusted = refusing->adjustAsked;
  EXPECT_FALSE(Pick::IsMTriSectionPicked(*m_pDraw, Section(Quad(-1, -1, 1, 1, 0.3f)), check, point, triangle));
  EXPECT_EQ(refusing->adjustAsked, adjusted);

  // The library's own drawer asks nothing and takes both.
  UlvOpenGLDraw own(&m_view);
  Peer::DrawInfo(own) = Info();
  st_PickCheckInfo ownCheck;
  Pick::SetupPickCheckInfo(own, ownCheck);
  EXPECT_TRUE(Pick::IsEdgePicked(own, Line({-1, 0, 0.5f, 1, 0, 0.5f}), ownCheck, point));
  EXPECT_TRUE(Pick::IsFacePicked(own, Quad(-1, -1, 1, 1, 0.1f), ownCheck, point));
}

TEST_F(PickTest, PerspectiveFacesAlongTheRay) {
  MakePerspective();
  // z_ndc of eye depth 5 with near 1 and far 100.
  const double depthAt5 = 61.0 / 99.0;
  struct Case {
    const char* name;
    UlvFaceDispPolygon face;
    int32_t x, y;
    bool picked;
    double point[3];
  } const cases[] = {
      {"the centre", Quad(-2, -2, 2, 2, 0), 128, 128, true, {0, 0, 0}},
      {"off centre: the point where the ray meets it", Quad(-2, -2, 2, 2, 0), 160, 96, true, {1.25, 1.25, 0}},
      {"a 25-vertex grid passes the box test", Grid(4, -2, -2, 4), 160, 96, true, {1.25, 1.25, 0}},
      {"a grid beside the pick window fails it", Grid(4, 2, -2, 4), 160, 96, false, {}},
      {"nearer than the near plane", Quad(-2, -2, 2, 2, 4.5f), 128, 128, false, {}},
      {"behind the eye", Quad(-2, -2, 2, 2, 6), 128, 128, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PickAt(c.x, c.y);
    st_PickCheckInfo check = Check();
    double point[3] = {-9, -9, -9};
    ASSERT_EQ(Pick::IsFacePicked(*m_pDraw, c.face, check, point), c.picked);
    if (!c.picked) continue;
    EXPECT_NEAR(check.m_dDepth, depthAt5, 1e-12);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(point[i], c.point[i], 1e-12) << i;
  }

  // The nearer of two layers, and the section's triangle number.
  PickAt(128, 128);
  const UlvMTriSection layers =
      Section(Triangles({-2, -2, 0, 2, -2, 0, 0, 2, 0, -2, -2, 1, 2, -2, 1, 0, 2, 1}, {0, 1, 2, 3, 4, 5}, 2));
  st_PickCheckInfo check = Check();
  double point[3];
  uint64_t triangle = 99;
  ASSERT_TRUE(Pick::IsMTriSectionPicked(*m_pDraw, layers, check, point, triangle));
  EXPECT_EQ(triangle, 1u);
  EXPECT_NEAR(point[2], 1.0, 1e-12);
  EXPECT_LT(check.m_dDepth, depthAt5);
}

// Lines in a perspective host view are tested in window space; a point
// behind the eye is not placed (it would land mirrored on the pick point).
TEST_F(PickTest, PerspectiveLinesSkipPointsBehindTheEye) {
  MakePerspective();
  double point[3];
  st_PickCheckInfo check = Check();
  EXPECT_FALSE(Pick::IsPolylinePicked(*m_pDraw, Polyline(Line({0, 0, 6, 3, 3, 0, 3, 4, 0})), check, point));
  // The segment in front of the eye through the centre is picked.
  EXPECT_TRUE(Pick::IsPolylinePicked(*m_pDraw, Polyline(Line({0, 0, 6, -1, 0, 0, 1, 0, 0})), check, point));
  EXPECT_NEAR(point[0], 0.0, 1e-12);
}

TEST_F(PickTest, BoxPreTests) {
  const float box[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1},
                           {1, -1, -1},  {1, -1, 1},  {1, 1, -1},  {1, 1, 1}};
  const st_PickCheckInfo check = Check();
  EXPECT_TRUE(Pick::IsMMBPicked(*m_pDraw, check, box));
  EXPECT_TRUE(UlvDrawObject::IsMMBPicked(m_pDraw.get(), check, box));
  EXPECT_FALSE(UlvDrawObject::IsMMBPicked(nullptr, check, box));
  // Moved right of the window (its left side 4 pixels right of the point).
  const st_PickCheckInfo right = Check(Translation(1 + 4 * kPixel, 0, 0));
  EXPECT_FALSE(Pick::IsMMBPicked(*m_pDraw, right, box));
  // A thin box turned along the diagonal and passing 18 pixels beside the
  // point: its corners lie outside the window on no common side, so it
  // passes although it misses.
  EMatrix4 turned;
  turned.RotateZ(M_PI / 4);
  turned[12] = 0.2;
  turned[13] = -0.2;
  const float thin[8][3] = {{-2, -0.01f, 0}, {-2, -0.01f, 0}, {-2, 0.01f, 0}, {-2, 0.01f, 0},
                            {2, -0.01f, 0},  {2, -0.01f, 0},  {2, 0.01f, 0},  {2, 0.01f, 0}};
  EXPECT_TRUE(Pick::IsMMBPicked(*m_pDraw, Check(turned), thin));
  // The point-list form: the points' box, and no points fail.
  const float points[6] = {-1, -1, 0, 1, 1, 0};
  EXPECT_TRUE(Pick::IsMMBPicked(*m_pDraw, check, points, 2));
  EXPECT_FALSE(Pick::IsMMBPicked(*m_pDraw, right, points, 2));
  EXPECT_FALSE(Pick::IsMMBPicked(*m_pDraw, check, points, 0));
}

// ---------------------------------------------------------------- keeping hits

// The sample model's cube as a real display block: its top face and an edge
// of it, under a view that puts the pick point over the face's centre (one
// unit 8 pixels; the decoded cube spans 0.005 to 1.005) with z_ndc = z.
class KeepPickTest : public test::ModelFileTest {
 protected:
  void SetUp() override {
    UlvFileVersionInfo::SetProductId(0);
    UlvFileVersionInfo::SetReleaseVersion(1);
    UlvFileVersionInfo::SetReleaseVersionCheckFunc(nullptr);
    m_path = m_dir.File("sample.ulv");
    std::string error;
    ASSERT_TRUE(test::WriteSampleModel(CString(m_path.c_str()), &m_at, &error)) << error;
    m_owner = test::OpenModelFile(m_path, eOutOfCoreFileReadOnly);
    ASSERT_TRUE(m_owner->IsValidKey());
    m_status = std::make_unique<UlvModelStatus>(CString("sample.ulv"), m_owner.get(), std::set<UlvViewStatus*>(),
                                                false, UlvGetAllPositionFuncTable{},
                                                UlvReplaceAllPositionFuncTable{}, UlvGetOutOfCoreDataFuncTable{});
    m_view.m_Viewport = CRect(0, 0, 256, 256);
    m_view.m_Modelview = Translation(-0.5, -0.5, 0);
    m_view.m_Projection = Diagonal(1.0 / 16, 1.0 / 16, 1.0);
    UlvDrawInfo& info = Peer::DrawInfo(*m_pDraw);
    info.m_Viewport = CRect(0, 0, 256, 256);
    info.m_aiPickPoint[0] = 128;
    info.m_aiPickPoint[1] = 128;
    info.m_pModel = m_status.get();
  }
  void TearDown() override {
    m_status.reset();
    test::CloseModelFile(m_owner);
    test::ModelFileTest::TearDown();
  }
  const UlvMemoryBlockFaceEdge& Cube() {
    return *test::BlockAt<UlvFaceEdgeData>(m_owner, m_at.faceEdge)->GetFaceEdge();
  }
  // The part of path number path, its cube moved down by dz.
  st_PickCheckInfo Part(uint64_t path, double dz) {
    UlvDrawInfo& info = Peer::DrawInfo(*m_pDraw);
    info.m_CurrentPart.m_PathInfo = {path, static_cast<uint32_t>(path - 1)};
    info.m_CurrentPart.m_u64NodePosition = m_at.instance;
    info.m_CurrentPart.m_Matrix = EFixedMatrix4(Translation(0, 0, -dz));
    st_PickCheckInfo check;
    Pick::SetupPickCheckInfo(*m_pDraw, check);
    return check;
  }

  std::string m_path;
  test::SampleModelPositions m_at;
  test::ModelOwner m_owner;
  std::unique_ptr<UlvModelStatus> m_status;
  test::TestHostView m_view;
  std::unique_ptr<UlvOpenGLDraw> m_pDraw = std::make_unique<UlvOpenGLDraw>(&m_view);
};

TEST_F(KeepPickTest, NearestHitWithTheLineAllowance) {
  const UlvMemoryBlockFaceEdge& cube = Cube();
  // The decoded cube lies on the grid's cell centres: [lo, hi]^3. Its top
  // face and the edge along x at y = lo on it.
  const float lo = cube.GetFaceAt(0)->coords[0];
  float hi = lo;
  for (float v : cube.GetFaceAt(0)->coords) hi = std::max(hi, v);
  const double middle = (static_cast<double>(lo) + hi) / 2;
  m_view.m_Modelview = Translation(-middle, -middle, 0);
  const UlvFaceDispPolygon* top = nullptr;
  const UlvEdgeDispLine* edge = nullptr;
  for (uint64_t i = 0; i < cube.GetFaceSize(); ++i) {
    const UlvFaceDispPolygon* f = cube.GetFaceAt(i);
    if (f->coords[2] == hi && f->coords[5] == hi && f->coords[8] == hi) top = f;
  }
  for (uint64_t i = 0; i < cube.GetEdgeSize(); ++i) {
    const UlvEdgeDispLine* e = cube.GetEdgeAt(i);
    if (e->coords[1] == lo && e->coords[4] == lo && e->coords[2] == hi && e->coords[5] == hi) edge = e;
  }
  ASSERT_NE(top, nullptr);
  ASSERT_NE(edge, nullptr);

  struct Hit {
    bool face;
    double depth;  // of the cube's top
  };
  struct Case {
    const char* name;
    std::vector<Hit> hits;  // in order, part path 1, 2, ...
    uint64_t winner;        // its part path
  } const cases[] = {
      {"face 0.500 then edge 0.505: the edge", {{true, 0.5}, {false, 0.505}}, 2},
      {"edge 0.505 then face 0.500: the face", {{false, 0.505}, {true, 0.5}}, 2},
      {"face 0.500 then edge 0.520: the face", {{true, 0.5}, {false, 0.52}}, 1},
      {"a face at the stored depth does not replace", {{true, 0.5}, {true, 0.5}}, 1},
      {"an edge at the stored depth does", {{false, 0.5}, {false, 0.5}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UlvDrawInfo& info = Peer::DrawInfo(*m_pDraw);
    info.m_PickResult = st_PickResult();
    info.m_bDrawSimpleSelection = false;
    for (int pass = 0; pass < 2; ++pass) {
      // Pass 1: the same hits as a simple pick.
      info.m_bDrawSimpleSelection = pass == 1;
      for (size_t k = 0; k < c.hits.size(); ++k) {
        const Hit& h = c.hits[k];
        st_PickCheckInfo check = Part(k + 1, hi - h.depth);
        double point[3];
        const bool picked = h.face ? Pick::IsFacePicked(*m_pDraw, *top, check, point)
                                   : Pick::IsEdgePicked(*m_pDraw, *edge, check, point);
        ASSERT_TRUE(picked);
        EXPECT_NEAR(check.m_dDepth, h.depth, 1e-12);
        // The face's centre, the middle of the edge.
        EXPECT_NEAR(point[0], middle, 1e-12);
        EXPECT_NEAR(point[1], h.face ? middle : lo, 1e-12);
        EXPECT_NEAR(point[2], hi, 1e-12);
        Pick::KeepPickResult(*m_pDraw, check, h.face ? 10001 : 10002, h.face ? top->id : edge->id, m_at.faceEdge,
                             7, point);
      }
    }
    const st_PickResult& result = info.m_PickResult;
    const Hit& won = c.hits[c.winner - 1];
    EXPECT_NEAR(result.m_dDepth, won.depth, 1e-12);
    EXPECT_EQ(result.m_Selection.m_pModel, m_status.get());
    EXPECT_EQ(result.m_Selection.m_PathInfo.m_u64PathValue, c.winner);
    EXPECT_EQ(result.m_Selection.m_PathInfo.m_uIndex, c.winner - 1);
    EXPECT_EQ(result.m_Selection.m_u64BlockPosition, m_at.instance);
    EXPECT_EQ(result.m_Selection.m_uKind, won.face ? 10001u : 10002u);
    EXPECT_EQ(result.m_Selection.m_u64Id, won.face ? top->id : edge->id);
    EXPECT_EQ(result.m_Selection.m_u64Spare, m_at.faceEdge);

    // Every hit of the simple pick, by depth.
    ASSERT_EQ(info.m_mapSimplePickResult.size(), c.hits.size());
    double lastDepth = -2;
    for (const auto& [depth, s] : info.m_mapSimplePickResult) {
      EXPECT_GE(depth, lastDepth);
      lastDepth = depth;
      const Hit& h = c.hits[s.m_u64PathValue - 1];
      EXPECT_NEAR(depth, h.depth, 1e-12);
      EXPECT_EQ(s.m_pView, nullptr);  // the host view is not open
      EXPECT_EQ(s.m_pModel, m_status.get());
      EXPECT_EQ(s.m_uPathIndex, s.m_u64PathValue - 1);
      EXPECT_EQ(s.m_u64BlockPosition, m_at.instance);
      EXPECT_EQ(s.m_uTreeKey, 7u);
      EXPECT_EQ(s.m_uKind, h.face ? 10001u : 10002u);
      EXPECT_EQ(s.m_u64Id, h.face ? top->id : edge->id);
      EXPECT_EQ(s.m_u64DispBlockPosition, m_at.faceEdge);
      EXPECT_TRUE(s.m_bHasPoint);
      EXPECT_FALSE(s.m_bKeepCutPoint);
      EXPECT_NEAR(s.m_adPoint[1], h.face ? middle : lo, 1e-12);
    }
    info.m_mapSimplePickResult.clear();
  }
}

// The ground square's section of the sample model, given a strip tail in
// memory: the triangle number a pick reports gives the triangle's corners
// back through the model shortcut, and a derived drawer hears of the hit.
TEST_F(KeepPickTest, SectionTriangleNumbersReadBack) {
  auto* drawer = new RefusingDrawer(&m_view);
  UlvDrawInfo saved = Peer::DrawInfo(*m_pDraw);
  m_pDraw.reset(drawer);
  Peer::DrawInfo(*m_pDraw) = saved;
  UlvPolyElemData* block = test::BlockAt<UlvPolyElemData>(m_owner, m_at.polyElem);
  ASSERT_NE(block, nullptr);
  UlvMTriSection& section = *block->ModifyPolyElem()->GetMTriSectionAt(0);
  // One listed triangle, the lower-left half of [0, 1]^2, then a strip tail
  // of (1, 2, 3), its upper-right half, and (2, 3, 4) above it.
  section.vertexNum = 5;
  section.triangleNum = 1;
  section.coords = {0, 0, 0.5f, 1, 0, 0.5f, 0, 1, 0.5f, 1, 1, 0.5f, 1, 2, 0.5f};
  section.normals.assign(15, 0.0f);
  section.indices = {0, 1, 2, 1, 2, 3, 4};
  // Model (0.25, 0.25), (0.75, 0.75) and (0.75, 1.25).
  struct Case {
    int32_t x, y;
    uint64_t triangle;
  } const cases[] = {{126, 130, 0}, {130, 126, 5}, {130, 122, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Peer::DrawInfo(*m_pDraw).m_aiPickPoint[0] = c.x;
    Peer::DrawInfo(*m_pDraw).m_aiPickPoint[1] = c.y;
    // Picked by the library's own drawer (the derived one refuses every
    // depth), kept by the derived one.
    st_PickCheckInfo check = Part(4, 0);
    double point[3];
    uint64_t triangle = 99;
    UlvOpenGLDraw plain(&m_view);
    Peer::DrawInfo(plain) = Peer::DrawInfo(*m_pDraw);
    ASSERT_TRUE(Pick::IsMTriSectionPicked(plain, section, check, point, triangle));
    EXPECT_EQ(triangle, c.triangle);
    double corners[3][3];
    ASSERT_TRUE(UlvGetMTriTriangleFace(m_status.get(), m_at.polyElem, section.id, 0, triangle, corners));
    // The picked point lies in the triangle read back.
    const double e1[2] = {corners[1][0] - corners[0][0], corners[1][1] - corners[0][1]};
    const double e2[2] = {corners[2][0] - corners[0][0], corners[2][1] - corners[0][1]};
    const double w[2] = {point[0] - corners[0][0], point[1] - corners[0][1]};
    const double det = e1[0] * e2[1] - e1[1] * e2[0];
    const double s = (w[0] * e2[1] - w[1] * e2[0]) / det;
    const double t = (e1[0] * w[1] - e1[1] * w[0]) / det;
    EXPECT_GE(s, -1e-12);
    EXPECT_GE(t, -1e-12);
    EXPECT_LE(s + t, 1 + 1e-12);
    EXPECT_EQ(point[2], 0.5);

    // Kept in a simple pick, then in a normal one: the derived drawer hears
    // the section index, the triangle, the kind of pick and whether an
    // entry was made.
    drawer->sectionsHeard.clear();
    Peer::DrawInfo(*m_pDraw).m_PickResult = st_PickResult();
    Peer::DrawInfo(*m_pDraw).m_bDrawSimpleSelection = true;
    EXPECT_TRUE(Pick::KeepPickResult(*m_pDraw, check, 10008, section.id, m_at.polyElem, 0, point, 0, triangle));
    Peer::DrawInfo(*m_pDraw).m_bDrawSimpleSelection = false;
    EXPECT_TRUE(Pick::KeepPickResult(*m_pDraw, check, 10008, section.id, m_at.polyElem, 0, point, 0, triangle));
    // Not nearer: not kept, not heard.
    EXPECT_FALSE(Pick::KeepPickResult(*m_pDraw, check, 10008, section.id, m_at.polyElem, 0, point, 0, triangle));
    EXPECT_EQ(drawer->sectionsHeard, (std::vector<uint64_t>{0, triangle, 1, 1, 0, triangle, 0, 0}));
    Peer::DrawInfo(*m_pDraw).m_mapSimplePickResult.clear();
  }
}

}  // namespace
}  // namespace ulv

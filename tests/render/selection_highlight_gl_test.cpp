// The selection highlight drawn into a real context and read back: fill,
// line and box colours, the tiny cross, the stipple through an occluder,
// colour sets, section planes, the unstyled and pulse passes, selection
// boxes and the highlight hook. The window is 256 x 256 pixels of one world
// unit each (x right, y up, the eye looking down -z); the glows are drawn
// with alpha 0 unless a test says otherwise, so only the passes that a test
// watches change pixels.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/data_space.h"
#include "document/model_status.h"
#include "document/open_model_option.h"
#include "document/selection_manager.h"
#include "document/view.h"
#include "document/view_status.h"
#include "outofcore/disp_data_object.h"
#include "render/auto_restore.h"
#include "render/selection_highlight.h"
#include "render/string_bitmap.h"
#include "storage/file_version_info.h"
#include "tests/render/open_gl_draw_peer.h"
#include "tests/render/open_gl_draw_pick_peer.h"
#include "tests/render/open_gl_status_peer.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/hook_doubles.h"
#include "tests/support/sample_model.h"
#include "tests/support/temp_dir.h"

namespace ulv {
namespace {

using Peer = UlvOpenGLDrawTestPeer;
using Pick = UlvOpenGLDrawPickTestPeer;

constexpr uint32_t kBlack = test::PackRgba(0, 0, 0, 255);
constexpr uint32_t kWhite = test::PackRgba(255, 255, 255, 255);
constexpr uint32_t kRed = test::PackRgba(255, 0, 0, 255);
constexpr uint32_t kGreen = test::PackRgba(0, 255, 0, 255);
constexpr uint32_t kBlue = test::PackRgba(0, 0, 255, 255);
constexpr uint32_t kYellow = test::PackRgba(255, 255, 0, 255);
constexpr uint32_t kMagenta = test::PackRgba(255, 0, 255, 255);

// Within 12 of each of red, green and blue.
bool Near(uint32_t got, uint32_t want) {
  for (int shift = 8; shift <= 24; shift += 8) {
    const int a = static_cast<int>((got >> shift) & 0xFF);
    const int b = static_cast<int>((want >> shift) & 0xFF);
    if (a - b > 12 || b - a > 12) return false;
  }
  return true;
}
#define EXPECT_PIXEL(x, y, want)                                                                            \
  do {                                                                                                      \
    const uint32_t got_ = test::ReadPixel(x, y);                                                            \
    EXPECT_TRUE(Near(got_, want)) << "pixel (" << (x) << ", " << (y) << ") is " << std::hex << got_          \
                                  << ", not " << (want);                                                   \
  } while (0)

// Records, in the drawer's model units.
st_SelectedFaceEdge FaceRecord(float x0, float y0, float x1, float y1, float z, uint32_t shapeFlags = 0) {
  UlvFaceDispPolygon face;
  face.vertexNum = 4;
  face.triangleNum = 2;
  face.coords = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
  face.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  face.indices = {0, 1, 2, 0, 2, 3};
  st_SelectedFaceEdge r;
  UlvSetSelectedFace(r, EFixedMatrix4(), face, shapeFlags, 0, nullptr);
  return r;
}
st_SelectedFaceEdge EdgeRecord(float x0, float y0, float x1, float y1, float z, uint32_t style = 0) {
  UlvEdgeDispLine line;
  line.vertexNum = 2;
  line.coords = {x0, y0, z, x1, y1, z};
  st_SelectedFaceEdge r;
  UlvSetSelectedLine(r, EFixedMatrix4(), line, style, nullptr);
  return r;
}

UlvColorF Rgb(uint32_t packed, float alpha = 1.0f) {
  return {static_cast<float>(packed >> 24) / 255, static_cast<float>((packed >> 16) & 0xFF) / 255,
          static_cast<float>((packed >> 8) & 0xFF) / 255, alpha};
}
// Fill green, face borders red, edges blue, boxes yellow; glows invisible.
DrawColorRecord TestColors(uint32_t edge = kBlue) {
  DrawColorRecord set;
  set.m_uHighlightFaceColor = kGreen;
  set.m_HighlightFaceBorderColor = Rgb(kRed);
  set.m_HighlightEdgeColor = Rgb(edge);
  set.m_HighlightMMBoxColor = Rgb(kYellow);
  set.m_HighlightFaceBorderBlurColor = Rgb(kRed, 0);
  set.m_HighlightEdgeBlurColor = Rgb(edge, 0);
  set.m_HighlightMMBoxBlurColor = Rgb(kYellow, 0);
  return set;
}

class HighlightGlTest : public test::GlFixture {
 protected:
  void SetUp() override {
    test::GlFixture::SetUp();
    Prepare(*m_pDraw, &m_view);
  }
  // A frame of view's drawer as the model pass finds it, in window units.
  static void Prepare(UlvOpenGLDraw& drawer, UlvViewInterface* view) {
    glViewport(0, 0, kWidth, kHeight);
    Peer::Status(drawer).FrameInitialize(view);
    UlvDrawInfo& info = Peer::DrawInfo(drawer);
    info.FrameInitialize(view);
    info.m_Viewport = CRect(0, 0, kWidth, kHeight);
    info.m_Settings.m_vDrawColorRecord = {TestColors()};
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The fill shows its material colour as it is.
    const float ambient[4] = {1, 1, 1, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // A white quad at z (nearer for a larger z) over [x0, x1] x [y0, y1].
  static void Occluder(float x0, float y0, float x1, float y1, float z) {
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
    glEnd();
    glPopAttrib();
  }
  bool Draw(UlvDrawInfo::HighlightList& records, bool pulse = false, float alpha = 1.0f) {
    return Pick::DrawSelected(*m_pDraw, 1.0f, records, pulse, alpha);
  }
  UlvDrawInfo& Info() { return Peer::DrawInfo(*m_pDraw); }

  test::TestHostView m_view;
  std::unique_ptr<UlvOpenGLDraw> m_pDraw = std::make_unique<UlvOpenGLDraw>(&m_view);
};

TEST_F(HighlightGlTest, FillBorderEdgeAndBoxColours) {
  UlvDrawInfo::HighlightList records;
  records.push_back(FaceRecord(100.5f, 100.5f, 150.5f, 150.5f, 0));
  // Shape flags 1: no fill, every triangle edge (the diagonal too).
  records.push_back(FaceRecord(160.5f, 160.5f, 210.5f, 210.5f, 0, 1));
  // Shape flags 2: nothing at all.
  records.push_back(FaceRecord(160.5f, 20.5f, 210.5f, 70.5f, 0, 2));
  records.push_back(EdgeRecord(20.5f, 230.5f, 230.5f, 230.5f, 0));
  const float box[6] = {20.5f, 20.5f, -1, 60.5f, 60.5f, 1};
  Pick::AddMMBoxImpl(*m_pDraw, UlvMMBox(box), records);
  ASSERT_TRUE(Draw(records));

  auto face = records.begin();
  EXPECT_EQ(face->m_vBorder, (std::vector<uint32_t>{0, 1, 0, 3, 1, 2, 2, 3}));
  EXPECT_EQ(std::next(face)->m_vBorder, (std::vector<uint32_t>{0, 1, 0, 2, 0, 3, 1, 2, 2, 3}));
  EXPECT_PIXEL(125, 125, kGreen);    // fill
  EXPECT_PIXEL(100, 125, kRed);      // border
  EXPECT_PIXEL(125, 150, kRed);
  EXPECT_PIXEL(185, 185, kRed);      // the diagonal of the shape-flagged face
  EXPECT_PIXEL(200, 170, kBlack);    // and no fill
  EXPECT_PIXEL(160, 45, kBlack);
  EXPECT_PIXEL(185, 45, kBlack);
  EXPECT_PIXEL(125, 230, kBlue);     // edge
  EXPECT_PIXEL(20, 40, kYellow);     // box
  EXPECT_PIXEL(40, 60, kYellow);
  EXPECT_PIXEL(40, 40, kBlack);
  EXPECT_PIXEL(5, 5, kBlack);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Every state it changed is back.
  EXPECT_TRUE(test::GlEnabled(GL_LIGHTING));
  EXPECT_TRUE(test::GlEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(test::GlEnabled(GL_LINE_SMOOTH));
  EXPECT_FALSE(test::GlEnabled(GL_LINE_STIPPLE));
  EXPECT_FALSE(test::GlEnabled(GL_POLYGON_STIPPLE));
  EXPECT_FALSE(test::GlEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(test::GlEnabled(GL_NORMAL_ARRAY));
  EXPECT_EQ(test::GlInt(GL_DEPTH_FUNC), GL_LESS);
  EXPECT_EQ(test::GlInt(GL_DEPTH_WRITEMASK), GL_TRUE);
  float width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 1.0f);
}

// A face under five pixels becomes a ten-pixel cross drawn over whatever is
// nearer; at five pixels it is drawn as a face (behind the occluder).
TEST_F(HighlightGlTest, TinyFaceDrawsItsCrossOverEverything) {
  Occluder(80, 80, 180, 180, 1);
  UlvDrawInfo::HighlightList records;
  records.push_back(FaceRecord(100.5f, 100.5f, 104.5f, 104.5f, 0));  // 4 pixels
  records.push_back(FaceRecord(150.5f, 150.5f, 155.5f, 155.5f, 0));  // 5 pixels
  ASSERT_TRUE(Draw(records));
  EXPECT_TRUE(records.front().m_bTiny);
  EXPECT_FALSE(records.back().m_bTiny);
  // Arms from 97.5 to 107.5 through the centre (102.5, 102.5).
  for (int x : {99, 102, 106}) EXPECT_PIXEL(x, 102, kRed);
  for (int y : {99, 106}) EXPECT_PIXEL(102, y, kRed);
  EXPECT_PIXEL(95, 102, kWhite);
  // The larger face: no cross beyond its box, its fill hidden.
  EXPECT_PIXEL(147, 153, kWhite);
  EXPECT_PIXEL(153, 153, kWhite);
}

// Hidden parts show through as stippled lines: 0x00FF, eight pixels on and
// eight off from the first point.
TEST_F(HighlightGlTest, HiddenEdgeShowsTheStipplePeriod) {
  Occluder(0, 220, 256, 240, 1);
  UlvDrawInfo::HighlightList records;
  records.push_back(EdgeRecord(20.5f, 230.5f, 230.5f, 230.5f, 0));
  ASSERT_TRUE(Draw(records));
  for (int k = 0; k < 4; ++k) {
    EXPECT_PIXEL(24 + 16 * k, 230, kBlue);
    EXPECT_PIXEL(32 + 16 * k, 230, kWhite);
  }
}

TEST_F(HighlightGlTest, StylesPickTheirColourSetAndPastTheSetsSetZero) {
  Info().m_Settings.m_vDrawColorRecord = {TestColors(kRed), TestColors(kGreen), TestColors(kBlue)};
  UlvDrawInfo::HighlightList records;
  records.push_back(EdgeRecord(20.5f, 50.5f, 230.5f, 50.5f, 0, 1));
  records.push_back(EdgeRecord(20.5f, 100.5f, 230.5f, 100.5f, 0, 2));
  records.push_back(EdgeRecord(20.5f, 150.5f, 230.5f, 150.5f, 0, 7));
  ASSERT_TRUE(Draw(records));
  EXPECT_PIXEL(125, 50, kGreen);
  EXPECT_PIXEL(125, 100, kBlue);
  EXPECT_PIXEL(125, 150, kRed);
}

// A section plane keeps x up to 128; a record that asks for the planes off
// is drawn whole, and the planes are on again afterwards.
TEST_F(HighlightGlTest, ClipPlanesOffRecordsAreDrawnWhole) {
  UlvOpenGLStatus& status = Peer::Status(*m_pDraw);
  status.SetClipPlane(0, st_SectionInfo{true, ECoord3(128, 0, 0), EVector3(1, 0, 0), CString()});
  status.EnableClipPlane(true);
  UlvDrawInfo::HighlightList records;
  records.push_back(EdgeRecord(20.5f, 100.5f, 230.5f, 100.5f, 0));
  records.push_back(EdgeRecord(20.5f, 150.5f, 230.5f, 150.5f, 0));
  records.back().m_bClipPlanesOff = true;
  ASSERT_TRUE(Draw(records));
  EXPECT_PIXEL(60, 100, kBlue);
  EXPECT_PIXEL(200, 100, kBlack);
  EXPECT_PIXEL(200, 150, kBlue);
  EXPECT_TRUE(test::GlEnabled(GL_CLIP_PLANE0));
}

// A record's strings in the edge colour: a bitmap label at its position
// (its lower-left corner there) and a poly string's display lists under the
// entry's placement.
TEST_F(HighlightGlTest, StringsOfARecord) {
  UlvDrawInfo::HighlightList records;
  st_SelectedFaceEdge& r = records.emplace_back();
  UlvStringBitmap* label = m_pDraw->CreateStringBitmap({CString("HH")}, 16);
  ASSERT_NE(label, nullptr);
  st_SelectedFaceEdge::ScreenString text;
  text.m_pBitmap = label;
  text.m_iWidth = label->m_iPaddedWidth;
  text.m_iHeight = label->m_iHeight;
  text.m_afPosition[0] = 40;
  text.m_afPosition[1] = 40;
  r.m_vScreenString.push_back(text);
  // A display list of one segment from (0, 0) to (1, 0), placed by a
  // translation to (100, 200), the identity, a translation by (5, 0, 0)
  // and a scale of 50: from (105, 200) to (155, 200) before the pixel
  // centres' half.
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glBegin(GL_LINES);
  glVertex3f(0.01f, 0.01f, 0);
  glVertex3f(1.01f, 0.01f, 0);
  glEnd();
  glEndList();
  const float placement[23] = {100, 200, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5, 0, 0, 50};
  st_SelectedFaceEdge::PolyString glyphs;
  glyphs.m_vDispList = {list};
  glyphs.m_vPlacement.resize(sizeof placement);
  std::memcpy(glyphs.m_vPlacement.data(), placement, sizeof placement);
  r.m_vPolyString.push_back(glyphs);
  ASSERT_TRUE(Draw(records));

  int blue = 0;
  for (int y = 40; y < 40 + label->m_iHeight; ++y) {
    for (int x = 40; x < 40 + label->m_iTextWidth; ++x) blue += Near(test::ReadPixel(x, y), kBlue) ? 1 : 0;
  }
  EXPECT_GT(blue, 20);
  EXPECT_PIXEL(38, 38, kBlack);
  EXPECT_PIXEL(130, 200, kBlue);
  EXPECT_PIXEL(100, 200, kBlack);
  EXPECT_PIXEL(160, 200, kBlack);
  glDeleteLists(list, 1);
  UlvOpenGLDraw::ClearStringCache();
}

// The host's unstyled records: only the hidden-part pass, in their own
// colour, one pixel wide with the 0x2222 stipple (one pixel in four), and
// never in the pulse pass.
TEST_F(HighlightGlTest, UnstyledRecordsTakeTheirOwnColour) {
  Occluder(0, 140, 256, 160, 1);
  UlvDrawInfo::HighlightList records;
  records.push_back(EdgeRecord(20.5f, 150.5f, 230.5f, 150.5f, 0));
  records.back().m_bUnstyled = true;
  records.back().m_uOwnColor = kMagenta;
  ASSERT_TRUE(Draw(records, true, 1.0f));
  EXPECT_PIXEL(60, 150, kWhite);
  ASSERT_TRUE(Draw(records));
  // Smoothed, a fragment may spread over two pixels: the tint repeats every
  // four pixels and covers a quarter to a half of them.
  auto tinted = [](int x) {
    const uint32_t p = test::ReadPixel(x, 150);
    return (p >> 24) > 0xF0 && ((p >> 16) & 0xFF) < 0xE0 && ((p >> 8) & 0xFF) > 0xF0;
  };
  int count = 0;
  for (int x = 40; x < 72; ++x) {
    count += tinted(x) ? 1 : 0;
    EXPECT_EQ(tinted(x), tinted(x + 4)) << x;
  }
  EXPECT_GE(count, 8);
  EXPECT_LE(count, 16);
  EXPECT_PIXEL(60, 152, kWhite);
}

// The pulse pass draws the glow only: no fill, nothing on the line itself
// beyond what its moved copies cover; a derived drawer that does not
// obscure draws no glow.
class ClearDrawer : public UlvOpenGLDraw {
 public:
  using UlvOpenGLDraw::UlvOpenGLDraw;

 protected:
  bool IsObscureHighlight() override { return false; }
};

TEST_F(HighlightGlTest, PulsePassDrawsTheGlowOnly) {
  DrawColorRecord set = TestColors();
  set.m_HighlightFaceBorderBlurColor = Rgb(kRed, 1);
  Info().m_Settings.m_vDrawColorRecord = {set};
  UlvDrawInfo::HighlightList records;
  records.push_back(FaceRecord(100.5f, 100.5f, 150.5f, 150.5f, 0));
  ASSERT_TRUE(Draw(records, true, 0.5f));
  EXPECT_PIXEL(125, 125, kBlack);  // no fill
  // The copies lie up to 0.75 x the widest line (0.02 x 255 here) off the
  // border, at half the blur colour's alpha.
  const uint32_t glow = test::ReadPixel(125, 104);
  EXPECT_GT(glow >> 24, 0x40u);
  EXPECT_EQ((glow >> 16) & 0xFF, 0u);

  auto clear = std::make_unique<ClearDrawer>(&m_view);
  Prepare(*clear, &m_view);
  Peer::DrawInfo(*clear).m_Settings.m_vDrawColorRecord = {set};
  ASSERT_TRUE(Pick::DrawSelected(*clear, 1.0f, records, true, 0.5f));
  EXPECT_PIXEL(125, 104, kBlack);
}

// A draw object offered the list: one that stops without default draws
// nothing and answers for the drawer; one that goes on may take records
// off the list.
class HighlightHook : public test::NullDrawObject {
 public:
  enum Mode { kStop, kDropFirst };
  HighlightHook(Mode mode, bool result) : m_mode(mode), m_result(result) {}
  UlvDrawObject* CreateForView(UlvDrawObjectInfo&) override { return new HighlightHook(*this); }
  void OnDrawHighlight(UlvDrawObjectInfo& info, float, std::list<st_SelectedFaceEdge*>& records, bool,
                       float) override {
    if (m_mode == kDropFirst) {
      records.pop_front();
      return;
    }
    info.m_bContinue = false;
    info.m_bDoDefault = false;
    info.SetBoolResult(m_result);
  }

 private:
  Mode m_mode;
  bool m_result;
};

TEST_F(HighlightGlTest, HighlightHookTakesOver) {
  UlvDataSpace* space = UlvDataSpace::GetInstance();
  UlvDrawInfo::HighlightList records;
  records.push_back(EdgeRecord(20.5f, 100.5f, 230.5f, 100.5f, 0));
  records.push_back(EdgeRecord(20.5f, 150.5f, 230.5f, 150.5f, 0));
  struct Case {
    const char* name;
    HighlightHook::Mode mode;
    bool result;
    bool answer;
    uint32_t first, second;
  } const cases[] = {
      {"stop, answer false", HighlightHook::kStop, false, false, kBlack, kBlack},
      {"stop, answer true", HighlightHook::kStop, true, true, kBlack, kBlack},
      {"go on without the first", HighlightHook::kDropFirst, false, true, kBlack, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    space->SetDrawObject({new HighlightHook(c.mode, c.result)});
    test::TestHostView view;
    UlvOpenGLDraw drawer(&view);
    Prepare(drawer, &view);
    EXPECT_EQ(Pick::DrawSelected(drawer, 1.0f, records, false, 1.0f), c.answer);
    EXPECT_PIXEL(125, 100, c.first);
    EXPECT_PIXEL(125, 150, c.second);
  }
  space->SetDrawObject({});
}

// Whole instances selected: the twelve edges of their box; once a face of
// the instance is selected, the face instead.
TEST_F(HighlightGlTest, SelectionBoxUntilAnElementIsSelected) {
  UlvFileVersionInfo::SetProductId(0);
  UlvFileVersionInfo::SetReleaseVersion(1);
  UlvFileVersionInfo::SetReleaseVersionCheckFunc(nullptr);
  test::TempDir dir;
  const CString path(dir.File("sample.ulv").c_str());
  test::SampleModelPositions at;
  std::string error;
  ASSERT_TRUE(test::WriteSampleModel(path, &at, &error)) << error;
  UlvDataSpace* space = UlvDataSpace::GetInstance();
  {
    UlvView view(nullptr, false);
    UlvModelStatus* model = nullptr;
    ASSERT_EQ(space->OpenModel(path, {view.GetViewStatus()}, UlvOpenModelOption(), &model), 0);
    UlvOpenGLDraw& drawer = *view.GetOpenGLDraw();
    Prepare(drawer, &view);
    UlvDrawInfo& info = Peer::DrawInfo(drawer);
    info.m_pModel = model;
    // The first cube, [0, 1]^3, at (64.5..128.5, 64.5..128.5) in the
    // window: its edges on pixel centres.
    glTranslatef(0.5f, 0.5f, 0);
    glScalef(64, 64, 1);
    glTranslatef(1, 1, 0);
    UlvSelectionManager& selections = *view.GetSelectionManager();
    UlvSelectionBase node;
    node.m_pModel = model;
    node.m_uKind = 10006;
    node.m_u64Id = 2;  // the first cube's tree node
    ASSERT_NE(selections.CreateSelection(node), nullptr);

    UlvDrawInfo::HighlightList records;
    Pick::AddMMBox(drawer, records, false);
    EXPECT_TRUE(records.empty());
    Pick::AddMMBox(drawer, records, true);
    ASSERT_EQ(records.size(), 12u);
    ASSERT_TRUE(Pick::DrawSelected(drawer, 1.0f / 64, records, false, 1.0f));
    EXPECT_PIXEL(64, 96, kYellow);
    EXPECT_PIXEL(96, 128, kYellow);
    EXPECT_PIXEL(96, 96, kBlack);

    // A face of that cube: no box, the face's record drawn instead.
    UlvSelectionBase face;
    face.m_pModel = model;
    face.m_PathInfo = {1, 0};
    face.m_u64BlockPosition = at.instance;
    face.m_uKind = 10001;
    face.m_u64Id = test::kSampleFirstFaceId;
    ASSERT_NE(selections.CreateSelection(face), nullptr);
    records.clear();
    Pick::AddMMBox(drawer, records, true);
    EXPECT_TRUE(records.empty());
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    records.push_back(FaceRecord(0, 0, 1, 1, 1));
    ASSERT_TRUE(Pick::DrawSelected(drawer, 1.0f / 64, records, false, 1.0f));
    EXPECT_PIXEL(96, 96, kGreen);
    EXPECT_PIXEL(64, 96, kRed);
    space->CloseAllModel();
  }
}

}  // namespace
}  // namespace ulv

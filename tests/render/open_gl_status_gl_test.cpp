// The state cache against a real GL context: what its setters and
// initialisers leave in GL, read back with glGet and as pixels.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "document/data_space.h"
#include "render/open_gl_status.h"
#include "tests/render/open_gl_status_peer.h"
#include "tests/support/gl_fixture.h"

namespace ulv {
namespace {

using Peer = UlvOpenGLStatusTestPeer;
using test::GlEnabled;
using test::GlFloat4;
using test::GlInt;
using test::GlMaterial4;

// Each test gets its own cache object, while the settings it reads through UlvDataSpace are
// global. FrameInitialize has to run before a test relies on known GL state, and anything it
// resets has to be set after it.
class OpenGLStatusGlTest : public test::GlFixture {
 protected:
  // A frame started the way the drawer starts one, then lighting off so a
  // quad shows the current colour.
  void StartFrame() {
    // The null view makes the frame take its settings from UlvDataSpace. This must come before
    // glClear, which obeys the colour and depth write masks that the frame start turns back on.
    m_status.FrameInitialize(nullptr);
    // Going through the cache rather than calling glDisable keeps its lighting flag in step with
    // GL.
    Peer::EnableLight(m_status, false);
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    // The frame's depth function is GL_LESS and the test quads share one depth, so without
    // clearing depth a quad would be rejected wherever an earlier one was drawn. The zeroed
    // stencil gives the stencil test its unmarked pixels.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }

  // A quad from (x0, y0) to (x1, y1) in normalised device coordinates under
  // identity matrices.
  static void DrawQuad(float x0, float y0, float x1, float y1) {
    // With x0 < x1 and y0 < y1 the corners run counter-clockwise, which is front-facing under the
    // frame's GL_CCW. glVertex2f puts z at 0, so all quads have equal depth and a second one fails
    // GL_LESS over pixels the first has written.
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
  }

  // The tolerance absorbs float rounding in scaled colours yet stays far below the smallest
  // differences tested, such as 0.0015 against 0.0009.
  static void ExpectNear4(const std::array<float, 4>& got, const std::array<float, 4>& want) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << "component " << i;
  }

  UlvOpenGLStatus m_status;
};

TEST_F(OpenGLStatusGlTest, ColourLiftReachesGlWhileTheRequestIsKept) {
  // The first five members are the inputs and the last two are what GL must then report. The back
  // colour is listed apart because it is derived from the colour already lifted, not from the one
  // asked for.
  struct Case {
    const char* name;
    bool simpleMode;
    bool bothSidesSame;
    bool useBackColor;
    std::array<float, 4> asked;
    bool highlight;
    std::array<float, 4> sent;  // colour and front material
    std::array<float, 4> back;
  };
  // In simple mode 0.005 is added to each channel of a near-black colour: 0.003 becomes 0.008, but
  // a red of 0.005 is already too bright to be lifted. Highlighting moves each channel a quarter
  // of the way to 1, so 0.2 becomes 0.2 + 0.25 * 0.8 = 0.4, and an alpha of 0.5 becomes 0.75 while
  // 0.9 stays. The back is 0.3 times the result with alpha unchanged, so 0.4 gives 0.12, unless
  // both sides are the same or the back colour is off.
  const Case cases[] = {
      {"black in simple mode", true, false, true, {0, 0, 0, 1}, false, {0.005f, 0.005f, 0.005f, 1}, {0.0015f, 0.0015f, 0.0015f, 1}},
      {"near black in simple mode", true, false, true, {0.003f, 0.003f, 0.003f, 0.5f}, false, {0.008f, 0.008f, 0.008f, 0.5f}, {0.0024f, 0.0024f, 0.0024f, 0.5f}},
      {"dark but not near black", true, false, true, {0.005f, 0.003f, 0.003f, 1}, false, {0.005f, 0.003f, 0.003f, 1}, {0.0015f, 0.0009f, 0.0009f, 1}},
      {"black outside simple mode", false, false, true, {0, 0, 0, 1}, false, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {"highlighted", false, false, true, {0.2f, 0.4f, 1.0f, 0.5f}, true, {0.4f, 0.55f, 1.0f, 0.75f}, {0.12f, 0.165f, 0.3f, 0.75f}},
      {"highlighted keeps a higher alpha", false, false, true, {0, 0, 0, 0.9f}, true, {0.25f, 0.25f, 0.25f, 0.9f}, {0.075f, 0.075f, 0.075f, 0.9f}},
      {"back colour", false, false, true, {1, 0, 0, 1}, false, {1, 0, 0, 1}, {0.3f, 0, 0, 1}},
      {"both sides the same", false, true, true, {1, 0, 0, 1}, false, {1, 0, 0, 1}, {1, 0, 0, 1}},
      {"back colour off", false, false, false, {0, 1, 0, 0.5f}, false, {0, 1, 0, 0.5f}, {0, 1, 0, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings have to be in the data space before FrameInitialize, because the cache works
    // from the copies it takes there.
    UlvDataSpace::GetStatus().SetSimpleMode(c.simpleMode ? 1 : 0);
    UlvDataSpace::GetDrawStatus().m_bBothSideSameColorMode = c.bothSidesSame;
    m_status.FrameInitialize(nullptr);
    // This has to follow FrameInitialize, which turns the back colour on again.
    Peer::SetUseBackColor(m_status, c.useBackColor);
    const auto [r, g, b, a] = c.asked;
    // Current colour and material colour are cached separately, so both setters are called and
    // both getters checked below.
    m_status.SetColor(r, g, b, a, c.highlight);
    m_status.SetMaterialColor(r, g, b, a, c.highlight);
    ExpectNear4(GlFloat4(GL_CURRENT_COLOR), c.sent);
    ExpectNear4(GlMaterial4(GL_FRONT, GL_DIFFUSE), c.sent);
    ExpectNear4(GlMaterial4(GL_FRONT, GL_AMBIENT), c.sent);
    ExpectNear4(GlMaterial4(GL_BACK, GL_DIFFUSE), c.back);

    float got[4];
    // Starting from the opposite value means a getter that leaves the flag untouched fails the
    // check.
    bool highlight = !c.highlight;
    m_status.GetLastColor(got[0], got[1], got[2], got[3], highlight);
    // Exact equality is right here: the getter returns the floats as they were asked for, before
    // any lift, highlight or dimming. The outer parentheses keep the commas in the braces from
    // splitting the macro's arguments.
    EXPECT_EQ((std::array<float, 4>{got[0], got[1], got[2], got[3]}), c.asked);
    EXPECT_EQ(highlight, c.highlight);
    // The flag is inverted again because the first getter has just overwritten it.
    highlight = !c.highlight;
    m_status.GetLastMaterialColor(got[0], got[1], got[2], got[3], highlight);
    EXPECT_EQ((std::array<float, 4>{got[0], got[1], got[2], got[3]}), c.asked);
    EXPECT_EQ(highlight, c.highlight);
  }
}

TEST_F(OpenGLStatusGlTest, ColourOverloads) {
  m_status.FrameInitialize(nullptr);
  // This is 1/255, the step of one byte in a channel, so 128 * byte is about 0.502.
  const float byte = 0.003921569f;

  // Packed colours hold red in the highest byte and alpha in the lowest: FF, 80, 00, C0 give 255,
  // 128, 0 and 192.
  m_status.SetColor(0xFF8000C0u, false);
  ExpectNear4(GlFloat4(GL_CURRENT_COLOR), {1, 128 * byte, 0, 192 * byte});
  m_status.SetColor(UlvColorF(0.1f, 0.2f, 0.3f, 0.8f), false);
  ExpectNear4(GlFloat4(GL_CURRENT_COLOR), {0.1f, 0.2f, 0.3f, 0.8f});
  // The separate float multiplies the colour's own alpha instead of replacing it: 0.8 * 0.5 = 0.4.
  m_status.SetColor(UlvColorF(0.1f, 0.2f, 0.3f, 0.8f), 0.5f, false);
  ExpectNear4(GlFloat4(GL_CURRENT_COLOR), {0.1f, 0.2f, 0.3f, 0.4f});
  // This gives the same result as the highlighted case of the table above, so the UlvColorF
  // overload applies the same lift.
  m_status.SetColor(UlvColorF(0.2f, 0.4f, 1.0f, 0.5f), true);
  ExpectNear4(GlFloat4(GL_CURRENT_COLOR), {0.4f, 0.55f, 1.0f, 0.75f});

  // Without a third argument the alpha comes from the packed value's low byte, 0x40 = 64.
  m_status.SetMaterialColor(0x00FF0040u, false);
  ExpectNear4(GlMaterial4(GL_FRONT, GL_DIFFUSE), {0, 1, 0, 64 * byte});
  // A separate alpha, clamped to 255.
  m_status.SetMaterialColor(0x00FF0040u, false, 300);
  ExpectNear4(GlMaterial4(GL_FRONT, GL_DIFFUSE), {0, 1, 0, 1});
  // The back dimming scales only the colour channels, so green drops to 0.3 while the clamped
  // alpha stays 1.
  ExpectNear4(GlMaterial4(GL_BACK, GL_DIFFUSE), {0, 0.3f, 0, 1});
  // An integer alpha replaces the packed one, unlike the float of SetColor above: the result is
  // 128/255, with no trace of 0x40.
  m_status.SetMaterialColor(0x00FF0040u, false, 128);
  ExpectNear4(GlMaterial4(GL_FRONT, GL_DIFFUSE), {0, 1, 0, 128 * byte});
  m_status.SetMaterialColor(UlvColorF(0.5f, 0.5f, 0.5f, 1), false);
  ExpectNear4(GlMaterial4(GL_BACK, GL_DIFFUSE), {0.15f, 0.15f, 0.15f, 1});
}

// Row bytes of each type's 4 x 4 cell; the mask repeats them across 32 x 32.
struct StippleCase {
  // Row 0 is the bottom row, as glPolygonStipple and window coordinates both count upwards, and
  // the highest bit of a byte is its leftmost pixel. Each byte holds the four-pixel cell twice.
  uint32_t type;
  std::array<uint8_t, 4> rows;
};
// 0x88 lights one pixel in four, and so does 0x22 two rows up and two columns over. With the empty
// rows between them that is 2 of 16 pixels, or 12.5 %.
constexpr uint8_t kStipple125[4] = {0x88, 0x00, 0x22, 0x00};
// Counting lit pixels in the 4 x 4 cell gives the coverage of each type: 999 lights all 16, 998
// lights 15, 875 lights 14 (87.5 %), 625 lights 10, 375 lights 2 + 1 + 2 + 1 = 6, 2 lights a
// single one and 1 lights none.
const StippleCase kStippleCases[] = {
    {999, {0xFF, 0xFF, 0xFF, 0xFF}}, {998, {0xBB, 0xFF, 0xFF, 0xFF}}, {875, {0xBB, 0xFF, 0xEE, 0xFF}},
    {75, {0xAA, 0xFF, 0xAA, 0xFF}},  {625, {0xAA, 0x77, 0xAA, 0xDD}}, {50, {0xAA, 0x55, 0xAA, 0x55}},
    {375, {0xAA, 0x44, 0xAA, 0x11}}, {25, {0xAA, 0x00, 0xAA, 0x00}},  {125, {0x88, 0x00, 0x22, 0x00}},
    {2, {0x88, 0x00, 0x00, 0x00}},   {1, {0x00, 0x00, 0x00, 0x00}},
    // Unlisted types draw 12.5 %.
    {7, {kStipple125[0], kStipple125[1], kStipple125[2], kStipple125[3]}},
    {0, {kStipple125[0], kStipple125[1], kStipple125[2], kStipple125[3]}},
    {10001, {kStipple125[0], kStipple125[1], kStipple125[2], kStipple125[3]}},
};

TEST_F(OpenGLStatusGlTest, EveryStippleTypeDrawsItsMask) {
  constexpr int kSize = 64;  // two tiles each way
  for (const StippleCase& c : kStippleCases) {
    SCOPED_TRACE(c.type);
    // A fresh frame for each type clears the depth left by the previous quad, which would
    // otherwise reject this one and leave the old pattern standing.
    StartFrame();
    // Opaque white makes the red channel exactly 255 where the mask lets a pixel through, even
    // with the frame's blending on. The cleared background gives 0 elsewhere.
    m_status.SetColor(1, 1, 1, 1, false);
    Peer::SetPolygonStippleType(m_status, c.type);
    Peer::EnablePolygonStipple(m_status, true);
    // The type is kept as given even when it is unlisted: 7 draws the 12.5 % mask but still reads
    // back as 7.
    EXPECT_EQ(Peer::PolygonStippleType(m_status), c.type);
    DrawQuad(-1, -1, 1, 1);
    const std::vector<uint8_t> pixels = test::ReadPixelsRgba(0, 0, kSize, kSize);
    int wrong = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // The mask is anchored to window coordinates, so a pixel's position picks its bit
        // directly. For row byte 0x88, x = 0 shifts by 7 and x = 4 by 3, both giving 1, while x =
        // 1 shifts by 6 and gives 0.
        const bool on = (c.rows[y % 4] >> (7 - x % 8)) & 1;
        const uint8_t red = pixels[(static_cast<size_t>(y) * kSize + x) * 4];
        // Counting mismatches turns a wrong mask into one failure per type instead of as many as
        // 4096.
        if (red != (on ? 255 : 0)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(OpenGLStatusGlTest, CurrentStippleTypeStandsForTheMainType) {
  // The main type must be set before the frame starts, since the frame copies it.
  UlvDataSpace::GetDrawStatus().m_iMainStippleType = 50;
  m_status.FrameInitialize(nullptr);
  // The reset itself loads the main type's mask.
  EXPECT_EQ(test::GlPolygonStipple()[0], 0xAA);
  // A mask row is 32 pixels or four bytes wide, so byte 4 begins the second row.
  EXPECT_EQ(test::GlPolygonStipple()[4], 0x55);
  // Loading the solid mask first proves that the next call really sends the main type's mask,
  // since the one left by the reset would pass the check on its own.
  Peer::SetPolygonStippleType(m_status, 999);
  Peer::SetPolygonStippleType(m_status, UlvOpenGLStatus::s_iCurrnetStippleType);
  // The cache stores the placeholder 10000 itself and not the 50 it stands for, so a reader of the
  // type has to allow for it.
  EXPECT_EQ(Peer::PolygonStippleType(m_status), 10000u);
  const std::vector<GLubyte> mask = test::GlPolygonStipple();
  // i / 4 is the row number: even rows hold 0xAA and odd rows 0x55. The assertion stops at the
  // first wrong byte.
  for (size_t i = 0; i < mask.size(); ++i) ASSERT_EQ(mask[i], (i / 4) % 2 == 0 ? 0xAA : 0x55) << "byte " << i;
}

TEST_F(OpenGLStatusGlTest, SectionPlaneCutsTheNormalsSide) {
  StartFrame();
  st_SectionInfo section;
  section.m_bEnable = true;
  section.m_Point.SetComponents(0.5, 0.0, 0.0);
  // A length of 2 shows up in the equation below, which proves that the normal is passed on
  // unscaled.
  section.m_Normal.SetComponents(2.0, 0.0, 0.0);  // not of unit length
  m_status.SetClipPlane(3, section);
  // Nothing reaches GL until the planes are applied.
  EXPECT_FALSE(GlEnabled(GL_CLIP_PLANE3));
  // This sends the stored planes to GL and enables those whose section is enabled, so plane 3
  // comes on and plane 0 stays off.
  m_status.EnableClipPlane(true);
  EXPECT_TRUE(GlEnabled(GL_CLIP_PLANE3));
  EXPECT_FALSE(GlEnabled(GL_CLIP_PLANE0));
  double equation[4];
  glGetClipPlane(GL_CLIP_PLANE3, equation);
  // GL keeps points where the equation is not negative. The negated normal gives -2, and normal
  // times point gives 2 * 0.5 = 1, so -2x + 1 >= 0 keeps x <= 0.5 and cuts the side the normal
  // points to. GL returns planes in eye coordinates, which equal the input under the identity
  // modelview matrix.
  EXPECT_EQ(equation[0], -2.0);
  EXPECT_EQ(equation[3], 1.0);

  m_status.SetColor(1, 1, 1, 1, false);
  DrawQuad(-1, -1, 1, 1);
  // x = 0.5 in device coordinates is pixel column 192.
  EXPECT_EQ(test::ReadPixel(100, 128), test::PackRgba(255, 255, 255, 255));
  // Columns 190 and 194 lie just either side of the cut, which pins its position while leaving a
  // small margin for rasterisation at the edge.
  EXPECT_EQ(test::ReadPixel(190, 128), test::PackRgba(255, 255, 255, 255));
  EXPECT_EQ(test::ReadPixel(194, 128), 0u);
  EXPECT_EQ(test::ReadPixel(250, 10), 0u);

  // Switching clipping off keeps the section itself: the overall flag goes false, but the cache
  // still reports that a plane is enabled.
  m_status.EnableClipPlane(false);
  EXPECT_FALSE(m_status.IsEnableClipPlane());
  EXPECT_TRUE(m_status.IsAtLeastOneClipPlaneEnable());
  EXPECT_FALSE(GlEnabled(GL_CLIP_PLANE3));
  DrawQuad(-1, -1, 1, 1);
  // This pixel was clipped in the first draw, so its depth is still the cleared one and the second
  // quad passes GL_LESS. A pixel in the kept half would show nothing new.
  EXPECT_EQ(test::ReadPixel(250, 10), test::PackRgba(255, 255, 255, 255));
}

TEST_F(OpenGLStatusGlTest, StencilModesMarkAndMask) {
  StartFrame();
  m_status.EnableStencilTest(true);
  EXPECT_TRUE(GlEnabled(GL_STENCIL_TEST));
  // Mode 1 marks the left half with 1 (drawn red); mode 0 then draws green
  // everywhere but there.
  m_status.SetStencilMode(1);
  m_status.SetColor(1, 0, 0, 1, false);
  DrawQuad(-1, -1, 0, 1);
  // Mode 0 passes where the low stencil bit differs from 1 and changes no stencil value, so the
  // mark from mode 1 stays and the cleared right half passes.
  m_status.SetStencilMode(0);
  m_status.SetColor(0, 1, 0, 1, false);
  DrawQuad(-1, -1, 1, 1);
  EXPECT_EQ(test::ReadPixel(60, 128), test::PackRgba(255, 0, 0, 255));
  EXPECT_EQ(test::ReadPixel(200, 128), test::PackRgba(0, 255, 0, 255));

  // Another mode is stored without a GL call.
  m_status.SetStencilMode(1);
  // After mode 1 GL holds GL_ALWAYS and GL_REPLACE. Mode 2 changes only the cached number, so from
  // here the cached mode no longer describes what GL does.
  m_status.SetStencilMode(2);
  EXPECT_EQ(Peer::StencilMode(m_status), 2);
  EXPECT_EQ(GlInt(GL_STENCIL_FUNC), GL_ALWAYS);
  EXPECT_EQ(GlInt(GL_STENCIL_PASS_DEPTH_PASS), GL_REPLACE);

  m_status.EnableStencilTest(false);
  EXPECT_FALSE(GlEnabled(GL_STENCIL_TEST));
  EXPECT_FALSE(Peer::StencilTest(m_status));
}

TEST_F(OpenGLStatusGlTest, CullFaceLockFreezesCullFaceAndDepthMask) {
  m_status.FrameInitialize(nullptr);
  // While the lock is on, the two setters below are dropped entirely: neither the cache nor GL
  // changes, so both keep the frame's defaults of depth writes on and culling off.
  Peer::EnableCullFaceTransparentProtect(m_status, true);
  Peer::SetDepthMask(m_status, false);
  Peer::EnableCullFace(m_status, true);
  EXPECT_TRUE(Peer::DepthMask(m_status));
  EXPECT_FALSE(Peer::CullFace(m_status));
  EXPECT_EQ(GlInt(GL_DEPTH_WRITEMASK), GL_TRUE);
  EXPECT_FALSE(GlEnabled(GL_CULL_FACE));
  // Both initialisers clear the lock first.
  m_status.ModelInitialize(nullptr);
  EXPECT_FALSE(Peer::CullFaceLock(m_status));
  // The same call that was ignored under the lock now reaches GL.
  Peer::EnableCullFace(m_status, true);
  EXPECT_TRUE(GlEnabled(GL_CULL_FACE));
}

// One item of the library defaults: how a test disturbs it behind the
// cache's back, what GL then reports, and what the cache holds.
struct ResetItem {
  const char* name;
  // These are plain function pointers, so the lambdas in the tables cannot capture anything. A
  // value that varies between runs can only go into the expected list.
  void (*scramble)();
  std::vector<double> (*gl)();
  // What the cache holds, compared with the first values expected; null
  // when nothing is cached.
  std::vector<double> (*cache)(UlvOpenGLStatus&);
  // GL's values must match this in number. The cache may supply fewer, which are compared with the
  // leading entries, as for the line stipple, whose repeat count has no cached counterpart.
  std::vector<double> expected;
};

std::vector<double> Doubles(const std::array<float, 4>& v) { return {v[0], v[1], v[2], v[3]}; }
// Flags become 1 or 0 so that they fit the same list of doubles as sizes, colours and enums.
std::vector<double> Enabled(GLenum cap) { return {GlEnabled(cap) ? 1.0 : 0.0}; }

std::vector<ResetItem> ResetItems(float specular) {
  const double s = specular;
  // Each scramble must leave a value other than the default, or a reset that skipped it would go
  // unnoticed. Screen mode has no GL side, so its scramble is empty, its GL reading is a constant
  // 0 and the test disturbs the cache directly. The black current colour holds only outside simple
  // mode, where nothing lifts it. Emission lists the four front values, then red and alpha of the
  // back, and only the first four are compared with the cache.
  return {
      {"matrix mode", [] { glMatrixMode(GL_TEXTURE); }, [] { return std::vector<double>{double(GlInt(GL_MATRIX_MODE))}; }, nullptr, {GL_MODELVIEW}},
      {"front face", [] { glFrontFace(GL_CW); }, [] { return std::vector<double>{double(GlInt(GL_FRONT_FACE))}; },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::FrontFace(st))}; }, {GL_CCW}},
      {"normalize", [] { glEnable(GL_NORMALIZE); }, [] { return Enabled(GL_NORMALIZE); },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::Normalize(st))}; }, {0}},
      {"colour mask", [] { glColorMask(0, 1, 0, 0); },
       [] {
         // GL keeps one write flag per channel but the cache keeps a single one, so the cache side
         // repeats it four times to line up with the expected list.
         GLboolean m[4];
         glGetBooleanv(GL_COLOR_WRITEMASK, m);
         return std::vector<double>{double(m[0]), double(m[1]), double(m[2]), double(m[3])};
       },
       [](UlvOpenGLStatus& st) { const double b = Peer::ColorMask(st); return std::vector<double>{b, b, b, b}; }, {1, 1, 1, 1}},
      {"back shininess", [] { glMaterialf(GL_BACK, GL_SHININESS, 77); }, [] { return std::vector<double>{GlMaterial4(GL_BACK, GL_SHININESS)[0]}; },
       nullptr, {10}},
      {"front shininess", [] { glMaterialf(GL_FRONT, GL_SHININESS, 77); }, [] { return std::vector<double>{GlMaterial4(GL_FRONT, GL_SHININESS)[0]}; }, nullptr, {29}},
      {"colour material", [] { glEnable(GL_COLOR_MATERIAL); }, [] { return Enabled(GL_COLOR_MATERIAL); },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::ColorMaterial(st))}; }, {0}},
      {"front specular", [] { const float v[4] = {0.1f, 0.2f, 0.3f, 0.4f}; glMaterialfv(GL_FRONT, GL_SPECULAR, v); },
       [] { return Doubles(GlMaterial4(GL_FRONT, GL_SPECULAR)); },
       [](UlvOpenGLStatus& st) { const float* v = Peer::Specular(st); return std::vector<double>{v[0], v[1], v[2], v[3]}; }, {s, s, s, 1}},
      {"back specular", [] { const float v[4] = {0.1f, 0.2f, 0.3f, 0.4f}; glMaterialfv(GL_BACK, GL_SPECULAR, v); },
       [] { return Doubles(GlMaterial4(GL_BACK, GL_SPECULAR)); }, nullptr, {s, s, s, 1}},
      {"emission", [] { const float v[4] = {0.1f, 0.2f, 0.3f, 0.4f}; glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, v); },
       [] { const auto f = GlMaterial4(GL_FRONT, GL_EMISSION), b = GlMaterial4(GL_BACK, GL_EMISSION); return std::vector<double>{f[0], f[1], f[2], f[3], b[0], b[3]}; },
       [](UlvOpenGLStatus& st) { const float* v = Peer::Emission(st); return std::vector<double>{v[0], v[1], v[2], v[3]}; }, {0, 0, 0, 1, 0, 1}},
      {"depth test", [] { glDisable(GL_DEPTH_TEST); }, [] { return Enabled(GL_DEPTH_TEST); },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::DepthTest(st))}; }, {1}},
      {"depth mask", [] { glDepthMask(GL_FALSE); }, [] { return std::vector<double>{double(GlInt(GL_DEPTH_WRITEMASK))}; },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::DepthMask(st))}; }, {1}},
      {"depth function", [] { glDepthFunc(GL_LEQUAL); }, [] { return std::vector<double>{double(GlInt(GL_DEPTH_FUNC))}; },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::DepthFunc(st))}; }, {GL_LESS}},
      {"lighting", [] { glDisable(GL_LIGHTING); }, [] { return Enabled(GL_LIGHTING); },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::Lighting(st))}; }, {1}},
      {"client arrays",
       [] { glEnableClientState(GL_VERTEX_ARRAY); glEnableClientState(GL_NORMAL_ARRAY); glEnableClientState(GL_COLOR_ARRAY); },
       [] { return std::vector<double>{Enabled(GL_VERTEX_ARRAY)[0], Enabled(GL_NORMAL_ARRAY)[0], Enabled(GL_COLOR_ARRAY)[0]}; },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::VertexArray(st)), double(Peer::NormalArray(st)), double(Peer::ColorArray(st))}; },
       {0, 0, 0}},
      {"blend", [] { glDisable(GL_BLEND); }, [] { return Enabled(GL_BLEND); },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::Blend(st))}; }, {1}},
      {"blend function", [] { glBlendFunc(GL_ONE, GL_ONE); },
       [] { return std::vector<double>{double(GlInt(GL_BLEND_SRC)), double(GlInt(GL_BLEND_DST))}; },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::BlendSource(st)), double(Peer::BlendDestination(st))}; },
       {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
      {"cull face", [] { glEnable(GL_CULL_FACE); }, [] { return Enabled(GL_CULL_FACE); },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::CullFace(st))}; }, {0}},
      {"smoothing", [] { glEnable(GL_POINT_SMOOTH); glEnable(GL_LINE_SMOOTH); glEnable(GL_POLYGON_SMOOTH); },
       [] { return std::vector<double>{Enabled(GL_POINT_SMOOTH)[0], Enabled(GL_LINE_SMOOTH)[0], Enabled(GL_POLYGON_SMOOTH)[0]}; },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::PointSmooth(st)), double(Peer::LineSmooth(st)), double(Peer::PolygonSmooth(st))}; },
       {0, 0, 0}},
      {"line stipple", [] { glEnable(GL_LINE_STIPPLE); glLineStipple(3, 0x0F0F); },
       [] { return std::vector<double>{Enabled(GL_LINE_STIPPLE)[0], double(GlInt(GL_LINE_STIPPLE_PATTERN)), double(GlInt(GL_LINE_STIPPLE_REPEAT))}; },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::LineStipple(st)), double(Peer::LineStipplePattern(st))}; },
       {0, 0xFFFF, 1}},
      {"polygon stipple", [] { glEnable(GL_POLYGON_STIPPLE); const GLubyte m[128] = {}; glPolygonStipple(m); },
       [] { const auto m = test::GlPolygonStipple(); return std::vector<double>{Enabled(GL_POLYGON_STIPPLE)[0], double(m[0]), double(m[8])}; },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::PolygonStipple(st))}; },
       {0, 0x88, 0x22}},
      {"point size and line width", [] { glPointSize(4); glLineWidth(3); },
       [] { return std::vector<double>{GlFloat4(GL_POINT_SIZE)[0], GlFloat4(GL_LINE_WIDTH)[0]}; },
       [](UlvOpenGLStatus& st) { return std::vector<double>{Peer::PointSize(st), Peer::LineWidth(st)}; }, {1, 1}},
      {"shade model", [] { glShadeModel(GL_FLAT); }, [] { return std::vector<double>{double(GlInt(GL_SHADE_MODEL))}; },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::ShadeModel(st))}; }, {GL_SMOOTH}},
      {"current colour", [] { glColor4f(0.5f, 0.6f, 0.7f, 0.8f); }, [] { return Doubles(GlFloat4(GL_CURRENT_COLOR)); },
       [](UlvOpenGLStatus& st) { float c[4]; bool h; st.GetLastColor(c[0], c[1], c[2], c[3], h); return std::vector<double>{c[0], c[1], c[2], c[3]}; },
       {0, 0, 0, 1}},
      {"material colour", [] { const float v[4] = {0.5f, 0.6f, 0.7f, 0.8f}; glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, v); },
       [] { const auto f = GlMaterial4(GL_FRONT, GL_DIFFUSE), b = GlMaterial4(GL_BACK, GL_AMBIENT); return std::vector<double>{f[0], f[1], f[3], b[0], b[3]}; },
       [](UlvOpenGLStatus& st) { float c[4]; bool h; st.GetLastMaterialColor(c[0], c[1], c[2], c[3], h); return std::vector<double>{c[0], c[1], c[3]}; },
       {0, 0, 1, 0, 1}},
      {"stencil test", [] { glEnable(GL_STENCIL_TEST); }, [] { return Enabled(GL_STENCIL_TEST); },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::StencilTest(st))}; }, {0}},
      {"stencil mode", [] { glStencilFunc(GL_ALWAYS, 0, 0xFF); glStencilOp(GL_ZERO, GL_INCR, GL_INVERT); },
       [] { return std::vector<double>{double(GlInt(GL_STENCIL_FUNC)), double(GlInt(GL_STENCIL_REF)), double(GlInt(GL_STENCIL_VALUE_MASK)),
                                       double(GlInt(GL_STENCIL_FAIL)), double(GlInt(GL_STENCIL_PASS_DEPTH_FAIL)), double(GlInt(GL_STENCIL_PASS_DEPTH_PASS))}; },
       nullptr,
       {GL_NOTEQUAL, 1, 1, GL_KEEP, GL_KEEP, GL_KEEP}},
      {"section plane", [] { glDisable(GL_CLIP_PLANE1); }, [] { return Enabled(GL_CLIP_PLANE1); },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(st.IsEnableClipPlane())}; }, {1}},
      {"screen mode", [] {}, [] { return std::vector<double>{0}; },
       [](UlvOpenGLStatus& st) { return std::vector<double>{double(Peer::ScreenMode(st))}; }, {0}},
  };
}

// Items only the frame's start sets.
std::vector<ResetItem> FrameOnlyItems() {
  // These are added only to the frame passes. Neither has a cached value to compare, so only GL is
  // checked.
  return {
      {"two-sided lighting", [] { glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0); },
       [] { return std::vector<double>{double(GlInt(GL_LIGHT_MODEL_TWO_SIDE))}; }, nullptr, {1}},
      {"polygon offset", [] { glDisable(GL_POLYGON_OFFSET_FILL); glPolygonOffset(0, 0); },
       [] { return std::vector<double>{Enabled(GL_POLYGON_OFFSET_FILL)[0], GlFloat4(GL_POLYGON_OFFSET_FACTOR)[0], GlFloat4(GL_POLYGON_OFFSET_UNITS)[0]}; },
       nullptr, {1, 2, 1}},
  };
}

void ExpectItem(const ResetItem& item, UlvOpenGLStatus& status) {
  SCOPED_TRACE(item.name);
  const std::vector<double> gl = item.gl();
  // The size check guards the indexing below. A failed assertion leaves only this helper, so the
  // caller still goes on to the remaining items.
  ASSERT_EQ(gl.size(), item.expected.size());
  for (size_t i = 0; i < gl.size(); ++i) EXPECT_NEAR(gl[i], item.expected[i], 1e-6) << "GL value " << i;
  // Items without a cached counterpart end with the GL check.
  if (item.cache) {
    const std::vector<double> cached = item.cache(status);
    ASSERT_LE(cached.size(), item.expected.size());
    for (size_t i = 0; i < cached.size(); ++i) EXPECT_NEAR(cached[i], item.expected[i], 1e-6) << "cached value " << i;
  }
}

TEST_F(OpenGLStatusGlTest, InitialisersResetGlAndTheCacheWhateverTheCacheHeld) {
  st_SectionInfo section;
  section.m_bEnable = true;
  section.m_Normal.SetComponents(0, 0, 1);
  // Plane 1 is enabled in the cache before any reset, which is why the section plane item expects
  // GL_CLIP_PLANE1 to come back on after being disabled directly.
  m_status.SetClipPlane(1, section);
  struct Pass {
    const char* name;
    bool frame;
    float specular;
  };
  // Twice each, so the second pass starts from a cache that already holds
  // the defaults and must still reach GL.
  for (const Pass& pass : {Pass{"frame", true, 1.0f}, Pass{"model", false, 0.5f}, Pass{"frame again", true, 1.0f},
                           Pass{"model again", false, 0.5f}}) {
    SCOPED_TRACE(pass.name);
    std::vector<ResetItem> items = ResetItems(pass.specular);
    if (pass.frame) {
      for (ResetItem& item : FrameOnlyItems()) items.push_back(item);
    }
    // Everything is disturbed before the single reset. The scrambles bypass the cache, so in the
    // repeated passes it may already hold the default while GL does not, and a setter that skipped
    // equal values would fail.
    for (const ResetItem& item : items) item.scramble();
    // The peer returns a reference here, which lets the test write the cached flag without a
    // setter.
    Peer::ScreenMode(m_status) = true;
    // With the lock on, the cull face and depth mask items can only recover if the initialiser
    // clears it before resetting them.
    Peer::EnableCullFaceTransparentProtect(m_status, true);
    // The viewport is not reset to a default: the initialiser reads GL's current one into the
    // cache, so these unusual numbers must turn up there afterwards.
    glViewport(3, 4, 50, 60);
    if (pass.frame) {
      m_status.FrameInitialize(nullptr);
    } else {
      m_status.ModelInitialize(nullptr);
    }
    for (const ResetItem& item : items) ExpectItem(item, m_status);
    EXPECT_FALSE(Peer::CullFaceLock(m_status));
    EXPECT_TRUE(Peer::UseBackColor(m_status));
    EXPECT_EQ(Peer::PolygonStippleType(m_status), 125u);
    EXPECT_EQ(Peer::StencilMode(m_status), 0);
    float c[4];
    // Seeding with true makes sure that the getter writes the flag, as the expected answer is
    // false.
    bool highlight = true;
    m_status.GetLastColor(c[0], c[1], c[2], c[3], highlight);
    EXPECT_FALSE(highlight);
    highlight = true;
    m_status.GetLastMaterialColor(c[0], c[1], c[2], c[3], highlight);
    EXPECT_FALSE(highlight);
    EXPECT_EQ((std::vector<int32_t>(Peer::Viewport(m_status), Peer::Viewport(m_status) + 4)),
              (std::vector<int32_t>{3, 4, 50, 60}));
    // GL records a bad enum or value silently, so this catches one raised by the reset, a scramble
    // or a read-back.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(OpenGLStatusGlTest, FrameTakesTheDataSpaceSettingsForANullView) {
  // This is a reference to the shared settings, so the assignments below change what the next
  // frame start reads.
  UlvDrawStatus& defaults = UlvDataSpace::GetDrawStatus();
  defaults.m_bShaderMode = true;
  defaults.m_bBothSideSameColorMode = true;
  defaults.m_bEnableModelStipple = true;
  defaults.m_iModelStippleType = 75;
  defaults.m_iMainStippleType = 998;
  // The setting is a number but the cache reduces it to a flag, so 2 counts as on just as 1 does.
  UlvDataSpace::GetStatus().SetSimpleMode(2);
  m_status.FrameInitialize(nullptr);
  EXPECT_TRUE(Peer::ShaderMode(m_status));
  EXPECT_TRUE(Peer::BothSideSameColor(m_status));
  EXPECT_TRUE(Peer::ModelStipple(m_status));
  EXPECT_EQ(Peer::ModelStippleType(m_status), 75u);
  EXPECT_EQ(Peer::MainStippleType(m_status), 998u);
  EXPECT_TRUE(Peer::SimpleMode(m_status));
  // They take effect within the same reset: near-black lift, the main
  // type's mask.
  ExpectNear4(GlFloat4(GL_CURRENT_COLOR), {0.005f, 0.005f, 0.005f, 1});
  // Type 998 has 0xBB in its first row and 0xFF in its second, which starts at byte 4.
  EXPECT_EQ(test::GlPolygonStipple()[0], 0xBB);
  EXPECT_EQ(test::GlPolygonStipple()[4], 0xFF);

  // The copies hold until the next frame, whatever a model's reset sees.
  defaults.m_iMainStippleType = 25;
  UlvDataSpace::GetStatus().SetSimpleMode(0);
  // A model's reset leaves the copied settings alone, so the old 998 and simple mode remain
  // although the data space already says 25 and 0.
  m_status.ModelInitialize(nullptr);
  EXPECT_EQ(Peer::MainStippleType(m_status), 998u);
  EXPECT_TRUE(Peer::SimpleMode(m_status));
  m_status.FrameInitialize(nullptr);
  EXPECT_EQ(Peer::MainStippleType(m_status), 25u);
  EXPECT_FALSE(Peer::SimpleMode(m_status));
  // With simple mode off again, the default black reaches GL without the lift.
  ExpectNear4(GlFloat4(GL_CURRENT_COLOR), {0, 0, 0, 1});
}

TEST_F(OpenGLStatusGlTest, FrameGivesALanguageOfZeroTheOtherFont) {
  UlvDataSpace::GetStatus().SetLanguage(0x0411);
  // A local cache is used because the fixture's own one was constructed before the language was
  // changed.
  UlvOpenGLStatus status;
  status.SetDefaultFont(static_cast<UlvOpenGLStatus::FontLang>(0));
  EXPECT_EQ(Peer::FontLang(status), 0);
  EXPECT_EQ(status.GetCharacterSet(), 128);
  // A model's reset keeps the zero font language. Only the frame start below replaces it with 2,
  // and the character set then goes from 128 to 0.
  status.ModelInitialize(nullptr);
  EXPECT_EQ(Peer::FontLang(status), 0);
  status.FrameInitialize(nullptr);
  EXPECT_EQ(Peer::FontLang(status), 2);
  EXPECT_EQ(status.GetCharacterSet(), 0);
  EXPECT_EQ(status.GetFontName(), "Courier New");
}

}  // namespace
}  // namespace ulv

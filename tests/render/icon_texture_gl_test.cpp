// Icon textures against a real GL context, from 71 small PNGs made here and
// registered as the host's resources: the one-time extraction, the icon
// cache, drawing in window pixels and in model space, the textures of one
// call, and icon drawing switched off.
#include "render/shader2015/shader/icon_texture.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "foundation/folders.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/resources.h"
#include "render/open_gl_draw.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_dir.h"

namespace ulv {
namespace {

using test::PackRgba;

// The clear colour from SetUp. Tests compare it exactly, without a tolerance, so one match shows
// that no draw touched that pixel.
constexpr uint32_t kBlack = PackRgba(0, 0, 0, 255);
// Icon 0, a 64 x 64 picture of four quadrants, the file's first rows on top.
constexpr uint32_t kTopLeft = PackRgba(255, 0, 0, 255);
constexpr uint32_t kTopRight = PackRgba(0, 255, 0, 255);
constexpr uint32_t kBottomLeft = PackRgba(0, 0, 255, 255);
constexpr uint32_t kBottomRight = PackRgba(255, 255, 255, 255);
// Every other icon is 4 x 4 of one colour of its own.
uint32_t IconColour(int i) { return PackRgba(static_cast<uint8_t>(200 - i), 100, 50, 255); }

// Row 0 is the top of the picture and pixels run row by row: x = 40, y = 10 is index 10 * 64 + 40
// = 680, a top right pixel.
std::string QuadrantPng() {
  std::vector<uint32_t> pixels(64 * 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      pixels[y * 64 + x] = y < 32 ? (x < 32 ? kTopLeft : kTopRight) : (x < 32 ? kBottomLeft : kBottomRight);
    }
  }
  return test::EncodeRgbaPng(64, 64, pixels);
}

// With one colour throughout, a sample inside the drawn area gives the same value wherever it
// falls, so filtering and texture coordinates play no part in these checks.
std::string SolidPng(uint32_t colour) { return test::EncodeRgbaPng(4, 4, std::vector<uint32_t>(16, colour)); }

// The path where extraction puts icon i. The index has to be 0 to 70, as the name is null from 71
// on.
CString IconFile(int i) { return plat::JoinPath(UlvGetShaderResourcePath(), UlvGetIconFileName(i)); }

// Texture names in use (names are small numbers in this context).
int CountTextures() {
  int n = 0;
  // glIsTexture is true for a name only once it has been bound, so a name that was generated and
  // never bound is not counted. The comparison adds 0 or 1.
  for (GLuint name = 1; name < 2000; ++name) n += glIsTexture(name) == GL_TRUE;
  return n;
}

bool Near(uint32_t got, uint32_t want, int tolerance = 2) {
  // Starts at bit 8 and so skips the low byte, alpha. The casts to int come before the subtraction
  // because an unsigned difference such as 10 - 12 would wrap round to a huge number.
  for (int shift = 8; shift < 32; shift += 8) {
    if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > tolerance) {
      return false;
    }
  }
  return true;
}

// The colour times a texel.
uint32_t Modulate(uint32_t texel, float r, float g, float b) {
  auto channel = [](uint32_t t, int shift, float f) {
    // Adding 0.5 before the cast rounds to the nearest value: 51 at 0.5 gives 25.5, then 26, where
    // plain truncation would give 25.
    return static_cast<uint8_t>(static_cast<float>((t >> shift) & 0xFF) * f + 0.5f);
  };
  return PackRgba(channel(texel, 24, r), channel(texel, 16, g), channel(texel, 8, b), 255);
}

// Gives each test a fresh drawer and an empty icon cache, with 70 of the 71 icons registered. The
// cache is the pair m_bLoaded and m_vIds, which the draw and bind calls take from the caller and
// fill, so a test can watch it or pass a second one.
class IconTextureGlTest : public test::GlFixture {
 protected:
  // Icons left out of the resources.
  static constexpr int kMissing = 9;

  void SetUp() override {
    GlFixture::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function only. Without this
    // check the GL calls below would still run.
    if (IsSkipped() || HasFatalFailure()) return;
    for (int i = 0; i < c_iIconCount; ++i) {
      m_files[i] = i == 0 ? QuadrantPng() : SolidPng(IconColour(i));
      // The picture stays in m_files although it is not registered, so the arrays keep one entry
      // per icon number.
      if (i == kMissing) continue;
      CString name(UlvGetIconFileName(i));
      // Resource names replace the dot of the extension: "BG.png" is registered as "BG_png".
      name = name.Left(name.GetLength() - 4) + "_png";
      // The bytes belong to m_files, a member, so these pointers stay good until TearDown has
      // unregistered them.
      plat::RegisterResource("RT_RCDATA", name, m_files[i].data(), m_files[i].size());
    }
    m_drawer.GetOpenGLStatus().FrameInitialize(nullptr);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    // Registration is not tied to the fixture object, whose m_files is about to be destroyed, so
    // it has to end here.
    plat::UnregisterAllResources();
    GlFixture::TearDown();
  }

  void DrawScreen(int index, float x0, float y0, float x1, float y1, float tile, const float colour[4],
                  const CString& file = CString()) {
    // Both tile sizes get the same value, and -1 stretches one picture over the rectangle. With an
    // empty file name the icon index decides the picture.
    const float rect[2][2] = {{x0, y0}, {x1, y1}};
    vyx_texture_test(&m_drawer, index, colour, rect, tile, tile, m_bLoaded, m_vIds, file);
  }
  // Window pixel (x, y) counted down from the top.
  static uint32_t Screen(int x, int y) { return test::ReadPixel(x, kHeight - 1 - y); }

  std::array<std::string, c_iIconCount> m_files;
  UlvOpenGLDraw m_drawer{nullptr};
  bool m_bLoaded = false;
  std::vector<uint32_t> m_vIds;
  const float m_afWhite[4] = {1, 1, 1, 1};
};

TEST_F(IconTextureGlTest, TheFirstBindExtractsEachIconOnceAndLoadsThemAll) {
  ASSERT_STREQ(UlvGetIconFileName(0), "BG.png");
  ASSERT_STREQ(UlvGetIconFileName(70), "CM_Open.png");
  EXPECT_EQ(UlvGetIconFileName(71), nullptr);
  // A file already there is never rewritten.
  const std::string kept = SolidPng(PackRgba(1, 2, 3, 255));
  // Must come before the first bind, which does the extraction. The colour differs from that of
  // icon 12, so an overwritten file would show in the comparison below.
  ASSERT_TRUE(test::WriteTextFile(IconFile(12).GetString(), kept));

  CString name;
  uint32_t texture = 0;
  ASSERT_TRUE(UlvBindIconTexture(&m_drawer, 3, &m_bLoaded, m_vIds, name, &texture));
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_TRUE(m_bLoaded);
  // The missing icon keeps a slot holding 0, so an icon's number is also its index in the vector.
  ASSERT_EQ(m_vIds.size(), 71u);
  EXPECT_EQ(texture, m_vIds[3]);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<uint32_t>(bound), m_vIds[3]);
  std::set<uint32_t> names;
  for (int i = 0; i < c_iIconCount; ++i) {
    const std::string file = test::ReadTextFile(IconFile(i).GetString());
    if (i == kMissing) {
      EXPECT_FALSE(plat::PathExists(IconFile(i)));
      EXPECT_EQ(m_vIds[i], 0u);
      continue;
    }
    EXPECT_EQ(file, i == 12 ? kept : m_files[i]) << i;
    EXPECT_EQ(glIsTexture(m_vIds[i]), GL_TRUE) << i;
    names.insert(m_vIds[i]);
  }
  // 71 icons less the missing one, and no two of them share a texture.
  EXPECT_EQ(names.size(), 70u);
  // Binding does not load again; missing and out-of-range icons fail.
  for (int index : {kMissing, 71, -1}) {
    EXPECT_FALSE(UlvBindIconTexture(&m_drawer, index, &m_bLoaded, m_vIds, name, &texture)) << index;
  }
  ASSERT_TRUE(UlvBindIconTexture(&m_drawer, 70, &m_bLoaded, m_vIds, name, &texture));
  EXPECT_EQ(texture, m_vIds[70]);
  EXPECT_EQ(names.size(), 70u);

  // Extraction ran: a deleted file stays missing, and another cache's icon
  // then fails to load while the rest load.
  ASSERT_TRUE(plat::DeleteFile(IconFile(20)));
  bool loaded = false;
  std::vector<uint32_t> ids;
  // The call fails for icon 20 yet sets the flag: loaded means that the loading pass has run, not
  // that every icon has a texture. Icon 21 shows that the pass goes on after a failure.
  EXPECT_FALSE(UlvBindIconTexture(&m_drawer, 20, &loaded, ids, name, &texture));
  EXPECT_TRUE(loaded);
  EXPECT_FALSE(plat::PathExists(IconFile(20)));
  ASSERT_EQ(ids.size(), 71u);
  EXPECT_EQ(ids[20], 0u);
  EXPECT_NE(ids[21], 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(IconTextureGlTest, TheScreenRectangleShowsTheTexelsTimesTheColour) {
  const float colour[4] = {1.0f, 0.5f, 1.0f, 1.0f};
  DrawScreen(5, 10, 20, 100, 80, -1, colour);
  // Icon 5 is (195, 100, 50), so halving green gives (195, 50, 50).
  const uint32_t want = Modulate(IconColour(5), 1.0f, 0.5f, 1.0f);
  // The rectangle holds the pixels whose centres lie inside it: x from 10 to 99 and y from 20 to
  // 79. The exact checks for black sit one pixel beyond each edge.
  EXPECT_TRUE(Near(Screen(10, 20), want)) << std::hex << Screen(10, 20);
  EXPECT_TRUE(Near(Screen(99, 79), want)) << std::hex << Screen(99, 79);
  EXPECT_TRUE(Near(Screen(50, 50), want)) << std::hex << Screen(50, 50);
  EXPECT_EQ(Screen(9, 50), kBlack);
  EXPECT_EQ(Screen(100, 50), kBlack);
  EXPECT_EQ(Screen(50, 19), kBlack);
  EXPECT_EQ(Screen(50, 80), kBlack);

  // The state is as the frame left it; texturing is off, the icon bound.
  const UlvOpenGLStatus& status = m_drawer.GetOpenGLStatus();
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
  EXPECT_EQ(glIsEnabled(GL_LIGHTING), GL_TRUE);
  EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
  // Starts at the opposite of the expected value, as highlight does below, so a query that wrote
  // nothing would fail the check.
  GLboolean depthMask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  EXPECT_EQ(depthMask, GL_TRUE);
  GLdouble projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  // Entries of the identity matrix. A projection mapping window pixels, left behind after the
  // draw, would have a small scale here and a shift in entry 12.
  EXPECT_EQ(projection[0], 1.0);
  EXPECT_EQ(projection[12], 0.0);
  float r, g, b, a;
  bool highlight = true;
  status.GetLastColor(r, g, b, a, highlight);
  EXPECT_EQ(g, 0.5f);
  EXPECT_FALSE(highlight);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<uint32_t>(bound), m_vIds.at(5));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(IconTextureGlTest, TilesRepeatThePictureAndNoTileSpansItOnce) {
  struct Sample {
    int x, y;
    uint32_t want;
  };
  struct Case {
    const char* name;
    float tile;
    // A tile of 128 pixels shows 64 texels, so pixel 32 is texel 16 (left half), 96 is texel 48
    // (right half), and 160 lies 32 pixels into the second tile, left again. Drawn once over 256
    // pixels, a texel is 4 pixels wide and the halves meet at 128.
    std::vector<Sample> samples;
  } cases[] = {
      // 256 pixels in tiles of 128: twice each way.
      {"Tiled128",
       128,
       {{32, 32, kTopLeft},
        {96, 32, kTopRight},
        {160, 32, kTopLeft},
        {224, 32, kTopRight},
        {32, 96, kBottomLeft},
        {96, 96, kBottomRight},
        {32, 160, kTopLeft},
        {224, 224, kBottomRight},
        {160, 224, kBottomLeft}}},
      {"Once",
       -1,
       {{64, 64, kTopLeft}, {192, 64, kTopRight}, {64, 192, kBottomLeft}, {192, 192, kBottomRight},
        {1, 1, kTopLeft}, {254, 254, kBottomRight}}},
  };
  for (const Case& c : cases) {
    // Otherwise a case that drew nothing could pass on the pixels of the case before it.
    glClear(GL_COLOR_BUFFER_BIT);
    DrawScreen(0, 0, 0, 256, 256, c.tile, m_afWhite);
    for (const Sample& s : c.samples) {
      EXPECT_TRUE(Near(Screen(s.x, s.y), s.want)) << c.name << " " << s.x << "," << s.y << ": " << std::hex
                                                   << Screen(s.x, s.y);
    }
  }
  // The corners given in either order.
  glClear(GL_COLOR_BUFFER_BIT);
  // Swapping the corners must not mirror the picture: its top left quadrant stays at the top left.
  DrawScreen(0, 256, 256, 0, 0, -1, m_afWhite);
  EXPECT_TRUE(Near(Screen(64, 64), kTopLeft));
  EXPECT_TRUE(Near(Screen(192, 192), kBottomRight));
}

TEST_F(IconTextureGlTest, DisabledIconsAreNeitherExtractedLoadedNorDrawn) {
  // The switch takes no drawer and so outlives this test unless it is set back. Only non-fatal
  // checks stand before the call that turns it on again, so a failed one cannot leave icons off.
  vyx_enable_texture_test(false);
  DrawScreen(5, 0, 0, 256, 256, -1, m_afWhite);
  // Origin and edge vectors cover the whole view, so the centre pixel would change if this were
  // drawn.
  UlvSet3DTexture(&m_drawer, 5, m_afWhite, ECoord3(-1, -1, 0), EVector3(2, 0, 0), EVector3(0, 2, 0), m_bLoaded, m_vIds,
                  false, CString());
  EXPECT_EQ(Screen(128, 128), kBlack);
  EXPECT_FALSE(m_bLoaded);
  EXPECT_TRUE(m_vIds.empty());
  EXPECT_FALSE(plat::PathExists(IconFile(5)));
  EXPECT_EQ(CountTextures(), 0);

  // On again: the first bind extracts, loads and draws; index 71 draws nothing.
  vyx_enable_texture_test(true);
  // The load does not depend on a valid index: asking for icon 71 still extracts and loads the
  // others.
  DrawScreen(71, 0, 0, 256, 256, -1, m_afWhite);
  EXPECT_EQ(Screen(128, 128), kBlack);
  EXPECT_TRUE(m_bLoaded);
  EXPECT_TRUE(plat::PathExists(IconFile(5)));
  DrawScreen(5, 0, 0, 256, 256, -1, m_afWhite);
  EXPECT_TRUE(Near(Screen(128, 128), IconColour(5)));
}

TEST_F(IconTextureGlTest, FileAndHiddenViewTexturesLiveForOneCall) {
  test::TempDir dir;
  const std::string picture = dir.File("picture.png");
  ASSERT_TRUE(test::WriteTextFile(picture, SolidPng(PackRgba(10, 220, 30, 255))));
  std::string truncated = SolidPng(PackRgba(10, 220, 30, 255));
  // The closing IEND chunk of a PNG takes 12 bytes, so cutting 20 also damages the chunk before
  // it.
  truncated.resize(truncated.size() - 20);
  ASSERT_TRUE(test::WriteTextFile(dir.File("truncated.png"), truncated));
  // The baseline for the leak checks: each draw below that loads its own texture has to delete it
  // again, and a failed load must leave none behind.
  const int before = CountTextures();

  // The file wins over the index: icon 3 would be (197, 100, 50).
  DrawScreen(3, 0, 0, 128, 128, -1, m_afWhite, picture.c_str());
  EXPECT_TRUE(Near(Screen(64, 64), PackRgba(10, 220, 30, 255)));
  EXPECT_EQ(CountTextures(), before);
  EXPECT_FALSE(m_bLoaded);  // the cache is not touched
  DrawScreen(3, 128, 0, 256, 128, -1, m_afWhite, dir.File("truncated.png").c_str());
  EXPECT_EQ(Screen(192, 64), kBlack);
  DrawScreen(3, 128, 0, 256, 128, -1, m_afWhite, dir.File("absent.png").c_str());
  EXPECT_EQ(Screen(192, 64), kBlack);
  EXPECT_EQ(CountTextures(), before);

  // A capture into a hidden view loads the extracted file for the call.
  UlvDrawInfo& info = m_drawer.GetDrawInfo();
  info.m_bCaptureThis = true;
  info.m_bVisibleView = false;
  DrawScreen(5, 0, 128, 128, 256, -1, m_afWhite);
  EXPECT_TRUE(Near(Screen(64, 192), IconColour(5)));
  EXPECT_EQ(CountTextures(), before);
  EXPECT_FALSE(m_bLoaded);
  DrawScreen(71, 0, 0, 256, 256, -1, m_afWhite);
  // The resource is still registered, so a black result shows that this path reads the extracted
  // file and does not extract it again.
  ASSERT_TRUE(plat::DeleteFile(IconFile(6)));
  DrawScreen(6, 128, 128, 256, 256, -1, m_afWhite);
  EXPECT_EQ(Screen(192, 192), kBlack);
  EXPECT_EQ(CountTextures(), before);
  // A visible capture uses the cache.
  info.m_bVisibleView = true;
  // The quarter was still black at the last check, so its colour can only come from this draw.
  DrawScreen(5, 128, 128, 256, 256, -1, m_afWhite);
  EXPECT_TRUE(m_bLoaded);
  EXPECT_TRUE(Near(Screen(192, 192), IconColour(5)));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(IconTextureGlTest, TheModelSpaceQuadHonoursItsDepthTest) {
  // Model coordinates are normalised device coordinates; a nearer grey
  // quad covers the left half.
  glDisable(GL_LIGHTING);
  glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
  glBegin(GL_QUADS);
  glVertex3f(-1, -1, -0.5f);
  glVertex3f(0, -1, -0.5f);
  glVertex3f(0, 1, -0.5f);
  glVertex3f(-1, 1, -0.5f);
  glEnd();
  glEnable(GL_LIGHTING);
  // 0.5 may be stored as 127 or 128, so the value read back serves for the exact comparisons
  // below.
  const uint32_t grey = Screen(64, 128);
  ASSERT_TRUE(Near(grey, PackRgba(128, 128, 128, 255)));

  // The picture spans the view upright: origin bottom left, u right, v up.
  const ECoord3 origin(-1, -1, 0);
  // With the depth test on, the picture at z = 0 loses to the grey quad at -0.5 on the left and
  // shows on the right only.
  UlvSet3DTexture(&m_drawer, 0, m_afWhite, origin, EVector3(2, 0, 0), EVector3(0, 2, 0), m_bLoaded, m_vIds, true,
                  CString());
  EXPECT_EQ(Screen(64, 64), grey);
  EXPECT_EQ(Screen(64, 192), grey);
  EXPECT_TRUE(Near(Screen(192, 64), kTopRight)) << std::hex << Screen(192, 64);
  EXPECT_TRUE(Near(Screen(192, 192), kBottomRight)) << std::hex << Screen(192, 192);
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);

  // The same quad without the depth test now covers the grey half too, and the test must be
  // enabled again afterwards.
  UlvSet3DTexture(&m_drawer, 0, m_afWhite, origin, EVector3(2, 0, 0), EVector3(0, 2, 0), m_bLoaded, m_vIds, false,
                  CString());
  EXPECT_TRUE(Near(Screen(64, 64), kTopLeft)) << std::hex << Screen(64, 64);
  EXPECT_TRUE(Near(Screen(64, 192), kBottomLeft)) << std::hex << Screen(64, 192);
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
  GLboolean depthMask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  EXPECT_EQ(depthMask, GL_TRUE);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace ulv

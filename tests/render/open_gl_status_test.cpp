// The state cache's own records, without a GL context: fonts, section
// records, the cut test and copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

#include "document/data_space.h"
#include "platform/codepage.h"
#include "render/open_gl_status.h"
#include "tests/render/open_gl_status_peer.h"

namespace ulv {
namespace {

using Peer = UlvOpenGLStatusTestPeer;

// Checks the answers the state cache gives from its own records, with no GL calls in the tests.
// Each test builds fresh caches, fills them through public calls or the peer, and reads them back.
// The font tests first set the language in the data space, which all caches share, because a cache
// picks its font while it is constructed. The section tests store records built by the helper here
// and then query them by index or by point.
st_SectionInfo Section(bool enabled, ECoord3 point, EVector3 normal, const char* name = "") {
  st_SectionInfo s;
  s.m_bEnable = enabled;
  s.m_Point = point;
  s.m_Normal = normal;
  s.m_csName = name;
  return s;
}

TEST(OpenGLStatusTest, FontFollowsTheUserInterfaceLanguage) {
  struct Case {
    const char* name;
    uint16_t language;
    // 1 for Japanese, 2 for everything else, an unset language included.
    int32_t fontLang;
    unsigned char characterSet;
    const char* face;  // UTF-8, the default ANSI code page here
  };
  // The low ten bits of a language id are the primary language: 0x0411 and 0x0811 both give 0x11,
  // while Korean 0x0412 gives 0x12 and falls to the other font.
  const Case cases[] = {
      {"unset", 0, 2, 0, "Courier New"},
      {"English", 0x0409, 2, 0, "Courier New"},
      {"Japanese", 0x0411, 1, 128, "ＭＳ ゴシック"},
      // Only the primary language counts.
      {"Japanese with another sublanguage", 0x0811, 1, 128, "ＭＳ ゴシック"},
      {"Korean", 0x0412, 2, 0, "Courier New"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UlvDataSpace::GetStatus().SetLanguage(c.language);
    UlvOpenGLStatus s;
    EXPECT_EQ(Peer::FontLang(s), c.fontLang);
    EXPECT_EQ(s.GetCharacterSet(), c.characterSet);
    EXPECT_EQ(s.GetFontName(), c.face);
  }
}

TEST(OpenGLStatusTest, JapaneseFaceIsHeldInTheAnsiCodePage) {
  // Has to come before the cache is constructed, since the face name is stored as bytes of the
  // code page then in force. Without that page the byte comparison below means nothing, hence the
  // assert.
  ASSERT_TRUE(plat::SetAnsiCodePage(plat::kCodePage932));
  UlvDataSpace::GetStatus().SetLanguage(0x0411);
  UlvOpenGLStatus s;
  // Two bytes for each of the six Japanese characters and one for the space: 13 bytes, against 19
  // in UTF-8.
  EXPECT_EQ(s.GetFontName(), "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E");
}

TEST(OpenGLStatusTest, SetDefaultFontKeepsTheFaceForAnUnknownLanguage) {
  UlvDataSpace::GetStatus().SetLanguage(0x0411);
  UlvOpenGLStatus s;
  // 3 is recorded as the language but selects no font, so the character set and face chosen at
  // construction stay. Starting from Japanese shows that they are kept and not reset to Courier
  // New.
  s.SetDefaultFont(static_cast<UlvOpenGLStatus::FontLang>(3));
  EXPECT_EQ(Peer::FontLang(s), 3);
  EXPECT_EQ(s.GetCharacterSet(), 128);
  EXPECT_EQ(s.GetFontName(), "ＭＳ ゴシック");
  s.SetDefaultFont(UlvOpenGLStatus::eFontLangOther);
  EXPECT_EQ(Peer::FontLang(s), 2);
  EXPECT_EQ(s.GetCharacterSet(), 0);
  EXPECT_EQ(s.GetFontName(), "Courier New");
  s.SetDefaultFont(UlvOpenGLStatus::eFontLangJapanese);
  EXPECT_EQ(s.GetCharacterSet(), 128);
  EXPECT_EQ(s.GetFontName(), "ＭＳ ゴシック");
}

TEST(OpenGLStatusTest, ClipPlaneIndicesOutsideTheSixAreIgnored) {
  UlvOpenGLStatus s;
  const st_SectionInfo plane = Section(true, ECoord3(1, 2, 3), EVector3(0, 0, 1), "cut");
  // Valid indices are 0 to 5, so -1 and 6 are the nearest ones outside.
  for (int32_t index : {-1, 6, 7, INT32_MIN}) {
    SCOPED_TRACE(index);
    s.SetClipPlane(index, plane);
    EXPECT_FALSE(s.IsAtLeastOneClipPlaneEnable());
    // Reading outside the range gives a blank record: disabled, unnamed, with the checked
    // coordinates zero.
    const st_SectionInfo out = s.GetClipPlane(index);
    EXPECT_FALSE(out.m_bEnable);
    EXPECT_TRUE(out.m_csName.IsEmpty());
    EXPECT_EQ(out.m_Point.x, 0.0);
    EXPECT_EQ(out.m_Normal.z, 0.0);
  }
  s.SetClipPlane(5, plane);
  EXPECT_TRUE(s.IsAtLeastOneClipPlaneEnable());
  const st_SectionInfo out = s.GetClipPlane(5);
  EXPECT_TRUE(out.m_bEnable);
  EXPECT_EQ(out.m_Point.y, 2.0);
  EXPECT_EQ(out.m_csName, "cut");
  // The switch is a separate matter: on by default, not touched here.
  EXPECT_TRUE(s.IsEnableClipPlane());
}

TEST(OpenGLStatusTest, IsClipedTestsTheFirstEnabledSectionOnly) {
  // Section 1 keeps x <= 0, section 2 keeps x >= 5 (normal -x through 5).
  const st_SectionInfo keepNegativeX = Section(true, ECoord3(0, 0, 0), EVector3(1, 0, 0));
  // The normal need not have unit length, as only the sign of (q - point) · normal matters. For x
  // = 1 it is (1 - 5) * -2 = 8, positive, so the point is cut.
  const st_SectionInfo keepAboveFive = Section(true, ECoord3(5, 0, 0), EVector3(-2, 0, 0));
  // At the origin this plane gives (0 - 5) * -2 = 10 and would cut if enabled, so the first case
  // fails if disabled sections are not skipped.
  st_SectionInfo setButDisabled = keepAboveFive;
  setButDisabled.m_bEnable = false;
  // Comparisons with NaN are false, so a point counts as kept only when it is shown to be on the
  // kept side.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    st_SectionInfo s0, s1, s2;
    double q[3];
    bool cut;
  };
  const Case cases[] = {
      {"none enabled, behind a disabled plane", setButDisabled, setButDisabled, setButDisabled, {0, 0, 0}, false},
      {"kept side", setButDisabled, keepNegativeX, keepAboveFive, {-1, 7, 7}, false},
      {"on the plane is kept", setButDisabled, keepNegativeX, keepAboveFive, {0, 3, 3}, false},
      {"normal side is cut", setButDisabled, keepNegativeX, keepAboveFive, {0.5, 0, 0}, true},
      // Section 2 would cut x = -1 but only section 1 is asked.
      {"second enabled section not asked", setButDisabled, keepNegativeX, keepAboveFive, {-1, 0, 0}, false},
      {"first enabled decides against the second", keepAboveFive, keepNegativeX, setButDisabled, {1, 0, 0}, true},
      {"NaN counts as cut", setButDisabled, keepNegativeX, setButDisabled, {nan, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UlvOpenGLStatus s;
    s.SetClipPlane(0, c.s0);
    s.SetClipPlane(1, c.s1);
    s.SetClipPlane(2, c.s2);
    // The switch is not consulted.
    Peer::ClipPlaneEnabled(s) = false;
    EXPECT_EQ(s.IsCliped(c.q), c.cut);
  }
}

TEST(OpenGLStatusTest, CopiesCopyEverythingAndMovesTakeOverTheVectors) {
  UlvOpenGLStatus a;
  a.SetClipPlane(2, Section(true, ECoord3(1, 2, 3), EVector3(0, 1, 0), "plane"));
  a.SetViewPointInMMBox(true);
  Peer::LineWidth(a) = 3.5f;
  Peer::MainStippleType(a) = 50;
  Peer::IconTexturesLoaded(a) = true;
  // The three vectors get different lengths, 3, 2 and 1, so one landing in another's place shows
  // up in the size checks.
  Peer::IconTextureId(a) = {7, 8, 9};
  Peer::DepthPixelCache(a) = {0.25f, 1.0f};
  Peer::ColorPixelCache(a) = {0xFF0000FFu};

  // Takes a non-const reference because the peer's accessors do. With withVectors false it expects
  // the vectors empty but all the other checked values still in place.
  auto expectLikeA = [](UlvOpenGLStatus& s, bool withVectors) {
    EXPECT_EQ(s.GetClipPlane(2).m_csName, "plane");
    EXPECT_EQ(s.GetClipPlane(2).m_Point.z, 3.0);
    EXPECT_TRUE(s.IsViewPointInMMBox());
    EXPECT_EQ(Peer::LineWidth(s), 3.5f);
    EXPECT_EQ(Peer::MainStippleType(s), 50u);
    EXPECT_TRUE(Peer::IconTexturesLoaded(s));
    EXPECT_EQ(s.GetFontName(), "Courier New");
    EXPECT_EQ(Peer::IconTextureId(s).size(), withVectors ? 3u : 0u);
    EXPECT_EQ(Peer::DepthPixelCache(s).size(), withVectors ? 2u : 0u);
    EXPECT_EQ(Peer::ColorPixelCache(s).size(), withVectors ? 1u : 0u);
  };

  UlvOpenGLStatus copy(a);
  expectLikeA(copy, true);
  UlvOpenGLStatus assigned;
  assigned = a;
  expectLikeA(assigned, true);
  // Copying must leave the source as it was, vectors included.
  expectLikeA(a, true);

  UlvOpenGLStatus moved(std::move(copy));
  expectLikeA(moved, true);
  // Reading a moved-from cache is intended here: the plane's name and the font name must survive
  // in it, so a move has to copy strings and take only the vectors.
  expectLikeA(copy, false);  // everything but the vectors stays in the source
  UlvOpenGLStatus moveAssigned;
  moveAssigned = std::move(assigned);
  expectLikeA(moveAssigned, true);
  expectLikeA(assigned, false);
  // The sizes alone would not show that the contents came along through both the copy and the
  // move.
  EXPECT_EQ(Peer::IconTextureId(moveAssigned)[2], 9u);
}

}  // namespace
}  // namespace ulv

/*
 * Creates fonts through the GDI-style calls and checks which installed face fontconfig matched and
 * how it was scaled. Most tests make a font with MakeFont, read the result with GetFontMetrics or
 * FontHasGlyph, and delete it again. The ANSI code page, which decides how a face name is read, is
 * shared state that outlasts a single call. The last test covers CFont's ownership of a handle.
 */
#include "platform/font.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/codepage.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace ulv {
namespace {

// The face name of the Japanese user interface, in the ANSI code page (UTF-8).
constexpr const char* kJapaneseGothic = "\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF";

// A negative height is the em size, a positive one the height of the whole cell, ascent plus
// descent. The caller owns the handle and has to delete it.
HFONT MakeFont(int height, int width, BYTE charSet, const char* face) {
  return CreateFontA(height, width, 0, 0, FW_NORMAL, 0, 0, 0, charSet, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

TEST(FontTest, CourierNewIsDejaVuSansMonoScaledByTheAverageWidth) {
  HFONT font = MakeFont(-16, 8, ANSI_CHARSET, "Courier New");
  ASSERT_NE(font, nullptr);
  const plat::FontMetrics& m = *plat::GetFontMetrics(font);
  EXPECT_EQ(m.family, "DejaVu Sans Mono");
  EXPECT_EQ(m.codePage, 1252u);
  EXPECT_EQ(m.em, 16);
  // DejaVu Sans Mono: 2048 units per em, usWinAscent 1901, usWinDescent 483,
  // xAvgCharWidth 1233.
  EXPECT_EQ(m.unitsPerEm, 2048);
  EXPECT_EQ(m.ascent, 15);   // 14.85
  EXPECT_EQ(m.descent, 4);   // 3.77
  EXPECT_EQ(m.xPixels, 13);  // 8 x 2048 / 1233 = 13.29
  // aspect keeps the unrounded width: 13.29 / 16 = 0.83, where xPixels / em would give 0.81.
  EXPECT_DOUBLE_EQ(m.aspect, 8.0 * 2048 / 1233 / 16);
  EXPECT_TRUE(DeleteObject(font));
}

struct ScaleCase {
  const char* name;
  int height;
  int width;
  int em;  // 0: the font is refused
  int xPixels;
};

// The width is an average character width, so 10 gives 10 x 2048 / 1233 = 16.6, rounded to 17.
// With width 0 the em serves for both directions. INT32_MIN is there because its negation does not
// fit in an int.
const ScaleCase kScales[] = {
    {"CharacterHeight", -20, 10, 20, 17},
    {"NoWidthKeepsProportions", -20, 0, 20, 20},
    {"NegativeWidthCountsAsItsSize", -20, -10, 20, 17},
    {"CellHeight", 19, 0, 16, 16},  // 19 x 2048 / 2384 = 16.3
    {"ZeroHeight", 0, 8, 0, 0},
    {"EmTooLarge", -20000, 0, 0, 0},
    {"WidthTooLarge", -20, 20000, 0, 0},
    {"MostNegativeHeight", INT32_MIN, 0, 0, 0},
};

class FontScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(FontScale, EmAndWidth) {
  const ScaleCase& c = GetParam();
  HFONT font = MakeFont(c.height, c.width, ANSI_CHARSET, "Courier New");
  if (c.em == 0) {
    EXPECT_EQ(font, nullptr);
    return;
  }
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(plat::GetFontMetrics(font)->em, c.em);
  EXPECT_EQ(plat::GetFontMetrics(font)->xPixels, c.xPixels);
  DeleteObject(font);
}

INSTANTIATE_TEST_SUITE_P(Table, FontScale, testing::ValuesIn(kScales),
                         [](const testing::TestParamInfo<ScaleCase>& i) { return std::string(i.param.name); });

// Which Japanese font is found depends on the system, so the test checks glyphs and not the
// family.
TEST(FontTest, JapaneseCharacterSetFindsJapaneseGlyphs) {
  HFONT font = MakeFont(-20, 10, SHIFTJIS_CHARSET, kJapaneseGothic);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(plat::GetFontMetrics(font)->codePage, 932u);
  EXPECT_TRUE(plat::FontHasGlyph(font, U'\u3042')) << plat::GetFontMetrics(font)->family;  // hiragana a
  EXPECT_TRUE(plat::FontHasGlyph(font, U'\u65E5'));                                           // kanji
  DeleteObject(font);
  // The same name without the character set asks for no Japanese coverage.
  font = MakeFont(-20, 10, ANSI_CHARSET, kJapaneseGothic);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(plat::GetFontMetrics(font)->codePage, 1252u);
  DeleteObject(font);
}

TEST(FontTest, FaceNameIsReadInTheAnsiCodePage) {
  // IPAGothic's Japanese family name, and no Japanese coverage asked: only
  // the name, read right, finds that face.
  const char* kUtf8 = "IPA\u30B4\u30B7\u30C3\u30AF";
  const char* kCp932 = "IPA\x83\x53\x83\x56\x83\x62\x83\x4E";
  // The same name in two encodings has to reach the same face, each read under its own code page.
  for (auto [codePage, name] : {std::pair{plat::kCodePageUtf8, kUtf8}, std::pair{plat::kCodePage932, kCp932}}) {
    ASSERT_TRUE(plat::SetAnsiCodePage(codePage));
    HFONT font = MakeFont(-20, 10, ANSI_CHARSET, name);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(plat::GetFontMetrics(font)->family, "IPAGothic") << codePage;
    DeleteObject(font);
  }
  // The loop ends with code page 932 set, so UTF-8 has to be put back, also for other tests that
  // pass UTF-8 names. The 932 bytes are not valid UTF-8, so a font still comes back, but a
  // different one.
  ASSERT_TRUE(plat::SetAnsiCodePage(plat::kCodePageUtf8));
  HFONT font = MakeFont(-20, 10, ANSI_CHARSET, kCp932);
  ASSERT_NE(font, nullptr);
  EXPECT_NE(plat::GetFontMetrics(font)->family, "IPAGothic");
  DeleteObject(font);
}

TEST(FontTest, WithoutJapaneseFontsTheMatchFallsBack) {
  // A font configuration that knows only the DejaVu faces and none of the
  // system's aliases.
  test::TempDir dir;
  ASSERT_TRUE(test::WriteTextFile(dir.File("fonts.conf"),
                                  "<?xml version=\"1.0\"?><fontconfig>"
                                  "<dir>/usr/share/fonts/truetype/dejavu</dir>"
                                  "<cachedir>" + dir.File("cache") + "</cachedir></fontconfig>"));
  // The environment variable and fontconfig's loaded configuration belong to the whole process, so
  // they are changed in a child. The variable is set first because fontconfig reads it when it
  // initialises.
  const int status = test::RunInChildProcess([&] {
    setenv("FONTCONFIG_FILE", dir.File("fonts.conf").c_str(), 1);
    ASSERT_TRUE(FcInitReinitialize());
    HFONT font = MakeFont(-20, 10, SHIFTJIS_CHARSET, kJapaneseGothic);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(plat::GetFontMetrics(font)->family.rfind("DejaVu", 0), 0u) << plat::GetFontMetrics(font)->family;
    EXPECT_FALSE(plat::FontHasGlyph(font, U'\u3042'));
    EXPECT_TRUE(plat::FontHasGlyph(font, U'A'));
    DeleteObject(font);
    // The stand-in family holds without the system's aliases.
    font = MakeFont(-16, 8, ANSI_CHARSET, "courier new");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(plat::GetFontMetrics(font)->family, "DejaVu Sans Mono");
    DeleteObject(font);
  });
  EXPECT_EQ(status, 0);
}

TEST(FontTest, CFontOwnsOneFont) {
  CFont font;
  EXPECT_FALSE(font.DeleteObject());
  ASSERT_TRUE(font.CreateFont(-20, 10, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Courier New"));
  EXPECT_NE(font.GetSafeHandle(), nullptr);
  // A second creation is refused while a font is held, so the first handle is not lost.
  EXPECT_FALSE(font.CreateFont(-20, 10, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Courier New"));
  // Detach() gives up the handle without deleting it, so it can be attached again. Attach() fails
  // on an object that holds a font, even for that same font.
  HFONT raw = font.Detach();
  EXPECT_EQ(font.GetSafeHandle(), nullptr);
  EXPECT_TRUE(font.Attach(raw));
  EXPECT_FALSE(font.Attach(raw));
  EXPECT_TRUE(font.DeleteObject());
  EXPECT_EQ(static_cast<HFONT>(font), nullptr);
  // A failed creation leaves the object empty.
  EXPECT_FALSE(font.CreateFont(0, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Courier New"));
  EXPECT_EQ(font.GetSafeHandle(), nullptr);
}

}  // namespace
}  // namespace ulv

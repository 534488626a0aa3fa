#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace ulv::plat {
namespace {

// The code page is process state: each test sets the one it needs (each runs
// in its own process) and leaves UTF-8 behind.
class CodePageTest : public testing::Test {
 protected:
  void TearDown() override { ASSERT_TRUE(SetAnsiCodePage(kCodePageUtf8)); }
};

struct RoundTrip {
  const char* name;
  uint32_t codePage;
  std::string ansi;
  std::u16string wide;
};

const RoundTrip kRoundTrips[] = {
    {"Utf8Ascii", kCodePageUtf8, "model.ulv", u"model.ulv"},
    {"Utf8Accents", kCodePageUtf8, "caf\xC3\xA9", u"caf\u00E9"},
    {"Utf8Kanji", kCodePageUtf8, "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
    {"Utf8Astral", kCodePageUtf8, "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"Utf8EmbeddedNul", kCodePageUtf8, std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    {"Cp1252Accents", kCodePage1252, "caf\xE9", u"caf\u00E9"},
    {"Cp1252Euro", kCodePage1252, "\x80 \x9F", u"\u20AC \u0178"},
    {"Cp1252Undefined", kCodePage1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
    {"Cp932Kanji", kCodePage932, "\x93\xFA\x96\x7B", u"\u65E5\u672C"},
    {"Cp932Backslash", kCodePage932, "C:\\a", u"C:\\a"},  // 0x5C stays a backslash
    {"Cp932HalfWidth", kCodePage932, "\xB1", u"\uFF71"},
    {"Cp932TrailIsAscii", kCodePage932, "\x95\x5C", u"\u8868"},  // second byte 0x5C, not a separator
};

class CodePageRoundTrip : public CodePageTest, public testing::WithParamInterface<RoundTrip> {};

TEST_P(CodePageRoundTrip, BothWays) {
  const RoundTrip& c = GetParam();
  ASSERT_TRUE(SetAnsiCodePage(c.codePage));
  EXPECT_EQ(GetAnsiCodePage(), c.codePage);
  EXPECT_EQ(AnsiToWide(c.ansi), c.wide);
  EXPECT_EQ(WideToAnsi(c.wide), c.ansi);
  // UTF-8 is reachable whatever the ANSI code page is.
  EXPECT_EQ(Utf8ToWide(WideToUtf8(c.wide)), c.wide);
}

INSTANTIATE_TEST_SUITE_P(Table, CodePageRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTrip>& i) { return std::string(i.param.name); });

struct Replacement {
  const char* name;
  uint32_t codePage;
  bool toWide;  // AnsiToWide of ansi, else WideToAnsi of wide
  std::string ansi;
  std::u16string wide;
};

const Replacement kReplacements[] = {
    // Each maximal ill-formed part of UTF-8 is one U+FFFD.
    {"Utf8StrayContinuation", kCodePageUtf8, true, "a\x80z", u"a\uFFFDz"},
    {"Utf8Overlong", kCodePageUtf8, true, "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"Utf8OverlongThree", kCodePageUtf8, true, "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"Utf8Surrogate", kCodePageUtf8, true, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"Utf8AboveMax", kCodePageUtf8, true, "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"Utf8CutShort", kCodePageUtf8, true, "\xE6\x97", u"\uFFFD"},
    {"Utf8CutThenAscii", kCodePageUtf8, true, "\xE6\x97z", u"\uFFFDz"},
    {"Utf8InvalidByte", kCodePageUtf8, true, "\xFF", u"\uFFFD"},
    {"Utf8LoneSurrogateOut", kCodePageUtf8, false, "\xEF\xBF\xBD" "a", u"\xD800" "a"},
    {"Utf8LoneLowSurrogateOut", kCodePageUtf8, false, "a\xEF\xBF\xBD", u"a\xDC00"},
    // A character the code page lacks is '?', never a look-alike.
    {"Cp1252Kanji", kCodePage1252, false, "a?b", u"a\u65E5b"},
    {"Cp1252NoBestFit", kCodePage1252, false, "?", u"\u0100"},
    {"Cp1252C1NotEuro", kCodePage1252, false, "?", u"\u0080"},
    {"Cp1252Astral", kCodePage1252, false, "?", u"\U0001F600"},
    {"Cp1252LoneSurrogate", kCodePage1252, false, "x?", u"x\xD800"},
    {"Cp932Accent", kCodePage932, false, "?\x93\xFA", u"\u00E9\u65E5"},
    {"Cp932LeadAtEnd", kCodePage932, true, "a\x93", u"a\uFFFD"},
    {"Cp932BadTrail", kCodePage932, true, "\x81\x20" "b", u"\uFFFD b"},
};

class CodePageReplacement : public CodePageTest, public testing::WithParamInterface<Replacement> {};

TEST_P(CodePageReplacement, Replaces) {
  const Replacement& c = GetParam();
  ASSERT_TRUE(SetAnsiCodePage(c.codePage));
  if (c.toWide) {
    EXPECT_EQ(AnsiToWide(c.ansi), c.wide);
  } else {
    EXPECT_EQ(WideToAnsi(c.wide), c.ansi);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CodePageReplacement, testing::ValuesIn(kReplacements),
                         [](const testing::TestParamInfo<Replacement>& i) { return std::string(i.param.name); });

TEST_F(CodePageTest, DefaultIsUtf8AndUnknownIsRefused) {
  EXPECT_EQ(GetAnsiCodePage(), kCodePageUtf8);
  EXPECT_FALSE(SetAnsiCodePage(4242424));
  EXPECT_EQ(GetAnsiCodePage(), kCodePageUtf8);
  ASSERT_TRUE(SetAnsiCodePage(kCodePage1252));
  EXPECT_EQ(WideToAnsi(u"\u00E9"), "\xE9");
  // Switching back and forth reuses no stale converter.
  ASSERT_TRUE(SetAnsiCodePage(kCodePage932));
  EXPECT_EQ(WideToAnsi(u"\u00E9"), "?");
  EXPECT_EQ(AnsiToWide(std::string()), u"");
}

TEST_F(CodePageTest, LongTextCrossesConversionBuffers) {
  ASSERT_TRUE(SetAnsiCodePage(kCodePage932));
  std::u16string wide;
  std::string ansi;
  for (int i = 0; i < 3000; ++i) {
    wide += u"\u65E5a";
    ansi += "\x93\xFA" "a";
  }
  wide += u"\u00E9";
  ansi += "?";
  EXPECT_EQ(WideToAnsi(wide), ansi);
  EXPECT_EQ(AnsiToWide(ansi.substr(0, ansi.size() - 1)), wide.substr(0, wide.size() - 1));
}

}  // namespace
}  // namespace ulv::plat

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // The bytes 932 leaves undefined map as Windows maps them.
    {"Cp932Undefined", kCodePage932, "\x80\xA0\xFD\xFE\xFF", u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"},
    // The characters the look-alikes stand in for keep their codes.
    {"Cp932LookAlikeTargets", kCodePage932, "\\~\x81\x5C\x81\x8F\x81\x60", u"\\~\u2015\uFFE5\uFF5E"},
    {"Cp932UserDefined", kCodePage932, "\xF0\x40\xF9\xFC", u"\uE000\uE757"},
    {"Cp936", kCodePage936, "\xD6\xD0\x5C", u"\u4E2D\\"},
    {"Cp949", kCodePage949, "\xC7\xD1" "a", u"\uD55C" "a"},
    {"Cp950", kCodePage950, "\xA4\xA4\xB3\x5C", u"\u4E2D\u8A31"},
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
    // An undefined pair is one character: its second byte gives no '\\'.
    {"Cp932UndefinedPair", kCodePage932, true, "\x85\x5C" "b", u"\uFFFD" "b"},
    {"Cp932LeadBeforeZero", kCodePage932, true, std::string("\x93\0", 2), std::u16string(u"\uFFFD\0", 2)},
    // The C library maps these one way onto other characters; Windows has
    // no code for them.
    {"Cp932YenIsNoBackslash", kCodePage932, false, "a?b", u"a\u00A5b"},
    {"Cp932OverlineIsNoTilde", kCodePage932, false, "?", u"\u203E"},
    {"Cp932EmDashIsNoHorizontalBar", kCodePage932, false, "?", u"\u2014"},
    {"Cp932OtherLookAlikes", kCodePage932, false, "??????", u"\u00A2\u00A3\u00AC\u2016\u2212\u301C"},
    {"Cp932Astral", kCodePage932, false, "?\x82\xA0", u"\U0001F600\u3042"},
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
  // Known to the C library but never an ANSI code page (an OEM one, and a
  // double-byte one whose characters this layer cannot walk).
  EXPECT_FALSE(SetAnsiCodePage(437));
  EXPECT_FALSE(SetAnsiCodePage(1361));
  EXPECT_EQ(GetAnsiCodePage(), kCodePageUtf8);
  EXPECT_FALSE(LeadBytes::Current().IsDoubleByte());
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

TEST_F(CodePageTest, LeadBytesFollowTheCodePage) {
  struct Row {
    uint32_t codePage;
    std::vector<int> leads;     // bytes that are lead bytes
    std::vector<int> notLeads;  // bytes that are not
  } const rows[] = {
      {kCodePage932, {0x81, 0x95, 0x9F, 0xE0, 0xFC}, {0x00, 0x5C, 0x7F, 0x80, 0xA0, 0xA1, 0xDF, 0xFD, 0xFF}},
      {kCodePage936, {0x81, 0xA1, 0xFE}, {0x5C, 0x80, 0xFF}},
      {kCodePage949, {0x81, 0xB0, 0xFE}, {0x5C, 0x80, 0xFF}},
      {kCodePage950, {0x81, 0xA4, 0xFE}, {0x5C, 0x80, 0xFF}},
      {kCodePage1252, {}, {0x81, 0x95, 0xE0, 0xFE}},
      {kCodePageUtf8, {}, {0x81, 0xC3, 0xE6, 0xFE}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.codePage);
    ASSERT_TRUE(SetAnsiCodePage(r.codePage));
    const LeadBytes lead = LeadBytes::Current();
    EXPECT_EQ(lead.IsDoubleByte(), !r.leads.empty());
    for (int b : r.leads) EXPECT_TRUE(lead.IsLead(static_cast<char>(b))) << b;
    for (int b : r.notLeads) EXPECT_FALSE(lead.IsLead(static_cast<char>(b))) << b;
    EXPECT_EQ(LeadBytes::Of(r.codePage).IsDoubleByte(), lead.IsDoubleByte());
  }
  // A lead byte is a character of its own at the end and before a zero byte.
  const LeadBytes lead = LeadBytes::Of(kCodePage932);
  const std::string_view text("\x95\x5C" "a\x95\0\x95", 6);
  const size_t sizes[] = {2, 0, 1, 1, 1, 1};
  for (size_t i : {0, 2, 3, 4, 5}) EXPECT_EQ(lead.CharSize(text, i), sizes[i]) << i;
}

// Every code of each double-byte code page that converts to a character
// converts back to a code of that same character, through UTF-8 as the
// string tables and block texts hold it. In 932 that code is the one the
// text had, apart from the codes Windows maps back to another code of the
// same character: the NEC-selected IBM rows 0xED and 0xEE and the duplicates
// in 0x8790-0x879C and 0xFA4A-0xFA5B.
TEST_F(CodePageTest, EveryDefinedCodeRoundTrips) {
  for (uint32_t codePage : {kCodePage932, kCodePage936, kCodePage949, kCodePage950}) {
    SCOPED_TRACE(codePage);
    ASSERT_TRUE(SetAnsiCodePage(codePage));
    const LeadBytes lead = LeadBytes::Current();
    int defined = 0;
    for (int code = 0; code < 0x10000; ++code) {
      // One byte that is no lead byte, or a lead byte and a non-zero byte.
      const char first = static_cast<char>(code < 0x100 ? code : code >> 8);
      if (lead.IsLead(first) != (code >= 0x100) || (code >= 0x100 && (code & 0xFF) == 0)) continue;
      std::string bytes(1, first);
      if (code >= 0x100) bytes += static_cast<char>(code & 0xFF);
      const std::u16string wide = AnsiToWide(bytes);
      if (wide.size() != 1 || wide == u"\uFFFD") continue;
      ++defined;
      const std::string back = WideToAnsi(Utf8ToWide(WideToUtf8(wide)));
      ASSERT_EQ(AnsiToWide(back), wide) << std::hex << code;
      if (codePage == kCodePage932 && back != bytes) {
        EXPECT_TRUE(code >> 8 == 0xED || code >> 8 == 0xEE || (code >= 0x8790 && code <= 0x879C) ||
                    (code >= 0xFA4A && code <= 0xFA5B))
            << std::hex << code;
      }
    }
    EXPECT_GT(defined, 7000);  // the code page's table was there
  }
}

}  // namespace
}  // namespace ulv::plat

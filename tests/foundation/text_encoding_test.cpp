/*
 * Checks conversions between the ANSI code page and UTF-8, and the locale set-up. Tables of byte
 * strings run each case under its own code page, and the output starts with old content to show
 * that it is replaced. Further tests cover input without a terminator, with an embedded zero or
 * with a given length. The locale test runs in a child process because it alters the environment
 * and the process-wide locale.
 */
#include "foundation/text_encoding.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tests/support/child_process.h"

namespace ulv {
namespace {

// Copies by iterator range, so zero bytes survive and the terminator can be compared as well.
std::string Bytes(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }

// Each case sets the code page it needs and the fixture puts the old one back.
class TextEncodingTest : public ::testing::Test {
 protected:
  void SetUp() override { m_oldCodePage = plat::GetAnsiCodePage(); }
  void TearDown() override { plat::SetAnsiCodePage(m_oldCodePage); }
  uint32_t m_oldCodePage = 0;
};

struct ToUtf8Case {
  const char* name;
  uint32_t codePage;
  std::string ansi;
  std::string utf8;  // without the terminator, which every result carries
};

TEST_F(TextEncodingTest, ConvertToUtf8) {
  // Byte 0x80 in code page 1252 is U+20AC, which UTF-8 writes as E2 82 AC. A lead byte with no
  // trail byte becomes U+FFFD, written EF BF BD. The undefined cp932 bytes A0 and FF go to the
  // private-use characters U+F8F0 and U+F8F3 instead of being replaced.
  const ToUtf8Case cases[] = {
      {"empty", plat::kCodePage1252, "", ""},
      {"ascii", plat::kCodePage1252, "abc", "abc"},
      {"cp1252 accented letter", plat::kCodePage1252, "caf\xE9", "caf\xC3\xA9"},
      {"cp1252 euro sign", plat::kCodePage1252, "\x80", "\xE2\x82\xAC"},
      {"cp1252 undefined byte is its C1 control", plat::kCodePage1252, "\x81", "\xC2\x81"},
      {"cp932 hiragana", plat::kCodePage932, "\x82\xA0", "\xE3\x81\x82"},
      {"cp932 half-width katakana", plat::kCodePage932, "\xB1", "\xEF\xBD\xB1"},
      {"cp932 lead byte cut short", plat::kCodePage932, "a\x82", "a\xEF\xBF\xBD"},
      {"cp932 undefined bytes as Windows maps them", plat::kCodePage932, "\x80\xA0\xFF",
       "\xC2\x80\xEF\xA3\xB0\xEF\xA3\xB3"},
      {"utf-8 code page is kept", plat::kCodePageUtf8, "\xE3\x81\x82", "\xE3\x81\x82"},
      {"utf-8 code page, ill-formed byte", plat::kCodePageUtf8, "\xFF", "\xEF\xBF\xBD"},
      {"stops at an embedded zero", plat::kCodePage1252, std::string("ab\0cd", 5), "ab"},
  };
  for (const ToUtf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(plat::SetAnsiCodePage(c.codePage));
    std::vector<char> out{'x', 'y'};
    UlvConvertToUTF8(CString(c.ansi), out);
    EXPECT_EQ(Bytes(out), c.utf8 + '\0');
  }
}

struct FromUtf8Case {
  const char* name;
  uint32_t codePage;
  std::string utf8;
  std::string ansi;
};

TEST_F(TextEncodingTest, ConvertFromUtf8) {
  // A character the code page lacks gives a question mark, and so does ill-formed input, which
  // first becomes U+FFFD. In the yen row the literal is split before "b" because b is a hex digit
  // and would otherwise be read as part of the escape.
  const FromUtf8Case cases[] = {
      {"ascii", plat::kCodePage1252, "abc", "abc"},
      {"cp1252 accented letter", plat::kCodePage1252, "caf\xC3\xA9", "caf\xE9"},
      {"cp1252 lacks hiragana", plat::kCodePage1252, "\xE3\x81\x82", "?"},
      {"ill-formed utf-8 becomes one replacement", plat::kCodePage1252, "a\xC3", "a?"},
      {"cp932 hiragana", plat::kCodePage932, "\xE3\x81\x82", "\x82\xA0"},
      {"cp932 has no look-alike for e acute", plat::kCodePage932, "\xC3\xA9", "?"},
      {"cp932 yen sign is no backslash", plat::kCodePage932, "a\xC2\xA5" "b", "a?b"},
      {"cp932 undefined byte back", plat::kCodePage932, "\xEF\xA3\xB1", "\xFD"},
      {"utf-8 code page, ill-formed byte", plat::kCodePageUtf8, "\xFF", "\xEF\xBF\xBD"},
  };
  for (const FromUtf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(plat::SetAnsiCodePage(c.codePage));
    CString fromPointer("old");
    UlvConvertFromUTF8(c.utf8.c_str(), fromPointer);
    EXPECT_EQ(fromPointer.str(), c.ansi);
    CString fromVector("old");
    std::vector<char> bytes(c.utf8.begin(), c.utf8.end());
    // The terminator makes the vector match what the pointer form sees, so both overloads must
    // give the same text.
    bytes.push_back('\0');
    UlvConvertFromUTF8(bytes, fromVector);
    EXPECT_EQ(fromVector.str(), c.ansi);
  }
}

TEST_F(TextEncodingTest, ConvertFromUtf8ReadsOnlyItsInput) {
  ASSERT_TRUE(plat::SetAnsiCodePage(plat::kCodePage1252));
  CString out("old");
  // The cast selects the pointer overload; a null pointer counts as empty input and clears the old
  // text.
  UlvConvertFromUTF8(static_cast<const char*>(nullptr), out);
  EXPECT_TRUE(out.IsEmpty());
  out = "old";
  UlvConvertFromUTF8(std::vector<char>(), out);
  EXPECT_TRUE(out.IsEmpty());

  // No terminator: exactly the vector's bytes (the sanitizer build catches
  // any read past them).
  std::vector<char>* unterminated = new std::vector<char>{'a', 'b'};
  // Asks for capacity equal to size, so that the byte after 'b' lies outside the allocation and a
  // read of it can be detected.
  unterminated->shrink_to_fit();
  UlvConvertFromUTF8(*unterminated, out);
  EXPECT_EQ(out, "ab");
  delete unterminated;

  UlvConvertFromUTF8(std::vector<char>{'a', '\0', 'b'}, out);
  EXPECT_EQ(out, "a");

  const char image[] = "caf\xC3\xA9-and-more";
  // Five bytes cover "caf" and both bytes of the accented letter, giving four bytes in code page
  // 1252. The text after them must not be read although no zero separates it.
  UlvConvertFromUTF8(image, 5, out);
  EXPECT_EQ(out, "caf\xE9");
  UlvConvertFromUTF8(image, 0, out);
  EXPECT_TRUE(out.IsEmpty());
}

TEST_F(TextEncodingTest, ConvertToAcpRoundTripsThroughUtf16) {
  ASSERT_TRUE(plat::SetAnsiCodePage(plat::kCodePage932));
  std::vector<char> out;
  UlvConvertToAcp(CString("a\x82\xA0z"), out);
  EXPECT_EQ(Bytes(out), std::string("a\x82\xA0z") + '\0');
  // The cut character becomes U+FFFD on the way to UTF-16, and code page 932 has no byte for that,
  // so a question mark comes back.
  UlvConvertToAcp(CString("a\x82"), out);  // a lead byte without its trail byte
  EXPECT_EQ(Bytes(out), std::string("a?") + '\0');
  UlvConvertToAcp(CString(), out);
  EXPECT_EQ(Bytes(out), std::string(1, '\0'));
}

// Starts at a value that neither check expects, so a sink that is not called cannot pass for the
// reported 0. It is a global so that the lambda can store into it without a capture.
uint16_t g_receivedLanguage = 0xFFFF;

TEST(SetLocaleTest, KeepsNumbersWithADecimalPointAndReportsTheLanguage) {
  EXPECT_EQ(test::RunInChildProcess([] {
              // C.utf8 is present on every system; without the set-up its
              // LC_NUMERIC would be taken from the environment too.
              setenv("LC_ALL", "C.utf8", 1);
              // This variable ranks between LC_ALL and LANG, so a value inherited from the
              // environment could hide LANG in the second half.
              unsetenv("LC_MESSAGES");
              setenv("LANG", "ja_JP.UTF-8", 1);
              SetLocaleLanguageSink([](uint16_t id) { g_receivedLanguage = id; });
              UlvSetLocale();
              EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
              EXPECT_STRNE(std::setlocale(LC_CTYPE, nullptr), "C");
              char text[16];
              // A locale with a decimal comma in LC_NUMERIC would print "2,5" here.
              std::snprintf(text, sizeof text, "%.1f", 2.5);
              EXPECT_STREQ(text, "2.5");
              // LC_ALL wins over LANG, and C.utf8 names no language.
              EXPECT_EQ(g_receivedLanguage, 0);

              unsetenv("LC_ALL");
              UlvSetLocale();
              // With LC_ALL gone, LANG decides. The Windows identifier for ja_JP is primary
              // language 0x11 with sublanguage 1 shifted left by 10 bits: 0x0400 + 0x11 = 0x0411.
              EXPECT_EQ(g_receivedLanguage, 0x0411);
              EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
            }),
            0);
}

}  // namespace
}  // namespace ulv

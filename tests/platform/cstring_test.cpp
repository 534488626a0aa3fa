/*
 * Pins down how CString edits, searches, compares and lends out its buffer. Two tables of input,
 * operation and expected text drive parameterized tests; the second also names a code page, which
 * is set before the operation runs because it decides whether bytes are walked singly or as
 * double-byte characters. That setting belongs to the whole process, so the tests that switch it
 * put UTF-8 back at their end. The remaining tests call members directly, often on one string
 * whose state carries over from step to step.
 */
#include "platform/cstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/codepage.h"

namespace ulv {
namespace {

TEST(CStringTest, FormatAndCompare) {
  CString s;
  // The padding turns 7 into 07, so the text is 14 characters of name, a dash and 6 digits, 21 in
  // all.
  s.Format("%s-%04ld%02ld", "KES_TMP_FOLDER", 2026L, 7L);
  EXPECT_EQ(s, "KES_TMP_FOLDER-202607");
  EXPECT_EQ(s.GetLength(), 21);
  CString big;
  // The field width gives 299 zeros and then the digit, so the 1 sits at index 299.
  big.Format("%0300d", 1);
  EXPECT_EQ(big.GetLength(), 300);
  EXPECT_EQ(big.Right(2), "01");
  // AppendFormat keeps what is there, also across the small-buffer boundary.
  big.AppendFormat("%s", CString('x', 400).GetString());
  EXPECT_EQ(big.GetLength(), 700);
  // The slice spans the seam: the last character of the old text, then the first two appended
  // ones.
  EXPECT_EQ(big.Mid(299, 3), "1xx");
}

// Every member that produces a new value, as (input -> operation -> expected).
struct StringCase {
  const char* name;
  const char* input;
  // Takes its string by value, so a row can edit its own copy in place and return it, or return
  // what a member such as Left produced.
  std::function<CString(CString)> op;
  const char* expected;
};

// Out-of-range positions and counts are clamped: Mid(-2, 2) starts at 0 and still takes two
// characters, and Insert(99, ...) appends. Replace goes on after the text it matched, so "aaaa"
// holds two matches of "aa" and becomes "bb". In AppendFormatOwnTextLong the 26 letters are
// followed by the same 26 and a 300-digit number, 352 characters in all. The argument has to be
// read correctly although the string grows while being formatted; Mid(24, 4) then shows the seam
// as "yzab".
const StringCase kStringCases[] = {
    {"LeftClamped", "abc", [](CString s) { return s.Left(10); }, "abc"},
    {"LeftNegative", "abc", [](CString s) { return s.Left(-1); }, ""},
    {"RightClamped", "abc", [](CString s) { return s.Right(5); }, "abc"},
    {"RightTwo", "abcdef", [](CString s) { return s.Right(2); }, "ef"},
    {"MidPastEnd", "abc", [](CString s) { return s.Mid(7); }, ""},
    {"MidNegativeFirst", "abc", [](CString s) { return s.Mid(-2, 2); }, "ab"},
    {"MidCountClamped", "abcdef", [](CString s) { return s.Mid(4, 100); }, "ef"},
    {"SpanIncluding", "123abc", [](CString s) { return s.SpanIncluding("0123456789"); }, "123"},
    {"SpanExcluding", "key=value", [](CString s) { return s.SpanExcluding("="); }, "key"},
    {"Trim", " \t\r\n x y \n", [](CString s) { return s.Trim(); }, "x y"},
    {"TrimAllWhite", "   ", [](CString s) { return s.Trim(); }, ""},
    {"TrimLeftChar", "xxaxx", [](CString s) { return s.TrimLeft('x'); }, "axx"},
    {"TrimRightSet", "a.,;", [](CString s) { return s.TrimRight(".,;"); }, "a"},
    {"TrimNulCharKeeps", "ab", [](CString s) { return s.Trim('\0'); }, "ab"},
    {"ReplaceString", "a.b.c", [](CString s) { s.Replace(".", "\\"); return s; }, "a\\b\\c"},
    {"ReplaceNonOverlapping", "aaaa", [](CString s) { s.Replace("aa", "b"); return s; }, "bb"},
    {"ReplaceGrowing", "ab", [](CString s) { s.Replace("b", "bbb"); return s; }, "abbb"},
    {"ReplaceByNothing", "a-b-", [](CString s) { s.Replace("-", nullptr); return s; }, "ab"},
    {"ReplaceChar", "a/b/c", [](CString s) { s.Replace('/', '\\'); return s; }, "a\\b\\c"},
    {"Remove", "a b c", [](CString s) { s.Remove(' '); return s; }, "abc"},
    {"InsertClamped", "ab", [](CString s) { s.Insert(99, "cd"); return s; }, "abcd"},
    {"InsertFront", "bc", [](CString s) { s.Insert(-3, 'a'); return s; }, "abc"},
    {"DeleteClamped", "abcdef", [](CString s) { s.Delete(4, 10); return s; }, "abcd"},
    {"DeletePastEnd", "abc", [](CString s) { s.Delete(5); return s; }, "abc"},
    // Case folding touches ASCII letters only; code-page bytes stay.
    {"MakeUpperAsciiOnly", "ab\xC3\xA9z", [](CString s) { return s.MakeUpper(); }, "AB\xC3\xA9Z"},
    {"MakeLowerAsciiOnly", "AB\xC3\x89Z", [](CString s) { return s.MakeLower(); }, "ab\xC3\x89z"},
    {"MakeReverse", "abc", [](CString s) { return s.MakeReverse(); }, "cba"},
    {"Truncate", "abcdef", [](CString s) { s.Truncate(2); return s; }, "ab"},
    {"TruncateLongerKeeps", "ab", [](CString s) { s.Truncate(9); return s; }, "ab"},
    {"PlusChar", "ab", [](CString s) { return 'x' + s + 'y'; }, "xaby"},
    {"PlusPointer", "ab", [](CString s) { return "<" + s + ">"; }, "<ab>"},
    // An argument pointing into the string being formatted.
    {"FormatOwnText", "abc", [](CString s) { s.Format("%s.bak", s.GetString()); return s; }, "abc.bak"},
    {"AppendFormatOwnTextLong", "abcdefghijklmnopqrstuvwxyz",
     [](CString s) { s.AppendFormat("%s%0300d", s.GetString(), 7); return s.Mid(24, 4) + s.Right(2); },
     "yzab07"},
    {"SetStringOwnText", "abcdef", [](CString s) { s.SetString(s.GetString(), 3); return s; }, "abc"},
    {"PlusNullPointer", "ab", [](CString s) { s += static_cast<const char*>(nullptr); return s; }, "ab"},
};

class CStringEdit : public testing::TestWithParam<StringCase> {};

TEST_P(CStringEdit, GivesExpected) {
  const StringCase& c = GetParam();
  CString r = c.op(CString(c.input));
  EXPECT_STREQ(r.GetString(), c.expected);
  // The comparison above stops at the first zero byte, so the length is checked as well to catch a
  // wrong count or text left behind it.
  EXPECT_EQ(r.GetLength(), static_cast<int>(std::strlen(c.expected)));
}

// The row names become test names, so they must be unique and hold only characters that GoogleTest
// accepts there.
INSTANTIATE_TEST_SUITE_P(Members, CStringEdit, testing::ValuesIn(kStringCases),
                         [](const testing::TestParamInfo<StringCase>& i) { return std::string(i.param.name); });

// The same operations in a double-byte code page walk whole characters;
// 1252 keeps to bytes. Texts: "\x95\x5C" and "\x83\x5C" are kanji and
// katakana whose second byte is '\\', "\x83\x7C" one whose second byte is
// '|', "\x83\x41" and "\x83\x61" two katakana whose second bytes are 'A' and
// 'a'. Results that are positions are given as text.
struct CodePageCase {
  const char* name;
  uint32_t codePage;
  // A std::string rather than a pointer, because one row has a zero byte in the middle of its text
  // and gives the length explicitly.
  std::string input;
  std::function<CString(CString)> op;
  std::string expected;
};

// Lets members that return a number fit the table's text results. Replace and Remove rows put
// their count in front of the edited text, so "1" followed by the text checks both at once.
CString Num(int n) {
  CString s;
  s.Format("%d", n);
  return s;
}

constexpr uint32_t k932 = plat::kCodePage932;
constexpr uint32_t k1252 = plat::kCodePage1252;

// Most rows come in pairs that run the same bytes under both code pages. In "a\x95\x5C\\" a search
// from offset 2 starts on the second byte of a character: 932 moves on to the real backslash at 3,
// while 1252 matches at 2. In "\x83\x83\x41\x83\x41" 932 sees the characters 83 83, then 'A', then
// 83 41, so "\x83\x41" is found at 3 and replaced once. 1252 compares bytes, finds it at 1 and
// replaces it twice.
const CodePageCase kCodePageCases[] = {
    {"FindSkipsTrailByte932", k932, "dir/\x95\x5C.txt", [](CString s) { return Num(s.Find('\\')); }, "-1"},
    {"FindSkipsTrailByte1252", k1252, "dir/\x95\x5C.txt", [](CString s) { return Num(s.Find('\\')); }, "5"},
    {"FindFromInsideACharacter932", k932, "a\x95\x5C\\", [](CString s) { return Num(s.Find('\\', 2)); }, "3"},
    {"FindFromInsideACharacter1252", k1252, "a\x95\x5C\\", [](CString s) { return Num(s.Find('\\', 2)); }, "2"},
    {"FindLoneLeadAtEnd932", k932, "\x95\x5C\x95", [](CString s) { return Num(s.Find('\x95')); }, "2"},
    {"FindZeroAfterLead932", k932, std::string("\x95\0x", 3), [](CString s) { return Num(s.Find('\0')); }, "1"},
    {"ReverseFind932", k932, "a\\\x95\x5C", [](CString s) { return Num(s.ReverseFind('\\')); }, "1"},
    {"ReverseFind1252", k1252, "a\\\x95\x5C", [](CString s) { return Num(s.ReverseFind('\\')); }, "3"},
    {"ReverseFindTrailPipe932", k932, "a|\x83\x7C", [](CString s) { return Num(s.ReverseFind('|')); }, "1"},
    {"FindOneOf932", k932, "\x95\x5C/x", [](CString s) { return Num(s.FindOneOf("\\/")); }, "2"},
    {"FindOneOf1252", k1252, "\x95\x5C/x", [](CString s) { return Num(s.FindOneOf("\\/")); }, "1"},
    {"FindOneOfWholeCharacter932", k932, "ab\x83\x61\x83\x41", [](CString s) { return Num(s.FindOneOf("\x83\x41")); },
     "4"},
    {"FindOneOfWholeCharacter1252", k1252, "ab\x83\x61\x83\x41",
     [](CString s) { return Num(s.FindOneOf("\x83\x41")); }, "2"},
    {"FindStringOnCharacters932", k932, "\x83\x83\x41\x83\x41", [](CString s) { return Num(s.Find("\x83\x41")); },
     "3"},
    {"FindStringOnCharacters1252", k1252, "\x83\x83\x41\x83\x41", [](CString s) { return Num(s.Find("\x83\x41")); },
     "1"},
    {"FindStringEndsOnACharacter932", k932, "\x95\x5C\x95", [](CString s) { return Num(s.Find("\x95")); }, "2"},
    {"FindStringFromInside932", k932, "\x95\x5C\x5C", [](CString s) { return Num(s.Find("\\", 1)); }, "2"},
    {"FindEmptyString932", k932, "\x95\x5C", [](CString s) { return Num(s.Find("", 2)); }, "2"},
    {"SpanIncluding932", k932, "\x95\x5C\\x", [](CString s) { return s.SpanIncluding("\\\x95"); }, ""},
    {"SpanIncluding1252", k1252, "\x95\x5C\\x", [](CString s) { return s.SpanIncluding("\\\x95"); },
     "\x95\x5C\\"},
    {"SpanIncludingWholeCharacters932", k932, "\x83\x41\x83\x83x",
     [](CString s) { return s.SpanIncluding("\x83\x41"); }, "\x83\x41"},
    {"SpanExcluding932", k932, "\x95\x5C\\x", [](CString s) { return s.SpanExcluding("\\"); }, "\x95\x5C"},
    {"SpanExcluding1252", k1252, "\x95\x5C\\x", [](CString s) { return s.SpanExcluding("\\"); }, "\x95"},
    {"TrimRightChar932", k932, "a\x95\x5C\\\\", [](CString s) { return s.TrimRight('\\'); }, "a\x95\x5C"},
    {"TrimRightChar1252", k1252, "a\x95\x5C\\\\", [](CString s) { return s.TrimRight('\\'); }, "a\x95"},
    {"TrimRightWholeCharacter932", k932, "A\x83\x41", [](CString s) { return s.TrimRight("\x83\x41"); }, "A"},
    {"TrimLeftLeadByte932", k932, "\x95\x5Cx", [](CString s) { return s.TrimLeft('\x95'); }, "\x95\x5Cx"},
    {"TrimLeftLeadByte1252", k1252, "\x95\x5Cx", [](CString s) { return s.TrimLeft('\x95'); }, "\x5Cx"},
    {"ReplaceChar932", k932, "\x95\x5C\\\x83\x5C", [](CString s) { return Num(s.Replace('\\', '/')) + s; },
     "1\x95\x5C/\x83\x5C"},
    {"ReplaceChar1252", k1252, "\x95\x5C\\\x83\x5C", [](CString s) { return Num(s.Replace('\\', '/')) + s; },
     "3\x95//\x83/"},
    {"ReplaceString932", k932, "\x83\x83\x41\x83\x41", [](CString s) { return Num(s.Replace("\x83\x41", "A")) + s; },
     "1\x83\x83\x41" "A"},
    {"ReplaceString1252", k1252, "\x83\x83\x41\x83\x41",
     [](CString s) { return Num(s.Replace("\x83\x41", "A")) + s; }, "2\x83" "AA"},
    {"ReplaceSeparatorString932", k932, "a\\\x95\x5C", [](CString s) { s.Replace("\\", "/"); return s; },
     "a/\x95\x5C"},
    {"Remove932", k932, "\\\x95\x5C\\", [](CString s) { return Num(s.Remove('\\')) + s; }, "2\x95\x5C"},
    {"Remove1252", k1252, "\\\x95\x5C\\", [](CString s) { return Num(s.Remove('\\')) + s; }, "3\x95"},
    {"MakeUpper932", k932, "a\x83\x61", [](CString s) { return s.MakeUpper(); }, "A\x83\x61"},
    {"MakeUpper1252", k1252, "a\x83\x61", [](CString s) { return s.MakeUpper(); }, "A\x83\x41"},
    {"MakeLower932", k932, "\x83\x41" "B\x82\x60", [](CString s) { return s.MakeLower(); }, "\x83\x41" "b\x82\x60"},
    {"MakeLower1252", k1252, "\x83\x41" "B", [](CString s) { return s.MakeLower(); }, "\x83\x61" "b"},
    {"MakeReverse932", k932, "a\x95\x5C" "b\x95", [](CString s) { return s.MakeReverse(); }, "\x95" "b\x95\x5C" "a"},
    {"MakeReverse1252", k1252, "a\x95\x5C", [](CString s) { return s.MakeReverse(); }, "\x5C\x95" "a"},
};

// GoogleTest finds this through the argument's namespace and prints the row's name in place of a
// dump of the object's bytes.
void PrintTo(const CodePageCase& c, std::ostream* os) { *os << c.name; }

class CStringCodePage : public testing::TestWithParam<CodePageCase> {
 protected:
  // Runs after a failed check too, so one bad row doesn't pass its code page on to the next test
  // in the process.
  void TearDown() override { ASSERT_TRUE(plat::SetAnsiCodePage(plat::kCodePageUtf8)); }
};

TEST_P(CStringCodePage, GivesExpected) {
  const CodePageCase& c = GetParam();
  // Must come before the operation, which follows the code page in force when it runs. A refused
  // page ends the test here, since the result would belong to another page.
  ASSERT_TRUE(plat::SetAnsiCodePage(c.codePage));
  // Comparing with a std::string takes in the length as well as the bytes, so no separate length
  // check is needed.
  EXPECT_EQ(c.op(CString(c.input)).str(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CStringCodePage, testing::ValuesIn(kCodePageCases),
                         [](const testing::TestParamInfo<CodePageCase>& i) { return std::string(i.param.name); });

// The no-case comparisons fold one-byte letters only: two katakana whose
// second bytes are 'A' and 'a' stay different, and keys that differ only in
// ASCII case stay equal. The sign is the byte order of the folded strings.
TEST(CStringTest, NoCaseComparisonsInADoubleByteCodePage) {
  struct Row {
    uint32_t codePage;
    const char* a;
    const char* b;
    // The expected sign of a against b. In the first row 0x41 and 0x61 are second bytes and aren't
    // folded, so 0x41 sorts first and gives -1; under 1252 the same bytes are the letters 'A' and
    // 'a' and compare equal.
    int noCase;
  } const rows[] = {
      {k932, "\x83\x41", "\x83\x61", -1},
      {k1252, "\x83\x41", "\x83\x61", 0},
      {k932, "Key\x83\x41", "kEY\x83\x41", 0},
      {k932, "\x83\x41X", "\x83\x41x", 0},
      {k932, "\x83\x83\x41", "\x83\x83\x61", 0},  // 'A' after a character ending in a lead-byte value folds
      {k932, "\x83\x83\x41", "\x83\x83\x41\x41", -1},
      {k932, "a\x83", "A\x83", 0},  // a lone lead byte at the end
      {k932, "\x95\x5C", "\x95\x7C", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.codePage << ": " << r.a << " vs " << r.b);
    ASSERT_TRUE(plat::SetAnsiCodePage(r.codePage));
    EXPECT_EQ(CString(r.a).CompareNoCase(r.b), r.noCase);
    // Swapping the two sides must turn the sign round, and equal strings must stay equal.
    EXPECT_EQ(CString(r.b).CompareNoCase(r.a), -r.noCase);
    // Only equality is compared for CollateNoCase; the order it gives to different strings is left
    // open.
    EXPECT_EQ(CString(r.a).CollateNoCase(r.b) == 0, r.noCase == 0);
  }
  // This test has no fixture with a TearDown, so it restores the code page itself.
  ASSERT_TRUE(plat::SetAnsiCodePage(plat::kCodePageUtf8));
}

TEST(CStringTest, FindAndReverseFind) {
  CString s("a\\b\\c.txt");
  EXPECT_EQ(s.Find('\\'), 1);
  // The start position is itself searched: backslashes stand at 1 and 3, so a start at 2 finds 3
  // and a start at 4 finds none.
  EXPECT_EQ(s.Find('\\', 2), 3);
  EXPECT_EQ(s.Find('\\', 4), -1);
  EXPECT_EQ(s.Find('a', 100), -1);
  // A negative start finds nothing, even though 'a' is at 0. It isn't moved up to 0 as Mid does
  // with a negative first position.
  EXPECT_EQ(s.Find('a', -1), -1);
  EXPECT_EQ(s.Find(".txt"), 5);
  EXPECT_EQ(s.Find(""), 0);
  // The length, 9 here, is still a valid start and an empty string matches there; one further is
  // out of range and gives -1.
  EXPECT_EQ(s.Find("", s.GetLength()), s.GetLength());
  EXPECT_EQ(s.Find("txt", s.GetLength() + 1), -1);
  EXPECT_EQ(s.ReverseFind('\\'), 3);
  EXPECT_EQ(s.ReverseFind('#'), -1);
  EXPECT_EQ(s.FindOneOf("./"), 5);
  EXPECT_EQ(CString().ReverseFind('a'), -1);
}

// The byte 0xE9 must sort after 'z', which a signed char would reverse. "Z" comes before "a" by
// byte value but after it once case is folded. In the last row the case-sensitive result comes
// from 'a' against 'A'; without case those tie, and 0xC9 against 0xE9 decides, as neither is
// folded.
TEST(CStringTest, ComparisonsAreSignsAndBytesUnsigned) {
  struct Row {
    const char* a;
    const char* b;
    int compare;
    int noCase;
  } rows[] = {
      {"abc", "abc", 0, 0},   {"abc", "ABC", 1, 0},     {"abc", "abd", -1, -1}, {"ab", "abc", -1, -1},
      {"", "", 0, 0},         {"Z", "a", -1, 1},        {"\xE9", "z", 1, 1},    {"a\xC9", "A\xE9", 1, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.a) + " vs " + r.b);
    CString a(r.a);
    EXPECT_EQ(a.Compare(r.b), r.compare);
    EXPECT_EQ(a.CompareNoCase(r.b), r.noCase);
    EXPECT_EQ(a == r.b, r.compare == 0);
    EXPECT_EQ(a < CString(r.b), r.compare < 0);
    // The pointer stands on the left here, so this covers the operators that take the CString as
    // second operand.
    EXPECT_EQ(r.b > a, r.compare < 0);
    EXPECT_EQ(a >= r.b, r.compare >= 0);
  }
  // A null pointer compares as an empty string: smaller than "x" and equal to an empty CString.
  EXPECT_EQ(CString("x").Compare(nullptr), 1);
  EXPECT_EQ(CString().Compare(nullptr), 0);
}

TEST(CStringTest, BufferAccess) {
  CString s("abc");
  // Asks for room for 10 characters, more than the 3 held, so the 7 characters and terminator
  // copied next fit.
  char* p = s.GetBuffer(10);
  std::strcpy(p, "0123456");
  // Without an argument the new length is found from the terminator, so the text written must end
  // in a zero byte.
  s.ReleaseBuffer();
  EXPECT_EQ(s, "0123456");
  // Fetched again because a pointer from GetBuffer isn't to be used after ReleaseBuffer. Asking
  // for 0 keeps the present text, which the zero byte then cuts from 7 characters to 2.
  p = s.GetBuffer(0);
  p[2] = '\0';
  s.ReleaseBuffer();
  EXPECT_EQ(s, "01");
  p = s.GetBufferSetLength(4);
  std::memcpy(p, "wxyz", 4);
  // The memcpy wrote no terminator, so the length is passed in; 3 of the 4 characters are kept.
  s.ReleaseBuffer(3);
  EXPECT_EQ(s, "wxy");
  s.ReleaseBuffer(100);  // longer than the buffer: the length stays
  EXPECT_EQ(s.GetLength(), 3);
}

TEST(CStringTest, ConstructionAndAccess) {
  EXPECT_EQ(CString(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(CString("abcdef", 3), "abc");
  // A negative length gives an empty string; it doesn't mean that the text should be measured.
  EXPECT_EQ(CString("abc", -1), "");
  EXPECT_EQ(CString('-', 3), "---");
  EXPECT_EQ(CString('-', 0), "");
  CString s("ab");
  EXPECT_EQ(s[1], 'b');
  EXPECT_EQ(s.GetAt(2), '\0');  // the terminator is readable
  s.SetAt(0, 'x');
  EXPECT_EQ(s, "xb");
  s.Empty();
  EXPECT_TRUE(s.IsEmpty());
  // An emptied string still converts to a pointer to a terminator, not to null.
  EXPECT_STREQ(static_cast<const char*>(s), "");
}

}  // namespace
}  // namespace ulv

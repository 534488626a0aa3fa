#include "platform/cstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace ulv {
namespace {

TEST(CStringTest, FormatAndCompare) {
  CString s;
  s.Format("%s-%04ld%02ld", "KES_TMP_FOLDER", 2026L, 7L);
  EXPECT_EQ(s, "KES_TMP_FOLDER-202607");
  EXPECT_EQ(s.GetLength(), 21);
  CString big;
  big.Format("%0300d", 1);
  EXPECT_EQ(big.GetLength(), 300);
  EXPECT_EQ(big.Right(2), "01");
  // AppendFormat keeps what is there, also across the small-buffer boundary.
  big.AppendFormat("%s", CString('x', 400).GetString());
  EXPECT_EQ(big.GetLength(), 700);
  EXPECT_EQ(big.Mid(299, 3), "1xx");
}

// Every member that produces a new value, as (input -> operation -> expected).
struct StringCase {
  const char* name;
  const char* input;
  std::function<CString(CString)> op;
  const char* expected;
};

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
  EXPECT_EQ(r.GetLength(), static_cast<int>(std::strlen(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(Members, CStringEdit, testing::ValuesIn(kStringCases),
                         [](const testing::TestParamInfo<StringCase>& i) { return std::string(i.param.name); });

TEST(CStringTest, FindAndReverseFind) {
  CString s("a\\b\\c.txt");
  EXPECT_EQ(s.Find('\\'), 1);
  EXPECT_EQ(s.Find('\\', 2), 3);
  EXPECT_EQ(s.Find('\\', 4), -1);
  EXPECT_EQ(s.Find('a', 100), -1);
  EXPECT_EQ(s.Find('a', -1), -1);
  EXPECT_EQ(s.Find(".txt"), 5);
  EXPECT_EQ(s.Find(""), 0);
  EXPECT_EQ(s.Find("", s.GetLength()), s.GetLength());
  EXPECT_EQ(s.Find("txt", s.GetLength() + 1), -1);
  EXPECT_EQ(s.ReverseFind('\\'), 3);
  EXPECT_EQ(s.ReverseFind('#'), -1);
  EXPECT_EQ(s.FindOneOf("./"), 5);
  EXPECT_EQ(CString().ReverseFind('a'), -1);
}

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
    EXPECT_EQ(r.b > a, r.compare < 0);
    EXPECT_EQ(a >= r.b, r.compare >= 0);
  }
  EXPECT_EQ(CString("x").Compare(nullptr), 1);
  EXPECT_EQ(CString().Compare(nullptr), 0);
}

TEST(CStringTest, BufferAccess) {
  CString s("abc");
  char* p = s.GetBuffer(10);
  std::strcpy(p, "0123456");
  s.ReleaseBuffer();
  EXPECT_EQ(s, "0123456");
  p = s.GetBuffer(0);
  p[2] = '\0';
  s.ReleaseBuffer();
  EXPECT_EQ(s, "01");
  p = s.GetBufferSetLength(4);
  std::memcpy(p, "wxyz", 4);
  s.ReleaseBuffer(3);
  EXPECT_EQ(s, "wxy");
  s.ReleaseBuffer(100);  // longer than the buffer: the length stays
  EXPECT_EQ(s.GetLength(), 3);
}

TEST(CStringTest, ConstructionAndAccess) {
  EXPECT_EQ(CString(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(CString("abcdef", 3), "abc");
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
  EXPECT_STREQ(static_cast<const char*>(s), "");
}

}  // namespace
}  // namespace ulv

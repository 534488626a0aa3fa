#include "platform/path.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace ulv::plat {
namespace {

TEST(PathTest, JoinPath) {
  struct Row {
    const char* folder;
    const char* leaf;
    const char* joined;
  } rows[] = {
      {"/work", "string", "/work/string"},
      {"/work", "\\string", "/work/string"},      // a leading separator of either kind is dropped
      {"/work", "/string", "/work/string"},
      {"/work/", "x.utf8", "/work/x.utf8"},       // no doubled separator
      {"/", "x", "/x"},
      {"/work", "a b\\c", "/work/a b\\c"},        // other characters stay exact
      {"/work", "", "/work/"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(JoinPath(r.folder, r.leaf), r.joined) << r.folder << " + " << r.leaf;
  }
  EXPECT_EQ(ExecutableName("ulvopt"), "ulvopt");
}

TEST(PathTest, AbsoluteAndSplit) {
  struct Row {
    const char* path;
    bool absolute;
    int lastSeparator;
    const char* folder;  // RemoveFileSpec
    const char* name;    // FileNamePart
  } rows[] = {
      {"/a/b/c.ulv", true, 4, "/a/b", "c.ulv"},
      {"\\a\\b", true, 2, "\\a", "b"},
      {"a/b\\c", false, 3, "a/b", "c"},
      {"/a", true, 0, "/", "a"},
      {"/", true, 0, "/", ""},
      {"C:\\x", true, 2, "C:\\", "x"},
      {"c:/x/y", true, 4, "c:/x", "y"},
      {"C:x", true, -1, "", "C:x"},
      {"name.txt", false, -1, "", "name.txt"},
      {"dir/", false, 3, "dir", ""},
      {"", false, -1, "", ""},
      {"1:/x", false, 2, "1:", "x"},  // not a drive letter
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(IsAbsolutePath(r.path), r.absolute);
    EXPECT_EQ(IsRelativePath(r.path), !r.absolute);
    EXPECT_EQ(FindLastSeparator(r.path), r.lastSeparator);
    EXPECT_EQ(RemoveFileSpec(r.path), r.folder);
    EXPECT_EQ(FileNamePart(r.path), r.name);
  }
}

// In 932 "\x95\x5C" (a kanji) and "\x83\x7C" (a katakana) end in the bytes
// of '\\' and '|' but hold no separator; 1252 reads the same bytes as
// separate characters.
TEST(PathTest, SeparatorsInADoubleByteCodePage) {
  struct Row {
    uint32_t codePage;
    const char* path;
    int lastSeparator;
    const char* folder;  // RemoveFileSpec
    const char* name;    // FileNamePart
  } const rows[] = {
      {kCodePage932, "dir/\x95\x5C.txt", 3, "dir", "\x95\x5C.txt"},
      {kCodePage1252, "dir/\x95\x5C.txt", 5, "dir/\x95", ".txt"},
      {kCodePage932, "C:\\\x83\x7C\x95\x5C", 2, "C:\\", "\x83\x7C\x95\x5C"},
      {kCodePage932, "a\\\x95\x5C\\b", 4, "a\\\x95\x5C", "b"},
      {kCodePage932, "\x95\x5C", -1, "", "\x95\x5C"},
      {kCodePage932, "a/\x95", 1, "a", "\x95"},  // a lone lead byte at the end
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.codePage << ": " << r.path);
    ASSERT_TRUE(SetAnsiCodePage(r.codePage));
    EXPECT_EQ(FindLastSeparator(r.path), r.lastSeparator);
    EXPECT_EQ(RemoveFileSpec(r.path), r.folder);
    EXPECT_EQ(FileNamePart(r.path), r.name);
  }
  ASSERT_TRUE(SetAnsiCodePage(kCodePage932));
  // A folder ending in such a character still gets its separator.
  EXPECT_EQ(JoinPath("work\x95\x5C", "log.txt"), "work\x95\x5C/log.txt");
  EXPECT_EQ(JoinPath("work\\", "log.txt"), "work\\log.txt");
  ASSERT_TRUE(SetAnsiCodePage(kCodePage1252));
  EXPECT_EQ(JoinPath("work\x95\x5C", "log.txt"), "work\x95\x5Clog.txt");
  ASSERT_TRUE(SetAnsiCodePage(kCodePageUtf8));
}

}  // namespace
}  // namespace ulv::plat

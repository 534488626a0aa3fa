#include "platform/path.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ulv::plat

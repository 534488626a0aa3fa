#include "platform/cstring.h"

#include <gtest/gtest.h>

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
}

}  // namespace
}  // namespace ulv

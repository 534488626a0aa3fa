/*
 * Registers byte ranges under a type and a name and looks them up again in other letter cases. A
 * missing key gives an empty range, and a second registration under the same key replaces the
 * first.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

namespace ulv::plat {
namespace {

TEST(ResourcesTest, CaseInsensitiveLookup) {
  static const char kTable[] = "strings";
  static const uint8_t kIcon[] = {1, 2, 3};
  // The - 1 drops the terminating zero, which leaves the 7 bytes expected below.
  RegisterResource("RT_RCDATA", "ulv_en.utf8", kTable, sizeof kTable - 1);
  RegisterResource("RT_RCDATA", "Icon_Home", kIcon, sizeof kIcon);
  auto r = FindResource("rt_rcdata", "ULV_EN.UTF8");
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r.data(), reinterpret_cast<const uint8_t*>(kTable));  // not copied
  EXPECT_EQ(FindResource("RT_RCDATA", "icon_home").size(), 3u);
  EXPECT_TRUE(FindResource("RT_ICON", "icon_home").empty());  // the type is part of the key
  EXPECT_TRUE(FindResource("RT_RCDATA", "icon_hom").empty());
  EXPECT_TRUE(FindResource(nullptr, nullptr).empty());
  RegisterResource("rt_rcdata", "ICON_HOME", kTable, 2);  // replaces
  EXPECT_EQ(FindResource("RT_RCDATA", "Icon_Home").size(), 2u);
  UnregisterAllResources();
  EXPECT_TRUE(FindResource("RT_RCDATA", "ulv_en.utf8").empty());
}

}  // namespace
}  // namespace ulv::plat

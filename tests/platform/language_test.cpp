/*
 * Checks LanguageIdFromLocaleName against a table of locale names: an encoding or modifier suffix
 * is ignored, the region can change the id (en_US gives 0x0409, en_GB 0x0809), and unknown, empty
 * or null names give 0.
 */
#include "platform/language.h"

#include <gtest/gtest.h>

namespace ulv::plat {
namespace {

TEST(LanguageTest, LocaleNamesToLanguageIds) {
  const struct {
    const char* name;
    uint16_t id;
  } cases[] = {
      {"ja_JP.UTF-8", 0x0411}, {"ja", 0x0411},      {"en_US.UTF-8", 0x0409}, {"en_GB", 0x0809},
      {"de_DE@euro", 0x0407},  {"zh_CN.GB18030", 0x0804}, {"zh_TW", 0x0404}, {"pt_BR", 0x0416},
      {"pt_PT", 0x0816},       {"C", 0},             {"C.UTF-8", 0},        {"POSIX", 0},
      {"", 0},                 {"xx_YY", 0},         {nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(LanguageIdFromLocaleName(c.name), c.id);
  }
}

}  // namespace
}  // namespace ulv::plat

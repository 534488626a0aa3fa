// The occluder rule on its own: how many of the sorted opaque parts are
// drawn plainly before the others are queried.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/occlusion_draw.h"

namespace ulv {
namespace {

constexpr int64_t kViewportArea = 256 * 256;
constexpr int32_t kSmall = 100;
constexpr int32_t kLarge = kViewportArea / 5;  // above 11 % of the viewport

struct OccluderCase {
  const char* name;
  uint64_t large;  // leading parts above 11 % of the viewport
  uint64_t small;  // the small parts after them
  uint64_t mixed;
  bool usable;
  uint64_t occluders;
};

const OccluderCase kOccluderCases[] = {
    {"OnePartIsTheOnlyOccluder", 0, 1, 0, true, 1},
    {"HundredSmallPartsGiveFivePercent", 0, 100, 0, true, 5},
    {"HundredLargePartsGiveTenPercent", 100, 0, 0, true, 10},
    {"LargePartsExtendUntilASmallOne", 7, 93, 0, true, 7},
    {"MixedPartsCountInTheShareOnly", 0, 2, 98, true, 2},
    {"JustUnderTheQueryCap", 0, 1050, 0, true, 52},
    {"FiveThousandPartsLeaveAThousandQueried", 0, 5000, 0, true, 4000},
    {"FiveThousandLargePartsLeaveAThousandQueried", 5000, 0, 0, true, 4000},
    {"NoQueriesDrawEveryPartPlainly", 100, 0, 0, false, 100},
};

class OccluderRuleTest : public testing::TestWithParam<OccluderCase> {};

TEST_P(OccluderRuleTest, CountsTheLeadingPartsDrawnPlainly) {
  const OccluderCase& c = GetParam();
  std::vector<ToBeDrawPartInstanceInfo> parts(c.large + c.small);
  std::vector<ToBeDrawPartInstanceInfo*> opaque;
  for (uint64_t i = 0; i < parts.size(); ++i) {
    parts[i].m_iScreenArea = i < c.large ? kLarge : kSmall;
    opaque.push_back(&parts[i]);
  }
  EXPECT_EQ(UlvCountOccluders(opaque, c.mixed, kViewportArea, c.usable), c.occluders);
}

INSTANTIATE_TEST_SUITE_P(Table, OccluderRuleTest, testing::ValuesIn(kOccluderCases),
                         [](const testing::TestParamInfo<OccluderCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ulv

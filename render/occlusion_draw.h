// The occluder rule of the occlusion-query part drawing (the drawer's
// DrawPartInstanceWithOccQuery, render/occlusion_draw.cpp): how many of a
// model's opaque parts, sorted by screen area, are drawn plainly before the
// others are tested with a query against them.
#pragma once

#include <cstdint>
#include <span>

#include "platform/export.h"
#include "render/part_instance_info.h"

namespace ulv {

// At most this many parts are queried in one batch; beyond it the largest
// are drawn plainly instead.
inline constexpr uint64_t s_iMaxOcclusionQueries = 1000;

// The number of leading opaque parts drawn as occluders, for opaque parts
// sorted by screen area (largest first), mixedCount mixed parts and a
// viewport of viewportArea square pixels. With N = opaque + mixed parts it
// starts at 5 % of N (at least one) and grows while the next part covers
// more than 11 % of the viewport, up to 10 % of N (at least one), never past
// the opaque count. Without usable queries every opaque part is an occluder
// (none is queried); with them, never more than s_iMaxOcclusionQueries
// remain to be queried.
ULV_API uint64_t UlvCountOccluders(std::span<ToBeDrawPartInstanceInfo* const> opaque, uint64_t mixedCount,
                                   int64_t viewportArea, bool queriesUsable);

}  // namespace ulv

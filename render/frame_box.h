// What the frame asks of a block's box before it uses it: whether it can be
// drawn at all, and its eight corners.
#pragma once

#include <cmath>

#include "foundation/mm_box.h"

namespace ulv {

// A box is drawn when its maximum x is not below its minimum x and none of
// its six values is NaN (a NaN would pass any ordering test and poison the
// depth orders and screen areas built from the box).
inline bool UlvIsDrawableBox(const float min[3], const float max[3]) {
  for (int i = 0; i < 3; ++i) {
    if (std::isnan(min[i]) || std::isnan(max[i])) return false;
  }
  return max[0] >= min[0];
}
inline bool UlvIsDrawableBox(const UlvMMBox& box) { return UlvIsDrawableBox(box.Min(), box.Max()); }
// Of corners in UlvMMBoxCorner order: corner 0 holds the minimum, corner 7
// the maximum.
inline bool UlvIsDrawableBox(const float corners[8][3]) { return UlvIsDrawableBox(corners[0], corners[7]); }

// Whether any of the 24 values of transformed corners is NaN.
inline bool UlvHasNaNCorner(const float corners[8][3]) {
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 3; ++k) {
      if (std::isnan(corners[i][k])) return true;
    }
  }
  return false;
}

// The corners of box in UlvMMBoxCorner order.
inline void UlvBoxCorners(const UlvMMBox& box, float corners[8][3]) {
  for (int i = 0; i < 8; ++i) {
    corners[i][0] = (i & 4) != 0 ? box.v[3] : box.v[0];
    corners[i][1] = (i & 2) != 0 ? box.v[4] : box.v[1];
    corners[i][2] = (i & 1) != 0 ? box.v[5] : box.v[2];
  }
}

}  // namespace ulv

// The float min/max box every data block stores, and its eight corners.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/export.h"

namespace ulv {

// Six floats: min x, min y, min z, max x, max y, max z (24 bytes, the layout
// of the stored image). The empty box is min +1e30 and max -1e30 on every
// axis, so growing it by anything gives that thing without an emptiness test.
struct ULV_API UlvMMBox {
  static constexpr float s_fEmptyMin = 1e30f;   // bit pattern 0x7149F2CA
  static constexpr float s_fEmptyMax = -1e30f;  // bit pattern 0xF149F2CA

  float v[6];

  // Leaves the six floats unset.
  UlvMMBox() = default;
  // Copies six floats from p; a null p gives the empty box.
  explicit UlvMMBox(const float* p) {
    for (int i = 0; i < 6; ++i) v[i] = p != nullptr ? p[i] : (i < 3 ? s_fEmptyMin : s_fEmptyMax);
  }

  float* Min() { return v; }
  float* Max() { return v + 3; }
  const float* Min() const { return v; }
  const float* Max() const { return v + 3; }

  // Lowers each minimum to the point's coordinate and raises each maximum.
  void Grow(float px, float py, float pz) {
    const float p[3] = {px, py, pz};
    for (int i = 0; i < 3; ++i) {
      if (p[i] < v[i]) v[i] = p[i];
      if (p[i] > v[i + 3]) v[i + 3] = p[i];
    }
  }
  // Per axis the smaller minimum and the larger maximum of the two boxes.
  void Grow(const UlvMMBox& o) {
    for (int i = 0; i < 3; ++i) {
      if (o.v[i] < v[i]) v[i] = o.v[i];
      if (o.v[i + 3] > v[i + 3]) v[i + 3] = o.v[i + 3];
    }
  }
};

// The eight corners of a min/max box, three floats each (96 bytes). Corner i
// takes max x when bit value 4 of i is set, max y for bit value 2 and max z
// for bit value 1, the minimum otherwise: corner 0 is the minimum, corner 1
// (min x, min y, max z), corner 7 the maximum. EBox::GetCorner numbers the
// same way.
struct ULV_API UlvMMBoxCorner {
  float v[8][3];
};

static_assert(sizeof(UlvMMBox) == 24 && std::is_trivially_copyable_v<UlvMMBox>);
static_assert(sizeof(UlvMMBoxCorner) == 96 && std::is_trivially_copyable_v<UlvMMBoxCorner>);

}  // namespace ulv

// Small integer, float and double records: grid points, triangles, steps.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/export.h"

namespace ulv {

// Lexicographic order of three unsigned words, shared by grid points and
// triangles (bit-31 values compare as large, never as negative).
inline bool UlvLess3(const uint32_t a[3], const uint32_t b[3]) {
  if (a[0] != b[0]) return a[0] < b[0];
  if (a[1] != b[1]) return a[1] < b[1];
  return a[2] < b[2];
}

// An integer grid point.
struct ULV_API UlvPointI {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t z = 0;

  bool operator<(const UlvPointI& o) const {
    const uint32_t a[3] = {x, y, z};
    const uint32_t b[3] = {o.x, o.y, o.z};
    return UlvLess3(a, b);
  }
  bool operator==(const UlvPointI& o) const { return x == o.x && y == o.y && z == o.z; }
};

// A triangle: three vertex indices into a point array.
struct ULV_API UlvTri {
  uint32_t v[3] = {0, 0, 0};

  bool operator<(const UlvTri& o) const { return UlvLess3(v, o.v); }
};

struct ULV_API UlvPointF {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

struct ULV_API UlvPointD {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// A record of four 8-byte fields; it is only ever copied.
struct ULV_API UlvStep {
  uint64_t v[4] = {0, 0, 0, 0};
};

static_assert(sizeof(UlvPointI) == 12 && std::is_trivially_copyable_v<UlvPointI>);
static_assert(sizeof(UlvTri) == 12 && std::is_trivially_copyable_v<UlvTri>);
static_assert(sizeof(UlvPointF) == 12 && std::is_trivially_copyable_v<UlvPointF>);
static_assert(sizeof(UlvPointD) == 24 && std::is_trivially_copyable_v<UlvPointD>);
static_assert(sizeof(UlvStep) == 32 && std::is_trivially_copyable_v<UlvStep>);

}  // namespace ulv

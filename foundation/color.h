// Colour records of settings, block records and the drawer.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/export.h"

namespace ulv {

// A flag word, then a colour packed 0xRRGGBBAA (red in bits 24 to 31, alpha
// in bits 0 to 7). The flags say which parts of the colour are given, so a
// drawer merges only those into an element's colour. The stored image is the
// two words, flag word first, little-endian.
struct ULV_API UlvColor {
  static constexpr uint32_t s_iRgbGiven = 2;    // red, green and blue are given
  static constexpr uint32_t s_iAlphaGiven = 4;  // alpha is given
  static constexpr uint32_t s_iImageSize = 8;   // bytes of the stored image

  uint32_t flags = 0;
  uint32_t rgba = 0;

  bool operator!=(const UlvColor& o) const { return flags != o.flags || rgba != o.rgba; }
  // Flag words first, then colours, both unsigned.
  bool operator<(const UlvColor& o) const {
    return flags != o.flags ? flags < o.flags : rgba < o.rgba;
  }
};

// Red, green, blue and alpha as floats.
struct ULV_API UlvColorF {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  UlvColorF() = default;
  constexpr UlvColorF(float red, float green, float blue, float alpha)
      : r(red), g(green), b(blue), a(alpha) {}
};

static_assert(sizeof(UlvColor) == UlvColor::s_iImageSize && std::is_trivially_copyable_v<UlvColor>);
static_assert(sizeof(UlvColorF) == 16 && std::is_trivially_copyable_v<UlvColorF>);

}  // namespace ulv

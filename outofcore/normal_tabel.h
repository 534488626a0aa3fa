// Unit normals as 16-bit codes: a 45 x 45 table of directions within one
// octant, the major axis and the three signs in the upper bits.
//
// Layout of a code (u16):
//   bits  0..10  table index i * 45 + j (0 to 2024 from the encoder)
//   bits 11..12  major axis f: 0 x, 1 y, 2 z; 3 marks the zero normal
//   bit  13      x is negative
//   bit  14      y is negative
//   bit  15      z is negative
// The zero normal has the single code 6144 (axis 3, no signs, index 0).
//
// Table entry i * 45 + j is the unit vector towards (0.01 i, 0.01 j, 0.44):
// its first two components relative to the third are i / 44 and j / 44. A
// code decodes to that entry with the third component on the major axis f,
// the first on axis (f + 1) mod 3 and the second on axis (f + 2) mod 3.
//
// Every code decodes without reading outside the table: indices 2025 to 2047
// (never written by the encoder) decode to a zero vector.
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace ulv {

struct ULV_API UlvNormalD {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  UlvNormalD() = default;
  constexpr UlvNormalD(double px, double py, double pz) : x(px), y(py), z(pz) {}
};

struct ULV_API UlvNormalF {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  UlvNormalF() = default;
  constexpr UlvNormalF(float px, float py, float pz) : x(px), y(py), z(pz) {}
};

class ULV_API UlvNormalTabel {
 public:
  static constexpr int32_t s_iDivNum = 45;
  static constexpr uint16_t s_iZeroNormalCode = 6144;
  static constexpr uint32_t s_iEntryCount = 2025;

  // Writes the code of n to *out. A normal whose largest absolute component
  // is below 0.01, and any normal with a NaN or infinite component, gets the
  // zero-normal code.
  static void UlvNormalD2I(const UlvNormalD& n, unsigned short* out);
  // Writes the three floats of the code to out[0..2].
  static void UlvNormalI2F(unsigned short code, float* out);
  // The decoding table: s_iEntryCount entries, built on the first call of any
  // decoder and never freed. The table is followed in memory by zero entries
  // up to index 2047, which is what codes beyond the table decode to.
  static const UlvNormalF* UlvGetNormalTable();

  // The encoder and decoder of the block codecs: same results as the two
  // operations above, inline for the element loops. table is
  // UlvGetNormalTable().
  static uint16_t Encode(double x, double y, double z);
  static void Decode(const UlvNormalF* table, uint16_t code, float* out) {
    const uint32_t f = (code >> 11) & 3u;
    if (f == 3u) {
      out[0] = out[1] = out[2] = 0.0f;
      return;
    }
    const UlvNormalF& e = table[code & 0x7FFu];
    out[f == 2u ? 0 : f + 1] = e.x;
    out[f == 0u ? 2 : f - 1] = e.y;
    out[f] = e.z;
    if ((code & 0x2000u) != 0) out[0] = -out[0];
    if ((code & 0x4000u) != 0) out[1] = -out[1];
    if ((code & 0x8000u) != 0) out[2] = -out[2];
  }
};

}  // namespace ulv

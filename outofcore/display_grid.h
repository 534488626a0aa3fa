// Quantised coordinates and the element encodings of the display blocks.
//
// A display block keeps vertex coordinates and unit normals as floats in
// memory and stores them compactly. Every coordinate becomes an unsigned grid
// value (c - origin) / step of the block's grid, stored with the block's
// coordinate width W (1, 2 or 4 bytes); an element that fits in a cube of 250
// grid steps may instead store one byte per coordinate relative to a grid
// origin of its own (the small form). Normals become 16-bit codes
// (normal_tabel.h), stored plainly or as runs of equal codes.
//
// Stored form of an element's coordinates (the coordinate block):
//   1 byte          small flag: 1 small form, anything else plain
//   0, 6 or 12      element grid origin, small form only: 3 x u16 when W is
//                   2, else 3 x u32 (grid values of the element's lower
//                   corner)
//   3n x (1 or W)   x, y, z of each vertex: one byte each in the small form,
//                   else W bytes each (byte, u16 or u32), little-endian
//
// Stored form of an element's normals (the normal block):
//   1 byte          normal mode: 1 run-length form, anything else plain
//   plain           one u16 code per normal
//   run-length      runs of {length byte 1..255, u16 code} covering exactly
//                   the element's normals
//
// The arithmetic is exact and must not be contracted into fused operations
// (the library builds with -ffp-contract=off): images written by one build
// decode bit for bit alike in every other.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/export.h"

namespace ulv {

// t truncated toward zero; NaN and values outside the range of int64_t give
// INT64_MIN. The range is tested before the cast, which would be undefined.
constexpr int64_t UlvTruncateToInt64(double t) {
  if (t >= -9223372036854775808.0 && t < 9223372036854775808.0) return static_cast<int64_t>(t);
  return INT64_MIN;
}

// A block's grid: coordinate width, origin and step, with the conversions
// precomputed in double.
class ULV_API UlvDisplayGrid {
 public:
  static constexpr uint32_t s_iMaxGridValue = 4294967000u;  // largest stored grid value
  static constexpr float s_fSmallSpanSteps = 250.0f;        // small form: extent below this many steps

  UlvDisplayGrid(uint32_t width, const float origin[3], float step);

  static bool IsValidWidth(uint32_t width) { return width == 1 || width == 2 || width == 4; }
  uint32_t GetWidth() const { return m_iWidth; }

  // Grid value of coordinate c on an axis (0 x, 1 y, 2 z): 0 below the
  // origin, s_iMaxGridValue at most. A NaN, and a value more than 2^63 steps
  // away, gives 0.
  uint32_t Quantise(uint32_t axis, float c) const {
    const int64_t q = UlvTruncateToInt64((static_cast<double>(c) - m_adOrigin[axis]) * m_dInvStep);
    if (q < 0) return 0;
    return q > s_iMaxGridValue ? s_iMaxGridValue : static_cast<uint32_t>(q);
  }
  // The coordinate of the centre of grid cell q.
  float Dequantise(uint32_t axis, uint32_t q) const {
    return static_cast<float>(static_cast<double>(static_cast<float>(q) + 0.5f) * m_dStep + m_adOrigin[axis]);
  }
  // The coordinate of small-form byte b relative to element grid origin g.
  float DequantiseSmall(uint32_t axis, uint32_t b, uint32_t g) const {
    const float f = (static_cast<float>(b) + 0.5f) + static_cast<float>(g);
    return static_cast<float>(static_cast<double>(f) * m_dStep + m_adOrigin[axis]);
  }

  // Whether an element of n vertices (xyz, 3n floats) uses the small form in
  // a block whose box is blockBox (min x, y, z, max x, y, z): only with W 2
  // or 4 and at least one vertex, when the element's extent, taken together
  // with the box as the lower and upper starting corners, is below 250 steps
  // on every axis (a NaN extent counts as below).
  bool ChoosesSmallForm(const float* blockBox, const float* xyz, uint64_t n) const;

  // Bytes of an element's coordinate block.
  uint64_t CoordinateBlockSize(bool small, uint64_t n) const {
    return 1 + (small ? SmallOriginSize() + 3 * n : 3 * n * m_iWidth);
  }
  // Writes the coordinate block to out, which holds CoordinateBlockSize
  // bytes. blockBox is the box ChoosesSmallForm was given.
  void EncodeCoordinateBlock(bool small, const float* blockBox, const float* xyz, uint64_t n,
                             uint8_t* out) const;
  // Decodes the coordinate block of n vertices at in, of which avail bytes
  // may be read. The bytes needed are checked against avail before xyz is
  // resized to 3n floats. On success sets *small (the stored flag was 1),
  // *consumed, and *firstTwoEqual when given: the element has exactly two
  // vertices whose six stored values are pairwise equal.
  bool DecodeCoordinateBlock(const uint8_t* in, uint64_t avail, uint64_t n, std::vector<float>* xyz,
                             bool* small, uint64_t* consumed, bool* firstTwoEqual = nullptr) const;

 private:
  uint64_t SmallOriginSize() const { return m_iWidth == 2 ? 6 : 12; }
  // Lower corner of the element as ChoosesSmallForm takes it.
  void LowerCorner(const float* blockBox, const float* xyz, uint64_t n, float lower[3]) const;

  uint32_t m_iWidth;
  double m_adOrigin[3];
  double m_dStep;
  double m_dInvStep;
  float m_fSmallSpan;  // 250 x step, in float
};

// The normal block of an element: the codes of its normals, plain or as
// runs of equal consecutive codes.
class ULV_API UlvElementNormals {
 public:
  static constexpr uint32_t s_iMaxRun = 255;

  // How n normals (3n floats) are stored: the run-length form when 2n is
  // above 1.5 times its 3 bytes per run, else plainly. bytes includes the
  // mode byte.
  struct Plan {
    bool bRuns = false;
    uint64_t iBytes = 1;
  };
  static Plan Choose(const float* normals, uint64_t n);
  // Writes the normal block to out, which holds plan.iBytes bytes.
  static void Encode(const Plan& plan, const float* normals, uint64_t n, uint8_t* out);
  // Decodes the normal block of n normals at in (avail bytes readable) into
  // normals, resized to 3n floats only after the bytes needed are checked.
  // A run of length 0, a run that would pass n, and runs that end short of n
  // fail before anything past the element is read.
  static bool Decode(const uint8_t* in, uint64_t avail, uint64_t n, std::vector<float>* normals,
                     uint64_t* consumed);
};

// The index array of a face or triangle section: m indices of 1, 2 or 4
// bytes each, little-endian.
class ULV_API UlvElementIndices {
 public:
  // 0 when every index fits the width and lies below vertexNum; else -160
  // (above 255 with width 1), -170 (above 65535 with width 2) or -180 (an
  // index at or past vertexNum, which no reader would accept).
  static int32_t Check(const std::vector<uint32_t>& indices, uint32_t width, uint64_t vertexNum);
  // Writes the indices to out, which holds indices.size() x width bytes.
  // REQUIRES: Check is 0 and the width is 1, 2 or 4.
  static void Encode(const std::vector<uint32_t>& indices, uint32_t width, uint8_t* out);
  // Decodes m indices of the width at in (avail bytes readable), widened to
  // u32. The bytes are checked before the resize; every index must be below
  // vertexNum.
  static bool Decode(const uint8_t* in, uint64_t avail, uint64_t m, uint32_t width, uint64_t vertexNum,
                     std::vector<uint32_t>* indices, uint64_t* consumed);
};

}  // namespace ulv

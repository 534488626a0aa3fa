// The display records of a face/edge block: tessellated faces (kind 10001)
// and edge polylines (kind 10002), each with its record head, colour, id and
// attribute data. The drawer, picking and selection read them decoded.
//
// Records are regular value types: copying duplicates every field and
// vector; moving copies the fixed fields and takes over the vectors, leaving
// the source's empty. A free record (kind 10000) stays in its element list
// with its offset, kind and size; its other fields mean nothing.
//
// Face record on file (offsets from the record start):
//   0     12        record head (offset, kind 10001, size)
//   12    8         colour (UlvColor: flag word, 0xRRGGBBAA)
//   20    4         id
//   24    4         reserved word, 0
//   28    4         vertex count n
//   32    4         triangle count t
//   36    4         index width: 1, 2 or 4
//   40    ...       coordinate block of the n vertices (display_grid.h):
//                   small flag, element grid origin (small form), values
//   next  ...       normal block of the n per-vertex normals
//   next  4         index count m, only when the block's index-count flag is
//                   set; else m = 3t
//   next  m x width indices, little-endian; every index below n, and with
//                   the flag m is at least 3t (indices past 3t form a
//                   triangle-strip tail)
//   next  >= 14     attribute data (UlvAdditionalData)
//
// Edge record:
//   0     12        record head (offset, kind 10002, size)
//   12    16        colour, id, reserved word
//   28    4         vertex count n
//   32    ...       coordinate block of the polyline's n points
//   next  >= 14     attribute data
//
// A record's size word equals the bytes of its fields: a reader refuses a
// record whose contents end elsewhere.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/color.h"
#include "outofcore/additional_data.h"
#include "outofcore/memory_block.h"
#include "platform/export.h"

namespace ulv {

// The display part of every display record, after its record head.
struct ULV_API UlvDispDataObjectBase : UlvDataObjectBase {
  static constexpr uint32_t s_iImageSize = 16;

  UlvColor color;
  uint32_t id = 0;
  uint32_t reserved = 0;  // must be 0 to store

  // Read (write) the colour's two words, the id and the reserved word and
  // advance by 16; false, with the position unchanged, when they do not fit.
  bool Load(UlvByteReader& image);
  bool Store(UlvByteWriter& image) const;
  uint64_t GetSizeToStore() const { return s_iImageSize; }
};

struct ULV_API UlvFaceDispPolygon : UlvDispDataObjectBase {
  // Shape flags, set by the reader from the first triangle.
  static constexpr uint32_t s_iTwoCornersEqual = 1;
  static constexpr uint32_t s_iAllCornersEqual = 2;

  uint32_t vertexNum = 0;    // n
  uint32_t triangleNum = 0;  // t
  uint32_t indexWidth = 0;   // bytes per stored index: 1, 2 or 4
  uint32_t shapeFlags = 0;
  std::vector<float> coords;      // 3n: x, y, z per vertex
  std::vector<float> normals;     // 3n: one unit normal per vertex
  std::vector<uint32_t> indices;  // 3t, or any number with the index-count flag
  UlvAdditionalData attributes;
};

struct ULV_API UlvEdgeDispLine : UlvDispDataObjectBase {
  // Point flag, set by the reader: two stored points that are equal.
  static constexpr uint32_t s_iPointEdge = 2;

  uint32_t vertexNum = 0;  // n
  uint32_t pointFlag = 0;
  std::vector<float> coords;  // 3n, a polyline
  UlvAdditionalData attributes;
};

// The shape flags of a face or triangle section from its first three
// indices: 2 all equal, 1 exactly two equal, else 0; 0 with fewer than three.
uint32_t UlvGetShapeFlags(const std::vector<uint32_t>& indices);

}  // namespace ulv

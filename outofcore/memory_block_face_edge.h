// The decoded display blocks: the display-block head shared by the
// face/edge block (type 1) and the polygon-element block (type 8), the
// element lists they keep, and the face/edge memory record.
//
// Display-block image head (after the 68-byte block head; 4 bytes lower in
// a version-19 container, whose head has no object version):
//   68   4   coordinate width: 1, 2 or 4
//   72   12  grid origin x, y, z (f32)
//   84   4   grid step (f32)
//   88   4   flags: bit 0, the index-count flag (each face stores its index
//            count, so it may carry a triangle-strip tail)
//   92   4   head word, stored and loaded unchanged
//   96   4   transparency word: non-zero marks transparent elements
//   H    ... the first list's records (faces or triangle sections, and free
//            records), then the second list's (edges or polylines)
#pragma once

#include <cassert>
#include <cstdint>
#include <utility>
#include <vector>

#include "outofcore/disp_data_object.h"
#include "outofcore/display_element_list.h"
#include "outofcore/memory_block.h"
#include "platform/export.h"

namespace ulv {

// The head every display memory record holds after its base and node.
class ULV_API UlvMemoryBlockFaceEdgeInterface : public UlvMemoryBlockCommon {
 public:
  static constexpr uint32_t s_iImageSize = 100;
  static constexpr uint32_t s_iObjectVersion = 1;
  static constexpr uint32_t s_iIndexCountFlag = 1;

  explicit UlvMemoryBlockFaceEdgeInterface(uint32_t blockType = 1);

  // Counts of the first and second list (faces and edges, or triangle
  // sections and polylines).
  virtual uint64_t GetFaceSize() const = 0;
  virtual uint64_t GetEdgeSize() const = 0;
  // True for B-rep display data (faces and edges).
  virtual bool IsBrep() const = 0;

  // The empty head of the block type: record count 0, version 1, header
  // size 100, links and box 0, split axis 0, width 4, origin 0, step 0.01,
  // flags and words 0.
  void InitializeDisplayHead(uint32_t blockType);
  bool HasIndexCount() const { return (m_iFlags & s_iIndexCountFlag) != 0; }

  uint32_t m_iCoordinateWidth = 4;
  float m_afGridOrigin[3] = {0.0f, 0.0f, 0.0f};
  float m_fGridStep = 0.01f;
  uint32_t m_iFlags = 0;
  uint32_t m_iHeadWord = 0;
  uint32_t m_iTransparencyWord = 0;
};

// A display memory record with its two element lists; the record codec of
// display_record_codec.h reads and writes it.
template <class First, class Second>
class UlvMemoryBlockDisplay : public UlvMemoryBlockFaceEdgeInterface {
 public:
  using FirstElement = First;
  using SecondElement = Second;

  explicit UlvMemoryBlockDisplay(uint32_t blockType) : UlvMemoryBlockFaceEdgeInterface(blockType) {}

  uint64_t GetFaceSize() const override { return m_first.GetSize(); }
  uint64_t GetEdgeSize() const override { return m_second.GetSize(); }

  UlvDisplayElementList<First> m_first;
  UlvDisplayElementList<Second> m_second;
};

class ULV_API UlvMemoryBlockFaceEdge : public UlvMemoryBlockDisplay<UlvFaceDispPolygon, UlvEdgeDispLine> {
 public:
  UlvMemoryBlockFaceEdge() : UlvMemoryBlockDisplay(1) {}
  ~UlvMemoryBlockFaceEdge() override;
  UlvMemoryBlockFaceEdge(const UlvMemoryBlockFaceEdge&) = default;
  UlvMemoryBlockFaceEdge(UlvMemoryBlockFaceEdge&&) noexcept = default;
  UlvMemoryBlockFaceEdge& operator=(const UlvMemoryBlockFaceEdge&) = default;
  UlvMemoryBlockFaceEdge& operator=(UlvMemoryBlockFaceEdge&&) noexcept = default;

  bool IsBrep() const override { return true; }

  UlvFaceDispPolygon* GetFaceAt(uint64_t i) { return m_first.GetAt(i); }
  const UlvFaceDispPolygon* GetFaceAt(uint64_t i) const { return m_first.GetAt(i); }
  UlvFaceDispPolygon* GetFaceBack() { return m_first.GetBack(); }
  UlvFaceDispPolygon* PushBackFace() { return m_first.PushBack(); }
  void ClearFace() { m_first.Clear(); }
  void PopBackFaceTo(uint64_t n) { m_first.PopBackTo(n); }
  void ReserveFace(uint64_t n) { m_first.Reserve(n); }

  UlvEdgeDispLine* GetEdgeAt(uint64_t i) { return m_second.GetAt(i); }
  const UlvEdgeDispLine* GetEdgeAt(uint64_t i) const { return m_second.GetAt(i); }
  UlvEdgeDispLine* GetEdgeBack() { return m_second.GetBack(); }
  UlvEdgeDispLine* PushBackEdge() { return m_second.PushBack(); }
  void ClearEdge() { m_second.Clear(); }
  void PopBackEdgeTo(uint64_t n) { m_second.PopBackTo(n); }
  void ReserveEdge(uint64_t n) { m_second.Reserve(n); }
};

}  // namespace ulv

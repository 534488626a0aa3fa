// The decoded polygon-element block (block type 8): mesh parts that do not
// come from B-rep faces, as triangle sections (kind 10008) and polylines
// (kind 10009). The block has the display-block head of
// memory_block_face_edge.h and the element encodings of display_grid.h; the
// record codec (display_record_codec.h) reads and writes it.
//
// A triangle section holds two triangle sets:
//   - the drawing set (coords, normals, indices; n = vertexNum vertices and
//     t = triangleNum triangles, one normal per vertex): what the drawer and
//     picking use, exactly as they use a face;
//   - the stored set (storedCoords, storedNormals, storedIndices): a compact
//     form of shared vertices and one normal per triangle. The section has a
//     stored set when storedIndices is not empty; it is then what the writer
//     stores, and the reader derives the drawing set from it: for every
//     corner j = 3i + c of complete triangle i, drawing vertex j is the
//     stored vertex named by stored index j, drawing normal j is stored
//     normal i, drawing index j is j. Stored indices past the last complete
//     triangle (a strip tail) take no part in the drawing set.
// vertexNum and triangleNum always describe the drawing set.
//
// Section record on file (offsets from the record start):
//   0     12        record head (offset, kind 10008, size)
//   12    8         colour
//   20    4         section id, 0 to be stored
//   24    4         reserved word, 0 to be stored
//   28    1         set flag: 1 when the arrays below are a stored set,
//                   anything else when they are the drawing set
//   29    4         vertex count n of the stored arrays
//   33    4         triangle count t of the stored arrays
//   37    4         index width: 1, 2 or 4
//   41    ...       coordinate block of the n vertices (display_grid.h)
//   next  ...       normal block: t normals (one per triangle) with the set
//                   flag, n (one per vertex) without
//   next  4         index count m, only with the block's index-count flag;
//                   else m = 3t; m is at least 3t
//   next  m x width indices, every one below n
//   next  >= 14     attribute data (position-callback row 7)
// A stored set must have a normal for every complete triangle (m / 3 of
// them, which the index count allows no more than t of).
//
// Polyline record: the edge record of disp_data_object.h with kind 10009
// (its attributes belong to position-callback row 0).
#pragma once

#include <cstdint>
#include <vector>

#include "outofcore/disp_data_object.h"
#include "outofcore/memory_block_face_edge.h"
#include "platform/export.h"

namespace ulv {

struct ULV_API UlvMTriSection : UlvFaceDispPolygon {
  std::vector<float> storedCoords;      // 3 per stored vertex
  std::vector<float> storedNormals;     // 3 per stored triangle
  std::vector<uint32_t> storedIndices;  // 3 per triangle, and any strip tail

  bool HasStoredSet() const { return !storedIndices.empty(); }
  // Replaces the drawing set by the one the stored set gives (see the
  // head). REQUIRES: every stored index is below storedCoords.size() / 3 and
  // storedNormals holds three floats per complete triangle.
  void DeriveDrawingSet();
};

struct ULV_API UlvPolyline : UlvEdgeDispLine {};

class ULV_API UlvMemoryBlockPolyElem : public UlvMemoryBlockDisplay<UlvMTriSection, UlvPolyline> {
 public:
  UlvMemoryBlockPolyElem() : UlvMemoryBlockDisplay(8) {}
  ~UlvMemoryBlockPolyElem() override;
  UlvMemoryBlockPolyElem(const UlvMemoryBlockPolyElem&) = default;
  UlvMemoryBlockPolyElem(UlvMemoryBlockPolyElem&&) noexcept = default;
  UlvMemoryBlockPolyElem& operator=(const UlvMemoryBlockPolyElem&) = default;
  UlvMemoryBlockPolyElem& operator=(UlvMemoryBlockPolyElem&&) noexcept = default;

  bool IsBrep() const override { return false; }

  uint64_t GetMTriSectionSize() const { return GetFaceSize(); }
  UlvMTriSection* GetMTriSectionAt(uint64_t i) { return m_first.GetAt(i); }
  const UlvMTriSection* GetMTriSectionAt(uint64_t i) const { return m_first.GetAt(i); }
  UlvMTriSection* GetMTriSectionBack() { return m_first.GetBack(); }
  UlvMTriSection* PushBackMTriSection() { return m_first.PushBack(); }
  void ClearMTriSection() { m_first.Clear(); }
  void PopBackMTriSectionTo(uint64_t n) { m_first.PopBackTo(n); }
  void ReserveMTriSection(uint64_t n) { m_first.Reserve(n); }

  uint64_t GetPolylineSize() const { return GetEdgeSize(); }
  UlvPolyline* GetPolylineAt(uint64_t i) { return m_second.GetAt(i); }
  const UlvPolyline* GetPolylineAt(uint64_t i) const { return m_second.GetAt(i); }
  UlvPolyline* GetPolylineBack() { return m_second.GetBack(); }
  UlvPolyline* PushBackPolyline() { return m_second.PushBack(); }
  void ClearPolyline() { m_second.Clear(); }
  void PopBackPolylineTo(uint64_t n) { m_second.PopBackTo(n); }
  void ReservePolyline(uint64_t n) { m_second.Reserve(n); }
};

}  // namespace ulv

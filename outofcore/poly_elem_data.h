// UlvPolyElemData: the polygon-element block (block type 8), the mesh parts
// that do not come from B-rep faces: triangle sections and polylines
// (memory_block_poly_elem.h), written and read by the record codec
// (display_record_codec.h). It is laid out, loaded and stored like the
// face/edge block (display_block.h): the same head, small forms, in-place
// store and transparency status. The drawer and picking take its sections
// as faces and its polylines as edges.
//
// Position protocol: the attribute data of sections belong to
// position-callback row 7 (triangle sections), those of polylines to row 0
// (display elements).
#pragma once

#include <cstdint>

#include "outofcore/display_block.h"
#include "outofcore/display_record_codec.h"
#include "outofcore/host_callbacks.h"
#include "outofcore/memory_block_poly_elem.h"
#include "platform/export.h"

namespace ulv {

class ULV_API UlvPolyElemData
    : public UlvDisplayBlock<UlvPolyElemData, UlvMemoryBlockPolyElem,
                             UlvDisplayBlockCodec<UlvMTriSectionRecordCodec, UlvPolylineRecordCodec>> {
 public:
  static constexpr uint32_t s_iBlockType = 8;
  static constexpr uint32_t s_iFirstPositionRow = ePositionFuncTriangleSection;
  static constexpr uint32_t s_iSecondPositionRow = ePositionFuncDisplayElement;

  // Both out of line: the virtual tables of the class and of its block
  // pattern, and the pattern's code, live in the library alone.
  UlvPolyElemData(uint32_t key, bool counted);
  ~UlvPolyElemData() override;

  // Activates and returns the memory record for reading / marks the block
  // modified and returns it for writing; null when the block has none.
  const UlvMemoryBlockPolyElem* GetPolyElem() { return GetRecord(); }
  UlvMemoryBlockPolyElem* ModifyPolyElem() { return ModifyRecord(); }
};

}  // namespace ulv

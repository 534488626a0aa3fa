// UlvFaceEdgeData: the face/edge display block (block type 1), the
// tessellated faces and edge lines of B-rep parts that every frame decodes.
// Its image is the display-block head and records of
// memory_block_face_edge.h and disp_data_object.h, written and read by the
// record codec (display_record_codec.h); loading, storing (fresh and in
// place), the transparency status and the position protocol are those of
// every display block (display_block.h). The attribute data of faces and
// edges belong to position-callback row 0.
#pragma once

#include <cstdint>

#include "outofcore/display_block.h"
#include "outofcore/display_record_codec.h"
#include "outofcore/host_callbacks.h"
#include "outofcore/memory_block_face_edge.h"
#include "platform/export.h"

namespace ulv {

class ULV_API UlvFaceEdgeData
    : public UlvDisplayBlock<UlvFaceEdgeData, UlvMemoryBlockFaceEdge,
                             UlvDisplayBlockCodec<UlvFaceRecordCodec, UlvEdgeRecordCodec>> {
 public:
  static constexpr uint32_t s_iBlockType = 1;
  static constexpr uint32_t s_iFirstPositionRow = ePositionFuncDisplayElement;
  static constexpr uint32_t s_iSecondPositionRow = ePositionFuncDisplayElement;

  // Both out of line: the virtual tables of the class and of its block
  // pattern, and the pattern's code, live in the library alone.
  UlvFaceEdgeData(uint32_t key, bool counted);
  ~UlvFaceEdgeData() override;

  // Activates and returns the memory record for reading / marks the block
  // modified and returns it for writing; null when the block has none.
  const UlvMemoryBlockFaceEdge* GetFaceEdge() { return GetRecord(); }
  UlvMemoryBlockFaceEdge* ModifyFaceEdge() { return ModifyRecord(); }
};

}  // namespace ulv

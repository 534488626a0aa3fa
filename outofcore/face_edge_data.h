// UlvFaceEdgeData: the face/edge display block (block type 1), the
// tessellated faces and edge lines of B-rep parts that every frame decodes.
// Its image is the display-block head and records of
// memory_block_face_edge.h and disp_data_object.h, written and read by the
// record codec (display_record_codec.h).
//
// The bool of OnLoad and OnStore:
//   OnLoad(true)   also keeps, per face and per edge in image order, whether
//                  it was stored in the small form: for one in-place store;
//   OnStore(false) lays the image out afresh (free records shrink to 12
//                  bytes, every element chooses its form again);
//   OnStore(true)  rewrites the image in its record at the offsets and sizes
//                  of the last OnLoad(true), each element in its kept form;
//                  for changes that keep every element's encoded size (the
//                  position callbacks rewrite attribute values of fixed
//                  length). Any element that no longer fits fails the store
//                  and nothing is written.
//
// Transparency status: 0 until the first load, then after every load 1 when
// the head's transparency word is non-zero, else 2.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "outofcore/block_class.h"
#include "outofcore/display_record_codec.h"
#include "outofcore/memory_block_face_edge.h"
#include "platform/export.h"

namespace ulv {

class ULV_API UlvFaceEdgeData : public UlvOutOfCoreBlock<UlvFaceEdgeData, UlvMemoryBlockFaceEdge> {
 public:
  static constexpr uint32_t s_iBlockType = 1;
  static constexpr bool s_bAddNewInstance = true;

  UlvFaceEdgeData(uint32_t key, bool counted);
  ~UlvFaceEdgeData() override;

  // Activates and returns the memory record for reading / marks the block
  // modified and returns it for writing; null when the block has none.
  const UlvMemoryBlockFaceEdge* GetFaceEdge() { return GetRecord(); }
  UlvMemoryBlockFaceEdge* ModifyFaceEdge() { return ModifyRecord(); }

  uint32_t GetTransParentDataStatus() const override { return m_iTransParentStatus; }
  // The head links, then the positions the host's row-0 collect functions
  // find in every face's and edge's attribute data. Reloads the block with
  // its small flags (storing it first when modified), so that a following
  // in-place store can rewrite it.
  bool GetAllPosition(std::vector<uint64_t>& positions) override;
  // The head links through mapping, then every face's and edge's attribute
  // data through the host's row-0 replace functions; marks the block
  // modified.
  bool ReplaceAllPosition(const std::map<uint64_t, uint64_t>& mapping) override;

 protected:
  using Codec = UlvDisplayBlockCodec<UlvFaceRecordCodec, UlvEdgeRecordCodec>;

  bool OnLoad(bool keepSmallFlags) override;
  bool OnStore(bool inPlace) override;

  // The image size, or the first failing code (display_record_codec.h and
  // the element codecs: -10 ... -580, -590 for an image of 4 GiB or more).
  // Sets every record's offset and size and fills both flag vectors.
  int64_t GetSizeToStore(std::vector<uint8_t>& faceSmall, std::vector<uint8_t>& edgeSmall);

 private:
  friend class UlvOutOfCoreBlock<UlvFaceEdgeData, UlvMemoryBlockFaceEdge>;

  // The block pattern's hooks (block_class.h).
  void InitializeRecord(UlvMemoryBlockFaceEdge& record, uint64_t dataSize);
  bool ReadBody(UlvByteReader& image, UlvMemoryBlockFaceEdge& record, bool ver19, bool keepSmallFlags);
  int32_t GetSizeToStore(bool inPlace);
  bool WriteBody(UlvByteWriter& image, const UlvMemoryBlockFaceEdge& record, bool inPlace);
  static void OnTakeSharedRecord();

  uint32_t m_iTransParentStatus = 0;
  // Filled only by OnLoad(true), consumed by OnStore(true).
  std::vector<uint8_t> m_vFaceSmall;
  std::vector<uint8_t> m_vEdgeSmall;
  // The forms chosen by GetSizeToStore for the fresh store in progress.
  std::vector<uint8_t> m_vStoreFaceSmall;
  std::vector<uint8_t> m_vStoreEdgeSmall;
};

}  // namespace ulv

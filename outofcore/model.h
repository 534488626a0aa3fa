// The model block (block type 3): the root of a model's block graph, always
// the record at raw position 264 of its container. Its link 1 is the
// position of the root instance block and its link 2 that of the model-note
// block; the model word is the host's.
//
// Image, current form (72 bytes, little-endian):
//
//   offset  size  field
//   0       68    block head: type 3, record count, object version 1, header
//                 size (at least 72), link 0, link 1 (root instance block),
//                 link 2 (model-note block), box, split axis (0 to 2)
//   68      4     model word
//
// Version-19 form (68 bytes, read only): the 64-byte head, the model word
// at 64; the header size is not tested.
#pragma once

#include <cstdint>

#include "foundation/byte_io.h"
#include "outofcore/block_class.h"
#include "outofcore/block_type.h"
#include "outofcore/memory_block.h"
#include "platform/export.h"
#include "storage/fast_file_container.h"

namespace ulv {

class ULV_API UlvMemoryBlockModel : public UlvMemoryBlockCommon {
 public:
  static constexpr uint32_t s_iImageSize = 72;
  static constexpr uint32_t s_iImageSizeVer19 = 68;
  static constexpr uint32_t s_iObjectVersion = 1;

  // The empty model.
  UlvMemoryBlockModel() { InitializeToEmptyData(); }
  UlvMemoryBlockModel(const UlvMemoryBlockModel&) = default;
  UlvMemoryBlockModel(UlvMemoryBlockModel&&) noexcept = default;
  UlvMemoryBlockModel& operator=(const UlvMemoryBlockModel&) = default;
  UlvMemoryBlockModel& operator=(UlvMemoryBlockModel&&) noexcept = default;

  // Type 3, record count 0, object version 1, header size 72, links 0, box
  // all 0.0 (not the inverted empty box), split axis 0, model word 0.
  void InitializeToEmptyData();

  // The image size, 72; -10 when the type is not 3, -50 when the split axis
  // is above 2.
  int32_t GetSizeToStore() const;
  // Writes the 72-byte current image at offset 0 of image. False, with the
  // checks in this order, for an object version other than 1, a type other
  // than 3, a split axis above 2, a header size below 72, or an image too
  // short.
  bool Store(UlvByteWriter& image) const;
  // Decodes an image of either form. False (the failed check reported as
  // corruption) for a type other than 3, a header size below 72 in the
  // current form, a split axis above 2, or an image shorter than its form.
  // The record may then hold part of the image.
  bool Load(UlvByteReader& image, bool ver19);

  // The parts after the block head, for the block class, which reads and
  // writes the head itself: the writer or reader is at the end of the head.
  bool StoreBody(UlvByteWriter& image) const;
  bool LoadBody(UlvByteReader& image);

  uint32_t m_iModelWord = 0;
};

// The model block object. The library never makes a model block:
// AddNewInstanceToFile returns 0 and does nothing.
class ULV_API UlvModel : public UlvOutOfCoreBlock<UlvModel, UlvMemoryBlockModel> {
 public:
  static constexpr uint32_t s_iBlockType = eBlockTypeModel;
  static constexpr bool s_bAddNewInstance = false;
  // The raw position of the model block in every container: its first
  // record.
  static constexpr uint64_t s_iModelBlockPosition = UlvFastFileContainerBase::s_iFirstRecordPosition;
  static_assert(s_iModelBlockPosition == 264);

  // Both out of line: the virtual tables of the class and of its block
  // pattern, and the pattern's code, live in the library alone, so a host
  // that makes or uses the block shares the library's shared record.
  UlvModel(uint32_t key, bool counted);
  ~UlvModel() override;

  // Activates the block (loading it when needed) and returns the record, or
  // null when the block has none.
  const UlvMemoryBlockModel* GetModel() { return GetRecord(); }
  // The same, and marks the block modified: it is written back when it is
  // inactivated.
  UlvMemoryBlockModel* ModifyModel() { return ModifyRecord(); }
};

}  // namespace ulv

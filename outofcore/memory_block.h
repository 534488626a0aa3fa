// What every decoded block and every block image has in common: the
// memory-record interface and its first two parts, the block head on file in
// both its forms, and the record head.
//
// Block head, current form (68 bytes, little-endian, at offset 0 of every
// block image):
//
//   offset  size  field
//   0       4     block type (UlvBlockType)
//   4       4     record count: records that are not free
//   8       4     object version: 1
//   12      4     header size: offset of the first record; at least the
//                 block class's s_iImageSize and at most the image size
//   16      8     link 0   \  raw positions or logical ids of other blocks,
//   24      8     link 1    > 0 for none; their meaning is the block's
//   32      8     link 2   /
//   40      24    box: six f32, min x, y, z, max x, y, z
//   64      4     split axis, 0 to 2
//
// Version-19 form (64 bytes; read only, in containers whose header version
// byte is 19): the same without the object version. Type at 0, record count
// at 4, header size at 8, links at 12, 20, 28, box at 36, split axis at 60.
// The block's own header words follow at once (four bytes earlier than in
// the current form); the header size keeps its meaning. A block read in this
// form has object version 0, which its writer refuses.
//
// Record head (UlvDataObjectBase, 12 bytes, first in every record):
//
//   offset  size  field
//   0       4     offset of this record from the start of the image; equal
//                 to the position at which the reader finds it
//   4       4     record kind (UlvDataObjectKind)
//   8       4     record size in bytes, head included; at least 12, and the
//                 record lies within the image
//
// Records follow one another without gaps from the header size on. A free
// record (kind 10000) is a record head alone: it is not counted in the
// head's record count, readers skip it by its size and keep an empty element
// of kind 10000 in its place, writers store it as a bare 12-byte head.
#pragma once

#include <cstdint>

#include "foundation/byte_io.h"
#include "foundation/mm_box.h"
#include "platform/export.h"

namespace ulv {

inline constexpr uint32_t s_iBlockHeadSize = 68;
inline constexpr uint32_t s_iBlockHeadSizeVer19 = 64;
// The object version of every block this library writes.
inline constexpr uint32_t s_iBlockObjectVersion = 1;
// Images this large are refused: container records hold 32-bit data sizes.
inline constexpr uint64_t s_iMaxBlockImageSize = 0xFFFFFFFFull;

// Type, record count, object version and header size of a block.
struct ULV_API UlvMemoryBlockBase {
  static constexpr uint32_t s_iImageSize = 16;

  uint32_t blockType = 0;
  uint32_t recordNum = 0;      // records that are not free
  uint32_t objectVersion = 0;  // 1 for blocks written here, 0 for version-19 blocks
  uint32_t headerSize = 0;     // offset of the first record in the image
};

// The three block links, the box and the split axis of a block.
struct ULV_API UlvMemoryBlockBinaryTreeNode {
  static constexpr uint32_t s_iImageSize = 52;

  uint64_t link[3] = {0, 0, 0};
  UlvMMBox box{};  // six floats, all 0.0 in a new node
  uint32_t splitAxis = 0;

  // Reads (writes) the 52 node bytes at the position and advances it by 52.
  // False, with the position unchanged, when the bytes do not fit; otherwise
  // whether the split axis is below 3 (the bytes are read either way).
  bool Load(UlvByteReader& image);
  bool Store(UlvByteWriter& image) const;
  uint64_t GetSizeToStore() const { return s_iImageSize; }
  // Sets the three links to 0; the box and the axis stay.
  void InitializeToEmptyData() { link[0] = link[1] = link[2] = 0; }
  // Minimum not above maximum on each axis.
  bool IsBoxOrdered() const;
};

// The interface of a decoded block (a memory record). Every record derives
// from UlvMemoryBlockCommon, so it holds its base and its node first.
class ULV_API UlvMemoryBlock {
 public:
  virtual ~UlvMemoryBlock() = default;
  virtual const UlvMemoryBlockBase* GetBlockBase() const = 0;
  virtual const UlvMemoryBlockBinaryTreeNode* GetNodeInfo() const = 0;
};

// The first two parts of every memory record.
class ULV_API UlvMemoryBlockCommon : public UlvMemoryBlock {
 public:
  const UlvMemoryBlockBase* GetBlockBase() const override { return &m_base; }
  const UlvMemoryBlockBinaryTreeNode* GetNodeInfo() const override { return &m_node; }
  UlvMemoryBlockBase* ModifyBlockBase() { return &m_base; }
  UlvMemoryBlockBinaryTreeNode* ModifyNodeInfo() { return &m_node; }

  // The empty head: the given type and header size, record count 0, object
  // version 1, links 0, box all 0.0, split axis 0.
  void InitializeHead(uint32_t blockType, uint32_t headerSize);

  UlvMemoryBlockBase m_base;
  UlvMemoryBlockBinaryTreeNode m_node;
};

// Reads the block head at offset 0 of image in the current or version-19
// form into base and node and leaves the reader after the head. Checks the
// type against expectedType, the split axis (at most 2) and, in the current
// form only, the header size: at least leastHeaderSize and at most the image
// size. A version-19 header size is left to the readers that use it.
// Reports the failed check (UlvReportCorruption) and returns false.
bool UlvReadBlockHead(UlvByteReader& image, bool ver19, uint32_t expectedType, uint32_t leastHeaderSize,
                      UlvMemoryBlockBase* base, UlvMemoryBlockBinaryTreeNode* node);
// Writes the 68-byte current head at the writer's position.
bool UlvWriteBlockHead(UlvByteWriter& image, const UlvMemoryBlockBase& base, const UlvMemoryBlockBinaryTreeNode& node);

// The record head, first in every record.
struct ULV_API UlvDataObjectBase {
  static constexpr uint32_t s_iImageSize = 12;

  uint32_t offset = 0;  // of the record in its block image
  uint32_t kind = 0;    // UlvDataObjectKind
  uint32_t size = 0;    // bytes of the record, head included

  // Reads the head at the reader's position and checks it: its offset equals
  // that position, its size is at least 12 and the record lies within the
  // image. On success the reader is after the head.
  bool Load(UlvByteReader& image);
  bool Store(UlvByteWriter& image) const;
};

// The bounded walk over the records of a block image, shared by every block
// reader. From the header size on it reads record heads until recordNum
// records that are not free have been read; a free record is handed to
// onFree (to keep its empty element) and skipped by its size; any other
// record goes to onRecord with a reader over exactly the record's bytes,
// positioned after its head. The walk then continues at the record's end.
// Checked: the header size lies within the image, recordNum is at most the
// records that can fit, every head as UlvDataObjectBase::Load checks, every
// kind is accepted by isKnownKind.
//   onRecord:   bool (const UlvDataObjectBase& head, UlvByteReader& record)
//   onFree:     void (const UlvDataObjectBase& head)
//   isKnownKind bool (uint32_t kind), never asked about 10000
template <class OnRecord, class OnFree, class IsKnownKind>
bool UlvReadRecords(const UlvByteReader& image, uint32_t headerSize, uint32_t recordNum, IsKnownKind isKnownKind,
                    OnRecord onRecord, OnFree onFree);

// Reports through UlvReportCorruption and returns false (the walk's failures).
bool UlvReportRecordCorruption(const char* reason);

template <class OnRecord, class OnFree, class IsKnownKind>
bool UlvReadRecords(const UlvByteReader& image, uint32_t headerSize, uint32_t recordNum, IsKnownKind isKnownKind,
                    OnRecord onRecord, OnFree onFree) {
  UlvByteReader walk(image.GetData(), image.GetSize());
  if (!walk.Seek(headerSize)) return UlvReportRecordCorruption("header size beyond the image");
  if (!UlvFitsCount(recordNum, walk.GetRemaining(), UlvDataObjectBase::s_iImageSize)) {
    return UlvReportRecordCorruption("record count above the records the image can hold");
  }
  uint32_t read = 0;
  while (read < recordNum) {
    const uint64_t start = walk.GetPosition();
    UlvDataObjectBase head;
    if (!head.Load(walk)) return false;
    const uint64_t end = start + head.size;
    if (head.kind == 10000u) {
      onFree(head);
    } else {
      if (!isKnownKind(head.kind)) return UlvReportRecordCorruption("record kind not of this block");
      UlvByteReader record(image.GetData(), end, walk.GetPosition());
      if (!onRecord(head, record)) return false;
      ++read;
    }
    walk.Seek(end);
  }
  return true;
}

}  // namespace ulv

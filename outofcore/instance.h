// The instance block (block type 2): the placed occurrences of a model's
// parts, as a binary spatial tree. The model block's link 1 names the root;
// links 1 and 2 of every instance block name its two child blocks, split
// along its split axis, and its box bounds everything below it (neither
// reader nor writer checks the box). Link 0 is not followed, only listed
// and rewritten by the position protocol. Each instance record places one
// part with a colour, a path number tying it to the assembly tree, a matrix
// with its classification word, and one resolution block per level of
// detail naming the display block to draw at that level.
//
// Image (little-endian):
//
//   offset   size   field
//   0        68     block head; header size = 76 + 4n
//   68       4      block word (the host's)
//   72       4      n, the number of level values
//   76       4n     level values, f32
//   76 + 4n         records one after another: instance records (10003) and
//                   free records (10000, a bare 12-byte head)
//
// Version-19 form (read only): the 64-byte head; block word, n and the level
// values at 64, 68 and 72; records still start at the header size.
//
// Instance record (kind 10003), offsets from the record's start:
//
//   offset   size   field
//   0        12     record head: offset, kind 10003, size
//   12       8      colour: flag word, packed RGBA
//   20       4      path number
//   24       4      word (the host's)
//   28       4      m, the number of resolution blocks
//   32              m resolution blocks, each:
//                     0   8  first position
//                     8   8  second position
//                     16  4  word (the host's)
//                     20  4  element kind, 10001 (face) or 10008 (triangle
//                            section)
//                     24     attribute data, at least 14 bytes
//   then     8      block position
//   then     4      flags; bit 1 (value 2): the matrix class follows
//   then     4      matrix class, only when flags bit 1 is set
//   then     128    matrix, 16 f64 in EMatrix4 order
//   then            attribute data, at least 14 bytes
//
// Record size = 12 + 16 + 4 + the resolution blocks + 8 + 4 + (4 when the
// class is stored) + 128 + the attribute data; the record ends where its
// fields end.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/color.h"
#include "foundation/matrix4.h"
#include "outofcore/additional_data.h"
#include "outofcore/block_class.h"
#include "outofcore/block_type.h"
#include "outofcore/memory_block.h"
#include "platform/export.h"

namespace ulv {

// One level of detail of an instance record. The drawer draws the display
// block at the first position, or at the second when the first is 0. The
// attributes belong to position-callback row 2.
struct ULV_API UlvOneResolutionBlock {
  // The fixed bytes before the attribute data.
  static constexpr uint32_t s_iImageSize = 24;
  // The least stored size: the fixed bytes and empty attribute data.
  static constexpr uint64_t s_iLeastImageSize = s_iImageSize + UlvAdditionalData::s_iLeastImageSize;

  uint64_t firstPosition = 0;
  uint64_t secondPosition = 0;
  uint32_t word = 0;
  uint32_t elementKind = 0;  // 10001 or 10008 to be stored
  UlvAdditionalData attributes;

  // The kinds of display block a resolution block can name.
  static bool IsElementKindAccepted(uint32_t kind);
  uint64_t GetSizeToStore() const { return s_iImageSize + attributes.GetSizeToStore(); }
  // False, with the reason reported, for an element kind other than 10001
  // and 10008 or bytes past the image.
  bool Load(UlvByteReader& image);
  // False for an element kind other than 10001 and 10008 or too little room.
  bool Store(UlvByteWriter& image) const;
};

// One instance record (kind 10003). A new record has every word 0 (its kind
// too, until set), no resolution blocks, block position 0, flags 0, the
// identity matrix with class 0x122 (the word of the EFixedMatrix4 identity)
// and no attributes. Setting the matrix leaves the class alone: whoever sets
// the matrix sets the class too, or sets it to 0 to have the unknown fields
// computed at the next store.
struct ULV_API UlvInstanceData {
  // Flags bit 1: the matrix class is stored with the record. The other bits
  // are the drawer's.
  static constexpr uint32_t s_iMatrixClassStored = 2;
  // The bytes of a record before its resolution blocks, and from its block
  // position to its attribute data without the class word.
  static constexpr uint64_t s_iHeadImageSize = 32;
  static constexpr uint64_t s_iTailImageSize = 8 + 4 + 128;

  UlvDataObjectBase head;  // offset, kind, size
  UlvColor color;
  uint32_t pathNumber = 0;
  uint32_t word = 0;
  std::vector<UlvOneResolutionBlock> resolutionBlocks;  // one per level, in level order
  uint64_t blockPosition = 0;
  uint32_t flags = 0;
  EMatrix4 matrix;
  uint32_t matrixClass = EFixedMatrix4::s_iIdentityFlags;
  UlvAdditionalData attributes;  // position-callback row 1

  bool IsMatrixClassStored() const { return (flags & s_iMatrixClassStored) != 0; }
  // The matrix with its classification word.
  EFixedMatrix4 GetFixedMatrix() const { return EFixedMatrix4(matrix, matrixClass); }
  // Computes every field of the class that is 0 from the matrix and marks
  // the class as stored from now on.
  void PrepareMatrixClass();

  // The record size to store; every resolution block's kind must be
  // accepted, else false.
  bool GetSizeToStore(uint64_t* size) const;
  // Decodes the fields after the record head from a reader over exactly the
  // record's bytes, positioned after its head; the record must end where its
  // fields end. False, with the reason reported, on any failure.
  bool LoadBody(UlvByteReader& record);
  // Writes the whole record, head first, at the writer's position.
  bool Store(UlvByteWriter& image) const;
};

// The decoded instance block. Records in use are the first used-count
// built elements; elements past it are kept, with their old contents, for
// reuse by PushBackInstance and the reader.
class ULV_API UlvMemoryBlockInstance : public UlvMemoryBlockCommon {
 public:
  static constexpr uint32_t s_iImageSize = 72;
  static constexpr uint32_t s_iObjectVersion = 1;
  // The levels of the empty block.
  static constexpr uint32_t s_iDefaultLevelNum = 10;
  static constexpr float s_fDefaultLevelValue = 0.01f;

  // The empty block.
  UlvMemoryBlockInstance() { InitializeToEmptyData(); }
  UlvMemoryBlockInstance(const UlvMemoryBlockInstance&) = default;
  UlvMemoryBlockInstance(UlvMemoryBlockInstance&&) noexcept = default;
  UlvMemoryBlockInstance& operator=(const UlvMemoryBlockInstance&) = default;
  UlvMemoryBlockInstance& operator=(UlvMemoryBlockInstance&&) noexcept = default;

  // Type 2, record count 0, object version 1, header size 72, links 0, box
  // all 0.0, split axis 0, block word 0, ten level values of 0.01, no
  // records in use (built elements stay).
  void InitializeToEmptyData();

  // Record i, or null when i is at or past the used count.
  UlvInstanceData* GetInstanceAt(uint64_t i) { return i < m_iUsedCount ? &m_vInstances[i] : nullptr; }
  const UlvInstanceData* GetInstanceAt(uint64_t i) const { return i < m_iUsedCount ? &m_vInstances[i] : nullptr; }
  // The last record in use, or null when none.
  UlvInstanceData* GetInstanceBack() { return GetInstanceAt(m_iUsedCount - 1); }
  const UlvInstanceData* GetInstanceBack() const { return GetInstanceAt(m_iUsedCount - 1); }
  uint64_t GetInstanceSize() const { return m_iUsedCount; }
  uint64_t GetBuiltInstanceSize() const { return m_vInstances.size(); }
  // One more record in use: a new default record when every built element
  // is in use, else the next built element as it is. Returns it.
  UlvInstanceData& PushBackInstance();
  // No record in use; the elements stay built.
  void ClearInstance() { m_iUsedCount = 0; }
  // Records i + 1 onward move one place down and the used count drops by
  // one. Nothing happens, and false is returned, when i is at or past the
  // used count.
  bool RemoveInstanceAt(uint64_t i);

  // Prepares the record for storing and returns the image size: sets the
  // header size to 76 + 4n and every record's offset and size (free records
  // 12). When keepClasses is false, a record whose class is not yet stored
  // has its unknown class fields computed and its class stored from now on.
  // Codes: -10 type not 2; -50 split axis above 2; -60 a record of a kind
  // other than 10000 and 10003; -70 a resolution block whose element kind is
  // not 10001 or 10008; -80 the instance records differ from the head's
  // record count; -90 the image would not fit a 32-bit size.
  int32_t GetSizeToStore(bool keepClasses);
  // Writes the image into image, sized by GetSizeToStore and zero-filled.
  // False for an object version other than 1, a record not at the writer's
  // position, of an unknown kind or of a size below 12, or a count of
  // instance records other than the head's.
  bool Store(UlvByteWriter& image) const;
  // Decodes an image of either form; the records in use become the image's
  // records (free ones as elements of kind 10000). False, with the reason
  // reported, for a damaged head, level values or records past the image,
  // or a failed record check; the record then holds what was read.
  bool Load(UlvByteReader& image, bool ver19);

  // The parts after the block head, for the block class, which reads and
  // writes the head itself: the writer or reader is at the end of the head
  // (in the form read).
  bool StoreBody(UlvByteWriter& image) const;
  bool LoadBody(UlvByteReader& image);

  uint32_t m_iBlockWord = 0;
  std::vector<float> m_vLevelValues;  // one per level of detail

 private:
  std::vector<UlvInstanceData> m_vInstances;  // the built elements
  uint64_t m_iUsedCount = 0;
};

// The instance block object. The bool of Inactivate reaches the writer:
// false computes and stores the matrix classes not yet stored.
class ULV_API UlvInstance : public UlvOutOfCoreBlock<UlvInstance, UlvMemoryBlockInstance> {
 public:
  static constexpr uint32_t s_iBlockType = eBlockTypeInstance;
  static constexpr bool s_bAddNewInstance = true;

  // Both out of line: the virtual tables of the class and of its block
  // pattern, and the pattern's code, live in the library alone, so a host
  // that makes or uses the block shares the library's shared record.
  UlvInstance(uint32_t key, bool counted);
  ~UlvInstance() override;

  // Activates the block (loading it when needed) and returns the record, or
  // null when the block has none.
  const UlvMemoryBlockInstance* GetInstance() { return GetRecord(); }
  // The same, and marks the block modified.
  UlvMemoryBlockInstance* ModifyInstance() { return ModifyRecord(); }

  // The head's non-zero links (at least one, else false); then for each
  // instance record its block position and the first and second positions
  // of its resolution blocks, those not 0; then, record by record, what the
  // host's row-2 collect functions find in each resolution block's
  // attribute entries and the row-1 functions in the record's. False
  // without a record or an open model for the key, or when a host function
  // fails.
  bool GetAllPosition(std::vector<uint64_t>& positions) override;
  // Rewrites the same positions (each non-zero one must be a key of
  // mapping) and, through the row-2 and row-1 replace functions, the
  // attribute entries; marks the block modified. False at the first failed
  // step; earlier replacements stay.
  bool ReplaceAllPosition(const std::map<uint64_t, uint64_t>& mapping) override;
};

}  // namespace ulv

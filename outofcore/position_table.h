// The position-table block (block type 10): 32768 raw positions, the targets
// of the logical ids of one table of a container's chain (see
// position_table_manager.h). Its link 0 is the raw position of the previous
// table of the chain (0 for the root table), link 1 that of the next table
// (0 for the last), link 2 is 0.
//
// Image, current form (262220 bytes, fixed, little-endian):
//
//   offset  size    field
//   0       68      block head: type 10, record count 0, object version 1,
//                   header size (at least 68), links, box, split axis (0 to 2)
//   68      262144  32768 u64 entries; entries at and beyond the count are 0
//   262212  8       u64 count: entries in use, at most 32768
//
// Version-19 form (262216 bytes, read only): the 64-byte head, then the
// entries and the count, each 4 bytes earlier.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/byte_io.h"
#include "outofcore/block_class.h"
#include "outofcore/block_type.h"
#include "outofcore/memory_block.h"
#include "platform/export.h"

namespace ulv {

class UlvPositionTableManager;

class ULV_API UlvMemoryBlockPositionTable : public UlvMemoryBlockCommon {
 public:
  static constexpr uint32_t s_iImageSize = 68;
  static constexpr uint32_t s_iObjectVersion = 1;
  // Entries of one table.
  static constexpr uint64_t s_iSlotCount = 32768;
  // The fixed image, and the entries and count after the head.
  static constexpr uint64_t s_iBodySize = s_iSlotCount * 8 + 8;
  static constexpr uint64_t s_iImageLength = s_iBlockHeadSize + s_iBodySize;
  static constexpr uint64_t s_iImageLengthVer19 = s_iBlockHeadSizeVer19 + s_iBodySize;

  // The empty table.
  UlvMemoryBlockPositionTable() { InitializeToEmptyData(); }
  UlvMemoryBlockPositionTable(const UlvMemoryBlockPositionTable&) = default;
  UlvMemoryBlockPositionTable& operator=(const UlvMemoryBlockPositionTable&) = default;

  // Type 10, record count 0, object version 1, header size 68, links 0, box
  // and split axis 0, count 0 (the entries stay: only those below the count
  // are ever read).
  void InitializeToEmptyData();

  // The entry of slot; 0 at or beyond the count.
  uint64_t GetPosition(uint64_t slot) const { return slot < m_iCount ? m_iPositions[slot] : 0; }
  // False at or beyond the count.
  bool SetPosition(uint64_t slot, uint64_t rawPosition);
  // Appends rawPosition at the count and gives its slot. False for a null
  // out pointer or a full table.
  bool RegisterPosition(uint64_t rawPosition, uint64_t* slot);
  // Count 0; the entries are kept.
  void ClearPositionTable() { m_iCount = 0; }
  bool IsFull() const { return m_iCount >= s_iSlotCount; }
  uint64_t GetCount() const { return m_iCount; }
  uint64_t& GetPositionTableSizeForSerialize() { return m_iCount; }

  // The image size, 262220; -10 for a type other than 10, -50 for a split
  // axis above 2, 0 for a count above 32768 (the store then fails).
  int32_t GetSizeToStore() const;
  // The entries and the count after the head (the writer is at the end of
  // the 68-byte head, in a zero-filled image of 262220 bytes).
  bool StoreBody(UlvByteWriter& image) const;
  // The same read back, the reader at the end of the head in either form.
  // False (reported as corruption) for an image that does not hold the whole
  // table or a count above 32768; the count is then 0.
  bool LoadBody(UlvByteReader& image);

  // Whether the record holds a table that can be trusted: an empty table,
  // or one whose image was read whole. A table whose load failed is never
  // used.
  bool IsLoaded() const { return m_bLoaded; }
  void SetLoaded(bool loaded) { m_bLoaded = loaded; }

  std::array<uint64_t, s_iSlotCount> m_iPositions{};
  uint64_t m_iCount = 0;

 private:
  bool m_bLoaded = true;
};

class ULV_API UlvPositionTable : public UlvOutOfCoreBlock<UlvPositionTable, UlvMemoryBlockPositionTable> {
 public:
  static constexpr uint32_t s_iBlockType = eBlockTypePositionTable;
  // Tables are made by the position-table manager only.
  static constexpr bool s_bAddNewInstance = false;

  UlvPositionTable(uint32_t key, bool counted) : UlvOutOfCoreBlock(key, counted) {}

  // Activates the table and returns its record (null when it has none).
  const UlvMemoryBlockPositionTable* GetPositionTable() { return GetRecord(); }
  // The same, and marks the table modified.
  UlvMemoryBlockPositionTable* ModifyPositionTable() { return ModifyRecord(); }

 private:
  friend class UlvOutOfCoreBlock<UlvPositionTable, UlvMemoryBlockPositionTable>;

  void InitializeRecord(UlvMemoryBlockPositionTable& record, uint64_t dataSize);
  bool ReadBody(UlvByteReader& image, UlvMemoryBlockPositionTable& record, bool ver19, bool b);
  int32_t GetSizeToStore();
  bool WriteBody(UlvByteWriter& image, const UlvMemoryBlockPositionTable& record, bool b);
};

}  // namespace ulv

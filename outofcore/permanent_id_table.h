// The permanent-id table block (block type 9): the model's permanent ids, one
// list of strings. The model note's field 17 names the model's table. The
// block has no records: its body is a counted list of stored strings.
//
// Image (little-endian):
//
//   offset  size  field
//   0       68    block head: type 9, record count (stored unchanged), object
//                 version 1, header size (at least 68), links, box (not
//                 tested), split axis (0 to 2)
//   68      4     n, the number of ids
//   72            n ids, each a stored string (stored_string.h): u32 length
//                 L, then L bytes, the id in UTF-8 with its zero
//
// The image size is 72 plus the sum of 4 + L; the empty table takes 72 bytes.
// Readers ignore bytes after the last id.
//
// Version-19 form (read only): the 64-byte head, the count at 64 and the ids
// from 68.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/byte_io.h"
#include "outofcore/block_class.h"
#include "outofcore/block_type.h"
#include "outofcore/memory_block.h"
#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

class ULV_API UlvMemoryBlockPermanentIdTable : public UlvMemoryBlockCommon {
 public:
  static constexpr uint32_t s_iImageSize = 68;
  static constexpr uint32_t s_iObjectVersion = 1;
  // The empty table's image: the head and a count of 0.
  static constexpr uint32_t s_iEmptyImageSize = 72;

  // The empty table.
  UlvMemoryBlockPermanentIdTable() { InitializeToEmptyData(); }
  // Copies duplicate the id list; a move takes it over.
  UlvMemoryBlockPermanentIdTable(const UlvMemoryBlockPermanentIdTable&) = default;
  UlvMemoryBlockPermanentIdTable(UlvMemoryBlockPermanentIdTable&&) noexcept = default;
  UlvMemoryBlockPermanentIdTable& operator=(const UlvMemoryBlockPermanentIdTable&) = default;
  UlvMemoryBlockPermanentIdTable& operator=(UlvMemoryBlockPermanentIdTable&&) noexcept = default;

  // Type 9, record count 0, object version 1, header size 68, links 0, box
  // all 0.0, split axis 0, no ids.
  void InitializeToEmptyData();

  // 72 plus 4 + L for every id. Codes: -10 type not 9; -50 split axis above
  // 2; -60 the image would not fit a 32-bit size. The box is not tested.
  int32_t GetSizeToStore() const;
  // Writes the image into image, sized by GetSizeToStore and zero-filled.
  // False for an object version other than 1, a failed head check or an
  // image too small for what is written.
  bool Store(UlvByteWriter& image) const;
  // Decodes an image of either form. False, with the reason reported, for a
  // damaged head, or a count or an id that runs past the image; the record
  // then holds what was read.
  bool Load(UlvByteReader& image, bool ver19);

  // The parts after the block head, for the block class, which reads and
  // writes the head itself: the writer or reader is at the end of the head
  // (in the form read).
  bool StoreBody(UlvByteWriter& image) const;
  bool LoadBody(UlvByteReader& image);

  std::vector<CString> m_vIds;
};

// A list of strings the host keeps beside the permanent ids; the library
// makes none.
class ULV_API ExternalIndexInfo {
 public:
  ExternalIndexInfo();
  ExternalIndexInfo(const ExternalIndexInfo&);
  ExternalIndexInfo(ExternalIndexInfo&&) noexcept;
  ExternalIndexInfo& operator=(const ExternalIndexInfo&);
  ExternalIndexInfo& operator=(ExternalIndexInfo&&) noexcept;
  ~ExternalIndexInfo();

  std::vector<CString> m_vList;
};

// The permanent-id table object. Its reader never keeps the raw image; the
// bool of OnLoad and OnStore is unused. The position protocol is the base's:
// the head links only.
class ULV_API UlvPermanentIdTable : public UlvOutOfCoreBlock<UlvPermanentIdTable, UlvMemoryBlockPermanentIdTable> {
 public:
  static constexpr uint32_t s_iBlockType = eBlockTypePermanentId;
  static constexpr bool s_bAddNewInstance = true;
  static constexpr bool s_bUseRawImage = false;

  // Both out of line: the virtual tables of the class and of its block
  // pattern, and the pattern's code, live in the library alone, so a host
  // that makes or uses the block shares the library's shared record.
  UlvPermanentIdTable(uint32_t key, bool counted);
  ~UlvPermanentIdTable() override;

  // Activates the block (loading it when needed) and returns the record, or
  // null when the block has none.
  const UlvMemoryBlockPermanentIdTable* GetPermanentIdTable() { return GetRecord(); }
  // The same, and marks the block modified.
  UlvMemoryBlockPermanentIdTable* ModifyPermanentIdTable() { return ModifyRecord(); }
};

}  // namespace ulv

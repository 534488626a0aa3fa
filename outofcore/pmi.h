// The PMI block (block type 7): product-manufacturing information. Each
// record (kind 10007) carries line strips in model coordinates and text
// labels with an anchor point, a font size and a colour; the drawer draws
// them under the matrices the assembly-tree overlay gives, and the overlay
// lists the visible PMI blocks of a model. The block has no coordinate grid:
// coordinates are stored as floats. The attribute data of texts belong to
// position-callback row 6.
//
// Image, current form (little-endian):
//
//   offset  size  field
//   0       68    block head: type 7, record count, object version 1, header
//                 size (at least 68; 68 as written), links, box (min not
//                 above max on each axis), split axis (0 to 2)
//   H       ...   the records, each beginning where the previous one ends:
//                 PMI records (10007) and free records (10000, a bare
//                 12-byte head as written, skipped by their size as read)
//
// Version-19 form (read only): the 64-byte head; records at the header size.
// The image is at least 68 bytes in this form too.
//
// PMI record (kind 10007), offsets from the record start:
//
//   offset  size  field
//   0       12    record head: offset, kind 10007, size
//   12      16    four 32-bit words   \ stored and loaded unchanged: the
//   28      24    six 32-bit words    / library gives them no meaning
//   52      4     a, the number of point counts
//   56      4a    point counts (u32): the points of each line strip
//   next    4     b, the number of point values
//   next    4b    point values (f32), three per point, the strips one after
//                 another; the point counts sum to at most b / 3
//   next    4     c, the number of texts
//   next    ...   c texts, each:
//                   4        number of lines
//                   4 + n    per line: byte length n, then n bytes of UTF-8
//                            with its terminating zero; n = 0 is an empty
//                            line (written as length 1)
//                   12       anchor x, y, z (f32)
//                   4        font size (i32): the text height
//                   3        red, green, blue
//                   >= 14    attribute data (UlvAdditionalData)
//
// A record's size is 64 + 4a + 4b + the sum over its texts of (4 + the sum
// over its lines of (4 + n) + 19 + the attribute bytes); the record ends
// where its last field ends.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/byte_io.h"
#include "outofcore/additional_data.h"
#include "outofcore/block_class.h"
#include "outofcore/block_type.h"
#include "outofcore/display_element_list.h"
#include "outofcore/memory_block.h"
#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

// One text label of a PMI record. A regular value type.
struct ULV_API UlvPMIText {
  // The fixed bytes after the lines (anchor, font size, colour).
  static constexpr uint64_t s_iFixedImageSize = 19;
  // The least stored size: no lines, empty attribute data.
  static constexpr uint64_t s_iLeastImageSize = 4 + s_iFixedImageSize + UlvAdditionalData::s_iLeastImageSize;

  std::vector<CString> lines;  // one per text line
  float anchor[3] = {0.0f, 0.0f, 0.0f};
  int32_t fontSize = 0;
  uint8_t rgb[3] = {0, 0, 0};
  UlvAdditionalData attributes;

  // The stored size (each line converted to UTF-8 to count its bytes,
  // stored_string.h).
  uint64_t GetSizeToStore() const;
  // Writes the text at the writer's position; false when it does not fit.
  bool Store(UlvByteWriter& image) const;
  // Reads a text at the reader's position; every count and length is
  // checked against the bytes left before anything grows. False, with the
  // reason reported, when the text runs past the reader's end.
  bool Load(UlvByteReader& image);
};

// One PMI record (kind 10007), or a free record (kind 10000) standing in
// its list. A regular value type; a new element is all zero.
struct ULV_API UlvPMIData {
  static constexpr uint64_t s_iLeastImageSize = 64;

  UlvDataObjectBase head;  // offset, kind, size
  uint32_t firstWords[4] = {0, 0, 0, 0};
  uint32_t secondWords[6] = {0, 0, 0, 0, 0, 0};
  std::vector<uint32_t> pointCounts;  // the points of each line strip
  std::vector<float> points;          // three values per point, strip after strip
  std::vector<UlvPMIText> texts;

  // Whether the point counts sum, in 64 bits, to at most the points held:
  // then every line strip lies within the point values.
  bool ArePointCountsHeld() const;
  // The record size to store (head included).
  uint64_t GetSizeToStore() const;
  // Decodes the fields after the record head from a reader over exactly the
  // record's bytes, positioned after its head; the record must end where
  // its fields end. False, with the reason reported, on any failure.
  bool LoadBody(UlvByteReader& record);
  // Writes the whole record, head first, at the writer's position.
  bool Store(UlvByteWriter& image) const;
};

// The decoded PMI block. Records in use are the first GetPMIDataSize()
// elements of the list; elements past the count stay constructed, with
// their old contents, for reuse.
class ULV_API UlvMemoryBlockPMI : public UlvMemoryBlockCommon {
 public:
  static constexpr uint32_t s_iImageSize = 68;
  static constexpr uint32_t s_iObjectVersion = 1;

  // GetSizeToStore codes, in check order.
  static constexpr int32_t s_iWrongType = -10;
  static constexpr int32_t s_iBoxInverted = -40;
  static constexpr int32_t s_iBadSplitAxis = -50;
  static constexpr int32_t s_iPointsNotHeld = -60;  // point counts beyond the points
  static constexpr int32_t s_iRecordCount = -80;
  static constexpr int32_t s_iImageTooLarge = -90;  // above the 32-bit result
  static constexpr int32_t s_iOtherKind = 0;        // a record of a kind not of this block

  // The empty block.
  UlvMemoryBlockPMI() { InitializeToEmptyData(); }
  UlvMemoryBlockPMI(const UlvMemoryBlockPMI&) = default;
  UlvMemoryBlockPMI(UlvMemoryBlockPMI&&) noexcept = default;
  UlvMemoryBlockPMI& operator=(const UlvMemoryBlockPMI&) = default;
  UlvMemoryBlockPMI& operator=(UlvMemoryBlockPMI&&) noexcept = default;

  // Type 7, record count 0, object version 1, header size 68, links 0, box
  // all 0.0, split axis 0, no records in use (built elements stay).
  void InitializeToEmptyData();

  uint64_t GetPMIDataSize() const { return m_records.GetSize(); }
  // Element i; i must be below the built count (not checked against the
  // count).
  UlvPMIData& GetPMIDataAt(uint64_t i) { return *m_records.GetAt(i); }
  const UlvPMIData& GetPMIDataAt(uint64_t i) const { return *m_records.GetAt(i); }
  // The last record in use. REQUIRES: the count is not 0.
  UlvPMIData& GetPMIDataBack() { return GetPMIDataAt(GetPMIDataSize() - 1); }
  const UlvPMIData& GetPMIDataBack() const { return GetPMIDataAt(GetPMIDataSize() - 1); }
  // One more record in use: a new all-zero element when every built one is
  // in use, else the next built element as it stands. Returns it.
  UlvPMIData& PushBackPMIData() { return *m_records.PushBack(); }
  void ClearPMIData() { m_records.Clear(); }
  // Records i + 1 onward are copied one place down and the count drops by
  // one; for the last record only the count drops. An index at or past the
  // count does nothing.
  void RemovePMIDataAt(uint64_t i);

  // Prepares the record for storing and returns the image size: header
  // size 68, every record's offset and size (free records 12). The codes
  // above, in check order (the first failing record decides between -60 and
  // 0).
  int32_t GetSizeToStore();
  // Writes the whole image into image, which the caller sized by
  // GetSizeToStore and zero-filled. False for an object version other than
  // 1, a failed head check or any failure of StoreBody.
  bool Store(UlvByteWriter& image) const;
  // Decodes an image of either form: the head, then LoadBody.
  bool Load(UlvByteReader& image, bool ver19);

  // Writes the records after the block head (the writer is at its end)
  // into the image GetSizeToStore sized. False for a record not at the
  // writer's position, of another kind or a size below 12, a count of PMI
  // records other than the head's, or an image not filled exactly.
  bool StoreBody(UlvByteWriter& image) const;
  // Decodes the records after the block head (the reader is at its end, in
  // the form read): an image below 68 bytes fails in either form, the box
  // order is checked, then the records from the header size on. False, with the reason reported, on any failure; the
  // record then holds what was read before it.
  bool LoadBody(UlvByteReader& image);

 private:
  UlvDisplayElementList<UlvPMIData> m_records;
};

// The PMI block object.
class ULV_API UlvPMI : public UlvOutOfCoreBlock<UlvPMI, UlvMemoryBlockPMI> {
 public:
  static constexpr uint32_t s_iBlockType = eBlockTypePMI;
  static constexpr bool s_bAddNewInstance = true;

  // Both out of line: the virtual tables of the class and of its block
  // pattern, and the pattern's code, live in the library alone.
  UlvPMI(uint32_t key, bool counted);
  ~UlvPMI() override;

  // Activates the block (loading it when needed) and returns the record, or
  // null when the block has none.
  const UlvMemoryBlockPMI* GetPMI() { return GetRecord(); }
  // The same, and marks the block modified.
  UlvMemoryBlockPMI* ModifyPMI() { return ModifyRecord(); }

  // The head's one non-zero link (none or more than one fails), then, record
  // by record and text by text, what the host's row-6 collect functions
  // find in the texts' attribute entries. False without a record or an open
  // model for the key, or when a host function fails.
  bool GetAllPosition(std::vector<uint64_t>& positions) override;
  // Rewrites the links (each non-zero one must be a key of mapping) and,
  // through the row-6 replace functions, the texts' attribute entries;
  // marks the block modified. False at the first failed step; earlier
  // replacements stay.
  bool ReplaceAllPosition(const std::map<uint64_t, uint64_t>& mapping) override;
};

}  // namespace ulv

// The model-note block (block type 4), named by link 2 of the model block:
// the model's attribute data (position-callback row 3) and the note record,
// seventeen model-wide values. The library reads two of them, the draw level
// count (field 7) and the strip flag (bit 0 of field 8); fields 16 and 17 are
// the positions of the root assembly-tree block and of the permanent-id
// table block; the others are the host's, stored and checked only.
//
// Image, current form (72 + A + L bytes, little-endian):
//
//   offset  size  field
//   0       68    block head: type 4, record count, object version 1, header
//                 size (at least 68), links, box (min not above max on each
//                 axis), split axis (0 to 2)
//   68      A     attribute data (UlvAdditionalData), A = max(14, stored size)
//   68 + A  4     note length L, at most 104 (a larger stored value reads as
//                 104 and the bytes past the note record are ignored)
//   72 + A  L     the note record: each field is present only when its offset
//                 is below L, so L ends on a field boundary
//
// Note record (offsets within it; default; accepted values):
//
//   field  offset  type  default  accepted
//   1      0       u32   1        0 to 2
//   2      4       u32   1        0 or odd
//   3      8       u32   1        1 or 3
//   4      12      u32   1        0 to 4
//   5      16      u32   1        0 or 1
//   6      20      u32   1        bit 0 set, or bits 0 to 2 all clear
//   7      24      u32   10       not 0: the draw level count
//   8      28      u32   0        0 to 3; bit 0 is the strip flag
//   9      32      f64   -1.0     below 0 or at least 0.009999999; NaN passes
//   10     40      f64   4.0      above 1.0; NaN passes
//   11     48      f64   10.0     above 0 and at most 90.0
//   12     56      f64   10.0     -0.01 to 90.0
//   13     64      f64   1e-6     1e-12 x 0.999 to 0.01001
//   14     72      f64   1.0      0.999 to 1e30 x 1.001
//   15     80      f64   0.0      0 or above; NaN passes
//   16     88      u64   0        root assembly-tree position, 0 for none
//   17     96      u64   0        permanent-id table position, 0 for none
//
// L is one of 0, 4, ..., 32, 40, ..., 104. Ranges are inclusive; a NaN fails
// fields 11 to 14.
//
// Version-19 form (read only): the 64-byte head, the attributes at 64, the
// note length at max(end of the attributes, 78).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/byte_io.h"
#include "outofcore/additional_data.h"
#include "outofcore/block_class.h"
#include "outofcore/block_type.h"
#include "outofcore/memory_block.h"
#include "platform/export.h"

namespace ulv {

class ULV_API UlvMemoryBlockModelNote : public UlvMemoryBlockCommon {
 public:
  static constexpr uint32_t s_iImageSize = 68;
  static constexpr uint32_t s_iObjectVersion = 1;
  // The largest note length: the whole note record.
  static constexpr uint32_t s_iModelNoteSize = 104;
  static constexpr uint32_t s_iNoteWordNum = 8;   // fields 1 to 8
  static constexpr uint32_t s_iNoteValueNum = 7;  // fields 9 to 15
  static constexpr uint32_t s_iNoteFieldNum = 17;
  // The empty note.
  UlvMemoryBlockModelNote() { InitializeToEmptyData(); }
  // Copies duplicate the attribute list; a move takes it over and leaves the
  // source's list empty.
  UlvMemoryBlockModelNote(const UlvMemoryBlockModelNote&) = default;
  UlvMemoryBlockModelNote(UlvMemoryBlockModelNote&&) noexcept = default;
  UlvMemoryBlockModelNote& operator=(const UlvMemoryBlockModelNote&) = default;
  UlvMemoryBlockModelNote& operator=(UlvMemoryBlockModelNote&&) noexcept = default;

  // Type 4, record count 0, object version 1, header size 68, links 0, box
  // all 0.0, split axis 0, no attributes, note length 104, every field at
  // its default.
  void InitializeToEmptyData();
  // The fields alone back to their defaults.
  void SetDefaultNoteFields();

  // 72 + A + L with L as the record holds it; -10 when the type is not 4, -40
  // when the box minimum is above the maximum on an axis, -50 when the split
  // axis is above 2, -90 when the image would not fit a 32-bit size.
  int32_t GetSizeToStore() const;
  // Writes the current image into image, which the caller sized by
  // GetSizeToStore and zero-filled. A note length above 104 is first lowered
  // to 104 in the record (the image keeps its size; the bytes past the note
  // record stay zero). Fields are written in order and each tested after it
  // is written. False for an object version other than 1, a failed head
  // check, a rejected field, or a note length that is not a field boundary;
  // nothing is written past the image.
  bool Store(UlvByteWriter& image);
  // Decodes an image of either form: the head, the attributes, the note
  // length (lowered to 104 when above), then the fields below it, each
  // tested; fields at or past the length keep their defaults. False (the
  // failed check reported as corruption) for a damaged head, attributes or
  // fields past the image, a rejected field, or a length that is not a field
  // boundary; the record then holds what was read before the failure.
  bool Load(UlvByteReader& image, bool ver19);

  // The parts after the block head, for the block class, which reads and
  // writes the head itself: the writer or reader is at the end of the head.
  // The body checks the box order too.
  bool StoreBody(UlvByteWriter& image);
  bool LoadBody(UlvByteReader& image);

  // The accepted values of field 1 + index (index 0 to 7) and of field
  // 9 + index (index 0 to 6).
  static bool IsNoteWordAccepted(uint32_t index, uint32_t value);
  static bool IsNoteValueAccepted(uint32_t index, double value);

  // Field 7: the drawer keeps the level of detail below it.
  uint32_t GetDrawLevelCount() const { return m_iNoteWord[6]; }
  // Bit 0 of field 8: index tails past three per triangle are drawn as
  // triangle strips.
  bool IsStripFlag() const { return (m_iNoteWord[7] & 1u) != 0; }

  UlvAdditionalData m_attributes;
  uint32_t m_iNoteLength = s_iModelNoteSize;
  uint32_t m_iNoteWord[s_iNoteWordNum] = {};    // fields 1 to 8
  double m_dNoteValue[s_iNoteValueNum] = {};    // fields 9 to 15
  uint64_t m_iRootAssemblyTreePosition = 0;     // field 16
  uint64_t m_iPermanentIdTablePosition = 0;     // field 17

 private:
  template <class Io>
  const char* TransferNoteFields(Io&& io);
};

// The model-note block object. Its reader never keeps the raw image.
class ULV_API UlvModelNote : public UlvOutOfCoreBlock<UlvModelNote, UlvMemoryBlockModelNote> {
 public:
  static constexpr uint32_t s_iBlockType = eBlockTypeModelNote;
  static constexpr bool s_bAddNewInstance = true;
  static constexpr bool s_bUseRawImage = false;

  // Both out of line: the virtual tables of the class and of its block
  // pattern, and the pattern's code, live in the library alone, so a host
  // that makes or uses the block shares the library's shared record.
  UlvModelNote(uint32_t key, bool counted);
  ~UlvModelNote() override;

  // Activates the block (loading it when needed) and returns the record, or
  // null when the block has none.
  const UlvMemoryBlockModelNote* GetModelNote() { return GetRecord(); }
  // The same, and marks the block modified.
  UlvMemoryBlockModelNote* ModifyModelNote() { return ModifyRecord(); }

  // The head's non-zero links (at least one, else false), then fields 16
  // and 17 when not 0, then what the host's row-3 collect functions find in
  // the attribute entries. False without a record or an open model for the
  // key, or when a host function fails.
  bool GetAllPosition(std::vector<uint64_t>& positions) override;
  // Rewrites the links, fields 16 and 17 (each non-zero one must be a key of
  // mapping) and, through the host's row-3 replace functions, the attribute
  // entries; marks the block modified. False at the first failed step;
  // earlier replacements stay.
  bool ReplaceAllPosition(const std::map<uint64_t, uint64_t>& mapping) override;
};

}  // namespace ulv

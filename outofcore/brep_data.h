// The B-rep block (block type 5): the exact geometry of a model's parts for
// the host, a list of records each holding an opaque geometry byte string
// with an id and attribute data. Two record kinds exist: compressed NURBS
// curves (10004) and analytic geometry (10005). The library stores and loads
// the block, takes part in the position protocol with it (row 4) and checks
// one record's geometry on request (UlvBrep::IsValidBrep); it never draws
// it, and follows none of the block's links.
//
// Image (little-endian):
//
//   offset  size  field
//   0       68    block head: type 5, record count (B-rep records), object
//                 version 1, header size (at least 72), links, box (min not
//                 above max on each axis), split axis (0 to 2)
//   68      4     block word (the host's)
//   72            records one after another from the header size: B-rep
//                 records (10004, 10005) and free records (10000, a bare
//                 12-byte head)
//
// Version-19 form (read only): the 64-byte head, the block word at 64;
// records still start at the header size.
//
// B-rep record (kinds 10004 and 10005), offsets from the record's start:
//
//   offset  size  field
//   0       12    record head: offset, kind, size
//   12      8     id (the host's)
//   20      4     reserved word, 0 to be stored (any value is read)
//   24      4     n, the geometry length, at least 1
//   28      n     geometry bytes, not checked on load
//   28 + n        attribute data, at least 14 bytes
//
// Record size = 28 + n + the attribute data; the record ends where its
// attribute data ends.
//
// Geometry of a compressed NURBS curve (10004), as IsValidBrep decodes it:
//
//   flags        1 byte: bits 0-1 width code; bit 2 rational; bit 3 knots as
//                increments; bit 4 (with bit 3) uniform interior knots; bit 5
//                quantised points (when not rational); bits 6 and 7 are 0
//   order p and  width code 0: u8 p, u8 c; 1: u16 p, u16 c; 2: u32 p, u32 c;
//   count c      3: one byte, c in bits 0-4, p in bits 5-7; p > 0, c >= p
//   mask         1 byte, at most 7: bit 0 x, bit 1 y, bit 2 z vary per
//                point; a clear bit's coordinate is stored by the first point
//                alone and repeated by the others
//   knots        c + p f64; with bit 3 the first p are 0 and the last p are
//                1, and the c - p interior knots are running sums of steps:
//                c - p stored f64 steps, or with bit 4 none stored, each step
//                being 1 / (c - p + 1)
//   points       c points, the first with all three coordinates, the others
//                with the coordinates of the mask. Rational: the coordinates
//                as f64, then the weight (f64). Quantised: a header of k (1
//                byte, 1 to 7), the origin x, y, z and the scale (f64), then
//                the coordinates as k-byte unsigned integers q meaning
//                q / (2^(8k) - 1) * scale + origin. Otherwise the coordinates
//                as f64.
//
// and the geometry ends with the last point.
//
// Geometry of analytic geometry (10005), 50 bytes, 58 for kinds 2 and 3:
//
//   offset  size  field
//   0       1     64
//   1       1     analytic kind, 1 to 5
//   2       24    a point, three f64
//   26      24    a direction, three f64, squared length at least 1e-24
//   50      8     kinds 2 and 3 only: a value above 0 (f64)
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
#include "platform/export.h"

namespace ulv {

// One B-rep record. A new record has every number 0 (its kind too, until
// set), no geometry and no attributes.
struct ULV_API UlvBrep {
  // The record's bytes without geometry and attribute data.
  static constexpr uint64_t s_iFixedImageSize = 28;

  // True when the geometry is a well-formed record of the record's kind:
  // false for an empty geometry, a kind other than 10004 and 10005, any
  // violated requirement, or bytes left over or missing. Reads the geometry
  // only: nothing is allocated and the time does not grow with the counts
  // the bytes claim.
  bool IsValidBrep() const;

  // The record size to store; -90 for a reserved word other than 0, -100
  // for an empty geometry.
  int64_t GetSizeToStore() const;
  // Decodes the fields after the record head from a reader over exactly the
  // record's bytes, positioned after its head; the record must end where its
  // attribute data ends. False, with the reason reported, on any failure.
  bool LoadBody(UlvByteReader& record);
  // Writes the whole record, head first, at the writer's position; false for
  // an empty geometry or when it does not fit.
  bool Store(UlvByteWriter& image) const;

  UlvDataObjectBase head;  // offset, kind, size
  uint64_t id = 0;
  uint32_t reserved = 0;          // 0 to be stored
  std::vector<uint8_t> geometry;  // at least one byte to be stored
  UlvAdditionalData attributes;   // position-callback row 4
};

// The decoded B-rep block. Records in use are the first used-count built
// elements; elements past it keep their old contents for reuse by
// PushBackBrep and the reader.
class ULV_API UlvMemoryBlockBrep : public UlvMemoryBlockCommon {
 public:
  static constexpr uint32_t s_iImageSize = 72;
  static constexpr uint32_t s_iObjectVersion = 1;

  // The empty block.
  UlvMemoryBlockBrep() { InitializeToEmptyData(); }
  UlvMemoryBlockBrep(const UlvMemoryBlockBrep&) = default;
  UlvMemoryBlockBrep(UlvMemoryBlockBrep&&) noexcept = default;
  UlvMemoryBlockBrep& operator=(const UlvMemoryBlockBrep&) = default;
  UlvMemoryBlockBrep& operator=(UlvMemoryBlockBrep&&) noexcept = default;

  // Type 5, record count 0, object version 1, header size 72, links 0, box
  // all 0.0, split axis 0, block word 0, no records in use (built elements
  // stay).
  void InitializeToEmptyData();

  // Record i, or null when i is at or past the used count.
  UlvBrep* GetBrepAt(uint64_t i) { return i < m_records.GetSize() ? m_records.GetAt(i) : nullptr; }
  const UlvBrep* GetBrepAt(uint64_t i) const { return i < m_records.GetSize() ? m_records.GetAt(i) : nullptr; }
  // The last record in use, or null when none.
  UlvBrep* GetBrepBack() { return GetBrepAt(m_records.GetSize() - 1); }
  const UlvBrep* GetBrepBack() const { return GetBrepAt(m_records.GetSize() - 1); }
  uint64_t GetBrepSize() const { return m_records.GetSize(); }
  uint64_t GetBuiltBrepSize() const { return m_records.GetBuiltSize(); }
  // One more record in use: a new default record when every built element
  // is in use, else the next built element as it is. Returns it.
  UlvBrep* PushBackBrep() { return m_records.PushBack(); }
  // No record in use; the elements stay built.
  void ClearBrep() { m_records.Clear(); }
  // n records in use; elements are built up to n when fewer exist, so every
  // record in use is a built element.
  void PopBackBrepTo(uint64_t n) { m_records.PopBackTo(n); }
  // At least n elements built.
  void ReserveBrep(uint64_t n) { m_records.Reserve(n); }

  // Prepares the record for storing and returns the image size: sets every
  // record's offset (from the header size on) and size (free records 12).
  // Codes: -10 type not 5; -40 a box minimum above its maximum; -50 split
  // axis above 2; -90 a record's reserved word not 0; -100 a record without
  // geometry; -580 the records that are not free differ from the head's
  // record count; -590 the image would not fit a 32-bit size.
  int32_t GetSizeToStore();
  // Writes the image into image, sized by GetSizeToStore and zero-filled.
  // False for an object version other than 1, a failed head check, a record
  // not at the writer's position, of a kind other than 10000, 10004 and
  // 10005 or of a size below 12, or a count of B-rep records other than the
  // head's.
  bool Store(UlvByteWriter& image) const;
  // Decodes an image of either form; the records in use become the image's
  // records (free ones as elements of kind 10000 without geometry). False,
  // with the reason reported, for a damaged head or a failed record check;
  // the record then holds what was read.
  bool Load(UlvByteReader& image, bool ver19);

  // The parts after the block head, for the block class, which reads and
  // writes the head itself: the writer or reader is at the end of the head
  // (in the form read). Both check the box order.
  bool StoreBody(UlvByteWriter& image) const;
  bool LoadBody(UlvByteReader& image);

  uint32_t m_iBlockWord = 0;

 private:
  UlvDisplayElementList<UlvBrep> m_records;
};

// The B-rep block object. The bool of OnLoad and OnStore is unused. Each
// take of the class's shared record adds 1 to UlvCountInterval::s_ai[0].
class ULV_API UlvBrepData : public UlvOutOfCoreBlock<UlvBrepData, UlvMemoryBlockBrep> {
 public:
  static constexpr uint32_t s_iBlockType = eBlockTypeBrep;
  static constexpr bool s_bAddNewInstance = true;

  // Both out of line: the virtual tables of the class and of its block
  // pattern, and the pattern's code, live in the library alone, so a host
  // that makes or uses the block shares the library's shared record.
  UlvBrepData(uint32_t key, bool counted);
  ~UlvBrepData() override;

  // Activates the block (loading it when needed) and returns the record, or
  // null when the block has none.
  const UlvMemoryBlockBrep* GetBrep() { return GetRecord(); }
  // The same, and marks the block modified.
  UlvMemoryBlockBrep* ModifyBrep() { return ModifyRecord(); }

  // The head's non-zero links, then, record by record, what the host's
  // row-4 collect functions find in the attribute entries (the id is not a
  // position). False without a record or an open model for the key, or
  // when a host function fails.
  bool GetAllPosition(std::vector<uint64_t>& positions) override;
  // Rewrites the links (each non-zero one must be a key of mapping) and,
  // through the host's row-4 replace functions, the attribute entries; marks
  // the block modified. False at the first failed step; earlier
  // replacements stay.
  bool ReplaceAllPosition(const std::map<uint64_t, uint64_t>& mapping) override;

 private:
  friend class UlvOutOfCoreBlock<UlvBrepData, UlvMemoryBlockBrep>;

  static void OnTakeSharedRecord();
};

}  // namespace ulv

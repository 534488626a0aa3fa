// The writer's side of the record walk (UlvReadRecords in memory_block.h):
// laying out the records of a block that keeps one list of records of one
// kind and free records, and writing them one after another.
//
// A record type used here has a UlvDataObjectBase head and a
// bool Store(UlvByteWriter&) const that writes the whole record, head first.
#pragma once

#include <cstdint>
#include <limits>

#include "foundation/byte_io.h"
#include "outofcore/memory_block.h"

namespace ulv {

// Assigns offsets and sizes to the count records getRecord(0 ...) yields,
// from headerSize on: a free record (10000) takes 12 bytes, a record of kind
// what sizeOf(record) says (an int64_t; a negative value is a code returned
// as it is). Returns the image size, or otherKindCode (-60 unless the block
// says otherwise) for a record of any other kind, -80 when the records of
// kind differ from recordNum, -90 when the image would not fit a 32-bit size.
//   getRecord: Record& (uint64_t i)
//   sizeOf:    int64_t (Record& record)
template <class GetRecord, class SizeOf>
int32_t UlvLayOutRecords(uint64_t headerSize, uint64_t count, uint32_t kind, uint32_t recordNum, GetRecord getRecord,
                         SizeOf sizeOf, int32_t otherKindCode = -60) {
  constexpr uint64_t kMaxImageSize = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  if (headerSize > kMaxImageSize) return -90;
  uint64_t offset = headerSize;
  uint64_t kindNum = 0;
  for (uint64_t i = 0; i < count; ++i) {
    auto& record = getRecord(i);
    uint64_t size = UlvDataObjectBase::s_iImageSize;
    if (record.head.kind == kind) {
      const int64_t recordSize = sizeOf(record);
      if (recordSize < 0) return static_cast<int32_t>(recordSize);
      size = static_cast<uint64_t>(recordSize);
      ++kindNum;
    } else if (record.head.kind != 10000u) {
      return otherKindCode;
    }
    if (size > kMaxImageSize - offset) return -90;
    record.head.offset = static_cast<uint32_t>(offset);
    record.head.size = static_cast<uint32_t>(size);
    offset += size;
  }
  if (kindNum != recordNum) return -80;
  return static_cast<int32_t>(offset);
}

// Writes the count records getRecord(0 ...) yields at the writer's position,
// each where its offset says and of the size it says: a free record as a
// bare 12-byte head, a record of kind by its Store. False for a record not
// at the writer's position, of a size below 12, of any other kind, not
// written to its size, or when the records of kind differ from recordNum.
//   getRecord: const Record& (uint64_t i)
template <class GetRecord>
bool UlvWriteRecords(UlvByteWriter& image, uint64_t count, uint32_t kind, uint32_t recordNum, GetRecord getRecord) {
  uint64_t kindNum = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const auto& record = getRecord(i);
    const uint64_t start = image.GetPosition();
    if (record.head.offset != start || record.head.size < UlvDataObjectBase::s_iImageSize) return false;
    uint64_t size = UlvDataObjectBase::s_iImageSize;
    if (record.head.kind == 10000u) {
      const UlvDataObjectBase free{record.head.offset, 10000u, UlvDataObjectBase::s_iImageSize};
      if (!free.Store(image)) return false;
    } else if (record.head.kind == kind) {
      if (!record.Store(image)) return false;
      size = record.head.size;
      ++kindNum;
    } else {
      return false;
    }
    if (image.GetPosition() - start != size) return false;
  }
  return kindNum == recordNum;
}

}  // namespace ulv

// The writer's side of the record walk (UlvReadRecords in memory_block.h):
// laying out the records of a block that keeps one list of records (of one
// kind or of a few) and free records, and writing them one after another.
//
// A record type used here has a UlvDataObjectBase head and a
// bool Store(UlvByteWriter&) const that writes the whole record, head first.
#pragma once

#include <cstdint>
#include <limits>

#include "foundation/byte_io.h"
#include "outofcore/memory_block.h"

namespace ulv {

// The codes a layout returns for its failures.
struct UlvRecordLayoutCodes {
  int32_t otherKind = -60;      // a record neither free nor of the block's kinds
  int32_t countMismatch = -80;  // the block's records differ from the head's count
  int32_t tooLarge = -90;       // the image would not fit a 32-bit size
};

// Assigns offsets and sizes to the count records getRecord(0 ...) yields,
// from headerSize on: a free record (10000) takes 12 bytes, a record whose
// kind isKind accepts what sizeOf(record) says (an int64_t; a negative value
// is a code returned as it is). Returns the image size, or codes.otherKind
// for a record of any other kind, codes.countMismatch when the accepted
// records differ from recordNum, codes.tooLarge when the image would not fit
// a 32-bit size.
//   isKind:    bool (uint32_t kind), never asked about 10000
//   getRecord: Record& (uint64_t i)
//   sizeOf:    int64_t (Record& record)
template <class IsKind, class GetRecord, class SizeOf>
int32_t UlvLayOutRecordsOf(uint64_t headerSize, uint64_t count, IsKind isKind, uint32_t recordNum,
                           GetRecord getRecord, SizeOf sizeOf, const UlvRecordLayoutCodes& codes) {
  constexpr uint64_t kMaxImageSize = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  if (headerSize > kMaxImageSize) return codes.tooLarge;
  uint64_t offset = headerSize;
  uint64_t kindNum = 0;
  for (uint64_t i = 0; i < count; ++i) {
    auto& record = getRecord(i);
    uint64_t size = UlvDataObjectBase::s_iImageSize;
    if (record.head.kind != 10000u) {
      if (!isKind(record.head.kind)) return codes.otherKind;
      const int64_t recordSize = sizeOf(record);
      if (recordSize < 0) return static_cast<int32_t>(recordSize);
      size = static_cast<uint64_t>(recordSize);
      ++kindNum;
    }
    if (size > kMaxImageSize - offset) return codes.tooLarge;
    record.head.offset = static_cast<uint32_t>(offset);
    record.head.size = static_cast<uint32_t>(size);
    offset += size;
  }
  if (kindNum != recordNum) return codes.countMismatch;
  return static_cast<int32_t>(offset);
}

// The same for a block of one record kind: otherKindCode (-60 unless the
// block says otherwise) for a record of any other kind, -80 and -90.
template <class GetRecord, class SizeOf>
int32_t UlvLayOutRecords(uint64_t headerSize, uint64_t count, uint32_t kind, uint32_t recordNum, GetRecord getRecord,
                         SizeOf sizeOf, int32_t otherKindCode = -60) {
  UlvRecordLayoutCodes codes;
  codes.otherKind = otherKindCode;
  return UlvLayOutRecordsOf(
      headerSize, count, [kind](uint32_t k) { return k == kind; }, recordNum, getRecord, sizeOf, codes);
}

// Writes the count records getRecord(0 ...) yields at the writer's position,
// each where its offset says and of the size it says: a free record as a
// bare 12-byte head, a record whose kind isKind accepts by its Store. False
// for a record not at the writer's position, of a size below 12, of any
// other kind, not written to its size, or when the accepted records differ
// from recordNum.
//   isKind:    bool (uint32_t kind), never asked about 10000
//   getRecord: const Record& (uint64_t i)
template <class IsKind, class GetRecord>
bool UlvWriteRecordsOf(UlvByteWriter& image, uint64_t count, IsKind isKind, uint32_t recordNum, GetRecord getRecord) {
  uint64_t kindNum = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const auto& record = getRecord(i);
    const uint64_t start = image.GetPosition();
    if (record.head.offset != start || record.head.size < UlvDataObjectBase::s_iImageSize) return false;
    uint64_t size = UlvDataObjectBase::s_iImageSize;
    if (record.head.kind == 10000u) {
      const UlvDataObjectBase free{record.head.offset, 10000u, UlvDataObjectBase::s_iImageSize};
      if (!free.Store(image)) return false;
    } else if (isKind(record.head.kind)) {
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

// The same for a block of one record kind.
template <class GetRecord>
bool UlvWriteRecords(UlvByteWriter& image, uint64_t count, uint32_t kind, uint32_t recordNum, GetRecord getRecord) {
  return UlvWriteRecordsOf(image, count, [kind](uint32_t k) { return k == kind; }, recordNum, getRecord);
}

}  // namespace ulv

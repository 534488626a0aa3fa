/*
 * Supplies the pass-through defaults for the hooks and the snapshot protocol, and recognises a
 * container attached to the end of another file. Both IsAttachedUlv overloads only locate the last
 * 16 bytes; UlvParseAttachedTrailer alone judges them, so the buffer and path tests apply the same
 * format rules.
 */
#include "storage/file.h"

#include "foundation/system_info.h"
#include "platform/file.h"

namespace ulv {

UlvFile* UlvFile::SnapShot(UlvFile* target) {
  // CreateInstance is virtual, so a subclass that passes its null target down gets back an object
  // of the most derived class.
  if (!target) target = CreateInstance();
  if (!target) return nullptr;
  target->m_bReadOnly = m_bReadOnly;
  return target;
}

int32_t UlvFile::Undo(UlvFile* source) { return source ? 0 : 10; }

uint64_t UlvFile::OnReadHook(uint64_t position, void* buffer, uint64_t length) {
  return OnRead(position, buffer, length);
}

void UlvFile::OnWriteHook(uint64_t position, const void* data, uint64_t length) {
  OnWrite(position, data, length);
}

void UlvFile::OnFillZeroHook(uint64_t position, uint64_t length) { OnFillZero(position, length); }

void UlvFile::OnFlushHook() { OnFlush(); }

uint64_t UlvFile::OnGetLengthHook() const { return OnGetLength(); }

bool UlvParseAttachedTrailer(const void* trailer, uint64_t holdingLength, uint64_t* offset) {
  if (!trailer || holdingLength < kAttachedTrailerSize) return false;
  const auto* bytes = static_cast<const uint8_t*>(trailer);
  if (bytes[8] != 'A' || (bytes[9] != 0x13 && bytes[9] != 0x14) || bytes[10] != 'U' || bytes[12] != 'L' ||
      bytes[14] != 'V') {
    return false;
  }
  uint64_t stored = 0;
  // Starting at byte 7, the most significant, gives the same value on any host: bytes 00 00 01 00
  // 00 00 00 00 yield 65536.
  for (int i = 7; i >= 0; --i) stored = (stored << 8) | bytes[i];
  // The size check above keeps this subtraction from wrapping. With a 65552-byte holding file,
  // 65536 is the largest offset accepted.
  if (stored > holdingLength - kAttachedTrailerSize) return false;
  if (stored % UlvGetAllocationGranularity() != 0) return false;
  if (offset) *offset = stored;
  return true;
}

bool UlvFile::IsAttachedUlv(const void* buffer, uint64_t length, uint64_t* offset) {
  if (!buffer || length < kAttachedTrailerSize) return false;
  return UlvParseAttachedTrailer(static_cast<const uint8_t*>(buffer) + (length - kAttachedTrailerSize), length,
                                 offset);
}

bool UlvFile::IsAttachedUlv(const CString& path, uint64_t* offset) {
  if (offset) *offset = 0;
  if (path.IsEmpty()) return false;
  plat::FileHandle file;
  if (!file.Open(path, plat::Access::Read, plat::Share::Read, plat::Disposition::OpenExisting,
                 plat::kOpenRandomAccess | plat::kOpenTemporary)) {
    return false;
  }
  const int64_t size = file.GetSize();
  // Compared as signed, so a negative size is also rejected before the cast to unsigned.
  if (size < static_cast<int64_t>(kAttachedTrailerSize)) return false;
  const uint64_t length = static_cast<uint64_t>(size);
  uint8_t trailer[kAttachedTrailerSize];
  if (!file.ReadExactAt(length - kAttachedTrailerSize, trailer, sizeof trailer)) return false;
  return UlvParseAttachedTrailer(trailer, length, offset);
}

}  // namespace ulv

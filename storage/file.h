// UlvFile: the base of every file class.
//
// The public operations (Read, Write, FillZero, Flush, GetLength) are not
// virtual: each runs through its hook (OnReadHook ...), and the hooks call
// the raw operations (OnRead ...). A subclass puts a layer between callers
// and its medium by overriding the hooks (the history layer refuses writes to
// read-only files, the cache layer redirects them to a copy), while the raw
// operations only ever touch the class's own medium.
//
// The snapshot protocol, implemented by every file class:
//   SnapShot(target)  makes target a snapshot of this file and returns it.
//                     A null target is first made with CreateInstance. Each
//                     class calls its base's SnapShot, then copies its own
//                     fields. The target is always consumed: when the result
//                     is null, the target has been deleted.
//   Undo(source)      restores this file's state from a snapshot made from
//                     it. 0, or: 10 when the source is null or of another
//                     class, 20 when the base class's Undo fails, then codes
//                     of the class.
#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

class ULV_API UlvFile {
 public:
  explicit UlvFile(bool readOnly) : m_bReadOnly(readOnly) {}
  virtual ~UlvFile() = default;
  UlvFile(const UlvFile&) = delete;
  UlvFile& operator=(const UlvFile&) = delete;

  // Here: gives the target this file's read-only flag.
  virtual UlvFile* SnapShot(UlvFile* target);
  // Here: 10 for a null source, else 0.
  virtual int32_t Undo(UlvFile* source);
  // A new, empty object of the most derived class; the caller owns it.
  virtual UlvFile* CreateInstance() = 0;

  // Raw access to the class's own medium, never through a cache or history.
  virtual uint64_t OnRead(uint64_t position, void* buffer, uint64_t length) = 0;
  virtual void OnWrite(uint64_t position, const void* data, uint64_t length) = 0;
  virtual void OnFillZero(uint64_t position, uint64_t length) = 0;
  virtual void OnFlush() = 0;
  virtual uint64_t OnGetLength() const = 0;

  // The layer between the public operations and the raw ones; here each
  // hook calls its raw operation.
  virtual uint64_t OnReadHook(uint64_t position, void* buffer, uint64_t length);
  virtual void OnWriteHook(uint64_t position, const void* data, uint64_t length);
  virtual void OnFillZeroHook(uint64_t position, uint64_t length);
  virtual void OnFlushHook();
  virtual uint64_t OnGetLengthHook() const;

  uint64_t Read(uint64_t position, void* buffer, uint64_t length) {
    return OnReadHook(position, buffer, length);
  }
  void Write(uint64_t position, const void* data, uint64_t length) { OnWriteHook(position, data, length); }
  void FillZero(uint64_t position, uint64_t length) { OnFillZeroHook(position, length); }
  void Flush() { OnFlushHook(); }
  uint64_t GetLength() const { return OnGetLengthHook(); }

  bool IsReadOnly() const { return m_bReadOnly; }

  // Whether buffer holds, in its last 16 bytes, the trailer of an attached
  // container (see UlvParseAttachedTrailer) that fits a holding file of
  // length bytes. Stores the container's offset in *offset (when given) on
  // success. An offset of 0 is accepted here.
  static bool IsAttachedUlv(const void* buffer, uint64_t length, uint64_t* offset);
  // The same test on the last 16 bytes of the file at path, against the
  // file's whole length. Sets *offset (when given) to 0 first. False for an
  // empty path, a file that cannot be opened for shared reading, or one
  // shorter than 16 bytes.
  static bool IsAttachedUlv(const CString& path, uint64_t* offset);

 private:
  // Fixed for the object's life; only SnapShot gives a new object its
  // source's flag.
  bool m_bReadOnly;
};

// The trailer of an attached container: the last 16 bytes of the file that
// holds the container, which occupies that file from its offset to the end.
//
//   offset  size  content
//   0       8     u64 little-endian: offset of the container in the holding
//                 file; at most the holding file's length - 16 and a multiple
//                 of the allocation granularity
//   8       1     'A'
//   9       1     the container's format version byte, 0x13 or 0x14
//   10      1     'U'
//   11      1     not checked
//   12      1     'L'
//   13      1     not checked
//   14      1     'V'
//   15      1     not checked
inline constexpr uint64_t kAttachedTrailerSize = 16;

// Checks the 16 trailer bytes at trailer against a holding file of
// holdingLength bytes; stores the offset (when given) only on success.
bool UlvParseAttachedTrailer(const void* trailer, uint64_t holdingLength, uint64_t* offset);

}  // namespace ulv

// Files in memory: UlvMemFile presents a caller's memory image as a
// read-only file; UlvWritableMemFile is a growable file held in a byte
// vector.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/shared_ptr.h"
#include "platform/export.h"
#include "storage/cache_use_file.h"
#include "storage/file_interfaces.h"
#include "storage/history_file.h"

namespace ulv {

// A read-only file over a memory image that stays the caller's: never
// written, never freed here, and it must outlive the file and its
// snapshots. Writes to a file with the cache on go to the cache.
class ULV_API UlvMemFile : public UlvCacheUseFile {
 public:
  // Factories over image: readable without a cache, or a snapshot file with
  // its cache on. An empty pointer for a null image of non-zero size.
  static UlvSharedPtr<IReadableFile> CreateReadableFile(void* image, uint64_t size);
  static UlvSharedPtr<ISnapShotFile> CreateSnapShotFile(void* image, uint64_t size);

  // Read-only, cache on, no image.
  UlvMemFile() : UlvCacheUseFile(true, true) {}
  UlvMemFile(void* image, uint64_t length, bool cache);

  // The cache-use snapshot; the copy refers to the same image.
  UlvFile* SnapShot(UlvFile* target) override;
  // 10 for a source of another class; 20 when the cache-use file's undo
  // fails; otherwise takes the source's image and length, 0.
  int32_t Undo(UlvFile* source) override;
  UlvFile* CreateInstance() override { return new UlvMemFile(); }

  // Clamped to the image: 0 at or past its end.
  uint64_t OnRead(uint64_t position, void* buffer, uint64_t length) override;
  // The image is never written.
  void OnWrite(uint64_t, const void*, uint64_t) override {}
  void OnFillZero(uint64_t, uint64_t) override {}
  void OnFlush() override {}
  uint64_t OnGetLength() const override { return m_iLength; }

 private:
  const uint8_t* m_pImage = nullptr;
  uint64_t m_iLength = 0;
};

// A writable file whose bytes live in a vector; the vector's size is the
// file's length. Writes, fills, mapping requests and direct buffers past the
// end lengthen it with zeros. A growth whose end does not fit 64 bits, or
// cannot be allocated, does not happen: the write or fill is dropped, the
// mapping request answers false, the direct buffer is null.
class ULV_API UlvWritableMemFile : public UlvHistoryFile {
 public:
  // Exported with the class; nothing uses it.
  static const int32_t s_iAssumedMaxSize;

  // A new, empty, writable file.
  static UlvSharedPtr<ISnapShotFile> CreateSnapShotFile();

  UlvWritableMemFile() : UlvHistoryFile(false) {}

  // The snapshot holds a full copy of the bytes.
  UlvFile* SnapShot(UlvFile* target) override;
  // 10 for a source of another class; 20 when this file has no snapshots;
  // otherwise takes the source's modified flag and bytes, 0.
  int32_t Undo(UlvFile* source) override;
  UlvFile* CreateInstance() override { return new UlvWritableMemFile(); }

  uint64_t OnRead(uint64_t position, void* buffer, uint64_t length) override;
  void OnWrite(uint64_t position, const void* data, uint64_t length) override;
  void OnFillZero(uint64_t position, uint64_t length) override;
  void OnFlush() override {}
  uint64_t OnGetLength() const override { return m_vBytes.size(); }

  // The bytes themselves serve as the mapping: always enabled, as large as
  // the file, grown on request.
  bool IsEnableFileMapping() const override { return true; }
  bool PrepareFileMapping(uint64_t size) override { return Grow(size); }
  uint64_t GetFileMappingSize() const override { return m_vBytes.size(); }
  // A pointer to byte position, after growing the file to position + length;
  // for reading and writing alike. Valid until the file grows again.
  void* OnGetDirectBuffer(bool readOnlyAccess, uint64_t position, uint64_t length) override;
  void OnReleaseDirectBuffer() override {}

 private:
  // Lengthens the bytes with zeros to size; false when that cannot be done.
  bool Grow(uint64_t size);
  // Grows the bytes to cover [position, position + length); false when the
  // end overflows or cannot be allocated.
  bool Cover(uint64_t position, uint64_t length);

  std::vector<uint8_t> m_vBytes;
};

}  // namespace ulv

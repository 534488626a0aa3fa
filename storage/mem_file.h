// Files in memory: UlvMemFile presents a caller's memory image as a
// read-only file; UlvWritableMemFile is a growable file held in a byte
// vector.
#pragma once

#include <cstdint>

#include "foundation/shared_ptr.h"
#include "platform/export.h"
#include "storage/cache_use_file.h"
#include "storage/file_interfaces.h"
#include "storage/history_file.h"

namespace ulv {

class ULV_API UlvMemFile : public UlvCacheUseFile {
 public:
  // Factories over an image that stays the caller's and must outlive the
  // file: readable without a cache, or a snapshot file with its cache on.
  static UlvSharedPtr<IReadableFile> CreateReadableFile(void* image, uint64_t size);
  static UlvSharedPtr<ISnapShotFile> CreateSnapShotFile(void* image, uint64_t size);
};

class ULV_API UlvWritableMemFile : public UlvHistoryFile {
 public:
  // A new, empty, writable file.
  static UlvSharedPtr<ISnapShotFile> CreateSnapShotFile();
};

}  // namespace ulv

// The file classes over a file handle: UlvWinFile reads and writes through
// the handle, UlvWinMappedFile through a mapping of it, and
// UlvVirtualNetworkFile is an unmapped mapped file that waits before every
// operation. A file object takes over the handle given to its factory and
// closes it when destroyed.
#pragma once

#include <cstdint>

#include "foundation/shared_ptr.h"
#include "platform/export.h"
#include "platform/handles.h"
#include "storage/cache_use_file.h"
#include "storage/file_interfaces.h"

namespace ulv {

class ULV_API UlvWinFile : public UlvCacheUseFile {
 public:
  // Factories: a new object over the handle, or an empty pointer. Readable
  // files are read-only; the snapshot file is read-only with its cache on.
  static UlvSharedPtr<IWritableFile> CreateWritableFile(HANDLE file, bool readOnly, bool cache);
  static UlvSharedPtr<IReadableFile> CreateReadableFile(HANDLE file, bool cache);
  static UlvSharedPtr<ISnapShotFile> CreateSnapShotFile(HANDLE file);
};

class ULV_API UlvWinMappedFile : public UlvWinFile {
 public:
  static UlvSharedPtr<IWritableFile> CreateWritableFile(HANDLE file, bool readOnly, bool cache);
  static UlvSharedPtr<IReadableFile> CreateReadableFile(HANDLE file, bool cache);
  static UlvSharedPtr<ISnapShotFile> CreateSnapShotFile(HANDLE file);
};

class ULV_API UlvVirtualNetworkFile : public UlvWinMappedFile {
 public:
  // Read-only; waits delayMilliseconds before every raw operation.
  static UlvSharedPtr<ISnapShotFile> CreateSnapShotFile(HANDLE file, uint32_t delayMilliseconds, bool cache);
};

}  // namespace ulv

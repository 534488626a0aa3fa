// Read-only views of a container wrapped inside another file:
// UlvCompressedFile over a compressed container file, UlvAttachedFile over a
// container attached at an aligned offset inside a holding file (see the
// trailer in storage/file.h).
//
// Their factories return an empty pointer when the source is empty or
// reports IsModified, or when it does not hold their format.
#pragma once

#include "foundation/shared_ptr.h"
#include "platform/export.h"
#include "storage/cache_use_file.h"
#include "storage/file_interfaces.h"

namespace ulv {

class ULV_API UlvCompressedFile : public UlvCacheUseFile {
 public:
  // The view over source: read-only, cache on.
  static UlvSharedPtr<ISnapShotFile> CreateSnapShotFile(UlvSharedPtr<IReadableFile> source);
  static UlvSharedPtr<IReadableFile> CreateReadableFile(UlvSharedPtr<IReadableFile> source);
};

class ULV_API UlvAttachedFile : public UlvCacheUseFile {
 public:
  // The view over source: read-only, with the source's cache switch; the
  // container must lie above offset 0.
  static UlvSharedPtr<ISnapShotFile> CreateSnapShotFile(UlvSharedPtr<IReadableFile> source);
  static UlvSharedPtr<IReadableFile> CreateReadableFile(UlvSharedPtr<IReadableFile> source);
};

}  // namespace ulv

// UlvCacheUseFile: the copy-on-write cache layer of the file classes over a
// medium (Win32, mapped, memory, compressed and attached files).
#pragma once

#include "platform/export.h"
#include "storage/history_file.h"

namespace ulv {

class ULV_API UlvCacheUseFile : public UlvHistoryFile {
 public:
  using UlvHistoryFile::UlvHistoryFile;
};

}  // namespace ulv

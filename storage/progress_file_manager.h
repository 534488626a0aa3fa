// The launched program's side of the progress-file protocol (see
// storage/process_launch_record.h): a program started with
// "ULV_PROGRESS_FILE" in its environment reports its progress (0 to 100)
// by rewriting the one byte of that file.
#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "platform/export.h"
#include "platform/file.h"

namespace ulv::UlvExProcLibTetherwayUtil {

class ULV_API UlvProgressFileManager {
 public:
  // Takes the path from "ULV_PROGRESS_FILE" and holds the file open for
  // reading. Holds nothing when the variable is unset or empty, or when the
  // file cannot be opened or is not exactly one byte long.
  UlvProgressFileManager();
  // Releases the file and deletes it (up to 100 attempts 10 ms apart); once
  // it is gone, keeps the name taken by a file of its own that disappears
  // when this process ends.
  virtual ~UlvProgressFileManager();
  UlvProgressFileManager(const UlvProgressFileManager&) = delete;
  UlvProgressFileManager& operator=(const UlvProgressFileManager&) = delete;

  // Writes the value's low byte. Nothing when the value equals the last one
  // written or when no file is held. The file is reopened for writing
  // without sharing: when that fails (the launching side is reading it at
  // that moment, or it is no longer a one-byte file) the manager holds
  // nothing and writes no later value.
  void SetProgress(int value);

 private:
  void OpenForReading();

  CString m_csPath;
  plat::FileHandle m_file;  // held for reading between updates
  uint8_t m_lastValue = 0;
};

}  // namespace ulv::UlvExProcLibTetherwayUtil

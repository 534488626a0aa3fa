// A temporary file shared between processes, offered to the host (the
// library itself does not use it). The owner creates the named file, writes
// it through a mapping that grows by doubling, and the file disappears once
// every process has let it go: the name goes when the owner releases it,
// the contents when the last reader does. Readers open the same name and
// see the file as long as it was when they opened it.
//
// Both classes are copyable: a copy shares the file and copies the size.
#pragma once

#include <cstdint>

#include "foundation/shared_ptr.h"
#include "platform/cstring.h"
#include "platform/export.h"
#include "storage/file_interfaces.h"

namespace ulv {

class ULV_API UlvWinTmpShareFileOwner {
 public:
  UlvWinTmpShareFileOwner() = default;
  virtual ~UlvWinTmpShareFileOwner();
  UlvWinTmpShareFileOwner(const UlvWinTmpShareFileOwner&) = default;
  UlvWinTmpShareFileOwner& operator=(const UlvWinTmpShareFileOwner&) = default;

  // Creates (or truncates) the file name, private to this user and never
  // through a symbolic link, maps it for size bytes (65536 for 0; the
  // mapping is at least the allocation granularity) and takes the file's
  // length as the size. False for an empty name or when the file cannot be
  // created.
  bool CreateOwner(const CString& name, uint64_t size);
  // Grows the mapping (PrepareWrite) to cover the range, then writes. A range
  // whose end does not fit 64 bits is dropped; nothing without a file.
  void Write(uint64_t position, const void* data, uint64_t length);
  // Grows the mapping to at least needed bytes by doubling the size (from the
  // allocation granularity when it is 0) until it reaches needed, or to
  // needed itself once doubling would overflow.
  void PrepareWrite(uint64_t needed);
  uint64_t Read(uint64_t position, void* buffer, uint64_t length);
  void Flush();
  uint64_t GetLength() const { return m_iSize; }
  bool IsValid() const { return static_cast<bool>(m_pFile); }
  // Releases this object's hold of the file; the size stays.
  void DeleteFileA();

 private:
  UlvSharedPtr<IWritableFile> m_pFile;
  uint64_t m_iSize = 0;
};

class ULV_API UlvWinTmpShareFileReader {
 public:
  UlvWinTmpShareFileReader() = default;
  virtual ~UlvWinTmpShareFileReader();
  UlvWinTmpShareFileReader(const UlvWinTmpShareFileReader&) = default;
  UlvWinTmpShareFileReader& operator=(const UlvWinTmpShareFileReader&) = default;

  // Opens the existing file name for reading, shared with its owner and
  // other readers, and maps its whole length, which becomes the size. False
  // for an empty name or when it cannot be opened.
  bool CreateReader(const CString& name);
  // Reads within the size the file had when this reader opened it.
  uint64_t Read(uint64_t position, void* buffer, uint64_t length);
  uint64_t GetLength() const { return m_iSize; }
  bool IsValid() const { return static_cast<bool>(m_pFile); }
  void DeleteFileA();

 private:
  UlvSharedPtr<IReadableFile> m_pFile;
  uint64_t m_iSize = 0;
};

}  // namespace ulv

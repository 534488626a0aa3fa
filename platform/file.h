// Files: an owned descriptor opened with the access, sharing and creation
// rules of the library's file classes, plus the file-system calls around them.
//
// Every descriptor is opened O_CLOEXEC | O_NOFOLLOW; new private files are
// O_EXCL with mode 0600. Sharing is advisory through flock: a file opened
// without write sharing takes an exclusive lock, one opened for reading with
// read sharing a shared lock, so a writer and a reader of one file collide
// inside one process as across processes. Delete-on-close unlinks the name
// right after the open: the data lives until the last descriptor closes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv::plat {

enum class Access : uint32_t { Read = 1, Write = 2, ReadWrite = 3 };

// Which other opens of the same file are allowed while this one is open.
enum class Share : uint32_t { None = 0, Read = 1, Write = 2, ReadWrite = 3 };

enum class Disposition {
  CreateNew,         // fails when the name exists (O_EXCL)
  CreateAlways,      // creates or truncates
  OpenExisting,      // fails when missing
  OpenAlways,        // opens or creates
  TruncateExisting,  // opens an existing file and truncates it
};

enum OpenFlags : uint32_t {
  kOpenNormal = 0,
  kOpenRandomAccess = 1u << 0,  // access-pattern advice
  kOpenSequential = 1u << 1,    // access-pattern advice
  kOpenTemporary = 1u << 2,     // a hint only
  kOpenDeleteOnClose = 1u << 3, // unlink right after the open
  kOpenPrivate = 1u << 4,       // new files get mode 0600 (else 0644)
};

// Error of the last failing call of this layer on this thread (an errno value).
ULV_API int LastError();

class ULV_API FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens or creates path; false (and LastError) on failure, including a
  // sharing collision (EWOULDBLOCK) and a symbolic link as the last component.
  bool Open(const CString& path, Access access, Share share, Disposition disposition,
            uint32_t flags = kOpenNormal);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }

  // Positional I/O; short counts only at end of file. Return bytes moved or -1.
  int64_t ReadAt(uint64_t offset, void* buffer, size_t size) const;
  int64_t WriteAt(uint64_t offset, const void* buffer, size_t size) const;
  // Reads or writes exactly size bytes; false on error or a short transfer.
  bool ReadExactAt(uint64_t offset, void* buffer, size_t size) const;
  bool WriteExactAt(uint64_t offset, const void* buffer, size_t size) const;

  // Length in bytes, or -1.
  int64_t GetSize() const;
  bool SetSize(uint64_t size) const;
  bool Flush() const;
  // Last-write time as FILETIME (100 ns units since 1601-01-01 UTC), or 0.
  uint64_t GetLastWriteFileTime() const;

 private:
  int m_fd = -1;
};

struct FileStat {
  bool exists = false;
  bool isDirectory = false;
  bool isSymlink = false;   // the name itself is a symbolic link (lstat)
  bool readOnly = false;    // owner-write bit clear
  uint64_t size = 0;
  uint64_t lastWriteFileTime = 0;  // FILETIME units
  uint32_t ownerUid = 0;
};

// lstat: never follows a link at the last component.
ULV_API FileStat StatPath(const CString& path);
// True when the name exists (as a file, folder or link).
ULV_API bool PathExists(const CString& path);

// Converts between FILETIME units and a POSIX time.
ULV_API uint64_t UnixTimeToFileTime(int64_t seconds, int64_t nanoseconds);

// Read-only attribute emulated as the owner-write bit.
ULV_API bool SetReadOnly(const CString& path, bool readOnly);

// Deletes a file (or a link, as a link); refuses a read-only file (EACCES).
ULV_API bool DeleteFile(const CString& path);
// Renames; never replaces an existing target (EEXIST).
ULV_API bool RenameNoReplace(const CString& from, const CString& to);
// Creates one folder level with the given mode.
ULV_API bool CreateDirectory(const CString& path, uint32_t mode = 0755);
// Removes an empty folder; refuses a read-only one (EACCES).
ULV_API bool RemoveDirectory(const CString& path);

struct DirEntry {
  CString name;
  bool isDirectory = false;  // a real folder, never a link to one
  bool isSymlink = false;
};
// Lists a folder without "." and ".."; false when it cannot be read.
ULV_API bool ListDirectory(const CString& path, std::vector<DirEntry>& entries);

}  // namespace ulv::plat

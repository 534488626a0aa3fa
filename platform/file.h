// Files: an owned descriptor opened with the access, sharing and creation
// rules of the library's file classes, plus the file-system calls around them.
//
// Every descriptor is O_CLOEXEC. Every open that may create or write a file is
// O_NOFOLLOW (a symbolic link as the last component is refused with ELOOP);
// a read-only open of an existing file follows links. Only regular files open.
// New private files are mode 0600 (CreateNew makes them O_EXCL).
//
// Sharing is advisory through flock, taken right after the open and before any
// truncation (so a refused open never damages the file). An open that shares
// reading, and either only reads or also shares writing, takes a shared lock;
// every other open takes an exclusive lock. Two opens of one file collide
// inside one process as across processes. Two approximations of the system
// this replaces: a reader that does not share writing does not refuse a
// writer that shares everything, and a writer that shares only reading
// refuses readers.
//
// Delete-on-close: an unshared open unlinks the name right after the open (no
// one else may open it anyway, and a crash leaves nothing behind); a shared
// open keeps the name, so others can open it, and unlinks it when this
// descriptor is closed (Close, the destructor or CloseDescriptor), provided the
// name still refers to the same file.
//
// A file whose owner-write bit is clear (the read-only attribute) refuses write
// access with EACCES, for root too.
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

// Closes a descriptor that FileHandle::Release handed out (or any other), and
// performs the delete-on-close of a shared open when one is pending.
ULV_API bool CloseDescriptor(int fd);

class ULV_API FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens or creates path; false (and LastError) on failure, including a
  // sharing collision (EWOULDBLOCK), a symbolic link as the last component of
  // a creating or writing open (ELOOP), a folder (EISDIR) or another
  // non-regular file (EINVAL). Closes what this handle held first.
  bool Open(const CString& path, Access access, Share share, Disposition disposition,
            uint32_t flags = kOpenNormal);
  void Close();
  // Gives up ownership: the caller closes the descriptor, through
  // CloseDescriptor so that a pending delete-on-close still happens.
  int Release();
  // Takes over a descriptor (one that Release handed out, typically): the
  // handle closes it, through CloseDescriptor. A negative fd gives a closed
  // handle.
  static FileHandle Adopt(int fd);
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
  // Moves the descriptor's own file position (whence: SEEK_SET, SEEK_CUR,
  // SEEK_END) and returns the new position, or -1. The positional I/O above
  // neither uses nor moves it.
  int64_t Seek(int64_t distance, int whence) const;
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

// Converts a POSIX time to FILETIME units; 0 for a time before 1601.
ULV_API uint64_t UnixTimeToFileTime(int64_t seconds, int64_t nanoseconds);

// Read-only attribute emulated as the owner-write bit. Refuses a symbolic
// link (ELOOP) rather than changing its target.
ULV_API bool SetReadOnly(const CString& path, bool readOnly);

// Deletes a file (or a link, as a link); refuses a read-only file (EACCES).
ULV_API bool DeleteFile(const CString& path);
// Renames; never replaces an existing target (EEXIST).
ULV_API bool RenameNoReplace(const CString& from, const CString& to);
// Creates one folder level with the given mode; fails (EEXIST) when the name exists.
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

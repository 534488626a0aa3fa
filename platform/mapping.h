// File mappings: a file's bytes [0, size) made addressable through views.
//
// A mapping is made over an open descriptor and keeps a duplicate of it, so
// it stays valid when the descriptor it was made from is closed (views stay
// valid when their mapping is closed, too). Mappings are unnamed and private
// to the process.
//
// Size rules:
//   - size 0 asks for the file's current length; an empty file cannot be
//     mapped that way.
//   - a writable mapping larger than its file grows the file to the mapping's
//     size first; the new range is allocated up front (posix_fallocate), so a
//     full disk is reported here and never as a fault on a later store.
//   - a read-only mapping larger than its file fails (ERANGE).
// Views start at multiples of kAllocationGranularity and lie inside the
// mapping's size.
//
// The caller must not shrink a mapped file below a view's end while the view
// is in use: touching such bytes is a fault, as on every system.
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace ulv::plat {

class ULV_API FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping();
  FileMapping(FileMapping&& other) noexcept;
  FileMapping& operator=(FileMapping&& other) noexcept;
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  // Replaces any mapping held. False (errno set) when fd is not a regular
  // file opened with the access asked, when the size rules above refuse, or
  // when the file cannot grow.
  bool Create(int fd, bool writable, uint64_t size);
  void Close();

  // Whether a mapping of fd with that access could be made now, without
  // making one and without changing the file: a regular file opened for the
  // access, mmap-capable, and (read-only) not empty.
  static bool CanMap(int fd, bool writable);

  bool IsOpen() const { return m_fd >= 0; }
  bool IsWritable() const { return m_writable; }
  // The size the mapping was made with (the file's length for a request of 0).
  uint64_t Size() const { return m_size; }
  int Fd() const { return m_fd; }

 private:
  int m_fd = -1;
  uint64_t m_size = 0;
  bool m_writable = false;
};

// One view of a mapping, with the mapping's access. Unmapped when destroyed.
class ULV_API MappedView {
 public:
  MappedView() = default;
  ~MappedView();
  MappedView(MappedView&& other) noexcept;
  MappedView& operator=(MappedView&& other) noexcept;
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;

  // Maps [offset, offset + size) of the mapping, replacing any view held.
  // offset must be a multiple of kAllocationGranularity and the range must lie
  // inside mapping.Size(); a size of 0 maps up to the mapping's end. False
  // (errno EINVAL for a bad range, else the system's error) leaves no view.
  bool Map(const FileMapping& mapping, uint64_t offset, uint64_t size);
  void Unmap();
  // Writes the view's dirty pages to the file (synchronously).
  bool Flush() const;

  bool IsMapped() const { return m_data != nullptr; }
  void* Data() const { return m_data; }
  uint64_t Offset() const { return m_offset; }
  uint64_t Size() const { return m_size; }

 private:
  void* m_data = nullptr;
  uint64_t m_offset = 0;
  uint64_t m_size = 0;
};

}  // namespace ulv::plat

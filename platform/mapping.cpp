/*
 * Backs file mappings with a duplicated descriptor and a size, and views with shared mmap regions.
 * Create checks the descriptor, grows the file if needed and stores the duplicate; Map then reads
 * size, access and descriptor from that mapping. A view keeps only its address and range, so it
 * does not refer back to the mapping. Both classes release what they held before taking something
 * new.
 */
#include "platform/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/sysinfo.h"

namespace ulv::plat {

namespace {

// The file's length when fd is a regular file opened with the access asked,
// else -1 with errno set.
int64_t MappableLength(int fd, bool writable) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd < 0) errno = EBADF;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  int mode = flags & O_ACCMODE;
  // A shared mapping needs read access even when it will only be written, so O_WRONLY fits neither
  // case; a read-write descriptor also serves a read-only mapping.
  if ((writable && mode != O_RDWR) || (!writable && mode == O_WRONLY)) {
    errno = EACCES;
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

int Protection(bool writable) { return writable ? PROT_READ | PROT_WRITE : PROT_READ; }

}  // namespace

FileMapping::~FileMapping() { Close(); }

// The source is left with descriptor -1, so only one object closes it.
FileMapping::FileMapping(FileMapping&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_size(std::exchange(other.m_size, 0)),
      m_writable(std::exchange(other.m_writable, false)) {}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = std::exchange(other.m_fd, -1);
    m_size = std::exchange(other.m_size, 0);
    m_writable = std::exchange(other.m_writable, false);
  }
  return *this;
}

bool FileMapping::Create(int fd, bool writable, uint64_t size) {
  // Any earlier mapping is gone even when the new request fails.
  Close();
  int64_t length = MappableLength(fd, writable);
  if (length < 0) return false;
  uint64_t fileLength = static_cast<uint64_t>(length);
  if (size == 0) size = fileLength;
  if (size == 0) {
    errno = EINVAL;  // an empty file has nothing to map
    return false;
  }
  // off_t is signed; a larger size would turn negative in the casts below.
  if (size > static_cast<uint64_t>(INT64_MAX)) {
    errno = EFBIG;
    return false;
  }
  if (size > fileLength) {
    if (!writable) {
      errno = ERANGE;
      return false;
    }
    // posix_fallocate returns its error instead of setting errno. Growing 100 bytes to 4096 asks
    // for 3996 at offset 100.
    int rc = posix_fallocate(fd, static_cast<off_t>(fileLength), static_cast<off_t>(size - fileLength));
    if (rc != 0) {
      // Give back what a partial allocation added, so a refused mapping
      // leaves the file as it was; the allocation's error is the one reported.
      bool restored = ftruncate(fd, static_cast<off_t>(fileLength)) == 0;
      static_cast<void>(restored);
      errno = rc;
      return false;
    }
  }
  int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return false;
  m_fd = dup;
  m_size = size;
  m_writable = writable;
  return true;
}

void FileMapping::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_size = 0;
  m_writable = false;
}

bool FileMapping::CanMap(int fd, bool writable) {
  int64_t length = MappableLength(fd, writable);
  if (length < 0) return false;
  if (length == 0) {
    if (writable) return true;  // would grow; nothing to try without changing the file
    errno = EINVAL;
    return false;
  }
  // One page is enough to learn whether mmap accepts the file; a 10-byte file is probed with 10
  // bytes.
  size_t probe = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (static_cast<uint64_t>(length) < probe) probe = static_cast<size_t>(length);
  void* p = mmap(nullptr, probe, Protection(writable), MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  munmap(p, probe);
  return true;
}

MappedView::~MappedView() { Unmap(); }

MappedView::MappedView(MappedView&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_offset(std::exchange(other.m_offset, 0)),
      m_size(std::exchange(other.m_size, 0)) {}

MappedView& MappedView::operator=(MappedView&& other) noexcept {
  if (this != &other) {
    Unmap();
    m_data = std::exchange(other.m_data, nullptr);
    m_offset = std::exchange(other.m_offset, 0);
    m_size = std::exchange(other.m_size, 0);
  }
  return *this;
}

bool MappedView::Map(const FileMapping& mapping, uint64_t offset, uint64_t size) {
  Unmap();
  uint64_t total = mapping.Size();
  // An offset equal to total is refused too, so total - offset below is at least 1 and mmap never
  // gets length 0.
  if (!mapping.IsOpen() || offset % kAllocationGranularity != 0 || offset >= total) {
    errno = EINVAL;
    return false;
  }
  if (size == 0) size = total - offset;
  // Comparing with the remainder avoids offset + size, which could wrap past 64 bits.
  if (size > total - offset || size > static_cast<uint64_t>(SIZE_MAX)) {
    errno = EINVAL;
    return false;
  }
  void* p = mmap(nullptr, static_cast<size_t>(size), Protection(mapping.IsWritable()), MAP_SHARED,
                 mapping.Fd(), static_cast<off_t>(offset));
  if (p == MAP_FAILED) return false;
  m_data = p;
  m_offset = offset;
  m_size = size;
  return true;
}

void MappedView::Unmap() {
  if (m_data != nullptr) munmap(m_data, static_cast<size_t>(m_size));
  m_data = nullptr;
  m_offset = 0;
  m_size = 0;
}

bool MappedView::Flush() const {
  // No view means nothing to write, so this counts as success.
  if (m_data == nullptr) return true;
  return msync(m_data, static_cast<size_t>(m_size), MS_SYNC) == 0;
}

}  // namespace ulv::plat

/*
 * Opens, reads, writes and manages files and directories through POSIX and Linux calls while
 * keeping Windows-like rules: share modes, delete on close, a read-only attribute and FILETIME
 * stamps. FileHandle::Open turns its arguments into open flags, checks what it got, takes a flock
 * for the share mode and then owns the descriptor until Close or Release. The path functions
 * mostly look at a name with lstat, so a link counts as itself. A failure stores its error code
 * per thread for LastError. Names to delete later sit in a mutex-guarded table that Open fills and
 * CloseDescriptor empties.
 */
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/file_time.h"

namespace ulv::plat {

namespace {

// Success leaves the old value in place, so it means something only right after a call that
// reported failure.
thread_local int t_lastError = 0;

bool Fail(int error) {
  t_lastError = error;
  return false;
}

// Has to run before any other call that may change errno; where a close or unlink comes in
// between, callers save errno and hand it to Fail.
bool FailErrno() { return Fail(errno); }

// A name the system calls can take as it stands: not empty (ENOENT) and free
// of zero bytes (EINVAL), which would silently cut it to another name.
bool UsablePath(const CString& path) {
  if (path.IsEmpty()) return Fail(ENOENT);
  // Find sees the zero in double-byte code pages too, because CharSize never joins a lead byte to
  // a zero after it.
  if (path.Find('\0') >= 0) return Fail(EINVAL);
  return true;
}

int64_t FailCount(int error) {
  t_lastError = error;
  return -1;
}

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifference = kFileTimeEpochToUnixSeconds;

// Names that a shared delete-on-close open unlinks when its descriptor closes.
struct PendingDelete {
  std::string path;
  dev_t dev;
  ino_t ino;
};

std::mutex& PendingMutex() {
  static std::mutex m;
  return m;
}

// Keyed by descriptor number; hold PendingMutex for every access. As the map is never freed, a
// FileHandle destroyed during process exit can still look itself up.
std::unordered_map<int, PendingDelete>& Pending() {
  static auto* pending = new std::unordered_map<int, PendingDelete>();  // lives to the process end
  return *pending;
}

// Unlinks path only while it still names the file (dev, ino): a name that was
// replaced in the meantime belongs to someone else.
void UnlinkIfSame(const std::string& path, dev_t dev, ino_t ino) {
  struct stat st{};
  if (lstat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) unlink(path.c_str());
}

bool Writes(Access a) { return (static_cast<uint32_t>(a) & static_cast<uint32_t>(Access::Write)) != 0; }
bool Shares(Share s, Share bit) { return (static_cast<uint32_t>(s) & static_cast<uint32_t>(bit)) != 0; }

}  // namespace

int LastError() { return t_lastError; }

bool CloseDescriptor(int fd) {
  if (fd < 0) return Fail(EBADF);
  PendingDelete pending;
  bool hasPending = false;
  {
    // The entry is taken out while fd is still open: after close, another thread's Open may get
    // the same number and store its own entry under it.
    std::lock_guard<std::mutex> lock(PendingMutex());
    auto it = Pending().find(fd);
    if (it != Pending().end()) {
      pending = std::move(it->second);
      Pending().erase(it);
      hasPending = true;
    }
  }
  // Unlink before close: the lock still keeps an unshared opener out.
  if (hasPending) UnlinkIfSame(pending.path, pending.dev, pending.ino);
  // On Linux the descriptor is gone even when close reports EINTR; a second try could close a file
  // another thread has just opened under that number.
  if (close(fd) != 0 && errno != EINTR) return FailErrno();
  return true;
}

FileHandle::~FileHandle() { Close(); }

FileHandle::FileHandle(FileHandle&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

void FileHandle::Close() {
  if (m_fd >= 0) CloseDescriptor(m_fd);
  m_fd = -1;
}

// The caller takes over the descriptor with its lock and any pending delete, and must end it with
// CloseDescriptor: a plain close would leave the name on disk.
int FileHandle::Release() {
  int fd = m_fd;
  m_fd = -1;
  return fd;
}

// The handle becomes the owner and will close fd. None of Open's work is done here: no lock is
// taken and the file type is not checked.
FileHandle FileHandle::Adopt(int fd) {
  FileHandle h;
  h.m_fd = fd < 0 ? -1 : fd;
  return h;
}

// A file already held is closed first, so a failed Open leaves the handle closed. m_fd is set
// last; a failure after the descriptor exists goes through failClose, which also gives up the
// lock.
bool FileHandle::Open(const CString& path, Access access, Share share, Disposition disposition, uint32_t flags) {
  Close();
  if (!UsablePath(path)) return false;
  const bool write = Writes(access);
  int oflags = O_CLOEXEC | O_NONBLOCK;  // non-blocking only until the type is known (a FIFO would hang)
  switch (access) {
    case Access::Read: oflags |= O_RDONLY; break;
    case Access::Write: oflags |= O_WRONLY; break;
    case Access::ReadWrite: oflags |= O_RDWR; break;
  }
  // O_TRUNC would empty the file inside open, before the lock shows whether another holder forbids
  // it. The cut therefore waits until the flock is held.
  bool truncate = false;
  switch (disposition) {
    case Disposition::CreateNew: oflags |= O_CREAT | O_EXCL; break;
    case Disposition::CreateAlways: oflags |= O_CREAT; truncate = true; break;
    case Disposition::OpenExisting: break;
    case Disposition::OpenAlways: oflags |= O_CREAT; break;
    case Disposition::TruncateExisting:
      if (!write) return Fail(EINVAL);
      truncate = true;
      break;
  }
  // Opens that may write or create refuse a link as the last part of the path (ELOOP); a plain
  // read of an existing file still follows one.
  if (write || (oflags & O_CREAT)) oflags |= O_NOFOLLOW;
  const mode_t mode = (flags & kOpenPrivate) ? 0600 : 0644;

  int fd = open(path.GetString(), oflags, mode);
  if (fd < 0) return FailErrno();
  // The error arrives by value, so an errno passed in is read before close can change it.
  auto failClose = [fd](int error) {
    close(fd);
    return Fail(error);
  };
  struct stat st{};
  if (fstat(fd, &st) != 0) return failClose(errno);
  if (S_ISDIR(st.st_mode)) return failClose(EISDIR);
  if (!S_ISREG(st.st_mode)) return failClose(EINVAL);
  // The owner's write bit stands for the read-only attribute (see SetReadOnly), so writing is
  // refused without it even where the kernel would allow it, as for root.
  if (write && !(st.st_mode & S_IWUSR)) return failClose(EACCES);
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) return failClose(errno);

  // The share modes are folded into the two strengths of flock. Read access sharing Read takes
  // LOCK_SH; Write access sharing only Read takes LOCK_EX, which keeps others out; Write access
  // sharing Read and Write takes LOCK_SH again. The lock is advisory and binds only programs that
  // use flock too.
  const bool sharedLock = Shares(share, Share::Read) && (!write || Shares(share, Share::Write));
  for (;;) {
    if (flock(fd, (sharedLock ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    return failClose(errno == EWOULDBLOCK ? EWOULDBLOCK : errno);
  }
  if (truncate && st.st_size != 0 && ftruncate(fd, 0) != 0) return failClose(errno);

  if (flags & kOpenRandomAccess) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  if (flags & kOpenSequential) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  {
    // A stale entry for this descriptor number (closed behind our back) must not linger.
    std::lock_guard<std::mutex> lock(PendingMutex());
    Pending().erase(fd);
    if ((flags & kOpenDeleteOnClose) && share != Share::None) {
      Pending()[fd] = PendingDelete{path.str(), st.st_dev, st.st_ino};
    }
  }
  // Nobody else may share the file, so its name can go at once; the data stays reachable through
  // the descriptor until that is closed.
  if ((flags & kOpenDeleteOnClose) && share == Share::None) UnlinkIfSame(path.str(), st.st_dev, st.st_ino);
  m_fd = fd;
  return true;
}

// Repeats pread until size bytes or the end of the file, without moving the position Seek sets.
// With 10 bytes in the file, offset 6 and size 8, it gets 4, then 0, and returns 4; ReadExactAt
// turns that into EIO.
int64_t FileHandle::ReadAt(uint64_t offset, void* buffer, size_t size) const {
  if (m_fd < 0) return FailCount(EBADF);
  if (offset > static_cast<uint64_t>(INT64_MAX)) return FailCount(EINVAL);
  if (size > static_cast<size_t>(SSIZE_MAX)) size = static_cast<size_t>(SSIZE_MAX);
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(m_fd, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailCount(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

// An error part way returns -1 although the bytes before it are already in the file.
int64_t FileHandle::WriteAt(uint64_t offset, const void* buffer, size_t size) const {
  if (m_fd < 0) return FailCount(EBADF);
  // The offset is tested first, so the subtraction cannot wrap.
  if (offset > static_cast<uint64_t>(INT64_MAX) || size > static_cast<uint64_t>(INT64_MAX) - offset) {
    return FailCount(EINVAL);
  }
  if (size > static_cast<size_t>(SSIZE_MAX)) size = static_cast<size_t>(SSIZE_MAX);
  const auto* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(m_fd, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailCount(errno);
    }
    // No progress on a non-empty request would keep the loop going for ever, so it counts as an
    // error.
    if (n == 0) return FailCount(EIO);
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool FileHandle::ReadExactAt(uint64_t offset, void* buffer, size_t size) const {
  int64_t n = ReadAt(offset, buffer, size);
  if (n < 0) return false;
  return static_cast<uint64_t>(n) == size || Fail(EIO);
}

bool FileHandle::WriteExactAt(uint64_t offset, const void* buffer, size_t size) const {
  int64_t n = WriteAt(offset, buffer, size);
  if (n < 0) return false;
  return static_cast<uint64_t>(n) == size || Fail(EIO);
}

int64_t FileHandle::GetSize() const {
  struct stat st{};
  if (m_fd < 0) return FailCount(EBADF);
  if (fstat(m_fd, &st) != 0) return FailCount(errno);
  return static_cast<int64_t>(st.st_size);
}

bool FileHandle::SetSize(uint64_t size) const {
  if (m_fd < 0) return Fail(EBADF);
  if (size > static_cast<uint64_t>(INT64_MAX)) return Fail(EINVAL);
  while (ftruncate(m_fd, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return FailErrno();
  }
  return true;
}

bool FileHandle::Flush() const {
  if (m_fd < 0) return Fail(EBADF);
  return fsync(m_fd) == 0 || FailErrno();
}

int64_t FileHandle::Seek(int64_t distance, int whence) const {
  if (m_fd < 0) return FailCount(EBADF);
  off_t pos = lseek(m_fd, static_cast<off_t>(distance), whence);
  if (pos < 0) return FailCount(errno);
  return static_cast<int64_t>(pos);
}

// 0 reports a failure, but it is also the result for a time at or before the start of 1601.
uint64_t FileHandle::GetLastWriteFileTime() const {
  struct stat st{};
  if (m_fd < 0 || fstat(m_fd, &st) != 0) {
    t_lastError = m_fd < 0 ? EBADF : errno;
    return 0;
  }
  return UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

uint64_t UnixTimeToFileTime(int64_t seconds, int64_t nanoseconds) {
  // Past the last second FILETIME can hold saturates; bounding first keeps
  // the sums below from overflowing (a file system may store any 64-bit time).
  constexpr int64_t kLastSecond = static_cast<int64_t>(UINT64_MAX / 10000000u) - kEpochDifference;
  if (seconds < -kEpochDifference) return 0;
  if (seconds > kLastSecond) return UINT64_MAX;
  // Nanoseconds outside [0, 1e9) are folded into the seconds first.
  seconds += nanoseconds / 1000000000;
  nanoseconds %= 1000000000;
  // Division truncates toward zero, so the remainder may be negative and borrows a second: (0,
  // -100) becomes second -1 with 999999900 ns, one 100 ns tick before 1970.
  if (nanoseconds < 0) {
    nanoseconds += 1000000000;
    --seconds;
  }
  // The borrow can step below 1601 after the first test passed; the unsigned cast would then wrap
  // to a huge time.
  if (seconds < -kEpochDifference) return 0;
  uint64_t s = static_cast<uint64_t>(seconds + kEpochDifference);
  // Keeps room for a full fraction of 9999999 ticks: 1844674407369 seconds pass, 1844674407370
  // saturate.
  if (s > (UINT64_MAX - 9999999) / 10000000) return UINT64_MAX;
  return s * 10000000u + static_cast<uint64_t>(nanoseconds) / 100u;
}

// exists stays false for any failure, not just a missing name; LastError tells them apart. A link
// whose target is gone still exists here.
FileStat StatPath(const CString& path) {
  FileStat fs;
  struct stat st{};
  if (!UsablePath(path)) return fs;
  if (lstat(path.GetString(), &st) != 0) {
    t_lastError = errno;
    return fs;
  }
  fs.exists = true;
  fs.isDirectory = S_ISDIR(st.st_mode);
  fs.isSymlink = S_ISLNK(st.st_mode);
  fs.readOnly = !(st.st_mode & S_IWUSR);
  fs.size = static_cast<uint64_t>(st.st_size);
  fs.lastWriteFileTime = UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  fs.ownerUid = st.st_uid;
  return fs;
}

bool PathExists(const CString& path) { return StatPath(path).exists; }

bool SetReadOnly(const CString& path, bool readOnly) {
  if (!UsablePath(path)) return false;
  // Change the mode through a descriptor of the name itself, never a link's target.
  int fd = open(path.GetString(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st{};
  if (fd < 0) {
    if (errno != EACCES) return FailErrno();
    // No read permission: fall back to the name, refusing a link.
    if (lstat(path.GetString(), &st) != 0) return FailErrno();
    if (S_ISLNK(st.st_mode)) return Fail(ELOOP);
    mode_t m = readOnly ? (st.st_mode & ~S_IWUSR) : (st.st_mode | S_IWUSR);
    return chmod(path.GetString(), m & 07777) == 0 || FailErrno();
  }
  bool ok = fstat(fd, &st) == 0;
  if (ok) {
    // Only the owner's write bit changes, and the mask strips the file type: 0100644 made
    // read-only becomes 0444.
    mode_t m = readOnly ? (st.st_mode & ~S_IWUSR) : (st.st_mode | S_IWUSR);
    ok = fchmod(fd, m & 07777) == 0;
  }
  int error = errno;
  close(fd);
  return ok || Fail(error);
}

bool DeleteFile(const CString& path) {
  struct stat st{};
  if (!UsablePath(path)) return false;
  if (lstat(path.GetString(), &st) != 0) return FailErrno();
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
  // unlink asks for write permission on the directory, not the file, so the read-only attribute
  // has to be enforced here. A link's own mode is ignored.
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) return Fail(EACCES);
  return unlink(path.GetString()) == 0 || FailErrno();
}

bool RenameNoReplace(const CString& from, const CString& to) {
  if (!UsablePath(from) || !UsablePath(to)) return false;
  if (renameat2(AT_FDCWD, from.GetString(), AT_FDCWD, to.GetString(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return FailErrno();
  // A file system without the no-replace rename: a hard link refuses an
  // existing target atomically; the old name goes once the link exists.
  struct stat st{};
  if (lstat(from.GetString(), &st) != 0) return FailErrno();
  // Directories cannot be hard linked, so they have no fallback.
  if (S_ISDIR(st.st_mode)) return Fail(EINVAL);
  if (link(from.GetString(), to.GetString()) != 0) return FailErrno();
  // Both names show the file for a moment. If the old one cannot go, the new one is taken back,
  // and errno is saved first because that unlink may change it.
  if (unlink(from.GetString()) != 0) {
    int error = errno;
    unlink(to.GetString());
    return Fail(error);
  }
  return true;
}

// The process umask still applies to mode, and parent directories are not created.
bool CreateDirectory(const CString& path, uint32_t mode) {
  if (!UsablePath(path)) return false;
  return mkdir(path.GetString(), static_cast<mode_t>(mode)) == 0 || FailErrno();
}

bool RemoveDirectory(const CString& path) {
  struct stat st{};
  if (!UsablePath(path)) return false;
  if (lstat(path.GetString(), &st) != 0) return FailErrno();
  if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
  if (!(st.st_mode & S_IWUSR)) return Fail(EACCES);
  return rmdir(path.GetString()) == 0 || FailErrno();
}

bool ListDirectory(const CString& path, std::vector<DirEntry>& entries) {
  entries.clear();
  if (!UsablePath(path)) return false;
  int fd = open(path.GetString(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailErrno();
  // On success dir owns fd and closedir closes it; only the failure path closes it by hand.
  DIR* dir = fdopendir(fd);
  if (!dir) {
    int error = errno;
    close(fd);
    return Fail(error);
  }
  for (;;) {
    // readdir returns null both at the end and on error; errno, cleared before each call, tells
    // which.
    errno = 0;
    dirent* e = readdir(dir);
    if (!e) break;
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry;
    entry.name = CString(name);
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st{};
      // If this fails too, the entry is still listed, as neither directory nor link.
      if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
      }
    }
    entry.isDirectory = type == DT_DIR;
    entry.isSymlink = type == DT_LNK;
    entries.push_back(std::move(entry));
  }
  int error = errno;
  closedir(dir);
  if (error != 0) {
    // A partial listing is never handed out.
    entries.clear();
    return Fail(error);
  }
  return true;
}

}  // namespace ulv::plat

/*
 * Carries out file operations on an open handle, on mapped views of the same file, or on a mapped
 * file that sleeps first to act like a slow medium. The three classes form a chain: each level's
 * read, write, fill and flush add their own step and fall back to the level below, and SnapShot
 * and Undo pass down the same way before copying the level's own fields. A mapped file keeps one
 * mapping and at most one view. PrepareFileMapping must succeed before views serve anything; until
 * then transfers use the handle. While a view is lent, it is neither moved nor re-mapped.
 */
#include "storage/win_file.h"

#include <stdio.h>

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/sysinfo.h"
#include "storage/storage_context.h"

namespace ulv {

namespace {

// View starts are rounded down to a multiple of this, as mapping a view requires.
constexpr uint64_t g = plat::kAllocationGranularity;

// One block of zeros for the fills through the handle.
const uint8_t* Zeros() {
  static const uint8_t zeros[g] = {};
  return zeros;
}

// A new file object handed out through the interface I, count 1.
template <class I>
UlvSharedPtr<I> ShareFile(UlvHistoryFile* file) {
  return UlvSharedPtr<I>(static_cast<ISnapShotFile*>(file));
}

}  // namespace

// --- UlvWinFile ----------------------------------------------------------------

UlvWinFile::UlvWinFile() : UlvCacheUseFile(true, true) {}

// The file takes over the handle and closes it in its destructor, so the caller must not close it
// too.
UlvWinFile::UlvWinFile(HANDLE handle, bool readOnly, bool cache)
    : UlvCacheUseFile(readOnly, cache), m_hFile(plat::FileHandle::Adopt(handle)) {}

UlvWinFile::~UlvWinFile() { m_hFile.Close(); }

UlvSharedPtr<IWritableFile> UlvWinFile::CreateWritableFile(HANDLE file, bool readOnly, bool cache) {
  return ShareFile<IWritableFile>(new UlvWinFile(file, readOnly, cache));
}

UlvSharedPtr<IReadableFile> UlvWinFile::CreateReadableFile(HANDLE file, bool cache) {
  return ShareFile<IReadableFile>(new UlvWinFile(file, true, cache));
}

UlvSharedPtr<ISnapShotFile> UlvWinFile::CreateSnapShotFile(HANDLE file) {
  return ShareFile<ISnapShotFile>(new UlvWinFile(file, true, true));
}

UlvFile* UlvWinFile::CreateInstance() { return new UlvWinFile(); }

// Takes over the target: one of the wrong type is deleted before null is returned, so the caller
// must not use it afterwards. With a null target the virtual CreateInstance supplies an object of
// the caller's own class.
UlvFile* UlvWinFile::SnapShot(UlvFile* target) {
  if (!target) target = CreateInstance();
  if (!dynamic_cast<UlvWinFile*>(target)) {
    delete target;
    return nullptr;
  }
  return UlvCacheUseFile::SnapShot(target);
}

// Returns 10 for a null source or one of another class, as dynamic_cast gives null for both.
// Unlike SnapShot, it leaves a rejected source alive.
int32_t UlvWinFile::Undo(UlvFile* source) {
  if (!dynamic_cast<UlvWinFile*>(source)) return 10;
  if (UlvCacheUseFile::Undo(source) != 0) return 20;
  return 0;
}

// True only for a complete transfer, while done still tells how much arrived: 40 bytes read of 100
// asked give done 40 and false. An error counts as 0 bytes.
bool UlvWinFile::ReadThroughHandle(uint64_t position, void* buffer, uint64_t length, uint64_t* done) const {
  *done = 0;
  if (length == 0) return true;
  const int64_t n = m_hFile.ReadAt(position, buffer, static_cast<size_t>(length));
  if (n > 0) *done = static_cast<uint64_t>(n);
  return *done == length;
}

bool UlvWinFile::WriteThroughHandle(uint64_t position, const void* data, uint64_t length) {
  if (length == 0) return true;
  return m_hFile.WriteExactAt(position, data, static_cast<size_t>(length));
}

uint64_t UlvWinFile::OnRead(uint64_t position, void* buffer, uint64_t length) {
  uint64_t done = 0;
  ReadThroughHandle(position, buffer, length, &done);
  return done;
}

void UlvWinFile::OnWrite(uint64_t position, const void* data, uint64_t length) {
  WriteThroughHandle(position, data, length);
}

// Writes at most g bytes at a time from the shared zero block, so a fill of 2.5g takes three
// writes: g, g and g/2. The first failed write ends the fill.
void UlvWinFile::OnFillZero(uint64_t position, uint64_t length) {
  while (length > 0) {
    const uint64_t part = std::min(length, g);
    if (!WriteThroughHandle(position, Zeros(), part)) return;
    position += part;
    length -= part;
  }
}

void UlvWinFile::OnFlush() {
  if (m_hFile.IsOpen()) m_hFile.Flush();
}

uint64_t UlvWinFile::OnGetLength() const {
  if (!m_hFile.IsOpen()) return 0;
  const int64_t size = m_hFile.GetSize();
  // A negative error result must not reach the cast, where -1 would become the largest 64-bit
  // length.
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

// Failure and an unknown move method both give UINT64_MAX, since 0 is a valid position.
uint64_t UlvWinFile::SeekForWinFile(int64_t distance, int moveMethod) {
  int whence = SEEK_SET;
  switch (moveMethod) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return UINT64_MAX;
  }
  const int64_t position = m_hFile.Seek(distance, whence);
  return position < 0 ? UINT64_MAX : static_cast<uint64_t>(position);
}

void UlvWinFile::Close() { m_hFile.Close(); }

// --- UlvWinMappedFile ------------------------------------------------------------

UlvWinMappedFile::UlvWinMappedFile() = default;

UlvWinMappedFile::UlvWinMappedFile(HANDLE handle, bool readOnly, bool cache) : UlvWinFile(handle, readOnly, cache) {
  // The switch is asked at construction, so turning it on later does not change the flag of a file
  // already made.
  if (!UlvGetStorageContext().IsForceDisableMapping()) {
    m_bMappingEnabled = plat::FileMapping::CanMap(GetHandle(), !readOnly);
  }
}

// Runs before the base destructor, so the view and mapping are gone when the handle closes.
UlvWinMappedFile::~UlvWinMappedFile() { CloseFileMapping(); }

UlvSharedPtr<IWritableFile> UlvWinMappedFile::CreateWritableFile(HANDLE file, bool readOnly, bool cache) {
  return ShareFile<IWritableFile>(new UlvWinMappedFile(file, readOnly, cache));
}

UlvSharedPtr<IReadableFile> UlvWinMappedFile::CreateReadableFile(HANDLE file, bool cache) {
  return ShareFile<IReadableFile>(new UlvWinMappedFile(file, true, cache));
}

UlvSharedPtr<ISnapShotFile> UlvWinMappedFile::CreateSnapShotFile(HANDLE file) {
  return ShareFile<ISnapShotFile>(new UlvWinMappedFile(file, true, true));
}

UlvFile* UlvWinMappedFile::CreateInstance() { return new UlvWinMappedFile(); }

UlvFile* UlvWinMappedFile::SnapShot(UlvFile* target) {
  if (!target) target = CreateInstance();
  auto* snapShot = dynamic_cast<UlvWinMappedFile*>(target);
  if (!snapShot) {
    delete target;
    return nullptr;
  }
  if (!UlvWinFile::SnapShot(target)) return nullptr;
  // Only the size is noted, no mapping is made for the snapshot; Undo uses it to build the mapping
  // again.
  snapShot->m_iMappingSize = m_iMappingSize;
  snapShot->m_bViewLent = m_bViewLent;
  snapShot->m_bMappingEnabled = m_bMappingEnabled;
  return target;
}

int32_t UlvWinMappedFile::Undo(UlvFile* source) {
  auto* snapShot = dynamic_cast<UlvWinMappedFile*>(source);
  if (!snapShot) return 10;
  if (UlvWinFile::Undo(source) != 0) return 20;
  // The mapping is rebuilt before the snapshot's flags are taken over, because a lent flag copied
  // first would make PrepareFileMapping refuse.
  if (IsEnableFileMapping() && !PrepareFileMapping(snapShot->m_iMappingSize)) return 30;
  m_bViewLent = snapShot->m_bViewLent;
  m_bMappingEnabled = snapShot->m_bMappingEnabled;
  return 0;
}

bool UlvWinMappedFile::PrepareFileMapping(uint64_t size) {
  if (!HasHandle() || !m_bMappingEnabled) return false;
  // Re-mapping would pull the lent buffer from under its user.
  if (m_bViewLent) return false;
  // A read-only file always maps its whole length: while that has not
  // changed, the mapping it has is the one it would make, so appends through
  // the cache (which ask for more at every record) never re-map.
  if (IsReadOnly() && m_mapping.IsOpen() && m_iMappingSize == OnGetLength()) return true;
  Flush();
  // If Create fails below, the file is left without a mapping and with size 0, and ThroughView
  // then sends every transfer to the handle.
  CloseFileMapping();
  // A read-only file ignores the size asked for and maps its present length. For a writable one,
  // 100 bytes are raised to g, while 0 and sizes from g up are passed on unchanged.
  uint64_t mappingSize = size;
  if (IsReadOnly()) {
    mappingSize = OnGetLength();
  } else if (size != 0 && size < g) {
    mappingSize = g;
  }
  if (!m_mapping.Create(GetHandle(), !IsReadOnly(), mappingSize)) return false;
  m_iMappingSize = mappingSize;
  return true;
}

// Returns a pointer to the position inside the view, moving the view when it does not cover the
// range. Null means that the caller must use another way, such as the handle.
void* UlvWinMappedFile::GetMappedPointer(uint64_t position, uint64_t length) {
  if (!m_mapping.IsOpen() || m_bViewLent) return nullptr;
  // Written with a subtraction because position + length could wrap around. The length test comes
  // first to keep the subtraction from going below zero: with size 1000 and length 200, positions
  // up to 800 pass.
  if (length > m_iMappingSize || position > m_iMappingSize - length) return nullptr;
  const plat::MappedView& view = m_view.map;
  if (!view.IsMapped() || position < m_view.Start() || position + length > m_view.End()) {
    // No pointer into the old view is out, since a lent view was turned away above.
    m_view.map.Unmap();
    const uint64_t start = position / g * g;
    // Two granules beyond the length's whole ones: the range fits whatever
    // its offset inside the first granule. Lengths count as 32-bit here, so
    // a range longer than that gets no view (its callers use the handle).
    uint64_t viewSize = g * (uint64_t{static_cast<uint32_t>(length)} / g + 2);
    // The last view is cut at the end of the mapping: with a mapping of 3g and a start of 2g, a
    // view of 2g shrinks to g.
    if (start + viewSize > m_iMappingSize) viewSize = m_iMappingSize - start;
    if (viewSize == 0 || !m_view.map.Map(m_mapping, start, viewSize)) return nullptr;
    if (position + length > m_view.End()) return nullptr;
  }
  // From here until the release, further requests get null, because serving them could unmap the
  // memory behind this pointer.
  m_bViewLent = true;
  return static_cast<uint8_t*>(m_view.Base()) + (position - m_view.Start());
}

// For a view from 2g to 4g, position 4g - 10 with length 10 is covered and length 11 is not.
bool UlvWinMappedFile::ViewCovers(uint64_t position, uint64_t length) const {
  if (!m_view.map.IsMapped() || position < m_view.Start()) return false;
  const uint64_t size = m_view.map.Size();
  return length <= size && position - m_view.Start() <= size - length;
}

// Chooses between the view and the handle for one transfer. A covered range uses the view except
// for a long write, and an uncovered long one goes to the handle. An uncovered short one must
// first build up a run, so scattered accesses do not map a view each. Every such call counts as an
// access, so ask once per transfer.
bool UlvWinMappedFile::ThroughView(uint64_t position, uint64_t length, bool write) {
  if (!m_mapping.IsOpen() || length == 0) return false;
  const bool longTransfer = length >= kHandleTransferMin;
  if (ViewCovers(position, length)) return !(write && longTransfer);
  if (longTransfer) return false;
  // A short access gets the view GetMappedPointer makes for it, [start,
  // start + 2g), only when the accesses before it in the run fell there too.
  const uint64_t start = position / g * g;
  // After a first access at 5g + 10 the run starts at 5g. One of 100 bytes at 6g + 20 ends g + 120
  // past that and extends it; one at 7g passes the 2g limit and starts a new run.
  if (m_iRunLength > 0 && position >= m_iRunStart && position - m_iRunStart + length <= 2 * g) {
    ++m_iRunLength;
  } else {
    m_iRunStart = start;
    m_iRunLength = 1;
  }
  if (m_iRunLength < kRunBeforeNewView) return false;
  // The access that completes the run is the one that gets the new view, and the next uncovered
  // access counts from one again.
  m_iRunLength = 0;
  return true;
}

void* UlvWinMappedFile::OnGetDirectBuffer(bool readOnlyAccess, uint64_t position, uint64_t length) {
  // The mapping of a read-only file is made without write access, so a write through its view
  // would fault.
  if (!readOnlyAccess && IsReadOnly()) return nullptr;
  return GetMappedPointer(position, length);
}

uint64_t UlvWinMappedFile::OnRead(uint64_t position, void* buffer, uint64_t length) {
  if (ThroughView(position, length, false)) {
    // Null here, for a range past the mapping's end or a view already lent, falls through to the
    // handle. The release must follow the copy, or the view would stay lent.
    if (void* source = GetDirectBuffer(true, position, length)) {
      std::memcpy(buffer, source, static_cast<size_t>(length));
      ReleaseDirectBuffer();
      return length;
    }
  }
  return UlvWinFile::OnRead(position, buffer, length);
}

void UlvWinMappedFile::OnWrite(uint64_t position, const void* data, uint64_t length) {
  if (ThroughView(position, length, true)) {
    if (void* target = GetDirectBuffer(false, position, length)) {
      std::memcpy(target, data, static_cast<size_t>(length));
      ReleaseDirectBuffer();
      return;
    }
  }
  UlvWinFile::OnWrite(position, data, length);
}

void UlvWinMappedFile::OnFillZero(uint64_t position, uint64_t length) {
  if (length == 0) return;
  // Long fills are refused here like long writes and go out block by block through the handle.
  if (ThroughView(position, length, true)) {
    if (void* target = GetDirectBuffer(false, position, length)) {
      std::memset(target, 0, static_cast<size_t>(length));
      ReleaseDirectBuffer();
      return;
    }
  }
  UlvWinFile::OnFillZero(position, length);
}

void UlvWinMappedFile::OnFlush() {
  if (!HasHandle()) return;
  if (!m_mapping.IsOpen()) {
    UlvWinFile::OnFlush();
    return;
  }
  // A lent view is kept because its user still holds a pointer. Otherwise only the view goes; the
  // mapping stays open and GetMappedPointer can map a new view later.
  if (IsReadOnly() || m_bViewLent) return;
  m_view.map.Unmap();
}

// Reads past the view on purpose: the prefetch may run on its own thread, and the view, its lent
// flag and the run count have no lock here.
uint64_t UlvWinMappedFile::OnReadForPrefetch(uint64_t position, void* buffer, uint64_t length) {
  return UlvWinFile::OnRead(position, buffer, length);
}

void UlvWinMappedFile::CloseFileMapping() {
  m_view.map.Unmap();
  m_mapping.Close();
  m_iMappingSize = 0;
}

// --- UlvVirtualNetworkFile -------------------------------------------------------

UlvVirtualNetworkFile::UlvVirtualNetworkFile() = default;

UlvVirtualNetworkFile::UlvVirtualNetworkFile(HANDLE handle, uint32_t delayMilliseconds, bool cache)
    : UlvWinMappedFile(handle, true, cache), m_iDelay(delayMilliseconds) {}

UlvSharedPtr<ISnapShotFile> UlvVirtualNetworkFile::CreateSnapShotFile(HANDLE file, uint32_t delayMilliseconds,
                                                                      bool cache) {
  return ShareFile<ISnapShotFile>(new UlvVirtualNetworkFile(file, delayMilliseconds, cache));
}

UlvFile* UlvVirtualNetworkFile::CreateInstance() { return new UlvVirtualNetworkFile(); }

UlvFile* UlvVirtualNetworkFile::SnapShot(UlvFile* target) {
  if (!target) target = CreateInstance();
  auto* snapShot = dynamic_cast<UlvVirtualNetworkFile*>(target);
  if (!snapShot) {
    delete target;
    return nullptr;
  }
  if (!UlvWinMappedFile::SnapShot(target)) return nullptr;
  // Copied so that reads from the snapshot wait as long as reads from the original.
  snapShot->m_iDelay = m_iDelay;
  return target;
}

int32_t UlvVirtualNetworkFile::Undo(UlvFile* source) {
  auto* snapShot = dynamic_cast<UlvVirtualNetworkFile*>(source);
  if (!snapShot) return 10;
  if (UlvWinMappedFile::Undo(source) != 0) return 20;
  UlvBusyCount::Scope lock(GetBusyCount());  // the prefetch waits the delay too
  m_iDelay = snapShot->m_iDelay;
  return 0;
}

// The calls down the chain name their class, so they do not come back to these overrides and one
// read waits once.
uint64_t UlvVirtualNetworkFile::OnRead(uint64_t position, void* buffer, uint64_t length) {
  plat::SleepMs(m_iDelay);
  return UlvWinMappedFile::OnRead(position, buffer, length);
}

void UlvVirtualNetworkFile::OnWrite(uint64_t position, const void* data, uint64_t length) {
  plat::SleepMs(m_iDelay);
  UlvWinMappedFile::OnWrite(position, data, length);
}

// One wait covers the whole fill, however many blocks it takes, since the blocks do not pass
// through OnWrite.
void UlvVirtualNetworkFile::OnFillZero(uint64_t position, uint64_t length) {
  plat::SleepMs(m_iDelay);
  UlvWinMappedFile::OnFillZero(position, length);
}

void UlvVirtualNetworkFile::OnFlush() {
  plat::SleepMs(m_iDelay);
  UlvWinMappedFile::OnFlush();
}

// PrepareFileMapping reaches this override, so checking the length of an open mapping costs one
// delay and re-mapping costs another.
uint64_t UlvVirtualNetworkFile::OnGetLength() const {
  plat::SleepMs(m_iDelay);
  return UlvWinMappedFile::OnGetLength();
}

// Goes straight to the handle read, as the mapped class does, but keeps the delay so that
// prefetching is no faster than the medium.
uint64_t UlvVirtualNetworkFile::OnReadForPrefetch(uint64_t position, void* buffer, uint64_t length) {
  plat::SleepMs(m_iDelay);
  return UlvWinFile::OnRead(position, buffer, length);
}

}  // namespace ulv

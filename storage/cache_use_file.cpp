/*
 * Decides whether the medium or the block cache answers a read, write, flush or length query, and
 * keeps the caches of a file's snapshots in step with the history's list. The hooks pick the
 * route; the cache calls behind them enter m_busy before they touch the cache. The count does not
 * nest, so a method that holds it must not call one that enters the same count. A snapshot's
 * blocks are moved on before the history drops it, and the lists are synced afterwards.
 */
#include "storage/cache_use_file.h"

#include <algorithm>
#include <vector>

#include "storage/file_cache.h"
#include "storage/storage_context.h"
#include "storage/win_file.h"

namespace ulv {

namespace {

constexpr uint64_t kBlock = UlvFileCache::s_iBlockSize;

}  // namespace

UlvCacheUseFile::UlvCacheUseFile(bool readOnly, bool cache) : UlvHistoryFile(readOnly), m_bCacheEnabled(cache) {}

UlvCacheUseFile::~UlvCacheUseFile() {
  // Must come before the delete: the original's lists are searched by the addresses of this cache
  // and its state table.
  LeaveOriginal();
  delete m_pCache;
  m_pCache = nullptr;
}

// Entries are set to null, not erased, because their positions must go on matching the history's
// snapshot numbers. Only the original's count is entered, so DisableCache can call this while
// holding its own.
void UlvCacheUseFile::LeaveOriginal() {
  if (!m_pCache || !IsSnapShotFile()) return;
  auto* original = dynamic_cast<UlvCacheUseFile*>(GetOriginalFile());
  if (!original || original == this) return;
  UlvBusyCount::Scope lock(original->m_busy);
  std::replace(original->m_vpSnapShotCaches.begin(), original->m_vpSnapShotCaches.end(), m_pCache,
               static_cast<UlvFileCache*>(nullptr));
  // The original's live cache points straight into this cache's state table; that pointer would
  // dangle after the delete.
  if (UlvFileCache* live = original->m_pCache) {
    std::replace(live->m_vpSnapShotStates.begin(), live->m_vpSnapShotStates.end(), &m_pCache->m_vStates,
                 static_cast<std::vector<uint32_t>*>(nullptr));
  }
}

void UlvCacheUseFile::OnOriginalFileDestroyed() {
  // The original's lists are gone with it; the cache loses its source.
  if (m_pCache) m_pCache->m_pOwner = nullptr;
}

uint64_t UlvCacheUseFile::GetKnownLength() const {
  uint64_t length = m_iKnownLength.load(std::memory_order_acquire);
  if (length == 0) {
    length = OnGetLength();
    m_iKnownLength.store(length, std::memory_order_release);
  }
  return length;
}

uint64_t UlvCacheUseFile::OnReadForPrefetch(uint64_t position, void* buffer, uint64_t length) {
  return OnRead(position, buffer, length);
}

// --- The cache and its front -------------------------------------------------

UlvFileCache* UlvCacheUseFile::GetOrCreateCacheLocked() {
  // The caller holds m_busy, as reader or as prefetch; otherwise both threads could find no cache
  // and each make one.
  if (!m_bCacheEnabled) return nullptr;
  if (!m_pCache) {
    // A snapshot's cache is made by SnapShot only: its blocks belong to the
    // original, which is the owner of every cache.
    if (IsSnapShotFile()) return nullptr;
    m_pCache = new UlvFileCache(this);
    m_pCache->GetOrCreateCacheFile(0);
  }
  return m_pCache;
}

UlvFileCache* UlvCacheUseFile::GetOrCreateCache() {
  UlvBusyCount::Scope lock(m_busy);
  return GetOrCreateCacheLocked();
}

bool UlvCacheUseFile::PrepareCache(uint32_t milliseconds) {
  if (!m_busy.TryEnterPrefetch()) return false;
  bool more = false;
  if (UlvFileCache* cache = GetOrCreateCacheLocked()) more = cache->PrepareCacheFile(milliseconds);
  m_busy.LeavePrefetch();
  return more;
}

void UlvCacheUseFile::GetCacheProgress(double (&cells)[100]) {
  UlvBusyCount::Scope lock(m_busy);
  if (UlvFileCache* cache = GetOrCreateCacheLocked()) {
    cache->GetCacheProgress(cells);
    return;
  }
  std::fill(std::begin(cells), std::end(cells), 1.0);
}

void UlvCacheUseFile::DisableCache() {
  UlvBusyCount::Scope lock(m_busy);
  m_bCacheEnabled = false;
  if (!m_pCache) return;
  LeaveOriginal();
  delete m_pCache;
  m_pCache = nullptr;
}

uint64_t UlvCacheUseFile::ReadFromCache(uint64_t position, uint64_t length, void* buffer) {
  UlvBusyCount::Scope lock(m_busy);
  UlvFileCache* cache = GetOrCreateCacheLocked();
  return cache ? cache->ReadFromCache(position, length, buffer) : 0;
}

void UlvCacheUseFile::WriteToCopy(uint64_t position, uint64_t length, const void* data) {
  UlvBusyCount::Scope lock(m_busy);
  if (UlvFileCache* cache = GetOrCreateCacheLocked()) cache->WriteToCopy(position, length, data);
}

void UlvCacheUseFile::FillZeroToCopy(uint64_t position, uint64_t length) {
  // Tested before the cache is fetched, so an empty fill does not create one.
  if (length == 0) return;
  UlvBusyCount::Scope lock(m_busy);
  if (UlvFileCache* cache = GetOrCreateCacheLocked()) cache->FillZeroToCopy(position, length);
}

void UlvCacheUseFile::FlushToCopy() {
  UlvBusyCount::Scope lock(m_busy);
  if (m_pCache) m_pCache->Flush();
}

uint64_t UlvCacheUseFile::GetLengthOfCache() const {
  UlvBusyCount::Scope lock(m_busy);
  return m_pCache ? m_pCache->GetLength() : 0;
}

// --- Hooks -------------------------------------------------------------------

uint64_t UlvCacheUseFile::OnReadHook(uint64_t position, void* buffer, uint64_t length) {
  if (IsReadOnly() && m_bCacheEnabled) return ReadFromCache(position, length, buffer);
  // Reached by a writable file or one without a cache. A snapshot is not sent to OnRead, since it
  // may have no medium of its own.
  if (!IsSnapShotFile()) return OnRead(position, buffer, length);
  return m_bCacheEnabled ? ReadFromCache(position, length, buffer) : 0;
}

void UlvCacheUseFile::OnWriteHook(uint64_t position, const void* data, uint64_t length) {
  if (IsReadOnly()) {
    if (m_bCacheEnabled) WriteToCopy(position, length, data);
    return;
  }
  UlvHistoryFile::OnWriteHook(position, data, length);
}

void UlvCacheUseFile::OnFillZeroHook(uint64_t position, uint64_t length) {
  if (IsReadOnly()) {
    if (m_bCacheEnabled) FillZeroToCopy(position, length);
    return;
  }
  UlvHistoryFile::OnFillZeroHook(position, length);
}

void UlvCacheUseFile::OnFlushHook() {
  if (!IsReadOnly()) {
    OnFlush();
  } else if (m_bCacheEnabled) {
    FlushToCopy();
  }
}

// A read-only snapshot asks the original's medium but remembers the answer itself. The larger
// length wins: with a medium of 10000 bytes, a cached write ending at 12000 gives 12000, one
// ending at 300 leaves 10000. GetLengthOfCache enters m_busy, so the caller must not hold it.
uint64_t UlvCacheUseFile::OnGetLengthHook() const {
  const UlvCacheUseFile* source = this;
  if (IsSnapShotFile()) {
    if (const auto* original = dynamic_cast<const UlvCacheUseFile*>(GetOriginalFile())) source = original;
  }
  uint64_t length = 0;
  if (IsReadOnly()) {
    length = m_iKnownLength.load(std::memory_order_acquire);
    if (length == 0) {
      length = source->OnGetLength();
      m_iKnownLength.store(length, std::memory_order_release);
    }
  } else {
    length = source->OnGetLength();
  }
  return std::max(length, GetLengthOfCache());
}

// --- Snapshots -----------------------------------------------------------------

UlvFile* UlvCacheUseFile::SnapShot(UlvFile* target) {
  if (!target) target = CreateInstance();
  auto* snapShot = dynamic_cast<UlvCacheUseFile*>(target);
  UlvFileCache* snapShotCache = nullptr;
  // A writable file writes its medium in place: nothing would keep the
  // bytes of the snapshot's moment, so none is taken.
  if (snapShot && snapShot != this && !IsSnapShotFile() && m_bCacheEnabled && IsReadOnly()) {
    UlvBusyCount::Scope lock(m_busy);
    if (UlvFileCache* cache = GetOrCreateCacheLocked()) snapShotCache = cache->SnapShot();
  }
  if (!snapShotCache) {
    if (target != this) delete target;
    return nullptr;
  }
  // Cannot fail now: the target is a history file and this file is no
  // snapshot.
  UlvHistoryFile::SnapShot(snapShot);
  snapShot->m_bCacheEnabled = true;
  snapShot->m_pCache = snapShotCache;
  snapShot->m_iKnownLength.store(m_iKnownLength.load(std::memory_order_acquire), std::memory_order_release);
  UlvBusyCount::Scope lock(m_busy);
  // Relies on the history having listed the new snapshot already: at a count of 3 the list is
  // brought to 2 entries and the new cache becomes entry 2.
  m_vpSnapShotCaches.resize(GetSnapShotCount() - 1, nullptr);  // entry i stays snapshot i's
  m_vpSnapShotCaches.push_back(snapShotCache);
  return target;
}

int32_t UlvCacheUseFile::Undo(UlvFile* source) {
  auto* snapShot = dynamic_cast<UlvCacheUseFile*>(source);
  if (!snapShot || snapShot->GetOriginalFile() != this || snapShot == this) return 10;
  if (UlvHistoryFile::Undo(source) != 0) return 20;  // no snapshots listed; else the modified flag is copied
  if (!m_bCacheEnabled) return 30;
  UlvBusyCount::Scope lock(m_busy);
  if (!m_pCache) return 40;
  if (m_pCache->Undo(snapShot->m_pCache) != 0) return 60;
  // Last, so that a failed Undo leaves the remembered length matching the contents still in place.
  m_iKnownLength.store(snapShot->m_iKnownLength.load(std::memory_order_acquire), std::memory_order_release);
  return 0;
}

void UlvCacheUseFile::SyncSnapShotCaches() {
  UlvBusyCount::Scope lock(m_busy);
  const size_t count = GetSnapShotCount();
  m_vpSnapShotCaches.resize(count, nullptr);
  // The live cache keeps a parallel list of pointers to the snapshots' state tables; both lists
  // are cut and cleared at the same positions.
  std::vector<std::vector<uint32_t>*>* tables = m_pCache ? &m_pCache->m_vpSnapShotStates : nullptr;
  if (tables) tables->resize(count, nullptr);
  for (size_t i = 0; i < count; ++i) {
    if (GetSnapShotAt(i)) continue;
    m_vpSnapShotCaches[i] = nullptr;
    if (tables) (*tables)[i] = nullptr;
  }
}

int32_t UlvCacheUseFile::OnDropOutSnapShot() {
  UlvHistoryFile* history = GetOriginalFile();
  if (history == this) return 10;
  if (!m_bCacheEnabled) return 15;
  auto* original = dynamic_cast<UlvCacheUseFile*>(history);
  if (!original) return 18;
  if (!UlvGetStorageContext().IsUndoing()) {
    // Only the drop the history will accept: snapshot b at the drop index.
    const uint64_t b = original->GetDropIndex();
    // Done before the history's drop, while entries b and b + 1 still stand for this snapshot and
    // its successor.
    if (b < original->GetSnapShotCount() && original->GetSnapShotAt(b) == this) original->DropSnapShotCache(b);
  }
  // Cut from the back while undoing: nothing to merge, since the live cache
  // never refers to a snapshot after the one it was restored from.
  const int32_t result = UlvHistoryFile::OnDropOutSnapShot();
  original->SyncSnapShotCaches();
  return result;
}

void UlvCacheUseFile::DropSnapShotCache(uint64_t index) {
  // Block numbers are gathered under the count but read after its release, because Read comes back
  // through ReadFromCache, which enters m_busy and would wait for itself.
  std::vector<uint64_t> blocks;
  {
    UlvBusyCount::Scope lock(m_busy);
    if (index + 1 < m_vpSnapShotCaches.size() && m_vpSnapShotCaches[index] && m_vpSnapShotCaches[index + 1]) {
      DropOutCache(index);
      return;
    }
    // The last snapshot kept (or the next one is gone): whatever the live
    // cache still takes from it is copied into the live cache.
    if (m_pCache) {
      for (uint64_t i = 0; i < m_pCache->m_vStates.size(); ++i) {
        // A value of 4 or more has something above the two low bits, the mark of a block taken
        // from a snapshot: 3 is passed over, 5 is collected.
        if (m_pCache->m_vStates[i] >= 4) blocks.push_back(i);
      }
    }
  }
  uint8_t byte = 0;
  // The byte is thrown away; the read is made so that the cache copies the block in.
  for (uint64_t block : blocks) Read(block * kBlock, &byte, 1);
}

// The merge is built in A's file and handed to B at the end by swapping files, so only the blocks
// in B's own file have to be moved. Where both hold a block, B's replaces A's, as B is the later
// snapshot. This file's m_busy is not entered here, because DropSnapShotCache already holds it.
void UlvCacheUseFile::DropOutCache(uint64_t index) {
  if (index + 1 >= m_vpSnapShotCaches.size()) return;
  UlvFileCache* a = m_vpSnapShotCaches[index];
  UlvFileCache* b = m_vpSnapShotCaches[index + 1];
  if (!a || !b) return;
  UlvBusyCount::Scope lockA(a->m_busy);
  UlvBusyCount::Scope lockB(b->m_busy);
  std::vector<uint32_t>& ta = a->m_vStates;
  std::vector<uint32_t>& tb = b->m_vStates;
  if (ta.size() < tb.size()) ta.resize(tb.size(), 0);
  UlvWinMappedFile* fileA = a->m_pCacheFile;
  UlvWinMappedFile* fileB = b->m_pCacheFile;
  if (!fileA || !fileB) return;
  std::vector<uint8_t> buffer(kBlock);
  for (uint64_t i = 0; i < tb.size(); ++i) {
    // Bit 0 marks a block whose data is in B's own file; for the others A's state stands and
    // becomes B's below.
    if (!(tb[i] & 1)) continue;
    uint64_t got = 0;
    fileB->ReadThroughHandle(i * kBlock, buffer.data(), kBlock, &got);
    // After a short read the reused buffer would otherwise still hold the tail of the previous
    // block.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.end(), uint8_t{0});
    // A block that cannot be moved stays where it is, in B: the merge stops
    // and B keeps its own states and file.
    if (!fileA->WriteThroughHandle(i * kBlock, buffer.data(), kBlock)) return;
    // Keeps the two low bits and drops any reference above them, as the block now lies in the file
    // itself: 7 becomes 3.
    ta[i] = tb[i] & 3;
  }
  // Table and file must change hands together: the merged states describe A's file, not the one B
  // had.
  tb = ta;
  std::swap(a->m_pCacheFile, b->m_pCacheFile);
}

}  // namespace ulv

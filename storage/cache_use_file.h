// UlvCacheUseFile: the copy-on-write cache layer of the file classes over a
// medium (Win32, mapped, memory, compressed and attached files).
//
// A read-only file with its cache enabled never writes its medium: writes go
// to its UlvFileCache, which keeps copies of the touched blocks in a sparse
// temporary file, and reads come from there once a block has been copied. A
// snapshot of such a file owns a snapshot of the cache (the cache file of its
// moment), so every snapshot keeps the contents it was taken with; Undo
// installs a snapshot's block states again. A writable file reads and writes
// its medium in place and takes no snapshots: its cache could not keep the
// bytes of a snapshot's moment.
//
// Lists kept parallel to the history (UlvHistoryFile): entry i of the
// snapshot caches belongs to snapshot i of this file's history list; entries
// become null when the history's do (a drop, a deleted snapshot) and the
// list is cut and emptied with it.
//
// Threads: one thread (the library's) calls everything; PrepareCache may run
// on one other thread beside it. The busy count (UlvBusyCount) keeps the two
// apart: every operation that touches the cache holds it as the reader, the
// prefetch claims it for its whole run. The prefetch reads the medium only
// through OnReadForPrefetch, which a class overrides so as not to touch what
// the calling thread uses (a mapped file reads through its handle, never its
// view).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/export.h"
#include "storage/busy_count.h"
#include "storage/history_file.h"

namespace ulv {

class UlvFileCache;

class ULV_API UlvCacheUseFile : public UlvHistoryFile {
 public:
  UlvCacheUseFile(bool readOnly, bool cache);
  // Deletes the cache. A snapshot also leaves its original's snapshot caches.
  ~UlvCacheUseFile() override;

  // ICacheFile.
  // One step of the prefetch, at most milliseconds long: true when time ran
  // out with blocks left; false when every block is in the cache, the cache
  // is disabled or cannot be made, or the file is busy with a read or write.
  bool PrepareCache(uint32_t milliseconds) override;
  // The cache's progress cells; 1.0 in every cell without a cache.
  void GetCacheProgress(double (&cells)[100]) override;
  bool IsEnableCache() const override { return m_bCacheEnabled; }
  // Disables the cache for good and deletes it.
  void DisableCache() override;

  // Null when the cache is disabled; otherwise the cache, made (with its
  // cache file) on the first call.
  UlvFileCache* GetOrCreateCache();
  // Through the cache: bytes read (0 without a cache); the write is dropped
  // without one.
  uint64_t ReadFromCache(uint64_t position, uint64_t length, void* buffer);
  void WriteToCopy(uint64_t position, uint64_t length, const void* data);
  void FillZeroToCopy(uint64_t position, uint64_t length);
  void FlushToCopy();
  // The end of the furthest write through the cache, 0 without a cache.
  uint64_t GetLengthOfCache() const;
  // Merges snapshot cache index into index + 1, which then holds the
  // contents of both, as the first step of dropping snapshot index.
  void DropOutCache(uint64_t index);

  // Read-only with the cache enabled: through the cache. Otherwise an
  // original uses its medium; a snapshot reads its cache (nothing when its
  // cache is disabled). Writes into the cache never set the modified flag.
  uint64_t OnReadHook(uint64_t position, void* buffer, uint64_t length) override;
  void OnWriteHook(uint64_t position, const void* data, uint64_t length) override;
  void OnFillZeroHook(uint64_t position, uint64_t length) override;
  void OnFlushHook() override;
  // The file's own length: its medium's (the original's for a snapshot;
  // remembered on first use by a read-only file), lengthened by writes
  // through the cache past it.
  uint64_t OnGetLengthHook() const override;

  // The snapshot protocol. SnapShot needs a read-only file with the cache
  // enabled and made; it takes the cache's snapshot first, so a failure
  // changes nothing (the target is deleted, null is returned, the history is
  // untouched).
  UlvFile* SnapShot(UlvFile* target) override;
  // 10 a null source, or one that is not a snapshot of this file; 20 this
  // file has no snapshots listed; (the modified flag is copied from here on)
  // 30 the cache is disabled; 40 there is no cache; 60 the cache's Undo
  // failed (the live cache is then unchanged); else 0, and the known length
  // is the source's.
  int32_t Undo(UlvFile* source) override;
  // On a snapshot: 10 without an original, 15 when its cache is disabled, 18
  // when the original is not a cache-use file; otherwise the cache's part of
  // the drop (below), then the history's drop and its code. Dropped in order
  // from the front, snapshot b's cache is merged into b + 1, or, when it is
  // the last one, every block the live cache still takes from it is copied
  // into the live cache first. An out-of-order drop (refused by the
  // history) changes no cache.
  int32_t OnDropOutSnapShot() override;

  // Raw read used by the prefetch thread: it must not touch state the
  // calling thread uses at the same time. Here: OnRead.
  virtual uint64_t OnReadForPrefetch(uint64_t position, void* buffer, uint64_t length);

  // The medium's length as remembered (filled from OnGetLength while 0).
  uint64_t GetKnownLength() const;
  // The cache, or null (for tests and the cache itself).
  UlvFileCache* GetCache() const { return m_pCache; }
  size_t GetSnapShotCacheCount() const { return m_vpSnapShotCaches.size(); }
  UlvFileCache* GetSnapShotCacheAt(size_t index) const { return m_vpSnapShotCaches[index]; }

 protected:
  void OnOriginalFileDestroyed() override;
  // The busy count, for a subclass that changes what its raw reads use
  // (OnRead, OnReadForPrefetch, OnGetLength) while a prefetch may be
  // reading: it holds the count as the reader for that change.
  UlvBusyCount& GetBusyCount() const { return m_busy; }

 private:
  friend class UlvFileCache;

  UlvFileCache* GetOrCreateCacheLocked();
  // Takes the history's changes into the snapshot-cache lists (cut, cleared
  // and emptied entries).
  void SyncSnapShotCaches();
  // The cache's part of dropping snapshot index (see OnDropOutSnapShot).
  void DropSnapShotCache(uint64_t index);
  // Clears this snapshot's cache from its original's lists.
  void LeaveOriginal();

  bool m_bCacheEnabled;
  UlvFileCache* m_pCache = nullptr;
  // The medium's length, 0 until known. Atomic: the prefetch fills it too.
  mutable std::atomic<uint64_t> m_iKnownLength{0};
  mutable UlvBusyCount m_busy;
  // Entry i: the cache of snapshot i, owned by that snapshot file.
  std::vector<UlvFileCache*> m_vpSnapShotCaches;
};

}  // namespace ulv

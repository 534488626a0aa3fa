// UlvFileCache: the copy-on-write block cache of one cache-use file.
//
// The file is cut into blocks of g = 65536 bytes (the allocation
// granularity). Block i of the cache lies at i * g in the cache file, a
// sparse, private, delete-on-close temporary file in the work folder, so
// untouched blocks cost no disk space. One state word per block:
//
//   state  meaning
//   0      not in this cache: the content is the medium's (zeros past its end)
//   1, 3   in this cache file
//   bit 1  written through the cache since the block was last re-marked
//   >= 4   in the cache file of snapshot (state / 4 - 1) of the owner, or of
//          the first one after it that is still kept (the owner's drop
//          index); bit 0 is never set in such a value
//
// The owner is the live (original) file O whose medium the blocks come from,
// for a snapshot's cache too. A snapshot of the cache takes over the cache
// file and a copy of the states; the live cache re-marks its copied blocks as
// belonging to that snapshot and starts an empty cache file. Snapshot numbers
// are positions in O's history list, which the data space keeps equal to its
// snapshot indices.
//
// Invariants: a block with bit 0 set has all g bytes in this cache file; the
// states vector covers at least every block ever copied; the written end is
// the end of the furthest write through this cache.
//
// Locking: every member below that touches the states or the cache file holds
// the cache's busy count as the reader, except PrepareCacheFile (the
// prefetch), which claims it (see UlvBusyCount).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sysinfo.h"
#include "storage/busy_count.h"

namespace ulv {

class UlvCacheUseFile;
class UlvWinMappedFile;

class UlvFileCache {
 public:
  // The block size g: the allocation granularity.
  static constexpr uint64_t s_iBlockSize = plat::kAllocationGranularity;
  // Writes through a cache end below this: beyond it a write is dropped, so
  // no position can make the state table unbounded.
  static constexpr uint64_t s_iMaxCachedLength = uint64_t{1} << 40;

  explicit UlvFileCache(UlvCacheUseFile* owner) : m_pOwner(owner) {}
  // Deletes the cache file (its data goes with its descriptor).
  virtual ~UlvFileCache();
  UlvFileCache(const UlvFileCache&) = delete;
  UlvFileCache& operator=(const UlvFileCache&) = delete;

  // The cache file, created on the first call (with length bytes when not
  // 0); null when it cannot be created.
  UlvWinMappedFile* GetOrCreateCacheFile(uint64_t length);
  // The end of the furthest write through this cache (0 when none).
  uint64_t GetLength() const;
  // Reads [position, position + length) clipped to the owner's length
  // (lengthened by writes through the cache); the bytes read, 0 when the
  // blocks cannot be copied into the cache.
  uint64_t ReadFromCache(uint64_t position, uint64_t length, void* buffer);
  // Copies the range's blocks, writes the data into the cache file and
  // marks the blocks written. Dropped when the blocks cannot be copied.
  void WriteToCopy(uint64_t position, uint64_t length, const void* data);
  void FillZeroToCopy(uint64_t position, uint64_t length);
  // Nothing: the cache file is never synced (see there).
  void Flush();
  // Copies every block the range touches that is not in cacheFile yet from
  // its source (a snapshot's cache file, else the owner's medium). False
  // when a block cannot be written into the cache file; the blocks copied
  // before it keep their new state. REQUIRES: the busy count is held.
  bool PrepareCacheForReadWrite(uint64_t position, uint64_t length, UlvWinMappedFile* cacheFile);
  // The prefetch: copies blocks from the end of the file backwards for at
  // most milliseconds. True when time ran out with blocks left; false when
  // every block is done, the cache is busy or the cache file cannot be made.
  // The partial last block is never prefetched.
  bool PrepareCacheFile(uint32_t milliseconds);
  // 100 cells of the fraction of sampled blocks in the cache; cell 0 covers
  // the end of the file, cell 99 its beginning. 1.0 everywhere when the
  // cache file cannot be made.
  void GetCacheProgress(double (&cells)[100]);
  // A snapshot of this cache (see the top); null, with this cache
  // unchanged, when a cache file cannot be made.
  UlvFileCache* SnapShot();
  // Restores this cache from a snapshot cache of the same owner: 0; 20
  // without a cache file (or a snapshot that is not in the owner's list);
  // 40 when a new cache file cannot be made (nothing changes then).
  int32_t Undo(UlvFileCache* snapShot);

  bool IsSnapShotFile() const { return m_pParent != nullptr; }

  // Introspection (tests, the owner).
  uint32_t GetBlockState(uint64_t block) const { return block < m_vStates.size() ? m_vStates[block] : 0; }
  size_t GetBlockStateCount() const { return m_vStates.size(); }
  uint64_t GetPrefetchedCount() const { return m_iPrefetched; }
  UlvWinMappedFile* GetCacheFile() const { return m_pCacheFile; }

 private:
  friend class UlvCacheUseFile;

  // A new empty cache file of length bytes, or null.
  static UlvWinMappedFile* CreateCacheFile(uint64_t length);
  // Re-marks the states for snapshot index (the top of this file).
  static void ReMark(std::vector<uint32_t>& states, uint64_t index);
  void GrowStates(uint64_t blocks);
  // Block i's content at the owner's medium (zeros past its end); false when
  // the medium delivered fewer of the block's bytes below its length than it
  // holds.
  bool FillFromMedium(uint64_t block, uint8_t* buffer, bool prefetch);
  // The logical length reads are clipped to.
  uint64_t LogicalLength() const;

  // The live file whose blocks are cached; not owned. Null once it is gone.
  UlvCacheUseFile* m_pOwner;
  UlvWinMappedFile* m_pCacheFile = nullptr;  // owned
  std::vector<uint32_t> m_vStates;
  mutable UlvBusyCount m_busy;
  // Blocks visited by the prefetch, counted from the end of the file.
  uint64_t m_iPrefetched = 0;
  // Entry i: the state table of the owner's snapshot cache i (live cache
  // only); null once dropped.
  std::vector<std::vector<uint32_t>*> m_vpSnapShotStates;
  // For a snapshot's cache, the cache it was taken from. Never dereferenced
  // (it may be gone): it only marks the cache as a snapshot's.
  const UlvFileCache* m_pParent = nullptr;
  uint64_t m_iWrittenEnd = 0;
};

}  // namespace ulv

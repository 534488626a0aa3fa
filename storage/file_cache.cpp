#include "storage/file_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/folders.h"
#include "foundation/timer.h"
#include "platform/file.h"
#include "storage/cache_use_file.h"
#include "storage/storage_context.h"
#include "storage/win_file.h"

namespace ulv {

namespace {

constexpr uint64_t g = UlvFileCache::s_iBlockSize;
// The prefetch's batch stops doubling here; the clock is still read once
// per batch.
constexpr uint64_t kMaxBatch = uint64_t{1} << 16;

// Cache files are named from one process-wide counter and may be created by
// the prefetch thread while the calling thread creates another.
std::mutex& CacheFileMutex() {
  static std::mutex mutex;
  return mutex;
}

template <class F>
[[gnu::noinline]] bool WithStackBlock(F& body) {
  alignas(16) uint8_t buffer[g];
  return body(buffer);
}

// Runs body with a work buffer of one block: on the stack when ten blocks
// stay below nine tenths of the stack budget, else on the heap. Never the
// process's scratch buffer: the owner's raw read, which runs while this
// buffer is in use, may resize that one (a compressed file does), and the
// prefetch runs on a thread of its own.
template <class F>
bool WithBlockBuffer(F body) {
  const uint64_t budget = UlvGetStorageContext().GetAvairableStackForUlvBase();
  if (10 * g < 9 * budget) return WithStackBlock(body);
  std::vector<uint8_t> heap(g);
  return body(heap.data());
}

// Holds the prefetch's claim on a busy count until the scope ends.
class PrefetchClaim {
 public:
  explicit PrefetchClaim(UlvBusyCount& count) : m_count(count), m_bHeld(count.TryEnterPrefetch()) {}
  ~PrefetchClaim() {
    if (m_bHeld) m_count.LeavePrefetch();
  }
  PrefetchClaim(const PrefetchClaim&) = delete;
  PrefetchClaim& operator=(const PrefetchClaim&) = delete;
  bool Held() const { return m_bHeld; }

 private:
  UlvBusyCount& m_count;
  bool m_bHeld;
};

}  // namespace

UlvFileCache::~UlvFileCache() { delete m_pCacheFile; }

UlvWinMappedFile* UlvFileCache::CreateCacheFile(uint64_t length) {
  std::lock_guard<std::mutex> lock(CacheFileMutex());
  const CString path = UlvGetWorkCacheUlvPathName();
  if (path.IsEmpty()) return nullptr;
  // Exclusive, never through a link, private, and unlinked at once: the data
  // lives exactly as long as the descriptor. Files here are sparse as made.
  plat::FileHandle file;
  if (!file.Open(path, plat::Access::ReadWrite, plat::Share::None, plat::Disposition::CreateNew,
                 plat::kOpenRandomAccess | plat::kOpenTemporary | plat::kOpenDeleteOnClose | plat::kOpenPrivate)) {
    return nullptr;
  }
  if (length != 0 && !file.SetSize(length)) return nullptr;
  return new UlvWinMappedFile(file.Release(), false, false);
}

UlvWinMappedFile* UlvFileCache::GetOrCreateCacheFile(uint64_t length) {
  if (!m_pCacheFile) m_pCacheFile = CreateCacheFile(length);
  return m_pCacheFile;
}

void UlvFileCache::GrowStates(uint64_t blocks) {
  if (m_vStates.size() < blocks) m_vStates.resize(blocks, 0);
}

uint64_t UlvFileCache::LogicalLength() const {
  return std::max(m_pOwner ? m_pOwner->GetKnownLength() : 0, m_iWrittenEnd);
}

uint64_t UlvFileCache::GetLength() const {
  UlvBusyCount::Scope lock(m_busy);
  return m_iWrittenEnd;
}

void UlvFileCache::ReMark(std::vector<uint32_t>& states, uint64_t index) {
  const uint32_t mark = static_cast<uint32_t>((index + 1) * 4);
  for (uint32_t& state : states) {
    if (state & 1) {
      state = mark | (state & 2);
    } else if (state < 4) {
      state = 0;
    }
  }
}

bool UlvFileCache::FillFromMedium(uint64_t block, uint8_t* buffer, bool prefetch) {
  const uint64_t length = m_pOwner->GetKnownLength();
  const uint64_t start = block * g;
  uint64_t got = 0;
  uint64_t want = 0;
  if (start < length) {
    want = std::min(g, length - start);
    got = prefetch ? m_pOwner->OnReadForPrefetch(start, buffer, want) : m_pOwner->OnRead(start, buffer, want);
    got = std::min(got, want);
  }
  std::memset(buffer + got, 0, g - got);
  return got == want;
}

bool UlvFileCache::PrepareCacheForReadWrite(uint64_t position, uint64_t length, UlvWinMappedFile* cacheFile) {
  if (!cacheFile || !m_pOwner) return false;
  if (length == 0) return true;
  const uint64_t first = position / g;
  const uint64_t last = (position + length - 1) / g;
  GrowStates(last + 1);
  uint64_t i = first;
  while (i <= last && (m_vStates[i] & 1)) ++i;
  if (i > last) return true;  // every block is here already
  return WithBlockBuffer([&](uint8_t* buffer) {
    const std::vector<UlvFileCache*>& snapShots = m_pOwner->m_vpSnapShotCaches;
    for (; i <= last; ++i) {
      const uint32_t state = m_vStates[i];
      if (state & 1) continue;
      uint32_t next = state == 2 ? 3 : 1;
      bool filled = false;
      if (state >= 4) {
        const uint64_t k = std::max<uint64_t>(state / 4 - 1, m_pOwner->GetDropIndex());
        if (k < snapShots.size()) {
          UlvFileCache* source = snapShots[k];
          if (source && source->m_pCacheFile) {
            if (source != this) source->m_busy.Enter();
            uint64_t got = 0;
            source->m_pCacheFile->ReadThroughHandle(i * g, buffer, g, &got);
            if (source != this) source->m_busy.Leave();
            std::memset(buffer + got, 0, g - got);
            filled = true;
          }
          next = 1;
        } else {
          next = 3;
        }
      }
      // A medium that cannot deliver bytes below its length (a damaged
      // compressed block, a file cut short) fails the access; the block is
      // left as it was rather than cached as zeros.
      if (!filled && !FillFromMedium(i, buffer, false)) return false;
      if (!cacheFile->WriteThroughHandle(i * g, buffer, g)) return false;
      m_vStates[i] = next;
    }
    return true;
  });
}

uint64_t UlvFileCache::ReadFromCache(uint64_t position, uint64_t length, void* buffer) {
  if (length == 0 || !buffer) return 0;
  UlvBusyCount::Scope lock(m_busy);
  if (!m_pOwner) return 0;
  const uint64_t end = LogicalLength();
  if (position >= end) return 0;
  length = std::min(length, end - position);
  UlvWinMappedFile* file = GetOrCreateCacheFile(0);
  if (!PrepareCacheForReadWrite(position, length, file)) return 0;
  uint64_t got = 0;
  file->ReadThroughHandle(position, buffer, length, &got);
  return got;
}

void UlvFileCache::WriteToCopy(uint64_t position, uint64_t length, const void* data) {
  if (length == 0 || !data) return;
  if (position >= s_iMaxCachedLength || length > s_iMaxCachedLength - position) return;
  UlvBusyCount::Scope lock(m_busy);
  if (!m_pOwner) return;
  UlvWinMappedFile* file = GetOrCreateCacheFile(0);
  if (!PrepareCacheForReadWrite(position, length, file)) return;
  if (!file->WriteThroughHandle(position, data, length)) return;
  for (uint64_t i = position / g; i <= (position + length - 1) / g; ++i) m_vStates[i] |= 2;
  m_iWrittenEnd = std::max(m_iWrittenEnd, position + length);
}

void UlvFileCache::FillZeroToCopy(uint64_t position, uint64_t length) {
  static const uint8_t kZeros[g] = {};
  if (position >= s_iMaxCachedLength || length > s_iMaxCachedLength - position) return;
  while (length > 0) {
    const uint64_t part = std::min(length, g);
    WriteToCopy(position, part, kZeros);
    position += part;
    length -= part;
  }
}

void UlvFileCache::Flush() {
  // The cache file is private, temporary and gone with its descriptor: its
  // writes went through the handle and are seen by every later read, and
  // nothing is ever read back from the disk after a crash. Syncing it would
  // only cost (an fsync on every re-map of a read-only mapped file).
}

bool UlvFileCache::PrepareCacheFile(uint32_t milliseconds) {
  PrefetchClaim claim(m_busy);
  if (!claim.Held() || !m_pOwner) return false;
  UlvWinMappedFile* file = GetOrCreateCacheFile(0);
  if (!file) return false;
  const uint32_t t0 = UlvGetTime();
  const uint64_t n = m_pOwner->OnGetLength() / g;
  GrowStates(n + 1);
  return WithBlockBuffer([&](uint8_t* buffer) {
    uint64_t batch = 1;
    uint32_t previous = t0;
    for (;;) {
      const uint32_t e = UlvGetTime();
      if (uint64_t{e} > uint64_t{t0} + milliseconds || e < t0) return true;
      if (e == previous && batch < kMaxBatch) batch *= 2;
      for (uint64_t j = 0; j < batch; ++j) {
        if (m_iPrefetched >= n) return false;
        const uint64_t h = n - m_iPrefetched - 1;
        const uint32_t state = m_vStates[h];
        // A block the medium cannot deliver is passed over: it stays out of
        // the cache, and reading it later fails as it does without one.
        if ((state == 0 || state == 2) && FillFromMedium(h, buffer, true)) {
          if (!file->WriteThroughHandle(h * g, buffer, g)) return false;
          m_vStates[h] = state == 0 ? 1 : 3;
        }
        ++m_iPrefetched;
      }
      previous = e;
    }
  });
}

void UlvFileCache::GetCacheProgress(double (&cells)[100]) {
  UlvBusyCount::Scope lock(m_busy);
  if (!GetOrCreateCacheFile(0) || !m_pOwner) {
    std::fill(std::begin(cells), std::end(cells), 1.0);
    return;
  }
  const uint64_t n = m_pOwner->OnGetLength() / g;
  GrowStates(n + 1);
  for (int i = 0; i < 100; ++i) {
    int count = 0;
    for (int j = 0; j < 10; ++j) {
      const double sample = std::floor(static_cast<double>(n) * static_cast<double>(10 * i + j) * 0.001);
      const uint64_t block = std::min(n, static_cast<uint64_t>(sample));
      if (m_vStates[block] != 0) ++count;
    }
    cells[99 - i] = 0.1 * count;
  }
}

UlvFileCache* UlvFileCache::SnapShot() {
  UlvBusyCount::Scope lock(m_busy);
  if (!m_pOwner) return nullptr;
  UlvWinMappedFile* file = GetOrCreateCacheFile(0);
  if (!file) return nullptr;
  // The fresh file first: without it nothing changes.
  UlvWinMappedFile* fresh = CreateCacheFile(file->OnGetLength());
  if (!fresh) return nullptr;
  const uint64_t index = m_pOwner->GetSnapShotCount();  // the position the new snapshot takes
  auto* snapShot = new UlvFileCache(m_pOwner);
  snapShot->m_pCacheFile = file;
  snapShot->m_vStates = m_vStates;
  snapShot->m_iPrefetched = m_iPrefetched;
  snapShot->m_pParent = this;
  snapShot->m_iWrittenEnd = m_iWrittenEnd;
  ReMark(m_vStates, index);
  m_vpSnapShotStates.resize(index, nullptr);
  m_vpSnapShotStates.push_back(&snapShot->m_vStates);
  m_pCacheFile = fresh;
  return snapShot;
}

int32_t UlvFileCache::Undo(UlvFileCache* snapShot) {
  UlvBusyCount::Scope lock(m_busy);
  if (!m_pCacheFile || !snapShot || snapShot == this || !m_pOwner) return 20;
  const std::vector<UlvFileCache*>& list = m_pOwner->m_vpSnapShotCaches;
  const auto found = std::find(list.begin(), list.end(), snapShot);
  if (found == list.end()) return 20;
  UlvWinMappedFile* fresh = CreateCacheFile(0);
  if (!fresh) return 40;
  delete m_pCacheFile;
  m_pCacheFile = fresh;
  {
    UlvBusyCount::Scope source(snapShot->m_busy);
    m_vStates = snapShot->m_vStates;
    m_iWrittenEnd = snapShot->m_iWrittenEnd;
  }
  ReMark(m_vStates, static_cast<uint64_t>(found - list.begin()));
  m_iPrefetched = 0;
  return 0;
}

}  // namespace ulv

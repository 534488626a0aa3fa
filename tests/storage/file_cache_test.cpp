/*
 * Checks the block cache between a file and its medium: reads copy whole blocks into a cache file,
 * writes to a read-only file change only those copies, and snapshots keep older ones. The tests
 * watch the block states: 0 is no copy, 1 a copy as read, 3 a written copy, and 4 and 6 are what 1
 * and 3 become when a snapshot takes the copies over. The storage context must hold the new
 * snapshot's index before it is taken. The random tests at the end run a file beside Oracle, which
 * mirrors each kept state in full, the last of them with a prefetch thread.
 */
#include "storage/file_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "storage/cache_use_file.h"
#include "storage/mem_file.h"
#include "storage/storage_context.h"
#include "storage/win_file.h"
#include "tests/storage/win_test_files.h"

namespace ulv {
namespace {

using test::g;
using test::Pattern;

UlvCacheUseFile* Use(const UlvSharedPtr<ISnapShotFile>& file) { return dynamic_cast<UlvCacheUseFile*>(file.Get()); }

// Cutting the vector to the count read makes a short read visible: 100 bytes asked for 4 bytes
// before the end give a vector of 4.
std::vector<uint8_t> ReadRange(IReadableFile& file, uint64_t position, uint64_t length) {
  std::vector<uint8_t> bytes(length);
  bytes.resize(file.Read(position, bytes.data(), length));
  return bytes;
}

// Cuts at the end just as a file read does, so the two results can be compared directly. The
// position is checked first, because size - position would wrap for a position past the end.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, uint64_t position, uint64_t length) {
  if (position >= bytes.size()) return {};
  length = std::min<uint64_t>(length, bytes.size() - position);
  return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(position),
                              bytes.begin() + static_cast<std::ptrdiff_t>(position + length));
}

class FileCacheTest : public test::WinFileFixture {
 protected:
  // A read-only model file with its cache on, mapped as the storage maps it.
  UlvSharedPtr<ISnapShotFile> OpenModel(uint64_t length, uint32_t seed = 11) {
    m_model = Pattern(length, seed);
    MakeFile("model", m_model);
    UlvSharedPtr<ISnapShotFile> file = UlvWinMappedFile::CreateSnapShotFile(Open("model", false));
    EXPECT_TRUE(file->PrepareFileMapping(0));
    return file;
  }
  // Changes the model on disk behind the file object's back.
  void Scribble(uint64_t position, uint64_t length, uint8_t value) {
    // Opened apart from the file under test, so the cache learns nothing of the change. A later
    // read that still gives the old bytes proves that they came from a copy.
    int fd = open(Path("model").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> bytes(length, value);
    ASSERT_EQ(pwrite(fd, bytes.data(), length, static_cast<off_t>(position)), static_cast<ssize_t>(length));
    close(fd);
  }
  // Moves the work folder away (cache files cannot be made) or back.
  void HideWorkFolder(bool hide) {
    std::string work = Path("work"), away = Path("away");
    // Calls come in pairs, true before false. Only the making of new files fails while the folder
    // is away. A cache file already open goes on working, since its handle does not depend on the
    // path.
    ASSERT_EQ(hide ? rename(work.c_str(), away.c_str()) : rename(away.c_str(), work.c_str()), 0);
  }

  UlvStorageContextValues& m_context = UlvGetDefaultStorageContext();
  std::vector<uint8_t> m_model;
};

TEST_F(FileCacheTest, AReadCopiesItsBlocksAndLaterReadsComeFromTheCache) {
  UlvSharedPtr<ISnapShotFile> file = OpenModel(5 * g + g / 2);
  EXPECT_EQ(ReadRange(*file, g + 10, 100), Slice(m_model, g + 10, 100));
  UlvFileCache* cache = Use(file)->GetCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->GetBlockState(0), 0u);
  EXPECT_EQ(cache->GetBlockState(1), 1u);
  EXPECT_EQ(cache->GetBlockState(2), 0u);

  Scribble(g + 10, 100, 0xEE);
  Scribble(2 * g, 10, 0xEE);
  EXPECT_EQ(ReadRange(*file, g + 10, 100), Slice(m_model, g + 10, 100));  // the cached copy
  EXPECT_EQ(ReadRange(*file, 2 * g, 10), std::vector<uint8_t>(10, 0xEE));  // a first copy
  // The cache file is three blocks long by now; the file keeps its length.
  EXPECT_EQ(file->GetLength(), 5 * g + g / 2);
  EXPECT_EQ(ReadRange(*file, 5 * g + g / 2 - 4, 100).size(), 4u);
  EXPECT_EQ(ReadRange(*file, 5 * g + g / 2, 100).size(), 0u);
  EXPECT_FALSE(file->IsModified());
}

TEST_F(FileCacheTest, WritesGoToTheCopyAndLengthenTheFile) {
  UlvSharedPtr<ISnapShotFile> file = OpenModel(5 * g + g / 2);
  UlvFileCache* cache = Use(file)->GetOrCreateCache();
  // The ten bytes straddle a block border, five in block 0 and five in block 1, so both blocks get
  // a copy. Each copy must also take the rest of its block from the model, which the read of the
  // surrounding 20 bytes checks.
  file->Write(g - 5, "0123456789", 10);
  EXPECT_EQ(cache->GetBlockState(0), 3u);
  EXPECT_EQ(cache->GetBlockState(1), 3u);
  EXPECT_EQ(OnDisk("model"), m_model);
  EXPECT_FALSE(file->IsModified());
  std::vector<uint8_t> expect = Slice(m_model, g - 10, 20);
  std::memcpy(expect.data() + 5, "0123456789", 10);
  EXPECT_EQ(ReadRange(*file, g - 10, 20), expect);

  // Past the end: the length is the end of the write, the gap reads as zeros.
  file->Write(7 * g + 5, "abc", 3);
  EXPECT_EQ(file->GetLength(), 7 * g + 8);
  // From 5g + g/2 to the new end at 7g + 8 there are g + g/2 + 8 bytes, fewer than the 2g asked
  // for. The last three are the write, and everything before them must be zero.
  std::vector<uint8_t> tail = ReadRange(*file, 5 * g + g / 2, 2 * g);
  ASSERT_EQ(tail.size(), g + g / 2 + 8);
  EXPECT_TRUE(std::all_of(tail.begin(), tail.end() - 3, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(std::memcmp(tail.data() + tail.size() - 3, "abc", 3), 0);
  file->FillZero(8 * g, 10);
  EXPECT_EQ(file->GetLength(), 8 * g + 10);

  // Positions no file reaches are refused before any table grows.
  const size_t states = cache->GetBlockStateCount();
  file->Write(uint64_t{1} << 50, "x", 1);
  file->Write(UINT64_MAX - 1, "xy", 2);
  EXPECT_EQ(ReadRange(*file, uint64_t{1} << 50, 10).size(), 0u);
  EXPECT_EQ(file->GetLength(), 8 * g + 10);
  EXPECT_EQ(cache->GetBlockStateCount(), states);
}

TEST_F(FileCacheTest, SnapShotRemarksBlocksAndUndoRestoresThem) {
  UlvSharedPtr<ISnapShotFile> file = OpenModel(4 * g);
  UlvFileCache* cache = Use(file)->GetOrCreateCache();
  file->Write(g + 1, "abc", 3);
  ReadRange(*file, 2 * g, 10);
  m_context.curBaseSnapShot = 0;
  UlvSharedPtr<ISnapShotFile> snapShot = file->ExecSnapShot();
  ASSERT_TRUE(snapShot);
  UlvFileCache* snapShotCache = Use(snapShot)->GetCache();
  EXPECT_TRUE(snapShotCache->IsSnapShotFile());
  // The live file hands its copies to the snapshot, where the blocks keep 3 and 1. The live states
  // 6 and 4 say that the contents are now to be fetched from there.
  EXPECT_EQ(cache->GetBlockState(1), 6u);
  EXPECT_EQ(cache->GetBlockState(2), 4u);
  EXPECT_EQ(snapShotCache->GetBlockState(1), 3u);
  EXPECT_EQ(snapShotCache->GetBlockState(2), 1u);

  // Read again, the block comes from snapshot 0's cache file.
  Scribble(2 * g, 10, 0xEE);
  EXPECT_EQ(ReadRange(*file, 2 * g, 10), Slice(m_model, 2 * g, 10));
  EXPECT_EQ(cache->GetBlockState(2), 1u);

  file->Write(g + 1, "XYZ", 3);
  EXPECT_EQ(cache->GetBlockState(1), 3u);
  EXPECT_EQ(ReadRange(*file, g + 1, 3), std::vector<uint8_t>({'X', 'Y', 'Z'}));
  EXPECT_EQ(ReadRange(*snapShot, g + 1, 3), std::vector<uint8_t>({'a', 'b', 'c'}));
  EXPECT_EQ(snapShot->GetLength(), 4 * g);

  EXPECT_EQ(file->ExecUndo(snapShot), 0);
  // Undo puts the states back to those right after the snapshot. The next read then fetches the
  // old contents from the snapshot and sets the block to 1, not 3, because it is a copy as read.
  EXPECT_EQ(cache->GetBlockState(1), 6u);
  EXPECT_EQ(cache->GetBlockState(2), 4u);
  EXPECT_EQ(cache->GetPrefetchedCount(), 0u);
  EXPECT_EQ(ReadRange(*file, g + 1, 3), std::vector<uint8_t>({'a', 'b', 'c'}));
  EXPECT_EQ(cache->GetBlockState(1), 1u);
  EXPECT_FALSE(file->IsModified());
}

// A read-only cached file over a byte vector whose prefetch reads each take
// one millisecond of the fake clock.
class TickingFile : public UlvCacheUseFile {
 public:
  explicit TickingFile(std::vector<uint8_t> bytes) : UlvCacheUseFile(true, true), m_bytes(std::move(bytes)) {}
  UlvFile* CreateInstance() override { return new TickingFile({}); }
  uint64_t OnRead(uint64_t position, void* buffer, uint64_t length) override {
    if (position >= m_bytes.size()) return 0;
    length = std::min<uint64_t>(length, m_bytes.size() - position);
    std::memcpy(buffer, m_bytes.data() + position, length);
    return length;
  }
  // Only prefetch reads move the clock, so ordinary reads cost no time and a budget can be counted
  // in blocks: one block, one millisecond.
  uint64_t OnReadForPrefetch(uint64_t position, void* buffer, uint64_t length) override {
    plat::AdvanceFakeClock(1);
    return OnRead(position, buffer, length);
  }
  void OnWrite(uint64_t, const void*, uint64_t) override {}
  void OnFillZero(uint64_t, uint64_t) override {}
  void OnFlush() override {}
  uint64_t OnGetLength() const override { return m_bytes.size(); }

 private:
  std::vector<uint8_t> m_bytes;
};

TEST_F(FileCacheTest, PrefetchRunsFromTheEndWithinItsBudget) {
  plat::UseFakeClock(true, 5000);
  std::vector<uint8_t> bytes = Pattern(20 * g + 100, 12);
  UlvSharedPtr<ISnapShotFile> file(new TickingFile(bytes));
  UlvFileCache* cache = Use(file)->GetOrCreateCache();

  // 0 ms: the clock has not moved, so the batch doubles to two blocks.
  EXPECT_TRUE(file->PrepareCache(0));
  EXPECT_EQ(cache->GetPrefetchedCount(), 2u);
  EXPECT_EQ(cache->GetBlockState(19), 1u);
  EXPECT_EQ(cache->GetBlockState(18), 1u);
  EXPECT_EQ(cache->GetBlockState(17), 0u);
  // 5 ms: batches of two until the clock passes the budget.
  EXPECT_TRUE(file->PrepareCache(5));
  // The clock has moved 2, 4 and then 6 ms after three batches, and 6 is past the budget of 5. Six
  // more blocks make 8.
  EXPECT_EQ(cache->GetPrefetchedCount(), 8u);

  // Progress: cell 0 samples the end of the file, cell 99 its beginning.
  double cells[100];
  file->GetCacheProgress(cells);
  EXPECT_EQ(cells[0], 1.0);
  EXPECT_EQ(cells[99], 0.0);

  // A block written meanwhile keeps its copy; a read waits for no one.
  file->Write(5 * g, "w", 1);
  // The loop ends when there is nothing left to fetch. The limit of 100 keeps a prefetch that
  // reports work without end from hanging the test.
  int steps = 0;
  while (file->PrepareCache(1000) && steps < 100) ++steps;
  EXPECT_LT(steps, 100);
  // Block 5 must still be 3, since fetching it again from the medium would lose the written byte.
  for (uint64_t i = 0; i < 20; ++i) EXPECT_EQ(cache->GetBlockState(i), i == 5 ? 3u : 1u) << i;
  EXPECT_EQ(cache->GetBlockState(20), 0u);  // the partial last block is never prefetched
  EXPECT_FALSE(file->PrepareCache(1000));
  file->GetCacheProgress(cells);
  EXPECT_TRUE(std::all_of(std::begin(cells), std::end(cells), [](double c) { return c == 1.0; }));
  bytes[5 * g] = 'w';
  EXPECT_EQ(ReadRange(*file, 0, bytes.size()), bytes);

  // Refused while a reader holds the file.
  UlvBusyCount count;
  // The prefetch tries and gives up instead of waiting for the reader. A successful try has to be
  // paired with LeavePrefetch.
  count.Enter();
  EXPECT_FALSE(count.TryEnterPrefetch());
  count.Leave();
  EXPECT_TRUE(count.TryEnterPrefetch());
  count.LeavePrefetch();
}

// With 100 blocks and 100 cells, each cell stands for one block, counted from the end. Blocks 90
// to 99 fill cells 0 to 9. Cell 10 lies on the border and is left out of the checks.
TEST_F(FileCacheTest, ProgressOfTheLastTenthShowsInTheFirstCells) {
  UlvSharedPtr<ISnapShotFile> file = OpenModel(100 * g);
  ReadRange(*file, 90 * g, 10 * g);
  double cells[100];
  file->GetCacheProgress(cells);
  EXPECT_EQ(cells[0], 1.0);
  EXPECT_EQ(cells[9], 1.0);
  EXPECT_EQ(cells[11], 0.0);
  EXPECT_EQ(cells[99], 0.0);
}

TEST_F(FileCacheTest, TheCacheFileIsSparsePrivateAndNameless) {
  {
    plat::FileHandle big;
    ASSERT_TRUE(big.Open(CString(Path("model").c_str()), plat::Access::ReadWrite, plat::Share::None,
                         plat::Disposition::CreateNew));
    ASSERT_TRUE(big.SetSize(uint64_t{1} << 30));
  }
  UlvSharedPtr<ISnapShotFile> file = UlvWinMappedFile::CreateSnapShotFile(Open("model", false));
  file->Write(10000 * g + 7, "x", 1);
  UlvWinMappedFile* cacheFile = Use(file)->GetCache()->GetCacheFile();
  ASSERT_NE(cacheFile, nullptr);
  struct stat st {};
  ASSERT_EQ(fstat(cacheFile->GetHandle(), &st), 0);
  // A block lies in the cache file at the same offset as in the model, so block 10000 makes the
  // file at least 10001 blocks long. st_blocks counts allocated units of 512 bytes, and these must
  // stay near the one block written.
  EXPECT_GE(static_cast<uint64_t>(st.st_size), 10001 * g);
  EXPECT_LE(static_cast<uint64_t>(st.st_blocks) * 512, 4 * g);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // With no link left, the file lives only as long as its open handle, so its space is released
  // even if the process ends abruptly.
  EXPECT_EQ(st.st_nlink, 0u);  // unlinked at once
  std::vector<plat::DirEntry> entries;
  ASSERT_TRUE(plat::ListDirectory(CString(Path("work").c_str()), entries));
  EXPECT_TRUE(entries.empty());
}

TEST_F(FileCacheTest, WithoutACacheNothingIsKept) {
  m_model = Pattern(3 * g, 13);
  MakeFile("model", m_model);
  // The second argument leaves the cache off. A write to a read-only file then has no copy to go
  // to and is dropped, so the reads below must give the plain model.
  UlvSharedPtr<IReadableFile> readable = UlvWinMappedFile::CreateReadableFile(Open("model", false), false);
  auto* file = dynamic_cast<ISnapShotFile*>(readable.Get());
  file->Write(10, "abc", 3);
  EXPECT_EQ(ReadRange(*file, 0, 3 * g), m_model);
  EXPECT_FALSE(file->ExecSnapShot());
  EXPECT_EQ(dynamic_cast<UlvHistoryFile*>(file)->GetSnapShotCount(), 0u);
  EXPECT_FALSE(file->PrepareCache(10));
  double cells[100];
  file->GetCacheProgress(cells);
  EXPECT_EQ(cells[0], 1.0);
  EXPECT_EQ(cells[99], 1.0);

  // Disabling a cache that holds writes: reads see the medium again.
  UlvSharedPtr<ISnapShotFile> cached = UlvWinMappedFile::CreateSnapShotFile(Open("model", false));
  cached->Write(10, "abc", 3);
  EXPECT_EQ(ReadRange(*cached, 10, 3), std::vector<uint8_t>({'a', 'b', 'c'}));
  // Disabling discards the cached write. It is not carried over to the model first.
  cached->DisableCache();
  EXPECT_FALSE(cached->IsEnableCache());
  EXPECT_EQ(Use(cached)->GetCache(), nullptr);
  EXPECT_EQ(ReadRange(*cached, 10, 3), Slice(m_model, 10, 3));
}

// A writable file writes its medium in place, so a snapshot of it could
// only ever read the live bytes: none is taken, and there is nothing for an
// undo to claim it restored.
TEST_F(FileCacheTest, AWritableFileTakesNoSnapShotItCouldNotKeep) {
  m_model = Pattern(2 * g, 15);
  MakeFile("model", m_model);
  for (const bool mapped : {false, true}) {
    SCOPED_TRACE(mapped);
    UlvSharedPtr<IWritableFile> writable = mapped ? UlvWinMappedFile::CreateWritableFile(Open("model", true), false, true)
                                                  : UlvWinFile::CreateWritableFile(Open("model", true), false, true);
    auto* file = dynamic_cast<ISnapShotFile*>(writable.Get());
    // Makes sure that the refusal below comes from the file being writable and not from a cache
    // that is switched off.
    ASSERT_TRUE(file->IsEnableCache());
    EXPECT_FALSE(file->ExecSnapShot());
    EXPECT_EQ(dynamic_cast<UlvHistoryFile*>(file)->GetSnapShotCount(), 0u);
    file->Write(10, "abc", 3);
    EXPECT_TRUE(file->IsModified());
    EXPECT_EQ(Slice(OnDisk("model"), 10, 3), std::vector<uint8_t>({'a', 'b', 'c'}));
  }
}

TEST_F(FileCacheTest, ACacheFileThatCannotBeMadeKeepsNothing) {
  HideWorkFolder(true);
  UlvSharedPtr<ISnapShotFile> file = OpenModel(3 * g);
  // The read comes back empty although the model itself could be read: without a cache file there
  // is no fallback to the medium. The write is dropped as well, but the length stays known.
  EXPECT_EQ(ReadRange(*file, 0, 10).size(), 0u);
  file->Write(0, "abc", 3);
  EXPECT_EQ(file->GetLength(), 3 * g);
  EXPECT_FALSE(file->ExecSnapShot());
  EXPECT_FALSE(file->PrepareCache(10));
  double cells[100];
  file->GetCacheProgress(cells);
  EXPECT_EQ(cells[50], 1.0);
  HideWorkFolder(false);
  EXPECT_EQ(ReadRange(*file, 0, 10), Slice(m_model, 0, 10));  // made on the next use
}

TEST_F(FileCacheTest, FailedSnapShotAndUndoLeaveTheLiveCacheAsItWas) {
  UlvSharedPtr<ISnapShotFile> file = OpenModel(3 * g);
  UlvFileCache* cache = Use(file)->GetOrCreateCache();
  file->Write(g, "old", 3);
  HideWorkFolder(true);
  m_context.curBaseSnapShot = 0;
  // A snapshot needs a cache file of its own. If none can be made, the live blocks must not be
  // marked as handed over, or their contents would be looked for in a snapshot that does not
  // exist. Block 1 therefore stays 3, not 6.
  EXPECT_FALSE(file->ExecSnapShot());
  EXPECT_EQ(Use(file)->GetSnapShotCount(), 0u);
  EXPECT_EQ(cache->GetBlockState(1), 3u);
  EXPECT_EQ(ReadRange(*file, g, 3), std::vector<uint8_t>({'o', 'l', 'd'}));

  HideWorkFolder(false);
  UlvSharedPtr<ISnapShotFile> snapShot = file->ExecSnapShot();
  ASSERT_TRUE(snapShot);
  file->Write(g, "new", 3);
  HideWorkFolder(true);
  // The qualified name calls this class's Undo without virtual dispatch and shows its code 60
  // directly. The undo must fail before it gives up the live copies, as the next read confirms.
  EXPECT_EQ(Use(file)->UlvCacheUseFile::Undo(dynamic_cast<UlvFile*>(snapShot.Get())), 60);
  EXPECT_EQ(ReadRange(*file, g, 3), std::vector<uint8_t>({'n', 'e', 'w'}));
  EXPECT_EQ(ReadRange(*snapShot, g, 3), std::vector<uint8_t>({'o', 'l', 'd'}));
  HideWorkFolder(false);
  EXPECT_EQ(file->ExecUndo(snapShot), 0);
  EXPECT_EQ(ReadRange(*file, g, 3), std::vector<uint8_t>({'o', 'l', 'd'}));
}

TEST_F(FileCacheTest, DropCodesAndSnapShotsThatOutliveTheirFile) {
  UlvSharedPtr<ISnapShotFile> file = OpenModel(3 * g);
  file->Write(10, "abc", 3);
  m_context.curBaseSnapShot = 0;
  UlvSharedPtr<ISnapShotFile> first = file->ExecSnapShot();
  file->Write(10, "def", 3);
  m_context.curBaseSnapShot = 1;
  UlvSharedPtr<ISnapShotFile> second = file->ExecSnapShot();
  file->Write(10, "ghi", 3);

  // Out of order: refused, and no cache is touched.
  EXPECT_EQ(second->DropOutSnapShot(), 50);
  EXPECT_EQ(ReadRange(*first, 10, 3), std::vector<uint8_t>({'a', 'b', 'c'}));
  EXPECT_EQ(ReadRange(*second, 10, 3), std::vector<uint8_t>({'d', 'e', 'f'}));

  // A snapshot whose cache is disabled leaves its original's list at once.
  second->DisableCache();
  EXPECT_EQ(Use(file)->GetSnapShotCacheAt(1), nullptr);
  // Disabling has already taken the snapshot off the list, so the drop finds no cache and answers
  // 15.
  EXPECT_EQ(second->DropOutSnapShot(), 15);

  // In order: the first one's contents stay reachable from the live file.
  EXPECT_EQ(first->DropOutSnapShot(), 0);
  first = UlvSharedPtr<ISnapShotFile>();
  EXPECT_EQ(ReadRange(*file, 10, 3), std::vector<uint8_t>({'g', 'h', 'i'}));

  // The original goes first: its snapshot reads nothing and drops with 10.
  m_context.curBaseSnapShot = 2;
  UlvSharedPtr<ISnapShotFile> third = file->ExecSnapShot();
  ASSERT_TRUE(third);
  // Lets go of the live file while its snapshot is still held, so the calls after this must not
  // reach into the destroyed original.
  file = UlvSharedPtr<ISnapShotFile>();
  EXPECT_EQ(ReadRange(*third, 10, 3).size(), 0u);
  EXPECT_EQ(third->DropOutSnapShot(), 10);
}

// --- Random sequences against a full copy per snapshot -------------------------

// Plays the data space: the snapshot list with its current index, undo, redo
// and the two drops, in the order the data space runs them; every state of
// the file is mirrored by a byte vector.
class Oracle {
 public:
  Oracle(UlvSharedPtr<ISnapShotFile> live, std::vector<uint8_t> bytes)
      : m_live(std::move(live)), m_bytes(std::move(bytes)) {}

  void Write(uint64_t position, const std::vector<uint8_t>& data) {
    m_live->Write(position, data.data(), data.size());
    // Grows the mirror with zeros before copying, because the gap between the old end and a later
    // write reads as zeros.
    if (m_bytes.size() < position + data.size()) m_bytes.resize(position + data.size(), 0);
    std::copy(data.begin(), data.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(position));
  }
  void FillZero(uint64_t position, uint64_t length) {
    m_live->FillZero(position, length);
    if (m_bytes.size() < position + length) m_bytes.resize(position + length, 0);
    std::fill_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(position), length, uint8_t{0});
  }
  void CheckLive(uint64_t position, uint64_t length) const {
    ASSERT_EQ(m_live->GetLength(), m_bytes.size());
    ASSERT_EQ(ReadRange(*m_live, position, length), Slice(m_bytes, position, length));
  }
  // Checks a range of one of the kept snapshots, picked by number.
  void CheckSnapShot(size_t pick, uint64_t position, uint64_t length) const {
    // Dropped slots stay in the list but are empty, so the pick is reduced to the kept ones. With
    // 3 kept, pick 7 chooses the second.
    std::vector<size_t> kept;
    for (size_t i = 0; i < m_slots.size(); ++i) {
      if (m_slots[i]) kept.push_back(i);
    }
    if (!kept.empty()) CheckSlot(*m_slots[kept[pick % kept.size()]], position, length);
  }
  void CheckEverything() const {
    CheckLive(0, m_bytes.size() + 1);
    for (const std::optional<Slot>& slot : m_slots) {
      if (slot) CheckSlot(*slot, 0, slot->bytes.size() + 1);
    }
    ASSERT_EQ(Use(m_live)->GetSnapShotCount(), m_slots.size());
  }

  void SnapShot() {
    // The order matters: the tail that could be redone goes first, then the context gets the new
    // index, then the snapshot is taken under it. With five slots and current 2, slots 4 and 3 are
    // dropped and the new one becomes slot 3.
    CutRedoTail();
    SetCurrent(m_iCurrent + 1);
    UlvSharedPtr<ISnapShotFile> file = m_live->ExecSnapShot();
    ASSERT_TRUE(file);
    m_slots.push_back(Slot{file, m_bytes});
  }
  // The current slot counts as the first step, so Undo(1) returns to it. Dropped slots are passed
  // over, and too large a count ends at the oldest kept one: with slot 0 dropped and current 3,
  // Undo(5) visits 3, 2 and 1 and restores 1.
  void Undo(uint64_t count) {
    if (m_iCurrent < 0 || count == 0 || !m_slots[Current()]) return;
    size_t target = Current();
    uint64_t seen = 0;
    for (size_t i = Current();; --i) {
      if (m_slots[i]) {
        target = i;
        if (++seen == count) break;
      }
      if (i == 0) break;
    }
    SetCurrent(static_cast<int32_t>(target));
    Restore(target);
  }
  void Redo(uint64_t count) {
    if (count == 0 || m_iCurrent < 0 || Current() + 1 >= m_slots.size()) return;
    // Stops at the last slot: with four slots and current 1, a count of 3 becomes 2. Slot 1 is
    // restored first, which throws away the writes made since, and then slot 3.
    count = std::min<uint64_t>(count, m_slots.size() - Current() - 1);
    Restore(Current());
    SetCurrent(static_cast<int32_t>(Current() + count));
    Restore(Current());
  }
  void DropFront(uint64_t count) {
    // Works from the oldest slot on and stops before the current one. The dropped slots therefore
    // form a run at the front, and the slots that Undo and Redo restore are still filled.
    for (size_t i = 0; m_iCurrent >= 0 && i < Current() && count > 0; ++i) {
      if (!m_slots[i]) continue;
      Drop(i);
      --count;
    }
  }
  void DropAll() {
    if (m_iCurrent < 0) return;
    // The tail is cut newest first with the undoing flag set. The remaining slots then go oldest
    // first without it.
    CutRedoTail();
    for (size_t i = 0; i < m_slots.size(); ++i) {
      if (m_slots[i]) Drop(i);
    }
    m_slots.clear();
    SetCurrent(-1);
  }
  ISnapShotFile& Live() { return *m_live; }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  struct Slot {
    UlvSharedPtr<ISnapShotFile> file;
    std::vector<uint8_t> bytes;
  };

  static void CheckSlot(const Slot& slot, uint64_t position, uint64_t length) {
    ASSERT_EQ(slot.file->GetLength(), slot.bytes.size());
    ASSERT_EQ(ReadRange(*slot.file, position, length), Slice(slot.bytes, position, length));
  }
  size_t Current() const { return static_cast<size_t>(m_iCurrent); }
  void SetCurrent(int32_t index) {
    m_iCurrent = index;
    UlvGetDefaultStorageContext().curBaseSnapShot = index;
  }
  void Restore(size_t index) {
    UlvGetDefaultStorageContext().undoing = true;
    // EXPECT and not ASSERT, so that the flag is cleared after a failure too.
    EXPECT_EQ(m_live->ExecUndo(m_slots[index]->file), 0);
    UlvGetDefaultStorageContext().undoing = false;
    m_bytes = m_slots[index]->bytes;
  }
  void Drop(size_t index) {
    EXPECT_EQ(m_slots[index]->file->DropOutSnapShot(), 0) << index;
    m_slots[index].reset();
  }
  void CutRedoTail() {
    if (static_cast<int64_t>(m_slots.size()) == m_iCurrent + 1) return;
    UlvGetDefaultStorageContext().undoing = true;
    while (static_cast<int64_t>(m_slots.size()) > m_iCurrent + 1) {
      if (m_slots.back()) Drop(m_slots.size() - 1);
      m_slots.pop_back();
    }
    UlvGetDefaultStorageContext().undoing = false;
  }

  UlvSharedPtr<ISnapShotFile> m_live;
  std::vector<uint8_t> m_bytes;
  // A dropped snapshot empties its slot without removing it, so the other indexes and the total
  // still match the list inside the file.
  std::vector<std::optional<Slot>> m_slots;
  int32_t m_iCurrent = -1;
};

void RunRandomSequence(Oracle& oracle, uint32_t seed, int steps) {
  std::mt19937 random(seed);
  auto below = [&](uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(random); };
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " step " << step);
    const uint64_t op = below(100);
    // In the first random test the file starts at about 6g, so positions up to 9g and lengths up
    // to 2g + g/2 also produce gaps and writes past the end. The length is at least 1.
    const uint64_t position = below(9 * g);
    const uint64_t length = 1 + below(5 * g / 2);
    // Of 100 draws about 25 write, 5 fill with zeros, 20 check the live file, 10 check a snapshot,
    // 11 take one, 8 undo, 5 redo, 7 drop from the front, 2 drop everything, 4 prefetch and 3 ask
    // for progress.
    if (op < 25) {
      oracle.Write(position, Pattern(length, seed * 1000 + static_cast<uint32_t>(step)));
    } else if (op < 30) {
      oracle.FillZero(position, length);
    } else if (op < 50) {
      oracle.CheckLive(position, length);
    } else if (op < 60) {
      oracle.CheckSnapShot(below(8), position, length);
    } else if (op < 71) {
      oracle.SnapShot();
    } else if (op < 79) {
      oracle.Undo(1 + below(3));
    } else if (op < 84) {
      oracle.Redo(1 + below(3));
    } else if (op < 91) {
      oracle.DropFront(1 + below(2));
    } else if (op < 93) {
      oracle.DropAll();
    } else if (op < 97) {
      oracle.Live().PrepareCache(static_cast<uint32_t>(below(2)));
    } else {
      double cells[100];
      oracle.Live().GetCacheProgress(cells);
    }
    // A failed ASSERT inside Oracle returns only from its own method, so the sequence has to look
    // for failures itself. Further steps on a broken state would only bury the first message.
    if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) return;
    if (step % 25 == 24) {
      oracle.CheckEverything();
      if (::testing::Test::HasFailure()) return;
    }
  }
  oracle.CheckEverything();
}

TEST_F(FileCacheTest, RandomSequencesMatchAFullCopyPerSnapShot) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    // The context outlives a round, so the index and the flag are put back to what a new Oracle
    // starts from.
    m_context.curBaseSnapShot = -1;
    m_context.undoing = false;
    UlvSharedPtr<ISnapShotFile> file = OpenModel(6 * g + 1234, seed);
    {
      Oracle oracle(file, m_model);
      RunRandomSequence(oracle, seed, 400);
      if (HasFailure()) return;
      oracle.DropAll();
      oracle.CheckEverything();
    }
    EXPECT_EQ(OnDisk("model"), m_model);
    EXPECT_FALSE(file->IsModified());
  }
}

// The prefetch of the live file runs on a thread of its own beside the same
// sequences (ThreadSanitizer checks the busy-count protocol here), over each
// kind of medium: a mapped file, a memory image and a delayed file, whose
// undo also replaces what the prefetch reads.
TEST_F(FileCacheTest, PrefetchBesideTheCallingThread) {
  for (uint32_t seed = 21; seed <= 24; ++seed) {
    m_context.curBaseSnapShot = -1;
    UlvSharedPtr<ISnapShotFile> file = OpenModel(24 * g + 99, seed);
    // OpenModel has filled m_model, so the replacement starts from the same bytes and the oracle
    // fits either medium. Seeds 21 and 24 keep the mapped file.
    if (seed == 22) file = UlvMemFile::CreateSnapShotFile(m_model.data(), m_model.size());
    if (seed == 23) file = UlvVirtualNetworkFile::CreateSnapShotFile(Open("model", false), 0, true);
    Oracle oracle(file, m_model);
    std::atomic<bool> stop{false};
    std::atomic<int> steps{0};
    // Taken after the medium has been chosen. The thread holds no reference, so file and oracle
    // must outlive the join.
    ISnapShotFile* live = file.Get();
    std::thread prefetch([&] {
      while (!stop.load()) {
        // Once everything is in, new work appears only after an undo.
        if (!live->PrepareCache(1)) std::this_thread::sleep_for(std::chrono::microseconds(200));
        steps.fetch_add(1);
      }
    });
    // The sequence calls PrepareCache itself at times, so both threads may ask for a prefetch at
    // once.
    RunRandomSequence(oracle, seed, 300);
    // Stop and join come before the early return, because destroying a thread that can still be
    // joined ends the process.
    stop = true;
    prefetch.join();
    EXPECT_GT(steps.load(), 0);
    if (HasFailure()) return;
    oracle.DropAll();
    oracle.CheckEverything();
  }
}

}  // namespace
}  // namespace ulv

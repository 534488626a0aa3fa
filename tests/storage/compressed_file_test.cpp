#include "storage/compressed_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "storage/storage_context.h"
#include "storage/win_file.h"
#include "tests/storage/memory_test_file.h"
#include "tests/storage/win_test_files.h"
#include "tests/support/wrapped_container.h"

namespace ulv {
namespace {

using test::BuildAttached;
using test::BuildCompressed;
using test::CompressedImage;
using test::MakeContainerBytes;
using test::MemoryTestFile;

constexpr uint64_t kBlock = 65536;

// A read-only source over bytes that records the position of every raw read
// and can claim a cache switch of its own.
class SourceFile : public MemoryTestFile {
 public:
  explicit SourceFile(std::vector<uint8_t> image, bool cache = false) : MemoryTestFile(true), m_bCache(cache) {
    bytes = std::move(image);
  }
  uint64_t OnRead(uint64_t position, void* buffer, uint64_t length) override {
    reads.push_back(position);
    return MemoryTestFile::OnRead(position, buffer, length);
  }
  bool IsEnableCache() const override { return m_bCache; }
  void DisableCache() override { m_bCache = false; }

  std::vector<uint64_t> reads;

 private:
  bool m_bCache;
};

struct Source {
  SourceFile* file;
  UlvSharedPtr<IReadableFile> pointer;
};

Source MakeSource(std::vector<uint8_t> image, bool cache = false) {
  auto* file = new SourceFile(std::move(image), cache);
  return {file, UlvSharedPtr<IReadableFile>(file)};
}

// Bytes read through the interface (through the view's cache while it is
// enabled), cut to the count returned.
std::vector<uint8_t> ReadAll(IReadableFile& file, uint64_t position, uint64_t length) {
  std::vector<uint8_t> out(length, 0xCD);
  const uint64_t got = file.Read(position, out.data(), length);
  out.resize(got);
  return out;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, uint64_t position, uint64_t length) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(position),
          bytes.begin() + static_cast<std::ptrdiff_t>(position + length)};
}

// Every test has a work folder of its own, so that the views' caches can
// make their cache files.
using WrappedFileTest = test::WinFileFixture;

// ---- Compressed view: reading ----------------------------------------------

class CompressedReadTest : public test::WinFileFixture, public ::testing::WithParamInterface<uint64_t> {};

// Three blocks whose last one holds r bytes, r from 1 to a full block.
TEST_P(CompressedReadTest, ReadsAcrossBlocksAndAtTheEnd) {
  const uint64_t r = GetParam();
  const std::vector<uint8_t> container = MakeContainerBytes(2 * kBlock + r);
  const CompressedImage image = BuildCompressed(container);
  Source source = MakeSource(image.bytes);
  UlvSharedPtr<IReadableFile> view = UlvCompressedFile::CreateReadableFile(source.pointer);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetLength(), container.size());
  EXPECT_FALSE(view->IsModified());
  auto* compressed = dynamic_cast<UlvCompressedFile*>(view.Get());
  ASSERT_NE(compressed, nullptr);
  EXPECT_EQ(compressed->GetBlockCount(), 3u);
  EXPECT_EQ(compressed->GetLastBlockLength(), r);

  // Through the cache: from 10 bytes before block 2 to the end decodes
  // blocks 1 and 2, nothing else, and a second read decodes nothing.
  source.file->reads.clear();
  const uint64_t from = 2 * kBlock - 10;
  EXPECT_EQ(ReadAll(*view, from, container.size() - from), Slice(container, from, container.size() - from));
  EXPECT_EQ(source.file->reads, (std::vector<uint64_t>{image.blockOffsets[1], image.blockOffsets[2]}));
  source.file->reads.clear();
  EXPECT_EQ(ReadAll(*view, from, container.size() - from), Slice(container, from, container.size() - from));
  EXPECT_TRUE(source.file->reads.empty());
  EXPECT_EQ(ReadAll(*view, 0, container.size()), container);

  // The view's own reads, without the cache: each read decodes what it
  // touches.
  view->DisableCache();
  source.file->reads.clear();
  EXPECT_EQ(ReadAll(*view, 0, container.size()), container);
  EXPECT_EQ(ReadAll(*view, from, container.size() - from), Slice(container, from, container.size() - from));
  EXPECT_EQ(source.file->reads, (std::vector<uint64_t>{image.blockOffsets[0], image.blockOffsets[1],
                                                       image.blockOffsets[2], image.blockOffsets[1],
                                                       image.blockOffsets[2]}));
  EXPECT_EQ(ReadAll(*view, kBlock + 3, 100), Slice(container, kBlock + 3, 100));
  EXPECT_EQ(ReadAll(*view, kBlock, kBlock), Slice(container, kBlock, kBlock));
  EXPECT_EQ(ReadAll(*view, container.size() - 1, 1), Slice(container, container.size() - 1, 1));

  // Past the end: nothing, never a short count.
  uint8_t byte = 0;
  EXPECT_EQ(view->Read(container.size(), &byte, 1), 0u);
  EXPECT_EQ(view->Read(container.size() - 5, &byte, 10), 0u);
  EXPECT_EQ(view->Read(std::numeric_limits<uint64_t>::max(), &byte, 2), 0u);
  EXPECT_EQ(view->Read(0, &byte, 0), 0u);

  // Writes are ignored and never mark the view modified.
  auto* writable = dynamic_cast<IWritableFile*>(view.Get());
  ASSERT_NE(writable, nullptr);
  writable->Write(0, "xx", 2);
  EXPECT_FALSE(view->IsModified());
  EXPECT_EQ(ReadAll(*view, 0, 2), Slice(container, 0, 2));
}

INSTANTIATE_TEST_SUITE_P(LastBlockLengths, CompressedReadTest, ::testing::Values(1u, 1000u, kBlock));

TEST_F(WrappedFileTest, CompressedWorkAreaOffTheStackReadsTheSame) {
  // A stack budget of 100000 gives 9 * 100000 = 900000 <= 0x145000: the
  // scratch buffer serves as the work area.
  UlvGetDefaultStorageContext().stackBudget = 100000;
  const std::vector<uint8_t> container = MakeContainerBytes(kBlock + 77);
  Source source = MakeSource(BuildCompressed(container).bytes);
  UlvSharedPtr<IReadableFile> view = UlvCompressedFile::CreateReadableFile(source.pointer);
  ASSERT_TRUE(view);
  view->DisableCache();
  EXPECT_EQ(ReadAll(*view, 5, container.size() - 5), Slice(container, 5, container.size() - 5));
  EXPECT_EQ(ReadAll(*view, kBlock - 1, 2), Slice(container, kBlock - 1, 2));
}

TEST_F(WrappedFileTest, CompressedFactoriesRefuseEmptyAndModifiedSources) {
  EXPECT_FALSE(UlvCompressedFile::CreateSnapShotFile(UlvSharedPtr<IReadableFile>()));
  EXPECT_FALSE(UlvCompressedFile::CreateReadableFile(UlvSharedPtr<IReadableFile>()));

  auto* file = new MemoryTestFile(false);
  UlvSharedPtr<IReadableFile> writable(file);
  file->bytes = BuildCompressed(MakeContainerBytes(100)).bytes;
  EXPECT_TRUE(UlvCompressedFile::CreateSnapShotFile(writable));
  file->Write(0, "\x01", 1);  // the same marker byte, but now modified
  EXPECT_TRUE(file->IsModified());
  EXPECT_FALSE(UlvCompressedFile::CreateSnapShotFile(writable));
}

TEST_F(WrappedFileTest, CompressedViewBehindEveryInterfaceIsOneObject) {
  Source source = MakeSource(BuildCompressed(MakeContainerBytes(10)).bytes);
  UlvSharedPtr<ISnapShotFile> view = UlvCompressedFile::CreateSnapShotFile(source.pointer);
  ASSERT_TRUE(view);
  EXPECT_EQ(*view.GetCount(), 1);
  EXPECT_TRUE(view->IsEnableCache());
  auto* file = dynamic_cast<UlvFile*>(view.Get());
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->IsReadOnly());
  // The view holds a share of its source.
  EXPECT_EQ(*source.pointer.GetCount(), 2);
}

// ---- Snapshots, undo and the prefetch ---------------------------------------

TEST_F(WrappedFileTest, CompressedSnapShotReadsThroughTheCacheAndUndoes) {
  UlvGetDefaultStorageContext().curBaseSnapShot = 0;
  const std::vector<uint8_t> container = MakeContainerBytes(2 * kBlock + 300);
  Source source = MakeSource(BuildCompressed(container).bytes);
  UlvSharedPtr<ISnapShotFile> view = UlvCompressedFile::CreateSnapShotFile(source.pointer);
  ASSERT_TRUE(view);
  EXPECT_EQ(ReadAll(*view, 0, container.size()), container);

  UlvSharedPtr<ISnapShotFile> snapShot = view->ExecSnapShot();
  ASSERT_TRUE(snapShot);
  auto* copy = dynamic_cast<UlvCompressedFile*>(snapShot.Get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetBlockCount(), 3u);
  EXPECT_EQ(copy->GetLastBlockLength(), 300u);
  EXPECT_EQ(copy->OnGetLength(), container.size());
  // The copy holds no source: its own medium gives nothing.
  uint8_t byte = 0;
  EXPECT_EQ(copy->OnRead(0, &byte, 1), 0u);

  // A change through the live view's cache; the snapshot keeps its moment.
  view->Write(kBlock + 1, "xyz", 3);
  source.file->reads.clear();
  std::vector<uint8_t> changed = container;
  std::memcpy(changed.data() + kBlock + 1, "xyz", 3);
  EXPECT_EQ(ReadAll(*view, 0, container.size()), changed);
  EXPECT_EQ(ReadAll(*snapShot, 0, container.size()), container);
  EXPECT_TRUE(source.file->reads.empty());
  EXPECT_FALSE(view->IsModified());

  // Undo codes: a view of another class, a compressed view that is no
  // snapshot of this one, then the snapshot itself.
  auto* live = dynamic_cast<UlvFile*>(view.Get());
  UlvAttachedFile other;
  EXPECT_EQ(live->Undo(&other), 10);
  UlvCompressedFile stranger;
  EXPECT_EQ(live->Undo(&stranger), 20);
  EXPECT_EQ(view->ExecUndo(snapShot), 0);
  EXPECT_EQ(ReadAll(*view, 0, container.size()), container);
}

TEST_F(WrappedFileTest, AttachedSnapShotTakesTheOffset) {
  UlvGetDefaultStorageContext().curBaseSnapShot = 0;
  const std::vector<uint8_t> container = MakeContainerBytes(1000);
  Source source = MakeSource(BuildAttached(container, kBlock), /*cache=*/true);
  UlvSharedPtr<ISnapShotFile> view = UlvAttachedFile::CreateSnapShotFile(source.pointer);
  ASSERT_TRUE(view);
  EXPECT_EQ(ReadAll(*view, 0, container.size()), container);
  UlvSharedPtr<ISnapShotFile> snapShot = view->ExecSnapShot();
  ASSERT_TRUE(snapShot);
  auto* copy = dynamic_cast<UlvAttachedFile*>(snapShot.Get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetOffset(), kBlock);
  EXPECT_FALSE(copy->IsValidOffset());  // no source of its own
  EXPECT_EQ(ReadAll(*snapShot, 0, container.size()), container);
  view->Write(0, "q", 1);
  EXPECT_EQ(ReadAll(*snapShot, 0, 1), Slice(container, 0, 1));
  EXPECT_EQ(view->ExecUndo(snapShot), 0);
  EXPECT_EQ(ReadAll(*view, 0, 1), Slice(container, 0, 1));
}

// A compressed file on disk under a mapped file, as the storage opens it: the
// prefetch decodes every whole block ahead of use, through the mapped file's
// own prefetch reads.
TEST_F(WrappedFileTest, CompressedPrefetchOverAMappedFile) {
  const std::vector<uint8_t> container = MakeContainerBytes(5 * kBlock + 10);
  MakeFile("model.zulv", BuildCompressed(container).bytes);
  UlvSharedPtr<ISnapShotFile> mapped = UlvWinMappedFile::CreateSnapShotFile(Open("model.zulv", false));
  ASSERT_TRUE(mapped);
  UlvSharedPtr<ISnapShotFile> view =
      UlvCompressedFile::CreateSnapShotFile(UlvSharedPtr<IReadableFile>(mapped.Get(), mapped.GetCount()));
  ASSERT_TRUE(view);
  int steps = 0;
  while (view->PrepareCache(1000) && steps < 100) ++steps;
  double cells[100];
  view->GetCacheProgress(cells);
  EXPECT_EQ(cells[0], 1.0);
  EXPECT_EQ(ReadAll(*view, 0, container.size()), container);
}

// ---- Compressed view: damaged files ----------------------------------------

// One damage applied to a well-formed three-block image.
struct CompressedDamage {
  const char* name;
  std::function<void(CompressedImage&)> damage;
  // true: the factory refuses the file; false: it opens and reading the
  // range [readFrom, readFrom + readLength) returns 0.
  bool refused;
  uint64_t readFrom;
  uint64_t readLength;

  friend void PrintTo(const CompressedDamage& row, std::ostream* os) { *os << row.name; }
};

void SetEntry(CompressedImage& image, uint64_t block, uint64_t offset, uint32_t size) {
  test::StoreLe64(image.bytes.data() + CompressedImage::EntryAt(block), offset);
  test::StoreLe32(image.bytes.data() + CompressedImage::EntryAt(block) + 8, size);
}

// Replaces block's compressed bytes with those of other bytes, appended at
// the end of the image.
void ReplaceBlock(CompressedImage& image, uint64_t block, const std::vector<uint8_t>& content) {
  const CompressedImage other = BuildCompressed(content);
  const uint64_t offset = image.bytes.size();
  image.bytes.insert(image.bytes.end(), other.bytes.begin() + static_cast<std::ptrdiff_t>(other.blockOffsets[0]),
                     other.bytes.end());
  SetEntry(image, block, offset, other.blockSizes[0]);
}

const CompressedDamage kCompressedDamages[] = {
    {"MarkerWrong", [](CompressedImage& i) { i.bytes[5] = 'L'; }, true, 0, 0},
    {"HeaderShort", [](CompressedImage& i) { i.bytes.resize(20); }, true, 0, 0},
    {"CountZero", [](CompressedImage& i) { test::StoreLe64(i.bytes.data() + 8, 0); }, true, 0, 0},
    {"CountZeroLengthZero",
     [](CompressedImage& i) {
       test::StoreLe64(i.bytes.data() + 8, 0);
       test::StoreLe64(i.bytes.data() + 16, 0);
     },
     true, 0, 0},
    {"CountHuge",
     [](CompressedImage& i) {
       test::StoreLe64(i.bytes.data() + 8, uint64_t{1} << 48);
       test::StoreLe64(i.bytes.data() + 16, ~uint64_t{0});
     },
     true, 0, 0},
    {"CountMaximum",
     [](CompressedImage& i) {
       test::StoreLe64(i.bytes.data() + 8, ~uint64_t{0});
       test::StoreLe64(i.bytes.data() + 16, ~uint64_t{0});
     },
     true, 0, 0},
    {"LengthBeyondTheBlocks", [](CompressedImage& i) { test::StoreLe64(i.bytes.data() + 16, 3 * kBlock + 1); },
     true, 0, 0},
    {"LengthShortOfTheBlocks", [](CompressedImage& i) { test::StoreLe64(i.bytes.data() + 16, 2 * kBlock); }, true,
     0, 0},
    {"TableCutShort", [](CompressedImage& i) { i.bytes.resize(CompressedImage::EntryAt(2) + 8); }, true, 0, 0},
    {"BlockOversized", [](CompressedImage& i) { SetEntry(i, 1, i.blockOffsets[1], 66561); }, false, kBlock, 1},
    {"BlockCorrupt",
     [](CompressedImage& i) {
       for (uint64_t k = 2; k < 40; ++k) i.bytes[i.blockOffsets[1] + k] ^= 0x5A;
     },
     false, kBlock - 1, 2},
    {"BlockChecksumWrong", [](CompressedImage& i) { i.bytes[i.blockOffsets[0] + i.blockSizes[0] - 1] ^= 1; },
     false, 0, 1},
    {"BlockTruncated", [](CompressedImage& i) { SetEntry(i, 0, i.blockOffsets[0], i.blockSizes[0] / 2); }, false,
     0, 1},
    {"BlockDecodesShort", [](CompressedImage& i) { ReplaceBlock(i, 0, MakeContainerBytes(kBlock - 1)); }, false,
     10, 10},
    {"LastBlockDecodesLong", [](CompressedImage& i) { ReplaceBlock(i, 2, MakeContainerBytes(1001)); }, false,
     2 * kBlock, 1},
    {"BlockOffsetPastTheEnd", [](CompressedImage& i) { SetEntry(i, 2, i.bytes.size(), i.blockSizes[2]); }, false,
     2 * kBlock + 999, 1},
    {"BlockOffsetAtTheTop",
     [](CompressedImage& i) { SetEntry(i, 2, std::numeric_limits<uint64_t>::max() - 3, i.blockSizes[2]); }, false,
     2 * kBlock, 1},
    {"BlockRunsPastTheEnd", [](CompressedImage& i) { SetEntry(i, 2, i.bytes.size() - 5, i.blockSizes[2]); }, false,
     2 * kBlock, 1},
};

class CompressedDamageTest : public test::WinFileFixture,
                             public ::testing::WithParamInterface<CompressedDamage> {};

// Each damage fails the same through the cache as without it: a block that
// cannot be decoded is never cached as zeros.
TEST_P(CompressedDamageTest, FailsCleanly) {
  const CompressedDamage& row = GetParam();
  const std::vector<uint8_t> container = MakeContainerBytes(2 * kBlock + 1000);
  CompressedImage image = BuildCompressed(container);
  row.damage(image);
  for (const bool cache : {true, false}) {
    SCOPED_TRACE(cache ? "through the cache" : "without the cache");
    Source source = MakeSource(image.bytes);
    UlvSharedPtr<IReadableFile> view = UlvCompressedFile::CreateReadableFile(source.pointer);
    if (row.refused) {
      EXPECT_FALSE(view);
      continue;
    }
    ASSERT_TRUE(view);
    if (!cache) view->DisableCache();
    std::vector<uint8_t> out(row.readLength, 0);
    EXPECT_EQ(view->Read(row.readFrom, out.data(), row.readLength), 0u);
    EXPECT_EQ(view->Read(row.readFrom, out.data(), row.readLength), 0u);
    // A whole-file read touches the damaged block too.
    std::vector<uint8_t> all(container.size());
    EXPECT_EQ(view->Read(0, all.data(), all.size()), 0u);
    // The prefetch passes the block over; reading it still fails.
    if (cache) {
      while (view->PrepareCache(1000)) {
      }
      EXPECT_EQ(view->Read(row.readFrom, out.data(), row.readLength), 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, CompressedDamageTest, ::testing::ValuesIn(kCompressedDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WrappedFileTest, CompressedUndamagedBlocksStayReadable) {
  const std::vector<uint8_t> container = MakeContainerBytes(2 * kBlock + 1000);
  CompressedImage image = BuildCompressed(container);
  SetEntry(image, 1, image.blockOffsets[1], 66561);
  Source source = MakeSource(image.bytes);
  UlvSharedPtr<IReadableFile> view = UlvCompressedFile::CreateReadableFile(source.pointer);
  ASSERT_TRUE(view);
  EXPECT_EQ(ReadAll(*view, 0, kBlock), Slice(container, 0, kBlock));
  EXPECT_EQ(ReadAll(*view, 2 * kBlock, 1000), Slice(container, 2 * kBlock, 1000));
  EXPECT_EQ(ReadAll(*view, kBlock - 10, 10), Slice(container, kBlock - 10, 10));
  // The oversized block is refused before its bytes are read.
  source.file->reads.clear();
  uint8_t byte = 0;
  EXPECT_EQ(view->Read(kBlock, &byte, 1), 0u);
  EXPECT_TRUE(source.file->reads.empty());
}

// ---- Attached view ----------------------------------------------------------

TEST_F(WrappedFileTest, AttachedViewPresentsTheContainerBehindItsOffset) {
  const std::vector<uint8_t> container = MakeContainerBytes(5000);
  const std::vector<uint8_t> holding = BuildAttached(container, 2 * kBlock);
  Source source = MakeSource(holding, /*cache=*/true);
  UlvSharedPtr<ISnapShotFile> view = UlvAttachedFile::CreateSnapShotFile(source.pointer);
  ASSERT_TRUE(view);
  auto* attached = dynamic_cast<UlvAttachedFile*>(view.Get());
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(attached->GetOffset(), 2 * kBlock);
  EXPECT_TRUE(attached->IsValidOffset());
  EXPECT_TRUE(attached->IsReadOnly());

  // The view took over the source's cache switch.
  EXPECT_TRUE(view->IsEnableCache());
  EXPECT_FALSE(source.pointer->IsEnableCache());

  // The container runs to the holding file's end, the trailer included.
  EXPECT_EQ(view->GetLength(), container.size() + 16);
  EXPECT_EQ(ReadAll(*view, 0, container.size()), container);
  EXPECT_EQ(ReadAll(*view, 100, 10), Slice(container, 100, 10));
  EXPECT_EQ(ReadAll(*view, container.size() + 8, 100), Slice(holding, holding.size() - 8, 8));

  // Direct buffers reach the holding file's bytes at the shifted position.
  const auto* direct = static_cast<const uint8_t*>(view->GetDirectBuffer(true, 10, 4));
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(std::memcmp(direct, container.data() + 10, 4), 0);
  view->ReleaseDirectBuffer();
  EXPECT_FALSE(view->IsModified());

  // The source here cannot map: neither can the view.
  EXPECT_FALSE(view->IsEnableFileMapping());
  EXPECT_FALSE(view->PrepareFileMapping(100));
  EXPECT_EQ(view->GetFileMappingSize(), 0u);

  // A write goes into the view's cache, never into the holding file, and
  // does not mark the view modified.
  view->Write(0, "xx", 2);
  EXPECT_FALSE(view->IsModified());
  EXPECT_EQ(ReadAll(*view, 0, 2), (std::vector<uint8_t>{'x', 'x'}));
  EXPECT_EQ(source.file->bytes, holding);
}

TEST_F(WrappedFileTest, AttachedCacheSwitchFollowsTheSource) {
  Source source = MakeSource(BuildAttached(MakeContainerBytes(100), kBlock), /*cache=*/false);
  UlvSharedPtr<IReadableFile> view = UlvAttachedFile::CreateReadableFile(source.pointer);
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->IsEnableCache());
}

struct TrailerCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> patch;
  bool attachedView;   // UlvAttachedFile recognises it
  bool fileProbe;      // UlvFile::IsAttachedUlv on the buffer

  friend void PrintTo(const TrailerCase& row, std::ostream* os) { *os << row.name; }
};

void SetTrailerOffset(std::vector<uint8_t>& holding, uint64_t offset) {
  test::StoreLe64(holding.data() + holding.size() - 16, offset);
}

const TrailerCase kTrailerCases[] = {
    {"Valid", [](std::vector<uint8_t>&) {}, true, true},
    {"Version13", [](std::vector<uint8_t>& h) { h[h.size() - 7] = 0x13; }, true, true},
    {"Version12", [](std::vector<uint8_t>& h) { h[h.size() - 7] = 0x12; }, false, false},
    {"MarkerWrong", [](std::vector<uint8_t>& h) { h[h.size() - 4] = 'l'; }, false, false},
    {"OffsetZero", [](std::vector<uint8_t>& h) { SetTrailerOffset(h, 0); }, false, true},
    {"OffsetUnaligned", [](std::vector<uint8_t>& h) { SetTrailerOffset(h, kBlock + 16); }, false, false},
    {"OffsetPastTheTrailer", [](std::vector<uint8_t>& h) { SetTrailerOffset(h, 4 * kBlock); }, false, false},
    {"OffsetHuge", [](std::vector<uint8_t>& h) { SetTrailerOffset(h, ~uint64_t{0} << 16); }, false, false},
    {"Tiny", [](std::vector<uint8_t>& h) { h.erase(h.begin(), h.end() - 15); }, false, false},
};

class AttachedTrailerTest : public test::WinFileFixture, public ::testing::WithParamInterface<TrailerCase> {};

TEST_P(AttachedTrailerTest, RecognisedOrRefused) {
  const TrailerCase& row = GetParam();
  std::vector<uint8_t> holding = BuildAttached(MakeContainerBytes(3000), kBlock);
  row.patch(holding);
  EXPECT_EQ(UlvFile::IsAttachedUlv(holding.data(), holding.size(), nullptr), row.fileProbe);
  Source source = MakeSource(holding, /*cache=*/true);
  UlvSharedPtr<IReadableFile> view = UlvAttachedFile::CreateReadableFile(source.pointer);
  EXPECT_EQ(static_cast<bool>(view), row.attachedView);
  // A refused source keeps its own cache switch.
  EXPECT_EQ(source.pointer->IsEnableCache(), !row.attachedView);
}

INSTANTIATE_TEST_SUITE_P(Trailers, AttachedTrailerTest, ::testing::ValuesIn(kTrailerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WrappedFileTest, AttachedFactoriesRefuseEmptyAndModifiedSources) {
  EXPECT_FALSE(UlvAttachedFile::CreateSnapShotFile(UlvSharedPtr<IReadableFile>()));
  auto* file = new MemoryTestFile(false);
  UlvSharedPtr<IReadableFile> writable(file);
  file->bytes = BuildAttached(MakeContainerBytes(10), kBlock);
  EXPECT_TRUE(UlvAttachedFile::CreateReadableFile(writable));
  file->Write(0, "\xEE", 1);
  EXPECT_FALSE(UlvAttachedFile::CreateReadableFile(writable));
}

TEST_F(WrappedFileTest, AttachedViewWithoutASourceOrPastItsOffsetReadsNothing) {
  UlvAttachedFile empty;
  EXPECT_FALSE(empty.IsValidOffset());
  EXPECT_EQ(empty.GetLength(), 0u);
  uint8_t byte = 0;
  EXPECT_EQ(empty.Read(0, &byte, 1), 0u);
  EXPECT_EQ(empty.GetDirectBuffer(true, 0, 1), nullptr);
  EXPECT_FALSE(empty.PrepareFileMapping(1));

  // A holding file that shrank below the offset after the view was made.
  auto* file = new MemoryTestFile(true);
  UlvSharedPtr<IReadableFile> source(file);
  file->bytes = BuildAttached(MakeContainerBytes(10), kBlock);
  UlvSharedPtr<IReadableFile> view = UlvAttachedFile::CreateReadableFile(source);
  ASSERT_TRUE(view);
  file->bytes.resize(100);
  EXPECT_FALSE(dynamic_cast<UlvAttachedFile*>(view.Get())->IsValidOffset());
  EXPECT_EQ(view->GetLength(), 0u);
  EXPECT_EQ(view->Read(0, &byte, 1), 0u);
}

// A compressed container attached inside a holding file unwraps in two steps.
TEST_F(WrappedFileTest, CompressedContainerInsideAnAttachedOne) {
  const std::vector<uint8_t> container = MakeContainerBytes(kBlock + 500);
  Source source = MakeSource(BuildAttached(BuildCompressed(container).bytes, kBlock));
  UlvSharedPtr<IReadableFile> attached = UlvAttachedFile::CreateReadableFile(source.pointer);
  ASSERT_TRUE(attached);
  UlvSharedPtr<IReadableFile> compressed = UlvCompressedFile::CreateReadableFile(attached);
  ASSERT_TRUE(compressed);
  EXPECT_EQ(ReadAll(*compressed, 0, container.size()), container);
}

}  // namespace
}  // namespace ulv

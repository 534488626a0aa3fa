/*
 * Exercises the base file class through an in-memory subclass, then the probe that detects a
 * container attached to another file. The first tests drive reads, writes, snapshots and undo from
 * the base class, the interfaces and shared pointers, and compare a live-object counter to catch
 * leaks and early deletes. The probe tests build byte images that end in a 16-byte trailer and
 * feed them in as a buffer or as a file on disk; the two forms treat the output offset differently
 * on failure.
 */
#include "storage/file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/storage/memory_test_file.h"
#include "tests/support/temp_dir.h"

namespace ulv {
namespace {

using test::MemoryTestFile;
using test::OtherTestFile;

// ---- The base class and the interface chain -------------------------------

TEST(UlvFileTest, FrontOperationsRunThroughTheHooks) {
  // UlvHistoryFile keeps UlvFile's read, flush and length hooks; calling the
  // base's non-virtual front reaches the same object state.
  MemoryTestFile file(false);
  UlvFile& base = file;
  const char data[] = "abcd";
  // Writing 4 bytes at offset 2 of an empty file leaves a zero gap at 0 and 1 and makes the length
  // 6. The read from offset 1 asks for 8 bytes but gets the 5 that remain: one gap byte, then
  // abcd.
  base.Write(2, data, 4);
  EXPECT_EQ(base.GetLength(), 6u);
  char back[8] = {};
  EXPECT_EQ(base.Read(1, back, 8), 5u);
  EXPECT_EQ(std::string(back, 5), std::string("\0abcd", 5));
  // Zeroes offsets 5 to 7, so the length grows from 6 to 8. It counts as one raw write, the second
  // after Write.
  base.FillZero(5, 3);
  EXPECT_EQ(base.GetLength(), 8u);
  base.Flush();
  EXPECT_EQ(file.rawWrites, 2);
  EXPECT_EQ(file.rawFlushes, 1);
}

TEST(UlvFileTest, UndoCodesForNullAndForeignSources) {
  MemoryTestFile file(false);
  EXPECT_EQ(file.UlvFile::Undo(nullptr), 10);
  EXPECT_EQ(file.UlvFile::Undo(&file), 0);
  EXPECT_EQ(file.Undo(nullptr), 10);
  EXPECT_EQ(file.ExecUndo(UlvSharedPtr<ISnapShotFile>()), 10);

  // A snapshot of another class is refused by the class check, and the
  // by-value argument is released.
  OtherTestFile other(false);
  // OtherTestFile objects share this live counter, hence 2 here and 3 once the snapshot exists.
  EXPECT_EQ(MemoryTestFile::s_iLive, 2);
  {
    UlvSharedPtr<ISnapShotFile> foreign = file.ExecSnapShot();
    ASSERT_TRUE(foreign);
    EXPECT_EQ(MemoryTestFile::s_iLive, 3);
    EXPECT_EQ(other.Undo(&file), 10);
    EXPECT_EQ(other.ExecUndo(foreign), 10);
    EXPECT_EQ(*foreign.GetCount(), 1);
    // A file of the matching class accepts the same snapshot, so the 10 above came from the class
    // mismatch and not from the snapshot.
    EXPECT_EQ(file.ExecUndo(foreign), 0);
  }
  EXPECT_EQ(MemoryTestFile::s_iLive, 2);
}

TEST(UlvFileTest, SnapShotCopiesTheReadOnlyFlagIntoTheTarget) {
  MemoryTestFile writable(false);
  MemoryTestFile* target = new MemoryTestFile(true);
  // A given target is filled and returned, not replaced, and stays the caller's to delete.
  EXPECT_EQ(writable.UlvFile::SnapShot(target), target);
  EXPECT_FALSE(target->IsReadOnly());
  delete target;

  // A null target is made by CreateInstance (read-only there) and then takes
  // the source's flag.
  UlvFile* made = writable.UlvFile::SnapShot(nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<MemoryTestFile*>(made), nullptr);
  EXPECT_FALSE(made->IsReadOnly());
  delete made;
}

TEST(UlvFileTest, ExecSnapShotOfAFailingSnapShotIsEmpty) {
  MemoryTestFile file(false);
  file.failSnapShot = true;
  UlvSharedPtr<ISnapShotFile> snapShot = file.ExecSnapShot();
  EXPECT_FALSE(snapShot);
  // An empty pointer has no counter at all, so GetCount gives null and not a pointer to 0.
  EXPECT_EQ(snapShot.GetCount(), nullptr);
  EXPECT_EQ(file.GetSnapShotCount(), 0u);
  EXPECT_EQ(MemoryTestFile::s_iLive, 1);
}

TEST(UlvFileTest, OnePointerServesEveryInterfaceOfTheChain) {
  UlvSharedPtr<ISnapShotFile> snapShotFile = MemoryTestFile::Create(false);
  ASSERT_TRUE(snapShotFile);
  {
    // Handing over the existing counter makes these pointers co-owners of the same object. A
    // counter of their own would lead to a double delete.
    UlvSharedPtr<IReadableFile> readable(snapShotFile.Get(), snapShotFile.GetCount());
    UlvSharedPtr<IWritableFile> writable(snapShotFile.Get(), snapShotFile.GetCount());
    EXPECT_EQ(*snapShotFile.GetCount(), 3);
    // Single inheritance: every interface pointer is the ISnapShotFile part.
    EXPECT_EQ(static_cast<void*>(readable.Get()), static_cast<void*>(snapShotFile.Get()));

    writable->Write(0, "xyz", 3);
    char back[3] = {};
    EXPECT_EQ(readable->Read(0, back, 3), 3u);
    EXPECT_EQ(std::memcmp(back, "xyz", 3), 0);
    EXPECT_EQ(readable->GetLength(), 3u);

    // The cache and mapping slots of a plain history file.
    ICacheFile& cache = *readable;
    EXPECT_FALSE(cache.IsEnableCache());
    EXPECT_FALSE(cache.PrepareCache(10));
    EXPECT_FALSE(cache.IsEnableFileMapping());
    EXPECT_FALSE(cache.PrepareFileMapping(100));
    EXPECT_EQ(cache.GetFileMappingSize(), 0u);
    // The 0.5 is a marker: without a cache, GetCacheProgress has to leave the first cell as it
    // was.
    double cells[100] = {0.5};
    cache.GetCacheProgress(cells);
    EXPECT_EQ(cells[0], 0.5);
    EXPECT_TRUE(static_cast<IUlvFile&>(cache).IsModified());

    // Back from an interface to the base class by a checked cast.
    auto* base = dynamic_cast<UlvFile*>(readable.Get());
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetLength(), 3u);
  }
  EXPECT_EQ(*snapShotFile.GetCount(), 1);
  EXPECT_EQ(MemoryTestFile::s_iLive, 1);
  snapShotFile = UlvSharedPtr<ISnapShotFile>();
  EXPECT_EQ(MemoryTestFile::s_iLive, 0);
}

// ---- The attached-container probe ------------------------------------------

constexpr uint64_t kG = 65536;

// A holding image of length bytes whose last 16 bytes are a trailer.
std::vector<uint8_t> HoldingImage(uint64_t length, uint64_t offset, uint8_t version = 0x13) {
  std::vector<uint8_t> image(length, 0xEE);
  // Too short for a trailer, and length - 16 would wrap around in unsigned arithmetic, so only
  // filler is returned.
  if (length < 16) return image;
  uint8_t* trailer = image.data() + (length - 16);
  // Stores the offset lowest byte first: 65536 puts 1 in trailer[2] and 0 in the other seven
  // bytes.
  for (int i = 0; i < 8; ++i) trailer[i] = static_cast<uint8_t>(offset >> (8 * i));
  trailer[8] = 'A';
  trailer[9] = version;
  trailer[10] = 'U';
  trailer[12] = 'L';
  trailer[14] = 'V';
  return image;
}

struct TrailerCase {
  const char* name;
  uint64_t length;
  uint64_t offset;
  uint8_t version;
  int brokenByte;  // trailer index set to '?' (-1: none)
  bool attached;
};

// An attached offset must be a multiple of kG and at most length - 16, where the trailer starts.
// With length kG + 16 the limit is kG, so offset kG passes; one byte less makes the limit kG - 1
// and it fails. The bit 63 row is aligned, so only the range test can refuse it, and a signed
// comparison would take it for negative. Versions 0x13 and 0x14 are the accepted ones.
const TrailerCase kTrailerCases[] = {
    {"too short", 15, 0, 0x13, -1, false},
    {"offset 0", 16, 0, 0x13, -1, true},
    {"offset 0 in a large file", 3 * kG, 0, 0x14, -1, true},
    {"aligned offset", 3 * kG, kG, 0x13, -1, true},
    {"offset at length - 16", kG + 16, kG, 0x13, -1, true},
    {"offset at length - 15", kG + 15, kG, 0x13, -1, false},
    {"offset past the end", kG, 2 * kG, 0x13, -1, false},
    {"unaligned offset", 3 * kG, kG + 4096, 0x13, -1, false},
    {"offset of one byte", 3 * kG, 1, 0x13, -1, false},
    {"offset with bit 63", 3 * kG, (1ull << 63), 0x13, -1, false},
    {"version 0x12", 3 * kG, kG, 0x12, -1, false},
    {"version 0x13", 3 * kG, kG, 0x13, -1, true},
    {"version 0x14", 3 * kG, kG, 0x14, -1, true},
    {"version 0x15", 3 * kG, kG, 0x15, -1, false},
    {"broken A", 3 * kG, kG, 0x13, 8, false},
    {"broken U", 3 * kG, kG, 0x13, 10, false},
    {"broken L", 3 * kG, kG, 0x13, 12, false},
    {"broken V", 3 * kG, kG, 0x13, 14, false},
    {"byte 11 not checked", 3 * kG, kG, 0x13, 11, true},
    {"byte 13 not checked", 3 * kG, kG, 0x13, 13, true},
    {"byte 15 not checked", 3 * kG, kG, 0x13, 15, true},
};

TEST(UlvFileTest, IsAttachedUlvOnABuffer) {
  for (const TrailerCase& c : kTrailerCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = HoldingImage(c.length, c.offset, c.version);
    if (c.brokenByte >= 0) image[c.length - 16 + static_cast<uint64_t>(c.brokenByte)] = '?';
    // A marker value: the buffer form writes the offset only on success and otherwise leaves the
    // caller's value alone.
    uint64_t offset = 12345;
    EXPECT_EQ(UlvFile::IsAttachedUlv(image.data(), image.size(), &offset), c.attached);
    EXPECT_EQ(offset, c.attached ? c.offset : 12345u);
    EXPECT_EQ(UlvFile::IsAttachedUlv(image.data(), image.size(), nullptr), c.attached);
  }
  EXPECT_FALSE(UlvFile::IsAttachedUlv(nullptr, 100, nullptr));
}

class AttachedPathTest : public ::testing::Test {
 protected:
  CString WriteFile(const char* leaf, const std::vector<uint8_t>& bytes) {
    // The string is built from iterators, so zero bytes in the image are kept and do not end the
    // content early.
    const std::string path = m_folder.File(leaf);
    EXPECT_TRUE(test::WriteTextFile(path, std::string(bytes.begin(), bytes.end())));
    return CString(path);
  }

  test::TempDir m_folder;
};

TEST_F(AttachedPathTest, ReadsTheTrailerAgainstTheWholeFile) {
  uint64_t offset = 7;
  // The file has 131372 bytes, so its trailer starts at 131356 and offset 65536 lies well before
  // it.
  EXPECT_TRUE(UlvFile::IsAttachedUlv(WriteFile("holder.doc", HoldingImage(2 * kG + 300, kG, 0x14)), &offset));
  EXPECT_EQ(offset, kG);
  EXPECT_TRUE(UlvFile::IsAttachedUlv(WriteFile("at-zero.doc", HoldingImage(100, 0)), nullptr));

  std::vector<uint8_t> broken = HoldingImage(2 * kG, kG);
  // Index size - 2 is trailer byte 14, which held the V.
  broken[broken.size() - 2] = 'W';
  offset = 7;
  EXPECT_FALSE(UlvFile::IsAttachedUlv(WriteFile("broken.doc", broken), &offset));
  // Unlike the buffer form, the path form resets the offset to 0 on failure; the 7 set beforehand
  // makes that visible.
  EXPECT_EQ(offset, 0u);
  EXPECT_FALSE(UlvFile::IsAttachedUlv(WriteFile("short.doc", std::vector<uint8_t>(15, 'A')), nullptr));
  EXPECT_FALSE(UlvFile::IsAttachedUlv(WriteFile("empty.doc", {}), nullptr));
}

TEST_F(AttachedPathTest, MissingOrEmptyPathIsFalseWithOffsetZero) {
  uint64_t offset = 7;
  EXPECT_FALSE(UlvFile::IsAttachedUlv(CString(m_folder.File("missing.doc")), &offset));
  EXPECT_EQ(offset, 0u);
  offset = 7;
  EXPECT_FALSE(UlvFile::IsAttachedUlv(CString(), &offset));
  EXPECT_EQ(offset, 0u);
  EXPECT_FALSE(UlvFile::IsAttachedUlv(CString(m_folder.path()), nullptr));  // a folder
}

}  // namespace
}  // namespace ulv

/*
 * Checks two in-memory files through their public interfaces: one that wraps a caller's fixed
 * image, and one that owns bytes it can grow. The image must never change, so writes either vanish
 * or go to a cache, while the growing file takes writes, fills, mappings and direct buffers in its
 * own storage. Both are put through the same cycle of snapshot, later write and undo, and the
 * numeric undo codes are checked for targets that do not belong. ReadAll gives the tests a whole
 * file as a string to compare.
 */
#include "storage/mem_file.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/folders.h"
#include "storage/storage_context.h"
#include "tests/storage/memory_test_file.h"
#include "tests/support/temp_dir.h"

namespace ulv {
namespace {

std::string ReadAll(IReadableFile& file) {
  // The '?' filler makes bytes that a short read left untouched stand out in the caller's
  // comparison.
  std::string s(file.GetLength(), '?');
  EXPECT_EQ(file.Read(0, s.data(), s.size()), s.size());
  return s;
}

TEST(UlvMemFileTest, ReadsAreClampedToTheImage) {
  std::vector<uint8_t> image(200);
  // Each byte equals its own index, since 200 values fit in a byte, so the first byte read tells
  // which position it came from.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
  UlvSharedPtr<IReadableFile> file = UlvMemFile::CreateReadableFile(image.data(), image.size());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetLength(), 200u);
  EXPECT_FALSE(file->IsEnableCache());
  struct Case {
    uint64_t position;
    uint64_t expected;
  } cases[] = {{0, 100}, {100, 100}, {190, 10}, {200, 0}, {UINT64_MAX, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    uint8_t buf[100] = {};
    // Position 190 leaves 200 - 190 = 10 bytes. UINT64_MAX guards the bounds check itself: adding
    // the 100 requested bytes would wrap to 99, which looks like a place inside the image.
    EXPECT_EQ(file->Read(c.position, buf, sizeof buf), c.expected);
    if (c.expected) {
      EXPECT_EQ(buf[0], static_cast<uint8_t>(c.position));
    }
  }
  // Without a cache the image is read-only and writes are dropped.
  dynamic_cast<IWritableFile*>(file.Get())->Write(0, "x", 1);
  EXPECT_EQ(image[0], 0);

  // A null image is refused only when it claims a length; null with length 0 is a valid empty
  // file.
  EXPECT_FALSE(UlvMemFile::CreateReadableFile(nullptr, 10));
  EXPECT_FALSE(UlvMemFile::CreateSnapShotFile(nullptr, 10));
  UlvSharedPtr<IReadableFile> empty = UlvMemFile::CreateReadableFile(nullptr, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetLength(), 0u);
}

// A cached image: writes land in the cache (in a temporary work folder),
// snapshots keep their moment, undo returns to it; the image never changes.
TEST(UlvMemFileTest, CacheTakesWritesSnapshotsAndUndo) {
  // Declared first so that it is destroyed last, after the files whose cache lives in the folder.
  test::TempDir dir;
  ASSERT_TRUE(UlvSetWork(CString(dir.File("work"))));
  UlvGetDefaultStorageContext().curBaseSnapShot = 0;
  std::string image(100, 'i');
  UlvSharedPtr<ISnapShotFile> file = UlvMemFile::CreateSnapShotFile(image.data(), image.size());
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->IsEnableCache());

  file->Write(5, "AA", 2);
  EXPECT_EQ(image, std::string(100, 'i'));
  // Writes held in the cache do not set the modified flag, unlike writes to the growing file
  // below.
  EXPECT_FALSE(file->IsModified());
  EXPECT_EQ(ReadAll(*file), "iiiiiAA" + std::string(93, 'i'));

  UlvSharedPtr<ISnapShotFile> snap = file->ExecSnapShot();
  ASSERT_TRUE(snap);
  // Overwrites the same two bytes, so the file and its snapshot must now give different answers
  // for one position.
  file->Write(5, "BB", 2);
  char buf[2];
  ASSERT_EQ(file->Read(5, buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "BB");
  ASSERT_EQ(snap->Read(5, buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "AA");

  EXPECT_EQ(file->ExecUndo(snap), 0);
  ASSERT_EQ(file->Read(5, buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "AA");
  EXPECT_EQ(image, std::string(100, 'i'));
}

TEST(UlvMemFileTest, UndoCodes) {
  std::string image = "abc";
  UlvMemFile file(image.data(), image.size(), false);
  test::MemoryTestFile foreign(false);
  EXPECT_EQ(file.Undo(nullptr), 10);
  EXPECT_EQ(file.Undo(&foreign), 10);
  UlvMemFile other(image.data(), 1, false);
  EXPECT_EQ(file.Undo(&other), 20);  // the cache-use file refuses
  // Without its cache no snapshot can be made; the target is consumed.
  EXPECT_EQ(file.SnapShot(nullptr), nullptr);
  // The refused attempt must not be counted.
  EXPECT_EQ(file.GetSnapShotCount(), 0u);
}

TEST(UlvWritableMemFileTest, WritesAndFillsGrowWithZeros) {
  UlvSharedPtr<ISnapShotFile> file = UlvWritableMemFile::CreateSnapShotFile();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetLength(), 0u);
  EXPECT_FALSE(file->IsModified());

  // Starts past the end of an empty file: bytes 0 to 9 become zeros and the length is 10 + 4 = 14.
  file->Write(10, "abcd", 4);
  EXPECT_EQ(file->GetLength(), 14u);
  EXPECT_EQ(ReadAll(*file), std::string(10, '\0') + "abcd");
  EXPECT_TRUE(file->IsModified());

  file->Write(0, nullptr, 5);  // nothing
  file->Write(20, "x", 0);     // nothing
  file->FillZero(30, 0);       // nothing
  EXPECT_EQ(file->GetLength(), 14u);
  // Clears "cd" at 12 and 13, then adds six zero bytes, as 12 + 8 = 20.
  file->FillZero(12, 8);  // zeroes inside and lengthens
  EXPECT_EQ(ReadAll(*file), std::string(10, '\0') + "ab" + std::string(8, '\0'));

  // Reads are clamped to the end.
  char buf[8];
  EXPECT_EQ(file->Read(18, buf, 8), 2u);
  EXPECT_EQ(file->Read(20, buf, 8), 0u);
  EXPECT_EQ(file->Read(1000, buf, 8), 0u);
}

TEST(UlvWritableMemFileTest, GrowthThatOverflowsOrCannotHappenIsDropped) {
  UlvWritableMemFile file;
  file.Write(0, "ab", 2);
  // The end wraps round to 2, exactly the current length, so a check on the sum alone would accept
  // this write. The fill below wraps to 1 and the buffer request to 4.
  file.Write(UINT64_MAX - 1, "abcd", 4);
  file.FillZero(UINT64_MAX, 2);
  EXPECT_EQ(file.GetDirectBuffer(false, UINT64_MAX - 3, 8), nullptr);
  // Nothing wraps here; the size simply cannot be allocated, and the old bytes must survive the
  // failure.
  EXPECT_FALSE(file.PrepareFileMapping(UINT64_MAX));
  EXPECT_EQ(file.GetLength(), 2u);
  EXPECT_EQ(ReadAll(file), "ab");
}

TEST(UlvWritableMemFileTest, MappingAndDirectBuffersAreTheBytes) {
  UlvWritableMemFile file;
  EXPECT_TRUE(file.IsEnableFileMapping());
  EXPECT_TRUE(file.PrepareFileMapping(100));
  EXPECT_EQ(file.GetLength(), 100u);
  EXPECT_EQ(file.GetFileMappingSize(), 100u);
  EXPECT_TRUE(file.PrepareFileMapping(50));  // never shrinks
  EXPECT_EQ(file.GetLength(), 100u);
  EXPECT_FALSE(file.IsModified());  // a mapping is not a write

  // Inside the bytes: the length stays; a read-only buffer leaves the flag.
  auto* inside = static_cast<uint8_t*>(file.GetDirectBuffer(true, 10, 20));
  ASSERT_NE(inside, nullptr);
  file.ReleaseDirectBuffer();
  EXPECT_EQ(file.GetLength(), 100u);
  EXPECT_FALSE(file.IsModified());

  // Across the end: lengthened to 110, written in place.
  auto* across = static_cast<uint8_t*>(file.GetDirectBuffer(false, 90, 20));
  ASSERT_NE(across, nullptr);
  // Offset 15 in the buffer is file position 90 + 15 = 105, inside the part that was just added.
  std::memcpy(across + 15, "zz", 2);
  file.ReleaseDirectBuffer();
  EXPECT_EQ(file.GetLength(), 110u);
  EXPECT_TRUE(file.IsModified());
  char buf[2];
  ASSERT_EQ(file.Read(105, buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "zz");

  UlvWritableMemFile empty;
  EXPECT_EQ(empty.GetDirectBuffer(true, 0, 0), nullptr);
}

TEST(UlvWritableMemFileTest, SnapShotKeepsItsBytesAndUndoBringsThemBack) {
  UlvSharedPtr<ISnapShotFile> file = UlvWritableMemFile::CreateSnapShotFile();
  file->Write(0, "before", 6);
  UlvSharedPtr<ISnapShotFile> snap = file->ExecSnapShot();
  ASSERT_TRUE(snap);
  EXPECT_TRUE(snap->IsModified());

  // Longer than the saved bytes, so undo has to bring the length back from 8 to 6 as well as the
  // content.
  file->Write(0, "AFTER!!!", 8);
  EXPECT_EQ(ReadAll(*file), "AFTER!!!");
  EXPECT_EQ(ReadAll(*snap), "before");

  EXPECT_EQ(file->ExecUndo(snap), 0);
  EXPECT_EQ(ReadAll(*file), "before");
  EXPECT_EQ(file->GetLength(), 6u);
  // The flag comes from the snapshot, which was taken after a write.
  EXPECT_TRUE(file->IsModified());

  // A snapshot of a snapshot is refused.
  EXPECT_FALSE(snap->ExecSnapShot());
}

TEST(UlvWritableMemFileTest, UndoCodes) {
  UlvWritableMemFile file;
  UlvWritableMemFile other;
  test::MemoryTestFile foreign(false);
  EXPECT_EQ(file.Undo(nullptr), 10);
  EXPECT_EQ(file.Undo(&foreign), 10);
  EXPECT_EQ(file.Undo(&other), 20);  // never snapshotted
  EXPECT_EQ(file.ExecUndo(UlvSharedPtr<ISnapShotFile>()), 10);

  // A target of another class is consumed and refused.
  EXPECT_EQ(file.SnapShot(new test::MemoryTestFile(false)), nullptr);

  // An unmodified snapshot clears the flag again on undo.
  UlvFile* snap = file.SnapShot(nullptr);
  ASSERT_NE(snap, nullptr);
  file.Write(0, "x", 1);
  EXPECT_TRUE(file.IsModified());
  EXPECT_EQ(file.Undo(snap), 0);
  EXPECT_FALSE(file.IsModified());
  EXPECT_EQ(file.GetLength(), 0u);
  delete snap;
  EXPECT_EQ(UlvWritableMemFile::s_iAssumedMaxSize, 100000);
}

}  // namespace
}  // namespace ulv

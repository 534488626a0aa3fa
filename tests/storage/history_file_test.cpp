/*
 * Tests how a history file tracks modification, takes and restores snapshots, and removes them
 * from the original's list. An original lists its snapshots without owning them: shared pointers
 * decide their lifetime, and either side may die first. Drops normally go from the front in the
 * order taken, while the undoing flag in the default storage context switches to removal that also
 * works from the back. That context is state shared by the tests, so the current index and the
 * flag have to be set before a drop.
 */
#include "storage/history_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/storage_context.h"
#include "tests/storage/memory_test_file.h"

namespace ulv {
namespace {

using test::MemoryTestFile;

// ---- Modified flag and read-only rules -------------------------------------

TEST(UlvHistoryFileTest, WritesToAReadOnlyFileAreRefused) {
  struct Case {
    const char* name;
    bool readOnly;
    int rawWrites;
    bool modified;
  };
  for (const Case& c : {Case{"read-only", true, 0, false}, Case{"writable", false, 2, true}}) {
    SCOPED_TRACE(c.name);
    MemoryTestFile file(c.readOnly);
    IWritableFile& writable = file;
    writable.Write(0, "abcd", 4);
    // Starts beyond the 4 bytes written, so the writable file ends at 10 + 5 = 15 bytes, while the
    // read-only one stays empty.
    writable.FillZero(10, 5);
    writable.Flush();
    EXPECT_EQ(file.rawWrites, c.rawWrites);
    EXPECT_EQ(file.bytes.size(), c.readOnly ? 0u : 15u);
    EXPECT_EQ(file.IsModified(), c.modified);
    EXPECT_EQ(file.rawFlushes, 1);  // flushing is not a write
  }
}

TEST(UlvHistoryFileTest, OnlyAGrantedWritableDirectBufferMarksTheFile) {
  MemoryTestFile file(false);
  // Passing true asks for a read-only buffer, which must not mark the file. This case and the
  // refused one come first, because the flag stays set once a writable buffer is granted.
  ASSERT_NE(file.GetDirectBuffer(true, 0, 8), nullptr);
  file.ReleaseDirectBuffer();
  EXPECT_FALSE(file.IsModified());

  file.directBuffers = false;
  EXPECT_EQ(file.GetDirectBuffer(false, 0, 8), nullptr);
  EXPECT_FALSE(file.IsModified());

  file.directBuffers = true;
  ASSERT_NE(file.GetDirectBuffer(false, 0, 8), nullptr);
  file.ReleaseDirectBuffer();
  EXPECT_TRUE(file.IsModified());
}

TEST(UlvHistoryFileTest, SnapShotAndUndoCarryTheModifiedFlag) {
  MemoryTestFile file(false);
  EXPECT_EQ(file.UlvHistoryFile::Undo(&file), 50);  // never snapshotted
  EXPECT_EQ(file.Undo(&file), 20);                  // the subclass maps it

  UlvSharedPtr<ISnapShotFile> clean = file.ExecSnapShot();
  ASSERT_TRUE(clean);
  file.Write(0, "ab", 2);
  // Taken second, so its index in the original is 1. Each snapshot keeps the modified flag of the
  // moment it was taken, whatever happens to the file later.
  UlvSharedPtr<ISnapShotFile> dirty = file.ExecSnapShot();
  ASSERT_TRUE(dirty);
  EXPECT_FALSE(clean->IsModified());
  EXPECT_TRUE(dirty->IsModified());

  auto* snapShot = dynamic_cast<MemoryTestFile*>(dirty.Get());
  ASSERT_NE(snapShot, nullptr);
  EXPECT_TRUE(snapShot->IsSnapShotFile());
  EXPECT_FALSE(snapShot->IsReadOnly());
  EXPECT_EQ(snapShot->GetOriginalFile(), &file);
  EXPECT_EQ(snapShot->GetIndexInOriginal(), 1);
  EXPECT_FALSE(file.IsSnapShotFile());
  // A file that is not a snapshot reports itself as its original, so callers need no null check.
  EXPECT_EQ(file.GetOriginalFile(), &file);
  EXPECT_EQ(file.GetSnapShotCount(), 2u);

  file.Write(0, "cd", 2);
  // Undo restores content and flag together, and can go back to the older snapshot and then
  // forward to the newer one. The cd written last was never captured and is lost.
  EXPECT_EQ(file.ExecUndo(clean), 0);
  EXPECT_FALSE(file.IsModified());
  EXPECT_TRUE(file.bytes.empty());
  EXPECT_EQ(file.ExecUndo(dirty), 0);
  EXPECT_TRUE(file.IsModified());
  EXPECT_EQ(file.bytes, (std::vector<uint8_t>{'a', 'b'}));
}

TEST(UlvHistoryFileTest, ASnapShotTakesNoSnapShotsOfItsOwn) {
  MemoryTestFile file(false);
  UlvSharedPtr<ISnapShotFile> snapShot = file.ExecSnapShot();
  ASSERT_TRUE(snapShot);
  EXPECT_EQ(MemoryTestFile::s_iLive, 2);
  EXPECT_FALSE(snapShot->ExecSnapShot());
  EXPECT_EQ(MemoryTestFile::s_iLive, 2);  // the refused target was deleted
  EXPECT_EQ(file.GetSnapShotCount(), 1u);
}

// ---- Dropping snapshots -----------------------------------------------------

enum class Op { Drop, Release };

// One action on a snapshot: Drop calls DropOutSnapShot and compares the code, Release only lets go
// of the shared pointer, so its code is not looked at.
struct Step {
  Op op;
  int snapShot;      // index of the snapshot, in the order taken
  bool undoing;      // the data space's undoing flag during the drop
  int32_t code;      // expected result of a drop
};

struct DropCase {
  const char* name;
  int snapShots;             // taken before the steps
  int32_t currentIndex;      // the data space's current snapshot index
  std::vector<Step> steps;
  // Dropped entries stay as empty slots until the list is emptied or its end is cut, so positions
  // still match the order taken.
  std::vector<int> list;     // the original's list afterwards (-1: empty entry)
  uint64_t dropIndex;        // the original's drop index afterwards
};

Step Drop(int k, int32_t code) { return {Op::Drop, k, false, code}; }
Step DropUndoing(int k, int32_t code) { return {Op::Drop, k, true, code}; }
Step Release(int k) { return {Op::Release, k, false, 0}; }

// A front drop must hit the entry at the drop index: an empty entry there gives 40, another
// snapshot 50, an empty list 30. Success clears the entry and advances the index; once it exceeds
// the current index, the list is emptied and the index returns to 0. With current index 2, three
// drops move it to 1, 2 and 3, and 3 > 2 empties the list. An undoing drop removes the last entry,
// clears an earlier one in place without moving the index, and gives 20 for a snapshot not listed.
const std::vector<DropCase>& DropCases() {
  static const std::vector<DropCase> cases = {
      {"front drops up to the current index empty the list", 3, 2,
       {Drop(0, 0), Drop(1, 0), Drop(2, 0)}, {}, 0},
      {"the first front drop clears entry 0", 3, 2, {Drop(0, 0)}, {-1, 1, 2}, 1},
      {"second before first is refused and changes nothing", 3, 2,
       {Drop(1, 50), Drop(0, 0), Drop(2, 50), Drop(1, 0)}, {-1, -1, 2}, 2},
      {"dropping one snapshot twice", 2, 1, {Drop(0, 0), Drop(0, 50)}, {-1, 1}, 1},
      {"an entry emptied by deletion blocks the front", 2, 1, {Release(0), Drop(1, 40)}, {-1, 1}, 0},
      {"the list empties once the drop index passes the current index", 3, 0,
       {Drop(0, 0), Drop(1, 30), Drop(2, 30)}, {}, 0},
      {"no current snapshot: the list is never emptied", 2, -1, {Drop(0, 0), Drop(1, 0)}, {-1, -1}, 2},
      {"undoing drops from the back", 3, 2, {DropUndoing(2, 0), DropUndoing(1, 0)}, {0}, 0},
      {"undoing with an empty list", 1, 0, {DropUndoing(0, 0), DropUndoing(0, 20)}, {}, 0},
      {"undoing drop of an entry not last clears it in place", 3, 2, {DropUndoing(0, 0)}, {-1, 1, 2}, 0},
      {"undoing drop of an unlisted snapshot", 2, 1, {Drop(0, 0), DropUndoing(0, 20)}, {-1, 1}, 1},
      {"cut the redo tail, then drop all", 3, 0,
       {DropUndoing(2, 0), DropUndoing(1, 0), Drop(0, 0)}, {}, 0},
      {"partial front drops, then a redo tail, then the rest", 4, 2,
       {Drop(0, 0), DropUndoing(3, 0), Drop(1, 0), Drop(2, 0)}, {}, 0},
      {"a snapshot deleted after its drop leaves the list as it was", 2, 1,
       {Drop(0, 0), Release(0), Drop(1, 0)}, {}, 0},
  };
  return cases;
}

TEST(UlvHistoryFileTest, DropSequences) {
  UlvStorageContextValues& context = UlvGetDefaultStorageContext();
  for (const DropCase& c : DropCases()) {
    SCOPED_TRACE(c.name);
    context.curBaseSnapShot = c.currentIndex;
    MemoryTestFile original(true);
    std::vector<UlvSharedPtr<ISnapShotFile>> snapShots;
    // Plain pointers used only to recognise list entries by address, so they do not keep a
    // released snapshot alive.
    std::vector<UlvHistoryFile*> objects;
    for (int k = 0; k < c.snapShots; ++k) {
      snapShots.push_back(original.ExecSnapShot());
      objects.push_back(dynamic_cast<UlvHistoryFile*>(snapShots.back().Get()));
      ASSERT_NE(objects.back(), nullptr);
    }
    for (const Step& step : c.steps) {
      if (step.op == Op::Release) {
        snapShots[step.snapShot] = UlvSharedPtr<ISnapShotFile>();
        continue;
      }
      context.undoing = step.undoing;
      EXPECT_EQ(snapShots[step.snapShot]->DropOutSnapShot(), step.code) << "dropping " << step.snapShot;
    }
    // Reset so that the flag of the last step does not carry over into the next row.
    context.undoing = false;

    // Translates the list into snapshot numbers. After dropping the first of three it reads -1, 1,
    // 2.
    std::vector<int> list;
    for (size_t i = 0; i < original.GetSnapShotCount(); ++i) {
      UlvHistoryFile* entry = original.GetSnapShotAt(i);
      int index = -1;
      for (size_t k = 0; k < objects.size(); ++k) {
        if (objects[k] == entry) index = static_cast<int>(k);
      }
      list.push_back(entry ? index : -1);
    }
    EXPECT_EQ(list, c.list);
    EXPECT_EQ(original.GetDropIndex(), c.dropIndex);
    // Frees the remaining snapshots first, so the live count of 1 stands for the original alone.
    snapShots.clear();
    EXPECT_EQ(MemoryTestFile::s_iLive, 1);
  }
}

TEST(UlvHistoryFileTest, DroppingAnOriginalFileIsRefused) {
  MemoryTestFile file(false);
  EXPECT_EQ(file.DropOutSnapShot(), 10);
  UlvGetDefaultStorageContext().undoing = true;
  // The refusal does not depend on the undoing flag.
  EXPECT_EQ(file.DropOutSnapShot(), 10);
}

// ---- Ownership ---------------------------------------------------------------

TEST(UlvHistoryFileTest, ASnapShotOutlivingItsOriginalIsOrphaned) {
  UlvSharedPtr<ISnapShotFile> listed;
  UlvSharedPtr<ISnapShotFile> dropped;
  {
    MemoryTestFile original(false);
    original.Write(0, "ab", 2);
    // With current index 5, one drop moves the drop index only to 1, so the list is not emptied
    // and the second snapshot stays listed.
    UlvGetDefaultStorageContext().curBaseSnapShot = 5;
    // Taken first, because only the front entry can be dropped outside undoing.
    dropped = original.ExecSnapShot();
    listed = original.ExecSnapShot();
    ASSERT_EQ(dropped->DropOutSnapShot(), 0);  // dropped, still alive
  }
  for (UlvSharedPtr<ISnapShotFile>* pointer : {&listed, &dropped}) {
    auto* orphan = dynamic_cast<MemoryTestFile*>(pointer->Get());
    ASSERT_NE(orphan, nullptr);
    // Dropping removes a snapshot from the list but does not cut its tie to the original: both are
    // told of its destruction, exactly once.
    EXPECT_EQ(orphan->originalDestroyedCalls, 1);
    EXPECT_TRUE(orphan->IsSnapShotFile());
    // With the original gone, the snapshot points to itself and has index -1, so no dangling
    // pointer remains. A drop is then refused with 10, as for an original, and the content
    // survives.
    EXPECT_EQ(orphan->GetOriginalFile(), orphan);
    EXPECT_EQ(orphan->GetIndexInOriginal(), -1);
    EXPECT_EQ(orphan->DropOutSnapShot(), 10);
    EXPECT_EQ(orphan->bytes, (std::vector<uint8_t>{'a', 'b'}));
  }
  EXPECT_EQ(MemoryTestFile::s_iLive, 2);
  listed = UlvSharedPtr<ISnapShotFile>();
  dropped = UlvSharedPtr<ISnapShotFile>();
  EXPECT_EQ(MemoryTestFile::s_iLive, 0);
}

TEST(UlvHistoryFileTest, TheOriginalNeverDeletesItsSnapShots) {
  // Each snapshot is deleted exactly once, by its pointer, whichever dies
  // first; deleting a listed snapshot clears its entry by identity.
  auto original = std::make_unique<MemoryTestFile>(false);
  UlvSharedPtr<ISnapShotFile> first = original->ExecSnapShot();
  UlvSharedPtr<ISnapShotFile> second = original->ExecSnapShot();
  first = UlvSharedPtr<ISnapShotFile>();
  EXPECT_EQ(MemoryTestFile::s_iLive, 2);
  // The deleted snapshot leaves an empty slot and the list keeps its size, so the second one is
  // still found at index 1.
  ASSERT_EQ(original->GetSnapShotCount(), 2u);
  EXPECT_EQ(original->GetSnapShotAt(0), nullptr);
  EXPECT_EQ(original->GetSnapShotAt(1), dynamic_cast<UlvHistoryFile*>(second.Get()));
  original.reset();
  EXPECT_EQ(MemoryTestFile::s_iLive, 1);
  second = UlvSharedPtr<ISnapShotFile>();
  EXPECT_EQ(MemoryTestFile::s_iLive, 0);
}

}  // namespace
}  // namespace ulv

// Time-sliced saving, snapshots and undo of the snapshot-capable container.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "storage/fast_file_container.h"
#include "storage/win_file.h"
#include "tests/storage/container_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace ulv::test {
namespace {

using SnapContainer = UlvFastFileContainerForSnapShot;

// Bytes that one save call past its deadline copies, ten times the 65536 data bytes of a fixture
// record. The size checks below count in this unit, so it has to equal the step the save itself
// uses.
constexpr uint64_t kChunk = 655360;

class ContainerSaveTest : public ContainerTest {
 protected:
  // A container of 40 records of 64 KB (about four chunks) with every
  // fourth one freed, opened from its image.
  void SetUp() override {
    // The base class is set up first because this override replaces its SetUp.
    ContainerTest::SetUp();
    image = BuildImage([](UlvFastFileContainer& c) {
      std::vector<uint64_t> at;
      for (int i = 0; i < 40; ++i) at.push_back(Add(c, 65536, static_cast<uint8_t>(i)));
      // Frees records 0, 4, up to 36. Used records lie between them, so they stay ten separate
      // free records instead of merging, and the last record stays used, so the end does not move
      // back.
      for (int i = 0; i < 40; i += 4) c.RemoveFile(at[i]);
    });
    base = MakeMemFile(image);
  }

  // What a save must produce: the base file as ending the container leaves
  // it, up to the end of the node table.
  std::vector<uint8_t> EndedImage(SnapContainer* c) {
    // Takes ownership of c, which must come from new and is gone afterwards. Both lengths are read
    // first because they can't be asked for once it is deleted.
    const uint64_t end = Peer::End(*c);
    const uint64_t table = c->GetUnusedRecordFile()->GetLength();
    // Ending the container is what writes its header and node table into base, so the bytes are
    // taken only after this.
    delete c;
    std::vector<uint8_t> bytes = base.Bytes();
    // Cuts off whatever the base file holds behind the node table, which a saved copy does not
    // contain.
    bytes.resize(end + table);
    return bytes;
  }

  std::vector<uint8_t> image;
  // Holds the file alongside the container, so its bytes can still be read after the container has
  // been deleted.
  MemFile base;
  TempDir dir;
};

TEST_F(ContainerSaveTest, ChunksUnderAPastDeadlineGiveWhatOneCallWithoutDeadlineGives) {
  // The clock stands at 100000, so the deadline 50000 used below has passed before each call
  // starts. A deadline of 0 means none.
  plat::UseFakeClock(true, 100000);
  auto* c = new SnapContainer(base.shared, nullptr);
  ASSERT_EQ(c->IsFailedToInitialize(), 0u);
  // Changes the container in memory before saving, so a plain copy of the image it was opened from
  // would not match.
  Add(*c, 5000, 77);
  const std::string whole = dir.File("whole.ulv");
  const std::string sliced = dir.File("sliced.ulv");

  EXPECT_EQ(c->Save(CString(whole), 0), 0);
  EXPECT_TRUE(c->IsSaveDone(CString(whole)));
  EXPECT_EQ(c->Save(CString(whole), 0), 0) << "a finished save does nothing";

  // Every call past its deadline copies one chunk; one more call finishes.
  const uint64_t chunks = (Peer::End(*c) + kChunk - 1) / kChunk;
  int calls = 0;
  // Save returns 0 for an unfinished copy too, so IsSaveDone decides when to stop. The limit of
  // 100 calls keeps a save that makes no progress from looping forever.
  while (!c->IsSaveDone(CString(sliced)) && calls < 100) {
    ASSERT_EQ(c->Save(CString(sliced), 50000), 0);
    ++calls;
    if (!c->IsSaveDone(CString(sliced))) {
      // The last chunk is cut at the end of the records: after five calls the size is that end and
      // not 5 * 655360 = 3276800. The node table is not in the file yet.
      EXPECT_EQ(plat::StatPath(CString(sliced)).size, std::min<uint64_t>(calls * kChunk, Peer::End(*c)));
    }
  }
  // The 40 records take 65560 bytes each, so the end is at least 264 + 2622400 = 2622664. That is
  // just above four chunks (2621440), which makes five chunks and six calls.
  EXPECT_EQ(static_cast<uint64_t>(calls), chunks + 1);

  // Deletes c, so both saves have to be complete by here.
  const std::vector<uint8_t> expected = EndedImage(c);
  EXPECT_EQ(ReadTextFile(whole), std::string(expected.begin(), expected.end()));
  EXPECT_EQ(ReadTextFile(sliced), std::string(expected.begin(), expected.end()));
}

TEST_F(ContainerSaveTest, ASavedCopyOpensWithTheSameRecords) {
  SnapContainer c(base.shared, nullptr);
  const uint64_t added = Add(c, 1000, 3);
  const std::string path = dir.File("copy.ulv");
  ASSERT_EQ(c.Save(CString(path), 0), 0);
  const std::string saved = ReadTextFile(path);
  MemFile copy = MakeMemFile(std::vector<uint8_t>(saved.begin(), saved.end()));
  UlvFastFileContainer reopened(copy.Writable(), nullptr);
  ASSERT_EQ(reopened.IsFailedToInitialize(), 0u);
  EXPECT_EQ(ReadRecord(reopened, added), Data(1000, 3));
  // The second record starts at 65824, behind the first one's 65536 data bytes and 24 bytes of
  // overhead. It has index 1, so it was not freed and holds the pattern for 1.
  EXPECT_EQ(ReadRecord(reopened, 264 + (65536 + 24)), Data(65536, 1));
}

TEST_F(ContainerSaveTest, AnExistingTargetIsReplacedOnlyWhenEmpty) {
  SnapContainer c(base.shared, nullptr);
  const std::string full = dir.File("full.ulv");
  ASSERT_TRUE(WriteTextFile(full, "keep"));
  // Code 10 reports a target that already has content. It is left as it was, and no finished job
  // is recorded for it.
  EXPECT_EQ(c.Save(CString(full), 0), 10);
  EXPECT_EQ(ReadTextFile(full), "keep");
  EXPECT_FALSE(c.IsSaveDone(CString(full)));

  const std::string empty = dir.File("empty.ulv");
  ASSERT_TRUE(WriteTextFile(empty, ""));
  EXPECT_EQ(c.Save(CString(empty), 0), 0);
  EXPECT_TRUE(c.IsSaveDone(CString(empty)));
  EXPECT_GT(ReadTextFile(empty).size(), 264u);

  // Code 20 reports a target that cannot be created, here because its folder does not exist.
  EXPECT_EQ(c.Save(CString(dir.File("missing/x.ulv")), 0), 20);
}

TEST_F(ContainerSaveTest, CleaningUpDeletesAnUnfinishedTargetAndKeepsAFinishedOne) {
  plat::UseFakeClock(true, 100000);
  SnapContainer c(base.shared, nullptr);
  const std::string partial = dir.File("partial.ulv");
  const std::string done = dir.File("done.ulv");
  // Deadline 1 has long passed, so this call copies one chunk of several and leaves the target
  // unfinished. The container then holds jobs for two targets at once, told apart by path.
  ASSERT_EQ(c.Save(CString(partial), 1), 0);
  ASSERT_FALSE(c.IsSaveDone(CString(partial)));
  ASSERT_EQ(c.Save(CString(done), 0), 0);

  c.CleanUpSaveFileName(CString(partial));
  c.CleanUpSaveFileName(CString(done));
  EXPECT_FALSE(plat::PathExists(CString(partial)));
  EXPECT_TRUE(plat::PathExists(CString(done)));
  EXPECT_FALSE(c.IsSaveDone(CString(done))) << "the job is forgotten";
}

TEST_F(ContainerSaveTest, AFailedWriteFailsTheSaveAndRemovesThePartialTarget) {
  // The file-size limit makes writes past 1 MB fail (EFBIG, the signal
  // ignored); the save reports it instead of a finished copy.
  const std::string path = dir.File("limited.ulv");
  // The file-size limit and the ignored signal apply to the whole process, so they are set in a
  // child to keep them away from the other tests.
  EXPECT_EQ(RunInChildProcess([&] {
              SnapContainer c(base.shared, nullptr);
              std::signal(SIGXFSZ, SIG_IGN);
              rlimit limit{};
              ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
              const rlimit saved = limit;
              // Only the soft limit is lowered, so it can be raised again below. The first chunk
              // (655360 bytes) fits under 1048576, while the second would end at 1310720 and
              // fails.
              limit.rlim_cur = 1 << 20;
              ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
              EXPECT_EQ(c.Save(CString(path), 0), 40);
              EXPECT_FALSE(c.IsSaveDone(CString(path)));
              EXPECT_FALSE(plat::PathExists(CString(path)));
              ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
              EXPECT_EQ(c.Save(CString(path), 0), 0) << "the next call starts again";
              EXPECT_TRUE(c.IsSaveDone(CString(path)));
            }),
            0);
}

// --- Snapshots ----------------------------------------------------------------------

class ContainerSnapShotTest : public ContainerTest {};

TEST_F(ContainerSnapShotTest, UndoDropsWhatWasAddedAfterTheSnapshot) {
  MemFile base = MakeMemFile(BuildImage([](UlvFastFileContainer& c) { Add(c, 100); }));
  SnapContainer c(base.shared, nullptr);
  ASSERT_EQ(c.IsFailedToInitialize(), 0u);
  const uint64_t kept = Add(c, 300, 4);
  Add(c, 10);
  const uint64_t end = Peer::End(c);
  // Taken before the snapshot exists, as the state that Undo has to bring back byte for byte.
  const std::vector<uint8_t> bytes = base.Bytes();

  SnapContainer* snapShot = c.SnapShot();
  ASSERT_NE(snapShot, nullptr);
  EXPECT_TRUE(snapShot->IsSnapShot());
  std::vector<uint64_t> later;
  for (int i = 0; i < 50; ++i) later.push_back(Add(c, 50 + i, 9));
  // Frees 25 records of 74 to 122 bytes, each beside a used one, so none merge. A node holds at
  // most 20 entries, so the tree must split, which the check for more than one valid node
  // confirms.
  for (int i = 0; i < 50; i += 2) c.RemoveFile(later[i]);
  c.RemoveFile(kept);
  c.SetFilePositionTableMode(2);
  ASSERT_GT(Peer::ValidNodes(c), 1u);

  // Undo does not take over the snapshot: the caller still deletes it at the end.
  EXPECT_EQ(c.Undo(snapShot), 0);
  EXPECT_EQ(Peer::End(c), end);
  EXPECT_EQ(Peer::ValidNodes(c), 1u);
  EXPECT_EQ(c.GetFilePositionTableMode(), 0u);
  EXPECT_EQ(base.Bytes(), bytes);
  EXPECT_EQ(ReadRecord(c, kept), Data(300, 4));
  for (const uint64_t position : later) EXPECT_TRUE(c.GetStoregeUnit(position).IsEmpty());
  uint64_t size = 0;
  uint64_t position = 0;
  // Asks for the smallest size, 1, which any free record would satisfy, so a miss means the tree
  // is empty.
  EXPECT_FALSE(Peer::FindDataForReuse(c, 1, &size, &position)) << "the tree holds no later free record";
  EXPECT_EQ(Add(c, 20), end) << "appended where the later records were";
  delete snapShot;
}

TEST_F(ContainerSnapShotTest, ASnapshotReadsTheRecordsAsTheyWere) {
  MemFile base = MakeMemFile(BuildImage([](UlvFastFileContainer& c) { Add(c, 100, 2); }));
  SnapContainer c(base.shared, nullptr);
  SnapContainer* snapShot = c.SnapShot();
  ASSERT_NE(snapShot, nullptr);
  c.RemoveFile(264);
  // Needs exactly the 124 bytes just freed, so it lands on 264 again. The same position must now
  // read differently through the snapshot and the live container.
  Add(c, 100, 8);
  EXPECT_EQ(ReadRecord(*snapShot, 264), Data(100, 2));
  EXPECT_EQ(ReadRecord(c, 264), Data(100, 8));
  // Without a snapshot Undo answers 10 and changes nothing; the read at the end still finds the
  // new record.
  EXPECT_EQ(c.Undo(nullptr), 10);
  delete snapShot;
  // The original ends as usual: a changed container rewrites its header.
  EXPECT_EQ(ReadRecord(c, 264), Data(100, 8));
}

// --- Files on disk -------------------------------------------------------------

class ContainerOnDiskTest : public ContainerTest {
 protected:
  HANDLE Open(const std::string& path, plat::Access access, plat::Share share, plat::Disposition disposition) {
    plat::FileHandle file;
    EXPECT_TRUE(file.Open(CString(path), access, share, disposition, plat::kOpenRandomAccess));
    // Release gives up the handle, so the local object does not close it on return. The file
    // object built from it takes it over.
    return file.Release();
  }
  TempDir dir;
};

TEST_F(ContainerOnDiskTest, AMappedWorkFileIsCreatedReopenedWritableAndOpenedReadOnly) {
  const std::string path = dir.File("model.ulv");
  std::vector<uint64_t> at;
  {
    // Holds the node table while the new container is in use. It is declared before c so that it
    // outlives it: ending c still needs the table to store it in the model file.
    auto unusedFile = MakeMemFile();
    UlvFastFileContainer c(
        UlvWinMappedFile::CreateWritableFile(
            Open(path, plat::Access::ReadWrite, plat::Share::None, plat::Disposition::CreateNew), false, false),
        unusedFile.Writable(), nullptr);
    ASSERT_EQ(c.IsFailedToInitialize(), 0u);
    for (int i = 0; i < 300; ++i) at.push_back(Add(c, 1000 + 37 * i, static_cast<uint8_t>(i)));
    for (int i = 0; i < 300; i += 3) c.RemoveFile(at[i]);
  }
  {
    // Opens with the table stored in the model file, so no second file is passed. The first
    // container had to end before this, both to write that table and to release a file opened
    // without sharing.
    UlvFastFileContainer c(UlvWinMappedFile::CreateWritableFile(
                               Open(path, plat::Access::ReadWrite, plat::Share::None, plat::Disposition::OpenExisting),
                               false, false),
                           nullptr);
    ASSERT_EQ(c.IsFailedToInitialize(), 0u);
    for (int i = 1; i < 300; i += 3) EXPECT_EQ(ReadRecord(c, at[i]), Data(1000 + 37 * i, static_cast<uint8_t>(i)));
    // Needs 11989 data bytes. The next largest freed record, 294, holds only 11878, so at[297] is
    // the one free record that fits.
    EXPECT_EQ(Add(c, 1000 + 37 * 297, 1), at[297]) << "a freed record is reused";
    at[297] = 0;
  }
  // Read-only with the copy-on-write cache: changes stay out of the file.
  const std::string before = ReadTextFile(path);
  {
    SnapContainer c(UlvWinMappedFile::CreateSnapShotFile(
                        Open(path, plat::Access::Read, plat::Share::Read, plat::Disposition::OpenExisting)),
                    nullptr);
    ASSERT_EQ(c.IsFailedToInitialize(), 0u);
    const uint64_t added = Add(c, 5000, 42);
    EXPECT_EQ(ReadRecord(c, added), Data(5000, 42));
    EXPECT_EQ(ReadRecord(c, at[2]), Data(1000 + 37 * 2, 2));
  }
  // Compared after the container has ended, so this also covers what ending it might have written.
  EXPECT_EQ(ReadTextFile(path), before);
}

// Records appended to a read-only model through its cache end exactly where
// the file's length then ends: the model and its snapshots still save them.
TEST_F(ContainerOnDiskTest, AReadOnlyModelWithAppendedRecordsSavesThem) {
  const std::string path = dir.File("model.ulv");
  {
    auto unusedFile = MakeMemFile();
    UlvFastFileContainer c(UlvWinFile::CreateWritableFile(
                               Open(path, plat::Access::ReadWrite, plat::Share::None, plat::Disposition::CreateNew),
                               false, false),
                           unusedFile.Writable(), nullptr);
    Add(c, 3000, 1);
  }
  SnapContainer c(UlvWinMappedFile::CreateSnapShotFile(
                      Open(path, plat::Access::Read, plat::Share::Read, plat::Disposition::OpenExisting)),
                  nullptr);
  ASSERT_EQ(c.IsFailedToInitialize(), 0u);
  std::vector<uint64_t> added;
  for (int i = 0; i < 3; ++i) added.push_back(Add(c, 2000 + i, static_cast<uint8_t>(10 + i)));
  // The case under test: no byte follows the last record, so a save has to copy right up to the
  // file's last byte. The end is 264 + 3024 + 2024 + 2025 + 2026 = 9363.
  ASSERT_EQ(c.GetBaseFile()->GetLength(), Peer::End(c)) << "the cached appends end the file";
  SnapContainer* snapShot = c.SnapShot();
  ASSERT_NE(snapShot, nullptr);
  // Nothing is free, so this is appended and moves only the live end, by 524 to 9887. It tells the
  // two copies apart below.
  Add(c, 500, 99);
  for (SnapContainer* from : {&c, snapShot}) {
    const std::string copy = dir.File(from == &c ? "live.ulv" : "snapshot.ulv");
    ASSERT_EQ(from->Save(CString(copy), 0), 0);
    ASSERT_TRUE(from->IsSaveDone(CString(copy)));
    const std::string saved = ReadTextFile(copy);
    MemFile file = MakeMemFile(std::vector<uint8_t>(saved.begin(), saved.end()));
    UlvFastFileContainer reopened(file.Writable(), nullptr);
    ASSERT_EQ(reopened.IsFailedToInitialize(), 0u);
    EXPECT_EQ(ReadRecord(reopened, 264), Data(3000, 1));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadRecord(reopened, added[i]), Data(2000 + i, static_cast<uint8_t>(10 + i)));
    // Both sides are bools: the live copy must end beyond the snapshot's end, and the snapshot's
    // copy must not.
    EXPECT_EQ(Peer::End(reopened) > Peer::End(*snapShot), from == &c);
  }
  // Deleted only after the loop, since both rounds ask the snapshot for its end.
  delete snapShot;
}

}  // namespace
}  // namespace ulv::test

// The out-of-core storage: the three ways a model's file is opened, the
// unwrapping of attached and compressed containers, the refusals, the
// message of a container that cannot be built, and the operations' codes.
#include "outofcore/out_of_core_memory_storage.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "outofcore/out_of_core_manager.h"
#include "platform/file.h"
#include "platform/message.h"
#include "storage/compressed_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wrapped_container.h"

namespace ulv {
namespace {

using Storage = std::unique_ptr<UlvOutOfCoreMemoryStorage>;

constexpr uint32_t kKey = 7;

// Construction reports no error: a refused opening still yields a non-null object, so callers must
// ask HasContainer before using it. With the default null image and size 0 the file is opened by
// its path; MemoryImagesUnwrapAsFilesDo passes a buffer instead.
Storage Open(const std::string& path, UlvOutOfCoreFileType type, void* image = nullptr, uint64_t size = 0) {
  return Storage(new UlvOutOfCoreMemoryStorage(CString(path.c_str()), type, kKey, image, size));
}

// The iterator pair copies by length, so zero bytes inside a container do not cut the result
// short.
std::vector<uint8_t> ReadFile(const std::string& path) {
  const std::string text = test::ReadTextFile(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The return type must stay void because ASSERT_TRUE leaves the function with a bare return. A
// failed write is recorded as a test failure but ends only this helper, not the calling test.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(test::WriteTextFile(path, std::string(bytes.begin(), bytes.end())));
}

// The fixture's tests share two pieces of global state, the message box handler and the build
// hook. TearDown resets both, so a test may set the hook without clearing it itself.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Messages are collected rather than displayed, and only their text is kept. The lambda holds
    // this fixture's pointer, so it must be removed before the fixture is destroyed.
    plat::SetMessageBoxHandler([this](const char* text, const char*) { m_vMessages.emplace_back(text); });
  }
  void TearDown() override {
    plat::SetMessageBoxHandler({});
    // A hook that still throws would make container building fail in the tests that run
    // afterwards, so it is cleared even when the test never set one.
    UlvOutOfCoreMemoryStorage::SetBuildHookForTest(nullptr);
  }

  // A plain container made by the library, closed: a new work container
  // holding one record of 200 bytes, whose position goes to m_iRecord.
  std::vector<uint8_t> MakePlainContainer(const std::string& name) {
    const std::string path = m_dir.File(name);
    {
      // The inner scope destroys the storage, and so closes the container, before ReadFile below
      // takes its bytes. Reading while it was open could miss what is written on closing.
      Storage storage = Open(path, eOutOfCoreFileNew);
      EXPECT_TRUE(UlvOutOfCoreMemoryStorage::HasContainer(storage.get()));
      const std::vector<uint8_t> data(200, 0x5A);
      EXPECT_EQ(storage->AddBlock(data.data(), 200, 0, &m_iRecord), 0);
    }
    return ReadFile(path);
  }

  test::TempDir m_dir;
  std::vector<std::string> m_vMessages;
  // The position is meaningful only after MakePlainContainer. It also holds for attached and
  // compressed wrappings of that container, since reads go through the unwrapped form.
  uint64_t m_iRecord = 0;
};

// ---- Building, by file type and file kind -----------------------------------

enum class FileKind { kPlain, kAttached, kCompressed, kMissing, kLocked, kIncompatible };

struct OpenCase {
  const char* name;
  UlvOutOfCoreFileType type;
  FileKind kind;
  bool container;

  // GoogleTest finds this friend through the argument's namespace and prints the row's name in
  // failure output, instead of dumping the struct's raw bytes.
  friend void PrintTo(const OpenCase& row, std::ostream* os) { *os << row.name; }
};

// The rows reduce to three rules. Read-only opening takes plain, attached and compressed files;
// writable opening takes only a plain one, as there is no writing through a wrapping; new opening
// needs a free name. A missing, locked or damaged file gives no container to the two types that
// open existing files.
const OpenCase kOpenCases[] = {
    {"ReadOnlyPlain", eOutOfCoreFileReadOnly, FileKind::kPlain, true},
    {"ReadOnlyAttached", eOutOfCoreFileReadOnly, FileKind::kAttached, true},
    {"ReadOnlyCompressed", eOutOfCoreFileReadOnly, FileKind::kCompressed, true},
    {"ReadOnlyMissing", eOutOfCoreFileReadOnly, FileKind::kMissing, false},
    {"ReadOnlyLocked", eOutOfCoreFileReadOnly, FileKind::kLocked, false},
    {"ReadOnlyIncompatible", eOutOfCoreFileReadOnly, FileKind::kIncompatible, false},
    {"WritablePlain", eOutOfCoreFileWritable, FileKind::kPlain, true},
    {"WritableAttached", eOutOfCoreFileWritable, FileKind::kAttached, false},
    {"WritableCompressed", eOutOfCoreFileWritable, FileKind::kCompressed, false},
    {"WritableMissing", eOutOfCoreFileWritable, FileKind::kMissing, false},
    {"WritableLocked", eOutOfCoreFileWritable, FileKind::kLocked, false},
    {"WritableIncompatible", eOutOfCoreFileWritable, FileKind::kIncompatible, false},
    {"NewPlain", eOutOfCoreFileNew, FileKind::kPlain, false},  // the name is taken
    {"NewMissing", eOutOfCoreFileNew, FileKind::kMissing, true},
};

class StorageOpenTest : public StorageTest, public ::testing::WithParamInterface<OpenCase> {};

// Container present or not, no message either way, and the key of a manager
// over the file valid exactly when the storage has a container.
TEST_P(StorageOpenTest, ContainerMessageAndKey) {
  const OpenCase& row = GetParam();
  // The source container has a name of its own, so "model" exists only if the switch below writes
  // it. The kMissing rows depend on that.
  const std::vector<uint8_t> plain = MakePlainContainer("plain.ulv");
  const std::string path = m_dir.File("model");
  // The handle is declared outside the switch so that the lock lasts through both the storage and
  // the manager openings. Declared inside its case, it would be released before either of them.
  plat::FileHandle lock;
  switch (row.kind) {
    case FileKind::kPlain:
      WriteFile(path, plain);
      break;
    case FileKind::kAttached:
      WriteFile(path, test::BuildAttached(plain, 2 * 65536));
      break;
    case FileKind::kCompressed:
      WriteFile(path, test::BuildCompressed(plain).bytes);
      break;
    case FileKind::kMissing:
      break;
    case FileKind::kLocked:
      WriteFile(path, plain);
      // Share::None keeps other openings out. The lock has to come after WriteFile, which needs
      // access to the same path.
      ASSERT_TRUE(lock.Open(CString(path.c_str()), plat::Access::ReadWrite, plat::Share::None,
                            plat::Disposition::OpenExisting));
      break;
    case FileKind::kIncompatible: {
      std::vector<uint8_t> damaged = plain;
      // XOR with 0xFF flips all eight bits of byte 36, so the value is certain to differ from the
      // right one, whatever that was.
      damaged[8 + 28] ^= 0xFF;  // a check constant of the header
      WriteFile(path, damaged);
      break;
    }
  }
  {
    // This scope closes the storage before the manager below opens the same path, so the two
    // openings cannot disturb each other.
    Storage storage = Open(path, row.type);
    EXPECT_EQ(UlvOutOfCoreMemoryStorage::HasContainer(storage.get()), row.container);
    if (row.container) {
      EXPECT_TRUE(storage->GetBaseFile());
      EXPECT_NE(storage->GetPositionTableManager(), nullptr);
      // A new container starts out empty. m_iRecord names a record in the plain container's bytes,
      // so it can be read back only when an existing file was opened.
      if (row.type != eOutOfCoreFileNew) {
        uint64_t size = 0;
        EXPECT_EQ(storage->GetStoredDataSize(m_iRecord, &size), 0);
        EXPECT_EQ(size, 200u);
        std::vector<uint8_t> data(200);
        uint64_t read = 0;
        EXPECT_EQ(storage->ReadBlock(m_iRecord, 200, data.data(), &read, nullptr), 0);
        EXPECT_EQ(data, std::vector<uint8_t>(200, 0x5A));
      }
    } else {
      // A refusal leaves neither half behind: the base file is released along with the container,
      // not just the container.
      EXPECT_FALSE(storage->GetBaseFile());
      EXPECT_EQ(storage->GetContainer(), nullptr);
    }
  }
  {
    // The storage above has just created the file, and a new opening refuses a taken name.
    // Deleting it gives the manager the same start. In the NewPlain row the file stays, because
    // there the refusal is what is expected.
    if (row.type == eOutOfCoreFileNew && row.container) plat::DeleteFile(CString(path.c_str()));
    UlvOutOfCoreManagerKeyOwner owner =
        UlvOutOfCoreManager::GetEmptyManagerKey(CString(path.c_str()), row.type, 1, nullptr, 0);
    EXPECT_EQ(owner.IsValidKey(), row.container);
  }
  EXPECT_TRUE(m_vMessages.empty());
}

// The row's name becomes the last part of the test's name, such as ReadOnlyPlain, so names in the
// table must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Files, StorageOpenTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageTest, MemoryImagesUnwrapAsFilesDo) {
  // The vectors are not const because Open takes the image as a plain void pointer. They are
  // declared outside the loop and so outlive each storage that is given their bytes.
  std::vector<uint8_t> plain = MakePlainContainer("plain.ulv");
  std::vector<uint8_t> attached = test::BuildAttached(test::BuildCompressed(plain).bytes, 65536);
  for (std::vector<uint8_t>* image : {&plain, &attached}) {
    // No file is opened: the name does not exist.
    Storage storage = Open(m_dir.File("nothing"), eOutOfCoreFileReadOnly, image->data(), image->size());
    ASSERT_TRUE(UlvOutOfCoreMemoryStorage::HasContainer(storage.get()));
    std::vector<uint8_t> data(200);
    uint64_t read = 0;
    EXPECT_EQ(storage->ReadBlock(m_iRecord, 200, data.data(), &read, nullptr), 0);
    EXPECT_EQ(data, std::vector<uint8_t>(200, 0x5A));
  }
}

TEST_F(StorageTest, ReadOnlyOpeningUnwrapsAttachedThenCompressed) {
  const std::vector<uint8_t> plain = MakePlainContainer("plain.ulv");
  const std::string path = m_dir.File("wrapped");
  WriteFile(path, test::BuildAttached(test::BuildCompressed(plain).bytes, 65536));
  Storage storage = Open(path, eOutOfCoreFileReadOnly);
  ASSERT_TRUE(UlvOutOfCoreMemoryStorage::HasContainer(storage.get()));
  // The cast succeeds only if the compressed layer is the outermost base file, which shows that
  // the attached wrapping was taken off first. GetLength then reports the decompressed length,
  // equal to that of the plain container, not the size on disk.
  EXPECT_NE(dynamic_cast<UlvCompressedFile*>(storage->GetBaseFile().Get()), nullptr);
  EXPECT_EQ(storage->GetBaseFile()->GetLength(), plain.size());
  // The whole file decompresses ahead of use.
  while (storage->DecompressMainFile(1000)) {
  }
  double cells[100];
  storage->GetDecompressMainFileProgress(cells);
  EXPECT_EQ(cells[0], 1.0);
}

// ---- A container whose building throws ----------------------------------------

TEST_F(StorageTest, AContainerThatThrowsShowsTheMessageOfItsType) {
  const std::vector<uint8_t> plain = MakePlainContainer("plain.ulv");
  WriteFile(m_dir.File("model"), plain);
  // The hook goes in after the plain container is made, since MakePlainContainer builds one too
  // and would fail. It stays in force for the loop and for the CreateStorage call below.
  UlvOutOfCoreMemoryStorage::SetBuildHookForTest([] { throw std::bad_alloc(); });
  const struct {
    UlvOutOfCoreFileType type;
    std::string path;
    const char* message;
  } rows[] = {
      {eOutOfCoreFileNew, m_dir.File("new"), "Fail to create file"},
      {eOutOfCoreFileReadOnly, m_dir.File("model"), "Incompatible file"},
      {eOutOfCoreFileWritable, m_dir.File("model"), "Incompatible file"},
  };
  // Each row must get as far as building the container: "new" is a free name and "model" a valid
  // plain file. An ordinary refusal shows no message, so the single text expected here comes from
  // the throw.
  for (const auto& row : rows) {
    m_vMessages.clear();
    Storage storage = Open(row.path, row.type);
    EXPECT_FALSE(UlvOutOfCoreMemoryStorage::HasContainer(storage.get()));
    EXPECT_FALSE(storage->GetBaseFile());
    EXPECT_EQ(m_vMessages, std::vector<std::string>{row.message});
  }
  // CreateStorage keeps nothing.
  UlvOutOfCoreMemoryStorage* made = nullptr;
  // Where the constructor leaves an object without a container, CreateStorage returns 2, and the
  // caller's pointer is null, so there is nothing to delete.
  EXPECT_EQ(UlvOutOfCoreMemoryStorage::CreateStorage(CString(m_dir.File("model").c_str()), &made,
                                                     eOutOfCoreFileReadOnly, kKey, nullptr, 0),
            2);
  EXPECT_EQ(made, nullptr);
}

// ---- New work containers ----------------------------------------------------------

TEST_F(StorageTest, TheUnusedRecordFileGoesWithTheContainer) {
  const std::string path = m_dir.File("work.ulv");
  {
    // The unused-record file is deleted on close; here its name goes at
    // once, while the container holds it open.
    Storage storage = Open(path, eOutOfCoreFileNew);
    ASSERT_TRUE(UlvOutOfCoreMemoryStorage::HasContainer(storage.get()));
    ASSERT_TRUE(storage->GetContainer()->GetUnusedRecordFile());
  }
  EXPECT_FALSE(plat::PathExists(CString((path + ".urf").c_str())));
  EXPECT_TRUE(plat::PathExists(CString(path.c_str())));
  // The closed work file is a container of its own.
  Storage reopened = Open(path, eOutOfCoreFileWritable);
  EXPECT_TRUE(UlvOutOfCoreMemoryStorage::HasContainer(reopened.get()));
}

// ---- The operations' codes ------------------------------------------------------------

TEST_F(StorageTest, OperationCodes) {
  // The codes checked below are 0 for success, 1 for a bad argument, 2 for no container, 3 for a
  // record that is absent or too short, and 5 for an operation this file type does not support.
  Storage storage = Open(m_dir.File("codes.ulv"), eOutOfCoreFileNew);
  ASSERT_TRUE(UlvOutOfCoreMemoryStorage::HasContainer(storage.get()));
  const std::vector<uint8_t> data(100, 1);
  uint64_t first = 0;
  uint64_t second = 0;
  ASSERT_EQ(storage->AddBlock(data.data(), 100, 0, &first), 0);
  ASSERT_EQ(storage->AddBlock(data.data(), 100, 0, &second), 0);
  EXPECT_EQ(storage->AddBlock(nullptr, 100, 0, &second), 1);
  EXPECT_EQ(storage->AddBlock(data.data(), 100, 0, nullptr), 1);

  uint64_t size = 0;
  EXPECT_EQ(storage->GetStoredDataSize(first, nullptr), 1);
  EXPECT_EQ(storage->GetStoredDataSize(first, &size), 0);
  EXPECT_EQ(size, 100u);
  std::vector<uint8_t> buffer(200);
  uint64_t read = 0;
  EXPECT_EQ(storage->ReadBlock(first, 100, nullptr, &read, nullptr), 1);
  // One byte more than the record's 100 refuses the whole request with 3; the read is not
  // shortened to what is there. The in-place write below keeps the same limit.
  EXPECT_EQ(storage->ReadBlock(first, 101, buffer.data(), &read, nullptr), 3);
  EXPECT_EQ(storage->WriteBlockInPlace(first, buffer.data(), 101), 3);
  EXPECT_EQ(storage->WriteBlockInPlace(first, nullptr, 1), 1);
  EXPECT_EQ(storage->WriteBlockInPlace(first, "ab", 2), 0);
  // The first read fills the unit and the next one passes it back in. It belongs to the record at
  // first, so both reads use the same position.
  UlvFastFileContainerBase::StoregeUnit unit;
  EXPECT_EQ(storage->ReadBlock(first, 2, buffer.data(), &read, &unit), 0);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 2), "ab");
  EXPECT_FALSE(unit.IsEmpty());
  EXPECT_EQ(storage->ReadBlock(first, 100, buffer.data(), &read, &unit), 0);  // through the kept unit

  EXPECT_EQ(storage->RemoveBlock(first), 0);
  // After removal the position no longer names a record, so asking its size and reading even one
  // byte both give 3.
  EXPECT_EQ(storage->GetStoredDataSize(first, &size), 3);
  EXPECT_EQ(storage->ReadBlock(first, 1, buffer.data(), &read, nullptr), 3);

  // Saving, snapshots and the prefetch belong to read-only files.
  EXPECT_EQ(storage->Save(CString(m_dir.File("copy").c_str()), 0), 5);
  // Save was refused with 5, so no save is pending for this name, and IsSaveDone answers true. It
  // does not tell a finished save from one that never started.
  EXPECT_TRUE(storage->IsSaveDone(CString(m_dir.File("copy").c_str())));
  EXPECT_EQ(storage->SnapShotStorage(), nullptr);
  UlvOutOfCoreMemoryStorage other;
  EXPECT_EQ(storage->Undo(&other), 5);
  EXPECT_FALSE(storage->DecompressMainFile(10));

  // A storage without a container.
  UlvOutOfCoreMemoryStorage empty;
  EXPECT_FALSE(UlvOutOfCoreMemoryStorage::HasContainer(&empty));
  EXPECT_FALSE(UlvOutOfCoreMemoryStorage::HasContainer(nullptr));
  // The position 264 is never reached: without a container the answer is 2 for otherwise valid
  // arguments.
  EXPECT_EQ(empty.GetStoredDataSize(264, &size), 2);
  EXPECT_EQ(empty.ReadBlock(264, 1, buffer.data(), &read, nullptr), 2);
  EXPECT_EQ(empty.AddBlock(data.data(), 1, 0, &first), 2);
  EXPECT_EQ(empty.RemoveBlock(264), 2);
  // This method returns a position rather than a code, so its failure value is 0.
  EXPECT_EQ(empty.MoveToSmallestPosition(264, size), 0u);
  std::map<uint64_t, bool> used;
  // The empty path is rejected with 1 before the lack of a container is noticed; with a usable
  // path the same storage gives 2.
  EXPECT_EQ(empty.DumpBlockInfo(CString(), used), 1);
  EXPECT_EQ(empty.DumpBlockInfo(CString(m_dir.File("dump").c_str()), used), 2);

  EXPECT_EQ(UlvOutOfCoreMemoryStorage::CreateStorage(CString(), nullptr, eOutOfCoreFileNew, kKey, nullptr, 0), 1);
  EXPECT_EQ(UlvOutOfCoreMemoryStorage::DeleteStorage(nullptr), 1);
  UlvOutOfCoreMemoryStorage* made = nullptr;
  ASSERT_EQ(UlvOutOfCoreMemoryStorage::CreateStorage(CString(m_dir.File("made.ulv").c_str()), &made,
                                                     eOutOfCoreFileNew, kKey, nullptr, 0),
            0);
  // DeleteStorage takes the pointer's address so that it can null the caller's copy after
  // deleting. A null address is a bad argument, code 1.
  EXPECT_EQ(UlvOutOfCoreMemoryStorage::DeleteStorage(&made), 0);
  EXPECT_EQ(made, nullptr);
}

TEST_F(StorageTest, ReadOnlySnapShotSharesAllButTheContainer) {
  const std::vector<uint8_t> plain = MakePlainContainer("plain.ulv");
  const std::string path = m_dir.File("model");
  WriteFile(path, plain);
  Storage storage = Open(path, eOutOfCoreFileReadOnly);
  ASSERT_TRUE(UlvOutOfCoreMemoryStorage::HasContainer(storage.get()));
  // The snapshot is a separate object that the caller owns, hence the second Storage. It must be
  // taken before the record is added, as Undo goes back to the state it holds.
  Storage copy(storage->SnapShotStorage());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsSnapShotStorage());
  EXPECT_EQ(copy->GetPositionTableManager(), storage->GetPositionTableManager());
  EXPECT_EQ(copy->GetBaseFile().Get(), storage->GetBaseFile().Get());
  EXPECT_NE(copy->GetContainer(), storage->GetContainer());

  // A record added after the snapshot is gone after the undo.
  const std::vector<uint8_t> data(50, 2);
  uint64_t added = 0;
  // Adding succeeds although the file was opened read-only, which gives Undo something to take
  // back.
  ASSERT_EQ(storage->AddBlock(data.data(), 50, 0, &added), 0);
  uint64_t size = 0;
  EXPECT_EQ(storage->GetStoredDataSize(added, &size), 0);
  // Undo brings back the snapshot's state, in which the added position names no record, so its
  // size gives 3. The record from the plain container is still found.
  EXPECT_EQ(storage->Undo(copy.get()), 0);
  EXPECT_EQ(storage->GetStoredDataSize(added, &size), 3);
  copy.reset();  // leaves the shared parts alone
  EXPECT_EQ(storage->GetStoredDataSize(m_iRecord, &size), 0);

  // A time-sliced save of the read-only model.
  const CString target(m_dir.File("saved.ulv").c_str());
  // With 0 as the second argument one call completes the save, as IsSaveDone confirms at once. The
  // clean-up by the same name follows only after that.
  EXPECT_EQ(storage->Save(target, 0), 0);
  EXPECT_TRUE(storage->IsSaveDone(target));
  storage->CleanUpSaveFileName(target);
}

}  // namespace
}  // namespace ulv

// The out-of-core manager and the data objects it makes, driven through a
// host block type (test_block.h) in work containers of the manager itself.
#include "outofcore/out_of_core_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/corruption.h"
#include "foundation/folders.h"
#include "outofcore/outofcore_context.h"
#include "outofcore/position_table_manager.h"
#include "platform/file.h"
#include "platform/path.h"
#include "storage/storage_context.h"
#include "tests/outofcore/test_block.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace ulv {
namespace {

using test::kFailStoreWord;
using test::TestBlock;
using test::TestMemoryBlock;

using Owner = std::unique_ptr<UlvOutOfCoreManagerKeyOwner>;

Owner NewWorkModel(int32_t limit) {
  Owner owner(new UlvOutOfCoreManagerKeyOwner(
      UlvOutOfCoreManager::GetEmptyManagerKey(CString(), eOutOfCoreFileNew, limit, nullptr, 0)));
  test::RegisterTestModel(owner->GetKey());
  return owner;
}

// The work containers in the work folder ("Ulv..."), but those in before.
std::vector<CString> WorkFiles(const std::vector<CString>& before = {}) {
  std::vector<plat::DirEntry> entries;
  EXPECT_TRUE(plat::ListDirectory(UlvGetWorkUlvPath(), entries));
  std::vector<CString> names;
  for (const plat::DirEntry& entry : entries) {
    const CString path = plat::JoinPath(UlvGetWorkUlvPath(), entry.name);
    if (entry.name.Find("Ulv") == 0 && std::find(before.begin(), before.end(), path) == before.end()) {
      names.push_back(path);
    }
  }
  return names;
}

Owner OpenModel(const std::string& path, UlvOutOfCoreFileType type) { return test::OpenTestModel(path, type); }

UlvOutOfCoreManager* Manager(const Owner& owner) {
  return UlvOutOfCoreManager::GetInstance(owner->GetKey(), CString(), eOutOfCoreFileNew, nullptr, 0);
}

TestBlock* Block(const Owner& owner, uint64_t position) {
  return dynamic_cast<TestBlock*>(UlvOutOfCoreManager::GetOutOfCoreData(owner->GetKey(), position));
}

std::vector<uint8_t> Payload(size_t size, uint8_t fill) { return std::vector<uint8_t>(size, fill); }

class ManagerTest : public ::testing::Test {
 protected:
  // A closed container file at path made by a work model: fill(owner)
  // stores its blocks.
  template <class Fill>
  void MakeContainerFile(const std::string& path, Fill fill) {
    const std::vector<CString> before = WorkFiles();
    Owner work = NewWorkModel(1);
    fill(work);
    const std::vector<CString> names = WorkFiles(before);
    ASSERT_EQ(names.size(), 1u);
    work.reset();  // the work container stays on disk when its manager goes
    ASSERT_TRUE(plat::RenameNoReplace(names[0], CString(path.c_str())));
  }

  void TearDown() override {
    UlvOutOfCoreContextValues& context = UlvGetDefaultOutOfCoreContext();
    context.richMemoryMode = true;
    context.forbidAutoInactivate = false;
    context.models.clear();
  }

  // Every record position of the container, true for a used one.
  std::map<uint64_t, bool> Dump(const Owner& owner) {
    std::map<uint64_t, bool> used;
    EXPECT_TRUE(UlvOutOfCoreManager::DumpBlockInfoForDebug(owner->GetKey(), CString(m_dir.File("dump.txt").c_str()),
                                                           used));
    return used;
  }

  // A new block of the test class with one record of payloadSize bytes,
  // stored as a new record through a temporary block object (which the
  // manager never destroys, whatever its limit); its raw position.
  static uint64_t AddBlockWithRecord(const Owner& owner, size_t payloadSize, uint8_t fill) {
    TestBlock block(owner->GetKey(), false);
    TestMemoryBlock* record = block.ModifyTest();
    if (record == nullptr) return 0;
    record->AddRecord(Payload(payloadSize, fill));
    if (!block.Inactivate(false)) return 0;
    return block.GetRawPosition();
  }

  test::TempDir m_dir;
};

// Keys are process-wide: the sequence is checked in a fresh process.
TEST(ManagerKeyTest, KeysAreHandedOutLowestFreeFirst) {
  EXPECT_EQ(test::RunInChildProcess([] {
              Owner first = NewWorkModel(1);
              EXPECT_EQ(first->GetKey(), 1u);
              EXPECT_TRUE(first->IsValidKey());
              first.reset();
              Owner again = NewWorkModel(1);
              EXPECT_EQ(again->GetKey(), 1u);
              Owner second = NewWorkModel(1);
              EXPECT_EQ(second->GetKey(), 2u);
              {
                UlvOutOfCoreManagerKeyOwner copy(*again);  // a second reference on key 1
                again.reset();
                EXPECT_TRUE(copy.IsValidKey());
              }
              Owner reused = NewWorkModel(1);
              EXPECT_EQ(reused->GetKey(), 1u);
              Owner third = NewWorkModel(1);
              EXPECT_EQ(third->GetKey(), 3u);
              // A free key has no manager to make.
              EXPECT_EQ(UlvOutOfCoreManager::GetInstance(4, CString(), eOutOfCoreFileNew, nullptr, 0), nullptr);
              EXPECT_EQ(UlvOutOfCoreManager::GetInstance(0, CString(), eOutOfCoreFileNew, nullptr, 0), nullptr);
            }),
            0);
}

// A limit of 0 or less registers a disabled manager under a valid key, a
// freed key looked up again yields a disabled manager, and a key whose open
// failed returns to the free keys with its last owner.
TEST(ManagerKeyTest, DisabledManagersAndFailedKeys) {
  EXPECT_EQ(test::RunInChildProcess([] {
              for (const int32_t limit : {0, -1, -5}) {
                SCOPED_TRACE(limit);
                Owner disabled = NewWorkModel(limit);
                EXPECT_EQ(disabled->GetKey(), 1u);
                ASSERT_TRUE(disabled->IsValidKey());
                UlvOutOfCoreManager* manager = Manager(disabled);
                EXPECT_FALSE(manager->IsEnable());
                EXPECT_EQ(manager->GetStorage(), nullptr);
                EXPECT_EQ(UlvOutOfCoreManager::GetOutOfCoreData(disabled->GetKey(), 264), nullptr);
              }
              {
                Owner live = NewWorkModel(1);
                const uint32_t key = live->GetKey();
                live.reset();
                UlvOutOfCoreManager* freed = UlvOutOfCoreManager::GetInstance(key, CString(), eOutOfCoreFileNew,
                                                                              nullptr, 0);
                ASSERT_NE(freed, nullptr);
                EXPECT_FALSE(freed->IsEnable());
                UlvOutOfCoreManagerKeyOwner holder(*NewWorkModel(1));  // a new key: the freed one is taken
                EXPECT_NE(holder.GetKey(), key);
              }
              // Ten failed opens use one key again and again.
              std::vector<uint32_t> keys;
              for (int i = 0; i < 10; ++i) {
                UlvOutOfCoreManagerKeyOwner failed = UlvOutOfCoreManager::GetEmptyManagerKey(
                    CString("/nonexistent/model.ulv"), eOutOfCoreFileReadOnly, 1, nullptr, 0);
                EXPECT_FALSE(failed.IsValidKey());
                {
                  UlvOutOfCoreManagerKeyOwner copy(failed);  // the key stays failed while a copy holds it
                }
                EXPECT_FALSE(failed.IsValidKey());
                keys.push_back(failed.GetKey());
              }
              EXPECT_EQ(std::count(keys.begin(), keys.end(), keys[0]), 10);
              Owner after = NewWorkModel(1);
              EXPECT_EQ(after->GetKey(), keys[0]);
              EXPECT_TRUE(after->IsValidKey());
            }),
            0);
}

TEST_F(ManagerTest, WorkContainersArePrivateFilesInTheWorkFolder) {
  const std::vector<CString> before = WorkFiles();
  Owner owner = NewWorkModel(1);
  ASSERT_TRUE(owner->IsValidKey());
  const uint64_t position = TestBlock::AddNewInstanceToFile(owner->GetKey());
  EXPECT_EQ(position, UlvFastFileContainerBase::s_iFirstRecordPosition);
  const std::vector<CString> names = WorkFiles(before);
  ASSERT_EQ(names.size(), 1u);  // the unused-record file is gone at once
  struct stat st {};
  ASSERT_EQ(::lstat(names[0].GetString(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ManagerTest, FactoryRefusesWhatIsNotABlockOfAKnownType) {
  Owner owner = NewWorkModel(1);
  UlvOutOfCoreMemoryStorage* storage = Manager(owner)->GetStorage();
  ASSERT_NE(storage, nullptr);
  auto store = [&](const std::vector<uint8_t>& image) {
    uint64_t raw = 0;
    EXPECT_EQ(storage->AddBlock(image.data(), static_cast<uint32_t>(image.size()), 0, &raw), 0);
    return raw;
  };
  std::vector<uint8_t> head(68, 0);
  auto withType = [&](uint32_t type) {
    std::vector<uint8_t> image = head;
    std::memcpy(image.data(), &type, 4);
    return image;
  };
  const uint64_t shortRecord = store(std::vector<uint8_t>(67, 0));
  const uint64_t unknownType = store(withType(11));
  const uint64_t zeroType = store(withType(0));
  const uint64_t otherHostByte = store(withType(0x00020001));
  const uint64_t freed = store(withType(test::kTestBlockType));
  const uint64_t good = store(withType(test::kTestBlockType));
  ASSERT_EQ(storage->RemoveBlock(freed), 0);

  const struct {
    const char* name;
    uint64_t position;
  } refused[] = {
      {"no block", 0},          {"shorter than a head", shortRecord}, {"unknown type", unknownType},
      {"type 0", zeroType},     {"host byte without factory", otherHostByte}, {"free record", freed},
      {"inside a record", good + 8}, {"beyond the records", good + 100000},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UlvOutOfCoreManager::GetOutOfCoreData(owner->GetKey(), c.position), nullptr);
  }
  // A logical id with the position tables off names nothing.
  EXPECT_EQ(UlvOutOfCoreManager::GetOutOfCoreData(owner->GetKey(), UlvPositionTableManager::s_iLogicalIdBit | 1), nullptr);

  TestBlock* block = Block(owner, good);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Block(owner, good), block);  // one object per record
  EXPECT_EQ(block->GetPosition(), good);
  EXPECT_FALSE(block->IsActive());

  // Without the model's factory the host type is refused too.
  UlvGetDefaultOutOfCoreContext().models.clear();
  Owner other = NewWorkModel(1);
  UlvGetDefaultOutOfCoreContext().models.clear();
  uint64_t raw = 0;
  const std::vector<uint8_t> image = withType(test::kTestBlockType);
  ASSERT_EQ(Manager(other)->GetStorage()->AddBlock(image.data(), 68, 0, &raw), 0);
  EXPECT_EQ(UlvOutOfCoreManager::GetOutOfCoreData(other->GetKey(), raw), nullptr);

  // A factory that makes an object for another key is refused.
  UlvGetDefaultOutOfCoreContext().models[other->GetKey()].getOutOfCoreData[1] = [](uint32_t type, uint32_t) {
    return static_cast<UlvOutOfCoreData*>(new TestBlock(type, false));
  };
  EXPECT_EQ(UlvOutOfCoreManager::GetOutOfCoreData(other->GetKey(), raw), nullptr);
}

// The box corners come from the head, without loading the block.
TEST_F(ManagerTest, BlockObjectsAreMadeFromTheHeadAlone) {
  Owner owner = NewWorkModel(1);
  std::vector<uint8_t> image(72, 0);
  const uint32_t type = test::kTestBlockType;
  const uint32_t headerSize = 72;
  const float box[6] = {1, 2, 3, 4, 5, 6};
  std::memcpy(image.data(), &type, 4);
  std::memcpy(image.data() + 12, &headerSize, 4);
  std::memcpy(image.data() + 40, box, 24);
  uint64_t raw = 0;
  ASSERT_EQ(Manager(owner)->GetStorage()->AddBlock(image.data(), 72, 0, &raw), 0);
  TestBlock* block = Block(owner, raw);
  ASSERT_NE(block, nullptr);
  const UlvMMBoxCorner* corners = block->GetMMBCorner();
  EXPECT_EQ(corners->v[0][0], 1.0f);
  EXPECT_EQ(corners->v[0][2], 3.0f);
  EXPECT_EQ(corners->v[5][0], 4.0f);  // max x, min y, max z
  EXPECT_EQ(corners->v[5][1], 2.0f);
  EXPECT_EQ(corners->v[5][2], 6.0f);
  EXPECT_EQ(corners->v[7][1], 5.0f);
  EXPECT_EQ(block->GetDataSize(), 72u);
  EXPECT_FALSE(block->IsActive());
}

// The first store creates the record; an image between half the slot and
// the slot is rewritten in place; a longer or much shorter one moves and
// frees its old record, unless the manager is killed.
TEST_F(ManagerTest, StoresInPlaceOrMoves) {
  Owner owner = NewWorkModel(1);
  const uint32_t key = owner->GetKey();
  {
    TestBlock fresh(key, false);
    EXPECT_EQ(fresh.GetRawPosition(), 0u);
    ASSERT_NE(fresh.GetTest(), nullptr);  // the empty block: no record needed
    EXPECT_EQ(fresh.GetTest()->used, 0u);
    EXPECT_TRUE(fresh.Inactivate(false));  // unmodified: nothing stored
    EXPECT_EQ(fresh.GetRawPosition(), 0u);
  }
  const uint64_t first = TestBlock::AddNewInstanceToFile(key);
  ASSERT_EQ(first, 264u);
  EXPECT_EQ(Dump(owner), (std::map<uint64_t, bool>{{264, true}}));
  TestBlock* block = Block(owner, first);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetDataSize(), 72u);

  // 72 -> 72 + 40 (one record of 10 payload bytes): above the slot, moves.
  block->ModifyTest()->AddRecord(Payload(10, 1));
  ASSERT_TRUE(block->Inactivate(false));
  const uint64_t second = block->GetRawPosition();
  EXPECT_EQ(second, 264u + 72 + 24);
  EXPECT_EQ(block->GetDataSize(), 112u);
  EXPECT_EQ(Dump(owner), (std::map<uint64_t, bool>{{264, false}, {second, true}}));
  EXPECT_EQ(Block(owner, second), block);  // the map follows the move
  EXPECT_EQ(UlvOutOfCoreManager::GetOutOfCoreData(key, first), nullptr);

  // 112 -> 72: at least half the slot, rewritten in place.
  block->ModifyTest()->used = 0;
  block->ModifyTest()->m_base.recordNum = 0;
  ASSERT_TRUE(block->Inactivate(false));
  EXPECT_EQ(block->GetRawPosition(), second);
  EXPECT_EQ(block->GetDataSize(), 72u);
  EXPECT_EQ(block->GetFileSize(), 112u);
  ASSERT_NE(block->GetTest(), nullptr);
  EXPECT_EQ(block->GetTest()->used, 0u);  // the stored size stays 112: trailing bytes are ignored

  // 72 -> 72 + 12 + 4 + 200 + 14 = 302: moves again, the freed records merge.
  block->ModifyTest()->AddRecord(Payload(200, 2));
  ASSERT_TRUE(block->Inactivate(false));
  const uint64_t third = block->GetRawPosition();
  EXPECT_NE(third, second);
  const std::map<uint64_t, bool> dump = Dump(owner);
  EXPECT_EQ(dump.at(264), false);
  EXPECT_EQ(dump.count(second), 0u);  // merged into the free record at 264
  EXPECT_EQ(dump.at(third), true);

  // Killed: the old record stays in the file.
  UlvOutOfCoreManager::KillManager(key);
  block->ModifyTest()->AddRecord(Payload(400, 3));
  ASSERT_TRUE(block->Inactivate(false));
  EXPECT_NE(block->GetRawPosition(), third);
  EXPECT_EQ(Dump(owner).at(third), true);

  // The stored content comes back.
  const TestMemoryBlock* record = block->GetTest();
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->used, 2u);
  EXPECT_EQ(record->records[0].payload, Payload(200, 2));
  EXPECT_EQ(record->records[1].payload, Payload(400, 3));
}

// Limit 1: activating another block stores (when modified) and clears the
// current one, which stays in the map unloaded; a flush does the same to
// the current block.
TEST_F(ManagerTest, LimitOneKeepsOneBlockActive) {
  Owner owner = NewWorkModel(1);
  const uint64_t pa = AddBlockWithRecord(owner, 8, 1);
  const uint64_t pb = AddBlockWithRecord(owner, 8, 2);
  TestBlock* a = Block(owner, pa);
  TestBlock* b = Block(owner, pb);
  ASSERT_TRUE(a && b);
  a->ModifyTest()->records[0].payload = Payload(8, 7);
  EXPECT_TRUE(a->IsActive() && a->IsModified());
  ASSERT_NE(b->GetTest(), nullptr);
  EXPECT_TRUE(b->IsActive());
  EXPECT_FALSE(a->IsActive());
  EXPECT_EQ(a->PeekRecord(), nullptr);
  EXPECT_EQ(Block(owner, pa), a);
  ASSERT_NE(a->GetTest(), nullptr);
  EXPECT_EQ(a->GetTest()->records[0].payload, Payload(8, 7));
  EXPECT_FALSE(a->IsModified());  // loaded again from the file
  EXPECT_FALSE(b->IsActive());

  a->ModifyTest()->word = 5;
  UlvOutOfCoreManager::FlushManager(owner->GetKey());
  EXPECT_FALSE(a->IsActive());
  ASSERT_NE(a->GetTest(), nullptr);
  EXPECT_EQ(a->GetTest()->word, 5u);
}

// A limit of 2: the least recently activated block leaves (and, being the
// map's, is destroyed); activating a block again makes it the most recent.
TEST_F(ManagerTest, LargerLimitsInactivateTheLeastRecentlyUsed) {
  UlvGetDefaultOutOfCoreContext().forbidAutoInactivate = true;  // only the limit decides
  Owner owner = NewWorkModel(2);
  uint64_t p[4];
  for (int i = 0; i < 4; ++i) p[i] = AddBlockWithRecord(owner, 4, static_cast<uint8_t>(i));
  UlvOutOfCoreManager* manager = Manager(owner);

  TestBlock* a = Block(owner, p[0]);
  ASSERT_TRUE(a->Activate(false));
  TestBlock* b = Block(owner, p[1]);
  ASSERT_TRUE(b->Activate(false));
  a->ModifyTest()->word = 11;  // a is the most recent again: b is next to go
  TestBlock* c = Block(owner, p[2]);
  ASSERT_TRUE(c->Activate(false));
  // b left the active set and, being the map's, was destroyed.
  EXPECT_TRUE(a->IsActive());
  EXPECT_TRUE(c->IsActive());
  EXPECT_EQ(manager->GetBlockCount(), 2u);
  TestBlock* b2 = Block(owner, p[1]);
  EXPECT_FALSE(b2->IsActive());

  EXPECT_EQ(UlvOutOfCoreManager::GetOutOfCoreData(owner->GetKey(), p[0]), a);  // a lookup touches a
  TestBlock* d = Block(owner, p[3]);
  ASSERT_TRUE(d->Activate(false));  // c goes
  EXPECT_TRUE(a->IsActive());
  EXPECT_TRUE(d->IsActive());
  EXPECT_EQ(manager->GetBlockCount(), 3u);  // a, b2, d
  TestBlock* c2 = Block(owner, p[2]);
  ASSERT_NE(c2->GetTest(), nullptr);  // a goes, stored
  EXPECT_TRUE(d->IsActive());
  TestBlock* a2 = Block(owner, p[0]);
  ASSERT_NE(a2->GetTest(), nullptr);  // d goes
  EXPECT_EQ(a2->GetTest()->word, 11u);
  EXPECT_TRUE(c2->IsActive());

  UlvOutOfCoreManager::FlushManager(owner->GetKey());
  EXPECT_EQ(manager->GetBlockCount(), 1u);  // only b2, never activated, is left
}

// Outside forbid mode one record serves the whole class, in every model:
// taking it stores and clears its holder. In forbid mode each block decodes
// into its own record. A record is released by what it is, whatever the mode
// at release.
TEST_F(ManagerTest, OneSharedRecordPerClassUnlessForbidden) {
  Owner first = NewWorkModel(1);
  Owner second = NewWorkModel(1);
  const uint64_t pa = AddBlockWithRecord(first, 8, 1);
  const uint64_t pb = AddBlockWithRecord(second, 8, 2);
  TestBlock* a = Block(first, pa);
  TestBlock* b = Block(second, pb);

  a->ModifyTest()->word = 21;
  EXPECT_EQ(a->PeekRecord(), TestBlock::GetSharedRecord());
  ASSERT_NE(b->GetTest(), nullptr);
  EXPECT_FALSE(a->IsActive());  // another model's block took the record
  EXPECT_EQ(b->PeekRecord(), TestBlock::GetSharedRecord());
  EXPECT_EQ(TestBlock::GetSharedRecordHolder(), b);
  EXPECT_EQ(b->GetTest()->records[0].payload, Payload(8, 2));
  ASSERT_NE(a->GetTest(), nullptr);
  EXPECT_EQ(a->GetTest()->word, 21u);  // a was stored on the way

  // Forbid mode from here: b gets a record of its own while a keeps the
  // shared one; each is released as what it is.
  UlvGetDefaultOutOfCoreContext().forbidAutoInactivate = true;
  ASSERT_NE(b->GetTest(), nullptr);
  EXPECT_TRUE(a->IsActive());
  EXPECT_NE(b->PeekRecord(), TestBlock::GetSharedRecord());
  EXPECT_EQ(b->GetTest()->records[0].payload, Payload(8, 2));
  EXPECT_EQ(a->GetTest()->records[0].payload, Payload(8, 1));
  EXPECT_TRUE(a->Inactivate(false));
  EXPECT_EQ(TestBlock::GetSharedRecordHolder(), nullptr);
  EXPECT_TRUE(b->Inactivate(false));
}

// A holder whose store fails keeps the shared record: the next block of the
// class gets a record of its own instead of overwriting it.
TEST_F(ManagerTest, AHolderThatCannotBeStoredKeepsItsRecord) {
  Owner first = NewWorkModel(1);
  Owner second = NewWorkModel(1);
  const uint64_t pa = AddBlockWithRecord(first, 8, 1);
  const uint64_t pb = AddBlockWithRecord(second, 8, 2);
  TestBlock* a = Block(first, pa);
  TestBlock* b = Block(second, pb);
  a->ModifyTest()->word = kFailStoreWord;
  EXPECT_FALSE(a->Inactivate(false));
  EXPECT_TRUE(a->IsActive() && a->IsModified());

  ASSERT_NE(b->GetTest(), nullptr);
  EXPECT_TRUE(a->IsActive());
  EXPECT_EQ(a->PeekRecord(), TestBlock::GetSharedRecord());
  EXPECT_NE(b->PeekRecord(), a->PeekRecord());
  EXPECT_EQ(a->PeekRecord()->word, kFailStoreWord);
  EXPECT_EQ(a->PeekRecord()->records[0].payload, Payload(8, 1));
  EXPECT_EQ(b->GetTest()->records[0].payload, Payload(8, 2));

  a->ModifyTest()->word = 3;  // storable again
  EXPECT_TRUE(a->Inactivate(false));
  EXPECT_TRUE(b->Inactivate(false));
}

// Rich-memory mode keeps the image: an unmodified block activated again
// decodes it without reading the file; after Modify, or with the mode off,
// the file is read.
TEST_F(ManagerTest, RichMemoryModeDecodesTheKeptImage) {
  Owner owner = NewWorkModel(1);
  const uint64_t pa = AddBlockWithRecord(owner, 8, 1);
  TestBlock* a = Block(owner, pa);
  UlvOutOfCoreMemoryStorage* storage = Manager(owner)->GetStorage();
  auto patchWordInFile = [&](uint32_t word) {
    std::vector<uint8_t> image(a->GetDataSize());
    uint64_t read = 0;
    ASSERT_EQ(storage->ReadBlock(pa, image.size(), image.data(), &read, nullptr), 0);
    std::memcpy(image.data() + 68, &word, 4);
    ASSERT_EQ(storage->WriteBlockInPlace(pa, image.data(), image.size()), 0);
  };
  ASSERT_NE(a->GetTest(), nullptr);
  EXPECT_EQ(a->GetRawImageSize(), a->GetDataSize());
  ASSERT_TRUE(a->Inactivate(false));
  EXPECT_EQ(a->GetRawImageSize(), a->GetDataSize());

  patchWordInFile(77);
  ASSERT_NE(a->GetTest(), nullptr);
  EXPECT_EQ(a->GetTest()->word, 0u);  // the kept image, not the file
  a->ModifyTest();
  EXPECT_EQ(a->GetRawImageSize(), 0u);
  ASSERT_TRUE(a->Inactivate(false));  // stores word 0 again
  patchWordInFile(78);
  ASSERT_NE(a->GetTest(), nullptr);
  EXPECT_EQ(a->GetTest()->word, 78u);  // read from the file

  UlvGetDefaultOutOfCoreContext().richMemoryMode = false;
  ASSERT_TRUE(a->Inactivate(false));
  patchWordInFile(79);
  ASSERT_NE(a->GetTest(), nullptr);
  EXPECT_EQ(a->GetTest()->word, 79u);
}

struct ImageDamage {
  const char* name;
  uint64_t offset;
  uint32_t value;
  size_t size;  // the image is cut to this size (0: kept)
  const char* reason;
};

// A block whose image is damaged fails its load with the reason, keeps no
// image, and leaves the manager working.
TEST_F(ManagerTest, DamagedImagesFailTheirLoad) {
  // The good image: head (header 72), word, one record of 8 payload bytes
  // (12 + 4 + 8 + 14 = 38 bytes at 72).
  Owner owner = NewWorkModel(1);
  const uint64_t good = AddBlockWithRecord(owner, 8, 9);
  std::vector<uint8_t> image(Block(owner, good)->GetDataSize());
  uint64_t read = 0;
  UlvOutOfCoreMemoryStorage* storage = Manager(owner)->GetStorage();
  ASSERT_EQ(storage->ReadBlock(good, image.size(), image.data(), &read, nullptr), 0);
  ASSERT_EQ(image.size(), 110u);

  const ImageDamage cases[] = {
      {"below the least size", 0, 0, 71, "block image: image shorter than the block's least size"},
      {"header size beyond image", 12, 111, 0, "block head: header size beyond the image"},
      {"header size below least", 12, 68, 0, "block head: header size below the least size"},
      {"split axis", 64, 7, 0, "block head: split axis above 2"},
      {"record count", 4, 0x40000000, 0, "block records: record count above the records the image can hold"},
      {"record offset", 72, 73, 0, "record head: record offset differs from its position"},
      {"record size", 80, 0xFFFFFFFF, 0, "record head: record beyond the image"},
      {"record kind", 76, 10002, 0, "block records: record kind not of this block"},
      {"payload length", 84, 0x7FFFFFFF, 0, "block image: payload beyond the record"},
      {"attribute length", 97, 0xFFFFFF, 0, "attribute data: entry bytes beyond the image"},
  };
  for (const ImageDamage& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> damaged = image;
    if (c.size == 0) {
      std::memcpy(damaged.data() + c.offset, &c.value, 4);
    } else {
      damaged.resize(c.size);
    }
    if (c.offset == 97) damaged[96] = 1;  // one attribute entry, then its length
    uint64_t raw = 0;
    ASSERT_EQ(storage->AddBlock(damaged.data(), static_cast<uint32_t>(damaged.size()), 0, &raw), 0);
    TestBlock* block = Block(owner, raw);
    ASSERT_NE(block, nullptr);
    UlvResetCorruptionReports();
    EXPECT_FALSE(block->Activate(false));
    EXPECT_EQ(UlvGetLastCorruption(), c.reason);
    EXPECT_TRUE(block->IsActive());
    EXPECT_EQ(block->GetRawImageSize(), 0u);
  }
  TestBlock* back = Block(owner, good);
  ASSERT_NE(back->GetTest(), nullptr);
  EXPECT_EQ(back->GetTest()->records[0].payload, Payload(8, 9));
}

// A stored block whose next activation cannot read its record (the file
// cut short underneath) has nothing of its own to write: its next
// inactivation must not write the partial record it was left with.
TEST_F(ManagerTest, AFailedReadAfterAStoreWritesNothingBack) {
  const std::string path = m_dir.File("cut.ulv");
  uint64_t raw = 0;
  MakeContainerFile(path, [&](const Owner& work) { raw = AddBlockWithRecord(work, 8, 9); });
  UlvGetDefaultStorageContext().forceDisableMapping = true;  // handle I/O: a cut file reads short
  Owner owner = test::OpenTestModel(path, eOutOfCoreFileWritable);
  TestBlock* block = Block(owner, raw);
  ASSERT_NE(block, nullptr);
  block->ModifyTest()->word = 5;
  ASSERT_TRUE(block->Inactivate(false));  // stored in place
  ASSERT_EQ(block->GetRawPosition(), raw);

  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(raw + 16)), 0);
  EXPECT_FALSE(block->Activate(false));
  EXPECT_FALSE(block->IsModified());
  EXPECT_TRUE(block->Inactivate(false));
  EXPECT_EQ(plat::StatPath(CString(path.c_str())).size, raw + 16);  // nothing written
}

TEST_F(ManagerTest, RemovingBlocks) {
  Owner owner = NewWorkModel(1);
  const uint32_t key = owner->GetKey();
  const uint64_t pa = AddBlockWithRecord(owner, 8, 1);
  const uint64_t pb = AddBlockWithRecord(owner, 8, 2);
  ASSERT_TRUE(Block(owner, pa) && Block(owner, pb));
  EXPECT_TRUE(UlvOutOfCoreManager::RemoveOutOfCoreData(key, pa));
  EXPECT_EQ(Dump(owner).at(pa), false);
  EXPECT_FALSE(UlvOutOfCoreManager::RemoveOutOfCoreData(key, pa));  // no longer a used record

  UlvOutOfCoreData* b = Block(owner, pb);
  UlvOutOfCoreData* none = nullptr;
  EXPECT_TRUE(UlvOutOfCoreManager::RemoveOutOfCoreData(key, &none));
  TestBlock counted(key, true);
  UlvOutOfCoreData* notInMap = &counted;
  EXPECT_FALSE(UlvOutOfCoreManager::RemoveOutOfCoreData(key, &notInMap));
  EXPECT_TRUE(UlvOutOfCoreManager::RemoveOutOfCoreData(key, &b));
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(UlvOutOfCoreManager::GetOutOfCoreData(key, pb), nullptr);
}

// A counted block holds its manager and frees its record when it dies.
TEST_F(ManagerTest, CountedBlocksHoldTheManagerAndOwnTheirRecord) {
  Owner owner = NewWorkModel(1);
  const uint32_t key = owner->GetKey();
  UlvOutOfCoreManager* manager = Manager(owner);
  const uint64_t references = manager->GetReferenceCount();
  uint64_t raw = 0;
  {
    TestBlock counted(key, true);
    EXPECT_EQ(manager->GetReferenceCount(), references + 1);
    counted.ModifyTest()->AddRecord(Payload(4, 4));
    ASSERT_TRUE(counted.Inactivate(false));
    raw = counted.GetRawPosition();
    EXPECT_EQ(Dump(owner).at(raw), true);
  }
  EXPECT_EQ(manager->GetReferenceCount(), references);
  EXPECT_EQ(Dump(owner).at(raw), false);
}

// Teardown stores modified blocks; one model that fails to open leaves the
// others reachable; the stored content is there when the file is reopened.
TEST_F(ManagerTest, ClosingAWritableModelStoresItsBlocks) {
  const std::string path = m_dir.File("model.ulv");
  uint64_t pa = 0;
  MakeContainerFile(path, [&](const Owner& work) { pa = AddBlockWithRecord(work, 8, 1); });
  ASSERT_NE(pa, 0u);
  {
    Owner model = OpenModel(path, eOutOfCoreFileWritable);
    ASSERT_TRUE(model->IsValidKey());
    TestBlock* a = Block(model, pa);
    ASSERT_NE(a, nullptr);
    a->ModifyTest()->word = 42;

    Owner broken = OpenModel(m_dir.File("missing.ulv"), eOutOfCoreFileWritable);
    EXPECT_FALSE(broken->IsValidKey());
    EXPECT_EQ(UlvOutOfCoreManager::GetOutOfCoreData(broken->GetKey(), pa), nullptr);
    EXPECT_EQ(Block(model, pa), a);  // the other model is untouched
    EXPECT_TRUE(a->IsModified());
  }
  Owner reopened = OpenModel(path, eOutOfCoreFileWritable);
  ASSERT_TRUE(reopened->IsValidKey());
  TestBlock* a = Block(reopened, pa);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->GetTest(), nullptr);
  EXPECT_EQ(a->GetTest()->word, 42u);
}

// A container of the previous format is read with the 64-byte head and is
// never written to.
TEST_F(ManagerTest, Version19ContainersAreReadOnly) {
  const std::string path = m_dir.File("old.ulv");
  uint64_t raw = 0;
  MakeContainerFile(path, [&](const Owner& work) {
    // Head of 64 bytes (type, count 0, header size 68, links, box, axis),
    // then the block word.
    std::vector<uint8_t> image(68, 0);
    const uint32_t type = test::kTestBlockType;
    const uint32_t headerSize = 68;
    const uint32_t word = 19;
    const uint64_t link = 777;
    std::memcpy(image.data(), &type, 4);
    std::memcpy(image.data() + 8, &headerSize, 4);
    std::memcpy(image.data() + 20, &link, 8);
    std::memcpy(image.data() + 64, &word, 4);
    ASSERT_EQ(Manager(work)->GetStorage()->AddBlock(image.data(), 68, 0, &raw), 0);
  });
  {
    plat::FileHandle file;
    ASSERT_TRUE(file.Open(CString(path.c_str()), plat::Access::ReadWrite, plat::Share::None,
                          plat::Disposition::OpenExisting));
    const std::vector<uint8_t> version(8, 0x13);
    ASSERT_TRUE(file.WriteExactAt(8, version.data(), version.size()));
  }
  Owner model = OpenModel(path, eOutOfCoreFileWritable);
  ASSERT_TRUE(model->IsValidKey());
  EXPECT_TRUE(Manager(model)->IsVer19Data());
  TestBlock* block = Block(model, raw);
  ASSERT_NE(block, nullptr);
  const TestMemoryBlock* record = block->GetTest();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_base.objectVersion, 0u);
  EXPECT_EQ(record->m_node.link[1], 777u);
  EXPECT_EQ(record->word, 19u);
  block->ModifyTest()->word = 20;
  EXPECT_FALSE(block->Inactivate(false));
  EXPECT_EQ(TestBlock::AddNewInstanceToFile(model->GetKey()), 0u);
}

// A read-only model keeps its changes in the file's copy-on-write history:
// a snapshot of the manager and an undo to it bring back the blocks of the
// snapshot's time; a save writes the model as it stands.
TEST_F(ManagerTest, ReadOnlyModelsSnapshotUndoAndSave) {
  const std::string path = m_dir.File("model.ulv");
  uint64_t pa = 0;
  MakeContainerFile(path, [&](const Owner& work) { pa = AddBlockWithRecord(work, 8, 1); });
  Owner model = OpenModel(path, eOutOfCoreFileReadOnly);
  ASSERT_TRUE(model->IsValidKey());
  const uint32_t key = model->GetKey();
  Block(model, pa)->ModifyTest()->word = 1;
  UlvOutOfCoreManager::FlushManager(key);
  std::unique_ptr<UlvOutOfCoreManager> snapShot(UlvOutOfCoreManager::SnapShot(key));
  ASSERT_NE(snapShot, nullptr);
  ASSERT_NE(snapShot->GetStorage(), nullptr);
  EXPECT_TRUE(snapShot->IsKilled());

  TestBlock* a = Block(model, pa);
  a->ModifyTest()->AddRecord(Payload(300, 5));  // moves the block
  UlvOutOfCoreManager::FlushManager(key);
  const uint64_t moved = a->GetRawPosition();
  EXPECT_NE(moved, pa);

  ASSERT_EQ(UlvOutOfCoreManager::Undo(key, snapShot.get()), 0);
  EXPECT_EQ(Manager(model)->GetBlockCount(), 0u);
  EXPECT_EQ(UlvOutOfCoreManager::GetOutOfCoreData(key, moved), nullptr);  // the later record is gone
  TestBlock* back = Block(model, pa);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->GetTest(), nullptr);
  EXPECT_EQ(back->GetTest()->word, 1u);
  EXPECT_EQ(back->GetTest()->used, 1u);
  snapShot.reset();

  const CString copy(m_dir.File("copy.ulv").c_str());
  EXPECT_EQ(UlvOutOfCoreManager::Save(key, copy, 0), 0);
  EXPECT_TRUE(UlvOutOfCoreManager::IsSaveDone(key, copy));
  model.reset();
  Owner saved = OpenModel(copy.GetString(), eOutOfCoreFileWritable);
  ASSERT_TRUE(saved->IsValidKey());
  TestBlock* savedBlock = Block(saved, pa);
  ASSERT_NE(savedBlock, nullptr);
  ASSERT_NE(savedBlock->GetTest(), nullptr);
  EXPECT_EQ(savedBlock->GetTest()->word, 1u);
  saved.reset();
  // The file itself was never written.
  Owner original = OpenModel(path, eOutOfCoreFileWritable);
  ASSERT_NE(Block(original, pa)->GetTest(), nullptr);
  EXPECT_EQ(Block(original, pa)->GetTest()->word, 0u);
}

struct ContainerDamage {
  const char* name;
  uint64_t offset;  // patched with value; beyond the file: the file is cut there
  uint64_t value;
};

// Damaged container files: the open fails for the damaged model only, or
// the damaged record is simply not a block.
TEST_F(ManagerTest, DamagedContainersFailCleanly) {
  const std::string good = m_dir.File("good.ulv");
  uint64_t pa = 0;
  MakeContainerFile(good, [&](const Owner& work) { pa = AddBlockWithRecord(work, 8, 1); });
  std::vector<uint8_t> bytes;
  {
    plat::FileHandle file;
    ASSERT_TRUE(file.Open(CString(good.c_str()), plat::Access::Read, plat::Share::Read, plat::Disposition::OpenExisting));
    bytes.resize(static_cast<size_t>(file.GetSize()));
    ASSERT_TRUE(file.ReadExactAt(0, bytes.data(), bytes.size()));
  }
  Owner healthy = OpenModel(good, eOutOfCoreFileReadOnly);
  ASSERT_TRUE(healthy->IsValidKey());

  const struct {
    ContainerDamage damage;
    bool opens;
  } cases[] = {
      {{"empty file", 0, 0}, false},
      {{"header cut short", 100, 0}, false},
      {{"end beyond the file", 8 + 72, 1ull << 40}, false},
      {{"record size word", pa, 0xFFFFFFFFFFull}, true},
      {{"record trailer", pa + 134 - 8, 5}, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage.name);
    std::vector<uint8_t> damaged = bytes;
    if (c.damage.offset == 0 || c.damage.value == 0) {
      damaged.resize(c.damage.offset);
    } else {
      std::memcpy(damaged.data() + c.damage.offset, &c.damage.value, 8);
    }
    const std::string path = m_dir.File("damaged" + std::to_string(n++) + ".ulv");
    ASSERT_TRUE(test::WriteTextFile(path, std::string(damaged.begin(), damaged.end())));
    for (UlvOutOfCoreFileType type : {eOutOfCoreFileReadOnly, eOutOfCoreFileWritable}) {
      Owner model = OpenModel(path, type);
      EXPECT_EQ(model->IsValidKey(), c.opens);
      EXPECT_EQ(UlvOutOfCoreManager::GetOutOfCoreData(model->GetKey(), pa), nullptr);
    }
  }
  TestBlock* block = Block(healthy, pa);
  ASSERT_NE(block, nullptr);
  EXPECT_NE(block->GetTest(), nullptr);
}

TEST_F(ManagerTest, DefragMovesABlockDown) {
  Owner owner = NewWorkModel(1);
  const uint64_t pa = AddBlockWithRecord(owner, 8, 1);
  const uint64_t pb = AddBlockWithRecord(owner, 8, 2);
  ASSERT_TRUE(UlvOutOfCoreManager::RemoveOutOfCoreData(owner->GetKey(), pa));
  TestBlock* b = Block(owner, pb);
  uint64_t start = 0;
  ASSERT_TRUE(b->DefragData(start));
  EXPECT_EQ(b->GetRawPosition(), pa);
  EXPECT_EQ(start, pa);
  EXPECT_EQ(Block(owner, pa), b);
  ASSERT_NE(b->GetTest(), nullptr);
  EXPECT_EQ(b->GetTest()->records[0].payload, Payload(8, 2));
}

// The base position protocol lists and maps the head's links; the host's
// functions of the block's row see every attribute entry.
TEST_F(ManagerTest, PositionProtocol) {
  Owner owner = NewWorkModel(1);
  const uint64_t pa = AddBlockWithRecord(owner, 8, 0);
  TestBlock* a = Block(owner, pa);
  TestMemoryBlock* record = a->ModifyTest();
  record->m_node.link[1] = 5000;
  record->records[0].payload = {0x10, 0x27, 0, 0, 0, 0, 0, 0};  // 10000
  ASSERT_TRUE(record->records[0].attributes.SetData(7, {1, 2}));
  UlvGetDefaultOutOfCoreContext().models[owner->GetKey()].getAllPosition[ePositionFuncDisplayElement][7] =
      [](std::vector<uint64_t>& positions, const std::vector<uint8_t>& bytes) {
        positions.push_back(bytes.size());
        return true;
      };
  std::vector<uint64_t> positions = {99};
  ASSERT_TRUE(a->GetAllPosition(positions));
  EXPECT_EQ(positions, (std::vector<uint64_t>{5000, 10000, 2}));

  EXPECT_FALSE(a->ReplaceAllPosition({{1, 2}}));
  ASSERT_TRUE(a->ReplaceAllPosition({{5000, 6000}}));
  EXPECT_EQ(a->GetTest()->m_node.link[1], 6000u);
  EXPECT_TRUE(a->IsModified());

  UlvGetDefaultOutOfCoreContext().models.clear();  // no open model: the row cannot be asked
  EXPECT_FALSE(a->GetAllPosition(positions));
}

TEST_F(ManagerTest, SaveUndoAndSnapshotNeedASnapshotFile) {
  Owner owner = NewWorkModel(1);
  const uint32_t key = owner->GetKey();
  EXPECT_EQ(UlvOutOfCoreManager::Save(key, CString(m_dir.File("copy.ulv").c_str()), 0), 20);
  EXPECT_TRUE(UlvOutOfCoreManager::IsSaveDone(key, CString(m_dir.File("copy.ulv").c_str())));
  EXPECT_FALSE(UlvOutOfCoreManager::DecompressMainFile(key, 10));
  std::unique_ptr<UlvOutOfCoreManager> snapShot(UlvOutOfCoreManager::SnapShot(key));
  ASSERT_NE(snapShot, nullptr);
  EXPECT_TRUE(snapShot->IsKilled());
  EXPECT_EQ(snapShot->GetStorage(), nullptr);
  EXPECT_EQ(UlvOutOfCoreManager::Undo(key, snapShot.get()), 20);
  EXPECT_EQ(UlvOutOfCoreManager::Undo(0x7FFFFFFF, snapShot.get()), 10);
  EXPECT_EQ(UlvOutOfCoreManager::Save(0x7FFFFFFF, CString("x"), 0), 10);
  snapShot.reset();
  EXPECT_TRUE(owner->IsValidKey());  // the copy left the key table alone
}

TEST_F(ManagerTest, HeaderSettings) {
  Owner owner = NewWorkModel(1);
  const uint32_t key = owner->GetKey();
  UlvOutOfCoreManager::SetRawRootPositionTablePosition(key, 4242);
  EXPECT_EQ(UlvOutOfCoreManager::GetRawRootPositionTablePosition(key), 4242u);
  UlvOutOfCoreManager::SetTableSetting(key, 0, 3, 1);
  const UlvFastFileContainerBase* container = Manager(owner)->GetStorage()->GetContainer();
  EXPECT_EQ(container->GetIndexForMultiFilePositionExtension(), 3u);
  EXPECT_EQ(container->GetFilePositionTableMode(), 1u);
  uint32_t time[2] = {1, 1};
  UlvOutOfCoreManager::GetUlvTime(key, time);
  EXPECT_EQ(time[0], container->GetHeaderInfo().m_aiCreationTime[0]);
  EXPECT_EQ(time[1], container->GetHeaderInfo().m_aiCreationTime[1]);
  EXPECT_EQ(UlvOutOfCoreManager::GetRawRootPositionTablePosition(0x7FFFFFFF), 0u);
}

TEST_F(ManagerTest, DebugLookupsAreTheCallersOwn) {
  Owner owner = NewWorkModel(1);
  const uint64_t pa = AddBlockWithRecord(owner, 8, 1);
  UlvFastFileContainerBase::StoregeUnitForDebug unit(1, 1);
  uint8_t head[s_iBlockHeadSize];
  std::unique_ptr<UlvOutOfCoreData> copy(
      UlvOutOfCoreManager::GetOutOfCoreDataForDebug(owner->GetKey(), pa, &unit, head));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), UlvOutOfCoreManager::GetOutOfCoreData(owner->GetKey(), pa));
  uint32_t type = 0;
  std::memcpy(&type, head, 4);
  EXPECT_EQ(type, test::kTestBlockType);
  EXPECT_EQ(unit.GetRecordDataSize(), 110u);
  EXPECT_EQ(unit.GetRecordSize(), 134u);
}

}  // namespace
}  // namespace ulv

// Position tables: the type-10 image, logical ids with the mode off and on,
// chained tables, flush, re-save and removal, snapshots and undo, moves, and
// damaged tables, on containers made with the library itself.
#include "outofcore/position_table_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/corruption.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/out_of_core_memory_storage.h"
#include "outofcore/outofcore_context.h"
#include "outofcore/position_table.h"
#include "tests/outofcore/image_bytes.h"
#include "tests/outofcore/test_block.h"
#include "tests/support/temp_dir.h"

namespace ulv {
namespace {

using Owner = std::unique_ptr<UlvOutOfCoreManagerKeyOwner>;
using Table = UlvMemoryBlockPositionTable;

// An id is this bit plus a running slot number: slot s of table t has the id kId + t * kSlots + s.
// With 32768 slots to a table, kId + 32768 is the first slot of the second table.
constexpr uint64_t kId = UlvPositionTableManager::s_iLogicalIdBit;
constexpr uint64_t kSlots = Table::s_iSlotCount;

Owner OpenModel(const std::string& path, UlvOutOfCoreFileType type) { return test::OpenTestModel(path, type); }

UlvPositionTableManager* Tables(const Owner& owner) {
  return UlvOutOfCoreManager::GetPositionTableManager(owner->GetKey());
}

UlvOutOfCoreMemoryStorage* Storage(const Owner& owner) {
  // The open model is looked up by its key. Tests use this on models opened as writable too,
  // although the call names the new-file type.
  return UlvOutOfCoreManager::GetInstance(owner->GetKey(), CString(), eOutOfCoreFileNew, nullptr, 0)->GetStorage();
}

// A type-10 image built byte by byte.
std::vector<uint8_t> TableImage(const std::vector<uint64_t>& entries, uint64_t count, uint64_t link0 = 0,
                                uint64_t link1 = 0) {
  // The image is the 68-byte head, all 32768 entries padded with zeros, and the count at the end.
  // The count is passed separately so that it can disagree with the entries. link0 names the
  // previous table and link1 the next.
  test::ImageBytes image;
  image.Head(10, 0, 68, {link0, link1, 0});
  for (uint64_t i = 0; i < kSlots; ++i) image.U64(i < entries.size() ? entries[i] : 0);
  image.U64(count);
  return image.bytes;
}

// Adds an image as a record of the model's container; its raw position.
uint64_t AddImage(const Owner& owner, const std::vector<uint8_t>& image) {
  // raw stays 0 when the block cannot be added, so callers can take 0 as failure.
  uint64_t raw = 0;
  EXPECT_EQ(Storage(owner)->AddBlock(image.data(), static_cast<uint32_t>(image.size()), 0, &raw), 0);
  return raw;
}

// A new empty table stored as a block of the model; its raw position.
uint64_t StoreEmptyTable(const Owner& owner) {
  UlvPositionTable table(owner->GetKey(), false);
  // ModifyPositionTable has to come first: it provides the record that Inactivate then stores. The
  // raw position is asked for only after the store has succeeded.
  if (table.ModifyPositionTable() == nullptr || !table.Inactivate(false)) return 0;
  return table.GetRawPosition();
}

// The stored record of a table block, decoded.
Table ReadStoredTable(const Owner& owner, uint64_t raw) {
  std::vector<uint8_t> image(Table::s_iImageLength);
  uint64_t read = 0;
  EXPECT_EQ(Storage(owner)->ReadBlock(raw, image.size(), image.data(), &read, nullptr), 0);
  Table table;
  UlvByteReader reader(image);
  // Head and body share one reader; LoadBody goes on where the head ended.
  EXPECT_TRUE(UlvReadBlockHead(reader, false, 10, 68, &table.m_base, &table.m_node));
  EXPECT_TRUE(table.LoadBody(reader));
  return table;
}

class PositionTableTest : public ::testing::Test {
 protected:
  // The default context outlives a test, so models left in it would still be there for the next
  // one.
  void TearDown() override { UlvGetDefaultOutOfCoreContext().models.clear(); }

  // A container made with the library: a new work container at path with a
  // root table in the file, the header pointing at it and the mode on.
  std::string MakeTableContainer(const std::string& name) {
    const std::string path = m_dir.File(name);
    Owner work = OpenModel(path, eOutOfCoreFileNew);
    EXPECT_TRUE(work->IsValidKey());
    // The table must be stored before the header can point at it. Its position is kept in m_iRoot
    // for tests that look at the block itself.
    const uint64_t root = StoreEmptyTable(work);
    EXPECT_NE(root, 0u);
    UlvOutOfCoreManager::SetRawRootPositionTablePosition(work->GetKey(), root);
    // The arguments are extension 0, index 0 and mode 1. The setting is kept in the container, so
    // models opened from this path later start in table mode.
    UlvOutOfCoreManager::SetTableSetting(work->GetKey(), 0, 0, 1);
    m_iRoot = root;
    // The work model closes when this function returns, so the caller can open the path again at
    // once.
    return path;
  }

  // A work model with the mode on and no table yet.
  Owner WorkModelInMode() {
    // The counter gives each work model of a test its own file name.
    Owner owner = OpenModel(m_dir.File("work" + std::to_string(++m_iWork)), eOutOfCoreFileNew);
    Tables(owner)->SetTableSetting(0, 0, 1);
    return owner;
  }

  test::TempDir m_dir;
  uint64_t m_iRoot = 0;
  int m_iWork = 0;
};

// ---- The memory record and the image -------------------------------------------

TEST(PositionTableRecordTest, EntriesAndCount) {
  Table table;
  EXPECT_EQ(table.m_base.blockType, 10u);
  EXPECT_EQ(table.m_base.headerSize, 68u);
  EXPECT_EQ(table.m_base.objectVersion, 1u);
  EXPECT_EQ(table.GetCount(), 0u);
  uint64_t slot = 99;
  // Without a place for the slot nothing is recorded: the next registration still gets slot 0.
  EXPECT_FALSE(table.RegisterPosition(264, nullptr));
  EXPECT_TRUE(table.RegisterPosition(264, &slot));
  EXPECT_EQ(slot, 0u);
  EXPECT_EQ(table.GetPosition(0), 264u);
  EXPECT_EQ(table.GetPosition(1), 0u);
  // Only slots below the count can be set. Slot 1 is refused while the table holds one entry, so
  // SetPosition cannot add entries.
  EXPECT_FALSE(table.SetPosition(1, 500));
  EXPECT_TRUE(table.SetPosition(0, 500));
  EXPECT_EQ(table.GetPosition(0), 500u);
  // Clearing only sets the count to 0. GetPosition checks the count and answers 0, while the old
  // 500 stays in the array.
  table.ClearPositionTable();
  EXPECT_EQ(table.GetPosition(0), 0u);
  EXPECT_EQ(table.m_iPositions[0], 500u);  // the entry is kept
  // The accessor returns a reference, which lets the test set the count to 32768 without that many
  // registrations.
  table.GetPositionTableSizeForSerialize() = kSlots;
  EXPECT_TRUE(table.IsFull());
  EXPECT_FALSE(table.RegisterPosition(1, &slot));
  EXPECT_EQ(table.GetSizeToStore(), static_cast<int32_t>(Table::s_iImageLength));
  table.GetPositionTableSizeForSerialize() = kSlots + 1;
  EXPECT_EQ(table.GetSizeToStore(), 0);
  // The count goes back into range so that the next check is reached. The split axis then stays
  // wrong while the type is changed too: -10 instead of -50 shows that the type is checked first.
  table.GetPositionTableSizeForSerialize() = 0;
  table.m_node.splitAxis = 3;
  EXPECT_EQ(table.GetSizeToStore(), -50);
  table.m_base.blockType = 9;
  EXPECT_EQ(table.GetSizeToStore(), -10);
}

TEST(PositionTableRecordTest, ImagesOfBothFormsAndDamagedOnes) {
  const std::vector<uint8_t> image = TableImage({264, 400, 1000}, 3, 0, 5000);
  // The length is 68 + 32768 * 8 + 8: head, entries and count.
  ASSERT_EQ(image.size(), 262220u);
  Table table;
  UlvByteReader reader(image);
  ASSERT_TRUE(UlvReadBlockHead(reader, false, 10, 68, &table.m_base, &table.m_node));
  ASSERT_TRUE(table.LoadBody(reader));
  EXPECT_EQ(table.GetCount(), 3u);
  EXPECT_EQ(table.GetPosition(2), 1000u);
  EXPECT_EQ(table.m_node.link[1], 5000u);

  // Written back: the same bytes.
  std::vector<uint8_t> written(Table::s_iImageLength, 0);
  UlvByteWriter writer(written);
  ASSERT_TRUE(UlvWriteBlockHead(writer, table.m_base, table.m_node));
  ASSERT_TRUE(table.StoreBody(writer));
  EXPECT_EQ(written, image);

  // The version-19 form: the 64-byte head, everything 4 bytes earlier.
  test::ImageBytes old;
  old.HeadVer19(10, 0, 68, {0, 7000, 0});
  // One entry, 32767 empty ones and a count of 1, behind a head that is 4 bytes shorter.
  old.U64(264).Zero((kSlots - 1) * 8).U64(1);
  ASSERT_EQ(old.Size(), Table::s_iImageLengthVer19);
  Table ver19;
  UlvByteReader oldReader(old.bytes);
  ASSERT_TRUE(UlvReadBlockHead(oldReader, true, 10, 68, &ver19.m_base, &ver19.m_node));
  ASSERT_TRUE(ver19.LoadBody(oldReader));
  EXPECT_EQ(ver19.GetPosition(0), 264u);
  EXPECT_EQ(ver19.m_node.link[1], 7000u);

  // Short by one byte, and a count over 32768.
  const uint64_t before = UlvGetCorruptionCount();
  std::vector<uint8_t> shortImage(image.begin(), image.end() - 1);
  // The reader starts at byte 68, behind the head, so that LoadBody is tried alone. It must refuse
  // the image although only the last byte of the count is missing.
  UlvByteReader shortReader(shortImage.data(), shortImage.size(), 68);
  Table damaged;
  EXPECT_FALSE(damaged.LoadBody(shortReader));
  EXPECT_FALSE(damaged.IsLoaded());
  const std::vector<uint8_t> over = TableImage({}, kSlots + 1);
  UlvByteReader overReader(over.data(), over.size(), 68);
  EXPECT_FALSE(damaged.LoadBody(overReader));
  EXPECT_EQ(damaged.GetCount(), 0u);
  EXPECT_EQ(UlvGetCorruptionCount(), before + 2);
}

// ---- Ids with the mode off and with the multi-file extension ---------------------

TEST(PositionTableManagerTest, ModeOffAndMultiFile) {
  // The manager is built directly with a key and no container. With the mode off a raw position
  // serves as its own id, and anything with the id bit set is unknown and gives 0.
  UlvPositionTableManager tables(1);
  EXPECT_EQ(tables.GetRawPosition(0), 0u);
  EXPECT_EQ(tables.GetRawPosition(264), 264u);
  EXPECT_EQ(tables.GetRawPosition(kId + 3), 0u);
  uint64_t id = 77;
  EXPECT_FALSE(tables.RegisterPosition(264, nullptr));
  EXPECT_TRUE(tables.RegisterPosition(264, &id));
  EXPECT_EQ(id, 264u);
  // Position 0 can be registered and gives id 0, so the result must be taken from the return
  // value, not from the id.
  EXPECT_TRUE(tables.RegisterPosition(0, &id));
  EXPECT_EQ(id, 0u);
  EXPECT_FALSE(tables.UpdateRawPosition(264, kId));
  EXPECT_EQ(tables.Flush(), 0);  // nothing to write with the mode off

  // Extension 2 wins over the mode flag: the mode reads back as 1, yet no position or id resolves
  // and nothing can be registered. Flush still returns 0.
  tables.SetTableSetting(2, 5, 1);
  uint32_t extension = 0;
  uint32_t index = 0;
  uint32_t mode = 0;
  tables.GetTableSetting(&extension, &index, &mode);
  EXPECT_EQ(extension, 2u);
  EXPECT_EQ(index, 5u);
  EXPECT_EQ(mode, 1u);
  tables.GetTableSetting(nullptr, nullptr, nullptr);
  EXPECT_EQ(tables.GetRawPosition(264), 0u);
  EXPECT_EQ(tables.GetRawPosition(kId), 0u);
  EXPECT_FALSE(tables.RegisterPosition(264, &id));
  EXPECT_EQ(id, 0u);
  EXPECT_FALSE(tables.UpdateRawPosition(264, kId));
  EXPECT_EQ(tables.Flush(), 0);
}

// ---- Position-table mode on a container made by the library -------------------------

TEST_F(PositionTableTest, RegistrationSurvivesClosingAndReopening) {
  const std::string path = MakeTableContainer("tables.ulv");
  std::vector<uint64_t> ids;
  {
    Owner model = OpenModel(path, eOutOfCoreFileWritable);
    ASSERT_TRUE(model->IsValidKey());
    UlvPositionTableManager* tables = Tables(model);
    ASSERT_TRUE(tables->IsPositionTableMode());
    // GetLastTableIndex gives the number of slots in use, which is also the slot the next
    // registration takes.
    EXPECT_EQ(tables->GetLastTableIndex(), 0u);
    for (uint64_t raw : {1000u, 2000u, 3000u, 4000u, 5000u}) {
      uint64_t id = 0;
      ASSERT_TRUE(tables->RegisterPosition(raw, &id));
      ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<uint64_t>{kId, kId + 1, kId + 2, kId + 3, kId + 4}));
    EXPECT_EQ(tables->GetRawPosition(kId + 2), 3000u);
    EXPECT_EQ(tables->GetRawPosition(kId + 5), 0u);  // slot 5 of a table holding 5
    EXPECT_EQ(tables->GetRawPosition(kId + kSlots), 0u);  // no second table
    EXPECT_EQ(tables->GetRawPosition(777), 777u);         // raw positions pass
    // The new raw position comes first and the id second. An unused slot is refused, and so is a
    // logical id given as the raw position, since an entry must not lead to another id.
    EXPECT_TRUE(tables->UpdateRawPosition(3500, kId + 2));
    EXPECT_FALSE(tables->UpdateRawPosition(3500, kId + 5));
    EXPECT_FALSE(tables->UpdateRawPosition(kId, kId + 2));
    EXPECT_EQ(tables->GetLastTableIndex(), 5u);
    // Not flushed: closing the writable model writes the tables.
  }
  Owner reopened = OpenModel(path, eOutOfCoreFileReadOnly);
  ASSERT_TRUE(reopened->IsValidKey());
  UlvPositionTableManager* tables = Tables(reopened);
  EXPECT_EQ(tables->GetRawPosition(kId), 1000u);
  EXPECT_EQ(tables->GetRawPosition(kId + 2), 3500u);
  EXPECT_EQ(tables->GetRawPosition(kId + 4), 5000u);
  uint64_t id = 0;
  // Registering works in a read-only model as well. It goes on at slot 5, which shows that the
  // count came back from the file.
  ASSERT_TRUE(tables->RegisterPosition(6000, &id));
  EXPECT_EQ(id, kId + 5);
}

TEST_F(PositionTableTest, AFullRootTableChainsASecond) {
  const std::string path = MakeTableContainer("full.ulv");
  uint64_t second = 0;
  {
    Owner model = OpenModel(path, eOutOfCoreFileWritable);
    UlvPositionTableManager* tables = Tables(model);
    uint64_t id = 0;
    // Each entry is 100000 plus its slot, so any slot can be checked later; slot 17 must give
    // 100017.
    for (uint64_t i = 0; i < kSlots; ++i) ASSERT_TRUE(tables->RegisterPosition(100000 + i, &id));
    EXPECT_EQ(id, kId + kSlots - 1);
    // The table is full, but a second one is made only by the next registration, whose id is kId +
    // 32768.
    EXPECT_EQ(tables->GetTableCount(), 1u);
    ASSERT_TRUE(tables->RegisterPosition(42, &id));
    EXPECT_EQ(id, kId + kSlots);
    EXPECT_EQ(tables->GetTableCount(), 2u);
    EXPECT_EQ(tables->GetTablePosition(1), 0u);  // not written yet
    EXPECT_EQ(tables->GetRawPosition(kId + kSlots), 42u);

    // A new table has no position until it is stored, and the root must name that position in its
    // link. After the flush the two stored blocks have to point at each other, root to second by
    // link[1] and back by link[0].
    ASSERT_EQ(tables->Flush(), 0);
    second = tables->GetTablePosition(1);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(tables->GetAllTableRawPosition(), (std::vector<uint64_t>{m_iRoot, second}));
    const Table root = ReadStoredTable(model, m_iRoot);
    EXPECT_EQ(root.m_node.link[0], 0u);
    EXPECT_EQ(root.m_node.link[1], second);
    EXPECT_EQ(root.GetCount(), kSlots);
    const Table next = ReadStoredTable(model, second);
    EXPECT_EQ(next.m_node.link[0], m_iRoot);
    EXPECT_EQ(next.m_node.link[1], 0u);
    EXPECT_EQ(next.GetCount(), 1u);
    EXPECT_EQ(next.GetPosition(0), 42u);
  }
  Owner reopened = OpenModel(path, eOutOfCoreFileReadOnly);
  UlvPositionTableManager* tables = Tables(reopened);
  EXPECT_EQ(tables->GetRawPosition(kId + kSlots), 42u);
  EXPECT_EQ(tables->GetRawPosition(kId + 17), 100017u);
  EXPECT_EQ(tables->GetLastTableIndex(), kSlots + 1);
}

TEST_F(PositionTableTest, ReSaveAndRemoval) {
  const std::string path = MakeTableContainer("resave.ulv");
  uint64_t newRoot = 0;
  {
    Owner model = OpenModel(path, eOutOfCoreFileWritable);
    UlvPositionTableManager* tables = Tables(model);
    uint64_t id = 0;
    ASSERT_TRUE(tables->RegisterPosition(1234, &id));
    // The tables are written into new blocks instead of over the old ones, and the header is set
    // to the new root. Opening the file again below finds the entry through that header.
    ASSERT_EQ(tables->ReSaveAllTableCacheToFile(), 0);
    newRoot = tables->GetTablePosition(0);
    EXPECT_NE(newRoot, m_iRoot);
    EXPECT_EQ(UlvOutOfCoreManager::GetRawRootPositionTablePosition(model->GetKey()), newRoot);
    // The old block stays in the file.
    uint64_t size = 0;
    EXPECT_EQ(Storage(model)->GetStoredDataSize(m_iRoot, &size), 0);
  }
  {
    Owner model = OpenModel(path, eOutOfCoreFileWritable);
    UlvPositionTableManager* tables = Tables(model);
    EXPECT_EQ(tables->GetRawPosition(kId), 1234u);
    EXPECT_EQ(tables->GetAllTableRawPosition(), std::vector<uint64_t>{newRoot});
    // Only the stored blocks go. The size query, which gave 0 for a block that exists, now gives
    // 3, while ids still resolve from the copies in memory.
    ASSERT_EQ(tables->RemoveAllTableFormFile(), 0);
    uint64_t size = 0;
    EXPECT_EQ(Storage(model)->GetStoredDataSize(newRoot, &size), 3);
    // The copies and the header stay as they were.
    EXPECT_EQ(tables->GetRawPosition(kId), 1234u);
    EXPECT_EQ(UlvOutOfCoreManager::GetRawRootPositionTablePosition(model->GetKey()), newRoot);
    EXPECT_TRUE(tables->GetAllTableRawPosition().empty());
  }
}

TEST_F(PositionTableTest, SnapShotRegisterMoreUndo) {
  const std::string path = MakeTableContainer("undo.ulv");
  Owner model = OpenModel(path, eOutOfCoreFileReadOnly);
  UlvPositionTableManager* tables = Tables(model);
  uint64_t id = 0;
  ASSERT_TRUE(tables->RegisterPosition(500, &id));
  // The caller owns the snapshot. It holds the state with one entry, and the two registrations
  // that follow must not reach it.
  std::unique_ptr<UlvPositionTableManager> snapShot(tables->SnapShot());
  EXPECT_EQ(snapShot->GetOrigin(), tables);
  EXPECT_EQ(snapShot->GetKey(), tables->GetKey());
  EXPECT_TRUE(snapShot->IsPositionTableMode());
  ASSERT_TRUE(tables->RegisterPosition(600, &id));
  ASSERT_TRUE(tables->RegisterPosition(700, &id));
  EXPECT_EQ(tables->GetRawPosition(kId + 2), 700u);
  // The count drops from 3 to 1, so slot 1 is unknown again and the next registration gets it a
  // second time. An id handed out after the snapshot can therefore come to mean another position.
  EXPECT_EQ(tables->Undo(snapShot.get()), 0);
  EXPECT_EQ(tables->GetRawPosition(kId), 500u);
  EXPECT_EQ(tables->GetRawPosition(kId + 1), 0u);
  EXPECT_EQ(tables->GetLastTableIndex(), 1u);
  ASSERT_TRUE(tables->RegisterPosition(800, &id));
  EXPECT_EQ(id, kId + 1);
  EXPECT_EQ(tables->Undo(nullptr), 0);
}

// ---- Flush codes and missing chains --------------------------------------------------

TEST_F(PositionTableTest, WithoutARootTableNothingRegisters) {
  Owner model = WorkModelInMode();
  UlvPositionTableManager* tables = Tables(model);
  // The id starts at 5 to show that a failed registration sets it to 0.
  uint64_t id = 5;
  EXPECT_FALSE(tables->RegisterPosition(264, &id));
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(tables->GetRawPosition(kId), 0u);
  EXPECT_EQ(tables->Flush(), 20);
  EXPECT_EQ(tables->ReSaveAllTableCacheToFile(), 20);
  EXPECT_EQ(tables->RemoveAllTableFormFile(), 10);
}

// ---- Moves ---------------------------------------------------------------------------

TEST_F(PositionTableTest, EntriesFollowAMoveInTablesReadAndNotYetRead) {
  Owner model = WorkModelInMode();
  std::vector<uint64_t> full(kSlots, 9000);
  full[5] = 7000;
  // The second table is added first because the root needs its position for the link. Its own back
  // link stays 0, and the walk along link[1] reads it all the same.
  const uint64_t second = AddImage(model, TableImage({8000}, 1));
  const uint64_t root = AddImage(model, TableImage(full, kSlots, 0, second));
  UlvOutOfCoreManager::SetRawRootPositionTablePosition(model->GetKey(), root);
  UlvPositionTableManager* tables = Tables(model);
  EXPECT_EQ(tables->GetRawPosition(kId + 5), 7000u);
  // Id kId + 5 lies in the root, so resolving it reads that table only. The moves of 8000 below
  // concern an entry that is still in the file alone.
  EXPECT_EQ(tables->GetTableCount(), 1u);  // the second table is not read yet
  EXPECT_TRUE(tables->MoveRawPosition(7000, 7100));
  EXPECT_TRUE(tables->MoveRawPosition(8000, 8100));
  EXPECT_TRUE(tables->MoveRawPosition(8100, 8200));  // moves on
  EXPECT_EQ(tables->GetRawPosition(kId + 5), 7100u);
  // The stored entry is still 8000. The two moves have to be remembered and applied in order when
  // the table is read: 8000 to 8100, then 8100 to 8200.
  EXPECT_EQ(tables->GetRawPosition(kId + kSlots), 8200u);

  // A table block that moves: its position and the header follow.
  EXPECT_TRUE(tables->MoveRawPosition(root, root + 1));
  EXPECT_EQ(tables->GetTablePosition(0), root + 1);
  EXPECT_EQ(UlvOutOfCoreManager::GetRawRootPositionTablePosition(model->GetKey()), root + 1);
}

// A block reached by its raw position, registered under an id, moves when it
// grows: the id follows it.
TEST_F(PositionTableTest, ABlockThatMovesKeepsItsId) {
  const std::string path = MakeTableContainer("move.ulv");
  Owner model = OpenModel(path, eOutOfCoreFileWritable);
  uint64_t raw = 0;
  {
    // The first block object goes away at the end of this scope, so the one used below is loaded
    // from the container through the manager.
    test::TestBlock block(model->GetKey(), false);
    ASSERT_NE(block.ModifyTest(), nullptr);
    ASSERT_TRUE(block.Inactivate(false));
    raw = block.GetRawPosition();
  }
  uint64_t id = 0;
  ASSERT_TRUE(Tables(model)->RegisterPosition(raw, &id));
  // The block is asked for by its raw position, not by its id, so the tables must find the entry
  // by the old position when the block moves.
  auto* block = dynamic_cast<test::TestBlock*>(UlvOutOfCoreManager::GetOutOfCoreData(model->GetKey(), raw));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetPosition(), raw);
  block->ModifyTest()->AddRecord(std::vector<uint8_t>(1000, 3));
  ASSERT_TRUE(block->Inactivate(false));
  // Without a move the last check would say nothing, since the id would resolve correctly with an
  // untouched table.
  ASSERT_NE(block->GetRawPosition(), raw);
  EXPECT_EQ(Tables(model)->GetRawPosition(id), block->GetRawPosition());
}

// Closing a writable model stores its blocks before it writes its tables: a
// registered block that moves on that last store keeps its id in the file,
// whatever the manager's limit.
TEST_F(PositionTableTest, ClosingStoresTheBlocksBeforeTheTables) {
  const std::string path = MakeTableContainer("close.ulv");
  uint64_t raw = 0;
  uint64_t id = 0;
  {
    // The limit of 2 is passed when opening, and the block is then left modified without
    // Inactivate, so its store falls to the closing of the model.
    Owner model = test::OpenTestModel(path, eOutOfCoreFileWritable, 2);
    {
      test::TestBlock block(model->GetKey(), false);
      ASSERT_NE(block.ModifyTest(), nullptr);
      ASSERT_TRUE(block.Inactivate(false));
      raw = block.GetRawPosition();
    }
    ASSERT_TRUE(Tables(model)->RegisterPosition(raw, &id));
    auto* block = dynamic_cast<test::TestBlock*>(UlvOutOfCoreManager::GetOutOfCoreData(model->GetKey(), id));
    ASSERT_NE(block, nullptr);
    block->ModifyTest()->AddRecord(std::vector<uint8_t>(1000, 3));  // grows: moves when stored
  }
  Owner reopened = OpenModel(path, eOutOfCoreFileReadOnly);
  auto* block = dynamic_cast<test::TestBlock*>(UlvOutOfCoreManager::GetOutOfCoreData(reopened->GetKey(), id));
  ASSERT_NE(block, nullptr);
  // Had the tables been written first, the id would still lead to the old position. The single
  // record added before closing shows that the last store took place.
  EXPECT_NE(block->GetRawPosition(), raw);
  ASSERT_NE(block->GetTest(), nullptr);
  EXPECT_EQ(block->GetTest()->used, 1u);
}

// ---- Damaged tables ------------------------------------------------------------------

struct DamagedChain {
  const char* name;
  // Builds the chain in the model's container and returns the root.
  uint64_t (*build)(const Owner& owner);
  uint64_t tablesRead;  // what GetLastTableIndex manages to read

  // GoogleTest uses this to print a row by its name instead of its bytes.
  friend void PrintTo(const DamagedChain& row, std::ostream* os) { *os << row.name; }
};

const DamagedChain kDamagedChains[] = {
    {"ShortImage",
     [](const Owner& o) {
       std::vector<uint8_t> image = TableImage({264}, 1);
       image.resize(1000);
       return AddImage(o, image);
     },
     0},
    {"CountOver32768", [](const Owner& o) { return AddImage(o, TableImage({264}, kSlots + 1)); }, 0},
    {"WrongType",
     [](const Owner& o) {
       std::vector<uint8_t> image = TableImage({264}, 1);
       // The type is stored with its low byte first, so this byte alone turns 10 into 9; the rest
       // of the image stays valid.
       image[0] = 9;
       return AddImage(o, image);
     },
     0},
    {"LinkToAFreeRecord",
     [](const Owner& o) {
       // The root must be full, since a further table is of use only when the ones before it have
       // no free slot. Its link names a block that was removed after its position had been taken.
       const std::vector<uint64_t> full(kSlots, 264);
       const uint64_t gone = AddImage(o, TableImage({264}, 1));
       EXPECT_EQ(Storage(o)->RemoveBlock(gone), 0);
       return AddImage(o, TableImage(full, kSlots, 0, gone));
     },
     1},
    {"ChainCycle",
     [](const Owner& o) {
       // root -> second -> root: the second's link is patched to the root.
       const std::vector<uint64_t> full(kSlots, 264);
       // Each table needs the other's position, so the second is stored without links and
       // overwritten once the root exists. The replacement has the same length, as table images
       // do, and so fits in place.
       const uint64_t second = AddImage(o, TableImage(full, kSlots));
       const uint64_t root = AddImage(o, TableImage(full, kSlots, 0, second));
       const std::vector<uint8_t> back = TableImage(full, kSlots, root, root);
       EXPECT_EQ(Storage(o)->WriteBlockInPlace(second, back.data(), back.size()), 0);
       return root;
     },
     2},
};

class DamagedChainTest : public PositionTableTest, public ::testing::WithParamInterface<DamagedChain> {};

TEST_P(DamagedChainTest, EndsTheWalkAndIsNeverUsed) {
  const DamagedChain& row = GetParam();
  Owner model = WorkModelInMode();
  const uint64_t root = row.build(model);
  ASSERT_NE(root, 0u);
  UlvOutOfCoreManager::SetRawRootPositionTablePosition(model->GetKey(), root);
  UlvPositionTableManager* tables = Tables(model);
  // Called for its walk along the whole chain, not for its result; the table count below then
  // shows how far it came. In the cycle the second table's link leads back to the root, and the
  // walk must end with 2.
  tables->GetLastTableIndex();
  EXPECT_EQ(tables->GetTableCount(), row.tablesRead);
  // Ids in the tables that could not be read are unknown, and stay so.
  EXPECT_EQ(tables->GetRawPosition(kId + row.tablesRead * kSlots), 0u);
  // Asked again on purpose: the first failure must not leave a half-read table behind that would
  // answer the second time.
  EXPECT_EQ(tables->GetRawPosition(kId + row.tablesRead * kSlots), 0u);
  if (row.tablesRead == 0) {
    uint64_t id = 0;
    EXPECT_FALSE(tables->RegisterPosition(264, &id));
    EXPECT_EQ(tables->Flush(), 20);
  } else {
    // The last slot of the last table that was read, for example kId + 65535 when there are two,
    // still resolves: damage further on does not spoil the tables before it.
    EXPECT_EQ(tables->GetRawPosition(kId + row.tablesRead * kSlots - 1), 264u);
  }
  // The list may also hold the position of the first table that could not be read, hence one more
  // than tablesRead.
  EXPECT_LE(tables->GetAllTableRawPosition().size(), row.tablesRead + 1);
}

// The names become part of the test names, so they must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Chains, DamagedChainTest, ::testing::ValuesIn(kDamagedChains),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ulv

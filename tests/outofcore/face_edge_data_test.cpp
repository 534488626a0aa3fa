// The face/edge display block as a block object of a real work container:
// the empty block, storing and loading the cube in every buffer mode, the
// shared record, the in-place store of the position protocol and its
// refusals.
#include "outofcore/face_edge_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/corruption.h"
#include "foundation/timer.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/out_of_core_memory_storage.h"
#include "outofcore/outofcore_context.h"
#include "storage/storage_context.h"
#include "tests/outofcore/image_bytes.h"
#include "tests/support/sample_model.h"

namespace ulv {
namespace {

using Owner = std::unique_ptr<UlvOutOfCoreManagerKeyOwner>;
using Codec = UlvDisplayBlockCodec<UlvFaceRecordCodec, UlvEdgeRecordCodec>;

// Each test gets a fresh container from SetUp, and m_owner holds its key until TearDown. The
// helpers work on raw positions: AddCube stores a block through the block object, Block fetches
// the object again, and Stored reads the bytes beneath it, so a test can compare what was written
// with what was loaded. Block pointers are borrowed and are not deleted here.
class FaceEdgeDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_owner.reset(new UlvOutOfCoreManagerKeyOwner(
        UlvOutOfCoreManager::GetEmptyManagerKey(CString(), eOutOfCoreFileNew, 1, nullptr, 0)));
    ASSERT_TRUE(m_owner->IsValidKey());
    // The subscript creates a default entry with empty callback tables. The position protocol
    // looks for this entry: once the last step of PositionProtocolRewritesTheBlockInPlace clears
    // the map, GetAllPosition returns false.
    UlvGetDefaultOutOfCoreContext().models[Key()];  // the model is open
  }
  void TearDown() override {
    m_owner.reset();
    // Both default contexts outlive the fixture, so settings changed by one test would leak into
    // the next. A test that changes a further setting needs it put back here as well.
    UlvOutOfCoreContextValues& context = UlvGetDefaultOutOfCoreContext();
    context.richMemoryMode = true;
    context.forbidAutoInactivate = false;
    context.models.clear();
    UlvGetDefaultStorageContext().stackBudget = 200000;
  }

  uint32_t Key() const { return m_owner->GetKey(); }
  UlvOutOfCoreMemoryStorage* Storage() const {
    return UlvOutOfCoreManager::GetInstance(Key(), CString(), eOutOfCoreFileNew, nullptr, 0)->GetStorage();
  }
  // The result is null when the object at the position is of another class, or when there is none,
  // so callers check it before use.
  UlvFaceEdgeData* Block(uint64_t position) const {
    return dynamic_cast<UlvFaceEdgeData*>(UlvOutOfCoreManager::GetOutOfCoreData(Key(), position));
  }
  // The record's stored image.
  std::vector<uint8_t> Stored(uint64_t raw) const {
    uint64_t size = 0;
    // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns a vector.
    EXPECT_EQ(Storage()->GetStoredDataSize(raw, &size), 0);
    std::vector<uint8_t> image(size);
    uint64_t read = 0;
    EXPECT_EQ(Storage()->ReadBlock(raw, size, image.data(), &read, nullptr), 0);
    return image;
  }
  // A new block holding the cube, stored; its raw position.
  uint64_t AddCube() {
    const uint64_t raw = UlvFaceEdgeData::AddNewInstanceToFile(Key());
    UlvFaceEdgeData* block = Block(raw);
    if (block == nullptr) return 0;
    test::FillUnitCube(block->ModifyFaceEdge());
    if (!block->Inactivate(false)) return 0;
    // The position is read after the store and not taken from raw, because the cube's image is
    // larger than the 100-byte record first added. A return of 0 means that the block could not be
    // fetched or stored.
    return block->GetRawPosition();
  }
  // The cube's image as the codec makes it.
  static std::vector<uint8_t> CubeImage() {
    UlvMemoryBlockFaceEdge record;
    test::FillUnitCube(&record);
    // The codec is called directly with block type 1, without a container, so the result shows
    // what the block object should have written if it adds nothing of its own.
    const test::DisplayImage stored = test::StoreDisplay<Codec>(record, 1);
    EXPECT_FALSE(stored.image.empty());
    return stored.image;
  }

  Owner m_owner;
};

TEST_F(FaceEdgeDataTest, ANewBlockIsTheEmpty100ByteImage) {
  const uint64_t raw = UlvFaceEdgeData::AddNewInstanceToFile(Key());
  ASSERT_NE(raw, 0u);
  // The 100 bytes are a 68-byte block head (16 of counts and sizes, 24 of links, 24 of box, 4 of
  // split axis) and 32 bytes of display fields (4 + 12 + 4 + 12).
  EXPECT_EQ(Stored(raw), test::EmptyDisplayImage(1));

  UlvFaceEdgeData* block = Block(raw);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetBlockType(), 1u);
  // The status is 0 until a record has been loaded. GetFaceEdge does the load, after which this
  // block, whose transparency word was not set, reports 2.
  EXPECT_EQ(block->GetTransParentDataStatus(), 0u);
  const UlvMemoryBlockFaceEdge* record = block->GetFaceEdge();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(block->GetTransParentDataStatus(), 2u);
  EXPECT_EQ(record->GetFaceSize(), 0u);
  EXPECT_TRUE(record->IsBrep());
  EXPECT_EQ(record->m_fGridStep, 0.01f);
}

TEST_F(FaceEdgeDataTest, TheCubeStoresAndLoadsInEveryBufferMode) {
  const uint64_t raw = AddCube();
  ASSERT_NE(raw, 0u);
  EXPECT_EQ(Stored(raw), CubeImage());
  struct Mode {
    const char* name;
    bool rich, forbid;
    uint32_t stackBudget;
  } const modes[] = {
      {"kept raw image", true, false, 200000},
      {"stack buffer", false, false, 200000},
      {"scratch vector", false, false, 1000},
      {"own record, stack buffer", true, true, 200000},
  };
  for (const Mode& m : modes) {
    UlvGetDefaultOutOfCoreContext().richMemoryMode = m.rich;
    UlvGetDefaultOutOfCoreContext().forbidAutoInactivate = m.forbid;
    UlvGetDefaultStorageContext().stackBudget = m.stackBudget;
    UlvFaceEdgeData* block = Block(raw);
    ASSERT_NE(block, nullptr) << m.name;
    for (int round = 0; round < 2; ++round) {  // the second decodes a kept image in rich mode
      const UlvMemoryBlockFaceEdge* record = block->GetFaceEdge();
      ASSERT_NE(record, nullptr) << m.name;
      ASSERT_EQ(record->GetFaceSize(), 6u) << m.name;
      ASSERT_EQ(record->GetEdgeSize(), 12u) << m.name;
      EXPECT_EQ(record->GetFaceAt(5)->id, 6u) << m.name;
      EXPECT_EQ(record->GetEdgeAt(11)->coords.size(), 6u) << m.name;
      // Inactivating gives up the decoded record, so the next round has to load it again instead
      // of finding it still active.
      ASSERT_TRUE(block->Inactivate(false)) << m.name;
    }
  }
}

TEST_F(FaceEdgeDataTest, TransparencyStatusFollowsTheHeadWord) {
  const uint64_t raw = AddCube();
  UlvFaceEdgeData* block = Block(raw);
  block->ModifyFaceEdge()->m_iTransparencyWord = 3;
  ASSERT_TRUE(block->Inactivate(false));
  // The block is loaded again before the status is read, since decoding is what yields the
  // transparency value. Word 3 gives status 1.
  ASSERT_NE(block->GetFaceEdge(), nullptr);
  EXPECT_EQ(block->GetTransParentDataStatus(), 1u);
}

TEST_F(FaceEdgeDataTest, DamagedStoredImagesFailTheLoad) {
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    bool ok;
  };
  // The factory makes no object of a record under 68 bytes; one of 80 bytes
  // is made from its head and fails to load.
  std::vector<uint8_t> shortImage = CubeImage();
  shortImage.resize(80);
  std::vector<uint8_t> noRecords = CubeImage();
  // Byte 4 is the low byte of the count that follows the 4-byte type. The cube has 18 records, so
  // clearing this byte alone makes the count 0. Such an image still loads, as a block without
  // faces.
  noRecords[4] = 0;  // record count 0 with records after the head
  std::vector<uint8_t> faceAfterEdge = CubeImage();
  // The head takes 100 bytes, six faces 534 and the first edge 65, so the second edge starts at
  // 699 and its kind at 703. Kind 10002 is 0x2712, and changing its low byte to 0x11 gives 10001,
  // a face where only edges may follow.
  faceAfterEdge[100 + 6 * 89 + 65 + 4] = 0x11;  // second edge's kind becomes 10001
  std::vector<uint8_t> indexPastVertices = CubeImage();
  // Offset 171 lies inside the first face, which fills bytes 100 to 188.
  indexPastVertices[100 + 40 + 25 + 4 + 2] = 9;
  const Case cases[] = {
      {"80 bytes", shortImage, false},
      {"record count 0", noRecords, true},
      {"face after an edge", faceAfterEdge, false},
      {"index past the vertices", indexPastVertices, false},
  };
  for (const Case& c : cases) {
    uint64_t raw = 0;
    // The bytes go straight into the storage, bypassing the encoder, which would not produce such
    // images.
    ASSERT_EQ(Storage()->AddBlock(c.image.data(), static_cast<uint32_t>(c.image.size()), 0, &raw), 0);
    UlvFaceEdgeData* block = Block(raw);
    ASSERT_NE(block, nullptr) << c.name;
    // The count is global, so it is cleared for each case. A refused load has to report
    // corruption, and an accepted one must not.
    UlvResetCorruptionReports();
    EXPECT_EQ(block->Activate(false), c.ok) << c.name;
    EXPECT_EQ(UlvGetCorruptionCount() == 0, c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(block->GetFaceEdge()->GetFaceSize(), 0u) << c.name;
    }
  }
}

TEST_F(FaceEdgeDataTest, BlocksShareOneRecordUnlessForbidden) {
  const uint64_t a = AddCube(), b = AddCube();
  UlvFaceEdgeData* first = Block(a);
  UlvFaceEdgeData* second = Block(b);
  // Slot 0 counts how often a block takes a record. Only the differences from this starting value
  // matter, since earlier tests have already moved the counter.
  const int32_t takes = UlvCountInterval::s_ai[0];
  const UlvMemoryBlockFaceEdge* recordA = first->GetFaceEdge();
  EXPECT_EQ(UlvCountInterval::s_ai[0], takes + 1);
  EXPECT_EQ(recordA, UlvFaceEdgeData::GetSharedRecord());
  // Loading the second block takes the shared record away from the first, which becomes inactive.
  // recordA then points to the second block's data, so a pointer from GetFaceEdge must not be kept
  // across the load of another block.
  const UlvMemoryBlockFaceEdge* recordB = second->GetFaceEdge();
  EXPECT_EQ(recordB, recordA);
  EXPECT_FALSE(first->IsActive());
  EXPECT_EQ(UlvCountInterval::s_ai[0], takes + 2);

  UlvOutOfCoreManager::FlushManager(Key());
  UlvGetDefaultOutOfCoreContext().forbidAutoInactivate = true;
  // The block is looked up again by position after the flush, and first is not used any more.
  const UlvMemoryBlockFaceEdge* ownA = Block(a)->GetFaceEdge();
  EXPECT_NE(ownA, UlvFaceEdgeData::GetSharedRecord());
  EXPECT_EQ(ownA->GetFaceSize(), 6u);
}

// Row-0 callbacks over attribute key 5: eight bytes of one position.
bool CollectFive(std::vector<uint64_t>& positions, const std::vector<uint8_t>& bytes) {
  if (bytes.size() != 8) return false;
  uint64_t p = 0;
  std::memcpy(&p, bytes.data(), 8);
  positions.push_back(p);
  return true;
}
// The new value has the same eight bytes as the old one, so the attribute keeps its size and the
// element still fits its stored record. A position missing from the mapping fails the whole
// replacement.
bool ReplaceFive(const std::map<uint64_t, uint64_t>& mapping, std::vector<uint8_t>& bytes) {
  uint64_t p = 0;
  std::memcpy(&p, bytes.data(), 8);
  auto it = mapping.find(p);
  if (it == mapping.end()) return false;
  std::memcpy(bytes.data(), &it->second, 8);
  return true;
}
std::vector<uint8_t> Position(uint64_t p) {
  std::vector<uint8_t> bytes(8);
  std::memcpy(bytes.data(), &p, 8);
  return bytes;
}

TEST_F(FaceEdgeDataTest, PositionProtocolRewritesTheBlockInPlace) {
  UlvModelCallbackTables& tables = UlvGetDefaultOutOfCoreContext().models[Key()];
  tables.getAllPosition[ePositionFuncDisplayElement][5] = CollectFive;
  tables.replaceAllPosition[ePositionFuncDisplayElement][5] = ReplaceFive;
  const uint64_t raw = AddCube();
  UlvFaceEdgeData* block = Block(raw);
  UlvMemoryBlockFaceEdge* record = block->ModifyFaceEdge();
  record->m_node.link[0] = 777;
  record->GetFaceAt(2)->attributes.SetData(5, Position(1000));
  record->GetEdgeAt(4)->attributes.SetData(5, Position(2000));
  // An attribute key without registered functions is passed over: its three bytes are neither
  // collected nor treated as an error.
  record->GetEdgeAt(5)->attributes.SetData(6, {1, 2, 3});  // a key without functions
  // The block is modified: collecting stores it first, then reloads it with
  // its small flags.
  std::vector<uint64_t> positions;
  ASSERT_TRUE(block->GetAllPosition(positions));
  EXPECT_EQ(positions, (std::vector<uint64_t>{777, 1000, 2000}));
  // The position is read only now because collecting has just stored the modified block. The
  // in-place store below is compared with this record.
  const uint64_t stored = block->GetRawPosition();
  const std::vector<uint8_t> before = Stored(stored);

  ASSERT_TRUE(block->ReplaceAllPosition({{777, 778}, {1000, 1001}, {2000, 2002}}));
  EXPECT_TRUE(block->IsModified());
  // True asks for the in-place store, which relies on the small flags kept by the load inside
  // GetAllPosition.
  ASSERT_TRUE(block->Inactivate(true));
  EXPECT_EQ(block->GetRawPosition(), stored);  // rewritten in its record
  const std::vector<uint8_t> after = Stored(stored);
  ASSERT_EQ(after.size(), before.size());
  size_t changed = 0;
  for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
  // For example 777 is 0x309 and 778 is 0x30A, 1000 to 1001 is 0x3E8 to 0x3E9, and 2000 to 2002 is
  // 0x7D0 to 0x7D2, so just the low byte differs in each.
  EXPECT_EQ(changed, 3u);  // one byte of each position
  // The vector still holds the three old positions, and the result shows that they are replaced,
  // not added to.
  ASSERT_TRUE(block->GetAllPosition(positions));
  EXPECT_EQ(positions, (std::vector<uint64_t>{778, 1001, 2002}));

  // A mapping that lacks a position fails.
  EXPECT_FALSE(block->ReplaceAllPosition({{778, 779}, {1001, 1002}}));
  // No open model: the rows cannot be asked.
  UlvGetDefaultOutOfCoreContext().models.clear();
  EXPECT_FALSE(block->GetAllPosition(positions));
}

TEST_F(FaceEdgeDataTest, InPlaceStoreNeedsTheFlagsOfALoadThatKeptThem) {
  const uint64_t raw = AddCube();
  UlvFaceEdgeData* block = Block(raw);
  ASSERT_NE(block->ModifyFaceEdge(), nullptr);  // loaded without keeping flags
  EXPECT_FALSE(block->Inactivate(true));
  EXPECT_TRUE(block->IsActive());
  EXPECT_TRUE(block->IsModified());  // nothing lost: the fresh store still works
  ASSERT_TRUE(block->Inactivate(false));

  // An element that grew no longer fits its record: nothing is written.
  std::vector<uint64_t> positions;
  // Collecting reloads the block with its flags kept, so the refusal below is due to the element's
  // size and not to missing flags.
  ASSERT_TRUE(block->GetAllPosition(positions));
  const std::vector<uint8_t> before = Stored(block->GetRawPosition());
  block->ModifyFaceEdge()->GetFaceAt(0)->attributes.SetData(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
  EXPECT_FALSE(block->Inactivate(true));
  EXPECT_TRUE(block->IsModified());
  EXPECT_EQ(Stored(block->GetRawPosition()), before);
}

}  // namespace
}  // namespace ulv

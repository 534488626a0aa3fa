/*
 * Checks the instance block at two levels: the memory record on its own, and the block object that
 * keeps such a record in a model file. The record tests build an expected image byte by byte with
 * the helpers below, encode a record, compare the two, and decode the image again. The damage
 * tests change single fields of a good image and expect the load to fail. The container tests go
 * through ModifyInstance, Inactivate and GetInstance, so that what they read has been stored and
 * loaded again. Throughout, recordNum is kept by the caller and has to match the number of records
 * that are not free, or the size calculation refuses the block.
 */
#include "outofcore/instance.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "outofcore/host_callbacks.h"
#include "tests/outofcore/image_bytes.h"
#include "tests/outofcore/model_container.h"

namespace ulv {
namespace {

using test::ImageBytes;
using test::Decode;
using test::Encode;
using test::Patch;

// Appends the 68-byte block head, a word, the level count and ten floats: 68 + 4 + 4 + 40 = 116,
// which is also the header size written. The caller's builder is returned so that records can be
// appended in the same expression.
ImageBytes& EmptyBlockHead(ImageBytes& b, uint32_t recordNum) {
  b.Head(2, recordNum, 116).U32(0).U32(10);
  for (int i = 0; i < 10; ++i) b.F32(0.01f);
  return b;
}

ImageBytes& IdentityMatrix(ImageBytes& b) {
  // In a row of 16 values the diagonal of a 4 by 4 matrix falls on indices 0, 5, 10 and 15, the
  // multiples of 5.
  for (int i = 0; i < 16; ++i) b.F64(i % 5 == 0 ? 1.0 : 0.0);
  return b;
}

// An instance record with one resolution block and no attributes, kind set
// and counted in the head.
UlvInstanceData& PushRecord(UlvMemoryBlockInstance& block) {
  UlvInstanceData& r = block.PushBackInstance();
  r.head.kind = 10003;
  r.color = UlvColor{UlvColor::s_iRgbGiven, 0xFF8000FFu};
  r.pathNumber = 3;
  r.word = 4;
  r.resolutionBlocks.resize(1);
  r.resolutionBlocks[0].firstPosition = 1000;
  r.resolutionBlocks[0].secondPosition = 2000;
  r.resolutionBlocks[0].word = 5;
  r.resolutionBlocks[0].elementKind = 10001;
  // PushBackInstance leaves the count in the head alone. Without this step GetSizeToStore would
  // return -80 for the block.
  ++block.m_base.recordNum;
  return r;
}

// The image of PushRecord's record at offset, its class stored.
ImageBytes& RecordImage(ImageBytes& b, uint32_t offset, uint32_t matrixClass = 0x122) {
  // The record adds up to 228 bytes: 32 up to and including the resolution block count, 38 for the
  // one resolution block (24 and 14 of empty attributes), 16 for block position, flags and class,
  // 128 for the matrix and 14 for its own attributes. Flag value 2 says that the class is present.
  // The offset is only written as a field, so it must equal the place where the record really
  // lands in the image.
  b.U32(offset).U32(10003).U32(228).U32(UlvColor::s_iRgbGiven).U32(0xFF8000FFu).U32(3).U32(4).U32(1);
  b.U64(1000).U64(2000).U32(5).U32(10001).NoAttributes();
  b.U64(0).U32(2).U32(matrixClass);
  return IdentityMatrix(b).NoAttributes();
}

TEST(UlvMemoryBlockInstanceTest, EmptyBlockIsTheGolden116ByteImage) {
  UlvMemoryBlockInstance block;
  // The header size starts at 72 and becomes 116 only through GetSizeToStore, which also changes
  // the record it measures. This is why a store has to be preceded by the size call, as Encode
  // does.
  EXPECT_EQ(block.m_base.headerSize, 72u);
  ASSERT_EQ(block.m_vLevelValues.size(), 10u);
  EXPECT_EQ(block.GetSizeToStore(false), 116);
  EXPECT_EQ(block.m_base.headerSize, 116u);
  ImageBytes expected;
  EXPECT_EQ(Encode(block, false), EmptyBlockHead(expected, 0).bytes);
}

TEST(UlvMemoryBlockInstanceTest, RecordWithOneResolutionBlockIs228Bytes) {
  UlvMemoryBlockInstance block;
  PushRecord(block);
  const std::vector<uint8_t> image = Encode(block, false);
  ImageBytes expected;
  RecordImage(EmptyBlockHead(expected, 1), 116);
  ASSERT_EQ(expected.Size(), 116u + 228);
  EXPECT_EQ(image, expected.bytes);
  // Encoding also writes each record's offset and size back into the live record, not just into
  // the image.
  EXPECT_EQ(block.GetInstanceAt(0)->head.offset, 116u);
  EXPECT_EQ(block.GetInstanceAt(0)->head.size, 228u);

  UlvMemoryBlockInstance back;
  ASSERT_TRUE(Decode(image, &back));
  ASSERT_EQ(back.GetInstanceSize(), 1u);
  const UlvInstanceData& r = *back.GetInstanceAt(0);
  EXPECT_EQ(r.head.kind, 10003u);
  EXPECT_EQ(r.color.rgba, 0xFF8000FFu);
  EXPECT_EQ(r.pathNumber, 3u);
  ASSERT_EQ(r.resolutionBlocks.size(), 1u);
  EXPECT_EQ(r.resolutionBlocks[0].secondPosition, 2000u);
  EXPECT_EQ(r.resolutionBlocks[0].elementKind, 10001u);
  EXPECT_EQ(r.matrixClass, 0x122u);
  EXPECT_EQ(r.GetFixedMatrix().GetFlags(), 0x122u);
  // Encoding the loaded record again has to give the same bytes, which catches a field that was
  // read but lost or altered on the way.
  EXPECT_EQ(Encode(back, false), image);
}

TEST(UlvMemoryBlockInstanceTest, FieldsAndAttributesRoundTrip) {
  UlvMemoryBlockInstance block;
  block.m_iBlockWord = 0xB10C;
  // Five level values shorten the header to 76 + 5 * 4 = 96 bytes, so the first record starts at
  // 96 and not at 116.
  block.m_vLevelValues = {0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};
  block.m_node.link[1] = 7000;
  block.m_node.link[2] = 8000;
  block.m_node.splitAxis = 1;
  UlvInstanceData& r = PushRecord(block);
  r.blockPosition = 0x8000000000000042ull;
  r.flags = 0x10;
  r.matrix.RotateZ(0.3).Translate(EVector3(1, 2, 3));
  // Zero marks the class as unknown, so the store has to work it out from the rotated and moved
  // matrix. Left at the 0x122 of a new element, it would be written as it is.
  r.matrixClass = 0;
  ASSERT_TRUE(r.attributes.SetData(1, {1, 2, 3}));
  ASSERT_TRUE(r.resolutionBlocks[0].attributes.SetData(2, std::vector<uint8_t>(30, 9)));
  // The copy carries the 30-byte attribute with it, which is why both resolution blocks count with
  // 24 + 36 bytes in the size below.
  r.resolutionBlocks.push_back(r.resolutionBlocks[0]);
  r.resolutionBlocks[1].elementKind = 10008;
  PushRecord(block);

  const std::vector<uint8_t> image = Encode(block, false);
  EXPECT_EQ(block.m_base.headerSize, 96u);  // five level values
  EXPECT_EQ(block.GetInstanceAt(0)->head.offset, 96u);
  EXPECT_EQ(block.GetInstanceAt(1)->head.offset, 96u + block.GetInstanceAt(0)->head.size);
  // The sum is 310 bytes. The 3-byte attribute of the record costs nothing extra, as it fits the
  // 14 bytes that an empty set takes, while the 30-byte one raises its set from 14 to 36.
  EXPECT_EQ(block.GetInstanceAt(0)->head.size, 12u + 16 + 4 + 2 * (24 + 36) + 8 + 4 + 4 + 128 + 14);
  EXPECT_EQ(image.size(), 96u + block.GetInstanceAt(0)->head.size + 228);

  UlvMemoryBlockInstance back;
  ASSERT_TRUE(Decode(image, &back));
  EXPECT_EQ(back.m_iBlockWord, 0xB10Cu);
  EXPECT_EQ(back.m_vLevelValues, block.m_vLevelValues);
  EXPECT_EQ(back.m_node.link[2], 8000u);
  ASSERT_EQ(back.GetInstanceSize(), 2u);
  const UlvInstanceData& b = *back.GetInstanceAt(0);
  EXPECT_EQ(b.blockPosition, 0x8000000000000042ull);
  // The store keeps the caller's flag 0x10 and adds 2 for the stored class, giving 0x12.
  EXPECT_EQ(b.flags, 0x12u);
  EXPECT_TRUE(b.matrix.IsSameMatrix(block.GetInstanceAt(0)->matrix, 0.0));
  ASSERT_EQ(b.resolutionBlocks.size(), 2u);
  EXPECT_EQ(b.resolutionBlocks[1].elementKind, 10008u);
  std::vector<uint8_t> bytes;
  b.resolutionBlocks[1].attributes.GetData(2, bytes);
  EXPECT_EQ(bytes, std::vector<uint8_t>(30, 9));
  b.attributes.GetData(1, bytes);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Encode(back, false), image);
}

EMatrix4 Scaled(double x, double y, double z) { return EMatrix4().Scale(x, y, z); }

// The class is a set of hex digits that are filled in separately. In these cases the last digit is
// 2 for an unscaled matrix and 1 for a scaled one, and the middle digit is 2 for a plain matrix
// and 1 for a mirrored one. A digit that is already set is not computed again, so code that
// changes the matrix has to reset the class to 0 to have it follow.
TEST(UlvMemoryBlockInstanceTest, MatrixClassIsComputedOnceUnlessKept) {
  struct Case {
    const char* name;
    EMatrix4 matrix;
    uint32_t matrixClass;  // before the store
    bool keepClasses;
    uint32_t expectedClass;
    uint32_t expectedSize;
  } const cases[] = {
      {"identity, class unknown", EMatrix4(), 0, false, 0x122, 228},
      {"mirrored, class unknown", Scaled(-1, 1, 1), 0, false, 0x112, 228},
      {"scaled, class unknown", Scaled(2, 1, 1), 0, false, 0x121, 228},
      {"pushed record keeps its identity class whatever the matrix", Scaled(-2, 1, 1), 0x122, false, 0x122, 228},
      {"only unknown fields are filled", Scaled(-1, 1, 1), 0x002, false, 0x112, 228},
      {"kept: nothing computed, nothing stored", Scaled(-1, 1, 1), 0, true, 0, 224},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UlvMemoryBlockInstance block;
    UlvInstanceData& r = PushRecord(block);
    r.matrix = c.matrix;
    r.matrixClass = c.matrixClass;
    const std::vector<uint8_t> image = Encode(block, c.keepClasses);
    ASSERT_FALSE(image.empty());
    // The computed class is written back into the live record, so a second store finds it known.
    EXPECT_EQ(r.matrixClass, c.expectedClass);
    EXPECT_EQ(r.IsMatrixClassStored(), !c.keepClasses);
    // Leaving out the 4-byte class makes the record 224 bytes instead of 228.
    EXPECT_EQ(r.head.size, c.expectedSize);
    UlvMemoryBlockInstance back;
    ASSERT_TRUE(Decode(image, &back));
    EXPECT_EQ(back.GetInstanceAt(0)->matrixClass, c.expectedClass);
  }

  // A record stored without its class loads with class 0 and gains the
  // computed class at its next store.
  ImageBytes b;
  // This record has size 224 and flags 0, and the matrix follows the flags directly. A loader that
  // expected the class regardless of the flags would read the matrix 4 bytes too late.
  EmptyBlockHead(b, 1).U32(116).U32(10003).U32(224).U32(0).U32(0).U32(0).U32(0).U32(1);
  b.U64(1).U64(0).U32(0).U32(10008).NoAttributes().U64(0).U32(0);
  IdentityMatrix(b).NoAttributes();
  UlvMemoryBlockInstance loaded;
  ASSERT_TRUE(Decode(b.bytes, &loaded));
  EXPECT_EQ(loaded.GetInstanceAt(0)->matrixClass, 0u);
  ASSERT_FALSE(Encode(loaded, false).empty());
  EXPECT_EQ(loaded.GetInstanceAt(0)->matrixClass, 0x122u);
  EXPECT_EQ(loaded.GetInstanceAt(0)->flags, 2u);
}

// Each case breaks one record block in one way, and the code returned tells which check stopped
// it. In the third case a second record is pushed without a kind and without being counted, and
// -60 shows that kinds are checked before the count.
TEST(UlvMemoryBlockInstanceTest, SizeCodesInCheckOrder) {
  struct Case {
    const char* name;
    void (*damage)(UlvMemoryBlockInstance&);
    int32_t code;
  } const cases[] = {
      {"type", [](UlvMemoryBlockInstance& b) { b.m_base.blockType = 3; }, -10},
      {"split axis", [](UlvMemoryBlockInstance& b) { b.m_node.splitAxis = 3; }, -50},
      {"record kind left at 0", [](UlvMemoryBlockInstance& b) { b.PushBackInstance(); }, -60},
      {"record kind face", [](UlvMemoryBlockInstance& b) { b.GetInstanceAt(0)->head.kind = 10001; }, -60},
      {"resolution kind edge",
       [](UlvMemoryBlockInstance& b) { b.GetInstanceAt(0)->resolutionBlocks[0].elementKind = 10002; }, -70},
      {"record count above", [](UlvMemoryBlockInstance& b) { b.m_base.recordNum = 2; }, -80},
      {"record count below", [](UlvMemoryBlockInstance& b) { b.m_base.recordNum = 0; }, -80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UlvMemoryBlockInstance block;
    PushRecord(block);
    c.damage(block);
    EXPECT_EQ(block.GetSizeToStore(false), c.code);
  }

  UlvMemoryBlockInstance block;
  PushRecord(block);
  // Object version 0 is what a version-19 load leaves behind, and a block in that state is not
  // encoded.
  block.m_base.objectVersion = 0;
  EXPECT_TRUE(Encode(block, false).empty());
}

TEST(UlvMemoryBlockInstanceTest, FreeRecordsLoadAsElementsAndStoreAsBareHeads) {
  ImageBytes b;
  // The record count is 1 although two records follow, because free records are not counted. The
  // free one takes 12 bytes of head and 8 of leftover content, so the next record starts at 116 +
  // 20 = 136.
  EmptyBlockHead(b, 1).U32(116).U32(10000).U32(20).U64(0xFFFFFFFFFFFFFFFFull);  // a free record of 20 bytes
  RecordImage(b, 136);
  UlvMemoryBlockInstance block;
  ASSERT_TRUE(Decode(b.bytes, &block));
  ASSERT_EQ(block.GetInstanceSize(), 2u);
  EXPECT_EQ(block.GetInstanceAt(0)->head.kind, 10000u);
  EXPECT_EQ(block.GetInstanceAt(1)->head.kind, 10003u);

  ImageBytes expected;
  // On storing, the leftover 8 bytes are dropped and the free record shrinks to its 12-byte head,
  // which moves the next record to 128.
  EmptyBlockHead(expected, 1).U32(116).U32(10000).U32(12);
  RecordImage(expected, 128);
  EXPECT_EQ(Encode(block, false), expected.bytes);
}

TEST(UlvMemoryBlockInstanceTest, RecordListKeepsBuiltElements) {
  UlvMemoryBlockInstance block;
  for (uint32_t path : {10u, 11u, 12u}) block.PushBackInstance().pathNumber = path;
  EXPECT_EQ(block.GetInstanceBack()->pathNumber, 12u);

  // Past the count: nothing happens.
  EXPECT_EQ(block.GetInstanceAt(3), nullptr);
  EXPECT_FALSE(block.RemoveInstanceAt(3));
  // The largest index would wrap to 0 if the check added 1 to it before comparing.
  EXPECT_FALSE(block.RemoveInstanceAt(UINT64_MAX));
  EXPECT_EQ(block.GetInstanceSize(), 3u);

  // Removing the first of 10, 11, 12 shifts the others down and leaves the third element built but
  // outside the count, still holding 12. The next push hands that element out again unchanged, so
  // a caller that pushes after a removal has to set every field it depends on.
  ASSERT_TRUE(block.RemoveInstanceAt(0));
  ASSERT_EQ(block.GetInstanceSize(), 2u);
  EXPECT_EQ(block.GetInstanceAt(0)->pathNumber, 11u);
  EXPECT_EQ(block.GetInstanceAt(1)->pathNumber, 12u);
  EXPECT_EQ(block.GetBuiltInstanceSize(), 3u);
  // The element past the count is reused with its old contents.
  EXPECT_EQ(block.PushBackInstance().pathNumber, 12u);

  ASSERT_TRUE(block.RemoveInstanceAt(2));  // the last: only the count drops
  EXPECT_EQ(block.GetInstanceSize(), 2u);

  block.ClearInstance();
  EXPECT_EQ(block.GetInstanceSize(), 0u);
  EXPECT_EQ(block.GetInstanceBack(), nullptr);
  EXPECT_EQ(block.GetBuiltInstanceSize(), 3u);
  // Clearing also keeps the elements, so the first push returns element 0, which has held 11 since
  // the shift.
  EXPECT_EQ(block.PushBackInstance().pathNumber, 11u);

  // A new element is a default record.
  UlvMemoryBlockInstance fresh;
  const UlvInstanceData& r = fresh.PushBackInstance();
  EXPECT_EQ(r.head.kind, 0u);
  EXPECT_EQ(r.matrixClass, 0x122u);
  EXPECT_EQ(r.flags, 0u);
  EXPECT_TRUE(r.matrix.IsSameMatrix(EMatrix4(), 0.0));
}

// A free record of 12 bytes stands at 116, and the two used ones at 128 and 356, so the count of 2
// leaves out the free one. The image ends at 584.
std::vector<uint8_t> TwoRecordImage() {
  ImageBytes b;
  EmptyBlockHead(b, 2).U32(116).U32(10000).U32(12);
  RecordImage(b, 128);
  return RecordImage(b, 128 + 228).bytes;
}

TEST(UlvMemoryBlockInstanceTest, DamagedImagesFailTheLoad) {
  // The patches aim at the first used record. Within it the resolution block count is at 28, the
  // resolution block starts at 32 with its kind at +20 and its attributes at +24, and the record's
  // own attributes are the last 14 of its 228 bytes.
  const size_t record = 128;
  test::ExpectDamageFails<UlvMemoryBlockInstance>(
      TwoRecordImage(), false,
      {
          {"type", 0, 3},
          {"header size below 72", 12, 71},
          {"split axis", 64, 3},
          {"level value count past the image", 72, 0xFFFFFFFF},
          {"record count past the image", 4, 0xFFFFFFFF},
          {"record count above the records", 4, 3},
          {"record offset", record, 129},
          {"record kind", record + 4, 10001},
          {"record size below 12", record + 8, 11},
          {"record size past the image", record + 8, 0x7FFFFFFF},
          {"record size beyond its fields", record + 8, 229},
          {"resolution block count past the record", record + 28, 0xFFFFFFFF},
          {"resolution block count above what is there", record + 28, 2},
          {"resolution kind edge", record + 32 + 20, 10002},
          {"resolution attribute length past the record", record + 32 + 24, 0xFFFF0001},
          {"record attribute length past the record", record + 228 - 14, 0xFFFF0001},
      });
}

TEST(UlvMemoryBlockInstanceTest, Version19FormLoadsAndIsNotStored) {
  ImageBytes b;
  // The older head is 64 bytes, as it has no object version. With the word, the count and two
  // level values it comes to 64 + 4 + 4 + 8 = 80, where the first record starts. The records
  // themselves have the same layout as in the current form.
  b.HeadVer19(2, 1, 80).U32(6).U32(2).F32(1.0f).F32(2.0f);
  ImageBytes rec;
  RecordImage(rec, 80);
  b.bytes.insert(b.bytes.end(), rec.bytes.begin(), rec.bytes.end());
  UlvMemoryBlockInstance block;
  ASSERT_TRUE(Decode(b.bytes, &block, true));
  EXPECT_EQ(block.m_base.objectVersion, 0u);
  EXPECT_EQ(block.m_iBlockWord, 6u);
  EXPECT_EQ(block.m_vLevelValues, (std::vector<float>{1.0f, 2.0f}));
  ASSERT_EQ(block.GetInstanceSize(), 1u);
  EXPECT_EQ(block.GetInstanceAt(0)->pathNumber, 3u);
  EXPECT_TRUE(Encode(block, false).empty());

  // The head leaves a version-19 header size alone; the record walk that
  // starts there still refuses one past the image.
  std::vector<uint8_t> past = b.bytes;
  // Without the object version the header size sits at offset 8, not 12. The image has 308 bytes,
  // and 309 points one past its end.
  Patch(past, 8, static_cast<uint32_t>(past.size() + 1));
  EXPECT_FALSE(Decode(past, &block, true));
}

using UlvInstanceTest = test::ModelFileTest;

TEST_F(UlvInstanceTest, NewBlockIsStoredEmptyAndRoundTripsThroughTheContainer) {
  const std::string path = m_dir.File("instances.ulv");
  test::ModelOwner owner = test::OpenModelFile(path, eOutOfCoreFileNew);
  ASSERT_TRUE(owner->IsValidKey());
  const uint64_t position = UlvInstance::AddNewInstanceToFile(owner->GetKey());
  ASSERT_NE(position, 0u);
  ImageBytes empty;
  EXPECT_EQ(test::StoredImage(owner, position), EmptyBlockHead(empty, 0).bytes);

  // Inactivating with true stores the record without computing its class.
  UlvInstance* block = test::BlockAt<UlvInstance>(owner, position);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetBlockType(), 2u);
  UlvMemoryBlockInstance* record = block->ModifyInstance();
  ASSERT_NE(record, nullptr);
  // The class is cleared after PushRecord, because a new element already has class 0x122 and would
  // otherwise be stored with it.
  PushRecord(*record).matrixClass = 0;
  record->m_node.link[1] = 9000;
  ASSERT_TRUE(block->Inactivate(true));
  const UlvInstanceData* loaded = block->GetInstance()->GetInstanceAt(0);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->matrixClass, 0u);
  EXPECT_EQ(loaded->head.size, 224u);
  // With false the class is computed once and stored.
  block->ModifyInstance();
  ASSERT_TRUE(block->Inactivate(false));
  ImageBytes expected;
  RecordImage(EmptyBlockHead(expected, 1), 116);
  // The three links start at offset 16 and take 8 bytes each, so link 1 is at 24.
  Patch(expected.bytes, 24, uint64_t{9000});  // link 1
  EXPECT_EQ(test::StoredImage(owner, block->GetRawPosition()), expected.bytes);
  // The position is read after the last store, so that it leads to the record written there once
  // the file is opened again.
  const uint64_t stored = block->GetPosition();
  test::CloseModelFile(owner);

  for (UlvOutOfCoreFileType type : {eOutOfCoreFileReadOnly, eOutOfCoreFileWritable}) {
    SCOPED_TRACE(type);
    owner = test::OpenModelFile(path, type);
    block = test::BlockAt<UlvInstance>(owner, stored);
    ASSERT_NE(block, nullptr);
    const UlvMemoryBlockInstance* back = block->GetInstance();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_node.link[1], 9000u);
    ASSERT_EQ(back->GetInstanceSize(), 1u);
    EXPECT_EQ(back->GetInstanceAt(0)->matrixClass, 0x122u);
    EXPECT_EQ(back->GetInstanceAt(0)->resolutionBlocks.at(0).firstPosition, 1000u);
    test::CloseModelFile(owner);
  }
}

// The expected order is links first, then the positions held directly by the records, then the
// resolution block attributes, and last the record attributes. This is why 70 comes before 60,
// although 60 belongs to the record that contains the resolution block.
TEST_F(UlvInstanceTest, PositionProtocolCoversRecordsResolutionBlocksAndRows1And2) {
  test::ModelOwner owner = test::OpenModelFile(m_dir.File("instances.ulv"), eOutOfCoreFileNew);
  const uint32_t key = owner->GetKey();
  UlvInstance* block = test::BlockAt<UlvInstance>(owner, UlvInstance::AddNewInstanceToFile(key));
  ASSERT_NE(block, nullptr);
  UlvMemoryBlockInstance* record = block->ModifyInstance();
  UlvInstanceData& first = PushRecord(*record);  // resolution positions 1000, 2000
  first.blockPosition = 50;
  ASSERT_TRUE(first.attributes.SetData(1, test::PositionBytes({60})));
  ASSERT_TRUE(first.resolutionBlocks[0].attributes.SetData(2, test::PositionBytes({70})));
  // This record is not added to recordNum, in keeping with the rule that free records are left out
  // of the count.
  record->PushBackInstance().head.kind = 10000;  // a free record holds nothing
  UlvInstanceData& second = PushRecord(*record);
  // Zero means no position: it does not appear in the collected list, and the mapping needs no
  // entry for it.
  second.resolutionBlocks[0].firstPosition = 0;
  second.resolutionBlocks[0].secondPosition = 3000;
  test::RegisterPositionFuncs(key, ePositionFuncInstanceRecord, 1);
  test::RegisterPositionFuncs(key, ePositionFuncResolutionBlock, 2);

  // A root block without links fails.
  std::vector<uint64_t> positions;
  EXPECT_FALSE(block->GetAllPosition(positions));

  // Links 1 and 2 are enough for the call to succeed, while link 0 stays 0. The record is fetched
  // anew each time and not through the earlier pointer, as the call above may have stored and
  // released it.
  block->ModifyInstance()->m_node.link[1] = 10;
  block->ModifyInstance()->m_node.link[2] = 20;
  ASSERT_TRUE(block->GetAllPosition(positions));
  EXPECT_EQ(positions, (std::vector<uint64_t>{10, 20, 50, 1000, 2000, 3000, 70, 60}));

  std::map<uint64_t, uint64_t> mapping;
  for (uint64_t p : positions) mapping[p] = p + 1;
  // Replacement stops at 3000, so 70 and 60, which come later, keep their old values. A caller
  // that gets false is left with a record that is partly renumbered.
  mapping.erase(3000);
  EXPECT_FALSE(block->ReplaceAllPosition(mapping));
  // The failed call kept what it had replaced before the missing position:
  // the links and the first record's positions.
  const std::map<uint64_t, uint64_t> rest{{11, 12},     {21, 22},     {51, 52}, {1001, 1002},
                                          {2001, 2002}, {3000, 3002}, {70, 72}, {60, 62}};
  // The second mapping therefore has two kinds of entry: steps of 1 for what was already replaced
  // and steps of 2 for the rest. Every position ends 2 above its start, for example 1000 by way of
  // 1001 to 1002, and 3000 straight to 3002.
  ASSERT_TRUE(block->ReplaceAllPosition(rest));
  ASSERT_TRUE(block->GetAllPosition(positions));
  EXPECT_EQ(positions, (std::vector<uint64_t>{12, 22, 52, 1002, 2002, 3002, 72, 62}));
  test::CloseModelFile(owner);
}

}  // namespace
}  // namespace ulv

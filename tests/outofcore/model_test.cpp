/*
 * Checks the model record, a head followed by one word, both as bytes and as the first record of a
 * container. The byte tests compare encoded records with images built by hand, load the current
 * and the version 19 form, and damage single fields to see the load fail. The container test
 * stores a model through its block, since the call that adds new instances returns 0 for this
 * class, then reopens the file read-only and writable. Its steps depend on each other, as each
 * opening reads what the previous one left.
 */
#include "outofcore/model.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/outofcore/image_bytes.h"
#include "tests/outofcore/model_container.h"

namespace ulv {
namespace {

using test::ImageBytes;
using test::Decode;
using test::Encode;
using test::Patch;

TEST(UlvMemoryBlockModelTest, EmptyModelIsTheGolden72ByteImage) {
  const UlvMemoryBlockModel model;
  EXPECT_EQ(model.GetSizeToStore(), 72);
  // The image is the 68-byte head plus one word. The header size of 72 counts that word as well,
  // unlike the model note's, which stops at 68.
  EXPECT_EQ(Encode(model), ImageBytes().Head(3, 0, 72).U32(0).bytes);
}

TEST(UlvMemoryBlockModelTest, StoresAndLoadsEveryField) {
  UlvMemoryBlockModel model;
  model.m_base.recordNum = 7;
  model.m_node.link[0] = 5;
  // The top bit is set so that a link losing any of its 64 bits would show in the comparison.
  model.m_node.link[1] = 0x8000000000000003ull;  // root instance block
  model.m_node.link[2] = 4096;                   // model note
  model.m_node.box = UlvMMBox(std::vector<float>{-1, -2, -3, 4, 5, 6}.data());
  model.m_node.splitAxis = 2;
  model.m_iModelWord = 0xDEADBEEF;
  const std::vector<uint8_t> image = Encode(model);
  EXPECT_EQ(image, ImageBytes()
                       .Head(3, 7, 72, {5, 0x8000000000000003ull, 4096}, {-1, -2, -3, 4, 5, 6}, 2)
                       .U32(0xDEADBEEF)
                       .bytes);

  UlvMemoryBlockModel back;
  ASSERT_TRUE(Decode(image, &back, false));
  EXPECT_EQ(back.m_base.recordNum, 7u);
  EXPECT_EQ(back.m_base.objectVersion, 1u);
  EXPECT_EQ(back.m_node.link[1], 0x8000000000000003ull);
  EXPECT_EQ(back.m_node.link[2], 4096u);
  EXPECT_EQ(back.m_node.box.v[5], 6.0f);
  EXPECT_EQ(back.m_iModelWord, 0xDEADBEEFu);
  EXPECT_EQ(Encode(back), image);
}

TEST(UlvMemoryBlockModelTest, Version19FormLoadsWithObjectVersion0AndIsNotStored) {
  // The header size is not tested in this form: 68 (below the current least
  // size) and 72 (the current size, past the 68-byte image) both load.
  for (uint32_t headerSize : {68u, 72u}) {
    SCOPED_TRACE(headerSize);
    // The image is a 64-byte head and one word. The links point into a container whose first
    // record is at 264: 264 + 72 = 336 is the position right after a model of the current size.
    const std::vector<uint8_t> image =
        ImageBytes().HeadVer19(3, 0, headerSize, {0, 264 + 72, 264 + 200}).U32(42).bytes;
    ASSERT_EQ(image.size(), 68u);
    UlvMemoryBlockModel model;
    ASSERT_TRUE(Decode(image, &model, true));
    EXPECT_EQ(model.m_base.objectVersion, 0u);
    EXPECT_EQ(model.m_base.headerSize, headerSize);
    EXPECT_EQ(model.m_node.link[1], 336u);
    EXPECT_EQ(model.m_node.link[2], 464u);
    EXPECT_EQ(model.m_iModelWord, 42u);
    // The buffer has room for the full 72 bytes, so the refusal comes from object version 0 and
    // not from lack of space.
    std::vector<uint8_t> out(72, 0);
    UlvByteWriter writer(out);
    EXPECT_FALSE(model.Store(writer));
  }
}

TEST(UlvMemoryBlockModelTest, SizeCodesAndWriterChecks) {
  UlvMemoryBlockModel model;
  model.m_base.blockType = 4;
  EXPECT_EQ(model.GetSizeToStore(), -10);
  // With the type still wrong, a second fault must not change the code. Only once the type is
  // repaired does the split axis report -50.
  model.m_node.splitAxis = 3;
  EXPECT_EQ(model.GetSizeToStore(), -10);  // type first
  model.m_base.blockType = 3;
  EXPECT_EQ(model.GetSizeToStore(), -50);

  // The same writer goes through two refused stores and then a good one. Its buffer is exactly 72
  // bytes, so the last store succeeds only if the refused ones used up none of it.
  std::vector<uint8_t> out(72, 0);
  UlvByteWriter writer(out);
  EXPECT_FALSE(model.Store(writer));  // split axis 3
  model.m_node.splitAxis = 0;
  model.m_base.headerSize = 71;
  EXPECT_FALSE(model.Store(writer));
  model.m_base.headerSize = 72;
  std::vector<uint8_t> shortImage(71, 0);
  UlvByteWriter shortWriter(shortImage);
  EXPECT_FALSE(model.Store(shortWriter));
  EXPECT_TRUE(model.Store(writer));
}

TEST(UlvMemoryBlockModelTest, DamagedImagesFailTheLoad) {
  test::ExpectDamageFails<UlvMemoryBlockModel>(ImageBytes().Head(3, 0, 72).U32(0).bytes, false,
                                               {
                                                   {"type", 0, 4},
                                                   {"header size below 72", 12, 71},
                                                   {"split axis", 64, 3},
                                               });
  // The split axis moves from 64 to 60 because the older head is four bytes shorter. There is no
  // header size row, as this form loads with any of the sizes tried above.
  test::ExpectDamageFails<UlvMemoryBlockModel>(ImageBytes().HeadVer19(3, 0, 68).U32(0).bytes, true,
                                               {
                                                   {"type", 0, 4},
                                                   {"split axis", 60, 3},
                                               });
}

using UlvModelTest = test::ModelFileTest;

TEST_F(UlvModelTest, FirstRecordOfAContainerAndReadBackAfterReopening) {
  const std::string path = m_dir.File("model.ulv");
  test::ModelOwner owner = test::OpenModelFile(path, eOutOfCoreFileNew);
  ASSERT_TRUE(owner->IsValidKey());
  EXPECT_EQ(UlvModel::AddNewInstanceToFile(owner->GetKey()), 0u);  // never made by the library
  EXPECT_EQ(UlvModel::AddNewInstanceToFile(0), 0u);
  {
    // A block without a record loads as the empty model and is stored as a
    // new record, the container's first.
    UlvModel model(owner->GetKey(), false);
    UlvMemoryBlockModel* record = model.ModifyModel();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_base.headerSize, 72u);
    record->m_node.link[1] = 1000;
    record->m_node.link[2] = 2000;
    record->m_iModelWord = 77;
    record->m_node.box = UlvMMBox(std::vector<float>{-1, -2, -3, 4, 5, 6}.data());
    // The record gets its place in the file only when it is stored, so the raw position is checked
    // after this call.
    ASSERT_TRUE(model.Inactivate(false));
    EXPECT_EQ(model.GetRawPosition(), UlvModel::s_iModelBlockPosition);
  }
  const float box[6] = {-1, -2, -3, 4, 5, 6};
  EXPECT_EQ(test::StoredImage(owner, 264), ImageBytes().Head(3, 0, 72, {0, 1000, 2000}, box).U32(77).bytes);
  test::CloseModelFile(owner);

  // Read-only has to come first: both passes expect 77, and the writable one leaves 78 behind for
  // the check after the loop.
  for (UlvOutOfCoreFileType type : {eOutOfCoreFileReadOnly, eOutOfCoreFileWritable}) {
    SCOPED_TRACE(type);
    owner = test::OpenModelFile(path, type);
    UlvModel* model = test::BlockAt<UlvModel>(owner, 264);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetBlockType(), 3u);
    // The corners come from the head, before the block is loaded.
    const UlvMMBoxCorner* corners = model->GetMMBCorner();
    // The corners tested fit an index in which 4 selects max x, 2 max y and 1 max z, so corner 6 =
    // 4 + 2 has max x, max y and min z.
    EXPECT_EQ(corners->v[0][0], -1.0f);
    EXPECT_EQ(corners->v[1][2], 6.0f);  // min x, min y, max z
    EXPECT_EQ(corners->v[6][1], 5.0f);  // max x, max y, min z
    EXPECT_EQ(corners->v[6][2], -3.0f);
    const UlvMemoryBlockModel* record = model->GetModel();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_node.link[1], 1000u);
    EXPECT_EQ(record->m_node.link[2], 2000u);
    EXPECT_EQ(record->m_iModelWord, 77u);
    if (type == eOutOfCoreFileWritable) model->ModifyModel()->m_iModelWord = 78;
    test::CloseModelFile(owner);
  }
  // Only the model word may differ from the first stored image, which shows that rewriting the
  // block kept its position, links and box.
  owner = test::OpenModelFile(path, eOutOfCoreFileReadOnly);
  EXPECT_EQ(test::StoredImage(owner, 264), ImageBytes().Head(3, 0, 72, {0, 1000, 2000}, box).U32(78).bytes);
  test::CloseModelFile(owner);
}

}  // namespace
}  // namespace ulv

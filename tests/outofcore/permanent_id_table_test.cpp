/*
 * Checks how a table of id strings is turned into bytes and back, first on the record alone and
 * then through a model file. The record tests compare against images built by hand: a 68-byte
 * head, a 32-bit count, then each id as a 32-bit length followed by its bytes. The file tests add
 * a block to a new model, change its record, inactivate it so that the change is stored, and read
 * it back by position. They depend on the default out-of-core context, whose mode decides whether
 * blocks share one record.
 */
#include "outofcore/permanent_id_table.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outofcore/model_note.h"
#include "tests/outofcore/image_bytes.h"
#include "tests/outofcore/model_container.h"

namespace ulv {
namespace {

using test::Decode;
using test::Encode;
using test::ImageBytes;
using test::Patch;

// The count is at offset 68, the first length at 72, "A1" with its zero at 76 to 78, the second
// length at 79 and the empty id's zero at 83, making 84 bytes. The damage rows and the file tests
// patch these offsets, so a change here must be carried over to them.
std::vector<uint8_t> TwoIdImage() {
  ImageBytes b;
  b.Head(9, 0, 68).U32(2).U32(3).U8('A').U8('1').U8(0).U32(1).U8(0);
  return b.bytes;
}

// Decodes from a buffer of exactly the image's size, so a read past its end
// is a sanitizer report.
bool DecodeExact(const std::vector<uint8_t>& image, UlvMemoryBlockPermanentIdTable* table, bool ver19 = false) {
  const auto exact = std::make_unique<uint8_t[]>(image.size());
  // An empty vector may return a null data pointer, and memcpy must not be given one even for zero
  // bytes.
  if (!image.empty()) std::memcpy(exact.get(), image.data(), image.size());
  UlvByteReader reader(exact.get(), image.size());
  return table->Load(reader, ver19);
}

TEST(UlvMemoryBlockPermanentIdTableTest, IdsAreStoredWithTheirLengthAndZero) {
  UlvMemoryBlockPermanentIdTable empty;
  ImageBytes expected;
  EXPECT_EQ(Encode(empty), expected.Head(9, 0, 68).U32(0).bytes);

  UlvMemoryBlockPermanentIdTable table;
  table.m_vIds = {CString("A1"), CString("")};
  // The size is 68 for the head, 4 for the count, 4 + 3 for "A1" and 4 + 1 for the empty string:
  // 84. The stored length counts the closing zero, so an empty id is written with length 1, not 0.
  EXPECT_EQ(table.GetSizeToStore(), 84);
  const std::vector<uint8_t> image = Encode(table);
  EXPECT_EQ(image, TwoIdImage());

  UlvMemoryBlockPermanentIdTable back;
  ASSERT_TRUE(DecodeExact(image, &back));
  EXPECT_EQ(back.m_vIds, table.m_vIds);
  EXPECT_EQ(Encode(back), image);
}

TEST(UlvMemoryBlockPermanentIdTableTest, HeadIsKeptAndOnlyTypeAndAxisAreChecked) {
  UlvMemoryBlockPermanentIdTable table;
  table.m_vIds = {CString("x")};
  table.m_base.recordNum = 5;  // stored unchanged
  table.m_node.link[1] = 77;
  table.m_node.box = UlvMMBox(std::vector<float>{2, 0, 0, 1, 1, 1}.data());  // inverted: not tested
  const std::vector<uint8_t> image = Encode(table);
  // One id "x" takes 68 + 4 + 4 + 2 = 78 bytes.
  ASSERT_EQ(image.size(), 78u);
  UlvMemoryBlockPermanentIdTable back;
  ASSERT_TRUE(DecodeExact(image, &back));
  EXPECT_EQ(back.m_base.recordNum, 5u);
  EXPECT_EQ(back.m_node.link[1], 77u);
  EXPECT_EQ(back.m_node.box.v[0], 2.0f);
  EXPECT_EQ(back.m_vIds, table.m_vIds);

  table.m_node.splitAxis = 3;
  EXPECT_EQ(table.GetSizeToStore(), -50);
  // The axis is still 3 here, yet the result changes from -50 to -10, so the block type is tested
  // before the axis. Both errors come back as negative sizes.
  table.m_base.blockType = 6;
  EXPECT_EQ(table.GetSizeToStore(), -10);
  table.m_base.blockType = 9;
  table.m_node.splitAxis = 0;
  // With type and axis valid again, version 0 alone is enough to stop the table from being stored.
  table.m_base.objectVersion = 0;
  EXPECT_TRUE(Encode(table).empty());
}

// Bytes after the last id are ignored; a length of 0 reads as the empty
// string; an id without its zero is converted by its length, even at the
// very end of the image.
TEST(UlvMemoryBlockPermanentIdTableTest, StringsReadByTheirLength) {
  ImageBytes b;
  b.Head(9, 0, 68).U32(3).U32(0).U32(2).U8('p').U8(0).U32(3).U8('x').U8('y').U8('z');
  UlvMemoryBlockPermanentIdTable table;
  ASSERT_TRUE(DecodeExact(b.bytes, &table));
  EXPECT_EQ(table.m_vIds, (std::vector<CString>{CString(""), CString("p"), CString("xyz")}));

  // The count at offset 68 drops from 3 to 2, so "xyz" and the huge length after it become
  // trailing bytes that are not read. The same table is loaded twice, which also shows that Load
  // replaces the earlier ids instead of adding to them.
  b.U32(0xFFFFFFFF).U8(1);
  Patch(b.bytes, 68, uint32_t{2});
  ASSERT_TRUE(DecodeExact(b.bytes, &table));
  EXPECT_EQ(table.m_vIds, (std::vector<CString>{CString(""), CString("p")}));
}

TEST(UlvMemoryBlockPermanentIdTableTest, DamagedImagesFailTheLoad) {
  // Each row gives a name, an offset in TwoIdImage and the value put there. Count 3 asks for an id
  // starting at offset 84, where the image ends. A last length of 2 needs bytes 83 and 84, but
  // only 83 exists.
  test::ExpectDamageFails<UlvMemoryBlockPermanentIdTable>(TwoIdImage(), false,
                                                          {
                                                              {"type", 0, 6},
                                                              {"header size below 68", 12, 67},
                                                              {"split axis", 64, 3},
                                                              {"id count of four billion", 68, 0xFFFFFFFF},
                                                              {"id count above the ids held", 68, 3},
                                                              {"first id length past the image", 72, 0x7FFFFFFF},
                                                              {"last id length past the image", 79, 2},
                                                          });
}

TEST(UlvMemoryBlockPermanentIdTableTest, Version19FormLoadsAndIsNotStored) {
  ImageBytes b;
  b.HeadVer19(9, 0, 64).U32(1).U32(3).U8('v').U8('1').U8(0);
  UlvMemoryBlockPermanentIdTable table;
  ASSERT_TRUE(DecodeExact(b.bytes, &table, true));
  // The older head leaves the object version at 0, the value that storing refuses, so a table
  // loaded this way cannot be encoded as it stands.
  EXPECT_EQ(table.m_base.objectVersion, 0u);
  EXPECT_EQ(table.m_vIds, std::vector<CString>{CString("v1")});
  EXPECT_TRUE(Encode(table).empty());
}

using UlvPermanentIdTableTest = test::ModelFileTest;

// New, read-only and writable containers, with the class's shared record and
// with a record of the block's own (forbid mode).
TEST_F(UlvPermanentIdTableTest, NewTableIsStoredEmptyAndRoundTripsThroughTheContainer) {
  for (bool forbid : {false, true}) {
    SCOPED_TRACE(forbid ? "own records" : "shared record");
    UlvGetDefaultOutOfCoreContext().forbidAutoInactivate = forbid;
    const std::string path = m_dir.File(forbid ? "own.ulv" : "shared.ulv");
    test::ModelOwner owner = test::OpenModelFile(path, eOutOfCoreFileNew);
    ASSERT_TRUE(owner->IsValidKey());
    const uint64_t position = UlvPermanentIdTable::AddNewInstanceToFile(owner->GetKey());
    ASSERT_NE(position, 0u);
    ImageBytes empty;
    EXPECT_EQ(test::StoredImage(owner, position), empty.Head(9, 0, 68).U32(0).bytes);

    UlvPermanentIdTable* block = test::BlockAt<UlvPermanentIdTable>(owner, position);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetBlockType(), 9u);
    UlvMemoryBlockPermanentIdTable* record = block->ModifyPermanentIdTable();
    ASSERT_NE(record, nullptr);
    // With automatic inactivation allowed, the blocks of this class work in one shared record, so
    // only one can be active at a time. Forbidding it gives the block a record of its own.
    EXPECT_EQ(record == UlvPermanentIdTable::GetSharedRecord(), !forbid);
    record->m_vIds = {CString("A1"), CString("")};
    ASSERT_TRUE(block->Inactivate(false));
    // Inactivate writes the changed record out. It has grown from 72 to 84 bytes and may have
    // moved, so the position is asked for again instead of reusing the one from
    // AddNewInstanceToFile.
    EXPECT_EQ(test::StoredImage(owner, block->GetRawPosition()), TwoIdImage());
    // The position is taken before closing because the block belongs to the open model; only the
    // number can be used with the reopened files.
    const uint64_t stored = block->GetPosition();
    test::CloseModelFile(owner);

    for (UlvOutOfCoreFileType type : {eOutOfCoreFileReadOnly, eOutOfCoreFileWritable}) {
      SCOPED_TRACE(type);
      owner = test::OpenModelFile(path, type);
      block = test::BlockAt<UlvPermanentIdTable>(owner, stored);
      ASSERT_NE(block, nullptr);
      const UlvMemoryBlockPermanentIdTable* back = block->GetPermanentIdTable();
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->m_vIds, (std::vector<CString>{CString("A1"), CString("")}));
      test::CloseModelFile(owner);
    }
  }
  // The default context outlives this test, so the flag is put back for whatever runs next.
  UlvGetDefaultOutOfCoreContext().forbidAutoInactivate = false;
}

// In rich-memory mode the table keeps no image: an activation after another
// block's reads the file again.
TEST_F(UlvPermanentIdTableTest, EveryActivationReadsTheFile) {
  const std::string path = m_dir.File("ids.ulv");
  test::ModelOwner owner = test::OpenModelFile(path, eOutOfCoreFileNew);
  const uint32_t key = owner->GetKey();
  const uint64_t note = UlvModelNote::AddNewInstanceToFile(key);
  const uint64_t position = UlvPermanentIdTable::AddNewInstanceToFile(key);
  UlvPermanentIdTable* block = test::BlockAt<UlvPermanentIdTable>(owner, position);
  ASSERT_NE(block, nullptr);
  block->ModifyPermanentIdTable()->m_vIds = {CString("A1"), CString("")};
  ASSERT_TRUE(block->Inactivate(false));
  ASSERT_TRUE(UlvGetDefaultOutOfCoreContext().IsRichMemoryMode());
  // The table must be active before the file is changed underneath it. Otherwise the later read
  // would be a first activation and would show nothing about a kept image.
  ASSERT_NE(block->GetPermanentIdTable(), nullptr);

  std::vector<uint8_t> image = TwoIdImage();
  // Byte 76 is the first character of "A1". The image keeps its length of 84, so it fits the
  // existing record, and a table that reads "B1" can only have got it from the file.
  image[76] = 'B';
  ASSERT_EQ(test::ManagerOf(owner)->GetStorage()->WriteBlockInPlace(block->GetRawPosition(), image.data(),
                                                                    image.size()),
            0);
  ASSERT_NE(test::BlockAt<UlvModelNote>(owner, note)->GetModelNote(), nullptr);  // the table is inactivated
  EXPECT_FALSE(block->IsActive());
  const UlvMemoryBlockPermanentIdTable* back = block->GetPermanentIdTable();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_vIds.at(0), "B1");

  // The position protocol is the base's: the links only, none is fine.
  std::vector<uint64_t> positions{5};
  EXPECT_TRUE(block->GetAllPosition(positions));
  EXPECT_TRUE(positions.empty());
  test::CloseModelFile(owner);
}

}  // namespace
}  // namespace ulv

// The PMI block: its records and texts byte by byte, the size codes, free
// records, the record list, damaged images, and the block object in real
// containers with the position protocol of row 6.
#include "outofcore/pmi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/corruption.h"
#include "outofcore/host_callbacks.h"
#include "tests/outofcore/image_bytes.h"
#include "tests/outofcore/model_container.h"

namespace ulv {
namespace {

using test::Decode;
using test::Encode;
using test::ImageBytes;
using test::Patch;

// A PMI record with two line strips (2 and 3 points) and one text of two
// lines, "AB" and an empty one; counted in the head.
UlvPMIData& PushRecord(UlvMemoryBlockPMI& block) {
  // PushBackPMIData can hand back an element left behind by ClearPMIData with its old fields in
  // it, so the next statement resets the whole record before it is filled.
  UlvPMIData& r = block.PushBackPMIData();
  r = UlvPMIData();
  r.head.kind = 10007;
  for (uint32_t i = 0; i < 4; ++i) r.firstWords[i] = 1 + i;
  for (uint32_t i = 0; i < 6; ++i) r.secondWords[i] = 5 + i;
  r.pointCounts = {2, 3};
  // Fifteen values are five points of three, exactly what the strips of 2 and 3 points use up. The
  // size computation refuses strips that need more.
  for (int i = 0; i < 15; ++i) r.points.push_back(0.5f * static_cast<float>(i));
  UlvPMIText text;
  text.lines = {CString("AB"), CString("")};
  text.anchor[0] = 1.0f;
  text.anchor[1] = 2.0f;
  text.anchor[2] = 3.0f;
  text.fontSize = 12;
  text.rgb[0] = 255;
  text.rgb[1] = 128;
  text.rgb[2] = 0;
  r.texts = {text};
  // The list and the count in the head are separate: pushing does not raise recordNum. A filled
  // record left uncounted makes GetSizeToStore return -80.
  ++block.m_base.recordNum;
  return r;
}

// PushRecord's record at offset; the second line stored with length
// secondLine (1: its terminating zero; 0: the empty form).
ImageBytes& RecordImage(ImageBytes& b, uint32_t offset, uint32_t secondLine = 1) {
  // The size 180 + secondLine covers the record from its offset field on. The second line takes
  // its 4-byte length plus secondLine bytes, so the record has 181 bytes with the terminating zero
  // and 180 without it.
  b.U32(offset).U32(10007).U32(180 + secondLine);
  // Ten words in one run: 1 to 4 are PushRecord's firstWords and 5 to 10 its secondWords. Changing
  // the values in one place means changing them in the other.
  for (uint32_t w = 1; w <= 10; ++w) b.U32(w);
  // The number of strips, the two point counts, then the number of float values (15), not of
  // points (5).
  b.U32(2).U32(2).U32(3).U32(15);
  for (int i = 0; i < 15; ++i) b.F32(0.5f * static_cast<float>(i));
  b.U32(1).U32(2).U32(3).U8('A').U8('B').U8(0).U32(secondLine);
  if (secondLine != 0) b.Zero(secondLine);
  b.F32(1.0f).F32(2.0f).F32(3.0f).U32(12).U8(255).U8(128).U8(0);
  return b.NoAttributes();
}

// The record starts at 68, right behind the head. The offset is also stored inside the record, so
// both numbers must change together.
std::vector<uint8_t> OneRecordImage(uint32_t secondLine = 1) {
  ImageBytes b;
  b.Head(7, 1, 68);
  return RecordImage(b, 68, secondLine).bytes;
}

TEST(UlvMemoryBlockPMITest, EmptyBlockIsTheBare68ByteHead) {
  UlvMemoryBlockPMI block;
  ImageBytes head;
  EXPECT_EQ(Encode(block), head.Head(7, 0, 68).bytes);
  EXPECT_EQ(block.GetPMIDataSize(), 0u);
}

TEST(UlvMemoryBlockPMITest, TwoStripsAndATwoLineTextTake181Bytes) {
  UlvMemoryBlockPMI block;
  PushRecord(block);
  // Encode runs before head.size is read below: PushRecord leaves the size at zero, and storing
  // fills it in on the block itself.
  const std::vector<uint8_t> image = Encode(block);
  EXPECT_EQ(image, OneRecordImage());
  EXPECT_EQ(block.GetPMIDataAt(0).head.size, 181u);  // 64 + 4 x 2 + 4 x 15 + (4 + 7 + 5 + 19 + 14)

  // A stored length of 0 reads as an empty line too.
  for (uint32_t secondLine : {1u, 0u}) {
    // The image with 0 has a 180-byte record, yet both images must decode to the same record and
    // be stored again in the 181-byte form.
    SCOPED_TRACE(secondLine);
    UlvMemoryBlockPMI back;
    ASSERT_TRUE(Decode(OneRecordImage(secondLine), &back));
    ASSERT_EQ(back.GetPMIDataSize(), 1u);
    const UlvPMIData& r = back.GetPMIDataBack();
    EXPECT_EQ(r.head.offset, 68u);
    EXPECT_EQ(r.secondWords[5], 10u);
    EXPECT_EQ(r.pointCounts, (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(r.points, block.GetPMIDataAt(0).points);
    ASSERT_EQ(r.texts.size(), 1u);
    ASSERT_EQ(r.texts[0].lines.size(), 2u);
    EXPECT_EQ(r.texts[0].lines[0], CString("AB"));
    EXPECT_TRUE(r.texts[0].lines[1].IsEmpty());
    EXPECT_EQ(r.texts[0].anchor[2], 3.0f);
    EXPECT_EQ(r.texts[0].fontSize, 12);
    EXPECT_EQ(r.texts[0].rgb[1], 128);
    // Stored again it has the written form.
    EXPECT_EQ(Encode(back), OneRecordImage());
  }
}

TEST(UlvMemoryBlockPMITest, TextsConvertThroughUtf8AndKeepTheirAttributes) {
  UlvMemoryBlockPMI block;
  UlvPMIData& r = PushRecord(block);
  // The line takes 4 bytes of length and 6 of text, 10 in the sum below. The byte escapes keep the
  // string independent of the encoding the source is compiled in.
  r.texts[0].lines = {CString("\xC3\xA9t\xC3\xA9")};  // "été" in the UTF-8 code page: 6 bytes with the zero
  ASSERT_TRUE(r.texts[0].attributes.SetData(4, {9, 8, 7}));
  r.texts.push_back(UlvPMIText());  // no lines at all
  const std::vector<uint8_t> image = Encode(block);
  ASSERT_FALSE(image.empty());
  // The fixed part and the points take 132 bytes, the first text 47 and the second 37, so 216 in
  // all. A text without lines still stores its line count, its 19 bytes of anchor, font size and
  // colour, and its attributes.
  EXPECT_EQ(r.head.size, 64 + 8 + 60 + (4 + 10 + 19 + 14) + (4 + 19 + 14));
  UlvMemoryBlockPMI back;
  ASSERT_TRUE(Decode(image, &back));
  const UlvPMIData& b = back.GetPMIDataAt(0);
  ASSERT_EQ(b.texts.size(), 2u);
  EXPECT_EQ(b.texts[0].lines.at(0), r.texts[0].lines[0]);
  EXPECT_EQ(b.texts[0].attributes.GetEntries().at(0).bytes, (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_TRUE(b.texts[1].lines.empty());
}

TEST(UlvMemoryBlockPMITest, SizeCodesInCheckOrder) {
  // One change made to a block that is otherwise valid, and the code GetSizeToStore must return
  // for it.
  struct Case {
    const char* name;
    std::function<void(UlvMemoryBlockPMI&)> change;
    int32_t code;
  };
  // PushRecord holds 5 points, so strips of 2 and 4 ask for one too many. The two free-record and
  // count cases differ in side: recordNum 2 stands above one record, while kind 10000 leaves
  // recordNum 1 with nothing to count. Kind 10003 gives 0, not a negative code.
  const Case cases[] = {
      {"type", [](auto& b) { b.m_base.blockType = 6; }, -10},
      {"inverted box", [](auto& b) { b.m_node.box.v[2] = 1.0f; }, -40},
      {"split axis", [](auto& b) { b.m_node.splitAxis = 3; }, -50},
      {"strips past the points", [](auto& b) { b.GetPMIDataAt(0).pointCounts = {2, 4}; }, -60},
      {"a strip of 2^32 - 1 points", [](auto& b) { b.GetPMIDataAt(0).pointCounts = {0xFFFFFFFFu, 0xFFFFFFFFu}; }, -60},
      {"record count above", [](auto& b) { b.m_base.recordNum = 2; }, -80},
      {"a free record is not counted", [](auto& b) { b.GetPMIDataAt(0).head.kind = 10000; }, -80},
      {"a record of another kind", [](auto& b) { b.GetPMIDataAt(0).head.kind = 10003; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UlvMemoryBlockPMI block;
    PushRecord(block);
    c.change(block);
    EXPECT_EQ(block.GetSizeToStore(), c.code);
    // A code of 0 stops the store just as a negative one does, so callers may go on only with a
    // size above 0.
    EXPECT_TRUE(Encode(block).empty());
  }
  // Header size and offsets come from the size computation.
  UlvMemoryBlockPMI block;
  PushRecord(block);
  // A wrong header size is not an error here: GetSizeToStore overwrites it with 68. The free
  // record pushed next is not added to recordNum, which ends at 2 for three elements.
  block.m_base.headerSize = 90;
  block.PushBackPMIData() = UlvPMIData();
  block.GetPMIDataBack().head.kind = 10000;
  PushRecord(block);
  // The sum is 442. The free record takes only its offset, kind and size, 12 bytes, so the third
  // element begins at 261.
  EXPECT_EQ(block.GetSizeToStore(), 68 + 181 + 12 + 181);
  EXPECT_EQ(block.m_base.headerSize, 68u);
  EXPECT_EQ(block.GetPMIDataAt(2).head.offset, 68u + 181 + 12);
  // A version-0 block is never written.
  block.m_base.objectVersion = 0;
  EXPECT_TRUE(Encode(block).empty());
}

TEST(UlvMemoryBlockPMITest, FreeRecordOf40BytesIsWrittenBackAs12) {
  ImageBytes b;
  // A free record of 40 bytes from 68 to 108: three words and 28 bytes of filler. The head counts
  // 1 record although two follow, since free ones are left out.
  b.Head(7, 1, 68).U32(68).U32(10000).U32(40).Zero(28);
  RecordImage(b, 108);
  UlvMemoryBlockPMI block;
  ASSERT_TRUE(Decode(OneRecordImage(), &block));  // element 0 is built with strips and a text
  ASSERT_TRUE(Decode(b.bytes, &block));
  ASSERT_EQ(block.GetPMIDataSize(), 2u);
  EXPECT_EQ(block.GetPMIDataAt(0).head.kind, 10000u);
  EXPECT_EQ(block.GetPMIDataAt(0).head.size, 40u);
  EXPECT_TRUE(block.GetPMIDataAt(0).pointCounts.empty());  // a free record holds nothing
  EXPECT_TRUE(block.GetPMIDataAt(0).texts.empty());
  EXPECT_EQ(block.GetPMIDataAt(1).pointCounts.size(), 2u);

  ImageBytes expected;
  // Only the 12 bytes of the free record's own fields are written, so the next record moves from
  // 108 to 80 and its stored offset changes with it.
  expected.Head(7, 1, 68).U32(68).U32(10000).U32(12);
  RecordImage(expected, 80);
  const std::vector<uint8_t> image = Encode(block);
  EXPECT_EQ(image, expected.bytes);
  UlvMemoryBlockPMI back;
  EXPECT_TRUE(Decode(image, &back));
  EXPECT_EQ(back.GetPMIDataSize(), 2u);
}

TEST(UlvMemoryBlockPMITest, RemoveMovesLaterRecordsDown) {
  struct Case {
    const char* name;
    uint64_t remove;
    std::vector<uint32_t> left;  // first words of the records left
  };
  const Case cases[] = {
      {"first of three", 0, {11, 12}},
      {"middle", 1, {10, 12}},
      {"last: the count only", 2, {10, 11}},
      {"past the count: nothing", 3, {10, 11, 12}},
      {"far past the count", UINT64_MAX, {10, 11, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UlvMemoryBlockPMI block;
    // Each record carries its number twice, in a plain field and in a vector, so a move that
    // shifted only one of them would show.
    for (uint32_t w : {10u, 11u, 12u}) {
      UlvPMIData& r = block.PushBackPMIData();
      r.firstWords[0] = w;
      r.pointCounts = {w};
    }
    // UINT64_MAX is among the indices because adding 1 to it wraps to 0; a bounds test written
    // that way would let it through.
    block.RemovePMIDataAt(c.remove);
    ASSERT_EQ(block.GetPMIDataSize(), c.left.size());
    for (size_t i = 0; i < c.left.size(); ++i) {
      EXPECT_EQ(block.GetPMIDataAt(i).firstWords[0], c.left[i]);
      EXPECT_EQ(block.GetPMIDataAt(i).pointCounts, std::vector<uint32_t>{c.left[i]});  // vectors move too
    }
  }
  // On an empty list nothing happens; a pushed element past the count is
  // reused as it stands.
  UlvMemoryBlockPMI block;
  block.RemovePMIDataAt(0);
  EXPECT_EQ(block.GetPMIDataSize(), 0u);
  block.PushBackPMIData().firstWords[0] = 5;
  // Clearing sets the count to 0 but keeps the element, so the next push returns it with the 5
  // still inside. Code that needs a blank record must reset it, as PushRecord does.
  block.ClearPMIData();
  EXPECT_EQ(block.PushBackPMIData().firstWords[0], 5u);
  EXPECT_EQ(block.PushBackPMIData().firstWords[0], 0u);  // a new, all-zero element
}

TEST(UlvMemoryBlockPMITest, DamagedImagesFailTheLoad) {
  // Offsets are from the start of the image. In the record the strip number lies at 52, the counts
  // at 56 and 60, the number of values at 64, the values from 68 and the text count at 128, which
  // puts the text at 132 (64 + 68), byte 200 of the image.
  const size_t r = 68;               // the record
  const size_t text = r + 64 + 68;   // its text
  // Each row gives a name, an offset and the value put there; the rest of the image stays valid. A
  // first count of 3 makes 6 points, 18 values against the 15 held. The number 0x40000000 times 4
  // bytes is 2^32, which is 0 in 32 bits, so a length check must not multiply in that width.
  test::ExpectDamageFails<UlvMemoryBlockPMI>(
      OneRecordImage(), false,
      {
          {"type", 0, 6},
          {"header size below 68", 12, 67},
          {"inverted box", 40, 0x3F800000u},
          {"split axis", 64, 3},
          {"record count above the records", 4, 2},
          {"record count past the image", 4, 0xFFFFFFFF},
          {"record offset", r, 69},
          {"record kind", r + 4, 10003},
          {"record size below 12", r + 8, 11},
          {"record size beyond its fields", r + 8, 182},
          {"record size short of its fields", r + 8, 180},
          {"point count number past the record", r + 52, 0x40000000},
          {"point counts above the points held", r + 56, 3},
          {"point value number past the record", r + 64, 0x40000000},
          {"point values fewer than the strips", r + 64, 14},
          {"text count past the record", r + 128, 2},
          {"text count far past the record", r + 128, 0xFFFFFFFF},
          {"line count past the record", text, 0x40000000},
          {"line length past the record", text + 4, 0x7FFFFFFF},
          {"attribute count past the record", text + 4 + 7 + 5 + 19, 3},
      });
}

TEST(UlvMemoryBlockPMITest, ALineWithoutItsZeroIsReadByItsLength) {
  ImageBytes b;
  // The record has 107 bytes: no strips, no values and one text with one line. The line's stored
  // length is 2, both letters and no terminator, so the reader must stop by length and not search
  // for a zero.
  b.Head(7, 1, 68).U32(68).U32(10007).U32(64 + 4 + 4 + 2 + 19 + 14).Zero(40).U32(0).U32(0).U32(1);
  b.U32(1).U32(2).U8('A').U8('B').Zero(19).NoAttributes();
  UlvMemoryBlockPMI block;
  ASSERT_TRUE(Decode(b.bytes, &block));
  EXPECT_EQ(block.GetPMIDataAt(0).texts.at(0).lines.at(0), CString("AB"));
}

TEST(UlvMemoryBlockPMITest, RandomDamageKeepsOnlyWholeRecords) {
  UlvMemoryBlockPMI good;
  PushRecord(good);
  PushRecord(good).texts[0].attributes.SetData(1, {1, 2, 3, 4});
  const std::vector<uint8_t> image = Encode(good);
  ASSERT_FALSE(image.empty());
  // The seed is fixed and mt19937 gives the same sequence on every platform, so a round number
  // printed by a failure can be run again.
  std::mt19937 rng(7);
  UlvMemoryBlockPMI block;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> damaged = image;
    // Between one and four bytes are overwritten per round. A pick may hit the same byte twice or
    // write the value already there, so a round can leave the image valid.
    for (int k = 0; k < 1 + round % 4; ++k) damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
    // The result is ignored because both outcomes are allowed. The same block takes all 3000
    // images, so records left over from an earlier round are part of what is checked.
    Decode(damaged, &block);
    // Whatever the outcome, every listed record's strips lie within its
    // points: the drawer walks them unchecked.
    for (uint64_t i = 0; i < block.GetPMIDataSize(); ++i) {
      const UlvPMIData& r = block.GetPMIDataAt(i);
      if (r.head.kind == 10007) {
        ASSERT_TRUE(r.ArePointCountsHeld()) << round;
      }
    }
  }
}

TEST(UlvMemoryBlockPMITest, Version19FormLoadsAndIsNotStored) {
  ImageBytes b;
  // The older head is 64 bytes long, so the record starts at 64 and stores that offset. Loading
  // leaves objectVersion at 0, the value for which Encode writes nothing.
  b.HeadVer19(7, 1, 64);
  const std::vector<uint8_t> image = RecordImage(b, 64).bytes;
  UlvMemoryBlockPMI block;
  ASSERT_TRUE(Decode(image, &block, true));
  EXPECT_EQ(block.m_base.objectVersion, 0u);
  EXPECT_EQ(block.GetPMIDataAt(0).texts.at(0).lines.at(0), CString("AB"));
  EXPECT_TRUE(Encode(block).empty());
}

// The block's least size holds in a version-19 container too: a 64-byte
// head with no records, and up to three bytes after it, is no PMI block.
TEST(UlvMemoryBlockPMITest, Version19ImageBelow68BytesFails) {
  // The sizes run from 64 to 68 bytes; only the last one reaches the least size and loads.
  for (size_t extra = 0; extra <= 4; ++extra) {
    SCOPED_TRACE(64 + extra);
    ImageBytes b;
    b.HeadVer19(7, 0, 64).Zero(extra);
    UlvMemoryBlockPMI block;
    EXPECT_EQ(Decode(b.bytes, &block, true), extra == 4);
  }
}

using UlvPMITest = test::ModelFileTest;

TEST_F(UlvPMITest, NewBlockIsTheEmptyHeadAndRoundTripsThroughContainers) {
  const std::string path = m_dir.File("pmi.ulv");
  test::ModelOwner owner = test::OpenModelFile(path, eOutOfCoreFileNew);
  ASSERT_TRUE(owner->IsValidKey());
  const uint64_t position = UlvPMI::AddNewInstanceToFile(owner->GetKey());
  ASSERT_NE(position, 0u);
  ImageBytes empty;
  EXPECT_EQ(test::StoredImage(owner, position), empty.Head(7, 0, 68).bytes);

  UlvPMI* block = test::BlockAt<UlvPMI>(owner, position);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetBlockType(), 7u);
  UlvMemoryBlockPMI* record = block->ModifyPMI();
  ASSERT_NE(record, nullptr);
  PushRecord(*record);
  ASSERT_TRUE(block->Inactivate(false));
  // The position is read again after the store: the block grew from 68 to 249 bytes, and a block
  // that grows may be stored elsewhere.
  const uint64_t stored = block->GetRawPosition();
  EXPECT_EQ(test::StoredImage(owner, stored), OneRecordImage());
  test::CloseModelFile(owner);

  test::ForEachOpenMode(path, [&](const test::ModelOwner& model, bool forbid) {
    UlvPMI* back = test::BlockAt<UlvPMI>(model, stored);
    ASSERT_NE(back, nullptr);
    const UlvMemoryBlockPMI* record = back->GetPMI();
    ASSERT_NE(record, nullptr);
    // With forbid false the decoded record is the one shared by the type's blocks, so its content
    // must be read before another block is decoded.
    EXPECT_EQ(record == UlvPMI::GetSharedRecord(), !forbid);
    ASSERT_EQ(record->GetPMIDataSize(), 1u);
    EXPECT_EQ(record->GetPMIDataAt(0).texts.at(0).lines.at(0), CString("AB"));
  });
}

TEST_F(UlvPMITest, PositionProtocolNeedsOneLinkAndCoversRow6) {
  test::ModelOwner owner = test::OpenModelFile(m_dir.File("pmi.ulv"), eOutOfCoreFileNew);
  const uint32_t key = owner->GetKey();
  UlvPMI* block = test::BlockAt<UlvPMI>(owner, UlvPMI::AddNewInstanceToFile(key));
  ASSERT_NE(block, nullptr);
  UlvMemoryBlockPMI* record = block->ModifyPMI();
  UlvPMIData& first = PushRecord(*record);
  ASSERT_TRUE(first.texts[0].attributes.SetData(6, test::PositionBytes({60})));
  // The copy brings the entry for key 6 with position 60 along; the next line replaces it with 61
  // and 62, so 60 is reported once.
  first.texts.push_back(first.texts[0]);
  ASSERT_TRUE(first.texts[1].attributes.SetData(6, test::PositionBytes({61, 62})));
  ASSERT_TRUE(first.texts[1].attributes.SetData(7, test::PositionBytes({99})));  // no functions for key 7
  record->PushBackPMIData() = UlvPMIData();
  record->GetPMIDataBack().head.kind = 10000;  // a free record holds nothing
  ASSERT_TRUE(PushRecord(*record).texts[0].attributes.SetData(6, test::PositionBytes({70})));
  test::RegisterPositionFuncs(key, ePositionFuncPmiText, 6);

  std::vector<uint64_t> positions;
  EXPECT_FALSE(block->GetAllPosition(positions));  // no link
  record->m_node.link[0] = 10;
  record->m_node.link[2] = 20;
  EXPECT_FALSE(block->GetAllPosition(positions));  // two links
  record->m_node.link[0] = 0;
  ASSERT_TRUE(block->GetAllPosition(positions));
  // The link comes first, then the texts in record order. Position 99 is missing since key 7 has
  // no functions.
  EXPECT_EQ(positions, (std::vector<uint64_t>{20, 60, 61, 62, 70}));

  // The map lacks 70, so the call fails, but the positions it does name are already changed. The
  // next map therefore starts from 21 and 160 to 162, and only 70 still has its first value.
  EXPECT_FALSE(block->ReplaceAllPosition({{20, 21}, {60, 160}, {61, 161}, {62, 162}}));
  ASSERT_TRUE(block->ReplaceAllPosition({{21, 22}, {160, 260}, {161, 261}, {162, 262}, {70, 170}}));
  EXPECT_TRUE(block->IsModified());
  ASSERT_TRUE(block->Inactivate(false));
  // The vector still holds the five earlier positions; the call replaces them and does not append.
  ASSERT_TRUE(block->GetAllPosition(positions));
  EXPECT_EQ(positions, (std::vector<uint64_t>{22, 260, 261, 262, 170}));

  // No open model: the rows cannot be asked.
  UlvGetDefaultOutOfCoreContext().models.clear();
  EXPECT_FALSE(block->GetAllPosition(positions));
  EXPECT_FALSE(block->ReplaceAllPosition({{22, 23}}));
  test::CloseModelFile(owner);
}

}  // namespace
}  // namespace ulv

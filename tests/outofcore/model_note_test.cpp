/*
 * Holds the model note record to its byte layout, first on bare images and then inside a container
 * file. The byte tests build the expected image field by field, compare the encoded record with it
 * and decode it again, so writer and reader answer to the same layout. A table of accepted and
 * refused values runs through the field checks, the writer and the reader in turn. The container
 * tests store a note, reopen the file, and list and rewrite the file positions a note holds.
 * Patched and damaged cases start from the image of an empty note, whose offsets they rely on.
 */
#include "outofcore/model_note.h"

#include <cmath>
#include <cstdint>
#include <limits>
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

// NaN answers false to every ordered comparison, so a check that refuses values below a limit lets
// it through, while one that demands a value inside a range does not. The table pins both
// outcomes: fields 9, 10 and 15 take it, 11 to 14 refuse it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The default note record, 104 bytes.
ImageBytes& DefaultFields(ImageBytes& b) {
  // The 104 bytes are 8 words (32), 7 doubles (56) and 2 positions (16). Doubles therefore start
  // at 32 and the positions, fields 16 and 17, at 88 and 96.
  b.U32(1).U32(1).U32(1).U32(1).U32(1).U32(1).U32(10).U32(0);
  b.F64(-1.0).F64(4.0).F64(10.0).F64(10.0).F64(1e-6).F64(1.0).F64(0.0);
  return b.U64(0).U64(0);
}

// An empty attribute list takes 14 bytes after the 68-byte head, so the note length sits at 82,
// the fields start at 86 and the total is 86 + 104 = 190. The patching tests use these offsets,
// which hold only while the list is empty.
std::vector<uint8_t> EmptyNoteImage() {
  ImageBytes b;
  b.Head(4, 0, 68).NoAttributes().U32(104);
  return DefaultFields(b).bytes;
}

TEST(UlvMemoryBlockModelNoteTest, EmptyNoteIsTheGolden190ByteImage) {
  UlvMemoryBlockModelNote note;
  EXPECT_EQ(note.GetSizeToStore(), 190);
  EXPECT_EQ(note.GetDrawLevelCount(), 10u);
  EXPECT_FALSE(note.IsStripFlag());
  EXPECT_EQ(Encode(note), EmptyNoteImage());
}

TEST(UlvMemoryBlockModelNoteTest, AttributesAndFieldsRoundTrip) {
  UlvMemoryBlockModelNote note;
  note.m_node.link[0] = 9;
  note.m_node.box = UlvMMBox(std::vector<float>{-1, -1, -1, 1, 1, 1}.data());
  // One entry of 20 bytes makes the attribute section 1 + 1 + 4 + 20 = 26 bytes instead of 14,
  // which moves the note length from offset 82 to 94.
  ASSERT_TRUE(note.m_attributes.SetData(7, std::vector<uint8_t>(20, 0xAB)));
  note.m_iNoteWord[7] = 1;  // strip flag
  note.m_dNoteValue[4] = 0.01;
  // With the top bit set, a position cut to 32 or 63 bits on the way would not compare equal.
  note.m_iRootAssemblyTreePosition = 0x8000000000000001ull;
  note.m_iPermanentIdTablePosition = 12345;
  const std::vector<uint8_t> image = Encode(note);
  ASSERT_EQ(image.size(), 72u + 26 + 104);

  ImageBytes expected;
  expected.Head(4, 0, 68, {9, 0, 0}, {-1, -1, -1, 1, 1, 1}).U8(1).U8(7).U32(20);
  for (int i = 0; i < 20; ++i) expected.U8(0xAB);
  expected.U32(104).U32(1).U32(1).U32(1).U32(1).U32(1).U32(1).U32(10).U32(1);
  expected.F64(-1.0).F64(4.0).F64(10.0).F64(10.0).F64(0.01).F64(1.0).F64(0.0);
  expected.U64(0x8000000000000001ull).U64(12345);
  EXPECT_EQ(image, expected.bytes);

  UlvMemoryBlockModelNote back;
  ASSERT_TRUE(Decode(image, &back, false));
  std::vector<uint8_t> bytes;
  back.m_attributes.GetData(7, bytes);
  EXPECT_EQ(bytes, std::vector<uint8_t>(20, 0xAB));
  EXPECT_TRUE(back.IsStripFlag());
  EXPECT_EQ(back.m_iRootAssemblyTreePosition, 0x8000000000000001ull);
  EXPECT_EQ(back.m_iPermanentIdTablePosition, 12345u);
  EXPECT_EQ(Encode(back), image);

  // A move takes the attribute list over; a copy duplicates it.
  UlvMemoryBlockModelNote copy = back;
  // The copy has to be taken before this move, which empties the attribute list of the source.
  // That the copy still encodes to the full image afterwards shows it does not depend on that
  // list.
  UlvMemoryBlockModelNote moved = std::move(back);
  EXPECT_TRUE(back.m_attributes.IsEmpty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(Encode(copy), image);
  EXPECT_EQ(Encode(moved), image);
}

// Each row: a field (1 to 15) set to a value, and whether the writer and
// the reader accept it.
struct RangeCase {
  const char* name;
  uint32_t field;
  double value;  // fields 1 to 8 take it as an unsigned word
  bool accepted;
};

// Rows come in pairs on either side of a limit. Fields 13 and 14 have a margin of a thousandth at
// both ends: field 13 runs from 1e-12 x 0.999 to 0.01 x 1.001 = 0.01001. Field 11 has none at its
// upper end, so 90 passes and 90.0001 fails. Field 9 takes -1.0 although it lies below its lower
// limit near 0.01.
const RangeCase kRangeCases[] = {
    {"f1 = 2", 1, 2, true},
    {"f1 = 3", 1, 3, false},
    {"f2 = 0", 2, 0, true},
    {"f2 = 7", 2, 7, true},
    {"f2 = 2", 2, 2, false},
    {"f3 = 3", 3, 3, true},
    {"f3 = 2", 3, 2, false},
    {"f3 = 0", 3, 0, false},
    {"f4 = 4", 4, 4, true},
    {"f4 = 5", 4, 5, false},
    {"f5 = 1", 5, 1, true},
    {"f5 = 2", 5, 2, false},
    {"f6 = 7 (bit 0 set)", 6, 7, true},
    {"f6 = 8 (bits 0 to 2 clear)", 6, 8, true},
    {"f6 = 2 (bit 1 without bit 0)", 6, 2, false},
    {"f6 = 4 (bit 2 without bit 0)", 6, 4, false},
    {"f7 = 1", 7, 1, true},
    {"f7 = 0", 7, 0, false},
    {"f8 = 3", 8, 3, true},
    {"f8 = 4", 8, 4, false},
    {"f9 = -1.0", 9, -1.0, true},
    {"f9 = 0.01", 9, 0.01, true},
    {"f9 = 0.009999999", 9, 0.009999999, true},
    {"f9 = 0.005", 9, 0.005, false},
    {"f9 = 0", 9, 0.0, false},
    {"f9 = NaN", 9, kNaN, true},
    {"f10 = 1.0", 10, 1.0, false},
    {"f10 = 1.0000001", 10, 1.0000001, true},
    {"f10 = NaN", 10, kNaN, true},
    {"f11 = 0", 11, 0.0, false},
    {"f11 = 90", 11, 90.0, true},
    {"f11 = 90.0001", 11, 90.0001, false},
    {"f11 = NaN", 11, kNaN, false},
    {"f12 = -0.01", 12, -0.01, true},
    {"f12 = -0.0101", 12, -0.0101, false},
    {"f12 = 90", 12, 90.0, true},
    {"f12 = NaN", 12, kNaN, false},
    {"f13 = 1e-12 x 0.999", 13, 9.989999999999999e-13, true},
    {"f13 = 9.98e-13", 13, 9.98e-13, false},
    {"f13 = 0.01001", 13, 0.01001, true},
    {"f13 = 0.010011", 13, 0.010011, false},
    {"f13 = NaN", 13, kNaN, false},
    {"f14 = 0.999", 14, 0.999, true},
    {"f14 = 0.9989", 14, 0.9989, false},
    {"f14 = 1e30 x 1.001", 14, 1.0009999999999999e30, true},
    {"f14 = 1.0011e30", 14, 1.0011e30, false},
    {"f14 = NaN", 14, kNaN, false},
    {"f15 = 0", 15, 0.0, true},
    {"f15 = -1e-300", 15, -1e-300, false},
    {"f15 = NaN", 15, kNaN, true},
};

// Fields count from 1 and the arrays from 0, so field 6 is m_iNoteWord[5] and field 9 is
// m_dNoteValue[0]. The number is not checked here: it must be 1 to 15, as 0 would wrap the
// unsigned index.
void SetField(UlvMemoryBlockModelNote& note, uint32_t field, double value) {
  if (field <= 8) {
    note.m_iNoteWord[field - 1] = static_cast<uint32_t>(value);
  } else {
    note.m_dNoteValue[field - 9] = value;
  }
}

TEST(UlvMemoryBlockModelNoteTest, FieldRangesBindWriterAndReader) {
  for (const RangeCase& c : kRangeCases) {
    SCOPED_TRACE(c.name);
    const bool word = c.field <= 8;
    EXPECT_EQ(word ? UlvMemoryBlockModelNote::IsNoteWordAccepted(c.field - 1, static_cast<uint32_t>(c.value))
                   : UlvMemoryBlockModelNote::IsNoteValueAccepted(c.field - 9, c.value),
              c.accepted);

    // A fresh note for each row keeps the other fields at accepted defaults, so a refusal can only
    // come from the field under test.
    UlvMemoryBlockModelNote note;
    SetField(note, c.field, c.value);
    EXPECT_EQ(!Encode(note).empty(), c.accepted);

    // The same value patched into a good image.
    std::vector<uint8_t> image = EmptyNoteImage();
    // Field 6 gives 86 + 4 * 5 = 106, field 10 gives 86 + 32 + 8 * 1 = 126.
    const size_t offset = 86 + (word ? 4 * (c.field - 1) : 32 + 8 * (c.field - 9));
    if (word) {
      // The table holds words as doubles, and the bits of 7.0 are not those of the word 7, so the
      // value is cast before its bytes go into the image.
      Patch(image, offset, static_cast<uint32_t>(c.value));
    } else {
      Patch(image, offset, c.value);
    }
    UlvMemoryBlockModelNote back;
    EXPECT_EQ(Decode(image, &back, false), c.accepted);
  }
}

TEST(UlvMemoryBlockModelNoteTest, ShortNoteKeepsLaterFieldsAtTheirDefaults) {
  UlvMemoryBlockModelNote note;
  // A length of 32 ends right after the eighth word. Field 7 is stored, while the double and both
  // positions set below lie past the end and must be missing from the image.
  note.m_iNoteLength = 32;
  note.m_iNoteWord[6] = 3;
  note.m_dNoteValue[0] = 0.5;
  note.m_iRootAssemblyTreePosition = 777;
  note.m_iPermanentIdTablePosition = 888;
  const std::vector<uint8_t> image = Encode(note);
  ImageBytes expected;
  expected.Head(4, 0, 68).NoAttributes().U32(32).U32(1).U32(1).U32(1).U32(1).U32(1).U32(1).U32(3).U32(0);
  EXPECT_EQ(image, expected.bytes);

  UlvMemoryBlockModelNote back;
  ASSERT_TRUE(Decode(image, &back, false));
  EXPECT_EQ(back.m_iNoteLength, 32u);
  EXPECT_EQ(back.GetDrawLevelCount(), 3u);
  // The 0.5 given to the source note was never stored, so the reader leaves the default in place.
  EXPECT_EQ(back.m_dNoteValue[0], -1.0);
  EXPECT_EQ(back.m_iRootAssemblyTreePosition, 0u);
  EXPECT_EQ(back.m_iPermanentIdTablePosition, 0u);

  // Every boundary length round-trips.
  for (uint32_t length : {0u, 4u, 28u, 40u, 88u, 96u, 104u}) {
    // The lengths end after no field, words 1 and 7, the first and last double, and each of the
    // two positions.
    SCOPED_TRACE(length);
    UlvMemoryBlockModelNote n;
    n.m_iNoteLength = length;
    const std::vector<uint8_t> img = Encode(n);
    ASSERT_EQ(img.size(), 86u + length);
    UlvMemoryBlockModelNote b;
    EXPECT_TRUE(Decode(img, &b, false));
    EXPECT_EQ(b.m_iNoteLength, length);
  }
}

TEST(UlvMemoryBlockModelNoteTest, NoteLengthOffABoundaryFailsStoreAndLoad) {
  // Lengths 2 and 6 cut a word, 36 cuts the first double (32 to 40) and 100 cuts the second
  // position (96 to 104). The size is still a plain sum, such as 86 + 36 = 122, so a positive size
  // does not mean the record can be stored.
  for (uint32_t length : {6u, 36u, 2u, 100u}) {
    SCOPED_TRACE(length);
    UlvMemoryBlockModelNote note;
    note.m_iNoteLength = length;
    EXPECT_EQ(note.GetSizeToStore(), static_cast<int32_t>(86 + length));
    EXPECT_TRUE(Encode(note).empty());

    std::vector<uint8_t> image = EmptyNoteImage();
    Patch(image, 82, length);
    UlvMemoryBlockModelNote back;
    EXPECT_FALSE(Decode(image, &back, false));
  }
}

TEST(UlvMemoryBlockModelNoteTest, LongNoteLengthIsLoweredTo104) {
  UlvMemoryBlockModelNote note;
  note.m_iNoteLength = 200;
  // The size has to be asked before encoding, which lowers the length in the record: 86 + 200 =
  // 286 now, but 86 + 104 = 190 afterwards.
  EXPECT_EQ(note.GetSizeToStore(), 286);
  const std::vector<uint8_t> image = Encode(note);
  EXPECT_EQ(note.m_iNoteLength, 104u);  // lowered in the record itself
  std::vector<uint8_t> expected = EmptyNoteImage();
  expected.resize(286, 0);  // the computed size stays; the tail is zero
  EXPECT_EQ(image, expected);

  // A stored length of 200 reads as 104 and the bytes after the record are
  // ignored.
  std::vector<uint8_t> stored = EmptyNoteImage();
  Patch(stored, 82, uint32_t{200});
  // At 300 bytes the image is longer than the 86 + 200 its length field claims.
  stored.resize(300, 0xEE);
  UlvMemoryBlockModelNote back;
  ASSERT_TRUE(Decode(stored, &back, false));
  EXPECT_EQ(back.m_iNoteLength, 104u);
  EXPECT_EQ(back.GetDrawLevelCount(), 10u);
}

TEST(UlvMemoryBlockModelNoteTest, SizeCodesInCheckOrder) {
  UlvMemoryBlockModelNote note;
  // Three faults are set together and repaired one by one, so each code shows which check comes
  // next: block type -10, box -40, split axis -50.
  note.m_node.box = UlvMMBox(std::vector<float>{0, 0, 2, 1, 1, 1}.data());  // z inverted
  note.m_node.splitAxis = 3;
  note.m_base.blockType = 3;
  EXPECT_EQ(note.GetSizeToStore(), -10);
  note.m_base.blockType = 4;
  EXPECT_EQ(note.GetSizeToStore(), -40);
  note.m_node.box.v[2] = 1;
  EXPECT_EQ(note.GetSizeToStore(), -50);
  note.m_node.splitAxis = 2;
  EXPECT_EQ(note.GetSizeToStore(), 190);
  // The header size may not fall below the 68 bytes of the head, and object version 0, which marks
  // a record loaded from the version 19 form, is not written.
  note.m_base.headerSize = 67;
  EXPECT_TRUE(Encode(note).empty());
  note.m_base.headerSize = 68;
  note.m_base.objectVersion = 0;
  EXPECT_TRUE(Encode(note).empty());
}

TEST(UlvMemoryBlockModelNoteTest, Version19FormPutsTheLengthAfterAtLeast14AttributeBytes) {
  ImageBytes b;
  // This older head is 64 bytes, four fewer than the current one, so after 14 attribute bytes the
  // note length sits at 78. A length of 8 covers two words, and the third stays at its default.
  b.HeadVer19(4, 0, 64).NoAttributes().U32(8).U32(2).U32(3);
  UlvMemoryBlockModelNote note;
  ASSERT_TRUE(Decode(b.bytes, &note, true));
  EXPECT_EQ(note.m_base.objectVersion, 0u);
  EXPECT_EQ(note.m_iNoteLength, 8u);
  EXPECT_EQ(note.m_iNoteWord[0], 2u);
  EXPECT_EQ(note.m_iNoteWord[1], 3u);
  EXPECT_EQ(note.m_iNoteWord[2], 1u);  // default
  EXPECT_TRUE(Encode(note).empty());   // never written back
}

TEST(UlvMemoryBlockModelNoteTest, DamagedImagesFailTheLoad) {
  // In the last row the little-endian bytes at 68 are 01 FF FF FF: one entry, key 255, and a
  // length whose low half is 65535, far beyond the 190 bytes there are.
  test::ExpectDamageFails<UlvMemoryBlockModelNote>(EmptyNoteImage(), false,
                                                   {
                                                       {"type", 0, 3},
                                                       {"header size", 12, 67},
                                                       {"box min x above max x", 40, 0x3F800000},  // 1.0 > 0.0
                                                       {"split axis", 64, 3},
                                                       {"attribute length past the image", 68, 0xFFFFFF01},
                                                   });
}

using UlvModelNoteTest = test::ModelFileTest;

TEST_F(UlvModelNoteTest, NewNoteIsStoredEmptyAndRoundTripsThroughTheContainer) {
  const std::string path = m_dir.File("note.ulv");
  test::ModelOwner owner = test::OpenModelFile(path, eOutOfCoreFileNew);
  ASSERT_TRUE(owner->IsValidKey());
  const uint64_t position = UlvModelNote::AddNewInstanceToFile(owner->GetKey());
  ASSERT_NE(position, 0u);
  EXPECT_EQ(test::StoredImage(owner, position), EmptyNoteImage());

  UlvModelNote* note = test::BlockAt<UlvModelNote>(owner, position);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->GetBlockType(), 4u);
  UlvMemoryBlockModelNote* record = note->ModifyModelNote();
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(record->m_attributes.SetData(3, {1, 2, 3, 4, 5}));
  record->m_iNoteWord[6] = 4;
  record->m_dNoteValue[2] = 45.0;
  record->m_iRootAssemblyTreePosition = 5000;
  // Closing is what writes the changed record to the file. The block must be looked up again after
  // each opening, as its pointer belongs to the manager torn down here.
  test::CloseModelFile(owner);

  for (UlvOutOfCoreFileType type : {eOutOfCoreFileReadOnly, eOutOfCoreFileWritable}) {
    SCOPED_TRACE(type);
    owner = test::OpenModelFile(path, type);
    note = test::BlockAt<UlvModelNote>(owner, position);
    ASSERT_NE(note, nullptr);
    const UlvMemoryBlockModelNote* back = note->GetModelNote();
    ASSERT_NE(back, nullptr);
    std::vector<uint8_t> bytes;
    back->m_attributes.GetData(3, bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(back->GetDrawLevelCount(), 4u);
    EXPECT_EQ(back->m_dNoteValue[2], 45.0);
    EXPECT_EQ(back->m_iRootAssemblyTreePosition, 5000u);
    EXPECT_EQ(back->m_iPermanentIdTablePosition, 0u);
    test::CloseModelFile(owner);
  }
}

TEST_F(UlvModelNoteTest, PositionProtocolListsLinksFieldsAndHostPositions) {
  test::ModelOwner owner = test::OpenModelFile(m_dir.File("note.ulv"), eOutOfCoreFileNew);
  const uint32_t key = owner->GetKey();
  const uint64_t position = UlvModelNote::AddNewInstanceToFile(key);
  UlvModelNote* note = test::BlockAt<UlvModelNote>(owner, position);
  ASSERT_NE(note, nullptr);
  UlvMemoryBlockModelNote* record = note->ModifyModelNote();
  record->m_iRootAssemblyTreePosition = 300;
  record->m_iPermanentIdTablePosition = 400;
  ASSERT_TRUE(record->m_attributes.SetData(9, test::PositionBytes({500, 600})));
  ASSERT_TRUE(record->m_attributes.SetData(10, test::PositionBytes({700})));  // no function for key 10
  test::RegisterPositionFuncs(key, ePositionFuncModelNote, 9);

  // No link in the head: fails before the fields are listed.
  std::vector<uint64_t> positions{1};
  // The list starts with a stray 1 to show that a failing call empties it too.
  EXPECT_FALSE(note->GetAllPosition(positions));
  EXPECT_TRUE(positions.empty());

  note->ModifyModelNote()->m_node.link[2] = 200;
  ASSERT_TRUE(note->GetAllPosition(positions));
  // The order is links, then fields 16 and 17, then the positions from key 9. The 700 under key 10
  // is passed over without an error because no function is registered for it.
  EXPECT_EQ(positions, (std::vector<uint64_t>{200, 300, 400, 500, 600}));

  // A map that lacks field 16's position fails; a full one rewrites all.
  EXPECT_FALSE(note->ReplaceAllPosition({{200, 201}, {400, 401}, {500, 501}, {600, 601}}));
  // The failed call had already turned link 200 into 201 before it stopped at 300, so this map
  // starts from 201 while the other positions still have their old values. A failed replacement is
  // not rolled back.
  const std::map<uint64_t, uint64_t> full{{201, 202}, {300, 301}, {400, 401}, {500, 501}, {600, 601}};
  ASSERT_TRUE(note->ReplaceAllPosition(full));
  ASSERT_TRUE(note->GetAllPosition(positions));
  EXPECT_EQ(positions, (std::vector<uint64_t>{202, 301, 401, 501, 601}));

  // Without an open model for the key the host functions cannot be found.
  UlvGetDefaultOutOfCoreContext().models.erase(key);
  EXPECT_FALSE(note->GetAllPosition(positions));
  test::CloseModelFile(owner);
}

}  // namespace
}  // namespace ulv

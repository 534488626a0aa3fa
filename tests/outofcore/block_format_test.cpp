// The on-file pieces every block shares: the block head in both forms, the
// record head, the record walk and the attribute data, as byte tables and as
// damaged images.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/corruption.h"
#include "outofcore/additional_data.h"
#include "outofcore/memory_block.h"

namespace ulv {
namespace {

// These three copy bytes because many offsets in the tables are unaligned or fall in the middle of
// a record. Nothing is checked: the caller makes sure the value fits in the vector. Values go in
// with the machine's byte order, which the tables take to be low byte first.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void PutU64(std::vector<uint8_t>& b, size_t at, uint64_t v) { std::memcpy(b.data() + at, &v, 8); }
void PutF32(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }

// Both parts of a block head together, since the read and write functions take them as two
// separate objects.
struct Head {
  UlvMemoryBlockBase base;
  UlvMemoryBlockBinaryTreeNode node;
};

Head SampleHead() {
  Head h;
  // In order: block type, record count, object version and header size. The header size of 80 is
  // larger than the 68 bytes of fields, so the tests can tell the two apart.
  h.base = {7, 2, 1, 80};
  h.node.link[0] = 0x1122334455667788ull;
  h.node.link[1] = 264;
  // The top bit is set to show that links keep all 64 bits.
  h.node.link[2] = 0x8000000000000005ull;
  const float box[6] = {-1, -2, -3, 4, 5, 6};
  std::memcpy(h.node.box.v, box, sizeof box);
  h.node.splitAxis = 2;
  return h;
}

// The expected bytes of SampleHead in the current form: (offset, value).
std::vector<uint8_t> SampleHeadBytes(size_t size) {
  // The fields end at 68, so size must be at least that; anything after them stays zero.
  std::vector<uint8_t> b(size, 0);
  PutU32(b, 0, 7);
  PutU32(b, 4, 2);
  PutU32(b, 8, 1);
  PutU32(b, 12, 80);
  PutU64(b, 16, 0x1122334455667788ull);
  PutU64(b, 24, 264);
  PutU64(b, 32, 0x8000000000000005ull);
  const float box[6] = {-1, -2, -3, 4, 5, 6};
  // The six floats fill offsets 40 to 63, the minimum corner first, and the split axis follows at
  // 64.
  for (int i = 0; i < 6; ++i) PutF32(b, 40 + 4 * i, box[i]);
  PutU32(b, 64, 2);
  return b;
}

TEST(BlockHeadTest, CurrentFormByteTable) {
  const Head h = SampleHead();
  std::vector<uint8_t> image(80, 0);
  UlvByteWriter writer(image);
  ASSERT_TRUE(UlvWriteBlockHead(writer, h.base, h.node));
  // The writer stops after the fields, at 68, and leaves the 12 bytes up to the header size
  // untouched.
  EXPECT_EQ(writer.GetPosition(), 68u);
  EXPECT_EQ(image, SampleHeadBytes(80));

  Head read;
  UlvByteReader reader(image);
  // 7 is the expected block type and 72 the least header size accepted. The reader also ends at
  // 68, so going on to the records is a separate step that uses the header size.
  ASSERT_TRUE(UlvReadBlockHead(reader, false, 7, 72, &read.base, &read.node));
  EXPECT_EQ(reader.GetPosition(), 68u);
  EXPECT_EQ(read.base.recordNum, 2u);
  EXPECT_EQ(read.base.objectVersion, 1u);
  EXPECT_EQ(read.base.headerSize, 80u);
  EXPECT_EQ(read.node.link[0], h.node.link[0]);
  EXPECT_EQ(read.node.link[2], h.node.link[2]);
  EXPECT_EQ(std::memcmp(read.node.box.v, h.node.box.v, 24), 0);
  EXPECT_EQ(read.node.splitAxis, 2u);
}

// The 64-byte form: no object version, every later field four bytes lower.
TEST(BlockHeadTest, Version19FormReadsWithObjectVersionZero) {
  // Six bytes longer than the head, so the final position of 64 shows where reading stops rather
  // than where the image ends.
  std::vector<uint8_t> image(70, 0);
  PutU32(image, 0, 7);
  PutU32(image, 4, 3);
  PutU32(image, 8, 64);
  PutU64(image, 12, 11);
  PutU64(image, 20, 22);
  PutU64(image, 28, 33);
  // The box starts at 36 here, so its last float is at 36 + 20 = 56 and the split axis at 60.
  PutF32(image, 36, -1.5f);
  PutF32(image, 56, 9.5f);
  PutU32(image, 60, 1);
  Head read;
  UlvByteReader reader(image);
  ASSERT_TRUE(UlvReadBlockHead(reader, true, 7, 72, &read.base, &read.node));
  EXPECT_EQ(reader.GetPosition(), 64u);
  EXPECT_EQ(read.base.objectVersion, 0u);
  EXPECT_EQ(read.base.recordNum, 3u);
  EXPECT_EQ(read.base.headerSize, 64u);  // below the current least size: not tested in this form
  EXPECT_EQ(read.node.link[0], 11u);
  EXPECT_EQ(read.node.link[1], 22u);
  EXPECT_EQ(read.node.link[2], 33u);
  EXPECT_EQ(read.node.box.v[0], -1.5f);
  EXPECT_EQ(read.node.box.v[5], 9.5f);
  EXPECT_EQ(read.node.splitAxis, 1u);
}

// One changed word in a good head, the image size to cut to afterwards and the reason expected in
// the report.
struct HeadDamage {
  const char* name;
  size_t size;
  size_t offset;  // where the patch goes
  uint32_t value;
  const char* reason;
};

TEST(BlockHeadTest, DamagedHeadsFailWithTheirReason) {
  // The values sit right at the limits: 67 bytes for a head of 68, header size 71 where 72 is the
  // least, 81 in an image of 80, and axis 3 where 2 is the highest.
  const HeadDamage cases[] = {
      {"short", 67, 0, 7, "image shorter than the head"},
      {"wrong type", 80, 0, 8, "block type not of this class"},
      {"header below least", 80, 12, 71, "header size below the least size"},
      {"header beyond image", 80, 12, 81, "header size beyond the image"},
      {"split axis 3", 80, 64, 3, "split axis above 2"},
  };
  for (const HeadDamage& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = SampleHeadBytes(80);
    // The patch goes in while the image still has its full 80 bytes, and the cut comes after. In
    // the short case the patch writes the type already there, so just the length is wrong.
    PutU32(image, c.offset, c.value);
    image.resize(c.size);
    Head read;
    UlvByteReader reader(image);
    // Clears earlier reports so that the reason checked below comes from this read.
    UlvResetCorruptionReports();
    EXPECT_FALSE(UlvReadBlockHead(reader, false, 7, 72, &read.base, &read.node));
    EXPECT_EQ(UlvGetLastCorruption(), std::string("block head: ") + c.reason);
  }
}

// An image of: header 72, records at 72 (kind 10001, 20 bytes), a free record
// of 16 bytes at 92, kind 10002 (12 bytes) at 108; 120 bytes in all.
std::vector<uint8_t> RecordImage() {
  std::vector<uint8_t> b(120, 0);
  // A record begins with its own offset, then its kind and its size, and the size includes these
  // 12 bytes.
  auto head = [&](uint32_t at, uint32_t kind, uint32_t size) {
    PutU32(b, at, at);
    PutU32(b, at + 4, kind);
    PutU32(b, at + 8, size);
  };
  head(72, 10001, 20);
  // The eight bytes after the first record's head, from 84 to 92, which fill that record to its
  // end.
  PutU64(b, 84, 0xABCDull);
  head(92, 10000, 16);
  head(108, 10002, 12);
  return b;
}

// The count of 2 covers the two real records; the free one between them is passed to the last
// callback and does not use up the count.
TEST(RecordWalkTest, ReadsCountedRecordsAndKeepsFreeOnes) {
  const std::vector<uint8_t> bytes = RecordImage();
  std::vector<uint32_t> kinds;
  uint64_t payload = 0;
  UlvByteReader image(bytes);
  ASSERT_TRUE(UlvReadRecords(
      image, 72, 2, [](uint32_t kind) { return kind == 10001 || kind == 10002; },
      [&](const UlvDataObjectBase& head, UlvByteReader& record) {
        kinds.push_back(head.kind);
        if (head.kind == 10001) {
          EXPECT_TRUE(record.Read(&payload));
        }
        // The image goes on after the first record, so this read would succeed if the reader were
        // not limited to the record's own bytes.
        uint64_t more = 0;
        EXPECT_FALSE(record.Read(&more));  // bounded to the record
        return true;
      },
      [&](const UlvDataObjectBase& head) { kinds.push_back(head.kind); }));
  // The two callbacks share this list, which proves that the free record is reported in its place
  // between the others.
  EXPECT_EQ(kinds, (std::vector<uint32_t>{10001, 10000, 10002}));
  EXPECT_EQ(payload, 0xABCDull);

  std::vector<uint8_t> out(12, 0xFF);
  UlvByteWriter writer(out);
  ASSERT_TRUE((UlvDataObjectBase{0, 10000, 12}.Store(writer)));
  // 10000 is 0x2710, so its low byte 0x10 comes first.
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0, 0x10, 0x27, 0, 0, 12, 0, 0, 0}));
}

// An offset of 0 means that no word is changed and that the header size or the count passed in is
// what is wrong.
struct RecordDamage {
  const char* name;
  size_t offset;
  uint32_t value;
  uint32_t headerSize;
  uint32_t count;
  const char* reason;
};

TEST(RecordWalkTest, DamagedRecordsFailWithTheirReason) {
  // Size 49 at 72 and size 29 at 92 both end at 121, one byte past the image. The 48 bytes after
  // the header hold at most four heads of 12, so a count of 5 is refused before the walk, while 3
  // passes that test and fails once the walk reaches the end at 120.
  const RecordDamage cases[] = {
      {"offset differs", 72, 70, 72, 2, "record head: record offset differs from its position"},
      {"size below 12", 80, 11, 72, 2, "record head: record size below 12"},
      {"size beyond image", 80, 49, 72, 2, "record head: record beyond the image"},
      {"free record beyond image", 100, 29, 72, 2, "record head: record beyond the image"},
      {"unknown kind", 112, 10005, 72, 2, "block records: record kind not of this block"},
      {"count above what fits", 0, 0, 72, 5, "block records: record count above the records the image can hold"},
      {"more records than present", 0, 0, 72, 3, "record head: record head beyond the image"},
      {"header beyond image", 0, 0, 121, 0, "block records: header size beyond the image"},
  };
  for (const RecordDamage& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = RecordImage();
    if (c.offset != 0) PutU32(bytes, c.offset, c.value);
    UlvByteReader image(bytes);
    UlvResetCorruptionReports();
    // The callbacks accept whatever they are given, so a failure has to come from the walk itself.
    EXPECT_FALSE(UlvReadRecords(
        image, c.headerSize, c.count, [](uint32_t kind) { return kind == 10001 || kind == 10002; },
        [](const UlvDataObjectBase&, UlvByteReader&) { return true; }, [](const UlvDataObjectBase&) {}));
    EXPECT_EQ(UlvGetLastCorruption(), c.reason);
  }
}

TEST(AdditionalDataTest, StoredFormByteTable) {
  UlvAdditionalData data;
  EXPECT_EQ(data.GetSizeToStore(), 14u);
  // Filled with 0xEE so that zeros in the result are known to have been written, not left over.
  std::vector<uint8_t> image(30, 0xEE);
  {
    UlvByteWriter writer(image);
    ASSERT_TRUE(data.Store(writer));
    EXPECT_EQ(writer.GetPosition(), 14u);
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 14), std::vector<uint8_t>(14, 0));
  }
  std::vector<uint8_t> twenty(20);
  for (size_t i = 0; i < twenty.size(); ++i) twenty[i] = static_cast<uint8_t>(i + 1);
  ASSERT_TRUE(data.SetData(9, twenty));
  EXPECT_EQ(data.GetSizeToStore(), 26u);
  UlvByteWriter writer(image);
  ASSERT_TRUE(data.Store(writer));
  EXPECT_EQ(writer.GetPosition(), 26u);
  // One entry: the count in a byte, the key in a byte, then the length 20 in four bytes.
  std::vector<uint8_t> expected = {1, 9, 20, 0, 0, 0};
  expected.insert(expected.end(), twenty.begin(), twenty.end());
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 26), expected);

  UlvAdditionalData back;
  UlvByteReader reader(image.data(), 26);
  ASSERT_TRUE(back.Load(reader));
  EXPECT_EQ(reader.GetPosition(), 26u);
  std::vector<uint8_t> got;
  back.GetData(9, got);
  EXPECT_EQ(got, twenty);
  // An unknown key empties the vector, which still held the twenty bytes from the call before.
  back.GetData(8, got);
  EXPECT_TRUE(got.empty());

  // A short list still takes 14 bytes.
  UlvAdditionalData small;
  // The entry needs 1 + 1 + 4 + 1 = 7 bytes and the other seven are written as zeros.
  ASSERT_TRUE(small.SetData(3, {0x42}));
  std::vector<uint8_t> smallImage(14, 0xEE);
  UlvByteWriter smallWriter(smallImage);
  ASSERT_TRUE(small.Store(smallWriter));
  EXPECT_EQ(smallImage, (std::vector<uint8_t>{1, 3, 1, 0, 0, 0, 0x42, 0, 0, 0, 0, 0, 0, 0}));
  UlvByteReader smallReader(smallImage);
  // Loading replaces what the object held: key 9 from the earlier load is gone and one entry
  // remains.
  ASSERT_TRUE(back.Load(smallReader));
  EXPECT_EQ(smallReader.GetPosition(), 14u);
  EXPECT_EQ(back.GetEntries().size(), 1u);
}

TEST(AdditionalDataTest, SetDataReplacesRemovesAndRefusesThe256thKey) {
  UlvAdditionalData data;
  EXPECT_TRUE(data.SetData(1, {}));  // a new key with no bytes: nothing
  EXPECT_TRUE(data.IsEmpty());
  EXPECT_TRUE(data.SetData(1, {1}));
  EXPECT_TRUE(data.SetData(2, {2, 2}));
  // New bytes for a known key stay in the entry's old place, so the order of the entries does not
  // change.
  EXPECT_TRUE(data.SetData(1, {9, 9, 9}));
  ASSERT_EQ(data.GetEntries().size(), 2u);
  EXPECT_EQ(data.GetEntries()[0].bytes, (std::vector<uint8_t>{9, 9, 9}));
  // Setting no bytes for an existing key removes its entry.
  EXPECT_TRUE(data.SetData(1, {}));
  ASSERT_EQ(data.GetEntries().size(), 1u);
  EXPECT_EQ(data.GetEntries()[0].key, 2);

  UlvAdditionalData full;
  // 255 is the highest number the one-byte entry count can hold. Keys 0 to 254 use it up, so key
  // 255 is refused though it is a valid key value.
  for (int key = 0; key < 255; ++key) ASSERT_TRUE(full.SetData(static_cast<uint8_t>(key), {1}));
  EXPECT_FALSE(full.SetData(255, {1}));
  EXPECT_EQ(full.GetEntries().size(), 255u);
  EXPECT_TRUE(full.SetData(254, {2}));  // existing keys still change
}

struct AttributeDamage {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* reason;
};

TEST(AdditionalDataTest, DamagedAttributeDataFails) {
  // In the second case a length of 10 meets the 8 bytes left after the entry's head. In the last,
  // two entries of six bytes end at offset 13, which leaves one byte for the head of the third.
  const AttributeDamage cases[] = {
      {"shorter than 14", std::vector<uint8_t>(13, 0), "attribute data: shorter than 14 bytes"},
      {"length beyond image", {1, 5, 10, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, "attribute data: entry bytes beyond the image"},
      {"huge length", {1, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0},
       "attribute data: entry bytes beyond the image"},
      {"count above entries", {3, 1, 1, 0, 0, 0, 7, 2, 1, 0, 0, 0, 8, 0}, "attribute data: entry head beyond the image"},
  };
  for (const AttributeDamage& c : cases) {
    SCOPED_TRACE(c.name);
    UlvAdditionalData data;
    // Starts with an entry so that the checks below show a failed load leaves the object empty
    // instead of keeping its old data.
    ASSERT_TRUE(data.SetData(1, {1}));
    UlvByteReader reader(c.bytes);
    UlvResetCorruptionReports();
    EXPECT_FALSE(data.Load(reader));
    // After a failure the reader stands where it began, even when some entries had been read.
    EXPECT_EQ(reader.GetPosition(), 0u);
    EXPECT_TRUE(data.IsEmpty());
    EXPECT_EQ(UlvGetLastCorruption(), c.reason);
  }
}

}  // namespace
}  // namespace ulv

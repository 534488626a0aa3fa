/*
 * Builds blocks of B-rep records in memory and their expected byte images by hand, then checks
 * that encoding, decoding, size calculation and geometry validation agree with those bytes.
 * PushRecord and TwoRecordBlock make the object side, RecordImage and TwoRecordImage the byte
 * side, and the block tests compare the two or damage one of them. The later fixture tests put the
 * same blocks and images through a model file, where a block is modified, inactivated to store it,
 * and found again at its raw position. Offsets throughout rest on one layout: a 72-byte block
 * header, then records of 28 fixed bytes, the geometry and the attributes.
 */
#include "outofcore/brep_data.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/timer.h"
#include "outofcore/host_callbacks.h"
#include "tests/outofcore/image_bytes.h"
#include "tests/outofcore/model_container.h"

namespace ulv {
namespace {

using test::Decode;
using test::Encode;
using test::ImageBytes;
using test::Patch;

// The NURBS curve of the examples: width code 3 with order 2 and count 3
// (0x43), every coordinate varying, five knot values and three points of
// three doubles: 1 + 1 + 1 + 40 + 72 = 115 bytes.
std::vector<uint8_t> CurveGeometry() {
  ImageBytes b;
  // 0x03 is the flags byte, whose low two bits are the width code, 0x43 packs order and count into
  // one byte, and 7 is the mask that lets x, y and z vary.
  b.U8(0x03).U8(0x43).U8(7);
  // A curve stores order + count knots, here 2 + 3 = 5. Changing the number of values here without
  // changing 0x43 makes the geometry invalid, because the length must match exactly.
  for (double k : {0.0, 0.0, 0.5, 1.0, 1.0}) b.F64(k);
  for (int i = 0; i < 9; ++i) b.F64(i);
  return b.bytes;
}

// Analytic geometry: the marker, the kind, a point and a direction, and the
// value when given.
std::vector<uint8_t> AnalyticGeometry(uint8_t kind, const double (&direction)[3], const double* value = nullptr) {
  // The result is 2 + 24 + 24 = 50 bytes, or 58 with the value. Several offsets and sizes below
  // are written out with these two numbers.
  ImageBytes b;
  b.U8(64).U8(kind).F64(1).F64(2).F64(3);
  for (double d : direction) b.F64(d);
  if (value != nullptr) b.F64(*value);
  return b.bytes;
}

// Appends a record and keeps the block's record count in step. Offset and size in the head stay
// unset here, since encoding works them out.
UlvBrep& PushRecord(UlvMemoryBlockBrep& block, uint32_t kind, std::vector<uint8_t> geometry, uint64_t id) {
  UlvBrep& r = *block.PushBackBrep();
  // PushBackBrep may hand back an element built earlier with its old contents, so the record is
  // reset before it is filled.
  r = UlvBrep();
  r.head.kind = kind;
  r.id = id;
  r.geometry = std::move(geometry);
  // PushBackBrep does not raise the count. Without this line GetSizeToStore returns -580, as the
  // count must equal the number of records that are not free.
  ++block.m_base.recordNum;
  return r;
}

// A block of one curve (id 0x1122334455667788, attribute key 4 with two
// bytes) and one analytic cylinder-like record of kind 2 (id 9): what the
// golden image below holds.
UlvMemoryBlockBrep TwoRecordBlock() {
  UlvMemoryBlockBrep block;
  block.m_iBlockWord = 0xABCD0123u;
  block.m_node.link[0] = 500;
  block.m_node.box = UlvMMBox(std::vector<float>{-1, -2, -3, 1, 2, 3}.data());
  block.m_node.splitAxis = 1;
  UlvBrep& curve = PushRecord(block, 10004, CurveGeometry(), 0x1122334455667788ull);
  // One entry takes 1 + 1 + 4 + 2 = 8 bytes, which is below the 14 bytes an attribute section has
  // at least, so the image carries 6 zero bytes after it.
  EXPECT_TRUE(curve.attributes.SetData(4, {0xAA, 0xBB}));
  const double value = 0.25;
  PushRecord(block, 10005, AnalyticGeometry(2, {0, 0, 1}, &value), 9);
  return block;
}

// The record image: head, id, reserved word, length, geometry, attributes.
ImageBytes& RecordImage(ImageBytes& b, uint32_t offset, uint32_t kind, uint64_t id, const std::vector<uint8_t>& geometry,
                        uint32_t attributeBytes, uint32_t reserved = 0) {
  // The fixed part is 12 bytes of head, 8 of id, 4 reserved and 4 of geometry length, 28 in all.
  // The curve record therefore has size 28 + 115 + 14 = 157. The attribute bytes are counted here
  // but not written: the caller must append exactly attributeBytes of them.
  b.U32(offset).U32(kind).U32(static_cast<uint32_t>(28 + geometry.size() + attributeBytes));
  b.U64(id).U32(reserved).U32(static_cast<uint32_t>(geometry.size()));
  for (uint8_t g : geometry) b.U8(g);
  return b;
}

// The expected bytes are put together without the encoder, so a mistake in the encoder cannot
// appear on both sides of a comparison. The whole image is 72 + 157 + 100 = 329 bytes.
std::vector<uint8_t> TwoRecordImage() {
  const double value = 0.25;
  ImageBytes b;
  // The head takes 68 bytes and the block word the next 4, which gives the header size of 72. In
  // the head the type is at 0, the record count at 4, the header size at 12, the links from 16,
  // the box from 40 and the split axis at 64.
  b.Head(5, 2, 72, {500, 0, 0}, {-1, -2, -3, 1, 2, 3}, 1).U32(0xABCD0123u);
  RecordImage(b, 72, 10004, 0x1122334455667788ull, CurveGeometry(), 14);
  b.U8(1).U8(4).U32(2).U8(0xAA).U8(0xBB).Zero(6);  // one entry, padded to 14 bytes
  // The second record starts at 72 + 157 = 229, and its size is 28 + 58 + 14 = 100.
  RecordImage(b, 72 + 28 + 115 + 14, 10005, 9, AnalyticGeometry(2, {0, 0, 1}, &value), 14);
  return b.NoAttributes().bytes;
}

TEST(UlvMemoryBlockBrepTest, EmptyBlockAndOneRecordOfEachKindAreGolden) {
  UlvMemoryBlockBrep empty;
  EXPECT_EQ(empty.GetSizeToStore(), 72);
  ImageBytes expected;
  EXPECT_EQ(Encode(empty), expected.Head(5, 0, 72).U32(0).bytes);
  const UlvBrep r;
  EXPECT_EQ(r.head.kind, 0u);
  EXPECT_EQ(r.id, 0u);
  EXPECT_TRUE(r.geometry.empty() && r.attributes.IsEmpty());

  UlvMemoryBlockBrep block = TwoRecordBlock();
  const std::vector<uint8_t> image = Encode(block);
  EXPECT_EQ(image, TwoRecordImage());
  // TwoRecordBlock sets no offsets or sizes, so the values checked here were written into the
  // records while the block was encoded.
  EXPECT_EQ(block.GetBrepAt(0)->head.offset, 72u);
  EXPECT_EQ(block.GetBrepAt(0)->head.size, 28u + 115 + 14);
  EXPECT_EQ(block.GetBrepAt(1)->head.size, 28u + 58 + 14);

  UlvMemoryBlockBrep back;
  ASSERT_TRUE(Decode(image, &back));
  EXPECT_EQ(back.m_iBlockWord, 0xABCD0123u);
  EXPECT_EQ(back.m_node.link[0], 500u);
  EXPECT_EQ(back.m_node.splitAxis, 1u);
  ASSERT_EQ(back.GetBrepSize(), 2u);
  EXPECT_EQ(back.GetBrepAt(0)->id, 0x1122334455667788ull);
  EXPECT_EQ(back.GetBrepAt(0)->geometry, CurveGeometry());
  std::vector<uint8_t> bytes;
  back.GetBrepAt(0)->attributes.GetData(4, bytes);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xAA, 0xBB}));
  EXPECT_TRUE(back.GetBrepAt(0)->IsValidBrep());
  EXPECT_EQ(back.GetBrepBack()->id, 9u);
  EXPECT_TRUE(back.GetBrepBack()->IsValidBrep());
  // Encoding the decoded block again gives the same bytes, so loading loses no stored field,
  // including those not compared one by one above.
  EXPECT_EQ(Encode(back), image);

  // Copies and moves carry every record.
  UlvMemoryBlockBrep copy = back;
  // The copy is taken before this move, and back is not read afterwards, since its contents are
  // unspecified once moved from.
  UlvMemoryBlockBrep moved = std::move(back);
  EXPECT_EQ(Encode(copy), image);
  EXPECT_EQ(Encode(moved), image);
}

// A free record of any size between two records loads as an element of
// kind 10000 and is written back as a bare 12-byte head; the record after it
// moves up. The reserved word is read whatever it holds.
TEST(UlvMemoryBlockBrepTest, FreeRecordIsKeptAndShrinksWhenWrittenBack) {
  const std::vector<uint8_t> analytic = AnalyticGeometry(1, {1, 0, 0});
  ImageBytes b;
  // The count is 2 although three records follow, because a free record is not counted. After
  // loading, GetBrepSize is 3, as the free record does become an element.
  b.Head(5, 2, 72).U32(0);
  RecordImage(b, 72, 10005, 1, analytic, 14).NoAttributes();
  // The first record has 28 + 50 + 14 = 92 bytes, so the free one starts at 164. With its 40
  // bytes, a 12-byte head and 28 zeros, it puts the next record at 204.
  const uint32_t free = 72 + 28 + 50 + 14;
  b.U32(free).U32(10000).U32(40).Zero(28);
  RecordImage(b, free + 40, 10005, 2, analytic, 14, 0x5555).NoAttributes();

  UlvMemoryBlockBrep block;
  ASSERT_TRUE(Decode(b.bytes, &block));
  ASSERT_EQ(block.GetBrepSize(), 3u);
  EXPECT_EQ(block.GetBrepAt(1)->head.kind, 10000u);
  EXPECT_EQ(block.GetBrepAt(1)->head.size, 40u);
  EXPECT_TRUE(block.GetBrepAt(1)->geometry.empty());
  EXPECT_EQ(block.GetBrepAt(2)->reserved, 0x5555u);

  // Stored with its reserved word cleared, the free record takes 12 bytes.
  EXPECT_EQ(block.GetSizeToStore(), -90);
  // Loading accepts 0x5555 here, but storing demands a zero, so the word must be cleared before
  // the block can be encoded.
  block.GetBrepAt(2)->reserved = 0;
  const std::vector<uint8_t> image = Encode(block);
  ImageBytes expected;
  expected.Head(5, 2, 72).U32(0);
  RecordImage(expected, 72, 10005, 1, analytic, 14).NoAttributes();
  // Only the head remains, with size 12, so the record behind moves from 204 to 164 + 12 = 176.
  expected.U32(free).U32(10000).U32(12);
  RecordImage(expected, free + 12, 10005, 2, analytic, 14).NoAttributes();
  EXPECT_EQ(image, expected.bytes);
}

// Each case breaks one rule in an otherwise valid block, so the negative code shows which check
// refused it. A negative size also means that Encode returns no bytes.
TEST(UlvMemoryBlockBrepTest, SizeCodesInCheckOrder) {
  struct Case {
    const char* name;
    void (*damage)(UlvMemoryBlockBrep&);
    int32_t code;
  } const cases[] = {
      {"type", [](UlvMemoryBlockBrep& b) { b.m_base.blockType = 6; }, -10},
      {"inverted box", [](UlvMemoryBlockBrep& b) { b.m_node.box.v[2] = 4.0f; }, -40},
      {"split axis", [](UlvMemoryBlockBrep& b) { b.m_node.splitAxis = 3; }, -50},
      {"reserved word", [](UlvMemoryBlockBrep& b) { b.GetBrepAt(1)->reserved = 1; }, -90},
      {"empty geometry", [](UlvMemoryBlockBrep& b) { b.GetBrepAt(0)->geometry.clear(); }, -100},
      {"record count above", [](UlvMemoryBlockBrep& b) { b.m_base.recordNum = 3; }, -580},
      {"record count below", [](UlvMemoryBlockBrep& b) { b.m_base.recordNum = 1; }, -580},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The block is built anew for each case, so that one case's damage cannot decide the code of
    // the next.
    UlvMemoryBlockBrep block = TwoRecordBlock();
    c.damage(block);
    EXPECT_EQ(block.GetSizeToStore(), c.code);
    EXPECT_TRUE(Encode(block).empty());
  }

  // A record of another kind is laid out, and refused by the writer.
  UlvMemoryBlockBrep block = TwoRecordBlock();
  // The size calculation does not look at this kind and returns a positive number, so a positive
  // GetSizeToStore alone does not promise that the block can be written.
  block.GetBrepAt(1)->head.kind = 10006;
  EXPECT_GT(block.GetSizeToStore(), 0);
  EXPECT_TRUE(Encode(block).empty());

  // Records start at the header size the record holds; a record read at
  // version 19 is never written back.
  block = TwoRecordBlock();
  // The header grows by 8 bytes, so the first record moves from 72 to 80 and the image gets 8
  // bytes longer. The decoder follows the stored header size too, or the geometry below would not
  // match.
  block.m_base.headerSize = 80;
  const std::vector<uint8_t> image = Encode(block);
  ASSERT_EQ(image.size(), TwoRecordImage().size() + 8);
  EXPECT_EQ(block.GetBrepAt(0)->head.offset, 80u);
  UlvMemoryBlockBrep back;
  ASSERT_TRUE(Decode(image, &back));
  EXPECT_EQ(back.GetBrepAt(1)->geometry, block.GetBrepAt(1)->geometry);
  // Object version 0 is what loading a version-19 image leaves in the block, as the version-19
  // test shows.
  block.m_base.objectVersion = 0;
  EXPECT_TRUE(Encode(block).empty());
}

TEST(UlvMemoryBlockBrepTest, DamagedImagesFailTheLoad) {
  // The second record's offset, 229. Within a record the kind is at +4, the size at +8 and the
  // geometry length at +24. The sizes used below miss by one: 158 for a record of 157 bytes, 99
  // for one of 100, and a geometry length of 59 where 58 is right. 0x40800000 is 4.0f, above the
  // box's max z of 3.
  const size_t second = 72 + 28 + 115 + 14;
  test::ExpectDamageFails<UlvMemoryBlockBrep>(
      TwoRecordImage(), false,
      {
          {"type", 0, 6},
          {"header size below 72", 12, 71},
          {"box min z above max z", 48, 0x40800000},
          {"split axis", 64, 3},
          {"record count past the image", 4, 0xFFFFFFFF},
          {"record count above the records", 4, 3},
          {"record offset", second, second + 1},
          {"record kind 10003", second + 4, 10003},
          {"record size below 12", second + 8, 11},
          {"record size beyond its fields", 72 + 8, 28 + 115 + 14 + 1},
          {"record size short of its fields", second + 8, 28 + 58 + 13},
          {"geometry length 0", 72 + 24, 0},
          {"geometry length past the record", second + 24, 59},
          {"attribute length past the record", 72 + 28 + 115 + 2, 200},
      });
}

TEST(UlvMemoryBlockBrepTest, Version19FormLoadsAndIsNotStored) {
  const std::vector<uint8_t> analytic = AnalyticGeometry(4, {0, 1, 0});
  ImageBytes b;
  // The version-19 header is 4 bytes shorter, 68 with the block word, so the first record starts
  // at 68. Decode needs its third argument set to read this form.
  b.HeadVer19(5, 1, 68, {0, 0, 7}).U32(0x77);
  RecordImage(b, 68, 10005, 3, analytic, 14).NoAttributes();
  UlvMemoryBlockBrep block;
  ASSERT_TRUE(Decode(b.bytes, &block, true));
  EXPECT_EQ(block.m_base.objectVersion, 0u);
  EXPECT_EQ(block.m_iBlockWord, 0x77u);
  EXPECT_EQ(block.m_node.link[2], 7u);
  ASSERT_EQ(block.GetBrepSize(), 1u);
  EXPECT_EQ(block.GetBrepAt(0)->geometry, analytic);
  EXPECT_TRUE(Encode(block).empty());
}

// The list tracks two numbers: the elements in use and the elements built. Clearing and popping
// lower the first and leave built elements with their contents, so code that pushes must reset
// what it gets.
TEST(UlvMemoryBlockBrepTest, RecordListKeepsBuiltElements) {
  UlvMemoryBlockBrep block;
  EXPECT_EQ(block.GetBrepBack(), nullptr);
  // as_const selects the const overload, which must return null for an empty list as well.
  EXPECT_EQ(std::as_const(block).GetBrepBack(), nullptr);
  for (uint64_t id : {10u, 11u, 12u}) block.PushBackBrep()->id = id;
  EXPECT_EQ(block.GetBrepBack()->id, 12u);
  EXPECT_EQ(block.GetBrepAt(3), nullptr);

  block.ClearBrep();
  EXPECT_EQ(block.GetBrepSize(), 0u);
  EXPECT_EQ(block.GetBrepBack(), nullptr);
  EXPECT_EQ(block.PushBackBrep()->id, 10u);  // reused as it is

  // Popping to a count beyond the built elements builds them.
  block.PopBackBrepTo(5);
  // The count goes from 1 to 5. Elements 1 and 2 come back with their old ids 11 and 12, while 3
  // and 4 are built now and have id 0.
  EXPECT_EQ(block.GetBrepSize(), 5u);
  EXPECT_EQ(block.GetBuiltBrepSize(), 5u);
  EXPECT_EQ(block.GetBrepAt(2)->id, 12u);
  EXPECT_EQ(block.GetBrepBack()->id, 0u);
  block.PopBackBrepTo(1);
  EXPECT_EQ(block.GetBrepBack()->id, 10u);
  block.ReserveBrep(8);
  EXPECT_EQ(block.GetBuiltBrepSize(), 8u);
  // Reserving fewer elements than are built changes nothing, and reserving at all leaves the count
  // in use alone.
  block.ReserveBrep(2);
  EXPECT_EQ(block.GetBuiltBrepSize(), 8u);
  EXPECT_EQ(block.GetBrepSize(), 1u);
}

// A NURBS geometry built from its parts: flags, the order and count bytes,
// the mask, then doubles (knots and coordinates) and any bytes after.
std::vector<uint8_t> Curve(uint8_t flags, const std::vector<uint8_t>& orderAndCount, uint8_t mask, size_t doubles,
                           const std::vector<uint8_t>& after = {}) {
  // The doubles are all zero, so cases made with this helper turn on flags, header bytes and total
  // length, and not on knot or coordinate values.
  ImageBytes b;
  b.U8(flags);
  for (uint8_t v : orderAndCount) b.U8(v);
  b.U8(mask).Zero(8 * doubles);
  for (uint8_t v : after) b.U8(v);
  return b.bytes;
}

// The quantised header with k, its origin and scale, then bytes of
// quantised coordinates.
std::vector<uint8_t> Quantised(uint8_t k, size_t coordinateBytes) {
  // The header is 1 byte of k and 32 bytes for four doubles, the origin's three and the scale.
  // Each coordinate then takes k bytes: three points have nine coordinates, which is 18 bytes for
  // k = 2 and 63 for k = 7.
  std::vector<uint8_t> q(1 + 32 + coordinateBytes, 0);
  q[0] = k;
  return q;
}

// Valid geometry must be used up to its last byte, so many cases differ from a valid one just in
// length. The first curves hold 5 knots and 9 coordinates. With weights a point takes 4 doubles
// instead of 3, and a coordinate whose mask bit is clear is stored for the first point alone: mask
// 5 gives 3 + 2 * 2 = 7 doubles.
TEST(UlvBrepTest, IsValidBrepDecodesEveryForm) {
  const double one = 1.0, zero = 0.0, minus = -1.0, nan = std::nan("");
  std::vector<uint8_t> oneMore = CurveGeometry();
  oneMore.push_back(0);
  std::vector<uint8_t> oneLess = CurveGeometry();
  oneLess.pop_back();
  // The order and count bytes of width codes 0 to 2: order 2, count 3.
  const std::vector<uint8_t> w0 = {2, 3}, w1 = {2, 0, 3, 0}, w2 = {2, 0, 0, 0, 3, 0, 0, 0};
  // 2^32 - 1 points: with mask 0 and uniform knots they take 24 bytes; a
  // decoder that built arrays for them would need some 100 GiB.
  const std::vector<uint8_t> huge = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  // The huge curve has order 1, so its knot count is 1 + (2^32 - 1) = 2^32, which wraps to 0 in 32
  // bits. The case without its knots would then fit its 24 bytes and pass, so the lengths must be
  // worked out in 64 bits.
  struct Case {
    const char* name;
    uint32_t kind;
    std::vector<uint8_t> geometry;
    bool valid;
  } const cases[] = {
      {"the 115-byte curve", 10004, CurveGeometry(), true},
      {"one byte more", 10004, oneMore, false},
      {"one byte less", 10004, oneLess, false},
      {"width code 0", 10004, Curve(0, w0, 7, 5 + 9), true},
      {"width code 1", 10004, Curve(1, w1, 7, 5 + 9), true},
      {"width code 2", 10004, Curve(2, w2, 7, 5 + 9), true},
      {"width code 2 cut in its count", 10004, Curve(2, {2, 0, 0, 0, 3}, 7, 0), false},
      // Bits 3 and 4, order 2 and count 4: the knots 0, 0, 1/3, 2/3, 1, 1
      // follow from the header and none is stored.
      {"uniform interior knots", 10004, Curve(0x18, {2, 4}, 7, 12), true},
      {"uniform interior knots stored", 10004, Curve(0x18, {2, 4}, 7, 2 + 12), false},
      {"increments: c - p steps stored", 10004, Curve(0x08, {2, 4}, 7, 2 + 12), true},
      {"increments without the steps", 10004, Curve(0x08, {2, 4}, 7, 12), false},
      {"bit 4 alone changes nothing", 10004, Curve(0x10, {2, 4}, 7, 6 + 12), true},
      {"rational: a weight per point", 10004, Curve(0x04, w0, 7, 5 + 3 * 4), true},
      {"rational without weights", 10004, Curve(0x04, w0, 7, 5 + 9), false},
      {"rational wins over quantised", 10004, Curve(0x24, w0, 7, 5 + 3 * 4), true},
      {"quantised, k = 2", 10004, Curve(0x20, w0, 7, 5, Quantised(2, 9 * 2)), true},
      {"quantised, k = 7", 10004, Curve(0x20, w0, 7, 5, Quantised(7, 9 * 7)), true},
      {"quantised, k = 0", 10004, Curve(0x20, w0, 7, 5, Quantised(0, 0)), false},
      {"quantised, k = 8", 10004, Curve(0x20, w0, 7, 5, Quantised(8, 9 * 8)), false},
      {"quantised, header missing", 10004, Curve(0x20, w0, 7, 5), false},
      {"mask 0: only the first point's coordinates", 10004, Curve(0, w0, 0, 5 + 3), true},
      {"mask 5: two coordinates vary", 10004, Curve(0, w0, 5, 5 + 3 + 2 * 2), true},
      {"mask 8", 10004, Curve(0, w0, 8, 5 + 9), false},
      {"flag bit 6", 10004, Curve(0x40, w0, 7, 5 + 9), false},
      {"flag bit 7", 10004, Curve(0x80, w0, 7, 5 + 9), false},
      {"order 0", 10004, Curve(0, {0, 3}, 7, 3 + 9), false},
      {"count 0", 10004, Curve(0, {2, 0}, 7, 2), false},
      {"count below the order", 10004, Curve(0, {3, 2}, 7, 5 + 6), false},
      {"packed count 0", 10004, Curve(3, {0x40}, 7, 2), false},
      {"2^32 - 1 points in 34 bytes", 10004, Curve(0x1A, huge, 0, 3), true},
      {"2^32 - 1 points without their knots", 10004, Curve(0x02, huge, 0, 3), false},
      {"2^32 - 1 points without their coordinates", 10004, Curve(0x1A, huge, 7, 3), false},
      {"analytic kind 1", 10005, AnalyticGeometry(1, {0, 0, 1}), true},
      {"analytic kind 5", 10005, AnalyticGeometry(5, {0, 0, 1}), true},
      {"analytic kind 2 with a value", 10005, AnalyticGeometry(2, {0, 0, 1}, &one), true},
      {"analytic kind 3 with a value", 10005, AnalyticGeometry(3, {0, 0, 1}, &one), true},
      {"analytic kind 2 without a value", 10005, AnalyticGeometry(2, {0, 0, 1}), false},
      {"analytic kind 1 with a value", 10005, AnalyticGeometry(1, {0, 0, 1}, &one), false},
      {"analytic value 0", 10005, AnalyticGeometry(2, {0, 0, 1}, &zero), false},
      {"analytic value below 0", 10005, AnalyticGeometry(3, {0, 0, 1}, &minus), false},
      {"analytic value NaN", 10005, AnalyticGeometry(2, {0, 0, 1}, &nan), false},
      {"analytic kind 0", 10005, AnalyticGeometry(0, {0, 0, 1}), false},
      {"analytic kind 6", 10005, AnalyticGeometry(6, {0, 0, 1}), false},
      {"zero direction", 10005, AnalyticGeometry(1, {0, 0, 0}), false},
      {"direction of squared length 1e-24", 10005, AnalyticGeometry(1, {1e-12, 0, 0}), true},
      {"NaN direction", 10005, AnalyticGeometry(1, {nan, 0, 0}), false},
      {"analytic marker 63", 10005, [] { auto g = AnalyticGeometry(1, {0, 0, 1}); g[0] = 63; return g; }(), false},
      {"empty geometry", 10004, {}, false},
      {"a curve under the analytic kind", 10005, CurveGeometry(), false},
      {"a curve in a free record", 10000, CurveGeometry(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record gets a kind and a geometry and nothing else, so validity depends on these two and
    // not on the head's size, the id or the attributes.
    UlvBrep record;
    record.head.kind = c.kind;
    record.geometry = c.geometry;
    EXPECT_EQ(record.IsValidBrep(), c.valid);
    // Validation must leave the stored bytes as they were, for valid and invalid geometry alike.
    EXPECT_EQ(record.geometry, c.geometry);
  }
}

using UlvBrepDataTest = test::ModelFileTest;

// A new block stores the empty image; read back read-only and writable,
// with the class's shared record (each take counted) and with a record of
// the block's own (forbid mode).
TEST_F(UlvBrepDataTest, NewBlockIsStoredEmptyAndRoundTripsThroughContainers) {
  const std::string path = m_dir.File("brep.ulv");
  test::ModelOwner owner = test::OpenModelFile(path, eOutOfCoreFileNew);
  ASSERT_TRUE(owner->IsValidKey());
  // The returned position is 0 on failure. The new block is already in the file at this point, as
  // the stored image read below shows.
  const uint64_t position = UlvBrepData::AddNewInstanceToFile(owner->GetKey());
  ASSERT_NE(position, 0u);
  ImageBytes empty;
  EXPECT_EQ(test::StoredImage(owner, position), empty.Head(5, 0, 72).U32(0).bytes);

  UlvBrepData* block = test::BlockAt<UlvBrepData>(owner, position);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetBlockType(), 5u);
  EXPECT_EQ(block->GetTransParentDataStatus(), 0u);
  UlvMemoryBlockBrep* record = block->ModifyBrep();
  ASSERT_NE(record, nullptr);
  *record = TwoRecordBlock();
  // Inactivating stores the modified record, so the file holds the two records from here on.
  ASSERT_TRUE(block->Inactivate(false));
  // The position must be read after the store: the image grew from 72 to 329 bytes, and a block
  // that outgrows its place moves.
  const uint64_t stored = block->GetRawPosition();
  EXPECT_EQ(test::StoredImage(owner, stored), TwoRecordImage());
  test::CloseModelFile(owner);

  test::ForEachOpenMode(path, [&](const test::ModelOwner& model, bool forbid) {
    UlvBrepData* back = test::BlockAt<UlvBrepData>(model, stored);
    ASSERT_NE(back, nullptr);
    // The counter is static and keeps its value between modes, so the test compares it with a
    // reading taken just before GetBrep.
    const int32_t takes = UlvCountInterval::s_ai[0];
    const UlvMemoryBlockBrep* r = back->GetBrep();
    ASSERT_NE(r, nullptr);
    // In forbid mode the block has a record of its own. In the other modes blocks of this class
    // share one, so a pointer from GetBrep must not be used after another such block is activated.
    EXPECT_EQ(r == UlvBrepData::GetSharedRecord(), !forbid);
    EXPECT_EQ(UlvCountInterval::s_ai[0], takes + (forbid ? 0 : 1));
    ASSERT_EQ(r->GetBrepSize(), 2u);
    EXPECT_EQ(r->GetBrepAt(0)->geometry, CurveGeometry());
    EXPECT_EQ(r->GetBrepAt(1)->id, 9u);
    EXPECT_EQ(r->m_iBlockWord, 0xABCD0123u);
  });
}

// Cut images stored as records of a container (a reader never sees bytes
// past the record) and a record another writer stored with n = 0.
TEST_F(UlvBrepDataTest, TruncatedAndEmptyGeometryImagesFailToLoad) {
  test::ModelOwner owner = test::OpenModelFile(m_dir.File("cut.ulv"), eOutOfCoreFileNew);
  UlvOutOfCoreMemoryStorage* storage = test::ManagerOf(owner)->GetStorage();
  const std::vector<uint8_t> good = TwoRecordImage();
  ImageBytes emptyGeometry;
  // Head, size and attributes are consistent here, 28 + 0 + 14 = 42 bytes, so the zero geometry
  // length is the one reason for the load to fail.
  emptyGeometry.Head(5, 1, 72).U32(0).U32(72).U32(10004).U32(28 + 14).U64(1).U32(0).U32(0).NoAttributes();
  std::vector<std::pair<std::vector<uint8_t>, bool>> images = {{good, true}, {emptyGeometry.bytes, false}};
  // 71 cuts into the header, 72 leaves a header that claims two records with none behind it, 100
  // ends right after the first record's fixed 28 bytes, and 328 lacks the last attribute byte.
  for (size_t length : {size_t{71}, size_t{72}, size_t{100}, good.size() - 1}) {
    images.push_back({std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)), false});
  }
  for (const auto& [image, ok] : images) {
    SCOPED_TRACE(image.size());
    uint64_t raw = 0;
    // AddBlock returns 0 on success and takes any bytes as a block's image, so the damage is not
    // noticed before Activate.
    ASSERT_EQ(storage->AddBlock(image.data(), static_cast<uint32_t>(image.size()), 0, &raw), 0);
    UlvBrepData* block = test::BlockAt<UlvBrepData>(owner, raw);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->Activate(false), ok);
  }
  test::CloseModelFile(owner);
}

TEST_F(UlvBrepDataTest, PositionProtocolCoversLinksAndRow4) {
  test::ModelOwner owner = test::OpenModelFile(m_dir.File("brep.ulv"), eOutOfCoreFileNew);
  const uint32_t key = owner->GetKey();
  UlvBrepData* block = test::BlockAt<UlvBrepData>(owner, UlvBrepData::AddNewInstanceToFile(key));
  ASSERT_NE(block, nullptr);
  UlvMemoryBlockBrep* record = block->ModifyBrep();
  PushRecord(*record, 10004, CurveGeometry(), 40);  // the id is no position
  ASSERT_TRUE(record->GetBrepBack()->attributes.SetData(3, test::PositionBytes({60, 61})));
  record->PushBackBrep()->head.kind = 10000;  // a free record holds nothing
  ASSERT_TRUE(record->GetBrepBack()->attributes.SetData(3, test::PositionBytes({99})));
  PushRecord(*record, 10005, AnalyticGeometry(1, {1, 0, 0}), 41);
  ASSERT_TRUE(record->GetBrepBack()->attributes.SetData(3, test::PositionBytes({70})));
  record->m_node.link[1] = 20;
  // The registration marks attribute key 3 of B-rep records as holding positions for this model
  // key. It must come before the calls below, which find the positions in attributes through it.
  test::RegisterPositionFuncs(key, ePositionFuncBrepRecord, 3);

  std::vector<uint64_t> positions;
  ASSERT_TRUE(block->GetAllPosition(positions));
  // The nonzero links come first, then the attribute positions in record order. The free record's
  // 99 and the ids 40 and 41 are absent.
  EXPECT_EQ(positions, (std::vector<uint64_t>{20, 60, 61, 70}));
  // A mapping that lacks a position fails; the replacements before it stay.
  EXPECT_FALSE(block->ReplaceAllPosition({{20, 21}, {60, 62}, {61, 63}}));
  // The failed call had already turned 20, 60 and 61 into 21, 62 and 63 before it missed 70. This
  // mapping therefore starts from those values, and a caller cannot simply repeat the first
  // mapping after a failure.
  ASSERT_TRUE(block->ReplaceAllPosition({{21, 22}, {62, 64}, {63, 65}, {70, 72}}));
  // The vector still holds the earlier result, and GetAllPosition replaces it instead of
  // appending.
  ASSERT_TRUE(block->GetAllPosition(positions));
  EXPECT_EQ(positions, (std::vector<uint64_t>{22, 64, 65, 72}));

  // Without an open model for the key the host functions cannot be found.
  UlvGetDefaultOutOfCoreContext().models.erase(key);
  EXPECT_FALSE(block->GetAllPosition(positions));
  // 22 is a current position, yet the call fails before the mapping matters, because the model
  // entry for the key is gone.
  EXPECT_FALSE(block->ReplaceAllPosition({{22, 22}}));
  test::CloseModelFile(owner);
}

}  // namespace
}  // namespace ulv

/*
 * Checks the stored form of the assembly tree block by building a tree in memory, encoding it and
 * comparing the image with bytes laid out by hand, then decoding it again. PushNode and NodeImage
 * are a pair: one builds a sample record, the other writes the bytes expected for it, so a change
 * to a field in one needs the same change in the other. CodeMatrix supplies matrices made from
 * quarter-turn indices, and Near compares matrices where the compact form may have dropped tiny
 * parts. The later tests damage images or trees to see them refused, and the fixture tests at the
 * end take the block through a real container file and through the position calls.
 */
#include "outofcore/assembly_tree.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/matrix_code.h"
#include "outofcore/host_callbacks.h"
#include "tests/outofcore/image_bytes.h"
#include "tests/outofcore/model_container.h"

namespace ulv {
namespace {

using test::Decode;
using test::Encode;
using test::ImageBytes;
using test::Patch;

// A node record with fixed field values, the given matrix, no children,
// empty strings and no attributes; counted in the head.
UlvAssemblyTreeData& PushNode(UlvMemoryBlockAssemblyTree& tree, const EMatrix4& matrix = EMatrix4()) {
  // PushBackAssemblyTree can hand out a record used earlier with its old contents, so the next
  // line resets it before the fields are set.
  UlvAssemblyTreeData& r = tree.PushBackAssemblyTree();
  r = UlvAssemblyTreeData();
  // A new record has kind 0, which GetSizeToStore refuses with -60, so the kind has to be set
  // here.
  r.head.kind = 10006;
  r.color = UlvColor{3, 0x11223344u};
  r.id = 7;
  r.word = 8;
  r.blockPosition = 900;
  r.geometryReference = 2;
  // The value needs more than 32 bits, so a reader or writer that cut it to one word would be
  // noticed.
  r.thirdReference = 0x500000001ull;
  r.matrix = matrix;
  r.box = UlvMMBox(std::vector<float>{0, 0, 0, 1, 1, 1}.data());
  r.word2 = 9;
  r.nodeIndex = 1;
  // The push does not keep the head's count, and a count that differs from the records gives -80
  // when storing. Free records are not counted, which is why the tests push those without this
  // step.
  ++tree.m_base.recordNum;
  // The reference holds until the next push, so a caller finishes its changes to the record first.
  return r;
}

// The image of PushNode's record at offset: the matrix code and part given.
ImageBytes& NodeImage(ImageBytes& b, uint32_t offset, uint8_t code, const std::vector<double>& part) {
  // 121 covers the 12-byte record head, the fixed fields, the matrix code, the child count and the
  // three string length words. 3 is the zero byte of each empty string and 14 the least attribute
  // data. With no matrix part this gives 138, with a translation 162, with a full matrix 266.
  const uint32_t size = static_cast<uint32_t>(121 + 8 * part.size() + 3 + 14);
  b.U32(offset).U32(10006).U32(size).U32(3).U32(0x11223344u).U32(7).U32(8);
  b.U64(900).U64(2).U64(0x500000001ull).U8(code);
  for (double d : part) b.F64(d);
  // After the box come word2, the node, parent and third index, and a child count of 0. That makes
  // 56 bytes between the matrix part and the first string.
  b.F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).U32(9).U64(1).U64(0).U64(0).U32(0);
  b.U32(1).U8(0).U32(1).U8(0).U32(1).U8(0);  // three empty strings
  return b.NoAttributes();
}

std::vector<double> Elements(const EMatrix4& m) {
  std::vector<double> e(16);
  m.GetElements(e.data());
  return e;
}

// The matrix of a code's rotation indices and translation.
EMatrix4 CodeMatrix(int32_t x, int32_t y, int32_t z, const double (&t)[3]) {
  // The indices count quarter turns about x, y and z, each from 0 to 3. The conversion returns 0
  // on success.
  const int32_t idx[3] = {x, y, z};
  double e[16];
  EXPECT_EQ(UlvConvMatrixData(false, idx, t, e), 0);
  return EMatrix4(e);
}

bool Near(const EMatrix4& a, const EMatrix4& b) {
  for (int32_t i = 0; i < 16; ++i) {
    // Written as a negated <= so that a NaN element counts as different; a plain > would let it
    // pass.
    if (!(std::fabs(a[i] - b[i]) <= 1e-12)) return false;
  }
  return true;
}

TEST(UlvMemoryBlockAssemblyTreeTest, EmptyBlockIsTheGolden68ByteHead) {
  UlvMemoryBlockAssemblyTree tree;
  EXPECT_EQ(tree.GetSizeToStore(), 68);
  ImageBytes expected;
  EXPECT_EQ(Encode(tree), expected.Head(6, 0, 68).bytes);

  // A default record holds an all-zero matrix, not the identity, whereas PushNode's default
  // argument is the identity. The two are stored in different forms.
  const UlvAssemblyTreeData r;
  EXPECT_EQ(r.head.kind, 0u);
  EXPECT_EQ(Elements(r.matrix), std::vector<double>(16, 0.0));
  for (float f : r.box.v) EXPECT_EQ(f, 0.0f);
  EXPECT_TRUE(r.name.IsEmpty() && r.children.empty() && r.attributes.IsEmpty());
}

// Each row: a matrix, the code stored for it and the matrix part after it.
TEST(UlvMemoryBlockAssemblyTreeTest, MatrixIsStoredInItsCompactForm) {
  const double none[3] = {0, 0, 0};
  EMatrix4 translation;
  translation.Translate(EVector3(1, 2, 3));
  EMatrix4 general;
  // 0.3 radians is no quarter turn, so no rotation code fits and the sixteen elements are stored
  // whole.
  general.RotateZ(0.3).Translate(EVector3(1, 2, 3));
  // The code is (x + 4y + 16z) * 4 plus a form in the low two bits: 0 for a full matrix, 1 for the
  // identity, 2 when a translation follows, 3 for a rotation alone. One quarter turn about z gives
  // 16 * 4 + 3 = 67.
  const EMatrix4 quarterZ = CodeMatrix(0, 0, 1, none);
  EMatrix4 nearlyUntranslated = quarterZ;
  nearlyUntranslated[12] = 1e-13;
  // Indices 1, 2, 3 give 57 * 4 + 2 = 230. The translation is stored with its three components
  // even though two of them are zero.
  const EMatrix4 turnedAndMoved = CodeMatrix(1, 2, 3, {0, -5, 0});
  struct Case {
    const char* name;
    EMatrix4 matrix;
    uint8_t code;
    std::vector<double> part;
  } const cases[] = {
      {"identity", EMatrix4(), 1, {}},
      {"pure translation", translation, 2, {1, 2, 3}},
      {"quarter turn about z", quarterZ, 67, {}},
      {"translation within 1e-12 is dropped", nearlyUntranslated, 67, {}},
      {"turns about x, y, z and a translation", turnedAndMoved, (1 + 4 * 2 + 16 * 3) * 4 + 2, {0, -5, 0}},
      {"general matrix", general, 0, Elements(general)},
      {"the default all-zero matrix", UlvAssemblyTreeData().matrix, 0, std::vector<double>(16, 0.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UlvMemoryBlockAssemblyTree tree;
    PushNode(tree, c.matrix);
    ImageBytes expected;
    NodeImage(expected.Head(6, 1, 68), 68, c.code, c.part);
    const std::vector<uint8_t> image = Encode(tree);
    EXPECT_EQ(image, expected.bytes);
    // Storing writes the computed size back into the record in memory; PushNode never sets it.
    EXPECT_EQ(tree.GetAssemblyTreeAt(0).head.size, 138u + 8 * c.part.size());

    UlvMemoryBlockAssemblyTree back;
    ASSERT_TRUE(Decode(image, &back));
    // Compared with a tolerance because the translation of 1e-13 comes back as zero.
    EXPECT_TRUE(Near(back.GetAssemblyTreeAt(0).matrix, c.matrix));
  }
}

// Every rotation code, with and without a translation, comes back within
// 1e-12 (several codes name one rotation: the writer stores the first).
TEST(UlvMemoryBlockAssemblyTreeTest, AllRotationCodesRoundTrip) {
  // The low six bits of i pick the turns and i >= 64 adds a translation. For i = 27 the indices
  // are x = 1, y = 2, z = 3, and i = 91 repeats them with the translation.
  for (int32_t i = 0; i < 128; ++i) {
    SCOPED_TRACE(i);
    const bool translated = i >= 64;
    const double t[3] = {translated ? 0.25 : 0.0, translated ? -7.0 : 0.0, translated ? 1e6 : 0.0};
    const EMatrix4 m = CodeMatrix(i % 64 / 16, i % 16 / 4, i % 4, t);
    UlvMemoryBlockAssemblyTree tree;
    PushNode(tree, m);
    const std::vector<uint8_t> image = Encode(tree);
    ASSERT_FALSE(image.empty());
    // The code byte lies 52 bytes into the record, after the head, four words and three 64-bit
    // references, and the record itself starts right after the 68-byte head.
    const uint8_t code = image[68 + 52];
    // Without translation, a code whose turns cancel is the identity.
    EXPECT_EQ(code & 3, translated ? 2 : (Near(m, EMatrix4()) ? 1 : 3));
    // 206 bytes without a translation, 230 with one. A rotation that fell back to the full matrix
    // would add 128 bytes and fail here.
    EXPECT_EQ(image.size(), 68u + 138 + (translated ? 24 : 0));
    UlvMemoryBlockAssemblyTree back;
    ASSERT_TRUE(Decode(image, &back));
    EXPECT_TRUE(Near(back.GetAssemblyTreeAt(0).matrix, m));
  }
}

TEST(UlvMemoryBlockAssemblyTreeTest, FieldsStringsAndFreeRecordsRoundTrip) {
  UlvMemoryBlockAssemblyTree tree;
  tree.m_node.link[0] = 11;
  tree.m_node.box = UlvMMBox(std::vector<float>{-1, -2, -3, 4, 5, 6}.data());
  // 2 is the highest split axis accepted; 3 is refused both when storing and when loading.
  tree.m_node.splitAxis = 2;
  // A free record takes just its 12-byte head and leaves recordNum alone, so the next record
  // starts at 68 + 12 = 80.
  tree.PushBackAssemblyTree().head.kind = 10000;
  UlvAssemblyTreeData& r = PushNode(tree, CodeMatrix(0, 1, 0, {3, 0, 0}));
  r.nodeIndex = 2;
  r.parentIndex = 1;
  r.thirdIndex = 2;
  // The last child has all its bits set, which shows that children are kept as full 64-bit values.
  r.children = {3, 4, 0xFFFFFFFFFFFFFFFFull};
  r.name = "caf\xC3\xA9";  // UTF-8, the default code page
  r.text = "second text";
  r.permanentId = "P-2";
  // Twenty bytes under one key take 1 + 1 + 4 + 20 = 26 bytes: entry count, key, length and data.
  // That is past the 14-byte minimum, so no padding is added.
  ASSERT_TRUE(r.attributes.SetData(5, std::vector<uint8_t>(20, 0xCD)));
  PushNode(tree).nodeIndex = 1;  // r is no longer valid

  const std::vector<uint8_t> image = Encode(tree);
  const UlvAssemblyTreeData& stored = tree.GetAssemblyTreeAt(1);
  EXPECT_EQ(tree.GetAssemblyTreeAt(0).head.offset, 68u);
  EXPECT_EQ(tree.GetAssemblyTreeAt(0).head.size, 12u);
  EXPECT_EQ(stored.head.offset, 80u);
  // Translation 24, three children 24, the strings with their zero bytes 6, 12 and 4, attributes
  // 26: 217 in all.
  EXPECT_EQ(stored.head.size, 121u + 24 + 3 * 8 + 6 + 12 + 4 + 26);
  EXPECT_EQ(image.size(), 80u + stored.head.size + 138);
  // The name's stored length and bytes, after the three children.
  const size_t name = 80 + 53 + 24 + 56 + 24;
  uint32_t length = 0;
  // The name starts at offset 237, which is not aligned for a 32-bit read, hence the copy. Its
  // length of 6 is five UTF-8 bytes plus the zero.
  std::memcpy(&length, image.data() + name, 4);
  EXPECT_EQ(length, 6u);
  EXPECT_EQ(std::memcmp(image.data() + name + 4, "caf\xC3\xA9", 6), 0);

  UlvMemoryBlockAssemblyTree back;
  ASSERT_TRUE(Decode(image, &back));
  EXPECT_EQ(back.m_node.link[0], 11u);
  EXPECT_EQ(back.m_node.splitAxis, 2u);
  ASSERT_EQ(back.GetAssemblyTreeSize(), 3u);
  EXPECT_EQ(back.GetAssemblyTreeAt(0).head.kind, 10000u);
  const UlvAssemblyTreeData& b = back.GetAssemblyTreeAt(1);
  EXPECT_EQ(b.color.flags, 3u);
  EXPECT_EQ(b.color.rgba, 0x11223344u);
  EXPECT_EQ(b.id, 7u);
  EXPECT_EQ(b.word, 8u);
  EXPECT_EQ(b.blockPosition, 900u);
  EXPECT_EQ(b.geometryReference, 2u);
  EXPECT_EQ(b.thirdReference, 0x500000001ull);
  EXPECT_EQ(b.box.v[4], 1.0f);
  EXPECT_EQ(b.word2, 9u);
  EXPECT_EQ(b.nodeIndex, 2u);
  EXPECT_EQ(b.parentIndex, 1u);
  EXPECT_EQ(b.thirdIndex, 2u);
  EXPECT_EQ(b.children, (std::vector<uint64_t>{3, 4, 0xFFFFFFFFFFFFFFFFull}));
  EXPECT_EQ(b.name, "caf\xC3\xA9");
  EXPECT_EQ(b.text, "second text");
  EXPECT_EQ(b.permanentId, "P-2");
  std::vector<uint8_t> bytes;
  b.attributes.GetData(5, bytes);
  EXPECT_EQ(bytes, std::vector<uint8_t>(20, 0xCD));
  EXPECT_EQ(back.GetAssemblyTreeBack().nodeIndex, 1u);
  // Encoding the decoded tree must give the same bytes, which also covers fields not compared one
  // by one above.
  EXPECT_EQ(Encode(back), image);

  // Copies and moves carry every record.
  UlvMemoryBlockAssemblyTree copy = back;
  UlvMemoryBlockAssemblyTree moved = std::move(back);
  EXPECT_EQ(Encode(copy), image);
  EXPECT_EQ(Encode(moved), image);
}

// Each case breaks one thing in a tree that could otherwise be stored. GetSizeToStore answers with
// a negative code instead of a size, and Encode then yields no bytes.
TEST(UlvMemoryBlockAssemblyTreeTest, SizeCodesInCheckOrder) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*damage)(UlvMemoryBlockAssemblyTree&);
    int32_t code;
  } const cases[] = {
      {"type", [](UlvMemoryBlockAssemblyTree& t) { t.m_base.blockType = 2; }, -10},
      {"inverted box", [](UlvMemoryBlockAssemblyTree& t) { t.m_node.box.v[0] = 1.0f; }, -40},
      {"split axis", [](UlvMemoryBlockAssemblyTree& t) { t.m_node.splitAxis = 3; }, -50},
      {"record kind 10003", [](UlvMemoryBlockAssemblyTree& t) { t.GetAssemblyTreeAt(0).head.kind = 10003; }, -60},
      {"record kind left at 0", [](UlvMemoryBlockAssemblyTree& t) { t.PushBackAssemblyTree(); }, -60},
      {"record count above", [](UlvMemoryBlockAssemblyTree& t) { t.m_base.recordNum = 2; }, -80},
      {"record count below", [](UlvMemoryBlockAssemblyTree& t) { t.m_base.recordNum = 0; }, -80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UlvMemoryBlockAssemblyTree tree;
    PushNode(tree);
    c.damage(tree);
    EXPECT_EQ(tree.GetSizeToStore(), c.code);
    EXPECT_TRUE(Encode(tree).empty());
  }

  // The header size is always written as 68; a record read at version 19
  // is never written back.
  UlvMemoryBlockAssemblyTree tree;
  PushNode(tree);
  // GetSizeToStore does more than measure: it also puts the header size in memory back to 68, as
  // the next two checks show.
  tree.m_base.headerSize = 100;
  EXPECT_EQ(tree.GetSizeToStore(), 68 + 138);
  EXPECT_EQ(tree.m_base.headerSize, 68u);
  // Object version 0 is what a block loaded from the version 19 form carries, so setting it by
  // hand stands for such a block.
  tree.m_base.objectVersion = 0;
  EXPECT_TRUE(Encode(tree).empty());
}

// Removing and clearing lower the count but keep the built records for reuse, so a pushed record
// may hold old values. The node indices 10, 11 and 12 show which record ends up in which slot.
TEST(UlvMemoryBlockAssemblyTreeTest, RecordListKeepsBuiltElements) {
  UlvMemoryBlockAssemblyTree tree;
  for (uint64_t node : {10u, 11u, 12u}) tree.PushBackAssemblyTree().nodeIndex = node;
  EXPECT_EQ(tree.GetAssemblyTreeBack().nodeIndex, 12u);

  // At or past the count nothing happens (the last record stays).
  EXPECT_FALSE(tree.RemoveAssemblyTreeAt(3));
  // The largest index would wrap to 0 if one were added to it, so it covers a bounds test done
  // with such a sum.
  EXPECT_FALSE(tree.RemoveAssemblyTreeAt(UINT64_MAX));
  EXPECT_EQ(tree.GetAssemblyTreeSize(), 3u);
  EXPECT_EQ(tree.GetAssemblyTreeBack().nodeIndex, 12u);

  // Records 11 and 12 move down one slot. The third slot falls outside the count but still holds
  // 12, and the push below returns it.
  ASSERT_TRUE(tree.RemoveAssemblyTreeAt(0));
  ASSERT_EQ(tree.GetAssemblyTreeSize(), 2u);
  EXPECT_EQ(tree.GetAssemblyTreeAt(0).nodeIndex, 11u);
  EXPECT_EQ(tree.GetAssemblyTreeAt(1).nodeIndex, 12u);
  EXPECT_EQ(tree.GetBuiltAssemblyTreeSize(), 3u);
  EXPECT_EQ(tree.PushBackAssemblyTree().nodeIndex, 12u);  // reused as it is

  ASSERT_TRUE(tree.RemoveAssemblyTreeAt(2));  // the last: only the count drops
  EXPECT_EQ(tree.GetAssemblyTreeSize(), 2u);
  // After clearing, the first push returns slot 0, which still holds 11 from the earlier removal.
  tree.ClearAssemblyTree();
  EXPECT_EQ(tree.GetAssemblyTreeSize(), 0u);
  EXPECT_EQ(tree.GetBuiltAssemblyTreeSize(), 3u);
  EXPECT_EQ(tree.PushBackAssemblyTree().nodeIndex, 11u);
}

// A free record at 68, a node with the identity at 80 and a node with a translation at 218, 380
// bytes in all. The head counts 2 because the free record is left out.
std::vector<uint8_t> TwoNodeImage() {
  ImageBytes b;
  b.Head(6, 2, 68).U32(68).U32(10000).U32(12);
  NodeImage(b, 80, 1, {});
  return NodeImage(b, 80 + 138, 2, {1, 2, 3}).bytes;
}

TEST(UlvMemoryBlockAssemblyTreeTest, DamagedImagesFailTheLoad) {
  const size_t record = 80 + 138;  // the second node, translation stored
  // The first byte after the second node's translation, at 295. From here the child count is at 52
  // and the empty strings at 56, 61 and 66, five bytes each, with the attributes at 71.
  const size_t tail = record + 53 + 24;
  // A record must be used up exactly: 139 for a record of 138 bytes fails just as 161 for one of
  // 162 does. A child count of 1 fits in the remaining bytes, but the child swallows eight bytes
  // of the strings, so the next length reads as 65536 and runs past the record.
  test::ExpectDamageFails<UlvMemoryBlockAssemblyTree>(
      TwoNodeImage(), false,
      {
          {"type", 0, 9},
          {"header size below 68", 12, 67},
          {"box min x above max x", 40, 0x3F800000},
          {"split axis", 64, 3},
          {"record count past the image", 4, 0xFFFFFFFF},
          {"record count above the records", 4, 3},
          {"free record size past the image", 68 + 8, 0x7FFFFFFF},
          {"record offset", record, record + 1},
          {"record kind 10003", record + 4, 10003},
          {"record size below 12", record + 8, 11},
          {"record size beyond its fields", 80 + 8, 138 + 1},
          {"record size short of its fields", record + 8, 162 - 1},
          {"matrix form 0 runs past the record", record + 52, 0},
          {"child count past the record", tail + 52, 0xFFFFFFFF},
          {"child count above what is there", tail + 52, 1},
          {"name length past the record", tail + 56, 0x80000000},
          {"text length past the record", tail + 61, 30},
          {"permanent id length past the record", tail + 66, 16},
          {"attribute length past the record", tail + 71, 0xFFFF0001},
      });
}

// A string without its zero byte is converted by its length, never read
// past (the name below is followed by a length word whose first byte is not
// zero); a length of 0 is the empty string. Written back, every string ends
// with its zero.
TEST(UlvMemoryBlockAssemblyTreeTest, StringsWithoutTheirZeroOrOfLengthZeroLoad) {
  // Built by hand because NodeImage writes just empty strings that have their zero byte.
  ImageBytes b;
  b.Head(6, 1, 68).U32(68).U32(10006).U32(121 + 3 + 2 + 0 + 14);
  b.U32(0).U32(0).U32(0).U32(0).U64(0).U64(0).U64(0).U8(1);
  b.F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).U32(0).U64(1).U64(0).U64(0).U32(0);
  // The name has length 3 and no zero, so the 2 of the next length word follows the c directly.
  b.U32(3).U8('a').U8('b').U8('c').U32(2).U8('x').U8(0).U32(0).NoAttributes();
  UlvMemoryBlockAssemblyTree tree;
  ASSERT_TRUE(Decode(b.bytes, &tree));
  EXPECT_EQ(tree.GetAssemblyTreeAt(0).name, "abc");
  EXPECT_EQ(tree.GetAssemblyTreeAt(0).text, "x");
  EXPECT_TRUE(tree.GetAssemblyTreeAt(0).permanentId.IsEmpty());

  const std::vector<uint8_t> image = Encode(tree);
  ImageBytes strings;
  strings.U32(4).U8('a').U8('b').U8('c').U8(0).U32(2).U8('x').U8(0).U32(1).U8(0);
  // The strings now take 4, 2 and 1 bytes: the name gained its zero and the one of length 0 became
  // a lone zero byte.
  ASSERT_EQ(image.size(), 68u + 121 + 4 + 2 + 1 + 14);
  // With no matrix part and no children the strings start at 53 + 56 = 109 in the record. Three
  // length words and seven bytes of text make 19.
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 68 + 109, image.begin() + 68 + 109 + 19), strings.bytes);
}

TEST(UlvMemoryBlockAssemblyTreeTest, Version19FormLoadsAndIsNotStored) {
  ImageBytes b;
  // This head is 64 bytes long, so the first record starts at 64 and its stored offset must say
  // so.
  b.HeadVer19(6, 1, 64, {0, 5, 0});
  NodeImage(b, 64, 67, {});
  UlvMemoryBlockAssemblyTree tree;
  // The last argument selects the version 19 form; the record itself has the same layout in both
  // forms.
  ASSERT_TRUE(Decode(b.bytes, &tree, true));
  EXPECT_EQ(tree.m_base.objectVersion, 0u);
  EXPECT_EQ(tree.m_node.link[1], 5u);
  ASSERT_EQ(tree.GetAssemblyTreeSize(), 1u);
  EXPECT_TRUE(Near(tree.GetAssemblyTreeAt(0).matrix, CodeMatrix(0, 0, 1, {0, 0, 0})));
  EXPECT_EQ(tree.GetAssemblyTreeAt(0).blockPosition, 900u);
  EXPECT_TRUE(Encode(tree).empty());
}

using UlvAssemblyTreeTest = test::ModelFileTest;

// New, read-only and writable containers, with the class's shared record and
// with a record of the block's own (forbid mode).
TEST_F(UlvAssemblyTreeTest, NewBlockIsStoredEmptyAndRoundTripsThroughTheContainer) {
  for (bool forbid : {false, true}) {
    SCOPED_TRACE(forbid ? "own records" : "shared record");
    // The setting lives in the default context, outside this test, so it is put back to false
    // after the loop.
    UlvGetDefaultOutOfCoreContext().forbidAutoInactivate = forbid;
    const std::string path = m_dir.File(forbid ? "own.ulv" : "shared.ulv");
    test::ModelOwner owner = test::OpenModelFile(path, eOutOfCoreFileNew);
    ASSERT_TRUE(owner->IsValidKey());
    // The new block is written at once: its image can be read back before anything is changed.
    // Position 0 means failure.
    const uint64_t position = UlvAssemblyTree::AddNewInstanceToFile(owner->GetKey());
    ASSERT_NE(position, 0u);
    ImageBytes empty;
    EXPECT_EQ(test::StoredImage(owner, position), empty.Head(6, 0, 68).bytes);

    UlvAssemblyTree* block = test::BlockAt<UlvAssemblyTree>(owner, position);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetBlockType(), 6u);
    EXPECT_EQ(block->GetTransParentDataStatus(), 0u);
    UlvMemoryBlockAssemblyTree* record = block->ModifyAssemblyTree();
    ASSERT_NE(record, nullptr);
    // In the normal mode blocks of the class work in one shared record, so a pointer to it should
    // not be taken as belonging to this block alone.
    EXPECT_EQ(record == UlvAssemblyTree::GetSharedRecord(), !forbid);
    PushNode(*record).name = "root";
    PushNode(*record, CodeMatrix(0, 0, 1, {2, 0, 0})).nodeIndex = 2;
    // Stores the changed record. The position is asked for again afterwards, since the block has
    // grown from 68 bytes and the first position is not relied on.
    ASSERT_TRUE(block->Inactivate(false));
    const uint64_t stored = block->GetPosition();
    test::CloseModelFile(owner);

    for (UlvOutOfCoreFileType type : {eOutOfCoreFileReadOnly, eOutOfCoreFileWritable}) {
      SCOPED_TRACE(type);
      owner = test::OpenModelFile(path, type);
      block = test::BlockAt<UlvAssemblyTree>(owner, stored);
      ASSERT_NE(block, nullptr);
      const UlvMemoryBlockAssemblyTree* back = block->GetAssemblyTree();
      ASSERT_NE(back, nullptr);
      ASSERT_EQ(back->GetAssemblyTreeSize(), 2u);
      EXPECT_EQ(back->GetAssemblyTreeAt(0).name, "root");
      EXPECT_EQ(back->GetAssemblyTreeAt(1).nodeIndex, 2u);
      EXPECT_TRUE(Near(back->GetAssemblyTreeAt(1).matrix, CodeMatrix(0, 0, 1, {2, 0, 0})));
      test::CloseModelFile(owner);
    }
  }
  UlvGetDefaultOutOfCoreContext().forbidAutoInactivate = false;
}

// Positions come out as the link first, then for each node its block position followed by those
// held in its attributes.
TEST_F(UlvAssemblyTreeTest, PositionProtocolNeedsOneLinkAndCoversPositionsAndRow5) {
  test::ModelOwner owner = test::OpenModelFile(m_dir.File("tree.ulv"), eOutOfCoreFileNew);
  const uint32_t key = owner->GetKey();
  UlvAssemblyTree* block = test::BlockAt<UlvAssemblyTree>(owner, UlvAssemblyTree::AddNewInstanceToFile(key));
  ASSERT_NE(block, nullptr);
  UlvMemoryBlockAssemblyTree* record = block->ModifyAssemblyTree();
  PushNode(*record);  // block position 900
  ASSERT_TRUE(record->GetAssemblyTreeBack().attributes.SetData(3, test::PositionBytes({60, 61})));
  record->PushBackAssemblyTree().head.kind = 10000;  // a free record holds nothing
  // A block position of 0 means none and is left out of the list, while the attributes of the same
  // record still count.
  PushNode(*record).blockPosition = 0;
  ASSERT_TRUE(record->GetAssemblyTreeBack().attributes.SetData(3, test::PositionBytes({70})));
  // Ties attribute key 3 of these records to host functions that read and replace the positions
  // inside its bytes.
  test::RegisterPositionFuncs(key, ePositionFuncAssemblyTreeRecord, 3);

  std::vector<uint64_t> positions;
  EXPECT_FALSE(block->GetAllPosition(positions));  // no link
  block->ModifyAssemblyTree()->m_node.link[0] = 10;
  block->ModifyAssemblyTree()->m_node.link[2] = 20;
  EXPECT_FALSE(block->GetAllPosition(positions));  // two links
  // Clearing the first link leaves one, in slot 2, so the slot does not matter, just the number of
  // links in use.
  block->ModifyAssemblyTree()->m_node.link[0] = 0;
  ASSERT_TRUE(block->GetAllPosition(positions));
  EXPECT_EQ(positions, (std::vector<uint64_t>{20, 900, 60, 61, 70}));

  // A block position missing from the mapping fails; a full mapping
  // rewrites everything.
  EXPECT_FALSE(block->ReplaceAllPosition({{20, 21}, {60, 62}, {61, 63}, {70, 72}}));
  // The mapping starts from 21 because the failed call had already changed the link from 20. A
  // failed replace is not rolled back, so the block should not be taken as unchanged after one.
  ASSERT_TRUE(block->ReplaceAllPosition({{21, 22}, {900, 901}, {60, 62}, {61, 63}, {70, 72}}));
  ASSERT_TRUE(block->GetAllPosition(positions));
  EXPECT_EQ(positions, (std::vector<uint64_t>{22, 901, 62, 63, 72}));

  // Without an open model for the key the host functions cannot be found.
  UlvGetDefaultOutOfCoreContext().models.erase(key);
  EXPECT_FALSE(block->GetAllPosition(positions));
  // The link and the block position map to themselves, so neither of them is what makes this call
  // fail.
  EXPECT_FALSE(block->ReplaceAllPosition({{22, 22}, {901, 901}}));
  test::CloseModelFile(owner);
}

}  // namespace
}  // namespace ulv

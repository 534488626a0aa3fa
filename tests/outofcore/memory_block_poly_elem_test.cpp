// Triangle sections and polylines through the record codec of the
// polygon-element block: the two triangle sets byte by byte, the size codes,
// free records, and damaged images.
#include "outofcore/memory_block_poly_elem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/corruption.h"
#include "outofcore/display_record_codec.h"
#include "tests/outofcore/image_bytes.h"

namespace ulv {
namespace {

using test::ImageBytes;
using test::Patch;
using Codec = UlvDisplayBlockCodec<UlvMTriSectionRecordCodec, UlvPolylineRecordCodec>;

using Stored = test::DisplayImage;

// The parameter is not const because measuring can change the record: a section's vertex and
// triangle counts are set again from its arrays, as the 99 and 99 near the end of the size code
// test show. Records are laid out afresh from byte 100, whatever offsets they were loaded from.
Stored Store(UlvMemoryBlockPolyElem& record) { return test::StoreDisplay<Codec>(record, 8); }

// The two optional vectors receive one entry per listed element, 1 for the small form and 0 for a
// free record. A caller needs them only to encode the record back in place, since that must repeat
// the form each element had.
bool Load(const std::vector<uint8_t>& image, UlvMemoryBlockPolyElem& record,
          std::vector<uint8_t>* sectionSmall = nullptr, std::vector<uint8_t>* polylineSmall = nullptr) {
  return test::LoadDisplay<Codec>(image, record, 8, false, sectionSmall, polylineSmall);
}

// Corners in counter-clockwise order seen from +z, so triangles 0 1 2 and 0 2 3 share the diagonal
// from 0 to 2. With a grid step of 0.01 the coordinates 0 and 1 become 0 and 100, which fit in one
// byte.
constexpr float kSquare[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

// The head of the test images: box (0, 0, 0)-(1, 1, 0), the default grid.
ImageBytes& Head(ImageBytes& b, uint32_t recordNum, uint32_t flags = 0) {
  // The head ends at byte 100, where the first record begins. The eight words appended in the next
  // statement are its last 32 bytes, so adding or dropping one would shift the hard-coded record
  // offsets 100, 191 and 256.
  b.Head(8, recordNum, 100, {0, 0, 0}, {0, 0, 0, 1, 1, 0});
  return b.U32(4).F32(0).F32(0).F32(0).F32(0.01f).U32(flags).U32(0).U32(0);
}

// The unit square at z = 0 in the small form: element origin 0, corners 0
// and 100 grid steps.
ImageBytes& SquareCoordinates(ImageBytes& b) {
  // 25 bytes in all: the form flag 1, twelve bytes of origin and twelve one-byte coordinates. The
  // record sizes below count on this length.
  b.U8(1).Zero(12);
  for (float c : kSquare) b.U8(c == 0 ? 0 : 100);
  return b;
}

// The section with a stored set of the unit square: 4 vertices, 2
// triangles, the normal +z for triangle 0 and -z for triangle 1 (plain
// codes 4096 and 36864), 1-byte indices 0 1 2 0 2 3.
ImageBytes& StoredSetRecord(ImageBytes& b, uint32_t offset) {
  // The size 91 is the sum of 28 bytes of leading words, 13 for the set flag, the two counts and
  // the index width, 25 of coordinates, 5 of normals, 6 of indices and 14 of attributes. The next
  // record therefore starts at 100 + 91 = 191.
  b.U32(offset).U32(10008).U32(91).U32(6).U32(0x11223344u).U32(0).U32(0);
  b.U8(1).U32(4).U32(2).U32(1);
  // The 0 after the coordinates selects plain normals, one code per triangle with the low byte
  // first: 00 10 is 4096 and 00 90 is 36864. A 1 there would announce runs, each a count byte
  // followed by a code.
  SquareCoordinates(b).U8(0).U8(0x00).U8(0x10).U8(0x00).U8(0x90);
  for (uint8_t i : {0, 1, 2, 0, 2, 3}) b.U8(i);
  return b.NoAttributes();
}

// A polyline of two points at offset (kind 10009, small form).
ImageBytes& PolylineRecord(ImageBytes& b, uint32_t offset, uint32_t id) {
  // 32 bytes of words, 19 of coordinates and 14 of attributes give the size 65. Unlike a section,
  // a polyline may carry an id other than 0; the word after the id is reserved and must be 0.
  b.U32(offset).U32(10009).U32(65).U32(6).U32(0xFF).U32(id).U32(0).U32(2);
  b.U8(1).Zero(12).U8(0).U8(0).U8(0).U8(100).U8(100).U8(0);
  return b.NoAttributes();
}

// The section of StoredSetRecord as the memory record holds it before a
// store: the stored set only.
UlvMTriSection* PushStoredSetSection(UlvMemoryBlockPolyElem& record) {
  // A pushed element can be one built earlier that still holds its old arrays, so it is reset to a
  // default section before it is filled. Without that, a drawing set from an earlier use could
  // remain beside the stored set.
  UlvMTriSection* s = record.PushBackMTriSection();
  *s = UlvMTriSection();
  s->kind = 10008;
  s->color = UlvColor{6, 0x11223344u};
  s->indexWidth = 1;
  s->storedCoords.assign(kSquare, kSquare + 12);
  // One normal per triangle, not per vertex: two triangles need six floats here, though the set
  // has four vertices.
  s->storedNormals = {0, 0, 1, 0, 0, -1};
  s->storedIndices = {0, 1, 2, 0, 2, 3};
  // The header's record count is kept by hand and must match the listed records that are not free,
  // or measuring fails with -580.
  ++record.m_base.recordNum;
  return s;
}

// Resets the reused element and counts the record just as the section helper does. Sections are
// written before polylines, and an image with a section after a polyline does not load.
UlvPolyline* PushPolyline(UlvMemoryBlockPolyElem& record, uint32_t id) {
  UlvPolyline* p = record.PushBackPolyline();
  *p = UlvPolyline();
  p->kind = 10009;
  p->color = UlvColor{6, 0xFF};
  p->id = id;
  p->vertexNum = 2;
  p->coords = {0, 0, 0, 1, 1, 0};
  ++record.m_base.recordNum;
  return p;
}

// The box has to enclose the square in order, minimum corner first; a minimum above its maximum is
// refused with -40. The other members keep their defaults, which Head spells out in bytes.
UlvMemoryBlockPolyElem Block() {
  UlvMemoryBlockPolyElem record;
  const float box[6] = {0, 0, 0, 1, 1, 0};
  for (int i = 0; i < 6; ++i) record.m_node.box.v[i] = box[i];
  return record;
}

// Goes both ways between memory and bytes, then stores the loaded record once more. The drawing
// set derived on loading must not leak into the image, which holds the stored set alone.
TEST(UlvMemoryBlockPolyElemTest, AStoredSetLoadsAsItsDrawingSetAndIsStoredAgain) {
  ImageBytes expected;
  Head(expected, 2);
  StoredSetRecord(expected, 100);
  PolylineRecord(expected, 191, 7);
  UlvMemoryBlockPolyElem record = Block();
  PushStoredSetSection(record);
  PushPolyline(record, 7);
  const Stored s = Store(record);
  EXPECT_EQ(s.image, expected.bytes);
  EXPECT_EQ(s.firstSmall, std::vector<uint8_t>{1});

  UlvMemoryBlockPolyElem back;
  ASSERT_TRUE(Load(expected.bytes, back));
  ASSERT_EQ(back.GetMTriSectionSize(), 1u);
  const UlvMTriSection& section = *back.GetMTriSectionAt(0);
  // Normals belong to triangles, so corners 0 and 2, shared by both, need a separate vertex for +z
  // and for -z. Hence 2 triangles times 3 corners make 6 vertices, numbered in order, and the
  // stored normal is repeated three times for its triangle.
  EXPECT_EQ(section.vertexNum, 6u);
  EXPECT_EQ(section.triangleNum, 2u);
  EXPECT_EQ(section.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(section.normals, (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, -1, 0, 0, -1}));
  ASSERT_EQ(section.coords.size(), 18u);
  ASSERT_EQ(section.storedCoords.size(), 12u);
  const uint32_t corners[6] = {0, 1, 2, 0, 2, 3};
  for (int j = 0; j < 6; ++j) {
    for (int a = 0; a < 3; ++a) {
      // Exact equality holds because the drawing coordinates are copied from the decoded stored
      // ones. Against the original square only closeness can be asked: half a grid step is 0.005,
      // and the rest of the tolerance covers float rounding.
      EXPECT_EQ(section.coords[3 * j + a], section.storedCoords[3 * corners[j] + a]) << j;
      EXPECT_NEAR(section.coords[3 * j + a], kSquare[3 * corners[j] + a], 0.0051) << j;
    }
  }
  EXPECT_EQ(section.storedIndices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(section.storedNormals, (std::vector<float>{0, 0, 1, 0, 0, -1}));
  EXPECT_EQ(section.shapeFlags, 0u);
  EXPECT_EQ(back.GetPolylineAt(0)->id, 7u);
  EXPECT_FALSE(back.IsBrep());
  // Stored again: the stored set with the set flag, byte for byte.
  EXPECT_EQ(Store(back).image, expected.bytes);
}

// Without stored indices the drawing arrays themselves are written, with set flag 0 and one normal
// per vertex. The run of four normals takes a count byte and one code, 3 bytes where four plain
// codes would take 8.
TEST(UlvMemoryBlockPolyElemTest, ADrawingSetIsStoredWithPerVertexNormals) {
  // Four equal normals: one run.
  ImageBytes expected;
  Head(expected, 1);
  // The size is 90, one less than the stored-set record: the run-length normals take 4 bytes with
  // their flag, against 5 for the flag and two plain codes.
  expected.U32(100).U32(10008).U32(90).U32(6).U32(0x11223344u).U32(0).U32(0);
  expected.U8(0).U32(4).U32(2).U32(1);
  SquareCoordinates(expected).U8(1).U8(4).U8(0x00).U8(0x10);
  // The degenerate first triangle 3 3 3 is deliberate: it is what sets the shape flag checked
  // after loading, and it must survive the store unchanged rather than be dropped.
  for (uint8_t i : {3, 3, 3, 0, 2, 3}) expected.U8(i);
  expected.NoAttributes();

  UlvMemoryBlockPolyElem record = Block();
  UlvMTriSection* s = PushStoredSetSection(record);
  s->storedCoords.clear();
  s->storedNormals.clear();
  s->storedIndices.clear();
  s->vertexNum = 4;
  s->triangleNum = 2;
  s->coords.assign(kSquare, kSquare + 12);
  s->normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  s->indices = {3, 3, 3, 0, 2, 3};
  EXPECT_EQ(Store(record).image, expected.bytes);

  UlvMemoryBlockPolyElem back;
  ASSERT_TRUE(Load(expected.bytes, back));
  const UlvMTriSection& section = *back.GetMTriSectionAt(0);
  EXPECT_FALSE(section.HasStoredSet());
  EXPECT_EQ(section.vertexNum, 4u);
  EXPECT_EQ(section.indices, s->indices);
  EXPECT_EQ(section.shapeFlags, 2u);  // first three drawing indices 3, 3, 3
}

// Decoding refills an element in place, so what one record leaves behind could be taken for part
// of the next. A leftover stored set would turn the set flag from 0 back to 1 at the next store.
TEST(UlvMemoryBlockPolyElemTest, AReusedSectionCarriesNoEarlierStoredSet) {
  ImageBytes withSet;
  Head(withSet, 1);
  StoredSetRecord(withSet, 100);
  UlvMemoryBlockPolyElem record = Block();
  ASSERT_TRUE(Load(withSet.bytes, record));
  ASSERT_TRUE(record.GetMTriSectionAt(0)->HasStoredSet());

  // The same element decodes a section without a set flag next.
  UlvMemoryBlockPolyElem plain = Block();
  PushStoredSetSection(plain)->DeriveDrawingSet();
  // Clearing the indices alone is enough to make the section count as having no stored set, even
  // though its stored coordinates and normals are still there. The derived drawing set of six
  // vertices is then what gets written.
  plain.GetMTriSectionAt(0)->storedIndices.clear();
  const Stored drawn = Store(plain);
  ASSERT_FALSE(drawn.image.empty());
  ASSERT_TRUE(Load(drawn.image, record));
  EXPECT_FALSE(record.GetMTriSectionAt(0)->HasStoredSet());
  // The decoder has to empty the other stored arrays too, not just the indices that decide whether
  // a set exists.
  EXPECT_TRUE(record.GetMTriSectionAt(0)->storedCoords.empty());
  EXPECT_EQ(Store(record).image, drawn.image);  // set flag 0, six vertices
  // Byte 28 of the record, right after its seven leading words, is the set flag.
  EXPECT_EQ(drawn.image[100 + 28], 0);
}

// The first failing check decides the code, so a change that breaks two rules pins their order:
// index 256 at width 1 is also past the four vertices, yet it gives -160 and not -180. Codes may
// repeat between kinds, as -90 means an id on a section but a reserved word on a polyline.
TEST(UlvMemoryBlockPolyElemTest, SizeCodesInCheckOrderLeaveBothSetsInPlace) {
  auto section = [](UlvMemoryBlockPolyElem& r) { return r.GetMTriSectionAt(0); };
  auto drawn = [](UlvMemoryBlockPolyElem& r) { return r.GetMTriSectionAt(1); };
  auto line = [](UlvMemoryBlockPolyElem& r) { return r.GetPolylineAt(0); };
  struct Case {
    const char* name;
    std::function<void(UlvMemoryBlockPolyElem&)> change;
    int64_t code;
  };
  const Case cases[] = {
      {"type", [](auto& r) { r.m_base.blockType = 1; }, -10},
      {"inverted box", [](auto& r) { r.m_node.box.v[0] = 2; }, -40},
      {"split axis", [](auto& r) { r.m_node.splitAxis = 3; }, -50},
      {"width 3", [](auto& r) { r.m_iCoordinateWidth = 3; }, -55},
      {"section id", [&](auto& r) { section(r)->id = 1; }, -90},
      {"reserved word", [&](auto& r) { section(r)->reserved = 1; }, -95},
      {"stored set without vertices", [&](auto& r) { section(r)->storedCoords.clear(); }, -100},
      {"stored set without a triangle", [&](auto& r) { section(r)->storedIndices = {0, 1}; }, -110},
      {"index width 3", [&](auto& r) { section(r)->indexWidth = 3; }, -120},
      {"stored coordinates not by three", [&](auto& r) { section(r)->storedCoords.pop_back(); }, -130},
      {"stored normals per vertex", [&](auto& r) { section(r)->storedNormals.resize(12); }, -140},
      {"stored indices not by three", [&](auto& r) { section(r)->storedIndices.push_back(0); }, -150},
      {"stored index 256 with width 1", [&](auto& r) { section(r)->storedIndices[1] = 256; }, -160},
      {"stored index past the stored vertices", [&](auto& r) { section(r)->storedIndices[1] = 4; }, -180},
      {"drawing set without vertices", [&](auto& r) { drawn(r)->vertexNum = 0; }, -100},
      {"drawing normals short", [&](auto& r) { drawn(r)->normals.resize(17); }, -140},
      {"drawing index past the vertices", [&](auto& r) { drawn(r)->indices[0] = 6; }, -180},
      {"polyline reserved word", [&](auto& r) { line(r)->reserved = 1; }, -90},
      {"polyline without points", [&](auto& r) { line(r)->vertexNum = 0; }, -300},
      {"polyline coordinates short", [&](auto& r) { line(r)->coords.pop_back(); }, -330},
      {"record count", [](auto& r) { r.m_base.recordNum = 4; }, -580},
  };
  // The fresh record holds one section with both sets, one with only a drawing set, and a
  // polyline, three records in all. A count of 4 is thus one too many, and the same rule can be
  // broken in either set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UlvMemoryBlockPolyElem record = Block();
    PushStoredSetSection(record)->DeriveDrawingSet();
    PushStoredSetSection(record)->DeriveDrawingSet();
    record.GetMTriSectionAt(1)->storedIndices.clear();  // drawing set only
    PushPolyline(record, 1);
    c.change(record);
    // The copy is taken after the change, so the comparison below shows what measuring did and not
    // what the case did.
    const UlvMemoryBlockPolyElem changed = record;
    std::vector<uint8_t> a, b;
    EXPECT_EQ(Codec::GetSizeToStore(record, 8, a, b), c.code);
    // No failure leaves the sets exchanged or the arrays touched.
    for (uint64_t i = 0; i < 2; ++i) {
      const UlvMTriSection& x = *record.GetMTriSectionAt(i);
      const UlvMTriSection& y = *changed.GetMTriSectionAt(i);
      EXPECT_EQ(x.coords, y.coords);
      EXPECT_EQ(x.normals, y.normals);
      EXPECT_EQ(x.indices, y.indices);
      EXPECT_EQ(x.storedCoords, y.storedCoords);
      EXPECT_EQ(x.storedIndices, y.storedIndices);
    }
  }

  // Measured with a stored set, n and t are the drawing set's arrays' again.
  UlvMemoryBlockPolyElem record = Block();
  UlvMTriSection* s = PushStoredSetSection(record);
  s->DeriveDrawingSet();
  s->vertexNum = 99;
  s->triangleNum = 99;
  std::vector<uint8_t> a, b;
  ASSERT_GT(Codec::GetSizeToStore(record, 8, a, b), 0);
  // The false counts of 99 are replaced from the array sizes: 18 coordinates give 6 vertices and 6
  // indices give 2 triangles.
  EXPECT_EQ(s->vertexNum, 6u);
  EXPECT_EQ(s->triangleNum, 2u);
}

// The flag puts an explicit index count before the indices, which may then exceed three per
// triangle. The normals still have to cover the complete triangles found among those indices,
// whatever triangle count the record states.
TEST(UlvMemoryBlockPolyElemTest, IndexCountFlagAllowsAStripTailButNoTriangleWithoutItsNormal) {
  // t = 2 with 8 indices: a tail of two after the triangles.
  auto image = [](uint32_t t, uint32_t indexCount) {
    ImageBytes b;
    Head(b, 1, UlvMemoryBlockFaceEdgeInterface::s_iIndexCountFlag);
    // Compared with the plain record, the size gains 4 bytes for the index count. For two
    // triangles and 8 indices it is 41 + 25 + 1 + 4 + 4 + 8 + 14 = 97.
    b.U32(100).U32(10008).U32(41 + 25 + 1 + 2 * t + 4 + indexCount + 14).U32(6).U32(0).U32(0).U32(0);
    b.U8(1).U32(4).U32(t).U32(1);
    SquareCoordinates(b).U8(0);
    for (uint32_t i = 0; i < t; ++i) b.U8(0x00).U8(0x10);
    b.U32(indexCount);
    // Eight indices run 0 1 2 3 0 1 2 3: the triangles 0 1 2 and 3 0 1, then the tail 2 3.
    for (uint32_t i = 0; i < indexCount; ++i) b.U8(static_cast<uint8_t>(i % 4));
    return b.NoAttributes().bytes;
  };
  UlvMemoryBlockPolyElem record;
  ASSERT_TRUE(Load(image(2, 8), record));
  const UlvMTriSection& s = *record.GetMTriSectionAt(0);
  EXPECT_EQ(s.storedIndices.size(), 8u);
  EXPECT_EQ(s.vertexNum, 6u);  // the tail takes no part in the drawing set
  EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Store(record).image, image(2, 8));

  // Two complete triangles with one normal fail before any drawing set is
  // derived from them.
  UlvResetCorruptionReports();
  // Six indices form two triangles, but the stated count of 1 brings only one normal. The failed
  // section is not listed, so the size drops to 0 even though the same record held a section from
  // the load before.
  EXPECT_FALSE(Load(image(1, 6), record));
  EXPECT_NE(UlvGetLastCorruption().find("fewer normals"), std::string::npos) << UlvGetLastCorruption();
  EXPECT_EQ(record.GetMTriSectionSize(), 0u);
}

// Run-length normals give 255 normals for every three bytes, so a stored
// set's triangle count is held to the indices the record can hold before
// its normals grow: a few hundred bytes never claim 255 000 normals.
TEST(UlvMemoryBlockPolyElemTest, AStoredTriangleCountBeyondTheIndicesAllocatesNothing) {
  constexpr uint32_t kRuns = 1000;
  ImageBytes b;
  Head(b, 1);
  b.U32(100).U32(10008).U32(41 + 25 + 1 + 3 * kRuns + 14).U32(6).U32(0).U32(0).U32(0);
  b.U8(1).U32(4).U32(255 * kRuns).U32(1);
  SquareCoordinates(b).U8(1);
  // Every run claims 255 normals, so the stated count of 255 000 agrees with the runs and only the
  // absent indices contradict it.
  for (uint32_t i = 0; i < kRuns; ++i) b.U8(255).U8(0x00).U8(0x10);
  b.NoAttributes();  // and no index at all
  UlvMemoryBlockPolyElem record;
  EXPECT_FALSE(Load(b.bytes, record));
  // The element was built but never listed, so it is reached through the underlying list. Capacity
  // is checked because clearing a vector would hide an allocation from its size, and the record is
  // new so that no earlier load can have left any.
  ASSERT_EQ(record.m_first.GetBuiltSize(), 1u);
  EXPECT_EQ(record.m_first.GetAt(0)->storedNormals.capacity(), 0u);
}

// A free record (kind 10000) holds its place in the list, though the header's record count of 1
// leaves it out. Both listed elements therefore go with a count of one.
TEST(UlvMemoryBlockPolyElemTest, FreeRecordsStayInTheSectionList) {
  ImageBytes b;
  Head(b, 1).U32(100).U32(10000).U32(40).Zero(28);
  StoredSetRecord(b, 140);
  UlvMemoryBlockPolyElem record = Block();
  std::vector<uint8_t> sectionSmall, polylineSmall;
  ASSERT_TRUE(Load(b.bytes, record, &sectionSmall, &polylineSmall));
  ASSERT_EQ(record.GetMTriSectionSize(), 2u);
  EXPECT_EQ(record.GetMTriSectionAt(0)->kind, 10000u);
  EXPECT_EQ(record.GetMTriSectionAt(0)->size, 40u);
  EXPECT_EQ(sectionSmall, (std::vector<uint8_t>{0, 1}));

  // In place the free record keeps its 40 bytes; afresh it shrinks to 12.
  std::vector<uint8_t> inPlace(b.bytes.size(), 0);
  // Encoding in place keeps the offsets and sizes from the load, so the section stays at 140 and
  // the result equals the input. A fresh layout needs only the 12 bytes of offset, kind and size,
  // which moves the section to 112.
  ASSERT_TRUE(Codec::Encode(record, 8, sectionSmall, polylineSmall, inPlace));
  EXPECT_EQ(inPlace, b.bytes);
  ImageBytes fresh;
  Head(fresh, 1).U32(100).U32(10000).U32(12);
  StoredSetRecord(fresh, 112);
  EXPECT_EQ(Store(record).image, fresh.bytes);
  UlvMemoryBlockPolyElem back;
  EXPECT_TRUE(Load(fresh.bytes, back));
}

// Every listed section has the arrays its counts promise, and a stored set
// the drawing set could be derived from, whether the load succeeded or not.
void ExpectElementsWhole(const UlvMemoryBlockPolyElem& record, const std::string& name) {
  // Free records are skipped, as they carry no geometry. Index counts are compared with at least
  // rather than equal, because a tail may follow the complete triangles; the tail's own indices
  // must still be in range.
  for (uint64_t i = 0; i < record.GetMTriSectionSize(); ++i) {
    const UlvMTriSection& s = *record.GetMTriSectionAt(i);
    if (s.kind == 10000) continue;
    ASSERT_EQ(s.coords.size(), 3u * s.vertexNum) << name;
    ASSERT_EQ(s.normals.size(), 3u * s.vertexNum) << name;
    ASSERT_GE(s.indices.size(), 3u * s.triangleNum) << name;
    for (uint32_t index : s.indices) ASSERT_LT(index, s.vertexNum) << name;
    // Integer division ignores an incomplete triangle: 8 indices ask for normals for 2 triangles,
    // which is 6 floats.
    ASSERT_GE(s.storedNormals.size(), 3 * (s.storedIndices.size() / 3)) << name;
    for (uint32_t index : s.storedIndices) ASSERT_LT(index, s.storedCoords.size() / 3) << name;
  }
  for (uint64_t i = 0; i < record.GetPolylineSize(); ++i) {
    const UlvPolyline& p = *record.GetPolylineAt(i);
    if (p.kind != 10000) {
      ASSERT_EQ(p.coords.size(), 3u * p.vertexNum) << name;
    }
  }
}

// The stored-set section, then two polylines.
std::vector<uint8_t> ThreeRecordImage() {
  // The records start at 100, 191 and 256, and the image ends at byte 321.
  ImageBytes b;
  Head(b, 3);
  StoredSetRecord(b, 100);
  PolylineRecord(b, 191, 1);
  return PolylineRecord(b, 256, 2).bytes;
}

TEST(UlvMemoryBlockPolyElemTest, DamagedImagesFailTheLoad) {
  const size_t section = 100, second = 256;
  struct Case {
    const char* name;
    size_t offset;
    uint32_t value;
    uint32_t width;
  };
  // Offsets count from the start of a record: 4 is the kind, 8 the size, 29 and 33 the two counts,
  // 37 the index width and 71 the first index, so 71 + 5 is the last one. The huge vertex count,
  // at 12 bytes a vertex, wraps to 0 in 32 bits, so a narrow size check would let it through.
  const Case cases[] = {
      {"wrong type", 0, 1, 4},
      {"section after a polyline", second + 4, 10008, 4},
      {"unknown kind", section + 4, 10001, 4},
      {"record size longer than the contents", section + 8, 92, 4},
      {"stored vertex count beyond the record", section + 29, 0x40000000, 4},
      {"stored triangle count beyond the record", section + 33, 0x7FFFFFFF, 4},
      {"index width 3", section + 37, 3, 4},
      {"stored index past its vertices", section + 71 + 5, 4, 1},
      {"stored vertex count below an index", section + 29, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = ThreeRecordImage();
    if (c.width == 1) {
      // A one-byte case is written directly so that the attribute bytes after the last index stay
      // as they were.
      image[c.offset] = static_cast<uint8_t>(c.value);
    } else {
      Patch(image, c.offset, c.value);
    }
    UlvMemoryBlockPolyElem back;
    UlvResetCorruptionReports();
    EXPECT_FALSE(Load(image, back));
    EXPECT_NE(UlvGetCorruptionCount(), 0u);
    ExpectElementsWhole(back, c.name);
  }
}

TEST(UlvMemoryBlockPolyElemTest, EveryTruncationAndByteDamageIsHandled) {
  const std::vector<uint8_t> image = ThreeRecordImage();
  UlvMemoryBlockPolyElem back;
  ASSERT_TRUE(Load(image, back));
  // The cuts run from the empty image to one byte short of the whole, and no proper prefix may
  // load. The same record is reused throughout, so leftovers of earlier loads are checked too.
  for (size_t cut = 0; cut < image.size(); ++cut) {
    EXPECT_FALSE(Load(std::vector<uint8_t>(image.begin(), image.begin() + cut), back)) << cut;
    ExpectElementsWhole(back, "cut at " + std::to_string(cut));
  }
  // Random damage: any result, but no read outside the image (the
  // sanitizers watch) and whole elements.
  std::mt19937 rng(19);
  // The fixed seed makes a failing round repeatable. One to four bytes change per round, and the
  // result of the load is ignored because a changed color or coordinate can still be valid.
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> damaged = image;
    for (int k = 0; k < 1 + round % 4; ++k) damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
    Load(damaged, back);
    ExpectElementsWhole(back, "random damage " + std::to_string(round));
    // A fatal assertion returns only from the helper it is in, so the loop has to stop by itself.
    if (HasFatalFailure()) return;
  }
}

// Clearing resets the listed size but destroys nothing, which saves allocations when blocks are
// loaded repeatedly. The price is that a pushed element comes with its old contents, here the
// indices 1 2 3 and the id 5, and the caller must overwrite them.
TEST(UlvMemoryBlockPolyElemTest, ListsKeepBuiltElementsForReuse) {
  UlvMemoryBlockPolyElem record;
  record.PushBackMTriSection()->storedIndices = {1, 2, 3};
  record.PushBackPolyline()->id = 5;
  EXPECT_EQ(record.GetMTriSectionSize(), 1u);
  EXPECT_EQ(record.GetPolylineSize(), 1u);
  EXPECT_EQ(record.GetMTriSectionBack(), record.GetMTriSectionAt(0));
  record.ClearMTriSection();
  record.ClearPolyline();
  EXPECT_EQ(record.GetMTriSectionBack(), nullptr);
  EXPECT_EQ(record.PushBackMTriSection()->storedIndices, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(record.PushBackPolyline()->id, 5u);
  record.ReservePolyline(4);
  record.PopBackPolylineTo(3);
  EXPECT_EQ(record.GetPolylineSize(), 3u);
  // The last of the three listed polylines was not used before, so it has the default id 0; the 5
  // belongs to the first.
  EXPECT_EQ(record.GetPolylineBack()->id, 0u);
  record.ReserveMTriSection(2);
  record.PopBackMTriSectionTo(0);
  EXPECT_EQ(record.GetMTriSectionSize(), 0u);
  // Copies duplicate every set; moves take them over.
  UlvMTriSection s;
  s.storedCoords = {1, 2, 3};
  s.storedNormals = {0, 0, 1};
  s.coords = {4, 5, 6};
  UlvMTriSection copy = s;
  UlvMTriSection moved = std::move(s);
  EXPECT_EQ(copy.storedCoords, moved.storedCoords);
  EXPECT_EQ(copy.coords, moved.coords);
  // A vector that has been moved from by construction is empty, which shows that the move took the
  // array over and did not copy it.
  EXPECT_TRUE(s.storedCoords.empty());
}

}  // namespace
}  // namespace ulv

/*
 * Checks how a block of display faces and edges becomes one byte image and is read back. Storing
 * first computes sizes and small-form flags and records each element's offset and size; encoding
 * then writes at those places, so a decoded block with its kept flags can be written again in
 * place. The unit cube is the common fixture: a 100-byte head, six face records of 89 bytes and
 * twelve edge records of 65. Tests alter either the cube before storing or its image before
 * loading, and expect a specific code, a failed load or whole elements.
 */
#include "outofcore/display_record_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "foundation/corruption.h"
#include "tests/outofcore/image_bytes.h"
#include "tests/support/sample_model.h"

namespace ulv {
namespace {

using Codec = UlvDisplayBlockCodec<UlvFaceRecordCodec, UlvEdgeRecordCodec>;

using Stored = test::DisplayImage;

// The record is not const because storing writes the computed offset and size into its elements;
// tests read them from the record afterwards.
Stored Store(UlvMemoryBlockFaceEdge& record) { return test::StoreDisplay<Codec>(record, 1); }

bool Load(const std::vector<uint8_t>& image, UlvMemoryBlockFaceEdge& record, bool ver19 = false,
          std::vector<uint8_t>* faceSmall = nullptr, std::vector<uint8_t>* edgeSmall = nullptr) {
  return test::LoadDisplay<Codec>(image, record, 1, ver19, faceSmall, edgeSmall);
}

// Each call builds a fresh cube, so damage done to one case does not leak into the next. Its faces
// have 4 vertices and 2 triangles each, its edges 2 points.
UlvMemoryBlockFaceEdge Cube() {
  UlvMemoryBlockFaceEdge record;
  test::FillUnitCube(&record);
  return record;
}

// Words are written byte by byte in little-endian order, whatever the host's order: 189 becomes BD
// 00 00 00. The position must leave four bytes inside the vector.
void Put32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& image, size_t at) {
  uint32_t v = 0;
  // The cast comes before the shift because a byte is promoted to int, and a byte of 0x80 or more
  // shifted by 24 would reach the sign bit.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(image[at + i]) << (8 * i);
  return v;
}

TEST(DisplayRecordCodecTest, CubeFaceInTheSmallFormTakes89Bytes) {
  UlvMemoryBlockFaceEdge record = Cube();
  const Stored s = Store(record);
  // A face takes 28 bytes of common head, 12 of counts and index width, 25 of coordinates, 4 of
  // normals, 6 of indices and 14 of attributes, 89 in total. An edge takes 28 + 4 + 19 + 14 = 65.
  // Offsets count from the start of the image, so the first face lies at 100 and the first edge at
  // 634.
  ASSERT_EQ(s.size, 100 + 6 * 89 + 12 * 65);
  ASSERT_EQ(s.image.size(), static_cast<size_t>(s.size));
  EXPECT_EQ(s.firstSmall, std::vector<uint8_t>(6, 1));
  EXPECT_EQ(s.secondSmall, std::vector<uint8_t>(12, 1));
  EXPECT_EQ(record.GetFaceAt(1)->offset, 189u);
  EXPECT_EQ(record.GetFaceAt(1)->size, 89u);
  EXPECT_EQ(record.GetEdgeAt(0)->offset, 100u + 6 * 89);
  EXPECT_EQ(record.GetEdgeAt(0)->size, 65u);

  // The face on x = 1: corners (1,0,0), (1,1,0), (1,1,1), (1,0,1), normal +x.
  const std::vector<uint8_t> face = {
      0xBD, 0, 0, 0, 0x11, 0x27, 0, 0, 89, 0, 0, 0,  // offset 189, kind 10001, size 89
      6, 0, 0, 0, 0xFF, 0x40, 0x30, 0x21,             // colour: rgb and alpha given, 0x213040FF
      2, 0, 0, 0, 0, 0, 0, 0,                         // id 2, reserved
      4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,             // n 4, t 2, index width 1
      1, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,        // small form, element origin (100, 0, 0)
      0, 0, 0, 0, 100, 0, 0, 100, 100, 0, 0, 100,     // coordinates relative to it
      1, 4, 0, 0,                                     // one run of four codes 0 (+x)
      0, 1, 2, 0, 2, 3,                               // indices
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};      // no attributes, 14 bytes
  ASSERT_EQ(face.size(), 89u);
  EXPECT_EQ(std::vector<uint8_t>(s.image.begin() + 189, s.image.begin() + 189 + 89), face);

  // The head: block head, then width 4, origin 0, step 0.01f, flags, words.
  std::vector<uint8_t> head(100, 0);
  Put32(head, 0, 1);
  Put32(head, 4, 18);
  Put32(head, 8, 1);
  Put32(head, 12, 100);
  // The box is six floats from byte 40, minimum first, so its maximum starts at byte 52.
  for (int i = 3; i < 6; ++i) Put32(head, 40 + 4 * i, 0x3F800000u);  // box max 1.0f
  Put32(head, 68, 4);
  Put32(head, 84, 0x3C23D70Au);  // 0.01f
  EXPECT_EQ(std::vector<uint8_t>(s.image.begin(), s.image.begin() + 100), head);

  // An edge along x at y = 1, z = 0: origin (0, 100, 0), points (0,0,0), (100,0,0).
  const size_t edge = 100 + 6 * 89 + 65;
  const std::vector<uint8_t> edgeBody = {2, 0, 0, 0, 1, 0, 0, 0, 0, 100, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 100, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(s.image.begin() + edge + 28, s.image.begin() + edge + 28 + 23), edgeBody);
}

TEST(DisplayRecordCodecTest, CubeRoundTripsAndReencodesToTheSameImage) {
  UlvMemoryBlockFaceEdge record = Cube();
  const UlvMemoryBlockFaceEdge original = record;
  const Stored s = Store(record);
  UlvMemoryBlockFaceEdge back;
  std::vector<uint8_t> faceSmall, edgeSmall;
  uint32_t transparency = 0;
  ASSERT_TRUE(Codec::Decode(s.image.data(), s.image.size(), false, 1, back, &faceSmall, &edgeSmall, &transparency));
  EXPECT_EQ(transparency, 2u);
  EXPECT_EQ(faceSmall, s.firstSmall);
  EXPECT_EQ(edgeSmall, s.secondSmall);
  ASSERT_EQ(back.GetFaceSize(), 6u);
  ASSERT_EQ(back.GetEdgeSize(), 12u);
  for (uint64_t i = 0; i < 6; ++i) {
    const UlvFaceDispPolygon& a = *original.GetFaceAt(i);
    const UlvFaceDispPolygon& b = *back.GetFaceAt(i);
    EXPECT_EQ(b.offset, record.GetFaceAt(i)->offset);
    EXPECT_EQ(b.kind, 10001u);
    EXPECT_EQ(b.id, a.id);
    EXPECT_EQ(b.color.rgba, a.color.rgba);
    EXPECT_EQ(b.indices, a.indices);
    EXPECT_EQ(b.normals, a.normals);  // axis normals decode exactly
    ASSERT_EQ(b.coords.size(), a.coords.size());
    // Decoded coordinates are cell centres, so 1.0 returns as about 1.005; the bound is half of
    // the 0.01 step plus a little for float rounding.
    for (size_t c = 0; c < a.coords.size(); ++c) EXPECT_NEAR(b.coords[c], a.coords[c], 0.0051);
    EXPECT_EQ(b.shapeFlags, 0u);
  }
  for (uint64_t i = 0; i < 12; ++i) {
    EXPECT_EQ(back.GetEdgeAt(i)->id, original.GetEdgeAt(i)->id);
    EXPECT_EQ(back.GetEdgeAt(i)->pointFlag, 0u);
  }
  // Storing again is stable because a cell centre lies half a step from either edge and falls back
  // into the same cell: 1.005 gives 100 again. Decoding to the cell's lower edge could slip to 99
  // through rounding.
  const Stored again = Store(back);
  EXPECT_EQ(again.image, s.image);
  // The in-place form (recorded offsets, sizes and kept flags) gives the
  // same bytes.
  std::vector<uint8_t> inPlace(s.image.size(), 0);
  ASSERT_TRUE(Codec::Encode(back, 1, faceSmall, edgeSmall, inPlace));
  EXPECT_EQ(inPlace, s.image);
}

// One case damages a fresh cube in one place and names the negative code that GetSizeToStore has
// to return.
struct SizeCase {
  const char* name;
  std::function<void(UlvMemoryBlockFaceEdge&)> damage;
  int64_t code;
};

TEST(DisplayRecordCodecTest, GetSizeToStoreCodes) {
  auto face = [](UlvMemoryBlockFaceEdge& r) { return r.GetFaceAt(2); };
  auto edge = [](UlvMemoryBlockFaceEdge& r) { return r.GetEdgeAt(3); };
  // Values 256 and 65536 lie past the four vertices as well, yet they return the width codes -160
  // and -170, so the check against the index width comes before the one against the vertex count.
  // Index 4 fits one byte and gets as far as -180. The record count excludes free elements:
  // freeing one face leaves 17 against the recorded 18.
  const SizeCase cases[] = {
      {"wrong type", [](auto& r) { r.m_base.blockType = 8; }, -10},
      {"inverted box", [](auto& r) { r.m_node.box.v[1] = 2; }, -40},
      {"split axis", [](auto& r) { r.m_node.splitAxis = 3; }, -50},
      {"width 3", [](auto& r) { r.m_iCoordinateWidth = 3; }, -55},
      {"face reserved word", [&](auto& r) { face(r)->reserved = 1; }, -90},
      {"face without vertices", [&](auto& r) { face(r)->vertexNum = 0; }, -100},
      {"face without triangles", [&](auto& r) { face(r)->triangleNum = 0; }, -110},
      {"index width 3", [&](auto& r) { face(r)->indexWidth = 3; }, -120},
      {"short coordinates", [&](auto& r) { face(r)->coords.pop_back(); }, -130},
      {"short normals", [&](auto& r) { face(r)->normals.resize(11); }, -140},
      {"index count", [&](auto& r) { face(r)->indices.push_back(0); }, -150},
      {"index 256 with width 1", [&](auto& r) { face(r)->indices[4] = 256; }, -160},
      {"index 65536 with width 2",
       [&](auto& r) {
         // The width has to be raised first, or 65536 would already fail as too large for one byte
         // and return -160.
         face(r)->indexWidth = 2;
         face(r)->indices[4] = 65536;
       },
       -170},
      {"index past the vertices", [&](auto& r) { face(r)->indices[4] = 4; }, -180},
      {"edge reserved word", [&](auto& r) { edge(r)->reserved = 7; }, -90},
      {"edge without vertices", [&](auto& r) { edge(r)->vertexNum = 0; }, -300},
      {"short edge coordinates", [&](auto& r) { edge(r)->coords.resize(5); }, -330},
      {"record count", [](auto& r) { r.m_base.recordNum = 17; }, -580},
      {"a free face does not count",
       [&](auto& r) { face(r)->kind = 10000; }, -580},
  };
  for (const SizeCase& c : cases) {
    UlvMemoryBlockFaceEdge record = Cube();
    c.damage(record);
    std::vector<uint8_t> a, b;
    EXPECT_EQ(Codec::GetSizeToStore(record, 1, a, b), c.code) << c.name;
  }
}

// Without the flag the number of indices is three times the triangle count and is not stored. With
// it, a 32-bit count precedes the indices, so a face may have no triangles at all or carry extra
// indices after them.
TEST(DisplayRecordCodecTest, IndexCountFlagStoresTheCountAndAStripTail) {
  UlvMemoryBlockFaceEdge record = Cube();
  record.m_iFlags = UlvMemoryBlockFaceEdgeInterface::s_iIndexCountFlag;
  UlvFaceDispPolygon* strip = record.GetFaceAt(0);
  strip->triangleNum = 0;
  strip->indices = {0, 1, 3, 2};  // a strip of two triangles and nothing else
  UlvFaceDispPolygon* tail = record.GetFaceAt(1);
  tail->indices = {0, 1, 2, 0, 2, 3, 1, 2};  // two triangles and a tail
  const Stored s = Store(record);
  ASSERT_GT(s.size, 0);
  // This is byte 169, the place where the indices of face 0 start when no count is stored.
  const size_t indexCount = 100 + 40 + 25 + 4;  // after the coordinate and normal blocks
  EXPECT_EQ(Get32(s.image, indexCount), 4u);
  EXPECT_EQ(std::vector<uint8_t>(s.image.begin() + indexCount + 4, s.image.begin() + indexCount + 8),
            (std::vector<uint8_t>{0, 1, 3, 2}));
  UlvMemoryBlockFaceEdge back;
  ASSERT_TRUE(Load(s.image, back));
  EXPECT_EQ(back.GetFaceAt(0)->indices, strip->indices);
  EXPECT_EQ(back.GetFaceAt(1)->indices, tail->indices);
  EXPECT_EQ(back.GetFaceAt(1)->triangleNum, 2u);

  // With the flag, the indices must still cover the triangles.
  tail->indices.resize(5);
  std::vector<uint8_t> a, b;
  EXPECT_EQ(Codec::GetSizeToStore(record, 1, a, b), -150);
}

TEST(DisplayRecordCodecTest, ShapeAndPointFlagsComeFromTheStoredValues) {
  UlvMemoryBlockFaceEdge record = Cube();
  // The first triangle repeats one index, which gives shape flag 1 on load; in the next face the
  // first triangle uses a single index three times, which gives 2.
  record.GetFaceAt(0)->indices = {1, 1, 3, 0, 2, 3};
  record.GetFaceAt(1)->indices = {2, 2, 2, 0, 2, 3};
  // Two points 0.001 apart share a grid cell: equal stored values.
  UlvEdgeDispLine* e = record.GetEdgeAt(0);
  // With a step of 0.01, x = 0.5 and x = 0.501 are 50 and 50.1 steps, and both are stored as 50.
  // The source points differ, so the flag can come only from the stored values.
  e->coords = {0.5f, 0.5f, 0.5f, 0.501f, 0.5f, 0.5f};
  const Stored s = Store(record);
  UlvMemoryBlockFaceEdge back;
  ASSERT_TRUE(Load(s.image, back));
  EXPECT_EQ(back.GetFaceAt(0)->shapeFlags, 1u);
  EXPECT_EQ(back.GetFaceAt(1)->shapeFlags, 2u);
  EXPECT_EQ(back.GetFaceAt(2)->shapeFlags, 0u);
  EXPECT_EQ(back.GetEdgeAt(0)->pointFlag, 2u);
  EXPECT_EQ(back.GetEdgeAt(1)->pointFlag, 0u);
}

// The cube's image with the face list's record 1 replaced by a free record
// of 40 bytes (recorded count 17).
std::vector<uint8_t> CubeWithFreeRecord() {
  // The result is a valid image, not a damaged one: offsets, sizes and the record count are all
  // brought back into agreement after the replacement.
  UlvMemoryBlockFaceEdge record = Cube();
  std::vector<uint8_t> image = Store(record).image;
  std::vector<uint8_t> out(image.size(), 0);
  std::memcpy(out.data(), image.data(), 189);
  // These are the three head words offset 189, kind 10000 and size 40. The 28 bytes behind them
  // stay 0 from the vector's construction.
  const uint8_t free40[12] = {0xBD, 0, 0, 0, 0x10, 0x27, 0, 0, 40, 0, 0, 0};
  std::memcpy(out.data() + 189, free40, sizeof(free40));
  out.resize(189 + 40);
  // Every later record moves 49 bytes down.
  for (size_t at = 189 + 89; at < image.size();) {
    const uint32_t size = Get32(image, at + 8);
    const size_t start = out.size();
    out.insert(out.end(), image.begin() + at, image.begin() + at + size);
    // A record's first word must equal its own position, so it is rewritten after the move: the
    // record from byte 278 now says 229.
    Put32(out, start, static_cast<uint32_t>(start));
    at += size;
  }
  // Free records are not counted, so 18 becomes 17 although 18 records are still present.
  Put32(out, 4, 17);
  return out;
}

TEST(DisplayRecordCodecTest, FreeRecordsStayInTheirListAndKeepTheirSizeInPlace) {
  const std::vector<uint8_t> image = CubeWithFreeRecord();
  UlvMemoryBlockFaceEdge record;
  std::vector<uint8_t> faceSmall, edgeSmall;
  ASSERT_TRUE(Load(image, record, false, &faceSmall, &edgeSmall));
  ASSERT_EQ(record.GetFaceSize(), 6u);
  EXPECT_EQ(record.GetFaceAt(1)->kind, 10000u);
  EXPECT_EQ(record.GetFaceAt(1)->size, 40u);
  // A free record still takes a slot in the flag list, with value 0, so that flags and elements
  // keep the same index.
  EXPECT_EQ(faceSmall, (std::vector<uint8_t>{1, 0, 1, 1, 1, 1}));
  EXPECT_EQ(record.GetEdgeSize(), 12u);

  // In place: the free record keeps its 40 bytes, the image is unchanged.
  std::vector<uint8_t> inPlace(image.size(), 0);
  ASSERT_TRUE(Codec::Encode(record, 1, faceSmall, edgeSmall, inPlace));
  EXPECT_EQ(inPlace, image);
  // Stored afresh it shrinks to a bare 12-byte head.
  const Stored fresh = Store(record);
  // The free record drops from 40 bytes to 12, which accounts for the 28.
  EXPECT_EQ(fresh.size, static_cast<int64_t>(image.size()) - 28);
  EXPECT_EQ(Get32(fresh.image, 189 + 8), 12u);
  UlvMemoryBlockFaceEdge back;
  ASSERT_TRUE(Load(fresh.image, back));
  EXPECT_EQ(back.GetFaceAt(1)->kind, 10000u);

  // An in-place store whose element changed size fails and writes nothing
  // past its record.
  record.GetFaceAt(0)->attributes.SetData(3, std::vector<uint8_t>(20, 1));
  std::vector<uint8_t> changed(image.size(), 0);
  EXPECT_FALSE(Codec::Encode(record, 1, faceSmall, edgeSmall, changed));
  // Flags that do not match the lists fail too.
  record.GetFaceAt(0)->attributes.Clear();
  // Five flags for six faces leave the last face without a known form.
  faceSmall.pop_back();
  EXPECT_FALSE(Codec::Encode(record, 1, faceSmall, edgeSmall, changed));
}

// Every listed element that is not free has the arrays its counts promise,
// whether the load succeeded or not: drawing, picking and highlight index
// them without checks.
void ExpectElementsWhole(const UlvMemoryBlockFaceEdge& record, const char* name) {
  for (uint64_t i = 0; i < record.GetFaceSize(); ++i) {
    const UlvFaceDispPolygon& f = *record.GetFaceAt(i);
    if (f.kind == 10000) continue;
    EXPECT_EQ(f.coords.size(), 3u * f.vertexNum) << name << " face " << i;
    EXPECT_EQ(f.normals.size(), 3u * f.vertexNum) << name << " face " << i;
    // More indices than the triangles need are allowed, because a strip tail may follow them.
    EXPECT_GE(f.indices.size(), 3u * f.triangleNum) << name << " face " << i;
    // ASSERT leaves this helper alone, not the calling test, so a caller that loops has to look at
    // HasFailure itself.
    for (uint32_t index : f.indices) ASSERT_LT(index, f.vertexNum) << name << " face " << i;
  }
  for (uint64_t i = 0; i < record.GetEdgeSize(); ++i) {
    const UlvEdgeDispLine& e = *record.GetEdgeAt(i);
    if (e.kind != 10000) {
      EXPECT_EQ(e.coords.size(), 3u * e.vertexNum) << name << " edge " << i;
    }
  }
}

struct LoadCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  bool ok;
};

// Each case changes one spot of a valid image, so a failure can be traced to one check. Within a
// face record the vertex count is at 28, the triangle count at 32 and the index width at 36; the
// run length is at 66, the last index at 74 and the attributes start at 75. A record count of 0 is
// accepted although records follow, while a count of 19 against 18 is not.
TEST(DisplayRecordCodecTest, DamagedImagesFailTheLoad) {
  // Offsets in the cube's image.
  const size_t face0 = 100, face1 = 189, edge0 = 100 + 6 * 89;
  const LoadCase cases[] = {
      {"intact", [](auto&) {}, true},
      {"record count 0 with records", [](auto& im) { Put32(im, 4, 0); }, true},
      {"60 bytes", [](auto& im) { im.resize(60); }, false},
      {"99 bytes", [](auto& im) { im.resize(99); }, false},
      {"header size 99", [](auto& im) { Put32(im, 12, 99); }, false},
      {"wrong type", [](auto& im) { Put32(im, 0, 8); }, false},
      {"width 3", [](auto& im) { Put32(im, 68, 3); }, false},
      {"inverted box", [](auto& im) { Put32(im, 40, 0x40000000u); }, false},
      {"record count above the records", [](auto& im) { Put32(im, 4, 19); }, false},
      {"offset word", [&](auto& im) { Put32(im, face1, 190); }, false},
      {"unknown kind", [&](auto& im) { Put32(im, face1 + 4, 10003); }, false},
      {"size below 12", [&](auto& im) { Put32(im, face1 + 8, 11); }, false},
      {"size word longer than the contents", [&](auto& im) { Put32(im, face1 + 8, 90); }, false},
      {"size word shorter than the contents", [&](auto& im) { Put32(im, face1 + 8, 88); }, false},
      {"face after an edge", [&](auto& im) { Put32(im, edge0 + 65 + 4, 10001); }, false},
      {"index width 3", [&](auto& im) { im[face1 + 36] = 3; }, false},
      {"index past the vertices", [&](auto& im) { im[face1 + 40 + 25 + 4 + 5] = 4; }, false},
      {"run of length 0", [&](auto& im) { im[face1 + 40 + 25 + 1] = 0; }, false},
      {"run past n", [&](auto& im) { im[face1 + 40 + 25 + 1] = 5; }, false},
      {"vertex count beyond the record", [&](auto& im) { Put32(im, face0 + 28, 0x40000000u); }, false},
      {"triangle count beyond the record", [&](auto& im) { Put32(im, face0 + 32, 0x7FFFFFFFu); }, false},
      {"attribute count beyond the record", [&](auto& im) { im[face1 + 75] = 3; }, false},
  };
  for (const LoadCase& c : cases) {
    UlvMemoryBlockFaceEdge record = Cube();
    std::vector<uint8_t> image = Store(record).image;
    c.damage(image);
    UlvMemoryBlockFaceEdge back;
    // Reports accumulate across loads, so the count is cleared before each case. A refused image
    // has to leave at least one report, and an accepted one none.
    UlvResetCorruptionReports();
    EXPECT_EQ(Load(image, back), c.ok) << c.name;
    EXPECT_EQ(UlvGetCorruptionCount() != 0, !c.ok) << c.name;
    // The elements are checked after refused loads too, since a load that stops midway may leave
    // elements in the lists.
    ExpectElementsWhole(back, c.name);
  }
}

TEST(DisplayRecordCodecTest, IndexCountBelowTheTrianglesFailsTheLoad) {
  UlvMemoryBlockFaceEdge record = Cube();
  record.m_iFlags = UlvMemoryBlockFaceEdgeInterface::s_iIndexCountFlag;
  std::vector<uint8_t> image = Store(record).image;
  // The stored count of face 0 is lowered from 6 to 5, one short of its two triangles. This is the
  // load-side counterpart of code -150.
  Put32(image, 100 + 40 + 25 + 4, 5);
  UlvMemoryBlockFaceEdge back;
  EXPECT_FALSE(Load(image, back));
}

TEST(DisplayRecordCodecTest, Version19HeadIsFourBytesShorter) {
  UlvMemoryBlockFaceEdge record = Cube();
  std::vector<uint8_t> image = Store(record).image;
  // Drop the object version word: every later head field moves down by 4;
  // records keep their offsets from the image start, so pad with 4 bytes.
  std::vector<uint8_t> old(image.begin(), image.begin() + 8);
  old.insert(old.end(), image.begin() + 12, image.begin() + 100);
  old.insert(old.end(), 4, 0);
  old.insert(old.end(), image.begin() + 100, image.end());
  UlvMemoryBlockFaceEdge back;
  ASSERT_TRUE(Load(old, back, true));
  // A head without the version word reads as version 0, while the fields behind it have to arrive
  // unshifted, which the coordinate width shows.
  EXPECT_EQ(back.m_base.objectVersion, 0u);
  EXPECT_EQ(back.m_iCoordinateWidth, 4u);
  EXPECT_EQ(back.GetFaceSize(), 6u);
  EXPECT_EQ(back.GetEdgeAt(11)->id, test::kSampleFirstEdgeId + 11);
}

TEST(DisplayRecordCodecTest, EveryTruncationAndByteDamageIsHandled) {
  UlvMemoryBlockFaceEdge record = Cube();
  // One face gets an attribute so that the cuts and the random damage reach attribute contents
  // too, not just the empty form.
  record.GetFaceAt(3)->attributes.SetData(9, {1, 2, 3, 4, 5});
  const std::vector<uint8_t> image = Store(record).image;
  // The same record receives one load after another, so results also depend on a load clearing
  // what the previous one left behind.
  UlvMemoryBlockFaceEdge back;
  for (size_t cut = 0; cut < image.size(); ++cut) {
    const std::vector<uint8_t> part(image.begin(), image.begin() + cut);
    EXPECT_FALSE(Load(part, back)) << cut;
  }
  // Random damage: any result, but no read outside the image (the sanitizers
  // watch), no vector larger than the image can fill, and whole elements.
  std::mt19937 rng(11);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> damaged = image;
    // Between one and four bytes change per round. The fixed seed makes a failing round repeat on
    // the next run.
    for (int k = 0; k < 1 + round % 4; ++k) damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
    Load(damaged, back);
    ExpectElementsWhole(back, "random damage");
    // The image stays the same kind of input for all rounds, so the first failure ends the test
    // instead of thousands of messages.
    if (HasFailure()) return;
  }
}

// The list keeps a count in use apart from the elements built. Clearing lowers only the first, so
// pushing hands out an old element with its vectors intact; whoever fills it has to overwrite each
// field.
TEST(DisplayElementListTest, KeepsBuiltElementsForReuse) {
  UlvMemoryBlockFaceEdge record;
  record.PushBackFace()->coords = {1, 2, 3};
  record.PushBackFace()->coords = {4, 5, 6};
  EXPECT_EQ(record.GetFaceSize(), 2u);
  record.ClearFace();
  EXPECT_EQ(record.GetFaceSize(), 0u);
  EXPECT_EQ(record.GetFaceBack(), nullptr);
  EXPECT_EQ(record.GetEdgeBack(), nullptr);
  // A reused element keeps its old contents.
  EXPECT_EQ(record.PushBackFace()->coords, (std::vector<float>{1, 2, 3}));
  record.PopBackFaceTo(0);
  record.ReserveFace(1);  // fewer than built: nothing lost
  record.PushBackFace();
  // The second built element comes back although the list was cleared, popped to 0 and reserved
  // below its size. The third push finds nothing built and adds a new element.
  EXPECT_EQ(record.PushBackFace()->coords, (std::vector<float>{4, 5, 6}));
  EXPECT_EQ(record.PushBackFace()->coords, std::vector<float>{});  // a new, all-zero element
  EXPECT_EQ(record.GetFaceSize(), 3u);
  // Popping "back" to more than is built builds the missing elements.
  record.PopBackFaceTo(5);
  EXPECT_EQ(record.GetFaceSize(), 5u);
  EXPECT_EQ(record.GetFaceBack()->vertexNum, 0u);
  // Copies duplicate, moves take the vectors over.
  UlvMemoryBlockFaceEdge copy = record;
  EXPECT_EQ(copy.GetFaceAt(1)->coords, (std::vector<float>{4, 5, 6}));
  UlvMemoryBlockFaceEdge moved = std::move(copy);
  EXPECT_EQ(moved.GetFaceSize(), 5u);
  // The source is left empty, counts included: no count above its elements.
  EXPECT_EQ(copy.GetFaceSize(), 0u);
  EXPECT_EQ(copy.m_first.GetBuiltSize(), 0u);
  copy = std::move(moved);
  EXPECT_EQ(copy.GetFaceSize(), 5u);
  EXPECT_EQ(moved.GetFaceSize(), 0u);
  // A moved-from list can be assigned to again, and the copy has vectors of its own.
  moved = copy;
  UlvFaceDispPolygon face = *moved.GetFaceAt(1);
  UlvFaceDispPolygon taken = std::move(face);
  EXPECT_TRUE(face.coords.empty());
  EXPECT_EQ(taken.coords, (std::vector<float>{4, 5, 6}));
}

}  // namespace
}  // namespace ulv

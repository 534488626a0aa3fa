/*
 * Tests the in-place clean-up of polylines and indexed triangle meshes. Each function moves the
 * surviving elements to the front of the caller's array in their old order, carries attributes
 * along where it takes them, and returns the new count; what lies behind that count is not
 * compared. Hand-made cases fix the rules, then random meshes run the triangle and vertex
 * functions against simple map-based references kept here. A change of rule in one of those
 * therefore has to be made in the cases and in its reference alike.
 */
#include "foundation/mesh_cleanup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <vector>

namespace ulv {

// In namespace ulv (for argument-dependent lookup) but local to this file.
static bool operator==(const UlvTri& a, const UlvTri& b) {
  // Compares position by position: {0, 1, 2} and {1, 2, 0} are different triangles here, as they
  // are for the duplicate search.
  return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2];
}
static std::ostream& operator<<(std::ostream& os, const UlvTri& t) {
  return os << '{' << t.v[0] << ',' << t.v[1] << ',' << t.v[2] << '}';
}
static std::ostream& operator<<(std::ostream& os, const UlvPointI& p) {
  return os << '(' << p.x << ',' << p.y << ',' << p.z << ')';
}

namespace {

// n must lie between 0 and the size of v, which is why callers first assert the returned count.
template <class T>
std::vector<T> Prefix(const std::vector<T>& v, int32_t n) {
  return std::vector<T>(v.begin(), v.begin() + n);
}

// Points named by small numbers: point k is (k, 2k, 3k).
std::vector<UlvPointI> Points(std::initializer_list<uint32_t> ids) {
  std::vector<UlvPointI> out;
  for (uint32_t k : ids) out.push_back({k, 2 * k, 3 * k});
  return out;
}

// Only neighbours are compared, so a point that returns later survives: 1, 1, 2, 2, 1 becomes 1,
// 2, 1. With keepTwo a line whose points are all equal shrinks to two points instead of one; a
// line with distinct points is treated as usual.
TEST(MeshCleanupTest, RemoveDuplicateLine) {
  struct Case {
    const char* name;
    std::vector<UlvPointI> points;
    bool keepTwo;
    int32_t expected;
    std::vector<UlvPointI> kept;
  };
  const Case cases[] = {
      {"one point", Points({7}), false, 1, Points({7})},
      {"runs collapse, a later return stays", Points({1, 1, 2, 2, 1}), false, 3, Points({1, 2, 1})},
      {"all equal", Points({4, 4, 4}), false, 1, Points({4})},
      {"all equal with keepTwo", Points({4, 4, 4}), true, 2, Points({4, 4})},
      {"keepTwo leaves distinct points alone", Points({1, 2, 2}), true, 2, Points({1, 2})},
      {"points differing in one coordinate", {{1, 2, 3}, {1, 2, 4}, {1, 2, 4}, {0, 2, 4}}, false, 3,
       {{1, 2, 3}, {1, 2, 4}, {0, 2, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UlvPointI> points = c.points;
    const int32_t n = UlvRemoveDuplicateLine(static_cast<int32_t>(points.size()), points.data(), c.keepTwo);
    ASSERT_EQ(n, c.expected);
    EXPECT_EQ(Prefix(points, n), c.kept);
  }
  // Counts below 2 come back as they are, without the array being read.
  EXPECT_EQ(UlvRemoveDuplicateLine(0, nullptr, true), 0);
  // A negative count is returned unchanged here, whereas the triangle functions turn it into 0.
  EXPECT_EQ(UlvRemoveDuplicateLine(-5, nullptr, true), -5);
}

struct TriCase {
  const char* name;
  std::vector<UlvTri> tris;
  bool keepSome;
  std::vector<UlvTri> kept;
  std::vector<uint16_t> keptAttrs;  // attribute i starts as 100 + i
};

// Runs fn over the case with attributes and again without, expecting the
// same triangles both times.
template <class Fn>
void CheckTriCases(const std::vector<TriCase>& cases, Fn fn) {
  for (const TriCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UlvTri> tris = c.tris;
    std::vector<uint16_t> attrs;
    for (size_t i = 0; i < tris.size(); ++i) attrs.push_back(static_cast<uint16_t>(100 + i));
    const int32_t n = fn(static_cast<int32_t>(tris.size()), tris.data(), attrs.data(), c.keepSome);
    ASSERT_EQ(n, static_cast<int32_t>(c.kept.size()));
    EXPECT_EQ(Prefix(tris, n), c.kept);
    EXPECT_EQ(Prefix(attrs, n), c.keptAttrs);

    std::vector<UlvTri> bare = c.tris;
    ASSERT_EQ(fn(static_cast<int32_t>(bare.size()), bare.data(), nullptr, c.keepSome), n);
    EXPECT_EQ(Prefix(bare, n), c.kept);
  }
  // No triangles: nothing is read.
  for (int32_t n : {0, -1}) EXPECT_EQ(fn(n, nullptr, nullptr, true), 0);
}

// A triangle is degenerate when any two of its indices are equal. keepSome matters only when no
// proper triangle exists: then the triangles that still span an edge, with two different indices,
// are kept, and if there are only points the first one stays. So {1, 1, 2}, {3, 3, 3}, {5, 4, 4}
// keeps the first and third, with attributes 100 and 102.
TEST(MeshCleanupTest, RemoveDegenerateTriangle) {
  CheckTriCases(
      {
          {"degenerate one removed", {{{0, 1, 2}}, {{3, 3, 4}}, {{5, 6, 7}}}, false, {{{0, 1, 2}}, {{5, 6, 7}}}, {100, 102}},
          {"first and last index equal", {{{4, 5, 4}}, {{0, 1, 2}}}, false, {{{0, 1, 2}}}, {101}},
          {"none proper without keepSome", {{{1, 1, 2}}, {{3, 3, 3}}}, false, {}, {}},
          {"keepSome keeps the edges", {{{1, 1, 2}}, {{3, 3, 3}}, {{5, 4, 4}}}, true, {{{1, 1, 2}}, {{5, 4, 4}}},
           {100, 102}},
          {"keepSome with only points keeps the first", {{{3, 3, 3}}, {{4, 4, 4}}}, true, {{{3, 3, 3}}}, {100}},
          {"keepSome unused when a proper one exists", {{{1, 1, 2}}, {{0, 1, 2}}}, true, {{{0, 1, 2}}}, {101}},
      },
      [](int32_t n, UlvTri* t, uint16_t* a, bool keepSome) { return UlvRemoveDegenerateTriangle(n, t, a, keepSome); });
}

// Triangles count as equal only with the same indices in the same order; the first of them stays
// with its attribute. The lambda drops the last argument because this function has no keepSome.
TEST(MeshCleanupTest, RemoveDuplicateTriangle) {
  CheckTriCases(
      {
          {"rotation is another triangle", {{{0, 1, 2}}, {{1, 2, 0}}, {{0, 1, 2}}}, false, {{{0, 1, 2}}, {{1, 2, 0}}},
           {100, 101}},
          {"later repeats of several", {{{5, 5, 5}}, {{1, 2, 3}}, {{5, 5, 5}}, {{1, 2, 3}}, {{1, 2, 4}}}, false,
           {{{5, 5, 5}}, {{1, 2, 3}}, {{1, 2, 4}}}, {100, 101, 104}},
      },
      [](int32_t n, UlvTri* t, uint16_t* a, bool) { return UlvRemoveDuplicateTriangle(n, t, a); });
}

// Each point is merged into its first equal and the triangles are renumbered to the shortened
// array. With points 5, 5, 6, 5, 7 the positions 0, 2 and 4 survive as 0, 1 and 2, so the triangle
// {4, 3, 2} becomes {2, 0, 1}. An index past the last point turns into 0. Attributes here belong
// to points, and no triangle is removed, even if merging makes it degenerate.
TEST(MeshCleanupTest, RemoveDuplicateVertex) {
  struct Case {
    const char* name;
    std::vector<UlvPointI> points;
    std::vector<UlvTri> tris;
    int32_t expected;
    std::vector<UlvPointI> kept;
    std::vector<uint16_t> keptAttrs;  // attribute i starts as 100 + i
    std::vector<UlvTri> renumbered;
  };
  const Case cases[] = {
      {"repeat merged into its first", Points({1, 2, 1, 3}), {{{0, 2, 3}}}, 3, Points({1, 2, 3}), {100, 101, 103},
       {{{0, 0, 2}}}},
      {"indices past a removed point move down", Points({5, 5, 6, 5, 7}), {{{4, 3, 2}}, {{1, 0, 4}}}, 3,
       Points({5, 6, 7}), {100, 102, 104}, {{{2, 0, 1}}, {{0, 0, 2}}}},
      {"out-of-range indices become 0", Points({1, 2, 2}), {{{2, 3, 0xFFFFFFFFu}}, {{0x80000000u, 1, 7}}}, 2,
       Points({1, 2}), {100, 101}, {{{1, 0, 0}}, {{0, 1, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UlvPointI> points = c.points;
    std::vector<UlvTri> tris = c.tris;
    std::vector<uint16_t> attrs;
    for (size_t i = 0; i < points.size(); ++i) attrs.push_back(static_cast<uint16_t>(100 + i));
    const int32_t n = UlvRemoveDuplicateVertex(static_cast<int32_t>(tris.size()), tris.data(),
                                               static_cast<int32_t>(points.size()), points.data(), attrs.data());
    ASSERT_EQ(n, c.expected);
    EXPECT_EQ(Prefix(points, n), c.kept);
    EXPECT_EQ(Prefix(attrs, n), c.keptAttrs);
    EXPECT_EQ(tris, c.renumbered);

    std::vector<UlvPointI> bare = c.points;
    std::vector<UlvTri> bareTris = c.tris;
    ASSERT_EQ(UlvRemoveDuplicateVertex(static_cast<int32_t>(bareTris.size()), bareTris.data(),
                                       static_cast<int32_t>(bare.size()), bare.data(), nullptr),
              n);
    EXPECT_EQ(Prefix(bare, n), c.kept);
    EXPECT_EQ(bareTris, c.renumbered);
  }

  // Without points every index is out of range; without triangles none is
  // touched; negative counts read nothing.
  std::vector<UlvTri> tris = {{{4, 0, 9}}};
  EXPECT_EQ(UlvRemoveDuplicateVertex(1, tris.data(), -3, nullptr, nullptr), 0);
  EXPECT_EQ(tris[0], (UlvTri{{0, 0, 0}}));
  std::vector<UlvPointI> points = Points({3, 3});
  EXPECT_EQ(UlvRemoveDuplicateVertex(-1, nullptr, 2, points.data(), nullptr), 1);
}

// Plain references, step by step with ordered maps.
int32_t ReferenceDegenerate(std::vector<UlvTri>& tris, std::vector<uint16_t>* attrs, bool keepSome) {
  // Builds new vectors and leaves tris untouched, so that the keepSome pass can filter the full
  // original list again.
  auto keepWhere = [&](auto keep) {
    std::vector<UlvTri> outTris;
    std::vector<uint16_t> outAttrs;
    for (size_t i = 0; i < tris.size(); ++i) {
      if (!keep(tris[i])) continue;
      outTris.push_back(tris[i]);
      if (attrs) outAttrs.push_back((*attrs)[i]);
    }
    return std::make_pair(outTris, outAttrs);
  };
  auto result = keepWhere([](const UlvTri& t) { return t.v[0] != t.v[1] && t.v[1] != t.v[2] && t.v[0] != t.v[2]; });
  if (result.first.empty() && keepSome) {
    result = keepWhere([](const UlvTri& t) { return !(t.v[0] == t.v[1] && t.v[1] == t.v[2]); });
    // Only single-point triangles are left. Returning 1 without moving anything keeps the first
    // one, which already stands at the front with its attribute.
    if (result.first.empty() && !tris.empty()) return 1;
  }
  std::copy(result.first.begin(), result.first.end(), tris.begin());
  if (attrs) std::copy(result.second.begin(), result.second.end(), attrs->begin());
  return static_cast<int32_t>(result.first.size());
}

int32_t ReferenceDuplicateTriangle(std::vector<UlvTri>& tris, std::vector<uint16_t>* attrs) {
  std::map<UlvTri, size_t> seen;
  size_t kept = 0;
  for (size_t i = 0; i < tris.size(); ++i) {
    // emplace fails for a triangle already in the map, which makes this a later repeat. kept never
    // exceeds i, so writing to the front cannot overwrite a triangle that is still to be read.
    if (!seen.emplace(tris[i], i).second) continue;
    tris[kept] = tris[i];
    if (attrs) (*attrs)[kept] = (*attrs)[i];
    ++kept;
  }
  return static_cast<int32_t>(seen.size());
}

int32_t ReferenceDuplicateVertex(std::vector<UlvTri>& tris, std::vector<UlvPointI>& points,
                                 std::vector<uint16_t>* attrs) {
  std::map<UlvPointI, uint32_t> firstOf;
  std::map<uint32_t, uint32_t> mapping;  // old position -> first position
  // removedBefore[i] counts the points dropped ahead of position i, which is how far a surviving
  // point moves down. Points 5, 5, 6, 5, 7 give 0, 0, 1, 1, 2, 2. The extra entry also provides
  // removedBefore[0] when there are no points, which the renumbering reads for out-of-range
  // indices.
  std::vector<uint32_t> removedBefore(points.size() + 1, 0);
  for (uint32_t i = 0; i < points.size(); ++i) {
    auto [it, added] = firstOf.emplace(points[i], i);
    mapping[i] = it->second;
    removedBefore[i + 1] = removedBefore[i] + (added ? 0 : 1);
  }
  size_t kept = 0;
  for (uint32_t i = 0; i < points.size(); ++i) {
    if (mapping[i] != i) continue;
    points[kept] = points[i];
    if (attrs) (*attrs)[kept] = (*attrs)[i];
    ++kept;
  }
  for (UlvTri& t : tris) {
    for (uint32_t& d : t.v) {
      // For a known index emplace leaves the entry alone and returns it; an out-of-range one is
      // inserted with 0 and so ends at 0 - removedBefore[0] = 0. With points 5, 5, 6, 5, 7, index
      // 4 becomes 4 - 2 = 2, and index 3, whose first equal is at 0, becomes 0.
      const uint32_t f = mapping.emplace(d, 0).first->second;
      d = f - removedBefore[f];
    }
  }
  return static_cast<int32_t>(firstOf.size());
}

// Random meshes with repeats, degenerate triangles, out-of-range indices and
// with or without attributes, each function against its reference. Large
// meshes make the working tables grow several times.
TEST(MeshCleanupTest, RandomMeshesMatchReference) {
  std::mt19937 engine(20240611);
  auto rng = [&engine] { return static_cast<uint32_t>(engine()); };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    // The first 50 rounds use up to 39 points and 39 triangles and can draw none at all, which
    // allows for empty arrays; the last ten use thousands.
    const uint32_t nPoints = round < 50 ? rng() % 40 : 3000 + rng() % 20000;
    const uint32_t nTris = round < 50 ? rng() % 40 : 5000 + rng() % 20000;
    // Few distinct coordinate values give many repeats; high-bit values
    // check that words compare as unsigned.
    const uint32_t spread = 1 + rng() % (round < 50 ? 3 : 40);
    auto coordinate = [&]() -> uint32_t { return (rng() % 2 ? 0x80000000u : 0u) + rng() % spread; };
    std::vector<UlvPointI> points(nPoints);
    for (UlvPointI& p : points) p = {coordinate(), coordinate(), coordinate()};
    std::vector<UlvTri> tris(nTris);
    // Small rounds draw indices from a range of 1 to 8 regardless of the point count, and large
    // ones reach up to three positions past the end, so both can contain out-of-range indices.
    const uint32_t indexRange = round < 50 ? 1 + rng() % 8 : nPoints + 3;
    for (UlvTri& t : tris) t = {{rng() % indexRange, rng() % indexRange, rng() % indexRange}};
    const bool withAttrs = rng() % 4 != 0;
    std::vector<uint16_t> pointAttrs(nPoints), triAttrs(nTris);
    for (uint16_t& a : pointAttrs) a = static_cast<uint16_t>(rng());
    for (uint16_t& a : triAttrs) a = static_cast<uint16_t>(rng());
    const bool keepSome = rng() % 2 != 0;

    {
      std::vector<UlvTri> expected = tris, actual = tris;
      std::vector<uint16_t> expectedAttrs = triAttrs, actualAttrs = triAttrs;
      const int32_t n = ReferenceDegenerate(expected, withAttrs ? &expectedAttrs : nullptr, keepSome);
      ASSERT_EQ(UlvRemoveDegenerateTriangle(static_cast<int32_t>(nTris), actual.data(),
                                            withAttrs ? actualAttrs.data() : nullptr, keepSome),
                n);
      EXPECT_EQ(Prefix(actual, n), Prefix(expected, n));
      EXPECT_EQ(Prefix(actualAttrs, n), Prefix(expectedAttrs, n));
    }
    {
      std::vector<UlvTri> expected = tris, actual = tris;
      std::vector<uint16_t> expectedAttrs = triAttrs, actualAttrs = triAttrs;
      const int32_t n = ReferenceDuplicateTriangle(expected, withAttrs ? &expectedAttrs : nullptr);
      ASSERT_EQ(
          UlvRemoveDuplicateTriangle(static_cast<int32_t>(nTris), actual.data(), withAttrs ? actualAttrs.data() : nullptr),
          n);
      EXPECT_EQ(Prefix(actual, n), Prefix(expected, n));
      EXPECT_EQ(Prefix(actualAttrs, n), Prefix(expectedAttrs, n));
    }
    {
      std::vector<UlvTri> expectedTris = tris, actualTris = tris;
      std::vector<UlvPointI> expected = points, actual = points;
      std::vector<uint16_t> expectedAttrs = pointAttrs, actualAttrs = pointAttrs;
      const int32_t n = ReferenceDuplicateVertex(expectedTris, expected, withAttrs ? &expectedAttrs : nullptr);
      ASSERT_EQ(UlvRemoveDuplicateVertex(static_cast<int32_t>(nTris), actualTris.data(), static_cast<int32_t>(nPoints),
                                         actual.data(), withAttrs ? actualAttrs.data() : nullptr),
                n);
      EXPECT_EQ(Prefix(actual, n), Prefix(expected, n));
      EXPECT_EQ(Prefix(actualAttrs, n), Prefix(expectedAttrs, n));
      // Compared in full, not as a prefix, because renumbering keeps every triangle.
      EXPECT_EQ(actualTris, expectedTris);
    }
  }
}

}  // namespace
}  // namespace ulv

#include "foundation/mesh_cleanup.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace ulv {

namespace {

size_t CountOf(int32_t n) { return n > 0 ? static_cast<size_t>(n) : 0; }

// The three words of a point or a triangle, compared in order.
struct Words3 {
  uint32_t a;
  uint32_t b;
  uint32_t c;
  bool operator==(const Words3&) const = default;
};

Words3 WordsOf(const UlvPointI& p) { return {p.x, p.y, p.z}; }
Words3 WordsOf(const UlvTri& t) { return {t.v[0], t.v[1], t.v[2]}; }

// Mixes all 96 bits into every bit of the result, so that the low bits used
// as a slot number spread regular grids and index runs evenly.
uint64_t Hash(const Words3& w) {
  uint64_t h = (w.a * 0x9E3779B97F4A7C15ull) ^ (w.b * 0xC2B2AE3D27D4EB4Full) ^ (w.c * 0x165667B19E3779F9ull);
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return h;
}

// The first occurrence of each distinct element of an array that is being
// compacted in place. Slots hold positions in the compacted prefix of the
// array (which never moves again), so an element is compared where it now
// lives. Open addressing with linear probing, at most half full: the table
// doubles as distinct elements arrive, so its size follows their number,
// not the array's.
template <class T>
class FirstOccurrenceTable {
 public:
  FirstOccurrenceTable(const T* elems, size_t n) : m_elems(elems), m_n(n) {
    size_t slots = 16;
    while (slots < 2 * n && slots < kInitialSlots) slots *= 2;
    Reset(slots);
  }

  // The position of the kept element equal to element i; when there is
  // none, position (where the caller is about to move element i) becomes
  // its first occurrence and is returned. Element i and those after it must
  // still be unmoved. The slot of an element further on is fetched ahead, as
  // slots are met in no useful order.
  uint32_t FindOrAdd(size_t i, uint32_t position) {
    if (i + kLookAhead < m_n) __builtin_prefetch(&m_slots[Hash(WordsOf(m_elems[i + kLookAhead])) & m_mask]);
    if (2 * (m_count + 1) > m_slots.size()) Grow();
    const Words3 w = WordsOf(m_elems[i]);
    for (size_t s = Hash(w) & m_mask;; s = (s + 1) & m_mask) {
      const uint32_t slot = m_slots[s];
      if (slot == kEmpty) {
        m_slots[s] = position;
        ++m_count;
        return position;
      }
      if (WordsOf(m_elems[slot]) == w) return slot;
    }
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;  // positions stay below 2^31
  static constexpr size_t kInitialSlots = 1024;
  static constexpr size_t kLookAhead = 16;

  void Reset(size_t slots) {
    m_slots.assign(slots, kEmpty);
    m_mask = slots - 1;
  }

  void Grow() {
    std::vector<uint32_t> old;
    old.swap(m_slots);
    Reset(old.size() * 2);
    for (const uint32_t slot : old) {
      if (slot == kEmpty) continue;
      size_t s = Hash(WordsOf(m_elems[slot])) & m_mask;
      while (m_slots[s] != kEmpty) s = (s + 1) & m_mask;
      m_slots[s] = slot;
    }
  }

  const T* m_elems;
  size_t m_n;
  std::vector<uint32_t> m_slots;
  size_t m_mask = 0;
  size_t m_count = 0;
};

// The compaction all four functions share: walks the n elements in order and
// moves each one that keep (element, old position, new position) accepts
// down to its new position, with its attribute when attrs is non-null.
// keep sees the elements before the new position already compacted. Returns
// the number kept.
template <class T, class Keep>
uint32_t Compact(size_t n, T* elems, uint16_t* attrs, Keep keep) {
  uint32_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    const T e = elems[i];
    if (!keep(e, i, kept)) continue;
    elems[kept] = e;
    if (attrs) attrs[kept] = attrs[i];
    ++kept;
  }
  return kept;
}

bool HasThreeIndices(const UlvTri& t) { return t.v[0] != t.v[1] && t.v[1] != t.v[2] && t.v[0] != t.v[2]; }

bool IsNotAPoint(const UlvTri& t) { return t.v[0] != t.v[1] || t.v[1] != t.v[2]; }

}  // namespace

int32_t UlvRemoveDuplicateLine(int32_t n, UlvPointI* points, bool keepTwo) {
  if (n < 2) return n;
  const uint32_t kept = Compact(CountOf(n), points, nullptr, [points](const UlvPointI& p, size_t, uint32_t at) {
    return at == 0 || !(p == points[at - 1]);
  });
  // All points equal the first: the second element is still an equal point.
  if (kept == 1 && keepTwo) return 2;
  return static_cast<int32_t>(kept);
}

int32_t UlvRemoveDegenerateTriangle(int32_t n, UlvTri* tris, uint16_t* attrs, bool keepSome) {
  const size_t count = CountOf(n);
  bool anyProper = false;
  bool anyNotAPoint = false;
  for (size_t i = 0; i < count && !anyProper; ++i) {
    anyProper = HasThreeIndices(tris[i]);
    anyNotAPoint = anyNotAPoint || IsNotAPoint(tris[i]);
  }
  if (anyProper) {
    return static_cast<int32_t>(
        Compact(count, tris, attrs, [](const UlvTri& t, size_t, uint32_t) { return HasThreeIndices(t); }));
  }
  if (!keepSome || count == 0) return 0;
  if (anyNotAPoint) {
    return static_cast<int32_t>(
        Compact(count, tris, attrs, [](const UlvTri& t, size_t, uint32_t) { return IsNotAPoint(t); }));
  }
  return 1;  // the first triangle, already in place
}

int32_t UlvRemoveDuplicateTriangle(int32_t n, UlvTri* tris, uint16_t* attrs) {
  const size_t count = CountOf(n);
  FirstOccurrenceTable<UlvTri> seen(tris, count);
  return static_cast<int32_t>(Compact(count, tris, attrs, [&seen](const UlvTri&, size_t i, uint32_t at) {
    return seen.FindOrAdd(i, at) == at;
  }));
}

int32_t UlvRemoveDuplicateVertex(int32_t nTris, UlvTri* tris, int32_t nPoints, UlvPointI* points, uint16_t* attrs) {
  const size_t pointCount = CountOf(nPoints);
  // The new position of every old point; not zeroed, as every entry is set.
  std::unique_ptr<uint32_t[]> newPosition(new uint32_t[pointCount]);
  FirstOccurrenceTable<UlvPointI> seen(points, pointCount);
  const uint32_t kept = Compact(pointCount, points, attrs, [&](const UlvPointI&, size_t i, uint32_t at) {
    const uint32_t first = seen.FindOrAdd(i, at);
    newPosition[i] = first;
    return first == at;
  });
  const size_t triCount = CountOf(nTris);
  for (size_t t = 0; t < triCount; ++t) {
    for (uint32_t& d : tris[t].v) d = d < pointCount ? newPosition[d] : 0;
  }
  return static_cast<int32_t>(kept);
}

}  // namespace ulv

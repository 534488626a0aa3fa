// The triangles of a face's (or triangle section's) index array, in the
// order the pick tests and the highlight borders meet them: first the listed
// triangles (indices 3k, 3k + 1, 3k + 2 for k below the triangle count),
// then the strip tail, the triangle (j - 2, j - 1, j) for every index
// position j from 3 x count + 2 on, skipping a strip triangle that repeats
// index j - 1 (index j - 2 equal to it, or index j).
//
// Each triangle has a number: k for a listed one, j (the index position of
// its last corner) for a strip one; the section accessor reads a triangle
// back by this number.
//
// A triangle count above what the index array holds counts as the whole
// triangles it does hold, so a walk never reads past the array.
#pragma once

#include <cstdint>

namespace ulv {

// visit(a, b, c, number) for every triangle, a, b, c its corner indices.
template <class Visit>
inline void UlvForEachTriangle(const uint32_t* indices, uint64_t indexCount, uint64_t triangleCount,
                               Visit&& visit) {
  const uint64_t listed = triangleCount < indexCount / 3 ? triangleCount : indexCount / 3;
  for (uint64_t k = 0; k < listed; ++k) {
    const uint32_t* t = indices + 3 * k;
    visit(t[0], t[1], t[2], k);
  }
  for (uint64_t j = 3 * listed + 2; j < indexCount; ++j) {
    const uint32_t a = indices[j - 2];
    const uint32_t b = indices[j - 1];
    const uint32_t c = indices[j];
    if (a == b || b == c) continue;
    visit(a, b, c, j);
  }
}

}  // namespace ulv

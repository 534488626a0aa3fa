// Clean-up of polylines and triangle meshes in integer (quantised)
// coordinates before they are stored.
//
// Every function works in place on the caller's arrays, keeps the order of
// what remains and returns the new element count. Kept elements move down
// over the removed ones; the array past the returned count holds leftovers.
// An optional u16 attribute array (null for none) runs parallel to the array
// it belongs to (one value per triangle, or per point for
// UlvRemoveDuplicateVertex) and is compacted exactly like it.
//
// Points and triangles are equal when their three words are equal in order:
// {1, 2, 3} and {2, 3, 1} are different triangles. A negative count counts as
// 0: the array it describes is neither read nor written.
#pragma once

#include <cstdint>

#include "foundation/points.h"
#include "platform/export.h"

namespace ulv {

// Removes every point equal to the point kept just before it; returns the
// number kept. n < 2 is returned unchanged. When every point equals the first
// and keepTwo is set, returns 2: the line keeps two coincident points.
ULV_API int32_t UlvRemoveDuplicateLine(int32_t n, UlvPointI* points, bool keepTwo);

// Removes triangles with a repeated index. When none would remain and
// keepSome is set, keeps instead every triangle whose three indices are not
// all equal, and when even none of those is left, the first triangle alone.
// Returns the number kept (0 for n <= 0, or when none is kept without
// keepSome).
ULV_API int32_t UlvRemoveDegenerateTriangle(int32_t n, UlvTri* tris, uint16_t* attrs, bool keepSome);

// Removes every triangle equal to an earlier one; returns the number of
// distinct triangles.
ULV_API int32_t UlvRemoveDuplicateTriangle(int32_t n, UlvTri* tris, uint16_t* attrs);

// Keeps the first of each set of equal points, compacts the points (and
// attrs, one per point) and renumbers all three indices of each of the nTris
// triangles to the kept copy's new position. An index outside 0 to
// nPoints - 1 becomes 0 (it indexes nothing on the way). Returns the number
// of distinct points.
ULV_API int32_t UlvRemoveDuplicateVertex(int32_t nTris, UlvTri* tris, int32_t nPoints, UlvPointI* points,
                                         uint16_t* attrs);

}  // namespace ulv

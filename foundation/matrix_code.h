// The compact matrix code: an identity flag, three quarter-turn indices and a
// translation, the form the assembly-tree block stores placements in.
//
// A code (identity, idx, t) stands for: the identity when identity is true;
// otherwise the identity, then RotateX, RotateY and RotateZ by idx[0], idx[1]
// and idx[2] quarter turns (cosines {1, 0, -1, 0}, sines {0, 1, 0, -1}), then
// Translate by t.
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace ulv {

// Writes the identity to m (16 doubles); does nothing for a null pointer.
ULV_API void UlvInitMatrixData(double* m);

// Encodes the matrix m (16 doubles; null reads as the identity). Returns 10
// when isIdentity, idx or t is null (nothing written). Otherwise clears the
// outputs and: sets *isIdentity and returns 0 when m is the identity within
// 1e-12; else stores m12, m13, m14 in t and returns 0 with idx set to the
// first rotation code, in the order X 0..3 (outermost), Y 0..3, Z 0..3
// (innermost), whose matrix matches the untranslated m within 1e-12; or
// returns -1 when none matches (idx stays 0, t keeps the translation). A
// NaN element matches nothing.
ULV_API int32_t UlvConvMatrixData(const double* m, bool* isIdentity, int32_t idx[3], double t[3]);

// Decodes a code into out (16 doubles); t is ignored for the identity code.
// Returns 0 when written; 10, writing nothing, when out is null, when idx or t
// is null for a code that is not the identity, or when an index lies outside
// 0..3 (codes come from files, so they are checked rather than trusted).
ULV_API int32_t UlvConvMatrixData(bool isIdentity, const int32_t idx[3], const double t[3],
                                  double* out);

}  // namespace ulv

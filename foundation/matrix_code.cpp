/*
 * Converts between 4x4 matrices and a compact code of quarter turns plus a translation. Both
 * directions share one table of 64 rotations, built on first use. Encoding strips the translation
 * and searches the table; decoding indexes it directly and puts the translation back.
 */
#include "foundation/matrix_code.h"

#include <array>
#include <cmath>

#include "foundation/matrix4.h"

namespace ulv {
namespace {

// Exact values, since std::cos(pi/2) would leave a residue near 6e-17.
constexpr double kQuarterCos[4] = {1.0, 0.0, -1.0, 0.0};
constexpr double kQuarterSin[4] = {0.0, 1.0, 0.0, -1.0};
constexpr double kCodeTolerance = 1e-12;

// The rotation part of a code, without translation.
EMatrix4 CodeRotation(int32_t ix, int32_t iy, int32_t iz) {
  EMatrix4 m;
  m.RotateX(kQuarterCos[ix], kQuarterSin[ix]);
  m.RotateY(kQuarterCos[iy], kQuarterSin[iy]);
  m.RotateZ(kQuarterCos[iz], kQuarterSin[iz]);
  return m;
}

// The 64 rotations in search order: index x*16 + y*4 + z.
const std::array<EMatrix4, 64>& CodeRotations() {
  static const std::array<EMatrix4, 64> rotations = [] {
    std::array<EMatrix4, 64> r;
    for (int32_t i = 0; i < 64; ++i) r[i] = CodeRotation(i / 16, (i / 4) % 4, i % 4);
    return r;
  }();
  return rotations;
}

// Every element within tol; unlike EMatrix4::IsSameMatrix a NaN never matches.
bool Matches(const EMatrix4& a, const EMatrix4& b) {
  for (int32_t i = 0; i < 16; ++i) {
    // The negated <= rejects NaN, for which a plain > test would be false.
    if (!(std::fabs(a[i] - b[i]) <= kCodeTolerance)) return false;
  }
  return true;
}

}  // namespace

void UlvInitMatrixData(double* m) { EMatrix4().GetElements(m); }

int32_t UlvConvMatrixData(const double* m, bool* isIdentity, int32_t idx[3], double t[3]) {
  if (isIdentity == nullptr || idx == nullptr || t == nullptr) return 10;
  *isIdentity = false;
  for (int32_t i = 0; i < 3; ++i) {
    idx[i] = 0;
    t[i] = 0.0;
  }
  EMatrix4 copy(m);
  if (Matches(copy, EMatrix4())) {
    *isIdentity = true;
    return 0;
  }
  for (int32_t i = 0; i < 3; ++i) {
    t[i] = copy[12 + i];
    // With m15 = 1 this leaves 0, as in the table; any other m15 fails the match on element 15
    // itself.
    copy[12 + i] -= copy[12 + i] * copy[15];
  }
  const std::array<EMatrix4, 64>& rotations = CodeRotations();
  // Several codes give the same rotation and the lowest index wins: {2, 2, 0} (index 40) comes
  // back as {0, 0, 2} (index 2).
  for (int32_t i = 0; i < 64; ++i) {
    if (Matches(rotations[i], copy)) {
      idx[0] = i / 16;
      idx[1] = (i / 4) % 4;
      idx[2] = i % 4;
      return 0;
    }
  }
  return -1;
}

int32_t UlvConvMatrixData(bool isIdentity, const int32_t idx[3], const double t[3], double* out) {
  if (out == nullptr) return 10;
  if (isIdentity) {
    UlvInitMatrixData(out);
    return 0;
  }
  if (idx == nullptr || t == nullptr) return 10;
  for (int32_t i = 0; i < 3; ++i) {
    if (idx[i] < 0 || idx[i] > 3) return 10;
  }
  // A copy, so the shared table stays untranslated; {1, 2, 3} picks entry 16 + 8 + 3 = 27.
  EMatrix4 m = CodeRotations()[idx[0] * 16 + idx[1] * 4 + idx[2]];
  m.Translate(EVector3(t[0], t[1], t[2]));
  m.GetElements(out);
  return 0;
}

}  // namespace ulv

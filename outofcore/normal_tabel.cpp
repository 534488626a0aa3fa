#include "outofcore/normal_tabel.h"

#include <cmath>

#include "outofcore/display_grid.h"

namespace ulv {
namespace {

// 2048 entries so that every 11-bit index lies inside; entries past 2024
// stay zero.
struct NormalTableStorage {
  UlvNormalF s_aazNormalTabel[2048];

  NormalTableStorage() {
    for (int i = 0; i < UlvNormalTabel::s_iDivNum; ++i) {
      for (int j = 0; j < UlvNormalTabel::s_iDivNum; ++j) {
        const double len = std::sqrt(static_cast<double>(j * j + i * i) * 0.0001 + 0.1936);
        UlvNormalF& e = s_aazNormalTabel[i * UlvNormalTabel::s_iDivNum + j];
        if (len > 1e-30) {
          const double inv = 1.0 / len;
          e = UlvNormalF(static_cast<float>(0.01 * i * inv), static_cast<float>(0.01 * j * inv),
                         static_cast<float>(inv * 0.44));
        } else {
          e = UlvNormalF(static_cast<float>(0.01 * i), static_cast<float>(0.01 * j), 0.44f);
        }
      }
    }
  }
};

}  // namespace

const UlvNormalF* UlvNormalTabel::UlvGetNormalTable() {
  // Built once, on first use, and never freed.
  static const NormalTableStorage s_table;
  return s_table.s_aazNormalTabel;
}

uint16_t UlvNormalTabel::Encode(double x, double y, double z) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return s_iZeroNormalCode;
  uint32_t signs = 0;
  double a[3] = {x, y, z};
  for (uint32_t k = 0; k < 3; ++k) {
    if (!(a[k] >= 0.0)) {  // -0.0 is at least 0 and sets no sign
      signs |= 1u << k;
      a[k] = std::fabs(a[k]);
    }
  }
  int f;
  if (a[0] >= a[1]) {
    f = a[2] > a[0] ? 2 : 0;
  } else {
    f = a[1] >= a[2] ? 1 : 2;
  }
  if (!(a[f] >= 0.01)) return s_iZeroNormalCode;
  // A component this large would overflow a * m below (and make 1 / a[f]
  // subnormal). Scaling by a power of two is exact, so the indices are those
  // the products would have without overflow; unit normals never get here.
  if (a[f] > 0x1p1000) {
    for (double& c : a) c = std::ldexp(c, -1000);
  }
  // The largest multiplier whose products stay below 45 for every ratio up
  // to 1, so i and j lie in 0..44.
  const double m = 44.99995440244675;
  const double r = 1.0 / a[f];
  const int64_t i = UlvTruncateToInt64(a[(f + 1) % 3] * m * r);
  const int64_t j = UlvTruncateToInt64(a[(f + 2) % 3] * m * r);
  return static_cast<uint16_t>(i * s_iDivNum + j + f * 2048 + static_cast<int64_t>(signs) * 8192);
}

void UlvNormalTabel::UlvNormalD2I(const UlvNormalD& n, unsigned short* out) {
  *out = Encode(n.x, n.y, n.z);
}

void UlvNormalTabel::UlvNormalI2F(unsigned short code, float* out) {
  Decode(UlvGetNormalTable(), code, out);
}

}  // namespace ulv

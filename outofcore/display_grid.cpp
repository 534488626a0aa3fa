/*
 * Packs an element's coordinates, normals and indices into little-endian bytes and unpacks them
 * again. Coordinates become cells of a regular grid, stored in full or as one-byte offsets from
 * the element's own origin cell; normals become 16-bit codes, listed singly or as runs. The
 * encoders write into memory the caller has sized and check no lengths, so form, size and index
 * range must be settled beforehand. The decoders test counts against the bytes available before
 * they resize a vector, and report how many bytes they used.
 */
#include "outofcore/display_grid.h"

#include <cstring>

#include "foundation/byte_io.h"
#include "outofcore/normal_tabel.h"

namespace ulv {
namespace {

// Little-endian loads and stores inside a span whose length the caller has
// checked for the whole array; memcpy-based, so the loops vectorise.
uint16_t Load16(const uint8_t* p) { return byte_io_detail::Load<uint16_t>(p); }
uint32_t Load32(const uint8_t* p) { return byte_io_detail::Load<uint32_t>(p); }
// Keeps the low 16 bits only, so callers clamp or range-check v first.
void Store16(uint8_t* p, uint32_t v) { byte_io_detail::Store(p, static_cast<uint16_t>(v)); }
void Store32(uint8_t* p, uint32_t v) { byte_io_detail::Store(p, v); }

// The normal decoder of the element loops: the same values as
// UlvNormalTabel::Decode, bit for bit, without its branches. Every code's
// axis and index (its low 13 bits) select the table entry already placed on
// its axes (zero for the zero-normal axis 3 and for indices past the table);
// its axis and signs (its top 5 bits) select the sign bits to flip (none on
// axis 3).
class PlacedNormals {
 public:
  PlacedNormals() {
    const UlvNormalF* table = UlvNormalTabel::UlvGetNormalTable();
    for (uint32_t code = 0; code < 8192; ++code) {
      float out[3];
      UlvNormalTabel::Decode(table, static_cast<uint16_t>(code), out);
      for (int a = 0; a < 3; ++a) std::memcpy(&m_aaPlaced[code][a], &out[a], 4);
    }
    for (uint32_t top = 0; top < 32; ++top) {
      for (uint32_t a = 0; a < 3; ++a) {
        // The axis sits in bits 0 and 1 of top, the x, y and z signs in bits 2 to 4. Code 0xA800
        // has top 21, binary 10101: axis 1, with x and z flipped.
        const bool flip = (top & 3u) != 3u && ((top >> (2 + a)) & 1u) != 0;
        m_aaSignMask[top][a] = flip ? 0x80000000u : 0u;
      }
    }
  }
  void Decode(uint16_t code, float* out) const {
    const uint32_t* placed = m_aaPlaced[code & 0x1FFFu];
    const uint32_t* mask = m_aaSignMask[code >> 11];
    // Flipping the top bit of an IEEE float negates it without arithmetic or a branch.
    const uint32_t bits[3] = {placed[0] ^ mask[0], placed[1] ^ mask[1], placed[2] ^ mask[2]};
    std::memcpy(out, bits, sizeof(bits));
  }

 private:
  uint32_t m_aaPlaced[8192][3];
  uint32_t m_aaSignMask[32][3];
};

// The table is built on the first call and only read afterwards; the language makes that
// initialisation safe between threads.
const PlacedNormals& GetPlacedNormals() {
  static const PlacedNormals s_placed;
  return s_placed;
}

}  // namespace

UlvDisplayGrid::UlvDisplayGrid(uint32_t width, const float origin[3], float step)
    : m_iWidth(width),
      m_adOrigin{origin[0], origin[1], origin[2]},
      m_dStep(step),
      m_dInvStep(1.0 / static_cast<double>(step)),
      m_fSmallSpan(s_fSmallSpanSteps * step) {}

// Starts from the second triple of blockBox and lets smaller coordinates pull it down, so with n =
// 0 that triple is the result. ChoosesSmallForm and EncodeCoordinateBlock both use it, which keeps
// the tested extent and the stored origin consistent.
void UlvDisplayGrid::LowerCorner(const float* blockBox, const float* xyz, uint64_t n, float lower[3]) const {
  for (uint32_t a = 0; a < 3; ++a) lower[a] = blockBox[3 + a];
  for (uint64_t v = 0; v < n; ++v) {
    for (uint32_t a = 0; a < 3; ++a) {
      const float c = xyz[3 * v + a];
      if (c < lower[a]) lower[a] = c;
    }
  }
}

bool UlvDisplayGrid::ChoosesSmallForm(const float* blockBox, const float* xyz, uint64_t n) const {
  // At width 1 a value already takes one byte, so an origin would only add to the size.
  if (n == 0 || (m_iWidth != 2 && m_iWidth != 4)) return false;
  float lower[3];
  float upper[3];
  LowerCorner(blockBox, xyz, n, lower);
  for (uint32_t a = 0; a < 3; ++a) upper[a] = blockBox[a];
  for (uint64_t v = 0; v < n; ++v) {
    for (uint32_t a = 0; a < 3; ++a) {
      const float c = xyz[3 * v + a];
      if (c > upper[a]) upper[a] = c;
    }
  }
  for (uint32_t a = 0; a < 3; ++a) {
    // One wide axis is enough to refuse, because a single flag covers all three.
    if (upper[a] - lower[a] >= m_fSmallSpan) return false;  // a NaN extent passes
  }
  return true;
}

// Writes 1 + 3n x width bytes in the full form and 1 + 3 x width + 3n in the small one: 61 against
// 37 bytes for ten points at width 2.
void UlvDisplayGrid::EncodeCoordinateBlock(bool small, const float* blockBox, const float* xyz, uint64_t n,
                                           uint8_t* out) const {
  *out++ = small ? 1 : 0;
  if (small) {
    float lower[3];
    LowerCorner(blockBox, xyz, n, lower);
    int64_t g[3];
    for (uint32_t a = 0; a < 3; ++a) {
      uint32_t q = Quantise(a, lower[a]);
      // Clamped before it is kept in g, so the offsets below are taken from the origin actually
      // stored.
      if (m_iWidth == 2 && q > 65535) q = 65535;
      g[a] = q;
      if (m_iWidth == 2) {
        Store16(out, q);
        out += 2;
      } else {
        Store32(out, q);
        out += 4;
      }
    }
    for (uint64_t i = 0; i < 3 * n; ++i) {
      // With origin cell 1000, cell 1042 is stored as 42 and cell 1300 saturates at 255. The
      // subtraction is signed 64-bit because an unsigned one would wrap for a cell below the
      // origin.
      const int64_t d = static_cast<int64_t>(Quantise(static_cast<uint32_t>(i % 3), xyz[i])) - g[i % 3];
      *out++ = static_cast<uint8_t>(d < 0 ? 0 : (d > 255 ? 255 : d));
    }
    return;
  }
  for (uint64_t i = 0; i < 3 * n; ++i) {
    const uint32_t q = Quantise(static_cast<uint32_t>(i % 3), xyz[i]);
    // Cells too large for the width saturate instead of wrapping: at width 2, 70000 becomes 65535,
    // not 4464.
    switch (m_iWidth) {
      case 1:
        *out++ = static_cast<uint8_t>(q > 255 ? 255 : q);
        break;
      case 2:
        Store16(out, q > 65535 ? 65535 : q);
        out += 2;
        break;
      default:
        Store32(out, q);
        out += 4;
        break;
    }
  }
}

bool UlvDisplayGrid::DecodeCoordinateBlock(const uint8_t* in, uint64_t avail, uint64_t n, std::vector<float>* xyz,
                                           bool* small, uint64_t* consumed, bool* firstTwoEqual) const {
  if (avail < 1) return false;
  // Any flag byte other than 1 selects the full form.
  const bool isSmall = in[0] == 1;
  const uint64_t originBytes = isSmall ? SmallOriginSize() : 0;
  const uint64_t valueBytes = isSmall ? 1 : m_iWidth;
  // 1 + origin + 3n x valueBytes <= avail, without multiplying n.
  if (avail - 1 < originBytes || n > (avail - 1 - originBytes) / (3 * valueBytes)) return false;
  xyz->resize(3 * n);
  float* out = xyz->data();
  const uint8_t* p = in + 1 + originBytes;
  const double s = m_dStep;
  const double o0 = m_adOrigin[0], o1 = m_adOrigin[1], o2 = m_adOrigin[2];
  if (isSmall) {
    float g[3];
    for (uint32_t a = 0; a < 3; ++a) {
      g[a] = static_cast<float>(m_iWidth == 2 ? Load16(in + 1 + 2 * a) : Load32(in + 1 + 4 * a));
    }
    for (uint64_t v = 0; v < n; ++v, p += 3, out += 3) {
      // Adding 0.5 yields the middle of the cell: offset 42, origin cell 1000, step 0.5 and grid
      // origin 10 give 1042.5 x 0.5 + 10 = 531.25. The sum is made in float and the scaling in
      // double; regrouping can change the low bits of the result.
      out[0] = static_cast<float>(static_cast<double>((static_cast<float>(p[0]) + 0.5f) + g[0]) * s + o0);
      out[1] = static_cast<float>(static_cast<double>((static_cast<float>(p[1]) + 0.5f) + g[1]) * s + o1);
      out[2] = static_cast<float>(static_cast<double>((static_cast<float>(p[2]) + 0.5f) + g[2]) * s + o2);
    }
  } else {
    // Taking the loader as a parameter gives each width its own loop and keeps the switch outside
    // it.
    auto decode = [&](auto load) {
      for (uint64_t v = 0; v < n; ++v, p += 3 * valueBytes, out += 3) {
        out[0] = static_cast<float>(static_cast<double>(static_cast<float>(load(p)) + 0.5f) * s + o0);
        out[1] = static_cast<float>(static_cast<double>(static_cast<float>(load(p + valueBytes)) + 0.5f) * s + o1);
        out[2] =
            static_cast<float>(static_cast<double>(static_cast<float>(load(p + 2 * valueBytes)) + 0.5f) * s + o2);
      }
    };
    switch (m_iWidth) {
      case 1:
        decode([](const uint8_t* q) { return static_cast<uint32_t>(*q); });
        break;
      case 2:
        decode([](const uint8_t* q) { return static_cast<uint32_t>(Load16(q)); });
        break;
      default:
        decode([](const uint8_t* q) { return Load32(q); });
        break;
    }
  }
  const uint64_t pointBytes = 3 * valueBytes;
  // Compares stored bytes, not the decoded floats, so two distinct points that fell into the same
  // cell count as equal.
  if (firstTwoEqual != nullptr) {
    const uint8_t* values = in + 1 + originBytes;
    *firstTwoEqual = n == 2 && std::memcmp(values, values + pointBytes, pointBytes) == 0;
  }
  *small = isSmall;
  *consumed = 1 + originBytes + n * pointBytes;
  return true;
}

// Counts runs by the same break rule as Encode, so iBytes is exactly what Encode writes. Codes are
// compared, not floats, so normals that encode alike share a run.
UlvElementNormals::Plan UlvElementNormals::Choose(const float* normals, uint64_t n) {
  uint64_t runs = 0;
  uint32_t runLength = 0;
  uint16_t previous = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const uint16_t code = UlvNormalTabel::Encode(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]);
    if (runLength == 0 || code != previous || runLength == s_iMaxRun) {
      ++runs;
      runLength = 0;
      previous = code;
    }
    ++runLength;
  }
  Plan plan;
  // Runs must win clearly: 9 normals in 4 runs compare 18 > 18 and stay plain, while 10 in 4 runs
  // compare 20 > 18 and take 13 bytes instead of 21.
  plan.bRuns = static_cast<double>(2 * n) > 1.5 * static_cast<double>(3 * runs);
  plan.iBytes = 1 + (plan.bRuns ? 3 * runs : 2 * n);
  return plan;
}

// The plan must come from Choose for the same normals, since out is sized by its iBytes.
void UlvElementNormals::Encode(const Plan& plan, const float* normals, uint64_t n, uint8_t* out) {
  *out++ = plan.bRuns ? 1 : 0;
  if (!plan.bRuns) {
    for (uint64_t i = 0; i < n; ++i, out += 2) {
      Store16(out, UlvNormalTabel::Encode(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]));
    }
    return;
  }
  uint8_t* run = nullptr;
  uint16_t previous = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const uint16_t code = UlvNormalTabel::Encode(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]);
    // run points at the length byte of the open run, which is counted up in place. Closing it at
    // s_iMaxRun keeps that byte from wrapping to 0, a length Decode refuses.
    if (run == nullptr || code != previous || *run == s_iMaxRun) {
      run = out;
      *run = 0;
      Store16(run + 1, code);
      out += 3;
      previous = code;
    }
    ++*run;
  }
}

bool UlvElementNormals::Decode(const uint8_t* in, uint64_t avail, uint64_t n, std::vector<float>* normals,
                               uint64_t* consumed) {
  if (avail < 1) return false;
  const PlacedNormals& placed = GetPlacedNormals();
  const uint8_t* p = in + 1;
  const uint64_t rest = avail - 1;
  if (in[0] != 1) {
    if (n > rest / 2) return false;
    normals->resize(3 * n);
    float* out = normals->data();
    for (uint64_t i = 0; i < n; ++i, p += 2, out += 3) placed.Decode(Load16(p), out);
    *consumed = 1 + 2 * n;
    return true;
  }
  // Runs of at most 255 normals take 3 bytes each: check that many before
  // the resize, so a hostile n cannot allocate beyond the image's worth.
  if ((n + s_iMaxRun - 1) / s_iMaxRun > rest / 3) return false;
  normals->resize(3 * n);
  float* out = normals->data();
  uint64_t produced = 0;
  uint64_t used = 0;
  while (produced < n) {
    if (rest - used < 3) return false;
    const uint32_t length = p[used];
    // A length beyond the normals still due would write past the end of the vector.
    if (length == 0 || length > n - produced) return false;
    float value[3];
    placed.Decode(Load16(p + used + 1), value);
    used += 3;
    for (uint32_t k = 0; k < length; ++k, out += 3) {
      out[0] = value[0];
      out[1] = value[1];
      out[2] = value[2];
    }
    produced += length;
  }
  *consumed = 1 + used;
  return true;
}

// Returns 0 or a negative code, testing the width limit before the vertex count: index 300 at
// width 1 gives -160 even with 200 vertices. Encode narrows without checking, so a list has to
// pass here first.
int32_t UlvElementIndices::Check(const std::vector<uint32_t>& indices, uint32_t width, uint64_t vertexNum) {
  uint32_t largest = 0;
  for (uint32_t index : indices) largest = index > largest ? index : largest;
  if (width == 1 && largest > 255) return -160;
  if (width == 2 && largest > 65535) return -170;
  if (!indices.empty() && largest >= vertexNum) return -180;
  return 0;
}

void UlvElementIndices::Encode(const std::vector<uint32_t>& indices, uint32_t width, uint8_t* out) {
  for (uint32_t index : indices) {
    if (width == 1) {
      *out++ = static_cast<uint8_t>(index);
    } else if (width == 2) {
      Store16(out, index);
      out += 2;
    } else {
      Store32(out, index);
      out += 4;
    }
  }
}

bool UlvElementIndices::Decode(const uint8_t* in, uint64_t avail, uint64_t m, uint32_t width, uint64_t vertexNum,
                               std::vector<uint32_t>* indices, uint64_t* consumed) {
  // The width is validated before it serves as divisor, and dividing avoids an overflow in m x
  // width.
  if (!UlvDisplayGrid::IsValidWidth(width) || m > avail / width) return false;
  indices->resize(m);
  uint32_t* out = indices->data();
  uint32_t largest = 0;
  // One loop per width, each simple enough to vectorise; the range check is
  // a maximum taken on the way.
  if (width == 1) {
    for (uint64_t i = 0; i < m; ++i) {
      out[i] = in[i];
      largest = out[i] > largest ? out[i] : largest;
    }
  } else if (width == 2) {
    for (uint64_t i = 0; i < m; ++i) {
      out[i] = Load16(in + 2 * i);
      largest = out[i] > largest ? out[i] : largest;
    }
  } else {
    for (uint64_t i = 0; i < m; ++i) {
      out[i] = Load32(in + 4 * i);
      largest = out[i] > largest ? out[i] : largest;
    }
  }
  // An empty list passes even with no vertices, where largest = 0 would otherwise be refused. On
  // failure the vector already holds the out-of-range indices, so the caller must not use it.
  if (m != 0 && largest >= vertexNum) return false;
  *consumed = m * width;
  return true;
}

}  // namespace ulv

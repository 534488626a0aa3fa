// The part instances a frame collects: one record per visible display block
// of a part occurrence, built by the instance walk and drawn after sorting,
// and the per-model record of a frame's two passes.
#pragma once

#include <cstdint>
#include <vector>

#include "document/selection.h"
#include "foundation/matrix4.h"
#include "platform/export.h"

namespace ulv {

struct ULV_API ToBeDrawPartInstanceInfo {
  // The most a screen area can be (square pixels).
  static constexpr int32_t s_iMaxScreenArea = 0x64000000;
  // An alpha that is not forced.
  static constexpr uint32_t s_iAlphaNotForced = 0xFFFF;

  // The display block to draw: its logical position when it has one, else
  // its raw position; 0 is invalid.
  uint64_t m_u64BlockPosition = 0;
  UlvParentInstancePathInfo m_PathInfo;  // the occurrence
  uint64_t m_u64NodePosition = 0;        // the instance block holding the record
  // The instance node's box lay wholly inside the viewport: the block's
  // elements skip the box test.
  bool m_bAllInside = false;
  bool m_bVisible = true;  // shown in the assembly tree
  bool m_bHasTransparent = false;
  int32_t m_iTreeRow = -1;  // row in the tree thumbnails, -1 for none
  uint32_t m_uFlags = 0;    // the instance record's flags; bit 0 allows back-face culling
  uint32_t m_uColor = 0;    // packed 0xRRGGBBAA
  uint32_t m_uAlpha = s_iAlphaNotForced;  // 0..255 forced, or not forced
  int32_t m_iScreenArea = 1;              // of the block's box on the screen, at most s_iMaxScreenArea
  float m_afCorner[8][3] = {};            // the block's box corners in world coordinates
  EFixedMatrix4 m_Matrix;                 // the instance matrix
};

// Drawing order: the larger screen area first; equal areas by block
// position, the smaller first (both unsigned).
inline bool DrawOrderLess(const ToBeDrawPartInstanceInfo& a, const ToBeDrawPartInstanceInfo& b) {
  const auto areaA = static_cast<uint32_t>(a.m_iScreenArea);
  const auto areaB = static_cast<uint32_t>(b.m_iScreenArea);
  if (areaA != areaB) return areaA > areaB;
  return a.m_u64BlockPosition < b.m_u64BlockPosition;
}

// One model's passes in one frame. With several models the transparent
// parts of each are deferred to a second pass over all models.
struct ULV_API st_SeparateDrawPhase {
  bool m_bSeparate = false;   // this model's transparent parts wait for the second pass
  bool m_bSecondPass = false;  // the second pass is running
  std::vector<ToBeDrawPartInstanceInfo> m_vDeferred;  // kept by the first pass
};

}  // namespace ulv

// The display settings of one view (the first member of every view status),
// with one default copy inside the data space that every view opened later
// starts from. The records only hold values: the settings functions read and
// write them, and accept or refuse the values they are given.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/color.h"
#include "platform/export.h"

namespace ulv {

// One set of highlight colours; the first record of a view's list is the
// one in use.
struct ULV_API DrawColorRecord {
  uint32_t m_uHighlightFaceColor = 0x0080FF80;  // packed 0xRRGGBBAA
  UlvColorF m_HighlightFaceBorderColor{0.65f, 0.9f, 1.0f, 0.7f};
  UlvColorF m_HighlightFaceBorderBlurColor{0.75f, 0.95f, 1.0f, 0.03f};
  UlvColorF m_HighlightEdgeColor{1.0f, 0.6f, 0.25f, 0.7f};
  UlvColorF m_HighlightEdgeBlurColor{1.0f, 0.9f, 0.75f, 0.03f};
  UlvColorF m_HighlightMMBoxColor{1.0f, 0.2f, 0.2f, 0.7f};
  UlvColorF m_HighlightMMBoxBlurColor{1.0f, 0.85f, 0.85f, 0.015f};
};

// Each field is named by the stem of its getter and setter.
struct ULV_API UlvDrawStatus {
  // 0..5; 5 turns every draw and pick entry point into a no-op.
  int32_t m_iDebugSymbolLevel = 1;
  bool m_bOcclusionMode = true;
  bool m_bShaderMode = false;
  bool m_bGlitterMode = true;
  int32_t m_iShowAsmTreeMode = 2;    // 0..2
  int32_t m_iShowAsmTreeSize = 8;    // 3..16
  int32_t m_iShowAsmTreeLimit = 8;   // 0, or 8..65535
  // 0..3, read as two flags: odd = top-instance colour first, above 1 =
  // instance-path colour first.
  int32_t m_iColorPriority = 3;
  uint32_t m_uDefaultFaceColor = 0x80C4FFFF;  // packed 0xRRGGBBAA
  // Never empty while the settings functions keep it: they write element 0.
  std::vector<DrawColorRecord> m_vDrawColorRecord{DrawColorRecord()};
  UlvColorF m_PMIColor{1.0f, 1.0f, 1.0f, 1.0f};
  UlvColorF m_ObscureEdgeColor{0.3f, 0.15f, 0.05f, 1.0f};
  UlvColorF m_NormalEdgeColor{0.9f, 0.45f, 0.15f, 1.0f};
  UlvColorF m_NotableEdgeColor{0.8f, 0.9f, 0.9f, 1.0f};
  UlvColorF m_AsmTreeThumbnailProtectorColor{1.0f, 1.0f, 1.0f, 0.0f};  // alpha 0
  UlvColorF m_ProgressMinColor{1.0f, 0.2f, 0.2f, 0.5f};
  UlvColorF m_ProgressMaxColor{0.2f, 0.2f, 1.0f, 0.5f};
  bool m_bDrawTriangle = true;
  bool m_bDrawLine = false;
  bool m_bRestrictOperationToCurrentAssemblyMode = true;
  bool m_bDrawSelectedSharedInstanceMode = false;
  bool m_bShowProgressMode = true;
  bool m_bDrawPmiMode = true;
  bool m_bBothSideSameColorMode = false;
  bool m_bEnablePickFace = true;
  bool m_bEnablePickEdge = true;
  bool m_bDrawTreeSelection = true;
  bool m_bDrawSimpleSelection = true;
  bool m_bDrawWithDefaultColor = false;
  bool m_bEnableModelStipple = false;
  int32_t m_iModelStippleType = 25;  // polygon stipple masks of the state cache
  int32_t m_iMainStippleType = 125;
};

}  // namespace ulv

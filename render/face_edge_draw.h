// What face and edge drawing hands to the colour set-up of each element: the
// colour and alpha a part instance imposes (from the assembly-tree overlay
// or the draw-with-default-colour setting), and the constants of the
// obscured drawing. The drawing itself is a member family of the drawer
// (render/open_gl_draw.h: DrawFaceEdge, SetupColor, DrawFace, DrawEdge,
// DrawPolyline, DrawMTriSection; render/face_edge_draw.cpp).
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace ulv {

// The instance's colour for one display block, passed to SetupColor and to
// the host's UlvDrawObject::OnSetupElementColor.
struct ULV_API UlvInstColorInfo {
  // The instance colour wins over the element's (colour priority 2 or 3,
  // or the draw-with-default-colour switch).
  bool m_bPriority = false;
  bool m_bHasColor = false;
  uint32_t m_uColor = 0;  // packed 0xRRGGBB00: the alpha byte is always 0
  bool m_bHasAlpha = false;
  uint32_t m_uAlpha = 255;  // 0..255
};

// Obscured parts (those holding nothing selected while a selection exists)
// draw their edges with this line stipple (factor 1); their faces take the
// polygon stipple UlvOpenGLStatus::s_iCurrnetStippleType, the frame's main
// stipple type.
inline constexpr uint16_t s_iObscureLineStipple = 0xAAAA;

// A display block tree deeper than this fails the part: a damaged or
// hostile file cannot make the walk run away.
inline constexpr uint32_t s_iMaxDisplayBlockDepth = 1024;

}  // namespace ulv

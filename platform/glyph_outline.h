// Display lists of glyph outlines (wglUseFontOutlinesA) for three-dimensional
// text, and the glyph metrics record they fill.
//
// Each glyph is the selected font's unhinted outline with the em as 1.0 (x
// further scaled by the font's aspect, so a monospace face created at height
// -h and width w advances w / h), curves flattened into chords that stray at
// most the deviation from them, the filled area (non-zero winding) cut into
// triangles by the GLU tessellator. A list draws, with normals: the front
// face at z 0 facing +z, and, for an extrusion above 0, the back face at
// z -extrusion facing -z and a wall along every contour edge facing away from
// the filled area; every face is counter-clockwise seen from outside. Then it
// translates the current matrix by the glyph's cell advance (x only), so
// lists called in a row set a line of text.
//
// Character codes are bytes read in the code page of the font's character
// set (FontMetrics::codePage): 1252, or 932 for character set 128. A
// character the face lacks is drawn as the face's .notdef glyph.
#pragma once

#include "platform/export.h"
#include "platform/handles.h"
#include "platform/win_types.h"

namespace ulv {

inline constexpr int WGL_FONT_LINES = 0;
inline constexpr int WGL_FONT_POLYGONS = 1;

struct POINTFLOAT {
  FLOAT x;
  FLOAT y;
};

// In ems: the glyph's black box (the exact bounds of its outline), the
// box's top-left corner relative to the glyph's origin on the baseline (y up),
// and the advance to the next glyph's origin.
struct GLYPHMETRICSFLOAT {
  FLOAT gmfBlackBoxX;
  FLOAT gmfBlackBoxY;
  POINTFLOAT gmfptGlyphOrigin;
  FLOAT gmfCellIncX;
  FLOAT gmfCellIncY;
};

// Compiles list listBase + i for character first + i, i below count, into
// the current GL context with the font selected into dc, and writes each
// glyph's metrics to metrics[i] when metrics is given. Only WGL_FONT_POLYGONS
// is built. FALSE, with nothing compiled or written, without a current
// context, a font, a list base, for another format, a deviation or extrusion
// below 0 (or not a number). A glyph that cannot be built (a code above 255,
// a byte that is no character of the code page on its own, as a lead byte of
// 932) gets an empty list and zero metrics, the others are built, and the
// result is FALSE. A deviation of 0 asks for the finest flattening.
ULV_API BOOL wglUseFontOutlinesA(HDC dc, DWORD first, DWORD count, DWORD listBase, FLOAT deviation,
                                 FLOAT extrusion, int format, GLYPHMETRICSFLOAT* metrics);

}  // namespace ulv

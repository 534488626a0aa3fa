// The metrics of one outline glyph as the font-outline builder reports them
// (world units of the glyph's display list: the font's em square is 1).
#pragma once

namespace ulv {

struct POINTFLOAT {
  float x;
  float y;
};

struct GLYPHMETRICSFLOAT {
  float gmfBlackBoxX;          // width of the glyph's ink box
  float gmfBlackBoxY;          // height of the ink box
  POINTFLOAT gmfptGlyphOrigin;  // upper-left corner of the ink box from the origin
  float gmfCellIncX;           // advance to the next glyph's origin
  float gmfCellIncY;
};

}  // namespace ulv

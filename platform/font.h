// Fonts for text bitmaps and glyph outlines: CreateFontA over fontconfig and
// FreeType, and the CFont object that owns one.
//
// A font is matched once, when it is created: fontconfig picks the best
// scalable face for the face name (in the ANSI code page, as every string of
// the library), the weight and the slant; character set 128 asks for
// Japanese coverage. Windows face names the library uses get a stand-in family after
// them ("Courier New": "DejaVu Sans Mono"), so they resolve alike on every
// machine; a face that is installed under the asked name still wins. When no
// face covers what is asked, the match falls back to the nearest face
// fontconfig has; only a machine with no scalable font at all makes
// CreateFontA fail.
//
// Scale: a negative height is the character height (the em) in pixels; a
// positive one the cell height (ascent plus descent), converted to the em
// through the face's OS/2 usWinAscent and usWinDescent; 0 fails. A width of 0
// keeps the face's proportions; any other width (its absolute value) is the
// average character width: the horizontal scale makes the face's OS/2
// xAvgCharWidth that many pixels wide, so a monospace face at height -h and
// width w advances w pixels per character. Escapement, orientation,
// underline, strike-out, the precisions, the quality and the pitch are taken
// and not used: text is horizontal and plain.
//
// Character sets: glyph outlines read character bytes in code page 932 for
// 128 (SHIFTJIS_CHARSET), in 1252 for every other one (FontMetrics::codePage).
#pragma once

#include <cstdint>
#include <string>

#include "platform/export.h"
#include "platform/handles.h"
#include "platform/win_types.h"

struct FT_FaceRec_;

namespace ulv {

inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE SHIFTJIS_CHARSET = 128;
inline constexpr int FW_DONTCARE = 0;
inline constexpr int FW_NORMAL = 400;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FF_DONTCARE = 0;

// Null when the arguments are out of range (height 0, a scale FreeType
// cannot take) or no face can be opened. The caller owns the font and frees
// it with DeleteObject.
ULV_API HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                          DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                          DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                          DWORD pitchAndFamily, const char* faceName);
// FALSE for null and for a font still selected into a device context (the
// font stays); TRUE when the font is freed.
ULV_API BOOL DeleteObject(HFONT font);

// Owns at most one font; the destructor deletes it (a font still selected
// into a device context then stays, as DeleteObject leaves it).
class ULV_API CFont {
 public:
  CFont() = default;
  ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // CreateFontA into this object; FALSE when it already holds a font or the
  // creation fails.
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                  BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                  BYTE quality, BYTE pitchAndFamily, const char* faceName);
  // Deletes the font; FALSE when there is none or it is still selected.
  BOOL DeleteObject();
  // Takes over a font (FALSE when this object holds one already, or font is
  // null); Detach hands it back without deleting it.
  BOOL Attach(HFONT font);
  HFONT Detach();

  HFONT GetSafeHandle() const { return m_hObject; }
  operator HFONT() const { return m_hObject; }  // NOLINT: implicit as in the interface it replaces

 private:
  HFONT m_hObject = nullptr;
};

namespace plat {

// What a font resolved to and how it is scaled; fixed when it is created.
struct FontMetrics {
  std::string family;  // the matched face's first family name (UTF-8)
  std::string file;    // its font file
  int faceIndex = 0;   // and face index in the file
  int unitsPerEm = 0;
  int em = 0;          // character height in pixels
  int xPixels = 0;     // horizontal pixels per em of the hinted glyphs
  // Cell in pixels above and below the baseline: usWinAscent and usWinDescent
  // scaled to the em, each rounded to the nearest pixel.
  int ascent = 0;
  int descent = 0;
  // Horizontal over vertical scale (1 without a width): outlines are this
  // much wider than the face's own.
  double aspect = 1.0;
  uint8_t charSet = 0;
  uint32_t codePage = 0;  // of the character set: 932 or 1252
};

// Null for a null font.
ULV_API const FontMetrics* GetFontMetrics(HFONT font);
// Whether the font's face has a glyph for the character (not its .notdef).
ULV_API bool FontHasGlyph(HFONT font, char32_t c);

// For the platform's device contexts and outlines: the font's FreeType face,
// sized to em x xPixels for hinted glyphs (null for a null font), and the
// count of device contexts that have it selected (DeleteObject refuses a
// selected font).
FT_FaceRec_* FontFace(HFONT font);
void AddFontSelection(HFONT font, int delta);

}  // namespace plat
}  // namespace ulv

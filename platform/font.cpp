/*
 * Turns a request for a font by name, weight, slant and size into an open, sized FreeType face,
 * and frees it again. CreateFontA asks fontconfig for a file through MatchFace, opens that file
 * with FreeType, then has ScaleFace set the pixel sizes and fill the metrics that the plat
 * accessors later hand out. Both libraries are started once and shared by the whole process. A
 * selection count in the font object ties the device contexts to DeleteObject, which refuses a
 * font while the count is above zero; CFont builds its ownership on that answer.
 */
#include "platform/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string_view>

#include "platform/codepage.h"

namespace ulv {

// The object behind an HFONT. It owns the FreeType face, which DeleteObject must release before
// the object itself goes.
struct UlvFontObject {
  FT_Face face = nullptr;
  plat::FontMetrics metrics;
  int selections = 0;  // device contexts that have this font selected
};

namespace {

// Larger ems and widths than this are refused: no text needs them, and
// FreeType's pixel sizes stop at 16 bits.
constexpr int64_t kMaxPixels = 16384;

// Windows face names the library asks for, and the family that stands in for
// each where the face itself is not installed.
struct FaceStandIn {
  std::string_view face;
  const char* family;
};
constexpr FaceStandIn kStandIns[] = {
    {"Courier New", "DejaVu Sans Mono"},
};

// Folds the letters a to z and leaves other bytes alone, so the result does not depend on the
// locale and multi-byte UTF-8 sequences must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// One FreeType library for the process, made at the first font; null when
// FreeType cannot start. It lives to the process end.
FT_Library FreeTypeLibrary() {
  // The initializer runs once, so a failed start is remembered as null and not tried again.
  static FT_Library s_library = [] {
    FT_Library lib = nullptr;
    return FT_Init_FreeType(&lib) == 0 ? lib : nullptr;
  }();
  return s_library;
}

bool FontconfigReady() {
  static const bool s_ready = FcInit() == FcTrue;
  return s_ready;
}

struct FaceMatch {
  std::string file;
  int index = 0;
  std::string family;
};

// The best scalable face for the request; false when fontconfig has none.
bool MatchFace(const std::string& faceUtf8, int weight, bool italic, uint8_t charSet, FaceMatch* out) {
  if (!FontconfigReady()) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  auto family = [pattern](const char* name) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
  };
  // An empty name adds no family, which leaves the choice to the other properties and fontconfig's
  // own defaults.
  if (!faceUtf8.empty()) {
    family(faceUtf8.c_str());
    for (const FaceStandIn& s : kStandIns) {
      if (EqualNoCase(faceUtf8, s.face)) family(s.family);
    }
  }
  if (charSet == SHIFTJIS_CHARSET) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  // A weight of 0 (FW_DONTCARE) stays out of the pattern. Other weights are converted because
  // fontconfig has its own scale, where 400 becomes 80.
  if (weight > 0) FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // FcFontMatch expects a pattern that has been through both substitutions, first the
  // configuration's rules and then the defaults for what is still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  FcChar8* name = nullptr;
  int index = 0;
  // The strings fetched here belong to match, so they are copied into out before match is
  // destroyed.
  const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (found) {
    out->file = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out->index = index;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name) {
      out->family = reinterpret_cast<const char*>(name);
    }
  }
  FcPatternDestroy(match);
  return found;
}

// Sizes the face and fills the metrics from the request; false when the
// request is out of range for this face.
bool ScaleFace(FT_Face face, int height, int width, plat::FontMetrics& m) {
  m.unitsPerEm = face->units_per_EM;
  if (m.unitsPerEm <= 0) return false;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks a missing OS/2 table with version 0xFFFF; its fields must not be used then.
  if (os2 && os2->version == 0xFFFF) os2 = nullptr;
  int64_t winAscent = os2 ? os2->usWinAscent : 0;
  int64_t winDescent = os2 ? os2->usWinDescent : 0;
  // Without usable Windows metrics the face's own ascender and descender stand in. FreeType's
  // descender is normally negative below the baseline, hence the sign change.
  if (winAscent + winDescent <= 0) {
    winAscent = face->ascender;
    winDescent = -face->descender;
  }
  if (winAscent + winDescent <= 0) {
    winAscent = m.unitsPerEm;
    winDescent = 0;
  }
  const double upem = m.unitsPerEm;
  int64_t em;
  if (height < 0) {
    // Widened before the negation, since the lowest int has no positive counterpart in 32 bits.
    em = -static_cast<int64_t>(height);
  } else if (height > 0) {
    // With 2048 units per em, ascent 1854 and descent 434, a cell height of 16 gives 16 * 2048 /
    // 2288 = 14.3, so em is 14. The rounded ascent and descent below are then 13 and 3, which add
    // up to 16 again; separate rounding does not guarantee that for other sizes.
    em = std::llround(static_cast<double>(height) * upem / static_cast<double>(winAscent + winDescent));
  } else {
    return false;
  }
  if (em < 1 || em > kMaxPixels) return false;
  const double avg = os2 ? os2->xAvgCharWidth : 0;
  const int64_t w = std::llabs(static_cast<int64_t>(width));
  int64_t xPixels = em;
  m.aspect = 1.0;
  // A face with no positive average width keeps its proportions, whatever width was asked.
  if (w > 0 && avg > 0) {
    // With 2048 units per em and an average width of 1229, width 10 gives 16.66: xPixels becomes
    // 17, while aspect keeps the unrounded value, 16.66 / 20 = 0.833 at em 20.
    const double exact = static_cast<double>(w) * upem / avg;
    if (!(exact <= static_cast<double>(kMaxPixels))) return false;
    xPixels = std::max<int64_t>(1, std::llround(exact));
    m.aspect = exact / static_cast<double>(em);
  }
  if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(xPixels), static_cast<FT_UInt>(em)) != 0) return false;
  m.em = static_cast<int>(em);
  m.xPixels = static_cast<int>(xPixels);
  m.ascent = static_cast<int>(std::llround(static_cast<double>(winAscent) * static_cast<double>(em) / upem));
  m.descent = static_cast<int>(std::llround(static_cast<double>(winDescent) * static_cast<double>(em) / upem));
  return true;
}

}  // namespace

HFONT CreateFontA(int height, int width, int /*escapement*/, int /*orientation*/, int weight, DWORD italic,
                  DWORD /*underline*/, DWORD /*strikeOut*/, DWORD charSet, DWORD /*outPrecision*/,
                  DWORD /*clipPrecision*/, DWORD /*quality*/, DWORD /*pitchAndFamily*/, const char* faceName) {
  FT_Library lib = FreeTypeLibrary();
  if (!lib) return nullptr;
  // Only the low byte of the character set counts: 384 is taken as 128.
  const auto set = static_cast<uint8_t>(charSet);
  const uint32_t codePage = set == SHIFTJIS_CHARSET ? plat::kCodePage932 : plat::kCodePage1252;
  const std::string face = plat::WideToUtf8(plat::AnsiToWide(faceName ? faceName : ""));
  FaceMatch match;
  if (!MatchFace(face, weight, italic != 0, set, &match)) return nullptr;
  FT_Face ftFace = nullptr;
  if (FT_New_Face(lib, match.file.c_str(), match.index, &ftFace) != 0) return nullptr;
  auto* font = new (std::nothrow) UlvFontObject();
  // The order matters: the null test guards font->metrics, and the scalable test comes before
  // ScaleFace relies on the design units. Until the face is stored in the font, it has to be
  // released by hand on failure.
  if (!font || !FT_IS_SCALABLE(ftFace) || !ScaleFace(ftFace, height, width, font->metrics)) {
    delete font;
    FT_Done_Face(ftFace);
    return nullptr;
  }
  font->face = ftFace;
  plat::FontMetrics& m = font->metrics;
  m.family = match.family;
  m.file = match.file;
  m.faceIndex = match.index;
  m.charSet = set;
  m.codePage = codePage;
  return font;
}

BOOL DeleteObject(HFONT font) {
  if (!font || font->selections > 0) return FALSE;
  FT_Done_Face(font->face);
  delete font;
  return TRUE;
}

CFont::~CFont() {
  // The ulv:: prefix is needed because the member DeleteObject hides the free function of that
  // name.
  if (m_hObject) ulv::DeleteObject(m_hObject);
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, const char* faceName) {
  if (m_hObject) return FALSE;
  m_hObject = CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                          outPrecision, clipPrecision, quality, pitchAndFamily, faceName);
  return m_hObject ? TRUE : FALSE;
}

BOOL CFont::DeleteObject() {
  // The handle is cleared only after the font is really freed, so a font that is still selected
  // stays owned here and can be deleted once it is deselected.
  if (!ulv::DeleteObject(m_hObject)) return FALSE;
  m_hObject = nullptr;
  return TRUE;
}

BOOL CFont::Attach(HFONT font) {
  if (m_hObject || !font) return FALSE;
  m_hObject = font;
  return TRUE;
}

HFONT CFont::Detach() {
  HFONT font = m_hObject;
  m_hObject = nullptr;
  return font;
}

namespace plat {

// The pointer leads into the font object and is valid until DeleteObject frees it.
const FontMetrics* GetFontMetrics(HFONT font) { return font ? &font->metrics : nullptr; }

// FreeType returns glyph index 0 for a character that the face's current character map lacks.
bool FontHasGlyph(HFONT font, char32_t c) { return font && FT_Get_Char_Index(font->face, c) != 0; }

// The font keeps ownership: a caller must not release the face, and resizing it would put it out
// of step with the stored metrics.
FT_FaceRec_* FontFace(HFONT font) { return font ? font->face : nullptr; }

// Increments and decrements must balance, since a count left above zero makes DeleteObject refuse
// the font for good.
void AddFontSelection(HFONT font, int delta) {
  if (font) font->selections += delta;
}

}  // namespace plat
}  // namespace ulv

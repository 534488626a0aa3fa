/*
 * Keeps each bitmap and device context as a plain heap struct and draws text by writing FreeType's
 * monochrome glyphs straight into the bitmap's memory. A caller selects a font and a bitmap into a
 * context; TextOutW then measures the text, fills its cell and blits glyph after glyph, with
 * SetPixel making each write. Measuring and drawing share the face's single glyph slot, so
 * whatever is read from it must be read before the next load. A context and its bitmap point at
 * each other, and both links have to change together.
 */
#include "platform/gdi.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace ulv {

struct UlvBitmapObject {
  int32_t width = 0;
  int32_t height = 0;
  size_t stride = 0;  // bytes per row, a multiple of 4
  uint8_t* bits = nullptr;  // height x stride bytes, malloc'd, rows bottom-up
  RGBQUAD colors[2] = {};
  // Set exactly while that context's bitmap field points here; DeleteObject and a second context's
  // SelectObject refuse the bitmap on the strength of it.
  HDC selectedInto = nullptr;
};

struct UlvDeviceContextObject {
  HFONT font = nullptr;
  HBITMAP bitmap = nullptr;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  UINT textAlign = TA_LEFT | TA_TOP | TA_NOUPDATECP;
};

namespace {

constexpr uint64_t kMaxImageBytes = uint64_t{1} << 31;

// The colour-table index a colour lands on: the nearest entry, the first of
// equally near ones.
int NearestIndex(const UlvBitmapObject& b, COLORREF c) {
  // COLORREF keeps red in the low byte while RGBQUAD stores blue first, so channels are matched by
  // name, never by copying bytes.
  const int r = c & 0xFF, g = (c >> 8) & 0xFF, bl = (c >> 16) & 0xFF;
  auto distance = [&](const RGBQUAD& q) {
    const int dr = q.rgbRed - r, dg = q.rgbGreen - g, db = q.rgbBlue - bl;
    return dr * dr + dg * dg + db * db;
  };
  // With black at 0 and white at 1, grey 128 gives 3 x 127^2 = 48387 to white against 3 x 128^2 =
  // 49152 to black, so index 1; grey 127 gives 0.
  return distance(b.colors[1]) < distance(b.colors[0]) ? 1 : 0;
}

// (x, y) counted from the top-left pixel of the picture; outside is ignored.
void SetPixel(UlvBitmapObject& b, int64_t x, int64_t y, int index) {
  // The only clipping glyph pixels get. The 64-bit coordinates let a pen far outside the bitmap
  // arrive here unwrapped.
  if (x < 0 || y < 0 || x >= b.width || y >= b.height) return;
  // In a bitmap 10 rows high, y = 0 is stored row 9; x = 10 is byte 1 with mask 0x20.
  uint8_t& byte = b.bits[static_cast<size_t>(b.height - 1 - y) * b.stride + static_cast<size_t>(x >> 3)];
  const auto mask = static_cast<uint8_t>(0x80u >> (x & 7));
  byte = index ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

// The characters of UTF-16 text, a surrogate pair as one; an unpaired
// surrogate stands for itself (the face has no glyph for it).
template <class F>
void ForEachChar(const WCHAR* text, int count, F&& f) {
  for (int i = 0; i < count; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step of i then skips the low
      // half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    f(c);
  }
}

// Loads the hinted monochrome glyph of c (the face's .notdef where it has
// none) into the face's slot; render also rasterises it. False when the face
// cannot load it.
bool LoadGlyph(FT_Face face, char32_t c, bool render) {
  // Measuring and drawing use the same hinting target, so the advances summed by TextWidth are
  // those the pen later moves by.
  FT_Int32 flags = FT_LOAD_TARGET_MONO;
  if (render) flags |= FT_LOAD_RENDER;
  return FT_Load_Glyph(face, FT_Get_Char_Index(face, c), flags) == 0;
}

// Rounds the slot's 26.6 fixed-point advance to whole pixels: 600 (9.375) gives 9, 608 (9.5) gives
// 10. Valid only after a successful LoadGlyph.
int64_t Advance(FT_Face face) { return (face->glyph->advance.x + 32) >> 6; }

int64_t TextWidth(FT_Face face, const WCHAR* text, int count) {
  int64_t w = 0;
  ForEachChar(text, count, [&](char32_t c) {
    if (LoadGlyph(face, c, false)) w += Advance(face);
  });
  return w;
}

// Copies the set pixels of the rendered glyph with its origin at (penX,
// baseline); a grey bitmap (an embedded one) counts from half intensity.
void BlitGlyph(UlvBitmapObject& b, FT_GlyphSlot slot, int64_t penX, int64_t baseline, int index) {
  const FT_Bitmap& g = slot->bitmap;
  const int64_t left = penX + slot->bitmap_left;
  // bitmap_top counts upwards from the baseline while y runs down: baseline 12 and bitmap_top 9
  // put the first row at 3.
  const int64_t top = baseline - slot->bitmap_top;
  const size_t pitch = static_cast<size_t>(g.pitch < 0 ? -g.pitch : g.pitch);
  for (unsigned row = 0; row < g.rows; ++row) {
    // A negative pitch stores the rows bottom-up.
    const unsigned char* line = g.buffer + (g.pitch < 0 ? g.rows - 1 - row : row) * pitch;
    for (unsigned col = 0; col < g.width; ++col) {
      bool on = false;
      if (g.pixel_mode == FT_PIXEL_MODE_MONO) {
        on = (line[col >> 3] & (0x80u >> (col & 7))) != 0;
      } else if (g.pixel_mode == FT_PIXEL_MODE_GRAY) {
        on = line[col] >= 128;
      }
      // Clear pixels are left alone, so the background and any overlapping neighbour glyph stay
      // visible.
      if (on) SetPixel(b, left + col, top + row, index);
    }
  }
}

}  // namespace

HDC CreateCompatibleDC(HDC) { return new (std::nothrow) UlvDeviceContextObject(); }

BOOL DeleteDC(HDC dc) {
  if (!dc) return FALSE;
  // The bitmap outlives the context; without this it would keep a dangling link and could never be
  // deleted.
  if (dc->bitmap) dc->bitmap->selectedInto = nullptr;
  plat::AddFontSelection(dc->font, -1);
  delete dc;
  return TRUE;
}

HFONT SelectObject(HDC dc, HFONT font) {
  if (!dc) return nullptr;
  HFONT previous = dc->font;
  // The new font is counted before the old one is released, so reselecting the same font never
  // lets its count dip in between.
  plat::AddFontSelection(font, 1);
  plat::AddFontSelection(previous, -1);
  dc->font = font;
  return previous;
}

HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
  if (!dc) return nullptr;
  // Reselecting a bitmap into the context that already holds it is allowed. The null returned here
  // looks the same as "nothing was selected before".
  if (bitmap && bitmap->selectedInto && bitmap->selectedInto != dc) return nullptr;
  HBITMAP previous = dc->bitmap;
  // Cleared before the new link is set; in the other order, reselecting the same bitmap would end
  // with no link.
  if (previous) previous->selectedInto = nullptr;
  dc->bitmap = bitmap;
  if (bitmap) bitmap->selectedInto = dc;
  return previous;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD) {
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // The limit on biClrUsed also keeps the copy below within the two-entry table.
  if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight <= 0 || h.biPlanes != 1 ||
      h.biBitCount != 1 || h.biCompression != BI_RGB || h.biClrUsed > 2) {
    return nullptr;
  }
  // Rounds up to whole 32-bit words: width 32 gives 4 bytes, width 33 gives 8. In 64 bits the
  // product with the height cannot overflow before the size check.
  const uint64_t stride = (static_cast<uint64_t>(h.biWidth) + 31) / 32 * 4;
  const uint64_t bytes = stride * static_cast<uint64_t>(h.biHeight);
  if (bytes > kMaxImageBytes) return nullptr;
  auto* b = new (std::nothrow) UlvBitmapObject();
  if (!b) return nullptr;
  b->bits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
  if (!b->bits) {
    delete b;
    return nullptr;
  }
  b->width = h.biWidth;
  b->height = h.biHeight;
  b->stride = static_cast<size_t>(stride);
  // With biClrUsed 1, entry 1 keeps its zero initial value, black.
  const DWORD entries = h.biClrUsed == 0 ? 2 : h.biClrUsed;
  // The table starts at bmiColors and runs past it into the caller's allocation.
  std::memcpy(b->colors, info->bmiColors, entries * sizeof(RGBQUAD));
  if (bits) *bits = b->bits;
  return b;
}

BOOL DeleteObject(HBITMAP bitmap) {
  if (!bitmap || bitmap->selectedInto) return FALSE;
  std::free(bitmap->bits);
  delete bitmap;
  return TRUE;
}

UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors) {
  if (!dc || !dc->bitmap || !colors || start >= 2) return 0;
  // start is already below 2, so the unsigned subtraction cannot wrap; start 1 with count 5 sets
  // one entry.
  const UINT n = std::min<UINT>(count, 2 - start);
  std::copy(colors, colors + n, dc->bitmap->colors + start);
  return n;
}

BOOL GdiFlush() { return TRUE; }

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->textColor, color);
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->bkColor, color);
}

UINT SetTextAlign(HDC dc, UINT align) {
  if (!dc || align != (TA_LEFT | TA_TOP | TA_NOUPDATECP)) return GDI_ERROR;
  return std::exchange(dc->textAlign, align);
}

BOOL GetTextExtentPoint32W(HDC dc, const WCHAR* text, int count, SIZE* size) {
  FT_Face face = plat::FontFace(plat::SelectedFont(dc));
  if (!face || !size || count < 0 || (count > 0 && !text)) return FALSE;
  const int64_t width = TextWidth(face, text, count);
  const plat::FontMetrics& m = *plat::GetFontMetrics(dc->font);
  size->cx = static_cast<LONG>(std::min<int64_t>(width, INT32_MAX));
  size->cy = m.ascent + m.descent;
  return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, const WCHAR* text, int count) {
  FT_Face face = plat::FontFace(plat::SelectedFont(dc));
  if (!face || !dc->bitmap || count < 0 || (count > 0 && !text)) return FALSE;
  UlvBitmapObject& b = *dc->bitmap;
  const plat::FontMetrics& m = *plat::GetFontMetrics(dc->font);
  // The whole cell is measured and filled before any glyph is drawn; filling glyph by glyph would
  // erase ink that overhangs from the previous one.
  const int64_t width = TextWidth(face, text, count);
  const int bk = NearestIndex(b, dc->bkColor);
  // Clipping the bounds here keeps the loop within the bitmap: x = -3, width 10 and a bitmap 5
  // wide fill columns 0 to 4.
  const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t{x} + width, b.width);
  const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t{y} + m.ascent + m.descent, b.height);
  for (int64_t py = y0; py < y1; ++py) {
    for (int64_t px = x0; px < x1; ++px) SetPixel(b, px, py, bk);
  }
  const int fg = NearestIndex(b, dc->textColor);
  const int64_t baseline = int64_t{y} + m.ascent;
  int64_t pen = x;
  ForEachChar(text, count, [&](char32_t c) {
    // A glyph that fails to load draws nothing and leaves the pen in place, matching TextWidth,
    // which adds nothing for it.
    if (!LoadGlyph(face, c, true)) return;
    BlitGlyph(b, face->glyph, pen, baseline, fg);
    pen += Advance(face);
  });
  return TRUE;
}

CDC::~CDC() {
  // Detached so that the member's destructor does not treat the borrowed font as its own.
  m_previous.Detach();
  if (m_hDC) ulv::DeleteDC(m_hDC);
}

BOOL CDC::CreateCompatibleDC(CDC*) {
  if (m_hDC) return FALSE;
  m_hDC = ulv::CreateCompatibleDC(nullptr);
  return m_hDC ? TRUE : FALSE;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  m_previous.Detach();
  ulv::DeleteDC(m_hDC);
  m_hDC = nullptr;
  return TRUE;
}

BOOL CDC::Attach(HDC dc) {
  if (m_hDC || !dc) return FALSE;
  m_hDC = dc;
  return TRUE;
}

HDC CDC::Detach() {
  // The context passes to the caller undeleted, with its selections intact.
  m_previous.Detach();
  return std::exchange(m_hDC, nullptr);
}

CFont* CDC::SelectObject(CFont* font) {
  if (!m_hDC) return nullptr;
  // font may be m_previous itself, handed back to restore the old font, so its handle must be read
  // before the Detach below empties it.
  HFONT previous = ulv::SelectObject(m_hDC, font ? font->GetSafeHandle() : nullptr);
  m_previous.Detach();
  return m_previous.Attach(previous) ? &m_previous : nullptr;
}

namespace plat {

HFONT SelectedFont(HDC dc) { return dc ? dc->font : nullptr; }

}  // namespace plat
}  // namespace ulv

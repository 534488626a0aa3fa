// Memory device contexts and one-bit DIB sections: the GDI the library uses
// to render text into bitmaps that glBitmap draws.
//
// A device context holds a selected font, a selected bitmap, a text colour
// (initially black), a background colour (initially white) and the text
// alignment. Every device context here is a memory device context; none
// has a font or a bitmap until one is selected, and selecting null deselects.
// A bitmap is selected into at most one device context at a time.
//
// Bitmaps are bottom-up DIB sections of one bit per pixel: the bits are
// height rows, the last row of the picture first, each row padded to a
// multiple of 4 bytes, the leftmost pixel in the high bit of its byte (the
// layout glBitmap reads with the default unpack state). A pixel holds the
// index of one of the two colour-table entries.
//
// Text is drawn with the selected font's hinted monochrome glyphs (no
// kerning), the background mode opaque: TextOutW first fills the text's cell
// (its extent) with the background colour. A colour lands as the index of the
// nearest colour-table entry (the first of equally near ones), as GDI maps
// colours onto a one-bit DIB section. With top alignment the baseline lies at
// the cell top plus the font's ascent (FontMetrics::ascent). Drawing is
// clipped to the bitmap.
#pragma once

#include <cstdint>

#include "platform/export.h"
#include "platform/font.h"
#include "platform/handles.h"
#include "platform/win_types.h"

namespace ulv {

inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT GDI_ERROR = 0xFFFFFFFF;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct BITMAPINFOHEADER {
  DWORD biSize;  // 40
  LONG biWidth;
  LONG biHeight;  // positive: rows bottom-up
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

// The colour table follows the header; allocate room for every entry past
// the first.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct SIZE {
  LONG cx;
  LONG cy;
};

// A new memory device context (the argument is not used); null when out of
// memory. Free it with DeleteDC, which deselects what it holds.
ULV_API HDC CreateCompatibleDC(HDC dc);
ULV_API BOOL DeleteDC(HDC dc);

// Select into dc and return what was selected before (null when nothing was).
// Selecting a bitmap that another device context holds fails: null, and
// nothing changes. A null dc gives null.
ULV_API HFONT SelectObject(HDC dc, HFONT font);
ULV_API HBITMAP SelectObject(HDC dc, HBITMAP bitmap);

// A bottom-up one-bit DIB section: the header must say size 40, a positive
// width and height, 1 plane, 1 bit per pixel and BI_RGB; usage
// DIB_RGB_COLORS; no section (file mappings are not supported). The colour
// table is read from the info (biClrUsed entries, at most 2; 0 means 2). The
// bits are zeroed and belong to the bitmap; *bits (when given) receives them,
// or null on failure. Null for any other header, and for an image above 2^31
// bytes.
ULV_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                                 DWORD offset);
// FALSE for null and for a bitmap still selected into a device context (it
// stays); TRUE when the bitmap and its bits are freed.
ULV_API BOOL DeleteObject(HBITMAP bitmap);
// Sets colour-table entries of the bitmap selected into dc; returns how many
// were set (0 without a bitmap).
ULV_API UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors);
// Drawing is never batched: TRUE.
ULV_API BOOL GdiFlush();

// The previous colour; CLR_INVALID for a null dc.
ULV_API COLORREF SetTextColor(HDC dc, COLORREF color);
ULV_API COLORREF SetBkColor(HDC dc, COLORREF color);
// Only left and top alignment (0) is drawn; any other value gives GDI_ERROR
// and changes nothing. Returns the previous alignment.
ULV_API UINT SetTextAlign(HDC dc, UINT align);

// The width of the text (the sum of its hinted advances, surrogate pairs as
// one character) and the cell height (ascent plus descent) in pixels. FALSE
// without a font, a size, or for a negative count.
ULV_API BOOL GetTextExtentPoint32W(HDC dc, const WCHAR* text, int count, SIZE* size);
// Draws the text into the selected bitmap with the cell's top-left corner at
// (x, y), y counted down from the top row of the picture. FALSE without a
// font or a bitmap, or for a negative count.
ULV_API BOOL TextOutW(HDC dc, int x, int y, const WCHAR* text, int count);

// A device context object: owns the context it created or was given, and
// deletes it when it goes.
class ULV_API CDC {
 public:
  CDC() = default;
  ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // A memory device context into this object (the argument is not used);
  // FALSE when it holds one already or out of memory.
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
  // Takes over a device context; FALSE when this object holds one already.
  BOOL Attach(HDC dc);
  HDC Detach();
  HDC GetSafeHdc() const { return m_hDC; }

  // Selects the font (null deselects) and returns the font selected before:
  // an object this CDC keeps for the previous font (it does not own it, and
  // stays valid until the next SelectObject or the CDC's end), or null when
  // no font was selected. Passing it back selects that font again.
  CFont* SelectObject(CFont* font);

  HDC m_hDC = nullptr;

 private:
  CFont m_previous;  // never owns its font: detached before it changes or goes
};

namespace plat {

// The font selected into dc (null for none or a null dc).
HFONT SelectedFont(HDC dc);

}  // namespace plat
}  // namespace ulv

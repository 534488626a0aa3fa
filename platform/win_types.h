// Scalar types of the Windows interfaces the library's drawing code calls
// (GDI text and bitmaps, font outlines), with the widths those interfaces
// give them: a LONG is 32 bits, a WCHAR a UTF-16 unit.
#pragma once

#include <cstdint>

namespace ulv {

using BOOL = int;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using LONG = int32_t;
using FLOAT = float;
using WCHAR = char16_t;

// 0x00BBGGRR: red in the low byte.
using COLORREF = DWORD;
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return COLORREF{r} | (COLORREF{g} << 8) | (COLORREF{b} << 16);
}

}  // namespace ulv

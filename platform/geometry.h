// Integer point and rectangle of the exported interface (pixels, y downwards).
#pragma once

#include <cstdint>

namespace ulv {

// A plain value that starts at the origin. The arithmetic is unchecked, so coordinates and their
// sums must fit in 32 bits.
struct CPoint {
  int32_t x = 0;
  int32_t y = 0;

  constexpr CPoint() = default;
  constexpr CPoint(int32_t px, int32_t py) : x(px), y(py) {}

  constexpr bool operator==(const CPoint&) const = default;
  constexpr CPoint operator+(const CPoint& o) const { return {x + o.x, y + o.y}; }
  constexpr CPoint operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
  constexpr CPoint& operator+=(const CPoint& o) { x += o.x; y += o.y; return *this; }
  constexpr CPoint& operator-=(const CPoint& o) { x -= o.x; y -= o.y; return *this; }
};

// Constructors and SetRect store the edges as given, even reversed. Since right and bottom are
// exclusive, left 10 and right 15 span five pixels.
struct CRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr CRect() = default;
  constexpr CRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  constexpr CRect(const CPoint& topLeft, const CPoint& bottomRight)
      : left(topLeft.x), top(topLeft.y), right(bottomRight.x), bottom(bottomRight.y) {}

  constexpr bool operator==(const CRect&) const = default;
  // Negative while the edges are reversed; NormalizeRect makes it positive.
  constexpr int32_t Width() const { return right - left; }
  constexpr int32_t Height() const { return bottom - top; }
  constexpr CPoint TopLeft() const { return {left, top}; }
  constexpr CPoint BottomRight() const { return {right, bottom}; }
  // Division truncates toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2. The sum of
  // opposite edges must fit in 32 bits.
  constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
  // Reversed edges count as empty too. A rectangle with all edges 3 is empty but not null.
  constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
  constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // Half-open, as on Windows: the right and bottom edges are outside.
  constexpr bool PtInRect(const CPoint& p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  constexpr void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) { left = l; top = t; right = r; bottom = b; }
  // Each axis is swapped on its own: (8, 2, 3, 6) becomes (3, 2, 8, 6).
  constexpr void NormalizeRect() {
    if (left > right) { int32_t t = left; left = right; right = t; }
    if (top > bottom) { int32_t t = top; top = bottom; bottom = t; }
  }
  constexpr void OffsetRect(int32_t dx, int32_t dy) { left += dx; right += dx; top += dy; bottom += dy; }
  // Both sides move, so the width changes by twice dx. Negative values shrink and can reverse the
  // edges: 10 to 14 with dx = -3 becomes 13 to 11.
  constexpr void InflateRect(int32_t dx, int32_t dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
};

}  // namespace ulv

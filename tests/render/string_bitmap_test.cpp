// Text labels without a GL context: the one-bit section builder, the label
// geometry and pixels, the process-wide cache's keys, the refused sizes and
// the emptying through the drawer seam.
#include "render/string_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "document/render_seam.h"
#include "render/open_gl_draw.h"

namespace ulv {
namespace {

using Lines = std::vector<CString>;

const UlvStringBitmapCache::Map& CacheEntries() { return UlvStringBitmapCache::Instance().Entries(); }

// Pixel (x, y) of a label, y counted down from its top row.
bool Pixel(const UlvStringBitmap& b, int x, int y) {
  const size_t stride = static_cast<size_t>(b.m_iPaddedWidth / 8);
  return (b.m_pBits[static_cast<size_t>(b.m_iHeight - 1 - y) * stride + static_cast<size_t>(x / 8)] >> (7 - x % 8)) &
         1;
}

// Rows [top, bottom) holding set pixels; {-1, -1} for none.
std::pair<int, int> SetRows(const UlvStringBitmap& b) {
  int top = -1, bottom = -1;
  for (int y = 0; y < b.m_iHeight; ++y) {
    for (int x = 0; x < b.m_iPaddedWidth; ++x) {
      if (!Pixel(b, x, y)) continue;
      if (top < 0) top = y;
      bottom = y + 1;
    }
  }
  return {top, bottom};
}

class StringBitmapTest : public testing::Test {
 protected:
  void TearDown() override { UlvOpenGLDraw::ClearStringCache(); }

  UlvOpenGLDraw m_drawer{nullptr};
};

TEST(DIBitmapTest, FillsTheHeaderCreatesOnceAndHandsTheSectionOver) {
  UlvDIBitmap dib(uint64_t{64} | (uint64_t{3} << 32));
  const BITMAPINFO* info = dib.GetInfo();
  ASSERT_NE(info, nullptr);
  const BITMAPINFOHEADER& h = info->bmiHeader;
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 64);
  EXPECT_EQ(h.biHeight, 3);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 1);
  EXPECT_EQ(h.biCompression, BI_RGB);
  EXPECT_EQ(h.biSizeImage, 0u);
  EXPECT_EQ(h.biClrUsed, 2u);
  EXPECT_EQ(h.biClrImportant, 2u);
  const auto* colours = reinterpret_cast<const uint8_t*>(info->bmiColors);
  EXPECT_EQ(std::memcmp(colours, std::string(8, '\0').data(), 8), 0);  // both entries zero
  EXPECT_EQ(dib.GetHandle(), nullptr);

  ASSERT_TRUE(dib.CreateSection());
  uint8_t* bits = dib.GetBits();
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(bits, bits + 8 * 3), std::vector<uint8_t>(8 * 3, 0));
  HBITMAP handle = dib.GetHandle();
  bits[0] = 0xFF;
  ASSERT_TRUE(dib.CreateSection());  // once made, it stays
  EXPECT_EQ(dib.GetHandle(), handle);
  EXPECT_EQ(dib.GetBits()[0], 0xFF);

  EXPECT_EQ(dib.Detach(), handle);
  EXPECT_EQ(dib.GetHandle(), nullptr);
  EXPECT_TRUE(DeleteObject(handle));  // the caller's now; the builder leaves it alone

  UlvDIBitmap empty(uint64_t{0} | (uint64_t{4} << 32));
  EXPECT_FALSE(empty.CreateSection());
  EXPECT_EQ(empty.GetBits(), nullptr);
}

TEST_F(StringBitmapTest, TwoLinesAtSixteenAndAHalf) {
  UlvStringBitmap* b = m_drawer.CreateStringBitmap(Lines{"I", "I"}, 16.5);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->m_iHeight, 34);  // (int)(17 x 2)
  EXPECT_EQ(b->m_iFontHeight, 16);
  EXPECT_EQ(b->m_iTextWidth, 8);  // the font is 8 wide
  EXPECT_EQ(b->m_iPaddedWidth, 32);
  EXPECT_NE(b->m_hBitmap, nullptr);

  // Each capital stands on its line's baseline (line top plus the ascent of
  // 15): the first line at y 0, the second at y 16.
  const UlvStringBitmap* first = m_drawer.CreateStringBitmap(Lines{"I", ""}, 16.5);
  const UlvStringBitmap* second = m_drawer.CreateStringBitmap(Lines{"", "I"}, 16.5);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const auto [top0, bottom0] = SetRows(*first);
  const auto [top1, bottom1] = SetRows(*second);
  EXPECT_EQ(bottom0, 15);
  EXPECT_EQ(bottom1, 16 + 15);
  EXPECT_EQ(top1 - top0, 16);
  EXPECT_EQ(SetRows(*b), std::make_pair(top0, bottom1));
  // The stem, in the cell's middle columns, is set on every row it covers.
  for (int y = top1 + 1; y < bottom1 - 1; ++y) EXPECT_TRUE(Pixel(*second, 3, y) || Pixel(*second, 4, y)) << y;
}

TEST_F(StringBitmapTest, WidthsPadToWholeWords) {
  struct Case {
    const char* name;
    const char* text;
    double size;
    int textWidth, paddedWidth;
  } cases[] = {
      {"ThirtyThree", "abc", 22, 33, 64},  // three characters 11 wide
      {"ThirtyTwo", "abcd", 16, 32, 32},   // four 8 wide
      {"Widest", "abcde", 16, 40, 64},
  };
  for (const Case& c : cases) {
    const UlvStringBitmap* b = m_drawer.CreateStringBitmap(Lines{"a", c.text}, c.size);
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(b->m_iTextWidth, c.textWidth) << c.name;
    EXPECT_EQ(b->m_iPaddedWidth, c.paddedWidth) << c.name;
  }
}

TEST_F(StringBitmapTest, KeysAreTheLinesAndTheSizeAsAFloat) {
  UlvStringBitmap* twelve = m_drawer.CreateStringBitmap(Lines{"A"}, 12);
  ASSERT_NE(twelve, nullptr);
  EXPECT_EQ(m_drawer.CreateStringBitmap(Lines{"A"}, 12.0000001), twelve);  // equal as floats
  UlvStringBitmap* pair = m_drawer.CreateStringBitmap(Lines{"A", "B"}, 12);
  ASSERT_NE(pair, nullptr);
  EXPECT_NE(pair, twelve);
  UlvStringBitmap* lower = m_drawer.CreateStringBitmap(Lines{"a"}, 12);
  EXPECT_NE(lower, twelve);  // case-sensitive
  UlvStringBitmap* small = m_drawer.CreateStringBitmap(Lines{"Z"}, 11);
  EXPECT_EQ(CacheEntries().size(), 4u);

  // Smaller sizes first, then the lines in byte order, a prefix first.
  std::vector<UlvStringBitmap*> order;
  for (const auto& entry : CacheEntries()) order.push_back(entry.second);
  EXPECT_EQ(order, (std::vector<UlvStringBitmap*>{small, twelve, pair, lower}));

  // Emptying through the drawer seam, as the data space does.
  UlvGetDrawerSeam().ClearStringCache();
  EXPECT_TRUE(CacheEntries().empty());
  UlvStringBitmap* again = m_drawer.CreateStringBitmap(Lines{"A"}, 12);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(CacheEntries().size(), 1u);
}

TEST_F(StringBitmapTest, RefusedSizesAndSidesCacheNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Lines lines;
    double size;
  } cases[] = {
      {"NoLines", {}, 12},
      {"NaN", {"A"}, nan},
      {"Infinite", {"A"}, inf},
      {"MinusInfinite", {"A"}, -inf},
      {"Zero", {"A"}, 0},
      {"Negative", {"A"}, -12},
      {"AboveLimit", {"A"}, 2048.5},
      {"Huge", {"A"}, 1e300},
      {"BelowAPixel", {"A"}, 0.5},  // no font of height 0
      {"TooTall", Lines(17, CString("A")), 2048},  // 34816 rows
      {"TooWide", {CString(std::string(700, 'W').c_str())}, 100},  // 35000 columns
      {"NoWidth", {"", ""}, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m_drawer.CreateStringBitmap(c.lines, c.size), nullptr) << c.name;
    float position[3] = {0, 0, 0};
    EXPECT_EQ(m_drawer.DrawStringBitmap(c.lines, position, c.size, true), nullptr) << c.name;
  }
  EXPECT_TRUE(CacheEntries().empty());

  // The limits themselves are allowed.
  const UlvStringBitmap* big = m_drawer.CreateStringBitmap(Lines(15, CString("A")), 2048);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->m_iHeight, 15 * 2048);
  EXPECT_EQ(big->m_iFontHeight, 2048);
}

}  // namespace
}  // namespace ulv

#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace ulv {
namespace {

HFONT MakeFont(int height, int width, BYTE charSet = ANSI_CHARSET, const char* face = "Courier New") {
  return CreateFontA(height, width, 0, 0, FW_NORMAL, 0, 0, 0, charSet, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

// A header with room for both colour-table entries, as the library builds it.
struct TwoColourInfo {
  BITMAPINFOHEADER header{};
  RGBQUAD colors[2] = {};

  TwoColourInfo(LONG width, LONG height) {
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 1;
    header.biCompression = BI_RGB;
    header.biClrUsed = 2;
    header.biClrImportant = 2;
  }
  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

// A memory device context with a one-bit DIB section and a font selected;
// pixels are read at (x, y) from the picture's top-left corner.
class TextBitmap {
 public:
  TextBitmap(LONG width, LONG height, HFONT font) : m_width(width), m_height(height), m_font(font) {
    m_dc = CreateCompatibleDC(nullptr);
    TwoColourInfo info(width, height);
    m_bitmap = CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, &m_bits, nullptr, 0);
    SelectObject(m_dc, m_bitmap);
    SelectObject(m_dc, m_font);
    const RGBQUAD palette[2] = {{0, 0, 0, 0}, {0xCC, 0xCC, 0xCC, 0}};
    SetDIBColorTable(m_dc, 0, 2, palette);
    SetBkColor(m_dc, RGB(0, 0, 0));
    SetTextColor(m_dc, RGB(255, 255, 255));
  }
  ~TextBitmap() {
    DeleteDC(m_dc);
    DeleteObject(m_bitmap);
    DeleteObject(m_font);
  }

  HDC dc() const { return m_dc; }
  bool ok() const { return m_dc && m_bitmap && m_bits && m_font; }
  size_t stride() const { return static_cast<size_t>((m_width + 31) / 32 * 4); }
  bool Pixel(int x, int y) const {
    const auto* bytes = static_cast<const uint8_t*>(m_bits);
    return (bytes[static_cast<size_t>(m_height - 1 - y) * stride() + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
  }
  // Rows [top, bottom) of the set pixels' bounding box; {-1, -1} for none.
  std::pair<int, int> SetRows() const {
    int top = -1, bottom = -1;
    for (int y = 0; y < m_height; ++y) {
      for (int x = 0; x < m_width; ++x) {
        if (!Pixel(x, y)) continue;
        if (top < 0) top = y;
        bottom = y + 1;
      }
    }
    return {top, bottom};
  }
  int CountSet(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += Pixel(x, y);
    }
    return n;
  }

 private:
  LONG m_width, m_height;
  HFONT m_font;
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  void* m_bits = nullptr;
};

TEST(GdiTest, DibSectionIsZeroedPaddedAndTakesTheInfosColours) {
  // The header allocated with room for a second colour entry, as the
  // library's bitmaps allocate it.
  auto* info = static_cast<BITMAPINFO*>(std::calloc(1, sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD)));
  ASSERT_NE(info, nullptr);
  info->bmiHeader = TwoColourInfo(33, 20).header;
  info->bmiColors[1] = {255, 255, 255, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::free(info);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_NE(bits, nullptr);
  // 33 pixels pad to 64 bits: 8 bytes a row; every byte is there and zero.
  const auto* bytes = static_cast<const uint8_t*>(bits);
  int set = 0;
  for (size_t i = 0; i < 8 * 20; ++i) set += bytes[i] != 0;
  EXPECT_EQ(set, 0);
  EXPECT_TRUE(GdiFlush());
  // White text lands on the white entry the info gave: pixels get set.
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = MakeFont(-16, 8);
  SelectObject(dc, bitmap);
  SelectObject(dc, font);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkColor(dc, RGB(0, 0, 0));
  ASSERT_TRUE(TextOutW(dc, 0, 0, u"H", 1));
  for (size_t i = 0; i < 8 * 20; ++i) set += bytes[i] != 0;
  EXPECT_GT(set, 0);
  DeleteDC(dc);
  DeleteObject(font);
  EXPECT_TRUE(DeleteObject(bitmap));
}

struct DibCase {
  const char* name;
  void (*damage)(TwoColourInfo&);
  UINT usage;
  bool section;
};

const DibCase kBadDibs[] = {
    {"HeaderSize", [](TwoColourInfo& i) { i.header.biSize = 124; }, DIB_RGB_COLORS, false},
    {"ZeroWidth", [](TwoColourInfo& i) { i.header.biWidth = 0; }, DIB_RGB_COLORS, false},
    {"ZeroHeight", [](TwoColourInfo& i) { i.header.biHeight = 0; }, DIB_RGB_COLORS, false},
    {"TopDown", [](TwoColourInfo& i) { i.header.biHeight = -4; }, DIB_RGB_COLORS, false},
    {"Planes", [](TwoColourInfo& i) { i.header.biPlanes = 2; }, DIB_RGB_COLORS, false},
    {"EightBits", [](TwoColourInfo& i) { i.header.biBitCount = 8; }, DIB_RGB_COLORS, false},
    {"Compressed", [](TwoColourInfo& i) { i.header.biCompression = 1; }, DIB_RGB_COLORS, false},
    {"ThreeColours", [](TwoColourInfo& i) { i.header.biClrUsed = 3; }, DIB_RGB_COLORS, false},
    {"PaletteIndices", [](TwoColourInfo&) {}, 1, false},
    {"Section", [](TwoColourInfo&) {}, DIB_RGB_COLORS, true},
    // 2^31 pixels (2^28 bytes) a row for 9 rows: beyond 2^31 bytes.
    {"TooLarge", [](TwoColourInfo& i) { i.header.biWidth = INT32_MAX; i.header.biHeight = 9; }, DIB_RGB_COLORS,
     false},
};

class GdiBadDib : public testing::TestWithParam<DibCase> {};

TEST_P(GdiBadDib, IsRefused) {
  TwoColourInfo info(32, 4);
  GetParam().damage(info);
  void* bits = &info;
  int section = 0;
  EXPECT_EQ(CreateDIBSection(nullptr, info.info(), GetParam().usage, &bits, GetParam().section ? &section : nullptr,
                             0),
            nullptr);
  EXPECT_EQ(bits, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, GdiBadDib, testing::ValuesIn(kBadDibs),
                         [](const testing::TestParamInfo<DibCase>& i) { return std::string(i.param.name); });

struct AdvanceCase {
  const char* name;
  double size;
  BYTE charSet;
  const char* face;
};

const AdvanceCase kAdvances[] = {
    {"Mono8", 8, ANSI_CHARSET, "Courier New"},
    {"Mono12", 12, ANSI_CHARSET, "Courier New"},
    {"Mono16_5", 16.5, ANSI_CHARSET, "Courier New"},
    {"Mono21", 21, ANSI_CHARSET, "Courier New"},
    {"Mono33_3", 33.3, ANSI_CHARSET, "Courier New"},
    {"Mono100", 100, ANSI_CHARSET, "Courier New"},
    {"Japanese12", 12, SHIFTJIS_CHARSET, "\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF"},
    {"Japanese25", 25, SHIFTJIS_CHARSET, "\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF"},
};

class GdiMonospaceAdvance : public testing::TestWithParam<AdvanceCase> {};

// The text bitmaps' fonts: height -(int)s, width (int)(s x 0.5); monospace
// text then advances the width per character.
TEST_P(GdiMonospaceAdvance, IsTheFontWidth) {
  const AdvanceCase& c = GetParam();
  const int width = static_cast<int>(c.size * 0.5);
  HFONT font = MakeFont(-static_cast<int>(c.size), width, c.charSet, c.face);
  ASSERT_NE(font, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, font);
  const std::u16string text = u"AIMWgj.0|";
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size));
  EXPECT_EQ(size.cx, width * static_cast<int>(text.size())) << plat::GetFontMetrics(font)->family;
  const plat::FontMetrics& m = *plat::GetFontMetrics(font);
  EXPECT_EQ(size.cy, m.ascent + m.descent);
  EXPECT_GE(size.cy, static_cast<int>(c.size));
  ASSERT_TRUE(GetTextExtentPoint32W(dc, text.data(), 0, &size));
  EXPECT_EQ(size.cx, 0);
  DeleteDC(dc);
  DeleteObject(font);
}

INSTANTIATE_TEST_SUITE_P(Table, GdiMonospaceAdvance, testing::ValuesIn(kAdvances),
                         [](const testing::TestParamInfo<AdvanceCase>& i) { return std::string(i.param.name); });

TEST(GdiTest, TopAlignedTextSitsOnTheAscentInBottomUpRows) {
  // Two lines as a text bitmap of size 16.5 lays them out: a 16-pixel em,
  // cells 17 pixels apart, the second line drawn at y 16.
  TextBitmap b(32, 34, MakeFont(-16, 8));
  ASSERT_TRUE(b.ok());
  const int ascent = plat::GetFontMetrics(plat::SelectedFont(b.dc()))->ascent;
  ASSERT_EQ(ascent, 15);
  ASSERT_TRUE(TextOutW(b.dc(), 0, 16, u"I", 1));
  // A capital stands on the baseline, row 16 + 15, and is about 12 rows tall.
  const auto [top, bottom] = b.SetRows();
  EXPECT_EQ(bottom, 16 + ascent);
  EXPECT_NEAR(bottom - top, 12, 1);
  EXPECT_EQ(b.CountSet(0, 0, 32, 16), 0);  // nothing in the first line's rows
  EXPECT_EQ(b.CountSet(8, 0, 32, 34), 0);  // nor right of the character's cell
  // The stem is solid down the middle of the cell.
  for (int y = top + 2; y < bottom - 2; ++y) EXPECT_TRUE(b.Pixel(3, y) || b.Pixel(4, y)) << y;
}

TEST(GdiTest, ColoursLandOnTheNearestEntryAndTheCellIsFilled) {
  TextBitmap b(64, 20, MakeFont(-16, 8));
  ASSERT_TRUE(b.ok());
  // Entry 0 grey, entry 1 black: white text lands on 0, the black background on 1.
  const RGBQUAD palette[2] = {{0xCC, 0xCC, 0xCC, 0}, {0, 0, 0, 0}};
  ASSERT_EQ(SetDIBColorTable(b.dc(), 0, 2, palette), 2u);
  ASSERT_TRUE(TextOutW(b.dc(), 8, 0, u"II", 2));
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32W(b.dc(), u"II", 2, &size));
  ASSERT_EQ(size.cx, 16);
  ASSERT_EQ(size.cy, 19);
  const int cell = 16 * 19, glyphs = cell - b.CountSet(8, 0, 24, 19);
  EXPECT_GT(glyphs, 20);          // the two stems are clear
  EXPECT_LT(glyphs, cell / 2);    // the rest of the cell is the background
  EXPECT_EQ(b.CountSet(0, 0, 8, 20) + b.CountSet(24, 0, 64, 20) + b.CountSet(8, 19, 24, 20), 0);  // outside
}

TEST(GdiTest, TextIsClippedToTheBitmap) {
  TextBitmap b(32, 8, MakeFont(-16, 8));
  ASSERT_TRUE(b.ok());
  const std::u16string text = u"WWWWWWWWWW";
  for (auto [x, y] : {std::pair{-5, -9}, std::pair{28, 4}, std::pair{-100000, 0}, std::pair{0, 100000},
                      std::pair{INT32_MAX - 3, INT32_MIN + 3}}) {
    EXPECT_TRUE(TextOutW(b.dc(), x, y, text.data(), static_cast<int>(text.size())));
  }
  EXPECT_GT(b.CountSet(0, 0, 32, 8), 0);
}

TEST(GdiTest, SurrogatePairIsOneCharacter) {
  HFONT font = MakeFont(-16, 8);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, font);
  SIZE pair{}, one{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"\U0001D400", 2, &pair));  // one character outside the BMP
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"A", 1, &one));
  EXPECT_EQ(pair.cx, one.cx);
  DeleteDC(dc);
  DeleteObject(font);
}

TEST(GdiTest, SelectionRules) {
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(a && b);
  TwoColourInfo info(8, 8);
  HBITMAP bitmap = CreateDIBSection(a, info.info(), DIB_RGB_COLORS, nullptr, nullptr, 0);
  HFONT font = MakeFont(-16, 8);
  ASSERT_TRUE(bitmap && font);

  // Without a font or a bitmap, text and colour-table calls do nothing.
  SIZE size{};
  const RGBQUAD white = {255, 255, 255, 0};
  EXPECT_FALSE(GetTextExtentPoint32W(a, u"x", 1, &size));
  EXPECT_FALSE(TextOutW(a, 0, 0, u"x", 1));
  EXPECT_EQ(SetDIBColorTable(a, 0, 1, &white), 0u);

  EXPECT_EQ(SelectObject(a, bitmap), nullptr);
  EXPECT_EQ(SelectObject(b, bitmap), nullptr);  // held by a: refused
  EXPECT_EQ(SelectObject(b, static_cast<HBITMAP>(nullptr)), nullptr);
  EXPECT_FALSE(DeleteObject(bitmap));  // selected: stays
  EXPECT_EQ(SetDIBColorTable(a, 1, 5, &white), 1u);
  EXPECT_EQ(SetDIBColorTable(a, 2, 1, &white), 0u);

  EXPECT_EQ(SelectObject(a, font), nullptr);
  EXPECT_EQ(SelectObject(b, font), nullptr);  // a font may be in several contexts
  EXPECT_FALSE(TextOutW(b, 0, 0, u"x", 1));   // b has no bitmap
  EXPECT_TRUE(TextOutW(a, 0, 0, u"x", 1));
  EXPECT_FALSE(TextOutW(a, 0, 0, u"x", -1));
  EXPECT_FALSE(GetTextExtentPoint32W(a, nullptr, 1, &size));
  EXPECT_EQ(SetTextAlign(a, 24), GDI_ERROR);  // baseline alignment is not drawn
  EXPECT_EQ(SetTextAlign(a, TA_LEFT | TA_TOP), 0u);
  EXPECT_EQ(SetTextColor(nullptr, 0), CLR_INVALID);
  EXPECT_EQ(SetBkColor(a, RGB(1, 2, 3)), RGB(255, 255, 255));
  EXPECT_EQ(SetBkColor(a, 0), RGB(1, 2, 3));

  EXPECT_EQ(SelectObject(b, static_cast<HFONT>(nullptr)), font);
  EXPECT_FALSE(DeleteObject(font));  // still in a
  EXPECT_TRUE(DeleteDC(a));          // deselects both
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(b));
  EXPECT_FALSE(DeleteDC(nullptr));
}

TEST(GdiTest, CdcSelectsBackThePreviousFont) {
  HFONT hostFont = MakeFont(-12, 6);
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  EXPECT_FALSE(dc.CreateCompatibleDC(nullptr));
  // No font yet: the previous one is none, and selecting none back deselects.
  CFont first;
  ASSERT_TRUE(first.Attach(MakeFont(-20, 10)));
  CFont* old = dc.SelectObject(&first);
  EXPECT_EQ(old, nullptr);
  EXPECT_EQ(plat::SelectedFont(dc.GetSafeHdc()), first.GetSafeHandle());
  dc.SelectObject(old);
  EXPECT_EQ(plat::SelectedFont(dc.GetSafeHdc()), nullptr);
  EXPECT_TRUE(first.DeleteObject());
  // A font the host selected through the handle comes back the same way.
  SelectObject(dc.m_hDC, hostFont);
  CFont second;
  ASSERT_TRUE(second.Attach(MakeFont(-20, 10)));
  old = dc.SelectObject(&second);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->GetSafeHandle(), hostFont);
  dc.SelectObject(old);
  EXPECT_EQ(plat::SelectedFont(dc.GetSafeHdc()), hostFont);
  EXPECT_TRUE(second.DeleteObject());
  EXPECT_TRUE(dc.DeleteDC());
  EXPECT_TRUE(DeleteObject(hostFont));  // the CDC never owned it
}

}  // namespace
}  // namespace ulv

/*
 * Turns lines of text into one-bit bitmaps with GDI and draws them with glBitmap at the window
 * position of a model point. CreateStringBitmap answers from a process-wide cache keyed by lines
 * and size; on a miss it measures the text, renders it into a UlvDIBitmap section and hands the
 * section's handle to a new cache entry. DrawStringBitmap passes that entry's bits to DrawBitmap,
 * which needs a current GL context with the matrices and viewport in place. Entries belong to the
 * cache, so pointers returned to callers last only until ClearStringCache.
 */
#include "render/string_bitmap.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "document/draw_object.h"
#include "platform/codepage.h"
#include "platform/font.h"
#include "render/auto_restore.h"
#include "render/open_gl_draw.h"

// UlvDIBitmap.

UlvDIBitmap::UlvDIBitmap(uint64_t size) {
  // BITMAPINFO holds the first colour; the others follow it.
  m_pInfo = static_cast<ulv::BITMAPINFO*>(
      std::calloc(1, sizeof(ulv::BITMAPINFO) + (m_uColorCount - 1) * sizeof(ulv::RGBQUAD)));
  if (m_pInfo == nullptr) return;
  ulv::BITMAPINFOHEADER& header = m_pInfo->bmiHeader;
  header.biSize = sizeof(ulv::BITMAPINFOHEADER);
  // The low 32 bits of size are the width and the high 32 bits the height. A positive height makes
  // the rows run bottom-up, the order in which glBitmap reads them.
  header.biWidth = static_cast<ulv::LONG>(static_cast<uint32_t>(size));
  header.biHeight = static_cast<ulv::LONG>(static_cast<uint32_t>(size >> 32));
  header.biPlanes = 1;
  header.biBitCount = 1;
  header.biCompression = ulv::BI_RGB;
  header.biClrUsed = m_uColorCount;
  header.biClrImportant = m_uColorCount;
}

// The pixels belong to the section and go with its handle, so m_pBits is not freed separately.
// After Detach the handle is null and only the header is released here.
UlvDIBitmap::~UlvDIBitmap() {
  std::free(m_pInfo);
  if (m_hBitmap != nullptr) ulv::DeleteObject(m_hBitmap);
}

// A second call returns the existing section with its pixels untouched. Failure leaves the members
// as they were.
bool UlvDIBitmap::CreateSection() {
  if (m_pBits != nullptr) return true;
  if (m_pInfo == nullptr) return false;
  void* bits = nullptr;
  ulv::HBITMAP bitmap = ulv::CreateDIBSection(nullptr, m_pInfo, ulv::DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) return false;
  ulv::GdiFlush();
  m_hBitmap = bitmap;
  m_pBits = static_cast<uint8_t*>(bits);
  // The section's rows are whole 4-byte words; the header's sides are
  // positive, or the section would not exist.
  const ulv::BITMAPINFOHEADER& header = m_pInfo->bmiHeader;
  // Rounds the one-bit row up to 32 bits: a width of 33 gives 64 / 32 * 4 = 8 bytes.
  const size_t stride = (static_cast<size_t>(header.biWidth) + 31) / 32 * 4;
  std::memset(m_pBits, 0, stride * static_cast<size_t>(header.biHeight));
  return true;
}

// Passes ownership of the handle to the caller, who must call DeleteObject on it. The pixel memory
// stays valid as long as that handle does.
ulv::HBITMAP UlvDIBitmap::Detach() {
  ulv::HBITMAP bitmap = m_hBitmap;
  m_hBitmap = nullptr;
  return bitmap;
}

namespace ulv {

// The cache.

bool UlvStringBitmapKeyLess::Less(const std::vector<CString>& a, float aSize, const std::vector<CString>& b,
                                  float bSize) {
  // Size decides first and the lines only break ties. A NaN would compare unequal yet never less,
  // which is no valid map order.
  if (aSize != bSize) return aSize < bSize;
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](const CString& x, const CString& y) { return x.Compare(y) < 0; });
}

UlvStringBitmapCache& UlvStringBitmapCache::Instance() {
  static UlvStringBitmapCache s_cache;
  return s_cache;
}

UlvStringBitmap* UlvStringBitmapCache::Find(const UlvStringBitmapKeyRef& key) const {
  const auto it = m_map.find(key);
  return it != m_map.end() ? it->second : nullptr;
}

void UlvStringBitmapCache::Insert(UlvStringBitmapKey key, UlvStringBitmap* bitmap) {
  // emplace keeps an entry already stored under the key and does not take over the new bitmap, so
  // insert only after Find has missed.
  m_map.emplace(std::move(key), bitmap);
}

void UlvStringBitmapCache::Clear() {
  for (auto& entry : m_map) {
    // Deleting the handle also frees the pixels that m_pBits points to.
    DeleteObject(entry.second->m_hBitmap);
    delete entry.second;
  }
  m_map.clear();
}

// The drawer's text bitmaps.

UlvStringBitmap* UlvOpenGLDraw::CreateStringBitmap(const std::vector<CString>& lines, double size) {
  if (lines.empty()) return nullptr;
  // Sizes come from files: a NaN would also break the cache's order.
  if (!std::isfinite(size) || !(size > 0.0) || size > c_dMaxStringBitmapSize) return nullptr;
  UlvStringBitmapCache& cache = UlvStringBitmapCache::Instance();
  // Sizes that differ only beyond float precision share one bitmap.
  const float keySize = static_cast<float>(size);
  if (UlvStringBitmap* hit = cache.Find(UlvStringBitmapKeyRef{lines, keySize})) return hit;

  // Rows are reserved with the size rounded up, while the font height truncates it. Three lines at
  // 12.5 get 13 * 3 = 39 rows and a font height of 12, and start at rows 0, 12 and 25.
  const double height = std::ceil(size) * static_cast<double>(lines.size());
  if (height > static_cast<double>(c_iMaxStringBitmapSide)) return nullptr;
  const int32_t fontHeight = static_cast<int32_t>(size);
  CFont font;
  // In GDI a negative height selects by character height, without internal leading.
  if (!font.CreateFont(-std::abs(fontHeight), static_cast<int>(size * 0.5), 0, 0, FW_NORMAL, 0, 0, 0,
                       m_OpenGLStatus.GetCharacterSet(), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, m_OpenGLStatus.GetFontName())) {
    return nullptr;
  }
  // Declared after the font: the context goes first, deselecting it.
  CDC dc;
  if (!dc.CreateCompatibleDC(nullptr)) return nullptr;
  CFont* previousFont = dc.SelectObject(&font);

  std::vector<std::u16string> wide;
  wide.reserve(lines.size());
  int64_t textWidth = 0;
  for (const CString& line : lines) {
    wide.push_back(plat::AnsiToWide(std::string_view(line.GetString(), static_cast<size_t>(line.GetLength()))));
    SIZE extent{0, 0};
    if (GetTextExtentPoint32W(dc.m_hDC, wide.back().data(), static_cast<int>(wide.back().size()), &extent)) {
      textWidth = std::max<int64_t>(textWidth, extent.cx);
    }
  }
  // Pads to whole 32-pixel words, so 70 becomes 96 and a row is 12 bytes with no extra stride.
  // This fits GL's default unpack alignment of 4.
  const int64_t paddedWidth = (textWidth + 31) / 32 * 32;
  if (paddedWidth > c_iMaxStringBitmapSide) return nullptr;

  UlvDIBitmap dib(static_cast<uint64_t>(paddedWidth) | (static_cast<uint64_t>(height) << 32));
  if (!dib.CreateSection()) return nullptr;  // also a text of no width
  HBITMAP previousBitmap = SelectObject(dc.m_hDC, dib.GetHandle());
  // White text maps to the nearer entry 1 and the black background to entry 0, so glyph pixels
  // become the set bits that glBitmap paints.
  const RGBQUAD colors[2] = {{0x00, 0x00, 0x00, 0}, {0xCC, 0xCC, 0xCC, 0}};
  SetDIBColorTable(dc.m_hDC, 0, 2, colors);
  SetTextAlign(dc.m_hDC, TA_LEFT | TA_TOP);
  SetBkColor(dc.m_hDC, RGB(0, 0, 0));
  SetTextColor(dc.m_hDC, RGB(0xFF, 0xFF, 0xFF));
  for (size_t j = 0; j < wide.size(); ++j) {
    TextOutW(dc.m_hDC, 0, static_cast<int>(static_cast<double>(j) * size), wide[j].data(),
             static_cast<int>(wide[j].size()));
  }
  // GDI objects must be deselected before they are deleted, and the section outlives this context.
  SelectObject(dc.m_hDC, previousBitmap);
  dc.SelectObject(previousFont);
  dc.DeleteDC();

  auto* bitmap = new UlvStringBitmap();
  // The pointer survives dib, since Detach keeps the destructor from deleting the section.
  bitmap->m_pBits = dib.GetBits();
  bitmap->m_hBitmap = dib.Detach();
  bitmap->m_iPaddedWidth = static_cast<int32_t>(paddedWidth);
  bitmap->m_iHeight = static_cast<int32_t>(height);
  bitmap->m_iTextWidth = static_cast<int32_t>(textWidth);
  bitmap->m_iFontHeight = fontHeight;
  cache.Insert(UlvStringBitmapKey{lines, keySize}, bitmap);
  return bitmap;
}

UlvStringBitmap* UlvOpenGLDraw::DrawStringBitmap(const std::vector<CString>& lines, const float position[3],
                                                 double size, bool inFront) {
  if (lines.empty()) return nullptr;
  UlvStringBitmap* bitmap = CreateStringBitmap(lines, size);
  // The bitmap is returned even when DrawBitmap leaves the point out.
  if (bitmap != nullptr) DrawBitmap(bitmap->m_pBits, bitmap->m_iPaddedWidth, bitmap->m_iHeight, position, inFront);
  return bitmap;
}

namespace {

// Normalised device coordinates of model point p under the two matrices
// (OpenGL order); false for a point outside the view volume: clip w not
// above 0, a NaN, or a coordinate beyond [-1, 1].
bool ToNormalizedDevice(const float p[3], const GLdouble modelview[16], const GLdouble projection[16],
                        double ndc[3]) {
  double eye[4];
  double clip[4];
  for (int i = 0; i < 4; ++i) {
    eye[i] = modelview[i] * p[0] + modelview[4 + i] * p[1] + modelview[8 + i] * p[2] + modelview[12 + i];
  }
  for (int i = 0; i < 4; ++i) {
    clip[i] = projection[i] * eye[0] + projection[4 + i] * eye[1] + projection[8 + i] * eye[2] +
              projection[12 + i] * eye[3];
  }
  // Written as a negated test so that a NaN fails too.
  if (!(clip[3] > 0.0)) return false;
  for (int i = 0; i < 3; ++i) {
    ndc[i] = clip[i] / clip[3];
    if (!(ndc[i] >= -1.0 && ndc[i] <= 1.0)) return false;
  }
  return true;
}

}  // namespace

void UlvOpenGLDraw::DrawBitmap(const uint8_t* bits, int32_t width, int32_t height, const float position[3],
                               bool inFront) {
  if (bits == nullptr || position == nullptr) return;
  GLdouble modelview[16];
  GLdouble projection[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  double ndc[3];
  // A point outside the view drops the whole text, even if part of it would reach into the window.
  if (!ToNormalizedDevice(position, modelview, projection, ndc)) return;
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLdouble windowX = 0.0;
  GLdouble windowY = 0.0;
  GLdouble windowZ = 0.0;
  gluProject(position[0], position[1], position[2], modelview, projection, viewport, &windowX, &windowY, &windowZ);

  // A raster position that is surely valid, in the middle of the viewport
  // of a pixel projection, at the depth wanted (the point's own depth, or
  // almost the nearest). Not the screen-mode guard: it would put the
  // section planes back under whatever matrix the caller has pushed.
  UlvPushPixelProjection(viewport[2], viewport[3]);
  // Larger z is nearer here, hence the sign change: a device depth of -0.5 becomes 0.5.
  const GLfloat z = inFront ? 0.999999f : static_cast<GLfloat>(-ndc[2]);
  glRasterPos3f(static_cast<GLfloat>(viewport[2] / 2), static_cast<GLfloat>(viewport[3] / 2), z);
  UlvPopPixelProjection();

  // Then moved onto the point's window position: from where it landed, so
  // the rounding of odd viewport sides does not shift it.
  GLboolean valid = GL_FALSE;
  glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  if (valid) {
    GLfloat raster[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    // An empty glBitmap only moves the raster position, and it may leave the viewport without
    // becoming invalid. From x 400 to a point at 123.5 the move is -276.5.
    glBitmap(0, 0, 0.0f, 0.0f, static_cast<GLfloat>(windowX - raster[0]), static_cast<GLfloat>(windowY - raster[1]),
             nullptr);
  }
  // With a zero origin the bitmap's lower left corner lands on the point. Its colour is the one
  // current when glRasterPos3f ran.
  glBitmap(width, height, 0.0f, 0.0f, 0.0f, 0.0f, bits);
}

void UlvOpenGLDraw::ClearStringCache() { UlvStringBitmapCache::Instance().Clear(); }

// The host's forwarders.

UlvStringBitmap* UlvDrawObject::CreateStringBitmap(UlvOpenGLDraw* drawer, const std::vector<CString>& lines,
                                                   double height) {
  return drawer != nullptr ? drawer->CreateStringBitmap(lines, height) : nullptr;
}

void UlvDrawObject::DrawBitmap(UlvOpenGLDraw* drawer, const uint8_t* bits, int32_t width, int32_t height,
                               const float position[3], bool inFront) {
  if (drawer != nullptr) drawer->DrawBitmap(bits, width, height, position, inFront);
}

UlvStringBitmap* UlvDrawObject::DrawStringBitmap(UlvOpenGLDraw* drawer, const std::vector<CString>& lines,
                                                 const float position[3], double height, bool inFront) {
  return drawer != nullptr ? drawer->DrawStringBitmap(lines, position, height, inFront) : nullptr;
}

}  // namespace ulv

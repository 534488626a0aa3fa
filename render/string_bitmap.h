// Flat text labels as one-bit bitmaps, and the process-wide cache of them.
//
// A label (one or more lines of text at a size in pixels per line) is
// rendered once by the platform's GDI into a bottom-up one-bit DIB section
// and drawn with glBitmap by UlvOpenGLDraw::DrawBitmap. The bitmaps do not
// depend on a GL context: the cache is one for the whole process, keyed by
// the lines and the size as a float, and never evicts; the data space
// empties it (UlvOpenGLDraw::ClearStringCache) when the last model closes.
// A pointer the cache handed out stays valid until it is emptied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/cstring.h"
#include "platform/export.h"
#include "platform/gdi.h"
#include "platform/handles.h"

// A one-bit DIB section under construction: the header (room for its two
// colours) and, once created, the section. Owns both until the section is
// detached; the destructor frees the header and deletes a section it still
// owns.
class UlvDIBitmap {
 public:
  // Width in the low 32 bits of size, height in the high 32 bits. The header
  // says: 40 bytes, that width and height (positive: rows bottom-up), one
  // plane, one bit per pixel, no compression, image size and resolutions 0,
  // two colours used and important, both zero.
  explicit UlvDIBitmap(uint64_t size);
  virtual ~UlvDIBitmap();
  UlvDIBitmap(const UlvDIBitmap&) = delete;
  UlvDIBitmap& operator=(const UlvDIBitmap&) = delete;

  // Creates the section (no device context, DIB_RGB_COLORS) and zeroes its
  // pixels; does nothing once there are bits. False when the section cannot
  // be made (or the header could not be allocated).
  bool CreateSection();
  // Hands the section to the caller and forgets it (the bits stay the
  // section's).
  ulv::HBITMAP Detach();

  ulv::HBITMAP GetHandle() const { return m_hBitmap; }
  uint8_t* GetBits() const { return m_pBits; }
  const ulv::BITMAPINFO* GetInfo() const { return m_pInfo; }

 private:
  ulv::HBITMAP m_hBitmap = nullptr;
  uint8_t* m_pBits = nullptr;
  ulv::BITMAPINFO* m_pInfo = nullptr;  // malloc'd with room for m_uColorCount entries
  uint32_t m_uColorCount = 2;
};

namespace ulv {

// One cached label. Owned by the cache, which deletes the section.
struct ULV_API UlvStringBitmap {
  HBITMAP m_hBitmap = nullptr;  // the DIB section; deleting it frees the bits
  // 1 bit per pixel, rows bottom-up, each row m_iPaddedWidth / 8 bytes; set
  // bits are the text's pixels.
  uint8_t* m_pBits = nullptr;
  int32_t m_iPaddedWidth = 0;  // the text width rounded up to a multiple of 32
  int32_t m_iHeight = 0;       // ceil(size) x lines
  int32_t m_iTextWidth = 0;    // the widest line
  int32_t m_iFontHeight = 0;   // the size truncated
};

// A label's key: smaller sizes first, then the lines compared one by one
// (CString::Compare, case-sensitive), a list that is a prefix of a longer
// one first.
struct UlvStringBitmapKey {
  std::vector<CString> m_vLines;
  float m_fSize = 0.0f;
};

// A key that refers to the lines instead of holding them: a look-up copies
// nothing.
struct UlvStringBitmapKeyRef {
  const std::vector<CString>& m_vLines;
  float m_fSize;
};

struct UlvStringBitmapKeyLess {
  using is_transparent = void;
  bool operator()(const UlvStringBitmapKey& a, const UlvStringBitmapKey& b) const {
    return Less(a.m_vLines, a.m_fSize, b.m_vLines, b.m_fSize);
  }
  bool operator()(const UlvStringBitmapKeyRef& a, const UlvStringBitmapKey& b) const {
    return Less(a.m_vLines, a.m_fSize, b.m_vLines, b.m_fSize);
  }
  bool operator()(const UlvStringBitmapKey& a, const UlvStringBitmapKeyRef& b) const {
    return Less(a.m_vLines, a.m_fSize, b.m_vLines, b.m_fSize);
  }
  static bool Less(const std::vector<CString>& a, float aSize, const std::vector<CString>& b, float bSize);
};

// The process-wide cache. Sizes in keys are finite (CreateStringBitmap
// refuses the others), so the order is strict.
class UlvStringBitmapCache {
 public:
  using Map = std::map<UlvStringBitmapKey, UlvStringBitmap*, UlvStringBitmapKeyLess>;

  static UlvStringBitmapCache& Instance();

  // Null when absent.
  UlvStringBitmap* Find(const UlvStringBitmapKeyRef& key) const;
  // Takes bitmap over under key (absent).
  void Insert(UlvStringBitmapKey key, UlvStringBitmap* bitmap);
  // Deletes every section and label.
  void Clear();
  const Map& Entries() const { return m_map; }

  UlvStringBitmapCache() = default;
  ~UlvStringBitmapCache() { Clear(); }
  UlvStringBitmapCache(const UlvStringBitmapCache&) = delete;
  UlvStringBitmapCache& operator=(const UlvStringBitmapCache&) = delete;

 private:
  Map m_map;
};

// Labels: sizes must be finite, above 0 and at most this many pixels per
// line (text heights come from files), and neither side of a bitmap may
// exceed the other limit.
inline constexpr double c_dMaxStringBitmapSize = 2048.0;
inline constexpr int64_t c_iMaxStringBitmapSide = 32767;

}  // namespace ulv

#include "platform/codepage.h"

#include <iconv.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

namespace ulv::plat {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

std::atomic<uint32_t> g_codePage{kCodePageUtf8};

const char* Utf16Name() { return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE"; }

std::string IconvName(uint32_t codePage) {
  char name[16];
  std::snprintf(name, sizeof name, "CP%u", codePage);
  return name;
}

// The five bytes code page 1252 leaves undefined; the system table of that
// code page maps each to the C1 control of the same value, both ways.
bool IsCp1252Undefined(uint32_t c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// One conversion descriptor per thread and direction, opened on first use and
// reopened when the code page changes (iconv_t is not thread-safe).
class Converter {
 public:
  Converter(bool toWide) : m_toWide(toWide) {}
  ~Converter() { Reset(); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  iconv_t Get(uint32_t codePage) {
    if (m_cd != kNone && m_codePage == codePage) {
      iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
      return m_cd;
    }
    Reset();
    std::string name = IconvName(codePage);
    m_cd = m_toWide ? iconv_open(Utf16Name(), name.c_str()) : iconv_open(name.c_str(), Utf16Name());
    m_codePage = codePage;
    return m_cd;
  }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  void Reset() {
    if (m_cd != kNone) iconv_close(m_cd);
    m_cd = kNone;
  }
  bool m_toWide;
  iconv_t m_cd = kNone;
  uint32_t m_codePage = 0;
};

thread_local Converter t_toWide(true);
thread_local Converter t_fromWide(false);

// ANSI bytes of a code page other than UTF-8 to UTF-16. A byte sequence the
// code page does not define becomes U+FFFD and the conversion goes on after
// its first byte.
std::u16string AnsiIconvToWide(uint32_t codePage, std::string_view ansi) {
  std::u16string out;
  iconv_t cd = t_toWide.Get(codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  out.reserve(ansi.size());
  char* in = const_cast<char*>(ansi.data());
  size_t inLeft = ansi.size();
  std::vector<char16_t> buf(256);
  while (inLeft > 0) {
    char* o = reinterpret_cast<char*>(buf.data());
    size_t oLeft = buf.size() * sizeof(char16_t);
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf.data(), (buf.size() * sizeof(char16_t) - oLeft) / sizeof(char16_t));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ (undefined sequence) or EINVAL (sequence cut at the end).
    unsigned char b = static_cast<unsigned char>(*in);
    if (codePage == kCodePage1252 && IsCp1252Undefined(b)) {
      out += static_cast<char16_t>(b);
    } else {
      out += kReplacement;
    }
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

// UTF-16 to a code page other than UTF-8: a character the code page lacks,
// and an unpaired surrogate, become '?'. No "best fit" look-alikes are used.
std::string WideIconvToAnsi(uint32_t codePage, std::u16string_view wide) {
  std::string out;
  iconv_t cd = t_fromWide.Get(codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  out.reserve(wide.size());
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(wide.data()));
  size_t inLeft = wide.size() * sizeof(char16_t);
  char buf[512];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, sizeof buf - oLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // Skip the unit (or the surrogate pair) iconv refused.
    size_t units = inLeft / sizeof(char16_t);
    const char16_t* at = reinterpret_cast<const char16_t*>(in);
    size_t skip = (units >= 2 && IsHighSurrogate(at[0]) && IsLowSurrogate(at[1])) ? 2 : 1;
    if (units == 0) break;
    out += (codePage == kCodePage1252 && IsCp1252Undefined(at[0])) ? static_cast<char>(at[0]) : '?';
    in += skip * sizeof(char16_t);
    inLeft -= skip * sizeof(char16_t);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Return the shift state to its initial form (a no-op for these code pages).
  char* o = buf;
  size_t oLeft = sizeof buf;
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buf, sizeof buf - oLeft);
  return out;
}

}  // namespace

uint32_t GetAnsiCodePage() { return g_codePage.load(std::memory_order_acquire); }

bool SetAnsiCodePage(uint32_t codePage) {
  if (codePage != kCodePageUtf8) {
    std::string name = IconvName(codePage);
    iconv_t a = iconv_open(Utf16Name(), name.c_str());
    if (a == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(a);
    iconv_t b = iconv_open(name.c_str(), Utf16Name());
    if (b == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(b);
  }
  g_codePage.store(codePage, std::memory_order_release);
  return true;
}

// Decodes UTF-8; each maximal ill-formed subpart (an overlong form, an encoded
// surrogate, a value above U+10FFFF, a stray continuation byte, a sequence
// cut short) becomes one U+FFFD.
std::u16string Utf8ToWide(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  size_t i = 0;
  while (i < n) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    int need;
    char32_t c;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      c = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      c = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      unsigned char t = j < n ? p[j] : 0;
      unsigned char tlo = k == 0 ? lo : 0x80, thi = k == 0 ? hi : 0xBF;
      if (j >= n || t < tlo || t > thi) {
        ok = false;
        break;
      }
      c = (c << 6) | (t & 0x3F);
    }
    if (ok) {
      AppendUtf16(out, c);
    } else {
      out += kReplacement;
    }
    i = j;
  }
  return out;
}

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (IsHighSurrogate(c) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacement;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string AnsiToWide(std::string_view ansi) {
  uint32_t cp = GetAnsiCodePage();
  return cp == kCodePageUtf8 ? Utf8ToWide(ansi) : AnsiIconvToWide(cp, ansi);
}

std::string WideToAnsi(std::u16string_view wide) {
  uint32_t cp = GetAnsiCodePage();
  return cp == kCodePageUtf8 ? WideToUtf8(wide) : WideIconvToAnsi(cp, wide);
}

}  // namespace ulv::plat

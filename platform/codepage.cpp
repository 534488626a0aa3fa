#include "platform/codepage.h"

#include <iconv.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace ulv::plat {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

std::atomic<uint32_t> g_codePage{kCodePageUtf8};

constexpr LeadBytes::Set MakeLeadSet(unsigned lo1, unsigned hi1, unsigned lo2, unsigned hi2) {
  LeadBytes::Set set{lo1 != 0, {}};
  for (unsigned b = 0; b < 256; ++b) set.lead[b] = (b >= lo1 && b <= hi1) || (b >= lo2 && b <= hi2);
  return set;
}

constexpr LeadBytes::Set kSingleByte = MakeLeadSet(0, 0, 0, 0);
constexpr LeadBytes::Set kLead932 = MakeLeadSet(0x81, 0x9F, 0xE0, 0xFC);
constexpr LeadBytes::Set kLead936to950 = MakeLeadSet(0x81, 0xFE, 0, 0);

std::atomic<const LeadBytes::Set*> g_leadBytes{&kSingleByte};

const LeadBytes::Set* LeadSetOf(uint32_t codePage) {
  switch (codePage) {
    case kCodePage932:
      return &kLead932;
    case kCodePage936:
    case kCodePage949:
    case kCodePage950:
      return &kLead936to950;
    default:
      return &kSingleByte;
  }
}

// The code pages a Windows process can have as its ANSI code page.
bool IsAnsiCodePage(uint32_t codePage) {
  return codePage == kCodePageUtf8 || codePage == 874 || (codePage >= 1250 && codePage <= 1258) ||
         LeadSetOf(codePage)->doubleByte;
}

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

// ANSI bytes of a single-byte code page to UTF-16. A byte sequence the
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

// UTF-16 to a single-byte code page: a character the code page lacks,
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

// The conversion tables of one double-byte code page, built once from the C
// library's converter. To UTF-16: every single byte and every lead-trail pair
// the converter maps, with the bytes 932 leaves undefined added as Windows
// maps them. From UTF-16: for each character so reached, the bytes the
// converter gives it when they convert back to it (where two codes map to one
// character, the converter's choice is the Windows one), else the first code
// that maps to it. A character no code maps to has no bytes, so a one-way
// look-alike of the converter is a missing character.
struct DoubleByteTables {
  static constexpr char16_t kNoChar = 0xFFFF;  // no code page maps a code to U+FFFF
  static constexpr uint16_t kNoBytes = 0xFFFF;  // 0xFF is no lead byte

  LeadBytes::Set lead{};
  std::array<char16_t, 256> single{};  // kNoChar for a lead byte or an undefined byte
  std::array<bool, 256> trail{};       // the byte follows a lead byte in some defined pair
  std::vector<char16_t> pair = std::vector<char16_t>(0x10000, kNoChar);  // [lead << 8 | trail]
  std::vector<uint16_t> bytes = std::vector<uint16_t>(0x10000, kNoBytes);  // [UTF-16 unit]: < 0x100 one byte
};

// The one UTF-16 unit iconv gives for exactly the bytes in, or kNoChar.
char16_t ConvertOneToWide(iconv_t cd, const char* bytes, size_t n) {
  char16_t unit[2];
  char* in = const_cast<char*>(bytes);
  char* out = reinterpret_cast<char*>(unit);
  size_t inLeft = n, outLeft = sizeof unit;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const bool whole = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  return whole && outLeft == sizeof unit - sizeof(char16_t) ? unit[0] : DoubleByteTables::kNoChar;
}

// The code iconv gives one character (as in DoubleByteTables::bytes), or kNoBytes.
uint16_t ConvertOneFromWide(iconv_t cd, char16_t c) {
  unsigned char code[4];
  char* in = reinterpret_cast<char*>(&c);
  char* out = reinterpret_cast<char*>(code);
  size_t inLeft = sizeof c, outLeft = sizeof code;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return DoubleByteTables::kNoBytes;
  switch (sizeof code - outLeft) {
    case 1:
      return code[0];
    case 2:
      return static_cast<uint16_t>(code[0] << 8 | code[1]);
    default:
      return DoubleByteTables::kNoBytes;
  }
}

void BuildDoubleByteTables(uint32_t codePage, DoubleByteTables& t) {
  using T = DoubleByteTables;
  t.lead = *LeadSetOf(codePage);
  t.single.fill(T::kNoChar);
  const std::string name = IconvName(codePage);
  iconv_t toWide = iconv_open(Utf16Name(), name.c_str());
  iconv_t fromWide = iconv_open(name.c_str(), Utf16Name());
  const iconv_t none = reinterpret_cast<iconv_t>(-1);
  if (toWide != none && fromWide != none) {
    for (unsigned b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      if (!t.lead.lead[b]) t.single[b] = ConvertOneToWide(toWide, &byte, 1);
    }
    for (unsigned l = 0; l < 256; ++l) {
      if (!t.lead.lead[l]) continue;
      for (unsigned tr = 1; tr < 256; ++tr) {
        const char code[2] = {static_cast<char>(l), static_cast<char>(tr)};
        const char16_t c = ConvertOneToWide(toWide, code, 2);
        t.pair[l << 8 | tr] = c;
        if (c != T::kNoChar) t.trail[tr] = true;
      }
    }
  }
  if (codePage == kCodePage932) {
    t.single[0x80] = 0x0080;
    t.single[0xA0] = 0xF8F0;
    t.single[0xFD] = 0xF8F1;
    t.single[0xFE] = 0xF8F2;
    t.single[0xFF] = 0xF8F3;
  }
  auto codeOf = [&t](uint16_t code) { return code < 0x100 ? t.single[code] : t.pair[code]; };
  for (unsigned code = 0; code < 0x10000; ++code) {
    const char16_t c = codeOf(static_cast<uint16_t>(code));
    if (c != T::kNoChar && t.bytes[c] == T::kNoBytes) t.bytes[c] = static_cast<uint16_t>(code);
  }
  if (fromWide != none) {
    for (unsigned c = 0; c < 0x10000; ++c) {
      if (t.bytes[c] == T::kNoBytes) continue;
      const uint16_t code = ConvertOneFromWide(fromWide, static_cast<char16_t>(c));
      if (code != T::kNoBytes && codeOf(code) == c) t.bytes[c] = code;
    }
  }
  if (toWide != none) iconv_close(toWide);
  if (fromWide != none) iconv_close(fromWide);
}

// The tables of a double-byte code page, built on first use; they live to the
// process end and are never changed after their build.
const DoubleByteTables& TablesOf(uint32_t codePage) {
  struct Slot {
    std::once_flag once;
    DoubleByteTables* tables = nullptr;
  };
  static Slot s_slots[4];
  const int index = codePage == kCodePage932 ? 0 : codePage == kCodePage936 ? 1 : codePage == kCodePage949 ? 2 : 3;
  Slot& slot = s_slots[index];
  std::call_once(slot.once, [&slot, codePage] {
    auto* tables = new DoubleByteTables();
    BuildDoubleByteTables(codePage, *tables);
    slot.tables = tables;
  });
  return *slot.tables;
}

// Both conversions write through a pointer into a result sized for the
// longest output and cut it to length at the end.
std::u16string DoubleByteToWide(const DoubleByteTables& t, std::string_view ansi) {
  std::u16string out(ansi.size(), u'\0');
  char16_t* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(ansi.data());
  const size_t n = ansi.size();
  for (size_t i = 0; i < n;) {
    char16_t c;
    if (!t.lead.lead[p[i]]) {
      c = t.single[p[i]];
      ++i;
    } else if (i + 1 < n && t.trail[p[i + 1]]) {
      c = t.pair[p[i] << 8 | p[i + 1]];
      i += 2;
    } else {
      c = DoubleByteTables::kNoChar;
      ++i;
    }
    *o++ = c == DoubleByteTables::kNoChar ? kReplacement : c;
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

std::string WideToDoubleByte(const DoubleByteTables& t, std::u16string_view wide) {
  std::string out(wide.size() * 2, '\0');
  char* o = out.data();
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    if (IsHighSurrogate(c) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) ++i;  // one '?' for the pair
    const uint16_t code = t.bytes[c];  // none for a surrogate
    if (code == DoubleByteTables::kNoBytes) {
      *o++ = '?';
    } else if (code < 0x100) {
      *o++ = static_cast<char>(code);
    } else {
      *o++ = static_cast<char>(code >> 8);
      *o++ = static_cast<char>(code & 0xFF);
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

}  // namespace

uint32_t GetAnsiCodePage() { return g_codePage.load(std::memory_order_acquire); }

bool SetAnsiCodePage(uint32_t codePage) {
  if (!IsAnsiCodePage(codePage)) return false;
  if (codePage != kCodePageUtf8) {
    std::string name = IconvName(codePage);
    iconv_t a = iconv_open(Utf16Name(), name.c_str());
    if (a == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(a);
    iconv_t b = iconv_open(name.c_str(), Utf16Name());
    if (b == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(b);
  }
  g_leadBytes.store(LeadSetOf(codePage), std::memory_order_release);
  g_codePage.store(codePage, std::memory_order_release);
  return true;
}

LeadBytes LeadBytes::Current() { return LeadBytes(g_leadBytes.load(std::memory_order_acquire)); }

LeadBytes LeadBytes::Of(uint32_t codePage) { return LeadBytes(LeadSetOf(codePage)); }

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
  if (cp == kCodePageUtf8) return Utf8ToWide(ansi);
  if (LeadSetOf(cp)->doubleByte) return DoubleByteToWide(TablesOf(cp), ansi);
  return AnsiIconvToWide(cp, ansi);
}

std::string WideToAnsi(std::u16string_view wide) {
  uint32_t cp = GetAnsiCodePage();
  if (cp == kCodePageUtf8) return WideToUtf8(wide);
  if (LeadSetOf(cp)->doubleByte) return WideToDoubleByte(TablesOf(cp), wide);
  return WideIconvToAnsi(cp, wide);
}

}  // namespace ulv::plat

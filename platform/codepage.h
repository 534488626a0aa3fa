// The ANSI code page of the process and conversions between it, UTF-16 and
// UTF-8, behaving as the Windows conversions do: invalid UTF-8 becomes U+FFFD,
// a character the code page lacks becomes '?'.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace ulv::plat {

inline constexpr uint32_t kCodePageUtf8 = 65001;
inline constexpr uint32_t kCodePage1252 = 1252;
inline constexpr uint32_t kCodePage932 = 932;
inline constexpr uint32_t kCodePage936 = 936;
inline constexpr uint32_t kCodePage949 = 949;
inline constexpr uint32_t kCodePage950 = 950;

// The process's ANSI code page; UTF-8 by default on this platform.
ULV_API uint32_t GetAnsiCodePage();
// Sets it, and with it the lead bytes (LeadBytes::Current). False (unchanged)
// for a code page that no process has as its ANSI code page (only the
// single-byte 874 and 1250 to 1258, the double-byte 932, 936, 949 and 950, and
// UTF-8 are) or that the C library cannot convert.
ULV_API bool SetAnsiCodePage(uint32_t codePage);

// The characters of ANSI text. In a double-byte code page a lead byte (932:
// 0x81-0x9F and 0xE0-0xFC; 936, 949 and 950: 0x81-0xFE) and the byte after it
// are one character, whatever that byte is, unless nothing follows the lead
// byte (the end of the text or a zero byte): then it is a character of its
// own. Every other byte is a character, and so is every byte of a single-byte
// code page and of UTF-8 (a UTF-8 sequence never holds an ASCII byte, so no
// search for one can land inside a character). Every walk over the
// characters of ANSI text steps with CharSize.
class ULV_API LeadBytes {
 public:
  // The lead bytes of the process's ANSI code page, as last set.
  static LeadBytes Current();
  // The lead bytes of codePage (none for a code page that is not double-byte).
  static LeadBytes Of(uint32_t codePage);

  bool IsDoubleByte() const { return m_set->doubleByte; }
  bool IsLead(char b) const { return m_set->lead[static_cast<unsigned char>(b)]; }
  // Bytes (1 or 2) of the character that starts at s[i]; requires i < s.size().
  size_t CharSize(std::string_view s, size_t i) const {
    return IsLead(s[i]) && i + 1 < s.size() && s[i + 1] != '\0' ? 2 : 1;
  }

  struct Set {
    bool doubleByte;
    std::array<bool, 256> lead;
  };

 private:
  explicit LeadBytes(const Set* set) : m_set(set) {}
  const Set* m_set;  // static, never null
};

ULV_API std::u16string Utf8ToWide(std::string_view utf8);
ULV_API std::string WideToUtf8(std::u16string_view wide);
// In a double-byte code page a lead byte that does not begin a pair of the
// code page (its next byte follows no lead byte in any pair) is U+FFFD and the
// conversion goes on at that next byte; a pair the code page leaves undefined
// is one U+FFFD. The bytes code page 932 leaves undefined map as Windows maps
// them, both ways: 0x80 to U+0080, 0xA0 to U+F8F0, 0xFD-0xFF to U+F8F1-U+F8F3.
ULV_API std::u16string AnsiToWide(std::string_view ansi);
// A character the code page lacks is '?', and so is every character whose
// bytes convert back to another one: the C library maps some characters one
// way onto look-alikes (U+00A5 onto '\\', U+2014 onto the code of U+2015),
// which a Windows conversion leaves missing.
ULV_API std::string WideToAnsi(std::u16string_view wide);

}  // namespace ulv::plat

// CString: the ANSI byte string of the exported interface.
//
// Bytes are in the process's ANSI code page (platform/codepage.h). In a
// double-byte code page the searches, replacements, trims, spans, case
// changes, reversal and no-case comparisons go by whole characters
// (plat::LeadBytes): a single byte searched for matches only a one-byte
// character, never the second byte of a double-byte one; a set or a
// substring is made of whole characters and matches only whole characters;
// only one-byte ASCII letters fold. Positions and counts (Left, Mid, Insert,
// Delete, GetAt ...) are bytes in every code page. In single-byte code pages
// and UTF-8 every byte is a character. The code page in force at each call
// decides. Never pass a CString through "..." (printf-style calls): pass
// GetString().
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/export.h"

namespace ulv {

class ULV_API CString {
 public:
  CString() = default;
  CString(const char* s) : m_s(s ? s : "") {}  // NOLINT: implicit as in the interface it replaces
  CString(const char* s, int length);
  CString(char ch, int repeat = 1);
  CString(std::string_view s) : m_s(s) {}  // NOLINT
  CString(const std::string& s) : m_s(s) {}  // NOLINT
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(const char* s) { m_s = s ? s : ""; return *this; }
  CString& operator=(char ch) { m_s.assign(1, ch); return *this; }

  // Length in bytes, without the terminating zero.
  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  const char* GetString() const { return m_s.c_str(); }
  operator const char*() const { return m_s.c_str(); }  // NOLINT
  const std::string& str() const { return m_s; }
  std::string_view view() const { return m_s; }

  char GetAt(int i) const;
  void SetAt(int i, char ch);
  template <class I>
    requires std::is_integral_v<I>
  char operator[](I i) const { return GetAt(static_cast<int>(i)); }

  // Substrings; counts and positions are clamped to the string as MFC does.
  CString Left(int count) const;
  CString Right(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString SpanIncluding(const char* set) const;
  CString SpanExcluding(const char* set) const;

  // Searching: positions are byte indices, -1 when not found. A start inside
  // a double-byte character searches from the character after it.
  int Find(char ch, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int FindOneOf(const char* set) const;
  int ReverseFind(char ch) const;

  // Editing.
  CString& Trim();
  CString& Trim(char ch);
  CString& Trim(const char* set);
  CString& TrimLeft();
  CString& TrimLeft(char ch);
  CString& TrimLeft(const char* set);
  CString& TrimRight();
  CString& TrimRight(char ch);
  CString& TrimRight(const char* set);
  int Replace(char from, char to);
  int Replace(const char* from, const char* to);
  int Remove(char ch);
  int Insert(int index, char ch);
  int Insert(int index, const char* s);
  int Delete(int index, int count = 1);
  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();
  void Append(const char* s) { if (s) m_s += s; }
  void Append(const char* s, int length);
  void AppendChar(char ch) { m_s += ch; }
  void SetString(const char* s) { m_s = s ? s : ""; }
  void SetString(const char* s, int length);
  void Truncate(int length);

  // Formatting (printf rules of the C library).
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void AppendFormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

  // Comparison: Compare is byte order; CompareNoCase is the byte order with
  // one-byte ASCII letters folded; the Collate forms use the C library's
  // collation (CollateNoCase of the strings so folded). Each returns <0, 0 or >0.
  int Compare(const char* s) const;
  int CompareNoCase(const char* s) const;
  int Collate(const char* s) const;
  int CollateNoCase(const char* s) const;

  // Raw buffer access: GetBuffer(n) gives room for at least n bytes plus the
  // terminating zero; ReleaseBuffer(-1) takes the length up to the first zero.
  char* GetBuffer();
  char* GetBuffer(int minLength);
  char* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

  CString& operator+=(const CString& s) { m_s += s.m_s; return *this; }
  CString& operator+=(const char* s) { if (s) m_s += s; return *this; }
  CString& operator+=(char ch) { m_s += ch; return *this; }

  friend CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
  friend CString operator+(const CString& a, const char* b) { CString r(a); r += b; return r; }
  friend CString operator+(const char* a, const CString& b) { CString r(a); r += b; return r; }
  friend CString operator+(const CString& a, char b) { CString r(a); r += b; return r; }
  friend CString operator+(char a, const CString& b) { CString r(a); r += b; return r; }

  friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
  friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
  friend bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
  friend bool operator!=(const char* a, const CString& b) { return !(a == b); }
  friend bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
  friend bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
  friend bool operator<(const char* a, const CString& b) { return b.Compare(a) > 0; }
  friend bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
  friend bool operator>(const CString& a, const char* b) { return a.Compare(b) > 0; }
  friend bool operator>(const char* a, const CString& b) { return b.Compare(a) < 0; }
  friend bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
  friend bool operator<=(const CString& a, const char* b) { return a.Compare(b) <= 0; }
  friend bool operator<=(const char* a, const CString& b) { return b.Compare(a) >= 0; }
  friend bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
  friend bool operator>=(const CString& a, const char* b) { return a.Compare(b) >= 0; }
  friend bool operator>=(const char* a, const CString& b) { return b.Compare(a) <= 0; }

 private:
  std::string m_s;
};

}  // namespace ulv

template <>
struct std::hash<ulv::CString> {
  size_t operator()(const ulv::CString& s) const noexcept { return std::hash<std::string>()(s.str()); }
};

#include "platform/cstring.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/codepage.h"

namespace ulv {

namespace {

const char kWhiteSpace[] = " \t\n\r\v\f";

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Character walks of a double-byte code page. Each member below that searches,
// edits or folds keeps its byte-wise form for the single-byte code pages and
// UTF-8 and uses these when plat::LeadBytes says the code page is
// double-byte: a position is a character's first byte, a searched single byte
// only matches a one-byte character, and a set holds whole characters.

// The whole character of set that equals ch (the bytes of one character).
bool SetHasChar(const plat::LeadBytes& lead, std::string_view set, std::string_view ch) {
  for (size_t i = 0; i < set.size(); i += lead.CharSize(set, i)) {
    if (set.substr(i, lead.CharSize(set, i)) == ch) return true;
  }
  return false;
}

// The first character at or after start that is the single byte ch.
size_t FindByteChar(const plat::LeadBytes& lead, std::string_view s, size_t start, char ch) {
  for (size_t i = 0; i < s.size(); i += lead.CharSize(s, i)) {
    if (i >= start && s[i] == ch && lead.CharSize(s, i) == 1) return i;
  }
  return std::string::npos;
}

// The first position at or after start where sub begins on a character and
// ends on one.
size_t FindWholeChars(const plat::LeadBytes& lead, std::string_view s, size_t start, std::string_view sub) {
  for (size_t i = 0; i + sub.size() <= s.size();) {
    if (i >= start && s.compare(i, sub.size(), sub) == 0) {
      size_t end = i;
      while (end < i + sub.size()) end += lead.CharSize(s, end);
      if (end == i + sub.size()) return i;
    }
    if (i == s.size()) break;
    i += lead.CharSize(s, i);
  }
  return std::string::npos;
}

// Bytes of the leading run of characters that are (inSet) or are not in set.
size_t SpanChars(const plat::LeadBytes& lead, std::string_view s, std::string_view set, bool inSet) {
  size_t i = 0;
  while (i < s.size() && SetHasChar(lead, set, s.substr(i, lead.CharSize(s, i))) == inSet) i += lead.CharSize(s, i);
  return i;
}

// Where the trailing run of characters in set begins (s.size() when none).
size_t TrailingRunInSet(const plat::LeadBytes& lead, std::string_view s, std::string_view set) {
  size_t runStart = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t n = lead.CharSize(s, i);
    i += n;
    if (!SetHasChar(lead, set, s.substr(i - n, n))) runStart = i;
  }
  return runStart;
}

// Applies fold to every one-byte character.
template <class Fold>
void FoldChars(const plat::LeadBytes& lead, std::string& s, Fold fold) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = lead.CharSize(s, i);
    if (n == 1) s[i] = fold(s[i]);
    i += n;
  }
}

int Sign(int v) { return (v > 0) - (v < 0); }

size_t Clamp(int v, size_t hi) {
  if (v < 0) return 0;
  return std::min(static_cast<size_t>(v), hi);
}

}  // namespace

CString::CString(const char* s, int length) {
  if (s && length > 0) m_s.assign(s, static_cast<size_t>(length));
}

CString::CString(char ch, int repeat) {
  if (repeat > 0) m_s.assign(static_cast<size_t>(repeat), ch);
}

char CString::GetAt(int i) const {
  assert(i >= 0 && i <= GetLength());
  if (i < 0 || static_cast<size_t>(i) >= m_s.size()) return '\0';
  return m_s[static_cast<size_t>(i)];
}

void CString::SetAt(int i, char ch) {
  assert(i >= 0 && i < GetLength());
  if (i >= 0 && static_cast<size_t>(i) < m_s.size()) m_s[static_cast<size_t>(i)] = ch;
}

CString CString::Left(int count) const { return CString(std::string_view(m_s).substr(0, Clamp(count, m_s.size()))); }

CString CString::Right(int count) const {
  size_t n = Clamp(count, m_s.size());
  return CString(std::string_view(m_s).substr(m_s.size() - n));
}

CString CString::Mid(int first) const { return CString(std::string_view(m_s).substr(Clamp(first, m_s.size()))); }

CString CString::Mid(int first, int count) const {
  size_t f = Clamp(first, m_s.size());
  return CString(std::string_view(m_s).substr(f, Clamp(count, m_s.size() - f)));
}

CString CString::SpanIncluding(const char* set) const {
  const plat::LeadBytes lead = plat::LeadBytes::Current();
  if (set && lead.IsDoubleByte()) return Left(static_cast<int>(SpanChars(lead, m_s, set, true)));
  size_t n = set ? m_s.find_first_not_of(set) : 0;
  return Left(n == std::string::npos ? GetLength() : static_cast<int>(n));
}

CString CString::SpanExcluding(const char* set) const {
  const plat::LeadBytes lead = plat::LeadBytes::Current();
  if (set && lead.IsDoubleByte()) return Left(static_cast<int>(SpanChars(lead, m_s, set, false)));
  size_t n = set ? m_s.find_first_of(set) : std::string::npos;
  return Left(n == std::string::npos ? GetLength() : static_cast<int>(n));
}

int CString::Find(char ch, int start) const {
  if (start < 0 || static_cast<size_t>(start) >= m_s.size()) return -1;
  const plat::LeadBytes lead = plat::LeadBytes::Current();
  size_t p = lead.IsDoubleByte() ? FindByteChar(lead, m_s, static_cast<size_t>(start), ch)
                                 : m_s.find(ch, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char* sub, int start) const {
  if (!sub || start < 0 || static_cast<size_t>(start) > m_s.size()) return -1;
  const plat::LeadBytes lead = plat::LeadBytes::Current();
  size_t p = lead.IsDoubleByte() ? FindWholeChars(lead, m_s, static_cast<size_t>(start), sub)
                                 : m_s.find(sub, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const char* set) const {
  if (!set) return -1;
  const plat::LeadBytes lead = plat::LeadBytes::Current();
  size_t p;
  if (lead.IsDoubleByte()) {
    p = SpanChars(lead, m_s, set, false);
    if (p == m_s.size()) p = std::string::npos;
  } else {
    p = m_s.find_first_of(set);
  }
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char ch) const {
  const plat::LeadBytes lead = plat::LeadBytes::Current();
  size_t p = std::string::npos;
  if (lead.IsDoubleByte()) {
    for (size_t i = 0; i < m_s.size(); i += lead.CharSize(m_s, i)) {
      if (m_s[i] == ch && lead.CharSize(m_s, i) == 1) p = i;
    }
  } else {
    p = m_s.rfind(ch);
  }
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const char* set) { return TrimRight(set).TrimLeft(set); }
CString& CString::TrimLeft() { return TrimLeft(kWhiteSpace); }
CString& CString::TrimRight() { return TrimRight(kWhiteSpace); }

CString& CString::TrimLeft(char ch) {
  const char set[2] = {ch, '\0'};
  if (ch == '\0') return *this;
  return TrimLeft(set);
}

CString& CString::TrimRight(char ch) {
  const char set[2] = {ch, '\0'};
  if (ch == '\0') return *this;
  return TrimRight(set);
}

CString& CString::TrimLeft(const char* set) {
  if (!set || !*set) return *this;
  const plat::LeadBytes lead = plat::LeadBytes::Current();
  if (lead.IsDoubleByte()) {
    m_s.erase(0, SpanChars(lead, m_s, set, true));
    return *this;
  }
  size_t p = m_s.find_first_not_of(set);
  m_s.erase(0, p == std::string::npos ? m_s.size() : p);
  return *this;
}

CString& CString::TrimRight(const char* set) {
  if (!set || !*set) return *this;
  const plat::LeadBytes lead = plat::LeadBytes::Current();
  if (lead.IsDoubleByte()) {
    m_s.erase(TrailingRunInSet(lead, m_s, set));
    return *this;
  }
  size_t p = m_s.find_last_not_of(set);
  m_s.erase(p == std::string::npos ? 0 : p + 1);
  return *this;
}

// A replaced byte that is a lead byte may join the byte after it into one
// character; the walk goes by the characters as they were before.
int CString::Replace(char from, char to) {
  const plat::LeadBytes lead = plat::LeadBytes::Current();
  int n = 0;
  for (size_t i = 0; i < m_s.size();) {
    const size_t size = lead.CharSize(m_s, i);
    if (size == 1 && m_s[i] == from) {
      m_s[i] = to;
      ++n;
    }
    i += size;
  }
  return n;
}

int CString::Replace(const char* from, const char* to) {
  if (!from || !*from) return 0;
  const size_t fromLen = std::strlen(from);
  const std::string repl = to ? to : "";
  const plat::LeadBytes lead = plat::LeadBytes::Current();
  auto next = [&](size_t pos) {
    return lead.IsDoubleByte() ? FindWholeChars(lead, m_s, pos, std::string_view(from, fromLen))
                               : m_s.find(from, pos, fromLen);
  };
  std::string out;
  int n = 0;
  size_t pos = 0;
  for (size_t hit; (hit = next(pos)) != std::string::npos; pos = hit + fromLen) {
    out.append(m_s, pos, hit - pos);
    out += repl;
    ++n;
  }
  if (n == 0) return 0;
  out.append(m_s, pos, std::string::npos);
  m_s.swap(out);
  return n;
}

int CString::Remove(char ch) {
  size_t before = m_s.size();
  const plat::LeadBytes lead = plat::LeadBytes::Current();
  if (lead.IsDoubleByte()) {
    size_t kept = 0;
    for (size_t i = 0; i < m_s.size();) {
      const size_t size = lead.CharSize(m_s, i);
      if (size != 1 || m_s[i] != ch) {
        for (size_t k = 0; k < size; ++k) m_s[kept++] = m_s[i + k];
      }
      i += size;
    }
    m_s.resize(kept);
  } else {
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
  }
  return static_cast<int>(before - m_s.size());
}

int CString::Insert(int index, char ch) {
  m_s.insert(Clamp(index, m_s.size()), 1, ch);
  return GetLength();
}

int CString::Insert(int index, const char* s) {
  if (s) m_s.insert(Clamp(index, m_s.size()), s);
  return GetLength();
}

int CString::Delete(int index, int count) {
  size_t i = Clamp(index, m_s.size());
  m_s.erase(i, Clamp(count, m_s.size() - i));
  return GetLength();
}

CString& CString::MakeUpper() {
  FoldChars(plat::LeadBytes::Current(), m_s, UpperAscii);
  return *this;
}

CString& CString::MakeLower() {
  FoldChars(plat::LeadBytes::Current(), m_s, FoldAscii);
  return *this;
}

// A double-byte character keeps its byte order: each is turned round first,
// then the whole string.
CString& CString::MakeReverse() {
  const plat::LeadBytes lead = plat::LeadBytes::Current();
  if (lead.IsDoubleByte()) {
    for (size_t i = 0; i < m_s.size();) {
      const size_t size = lead.CharSize(m_s, i);
      if (size == 2) std::swap(m_s[i], m_s[i + 1]);
      i += size;
    }
  }
  std::reverse(m_s.begin(), m_s.end());
  return *this;
}

void CString::Append(const char* s, int length) {
  if (s && length > 0) m_s.append(s, static_cast<size_t>(length));
}

// s may point into this string: assign copies before it overwrites.
void CString::SetString(const char* s, int length) {
  if (s && length > 0) {
    m_s.assign(s, static_cast<size_t>(length));
  } else {
    m_s.clear();
  }
}

void CString::Truncate(int length) {
  if (length >= 0 && static_cast<size_t>(length) < m_s.size()) m_s.resize(static_cast<size_t>(length));
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

// Both forms build the text apart from m_s and only then store it: an argument
// may point into this very string (s.Format("%s.bak", s.GetString())).
void CString::FormatV(const char* format, va_list args) {
  CString out;
  out.AppendFormatV(format, args);
  m_s.swap(out.m_s);
}

void CString::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

void CString::AppendFormatV(const char* format, va_list args) {
  if (!format) return;
  char small[256];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    m_s.append(small, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  m_s.append(big, 0, static_cast<size_t>(n));
}

int CString::Compare(const char* s) const { return Sign(std::strcmp(m_s.c_str(), s ? s : "")); }

// The byte order of the two strings with their one-byte letters folded, as
// far as the first zero byte. The second byte of a double-byte character is
// never folded. Up to the first difference both strings hold the same bytes
// and so the same characters, which one flag follows; at a difference the
// flag holds for both (a lead byte with a zero after it in one string only
// ends the comparison at that zero, folded or not).
template <bool kDoubleByte>
int CompareFolded(const plat::LeadBytes& lead, const char* a, const char* b) {
  bool trail = false;  // a[i] and b[i] are second bytes of characters
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a);
    unsigned char cb = static_cast<unsigned char>(*b);
    if (!trail) {
      ca = static_cast<unsigned char>(FoldAscii(static_cast<char>(ca)));
      cb = static_cast<unsigned char>(FoldAscii(static_cast<char>(cb)));
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
    if constexpr (kDoubleByte) trail = !trail && lead.IsLead(static_cast<char>(ca));
  }
}

int CString::CompareNoCase(const char* s) const {
  const plat::LeadBytes lead = plat::LeadBytes::Current();
  return lead.IsDoubleByte() ? CompareFolded<true>(lead, m_s.c_str(), s ? s : "")
                             : CompareFolded<false>(lead, m_s.c_str(), s ? s : "");
}

int CString::Collate(const char* s) const { return Sign(std::strcoll(m_s.c_str(), s ? s : "")); }

int CString::CollateNoCase(const char* s) const {
  CString a(*this), b(s);
  return Sign(std::strcoll(a.MakeLower().GetString(), b.MakeLower().GetString()));
}

char* CString::GetBuffer() { return m_s.data(); }

char* CString::GetBuffer(int minLength) {
  if (minLength > 0 && static_cast<size_t>(minLength) > m_s.size()) m_s.resize(static_cast<size_t>(minLength), '\0');
  return m_s.data();
}

char* CString::GetBufferSetLength(int length) {
  m_s.resize(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  return m_s.data();
}

void CString::ReleaseBuffer(int newLength) {
  size_t n = newLength < 0 ? ::strnlen(m_s.c_str(), m_s.size()) : std::min(static_cast<size_t>(newLength), m_s.size());
  m_s.resize(n);
}

}  // namespace ulv

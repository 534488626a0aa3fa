#include "platform/cstring.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>

namespace ulv {

namespace {

const char kWhiteSpace[] = " \t\n\r\v\f";

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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
  size_t n = set ? m_s.find_first_not_of(set) : 0;
  return Left(n == std::string::npos ? GetLength() : static_cast<int>(n));
}

CString CString::SpanExcluding(const char* set) const {
  size_t n = set ? m_s.find_first_of(set) : std::string::npos;
  return Left(n == std::string::npos ? GetLength() : static_cast<int>(n));
}

int CString::Find(char ch, int start) const {
  if (start < 0 || static_cast<size_t>(start) >= m_s.size()) return -1;
  size_t p = m_s.find(ch, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char* sub, int start) const {
  if (!sub || start < 0 || static_cast<size_t>(start) > m_s.size()) return -1;
  size_t p = m_s.find(sub, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const char* set) const {
  if (!set) return -1;
  size_t p = m_s.find_first_of(set);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char ch) const {
  size_t p = m_s.rfind(ch);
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
  size_t p = m_s.find_first_not_of(set);
  m_s.erase(0, p == std::string::npos ? m_s.size() : p);
  return *this;
}

CString& CString::TrimRight(const char* set) {
  if (!set || !*set) return *this;
  size_t p = m_s.find_last_not_of(set);
  m_s.erase(p == std::string::npos ? 0 : p + 1);
  return *this;
}

int CString::Replace(char from, char to) {
  int n = 0;
  for (char& c : m_s) {
    if (c == from) {
      c = to;
      ++n;
    }
  }
  return n;
}

int CString::Replace(const char* from, const char* to) {
  if (!from || !*from) return 0;
  const size_t fromLen = std::strlen(from);
  const std::string repl = to ? to : "";
  std::string out;
  int n = 0;
  size_t pos = 0;
  for (size_t hit; (hit = m_s.find(from, pos, fromLen)) != std::string::npos; pos = hit + fromLen) {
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
  m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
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
  for (char& c : m_s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return *this;
}

CString& CString::MakeLower() {
  for (char& c : m_s) c = FoldAscii(c);
  return *this;
}

CString& CString::MakeReverse() {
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

int CString::CompareNoCase(const char* s) const {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(m_s.c_str());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(s ? s : "");
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(FoldAscii(static_cast<char>(*a)));
    unsigned char cb = static_cast<unsigned char>(FoldAscii(static_cast<char>(*b)));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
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

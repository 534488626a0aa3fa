#include "platform/path.h"

#include <algorithm>

namespace ulv::plat {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// The first byte of a name always starts a character; its last byte may be
// the second of a double-byte character, so the folder's end is found by
// the character walk.
CString JoinPath(const CString& folder, const CString& leaf) {
  std::string_view l = leaf.view();
  if (!l.empty() && IsSeparator(l.front())) l.remove_prefix(1);
  std::string out = folder.str();
  if (out.empty() || FindLastSeparator(folder) != folder.GetLength() - 1) out += kPathSeparator;
  out += l;
  return CString(out);
}

CString ExecutableName(const CString& base) { return base + kExecutableSuffix; }

bool IsAbsolutePath(const CString& path) {
  std::string_view p = path.view();
  if (p.empty()) return false;
  if (IsSeparator(p[0])) return true;
  return p.size() >= 2 && IsDriveLetter(p[0]) && p[1] == ':';
}

int FindLastSeparator(const CString& path) { return std::max(path.ReverseFind('/'), path.ReverseFind('\\')); }

CString RemoveFileSpec(const CString& path) {
  int sep = FindLastSeparator(path);
  if (sep < 0) return CString();
  // The separator of a root ("/", "\\", "C:\\") stays.
  int rootEnd = 0;
  std::string_view p = path.view();
  if (p.size() >= 2 && IsDriveLetter(p[0]) && p[1] == ':') rootEnd = 2;
  if (sep == rootEnd) return path.Left(sep + 1);
  return path.Left(sep);
}

CString FileNamePart(const CString& path) { return path.Mid(FindLastSeparator(path) + 1); }

}  // namespace ulv::plat

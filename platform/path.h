// Path helpers. The library's names are built as "folder" + separator + leaf;
// JoinPath is the one place that picks the separator ('/' here). Splitting
// accepts both '/' and '\\'. Every other character of a name is kept exactly.
// Separators are found character by character (CString's searches): the
// second byte of a double-byte character is never one.
#pragma once

#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv::plat {

inline constexpr char kPathSeparator = '/';
// Suffix of executable files on this platform (none).
inline constexpr const char* kExecutableSuffix = "";

// folder + separator + leaf. A leaf that starts with a separator of either
// kind has it dropped first, so JoinPath(f, "\\work") == JoinPath(f, "work").
ULV_API CString JoinPath(const CString& folder, const CString& leaf);

// An executable's file name on this platform: base + kExecutableSuffix.
ULV_API CString ExecutableName(const CString& base);

// True for a leading separator (either kind) or a drive-letter form ("C:\", "C:/").
ULV_API bool IsAbsolutePath(const CString& path);
inline bool IsRelativePath(const CString& path) { return !IsAbsolutePath(path); }

// Index of the last separator ('/' or '\\'), or -1.
ULV_API int FindLastSeparator(const CString& path);

// The path without its last component and without a trailing separator; the
// root stays "/". A name with no separator gives the empty string.
ULV_API CString RemoveFileSpec(const CString& path);

// The last component (text after the last separator).
ULV_API CString FileNamePart(const CString& path);

}  // namespace ulv::plat

// Conversions between the library's strings and the encodings of its files,
// and the process locale set-up.
//
// A CString holds text in the process's ANSI code page (platform/codepage.h);
// string-table files and the texts stored inside data blocks are UTF-8. The
// byte-vector results always end with one terminating zero byte, which is
// counted in their size. Conversions stop at the first zero byte of their
// input, as the C-string conversions they stand for do. Characters the ANSI
// code page lacks become '?'; ill-formed UTF-8 becomes U+FFFD before that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

// out = the UTF-8 bytes of text and a terminating zero ({0} for "").
ULV_API void UlvConvertToUTF8(const CString& text, std::vector<char>& out);

// out = text's ANSI bytes after a round trip through UTF-16, with a
// terminating zero: bytes the code page does not define come back as the
// code page's replacement.
ULV_API void UlvConvertToAcp(const CString& text, std::vector<char>& out);

// out = the UTF-8 C string utf8 in the ANSI code page; empty for null.
ULV_API void UlvConvertFromUTF8(const char* utf8, CString& out);
// The same over at most the vector's size bytes, up to its first zero if it
// has one (a missing terminator is not read past); empty for an empty vector.
ULV_API void UlvConvertFromUTF8(const std::vector<char>& utf8, CString& out);
// The same over at most length bytes at utf8, for block readers that hold a
// length-prefixed string inside a larger image.
ULV_API void UlvConvertFromUTF8(const char* utf8, size_t length, CString& out);

// The locale set-up the host calls once at start: the user's locale for
// every category but LC_NUMERIC, which stays "C" so that numbers are always
// printed and read with a decimal point. The user-interface language id
// found in the locale environment (a Windows LANGID, 0 when unknown) goes to
// the language sink: the data space installs one that stores it in its
// status record.
ULV_API void UlvSetLocale();

using UlvLanguageSink = void (*)(uint16_t languageId);
// Installs the receiver of the language id found by UlvSetLocale (null: none).
void SetLocaleLanguageSink(UlvLanguageSink sink);

}  // namespace ulv

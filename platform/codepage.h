// The ANSI code page of the process and conversions between it, UTF-16 and
// UTF-8, behaving as the Windows conversions do: invalid UTF-8 becomes U+FFFD,
// a character the code page lacks becomes '?'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace ulv::plat {

inline constexpr uint32_t kCodePageUtf8 = 65001;
inline constexpr uint32_t kCodePage1252 = 1252;
inline constexpr uint32_t kCodePage932 = 932;

// The process's ANSI code page; UTF-8 by default on this platform.
ULV_API uint32_t GetAnsiCodePage();
// Sets it; false (unchanged) when the code page is not supported here.
ULV_API bool SetAnsiCodePage(uint32_t codePage);

ULV_API std::u16string Utf8ToWide(std::string_view utf8);
ULV_API std::string WideToUtf8(std::u16string_view wide);
ULV_API std::u16string AnsiToWide(std::string_view ansi);
ULV_API std::string WideToAnsi(std::u16string_view wide);

}  // namespace ulv::plat

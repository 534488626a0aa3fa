/*
 * Converts text by way of UTF-16: the input is cut at its first zero byte, widened, then narrowed
 * to the target encoding. The from-UTF-8 overloads all end in the one taking a pointer and a
 * length. Separately, the locale set-up passes the user's language id to a callback held in an
 * atomic.
 */
#include "foundation/text_encoding.h"

#include <atomic>
#include <clocale>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/language.h"

namespace ulv {

namespace {

std::atomic<UlvLanguageSink> g_languageSink{nullptr};

// The text up to its first zero byte, within at most length bytes.
std::string_view UpToZero(const char* text, size_t length) {
  // The search is bounded, so a missing terminator is harmless: "ab\0c" with length 4 yields 2
  // bytes, "abc" with length 3 all 3.
  const void* zero = std::memchr(text, 0, length);
  return std::string_view(text, zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : length);
}

void AssignTerminated(const std::string& bytes, std::vector<char>& out) {
  out.assign(bytes.begin(), bytes.end());
  out.push_back('\0');
}

}  // namespace

void UlvConvertToUTF8(const CString& text, std::vector<char>& out) {
  std::u16string wide = plat::AnsiToWide(UpToZero(text.GetString(), static_cast<size_t>(text.GetLength())));
  AssignTerminated(plat::WideToUtf8(wide), out);
}

void UlvConvertToAcp(const CString& text, std::vector<char>& out) {
  std::u16string wide = plat::AnsiToWide(UpToZero(text.GetString(), static_cast<size_t>(text.GetLength())));
  AssignTerminated(plat::WideToAnsi(wide), out);
}

void UlvConvertFromUTF8(const char* utf8, size_t length, CString& out) {
  out.Empty();
  if (!utf8 || length == 0) return;
  out = CString(plat::WideToAnsi(plat::Utf8ToWide(UpToZero(utf8, length))));
}

void UlvConvertFromUTF8(const char* utf8, CString& out) {
  out.Empty();
  if (!utf8) return;
  UlvConvertFromUTF8(utf8, std::strlen(utf8), out);
}

void UlvConvertFromUTF8(const std::vector<char>& utf8, CString& out) {
  // An empty vector may give a null pointer; the callee returns on length 0.
  UlvConvertFromUTF8(utf8.data(), utf8.size(), out);
}

void UlvSetLocale() {
  std::setlocale(LC_ALL, "");
  // A null argument only queries; LC_ALL above also changed LC_NUMERIC, so this must follow it.
  const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
  if (!numeric || std::strcmp(numeric, "C") != 0) std::setlocale(LC_NUMERIC, "C");
  uint16_t languageId = plat::GetUserLanguageId();
  // Loaded once, so the pointer tested is the pointer called.
  if (UlvLanguageSink sink = g_languageSink.load(std::memory_order_acquire)) sink(languageId);
}

void SetLocaleLanguageSink(UlvLanguageSink sink) { g_languageSink.store(sink, std::memory_order_release); }

}  // namespace ulv

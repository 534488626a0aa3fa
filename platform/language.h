// The user-interface language of the process as a Windows language id
// (LANGID: primary language in bits 0-9, sublanguage in bits 10-15), derived
// from the locale environment the way the C library picks the messages
// locale: LC_ALL, then LC_MESSAGES, then LANG, the first one set and non-empty.
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace ulv::plat {

// The id of the environment's messages locale ("ja_JP.UTF-8" gives 0x0411,
// "en_GB" 0x0809, "de" 0x0407). 0 when the locale is unset, "C", "POSIX" or
// a language this table does not know.
ULV_API uint16_t GetUserLanguageId();

// The same mapping for one locale name ("ll", "ll_TT", with an optional
// ".codeset" and "@modifier").
ULV_API uint16_t LanguageIdFromLocaleName(const char* name);

}  // namespace ulv::plat

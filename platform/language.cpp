/*
 * Turns a locale name, taken from the environment or given by the caller, into a Windows language
 * id. The name is cut into language and territory, the language is looked up for its primary id,
 * and a listed territory replaces the default sublanguage. A result of 0 means that no id could be
 * derived.
 */
#include "platform/language.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace ulv::plat {

namespace {

struct LanguageEntry {
  const char* language;  // ISO 639-1 code
  uint16_t primary;      // primary language id
};

// Primary language ids of the languages a desktop viewer meets.
constexpr LanguageEntry kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
    {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18},
    {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F},
    {"id", 0x21}, {"uk", 0x22}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27},
    {"vi", 0x2A}, {"hi", 0x39},
};

struct TerritoryEntry {
  const char* language;
  const char* territory;
  uint16_t sublanguage;
};

// Territories whose sublanguage is not the default one (1).
constexpr TerritoryEntry kTerritories[] = {
    {"en", "GB", 0x02}, {"en", "AU", 0x03}, {"en", "CA", 0x04}, {"en", "NZ", 0x05},
    {"en", "IE", 0x06}, {"zh", "CN", 0x02}, {"zh", "HK", 0x03}, {"zh", "SG", 0x04},
    {"zh", "MO", 0x05}, {"de", "CH", 0x02}, {"de", "AT", 0x03}, {"fr", "BE", 0x02},
    {"fr", "CA", 0x03}, {"fr", "CH", 0x04}, {"it", "CH", 0x02}, {"nl", "BE", 0x02},
    {"pt", "PT", 0x02}, {"es", "MX", 0x02}, {"es", "ES", 0x03}, {"sv", "FI", 0x02},
    {"no", "NO", 0x01}, {"nb", "NO", 0x01},
};

// Puts the sublanguage above the ten primary bits: 3 and 0x0C (fr_CA) give 0x0C00 | 0x0C = 0x0C0C.
constexpr uint16_t MakeLanguageId(uint16_t primary, uint16_t sublanguage) {
  return static_cast<uint16_t>((sublanguage << 10) | primary);
}

}  // namespace

uint16_t LanguageIdFromLocaleName(const char* name) {
  if (!name) return 0;
  std::string_view s(name);
  // Drops codeset and modifier first, so "C.UTF-8" is seen as "C" below. With neither present,
  // npos keeps the whole name.
  s = s.substr(0, s.find_first_of(".@"));
  if (s.empty() || s == "C" || s == "POSIX") return 0;
  size_t sep = s.find_first_of("_-");
  std::string_view language = s.substr(0, sep);
  std::string_view territory = sep == std::string_view::npos ? std::string_view() : s.substr(sep + 1);
  for (const LanguageEntry& l : kLanguages) {
    if (language != l.language) continue;
    uint16_t sub = 1;
    // An unlisted or absent territory keeps 1, so pt_BR gives 0x0416. Matching is case-sensitive.
    for (const TerritoryEntry& t : kTerritories) {
      if (language == t.language && territory == t.territory) sub = t.sublanguage;
    }
    return MakeLanguageId(l.primary, sub);
  }
  return 0;
}

uint16_t GetUserLanguageId() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    // The first non-empty variable decides alone: LC_ALL=C gives 0 even when LANG names a known
    // language.
    if (value && *value) return LanguageIdFromLocaleName(value);
  }
  return 0;
}

}  // namespace ulv::plat

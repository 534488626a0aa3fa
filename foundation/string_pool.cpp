#include "foundation/string_pool.h"

#include <cerrno>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/folders.h"
#include "foundation/text_encoding.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/resources.h"

namespace ulv {

const CString UlvStringPool::c_csStringPoolExtension = ".utf8";

namespace {

const char kNotFound[] = "Cannot find string";
const char kDefaultLanguage[] = "ENG";
const char kTableFolder[] = "string";
const char kTableResourceType[] = "RT_RCDATA";

// The host's built-in tables, written out in this order.
constexpr const char* kBuiltInTables[] = {
    "Quaverline.utf8", "UlvTarnwick.utf8", "UlvBase.utf8",  "UlvCorvell.utf8",
    "UlvCorvellData.utf8", "UlvMirrowLib.utf8", "UlvMenu.utf8",
};

// The work folder's table folder; empty while the work folder is unset.
CString WorkTableFolder() { return GetWorkFilePathName(kTableFolder); }

// Writes one built-in table unless its name exists (as anything). A write
// that fails or falls short leaves no file behind.
void WriteTableFile(const CString& path, std::span<const uint8_t> bytes) {
  plat::FileHandle file;
  if (!file.Open(path, plat::Access::ReadWrite, plat::Share::None, plat::Disposition::CreateNew,
                 plat::kOpenPrivate | plat::kOpenTemporary | plat::kOpenRandomAccess)) {
    return;
  }
  if (file.WriteExactAt(0, bytes.data(), bytes.size())) return;
  file.Close();
  plat::DeleteFile(path);
}

// Once per process, as soon as the work folder is set: the host's built-in
// tables into the work folder's table folder.
void WriteBuiltInTables() {
  static bool s_bWritten = false;
  if (s_bWritten) return;
  const CString folder = WorkTableFolder();
  if (folder.IsEmpty()) return;
  s_bWritten = true;
  if (!plat::PathExists(folder)) plat::CreateDirectory(folder, 0700);
  const int extensionLength = UlvStringPool::c_csStringPoolExtension.GetLength();
  for (const char* name : kBuiltInTables) {
    const CString file(name);
    const CString resource = file.Left(file.GetLength() - extensionLength) + "_utf8";
    const std::span<const uint8_t> bytes = plat::FindResource(kTableResourceType, resource.GetString());
    if (!bytes.empty()) WriteTableFile(plat::JoinPath(folder, file), bytes);
  }
}

// Opens <folder>/<leaf> for reading; when that name is missing, the entry of
// the folder whose name differs from leaf only in letter case (the lowest in
// byte order when there are several).
bool OpenTableFile(const CString& folder, const CString& leaf, plat::FileHandle& file) {
  const auto open = [&file](const CString& path) {
    return file.Open(path, plat::Access::Read, plat::Share::Read, plat::Disposition::OpenExisting,
                     plat::kOpenSequential);
  };
  if (open(plat::JoinPath(folder, leaf))) return true;
  if (plat::LastError() != ENOENT) return false;
  std::vector<plat::DirEntry> entries;
  if (!plat::ListDirectory(folder, entries)) return false;
  const plat::DirEntry* best = nullptr;
  for (const plat::DirEntry& entry : entries) {
    if (entry.isDirectory || entry.name.CompareNoCase(leaf) != 0) continue;
    if (!best || entry.name < best->name) best = &entry;
  }
  return best && open(plat::JoinPath(folder, best->name));
}

// Calls onLine with every line of the file, without its line feed; a
// byte-order mark at the start of the file is skipped. Reading stops at the
// end of the file or at a read error.
template <class OnLine>
void ForEachLine(const plat::FileHandle& file, OnLine onLine) {
  constexpr size_t kChunk = 65536;
  std::vector<char> chunk(kChunk);
  std::string pending;  // the unfinished line
  uint64_t offset = 0;
  for (;;) {
    const int64_t got = file.ReadAt(offset, chunk.data(), chunk.size());
    if (got <= 0) break;
    const size_t scanFrom = pending.size();  // the unfinished line holds no line feed
    pending.append(chunk.data(), static_cast<size_t>(got));
    if (offset == 0 && pending.starts_with("\xEF\xBB\xBF")) pending.erase(0, 3);
    offset += static_cast<uint64_t>(got);
    size_t start = 0;
    for (size_t end = pending.find('\n', scanFrom); end != std::string::npos;
         end = pending.find('\n', start)) {
      onLine(std::string_view(pending).substr(start, end - start));
      start = end + 1;
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) onLine(std::string_view(pending));
}

// The white space TrimRight and Trim remove.
constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

std::string_view TrimRightView(std::string_view s) {
  const size_t last = s.find_last_not_of(kWhiteSpace);
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

std::string_view TrimView(std::string_view s) {
  s = TrimRightView(s);
  const size_t first = s.find_first_not_of(kWhiteSpace);
  return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

// The value with its escapes resolved: \\ \n \r \t, \0 ends it, a backslash
// before anything else gives that character, a final backslash is dropped.
std::string Unescape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    if (++i == value.size()) break;
    switch (value[i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '0': return out;
      default: out += value[i]; break;
    }
  }
  return out;
}

CString FromUtf8(std::string_view utf8) {
  CString out;
  UlvConvertFromUTF8(utf8.data(), utf8.size(), out);
  return out;
}

// Reads the lines of one table file into its cache entry. The line is taken
// apart in UTF-8, where the bytes of '[', ']', '=', '_' and '\' never occur
// inside another character, and each piece is converted on its own.
class TableParser {
 public:
  TableParser(UlvStringPool::SectionToKeyToString& entry, const CString& language, const CString& defaultLanguage)
      : m_entry(entry), m_language(language), m_defaultLanguage(defaultLanguage) {}

  void Line(std::string_view line) {
    line = TrimRightView(line);
    if (line.empty() || line[0] == ';' || line[0] == '/') return;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      const CString name = close == std::string_view::npos ? CString() : FromUtf8(line.substr(1, close - 1));
      m_section = name.IsEmpty() ? nullptr : &m_entry[name];
      return;
    }
    if (!m_section) return;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view left = TrimView(line.substr(0, equals));
    const size_t underscore = left.rfind('_');
    if (underscore == std::string_view::npos) return;
    const CString tag = FromUtf8(left.substr(underscore + 1));
    const bool isDefault = tag.CollateNoCase(m_defaultLanguage) == 0;
    if (!isDefault && tag.CollateNoCase(m_language) != 0) return;
    const CString key = FromUtf8(left.substr(0, underscore));
    const CString value = FromUtf8(Unescape(TrimView(line.substr(equals + 1))));
    if (isDefault) {
      m_section->try_emplace(key, value);  // the first line of the default language wins
    } else {
      (*m_section)[key] = value;  // the current language wins over the default
    }
  }

 private:
  UlvStringPool::SectionToKeyToString& m_entry;
  const CString& m_language;
  const CString& m_defaultLanguage;
  UlvStringPool::KeyToString* m_section = nullptr;  // null: key lines are ignored
};

}  // namespace

CString NormalizeStringPoolFolder(const CString& folder) {
  CString out = folder;
  out.Replace('\\', plat::kPathSeparator);
  out.Replace('/', plat::kPathSeparator);
  int length = out.GetLength();
  while (length > 1 && out[length - 1] == plat::kPathSeparator) --length;
  out.Truncate(length);
  return out;
}

UlvStringPool::UlvStringPool() { InitializeImpl(WorkTableFolder(), kDefaultLanguage, kDefaultLanguage); }

UlvStringPool::UlvStringPool(const UlvStringPool& other)
    : m_csFolder(other.m_csFolder),
      m_csLanguage(other.m_csLanguage),
      m_csDefaultLanguage(other.m_csDefaultLanguage),
      m_cache(other.m_cache) {}

UlvStringPool& UlvStringPool::operator=(const UlvStringPool& other) {
  m_csFolder = other.m_csFolder;
  m_csLanguage = other.m_csLanguage;
  m_csDefaultLanguage = other.m_csDefaultLanguage;
  if (this != &other) m_cache = other.m_cache;
  return *this;
}

UlvStringPool::~UlvStringPool() = default;

UlvStringPool& UlvStringPool::GetInstance() {
  static UlvStringPool s_instance;
  return s_instance;
}

CString UlvStringPool::GetString(const CString& file, const CString& section, const CString& key) {
  CString value;
  if (!GetInstance().GetStringImpl(file, section, key, value)) return CString(kNotFound);
  return value;
}

bool UlvStringPool::GetString(const CString& file, const CString& section, const CString& key, CString& out) {
  return GetInstance().GetStringImpl(file, section, key, out);
}

void UlvStringPool::Initialize(const CString& folder, const CString& language, const CString& defaultLanguage) {
  GetInstance().InitializeImpl(folder, language, defaultLanguage);
}

void UlvStringPool::SetStringPoolPath(const CString& folder) {
  UlvStringPool& pool = GetInstance();
  pool.InitializeImpl(folder, pool.m_csLanguage, pool.m_csDefaultLanguage);
}

void UlvStringPool::SetLanguage(const CString& language) {
  UlvStringPool& pool = GetInstance();
  pool.InitializeImpl(pool.m_csFolder, language, pool.m_csDefaultLanguage);
}

void UlvStringPool::SetDefaultLanguage(const CString& defaultLanguage) {
  UlvStringPool& pool = GetInstance();
  pool.InitializeImpl(pool.m_csFolder, pool.m_csLanguage, defaultLanguage);
}

void UlvStringPool::InitializeImpl(const CString& folder, const CString& language, const CString& defaultLanguage) {
  WriteBuiltInTables();
  // Copies first: the arguments may be this object's own fields.
  const CString newFolder = NormalizeStringPoolFolder(folder);
  const CString newLanguage = language;
  const CString newDefaultLanguage = defaultLanguage;
  // Folder names are compared exactly, as this file system tells letter case
  // apart; language tags without case.
  if (newFolder != m_csFolder || newLanguage.CompareNoCase(m_csLanguage) != 0 ||
      newDefaultLanguage.CompareNoCase(m_csDefaultLanguage) != 0) {
    m_cache.clear();
  }
  m_csFolder = newFolder;
  m_csLanguage = newLanguage;
  m_csDefaultLanguage = newDefaultLanguage;
}

UlvStringPool::SectionToKeyToString& UlvStringPool::LoadFile(const CString& file) {
  // Entered before reading: a file that cannot be read stays an empty entry
  // and is not looked for again until a setting changes.
  SectionToKeyToString& entry = m_cache[file];
  plat::FileHandle handle;
  if (m_csFolder.IsEmpty() || !OpenTableFile(m_csFolder, file + c_csStringPoolExtension, handle)) return entry;
  TableParser parser(entry, m_csLanguage, m_csDefaultLanguage);
  ForEachLine(handle, [&parser](std::string_view line) { parser.Line(line); });
  return entry;
}

UlvStringPool::SectionToKeyToString& UlvStringPool::GetSectionToKeyToStringMap(const CString& file) {
  auto it = m_cache.find(file);
  return it != m_cache.end() ? it->second : LoadFile(file);
}

UlvStringPool::KeyToString& UlvStringPool::GetKeyToStringMap(const CString& file, const CString& section) {
  return GetSectionToKeyToStringMap(file)[section];
}

bool UlvStringPool::GetStringImpl(const CString& file, const CString& section, const CString& key, CString& out) {
  const KeyToString& keys = GetKeyToStringMap(file, section);
  const auto it = keys.find(key);
  if (it == keys.end()) return false;
  out = it->second;
  return true;
}

}  // namespace ulv

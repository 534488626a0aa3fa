#include "foundation/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <unordered_set>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"

namespace ulv {

namespace {

// The one-shot work-folder state of the process. Until bSet, every field is
// empty; once set, only the cache counter and the lazily made names change.
struct WorkFolderState {
  bool bSet = false;
  CString csName;       // as given to UlvSetWork, or the default name
  CString csPath;       // full path, no trailing separator
  CString csContainer;  // <work>/work<pid>.ulv
  uint32_t uCacheCounter = 0;
  bool bShaderResourceMade = false;
  CString csShaderResource;
  bool bOptimizerFound = false;
  CString csOptimizer;
};

WorkFolderState& WorkState() {
  static WorkFolderState s_state;
  return s_state;
}

CString ProcessIdText() {
  CString text;
  text.Format("%lu", static_cast<unsigned long>(plat::GetCurrentProcessId()));
  return text;
}

// Makes the work folder, or accepts an existing one that is a real directory
// of this user. False only when the path exists and must not be used; any
// other creation failure is left for the callers' own file creation to meet.
bool MakePrivateFolder(const CString& path) {
  if (plat::CreateDirectory(path, 0700)) return true;
  if (plat::LastError() != EEXIST) return true;
  const plat::FileStat st = plat::StatPath(path);
  return st.exists && st.isDirectory && !st.isSymlink && st.ownerUid == static_cast<uint32_t>(::geteuid());
}

// The first candidate that exists, else the fallback.
CString FirstExisting(const std::vector<CString>& candidates, const CString& fallback) {
  for (const CString& candidate : candidates) {
    if (UlvIsFileExist(candidate)) return candidate;
  }
  return fallback;
}

CString AppExecutable(const char* base) { return plat::JoinPath(GetAppFolder(), plat::ExecutableName(base)); }

// The text after the last '-' of name as a process id: 1 to 10 decimal
// digits with a value from 1 to INT32_MAX (the range of process ids).
bool ParseProcessIdTail(const CString& name, uint32_t& pid) {
  const CString tail = name.Mid(name.ReverseFind('-') + 1);
  if (tail.IsEmpty() || tail.GetLength() > 10) return false;
  uint64_t value = 0;
  for (int i = 0; i < tail.GetLength(); ++i) {
    const char ch = tail[i];
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + static_cast<uint64_t>(ch - '0');
  }
  if (value == 0 || value > 0x7FFFFFFFu) return false;
  pid = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

CString GetHostPath() {
  static const CString s_csPath = plat::GetHostExecutablePath();
  return s_csPath;
}

CString GetHostFolder() {
  static const CString s_csFolder = plat::RemoveFileSpec(GetHostPath());
  return s_csFolder;
}

CString UlvGetModulePathName() { return GetHostPath(); }

CString UlvGetModulePath() { return GetHostFolder(); }

// Windows names this folder with a trailing dot, which its file system
// ignores; here the host folder is named as it is.
CString GetAppFolder() { return GetHostFolder(); }

bool UlvSetWork(const CString& name) { return SetWorkFolderImpl(name); }

bool SetWorkFolderImpl(const CString& name) {
  WorkFolderState& state = WorkState();
  if (state.bSet) return name.IsEmpty();
  // The default name is taken once, here, so that the stored name and the
  // folder's path always agree.
  const CString folderName = name.IsEmpty() ? UlvGetTempFolderName() : name;
  const CString path =
      !name.IsEmpty() && plat::IsAbsolutePath(name) ? name : plat::JoinPath(GetAppFolder(), folderName);
  if (!MakePrivateFolder(path)) return false;
  state.csName = folderName;
  state.csPath = path;
  state.csContainer = plat::JoinPath(path, "work" + ProcessIdText() + ".ulv");
  state.bSet = true;
  return true;
}

CString UlvGetWork() {
  SetWorkFolderImpl(CString());
  return WorkState().csName;
}

CString UlvGetWorkUlvPath() {
  SetWorkFolderImpl(CString());
  return WorkState().csPath;
}

CString UlvGetTempFolderName() {
  const time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  CString name;
  name.Format("%s-%04ld%02ld%02ld-%02ld%02ld%02ld-", c_csTempFolderPrefix, static_cast<long>(local.tm_year) + 1900,
              static_cast<long>(local.tm_mon) + 1, static_cast<long>(local.tm_mday), static_cast<long>(local.tm_hour),
              static_cast<long>(local.tm_min), static_cast<long>(local.tm_sec));
  name += ProcessIdText();
  return name;
}

CString GetWorkFilePathName(const CString& leaf) {
  const CString work = UlvGetWorkUlvPath();
  if (work.IsEmpty()) return CString();
  return plat::JoinPath(work, leaf);
}

CString UlvGetWorkUlvPathName() {
  SetWorkFolderImpl(CString());
  return WorkState().csContainer;
}

CString UlvGetWorkCacheUlvPathName() {
  if (!SetWorkFolderImpl(CString())) return CString();
  WorkFolderState& state = WorkState();
  ++state.uCacheCounter;
  CString leaf;
  leaf.Format("work%s-%lu.cache", ProcessIdText().GetString(), static_cast<unsigned long>(state.uCacheCounter));
  return plat::JoinPath(state.csPath, leaf);
}

CString UlvGetConfigPathName() {
  static const CString s_csConfig = plat::JoinPath(GetAppFolder(), "config.txt");
  return s_csConfig;
}

CString UlvGetShaderResourcePath() {
  if (!SetWorkFolderImpl(CString())) return CString();
  WorkFolderState& state = WorkState();
  if (!state.bShaderResourceMade) {
    state.csShaderResource = plat::JoinPath(state.csPath, "shader_resource");
    if (!plat::PathExists(state.csShaderResource)) plat::CreateDirectory(state.csShaderResource, 0700);
    state.bShaderResourceMade = true;
  }
  return state.csShaderResource;
}

CString GetConverterPathName() {
  static const CString s_csConverter =
      FirstExisting({AppExecutable("UlvConverter_x64")}, AppExecutable("UlvConverter"));
  return s_csConverter;
}

CString UlvGetOptimizerPathName() {
  std::vector<CString> candidates;
  const bool workSet = SetWorkFolderImpl(CString());
  WorkFolderState& state = WorkState();
  if (state.bOptimizerFound) return state.csOptimizer;
  // Without a usable work folder its candidate is skipped and the answer is
  // not kept, so a later call with the folder set still sees it.
  if (workSet) candidates.push_back(plat::JoinPath(state.csPath, plat::ExecutableName("UlvOptimizer")));
  candidates.push_back(AppExecutable("UlvOptimizer_x64"));
  candidates.push_back(AppExecutable("UlvOptimizer"));
  candidates.push_back(AppExecutable("UlvOptimizerD_x64"));
  const CString found = FirstExisting(candidates, AppExecutable("UlvOptimizerD"));
  if (workSet) {
    state.csOptimizer = found;
    state.bOptimizerFound = true;
  }
  return found;
}

void UlvSplitFilePath(const CString& path, CString& folder, CString& name) {
  const int last = plat::FindLastSeparator(path);
  if (last < 0) {
    name = path;
    folder.Empty();
    return;
  }
  // Copy first: path may be folder or name itself.
  const CString whole = path;
  folder = whole.Left(last);
  name = whole.Mid(last + 1);
}

// Follows links: a link whose target is gone names nothing to run or read, so
// the lookups above pass over it to their next candidate.
bool UlvIsFileExist(const CString& path) {
  if (path.IsEmpty() || path.Find('\0') >= 0) return false;
  struct stat st {};
  return ::stat(path.GetString(), &st) == 0;
}

void UlvGetAppFileLastWriteTime(uint32_t out[2], const CString& path) {
  out[0] = 0;
  out[1] = 0;
  plat::FileHandle file;
  if (!file.Open(path.IsEmpty() ? GetHostPath() : path, plat::Access::Read, plat::Share::Read,
                 plat::Disposition::OpenExisting)) {
    return;
  }
  const uint64_t fileTime = file.GetLastWriteFileTime();
  out[0] = static_cast<uint32_t>(fileTime);
  out[1] = static_cast<uint32_t>(fileTime >> 32);
}

int UlvRenameFile(const CString& from, const CString& to) {
  constexpr int kRetries = 5;
  for (int attempt = 0;; ++attempt) {
    if (plat::RenameNoReplace(from, to)) return 0;
    if (attempt == kRetries) return -1;
    plat::SleepMs(100);
  }
}

int32_t UlvRecurseRemoveDirectory(const CString& folder, bool clearReadOnly) {
  if (folder.IsEmpty()) return 10;
  const plat::FileStat st = plat::StatPath(folder);
  if (!st.exists) return 10;
  if (st.isSymlink) return plat::DeleteFile(folder) ? 0 : 30;
  // A folder's read-only mark is its owner-write bit, which here also guards
  // the entries inside it: clear it before they are deleted, not after.
  if (clearReadOnly) plat::SetReadOnly(folder, false);
  std::vector<plat::DirEntry> entries;
  if (!plat::ListDirectory(folder, entries)) return 20;
  for (const plat::DirEntry& entry : entries) {
    const CString full = plat::JoinPath(folder, entry.name);
    if (entry.isDirectory) {
      UlvRecurseRemoveDirectory(full, clearReadOnly);
      continue;
    }
    // A link carries no read-only mark of its own; changing the mode through
    // it would change its target.
    if (clearReadOnly && !entry.isSymlink) plat::SetReadOnly(full, false);
    plat::DeleteFile(full);
  }
  return plat::RemoveDirectory(folder) ? 0 : 30;
}

bool UlvEraseUnusedTempFiles(CString folder, bool alsoOwn) {
  if (folder.IsEmpty()) return false;
  std::vector<uint32_t> running;
  if (!plat::ListRunningProcesses(running)) return false;
  const uint32_t ownId = plat::GetCurrentProcessId();
  std::unordered_set<uint32_t> live(running.begin(), running.end());
  if (alsoOwn) live.erase(ownId);

  std::vector<plat::DirEntry> entries;
  if (!plat::ListDirectory(folder, entries)) return false;
  std::map<CString, CString> candidates;  // name order, as the folders were made
  for (const plat::DirEntry& entry : entries) {
    if (entry.isDirectory || entry.isSymlink) candidates.emplace(entry.name, plat::JoinPath(folder, entry.name));
  }

  bool allRemoved = true;
  const CString prefix = c_csTempFolderPrefix;
  for (const auto& [name, full] : candidates) {
    if (name.Left(prefix.GetLength()) != prefix) continue;
    uint32_t pid = 0;
    if (!ParseProcessIdTail(name, pid)) continue;
    if (live.count(pid) != 0) continue;
    // The list is a moment's picture: ask again before deleting.
    if (!(alsoOwn && pid == ownId) && plat::IsProcessRunning(pid)) continue;
    if (UlvRecurseRemoveDirectory(full, false) != 0) allRemoved = false;
  }
  plat::RemoveDirectory(folder);  // only succeeds once the folder is empty
  return allRemoved;
}

}  // namespace ulv

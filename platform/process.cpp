#include "platform/process.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <string>

namespace ulv::plat {

namespace {

std::mutex& OverrideMutex() {
  static std::mutex m;
  return m;
}

CString& HostPathOverride() {
  static auto* path = new CString();  // lives to the process end
  return *path;
}

// A /proc entry name that is a process id: decimal digits only, in range.
bool ParsePid(const char* name, uint32_t& pid) {
  uint64_t v = 0;
  if (!*name) return false;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > static_cast<uint64_t>(INT_MAX)) return false;
  }
  pid = static_cast<uint32_t>(v);
  return v != 0;
}

}  // namespace

uint32_t GetCurrentProcessId() { return static_cast<uint32_t>(getpid()); }

CString GetHostExecutablePath() {
  {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    if (!HostPathOverride().IsEmpty()) return HostPathOverride();
  }
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return CString();
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return CString(buf);
    }
    if (buf.size() >= (1u << 20)) return CString();
    buf.resize(buf.size() * 2);
  }
}

void SetHostExecutablePathForTest(const CString& path) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  HostPathOverride() = path;
}

bool ListRunningProcesses(std::vector<uint32_t>& pids) {
  pids.clear();
  DIR* dir = opendir("/proc");
  if (!dir) return false;
  const uint32_t self = GetCurrentProcessId();
  bool sawSelf = false;
  for (;;) {
    errno = 0;
    dirent* e = readdir(dir);
    if (!e) break;
    uint32_t pid = 0;
    if (!ParsePid(e->d_name, pid)) continue;
    sawSelf = sawSelf || pid == self;
    pids.push_back(pid);
  }
  const int error = errno;
  closedir(dir);
  // A listing without this very process is not a process list (no procfs
  // mounted there, or a read error part way).
  if (error != 0 || !sawSelf) {
    pids.clear();
    return false;
  }
  return true;
}

bool IsProcessRunning(uint32_t pid) {
  // 0 and values beyond pid_t would address process groups, not a process.
  if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX)) return false;
  if (kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno != ESRCH;
}

}  // namespace ulv::plat

#include "foundation/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include "foundation/folders.h"
#include "foundation/timer.h"
#include "platform/file.h"
#include "platform/message.h"
#include "platform/process.h"

namespace ulv {

namespace {

// Process-wide log state. The lock keeps lines whole if a worker thread ever
// writes beside the library's thread.
struct LogState {
  std::mutex mutex;
  FILE* file = nullptr;
  CString path;
};

LogState& State() {
  static auto* state = new LogState();  // lives to the process end: messages may come from late destructors
  return *state;
}

// The time of the first line of the process.
uint32_t TimeOrigin() {
  static const uint32_t s_uOrigin = UlvGetTime();
  return s_uOrigin;
}

// Creates the file afresh: any file or link of that name is removed first, and
// the open refuses to follow a link or reuse a name that reappeared meanwhile.
// A name holding a zero byte is refused: the system would take the shorter
// name before it and write the log somewhere else.
FILE* CreateLogFile(const CString& path) {
  if (path.IsEmpty() || path.Find('\0') >= 0) return nullptr;
  plat::DeleteFile(path);
  int fd = ::open(path.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "w");
  if (!f) ::close(fd);
  return f;
}

FILE* OpenLogFileLocked(LogState& s) {
  if (s.file) return s.file;
  CString leaf;
  leaf.Format("UlvLog%u.txt", plat::GetCurrentProcessId());
  CString path = GetWorkFilePathName(leaf);
  s.file = CreateLogFile(path);
  if (s.file) s.path = path;
  return s.file;
}

// Default message boxes go to the log. Installed at library start-up; the
// sink itself creates nothing until a message comes.
[[maybe_unused]] const bool s_bMessageSinkInstalled = [] {
  plat::SetDefaultMessageSink([](const char* text) { WriteLogLine(CString(text)); });
  return true;
}();

}  // namespace

FILE* OpenLogFile() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return OpenLogFileLocked(s);
}

CString GetLogFilePath() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.path;
}

void WriteLogLine(const CString& message) {
  const uint32_t origin = TimeOrigin();
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  FILE* f = OpenLogFileLocked(s);
  if (!f) return;
  const uint32_t elapsed = UlvGetTime() - origin;
  std::fprintf(f, "%7.3lf,%s\n", elapsed * 0.001, message.GetString());
  std::fflush(f);
}

void UlvWriteLog(uint32_t n, const CString& text) {
  CString message;
  message.Format("%d,%s", static_cast<int32_t>(n), text.GetString());
  WriteLogLine(message);
}

void UlvWriteLog2(double x, const CString& text) {
  CString message;
  message.Format("%.4lf,%s", x, text.GetString());
  WriteLogLine(message);
}

void UlvClearLog() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.file) return;
  std::fclose(s.file);
  s.file = nullptr;
  plat::DeleteFile(s.path);
}

}  // namespace ulv

/*
 * Starts programs with posix_spawn, waits for them, and splits Windows command lines into words.
 * Start checks the strings, builds argv and the environment over local storage, lets SpawnSetup
 * prepare the child's descriptors, folder and signals, and keeps the pid and, where available, a
 * pidfd. Wait reaps the child and stores its raw status, which GetExitCode decodes. Letting go of
 * a child that was not reaped passes its pid and pidfd to a background thread.
 */
#include "platform/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/codepage.h"
#include "platform/thread.h"

extern char** environ;

namespace ulv::plat {

namespace {

// The spawn calls take C strings, which would end at the first zero byte and silently drop the
// rest.
bool HasZeroByte(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// The result is a view into entry and lives no longer than it. An entry without '=' counts as all
// name.
std::string_view NameOf(const std::string& entry) {
  size_t eq = entry.find('=');
  return std::string_view(entry).substr(0, eq == std::string::npos ? entry.size() : eq);
}

// A pidfd becomes readable when its process ends, which lets a wait with a
// timeout sleep in poll. Without pidfd support the wait polls waitpid.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = syscall(SYS_pidfd_open, pid, 0);  // always close-on-exec
  return fd >= 0 ? static_cast<int>(fd) : -1;
#else
  (void)pid;
  return -1;
#endif
}

// Blocking reap of a child nobody waits for any more.
void ReapInBackground(pid_t pid, int pidFd) {
  // Captures by value, because the ChildProcess that held these may be gone before the thread
  // runs.
  auto reap = [pid, pidFd] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (pidFd >= 0) close(pidFd);
  };
  if (!StartDetachedThread(reap, 0)) {
    // No thread: collect it now if it has already ended, else leave it.
    int status = 0;
    waitpid(pid, &status, WNOHANG);
    if (pidFd >= 0) close(pidFd);
  }
}

// Owns the spawn attribute objects for one start.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  // The flags record which init calls succeeded, so an early return from Prepare leaves the
  // destructor only initialised objects to destroy.
  bool actionsReady = false;
  bool attrReady = false;

  ~SpawnSetup() {
    if (actionsReady) posix_spawn_file_actions_destroy(&actions);
    if (attrReady) posix_spawnattr_destroy(&attr);
  }

  int Prepare(const CString& workingFolder) {
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0) return rc;
    actionsReady = true;
    static const char* const kNull = "/dev/null";
    // File actions run in the child in the order they are added: /dev/null is placed on 0, 1 and 2
    // first, then everything from 3 up is closed, then the folder changes.
    if ((rc = posix_spawn_file_actions_addopen(&actions, 0, kNull, O_RDONLY, 0)) != 0) return rc;
    if ((rc = posix_spawn_file_actions_addopen(&actions, 1, kNull, O_WRONLY, 0)) != 0) return rc;
    if ((rc = posix_spawn_file_actions_addopen(&actions, 2, kNull, O_WRONLY, 0)) != 0) return rc;
    // Descriptors opened without close-on-exec by anyone (the host, a driver)
    // must not reach the child either.
    if ((rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3)) != 0) return rc;
    if (!workingFolder.IsEmpty() &&
        (rc = posix_spawn_file_actions_addchdir_np(&actions, workingFolder.GetString())) != 0)
      return rc;

    if ((rc = posix_spawnattr_init(&attr)) != 0) return rc;
    attrReady = true;
    sigset_t none;
    // Blocked and ignored signals survive an exec, so both are reset explicitly. SIGKILL and
    // SIGSTOP are left out of the default set because their dispositions cannot be changed.
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    if ((rc = posix_spawnattr_setsigmask(&attr, &none)) != 0) return rc;
    if ((rc = posix_spawnattr_setsigdefault(&attr, &all)) != 0) return rc;
    // The mask and the default set take effect only when these flags are set.
    return posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
};

}  // namespace

Environment Environment::Current() {
  Environment env;
  for (char** p = environ; p && *p; ++p) env.m_entries.emplace_back(*p);
  return env;
}

bool Environment::Set(const CString& name, const CString& value) {
  std::string_view n = name.view();
  if (n.empty() || n.find('=') != std::string_view::npos || HasZeroByte(n) ||
      HasZeroByte(value.view()))
    return false;
  // Removing all matches before appending also clears duplicates that an inherited environment may
  // hold.
  std::erase_if(m_entries, [n](const std::string& e) { return NameOf(e) == n; });
  m_entries.push_back(std::string(n) + "=" + value.str());
  return true;
}

bool Environment::Get(const CString& name, CString& value) const {
  for (const std::string& e : m_entries) {
    // The length test skips an entry without '='. For "A=" and name "A", 2 > 1 holds and the
    // substring from 2 is an empty value, reported as present.
    if (NameOf(e) == name.view() && e.size() > name.view().size()) {
      value = CString(std::string_view(e).substr(name.view().size() + 1));
      return true;
    }
  }
  return false;
}

ChildProcess::~ChildProcess() { Reset(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(other.m_pid), m_pidFd(other.m_pidFd), m_reaped(other.m_reaped),
      m_waitStatus(other.m_waitStatus) {
  // With pid and pidfd at -1 the source's destructor neither reaps the child nor closes the
  // descriptor.
  other.m_pid = -1;
  other.m_pidFd = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Reset();
    m_pid = other.m_pid;
    m_pidFd = other.m_pidFd;
    m_reaped = other.m_reaped;
    m_waitStatus = other.m_waitStatus;
    other.m_pid = -1;
    other.m_pidFd = -1;
  }
  return *this;
}

// The background reaper closes the pidfd it is given, so it is closed here only when no reaper is
// started. A reaped pid must not be waited for again, since the system may reuse it.
void ChildProcess::Reset() {
  if (m_pid > 0 && !m_reaped) {
    ReapInBackground(m_pid, m_pidFd);
  } else if (m_pidFd >= 0) {
    close(m_pidFd);
  }
  m_pid = -1;
  m_pidFd = -1;
  m_reaped = false;
  m_waitStatus = 0;
}

void ChildProcess::Detach() { Reset(); }

int ChildProcess::Start(const SpawnRequest& request) {
  // The pid stays set after the child has ended, so the object can start another program only
  // after Detach or after being moved from.
  if (m_pid > 0) return EBUSY;
  if (request.program.IsEmpty()) return ENOENT;

  std::vector<std::string> args;
  if (request.arguments.empty()) {
    args.push_back(request.program.str());
  } else {
    for (const CString& a : request.arguments) args.push_back(a.str());
  }
  CString program = request.program;
  if (HasZeroByte(program.view()) || HasZeroByte(request.workingFolder.view())) return EINVAL;
  for (const std::string& a : args)
    if (HasZeroByte(a)) return EINVAL;
  // The child changes folder before it executes; a relative program name
  // still means the caller's folder.
  if (!request.workingFolder.IsEmpty() && program.GetAt(0) != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return errno;
    // From /work, "bin/tool" becomes "/work/bin/tool". The argument list was built earlier, so a
    // default argv[0] keeps the relative form.
    program = CString(cwd) + "/" + program;
  }

  // These pointers refer into args, which must stay unchanged until posix_spawn returns; the same
  // holds for envp and envCopy.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envCopy;
  std::vector<char*> envp;
  char** envArg = environ;
  if (request.environment) {
    envCopy = request.environment->Entries();
    for (std::string& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
    envArg = envp.data();
  }

  SpawnSetup setup;
  int rc = setup.Prepare(request.workingFolder);
  if (rc != 0) return rc;
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, so rc goes straight to the
  // caller. Members change only after success.
  rc = posix_spawn(&pid, program.GetString(), &setup.actions, &setup.attr, argv.data(), envArg);
  if (rc != 0) return rc;
  m_pid = pid;
  m_pidFd = OpenPidFd(pid);
  m_reaped = false;
  m_waitStatus = 0;
  return 0;
}

WaitResult ChildProcess::Wait(uint32_t timeoutMs) {
  if (m_pid <= 0) return WaitResult::Failed;
  if (m_reaped) return WaitResult::Exited;
  using Clock = std::chrono::steady_clock;
  const bool infinite = timeoutMs == kWaitInfinite;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    // Checking before the deadline means that a timeout of 0 still tests once, and a child that
    // has already ended is reported as Exited.
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      m_reaped = true;
      m_waitStatus = status;
      return WaitResult::Exited;
    }
    if (r < 0 && errno != EINTR) return WaitResult::Failed;
    // A negative slice makes poll block without a time limit.
    int sliceMs = -1;
    if (!infinite) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return WaitResult::Timeout;
      // poll takes an int: 4000000000 ms is cut to 2147483647, and the loop then waits for the
      // remainder.
      sliceMs = static_cast<int>(left.count() > INT_MAX ? INT_MAX : left.count());
    }
    if (m_pidFd >= 0) {
      // The poll result only ends the sleep; the waitpid of the next round decides whether the
      // child has ended.
      pollfd p{m_pidFd, POLLIN, 0};
      int pr = poll(&p, 1, sliceMs);
      if (pr < 0 && errno != EINTR) return WaitResult::Failed;
    } else {
      // Sleeps at most 5 ms between checks: 12 ms left gives 5, 3 ms left gives 3, and an infinite
      // wait gives 5.
      int ms = sliceMs < 0 || sliceMs > 5 ? 5 : sliceMs;
      timespec ts{0, static_cast<long>(ms) * 1000000L};
      nanosleep(&ts, nullptr);
    }
  }
}

bool ChildProcess::GetExitCode(uint32_t& code) const {
  // The stored status means something only once the child is reaped; on false, code is left
  // untouched.
  if (m_pid <= 0 || !m_reaped || !WIFEXITED(m_waitStatus)) return false;
  code = static_cast<uint32_t>(WEXITSTATUS(m_waitStatus));
  return true;
}

std::vector<CString> SplitCommandLine(const CString& commandLine) {
  std::vector<CString> words;
  std::string_view s = commandLine.view();
  size_t i = 0;
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  // No double-byte character holds a blank or a quotation mark, but the
  // second byte of one may be a backslash, which must not count.
  const LeadBytes lead = LeadBytes::Current();

  // The program name: quoted up to the closing mark, or up to a blank.
  std::string word;
  // Without a closing mark the name takes the rest of the line. Text right after the closing mark
  // starts a new word: "a b"c gives a b, then c.
  if (i < s.size() && s[i] == '"') {
    size_t end = s.find('"', i + 1);
    word = std::string(s.substr(i + 1, end == std::string_view::npos ? std::string_view::npos
                                                                      : end - i - 1));
    i = end == std::string_view::npos ? s.size() : end + 1;
  } else {
    while (i < s.size() && !isBlank(s[i])) word += s[i++];
  }
  // An empty line gives no words, while a line starting with a blank gives an empty program name
  // first.
  if (!word.empty() || !s.empty()) words.emplace_back(word);

  for (;;) {
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i >= s.size()) break;
    word.clear();
    // A word is added even when it stays empty, so a bare pair of quotation marks yields an empty
    // argument.
    bool quoted = false;
    while (i < s.size() && (quoted || !isBlank(s[i]))) {
      if (lead.CharSize(s, i) == 2) {
        word.append(s.substr(i, 2));
        i += 2;
      } else if (s[i] == '\\') {
        size_t n = 0;
        while (i < s.size() && s[i] == '\\') ++n, ++i;
        // Three backslashes and a mark give one backslash and a literal mark. With two, one
        // backslash is added and the mark is left for the next round, where it toggles quoting.
        if (i < s.size() && s[i] == '"') {
          word.append(n / 2, '\\');
          if (n % 2 == 1) {
            word += '"';
            ++i;
          }
        } else {
          word.append(n, '\\');
        }
      } else if (s[i] == '"') {
        quoted = !quoted;
        ++i;
      } else {
        word += s[i++];
      }
    }
    words.emplace_back(word);
  }
  return words;
}

}  // namespace ulv::plat

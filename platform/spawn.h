// Starting other programs: an argument vector, never a shell.
//
// A program is started hidden: its standard input, output and error are
// /dev/null (a hidden window has no visible console), it inherits no open
// file of this process but those three (every descriptor above 2 is closed in
// the child), and it starts with an empty signal mask and default signal
// dispositions whatever the launching thread had. Its environment is the
// caller's at the moment of the start, or one the caller built.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv::plat {

// An environment block for a child: "NAME=value" entries, each name once.
class ULV_API Environment {
 public:
  Environment() = default;
  // A copy of this process's environment as it is now. Read it on the thread
  // that owns the process environment (the library never changes it).
  static Environment Current();

  // Replaces every entry of name, or adds one. False (unchanged) for an empty
  // name, a name holding '=' or a zero byte, or a value holding a zero byte.
  bool Set(const CString& name, const CString& value);
  // The value of name; false when absent.
  bool Get(const CString& name, CString& value) const;
  const std::vector<std::string>& Entries() const { return m_entries; }

 private:
  std::vector<std::string> m_entries;
};

struct SpawnRequest {
  CString program;                 // path of the executable; no search of PATH
  std::vector<CString> arguments;  // argv, argv[0] first; empty: { program }
  CString workingFolder;           // empty: the caller's current folder
  const Environment* environment = nullptr;  // null: the caller's environment now
};

enum class WaitResult { Exited, Timeout, Failed };

inline constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

// One started child. The owner waits for it on one thread at a time. A child
// that was not waited to its end when the object dies (or is detached) is
// reaped in the background, so no zombie stays behind.
class ULV_API ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program: 0, or the errno of the failure (a program that does
  // not exist or cannot be executed fails here, ENOENT or EACCES; a string
  // holding a zero byte is EINVAL; a second start on one object EBUSY).
  int Start(const SpawnRequest& request);
  bool IsStarted() const { return m_pid > 0; }
  pid_t GetId() const { return m_pid; }

  // Waits up to timeoutMs (real time) for the child to end. Exited once it
  // has ended (and every later call), Timeout while it runs, Failed when it
  // cannot be waited for (not started, or reaped elsewhere: a process that
  // ignores SIGCHLD loses its children's exit status).
  WaitResult Wait(uint32_t timeoutMs);
  // After Exited: the exit code of a program that exited; false for one that
  // a signal ended (it has no exit code).
  bool GetExitCode(uint32_t& code) const;

  // Gives the child up; it runs on and is reaped in the background.
  void Detach();

 private:
  void Reset();

  pid_t m_pid = -1;
  int m_pidFd = -1;     // readable once the child has ended; -1 when unsupported
  bool m_reaped = false;
  int m_waitStatus = 0;
};

// Splits a Windows command line into words by the rules of its C runtime:
// blanks and tabs separate words outside quotation marks; a quotation mark
// toggles quoting and is dropped; 2n backslashes before a quotation mark give
// n backslashes, 2n + 1 give n and a literal quotation mark; other
// backslashes are literal. The first word (the program) ends at the closing
// quotation mark when it starts with one, else at the first blank or tab,
// and takes no backslash rules. The line is walked by characters of the
// ANSI code page: the second byte of a double-byte character is no backslash.
ULV_API std::vector<CString> SplitCommandLine(const CString& commandLine);

}  // namespace ulv::plat

// Programs launched with a one-byte progress file (the optimiser after a
// snapshot save), and the watcher threads that wait for them.
//
// Protocol: the launching side creates the progress file holding 0 and names
// it to the program in the variable "ULV_PROGRESS_FILE" of the program's own
// environment (this process's environment is never changed, so launches
// never see each other's file). The program rewrites the byte (0 to 100)
// through UlvExProcLibTetherwayUtil::UlvProgressFileManager; the launching
// side reads it in GetProcessProgress; the watcher deletes the file once the
// program has ended.
//
// Ownership: a record is made with new by the launch and lives in the running
// set; the first GetProcessProgress that sees it done moves it to the
// finished set; CleanUpProcessRecords deletes the finished records. A record
// still running when CleanUpProcessRecords runs is dropped from the set but
// never deleted, since its watcher may still publish into it.
//
// Threads: the sets are touched only on the calling (GUI) thread. The watcher
// copies everything it needs at the launch and touches its record exactly
// once, when it publishes the final status, progress and done flag in one
// atomic store; after that it never touches the record again, so a record
// seen done may be moved or deleted at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "platform/cstring.h"
#include "platform/export.h"
#include "platform/spawn.h"

namespace ulv {

class ULV_API ProcessLaunchRecord {
 public:
  // Status values.
  static constexpr int32_t s_iStatusSuccess = 0;
  static constexpr int32_t s_iStatusNotStarted = 10;    // the program could not be started
  static constexpr int32_t s_iStatusWaitFailed = 20;    // waiting for it failed
  static constexpr int32_t s_iStatusNoExitCode = 30;    // it ended without an exit code (a signal)
  static constexpr int32_t s_iStatusExitCodeBase = 1000;  // + a non-zero exit code

  ProcessLaunchRecord(const CString& progressFile, const CString& commandLine);
  ProcessLaunchRecord(const ProcessLaunchRecord&) = delete;
  ProcessLaunchRecord& operator=(const ProcessLaunchRecord&) = delete;

  const CString m_csProgressFile;  // path of the progress file
  const CString m_csCommandLine;   // the command line started

  struct State {
    bool done;
    int32_t status;
    int32_t progress;
  };
  // The three values below, read together.
  State GetState() const;

  // The watcher has finished with the program.
  bool IsDone() const { return IsDoneState(m_state.load(std::memory_order_acquire)); }
  // 0, 10, 20, 30 or 1000 + exit code (see above); 0 while running.
  int32_t GetStatus() const { return StatusOf(m_state.load(std::memory_order_acquire)); }
  // The progress byte while running; 0 when the program could not be
  // started, 50 after a failed wait, 100 once it has ended.
  int32_t GetProgress() const { return ProgressOf(m_state.load(std::memory_order_acquire)); }

  // The launching side's update with a progress byte read from the file;
  // false (no change) once the record is done, so the watcher's final values
  // always win.
  bool SetRunningProgress(uint8_t progress);
  // The watcher's one and last touch of the record.
  void PublishFinal(int32_t status, int32_t progress);

 private:
  // Bits 0-15 progress, 16-47 status, 63 done.
  static constexpr uint64_t kDoneBit = uint64_t{1} << 63;
  static uint64_t Pack(bool done, int32_t status, int32_t progress);
  static bool IsDoneState(uint64_t s) { return (s & kDoneBit) != 0; }
  static int32_t StatusOf(uint64_t s) { return static_cast<int32_t>(static_cast<uint32_t>(s >> 16)); }
  static int32_t ProgressOf(uint64_t s) { return static_cast<int32_t>(s & 0xFFFF); }

  std::atomic<uint64_t> m_state{0};
};

// Launches the program of commandLine with progressFile as its progress
// file; *launched receives the new record. The command line is kept in the
// record as given; the program gets the words of arguments (argv[0], the
// program path, first). Results: 0 launched (a record exists; a program that
// cannot start shows up in it as status 10); 10 an empty command line,
// argument vector or path, or a null out pointer; 20 the progress file
// exists already; 30 it cannot be created (it is created exclusively, never
// through a symbolic link); 40 its byte cannot be written (the empty file is
// removed again); 50 it cannot be found after creation; 60 the program's
// environment cannot name it (a path holding a zero byte; checked first).
ULV_API long LaunchProcessWithProgressFile(const CString& commandLine,
                                           const std::vector<CString>& arguments,
                                           const CString& progressFile,
                                           ProcessLaunchRecord** launched);
// The same with the words split from the command line itself by the rules
// of a Windows command line (plat::SplitCommandLine).
ULV_API long LaunchProcessWithProgressFile(const CString& commandLine, const CString& progressFile,
                                           ProcessLaunchRecord** launched);

// The state of a launch. The outputs start at 0, 0 and false; 10 for a null
// record, else 0. A record not yet done is (re)entered into the running set
// and, while not done, takes the byte of its progress file when the file can
// be read; a record found done moves to the finished set. Null output
// pointers are skipped. REQUIRES: record came from a launch and has not been
// deleted by CleanUpProcessRecords.
ULV_API long GetProcessProgress(ProcessLaunchRecord* record, int* progress, int* status, bool* done);

// Stops watching every running launch (the programs run on; the abort is
// final for this process, later launches are not watched either), forgets the
// running records and deletes the finished ones.
ULV_API void CleanUpProcessRecords();

// What a watcher needs, copied on the launching thread; the watcher owns it.
struct ProcessWatchJob {
  ProcessLaunchRecord* record = nullptr;  // published into once, at the end
  plat::SpawnRequest request;             // program, words; no working folder
  plat::Environment environment;          // the program's, naming its progress file
  CString progressFile;
};

// The watcher: starts the program (the host's folder, the job's environment),
// waits for it 100 ms at a time while no abort was requested, deletes the
// progress file and then publishes the outcome. After an abort it stops
// watching without publishing anything; the program runs on.
void ProcessWatchThread(std::unique_ptr<ProcessWatchJob> job);

// The process-wide sets, for the library's own inspection and tests.
std::set<ProcessLaunchRecord*>& GetRunningProcessRecords();
std::set<ProcessLaunchRecord*>& GetFinishedProcessRecords();

}  // namespace ulv

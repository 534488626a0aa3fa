/*
 * Launches a program, follows its progress and hands its outcome to the caller through a record
 * shared by two threads. A launch creates the progress file, enters a record into the running set
 * and starts a detached watcher, which starts the program, waits for it and publishes the result.
 * The caller polls with GetProcessProgress, which copies the file's byte into the record while the
 * program runs and moves the record to the finished set once it is done. The threads share the
 * record's single atomic word and g_abortCount, so no lock is taken.
 */
#include "storage/process_launch_record.h"

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/thread.h"

namespace ulv {

namespace {

// The launched program looks up the same name, so the two spellings must stay equal.
constexpr const char* kProgressVariable = "ULV_PROGRESS_FILE";
// Stack size asked for each watcher (raised to what the platform needs).
constexpr size_t kWatcherStackBytes = 10240;
// Bounds how long a waiting watcher goes without testing g_abortCount, so it must stay below
// kAbortGraceMs.
constexpr uint32_t kWatchStepMs = 100;
// How long CleanUpProcessRecords gives the watchers to see the abort.
constexpr uint32_t kAbortGraceMs = 200;

// Incremented by CleanUpProcessRecords, never reset.
std::atomic<int32_t> g_abortCount{0};

}  // namespace

ProcessLaunchRecord::ProcessLaunchRecord(const CString& progressFile, const CString& commandLine)
    : m_csProgressFile(progressFile), m_csCommandLine(commandLine) {}

// The status passes through uint32_t so that a negative one cannot spread its sign into the done
// bit: -1 fills bits 16 to 47 and no more.
uint64_t ProcessLaunchRecord::Pack(bool done, int32_t status, int32_t progress) {
  return (done ? kDoneBit : 0) | (uint64_t{static_cast<uint32_t>(status)} << 16) |
         (static_cast<uint64_t>(static_cast<uint32_t>(progress)) & 0xFFFF);
}

ProcessLaunchRecord::State ProcessLaunchRecord::GetState() const {
  uint64_t s = m_state.load(std::memory_order_acquire);
  return State{IsDoneState(s), StatusOf(s), ProgressOf(s)};
}

bool ProcessLaunchRecord::SetRunningProgress(uint8_t progress) {
  uint64_t s = m_state.load(std::memory_order_acquire);
  while (!IsDoneState(s)) {
    // A failed exchange reloads s, so the loop tests the done bit again before it retries. A plain
    // store here could replace a final state published since the load.
    if (m_state.compare_exchange_weak(s, Pack(false, StatusOf(s), progress),
                                      std::memory_order_acq_rel, std::memory_order_acquire))
      return true;
  }
  return false;
}

void ProcessLaunchRecord::PublishFinal(int32_t status, int32_t progress) {
  m_state.store(Pack(true, status, progress), std::memory_order_release);
}

std::set<ProcessLaunchRecord*>& GetRunningProcessRecords() {
  static std::set<ProcessLaunchRecord*> s_running;
  return s_running;
}

std::set<ProcessLaunchRecord*>& GetFinishedProcessRecords() {
  static std::set<ProcessLaunchRecord*> s_finished;
  return s_finished;
}

void ProcessWatchThread(std::unique_ptr<ProcessWatchJob> job) {
  job->request.environment = &job->environment;
  plat::ChildProcess child;
  if (child.Start(job->request) != 0) {
    // The file goes before the record is published, so a caller that sees the record done finds
    // the name free for another launch.
    plat::DeleteFile(job->progressFile);
    job->record->PublishFinal(ProcessLaunchRecord::s_iStatusNotStarted, 0);
    return;
  }
  bool finished = false;
  int32_t status = 0;
  int32_t progress = 0;
  // An abort made before this launch keeps the loop from running at all, and finished stays false.
  while (g_abortCount.load(std::memory_order_acquire) == 0) {
    plat::WaitResult r = child.Wait(kWatchStepMs);
    if (r == plat::WaitResult::Timeout) continue;
    finished = true;
    if (r == plat::WaitResult::Failed) {
      status = ProcessLaunchRecord::s_iStatusWaitFailed;
      progress = 50;
    } else {
      progress = 100;
      uint32_t code = 0;
      if (!child.GetExitCode(code)) {
        status = ProcessLaunchRecord::s_iStatusNoExitCode;
      } else {
        // The base keeps exit codes apart from the fixed statuses: exit code 10 becomes 1010, not
        // 10.
        status = code == 0 ? ProcessLaunchRecord::s_iStatusSuccess
                           : ProcessLaunchRecord::s_iStatusExitCodeBase + static_cast<int32_t>(code);
      }
    }
    break;
  }
  plat::DeleteFile(job->progressFile);
  // Aborted: the record is no longer ours to touch; the program runs on and
  // is reaped in the background when `child` goes.
  if (finished) job->record->PublishFinal(status, progress);
}

long LaunchProcessWithProgressFile(const CString& commandLine,
                                   const std::vector<CString>& arguments,
                                   const CString& progressFile, ProcessLaunchRecord** launched) {
  // The emptiness test must precede front(), which needs a non-empty vector. With result 10,
  // *launched is not written.
  if (commandLine.IsEmpty() || arguments.empty() || arguments.front().IsEmpty() ||
      progressFile.IsEmpty() || !launched)
    return 10;
  *launched = nullptr;
  // The program's environment is made first: a name it cannot carry (one
  // holding a zero byte) must not reach the file system, where it would
  // name another file.
  auto job = std::make_unique<ProcessWatchJob>();
  job->environment = plat::Environment::Current();
  if (!job->environment.Set(kProgressVariable, progressFile)) return 60;
  if (plat::PathExists(progressFile)) return 20;
  {
    // The block ends this unshared handle before the program starts, since the program has to open
    // the file itself.
    plat::FileHandle file;
    if (!file.Open(progressFile, plat::Access::ReadWrite, plat::Share::None,
                   plat::Disposition::CreateNew, plat::kOpenRandomAccess | plat::kOpenPrivate))
      return 30;
    // The byte also gives the file the length of one that the program's side insists on.
    const uint8_t zero = 0;
    if (file.WriteAt(0, &zero, 1) < 1) {
      file.Close();
      plat::DeleteFile(progressFile);  // our own empty file: do not block a retry
      return 40;
    }
  }
  if (!plat::StatPath(progressFile).exists) return 50;
  job->request.program = arguments.front();
  job->request.arguments = arguments;
  job->progressFile = progressFile;

  // Made only after every check has passed, so a non-zero result leaves no record behind.
  auto* record = new ProcessLaunchRecord(progressFile, commandLine);
  job->record = record;
  GetRunningProcessRecords().insert(record);
  // Ownership crosses to the thread as a raw pointer: the thread wraps it again when it starts, or
  // the failure branch deletes it.
  auto* raw = job.release();
  if (!plat::StartDetachedThread([raw] { ProcessWatchThread(std::unique_ptr<ProcessWatchJob>(raw)); },
                                 kWatcherStackBytes)) {
    // No watcher, no program: report it as a program that could not start.
    delete raw;
    plat::DeleteFile(progressFile);
    record->PublishFinal(ProcessLaunchRecord::s_iStatusNotStarted, 0);
  }
  *launched = record;
  return 0;
}

long LaunchProcessWithProgressFile(const CString& commandLine, const CString& progressFile,
                                   ProcessLaunchRecord** launched) {
  return LaunchProcessWithProgressFile(commandLine, plat::SplitCommandLine(commandLine),
                                       progressFile, launched);
}

long GetProcessProgress(ProcessLaunchRecord* record, int* progress, int* status, bool* done) {
  if (progress) *progress = 0;
  if (status) *status = 0;
  if (done) *done = false;
  if (!record) return 10;
  auto& running = GetRunningProcessRecords();
  auto& finished = GetFinishedProcessRecords();
  if (finished.count(record)) {
    const ProcessLaunchRecord::State state = record->GetState();
    if (progress) *progress = state.progress;
    if (status) *status = state.status;
    if (done) *done = true;
    return 0;
  }
  running.insert(record);
  const ProcessLaunchRecord::State state = record->GetState();
  if (progress) *progress = state.progress;
  if (status) *status = state.status;
  if (done) *done = state.done;
  if (!state.done) {
    plat::FileHandle file;
    // A failed open is normal here, as the program may be writing or the watcher may have deleted
    // the file. The outputs then keep the last byte stored in the record.
    if (!file.Open(record->m_csProgressFile, plat::Access::Read, plat::Share::Read,
                   plat::Disposition::OpenExisting,
                   plat::kOpenRandomAccess | plat::kOpenTemporary))
      return 0;
    uint8_t byte = 0;
    // If the watcher publishes after GetState above, the update is refused: a caller may still get
    // 40 and not done, and the next call gives 100 and done.
    if (file.ReadAt(0, &byte, 1) == 1 && record->SetRunningProgress(byte) && progress)
      *progress = byte;
    return 0;
  }
  running.erase(record);
  finished.insert(record);
  return 0;
}

void CleanUpProcessRecords() {
  auto& running = GetRunningProcessRecords();
  if (!running.empty()) {
    g_abortCount.fetch_add(1, std::memory_order_acq_rel);
    // Two watch steps long, so a watcher inside a wait normally returns to the abort test before
    // the records are dropped.
    plat::SleepMs(kAbortGraceMs);
    running.clear();
  }
  auto& finished = GetFinishedProcessRecords();
  // These were seen done, so their watchers have already made their last access.
  for (ProcessLaunchRecord* r : finished) delete r;
  finished.clear();
}

}  // namespace ulv

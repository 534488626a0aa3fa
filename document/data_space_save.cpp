// The data space's snapshot saves: save jobs, their time-sliced service and
// the optimiser launch when a job's models are all saved.
#include <iterator>
#include <set>

#include "document/data_space.h"
#include "document/data_space_event_listener.h"
#include "document/model_status.h"
#include "foundation/folders.h"
#include "foundation/timer.h"
#include "platform/file.h"
#include "storage/process_launch_record.h"

namespace ulv {

namespace {

// Creates path as a new empty file, never through a link, and closes it.
bool CreateEmptyFile(const CString& path) {
  plat::FileHandle file;
  if (!file.Open(path, plat::Access::ReadWrite, plat::Share::None, plat::Disposition::CreateNew,
                 plat::kOpenRandomAccess | plat::kOpenTemporary)) {
    return false;
  }
  file.Close();
  return true;
}

// Removes path when it is still the empty file BeginSaveCurSnapShot made.
void RemoveEmptyFile(const CString& path) {
  const plat::FileStat stat = plat::StatPath(path);
  if (stat.exists && !stat.isDirectory && !stat.isSymlink && stat.size == 0) plat::DeleteFile(path);
}

}  // namespace

const CString& UlvDataSpace::GetTmpFileNameExt() {
  static const CString s_csTmpFileNameExt(".tmp");
  return s_csTmpFileNameExt;
}

int32_t UlvDataSpace::BeginSaveCurSnapShot(const std::map<UlvModelStatus*, CString>& names,
                                           bool optimizeWithModule, bool useTmpFileName, bool noNotify) {
  UlvDataSpace* snapShot = GetCurSnapShot();
  if (snapShot == nullptr) return 10;
  if (names.empty()) return 0;

  // The paths pending saves write, this job's included as they are added.
  std::set<CString> pending;
  for (const auto& entry : m_mapSaveJob) {
    for (const auto& save : entry.second.m_mapSaveFileName) pending.insert(save.second);
  }
  std::map<const UlvModelStatus*, UlvModelStatus*> copyOf;
  for (UlvModelStatus* copy : snapShot->m_setModel) copyOf[copy->m_pSource] = copy;

  SaveJob job;
  job.m_bOptimizeWithModule = optimizeWithModule;
  job.m_bUseTmpFileName = useTmpFileName;
  job.m_bNoNotify = noNotify;
  std::vector<CString> created;
  const auto fail = [&created](int32_t code) {
    for (const CString& path : created) plat::DeleteFile(path);
    return code;
  };
  for (const auto& [model, path] : names) {
    const auto copy = copyOf.find(model);
    if (m_setModel.count(model) == 0 || copy == copyOf.end()) return fail(20);
    if (pending.count(path) != 0) return fail(30);
    if (!path.IsEmpty() && plat::PathExists(path)) return fail(40);
    const CString tmpPath = path + GetTmpFileNameExt();
    if (plat::PathExists(tmpPath)) return fail(50);
    if (path.IsEmpty()) return fail(70);
    CString target = path;
    if (useTmpFileName) {
      if (!CreateEmptyFile(tmpPath)) return fail(60);
      created.push_back(tmpPath);
      target = tmpPath;
    }
    job.m_mapSaveFileName[copy->second] = target;
    pending.insert(path);
    pending.insert(target);
  }
  m_mapSaveJob.emplace(snapShot, std::move(job));
  return 0;
}

UlvDataSpace::SaveJobList::iterator UlvDataSpace::TakeSaveJob() {
  if (m_iSaveJobCursor < 0 || static_cast<size_t>(m_iSaveJobCursor) >= m_mapSaveJob.size()) m_iSaveJobCursor = 0;
  if (m_mapSaveJob.empty()) return m_mapSaveJob.end();
  return std::next(m_mapSaveJob.begin(), m_iSaveJobCursor++);
}

int32_t UlvDataSpace::DoSaveSnapShot(uint32_t budgetMs) {
  const uint32_t now = UlvGetTime();
  const SaveJobList::iterator job = TakeSaveJob();
  if (job == m_mapSaveJob.end()) return -1;
  uint32_t deadline = 0;
  if (budgetMs != 0) {
    deadline = now + budgetMs;
    if (deadline == 0) deadline = 1;
  }
  return ServeSaveJob(job, deadline);
}

int32_t UlvDataSpace::ServeSaveJob(SaveJobList::iterator job, uint32_t deadline) {
  for (const auto& [copy, path] : job->second.m_mapSaveFileName) {
    if (copy->IsSaveDone(path)) continue;
    return copy->Save(path, deadline) != 0 ? 20 : 0;
  }
  // Every model is saved: the optimisers, then the job goes.
  const SaveJob done = std::move(job->second);
  m_mapSaveJob.erase(job);
  std::vector<std::pair<void*, CString>> launches;
  bool keptTmpFile = false;
  for (const auto& [copy, path] : done.m_mapSaveFileName) {
    if (!LaunchOptimizer(done, *copy, path, launches) && done.m_bUseTmpFileName) keptTmpFile = true;
    copy->CleanUpSaveFileName(path);
  }
  if (!launches.empty()) {
    NotifyListeners([&](UlvDataSpaceEventListener* listener) { listener->OnExecTetherwayProc(launches); });
  }
  return keptTmpFile ? 30 : 0;
}

bool UlvDataSpace::LaunchOptimizer(const SaveJob& job, const UlvModelStatus& copy, const CString& path,
                                   std::vector<std::pair<void*, CString>>& launches) {
  const CString optimizer = UlvGetOptimizerPathName();
  if (optimizer.IsEmpty() || !UlvIsFileExist(optimizer)) return false;
  const CString finalName = job.GetFinalFileName(path);
  const UlvCommandLine line = job.MakeOptimizerCommandLine(optimizer, path, copy.GetFileName());
  // Each launch names its own progress file in the environment of its own
  // process, so several started one after the other never see each other's.
  ProcessLaunchRecord* record = nullptr;
  if (LaunchProcessWithProgressFile(line.GetText(), line.GetWords(), finalName + ".pg", &record) != 0) return false;
  if (!job.m_bNoNotify) launches.emplace_back(record, finalName);
  return true;
}

void UlvDataSpace::AbortSaveJob(SaveJobList::iterator job) {
  const SaveJob aborted = std::move(job->second);
  m_mapSaveJob.erase(job);
  for (const auto& [copy, path] : aborted.m_mapSaveFileName) {
    if (copy->IsSaveDone(path)) continue;
    copy->CleanUpSaveFileName(path);
    if (aborted.m_bUseTmpFileName) RemoveEmptyFile(path);
  }
}

int32_t UlvDataSpace::AbortSaveSnapShot() {
  while (!m_mapSaveJob.empty()) AbortSaveJob(m_mapSaveJob.begin());
  return 0;
}

void UlvDataSpace::FlushSaveSnapShot() {
  while (!m_mapSaveJob.empty()) {
    const SaveJobList::iterator job = TakeSaveJob();
    // Without a deadline every call finishes a model's save or fails: a job
    // that cannot be saved is given up rather than retried for ever.
    if (ServeSaveJob(job, 0) == 20) AbortSaveJob(job);
  }
}

}  // namespace ulv

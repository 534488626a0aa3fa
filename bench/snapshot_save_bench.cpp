// Saving a snapshot of a 256 MB model (4096 records of 64 KB) opened
// read-only through the data space, each iteration two saves in alternating
// order, timed apart:
//   sliced    DoSaveSnapShot with a 20 ms budget until the job is gone, as a
//             host's idle loop would call it;
//   one call  DoSaveSnapShot with no budget (one call saves the model, the
//             next finishes the job).
// Counters: longest_call_ms, the longest single sliced call over all
// iterations (the budget is 20 ms); sliced_over_one_call, the ratio of the
// two saves' summed times; calls, sliced calls per save. No optimiser is
// found, so finishing a job only cleans up. Targets are deleted after each
// save, outside the timing.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "document/data_space.h"
#include "document/model_status.h"
#include "foundation/folders.h"
#include "platform/file.h"
#include "platform/process.h"
#include "storage/fast_file_container.h"
#include "storage/file_version_info.h"
#include "storage/mem_file.h"
#include "storage/win_file.h"

namespace {

using namespace ulv;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kRecordData = 64 << 10;
constexpr uint64_t kRecords = (uint64_t{256} << 20) / kRecordData;
constexpr uint32_t kBudgetMs = 20;

// A private folder under /tmp holding the work folder, the model and the
// targets; the model stays open for the process.
class Model {
 public:
  Model() {
    char folder[] = "/tmp/ulv-save-bench-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    m_folder = folder;
    // No optimiser beside a host in this folder.
    plat::SetHostExecutablePathForTest(CString((m_folder + "/host").c_str()));
    UlvSetWork(CString((m_folder + "/work").c_str()));
    UlvFileVersionInfo::SetProductId(1);
    UlvFileVersionInfo::SetReleaseVersion(1);
    UlvFileVersionInfo::SetReleaseVersionCheckFunc(nullptr);
    const CString path((m_folder + "/model.ulv").c_str());
    Write(path);
    UlvDataSpace* space = UlvDataSpace::GetInstance();
    if (space->OpenModel(path, {}, UlvOpenModelOption(), &m_pModel) != 0 || space->SnapShot() != 0) std::abort();
  }
  ~Model() {
    UlvDataSpace::GetInstance()->CloseAllModel();
    plat::DeleteFile(CString((m_folder + "/model.ulv").c_str()));
    UlvRecurseRemoveDirectory(CString(m_folder.c_str()), true);
  }

  CString Target(const char* name) const { return CString((m_folder + "/" + name).c_str()); }
  UlvModelStatus* GetModel() const { return m_pModel; }

 private:
  static void Write(const CString& path) {
    plat::FileHandle file;
    if (!file.Open(path, plat::Access::ReadWrite, plat::Share::None, plat::Disposition::CreateNew)) std::abort();
    UlvSharedPtr<ISnapShotFile> table = UlvWritableMemFile::CreateSnapShotFile();
    UlvFastFileContainer container(UlvWinFile::CreateWritableFile(file.Release(), false, false),
                                   UlvSharedPtr<IWritableFile>(table.Get(), table.GetCount()), nullptr);
    std::vector<uint8_t> data(kRecordData);
    for (uint64_t i = 0; i < kRecords; ++i) {
      std::fill(data.begin(), data.end(), static_cast<uint8_t>(i));
      if (container.AddFile(UlvFastFileContainerBase::RawStoregeData(data.data(), static_cast<uint32_t>(kRecordData))) == 0) std::abort();
    }
  }

  std::string m_folder;
  UlvModelStatus* m_pModel = nullptr;
};

Model& TheModel() {
  static Model s_model;
  return s_model;
}

// One save of the model to target, served with budget; the time of each
// call into calls.
Clock::duration Save(const CString& target, uint32_t budget, std::vector<Clock::duration>* calls) {
  UlvDataSpace* space = UlvDataSpace::GetInstance();
  if (space->BeginSaveCurSnapShot({{TheModel().GetModel(), target}}, false, false, false) != 0) std::abort();
  Clock::duration total{};
  for (;;) {
    const Clock::time_point start = Clock::now();
    const int32_t code = space->DoSaveSnapShot(budget);
    const Clock::duration took = Clock::now() - start;
    if (code == -1) break;
    if (code != 0) std::abort();
    total += took;
    if (calls != nullptr) calls->push_back(took);
  }
  if (plat::StatPath(target).size < kRecords * kRecordData) std::abort();  // the whole model was written
  plat::DeleteFile(target);
  return total;
}

void BM_SaveSlicedAgainstOneCall(benchmark::State& state) {
  const CString target = TheModel().Target("saved.ulv");
  Save(target, 0, nullptr);  // warms the page cache
  Clock::duration sliced{}, once{};
  Clock::duration longest{};
  size_t calls = 0;
  bool slicedFirst = true;
  for (auto _ : state) {
    std::vector<Clock::duration> each;
    if (slicedFirst) {
      sliced += Save(target, kBudgetMs, &each);
      once += Save(target, 0, nullptr);
    } else {
      once += Save(target, 0, nullptr);
      sliced += Save(target, kBudgetMs, &each);
    }
    slicedFirst = !slicedFirst;
    longest = std::max(longest, *std::max_element(each.begin(), each.end()));
    calls = each.size();
  }
  state.counters["longest_call_ms"] = std::chrono::duration<double, std::milli>(longest).count();
  state.counters["sliced_over_one_call"] =
      std::chrono::duration<double>(sliced).count() / std::chrono::duration<double>(once).count();
  state.counters["calls"] = static_cast<double>(calls);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * kRecords * kRecordData));
}
BENCHMARK(BM_SaveSlicedAgainstOneCall)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

// Walking every block of a generated container with a limit of one active
// block: the time per activation (read and decode through the manager)
// against a plain positional read of the same bytes, and the peak resident
// memory of the walk, which must stay near the largest block plus a fixed
// overhead whatever the size of the file.
//
// The container is generated once per run in a private temporary folder:
// ULV_OUTOFCORE_BENCH_MB megabytes (default 1024) of blocks of the test host
// type, each holding one record of 16 KiB to 1 MiB of payload. The walk runs
// with rich-memory mode off: that mode keeps every visited block's image by
// design, so its memory grows with the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/folders.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/outofcore_context.h"
#include "platform/cstring.h"
#include "platform/file.h"
#include "platform/path.h"
#include "storage/file_version_info.h"
#include "tests/outofcore/test_block.h"

namespace {

using ulv::CString;
using ulv::UlvOutOfCoreManager;
using ulv::UlvOutOfCoreManagerKeyOwner;
using ulv::test::TestBlock;

constexpr size_t kMinPayload = 16 * 1024;
constexpr size_t kMaxPayload = 1024 * 1024;

// A /proc/self/status value in kB ("VmHWM", "VmRSS", "RssAnon"); 0 when absent.
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::stol(line.substr(n + 1));
  }
  return 0;
}

// Restarts the peak resident size (VmHWM) at the current size.
void ResetPeakResident() {
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, "5", 1);
  ::close(fd);
}

struct Container {
  std::string folder;
  std::string path;
  std::vector<uint64_t> positions;  // raw position of every block
  std::vector<uint64_t> sizes;      // its image size
  uint64_t largest = 0;
  uint64_t fileBytes = 0;

  ~Container() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

uint64_t TargetBytes() {
  const char* mb = std::getenv("ULV_OUTOFCORE_BENCH_MB");
  const uint64_t value = mb != nullptr ? std::strtoull(mb, nullptr, 10) : 1024;
  return (value == 0 ? 1024 : value) << 20;
}

// Generates the container through the manager: a work container filled with
// blocks, closed, then moved to a name of its own.
Container& GetContainer() {
  static Container* const s_container = [] {
    auto* c = new Container();
    char folder[] = "/tmp/ulv-ooc-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::abort();
    c->folder = folder;
    ulv::UlvSetWork(CString((c->folder + "/work").c_str()));
    UlvOutOfCoreManager::SetOutOfCoreFileBase(ulv::UlvGetWorkUlvPath());
    ulv::UlvFileVersionInfo::SetProductId(0);
    ulv::UlvFileVersionInfo::SetReleaseVersion(1);
    ulv::UlvFileVersionInfo::SetReleaseVersionCheckFunc(nullptr);
    ulv::UlvGetDefaultOutOfCoreContext().richMemoryMode = false;
    {
      UlvOutOfCoreManagerKeyOwner owner =
          UlvOutOfCoreManager::GetEmptyManagerKey(CString(), ulv::eOutOfCoreFileNew, 1, nullptr, 0);
      if (!owner.IsValidKey()) std::abort();
      std::mt19937_64 rng(7);
      std::uniform_int_distribution<size_t> size(kMinPayload, kMaxPayload);
      const uint64_t target = TargetBytes();
      uint64_t total = 0;
      while (total < target) {
        TestBlock block(owner.GetKey(), false);
        const size_t payload = size(rng);
        block.ModifyTest()->AddRecord(std::vector<uint8_t>(payload, static_cast<uint8_t>(payload)));
        if (!block.Inactivate(false)) std::abort();
        c->positions.push_back(block.GetRawPosition());
        c->sizes.push_back(block.GetDataSize());
        if (block.GetDataSize() > c->largest) c->largest = block.GetDataSize();
        total += block.GetDataSize();
      }
    }
    std::vector<ulv::plat::DirEntry> entries;
    ulv::plat::ListDirectory(ulv::UlvGetWorkUlvPath(), entries);
    for (const ulv::plat::DirEntry& entry : entries) {
      if (entry.name.Find("Ulv") == 0) {
        c->path = c->folder + "/model.ulv";
        ulv::plat::RenameNoReplace(ulv::plat::JoinPath(ulv::UlvGetWorkUlvPath(), entry.name), CString(c->path.c_str()));
      }
    }
    ulv::plat::FileStat stat = ulv::plat::StatPath(CString(c->path.c_str()));
    c->fileBytes = stat.size;
    return c;
  }();
  return *s_container;
}

void ReportMemory(benchmark::State& state, const Container& c) {
  state.counters["file_MiB"] = static_cast<double>(c.fileBytes) / (1 << 20);
  state.counters["largest_block_KiB"] = static_cast<double>(c.largest) / 1024;
  state.counters["peak_rss_MiB"] = static_cast<double>(StatusKb("VmHWM")) / 1024;
  state.counters["rss_anon_MiB"] = static_cast<double>(StatusKb("RssAnon")) / 1024;
  state.counters["rss_file_MiB"] = static_cast<double>(StatusKb("RssFile")) / 1024;
}

// Every block activated in turn through the manager (read-only model, limit
// one): each activation unloads the previous block.
void BM_WalkActivate(benchmark::State& state) {
  Container& c = GetContainer();
  UlvOutOfCoreManagerKeyOwner owner =
      UlvOutOfCoreManager::GetEmptyManagerKey(CString(c.path.c_str()), ulv::eOutOfCoreFileReadOnly, 1, nullptr, 0);
  if (!owner.IsValidKey()) {
    state.SkipWithError("the container does not open");
    return;
  }
  ulv::test::RegisterTestModel(owner.GetKey());
  ResetPeakResident();
  uint64_t bytes = 0;
  for (auto _ : state) {
    for (uint64_t position : c.positions) {
      TestBlock* block = dynamic_cast<TestBlock*>(UlvOutOfCoreManager::GetOutOfCoreData(owner.GetKey(), position));
      const ulv::test::TestMemoryBlock* record = block != nullptr ? block->GetTest() : nullptr;
      if (record == nullptr || record->used != 1) {
        state.SkipWithError("a block did not load");
        return;
      }
      benchmark::DoNotOptimize(record->records[0].payload.data());
      bytes += block->GetDataSize();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.positions.size()));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  ReportMemory(state, c);
}

// The same bytes read with pread into one buffer: the floor of the walk.
void BM_PlainRead(benchmark::State& state) {
  Container& c = GetContainer();
  const int fd = ::open(c.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("the container does not open");
    return;
  }
  std::vector<uint8_t> buffer(c.largest);
  ResetPeakResident();
  uint64_t bytes = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < c.positions.size(); ++i) {
      // A record's data starts 16 bytes into the record.
      if (::pread(fd, buffer.data(), c.sizes[i], static_cast<off_t>(c.positions[i] + 16)) !=
          static_cast<ssize_t>(c.sizes[i])) {
        state.SkipWithError("short read");
        ::close(fd);
        return;
      }
      benchmark::DoNotOptimize(buffer.data());
      bytes += c.sizes[i];
    }
  }
  ::close(fd);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.positions.size()));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  ReportMemory(state, c);
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkActivate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

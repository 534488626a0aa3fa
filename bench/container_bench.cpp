// The container's record operations.
//
// AddAndFree: on a container of 50,000 records of mixed sizes (16 to 4096
// bytes) held in memory files, 100,000 rounds of freeing a random record and
// adding one of a random size, so every add searches the free-record tree and
// most reuse a record; each round counts two operations.
//
// Write1GB: 16,384 records of 64 KB appended to a new file in /tmp through the
// container (over a plain and over a mapped file), against plain pwrite of
// the same record bytes (head, data, trailer) at the same positions. The
// files are unlinked as soon as they are open.
//
// AppendToReadOnly: a 1 MB model opened read-only the way the storage opens
// models (a mapped snapshot file, with the copy-on-write cache), 500 records
// of 2000 bytes appended through the container, against the same over a
// plain read-only handle file; each append is one item.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/folders.h"
#include "platform/file.h"
#include "storage/fast_file_container.h"
#include "storage/file_version_info.h"
#include "storage/mem_file.h"
#include "storage/win_file.h"

namespace {

using namespace ulv;
using Raw = UlvFastFileContainerBase::RawStoregeData;

constexpr uint64_t kRecordData = 64 << 10;
constexpr uint64_t kRecords = (uint64_t{1} << 30) / kRecordData;

UlvSharedPtr<IWritableFile> MemoryFile() {
  UlvSharedPtr<ISnapShotFile> file = UlvWritableMemFile::CreateSnapShotFile();
  return UlvSharedPtr<IWritableFile>(file.Get(), file.GetCount());
}

// A private folder under /tmp for the files (and the work folder, which the
// container's log would use), removed at exit.
class Folder {
 public:
  Folder() {
    char folder[] = "/tmp/ulv-bench-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    m_folder = folder;
    m_work = m_folder + "/work";
    UlvSetWork(CString(m_work.c_str()));
    UlvFileVersionInfo::SetProductId(1);
    UlvFileVersionInfo::SetReleaseVersion(1);
    UlvFileVersionInfo::SetReleaseVersionCheckFunc(nullptr);
  }
  ~Folder() {
    if (!m_model.empty()) unlink(m_model.c_str());
    rmdir(m_work.c_str());
    rmdir(m_folder.c_str());
  }
  // A new file, already unlinked; the descriptor is the caller's.
  int NewFile() {
    plat::FileHandle file;
    const CString path((m_folder + "/f" + std::to_string(m_iNext++)).c_str());
    if (!file.Open(path, plat::Access::ReadWrite, plat::Share::None, plat::Disposition::CreateNew,
                   plat::kOpenDeleteOnClose)) {
      std::abort();
    }
    return file.Release();
  }
  // A read-only descriptor of a closed 1 MB container of 100 records, made
  // on the first call.
  int OpenModel() {
    if (m_model.empty()) {
      m_model = m_folder + "/model.ulv";
      plat::FileHandle file;
      if (!file.Open(CString(m_model.c_str()), plat::Access::ReadWrite, plat::Share::None,
                     plat::Disposition::CreateNew)) {
        std::abort();
      }
      UlvSharedPtr<IWritableFile> base = UlvWinFile::CreateWritableFile(file.Release(), false, false);
      UlvSharedPtr<ISnapShotFile> table = UlvWritableMemFile::CreateSnapShotFile();
      UlvFastFileContainer c(base, UlvSharedPtr<IWritableFile>(table.Get(), table.GetCount()), nullptr);
      const std::vector<uint8_t> data(10000, 0x3C);
      for (int i = 0; i < 100; ++i) c.AddFile(Raw(data.data(), static_cast<uint32_t>(data.size())));
    }
    plat::FileHandle file;
    if (!file.Open(CString(m_model.c_str()), plat::Access::Read, plat::Share::Read, plat::Disposition::OpenExisting,
                   plat::kOpenRandomAccess)) {
      std::abort();
    }
    return file.Release();
  }

 private:
  std::string m_folder, m_work, m_model;
  int m_iNext = 0;
};

Folder& TheFolder() {
  static Folder s_folder;
  return s_folder;
}

void AddAndFree(benchmark::State& state) {
  TheFolder();
  std::mt19937_64 random(5);
  std::uniform_int_distribution<uint32_t> size(16, 4096);
  const std::vector<uint8_t> data(4096, 0x5A);
  for (auto _ : state) {
    state.PauseTiming();
    auto* c = new UlvFastFileContainer(MemoryFile(), MemoryFile(), nullptr);
    std::vector<uint64_t> live;
    for (int i = 0; i < 50000; ++i) live.push_back(c->AddFile(Raw(data.data(), size(random))));
    state.ResumeTiming();
    for (int i = 0; i < 100000; ++i) {
      const size_t pick = random() % live.size();
      c->RemoveFile(live[pick]);
      live[pick] = c->AddFile(Raw(data.data(), size(random)));
    }
    benchmark::DoNotOptimize(live.data());
    state.PauseTiming();
    delete c;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 200000);
}
BENCHMARK(AddAndFree)->Unit(benchmark::kMillisecond)->Iterations(5);

template <bool kMapped>
void Write1GBThroughContainer(benchmark::State& state) {
  const std::vector<uint8_t> data(kRecordData, 0xA5);
  for (auto _ : state) {
    const int fd = TheFolder().NewFile();
    UlvSharedPtr<IWritableFile> base = kMapped ? UlvWinMappedFile::CreateWritableFile(fd, false, false)
                                               : UlvWinFile::CreateWritableFile(fd, false, false);
    {
      UlvFastFileContainer c(base, MemoryFile(), nullptr);
      for (uint64_t i = 0; i < kRecords; ++i) c.AddFile(Raw(data.data(), static_cast<uint32_t>(kRecordData)));
    }
    state.PauseTiming();
    base = UlvSharedPtr<IWritableFile>();  // closes (and so deletes) the file
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRecords * kRecordData));
}
BENCHMARK(Write1GBThroughContainer<false>)->Name("Write1GB/container/plain")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Write1GBThroughContainer<true>)->Name("Write1GB/container/mapped")->Unit(benchmark::kMillisecond)->Iterations(3);

void Write1GBWithPwrite(benchmark::State& state) {
  const uint64_t recordSize = kRecordData + 24;
  std::vector<uint8_t> record(recordSize, 0xA5);
  for (auto _ : state) {
    const int fd = TheFolder().NewFile();
    for (uint64_t i = 0, at = 264; i < kRecords; ++i, at += recordSize) {
      const uint64_t head[2] = {recordSize, kRecordData};
      std::memcpy(record.data(), head, sizeof(head));
      std::memcpy(record.data() + recordSize - 8, &at, sizeof(at));
      if (pwrite(fd, record.data(), recordSize, static_cast<off_t>(at)) != static_cast<ssize_t>(recordSize)) {
        std::abort();
      }
    }
    state.PauseTiming();
    close(fd);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRecords * kRecordData));
}
BENCHMARK(Write1GBWithPwrite)->Name("Write1GB/pwrite")->Unit(benchmark::kMillisecond)->Iterations(3);

template <bool kMapped>
void AppendToReadOnly(benchmark::State& state) {
  constexpr int kAppends = 500;
  const std::vector<uint8_t> data(2000, 0x7E);
  for (auto _ : state) {
    state.PauseTiming();
    const int fd = TheFolder().OpenModel();
    UlvSharedPtr<ISnapShotFile> base =
        kMapped ? UlvWinMappedFile::CreateSnapShotFile(fd) : UlvWinFile::CreateSnapShotFile(fd);
    auto* c = new UlvFastFileContainerForSnapShot(base, nullptr);
    if (c->IsFailedToInitialize() != 0) std::abort();
    state.ResumeTiming();
    for (int i = 0; i < kAppends; ++i) c->AddFile(Raw(data.data(), static_cast<uint32_t>(data.size())));
    state.PauseTiming();
    delete c;
    base = UlvSharedPtr<ISnapShotFile>();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(AppendToReadOnly<true>)->Name("AppendToReadOnly/mapped")->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(AppendToReadOnly<false>)->Name("AppendToReadOnly/handle")->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

// Reads of 64 KB from a 256 MB read-only model file through the copy-on-write
// cache (every block already copied: the warm case), against plain pread of
// the same ranges from the same file. Sequential and random positions.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/folders.h"
#include "platform/file.h"
#include "storage/win_file.h"

namespace {

using namespace ulv;

constexpr uint64_t kFileSize = uint64_t{256} << 20;
constexpr uint64_t kReadSize = 64 << 10;
constexpr size_t kPositions = 4096;

// The model file in a private folder under /tmp, unlinked as soon as it is
// open; the folder (the work folder, holding nothing but unlinked cache
// files) goes at exit.
class Model {
 public:
  Model() {
    char folder[] = "/tmp/ulv-bench-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    m_folder = folder;
    m_work = m_folder + "/work";
    if (!UlvSetWork(CString(m_work.c_str()))) std::abort();
    const CString path((m_folder + "/model").c_str());
    {
      plat::FileHandle out;
      if (!out.Open(path, plat::Access::ReadWrite, plat::Share::None, plat::Disposition::CreateNew)) std::abort();
      std::vector<uint8_t> chunk(1 << 20);
      std::mt19937_64 random(7);
      for (uint64_t at = 0; at < kFileSize; at += chunk.size()) {
        for (uint8_t& b : chunk) b = static_cast<uint8_t>(random());
        if (!out.WriteExactAt(at, chunk.data(), chunk.size())) std::abort();
      }
    }
    if (!m_plain.Open(path, plat::Access::Read, plat::Share::Read, plat::Disposition::OpenExisting)) std::abort();
    plat::FileHandle cached;
    if (!cached.Open(path, plat::Access::Read, plat::Share::Read, plat::Disposition::OpenExisting,
                     plat::kOpenRandomAccess)) {
      std::abort();
    }
    unlink(path.GetString());
    m_cached = UlvWinMappedFile::CreateSnapShotFile(cached.Release());
    m_cached->PrepareFileMapping(0);

    std::mt19937_64 random(11);
    std::uniform_int_distribution<uint64_t> any(0, kFileSize - kReadSize);
    for (size_t i = 0; i < kPositions; ++i) {
      m_sequential.push_back(i * kReadSize % (kFileSize - kReadSize + 1));
      m_random.push_back(any(random));
    }
    // Warm both paths: every block copied into the cache, the file read once.
    std::vector<uint8_t> buffer(kReadSize);
    for (uint64_t at = 0; at < kFileSize; at += kReadSize) {
      m_cached->Read(at, buffer.data(), kReadSize);
      m_plain.ReadAt(at, buffer.data(), kReadSize);
    }
  }
  ~Model() {
    m_cached = UlvSharedPtr<ISnapShotFile>();
    rmdir(m_work.c_str());
    rmdir(m_folder.c_str());
  }

  std::string m_folder, m_work;
  plat::FileHandle m_plain;
  UlvSharedPtr<ISnapShotFile> m_cached;
  std::vector<uint64_t> m_sequential, m_random;
};

Model& TheModel() {
  static Model model;
  return model;
}

template <bool kCached>
void Reads(benchmark::State& state, const std::vector<uint64_t>& positions) {
  Model& model = TheModel();
  std::vector<uint8_t> buffer(kReadSize);
  size_t i = 0;
  for (auto _ : state) {
    const uint64_t at = positions[i++ % positions.size()];
    uint64_t got = kCached ? model.m_cached->Read(at, buffer.data(), kReadSize)
                           : static_cast<uint64_t>(model.m_plain.ReadAt(at, buffer.data(), kReadSize));
    if (got != kReadSize) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kReadSize));
}

void BM_SequentialCache(benchmark::State& state) { Reads<true>(state, TheModel().m_sequential); }
void BM_SequentialPread(benchmark::State& state) { Reads<false>(state, TheModel().m_sequential); }
void BM_RandomCache(benchmark::State& state) { Reads<true>(state, TheModel().m_random); }
void BM_RandomPread(benchmark::State& state) { Reads<false>(state, TheModel().m_random); }

BENCHMARK(BM_SequentialCache);
BENCHMARK(BM_SequentialPread);
BENCHMARK(BM_RandomCache);
BENCHMARK(BM_RandomPread);

}  // namespace

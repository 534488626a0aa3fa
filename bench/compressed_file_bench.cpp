// Reading a 256 MB compressed container through UlvCompressedFile, block by
// block, against zlib's own uncompress of the same blocks in a loop: the
// difference is the view's overhead over the codec (header checks, the copy
// of each compressed block out of its source, the bounds tests). The view's
// cache is disabled so that every read decodes; reads of one block and of
// sixteen blocks at a time are both measured.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "storage/compressed_file.h"
#include "storage/mem_file.h"
#include "tests/support/wrapped_container.h"

namespace {

constexpr uint64_t kContainerBytes = uint64_t{256} << 20;
constexpr uint64_t kBlock = ulv::UlvCompressedFile::s_iBlockOriginalLength;

const ulv::test::CompressedImage& Image() {
  static const ulv::test::CompressedImage s_image =
      ulv::test::BuildCompressed(ulv::test::MakeContainerBytes(kContainerBytes), Z_BEST_SPEED);
  return s_image;
}

void SetCounters(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kContainerBytes));
  state.counters["ratio"] = static_cast<double>(Image().bytes.size()) / static_cast<double>(kContainerBytes);
}

void BM_ZlibUncompressLoop(benchmark::State& state) {
  const ulv::test::CompressedImage& image = Image();
  std::vector<uint8_t> out(kBlock);
  for (auto _ : state) {
    for (size_t i = 0; i < image.blockOffsets.size(); ++i) {
      uLongf produced = out.size();
      if (uncompress(out.data(), &produced, image.bytes.data() + image.blockOffsets[i], image.blockSizes[i]) !=
          Z_OK) {
        state.SkipWithError("uncompress failed");
        return;
      }
      benchmark::DoNotOptimize(out.data());
    }
    benchmark::ClobberMemory();
  }
  SetCounters(state);
}

void BM_CompressedFileRead(benchmark::State& state) {
  const uint64_t chunk = kBlock * static_cast<uint64_t>(state.range(0));
  std::vector<uint8_t> image = Image().bytes;
  ulv::UlvSharedPtr<ulv::IReadableFile> view =
      ulv::UlvCompressedFile::CreateReadableFile(ulv::UlvMemFile::CreateReadableFile(image.data(), image.size()));
  if (!view) {
    state.SkipWithError("the view refused the image");
    return;
  }
  view->DisableCache();
  std::vector<uint8_t> out(chunk);
  for (auto _ : state) {
    for (uint64_t position = 0; position < kContainerBytes; position += chunk) {
      if (view->Read(position, out.data(), chunk) != chunk) {
        state.SkipWithError("read failed");
        return;
      }
      benchmark::DoNotOptimize(out.data());
    }
    benchmark::ClobberMemory();
  }
  SetCounters(state);
}

}  // namespace

BENCHMARK(BM_ZlibUncompressLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CompressedFileRead)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->MinTime(2.0);

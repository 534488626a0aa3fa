// The compressed and attached views over a memory image, unwrapped as the
// storage unwraps a host's image (attached first, then compressed inside):
// reads of ranges across blocks and across the end, a prefetch step, the
// progress cells, a snapshot read back and an undo, and the container
// opened over what the views present with every record of its chain read.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "storage/compressed_file.h"
#include "storage/fast_file_container.h"
#include "storage/mem_file.h"
#include "tests/fuzz/fuzz_common.h"

using namespace ulv;

namespace {

template <class To, class From>
UlvSharedPtr<To> ShareAs(const UlvSharedPtr<From>& from) {
  return UlvSharedPtr<To>(from.Get(), from.GetCount());
}

// What the view presents, read in pieces of the generator's sizes, at most
// limit bytes; the reads past the end return nothing.
std::vector<uint8_t> ReadView(ISnapShotFile& view, fuzz::Rng& rng, uint64_t limit) {
  const uint64_t length = view.GetLength();
  std::vector<uint8_t> bytes(std::min(length, limit));
  for (uint64_t at = 0; at < bytes.size();) {
    const uint64_t piece = std::min<uint64_t>(bytes.size() - at, 1 + rng.Below(3 * 65536));
    if (view.Read(at, bytes.data() + at, piece) != piece) {
      bytes.resize(at);  // a block that fails its checks fails the read whole
      break;
    }
    at += piece;
  }
  uint8_t byte = 0;
  ULV_FUZZ_CHECK(view.Read(length, &byte, 1) == 0);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  std::vector<uint8_t> image(data, data + size);
  fuzz::Rng rng(fuzz::TailSeed(data, size));
  {
    UlvSharedPtr<ISnapShotFile> file = UlvMemFile::CreateSnapShotFile(image.data(), image.size());
    bool wrapped = false;
    if (UlvSharedPtr<ISnapShotFile> attached = UlvAttachedFile::CreateSnapShotFile(ShareAs<IReadableFile>(file))) {
      file = attached;
      wrapped = true;
    }
    if (UlvSharedPtr<ISnapShotFile> compressed = UlvCompressedFile::CreateSnapShotFile(ShareAs<IReadableFile>(file))) {
      file = compressed;
      wrapped = true;
    }
    if (wrapped) {
      // The views claim what their headers say; what is read is bounded
      // here, and what the container reads is bounded by the container.
      constexpr uint64_t kReadLimit = uint64_t{4} << 20;
      const std::vector<uint8_t> presented = ReadView(*file, rng, kReadLimit);
      file->PrepareCache(0);
      double cells[100];
      file->GetCacheProgress(cells);
      for (double cell : cells) ULV_FUZZ_CHECK(cell >= 0.0 && cell <= 1.0);
      UlvSharedPtr<ISnapShotFile> snapShot = file->ExecSnapShot();
      if (snapShot) {
        const uint64_t at = rng.Below(presented.size() + 1);
        const uint64_t length = std::min<uint64_t>(presented.size() - at, rng.Below(100000));
        std::vector<uint8_t> before(length);
        if (length > 0 && snapShot->Read(at, before.data(), length) == length) {
          ULV_FUZZ_CHECK(std::equal(before.begin(), before.end(), presented.begin() + at));
        }
        file->Write(at, "fuzz", 4);
        ULV_FUZZ_CHECK(file->ExecUndo(snapShot) == 0);
      }
      {
        UlvFastFileContainerForSnapShot c(file, nullptr);
        if (c.IsFailedToInitialize() == 0) {
          std::vector<uint8_t> bytes;
          for (const fuzz::ChainRecord& record : fuzz::WalkChain(presented)) {
            const UlvFastFileContainerBase::StoregeUnit unit = c.GetStoregeUnit(record.position);
            if (unit.IsEmpty()) continue;
            bytes.resize(unit.GetDataSize());
            unit.GetFile()->Read(unit.GetDataPosition(), bytes.data(), bytes.size());
          }
          c.AddFile(UlvFastFileContainerBase::RawStoregeData("fuzz", 4));
        }
      }
    }
  }
  fuzz::EndInput();
  return 0;
}

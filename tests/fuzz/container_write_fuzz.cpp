// A plain container opened writable over a memory file: records added,
// freed and moved by operations drawn from the input's last bytes (its own
// records, records of the chain, and positions inside records), then
// closed. What it stores reads back; a position inside a record is never
// freed or moved; and once closed, every used record of the chain that it
// was not told to free or move, and the header outside the fields it
// rewrites, hold the bytes they had.
#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "storage/fast_file_container.h"
#include "storage/mem_file.h"
#include "tests/fuzz/fuzz_common.h"

using namespace ulv;

namespace {

using Raw = UlvFastFileContainerBase::RawStoregeData;

std::vector<uint8_t> Pattern(uint32_t size, uint64_t seed) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7);
  return bytes;
}

std::vector<uint8_t> ReadData(UlvFastFileContainerBase& c, uint64_t position) {
  const UlvFastFileContainerBase::StoregeUnit unit = c.GetStoregeUnit(position);
  std::vector<uint8_t> bytes(unit.GetDataSize());
  if (!unit.IsEmpty() && unit.GetFile()->Read(unit.GetDataPosition(), bytes.data(), bytes.size()) != bytes.size()) {
    bytes.clear();
  }
  return bytes;
}

struct Added {
  uint64_t position;
  std::vector<uint8_t> data;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  const std::vector<uint8_t> image(data, data + size);
  // The used records of the chain: the free ones may be reused by the
  // session, the used ones keep their place and bytes until freed or moved.
  std::vector<fuzz::ChainRecord> chain = fuzz::WalkChain(image);
  chain.erase(std::remove_if(chain.begin(), chain.end(), [](const fuzz::ChainRecord& r) { return !r.IsUsed(); }),
              chain.end());
  UlvSharedPtr<ISnapShotFile> file = UlvWritableMemFile::CreateSnapShotFile();
  if (!image.empty()) file->Write(0, image.data(), image.size());
  // Chain records this session may change: those it freed or moved.
  std::set<uint64_t> released;
  bool opened = false;
  {
    UlvFastFileContainer c(UlvSharedPtr<IWritableFile>(file.Get(), file.GetCount()), nullptr);
    opened = c.IsFailedToInitialize() == 0;
    if (opened) {
      fuzz::Rng rng(fuzz::TailSeed(data, size));
      std::vector<Added> added;
      const int operations = 4 + static_cast<int>(rng.Below(12));
      for (int op = 0; op < operations; ++op) {
        switch (rng.Below(7)) {
          case 0: case 1: {
            const uint32_t length = static_cast<uint32_t>(rng.Below(3000));
            const uint32_t zeroTail = static_cast<uint32_t>(rng.Below(2) * length / 4);
            std::vector<uint8_t> bytes = Pattern(length, static_cast<uint64_t>(op));
            const uint64_t position = c.AddFile(Raw(bytes.data(), length, zeroTail));
            if (position != 0) {
              std::fill(bytes.end() - zeroTail, bytes.end(), uint8_t{0});
              added.push_back({position, bytes});
            }
            break;
          }
          case 2:
            if (!added.empty()) {
              const size_t pick = rng.Below(added.size());
              ULV_FUZZ_CHECK(c.RemoveFile(added[pick].position));
              added.erase(added.begin() + static_cast<std::ptrdiff_t>(pick));
            }
            break;
          case 3:
            if (!added.empty()) {
              Added& record = added[rng.Below(added.size())];
              uint64_t start = rng.Below(2) == 0 ? 0 : record.position;
              record.position = c.MoveToSmallestPosition(record.position, start);
            }
            break;
          case 4:
            if (!chain.empty()) {
              const fuzz::ChainRecord& record = chain[rng.Below(chain.size())];
              if (released.count(record.position) != 0) break;
              const std::vector<uint8_t> before = ReadData(c, record.position);
              if (rng.Below(2) == 0) {
                if (c.RemoveFile(record.position)) released.insert(record.position);
              } else {
                // A move may rewrite the record even where it stays (its slack
                // split off): its data is what must survive.
                uint64_t start = 0;
                const uint64_t moved = c.MoveToSmallestPosition(record.position, start);
                released.insert(record.position);
                ULV_FUZZ_CHECK(ReadData(c, moved) == before);
                added.push_back({moved, before});
              }
            }
            break;
          default:
            // A position inside a used record of the chain: never a record.
            if (!chain.empty()) {
              const fuzz::ChainRecord& record = chain[rng.Below(chain.size())];
              if (released.count(record.position) != 0) break;
              const uint64_t inside = record.position + 1 + rng.Below(record.recordSize - 1);
              ULV_FUZZ_CHECK(c.GetStoregeUnit(inside).IsEmpty());
              ULV_FUZZ_CHECK(!c.RemoveFile(inside));
              uint64_t start = 0;
              ULV_FUZZ_CHECK(c.MoveToSmallestPosition(inside, start) == inside);
            }
            break;
        }
        for (const Added& record : added) ULV_FUZZ_CHECK(ReadData(c, record.position) == record.data);
      }
    }
  }
  if (opened) {
    std::vector<uint8_t> after(file->GetLength());
    file->Read(0, after.data(), after.size());
    ULV_FUZZ_CHECK(after.size() >= std::min<size_t>(image.size(), 264));
    ULV_FUZZ_CHECK(std::equal(image.begin(), image.begin() + 8 + 72, after.begin()));
    ULV_FUZZ_CHECK(std::equal(image.begin() + 8 + 144, image.begin() + 264, after.begin() + 8 + 144));
    for (const fuzz::ChainRecord& record : chain) {
      if (released.count(record.position) != 0) continue;
      const uint64_t at = record.position;
      ULV_FUZZ_CHECK(after.size() >= at + record.recordSize);
      ULV_FUZZ_CHECK(std::equal(image.begin() + at, image.begin() + at + record.recordSize, after.begin() + at));
    }
  }
  fuzz::EndInput();
  return 0;
}

// A plain container opened read-only (over a memory image, with the
// copy-on-write cache, as the storage opens a host's image): every record of
// its chain read through its storage unit, positions inside records looked
// up, and the record dump written.
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "storage/fast_file_container.h"
#include "storage/mem_file.h"
#include "tests/fuzz/fuzz_common.h"

using namespace ulv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& scratch = fuzz::SetUp();
  std::vector<uint8_t> image(data, data + size);
  {
    UlvFastFileContainerForSnapShot c(UlvMemFile::CreateSnapShotFile(image.data(), image.size()), nullptr);
    if (c.IsFailedToInitialize() == 0) {
      std::vector<uint8_t> bytes;
      for (const fuzz::ChainRecord& record : fuzz::WalkChain(image)) {
        // Every used record of the chain is served, and only those.
        const UlvFastFileContainerBase::StoregeUnit unit = c.GetStoregeUnit(record.position);
        ULV_FUZZ_CHECK(unit.IsEmpty() == (!record.IsUsed() || record.dataSize > UINT32_MAX));
        if (!unit.IsEmpty()) {
          ULV_FUZZ_CHECK(unit.GetDataPosition() == record.position + 16);
          ULV_FUZZ_CHECK(unit.GetDataSize() == record.dataSize);
          bytes.resize(unit.GetDataSize());
          ULV_FUZZ_CHECK(unit.GetFile()->Read(unit.GetDataPosition(), bytes.data(), bytes.size()) == bytes.size());
          ULV_FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), image.begin() + record.position + 16));
        }
        // Positions inside the record: whatever their bytes hold, they are
        // checked before use (a read-only container knows no more than the
        // bytes around a position).
        for (const uint64_t inside : {uint64_t{8}, uint64_t{16}, record.recordSize / 2}) {
          const UlvFastFileContainerBase::StoregeUnitForDebug stray =
              c.GetStoregeUnitForDebug(record.position + inside);
          if (!stray.IsEmpty()) {
            bytes.resize(stray.GetDataSize());
            stray.GetFile()->Read(stray.GetDataPosition(), bytes.data(), bytes.size());
          }
        }
      }
      std::map<uint64_t, bool> used;
      c.DumpBlockInfo(CString((scratch + "/read-dump.txt").c_str()), used);
    }
  }
  fuzz::EndInput();
  return 0;
}

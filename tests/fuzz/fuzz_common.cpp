/*
 * Prepares the process once for fuzzing and gives the targets their shared helpers. The first
 * SetUp call does the work inside a static initializer, and later calls return the same scratch
 * path. WalkChain reads a container image independently of the library, so targets can compare the
 * two.
 */
#include "tests/fuzz/fuzz_common.h"

#include <stdlib.h>
#include <unistd.h>

#include "foundation/folders.h"
#include "foundation/log.h"
#include "outofcore/out_of_core_manager.h"
#include "storage/file_version_info.h"

namespace ulv::fuzz {

const std::string& SetUp() {
  static const std::string s_scratch = [] {
    // mkdtemp writes the final name into this array, so it cannot be a string literal pointer.
    char folder[] = "/tmp/ulv-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) Fault("no scratch folder");
    const std::string root = folder;
    if (!UlvSetWork(CString((root + "/work").c_str()))) Fault("no work folder");
    // Must follow UlvSetWork, since the base path is taken from the work folder.
    UlvOutOfCoreManager::SetOutOfCoreFileBase(UlvGetWorkUlvPath());
    // As the sample host and the seed tool: product 0, release 1.
    UlvFileVersionInfo::SetProductId(0);
    UlvFileVersionInfo::SetReleaseVersion(1);
    UlvFileVersionInfo::SetReleaseVersionCheckFunc(nullptr);
    return root;
  }();
  return s_scratch;
}

void EndInput() {
  static uint64_t s_iInputs = 0;
  if (++s_iInputs % 1000 == 0) UlvClearLog();
}

void Fault(const char* what) {
  std::fprintf(stderr, "fuzz fault: %s\n", what);
  std::abort();
}

uint64_t TailSeed(const uint8_t* data, size_t size) {
  uint64_t seed = 0;
  if (size >= 8) std::memcpy(&seed, data + size - 8, 8);
  return seed;
}

std::vector<ChainRecord> WalkChain(const std::vector<uint8_t>& image) {
  std::vector<ChainRecord> chain;
  if (image.size() < 264) return chain;
  const uint64_t end = std::min<uint64_t>(LoadU64(image, 8 + 72), image.size());
  for (uint64_t at = 264; at < end && end - at >= 24;) {
    const uint64_t recordSize = LoadU64(image, at), dataSize = LoadU64(image, at + 8);
    // Comparing with end - at avoids the overflow that at + recordSize could have with a huge
    // size.
    if (recordSize < 24 || recordSize > end - at || LoadU64(image, at + recordSize - 8) != at) break;
    // Equal sizes mark a free record. A used one of 40 bytes can hold at most 16 bytes of data.
    if (recordSize != dataSize && dataSize > recordSize - 24) break;
    chain.push_back({at, recordSize, dataSize});
    at += recordSize;
  }
  return chain;
}

}  // namespace ulv::fuzz

// A whole model read the way the sample host's dump reads one: opened
// read-only from a memory image (plain, attached or compressed), its record
// dump, then every block reached from the model block through the model
// dump of the test support, which grows with the block kinds; so this
// target covers each kind the dump reads without changing.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_common.h"
#include "tests/support/sample_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& scratch = ulv::fuzz::SetUp();
  std::vector<uint8_t> image(data, data + size);
  std::string out;
  std::string error;
  ulv::test::DumpModelImage(ulv::CString("fuzz-model.ulv"), image.data(), image.size(),
                            ulv::CString((scratch + "/model-dump.txt").c_str()), &out, &error);
  ulv::fuzz::EndInput();
  return 0;
}

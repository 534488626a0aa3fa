// What every fuzz target shares: the process's set-up (a private work
// folder, the version information the seed corpora were written with), a
// seeded generator for targets that draw their operations from the input,
// the record chain of a container image as the container itself checks it,
// and the one way a target reports a fault it found (an abort, which
// libFuzzer records with the input).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace ulv::fuzz {

// Sets the process up on the first call; later calls do nothing. Returns the
// scratch folder (inside the work folder's parent) for the files a target
// writes.
const std::string& SetUp();
// Every so many inputs the library's log is emptied, so a long run does not
// fill the disk with the failures it provokes.
void EndInput();

// Reports a fault and aborts.
[[noreturn]] void Fault(const char* what);
#define ULV_FUZZ_CHECK(condition) \
  do {                            \
    if (!(condition)) ::ulv::fuzz::Fault(#condition); \
  } while (false)

// The operations' generator.
class Rng {
 public:
  explicit Rng(uint64_t seed) : m_engine(seed) {}
  uint64_t Below(uint64_t n) { return n == 0 ? 0 : m_engine() % n; }

 private:
  std::mt19937_64 m_engine;
};

// A seed from the last 8 bytes of the input (0 for a shorter one), so that
// a mutation there changes the operations and little else.
uint64_t TailSeed(const uint8_t* data, size_t size);

inline uint64_t LoadU64(const std::vector<uint8_t>& bytes, uint64_t at) {
  uint64_t value = 0;
  if (at <= bytes.size() && bytes.size() - at >= 8) std::memcpy(&value, bytes.data() + at, 8);
  return value;
}

// A record of the chain from 264.
struct ChainRecord {
  uint64_t position;
  uint64_t recordSize;
  uint64_t dataSize;
  bool IsUsed() const { return recordSize != dataSize; }
};

// The chain of the container image: from 264 while below the header's end
// (at most the image's length), each record inside the record area, at
// least 24 bytes, its data inside it when used, its trailer naming it; up to
// the first record that fails.
std::vector<ChainRecord> WalkChain(const std::vector<uint8_t>& image);

}  // namespace ulv::fuzz

// Builders of the two wrapped container forms, for tests and benchmarks: a
// compressed container file (zlib blocks of 65536 bytes behind a block table)
// and a holding file with a container attached at an aligned offset. Each
// returns the image together with where its parts lie, so that damage
// fixtures can patch them at computed offsets.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "foundation/byte_io.h"

namespace ulv::test {

inline void StoreLe64(uint8_t* at, uint64_t value) { UlvByteWriter(at, 8).Write(value); }
inline void StoreLe32(uint8_t* at, uint32_t value) { UlvByteWriter(at, 4).Write(value); }

struct CompressedImage {
  std::vector<uint8_t> bytes;
  // Per block: where its compressed bytes lie in the image and how many.
  std::vector<uint64_t> blockOffsets;
  std::vector<uint32_t> blockSizes;

  static constexpr uint64_t kBlock = 65536;
  static uint64_t EntryAt(uint64_t block) { return 24 + 16 * block; }
};

// Compresses container into the compressed file format: the header, the
// block table right after it, then the blocks in order.
inline CompressedImage BuildCompressed(const std::vector<uint8_t>& container, int level = Z_DEFAULT_COMPRESSION) {
  CompressedImage image;
  const uint64_t count = (container.size() + CompressedImage::kBlock - 1) / CompressedImage::kBlock;
  image.bytes.assign(24 + 16 * count, 0);
  const char marker[8] = {'\x01', 'z', '\x02', 'u', '\x03', 'l', '\x04', 'v'};
  std::memcpy(image.bytes.data(), marker, 8);
  StoreLe64(image.bytes.data() + 8, count);
  StoreLe64(image.bytes.data() + 16, container.size());
  std::vector<uint8_t> block(compressBound(CompressedImage::kBlock));
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t start = i * CompressedImage::kBlock;
    const uint64_t length = std::min<uint64_t>(CompressedImage::kBlock, container.size() - start);
    uLongf size = block.size();
    if (compress2(block.data(), &size, container.data() + start, length, level) != Z_OK) {
      throw std::runtime_error("compress2 failed");
    }
    const uint64_t offset = image.bytes.size();
    image.bytes.resize(offset + size);
    std::memcpy(image.bytes.data() + offset, block.data(), size);
    StoreLe64(image.bytes.data() + CompressedImage::EntryAt(i), offset);
    StoreLe32(image.bytes.data() + CompressedImage::EntryAt(i) + 8, static_cast<uint32_t>(size));
    image.blockOffsets.push_back(offset);
    image.blockSizes.push_back(static_cast<uint32_t>(size));
  }
  return image;
}

// A compressed container of blockOf.size() blocks of 65536 bytes whose
// block-table entry i names the compressed bytes of blocks[blockOf[i]]
// (each of the blocks 65536 bytes, compressed once): entries that share a
// block share its bytes, so a small file claims a large container.
inline std::vector<uint8_t> BuildCompressedFromBlocks(const std::vector<std::vector<uint8_t>>& blocks,
                                                      const std::vector<size_t>& blockOf) {
  const uint64_t count = blockOf.size();
  std::vector<uint8_t> image(24 + 16 * count, 0);
  const char marker[8] = {'\x01', 'z', '\x02', 'u', '\x03', 'l', '\x04', 'v'};
  std::memcpy(image.data(), marker, 8);
  StoreLe64(image.data() + 8, count);
  StoreLe64(image.data() + 16, count * CompressedImage::kBlock);
  std::vector<uint64_t> offsets;
  std::vector<uint32_t> sizes;
  std::vector<uint8_t> packed(compressBound(CompressedImage::kBlock));
  for (const std::vector<uint8_t>& block : blocks) {
    if (block.size() != CompressedImage::kBlock) throw std::runtime_error("a block of another size");
    uLongf size = packed.size();
    if (compress2(packed.data(), &size, block.data(), block.size(), 9) != Z_OK) throw std::runtime_error("compress2");
    offsets.push_back(image.size());
    sizes.push_back(static_cast<uint32_t>(size));
    image.insert(image.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
  }
  for (uint64_t i = 0; i < count; ++i) {
    StoreLe64(image.data() + CompressedImage::EntryAt(i), offsets.at(blockOf[i]));
    StoreLe32(image.data() + CompressedImage::EntryAt(i) + 8, sizes.at(blockOf[i]));
  }
  return image;
}

// A holding file: prefixLength bytes of its own (filled with 0xEE), then the
// container and the 16-byte trailer that names offset prefixLength. The
// container's bytes are followed by the trailer inside what the attached view
// presents, since the container runs to the holding file's end.
inline std::vector<uint8_t> BuildAttached(const std::vector<uint8_t>& container, uint64_t prefixLength,
                                          uint8_t version = 0x14) {
  std::vector<uint8_t> holding(prefixLength + container.size() + 16, 0xEE);
  if (!container.empty()) std::memcpy(holding.data() + prefixLength, container.data(), container.size());
  uint8_t* trailer = holding.data() + prefixLength + container.size();
  StoreLe64(trailer, prefixLength);
  trailer[8] = 'A';
  trailer[9] = version;
  trailer[10] = 'U';
  trailer[11] = '?';
  trailer[12] = 'L';
  trailer[13] = '?';
  trailer[14] = 'V';
  trailer[15] = '?';
  return holding;
}

// Deterministic container bytes that compress well but not trivially.
inline std::vector<uint8_t> MakeContainerBytes(uint64_t length, uint32_t seed = 1) {
  std::vector<uint8_t> bytes(length);
  uint32_t state = seed;
  for (uint64_t i = 0; i < length; ++i) {
    state = state * 1103515245u + 12345u;
    // Mostly a slow ramp, with a random byte in every eight: about the
    // ratio of real model data under zlib.
    bytes[i] = static_cast<uint8_t>(i % 8 == 0 ? state >> 24 : (i / 4096) ^ (i % 8));
  }
  return bytes;
}

}  // namespace ulv::test

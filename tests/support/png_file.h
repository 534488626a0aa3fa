// PNG images made in tests: any colour type and bit depth, with a palette and
// transparency when asked, encoded in memory (to write to a file, register as
// a resource, or cut and patch as a damaged file).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ulv::test {

struct PngImage {
  uint32_t width = 0;
  uint32_t height = 0;
  int colorType = 6;  // a PNG_COLOR_TYPE_* value; 6 is RGBA
  int bitDepth = 8;
  bool interlaced = false;
  // The rows as the file holds them: packed samples, 16-bit ones big-endian.
  std::vector<uint8_t> rows;
  std::vector<std::array<uint8_t, 3>> palette;  // RGB entries of a palette image
  // tRNS: alphas of the first palette entries, or the one transparent grey
  // value (one sample) or RGB colour (three).
  std::vector<uint16_t> transparency;
};

// The file's bytes; empty when libpng refuses the image.
std::string EncodePng(const PngImage& image);
// An 8-bit RGBA image of width x height pixels given as 0xRRGGBBAA, the first
// row first.
std::string EncodeRgbaPng(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);

// Replaces the CRC of the chunk whose 4-byte type starts at typeOffset, after
// a test patched the chunk's data, so the damage reaches the parser.
void ResealPngChunk(std::string& file, size_t typeOffset);

}  // namespace ulv::test

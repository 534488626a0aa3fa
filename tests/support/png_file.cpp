/*
 * Turns a PngImage into the bytes of a PNG file in memory. EncodePng prepares the containers, then
 * hands raw pointers to Encode, which drives libpng while Append collects the output in the
 * caller's string. EncodeRgbaPng unpacks colour words and goes through EncodePng; ResealPngChunk
 * works on finished bytes.
 */
#include "tests/support/png_file.h"

#include <png.h>
#include <zlib.h>

namespace ulv::test {
namespace {

void Append(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void Flush(png_structp) {}

// No C++ object lives in this frame: libpng leaves it by longjmp on an error.
bool Encode(const PngImage* image, std::string* out, png_bytep* rows, png_color* palette, png_byte* alphas) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp returns nonzero when a later libpng call fails, so such errors land here too and the
  // structs are freed once.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, Append, Flush);
  png_set_IHDR(png, info, image->width, image->height, image->bitDepth, image->colorType,
               image->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!image->palette.empty()) png_set_PLTE(png, info, palette, static_cast<int>(image->palette.size()));
  if (!image->transparency.empty()) {
    png_color_16 colour{};
    const auto& t = image->transparency;
    if (image->colorType == PNG_COLOR_TYPE_GRAY) {
      colour.gray = t[0];
    } else if (image->colorType == PNG_COLOR_TYPE_RGB && t.size() >= 3) {
      colour.red = t[0];
      colour.green = t[1];
      colour.blue = t[2];
    }
    // A palette image passes a list of alphas; the other types pass one colour and a count of 0.
    const bool isPalette = image->colorType == PNG_COLOR_TYPE_PALETTE;
    png_set_tRNS(png, info, isPalette ? alphas : nullptr, isPalette ? static_cast<int>(t.size()) : 0,
                 isPalette ? nullptr : &colour);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string EncodePng(const PngImage& image) {
  // The stride is derived from the rows, so they must divide evenly: 24 bytes in 2 rows give a
  // stride of 12.
  if (image.height == 0 || image.rows.size() % image.height != 0) return {};
  const size_t stride = image.rows.size() / image.height;
  std::vector<png_bytep> rows(image.height);
  for (uint32_t y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(image.rows.data() + stride * y);
  std::vector<png_color> palette;
  for (const auto& p : image.palette) palette.push_back({p[0], p[1], p[2]});
  std::vector<png_byte> alphas;
  for (uint16_t a : image.transparency) alphas.push_back(static_cast<png_byte>(a));
  std::string out;
  if (!Encode(&image, &out, rows.data(), palette.data(), alphas.data())) return {};
  return out;
}

std::string EncodeRgbaPng(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
  PngImage image;
  image.width = width;
  image.height = height;
  for (uint32_t p : pixels) {
    // 0x11223344 gives the bytes 11, 22, 33, 44.
    for (int shift = 24; shift >= 0; shift -= 8) image.rows.push_back(static_cast<uint8_t>(p >> shift));
  }
  return EncodePng(image);
}

void ResealPngChunk(std::string& file, size_t typeOffset) {
  // Going through uint8_t keeps a negative char from sign-extending into the higher bits.
  auto byte = [&file](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(file[i])); };
  const uint32_t length = byte(typeOffset - 4) << 24 | byte(typeOffset - 3) << 16 | byte(typeOffset - 2) << 8 |
                          byte(typeOffset - 1);
  // A PNG CRC covers type and data but not the length: 13 data bytes mean 17 summed, with the CRC
  // stored at typeOffset + 17.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(file.data() + typeOffset), 4 + length);
  for (int i = 0; i < 4; ++i) file[typeOffset + 4 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
}

}  // namespace ulv::test

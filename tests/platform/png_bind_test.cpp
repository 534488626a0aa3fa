/*
 * Small PNGs are built in memory, written to a temporary folder and loaded through pngBind, and
 * the result is judged by what GL then holds. A table of images with their expected texels drives
 * one parameterised test over colour types, bit depths, transparency and interlacing. Separate
 * tests cover scaling to powers of two with mipmaps, refused input and a call without a context.
 * The texture read-back works on whatever is bound to GL_TEXTURE_2D, so it has to follow a
 * successful load directly.
 */
#include "platform/png_bind.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/gl_fixture.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_dir.h"

namespace ulv {
namespace {

using test::PackRgba;
using test::PngImage;

// PNG colour types.
constexpr int kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6;

// rows holds the packed samples row after row without PNG filter bytes: 2 x 1 in RGBA at 8 bits
// takes 8 bytes, 4 x 1 at 2 bits takes one. A 16-bit sample takes two bytes.
PngImage Image(uint32_t width, uint32_t height, int colorType, int bitDepth, std::vector<uint8_t> rows) {
  PngImage image;
  image.width = width;
  image.height = height;
  image.colorType = colorType;
  image.bitDepth = bitDepth;
  image.rows = std::move(rows);
  return image;
}

// alphas is matched to the palette by index and may be shorter than it. With {0, 128} for three
// colours, index 2 gets no entry and is expected as opaque, 255.
PngImage WithPalette(PngImage image, std::vector<std::array<uint8_t, 3>> palette, std::vector<uint16_t> alphas) {
  image.palette = std::move(palette);
  image.transparency = std::move(alphas);
  return image;
}

// Fills the same field as the palette alphas, but here it holds sample values: one for grey, three
// for RGB, at the image's own bit depth (0x4040 for a 16-bit grey). A pixel equal to it gets alpha
// 0 and keeps its colour.
PngImage WithTransparent(PngImage image, std::vector<uint16_t> colour) {
  image.transparency = std::move(colour);
  return image;
}

PngImage Interlaced(PngImage image) {
  image.interlaced = true;
  return image;
}

struct TexelCase {
  const char* name;
  PngImage image;
  std::vector<uint32_t> texels;  // level 0, first row first, as 0xRRGGBBAA
};

// Built on the first call and then kept, so the range, the name generator and the test body index
// the same vector, whichever of them runs first.
const std::vector<TexelCase>& TexelCases() {
  // Samples under 8 bits are packed from the high bits down: 0x1B is 00 01 10 11, so it gives 0,
  // 1, 2, 3, and 0xA0 starts with 1, 0, 1, 0. In a palette image these are indices; as 2-bit grey
  // they are stretched to the full range by 85, giving 0x00, 0x55, 0xAA, 0xFF.
  static const std::vector<TexelCase> cases = {
      {"Rgba8", Image(2, 1, kRgba, 8, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}),
       {0x11223344, 0x55667788}},
      {"Rgb8IsOpaque", Image(2, 1, kRgb, 8, {10, 20, 30, 40, 50, 60}), {PackRgba(10, 20, 30, 255), PackRgba(40, 50, 60, 255)}},
      {"RowsStayInFileOrder", Image(1, 2, kGrey, 8, {0, 255}), {0x000000FF, 0xFFFFFFFF}},
      {"PaletteWithAlphas",
       WithPalette(Image(4, 1, kPalette, 8, {0, 1, 2, 2}), {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {0, 128}),
       {0xFF000000, 0x00FF0080, 0x0000FFFF, 0x0000FFFF}},
      {"Palette2Bit", WithPalette(Image(4, 1, kPalette, 2, {0x1B}), {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}, {}),
       {0x010203FF, 0x040506FF, 0x070809FF, 0x0A0B0CFF}},
      {"Grey8", Image(2, 1, kGrey, 8, {0, 200}), {0x000000FF, PackRgba(200, 200, 200, 255)}},
      {"Grey1", Image(4, 1, kGrey, 1, {0xA0}), {0xFFFFFFFF, 0x000000FF, 0xFFFFFFFF, 0x000000FF}},
      {"Grey2", Image(4, 1, kGrey, 2, {0x1B}), {0x000000FF, 0x555555FF, 0xAAAAAAFF, 0xFFFFFFFF}},
      {"GreyTransparentValue", WithTransparent(Image(2, 1, kGrey, 8, {0, 200}), {200}),
       {0x000000FF, PackRgba(200, 200, 200, 0)}},
      {"GreyAlpha", Image(2, 1, kGreyAlpha, 8, {50, 100, 250, 0}), {PackRgba(50, 50, 50, 100), PackRgba(250, 250, 250, 0)}},
      // 16-bit samples x * 257 scale to x exactly.
      {"Rgb16", Image(2, 1, kRgb, 16, {0xAB, 0xAB, 0x12, 0x12, 0xFF, 0xFF, 0, 0, 0x80, 0x80, 0x01, 0x01}),
       {0xAB12FFFF, 0x008001FF}},
      {"Rgba16", Image(1, 1, kRgba, 16, {0x40, 0x40, 0x30, 0x30, 0x20, 0x20, 0x10, 0x10}), {0x40302010}},
      {"Grey16TransparentValue", WithTransparent(Image(2, 1, kGrey, 16, {0x40, 0x40, 0x80, 0x80}), {0x4040}),
       {0x40404000, 0x808080FF}},
      {"RgbTransparentColour", WithTransparent(Image(2, 1, kRgb, 8, {1, 2, 3, 4, 5, 6}), {4, 5, 6}),
       {0x010203FF, 0x04050600}},
      {"Interlaced", Interlaced(Image(2, 2, kRgba, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})),
       {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10}},
  };
  return cases;
}

// Reads one mipmap level of the texture bound to GL_TEXTURE_2D. The size comes from GL and not
// from the caller, so a wrongly sized texture shows up as a vector of another length. width and
// height are outputs and hold their values only after the call.
std::vector<uint32_t> Level(int level, GLint* width, GLint* height) {
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, height);
  std::vector<uint8_t> bytes(static_cast<size_t>(*width) * *height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  // Back to GL's default of 4, so later reads in the same context are not affected.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  std::vector<uint32_t> texels;
  // The bytes arrive in the order R, G, B, A. Packing them one by one gives 0xRRGGBBAA whatever
  // the byte order of the machine.
  for (size_t i = 0; i < bytes.size(); i += 4) texels.push_back(PackRgba(bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]));
  return texels;
}

class PngBindTest : public test::GlFixture {
 protected:
  // A gtest ASSERT needs a function returning void, so a failed write is only recorded here and
  // the path is returned all the same.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = m_dir.File(name);
    EXPECT_TRUE(test::WriteTextFile(path, bytes));
    return path;
  }

  test::TempDir m_dir;
};

// The parameter is an index into TexelCases(), which spares a copy of the image for each test
// instance.
class PngBindTexels : public PngBindTest, public testing::WithParamInterface<size_t> {};

TEST_P(PngBindTexels, ExpandToRgba8) {
  const TexelCase& c = TexelCases()[GetParam()];
  const std::string file = test::EncodePng(c.image);
  // An empty string means that the encoder failed; stopping here keeps that from looking like a
  // fault in pngBind.
  ASSERT_FALSE(file.empty());
  const GLuint id = pngBind(Write("t.png", file).c_str(), GL_REPEAT, GL_LINEAR, GL_LINEAR);
  ASSERT_NE(id, 0u);
  GLint bound = 0, width = 0, height = 0;
  // pngBind has to leave the new texture bound. Level relies on this as well, since it takes no
  // texture id.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), id);
  EXPECT_EQ(Level(0, &width, &height), c.texels);
  EXPECT_EQ(width, static_cast<GLint>(c.image.width));
  EXPECT_EQ(height, static_cast<GLint>(c.image.height));
  glDeleteTextures(1, &id);
}

// The range excludes its end, so the indices run from 0 to size - 1. The case names become part of
// the test names and must therefore be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, PngBindTexels, testing::Range(size_t{0}, TexelCases().size()),
                         [](const testing::TestParamInfo<size_t>& i) { return std::string(TexelCases()[i.param].name); });

// Each side goes up to the next power of two on its own: 3 becomes 4 and 5 becomes 8.
TEST_F(PngBindTest, SidesScaleUpToPowersOfTwoWithMipmapsAndTheGivenModes) {
  // A single colour throughout keeps the expected texels independent of how the scaling weighs its
  // neighbours.
  std::vector<uint32_t> pixels(3 * 5, 0x336699FF);
  const std::string path = Write("3x5.png", test::EncodeRgbaPng(3, 5, pixels));
  // A caller's pixel-store state neither disturbs the upload nor is changed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // A row length of 7 would make GL step 7 texels per row through data that is 4 wide. pngBind
  // therefore has to set its own value for the upload and put the caller's back.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
  const GLuint id = pngBind(path.c_str(), GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST);
  ASSERT_NE(id, 0u);
  GLint value = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
  EXPECT_EQ(value, 1);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &value);
  EXPECT_EQ(value, 7);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);

  GLint width = 0, height = 0;
  EXPECT_EQ(Level(0, &width, &height), std::vector<uint32_t>(4 * 8, 0x336699FF));
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 8);
  // 4 x 8, 2 x 4, 1 x 2, 1 x 1.
  EXPECT_EQ(Level(3, &width, &height), std::vector<uint32_t>{0x336699FF});
  EXPECT_EQ(width, 1);
  EXPECT_EQ(height, 1);
  // The one wrap argument must reach both the S and the T direction. Only the first pair spells
  // out its type; the braces after it take the type from there.
  for (auto [name, expected] : {std::pair<GLenum, GLint>{GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
                                {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE},
                                {GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST},
                                {GL_TEXTURE_MAG_FILTER, GL_NEAREST}}) {
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    EXPECT_EQ(value, expected) << name;
  }
  glDeleteTextures(1, &id);
}

TEST_F(PngBindTest, DamagedAndOversizedFilesGiveZero) {
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  ASSERT_GT(maxSide, 0);
  std::vector<uint32_t> pixels(16 * 16);
  // The cast keeps the low 32 bits, which gives varied pixels that compress poorly. The file thus
  // has enough image data to be cut in half and patched.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u);
  const std::string good = test::EncodeRgbaPng(16, 16, pixels);
  ASSERT_GT(good.size(), 100u);
  // IHDR's type is at byte 12, its width at 16 and height at 20; the first
  // IDAT follows it at 33.
  auto patched = [&good](size_t at, std::vector<uint8_t> bytes, bool reseal) {
    std::string f = good;
    for (size_t i = 0; i < bytes.size(); ++i) f[at + i] = static_cast<char>(bytes[i]);
    // Recomputing the checksum lets the damage past the CRC test, so that it must be caught by a
    // later one. The offset passed is that of the chunk's type: 12 for IHDR, and 33 + 4 = 37 for
    // IDAT, whose data then starts at 41.
    if (reseal) test::ResealPngChunk(f, at < 33 ? 12 : 37);
    return f;
  };
  // One pixel over the limit, at 1 bit per pixel, with the row rounded up to whole bytes: for a
  // limit of 16384 that is (16385 + 7) / 8 = 2049 bytes.
  PngImage wide = Image(static_cast<uint32_t>(maxSide) + 1, 1, kGrey, 1,
                        std::vector<uint8_t>((static_cast<size_t>(maxSide) + 1 + 7) / 8, 0));
  // The bytes are std::string because PNG data contains zeros. Of the patched cases only "IHDR
  // checksum" keeps a stale checksum; the others are resealed and must fail on their content. Four
  // 0xFF bytes at 41 overwrite the zlib header, which cannot start that way.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a PNG", "GIF89a and so on"},
      {"truncated", good.substr(0, good.size() / 2)},
      {"zero width", patched(16, {0, 0, 0, 0}, true)},
      {"huge header", patched(16, {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0}, true)},  // 100000 x 100000, tiny data
      {"wider than the texture limit", test::EncodePng(wide)},
      {"IHDR checksum", patched(16, {0, 0, 0, 8}, false)},
      {"IDAT data", patched(41, {0xFF, 0xFF, 0xFF, 0xFF}, true)},
  };
  // With a texture of its own bound beforehand, the test also sees a failed load that returns 0
  // but has changed the binding.
  GLuint sentinel = 0;
  glGenTextures(1, &sentinel);
  glBindTexture(GL_TEXTURE_2D, sentinel);
  for (const auto& c : cases) {
    EXPECT_EQ(pngBind(Write("bad.png", c.bytes).c_str(), GL_REPEAT, GL_LINEAR, GL_LINEAR), 0u) << c.name;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), sentinel) << c.name;
  }
  EXPECT_EQ(pngBind(m_dir.File("missing.png").c_str(), GL_REPEAT, GL_LINEAR, GL_LINEAR), 0u);
  EXPECT_EQ(pngBind(m_dir.path().c_str(), GL_REPEAT, GL_LINEAR, GL_LINEAR), 0u);  // a folder
  EXPECT_EQ(pngBind(nullptr, GL_REPEAT, GL_LINEAR, GL_LINEAR), 0u);
  // The good file itself loads.
  const GLuint id = pngBind(Write("good.png", good).c_str(), GL_REPEAT, GL_LINEAR, GL_LINEAR);
  // Shows that the failures above come from the patches and not from the file they started from.
  EXPECT_NE(id, 0u);
  glDeleteTextures(1, &id);
  glDeleteTextures(1, &sentinel);
}

// A plain TEST, so no fixture sets up a GL context. The file is well formed, which leaves the lack
// of a context as the reason for 0.
TEST(PngBindNoContextTest, GivesZero) {
  test::TempDir dir;
  const std::string path = dir.File("a.png");
  ASSERT_TRUE(test::WriteTextFile(path, test::EncodeRgbaPng(1, 1, {0xFFFFFFFF})));
  EXPECT_EQ(pngBind(path.c_str(), GL_REPEAT, GL_LINEAR, GL_LINEAR), 0u);
}

}  // namespace
}  // namespace ulv

#include "platform/png_bind.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace ulv {
namespace {

// One read: what libpng and this reader hold, freed by FreeRead on every path.
struct PngRead {
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep* rows = nullptr;
  uint8_t* pixels = nullptr;  // width x height RGBA, the file's first row first
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t maxSide = 0;
};

void FreeRead(PngRead& r) {
  if (r.png) png_destroy_read_struct(&r.png, r.info ? &r.info : nullptr, nullptr);
  if (r.file) std::fclose(r.file);
  std::free(r.rows);
  std::free(r.pixels);
  r = PngRead();
}

// libpng reports errors here; leaving through longjmp is the only way out.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// Runs under ReadRgba's setjmp: any error leaves it by longjmp, so it holds
// nothing that needs destroying and keeps everything it allocates in r.
bool ReadRgbaUnprotected(PngRead* r) {
  png_set_user_limits(r->png, r->maxSide, r->maxSide);  // bigger headers are an error before any allocation
  png_init_io(r->png, r->file);
  png_read_info(r->png, r->info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0;
  png_get_IHDR(r->png, r->info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
  if (width == 0 || height == 0 || width > r->maxSide || height > r->maxSide) return false;
  const bool hasTrns = png_get_valid(r->png, r->info, PNG_INFO_tRNS) != 0;
  png_set_expand(r->png);  // palette to RGB, grey to 8 bits, tRNS to alpha
  png_set_scale_16(r->png);
  png_set_gray_to_rgb(r->png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !hasTrns) png_set_add_alpha(r->png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(r->png);
  png_read_update_info(r->png, r->info);
  const size_t stride = size_t{width} * 4;
  if (png_get_rowbytes(r->png, r->info) != stride) return false;
  r->pixels = static_cast<uint8_t*>(std::malloc(stride * height));
  r->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!r->pixels || !r->rows) return false;
  for (png_uint_32 y = 0; y < height; ++y) r->rows[y] = r->pixels + stride * y;
  png_read_image(r->png, r->rows);
  r->width = width;
  r->height = height;
  return true;
}

bool ReadRgba(PngRead* r) {
  r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!r->png) return false;
  r->info = png_create_info_struct(r->png);
  if (!r->info) return false;
  if (setjmp(png_jmpbuf(r->png))) return false;
  return ReadRgbaUnprotected(r);
}

uint32_t NextPowerOfTwo(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Pixel-store defaults for both directions (gluScaleImage reads with the
// unpack state and writes with the pack state).
void DefaultPixelStore() {
  for (GLenum name : {GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                      GL_UNPACK_SKIP_PIXELS, GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES, GL_PACK_SWAP_BYTES,
                      GL_PACK_LSB_FIRST, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS,
                      GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES}) {
    glPixelStorei(name, 0);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// The mipmapped texture of the RGBA pixels, bound; 0 on failure with the
// earlier binding back.
GLuint Upload(const PngRead& r, GLint maxSide, int wrap, int minFilter, int magFilter) {
  const uint32_t width = NextPowerOfTwo(r.width), height = NextPowerOfTwo(r.height);
  if (width > static_cast<uint32_t>(maxSide) || height > static_cast<uint32_t>(maxSide)) return 0;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  DefaultPixelStore();
  const uint8_t* data = r.pixels;
  uint8_t* scaled = nullptr;
  bool ok = true;
  if (width != r.width || height != r.height) {
    scaled = static_cast<uint8_t*>(std::malloc(size_t{width} * height * 4));
    ok = scaled && gluScaleImage(GL_RGBA, static_cast<GLint>(r.width), static_cast<GLint>(r.height),
                                 GL_UNSIGNED_BYTE, r.pixels, static_cast<GLint>(width),
                                 static_cast<GLint>(height), GL_UNSIGNED_BYTE, scaled) == 0;
    data = scaled;
  }
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint id = 0;
  if (ok) {
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    ok = id != 0 && gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, static_cast<GLint>(width),
                                      static_cast<GLint>(height), GL_RGBA, GL_UNSIGNED_BYTE, data) == 0;
  }
  glPopClientAttrib();
  std::free(scaled);
  GLint levelWidth = 0, levelHeight = 0;
  if (ok) {
    // An upload the implementation could not hold leaves level 0 empty.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &levelWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &levelHeight);
    ok = levelWidth == static_cast<GLint>(width) && levelHeight == static_cast<GLint>(height);
  }
  if (!ok) {
    if (id) glDeleteTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return 0;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  return id;
}

}  // namespace

unsigned int pngBind(const char* path, int wrap, int minFilter, int magFilter) {
  if (!path || !glGetString(GL_VERSION)) return 0;  // no current context
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  if (maxSide <= 0) return 0;
  PngRead r;
  r.maxSide = static_cast<uint32_t>(maxSide);
  r.file = std::fopen(path, "rb");
  GLuint id = 0;
  if (r.file && ReadRgba(&r)) id = Upload(r, maxSide, wrap, minFilter, magFilter);
  FreeRead(r);
  return id;
}

}  // namespace ulv

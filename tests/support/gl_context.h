// An OpenGL context for tests and the sample host: desktop OpenGL,
// compatibility profile, on an EGL surfaceless display (Mesa), drawing into an
// RGBA8 pbuffer with a 24-bit depth and an 8-bit stencil buffer, current on
// the calling thread; and reading its pixels back.
//
// Software rendering (llvmpipe) is requested unless LIBGL_ALWAYS_SOFTWARE is
// already set, so pixels are the same on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ulv::test {

class GlContext {
 public:
  enum class Result { Ok, NoDisplay, Failed };

  GlContext() = default;
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  // Creates the context and its width x height pbuffer and makes them
  // current; on failure error() says which step failed.
  Result Create(int width, int height);
  void Destroy();

  int width() const { return m_width; }
  int height() const { return m_height; }
  const std::string& error() const { return m_error; }

 private:
  void* m_display = nullptr;
  void* m_context = nullptr;
  void* m_surface = nullptr;
  int m_width = 0;
  int m_height = 0;
  std::string m_error;
};

// Packs bytes as 0xRRGGBBAA, the library's colour order.
constexpr uint32_t PackRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return (uint32_t{r} << 24) | (uint32_t{g} << 16) | (uint32_t{b} << 8) | uint32_t{a};
}

// Reads back a rectangle of the current read buffer as RGBA bytes, rows bottom
// to top as OpenGL numbers them (glFinish first; pack alignment 1).
std::vector<uint8_t> ReadPixelsRgba(int x, int y, int width, int height);
// One pixel as 0xRRGGBBAA (x, y from the bottom-left corner).
uint32_t ReadPixel(int x, int y);

}  // namespace ulv::test

// The drawer's capture of the view's pixels after a frame.
//
// Raw pixel dump ("<work>/UlvRawPixel-<nnn>.qrp", little-endian; the
// library only writes it):
//
//   offset  size       field
//   0       4          width in pixels (i32)
//   4       4          height in pixels (i32)
//   8       w x h x 4  pixels, bytes R, G, B, A; rows from the bottom row of
//                      the view upwards, each left to right
#include <GL/gl.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <span>
#include <vector>

#include "document/view_interface.h"
#include "foundation/byte_io.h"
#include "foundation/folders.h"
#include "platform/file.h"
#include "render/auto_restore.h"
#include "render/open_gl_draw.h"

namespace ulv {

namespace {

// Counts every Capture call while a capture is pending; numbers the dumps.
uint32_t s_uCaptureCount = 0;

// The pixels read back, kept for the process.
std::vector<uint32_t>& CapturePixels() {
  static std::vector<uint32_t> s_vPixels;
  return s_vPixels;
}

// Replaces path with a new file holding the parts in order, never through
// a link (the name is unlinked, then created exclusively). A file that
// cannot be written in full is removed. privateFile: mode 0600.
void WriteNewFile(const CString& path, std::initializer_list<std::span<const uint8_t>> parts, bool privateFile) {
  if (path.IsEmpty()) return;
  plat::DeleteFile(path);
  plat::FileHandle file;
  if (!file.Open(path, plat::Access::Write, plat::Share::None, plat::Disposition::CreateNew,
                 privateFile ? plat::kOpenPrivate : plat::kOpenNormal)) {
    return;
  }
  uint64_t offset = 0;
  for (std::span<const uint8_t> part : parts) {
    if (!file.WriteExactAt(offset, part.data(), part.size())) {
      file.Close();
      plat::DeleteFile(path);
      return;
    }
    offset += part.size();
  }
}

std::span<const uint8_t> BytesOf(const std::vector<uint32_t>& pixels) {
  return {reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * sizeof(uint32_t)};
}

// The raw dump of width x height pixels, numbered count.
void WriteRawPixelDump(uint32_t count, int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  CString leaf;
  leaf.Format("UlvRawPixel-%03ld.qrp", static_cast<long>(static_cast<int32_t>(count)));
  // Sets the work folder up when nothing has yet; empty while it cannot be.
  const CString path = GetWorkFilePathName(leaf);
  uint8_t head[8];
  UlvByteWriter writer(head, sizeof head);
  writer.Write(width);
  writer.Write(height);
  WriteNewFile(path, {std::span<const uint8_t>(head), BytesOf(pixels)}, true);
}

// The pixels (rows bottom-up) as an 8-bit RGBA PNG, top row first.
void WritePng(const CString& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
  if (width > static_cast<uint32_t>(std::numeric_limits<png_int_32>::max()) / 4) return;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  // A negative stride: the buffer's last row is the picture's first.
  const png_int_32 stride = -static_cast<png_int_32>(width * 4);
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), stride, nullptr)) return;
  std::vector<uint8_t> encoded(size);
  const bool ok = png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels.data(), stride, nullptr);
  png_image_free(&image);
  if (!ok) return;
  encoded.resize(size);
  WriteNewFile(path, {std::span<const uint8_t>(encoded)}, false);
}

// Nearest-neighbour resampling of the width x height pixels (rows bottom-up,
// which they stay) to outHeight rows of the width that keeps the aspect (at
// least 1) into out. The width and the source rows and columns are computed
// in doubles in the order given (h / H x W, i / h x H, j / w' x W), so the
// sizes and the pixels taken are those of that arithmetic, rounding
// included. False when that many pixels cannot be held.
bool Resample(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height, uint32_t outHeight,
              std::vector<uint32_t>& out, uint32_t& outWidth) {
  const double w = std::max(1.0, std::trunc(static_cast<double>(outHeight) / height * width));
  if (w > static_cast<double>(std::numeric_limits<int32_t>::max()) ||
      w * outHeight > static_cast<double>(out.max_size())) {
    return false;
  }
  outWidth = static_cast<uint32_t>(w);
  out.resize(static_cast<size_t>(outWidth) * outHeight);
  // The source index of output index i of n: trunc(i / n x size), the last
  // one at most.
  auto source = [](uint32_t i, uint32_t n, uint32_t size) {
    const double k = std::trunc(static_cast<double>(i) / n * size);
    return std::min(static_cast<uint32_t>(k), size - 1);
  };
  std::vector<uint32_t> columns(outWidth);
  for (uint32_t j = 0; j < outWidth; ++j) columns[j] = source(j, outWidth, width);
  for (uint32_t i = 0; i < outHeight; ++i) {
    const uint32_t* from = pixels.data() + size_t{source(i, outHeight, height)} * width;
    uint32_t* row = out.data() + size_t{i} * outWidth;
    for (uint32_t j = 0; j < outWidth; ++j) row[j] = from[columns[j]];
  }
  return true;
}

}  // namespace

// State: screen mode while the pixels are read; the pixel-store alignments
// are left at 4.
void UlvOpenGLDraw::Capture() {
  if (!m_DrawInfo.m_bCaptureThis) return;
  const uint32_t count = ++s_uCaptureCount;
  if (m_pView == nullptr) return;
  const CRect viewport = m_pView->UlvGetViewportRect();
  if (viewport.right <= 0 || viewport.bottom <= 0) return;
  const uint32_t width = static_cast<uint32_t>(viewport.right);
  const uint32_t height = static_cast<uint32_t>(viewport.bottom);
  std::vector<uint32_t>* buffer = m_DrawInfo.m_pCaptureBuf;
  // A reference: a copy could throw before the handler below.
  const CString& png = m_DrawInfo.m_csCapturePng;
  try {
    std::vector<uint32_t>& pixels = CapturePixels();
    {
      UlvAutoRestore_ScreenMode screen(m_OpenGLStatus);
      pixels.resize(static_cast<size_t>(width) * height);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
                   pixels.data());
    }
    const bool writeFile = buffer == nullptr && png.IsEmpty();
    const int32_t outHeight = m_DrawInfo.m_iCaptureHeight;
    const std::vector<uint32_t>* out = &pixels;
    uint32_t outWidth = width;
    std::vector<uint32_t> resampled;
    if (outHeight >= 1 && static_cast<uint32_t>(outHeight) != height) {
      std::vector<uint32_t>& target = buffer != nullptr ? *buffer : resampled;
      if (!Resample(pixels, width, height, static_cast<uint32_t>(outHeight), target, outWidth)) {
        if (buffer != nullptr) buffer->clear();
        return;
      }
      out = &target;
    } else if (buffer != nullptr) {
      *buffer = pixels;
    }
    const uint32_t outRows = out == &pixels ? height : static_cast<uint32_t>(outHeight);
    if (!png.IsEmpty()) WritePng(png, outWidth, outRows, *out);
    if (writeFile) {
      WriteRawPixelDump(count, static_cast<int32_t>(outWidth), static_cast<int32_t>(outRows), *out);
    }
  } catch (const std::exception&) {
    // Out of memory: nothing is handed out or written.
    if (buffer != nullptr) buffer->clear();
  }
}

}  // namespace ulv

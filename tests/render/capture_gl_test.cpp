// Capture through DrawForCapture: the view's paint handler puts a picture
// whose every pixel tells where it is into the 1000 x 600 colour buffer and
// calls Capture; the test reads what Capture handed out or wrote.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "foundation/folders.h"
#include "platform/file.h"
#include "platform/path.h"
#include "tests/render/overlay_gl_fixture.h"

namespace ulv {
namespace {

class CaptureTest : public test::OverlayGlTest {
 protected:
  void SetUp() override {
    OverlayGlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    plat::SetPaintHandler(m_window, [this](HWND) {
      PutPixels(m_picture, kWidth, kHeight);
      Drawer().Capture();
    });
  }

  static std::string WorkFile(const char* leaf) { return plat::JoinPath(UlvGetWorkUlvPath(), leaf).GetString(); }
  static std::string DumpPath(int n) {
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "UlvRawPixel-%03d.qrp", n);
    return WorkFile(leaf);
  }
  static bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }
  static std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // The picture as a capture at half the height takes it.
  std::vector<uint32_t> HalfPicture() const {
    int width = 0;
    return test::CaptureResampled(m_picture, kWidth, kHeight, kHeight / 2, width);
  }

  const std::vector<uint32_t> m_picture = Pattern();
};

// At the view's own height the buffer receives every pixel, bottom row
// first; with a buffer no file is written.
TEST_F(CaptureTest, BufferReceivesTheViewBottomRowFirst) {
  std::vector<uint32_t> buffer(7, 0);
  Drawer().DrawForCapture(false, 0, CString(), &buffer);
  EXPECT_TRUE(buffer == m_picture);
  EXPECT_EQ(buffer[kWidth + 3], PatternAt(3, 1));
  EXPECT_FALSE(Exists(DumpPath(1)));
  // The same at a height equal to the view's.
  buffer.clear();
  Drawer().DrawForCapture(false, kHeight, CString(), &buffer);
  EXPECT_TRUE(buffer == m_picture);
  EXPECT_FALSE(Exists(DumpPath(2)));
}

// Without a buffer or a PNG name the pixels go to a raw dump numbered by
// the captures of the process; a Capture call while no capture is pending
// does not count. At half the height the dump holds every second row and
// column.
TEST_F(CaptureTest, WithoutBufferOrNameTheDumpHoldsTheResampledPixels) {
  Drawer().Capture();
  Drawer().DrawForCapture(false, kHeight / 2, CString(), nullptr);
  const std::vector<uint8_t> dump = ReadFile(DumpPath(1));
  const std::vector<uint32_t> half = HalfPicture();
  ASSERT_EQ(dump.size(), 8 + half.size() * 4);
  int32_t size[2];
  std::memcpy(size, dump.data(), 8);
  EXPECT_EQ(size[0], kWidth / 2);
  EXPECT_EQ(size[1], kHeight / 2);
  // R, G, B, A per pixel.
  EXPECT_EQ(dump[8 + 4 * (kWidth / 2 + 3) + 0], 6);    // x of pixel (3, 1): 6
  EXPECT_EQ(dump[8 + 4 * (kWidth / 2 + 3) + 1], 2);    // y: 2
  EXPECT_EQ(dump[8 + 4 * (kWidth / 2 + 3) + 3], 255);  // alpha
  EXPECT_EQ(std::memcmp(dump.data() + 8, half.data(), half.size() * 4), 0);
  struct stat st;
  ASSERT_EQ(::stat(DumpPath(1).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The dump replaces whatever holds its name, a link included, without
// following it; a name it cannot take (a folder) is skipped.
TEST_F(CaptureTest, DumpReplacesALinkAndSkipsANameItCannotTake) {
  const std::string target = WorkFile("target.bin");
  { std::ofstream(target) << "keep"; }
  ASSERT_EQ(::symlink(target.c_str(), DumpPath(1).c_str()), 0);
  ASSERT_EQ(::mkdir(DumpPath(2).c_str(), 0700), 0);
  Drawer().DrawForCapture(false, 10, CString(), nullptr);
  Drawer().DrawForCapture(false, 10, CString(), nullptr);
  EXPECT_EQ(ReadFile(target), std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(plat::StatPath(DumpPath(1).c_str()).isSymlink);
  EXPECT_EQ(ReadFile(DumpPath(1)).size(), 8u + 16u * 10u * 4u);
  EXPECT_TRUE(plat::StatPath(DumpPath(2).c_str()).isDirectory);
}

// The resampled size and the pixels taken follow trunc(h / H x W),
// trunc(i / h x H) and trunc(j / w x W) in doubles: 609 rows of a 1000 x 600
// view are 1014 wide (609 / 600 x 1000 falls just short of 1015), and at
// half the height output row 55 is view row 109 (55 / 300 x 600 falls just
// short of 110).
TEST_F(CaptureTest, ResamplingTakesItsSizeAndPixelsFromDoubleArithmetic) {
  struct Row {
    const char* name;
    int height;
    int width;
  };
  for (const Row& row : {Row{"just above the view's height", 609, 1014}, Row{"half", kHeight / 2, kWidth / 2},
                         Row{"a third", 200, 333}, Row{"one row", 1, 1}}) {
    SCOPED_TRACE(row.name);
    std::vector<uint32_t> buffer;
    Drawer().DrawForCapture(false, row.height, CString(), &buffer);
    ASSERT_EQ(buffer.size(), static_cast<size_t>(row.width) * row.height);
    int width = 0;
    EXPECT_TRUE(buffer == test::CaptureResampled(m_picture, kWidth, kHeight, row.height, width));
    EXPECT_EQ(width, row.width);
  }
  std::vector<uint32_t> half;
  Drawer().DrawForCapture(false, kHeight / 2, CString(), &half);
  ASSERT_EQ(half.size(), static_cast<size_t>(kWidth / 2) * (kHeight / 2));
  EXPECT_EQ(half[static_cast<size_t>(55) * (kWidth / 2) + 3], PatternAt(6, 109));
  EXPECT_EQ(half[static_cast<size_t>(54) * (kWidth / 2) + 3], PatternAt(6, 108));
}

// A PNG name writes the pixels handed out, top row first: decoded, the
// file is the buffer with its rows in the opposite order. No dump then.
TEST_F(CaptureTest, PngIsTheBufferWithItsRowsFlipped) {
  const std::string png = WorkFile("shot.png");
  std::vector<uint32_t> buffer;
  Drawer().DrawForCapture(false, kHeight / 2, CString(png.c_str()), &buffer);
  EXPECT_TRUE(buffer == HalfPicture());
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
  image.format = PNG_FORMAT_RGBA;
  ASSERT_EQ(image.width, static_cast<png_uint_32>(kWidth / 2));
  ASSERT_EQ(image.height, static_cast<png_uint_32>(kHeight / 2));
  std::vector<uint32_t> decoded(static_cast<size_t>(image.width) * image.height);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
  for (uint32_t row = 0; row < image.height; ++row) {
    const uint32_t* expected = buffer.data() + static_cast<size_t>(image.height - 1 - row) * image.width;
    ASSERT_EQ(std::memcmp(decoded.data() + static_cast<size_t>(row) * image.width, expected, image.width * 4), 0)
        << "row " << row;
  }
  // A name without a buffer writes the PNG, and still no dump.
  const std::string second = WorkFile("second.png");
  Drawer().DrawForCapture(false, 0, CString(second.c_str()), nullptr);
  EXPECT_TRUE(Exists(second));
  EXPECT_FALSE(Exists(DumpPath(1)));
  EXPECT_FALSE(Exists(DumpPath(2)));
}

// A capture too large to hold hands out an empty buffer and writes nothing.
TEST_F(CaptureTest, CaptureTooLargeToHoldLeavesTheBufferEmpty) {
  const std::string png = WorkFile("huge.png");
  std::vector<uint32_t> buffer(5, 1);
  Drawer().DrawForCapture(false, std::numeric_limits<int32_t>::max(), CString(png.c_str()), &buffer);
  EXPECT_TRUE(buffer.empty());
  EXPECT_FALSE(Exists(png));
  Drawer().DrawForCapture(false, std::numeric_limits<int32_t>::max(), CString(), nullptr);
  EXPECT_FALSE(Exists(DumpPath(2)));
  // The next capture works again.
  Drawer().DrawForCapture(false, 0, CString(), &buffer);
  EXPECT_EQ(buffer.size(), m_picture.size());
}

}  // namespace
}  // namespace ulv

// The sample host's draw command, run as a host runs it: the sample model
// written by the host, drawn into its own context, and the PNG it writes
// decoded here.
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace ulv::test {
namespace {

// Runs the host with args, its standard output into out; the exit status,
// or -1 when it did not run to an end.
int RunHost(const std::vector<std::string>& args, const std::string& out) {
  std::vector<std::string> all = {ULV_HOST_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct Rgba {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;  // rows top first
  uint32_t At(uint32_t x, uint32_t y) const {
    const uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  }
};

bool DecodePng(const std::string& path, Rgba* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_RGBA;
  out->width = image.width;
  out->height = image.height;
  out->bytes.assign(PNG_IMAGE_SIZE(image), 0);
  return png_image_finish_read(&image, nullptr, out->bytes.data(), 0, nullptr) != 0;
}

TEST(SampleHostDrawTest, TheSampleModelIsDrawnIntoAPng) {
  TempDir dir;
  const std::string model = dir.File("sample.ulv"), png = dir.File("sample.png"), out = dir.File("out.txt");
  ASSERT_EQ(RunHost({"sample", model}, out), 0) << ReadTextFile(out);
  ASSERT_EQ(RunHost({"draw", model, png}, out), 0) << ReadTextFile(out);
  Rgba image;
  ASSERT_TRUE(DecodePng(png, &image));
  ASSERT_EQ(image.width, 640u);
  ASSERT_EQ(image.height, 480u);

  // What the host counted: the pixels that are not the background of the
  // margin round the fitted model.
  const uint32_t background = image.At(0, 0);
  uint64_t drawn = 0, grey = 0, green = 0, yellow = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint32_t c = image.At(x, y);
      const int r = c >> 24, g = (c >> 16) & 0xFF, b = (c >> 8) & 0xFF;
      drawn += c != background ? 1 : 0;
      grey += c != background && r == g && g == b ? 1 : 0;
      green += g > r + 16 && g > b + 16 ? 1 : 0;
      yellow += c == 0xFFFF00FFu ? 1 : 0;
    }
  }
  const std::string expected = "640 x 480 pixels, " + std::to_string(drawn) + " drawn";
  EXPECT_NE(ReadTextFile(out).find(expected), std::string::npos) << ReadTextFile(out);
  // The view is centred on the model's box, where the middle cube stands;
  // the ground round the cubes and the PMI label's text.
  const uint32_t centre = image.At(image.width / 2, image.height / 2);
  EXPECT_TRUE(centre != background && (centre >> 24) == ((centre >> 16) & 0xFF)) << std::hex << centre;
  EXPECT_GT(grey, 1000u);
  EXPECT_GT(green, 10 * grey);
  EXPECT_GT(yellow, 50u);
}

}  // namespace
}  // namespace ulv::test

#include "storage/convert_to_ulv.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "foundation/folders.h"
#include "platform/process.h"
#include "storage/command_line.h"
#include "tests/support/temp_dir.h"

namespace ulv {
namespace {

TEST(CommandLineTest, TextQuotesValuesWordsKeepThemWhole) {
  UlvCommandLine line("/opt/my app/prog");
  line.AppendText(" ");
  line.AppendQuoted("-i", "a \"b\" c");
  line.AppendText(" ");
  line.AppendWord("-u");
  EXPECT_EQ(line.GetText(), "\"/opt/my app/prog\" -i\"a \"b\" c\" -u");
  EXPECT_EQ(line.GetWords(), (std::vector<CString>{"/opt/my app/prog", "-ia \"b\" c", "-u"}));
}

// The host (and so the app folder) is a temporary folder holding the fake
// converter; the work folder lies inside it.
TEST(ConvertToUlvTest, ResultsFollowTheConverter) {
  test::TempDir dir;
  char real[4096];
  ASSERT_TRUE(realpath(dir.path().c_str(), real));
  const std::string app = real;
  plat::SetHostExecutablePathForTest(CString(app + "/host"));
  const std::string work = app + "/work";
  ASSERT_TRUE(UlvSetWork(CString(work)));
  const std::string container = work + "/work" + std::to_string(plat::GetCurrentProcessId()) + ".ulv";
  const std::string input = app + "/in put \"1\".stp";

  // No converter beside the host: it cannot start. The name looked for (and
  // kept for the process) is then the plain one.
  ASSERT_TRUE(test::WriteTextFile(input, "output\n"));
  EXPECT_EQ(UlvConvertToUlv(CString(input)), 40);

  const std::string converter = app + "/UlvConverter";
  ASSERT_TRUE(test::WriteTextFile(converter,
                                  test::ReadTextFile(ULV_TEST_HELPER_DIR "/fake_converter")));
  ASSERT_EQ(chmod(converter.c_str(), 0700), 0);

  struct Case {
    const char* name;
    const char* script;
    long expected;
    bool output;
  } cases[] = {
      {"written", "output\n", 0, true},
      {"exit 0 without output", "", 50, false},  // the earlier output is deleted first
      {"exit 1 with output", "output\nexit 1\n", 30, true},
      {"exit 1", "exit 1\n", 30, false},
      {"killed", "kill\n", 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::WriteTextFile(input, c.script));
    unlink((work + "/fake_converter_args.txt").c_str());
    EXPECT_EQ(UlvConvertToUlv(CString(input)), c.expected);
    EXPECT_EQ(access(container.c_str(), F_OK) == 0, c.output);
    EXPECT_EQ(test::ReadTextFile(work + "/fake_converter_args.txt"),
              converter + "\n-i" + input + "\n-o" + container + "\n-c" + app + "/config.txt\n-w" +
                  work + "\ncwd " + app + "\n");
  }
}

}  // namespace
}  // namespace ulv

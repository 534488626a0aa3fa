/*
 * Checks the text log kept in the work folder: its line format, clock, file handling and behaviour
 * when it cannot be opened. Lines go through UlvWriteLog, UlvWriteLog2, WriteLogLine or the
 * default message box, and the first one opens the file and sets time zero. Tests move the fake
 * clock by hand, so the expected text is exact to the millisecond.
 */
#include "foundation/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "foundation/folders.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/message.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace ulv {
namespace {

namespace fs = std::filesystem;

// The log, its time origin and the work folder are one-shot per process:
// every scenario runs in a child of its own, under the fake clock starting at
// startMs, with its own work folder (work, inside a temporary folder).
void RunInChild(const std::function<void(const test::TempDir&, const std::string& log)>& body,
                uint32_t startMs = 5000, const std::string& work = "work") {
  test::TempDir dir;
  EXPECT_EQ(test::RunInChildProcess([&] {
              plat::UseFakeClock(true, startMs);
              ASSERT_TRUE(UlvSetWork(CString(dir.File(work))));
              // The file name holds the id of the writing process, so it is built here in the
              // child; in the parent the id would be wrong.
              body(dir, dir.File(work + "/UlvLog" + std::to_string(::getpid()) + ".txt"));
            }),
            0);
}

// A line is the seconds since the first line, right-aligned in seven characters with three
// decimals, then an optional number and the text.
TEST(LogTest, LinesAreWrittenByteForByte) {
  RunInChild([](const test::TempDir&, const std::string& log) {
    UlvWriteLog(7, "first");
    plat::AdvanceFakeClock(1000);
    UlvWriteLog2(2.5, "second");
    // The number is printed as signed, so 4294967295 appears as -1.
    UlvWriteLog(4294967295u, "all bits");
    // 1000 + 1234567 = 1235567 ms, printed as 1235.567: a longer time widens the field and is not
    // cut.
    plat::AdvanceFakeClock(1234567);
    // The percent sign must come out unchanged, so the text may not be used as a format string.
    WriteLogLine("as it stands, 100%");
    // Rounded to four decimals this is zero but keeps its sign, and an empty text still leaves the
    // comma before it.
    UlvWriteLog2(-0.00004, "");
    EXPECT_EQ(test::ReadTextFile(log),
              "  0.000,7,first\n"
              "  1.000,2.5000,second\n"
              "  1.000,-1,all bits\n"
              "1235.567,as it stands, 100%\n"
              "1235.567,-0.0000,\n");
    EXPECT_EQ(GetLogFilePath(), CString(log));
  });
}

TEST(LogTest, ElapsedTimeWrapsWithTheClock) {
  RunInChild(
      [](const test::TempDir&, const std::string& log) {
        WriteLogLine("a");
        // 0xFFFFFF00 + 0x200 wraps to 0x100. Subtracted as unsigned 32-bit values, the difference
        // is still 0x200 = 512 ms, hence 0.512.
        plat::AdvanceFakeClock(0x200);  // past 2^32
        WriteLogLine("b");
        EXPECT_EQ(test::ReadTextFile(log), "  0.000,a\n  0.512,b\n");
      },
      0xFFFFFF00u);
}

TEST(LogTest, ClearDeletesTheFileAndTheNextLineStartsAFreshOneOnTheSameClock) {
  RunInChild([](const test::TempDir&, const std::string& log) {
    UlvClearLog();  // nothing open: nothing happens
    EXPECT_FALSE(fs::exists(log));
    WriteLogLine("one");
    plat::AdvanceFakeClock(2000);
    UlvClearLog();
    EXPECT_FALSE(fs::exists(log));
    plat::AdvanceFakeClock(500);
    // 2000 + 500 ms since "one": clearing removes the file but keeps time zero.
    WriteLogLine("two");
    EXPECT_EQ(test::ReadTextFile(log), "  2.500,two\n");
  });
}

TEST(LogTest, AStaleFileOrLinkIsReplacedAndNeverFollowed) {
  RunInChild([](const test::TempDir& dir, const std::string& log) {
    ASSERT_TRUE(test::WriteTextFile(dir.File("outside"), "keep"));
    // Planted where the log will be opened. Writing through it would change the outside file, so
    // the link has to be replaced by a new file.
    fs::create_symlink(dir.File("outside"), log);
    WriteLogLine("line");
    EXPECT_EQ(test::ReadTextFile(dir.File("outside")), "keep");
    EXPECT_FALSE(fs::is_symlink(log));
    EXPECT_EQ(test::ReadTextFile(log), "  0.000,line\n");
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  });
}

TEST(LogTest, AWorkFolderThatCannotBeMadeDropsLinesSilentlyUntilItExists) {
  // One level only is created: a missing parent leaves the work folder absent.
  RunInChild(
      [](const test::TempDir& dir, const std::string& log) {
        // With no folder the line is dropped, yet the attempt already starts the clock, which is
        // why "kept" below carries 3.000 and not 0.000.
        WriteLogLine("lost");
        UlvWriteLog(1, "lost too");
        EXPECT_EQ(OpenLogFile(), nullptr);
        EXPECT_TRUE(GetLogFilePath().IsEmpty());
        EXPECT_FALSE(fs::exists(dir.File("missing")));

        // The test makes the missing levels itself; the next line then opens the log without a new
        // UlvSetWork.
        fs::create_directories(dir.File("missing/work"));
        plat::AdvanceFakeClock(3000);
        WriteLogLine("kept");
        EXPECT_EQ(test::ReadTextFile(log), "  3.000,kept\n");
      },
      0, "missing/work");
}

TEST(LogTest, AWorkPathHoldingAZeroByteWritesNoLogAtTheShorterName) {
  test::TempDir dir;
  EXPECT_EQ(test::RunInChildProcess([&dir] {
              const std::string work = dir.File("work");
              // Adding '\0' as a character keeps it inside the string. UlvSetWork accepts the
              // name, but the system would read it only up to the zero, as "work".
              ASSERT_TRUE(UlvSetWork(CString(std::string(work + '\0' + "x"))));
              WriteLogLine("lost");
              EXPECT_EQ(OpenLogFile(), nullptr);
              EXPECT_FALSE(fs::exists(work));
            }),
            0);
}

// The work folder "\x93\xFA\x96\x7B\x95\x5C" (three kanji in 932) ends in
// the byte of '\\', which is no separator there.
TEST(LogTest, AJapaneseWorkFolderHoldsTheLog) {
  RunInChild(
      [](const test::TempDir&, const std::string& log) {
        // Set after RunInChild has chosen the work folder but before the first line opens the log.
        ASSERT_TRUE(plat::SetAnsiCodePage(plat::kCodePage932));
        // The text is two double-byte characters, which must reach the file without conversion.
        UlvWriteLog(3, "\x83\x8D\x83\x4F");
        EXPECT_EQ(test::ReadTextFile(log), "  0.000,3,\x83\x8D\x83\x4F\n");
        EXPECT_EQ(GetLogFilePath(), CString(log));
      },
      5000, "\x93\xFA\x96\x7B\x95\x5C");
}

TEST(LogTest, DefaultMessageBoxesGoToTheLogCreatedOnlyByTheFirstMessage) {
  RunInChild([](const test::TempDir&, const std::string& log) {
    EXPECT_FALSE(fs::exists(log));
    plat::AdvanceFakeClock(250);
    // With no handler installed by the test, the message becomes a log line without its caption.
    // It reads 0.000 despite the 250 ms, because time zero is the first line and not the start of
    // the process.
    plat::ShowMessageBox("Fail to create file", "caption");
    EXPECT_EQ(test::ReadTextFile(log), "  0.000,Fail to create file\n");
  });
}

}  // namespace
}  // namespace ulv

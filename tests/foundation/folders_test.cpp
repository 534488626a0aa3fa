/*
 * Checks how the program picks, creates, names and deletes its folders and files, against real
 * files in temporary folders. The work folder is decided once per process, either by UlvSetWork or
 * by the first accessor that needs it, and the other work names are built on it. Scenarios that
 * touch this state therefore run in a forked child, where HostFixture first sets a made-up host
 * executable. Tests of path splitting, renaming and deleting mostly run in the test process itself
 * and must put back the clock or code page they change. Process ids in folder names decide what
 * the clean-up may erase.
 */
#include "foundation/folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/path.h"
#include "platform/process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace ulv {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// The ASSERT leaves only this helper, not its caller; the failure is still recorded. The content
// is one byte, which the rename test relies on when it checks a file size of 1.
void WriteFile(const std::string& path) { ASSERT_TRUE(test::WriteTextFile(path, "x")) << path; }

// Work file names carry the id of the process that asks for them, so this must be called inside
// the child whose names are being checked.
std::string Pid() { return std::to_string(::getpid()); }

// Each work-folder scenario runs in a child of its own, so that the one-shot
// folder and the cached names start fresh.
void RunInChild(const std::function<void()>& body) { EXPECT_EQ(test::RunInChildProcess(body), 0); }

// A host folder with a host executable in it, set as the host path.
struct HostFixture {
  // The order of the members matters: host is built from dir and exe from host, and members are
  // initialised in the order of declaration.
  TempDir dir;
  std::string host = dir.File("host");
  std::string exe = host + "/ulv_host";
  HostFixture() {
    fs::create_directory(host);
    WriteFile(exe);
    // Must run before the folder functions are called, since they derive the app folder and the
    // default work folder from this path.
    plat::SetHostExecutablePathForTest(exe.c_str());
  }
};

// One row of SetWorkTable. The callbacks take the fixture because the paths are known only once
// the child has made its temporary folder.
struct SetWorkCase {
  const char* name;
  // May be null. Null also tells the test that any folder found afterwards was made by UlvSetWork,
  // so its mode can be checked.
  std::function<void(const HostFixture&)> prepare;
  std::function<std::string(const HostFixture&)> workName;  // the UlvSetWork argument
  bool accepted;
  std::function<std::string(const HostFixture&)> expectedPath;  // when accepted
  bool needsRoot = false;                                       // gives a folder away with chown
};

// Runs each row in a new child: prepare the disk, call UlvSetWork once, then check either that
// nothing was decided or that the choice is final. A relative name is joined to the host folder,
// an absolute one is used as it stands.
TEST(FoldersTest, SetWorkTable) {
  const SetWorkCase cases[] = {
      {"relative name goes into the app folder", nullptr, [](const HostFixture&) { return std::string("mywork"); },
       true, [](const HostFixture& f) { return f.host + "/mywork"; }},
      {"absolute name is kept", nullptr, [](const HostFixture& f) { return f.dir.File("abs"); }, true,
       [](const HostFixture& f) { return f.dir.File("abs"); }},
      {"existing own folder is accepted", [](const HostFixture& f) { fs::create_directory(f.host + "/pre"); },
       [](const HostFixture&) { return std::string("pre"); }, true,
       [](const HostFixture& f) { return f.host + "/pre"; }},
      {"missing parent is set silently", nullptr, [](const HostFixture& f) { return f.dir.File("no/such"); }, true,
       [](const HostFixture& f) { return f.dir.File("no/such"); }},
      {"symbolic link to a folder is refused",
       [](const HostFixture& f) {
         // The target is a real folder that would be accepted under its own name, so the refusal
         // is due to the link alone.
         fs::create_directory(f.dir.File("outside"));
         fs::create_directory_symlink(f.dir.File("outside"), f.host + "/link");
       },
       [](const HostFixture&) { return std::string("link"); }, false, nullptr},
      {"a file is refused", [](const HostFixture& f) { WriteFile(f.host + "/file"); },
       [](const HostFixture&) { return std::string("file"); }, false, nullptr},
      {"another user's folder is refused",
       [](const HostFixture& f) {
         fs::create_directory(f.host + "/theirs");
         // Giving a folder to another user takes root, hence the needsRoot flag at the end of this
         // row.
         ASSERT_EQ(::chown((f.host + "/theirs").c_str(), 65534, 65534), 0);
       },
       [](const HostFixture&) { return std::string("theirs"); }, false, nullptr, true},
  };
  for (const SetWorkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without root the chown in prepare would fail, so the row is passed over instead of reported
    // as an error.
    if (c.needsRoot && ::geteuid() != 0) continue;
    RunInChild([&c] {
      HostFixture f;
      if (c.prepare) c.prepare(f);
      const std::string name = c.workName(f);
      ASSERT_EQ(UlvSetWork(name.c_str()), c.accepted);
      if (!c.accepted) {
        // Nothing was decided: another name still sets the folder.
        EXPECT_TRUE(UlvSetWork("fresh"));
        EXPECT_EQ(UlvGetWorkUlvPath(), (f.host + "/fresh").c_str());
        return;
      }
      const std::string path = c.expectedPath(f);
      EXPECT_EQ(UlvGetWorkUlvPath(), path.c_str());
      // The name comes back as it was given, for example "mywork", while the path above is the
      // joined form.
      EXPECT_EQ(UlvGetWork(), name.c_str());
      // Once a folder is set, another name is refused, but an empty name still returns true and
      // changes nothing.
      EXPECT_FALSE(UlvSetWork("another"));
      EXPECT_TRUE(UlvSetWork(""));
      EXPECT_EQ(UlvGetWorkUlvPath(), path.c_str());
      // A refused name must not leave a folder behind.
      EXPECT_FALSE(fs::exists(f.host + "/another"));
      struct stat st {};
      // In the missing parent row there is no folder, so stat fails and the mode is not checked. A
      // folder that existed before keeps the mode it had.
      if (::stat(path.c_str(), &st) == 0 && c.prepare == nullptr) {
        // The new folder is open to its owner only.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
      }
    });
  }
}

// Asking for the path before any UlvSetWork picks the default name, creates the folder and uses up
// the one choice, so "late" is refused just as a second name would be.
TEST(FoldersTest, AccessorFirstFixesTheDefaultFolder) {
  RunInChild([] {
    HostFixture f;
    const CString path = UlvGetWorkUlvPath();
    // UlvGetWork must return the very name used for the folder. Were it made anew on each call,
    // the two could differ as soon as the second changes.
    EXPECT_EQ(path, plat::JoinPath(f.host.c_str(), UlvGetWork()));
    EXPECT_TRUE(fs::is_directory(path.GetString()));
    EXPECT_FALSE(UlvSetWork("late"));
    EXPECT_TRUE(UlvSetWork(""));
    EXPECT_EQ(UlvGetWorkUlvPath(), path);
  });
}

TEST(FoldersTest, NamesAreExact) {
  RunInChild([] {
    HostFixture f;
    // Paths outside the work folder create nothing.
    EXPECT_EQ(UlvGetModulePathName(), f.exe.c_str());
    EXPECT_EQ(UlvGetModulePath(), f.host.c_str());
    EXPECT_EQ(GetAppFolder(), f.host.c_str());
    EXPECT_EQ(UlvGetConfigPathName(), (f.host + "/config.txt").c_str());
    EXPECT_EQ(GetConverterPathName(), (f.host + "/UlvConverter").c_str());
    // The one entry is the host executable, so none of the calls above has created a config file,
    // a converter or a default work folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.host), fs::directory_iterator()), 1);

    ASSERT_TRUE(UlvSetWork("w"));
    const std::string work = f.host + "/w";
    EXPECT_EQ(UlvGetWork(), "w");
    EXPECT_EQ(UlvGetWorkUlvPathName(), (work + "/work" + Pid() + ".ulv").c_str());
    // Each call takes the next number, so two caches of one process get different files. The call
    // has a side effect and cannot be repeated just to look at the name.
    EXPECT_EQ(UlvGetWorkCacheUlvPathName(), (work + "/work" + Pid() + "-1.cache").c_str());
    EXPECT_EQ(UlvGetWorkCacheUlvPathName(), (work + "/work" + Pid() + "-2.cache").c_str());
    EXPECT_EQ(GetWorkFilePathName("UlvLog.txt"), (work + "/UlvLog.txt").c_str());
    // Setting the work folder does not create this subfolder; the accessor on the next line does.
    EXPECT_FALSE(fs::exists(work + "/shader_resource"));
    EXPECT_EQ(UlvGetShaderResourcePath(), (work + "/shader_resource").c_str());
    EXPECT_TRUE(fs::is_directory(work + "/shader_resource"));
  });
}

// Local time is UTC from here on, so default names can be predicted.
void UseUtc() {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

// Builds the name expected for second t in the calling process. For t = 0 and process id 42 it
// gives KES_TMP_FOLDER-19700101-000000-42, as tm_year counts from 1900 and tm_mon from 0. It
// matches the local time in the real name only after UseUtc, and must run in the child because it
// reads the process id.
std::string DefaultNameAt(time_t t) {
  tm utc{};
  ::gmtime_r(&t, &utc);
  char text[80];
  std::snprintf(text, sizeof text, "KES_TMP_FOLDER-%04d%02d%02d-%02d%02d%02d-%d", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(::getpid()));
  return text;
}

TEST(FoldersTest, DefaultNameIsLocalTimeAndPidAndStaysFixed) {
  RunInChild([] {
    UseUtc();
    HostFixture f;
    // The clock may tick between the calls, so the times before and after are both taken and a
    // name made in either second is accepted.
    const time_t before = ::time(nullptr);
    // This returns a new name for the current second and decides nothing, whereas UlvGetWork on
    // the next line fixes the folder.
    const std::string fresh = UlvGetTempFolderName().GetString();
    const std::string name = UlvGetWork().GetString();
    const time_t after = ::time(nullptr);
    EXPECT_TRUE(fresh == DefaultNameAt(before) || fresh == DefaultNameAt(after)) << fresh;
    EXPECT_TRUE(name == DefaultNameAt(before) || name == DefaultNameAt(after)) << name;
    EXPECT_EQ(UlvGetWorkUlvPath(), (f.host + "/" + name).c_str());
    while (::time(nullptr) <= after) ::usleep(50 * 1000);
    // A later call returns the name the folder was made with, not a new one.
    EXPECT_NE(UlvGetTempFolderName(), name.c_str());
    // The loop above waited for a later second, so a name built again now would differ from the
    // stored one.
    EXPECT_EQ(UlvGetWork(), name.c_str());
  });
}

// When the default folder cannot be used, the accessors return empty strings rather than a path
// that starts at the wrong place. The refusal is not stored as a decision, so UlvSetWork can still
// choose a folder later.
TEST(FoldersTest, RefusedDefaultLeavesEveryWorkNameEmpty) {
  RunInChild([] {
    UseUtc();
    HostFixture f;
    // Plant files at the default names of the next few seconds.
    const time_t now = ::time(nullptr);
    // A plain file cannot serve as work folder. Covering five seconds, from one before now to
    // three after, makes the refusal hold even if the clock ticks before the accessors run.
    for (time_t t = now - 1; t <= now + 3; ++t) WriteFile(f.host + "/" + DefaultNameAt(t));
    EXPECT_EQ(UlvGetWorkUlvPath(), "");
    EXPECT_EQ(UlvGetWork(), "");
    EXPECT_EQ(UlvGetWorkUlvPathName(), "");
    EXPECT_EQ(UlvGetWorkCacheUlvPathName(), "");
    EXPECT_EQ(UlvGetShaderResourcePath(), "");
    EXPECT_EQ(GetWorkFilePathName("UlvLog.txt"), "");
    // The optimiser lookup also searches the host folder, so it still has an answer without a work
    // folder.
    EXPECT_EQ(UlvGetOptimizerPathName(), (f.host + "/UlvOptimizerD").c_str());
    EXPECT_TRUE(UlvSetWork("ok"));
    EXPECT_EQ(UlvGetWorkUlvPathName(), (f.host + "/ok/work" + Pid() + ".ulv").c_str());
  });
}

// One row of the lookup test: the files placed in the two folders and the two paths that must then
// be returned.
struct LookupCase {
  const char* name;
  std::vector<std::string> hostFiles;
  std::vector<std::string> workFiles;
  const char* converter;  // expected, relative to the host folder
  const char* optimizer;  // expected; "work/..." is inside the work folder
};

// The converter is UlvConverter_x64 beside the host if present, else UlvConverter. The optimiser
// is searched as work/UlvOptimizer, then beside the host as UlvOptimizer_x64, UlvOptimizer and
// UlvOptimizerD_x64. The last name, UlvConverter or UlvOptimizerD, is returned even when no such
// file exists. The final row shows that an x64 optimiser in the work folder is not considered.
TEST(FoldersTest, ConverterAndOptimizerLookup) {
  const LookupCase cases[] = {
      {"nothing exists", {}, {}, "UlvConverter", "UlvOptimizerD"},
      {"x64 converter", {"UlvConverter_x64", "UlvConverter"}, {}, "UlvConverter_x64", "UlvOptimizerD"},
      {"x64 optimiser wins beside the host",
       {"UlvOptimizer_x64", "UlvOptimizer"},
       {},
       "UlvConverter",
       "UlvOptimizer_x64"},
      {"work folder optimiser wins",
       {"UlvOptimizer_x64", "UlvOptimizer"},
       {"UlvOptimizer"},
       "UlvConverter",
       "work/UlvOptimizer"},
      {"plain optimiser", {"UlvOptimizer", "UlvOptimizerD_x64"}, {}, "UlvConverter", "UlvOptimizer"},
      {"debug x64 optimiser", {"UlvOptimizerD_x64"}, {"UlvOptimizer_x64"}, "UlvConverter", "UlvOptimizerD_x64"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunInChild([&c] {
      HostFixture f;
      // Creates the work folder, so it has to come before the files that are written into it.
      ASSERT_TRUE(UlvSetWork("work"));
      for (const std::string& leaf : c.hostFiles) WriteFile(f.host + "/" + leaf);
      for (const std::string& leaf : c.workFiles) WriteFile(f.host + "/work/" + leaf);
      EXPECT_EQ(GetConverterPathName(), (f.host + "/" + c.converter).c_str());
      EXPECT_EQ(UlvGetOptimizerPathName(), (f.host + "/" + c.optimizer).c_str());
    });
  }
}

// The path is cut at its last '/' or '\\', and that separator goes to neither part. Hence "/top"
// gives an empty folder, "dir/" an empty name, and a path without separator is all name.
TEST(FoldersTest, SplitFilePath) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  } const cases[] = {
      {"C:\\models\\sub/part.ulv", "C:\\models\\sub", "part.ulv"},
      {"/a/b\\c", "/a/b", "c"},
      {"plain.ulv", "", "plain.ulv"},
      {"/top", "", "top"},
      {"dir/", "dir", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starting from "old" proves that both outputs are overwritten, even where the result is
    // empty.
    CString folder = "old";
    CString name = "old";
    UlvSplitFilePath(c.path, folder, name);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(name, c.name);
  }
  // The source and the folder output are the same string here, so the split must not lose the name
  // by storing the folder first.
  CString inPlace = "x/y";
  CString other;
  UlvSplitFilePath(inPlace, inPlace, other);
  EXPECT_EQ(inPlace, "x");
  EXPECT_EQ(other, "y");
}

// In 932 "\x95\x5C" and "\x83\x7C" end in the bytes of '\\' and '|' but
// hold no separator.
TEST(FoldersTest, SplitFilePathWalksDoubleByteCharacters) {
  // The same bytes give different answers by code page. In 1252 each byte is a character of its
  // own, so the 0x5C in the last row is a real separator and the folder becomes "dir/\x95".
  struct Case {
    uint32_t codePage;
    const char* path;
    const char* folder;
    const char* name;
  } const cases[] = {
      {plat::kCodePage932, "C:\\\x95\x5C\\\x83\x7C\x95\x5C.ulv", "C:\\\x95\x5C", "\x83\x7C\x95\x5C.ulv"},
      {plat::kCodePage932, "dir/\x95\x5C.txt", "dir", "\x95\x5C.txt"},
      {plat::kCodePage1252, "dir/\x95\x5C.txt", "dir/\x95", ".txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The split reads the code page when it is called, so it must be set before each row.
    ASSERT_TRUE(plat::SetAnsiCodePage(c.codePage));
    CString folder, name;
    UlvSplitFilePath(c.path, folder, name);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(name, c.name);
  }
  // This test runs in the shared test process, so a double-byte code page left in force would
  // reach the tests after it.
  ASSERT_TRUE(plat::SetAnsiCodePage(plat::kCodePageUtf8));
}

// A work folder named "\x93\xFA\x96\x7B\x95\x5C" (three kanji in 932, the
// last byte that of '\\'): every name inside it is joined with a separator
// and found again by the splits and the tree delete.
TEST(FoldersTest, AJapaneseWorkFolderName) {
  RunInChild([] {
    // Must precede the path calls: read as single bytes, the last byte of the name would pass for
    // a separator and the joins would add none.
    ASSERT_TRUE(plat::SetAnsiCodePage(plat::kCodePage932));
    HostFixture f;
    const std::string name = "\x93\xFA\x96\x7B\x95\x5C";
    const std::string work = f.host + "/" + name;
    ASSERT_TRUE(UlvSetWork(name.c_str()));
    EXPECT_EQ(UlvGetWorkUlvPath(), work.c_str());
    EXPECT_EQ(UlvGetWorkUlvPathName(), (work + "/work" + Pid() + ".ulv").c_str());
    EXPECT_EQ(UlvGetWorkCacheUlvPathName(), (work + "/work" + Pid() + "-1.cache").c_str());
    EXPECT_EQ(UlvGetShaderResourcePath(), (work + "/shader_resource").c_str());
    EXPECT_TRUE(fs::is_directory(work + "/shader_resource"));
    // Gives the tree delete below something to find two levels down, past the name that ends in
    // 0x5C.
    WriteFile(work + "/shader_resource/icon.png");

    CString folder, leaf;
    // The cut must fall at the '/' after the folder name and not at the 0x5C just before it.
    UlvSplitFilePath(UlvGetWorkUlvPathName(), folder, leaf);
    EXPECT_EQ(folder, work.c_str());
    EXPECT_EQ(leaf, ("work" + Pid() + ".ulv").c_str());

    EXPECT_EQ(UlvRecurseRemoveDirectory(UlvGetWorkUlvPath(), false), 0);
    EXPECT_FALSE(fs::exists(work));
  });
}

// Folders count as existing, and links are followed: one to a file exists, a dangling one does
// not.
TEST(FoldersTest, FileExistence) {
  TempDir dir;
  WriteFile(dir.File("f"));
  EXPECT_FALSE(UlvIsFileExist(""));
  EXPECT_TRUE(UlvIsFileExist((dir.File("f")).c_str()));
  EXPECT_TRUE(UlvIsFileExist(dir.path().c_str()));
  EXPECT_FALSE(UlvIsFileExist((dir.File("missing")).c_str()));
  fs::create_symlink(dir.File("f"), dir.File("link"));
  fs::create_symlink(dir.File("missing"), dir.File("dangling"));
  EXPECT_TRUE(UlvIsFileExist((dir.File("link")).c_str()));
  EXPECT_FALSE(UlvIsFileExist((dir.File("dangling")).c_str()));
  // Cut at the zero byte, this path would name the existing file "f"; the whole string has to be
  // judged instead.
  EXPECT_FALSE(UlvIsFileExist(CString(dir.File("f") + std::string(1, '\0') + "x")));
}

// Stamps a file and the host executable with one known time and expects it back as two 32-bit
// halves, low half first. It runs in a child because the fixture changes the host path of the
// process.
TEST(FoldersTest, LastWriteTimeIsTheFileTimeOfTheMtime) {
  RunInChild([] {
    HostFixture f;
    const std::string file = f.dir.File("stamped");
    WriteFile(file);
    // The first entry is the access time and the second the modification time. Only the second has
    // nanoseconds, so reading the wrong one would show.
    const timespec times[2] = {{1700000000, 0}, {1700000000, 123456789}};
    for (const std::string& path : {file, f.exe}) {
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // 100 ns units since 1601: (seconds + 11644473600) * 10^7 + nanoseconds / 100.
    const uint64_t expected = (1700000000ull + 11644473600ull) * 10000000ull + 1234567ull;
    // The 7s prove that both halves are written. The expected value is 133444736001234567, which
    // splits into low 3330266759 and high 31070023.
    uint32_t out[2] = {7, 7};
    UlvGetAppFileLastWriteTime(out, file.c_str());
    EXPECT_EQ(out[0], static_cast<uint32_t>(expected));
    EXPECT_EQ(out[1], static_cast<uint32_t>(expected >> 32));
    uint32_t host[2] = {7, 7};
    // An empty path stands for the host executable, which got the same stamp in the loop above.
    UlvGetAppFileLastWriteTime(host, "");
    EXPECT_EQ(host[0], out[0]);
    EXPECT_EQ(host[1], out[1]);
    uint32_t missing[2] = {7, 7};
    UlvGetAppFileLastWriteTime(missing, (f.dir.File("missing")).c_str());
    // A file that cannot be found sets both halves to zero instead of leaving the old values.
    EXPECT_EQ(missing[0], 0u);
    EXPECT_EQ(missing[1], 0u);
  });
}

// A rename onto an existing name must fail and leave both files in place, where a plain POSIX
// rename would replace the target.
TEST(FoldersTest, RenameNeverReplacesAndRetries) {
  TempDir dir;
  WriteFile(dir.File("a"));
  EXPECT_EQ(UlvRenameFile((dir.File("a")).c_str(), (dir.File("b")).c_str()), 0);
  EXPECT_TRUE(fs::exists(dir.File("b")));
  WriteFile(dir.File("c"));
  // With the fake clock the waits between attempts advance the tick count, so the number of
  // retries can be read from it: 1000 + 5 x 100 = 1500.
  plat::UseFakeClock(true, 1000);
  EXPECT_EQ(UlvRenameFile((dir.File("c")).c_str(), (dir.File("b")).c_str()), -1);
  EXPECT_EQ(plat::GetTickMs(), 1500u);  // five waits of 100 ms between six attempts
  // Back to the real clock, because later tests share this process.
  plat::UseFakeClock(false);
  EXPECT_TRUE(fs::exists(dir.File("c")));
  EXPECT_EQ(fs::file_size(dir.File("b")), 1u);
}

// Covers the results 10 for an empty or missing path, 20 for something that is not a folder, 30
// when part of the tree stays, and 0 when it is gone. The second argument says whether read-only
// entries may be made writable and removed.
TEST(FoldersTest, RecurseRemoveDirectory) {
  TempDir dir;
  EXPECT_EQ(UlvRecurseRemoveDirectory("", false), 10);
  EXPECT_EQ(UlvRecurseRemoveDirectory((dir.File("missing")).c_str(), false), 10);
  WriteFile(dir.File("plain"));
  EXPECT_EQ(UlvRecurseRemoveDirectory((dir.File("plain")).c_str(), false), 20);

  // A tree with a read-only file deep inside and links to outside things.
  const std::string tree = dir.File("tree");
  fs::create_directories(tree + "/sub/deeper");
  WriteFile(tree + "/top.txt");
  WriteFile(tree + "/sub/deeper/locked.txt");
  // POSIX lets a file be unlinked whatever its own mode, so it is the delete function that honours
  // this read-only mark.
  ASSERT_EQ(::chmod((tree + "/sub/deeper/locked.txt").c_str(), 0444), 0);
  fs::create_directory(dir.File("outside"));
  WriteFile(dir.File("outside/keep.txt"));
  // The outside file is read-only too, so that a mode change made through the link would be
  // noticed at the end.
  ASSERT_EQ(::chmod((dir.File("outside/keep.txt")).c_str(), 0444), 0);
  fs::create_directory_symlink(dir.File("outside"), tree + "/sub/dirlink");
  fs::create_symlink(dir.File("outside/keep.txt"), tree + "/filelink");

  // One locked file does not stop the walk: the other entries go, links included, and only the
  // locked file with its parent folders remains.
  EXPECT_EQ(UlvRecurseRemoveDirectory(tree.c_str(), false), 30);
  EXPECT_TRUE(fs::exists(tree + "/sub/deeper/locked.txt"));
  EXPECT_FALSE(fs::exists(tree + "/top.txt"));
  EXPECT_FALSE(fs::is_symlink(tree + "/filelink"));
  EXPECT_FALSE(fs::is_symlink(tree + "/sub/dirlink"));

  // The first pass removed this link, so it is made again to be met by the pass that clears
  // read-only marks.
  fs::create_symlink(dir.File("outside/keep.txt"), tree + "/filelink");
  // For an ordinary user, entries of a folder without write permission cannot be removed until the
  // folder itself is made writable.
  ASSERT_EQ(::chmod((tree + "/sub").c_str(), 0555), 0);
  EXPECT_EQ(UlvRecurseRemoveDirectory(tree.c_str(), true), 0);
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_TRUE(fs::exists(dir.File("outside/keep.txt")));
  // The link was removed without touching its target, whose write permission is still off.
  EXPECT_EQ(fs::status(dir.File("outside/keep.txt")).permissions() & fs::perms::owner_write, fs::perms::none);

  // A link given as the folder is removed as a link.
  fs::create_directory_symlink(dir.File("outside"), dir.File("toplink"));
  EXPECT_EQ(UlvRecurseRemoveDirectory((dir.File("toplink")).c_str(), true), 0);
  EXPECT_FALSE(fs::is_symlink(dir.File("toplink")));
  EXPECT_TRUE(fs::exists(dir.File("outside/keep.txt")));
}

TEST(FoldersTest, ClearingReadOnlyRemovesReadOnlyFoldersForAnOrdinaryUser) {
  // Exit code by which the child reports that the scenario could not run, as distinct from 0 for
  // success.
  constexpr int kNoTempFolder = 77;
  const int result = test::RunInChildProcess([] {
    // Root ignores folder permissions, so the scenario runs as nobody.
    if (::geteuid() == 0) {
      // The group has to change first: once the user is no longer root, the process may not change
      // its group.
      ASSERT_EQ(::setgid(65534), 0);
      ASSERT_EQ(::setuid(65534), 0);
    }
    // Some build roots (a chroot under a private folder) give nobody no way to /tmp.
    if (::access("/tmp", W_OK | X_OK) != 0) ::_exit(kNoTempFolder);
    // Made after the change of user so that it belongs to that user, who may then change the modes
    // inside it.
    TempDir dir;
    const std::string tree = dir.File("tree");
    fs::create_directories(tree + "/ro/inner");
    WriteFile(tree + "/ro/inner/f");
    WriteFile(tree + "/ro/g");
    // The top folder is locked as well, so write permission has to be restored at each level
    // before its entries can go.
    for (const std::string& folder : {tree + "/ro/inner", tree + "/ro", tree}) {
      ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    EXPECT_EQ(UlvRecurseRemoveDirectory(tree.c_str(), true), 0);
    EXPECT_FALSE(fs::exists(tree));
  });
  // The child hands back only a number, so the skip is declared here in the parent.
  if (result == kNoTempFolder) GTEST_SKIP() << "an ordinary user cannot reach /tmp here";
  EXPECT_EQ(result, 0);
}

// The id of a child that has ended and been waited for: a process that no
// longer runs. -1 on failure.
pid_t ReapedProcessId() {
  // Waiting for the child matters: an ended process that nobody has waited for still holds its id
  // and would look alive. The child leaves with _exit so that it runs none of the exit handlers
  // copied from the test.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  if (pid < 0 || ::waitpid(pid, nullptr, 0) != pid) return -1;
  return pid;
}

// A folder is erased when its name has the known prefix and ends in the id of a process that no
// longer runs. The caller's own folder goes only when the flag is true, and folders of other live
// processes stay in either case.
TEST(FoldersTest, EraseUnusedTempFilesRemovesOnlyDeadFolders) {
  TempDir dir;
  const std::string root = dir.File("apps");
  fs::create_directory(root);
  fs::create_directory(dir.File("outside"));
  WriteFile(dir.File("outside/keep.txt"));

  // A second process that just waits, so that one folder name carries the id of a running process
  // other than the test.
  const pid_t live = ::fork();
  ASSERT_GE(live, 0);
  if (live == 0) {
    ::alarm(60);  // never outlives a failed test by long
    ::pause();
    ::_exit(0);
  }
  const pid_t reaped = ReapedProcessId();
  ASSERT_GT(reaped, 0);

  const std::string stem = root + "/KES_TMP_FOLDER-20260101-000000-";
  const std::string own = stem + Pid();
  const std::string alive = stem + std::to_string(live);
  const std::string dead = stem + std::to_string(reaped);
  // The time differs by a second because the same stamp and id would give the name already used by
  // dead.
  const std::string deadLink = root + "/KES_TMP_FOLDER-20260101-000001-" + std::to_string(reaped);
  // The trailing x makes the last part no number, so the folder must stay although the digits name
  // an ended process.
  const std::string notNumber = stem + std::to_string(reaped) + "x";
  const std::string otherPrefix = root + "/OTHER-20260101-000000-" + std::to_string(reaped);
  for (const std::string& d : {own, alive, dead, notNumber, otherPrefix}) fs::create_directory(d);
  fs::create_directories(dead + "/sub/deeper");
  WriteFile(dead + "/sub/deeper/data.bin");
  fs::create_symlink(dir.File("outside/keep.txt"), dead + "/sub/filelink");
  fs::create_directory_symlink(dir.File("outside"), dead + "/dirlink");
  fs::create_directory_symlink(dir.File("outside"), deadLink);

  EXPECT_FALSE(UlvEraseUnusedTempFiles("", false));
  // The root folder still holds the four kept folders afterwards, so it stays as well.
  EXPECT_TRUE(UlvEraseUnusedTempFiles(root.c_str(), false));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::is_symlink(deadLink));
  EXPECT_TRUE(fs::exists(dir.File("outside/keep.txt")));
  for (const std::string& d : {own, alive, notNumber, otherPrefix}) EXPECT_TRUE(fs::is_directory(d)) << d;

  // With true the caller's own folder is erased even though its process is running.
  EXPECT_TRUE(UlvEraseUnusedTempFiles(root.c_str(), true));
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::is_directory(alive));

  ::kill(live, SIGKILL);
  // Only after this wait is the id free, which turns the folder in alive into an unused one for
  // the last call.
  ASSERT_EQ(::waitpid(live, nullptr, 0), live);
  // These two would outlive any clean-up, and the root folder is removed only when nothing is left
  // in it.
  fs::remove(notNumber);
  fs::remove(otherPrefix);
  // The folder itself goes once it has become empty.
  EXPECT_TRUE(UlvEraseUnusedTempFiles(root.c_str(), false));
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(fs::exists(dir.File("outside/keep.txt")));
}

// A folder of an ended process that cannot be fully deleted makes the call return false, so the
// caller learns that something was left.
TEST(FoldersTest, EraseReportsAFolderThatStays) {
  TempDir dir;
  const pid_t reaped = ReapedProcessId();
  ASSERT_GT(reaped, 0);
  const std::string dead = dir.File(("KES_TMP_FOLDER-20260101-000000-" + std::to_string(reaped)));
  fs::create_directory(dead);
  WriteFile(dead + "/locked");
  // The clean-up leaves read-only files alone, even for root, so this one keeps its folder in
  // place.
  ASSERT_EQ(::chmod((dead + "/locked").c_str(), 0444), 0);
  EXPECT_FALSE(UlvEraseUnusedTempFiles(dir.path().c_str(), false));
  EXPECT_TRUE(fs::exists(dead + "/locked"));
}

}  // namespace
}  // namespace ulv

/*
 * Checks the string pool, which looks up a text by file, section and key in tables whose lines
 * carry a language tag, trying the current language before the default one. Part of the tests
 * write their own tables and rewrite them between lookups to reveal what the cache holds. The
 * others register resources and check how the built-in tables reach the work folder. That writing
 * is done once per process, so these run in child processes, where the first pool call triggers
 * it.
 */
#include "foundation/string_pool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/folders.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace ulv {
namespace {

namespace fs = std::filesystem;

using test::ReadTextFile;
using test::TempDir;
using test::WriteTextFile;

constexpr const char* kNotFound = "Cannot find string";

// A private work folder, set before the pool's first use, and a folder for
// the tables a test writes itself.
struct PoolFixture {
  // Must stay ahead of tables, whose initialiser calls dir.File: members are built in the order
  // they are declared.
  TempDir dir;
  std::string tables = dir.File("tables");
  PoolFixture() {
    // An ASSERT macro returns from the function on failure, which a constructor does not allow, so
    // these are EXPECT checks.
    EXPECT_TRUE(UlvSetWork(dir.File("work").c_str()));
    fs::create_directory(tables);
  }
  void Write(const std::string& file, const std::string& text) const {
    // On failure this leaves only Write; the calling test carries on and its lookups then fail.
    ASSERT_TRUE(WriteTextFile(tables + "/" + file + ".utf8", text));
  }
};

// Looks up through both forms: the bool form must leave out alone on a miss.
void ExpectLookup(const char* file, const char* section, const char* key, const char* expected) {
  SCOPED_TRACE(std::string(file) + " / " + section + " / " + key);
  CString out = "unchanged";
  EXPECT_EQ(UlvStringPool::GetString(file, section, key, out), expected != nullptr);
  // The preset text tells a miss from a hit with an empty value: a miss keeps "unchanged", a hit
  // on an empty text must overwrite it.
  EXPECT_EQ(out, expected ? expected : "unchanged");
  EXPECT_EQ(UlvStringPool::GetString(file, section, key), expected ? expected : kNotFound);
}

// An empty expected text is a hit, as for E5 in the escape case; only a null pointer stands for a
// miss.
struct Lookup {
  const char* file;
  const char* section;
  const char* key;
  const char* expected;  // null: not found
};

struct TableCase {
  const char* name;
  std::string text;  // of "Table.utf8"
  const char* language;
  const char* defaultLanguage;
  std::vector<Lookup> lookups;
  // Kept last with a default, so that a row names a code page only if it needs another one than
  // UTF-8.
  uint32_t codePage = plat::kCodePageUtf8;
};

// The rows fix which line wins. With JPN current and ENG as default, the last JPN line counts, so
// L gives "last"; where ENG is both, the first line counts, so OK gives "One". The tag is what
// follows the last underscore: A_B_ENG holds key A_B, and key A misses. A line without a tag or
// without an equals sign is skipped, and only the first equals sign splits, so Eq gives "a=b".
TEST(StringPoolTest, FileSyntaxAndLookups) {
  // In the escape row \0 ends the value, a lone backslash at the line's end is dropped, and an
  // unknown escape such as \q yields its letter. In the header row "[T" lacks its bracket, so
  // M_ENG belongs to neither T nor the earlier S; text after a closing bracket is ignored, while
  // blanks inside the brackets are part of the name. An ill-formed UTF-8 byte turns into the
  // replacement character, which code page 1252 can only show as a question mark.
  const TableCase cases[] = {
      {"current language after the default",
       "[S]\nOK_ENG=Yes\nOK_JPN=Hai\nL_JPN=first\nL_JPN=last\nX_FRA=other\n",
       "JPN",
       "ENG",
       {{"Table", "S", "OK", "Hai"}, {"Table", "S", "L", "last"}, {"Table", "S", "X", nullptr}}},
      {"current language before the default", "[S]\nOK_JPN=Hai\nOK_ENG=Yes\nE_ENG=only\n", "JPN", "ENG",
       {{"Table", "S", "OK", "Hai"}, {"Table", "S", "E", "only"}}},
      {"first default line wins", "[S]\nOK_ENG=One\nOK_ENG=Two\n", "ENG", "ENG", {{"Table", "S", "OK", "One"}}},
      {"key lines",
       "[S]\nA_B_ENG = x\nAB=y\nAB_ENG y\n  C_ENG\t=\t  spaced value  \nEq_ENG=a=b\n",
       "ENG",
       "ENG",
       {{"Table", "S", "A_B", "x"},
        {"Table", "S", "A", nullptr},
        {"Table", "S", "AB", nullptr},
        {"Table", "S", "C", "spaced value"},
        {"Table", "S", "Eq", "a=b"}}},
      {"escapes",
       "[S]\nE1_ENG=a\\tb\\\\c\\0d\nE2_ENG=end\\\nE3_ENG=\\q\\n\\r\nE4_ENG=\\\\\nE5_ENG=\\0\n",
       "ENG",
       "ENG",
       {{"Table", "S", "E1", "a\tb\\c"},
        {"Table", "S", "E2", "end"},
        {"Table", "S", "E3", "q\n\r"},
        {"Table", "S", "E4", "\\"},
        {"Table", "S", "E5", ""}}},
      {"comments and headers",
       "TOP_ENG=0\n;C_ENG=1\n[S]\n;K_ENG=no\n/K_ENG=no\nK_ENG=yes\n[T\nM_ENG=muted\n[U] rest\nN_ENG=3\n[ V ]\nP_ENG=4\n",
       "ENG",
       "ENG",
       {{"Table", "", "TOP", nullptr},
        {"Table", "S", "K", "yes"},
        {"Table", "T", "M", nullptr},
        {"Table", "S", "M", nullptr},
        {"Table", "U", "N", "3"},
        {"Table", " V ", "P", "4"},
        {"Table", "V", "P", nullptr}}},
      {"letter case of file, section, key and tag", "[Sec]\nkey_eng=v\nKEY_jpn=w\n", "Jpn", "eNG",
       {{"tABLE", "SEC", "Key", "w"}, {"table", "sec", "KEY", "w"}}},
      {"CRLF and a byte-order mark", "\xEF\xBB\xBF[S]\r\nA_ENG=1\r\nB_ENG=two words \r\n", "ENG", "ENG",
       {{"Table", "S", "A", "1"}, {"Table", "S", "B", "two words"}}},
      {"UTF-8 in a UTF-8 code page", "[\xC3\x9C]\nK_ENG=\xC3\xA9\xFF\n", "ENG", "ENG",
       {{"Table", "\xC3\x9C", "K", "\xC3\xA9\xEF\xBF\xBD"}}},
      {"UTF-8 in code page 1252", "[\xC3\x9C]\nK_ENG=\xC3\xA9\xFF\n", "ENG", "ENG",
       {{"Table", "\xDC", "K", "\xE9?"}, {"Table", "\xC3\x9C", "K", nullptr}}, plat::kCodePage1252},
  };
  PoolFixture f;
  int index = 0;
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder per case: the change of folder empties the cache.
    const std::string folder = f.dir.File("case" + std::to_string(index++));
    fs::create_directory(folder);
    ASSERT_TRUE(WriteTextFile(folder + "/Table.utf8", c.text));
    // Set before the lookups read the table, since section names and values are matched and
    // returned in this code page.
    ASSERT_TRUE(plat::SetAnsiCodePage(c.codePage));
    UlvStringPool::Initialize(folder.c_str(), c.language, c.defaultLanguage);
    for (const Lookup& l : c.lookups) ExpectLookup(l.file, l.section, l.key, l.expected);
    // The code page is process-wide; without this the last row would leave 1252 behind for later
    // tests.
    ASSERT_TRUE(plat::SetAnsiCodePage(plat::kCodePageUtf8));
  }
  ExpectLookup("Missing", "S", "K", nullptr);
}

// What the cache keeps is seen by rewriting the file between lookups.
TEST(StringPoolTest, SettingsThatChangeEmptyTheCache) {
  PoolFixture f;
  f.Write("T", "[S]\nK_ENG=e1\nK_JPN=j1\n");
  UlvStringPool::Initialize(f.tables.c_str(), "JPN", "ENG");
  ExpectLookup("T", "S", "K", "j1");
  f.Write("T", "[S]\nK_ENG=e2\nK_JPN=j2\nK_FRA=f2\n");
  // These three calls repeat the present settings in another letter case or with extra slashes.
  // They count as no change, so the cache stays and the lookup still gives j1 although the file
  // now says j2.
  UlvStringPool::SetLanguage("jpn");
  UlvStringPool::SetDefaultLanguage("Eng");
  UlvStringPool::SetStringPoolPath((f.tables + "//").c_str());
  ExpectLookup("T", "S", "K", "j1");
  // A real change of language drops the cache, so the file is read again and gives e2, not e1.
  UlvStringPool::SetLanguage("ENG");
  ExpectLookup("T", "S", "K", "e2");
  f.Write("T", "[S]\nK_ENG=e3\nK_FRA=f3\n");
  UlvStringPool::SetDefaultLanguage("FRA");
  // The answer e3 instead of e2 also proves that changing only the default language caused a new
  // read.
  ExpectLookup("T", "S", "K", "e3");  // the current language still wins
  f.Write("T", "[S]\nK_FRA=f4\n");
  UlvStringPool::SetStringPoolPath(f.dir.File("other").c_str());
  ExpectLookup("T", "S", "K", nullptr);
  UlvStringPool::SetStringPoolPath(f.tables.c_str());
  // K has no ENG line any more, so the default language FRA supplies the text.
  ExpectLookup("T", "S", "K", "f4");
}

// A failed search for a file is cached like a table: creating the file later does not help until a
// setting really changes.
TEST(StringPoolTest, MissingFileIsNotLookedForUntilASettingChanges) {
  PoolFixture f;
  UlvStringPool::Initialize(f.tables.c_str(), "ENG", "ENG");
  ExpectLookup("Late", "S", "K", nullptr);
  f.Write("Late", "[S]\nK_ENG=here\n");
  ExpectLookup("Late", "S", "K", nullptr);
  // The same language in another letter case is no change, so the remembered miss stands.
  UlvStringPool::SetLanguage("eng");
  ExpectLookup("Late", "S", "K", nullptr);
  UlvStringPool::SetLanguage("FRA");
  // FRA is current now but the table has no FRA line; the text comes from the default ENG.
  ExpectLookup("Late", "S", "K", "here");
}

TEST(StringPoolTest, FolderSeparatorsAreNormalised) {
  // Backslashes become slashes and trailing separators are dropped, however many and of either
  // kind. A path made of separators alone keeps one, so the root does not turn into the empty
  // path.
  const struct {
    const char* given;
    const char* stored;
  } cases[] = {
      {"C:/tables/", "C:/tables"}, {"\\tables\\", "/tables"}, {"a\\b/c", "a/b/c"}, {"/tables//\\", "/tables"},
      {"/", "/"},                  {"\\\\", "/"},             {"", ""},           {"rel", "rel"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeStringPoolFolder(c.given), c.stored) << c.given;

  PoolFixture f;
  f.Write("T", "[S]\nK_ENG=found\n");
  std::string windowsForm = f.tables + "\\\\";
  // Turns every slash round, so the lookup below succeeds only if the pool normalises the folder
  // before opening files.
  for (char& ch : windowsForm) ch = ch == '/' ? '\\' : ch;
  UlvStringPool::SetStringPoolPath(windowsForm.c_str());
  ExpectLookup("T", "S", "K", "found");
}

// The seven built-in tables and their resource names.
const char* const kBuiltIn[] = {"Quaverline", "UlvTarnwick", "UlvBase", "UlvCorvell",
                                "UlvCorvellData", "UlvMirrowLib", "UlvMenu"};

// Returns a sorted set because directory_iterator gives no fixed order, so results can be compared
// directly.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Uses lstat, so a symbolic link reports its own mode and not its target's. A failed call gives 0,
// which matches none of the expected modes.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Work folder, registered resources and the once-per-process writing are process state, so each
// body starts from a fresh process and leaves nothing behind for the next test.
void RunInChild(const std::function<void()>& body) { EXPECT_EQ(test::RunInChildProcess(body), 0); }

TEST(StringPoolTest, BuiltInTablesAreWrittenFromTheResources) {
  RunInChild([] {
    TempDir dir;
    ASSERT_TRUE(UlvSetWork(dir.File("work").c_str()));
    // Each table's bytes name it; one holds a zero byte and no line end.
    std::vector<std::string> bytes;
    for (const char* name : kBuiltIn) bytes.push_back(std::string("[S]\nK_ENG=") + name + "\n");
    // The length is given because the plain constructor would stop at the zero byte: 4 bytes of
    // header line, 6 of "K_ENG=" and 3 of value make 13.
    bytes[4] = std::string("[S]\nK_ENG=a\0b", 13);
    for (size_t i = 0; i < bytes.size(); ++i) {
      const std::string resource = std::string(kBuiltIn[i]) + "_utf8";
      if (i == 1) {
        plat::RegisterResource("RT_RCDATA", resource.c_str(), "", 0);  // empty: not written
      } else if (i == 3) {
        plat::RegisterResource("RT_ICON", resource.c_str(), bytes[i].data(), bytes[i].size());  // wrong type
      } else {
        // The type is registered in lower case here and these tables are still expected, so
        // resource types match without regard to case.
        plat::RegisterResource("rt_rcdata", resource.c_str(), bytes[i].data(), bytes[i].size());
      }
    }
    // The first use sets another folder: the tables still go to the work
    // folder's, and the other folder is not made.
    UlvStringPool::Initialize(dir.File("elsewhere").c_str(), "ENG", "ENG");
    EXPECT_FALSE(fs::exists(dir.File("elsewhere")));
    const std::string folder = dir.File("work/string");
    EXPECT_EQ(ModeOf(folder), 0700u);
    const std::set<std::string> expected = {"Quaverline.utf8", "UlvBase.utf8", "UlvCorvellData.utf8",
                                            "UlvMirrowLib.utf8", "UlvMenu.utf8"};
    // Of the seven tables, index 1 is empty and index 3 has the wrong type, which leaves these
    // five.
    ASSERT_EQ(Entries(folder), expected);
    for (size_t i : {0, 2, 4, 5, 6}) {
      const std::string path = folder + "/" + kBuiltIn[i] + ".utf8";
      EXPECT_EQ(ReadTextFile(path), bytes[i]) << path;
      EXPECT_EQ(ModeOf(path), 0600u) << path;
    }

    // Initialize pointed the pool at "elsewhere", so it must be turned to the work folder's tables
    // before they can be looked up.
    UlvStringPool::SetStringPoolPath(folder.c_str());
    ExpectLookup("UlvMenu", "S", "K", "UlvMenu");
    ExpectLookup("UlvCorvellData", "S", "K", "a");  // the zero byte ends the line's text
    // Once per process: a table deleted now is not written again.
    fs::remove(folder + "/UlvBase.utf8");
    // The changed setting makes the pool set itself up again, which is the moment a second writing
    // would happen.
    UlvStringPool::SetLanguage("FRA");
    EXPECT_FALSE(fs::exists(folder + "/UlvBase.utf8"));
  });
}

TEST(StringPoolTest, DefaultFolderIsTheWorkFoldersStringFolder) {
  RunInChild([] {
    TempDir dir;
    ASSERT_TRUE(UlvSetWork(dir.File("work").c_str()));
    static const char kBase[] = "[S]\nK_ENG=base\n";
    // The size leaves out the literal's terminating zero, which would otherwise end up in the
    // table file.
    plat::RegisterResource("RT_RCDATA", "UlvBase_utf8", kBase, sizeof kBase - 1);
    // No setting was made before, so this lookup is itself the first use: it has to write the
    // table and then read it from the default folder.
    ExpectLookup("UlvBase", "S", "K", "base");
  });
}

TEST(StringPoolTest, ExistingNamesAreLeftAlone) {
  RunInChild([] {
    TempDir dir;
    ASSERT_TRUE(UlvSetWork(dir.File("work").c_str()));
    const std::string folder = dir.File("work/string");
    // Made before the first pool call, so that the pool meets a folder that already has entries.
    fs::create_directory(folder);
    ASSERT_TRUE(WriteTextFile(folder + "/UlvBase.utf8", "[S]\nK_ENG=mine\n"));
    ASSERT_TRUE(WriteTextFile(dir.File("existing"), "keep"));
    fs::create_symlink(dir.File("existing"), folder + "/Quaverline.utf8");
    // The target does not exist, so a check that follows links would take the name for free, and
    // writing through the link would create "absent".
    fs::create_symlink(dir.File("absent"), folder + "/UlvMenu.utf8");
    static const char kTable[] = "[S]\nK_ENG=resource\n";
    for (const char* name : {"UlvBase_utf8", "Quaverline_utf8", "UlvMenu_utf8", "UlvMirrowLib_utf8"}) {
      plat::RegisterResource("RT_RCDATA", name, kTable, sizeof kTable - 1);
    }
    ExpectLookup("UlvBase", "S", "K", "mine");
    EXPECT_EQ(ReadTextFile(dir.File("existing")), "keep");
    EXPECT_TRUE(fs::is_symlink(folder + "/Quaverline.utf8"));
    EXPECT_TRUE(fs::is_symlink(folder + "/UlvMenu.utf8"));
    EXPECT_FALSE(fs::exists(dir.File("absent")));
    // The one name that was free shows that writing did take place in this run, so the untouched
    // entries above were really passed over.
    EXPECT_EQ(ReadTextFile(folder + "/UlvMirrowLib.utf8"), kTable);
  });
}

TEST(StringPoolTest, ShortWriteLeavesNoFile) {
  RunInChild([] {
    TempDir dir;
    ASSERT_TRUE(UlvSetWork(dir.File("work").c_str()));
    static const std::string kLong(100, 'x');
    static const char kShort[] = "[S]\n";
    // With the limit of 16 bytes set below, these 100 bytes cannot be written in full while the 4
    // bytes of kShort can.
    plat::RegisterResource("RT_RCDATA", "UlvBase_utf8", kLong.data(), kLong.size());
    plat::RegisterResource("RT_RCDATA", "UlvMenu_utf8", kShort, sizeof kShort - 1);
    // Writes past 16 bytes fall short instead of raising a signal.
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit holds for the whole process, which is another reason to stay in a child.
    rlimit limit{16, 16};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    UlvStringPool::SetLanguage("ENG");
    // The partly written UlvBase table has to be removed again, and its failure must not keep
    // UlvMenu from being written.
    EXPECT_EQ(Entries(dir.File("work/string")), std::set<std::string>{"UlvMenu.utf8"});
  });
}

// Names the default work folder may take during the next seconds.
std::vector<std::string> DefaultWorkNames(int seconds) {
  std::vector<std::string> names;
  const time_t now = ::time(nullptr);
  // Starts one second back and includes the last second, so an argument of 20 gives 22 names.
  for (int s = -1; s <= seconds; ++s) {
    const time_t t = now + s;
    tm local{};
    ::localtime_r(&t, &local);
    char name[128];
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections. The process id is
    // part of the name, so the names must be built in the child that will use them.
    std::snprintf(name, sizeof name, "%s-%04d%02d%02d-%02d%02d%02d-%d", c_csTempFolderPrefix, local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(::getpid()));
    names.push_back(name);
  }
  return names;
}

TEST(StringPoolTest, UnsetWorkFolderWritesAndReadsNothing) {
  // Recorded beforehand because an empty work path joined with "/string" would name a folder at
  // the root; the child checks that this did not come about.
  const bool rootHadStrings = fs::exists("/string");
  RunInChild([rootHadStrings] {
    TempDir dir;
    const std::string host = dir.File("host");
    fs::create_directory(host);
    plat::SetHostExecutablePathForTest((host + "/ulv_host").c_str());
    // Every default name is taken by a file, so the work folder stays unset.
    for (const std::string& name : DefaultWorkNames(20)) ASSERT_TRUE(WriteTextFile(host + "/" + name, "x"));
    // A table in a "string" folder of the current directory is never read.
    const std::string cwd = dir.File("cwd");
    fs::create_directories(cwd + "/string");
    ASSERT_TRUE(WriteTextFile(cwd + "/string/UlvBase.utf8", "[S]\nK_ENG=cwd\n"));
    // From here a relative "string" path would resolve to the planted table, which the lookup
    // below must not find.
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    static const char kBase[] = "[S]\nK_ENG=base\n";
    plat::RegisterResource("RT_RCDATA", "UlvBase_utf8", kBase, sizeof kBase - 1);

    ExpectLookup("UlvBase", "S", "K", nullptr);
    EXPECT_TRUE(UlvGetWorkUlvPath().IsEmpty());
    EXPECT_EQ(Entries(cwd), std::set<std::string>{"string"});
    EXPECT_EQ(Entries(cwd + "/string"), std::set<std::string>{"UlvBase.utf8"});
    EXPECT_EQ(fs::exists("/string"), rootHadStrings);

    // Once the host sets a folder, the next set-up writes the tables there.
    ASSERT_TRUE(UlvSetWork(dir.File("late").c_str()));
    // The earlier attempt had no folder to write to and so did not use up the once-per-process
    // writing.
    UlvStringPool::SetLanguage("ENG");
    EXPECT_EQ(ReadTextFile(dir.File("late/string/UlvBase.utf8")), kBase);
  });
}

}  // namespace
}  // namespace ulv

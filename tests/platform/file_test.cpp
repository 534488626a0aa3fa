/*
 * Runs the platform file layer against real files in a temporary directory: opening, sharing,
 * reading, writing, renaming, listing and deleting. The fixture's m_dir supplies that directory,
 * and Name() turns a leaf into the CString path the layer takes. Set-up and checks often go round
 * the layer, through text helpers or plain system calls, so its results are held against the real
 * file system. LastError() gives an errno value and is read straight after the call that failed.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "tests/support/temp_dir.h"

namespace ulv::plat {
namespace {

class FileTest : public testing::Test {
 protected:
  CString Name(const char* leaf) const { return CString(m_dir.File(leaf)); }
  test::TempDir m_dir;
};

// One pair of opens of the same file. The name becomes the test's suffix, so it has to be unique
// and valid as an identifier.
struct ShareCase {
  const char* name;
  Access firstAccess;
  Share firstShare;
  Access secondAccess;
  Share secondShare;
  bool secondOpens;
};

// Two opens fit together when each side's share mode admits the other side's access. In
// SharedOwnerAndUnsharedWriter the first open admits writers, yet the second is refused because it
// shares nothing itself. That row alone catches a check that looks only at the earlier open's
// share mode.
const ShareCase kShareCases[] = {
    {"ReadersSharingRead", Access::Read, Share::Read, Access::Read, Share::Read, true},
    {"WriterAfterSharedReader", Access::Read, Share::Read, Access::ReadWrite, Share::None, false},
    {"ReaderAfterUnsharedWriter", Access::ReadWrite, Share::None, Access::Read, Share::ReadWrite, false},
    {"UnsharedReaderBlocksReader", Access::Read, Share::None, Access::Read, Share::Read, false},
    {"SharedOwnerAndReader", Access::ReadWrite, Share::ReadWrite, Access::Read, Share::ReadWrite, true},
    {"SharedOwnerAndUnsharedWriter", Access::ReadWrite, Share::ReadWrite, Access::ReadWrite, Share::None, false},
};

class FileShare : public FileTest, public testing::WithParamInterface<ShareCase> {};

// Both handles belong to one process, so the collision has to be found per open. POSIX record
// locks would miss it, since a process never conflicts with its own.
TEST_P(FileShare, SecondOpenInOneProcess) {
  const ShareCase& c = GetParam();
  ASSERT_TRUE(test::WriteTextFile(m_dir.File("f"), "keep"));
  FileHandle first, second;
  ASSERT_TRUE(first.Open(Name("f"), c.firstAccess, c.firstShare, Disposition::OpenExisting));
  EXPECT_EQ(second.Open(Name("f"), c.secondAccess, c.secondShare, Disposition::OpenExisting), c.secondOpens);
  if (!c.secondOpens) {
    EXPECT_EQ(LastError(), EWOULDBLOCK);
    EXPECT_FALSE(second.IsOpen());
  }
  // Closing the first open lifts the collision.
  first.Close();
  EXPECT_TRUE(second.Open(Name("f"), c.secondAccess, c.secondShare, Disposition::OpenExisting));
}

INSTANTIATE_TEST_SUITE_P(Table, FileShare, testing::ValuesIn(kShareCases),
                         [](const testing::TestParamInfo<ShareCase>& i) { return std::string(i.param.name); });

// CreateAlways empties an existing file, so the sharing check has to come before the truncation.
// Opening with O_TRUNC straight away would lose the contents even though the open is then refused.
TEST_F(FileTest, RefusedCreateAlwaysLeavesContents) {
  ASSERT_TRUE(test::WriteTextFile(m_dir.File("f"), "precious"));
  FileHandle reader, writer;
  ASSERT_TRUE(reader.Open(Name("f"), Access::Read, Share::Read, Disposition::OpenExisting));
  EXPECT_FALSE(writer.Open(Name("f"), Access::ReadWrite, Share::None, Disposition::CreateAlways));
  EXPECT_EQ(test::ReadTextFile(m_dir.File("f")), "precious");
  reader.Close();
  ASSERT_TRUE(writer.Open(Name("f"), Access::ReadWrite, Share::None, Disposition::CreateAlways));
  EXPECT_EQ(writer.GetSize(), 0);
}

TEST_F(FileTest, Dispositions) {
  FileHandle f;
  EXPECT_FALSE(f.Open(Name("none"), Access::Read, Share::Read, Disposition::OpenExisting));
  EXPECT_EQ(LastError(), ENOENT);
  EXPECT_FALSE(f.Open(Name("none"), Access::ReadWrite, Share::None, Disposition::TruncateExisting));
  ASSERT_TRUE(f.Open(Name("new"), Access::ReadWrite, Share::None, Disposition::CreateNew, kOpenPrivate));
  ASSERT_TRUE(f.WriteExactAt(0, "abcdef", 6));
  struct stat st{};
  ASSERT_EQ(fstat(f.Fd(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(fcntl(f.Fd(), F_GETFD) & FD_CLOEXEC, 0);
  f.Close();
  FileHandle g;
  EXPECT_FALSE(g.Open(Name("new"), Access::ReadWrite, Share::None, Disposition::CreateNew));
  EXPECT_EQ(LastError(), EEXIST);
  ASSERT_TRUE(g.Open(Name("new"), Access::ReadWrite, Share::None, Disposition::OpenAlways));
  EXPECT_EQ(g.GetSize(), 6);
  // g already has this file open with Share::None. The handle has to let go of its old open first,
  // or it would collide with itself.
  ASSERT_TRUE(g.Open(Name("new"), Access::ReadWrite, Share::None, Disposition::TruncateExisting));
  EXPECT_EQ(g.GetSize(), 0);
  ASSERT_TRUE(g.Open(Name("other"), Access::ReadWrite, Share::None, Disposition::OpenAlways));
  EXPECT_TRUE(PathExists(Name("other")));
}

// A blocking open of a FIFO for reading waits for a writer, so the type has to be found out
// without that wait. The system call does open a directory read-only, so directories need a check
// too.
TEST_F(FileTest, OnlyRegularFilesOpen) {
  ASSERT_EQ(mkfifo(m_dir.File("fifo").c_str(), 0600), 0);
  FileHandle f;
  EXPECT_FALSE(f.Open(Name("fifo"), Access::Read, Share::Read, Disposition::OpenExisting));  // no hang
  EXPECT_EQ(LastError(), EINVAL);
  EXPECT_FALSE(f.Open(CString(m_dir.path()), Access::Read, Share::Read, Disposition::OpenExisting));
  EXPECT_EQ(LastError(), EISDIR);
}

TEST_F(FileTest, PositionalIo) {
  FileHandle f;
  ASSERT_TRUE(f.Open(Name("io"), Access::ReadWrite, Share::None, Disposition::CreateNew));
  ASSERT_TRUE(f.WriteExactAt(4, "wxyz", 4));  // leaves a hole of zeros
  EXPECT_EQ(f.GetSize(), 8);
  char buf[16] = {};
  // The file holds 8 bytes, so asking for 16 from offset 2 gives 8 - 2 = 6: two zeros from the
  // hole, then wxyz.
  EXPECT_EQ(f.ReadAt(2, buf, sizeof buf), 6);  // short only at the end
  EXPECT_EQ(std::string(buf, 6), std::string("\0\0wxyz", 6));
  EXPECT_FALSE(f.ReadExactAt(6, buf, 4));
  EXPECT_TRUE(f.ReadExactAt(6, buf, 2));
  EXPECT_EQ(f.ReadAt(100, buf, 4), 0);
  EXPECT_TRUE(f.SetSize(65536));
  EXPECT_EQ(f.GetSize(), 65536);
  EXPECT_TRUE(f.Flush());
  FileHandle closed;
  EXPECT_EQ(closed.ReadAt(0, buf, 1), -1);
  EXPECT_EQ(LastError(), EBADF);
}

// With Share::None no other open can need the name, so it is gone once Open returns. The data
// lives on, since POSIX keeps an unlinked file until its last descriptor is closed.
TEST_F(FileTest, DeleteOnCloseUnsharedGoesAtOnce) {
  FileHandle f;
  ASSERT_TRUE(f.Open(Name("cache"), Access::ReadWrite, Share::None, Disposition::CreateAlways,
                     kOpenDeleteOnClose | kOpenRandomAccess | kOpenTemporary));
  EXPECT_FALSE(PathExists(Name("cache")));
  ASSERT_TRUE(f.WriteExactAt(0, "data", 4));
  char buf[4];
  ASSERT_TRUE(f.ReadExactAt(0, buf, 4));
  EXPECT_EQ(std::string(buf, 4), "data");
}

// A shared file keeps its name so that others can open it, and is deleted on close. The deletion
// goes with the descriptor, not the FileHandle: Release() leaves the name in place, and
// CloseDescriptor() removes it.
TEST_F(FileTest, DeleteOnCloseSharedKeepsNameWhileOpen) {
  FileHandle owner;
  ASSERT_TRUE(owner.Open(Name("shared"), Access::ReadWrite, Share::ReadWrite, Disposition::CreateAlways,
                         kOpenDeleteOnClose));
  ASSERT_TRUE(owner.WriteExactAt(0, "abc", 3));
  EXPECT_TRUE(PathExists(Name("shared")));
  FileHandle reader;
  ASSERT_TRUE(reader.Open(Name("shared"), Access::Read, Share::ReadWrite, Disposition::OpenExisting));
  // Ownership handed on: closing through the layer still deletes.
  int fd = owner.Release();
  EXPECT_FALSE(owner.IsOpen());
  EXPECT_TRUE(PathExists(Name("shared")));
  EXPECT_TRUE(CloseDescriptor(fd));
  EXPECT_FALSE(PathExists(Name("shared")));
  char buf[3];
  ASSERT_TRUE(reader.ReadExactAt(0, buf, 3));  // the reader keeps the data
  EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST_F(FileTest, DeleteOnCloseSparesAReplacedName) {
  FileHandle owner;
  ASSERT_TRUE(owner.Open(Name("progress"), Access::ReadWrite, Share::ReadWrite, Disposition::CreateAlways,
                         kOpenDeleteOnClose));
  ASSERT_EQ(unlink(m_dir.File("progress").c_str()), 0);
  ASSERT_TRUE(test::WriteTextFile(m_dir.File("progress"), "someone else's"));
  // The name now belongs to another file, so Close() must tell the file it opened from the one
  // found there today. The old file stays alive while owner is open, so the two cannot share an
  // inode number.
  owner.Close();
  EXPECT_EQ(test::ReadTextFile(m_dir.File("progress")), "someone else's");
}

TEST_F(FileTest, NoFollowForCreatingAndWriting) {
  ASSERT_TRUE(test::WriteTextFile(m_dir.File("target"), "target"));
  ASSERT_EQ(symlink(m_dir.File("target").c_str(), m_dir.File("link").c_str()), 0);
  ASSERT_EQ(symlink(m_dir.File("missing").c_str(), m_dir.File("dangling").c_str()), 0);
  FileHandle f;
  // Even OpenExisting, which alters nothing by itself, is refused here: with ReadWrite access,
  // later writes through the handle would land in the link's target.
  for (Disposition d : {Disposition::CreateAlways, Disposition::OpenAlways, Disposition::OpenExisting,
                        Disposition::TruncateExisting}) {
    EXPECT_FALSE(f.Open(Name("link"), Access::ReadWrite, Share::None, d));
    EXPECT_EQ(LastError(), ELOOP);
  }
  // O_CREAT on a dangling link would create the missing target. OpenAlways may create too, so it
  // is refused even with read access.
  EXPECT_FALSE(f.Open(Name("dangling"), Access::ReadWrite, Share::None, Disposition::CreateAlways));
  EXPECT_FALSE(f.Open(Name("dangling"), Access::Read, Share::Read, Disposition::OpenAlways));
  EXPECT_FALSE(PathExists(Name("missing")));
  EXPECT_EQ(test::ReadTextFile(m_dir.File("target")), "target");
  // Reading an existing file through a link is allowed.
  ASSERT_TRUE(f.Open(Name("link"), Access::Read, Share::Read, Disposition::OpenExisting));
  EXPECT_EQ(f.GetSize(), 6);
  f.Close();
  EXPECT_FALSE(SetReadOnly(Name("link"), true));
  EXPECT_EQ(LastError(), ELOOP);
  FileStat st = StatPath(Name("link"));
  EXPECT_TRUE(st.exists && st.isSymlink);
  EXPECT_TRUE(DeleteFile(Name("link")));  // the link, not its target
  EXPECT_TRUE(PathExists(Name("target")));
  EXPECT_FALSE(PathExists(Name("link")));
}

TEST_F(FileTest, RenameNeverReplaces) {
  ASSERT_TRUE(test::WriteTextFile(m_dir.File("a"), "A"));
  ASSERT_TRUE(test::WriteTextFile(m_dir.File("b"), "B"));
  // Plain rename() silently replaces an existing target, hence the check that both files keep
  // their contents.
  EXPECT_FALSE(RenameNoReplace(Name("a"), Name("b")));
  EXPECT_EQ(LastError(), EEXIST);
  EXPECT_EQ(test::ReadTextFile(m_dir.File("a")), "A");
  EXPECT_EQ(test::ReadTextFile(m_dir.File("b")), "B");
  EXPECT_TRUE(RenameNoReplace(Name("a"), Name("c")));
  EXPECT_FALSE(PathExists(Name("a")));
  EXPECT_EQ(test::ReadTextFile(m_dir.File("c")), "A");
  EXPECT_FALSE(RenameNoReplace(Name("a"), Name("d")));
  EXPECT_EQ(LastError(), ENOENT);
}

TEST_F(FileTest, NamesWithAZeroByteAreRefused) {
  // "a\0b" must not quietly become "a".
  const std::string withZero = std::string(m_dir.File("a").c_str()) + std::string("\0b", 2);
  const CString name{std::string_view(withZero)};
  // If CString had cut the name at the zero byte, the refusals below would prove nothing.
  ASSERT_EQ(name.GetLength(), static_cast<int>(withZero.size()));
  FileHandle f;
  EXPECT_FALSE(f.Open(name, Access::ReadWrite, Share::None, Disposition::CreateAlways));
  EXPECT_EQ(LastError(), EINVAL);
  EXPECT_FALSE(CreateDirectory(name));
  EXPECT_FALSE(StatPath(name).exists);
  EXPECT_FALSE(PathExists(Name("a")));
}

TEST_F(FileTest, ReadOnlyAttributeIsHonoured) {
  ASSERT_TRUE(test::WriteTextFile(m_dir.File("ro"), "x"));
  ASSERT_TRUE(SetReadOnly(Name("ro"), true));
  EXPECT_TRUE(StatPath(Name("ro")).readOnly);
  FileHandle f;
  // Permission bits do not stop root, so the layer has to look at the attribute itself.
  EXPECT_FALSE(f.Open(Name("ro"), Access::ReadWrite, Share::None, Disposition::OpenExisting));  // root too
  EXPECT_EQ(LastError(), EACCES);
  EXPECT_FALSE(f.Open(Name("ro"), Access::ReadWrite, Share::None, Disposition::CreateAlways));
  EXPECT_EQ(test::ReadTextFile(m_dir.File("ro")), "x");
  EXPECT_TRUE(f.Open(Name("ro"), Access::Read, Share::Read, Disposition::OpenExisting));
  f.Close();
  // unlink() goes by the directory's permissions, not the file's, so this refusal has to come from
  // the layer.
  EXPECT_FALSE(DeleteFile(Name("ro")));
  EXPECT_EQ(LastError(), EACCES);
  ASSERT_TRUE(SetReadOnly(Name("ro"), false));
  EXPECT_TRUE(DeleteFile(Name("ro")));

  ASSERT_TRUE(CreateDirectory(Name("dir")));
  EXPECT_FALSE(CreateDirectory(Name("dir")));
  EXPECT_EQ(LastError(), EEXIST);
  ASSERT_TRUE(SetReadOnly(Name("dir"), true));
  EXPECT_FALSE(RemoveDirectory(Name("dir")));
  EXPECT_EQ(LastError(), EACCES);
  ASSERT_TRUE(SetReadOnly(Name("dir"), false));
  EXPECT_TRUE(RemoveDirectory(Name("dir")));
  EXPECT_FALSE(DeleteFile(Name("dir")));
}

// A file time is (seconds + 11644473600) x 10^7 + nanoseconds / 100. For 1 s and 150 ns that is
// 116444736010000001, with the last 50 ns dropped. Times before 1601 give 0 and do not wrap round.
TEST_F(FileTest, FileTimes) {
  EXPECT_EQ(UnixTimeToFileTime(0, 0), 116444736000000000ull);
  EXPECT_EQ(UnixTimeToFileTime(1, 150), 116444736010000001ull);
  EXPECT_EQ(UnixTimeToFileTime(-11644473600LL, 0), 0ull);
  EXPECT_EQ(UnixTimeToFileTime(-11644473601LL, 0), 0ull);
  EXPECT_EQ(UnixTimeToFileTime(0, -100), 116444735999999999ull);
  EXPECT_EQ(UnixTimeToFileTime(INT64_MAX, 0), UINT64_MAX);  // a far-future time saturates
  // The 2000000000 ns carry 2 seconds into a count one below INT64_MAX, so adding them in plain
  // int64_t would overflow.
  EXPECT_EQ(UnixTimeToFileTime(INT64_MAX - 1, 2000000000), UINT64_MAX);
  ASSERT_TRUE(test::WriteTextFile(m_dir.File("t"), "t"));
  const timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, m_dir.File("t").c_str(), times, 0), 0);
  const uint64_t expected = (1700000000ull + 11644473600ull) * 10000000ull + 1234567ull;
  EXPECT_EQ(StatPath(Name("t")).lastWriteFileTime, expected);
  FileHandle f;
  ASSERT_TRUE(f.Open(Name("t"), Access::Read, Share::Read, Disposition::OpenExisting));
  EXPECT_EQ(f.GetLastWriteFileTime(), expected);
}

TEST_F(FileTest, ListDirectory) {
  ASSERT_TRUE(test::WriteTextFile(m_dir.File("f"), ""));
  ASSERT_TRUE(CreateDirectory(Name("d")));
  ASSERT_EQ(symlink(m_dir.File("d").c_str(), m_dir.File("l").c_str()), 0);
  std::vector<DirEntry> entries;
  ASSERT_TRUE(ListDirectory(CString(m_dir.path()), entries));
  // Directory order is unspecified, so the entries are sorted before they are compared by index. A
  // count of 3 also shows that . and .. are left out.
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "d");
  EXPECT_TRUE(entries[0].isDirectory);
  EXPECT_EQ(entries[1].name, "f");
  EXPECT_FALSE(entries[1].isDirectory || entries[1].isSymlink);
  EXPECT_EQ(entries[2].name, "l");
  EXPECT_TRUE(entries[2].isSymlink);
  EXPECT_FALSE(entries[2].isDirectory);
  // A failed listing also clears the vector, which still held the 3 entries.
  EXPECT_FALSE(ListDirectory(Name("f"), entries));
  EXPECT_TRUE(entries.empty());
}

}  // namespace
}  // namespace ulv::plat

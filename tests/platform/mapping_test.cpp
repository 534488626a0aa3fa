/*
 * Exercises FileMapping and MappedView on real files in a temporary directory. Typically a test
 * gets a descriptor from MakeFile, turns it into a mapping with Create, then maps a view and
 * compares its bytes with the pattern the file was filled with. Sizes are built from the
 * allocation granularity because a view at an unaligned offset is refused. A size of 0 asks Create
 * for the whole file and Map for the rest of the mapping.
 */
#include "platform/mapping.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sysinfo.h"
#include "tests/support/temp_dir.h"

namespace ulv::plat {
namespace {

constexpr uint64_t g = kAllocationGranularity;

class MappingTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int fd : m_fds) close(fd);
  }
  // A file holding `length` bytes (byte i = i * 7 mod 251), opened with `flags`.
  int MakeFile(const char* name, uint64_t length, int flags) {
    std::string path = m_dir.File(name);
    // Filled through its own read-write descriptor, since flags may ask for read-only access. With
    // O_EXCL a name can be used only once per test.
    int w = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    EXPECT_GE(w, 0);
    std::vector<unsigned char> bytes(length);
    for (uint64_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i * 7 % 251);
    EXPECT_EQ(pwrite(w, bytes.data(), length, 0), static_cast<ssize_t>(length));
    close(w);
    int fd = open(path.c_str(), flags | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    m_fds.push_back(fd);
    return fd;
  }
  static uint64_t Length(int fd) {
    struct stat st {};
    EXPECT_EQ(fstat(fd, &st), 0);
    return static_cast<uint64_t>(st.st_size);
  }
  test::TempDir m_dir;
  std::vector<int> m_fds;
};

TEST_F(MappingTest, WritableMappingLargerThanFileGrowsIt) {
  int fd = MakeFile("w", 10, O_RDWR);
  FileMapping m;
  ASSERT_TRUE(m.Create(fd, true, 3 * g));
  EXPECT_EQ(m.Size(), 3 * g);
  EXPECT_EQ(Length(fd), 3 * g);

  MappedView v;
  ASSERT_TRUE(v.Map(m, g, 0));  // to the mapping's end
  EXPECT_EQ(v.Offset(), g);
  EXPECT_EQ(v.Size(), 2 * g);
  auto* p = static_cast<unsigned char*>(v.Data());
  EXPECT_EQ(p[0], 0);  // grown bytes read as zeros
  std::memcpy(p + 5, "abc", 3);
  ASSERT_TRUE(v.Flush());
  char back[3] = {};
  // Read back through the descriptor, at the view's offset g plus 5.
  ASSERT_EQ(pread(fd, back, 3, static_cast<off_t>(g + 5)), 3);
  EXPECT_EQ(std::memcmp(back, "abc", 3), 0);

  // A smaller request neither shrinks the file nor changes its bytes.
  ASSERT_TRUE(m.Create(fd, true, 100));
  EXPECT_EQ(m.Size(), 100u);
  EXPECT_EQ(Length(fd), 3 * g);
  // The view now ends with the 100-byte mapping, not with the file, and byte 9 is still 63 from
  // the pattern.
  ASSERT_TRUE(v.Map(m, 0, 0));
  EXPECT_EQ(v.Size(), 100u);
  EXPECT_EQ(static_cast<unsigned char*>(v.Data())[9], 9 * 7 % 251);
}

TEST_F(MappingTest, ReadOnlyMappingSizes) {
  int fd = MakeFile("r", 2 * g + 17, O_RDONLY);
  FileMapping m;
  errno = 0;
  EXPECT_FALSE(m.Create(fd, true, 0));  // opened read-only
  EXPECT_EQ(errno, EACCES);
  // One byte more than the file holds: a read-only mapping cannot grow it.
  EXPECT_FALSE(m.Create(fd, false, 2 * g + 18));
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(Length(fd), 2 * g + 17);
  ASSERT_TRUE(m.Create(fd, false, 0));
  EXPECT_EQ(m.Size(), 2 * g + 17);

  MappedView v;
  ASSERT_TRUE(v.Map(m, 2 * g, 0));
  EXPECT_EQ(v.Size(), 17u);
  // The view's 17th byte is the file's last, at 2 * g + 16.
  EXPECT_EQ(static_cast<unsigned char*>(v.Data())[16], (2 * g + 16) * 7 % 251);

  int empty = MakeFile("e", 0, O_RDONLY);
  // m still holds the mapping made above, so a failed Create must also leave it closed.
  EXPECT_FALSE(m.Create(empty, false, 0));
  EXPECT_FALSE(m.IsOpen());
}

TEST_F(MappingTest, ViewRangesAreChecked) {
  int fd = MakeFile("v", 3 * g, O_RDWR);
  FileMapping m;
  ASSERT_TRUE(m.Create(fd, false, 0));
  // Ranges are tried on a mapping of 3 * g bytes. In the huge case g + UINT64_MAX wraps to g - 1,
  // which a plain comparison of the view's end with the mapping's size would let through.
  struct Case {
    const char* name;
    uint64_t offset, size;
    bool ok;
  } cases[] = {
      {"whole", 0, 0, true},         {"one granule", g, g, true},
      {"unaligned", 4096, 10, false}, {"past the end", 2 * g, g + 1, false},
      {"at the end", 3 * g, 0, false}, {"huge size", g, UINT64_MAX, false},
  };
  for (const Case& c : cases) {
    MappedView v;
    EXPECT_EQ(v.Map(m, c.offset, c.size), c.ok) << c.name;
    EXPECT_EQ(v.IsMapped(), c.ok) << c.name;
  }
  MappedView none;
  EXPECT_FALSE(none.Map(FileMapping(), 0, 0));
}

TEST_F(MappingTest, MappingAndViewOutliveTheirSources) {
  int fd = MakeFile("o", g, O_RDONLY);
  FileMapping m;
  ASSERT_TRUE(m.Create(fd, false, 0));
  close(fd);
  // Already closed above; if it stayed in the list, TearDown would close the same number again.
  m_fds.clear();
  MappedView v;
  ASSERT_TRUE(v.Map(m, 0, 0));
  m.Close();
  EXPECT_EQ(static_cast<unsigned char*>(v.Data())[100], 100 * 7 % 251);
  MappedView moved = std::move(v);
  EXPECT_FALSE(v.IsMapped());
  EXPECT_TRUE(moved.IsMapped());
}

TEST_F(MappingTest, CanMapNeverChangesTheFile) {
  int emptyRw = MakeFile("a", 0, O_RDWR);
  int emptyRo = MakeFile("b", 0, O_RDONLY);
  int fullRo = MakeFile("c", 5, O_RDONLY);
  // Refused even for a read-only mapping, because mmap needs a descriptor open for reading.
  int wo = MakeFile("d", 5, O_WRONLY);
  int dir = open(m_dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  m_fds.push_back(dir);
  struct Case {
    const char* name;
    int fd;
    bool writable, ok;
  } cases[] = {
      {"empty writable", emptyRw, true, true}, {"empty read-only", emptyRo, false, false},
      {"read-only", fullRo, false, true},      {"read-only asked to write", fullRo, true, false},
      {"write-only", wo, false, false},        {"folder", dir, false, false},
      {"closed", -1, false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(FileMapping::CanMap(c.fd, c.writable), c.ok) << c.name;
  EXPECT_EQ(Length(emptyRw), 0u);
}

}  // namespace
}  // namespace ulv::plat

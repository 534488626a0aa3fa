#include "storage/win_tmp_share_file.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace ulv {
namespace {

constexpr uint64_t kG = 65536;

TEST(UlvWinTmpShareFileTest, OwnerGrowsByDoubling) {
  test::TempDir dir;
  const CString name = CString(dir.File("share.tmp"));
  UlvWinTmpShareFileOwner owner;
  EXPECT_FALSE(owner.IsValid());
  ASSERT_TRUE(owner.CreateOwner(name, 0));
  EXPECT_EQ(owner.GetLength(), kG);
  EXPECT_EQ(plat::StatPath(name).size, kG);
  owner.Write(kG, "x", 1);
  EXPECT_EQ(owner.GetLength(), 2 * kG);

  // From 2 g, any end in (4 g, 8 g] doubles twice.
  for (uint64_t position : {4 * kG, 5 * kG + 7, 8 * kG - 1}) {
    SCOPED_TRACE(position);
    UlvWinTmpShareFileOwner o;
    CString name2;
    name2.Format("%s/o%llu", dir.path().c_str(), static_cast<unsigned long long>(position));
    ASSERT_TRUE(o.CreateOwner(name2, 2 * kG));
    ASSERT_EQ(o.GetLength(), 2 * kG);
    o.Write(position, "y", 1);
    EXPECT_EQ(o.GetLength(), 8 * kG);
    char c = 0;
    EXPECT_EQ(o.Read(position, &c, 1), 1u);
    EXPECT_EQ(c, 'y');
  }
  // Nothing that ends past 64 bits is written, and nothing grows.
  owner.Write(UINT64_MAX, "zz", 2);
  owner.PrepareWrite(kG);
  EXPECT_EQ(owner.GetLength(), 2 * kG);
}

TEST(UlvWinTmpShareFileTest, ReaderSeesTheFileAsItWas) {
  test::TempDir dir;
  const CString name = CString(dir.File("share.tmp"));
  UlvWinTmpShareFileOwner owner;
  ASSERT_TRUE(owner.CreateOwner(name, 100));
  EXPECT_EQ(owner.GetLength(), kG);  // at least the granularity
  owner.Write(0, "0123456789", 10);
  owner.Flush();

  UlvWinTmpShareFileReader reader;
  ASSERT_TRUE(reader.CreateReader(name));
  EXPECT_EQ(reader.GetLength(), kG);
  char buf[10] = {};
  ASSERT_EQ(reader.Read(0, buf, 10), 10u);
  EXPECT_EQ(std::string(buf, 10), "0123456789");

  // The owner grows on; the reader keeps its length.
  owner.Write(kG, "later", 5);
  EXPECT_EQ(reader.GetLength(), kG);
  EXPECT_EQ(reader.Read(kG, buf, 5), 0u);
  EXPECT_EQ(reader.Read(kG - 2, buf, 10), 2u);

  // Copies share the file: the name lasts while any copy of the owner holds
  // it; the reader's data lasts while the reader does.
  UlvWinTmpShareFileOwner copy = owner;
  owner.DeleteFileA();
  EXPECT_FALSE(owner.IsValid());
  EXPECT_EQ(owner.GetLength(), 2 * kG);
  EXPECT_TRUE(plat::PathExists(name));
  copy.DeleteFileA();
  EXPECT_FALSE(plat::PathExists(name));
  ASSERT_EQ(reader.Read(0, buf, 10), 10u);
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  UlvWinTmpShareFileReader late;
  EXPECT_FALSE(late.CreateReader(name));
}

TEST(UlvWinTmpShareFileTest, RefusedNames) {
  test::TempDir dir;
  UlvWinTmpShareFileOwner owner;
  EXPECT_FALSE(owner.CreateOwner("", 0));
  EXPECT_FALSE(owner.CreateOwner(CString(dir.File("missing/share.tmp")), 0));
  // Never through a link: the link's target stays as it was.
  ASSERT_TRUE(test::WriteTextFile(dir.File("target"), "keep"));
  ASSERT_EQ(symlink(dir.File("target").c_str(), dir.File("link").c_str()), 0);
  EXPECT_FALSE(owner.CreateOwner(CString(dir.File("link")), 0));
  EXPECT_EQ(test::ReadTextFile(dir.File("target")), "keep");
  EXPECT_FALSE(owner.IsValid());
  owner.Write(0, "x", 1);  // no file: nothing
  EXPECT_EQ(owner.Read(0, nullptr, 1), 0u);

  UlvWinTmpShareFileReader reader;
  EXPECT_FALSE(reader.CreateReader(""));
  EXPECT_FALSE(reader.CreateReader(CString(dir.File("missing"))));
  EXPECT_EQ(reader.Read(0, nullptr, 1), 0u);
}

}  // namespace
}  // namespace ulv

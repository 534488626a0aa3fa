// The version information is set once per process: every test runs in its
// own process, and the table of product rules runs each row in a child.
#include "storage/file_version_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "storage/fast_file_container.h"
#include "tests/storage/container_fixture.h"
#include "tests/support/child_process.h"

namespace ulv::test {
namespace {

// The three checks reveal which release they were handed: RefuseZero and OnlyZero give opposite
// answers for every value, so together they show whether a 0 arrived.
bool OnlyRelease5(uint32_t release) { return release == 5; }
bool RefuseZero(uint32_t release) { return release != 0; }
bool OnlyZero(uint32_t release) { return release == 0; }

// Opens an image written by fileProduct at fileRelease.
uint32_t OpenCode(uint32_t fileProduct, uint32_t fileRelease) {
  // The product goes to byte 64 and the release to byte 28; the rest of the image stays the same,
  // so results differ only through these two fields.
  std::vector<uint8_t> bytes = BuildImage();
  StoreU32(bytes, 8 + 56, fileProduct);
  StoreU32(bytes, 8 + 20, fileRelease);
  // Declared before the container so that it is destroyed after it.
  MemFile base = MakeMemFile(bytes);
  UlvFastFileContainer c(base.Writable(), nullptr);
  return c.IsFailedToInitialize();
}

TEST(FileVersionInfoTest, NoHeaderPassesUntilAllThreeValuesAreSet) {
  WorkDir();
  EXPECT_FALSE(UlvFileVersionInfo::IsInitialized());
  EXPECT_TRUE(UlvFileVersionInfo::SetProductId(0));
  EXPECT_TRUE(UlvFileVersionInfo::SetReleaseVersion(0));
  // The file matches both values set so far, yet it is refused with 20 because the check function
  // has not been set.
  EXPECT_EQ(OpenCode(0, 0), 20u);
  // Null counts as a set value, just as 0 does for the product and the release, so whether
  // something was set cannot be read from the value itself.
  EXPECT_TRUE(UlvFileVersionInfo::SetReleaseVersionCheckFunc(nullptr));
  EXPECT_TRUE(UlvFileVersionInfo::IsInitialized());
  EXPECT_EQ(OpenCode(0, 0), 0u);
  EXPECT_TRUE(UlvFileVersionInfo::IsReadableVersion(12345)) << "no check function accepts every release";
}

TEST(FileVersionInfoTest, EachValueIsSetOnlyOnce) {
  EXPECT_TRUE(UlvFileVersionInfo::SetProductId(3));
  EXPECT_FALSE(UlvFileVersionInfo::SetProductId(4));
  EXPECT_TRUE(UlvFileVersionInfo::SetReleaseVersion(8));
  EXPECT_FALSE(UlvFileVersionInfo::SetReleaseVersion(9));
  EXPECT_TRUE(UlvFileVersionInfo::SetReleaseVersionCheckFunc(&OnlyRelease5));
  // The refused null does not remove the check: release 5 still passes below. Release 8 fails
  // although it is the running release, because the check function alone decides.
  EXPECT_FALSE(UlvFileVersionInfo::SetReleaseVersionCheckFunc(nullptr));
  EXPECT_EQ(UlvFileVersionInfo::GetProductId(), 3u);
  EXPECT_EQ(UlvFileVersionInfo::GetReleaseVersion(), 8u);
  EXPECT_TRUE(UlvFileVersionInfo::IsReadableVersion(5));
  EXPECT_FALSE(UlvFileVersionInfo::IsReadableVersion(8));
}

TEST(FileVersionInfoTest, WhichProductsAndReleasesTheRunningProductReads) {
  struct Row {
    const char* name;
    uint32_t running;
    UlvFileVersionInfo::ReleaseVersionCheckFunc check;
    uint32_t fileProduct;
    uint32_t fileRelease;
    uint32_t code;
  };
  // Code 0 means the file opened and 20 that it was refused. The check function gets the file's
  // release only when the file's product equals the running one, otherwise it gets 0. So running
  // product 0 with OnlyRelease5 refuses a product 1 file of release 5, as the check sees 0.
  const Row rows[] = {
      {"product 0 reads 0", 0, nullptr, 0, 1, 0},
      {"product 0 reads 1", 0, nullptr, 1, 1, 0},
      {"product 0 reads 4", 0, nullptr, 4, 1, 0},
      {"product 0 refuses 3", 0, nullptr, 3, 1, 20},
      {"product 3 reads 0", 3, nullptr, 0, 1, 0},
      {"product 3 reads 1", 3, nullptr, 1, 1, 0},
      {"product 3 refuses 4", 3, nullptr, 4, 1, 20},
      {"product 7 reads only 7", 7, nullptr, 7, 1, 0},
      {"product 7 refuses 0", 7, nullptr, 0, 1, 20},
      {"own product: the file's release is checked", 7, &OnlyRelease5, 7, 5, 0},
      {"own product: another release is refused", 7, &OnlyRelease5, 7, 6, 20},
      {"other product: release 0 is checked, not the file's", 0, &OnlyRelease5, 1, 5, 20},
      {"other product: release 0 refused", 0, &RefuseZero, 1, 5, 20},
      {"other product: release 0 accepted", 0, &OnlyZero, 1, 5, 0},
  };
  WorkDir();  // made here, so that no child leaves a folder behind
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(RunInChildProcess([&] {
                // The setters run in the child because a value, once set, would stick for all
                // later rows.
                UlvFileVersionInfo::SetProductId(row.running);
                UlvFileVersionInfo::SetReleaseVersion(1);
                UlvFileVersionInfo::SetReleaseVersionCheckFunc(row.check);
                EXPECT_EQ(OpenCode(row.fileProduct, row.fileRelease), row.code);
              }),
              0);
  }
}

}  // namespace
}  // namespace ulv::test

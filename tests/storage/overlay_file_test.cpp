// The overlay file: a writable file in memory over a region of another file,
// read from there on demand, written copy-on-write, and kept whole for
// itself and its snapshots when the region is overwritten.
#include "storage/overlay_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/storage/container_fixture.h"

namespace ulv::test {
namespace {

constexpr uint64_t kOffset = 1000;
constexpr uint64_t kLength = 3 * UlvOverlayFile::kPageSize + 123;

std::vector<uint8_t> ReadAll(IReadableFile& file) {
  std::vector<uint8_t> bytes(file.GetLength());
  bytes.resize(file.Read(0, bytes.data(), bytes.size()));
  return bytes;
}

std::vector<uint8_t> Region(const std::vector<uint8_t>& bytes) {
  return std::vector<uint8_t>(bytes.begin() + kOffset, bytes.begin() + kOffset + kLength);
}

TEST(OverlayFileTest, ReadsTheRegionOnDemandAndKeepsItWhenOverwritten) {
  const std::vector<uint8_t> origin = Data(kOffset + kLength + 500, 3);
  MemFile source = MakeMemFile(origin);
  UlvSharedPtr<ISnapShotFile> shared = UlvOverlayFile::CreateSnapShotFile();
  auto* overlay = dynamic_cast<UlvOverlayFile*>(shared.Get());
  overlay->SetOrigin(UlvSharedPtr<IReadableFile>(source.shared.Get(), source.shared.GetCount()), kOffset, kLength);
  EXPECT_EQ(shared->GetLength(), kLength);
  EXPECT_EQ(ReadAll(*shared), Region(origin));
  EXPECT_EQ(overlay->GetOwnPageBytes(), 0u) << "reads hold nothing";

  // A write copies one page; past the region the file grows with zeros.
  std::vector<uint8_t> expected = Region(origin);
  shared->Write(70000, "abc", 3);
  std::copy_n("abc", 3, expected.begin() + 70000);
  shared->FillZero(kLength + 10, 5);
  expected.resize(kLength + 15, 0);
  EXPECT_EQ(ReadAll(*shared), expected);

  // A snapshot shares the pages; the origin's region is kept before it is
  // overwritten, for both.
  UlvSharedPtr<ISnapShotFile> snapShot = shared->ExecSnapShot();
  ASSERT_TRUE(snapShot);
  const std::vector<uint8_t> scribble(kLength + kOffset, 0xEE);
  EXPECT_TRUE(overlay->KeepOrigin(0, scribble.size()));
  source.file->Write(0, scribble.data(), scribble.size());
  shared->Write(10, "live", 4);
  EXPECT_EQ(ReadAll(*snapShot), expected);
  std::copy_n("live", 4, expected.begin() + 10);
  EXPECT_EQ(ReadAll(*shared), expected) << "the region as it was, with this file's writes";
  EXPECT_EQ(shared->ExecUndo(snapShot), 0);
  std::copy_n(Region(origin).begin() + 10, 4, expected.begin() + 10);
  EXPECT_EQ(ReadAll(*shared), expected);
}

}  // namespace
}  // namespace ulv::test

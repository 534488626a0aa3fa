#include "storage/win_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "storage/storage_context.h"
#include "tests/storage/win_test_files.h"

namespace ulv {
namespace {

using test::g;
using test::Pattern;

class WinFileTest : public test::WinFileFixture {};

// The same object and count as another interface of the chain.
template <class T>
UlvSharedPtr<IReadableFile> Readable(const UlvSharedPtr<T>& p) {
  return UlvSharedPtr<IReadableFile>(p.Get(), p.GetCount());
}

template <class T>
T* As(const UlvSharedPtr<ISnapShotFile>& p) {
  return dynamic_cast<T*>(p.Get());
}

TEST_F(WinFileTest, FactoriesGiveTheirFlagsAndOneObjectBehindEveryInterface) {
  MakeFile("f", Pattern(100, 1));
  struct Case {
    const char* name;
    std::function<UlvSharedPtr<IReadableFile>(HANDLE)> make;
    bool readOnly, cache, mapped;
  } cases[] = {
      {"win writable", [](HANDLE h) { return Readable(UlvWinFile::CreateWritableFile(h, false, true)); }, false, true, false},
      {"win readable", [](HANDLE h) { return Readable(UlvWinFile::CreateReadableFile(h, false)); }, true, false, false},
      {"win snapshot", [](HANDLE h) { return Readable(UlvWinFile::CreateSnapShotFile(h)); }, true, true, false},
      {"mapped writable", [](HANDLE h) { return Readable(UlvWinMappedFile::CreateWritableFile(h, true, false)); }, true, false,
       true},
      {"mapped readable", [](HANDLE h) { return Readable(UlvWinMappedFile::CreateReadableFile(h, true)); }, true, true, true},
      {"mapped snapshot", [](HANDLE h) { return Readable(UlvWinMappedFile::CreateSnapShotFile(h)); }, true, true, true},
      {"network", [](HANDLE h) { return Readable(UlvVirtualNetworkFile::CreateSnapShotFile(h, 0, false)); }, true, false,
       false},
  };
  for (const Case& c : cases) {
    UlvSharedPtr<IReadableFile> file = c.make(Open("f", false));
    ASSERT_TRUE(file) << c.name;
    auto* base = dynamic_cast<UlvFile*>(file.Get());
    ASSERT_NE(base, nullptr) << c.name;
    EXPECT_EQ(base->IsReadOnly(), c.readOnly) << c.name;
    ICacheFile* cacheSlots = file.Get();
    EXPECT_EQ(cacheSlots->IsEnableCache(), c.cache) << c.name;
    EXPECT_EQ(cacheSlots->IsEnableFileMapping(), c.mapped) << c.name;
    EXPECT_EQ(dynamic_cast<ISnapShotFile*>(cacheSlots), dynamic_cast<ISnapShotFile*>(file.Get())) << c.name;
    std::vector<uint8_t> back(100);
    EXPECT_EQ(file->Read(0, back.data(), 100), 100u) << c.name;
    EXPECT_EQ(back, Pattern(100, 1)) << c.name;
    EXPECT_EQ(file->GetLength(), 100u) << c.name;
  }
}

TEST_F(WinFileTest, HandleOperations) {
  UlvSharedPtr<IWritableFile> file = UlvWinFile::CreateWritableFile(Open("w", true), false, false);
  std::vector<uint8_t> data = Pattern(3 * g + 7, 2);
  file->Write(100, data.data(), data.size());
  EXPECT_EQ(file->GetLength(), 100 + data.size());
  EXPECT_TRUE(file->IsModified());
  file->FillZero(200, 2 * g);  // longer than one zero block
  file->Flush();
  std::vector<uint8_t> expect(100, 0);
  expect.insert(expect.end(), data.begin(), data.end());
  std::fill(expect.begin() + 200, expect.begin() + 200 + 2 * g, uint8_t{0});
  EXPECT_EQ(OnDisk("w"), expect);

  // A read past the end returns what there is.
  std::vector<uint8_t> back(50);
  EXPECT_EQ(file->Read(expect.size() - 10, back.data(), 50), 10u);
  EXPECT_EQ(file->Read(expect.size() + 10, back.data(), 50), 0u);

  auto* win = dynamic_cast<UlvWinFile*>(file.Get());
  EXPECT_EQ(win->SeekForWinFile(0, UlvWinFile::FILE_END), expect.size());
  EXPECT_EQ(win->SeekForWinFile(-10, UlvWinFile::FILE_CURRENT), expect.size() - 10);
  EXPECT_EQ(win->SeekForWinFile(0, 7), UINT64_MAX);
  win->Close();
  EXPECT_FALSE(win->HasHandle());
  EXPECT_EQ(file->GetLength(), 0u);
  EXPECT_EQ(file->Read(0, back.data(), 10), 0u);

  // No handle at all: nothing happens, nothing crashes.
  UlvSharedPtr<IWritableFile> none = UlvWinFile::CreateWritableFile(INVALID_HANDLE_VALUE, false, false);
  none->Write(0, data.data(), 10);
  EXPECT_EQ(none->GetLength(), 0u);
  EXPECT_EQ(none->Read(0, back.data(), 10), 0u);
}

TEST_F(WinFileTest, SnapShotsOfHandleFilesHaveNoHandle) {
  MakeFile("r", Pattern(3 * g, 3));
  UlvSharedPtr<ISnapShotFile> file = UlvWinMappedFile::CreateSnapShotFile(Open("r", false));
  ASSERT_TRUE(file->PrepareFileMapping(0));
  UlvSharedPtr<ISnapShotFile> snapShot = file->ExecSnapShot();
  ASSERT_TRUE(snapShot);
  auto* copy = As<UlvWinMappedFile>(snapShot);
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->HasHandle());
  EXPECT_FALSE(copy->HasMapping());
  EXPECT_EQ(copy->GetFileMappingSize(), 3 * g);
  EXPECT_TRUE(copy->IsEnableFileMapping());
  EXPECT_EQ(snapShot->GetLength(), 3 * g);
  std::vector<uint8_t> back(10);
  EXPECT_EQ(snapShot->Read(g, back.data(), 10), 10u);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), Pattern(3 * g, 3).begin() + g));

  // Undo codes: a file of another class, then a good undo.
  MakeFile("o", Pattern(10, 4));
  UlvSharedPtr<ISnapShotFile> other = UlvWinFile::CreateSnapShotFile(Open("o", false));
  UlvSharedPtr<ISnapShotFile> foreign = other->ExecSnapShot();
  EXPECT_EQ(file->ExecUndo(foreign), 10);
  EXPECT_EQ(file->ExecUndo(UlvSharedPtr<ISnapShotFile>()), 10);
  EXPECT_EQ(file->ExecUndo(snapShot), 0);
  EXPECT_EQ(file->GetFileMappingSize(), 3 * g);

  // A mapping that cannot be made again (a buffer is lent) fails the undo.
  ASSERT_NE(file->GetDirectBuffer(true, 0, 10), nullptr);
  EXPECT_EQ(file->ExecUndo(snapShot), 30);
  file->ReleaseDirectBuffer();
  snapShot->DropOutSnapShot();
  foreign->DropOutSnapShot();
}

struct MappingCase {
  const char* name;
  bool writable;
  uint64_t fileLength, request;
  bool ok;
  uint64_t mappingSize, lengthAfter;
};

TEST_F(WinFileTest, PrepareFileMappingSizes) {
  const MappingCase cases[] = {
      {"writable small request", true, 0, 100, true, g, g},
      {"writable zero request", true, 5000, 0, true, 0, 5000},
      {"writable zero request, empty file", true, 0, 0, false, 0, 0},
      {"writable large request", true, 200000, 70000, true, 70000, 200000},
      {"writable growth", true, 10, 3 * g + 1, true, 3 * g + 1, 3 * g + 1},
      {"read-only maps its length", false, 1000, 100, true, 1000, 1000},
      {"read-only ignores a large request", false, 1000, 5 * g, true, 1000, 1000},
      {"read-only empty", false, 0, 100, false, 0, 0},
  };
  int n = 0;
  for (const MappingCase& c : cases) {
    char name[16];
    std::snprintf(name, sizeof name, "m%d", n++);
    MakeFile(name, Pattern(c.fileLength, 5));
    UlvSharedPtr<IWritableFile> file = UlvWinMappedFile::CreateWritableFile(Open(name, c.writable), !c.writable, false);
    EXPECT_EQ(file->PrepareFileMapping(c.request), c.ok) << c.name;
    EXPECT_EQ(file->GetFileMappingSize(), c.mappingSize) << c.name;
    EXPECT_EQ(OnDisk(name).size(), c.lengthAfter) << c.name;
    // A mapping size of 0 lends no buffer.
    if (c.ok && c.mappingSize == 0) {
      EXPECT_EQ(file->GetDirectBuffer(true, 0, 1), nullptr) << c.name;
    }
  }
}

// A read-only file can only ever map its length: the container asks for
// more before every append through the cache, and each such request keeps
// the mapping and its view instead of re-making them.
TEST_F(WinFileTest, ReadOnlyMappingIsKeptWhileItsLengthStands) {
  MakeFile("k", Pattern(3 * g, 8));
  UlvSharedPtr<ISnapShotFile> file = UlvWinMappedFile::CreateSnapShotFile(Open("k", false));
  auto* mapped = dynamic_cast<UlvWinMappedFile*>(file.Get());
  ASSERT_TRUE(file->PrepareFileMapping(0));
  ASSERT_NE(mapped->GetMappedPointer(g, 10), nullptr);
  file->ReleaseDirectBuffer();
  const void* view = mapped->GetViewData().Base();
  for (uint64_t request : {3 * g + 1024, 5 * g, uint64_t{100}}) {
    EXPECT_TRUE(file->PrepareFileMapping(request));
    EXPECT_EQ(file->GetFileMappingSize(), 3 * g);
    EXPECT_EQ(mapped->GetViewData().Base(), view) << request;
  }
  // Appends go to the cache; the medium's length and the mapping stay.
  const std::vector<uint8_t> record = Pattern(2000, 9);
  for (int i = 0; i < 20; ++i) {
    file->Write(3 * g + 2000 * i, record.data(), record.size());
    EXPECT_TRUE(file->PrepareFileMapping(3 * g + 2000 * (i + 1) + 1024));
  }
  EXPECT_EQ(mapped->GetViewData().Base(), view);
  EXPECT_EQ(file->GetLength(), 3 * g + 40000);
  EXPECT_EQ(OnDisk("k").size(), 3 * g);
}

TEST_F(WinFileTest, MappedPointersAndTheirViews) {
  std::vector<uint8_t> bytes = Pattern(3 * g + 100, 6);
  MakeFile("v", bytes);
  UlvSharedPtr<IWritableFile> file = UlvWinMappedFile::CreateWritableFile(Open("v", true), false, false);
  auto* mapped = dynamic_cast<UlvWinMappedFile*>(file.Get());
  ASSERT_TRUE(file->PrepareFileMapping(3 * g + 100));

  auto* p = static_cast<uint8_t*>(file->GetDirectBuffer(true, g + 4464, 10));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(mapped->GetViewData().Start(), g);
  EXPECT_EQ(mapped->GetViewData().End(), 3 * g);
  EXPECT_EQ(p, static_cast<uint8_t*>(mapped->GetViewData().Base()) + 4464);
  EXPECT_EQ(std::memcmp(p, bytes.data() + g + 4464, 10), 0);
  EXPECT_FALSE(file->IsModified());
  // Only one buffer at a time.
  EXPECT_EQ(file->GetDirectBuffer(true, g, 10), nullptr);
  file->ReleaseDirectBuffer();

  // Inside the view: the same view. Near the end: a view cut at the mapping.
  void* base = mapped->GetViewData().Base();
  ASSERT_NE(file->GetDirectBuffer(true, 2 * g, 100), nullptr);
  EXPECT_EQ(mapped->GetViewData().Base(), base);
  file->ReleaseDirectBuffer();
  auto* tail = static_cast<uint8_t*>(file->GetDirectBuffer(false, 3 * g + 50, 50));
  ASSERT_NE(tail, nullptr);
  EXPECT_TRUE(file->IsModified());  // a writable buffer was granted
  EXPECT_EQ(mapped->GetViewData().Start(), 3 * g);
  EXPECT_EQ(mapped->GetViewData().End(), 3 * g + 100);
  tail[0] = 0xAB;
  file->ReleaseDirectBuffer();
  EXPECT_EQ(file->GetDirectBuffer(true, 3 * g + 50, 51), nullptr);  // past the mapping
  file = UlvSharedPtr<IWritableFile>();  // unlocks the file for the reader

  // Write access to a read-only file is refused, read access granted.
  UlvSharedPtr<IReadableFile> reader = UlvWinMappedFile::CreateReadableFile(Open("v", false), false);
  ASSERT_TRUE(reader->PrepareFileMapping(0));
  EXPECT_EQ(reader->GetDirectBuffer(false, 0, 10), nullptr);
  auto* r = static_cast<uint8_t*>(reader->GetDirectBuffer(true, 3 * g + 50, 1));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(*r, 0xAB);  // one file, one page cache
  reader->ReleaseDirectBuffer();
}

TEST_F(WinFileTest, MappedReadsAndWritesFallBackToTheHandle) {
  UlvSharedPtr<IWritableFile> file = UlvWinMappedFile::CreateWritableFile(Open("h", true), false, false);
  ASSERT_TRUE(file->PrepareFileMapping(100));  // maps one granule
  std::vector<uint8_t> data = Pattern(3 * g, 7);
  file->Write(100, data.data(), 200);           // through the mapping
  file->Write(g + 10, data.data(), 300);        // past it: the handle
  file->Write(0, data.data(), data.size());     // longer than the mapping
  EXPECT_EQ(file->GetLength(), 3 * g);
  std::vector<uint8_t> back(data.size());
  // With a buffer lent the read still succeeds, through the handle.
  ASSERT_NE(file->GetDirectBuffer(true, 0, 1), nullptr);
  EXPECT_EQ(file->Read(0, back.data(), back.size()), back.size());
  EXPECT_EQ(back, data);
  file->FillZero(10, 20);
  file->ReleaseDirectBuffer();
  file->FillZero(30, 20);
  file->Flush();
  std::vector<uint8_t> expect = data;
  std::fill(expect.begin() + 10, expect.begin() + 50, uint8_t{0});
  EXPECT_EQ(OnDisk("h"), expect);
}

// Reads and writes pick the view or the handle by cost; either way both see
// the same bytes, and only a run of nearby short accesses re-makes the view.
TEST_F(WinFileTest, MappedAccessRoutesShareOneFileAndOnlyRunsMoveTheView) {
  UlvSharedPtr<IWritableFile> file = UlvWinMappedFile::CreateWritableFile(Open("r", true), false, false);
  auto* mapped = dynamic_cast<UlvWinMappedFile*>(file.Get());
  ASSERT_TRUE(file->PrepareFileMapping(8 * g));
  std::vector<uint8_t> expect(8 * g, 0);
  auto write = [&](uint64_t at, const std::vector<uint8_t>& bytes) {
    file->Write(at, bytes.data(), bytes.size());
    std::copy(bytes.begin(), bytes.end(), expect.begin() + static_cast<ptrdiff_t>(at));
  };
  auto viewed = [&](uint64_t at, uint64_t length) {
    auto* p = static_cast<const uint8_t*>(file->GetDirectBuffer(true, at, length));
    EXPECT_NE(p, nullptr) << at;
    std::vector<uint8_t> bytes = p ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>();
    file->ReleaseDirectBuffer();
    return bytes;
  };
  auto slice = [&](uint64_t at, uint64_t length) {
    return std::vector<uint8_t>(expect.begin() + static_cast<ptrdiff_t>(at),
                                expect.begin() + static_cast<ptrdiff_t>(at + length));
  };

  // A long write makes no view; a view made afterwards sees it.
  write(100, Pattern(g, 1));
  EXPECT_FALSE(mapped->GetViewData().Base());
  EXPECT_EQ(viewed(100, g), slice(100, g));  // the view [0, 3g)
  // Inside the view: a long write goes through the handle, a short one
  // through the view; each is seen by the other route.
  write(1000, Pattern(UlvWinMappedFile::kHandleTransferMin, 2));
  write(5000, Pattern(10, 3));
  EXPECT_EQ(viewed(1000, 4010), slice(1000, 4010));
  uint64_t got = 0;
  std::vector<uint8_t> back(4010);
  ASSERT_TRUE(mapped->ReadThroughHandle(1000, back.data(), back.size(), &got));
  EXPECT_EQ(back, slice(1000, 4010));
  EXPECT_EQ(mapped->GetViewData().Start(), 0u);

  // Short accesses scattered outside the view keep it where it is; a run of
  // them inside one span moves it there on the last of the run.
  char byte = 0;
  for (uint32_t i = 0; i < 2 * UlvWinMappedFile::kRunBeforeNewView; ++i) {
    EXPECT_EQ(file->Read((i % 2 ? 4 : 6) * g + i, &byte, 1), 1u) << i;
    EXPECT_EQ(byte, static_cast<char>(expect[(i % 2 ? 4 : 6) * g + i])) << i;
  }
  write(7 * g, Pattern(3, 4));
  EXPECT_EQ(mapped->GetViewData().Start(), 0u);
  for (uint32_t i = 1; i < UlvWinMappedFile::kRunBeforeNewView; ++i) write(4 * g + 100 * i, Pattern(50, 5 + i));
  EXPECT_EQ(mapped->GetViewData().Start(), 0u);
  write(5 * g + 10, Pattern(50, 20));
  EXPECT_EQ(mapped->GetViewData().Start(), 5 * g);
  EXPECT_EQ(viewed(4 * g, 2 * g), slice(4 * g, 2 * g));
  file->Flush();
  EXPECT_EQ(OnDisk("r"), expect);
}

TEST_F(WinFileTest, ForceDisabledMappingUsesTheHandle) {
  UlvGetDefaultStorageContext().forceDisableMapping = true;
  MakeFile("d", Pattern(1000, 8));
  UlvSharedPtr<IWritableFile> file = UlvWinMappedFile::CreateWritableFile(Open("d", true), false, false);
  EXPECT_FALSE(file->IsEnableFileMapping());
  EXPECT_FALSE(file->PrepareFileMapping(1000));
  file->Write(10, "xyz", 3);
  char back[3] = {};
  EXPECT_EQ(file->Read(10, back, 3), 3u);
  EXPECT_EQ(std::memcmp(back, "xyz", 3), 0);
}

TEST_F(WinFileTest, TheMappingProbeNeverChangesTheFile) {
  MakeFile("e", {});
  UlvSharedPtr<IWritableFile> writable = UlvWinMappedFile::CreateWritableFile(Open("e", true), false, false);
  EXPECT_TRUE(writable->IsEnableFileMapping());
  EXPECT_EQ(OnDisk("e").size(), 0u);
  writable = UlvSharedPtr<IWritableFile>();
  UlvSharedPtr<IReadableFile> readOnly = UlvWinMappedFile::CreateReadableFile(Open("e", false), false);
  EXPECT_FALSE(readOnly->IsEnableFileMapping());
}

TEST_F(WinFileTest, VirtualNetworkFileWaitsBeforeEveryOperationAndNeverMaps) {
  plat::UseFakeClock(true, 1000);
  std::vector<uint8_t> bytes = Pattern(2 * g, 9);
  MakeFile("n", bytes);
  UlvSharedPtr<ISnapShotFile> file = UlvVirtualNetworkFile::CreateSnapShotFile(Open("n", false), 50, false);
  auto* network = As<UlvVirtualNetworkFile>(file);
  EXPECT_FALSE(file->IsEnableFileMapping());
  EXPECT_FALSE(file->PrepareFileMapping(0));
  EXPECT_EQ(file->GetFileMappingSize(), 0u);
  EXPECT_EQ(file->GetDirectBuffer(true, 0, 1), nullptr);

  const std::pair<const char*, std::function<void()>> operations[] = {
      {"read", [&] { uint8_t b[4]; EXPECT_EQ(network->OnRead(g, b, 4), 4u); }},
      {"length", [&] { EXPECT_EQ(network->OnGetLength(), 2 * g); }},
      {"write", [&] { network->OnWrite(0, "a", 1); }},
      {"fill", [&] { network->OnFillZero(0, 1); }},
      {"flush", [&] { network->OnFlush(); }},
  };
  for (const auto& [name, run] : operations) {
    uint32_t before = plat::GetTickMs();
    run();
    EXPECT_GE(plat::GetTickMs() - before, 50u) << name;
  }
  EXPECT_EQ(OnDisk("n"), bytes);  // read-only: the handle refuses writes

  // A cached network file snapshots with its delay.
  UlvSharedPtr<ISnapShotFile> cached = UlvVirtualNetworkFile::CreateSnapShotFile(Open("n", false), 20, true);
  UlvSharedPtr<ISnapShotFile> snapShot = cached->ExecSnapShot();
  ASSERT_TRUE(snapShot);
  EXPECT_EQ(As<UlvVirtualNetworkFile>(snapShot)->GetDelay(), 20u);
  EXPECT_EQ(file->ExecUndo(snapShot), 20);  // not this file's snapshot
  EXPECT_EQ(cached->ExecUndo(snapShot), 0);
  EXPECT_EQ(As<UlvVirtualNetworkFile>(cached)->GetDelay(), 20u);
  snapShot->DropOutSnapShot();
}

}  // namespace
}  // namespace ulv

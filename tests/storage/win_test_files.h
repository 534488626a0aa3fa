// Real files for the tests of the handle-based file classes and the cache: a
// private work folder (so cache files have a home), pattern contents, and
// descriptors to hand to the factories.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/folders.h"
#include "platform/file.h"
#include "platform/handles.h"
#include "tests/support/temp_dir.h"

namespace ulv::test {

inline constexpr uint64_t g = 65536;

// Bytes that differ from block to block and from seed to seed.
inline std::vector<uint8_t> Pattern(uint64_t length, uint32_t seed) {
  std::vector<uint8_t> bytes(length);
  uint32_t x = seed * 2654435761u + 12345u;
  for (uint64_t i = 0; i < length; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

// A work folder of its own for the test's process, and files in it.
class WinFileFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(UlvSetWork(CString(m_dir.File("work").c_str()))); }

  std::string Path(const std::string& name) const { return m_dir.File(name); }

  // Creates name holding bytes.
  void MakeFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    plat::FileHandle file;
    ASSERT_TRUE(file.Open(CString(Path(name).c_str()), plat::Access::ReadWrite, plat::Share::None,
                          plat::Disposition::CreateAlways));
    ASSERT_TRUE(file.WriteExactAt(0, bytes.data(), bytes.size()));
  }

  // A descriptor of name for a file object to take over: read-only ones
  // share reading, writable ones share nothing.
  HANDLE Open(const std::string& name, bool writable) const {
    plat::FileHandle file;
    bool ok = writable ? file.Open(CString(Path(name).c_str()), plat::Access::ReadWrite, plat::Share::None,
                                   plat::Disposition::OpenAlways)
                       : file.Open(CString(Path(name).c_str()), plat::Access::Read, plat::Share::Read,
                                   plat::Disposition::OpenExisting, plat::kOpenRandomAccess);
    EXPECT_TRUE(ok) << name;
    return file.Release();
  }

  // The file's bytes as they are on disk.
  std::vector<uint8_t> OnDisk(const std::string& name) const {
    std::string text = ReadTextFile(Path(name));
    return std::vector<uint8_t>(text.begin(), text.end());
  }

  TempDir m_dir;
};

}  // namespace ulv::test

// Shared pieces of the container tests: memory files whose bytes the tests
// read and patch, a peer that reaches the container's tree state, container
// images built through the container itself, and a fixture that gives each
// test process its version information and a private work folder (the
// container logs failures there).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/folders.h"
#include "storage/fast_file_container.h"
#include "storage/file_version_info.h"
#include "storage/mem_file.h"
#include "tests/support/temp_dir.h"

namespace ulv {

// Reaches the private tree state of a container.
class UlvFastFileContainerPeer {
 public:
  using Base = UlvFastFileContainerBase;
  using Node = Base::Node;

  static uint64_t End(const Base& c) { return c.m_iEndPosition; }
  static uint64_t ValidNodes(const Base& c) { return c.m_iValidNodeNum; }
  static uint64_t Nodes(const Base& c) { return c.m_iNodeNum; }
  static uint64_t Root(const Base& c) { return c.m_iRootNodePosition; }
  static bool TreeDamaged(const Base& c) { return c.m_bTreeDamaged; }
  static void SetCounters(Base& c, uint64_t nodes, uint64_t valid, uint64_t probe) {
    c.m_iNodeNum = nodes;
    c.m_iValidNodeNum = valid;
    c.m_iEmptyNodeProbeIndex = probe;
  }
  static Node ReadNode(Base& c, uint64_t position) {
    Node node{};
    c.ReadNodeInfo(position, &node);
    return node;
  }
  static uint64_t GetEmptyNode(Base& c) { return c.GetEmptyNode(); }
  static bool FindDataForReuse(Base& c, uint64_t size, uint64_t* sizeOut, uint64_t* positionOut) {
    return c.FindDataForReuse(0, size, sizeOut, positionOut);
  }
};

namespace test {

using Peer = UlvFastFileContainerPeer;
using Node = UlvFastFileContainerBase::Node;

// A growable memory file whose modified flag a test can clear, so that an
// image placed in it looks like an unchanged file on disk.
class TestMemFile : public UlvWritableMemFile {
 public:
  void ClearModified() { SetModified(false); }
};

struct MemFile {
  TestMemFile* file;
  UlvSharedPtr<ISnapShotFile> shared;

  UlvSharedPtr<IWritableFile> Writable() const { return UlvSharedPtr<IWritableFile>(shared.Get(), shared.GetCount()); }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> bytes(file->GetLength());
    file->Read(0, bytes.data(), bytes.size());
    return bytes;
  }
};

// A new memory file holding bytes, not modified.
inline MemFile MakeMemFile(const std::vector<uint8_t>& bytes = {}) {
  auto* file = new TestMemFile();
  MemFile mem{file, UlvSharedPtr<ISnapShotFile>(file)};
  if (!bytes.empty()) file->Write(0, bytes.data(), bytes.size());
  file->ClearModified();
  return mem;
}

inline uint64_t LoadU64(const std::vector<uint8_t>& bytes, uint64_t at) {
  uint64_t v = 0;
  std::memcpy(&v, bytes.data() + at, sizeof(v));
  return v;
}
inline uint32_t LoadU32(const std::vector<uint8_t>& bytes, uint64_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, sizeof(v));
  return v;
}
inline void StoreU64(std::vector<uint8_t>& bytes, uint64_t at, uint64_t v) { std::memcpy(bytes.data() + at, &v, 8); }
inline void StoreU32(std::vector<uint8_t>& bytes, uint64_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// Offsets of the header fields in the base file.
constexpr uint64_t kEndAt = 8 + 72;
constexpr uint64_t kTableSizeAt = 8 + 80;
constexpr uint64_t kValidNodesAt = 8 + 88;
constexpr uint64_t kNodesAt = 8 + 96;
constexpr uint64_t kRootAt = 8 + 104;
constexpr uint64_t kProbeAt = 8 + 112;

// size bytes of a pattern that differs by seed.
inline std::vector<uint8_t> Data(size_t size, uint8_t seed = 1) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(seed + i * 7);
  return data;
}

inline uint64_t Add(UlvFastFileContainerBase& c, size_t size, uint8_t seed = 1) {
  const std::vector<uint8_t> data = Data(size, seed);
  return c.AddFile(UlvFastFileContainerBase::RawStoregeData(data.data(), static_cast<uint32_t>(size)));
}

// The data of the used record at position, read through its storage unit.
inline std::vector<uint8_t> ReadRecord(UlvFastFileContainerBase& c, uint64_t position) {
  const UlvFastFileContainerBase::StoregeUnit unit = c.GetStoregeUnit(position);
  std::vector<uint8_t> data(unit.GetDataSize());
  if (!unit.IsEmpty()) unit.GetFile()->Read(unit.GetDataPosition(), data.data(), data.size());
  return data;
}

// The base file of a container created in memory files, filled by fill and
// then ended.
inline std::vector<uint8_t> BuildImage(const std::function<void(UlvFastFileContainer&)>& fill = {}) {
  MemFile base = MakeMemFile();
  MemFile unused = MakeMemFile();
  {
    UlvFastFileContainer c(base.Writable(), unused.Writable(), nullptr);
    if (fill) fill(c);
  }
  return base.Bytes();
}

inline bool AcceptReleasesUpTo100(uint32_t release) { return release <= 100; }

// The running product is 7, release 100, reading releases up to 100.
inline void SetTestVersionInfo() {
  UlvFileVersionInfo::SetProductId(7);
  UlvFileVersionInfo::SetReleaseVersion(100);
  UlvFileVersionInfo::SetReleaseVersionCheckFunc(&AcceptReleasesUpTo100);
}

// The process's work folder, in a temporary folder removed at exit.
inline const TempDir& WorkDir() {
  static TempDir s_dir;
  static const bool s_set = UlvSetWork(CString(s_dir.File("work")));
  (void)s_set;
  return s_dir;
}

class ContainerTest : public testing::Test {
 protected:
  void SetUp() override {
    SetTestVersionInfo();
    WorkDir();
  }
};

}  // namespace test
}  // namespace ulv

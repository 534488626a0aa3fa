// A small history file over a byte vector, for the tests of the file base and
// the history layer: it counts raw writes and live objects, can be told to
// fail its snapshot, and hands out direct buffers into its bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/history_file.h"

namespace ulv::test {

class MemoryTestFile : public UlvHistoryFile {
 public:
  explicit MemoryTestFile(bool readOnly) : UlvHistoryFile(readOnly) { ++s_iLive; }
  ~MemoryTestFile() override { --s_iLive; }

  static UlvSharedPtr<ISnapShotFile> Create(bool readOnly) {
    return UlvSharedPtr<ISnapShotFile>(new MemoryTestFile(readOnly));
  }

  UlvFile* CreateInstance() override { return new MemoryTestFile(true); }

  UlvFile* SnapShot(UlvFile* target) override {
    if (failSnapShot) {
      delete target;
      return nullptr;
    }
    if (!target) target = CreateInstance();
    auto* copy = static_cast<MemoryTestFile*>(UlvHistoryFile::SnapShot(target));
    if (copy) copy->bytes = bytes;
    return copy;
  }

  int32_t Undo(UlvFile* source) override {
    auto* file = dynamic_cast<MemoryTestFile*>(source);
    if (!file) return 10;
    if (UlvHistoryFile::Undo(source) != 0) return 20;
    bytes = file->bytes;
    return 0;
  }

  uint64_t OnRead(uint64_t position, void* buffer, uint64_t length) override {
    if (position >= bytes.size()) return 0;
    const uint64_t count = std::min<uint64_t>(length, bytes.size() - position);
    std::memcpy(buffer, bytes.data() + position, count);
    return count;
  }
  void OnWrite(uint64_t position, const void* data, uint64_t length) override {
    ++rawWrites;
    Grow(position + length);
    std::memcpy(bytes.data() + position, data, length);
  }
  void OnFillZero(uint64_t position, uint64_t length) override {
    ++rawWrites;
    Grow(position + length);
    std::memset(bytes.data() + position, 0, length);
  }
  void OnFlush() override { ++rawFlushes; }
  uint64_t OnGetLength() const override { return bytes.size(); }

  void* OnGetDirectBuffer(bool, uint64_t position, uint64_t length) override {
    if (!directBuffers) return nullptr;
    Grow(position + length);
    return bytes.data() + position;
  }
  void OnOriginalFileDestroyed() override { ++originalDestroyedCalls; }

  void Grow(uint64_t size) {
    if (bytes.size() < size) bytes.resize(size);
  }

  std::vector<uint8_t> bytes;
  int rawWrites = 0;
  int rawFlushes = 0;
  int originalDestroyedCalls = 0;
  bool failSnapShot = false;
  bool directBuffers = true;

  static inline int s_iLive = 0;
};

// Another class, for the checks that refuse a snapshot of a foreign class.
class OtherTestFile : public MemoryTestFile {
 public:
  using MemoryTestFile::MemoryTestFile;
  UlvFile* CreateInstance() override { return new OtherTestFile(true); }
  int32_t Undo(UlvFile* source) override {
    if (!dynamic_cast<OtherTestFile*>(source)) return 10;
    return MemoryTestFile::Undo(source) != 0 ? 20 : 0;
  }
};

}  // namespace ulv::test

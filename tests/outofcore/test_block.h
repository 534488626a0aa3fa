// A host block type for the tests (type 0x00010001, host byte 1), built on
// the block-class template exactly as the library's own block classes are,
// and registered through the factory table of the test context.
//
// Image:
//   0    68  block head; header size 72
//   68   4   block word
//   72       records: kind 10001 {head 12, u32 payload length L, L bytes,
//            attribute data} and free records (10000)
// The record count counts the kind-10001 records. A block word of
// kFailStoreWord makes GetSizeToStore fail (-90), so a test can make a
// block's store fail at will.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "outofcore/additional_data.h"
#include "outofcore/block_class.h"
#include "outofcore/host_callbacks.h"
#include "outofcore/memory_block.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/outofcore_context.h"

namespace ulv::test {

inline constexpr uint32_t kTestBlockType = 0x00010001u;
inline constexpr uint32_t kTestKind = 10001u;
inline constexpr uint32_t kFailStoreWord = 0xDEADu;

struct TestRecord {
  UlvDataObjectBase head;
  std::vector<uint8_t> payload;
  UlvAdditionalData attributes;
};

class TestMemoryBlock : public UlvMemoryBlockCommon {
 public:
  static constexpr uint32_t s_iImageSize = 72;
  static constexpr uint32_t s_iObjectVersion = 1;

  uint32_t word = 0;
  std::vector<TestRecord> records;  // built elements
  uint64_t used = 0;                // records in use

  // One more record in use: a built element is reused as it is.
  TestRecord& PushBack() {
    if (used == records.size()) records.emplace_back();
    return records[used++];
  }
  // Appends a record of kind 10001 with the payload and counts it.
  void AddRecord(const std::vector<uint8_t>& payload) {
    TestRecord& r = PushBack();
    r.head.kind = kTestKind;
    r.payload = payload;
    r.attributes.Clear();
    ++m_base.recordNum;
  }
  void AddFreeRecord() {
    TestRecord& r = PushBack();
    r.head.kind = 10000;
    r.payload.clear();
    r.attributes.Clear();
  }
};

class TestBlock : public UlvOutOfCoreBlock<TestBlock, TestMemoryBlock> {
 public:
  static constexpr uint32_t s_iBlockType = kTestBlockType;
  static constexpr bool s_bAddNewInstance = true;

  TestBlock(uint32_t key, bool counted) : UlvOutOfCoreBlock(key, counted) {}

  const TestMemoryBlock* GetTest() { return GetRecord(); }
  TestMemoryBlock* ModifyTest() { return ModifyRecord(); }
  // The record as it stands, without activating.
  const TestMemoryBlock* PeekRecord() const { return m_pBlock; }
  size_t GetRawImageSize() const { return GetRawImage().size(); }
  using UlvOutOfCoreData::GetDataSize;
  using UlvOutOfCoreData::GetFileSize;

  // Base links, then every record's first payload u64 (when it has 8 bytes
  // or more and is not 0), then row 0 for every record's attributes.
  bool GetAllPosition(std::vector<uint64_t>& positions) override {
    if (!UlvOutOfCoreTreeNode::GetAllPosition(positions)) return false;
    const TestMemoryBlock* record = GetTest();
    if (record == nullptr) return false;
    for (uint64_t i = 0; i < record->used; ++i) {
      uint64_t p = 0;
      UlvByteReader payload(record->records[i].payload);
      if (payload.Read(&p) && p != 0) positions.push_back(p);
    }
    for (uint64_t i = 0; i < record->used; ++i) {
      if (!CollectAttributePositions(ePositionFuncDisplayElement, record->records[i].attributes, positions)) {
        return false;
      }
    }
    return true;
  }

  // Counts every take of the shared record.
  static inline int s_iSharedTakes = 0;

 private:
  friend class UlvOutOfCoreBlock<TestBlock, TestMemoryBlock>;

  static void OnTakeSharedRecord() { ++s_iSharedTakes; }

  void InitializeRecord(TestMemoryBlock& record, uint64_t) {
    record.word = 0;
    record.used = 0;
  }

  bool ReadBody(UlvByteReader& image, TestMemoryBlock& record, bool, bool) {
    if (!image.Read(&record.word)) return Corrupt("block word beyond the image");
    return UlvReadRecords(
        image, record.m_base.headerSize, record.m_base.recordNum, [](uint32_t kind) { return kind == kTestKind; },
        [&](const UlvDataObjectBase& head, UlvByteReader& bytes) {
          TestRecord& r = record.PushBack();
          r.head = head;
          uint32_t length = 0;
          if (!bytes.Read(&length) || !bytes.ReadBytes(&r.payload, length)) return Corrupt("payload beyond the record");
          return r.attributes.Load(bytes);
        },
        [&](const UlvDataObjectBase& head) {
          TestRecord& r = record.PushBack();
          r.head = head;
          r.head.kind = 10000;
          r.payload.clear();
          r.attributes.Clear();
        });
  }

  int32_t GetSizeToStore() {
    TestMemoryBlock& record = *m_pBlock;
    if (record.m_base.blockType != kTestBlockType) return -10;
    if (record.m_node.splitAxis > 2) return -50;
    if (record.word == kFailStoreWord) return -90;
    record.m_base.headerSize = TestMemoryBlock::s_iImageSize;
    uint64_t offset = record.m_base.headerSize;
    uint32_t counted = 0;
    for (uint64_t i = 0; i < record.used; ++i) {
      TestRecord& r = record.records[i];
      r.head.offset = static_cast<uint32_t>(offset);
      if (r.head.kind == 10000) {
        r.head.size = 12;
      } else {
        r.head.size = static_cast<uint32_t>(12 + 4 + r.payload.size() + r.attributes.GetSizeToStore());
        ++counted;
      }
      offset += r.head.size;
    }
    if (counted != record.m_base.recordNum) return -80;
    return static_cast<int32_t>(offset);
  }

  bool WriteBody(UlvByteWriter& image, const TestMemoryBlock& record, bool) {
    if (!image.Write(record.word)) return false;
    for (uint64_t i = 0; i < record.used; ++i) {
      const TestRecord& r = record.records[i];
      if (!image.Seek(r.head.offset) || !r.head.Store(image)) return false;
      if (r.head.kind == 10000) continue;
      if (r.head.kind != kTestKind) return false;
      if (!image.Write(static_cast<uint32_t>(r.payload.size())) || !image.WriteBytes(r.payload.data(), r.payload.size()) ||
          !r.attributes.Store(image)) {
        return false;
      }
    }
    return true;
  }
};

// The factory the tests register for host byte 1.
inline UlvOutOfCoreData* MakeTestBlock(uint32_t type, uint32_t key) {
  return type == kTestBlockType ? new TestBlock(key, false) : nullptr;
}

// Registers the factory (and nothing else) for key in the default context.
inline void RegisterTestModel(uint32_t key) {
  UlvGetDefaultOutOfCoreContext().models[key].getOutOfCoreData[1] = &MakeTestBlock;
}

// A manager key over the file at path opened as type, with the test factory
// registered for it.
inline std::unique_ptr<UlvOutOfCoreManagerKeyOwner> OpenTestModel(const std::string& path, UlvOutOfCoreFileType type,
                                                                  int32_t limit = 1) {
  std::unique_ptr<UlvOutOfCoreManagerKeyOwner> owner(new UlvOutOfCoreManagerKeyOwner(
      UlvOutOfCoreManager::GetEmptyManagerKey(CString(path.c_str()), type, limit, nullptr, 0)));
  RegisterTestModel(owner->GetKey());
  return owner;
}

}  // namespace ulv::test

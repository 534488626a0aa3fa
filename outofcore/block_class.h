// UlvOutOfCoreBlock: the pattern every block class follows, written once.
//
//   class UlvModel : public UlvOutOfCoreBlock<UlvModel, UlvMemoryBlockModel> {...};
//
// Memory record. Unless the forbid-auto-inactivate mode is on, each block
// class has one shared memory record and one holder for the whole process:
// taking it first inactivates the current holder (storing it when
// modified). So outside that mode at most one block of each class holds a
// decoded record, whatever manager it belongs to. In forbid mode, and when
// the holder cannot be inactivated (its store failed), the block gets a
// fresh zeroed record of its own: no block ever decodes into, or writes out
// of, another block's record. A record is released by what it is: the
// shared record is given back (its contents stay for reuse), an own record
// is deleted.
//
// Reader (OnLoad): the empty block first; a data size of 0 (no record yet)
// succeeds with it. Otherwise the image (at least Record::s_iImageSize bytes
// unless version 19) is read, the head decoded and checked, then the body
// by the class's ReadBody. In rich-memory mode outside forbid mode the
// object's raw image is the buffer, read only when its length differs from
// the data size, so an unmodified block activated again decodes its kept
// image without reading the file. A failed read or decode drops the kept
// image.
//
// Writer (OnStore): the record's object version must be 1 and the container
// not of version 19; GetSizeToStore gives the image size (assigning every
// record its offset and size) or a negative code; a zero-filled buffer
// receives the 68-byte head and the body written by the class's WriteBody;
// then StoreData.
//
// What Derived provides (the template is a friend of it):
//   static constexpr uint32_t s_iBlockType;
//   // true unless the class never makes new blocks (model, position table)
//   static constexpr bool s_bAddNewInstance;
// and may provide, in place of the defaults below, which hand each step to
// the memory record:
//   // the class's empty header words and records, after the empty head
//   // (type, count 0, version 1, header size Record::s_iImageSize, links 0,
//   // box 0.0, axis 0) is set; elements already built stay for reuse
//   void InitializeRecord(Record& record, uint64_t dataSize);
//       default: record.InitializeToEmptyData()
//   // the body after the head: reader at the end of the head in the form
//   // read (ver19 says which)
//   bool ReadBody(UlvByteReader& image, Record& record, bool ver19, bool b);
//       default: record.LoadBody(image)
//   int32_t GetSizeToStore();  or  int32_t GetSizeToStore(bool b);
//       default: the record's GetSizeToStore(b) or GetSizeToStore(), -10
//       without a record
//   // the body after the 68-byte head
//   bool WriteBody(UlvByteWriter& image, Record& record, bool b);
//       default: record.StoreBody(image)
//   static constexpr bool s_bUseRawImage = false;  // never keep the image
//   static void OnTakeSharedRecord();              // counts takes
// A class with a reader or writer of its own overrides OnLoad or OnStore and
// uses the pieces (InitializeToEmptyData, ReadStoredImage, StoreImage).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/corruption.h"
#include "outofcore/memory_block.h"
#include "outofcore/out_of_core_data.h"
#include "outofcore/outofcore_context.h"

namespace ulv {

template <class Derived, class Record>
class UlvOutOfCoreBlock : public UlvOutOfCoreTreeNode {
 public:
  UlvOutOfCoreBlock(uint32_t key, bool counted) : UlvOutOfCoreTreeNode(key, counted) {}
  ~UlvOutOfCoreBlock() override { ReleaseRecord(); }

  const UlvMemoryBlock* GetBlock() override {
    Activate(false);
    return m_pBlock;
  }
  UlvMemoryBlock* ModifyBlock() override {
    Activate(false);
    Modify();
    return m_pBlock;
  }
  const UlvMMBoxCorner* GetMMBCorner() const override { return &m_MMBCorner; }
  uint32_t GetBlockType() override { return Derived::s_iBlockType; }

  // Stores a new empty block of this class in the model of key and returns
  // its logical id in position-table mode, else its raw position; 0 on any
  // failure and for classes that never make new blocks.
  static uint64_t AddNewInstanceToFile(uint32_t key) {
    if constexpr (!Derived::s_bAddNewInstance) {
      (void)key;
      return 0;
    } else {
      Derived block(key, false);
      return block.AddInstanceToFileImpl();
    }
  }

  // The memory record of the class's record that the process shares; for
  // tests and the diagnostics.
  static const Record* GetSharedRecord() { return &SharedRecord(); }
  static const UlvOutOfCoreBlock* GetSharedRecordHolder() { return s_pHolder; }

 protected:
  // The typed getter and modifier bodies (GetModel, ModifyModel ...).
  const Record* GetRecord() {
    Activate(false);
    return m_pBlock;
  }
  Record* ModifyRecord() {
    Activate(false);
    Modify();
    return m_pBlock;
  }

  bool OnLoad(bool b) override {
    const bool ver19 = IsVer19Data();
    InitializeToEmptyData(GetDataSize());
    const uint64_t size = GetDataSize();
    if (size == 0) return true;
    if (!ver19 && size < Record::s_iImageSize) return Corrupt("image shorter than the block's least size");
    std::vector<uint8_t> scratch;
    const uint8_t* data = nullptr;
    if (!ReadStoredImage(UseRawImage(), scratch, &data)) return false;
    UlvByteReader image(data, size);
    if (!UlvReadBlockHead(image, ver19, Derived::s_iBlockType, Record::s_iImageSize, &m_pBlock->m_base,
                          &m_pBlock->m_node) ||
        !derived().ReadBody(image, *m_pBlock, ver19, b)) {
      DropRawImage();
      return false;
    }
    return true;
  }

  bool OnStore(bool b) override {
    if (m_pBlock == nullptr || m_pBlock->m_base.objectVersion != s_iBlockObjectVersion || IsVer19Data()) {
      return false;
    }
    int32_t size = 0;
    if constexpr (requires(Derived& d) { d.GetSizeToStore(b); }) {
      size = derived().GetSizeToStore(b);
    } else {
      size = derived().GetSizeToStore();
    }
    if (size < static_cast<int32_t>(s_iBlockHeadSize)) return false;
    if (m_pBlock->m_base.blockType != Derived::s_iBlockType || m_pBlock->m_base.headerSize < Record::s_iImageSize ||
        m_pBlock->m_base.headerSize > static_cast<uint32_t>(size)) {
      return false;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(size), 0);
    UlvByteWriter image(buffer);
    if (!UlvWriteBlockHead(image, m_pBlock->m_base, m_pBlock->m_node)) return false;
    if (!derived().WriteBody(image, *m_pBlock, b)) return false;
    return StoreData(buffer.data(), buffer.size());
  }

  bool OnClear() override {
    ReleaseRecord();
    return true;
  }

  void PrepareMMB(const float* box) override {
    for (int i = 0; i < 8; ++i) {
      m_MMBCorner.v[i][0] = (i & 4) ? box[3] : box[0];
      m_MMBCorner.v[i][1] = (i & 2) ? box[4] : box[1];
      m_MMBCorner.v[i][2] = (i & 1) ? box[5] : box[2];
    }
  }

  // Releases the current record, takes one and fills the empty block.
  void InitializeToEmptyData(uint64_t dataSize) {
    ReleaseRecord();
    m_pBlock = NewDataBlock(dataSize, this);
    m_pBlock->InitializeHead(Derived::s_iBlockType, Record::s_iImageSize);
    derived().InitializeRecord(*m_pBlock, dataSize);
  }

  // Whether the reader keeps the image in the object: rich-memory mode on,
  // forbid mode off, and the class does not refuse it.
  static bool UseRawImage() {
    const UlvOutOfCoreContext& context = UlvGetOutOfCoreContext();
    bool classUses = true;
    if constexpr (requires { Derived::s_bUseRawImage; }) classUses = Derived::s_bUseRawImage;
    return classUses && context.IsRichMemoryMode() && !context.IsForbidAutoInactivate();
  }

  bool Corrupt(const char* reason) const { return UlvReportCorruption(s_csBlockStructure, reason); }

  // The steps a class leaves to its memory record (see the head of this
  // file); a class that declares one of these names hides the default.
  void InitializeRecord(Record& record, uint64_t /*dataSize*/) { record.InitializeToEmptyData(); }
  bool ReadBody(UlvByteReader& image, Record& record, bool /*ver19*/, bool /*b*/) { return record.LoadBody(image); }
  bool WriteBody(UlvByteWriter& image, Record& record, bool /*b*/) { return record.StoreBody(image); }
  int32_t GetSizeToStore(bool b) {
    if (m_pBlock == nullptr) return -10;
    if constexpr (requires(Record& r) { r.GetSizeToStore(b); }) {
      return m_pBlock->GetSizeToStore(b);
    } else {
      return m_pBlock->GetSizeToStore();
    }
  }

  Record* m_pBlock = nullptr;  // null while inactive
  UlvMMBoxCorner m_MMBCorner{};

 private:
  static constexpr const char* s_csBlockStructure = "block image";

  Derived& derived() { return static_cast<Derived&>(*this); }

  static Record& SharedRecord() {
    static Record* const s_pRecord = new Record();  // never destroyed: blocks may outlive static destruction
    return *s_pRecord;
  }

  static Record* NewDataBlock(uint64_t /*dataSize*/, UlvOutOfCoreBlock* owner) {
    if (UlvGetOutOfCoreContext().IsForbidAutoInactivate()) return new Record();
    if (s_pHolder != nullptr && s_pHolder != owner) {
      s_pHolder->Inactivate(false);
      // The holder kept the record (its store failed): never share it.
      if (s_pHolder != nullptr) return new Record();
    }
    s_pHolder = owner;
    if constexpr (requires { Derived::OnTakeSharedRecord(); }) Derived::OnTakeSharedRecord();
    return &SharedRecord();
  }

  static void DeleteDataBlock(Record* record, uint64_t /*dataSize*/, UlvOutOfCoreBlock* owner) {
    if (record == nullptr) return;
    if (record == &SharedRecord()) {
      if (s_pHolder == owner) s_pHolder = nullptr;
    } else {
      delete record;
    }
  }

  void ReleaseRecord() {
    Record* record = m_pBlock;
    m_pBlock = nullptr;
    DeleteDataBlock(record, GetDataSize(), this);
  }

  static inline UlvOutOfCoreBlock* s_pHolder = nullptr;
};

}  // namespace ulv

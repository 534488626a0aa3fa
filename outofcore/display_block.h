// UlvDisplayBlock: the block object of the two display blocks, the
// face/edge block (type 1, face_edge_data.h) and the polygon-element block
// (type 8, poly_elem_data.h), written once over their record codec
// (display_record_codec.h). It is the block pattern of block_class.h with a
// reader and a writer of its own:
//
// The bool of OnLoad and OnStore:
//   OnLoad(true)   also keeps, per element of each list in image order,
//                  whether it was stored in the small form: for one
//                  in-place store;
//   OnStore(false) lays the image out afresh (free records shrink to 12
//                  bytes, every element chooses its form again);
//   OnStore(true)  rewrites the image in its record at the offsets and sizes
//                  of the last OnLoad(true), each element in its kept form;
//                  for changes that keep every element's encoded size (the
//                  position callbacks rewrite attribute values of fixed
//                  length). Any element that no longer fits fails the store
//                  and nothing is written.
//
// Display blocks are loaded and unloaded continually while drawing, so the
// reader allocates nothing: outside rich-memory mode (or in forbid mode) the
// image is read into a stack buffer when it is below nine tenths of the
// stack budget and into the process-wide scratch vector otherwise; in
// rich-memory mode the object's raw image is the buffer.
//
// Transparency status: 0 until the first load, then after every load 1 when
// the head's transparency word is non-zero, else 2.
//
// What Derived provides besides the block pattern's constants:
//   static constexpr uint32_t s_iFirstPositionRow;   position-callback rows
//   static constexpr uint32_t s_iSecondPositionRow;  of the two lists
#pragma once

#include <alloca.h>

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "foundation/timer.h"
#include "outofcore/block_class.h"
#include "outofcore/display_record_codec.h"

namespace ulv {

// The reader's buffers (display_block.cpp).
namespace display_block_detail {
// Whether an image of size bytes may be read into a stack buffer.
bool FitsOnStack(uint64_t size);
// p rounded up to a 16-byte boundary.
uint8_t* AlignTo16(void* p);
// The process-wide scratch vector, grown to hold size bytes from a 16-byte
// boundary.
uint8_t* ScratchFor(uint64_t size);
}  // namespace display_block_detail

template <class Derived, class Record, class Codec>
class UlvDisplayBlock : public UlvOutOfCoreBlock<Derived, Record> {
  using Block = UlvOutOfCoreBlock<Derived, Record>;

 public:
  static constexpr bool s_bAddNewInstance = true;

  uint32_t GetTransParentDataStatus() const override { return m_iTransParentStatus; }
  // The head links, then the positions the host's collect functions find in
  // the attribute data of every element of the first list (row
  // s_iFirstPositionRow) and then of the second (s_iSecondPositionRow).
  // Reloads the block with its small flags (storing it first when
  // modified), so that a following in-place store can rewrite it.
  bool GetAllPosition(std::vector<uint64_t>& positions) override;
  // The head links through mapping, then every element's attribute data
  // through the host's replace functions of the same rows; marks the block
  // modified.
  bool ReplaceAllPosition(const std::map<uint64_t, uint64_t>& mapping) override;

 protected:
  UlvDisplayBlock(uint32_t key, bool counted) : Block(key, counted) {}

  bool OnLoad(bool keepSmallFlags) override;
  bool OnStore(bool inPlace) override;

  // The image size, or the first failing code (display_record_codec.h and
  // the element codecs: -10 ... -580, -590 for an image of 4 GiB or more).
  // Sets every record's offset and size and fills both flag vectors.
  int64_t GetSizeToStore(std::vector<uint8_t>& firstSmall, std::vector<uint8_t>& secondSmall) {
    if (this->m_pBlock == nullptr) return s_iDisplayWrongType;
    return Codec::GetSizeToStore(*this->m_pBlock, Derived::s_iBlockType, firstSmall, secondSmall);
  }

  // The block pattern's hooks (block_class.h).
  friend Block;
  void InitializeRecord(Record& record, uint64_t /*dataSize*/) {
    record.InitializeDisplayHead(Derived::s_iBlockType);
    record.m_first.Clear();
    record.m_second.Clear();
    m_vFirstSmall.clear();
    m_vSecondSmall.clear();
  }
  bool ReadBody(UlvByteReader& image, Record& record, bool /*ver19*/, bool keepSmallFlags) {
    return Codec::DecodeBody(image, record, keepSmallFlags ? &m_vFirstSmall : nullptr,
                             keepSmallFlags ? &m_vSecondSmall : nullptr, &m_iTransParentStatus);
  }
  int32_t GetSizeToStore(bool /*inPlace*/) {
    const int64_t size = GetSizeToStore(m_vStoreFirstSmall, m_vStoreSecondSmall);
    return size > std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(s_iDisplayImageTooLarge)
                                                      : static_cast<int32_t>(size);
  }
  bool WriteBody(UlvByteWriter& image, const Record& record, bool /*inPlace*/) {
    const bool ok = Codec::EncodeBody(image, record, m_vStoreFirstSmall, m_vStoreSecondSmall);
    m_vStoreFirstSmall.clear();
    m_vStoreSecondSmall.clear();
    return ok;
  }
  static void OnTakeSharedRecord() { ++UlvCountInterval::s_ai[0]; }

 private:
  // Calls visit (row, attributes) for every element that is not free, the
  // first list first; false as soon as visit fails.
  template <class RecordRef, class Visit>
  static bool VisitAttributes(RecordRef& record, Visit&& visit) {
    for (uint64_t i = 0; i < record.m_first.GetSize(); ++i) {
      auto& e = *record.m_first.GetAt(i);
      if (e.kind != Codec::s_iFreeKind && !visit(Derived::s_iFirstPositionRow, e.attributes)) return false;
    }
    for (uint64_t i = 0; i < record.m_second.GetSize(); ++i) {
      auto& e = *record.m_second.GetAt(i);
      if (e.kind != Codec::s_iFreeKind && !visit(Derived::s_iSecondPositionRow, e.attributes)) return false;
    }
    return true;
  }

  uint32_t m_iTransParentStatus = 0;
  // Filled only by OnLoad(true), consumed by OnStore(true).
  std::vector<uint8_t> m_vFirstSmall;
  std::vector<uint8_t> m_vSecondSmall;
  // The forms chosen by GetSizeToStore for the fresh store in progress.
  std::vector<uint8_t> m_vStoreFirstSmall;
  std::vector<uint8_t> m_vStoreSecondSmall;
};

template <class Derived, class Record, class Codec>
bool UlvDisplayBlock<Derived, Record, Codec>::OnLoad(bool keepSmallFlags) {
  using namespace display_block_detail;
  const bool ver19 = this->IsVer19Data();
  this->InitializeToEmptyData(this->GetDataSize());
  const uint64_t size = this->GetDataSize();
  if (size == 0) return true;
  if (!ver19 && size < Record::s_iImageSize) return this->Corrupt("display image shorter than 100 bytes");
  if (size > s_iMaxBlockImageSize) return this->Corrupt("data size of 4 GiB or more");

  // Decoding allocates nothing: the kept raw image in rich-memory mode,
  // else a stack buffer for small images and the one scratch vector for
  // large ones. The stack buffer must be taken in this frame.
  const uint8_t* data = nullptr;
  if (Block::UseRawImage()) {
    std::vector<uint8_t> unused;
    if (!this->ReadStoredImage(true, unused, &data)) return false;
  } else {
    uint8_t* buffer = FitsOnStack(size) ? AlignTo16(alloca(static_cast<size_t>(size) + 16)) : ScratchFor(size);
    if (!this->LoadData(buffer, size)) return false;
    data = buffer;
  }
  UlvByteReader image(data, size);
  if (!UlvReadBlockHead(image, ver19, Derived::s_iBlockType, Record::s_iImageSize, &this->m_pBlock->m_base,
                        &this->m_pBlock->m_node) ||
      !ReadBody(image, *this->m_pBlock, ver19, keepSmallFlags)) {
    this->DropRawImage();
    return false;
  }
  return true;
}

template <class Derived, class Record, class Codec>
bool UlvDisplayBlock<Derived, Record, Codec>::OnStore(bool inPlace) {
  using namespace display_block_detail;
  if (!inPlace) return Block::OnStore(false);
  Record* record = this->m_pBlock;
  if (record == nullptr || record->m_base.objectVersion != Record::s_iObjectVersion || this->IsVer19Data()) {
    return false;
  }
  const uint64_t size = this->GetDataSize();
  if (size < Record::s_iImageSize || size > s_iMaxBlockImageSize) return false;
  // The stored image must still be readable. It is read into a scratch
  // buffer, never into the kept raw image (which would then hold the old
  // image after the new one is written); reading clears the modified flag,
  // which must stay set until the store has succeeded.
  {
    uint8_t* buffer = FitsOnStack(size) ? AlignTo16(alloca(static_cast<size_t>(size) + 16)) : ScratchFor(size);
    const bool readable = this->LoadData(buffer, size);
    this->Modify();
    if (!readable) return false;
  }
  std::vector<uint8_t> firstSmall, secondSmall;
  firstSmall.swap(m_vFirstSmall);
  secondSmall.swap(m_vSecondSmall);
  if (firstSmall.size() != record->GetFaceSize() || secondSmall.size() != record->GetEdgeSize()) return false;
  std::vector<uint8_t> image(static_cast<size_t>(size), 0);
  if (!Codec::Encode(*record, Derived::s_iBlockType, firstSmall, secondSmall, image)) return false;
  return this->StoreData(image.data(), image.size());
}

template <class Derived, class Record, class Codec>
bool UlvDisplayBlock<Derived, Record, Codec>::GetAllPosition(std::vector<uint64_t>& positions) {
  if (!UlvOutOfCoreTreeNode::GetAllPosition(positions) || !this->HasModel()) return false;
  // Reload with the small flags, storing first when modified. This object
  // stays active throughout, so a manager with a larger limit never
  // destroys it under us.
  if (this->IsActive()) {
    if (this->IsModified() && !OnStore(false)) return false;
    if (!this->LoadRecord(true)) return false;
  } else if (!this->Activate(true)) {
    return false;
  }
  const Record* record = this->GetRecord();
  if (record == nullptr) return false;
  return VisitAttributes(*record, [&](uint32_t row, const UlvAdditionalData& attributes) {
    return this->CollectAttributePositions(row, attributes, positions);
  });
}

template <class Derived, class Record, class Codec>
bool UlvDisplayBlock<Derived, Record, Codec>::ReplaceAllPosition(const std::map<uint64_t, uint64_t>& mapping) {
  if (!UlvOutOfCoreTreeNode::ReplaceAllPosition(mapping) || !this->HasModel()) return false;
  Record* record = this->ModifyRecord();
  if (record == nullptr) return false;
  return VisitAttributes(*record, [&](uint32_t row, UlvAdditionalData& attributes) {
    return this->ReplaceAttributePositions(row, attributes, mapping);
  });
}

}  // namespace ulv

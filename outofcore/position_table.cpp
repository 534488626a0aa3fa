/*
 * Keeps one table of raw positions in memory and converts it to and from its fixed-size image.
 * RegisterPosition hands out slots in order, and the count bounds which entries are read, changed
 * or stored as data. The block's hooks at the end pass the work to the record, whose loaded flag
 * tells whether the table was read whole.
 */
#include "outofcore/position_table.h"

#include "foundation/corruption.h"

namespace ulv {

void UlvMemoryBlockPositionTable::InitializeToEmptyData() {
  InitializeHead(eBlockTypePositionTable, s_iImageSize);
  m_iCount = 0;
  m_bLoaded = true;
}

bool UlvMemoryBlockPositionTable::SetPosition(uint64_t slot, uint64_t rawPosition) {
  if (slot >= m_iCount) return false;
  m_iPositions[slot] = rawPosition;
  return true;
}

bool UlvMemoryBlockPositionTable::RegisterPosition(uint64_t rawPosition, uint64_t* slot) {
  if (slot == nullptr || IsFull()) return false;
  m_iPositions[m_iCount] = rawPosition;
  *slot = m_iCount;
  ++m_iCount;
  return true;
}

int32_t UlvMemoryBlockPositionTable::GetSizeToStore() const {
  if (m_base.blockType != eBlockTypePositionTable) return -10;
  if (m_node.splitAxis >= 3) return -50;
  return m_iCount <= s_iSlotCount ? static_cast<int32_t>(s_iImageLength) : 0;
}

bool UlvMemoryBlockPositionTable::StoreBody(UlvByteWriter& image) const {
  if (m_iCount > s_iSlotCount) return false;
  for (uint64_t i = 0; i < m_iCount; ++i) {
    if (!image.Write(m_iPositions[i])) return false;
  }
  // Pads to the full table so that the count lands at its fixed offset: with 3 entries, 32765 * 8
  // = 262120 zero bytes follow.
  return image.FillZero((s_iSlotCount - m_iCount) * 8) && image.Write(m_iCount);
}

bool UlvMemoryBlockPositionTable::LoadBody(UlvByteReader& image) {
  // Reset before the checks, so that a failure at either one leaves count 0 and the record marked
  // as not loaded.
  m_iCount = 0;
  m_bLoaded = false;
  if (!image.Has(s_iBodySize)) return UlvReportCorruption("position table", "image shorter than the whole table");
  // The count comes after the entries, so the whole array is read first; the size check above
  // covers these reads.
  for (uint64_t& entry : m_iPositions) image.Read(&entry);
  uint64_t count = 0;
  image.Read(&count);
  if (count > s_iSlotCount) return UlvReportCorruption("position table", "count above 32768");
  m_iCount = count;
  m_bLoaded = true;
  return true;
}

void UlvPositionTable::InitializeRecord(UlvMemoryBlockPositionTable& record, uint64_t dataSize) {
  record.m_iCount = 0;
  // A block without a record yet is the empty table; one with a record is
  // trusted only once its image has been read whole.
  record.SetLoaded(dataSize == 0);
}

bool UlvPositionTable::ReadBody(UlvByteReader& image, UlvMemoryBlockPositionTable& record, bool, bool) {
  return record.LoadBody(image);
}

int32_t UlvPositionTable::GetSizeToStore() { return m_pBlock != nullptr ? m_pBlock->GetSizeToStore() : -10; }

bool UlvPositionTable::WriteBody(UlvByteWriter& image, const UlvMemoryBlockPositionTable& record, bool) {
  return record.StoreBody(image);
}

}  // namespace ulv

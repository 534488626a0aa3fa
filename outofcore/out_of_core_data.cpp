/*
 * Runs the life cycle of a block: its record is loaded on activation, written back on inactivation
 * if modified, and given a new place in the file when its slot no longer suits it. The manager is
 * looked up by key in each operation that needs it, so a block can outlive its manager. Raw
 * position, data size and slot size describe the stored record and change together when it is
 * replaced. When the raw position changes, the position tables are told, so that ids keep leading
 * to the block. The tree-node part collects and rewrites the positions that a block's links and
 * attributes name.
 */
#include "outofcore/out_of_core_data.h"

#include "foundation/corruption.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/outofcore_context.h"
#include "outofcore/position_table_manager.h"
#include "storage/storage_context.h"

namespace ulv {

// A counted block raises the manager's count here and lowers it in the destructor; an uncounted
// one does neither.
UlvOutOfCoreData::UlvOutOfCoreData(uint32_t key, bool counted) : m_iKey(key), m_bCounted(counted) {
  if (!m_bCounted) return;
  if (UlvOutOfCoreManager* manager = UlvOutOfCoreManager::FindManager(m_iKey)) manager->IncCount();
}

UlvOutOfCoreData::~UlvOutOfCoreData() {
  if (UlvGetStorageContext().IsUndoing()) return;  // the manager is restoring: touch neither file nor manager
  UlvOutOfCoreManager* manager = UlvOutOfCoreManager::FindManager(m_iKey);
  if (manager == nullptr) return;
  if (manager->IsEnable()) {
    // Destroying a counted block that still has a raw position also removes its record from the
    // file, unless the manager is killed. An uncounted block leaves its record in place.
    if (m_bCounted && m_iRawPosition != 0) {
      if (!manager->IsKilled()) manager->RemoveData(m_iRawPosition);
      m_iRawPosition = 0;
    }
    manager->ForgetBlock(this);
  }
  // Comes last; the manager is not touched after its count has dropped.
  if (m_bCounted) manager->DecCount();
}

bool UlvOutOfCoreData::Activate(bool b) {
  UlvOutOfCoreManager* manager = UlvOutOfCoreManager::FindManager(m_iKey);
  // True here means only that there was nothing to do: without an enabled manager no record is
  // loaded.
  if (manager == nullptr || !manager->IsEnable()) return true;
  // An active block still reports to the manager, but its record is not loaded a second time.
  if (m_bActive) return manager->Activate(this);
  if (!manager->Activate(this)) return false;
  // Set before the load, so a call to Activate from within OnLoad takes the branch above instead
  // of loading again.
  m_bActive = true;
  return LoadRecord(b);
}

bool UlvOutOfCoreData::LoadRecord(bool b) {
  if (OnLoad(b)) return true;
  // After a failed load the record may be half filled; with the flag clear, Inactivate does not
  // write it back.
  m_bModified = false;
  return false;
}

bool UlvOutOfCoreData::Inactivate(bool b) {
  if (!m_bActive) return true;
  UlvOutOfCoreManager* manager = UlvOutOfCoreManager::FindManager(m_iKey);
  if (manager == nullptr || !manager->IsEnable()) return true;
  // A failed store stops here, before OnClear, so the block stays active and keeps its changes.
  if (m_bModified && !OnStore(b)) return false;
  OnClear();
  m_bActive = false;
  return manager->Inactivate(this);  // may destroy this object
}

// An unmodified block stays active, and the result is still true.
bool UlvOutOfCoreData::InactivateIfModified(bool b) { return m_bModified ? Inactivate(b) : true; }

// Returning the size unchanged makes StoreData add no padding; a larger result reserves room for
// the image to grow in place.
uint64_t UlvOutOfCoreData::DecideFileSize(uint64_t dataSize) { return dataSize; }

void UlvOutOfCoreData::Modify() {
  m_StoregeUnit = UlvFastFileContainerBase::StoregeUnit();
  // The raw image shows the record as it was before the change, so it must not be decoded again.
  DropRawImage();
  m_bModified = true;
}

// Swapping with an empty vector releases the memory, which clear() would not have to do.
void UlvOutOfCoreData::DropRawImage() { std::vector<uint8_t>().swap(m_vRawImage); }

bool UlvOutOfCoreData::LoadData(void* buffer, uint64_t length) {
  UlvOutOfCoreManager* manager = UlvOutOfCoreManager::FindManager(m_iKey);
  if (manager == nullptr || !manager->IsEnable() || m_iRawPosition == 0) return false;
  if (!manager->ReadData(m_iRawPosition, buffer, length, &m_StoregeUnit)) return false;
  // The block now matches the file, so there is nothing to write back.
  m_bModified = false;
  return true;
}

bool UlvOutOfCoreData::ReadStoredImage(bool useRawImage, std::vector<uint8_t>& scratch, const uint8_t** data) {
  *data = nullptr;
  // Checked before the size is narrowed to size_t and used for an allocation.
  if (m_iDataSize > s_iMaxBlockImageSize) return UlvReportCorruption("block image", "data size of 4 GiB or more");
  const size_t size = static_cast<size_t>(m_iDataSize);
  if (useRawImage) {
    // A kept image of the right size is reused without reading the file.
    if (m_vRawImage.size() != size) {
      m_vRawImage.resize(size);
      if (!LoadData(m_vRawImage.data(), size)) {
        // The buffer already has the expected size, so if it were kept the next call would take
        // its contents for a good image.
        DropRawImage();
        return false;
      }
    }
    *data = m_vRawImage.data();
    return true;
  }
  DropRawImage();  // never decoded again once the mode forgoes it
  scratch.resize(size);
  if (!LoadData(scratch.data(), size)) return false;
  *data = scratch.data();
  return true;
}

bool UlvOutOfCoreData::StoreData(const void* data, uint64_t length) {
  UlvOutOfCoreManager* manager = UlvOutOfCoreManager::FindManager(m_iKey);
  if (manager == nullptr || !manager->IsEnable()) return false;
  if (length > s_iMaxBlockImageSize) return false;
  // A logical id equal to the raw position means the block was reached directly, not through a
  // table entry.
  const bool registered = m_iLogicalId != 0 && m_iLogicalId != m_iRawPosition;
  if (registered && m_iRawPosition == 0) return false;

  // In place when the slot holds the image without wasting more than half.
  if (m_iRawPosition != 0 && length <= m_iFileSize && m_iFileSize - length <= length) {
    // A slot of 100 bytes keeps images of 50 to 100 bytes; one of 49 would waste 51 and is moved
    // instead. The slot size stays at 100, so a later image can grow back into it.
    if (!manager->ReplaceData(m_iRawPosition, data, length)) return false;
    m_iDataSize = length;
    return true;
  }

  const uint64_t oldRaw = m_iRawPosition;
  if (oldRaw != 0) {
    if (!manager->IsKilled()) manager->RemoveData(oldRaw);
    // The record is gone: until the new one exists the block has none.
    m_iRawPosition = 0;
    m_iDataSize = 0;
    m_iFileSize = 0;
  }
  const uint64_t slot = DecideFileSize(length);
  // A slot size below the image length counts as no padding; the subtraction would wrap around
  // otherwise.
  const uint64_t padding = slot > length ? slot - length : 0;
  uint64_t newRaw = 0;
  if (!manager->AddData(data, length, padding, &newRaw, oldRaw, this)) return false;
  m_iRawPosition = newRaw;
  m_iDataSize = length;
  m_iFileSize = length + padding;
  m_StoregeUnit = UlvFastFileContainerBase::StoregeUnit();
  // On a first store there is no old position, so no table entry has to follow.
  if (oldRaw != 0 && oldRaw != newRaw) return FollowMove(manager, oldRaw, newRaw);
  return true;
}

bool UlvOutOfCoreData::FollowMove(UlvOutOfCoreManager* manager, uint64_t oldRaw, uint64_t newRaw) {
  UlvPositionTableManager* tables = manager->GetPositionTables();
  if (tables == nullptr) return true;
  bool ok = true;
  // With logical id 7 and a move from 1000 to 2000, entry 7 is updated first; the next step then
  // deals with other entries that still name 1000. That step runs even when this one fails, and
  // either failure makes the result false.
  if (m_iLogicalId != 0 && m_iLogicalId != oldRaw) ok = tables->UpdateRawPosition(newRaw, m_iLogicalId);
  // Entries that name the block but were not the way it was reached.
  if (!tables->MoveRawPosition(oldRaw, newRaw)) ok = false;
  return ok;
}

bool UlvOutOfCoreData::DefragData(uint64_t& start) {
  UlvOutOfCoreManager* manager = UlvOutOfCoreManager::FindManager(m_iKey);
  if (manager == nullptr || !manager->IsEnable() || m_iRawPosition == 0) return false;
  const uint64_t oldRaw = m_iRawPosition;
  // The manager receives start by reference, so it can advance it from one block to the next. The
  // data and slot sizes stay as they are, since only the place changes.
  const uint64_t newRaw = manager->DefragData(oldRaw, start);
  // A move that did not happen leaves the record where it was.
  if (newRaw == 0) return false;
  m_StoregeUnit = UlvFastFileContainerBase::StoregeUnit();
  m_iRawPosition = newRaw;
  if (newRaw != oldRaw) return FollowMove(manager, oldRaw, newRaw);
  return true;
}

bool UlvOutOfCoreData::IsVer19Data() const {
  UlvOutOfCoreManager* manager = UlvOutOfCoreManager::FindManager(m_iKey);
  return manager != nullptr && manager->IsEnable() && manager->IsVer19Data();
}

UlvModelStatus* UlvOutOfCoreData::GetModelStatus() const { return UlvGetOutOfCoreContext().FindModelStatus(m_iKey); }

uint64_t UlvOutOfCoreData::AddInstanceToFileImpl() {
  if (!Activate(false)) return 0;
  // Marks even an unchanged block as modified, so that Inactivate runs OnStore. The position must
  // be registered after that, because storing can change it.
  Modify();
  if (!Inactivate(false)) return 0;
  UlvOutOfCoreManager* manager = UlvOutOfCoreManager::FindManager(m_iKey);
  if (manager == nullptr) return 0;
  UlvPositionTableManager* tables = manager->GetPositionTables();
  if (tables == nullptr) return 0;
  uint64_t id = 0;
  if (!tables->RegisterPosition(m_iRawPosition, &id)) return 0;
  return id;
}

bool UlvOutOfCoreData::InsertToList(UlvOutOfCoreData* prev) {
  // A block that already has a neighbour is refused, because relinking it would break the list it
  // is in.
  if (m_pPrev != nullptr || m_pNext != nullptr) return false;
  m_pPrev = prev;
  if (prev != nullptr) {
    // The old successor is read before prev is changed: inserting B after A in A, C links B to C
    // first and then A to B.
    m_pNext = prev->m_pNext;
    if (m_pNext != nullptr) m_pNext->m_pPrev = this;
    prev->m_pNext = this;
  }
  return true;
}

void UlvOutOfCoreData::RemoveFromList() {
  if (m_pPrev != nullptr) m_pPrev->m_pNext = m_pNext;
  if (m_pNext != nullptr) m_pNext->m_pPrev = m_pPrev;
  // Clearing both links lets the block be inserted again, and makes a second removal harmless.
  m_pPrev = m_pNext = nullptr;
}

bool UlvOutOfCoreTreeNode::GetAllPosition(std::vector<uint64_t>& positions) {
  // Earlier contents are lost, so overrides call this first and append their own positions
  // afterwards.
  positions.clear();
  const UlvMemoryBlock* block = GetBlock();
  const UlvMemoryBlockBinaryTreeNode* node = block ? block->GetNodeInfo() : nullptr;
  if (node == nullptr) return false;
  for (uint64_t link : node->link) {
    if (link != 0) positions.push_back(link);
  }
  return true;
}

bool UlvOutOfCoreTreeNode::ReplaceAllPosition(const std::map<uint64_t, uint64_t>& mapping) {
  UlvMemoryBlock* block = ModifyBlock();
  if (block == nullptr) return false;
  // The links are changed through the common record type; a record that is not of that type is
  // refused.
  UlvMemoryBlockCommon* common = dynamic_cast<UlvMemoryBlockCommon*>(block);
  if (common == nullptr) return false;
  for (uint64_t& link : common->m_node.link) {
    // Stops at the first link missing from the mapping; links replaced before it keep their new
    // values.
    if (!MapPosition(link, mapping)) return false;
  }
  return true;
}

bool UlvOutOfCoreTreeNode::MapPosition(uint64_t& position, const std::map<uint64_t, uint64_t>& mapping) {
  if (position == 0) return true;
  // Looked up once and not followed further: with 10 to 20 and 20 to 30 in the mapping, 10 becomes
  // 20.
  auto it = mapping.find(position);
  if (it == mapping.end()) return false;
  position = it->second;
  return true;
}

bool UlvOutOfCoreTreeNode::HasModel() const { return UlvGetOutOfCoreContext().HasModel(GetKey()); }

bool UlvOutOfCoreTreeNode::CollectAttributePositions(uint32_t row, const UlvAdditionalData& data,
                                                     std::vector<uint64_t>& positions) const {
  const UlvOutOfCoreContext& context = UlvGetOutOfCoreContext();
  if (!context.HasModel(GetKey())) return false;
  for (const UlvAdditionalData::Entry& entry : data.GetEntries()) {
    UlvGetAllPositionFunc func = context.GetAllPositionFunc(GetKey(), row, entry.key);
    // Entries whose key has no function are skipped and do not count as failures.
    if (func != nullptr && !func(positions, entry.bytes)) return false;
  }
  return true;
}

bool UlvOutOfCoreTreeNode::ReplaceAttributePositions(uint32_t row, UlvAdditionalData& data,
                                                     const std::map<uint64_t, uint64_t>& mapping) const {
  const UlvOutOfCoreContext& context = UlvGetOutOfCoreContext();
  if (!context.HasModel(GetKey())) return false;
  // Counterpart of the collecting loop, with the function again chosen by row and entry key. A
  // failure ends the loop, and entries already handled are not restored.
  for (UlvAdditionalData::Entry& entry : data.ModifyEntries()) {
    UlvReplaceAllPositionFunc func = context.GetReplaceAllPositionFunc(GetKey(), row, entry.key);
    if (func != nullptr && !func(mapping, entry.bytes)) return false;
  }
  return true;
}

}  // namespace ulv

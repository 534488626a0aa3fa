/*
 * Translates logical ids to raw positions through a chain of tables, working on its own copies,
 * which GetCache reads from the blocks in chain order as far as an index needs. Registrations,
 * updates and moves change the copies; Flush or ReSaveAllTableCacheToFile writes them back into
 * blocks. m_vpTables, m_viTablePositions and m_iCount must stay in step, and a table position of 0
 * marks a copy that has no block yet. m_mapMoves remembers moved positions, so that tables read
 * later are corrected as they come in.
 */
#include "outofcore/position_table_manager.h"

#include <algorithm>
#include <limits>
#include <set>

#include "foundation/corruption.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/position_table.h"

namespace ulv {
namespace {

constexpr uint64_t kSlotMask = UlvPositionTableManager::s_iSlotsPerTable - 1;

// The bits above the slot bits number the table, the low bits the slot within it: with 32768 slots
// per table, entry 32770 is slot 2 of table 1.
uint64_t TableOf(uint64_t logicalId) {
  return (logicalId & ~UlvPositionTableManager::s_iLogicalIdBit) >> UlvPositionTableManager::s_iSlotBits;
}

// Null also when the block at that position is of another type.
UlvPositionTable* GetTableBlock(uint32_t key, uint64_t rawPosition) {
  return dynamic_cast<UlvPositionTable*>(UlvOutOfCoreManager::GetOutOfCoreData(key, rawPosition));
}

}  // namespace

UlvPositionTableManager::~UlvPositionTableManager() { ClearTables(); }

// The copies are owned here. m_iNext may stay as it is, because with a count of 0 GetCache starts
// again from the root position.
void UlvPositionTableManager::ClearTables() {
  for (UlvMemoryBlockPositionTable* table : m_vpTables) delete table;
  m_vpTables.clear();
  m_viTablePositions.clear();
  m_iCount = 0;
}

// Makes deep copies, so neither manager sees the other's later changes. It clears its own tables
// first, so other must not be this object; the table setting is not copied.
void UlvPositionTableManager::CopyTablesFrom(const UlvPositionTableManager& other) {
  ClearTables();
  m_vpTables.reserve(other.m_vpTables.size());
  for (const UlvMemoryBlockPositionTable* table : other.m_vpTables) {
    m_vpTables.push_back(new UlvMemoryBlockPositionTable(*table));
  }
  m_viTablePositions = other.m_viTablePositions;
  m_iCount = other.m_iCount;
  m_iNext = other.m_iNext;
  m_mapMoves = other.m_mapMoves;
}

void UlvPositionTableManager::SetTableSetting(uint32_t multiFileExtension, uint32_t index, uint32_t mode) {
  m_iMultiFileExtension = multiFileExtension;
  m_iExtensionIndex = index;
  m_iMode = mode;
}

void UlvPositionTableManager::GetTableSetting(uint32_t* multiFileExtension, uint32_t* index, uint32_t* mode) const {
  if (multiFileExtension != nullptr) *multiFileExtension = m_iMultiFileExtension;
  if (index != nullptr) *index = m_iExtensionIndex;
  if (mode != nullptr) *mode = m_iMode;
}

const UlvMemoryBlockPositionTable* UlvPositionTableManager::GetTableCopy(uint64_t index) const {
  return index < m_vpTables.size() ? m_vpTables[index] : nullptr;
}

uint64_t UlvPositionTableManager::GetTablePosition(uint64_t index) const {
  return index < m_viTablePositions.size() ? m_viTablePositions[index] : 0;
}

// One lookup is enough, because MoveRawPosition redirects older entries when their target moves
// again.
uint64_t UlvPositionTableManager::Moved(uint64_t rawPosition) const {
  const auto it = m_mapMoves.find(rawPosition);
  return it != m_mapMoves.end() ? it->second : rawPosition;
}

// ---- Reading the chain ------------------------------------------------------

bool UlvPositionTableManager::GetCache(uint64_t index) {
  // Each pass appends one table, found through the root position at first and through the previous
  // table's next link after that.
  while (index >= m_iCount) {
    const uint64_t stored = m_iCount == 0 ? UlvOutOfCoreManager::GetRawRootPositionTablePosition(m_iKey) : m_iNext;
    const uint64_t raw = Moved(stored);
    if (raw == 0) return false;
    if (IsLogicalId(raw)) return UlvReportCorruption("position table chain", "link is not a raw position");
    // Without this check a chain that loops would never end, above all for GetLastTableIndex,
    // which asks for an index no chain reaches.
    if (std::find(m_viTablePositions.begin(), m_viTablePositions.end(), raw) != m_viTablePositions.end()) {
      return UlvReportCorruption("position table chain", "link back to a table already read");
    }
    UlvPositionTable* block = GetTableBlock(m_iKey, raw);
    if (block == nullptr) return false;
    const UlvMemoryBlockPositionTable* record = block->GetPositionTable();
    if (record == nullptr || !record->IsLoaded()) return false;
    auto* copy = new UlvMemoryBlockPositionTable(*record);
    // The entries in the block may predate moves made since this manager started, so they are
    // brought up to date once, here.
    if (!m_mapMoves.empty()) {
      for (uint64_t i = 0; i < copy->m_iCount; ++i) copy->m_iPositions[i] = Moved(copy->m_iPositions[i]);
    }
    m_vpTables.push_back(copy);
    m_viTablePositions.push_back(raw);
    ++m_iCount;
    m_iNext = copy->m_node.link[1];
  }
  return true;
}

bool UlvPositionTableManager::AddTable(uint64_t index) {
  if (GetCache(index)) return true;
  // A missing root table is not created here; a new table can only follow one that is present.
  if (index == 0 || !GetCache(index - 1)) return false;
  // Table index - 1 is present and index is not: index is the next one.
  m_vpTables.push_back(new UlvMemoryBlockPositionTable());
  // Position 0 stands until Flush or ReSaveAllTableCacheToFile gives the table a block.
  m_viTablePositions.push_back(0);
  ++m_iCount;
  m_iNext = 0;
  return true;
}

// Gives the number of the next free entry, not of a table. Asking for the largest index makes
// GetCache read on until it can add no more. With two tables, the second holding 5 entries, the
// result is 32768 + 5 = 32773.
uint64_t UlvPositionTableManager::GetLastTableIndex() {
  GetCache(std::numeric_limits<uint64_t>::max());
  if (m_iCount == 0) return 0;
  return (m_iCount - 1) * s_iSlotsPerTable + m_vpTables.back()->m_iCount;
}

// Follows the links held in the blocks, not the copies, so a table added since the last write-back
// does not appear. The set of seen positions ends the walk if the chain loops.
std::vector<uint64_t> UlvPositionTableManager::GetAllTableRawPosition() {
  std::vector<uint64_t> positions;
  std::set<uint64_t> seen;
  uint64_t raw = Moved(UlvOutOfCoreManager::GetRawRootPositionTablePosition(m_iKey));
  while (raw != 0 && !IsLogicalId(raw) && seen.insert(raw).second) {
    UlvPositionTable* block = GetTableBlock(m_iKey, raw);
    const UlvMemoryBlockPositionTable* record = block != nullptr ? block->GetPositionTable() : nullptr;
    if (record == nullptr) break;
    positions.push_back(raw);
    // The link of a table that did not load whole is not followed.
    if (!record->IsLoaded()) break;
    raw = Moved(record->m_node.link[1]);
  }
  return positions;
}

// ---- Translation and registration ---------------------------------------------

uint64_t UlvPositionTableManager::GetRawPosition(uint64_t position) {
  // A raw position passes through unchanged, while a logical id needs a table and so gives 0 in
  // mode 0. A slot at or beyond the table's count gives 0 too.
  if (position == 0 || m_iMultiFileExtension != 0) return 0;
  if (!IsLogicalId(position)) return position;
  if (m_iMode == 0) return 0;
  const uint64_t table = TableOf(position);
  if (!GetCache(table)) return 0;
  return m_vpTables[table]->GetPosition(position & kSlotMask);
}

bool UlvPositionTableManager::RegisterPosition(uint64_t rawPosition, uint64_t* id) {
  if (id == nullptr) return false;
  *id = 0;
  // Position 0 takes no slot: its id is 0, and the call succeeds.
  if (rawPosition == 0) return true;
  if (m_iMultiFileExtension != 0 || IsLogicalId(rawPosition)) return false;
  if (m_iMode == 0) {
    *id = rawPosition;
    return true;
  }
  // When the only table is full, next is 32768, so table is 1, AddTable appends it and the entry
  // gets slot 0.
  const uint64_t next = GetLastTableIndex();
  const uint64_t table = next / s_iSlotsPerTable;
  if (!AddTable(table) || table >= m_iCount) return false;
  uint64_t slot = 0;
  if (!m_vpTables[table]->RegisterPosition(rawPosition, &slot)) return false;  // a full table
  // The id is built from next, so it would lead to another entry if the slot differed from its low
  // bits.
  if ((next & kSlotMask) != slot) return false;
  *id = s_iLogicalIdBit + next;
  return true;
}

// The id stays valid and only its target changes. The entry must have been registered before, as
// SetPosition refuses a slot at or beyond the count.
bool UlvPositionTableManager::UpdateRawPosition(uint64_t rawPosition, uint64_t logicalId) {
  if (logicalId == 0 || m_iMultiFileExtension != 0 || m_iMode == 0 || !IsLogicalId(logicalId) ||
      IsLogicalId(rawPosition)) {
    return false;
  }
  const uint64_t table = TableOf(logicalId);
  if (!GetCache(table)) return false;
  return m_vpTables[table]->SetPosition(logicalId & kSlotMask, rawPosition);
}

bool UlvPositionTableManager::MoveRawPosition(uint64_t oldRaw, uint64_t newRaw) {
  // Position 0 means no block, so replacing it would give every table without a block the same
  // position.
  if (oldRaw == newRaw || oldRaw == 0) return true;
  for (UlvMemoryBlockPositionTable* table : m_vpTables) {
    for (uint64_t i = 0; i < table->m_iCount; ++i) {
      if (table->m_iPositions[i] == oldRaw) table->m_iPositions[i] = newRaw;
    }
  }
  // A table's own block moved: its position, the chain link to it and, for
  // the root, the header follow.
  for (uint64_t& position : m_viTablePositions) {
    if (position == oldRaw) position = newRaw;
  }
  if (m_iNext == oldRaw) m_iNext = newRaw;
  if (UlvOutOfCoreManager::GetRawRootPositionTablePosition(m_iKey) == oldRaw) {
    UlvOutOfCoreManager::SetRawRootPositionTablePosition(m_iKey, newRaw);
  }
  // For the tables still in the file: a position already remembered keeps
  // the meaning it has there (the block that lay there when they were
  // written); whatever moved here moves on.
  for (auto& move : m_mapMoves) {
    // After 100 moved to 200, a move of 200 to 300 turns the entry for 100 into 300; the entry for
    // 200 is added below.
    if (move.second == oldRaw) move.second = newRaw;
  }
  // An existing entry is left alone: if 100 already leads to 300 and a later block at 100 moves to
  // 400, tables still in the file keep 300 for 100.
  m_mapMoves.try_emplace(oldRaw, newRaw);
  return true;
}

// ---- Writing the tables back ------------------------------------------------------

uint64_t UlvPositionTableManager::StoreNewTableBlock() {
  // A temporary block of this manager's key: activated without a record it
  // is the empty table; marked modified, its inactivation stores it as a new
  // record.
  UlvPositionTable table(m_iKey, false);
  if (table.ModifyPositionTable() == nullptr) return 0;
  if (!table.Inactivate(false)) return 0;
  // Read only after the inactivation, which is what stores the record.
  return table.GetRawPosition();
}

// Every table must have its position before the first call, because the links are taken from the
// neighbours' positions. The two codes let each caller report the failing step in its own
// numbering.
int32_t UlvPositionTableManager::WriteTable(uint64_t index, int32_t notTable, int32_t storeFailed) {
  UlvPositionTable* block = GetTableBlock(m_iKey, m_viTablePositions[index]);
  UlvMemoryBlockPositionTable* record = block != nullptr ? block->ModifyPositionTable() : nullptr;
  if (record == nullptr) return notTable;
  UlvMemoryBlockPositionTable& copy = *m_vpTables[index];
  // The block keeps its own head (box, split axis, version) when it has a
  // trustworthy one; the entries and count are the copy's.
  if (record->IsLoaded()) {
    copy.m_base = record->m_base;
    copy.m_node = record->m_node;
  }
  // The links are rebuilt from the order of the copies, replacing those just taken over from the
  // block; the first and last copies get 0 at their open ends.
  copy.m_node.link[0] = index > 0 ? m_viTablePositions[index - 1] : 0;
  copy.m_node.link[1] = index + 1 < m_viTablePositions.size() ? m_viTablePositions[index + 1] : 0;
  copy.m_node.link[2] = 0;
  *record = copy;
  if (!block->Inactivate(false)) return storeFailed;
  return 0;
}

int32_t UlvPositionTableManager::Flush() {
  if (m_iMultiFileExtension != 0 || m_iMode == 0) return 0;
  if (m_viTablePositions.size() != m_vpTables.size() || m_iCount != m_vpTables.size()) return 10;
  if (m_vpTables.empty()) return 20;
  // AddTable never makes the root table, so the first copy came from a block and has a position.
  if (m_viTablePositions[0] == 0) return 30;
  // All missing blocks are made before any table is written, since a table's next link needs the
  // position of the one after it.
  for (uint64_t& position : m_viTablePositions) {
    if (position != 0) continue;
    position = StoreNewTableBlock();
    if (position == 0) return 40;
  }
  for (uint64_t i = 0; i < m_vpTables.size(); ++i) {
    if (const int32_t code = WriteTable(i, 50, 60); code != 0) return code;
  }
  return 0;
}

int32_t UlvPositionTableManager::ReSaveAllTableCacheToFile() {
  if (m_viTablePositions.size() != m_vpTables.size() || m_iCount != m_vpTables.size()) return 10;
  if (m_vpTables.empty()) return 20;
  // Unlike Flush, this gives every table a new block, including those that already have one.
  for (uint64_t& position : m_viTablePositions) {
    position = StoreNewTableBlock();
    if (position == 0) return 30;
  }
  for (uint64_t i = 0; i < m_vpTables.size(); ++i) {
    if (const int32_t code = WriteTable(i, 40, 50); code != 0) return code;
  }
  // The root position changes last, so after a failure above it still leads to the former root.
  UlvOutOfCoreManager::SetRawRootPositionTablePosition(m_iKey, m_viTablePositions[0]);
  return 0;
}

int32_t UlvPositionTableManager::RemoveAllTableFormFile() {
  // Reads the whole chain first: Flush ends the chain at the last copy, so a table not yet read
  // would be missed by the walk below.
  GetLastTableIndex();
  if (Flush() != 0) return 10;
  // The list is complete before the first removal, so no link is read from a removed block.
  for (const uint64_t raw : GetAllTableRawPosition()) {
    if (!UlvOutOfCoreManager::RemoveOutOfCoreData(m_iKey, raw)) return 20;
  }
  return 0;
}

// ---- Snapshots ------------------------------------------------------------------------

UlvPositionTableManager* UlvPositionTableManager::SnapShot() const {
  // The caller owns the returned manager.
  auto* copy = new UlvPositionTableManager(m_iKey);
  copy->CopyTablesFrom(*this);
  copy->SetTableSetting(m_iMultiFileExtension, m_iExtensionIndex, m_iMode);
  copy->m_pOrigin = this;
  return copy;
}

int32_t UlvPositionTableManager::Undo(const UlvPositionTableManager* snapShot) {
  // Brings back the tables, their positions and the remembered moves; the table setting stays as
  // it is. The snapshot is copied, not consumed, so it can be used again.
  if (snapShot != nullptr && snapShot != this) CopyTablesFrom(*snapShot);
  return 0;
}

}  // namespace ulv

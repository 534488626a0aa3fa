#include "outofcore/position_table_manager.h"

namespace ulv {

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

// No tables are read yet: with the mode on, every logical id is unknown.
uint64_t UlvPositionTableManager::GetRawPosition(uint64_t position) {
  if (position == 0 || m_iMultiFileExtension != 0) return 0;
  return IsLogicalId(position) ? 0 : position;
}

bool UlvPositionTableManager::RegisterPosition(uint64_t rawPosition, uint64_t* id) {
  if (id == nullptr) return false;
  *id = 0;
  if (rawPosition == 0) return true;
  if (m_iMultiFileExtension != 0) return false;
  if (m_iMode == 0) {
    *id = rawPosition;
    return true;
  }
  return false;
}

bool UlvPositionTableManager::UpdateRawPosition(uint64_t rawPosition, uint64_t logicalId) {
  if (logicalId == 0 || m_iMultiFileExtension != 0 || m_iMode == 0 || !IsLogicalId(logicalId) ||
      IsLogicalId(rawPosition)) {
    return false;
  }
  return false;
}

bool UlvPositionTableManager::MoveRawPosition(uint64_t, uint64_t) { return true; }

}  // namespace ulv

#include "document/model_status.h"

#include "document/view_interface.h"
#include "document/view_status.h"
#include "outofcore/out_of_core_manager.h"

namespace ulv {

UlvModelStatus::UlvModelStatus(const CString& fileName, UlvOutOfCoreManagerKeyOwner* key,
                               const std::set<UlvViewStatus*>& views, bool deleteOnClose,
                               const UlvGetAllPositionFuncTable& getAllPosition,
                               const UlvReplaceAllPositionFuncTable& replaceAllPosition,
                               const UlvGetOutOfCoreDataFuncTable& getOutOfCoreData)
    : m_csFileName(fileName),
      m_pKey(key),
      m_bDeleteOnClose(deleteOnClose),
      m_setView(views),
      m_aGetAllPositionFunc(getAllPosition),
      m_aReplaceAllPositionFunc(replaceAllPosition),
      m_aGetOutOfCoreDataFunc(getOutOfCoreData) {}

UlvGetAllPositionFunc UlvModelStatus::GetAllPositionFunc(uint32_t row, uint32_t key) const {
  if (row >= s_iPositionFuncRowNum || key >= s_iCallbackKeyNum) return nullptr;
  return m_aGetAllPositionFunc[row][key];
}

UlvReplaceAllPositionFunc UlvModelStatus::GetReplaceAllPositionFunc(uint32_t row, uint32_t key) const {
  if (row >= s_iPositionFuncRowNum || key >= s_iCallbackKeyNum) return nullptr;
  return m_aReplaceAllPositionFunc[row][key];
}

UlvGetOutOfCoreDataFunc UlvModelStatus::GetGetOutOfCoreDataFunc(uint32_t key) const {
  if (key >= s_iCallbackKeyNum) return nullptr;
  return m_aGetOutOfCoreDataFunc[key];
}

bool UlvModelStatus::IsEnableModifyAndSave() const {
  for (uint32_t key = 0; key < s_iCallbackKeyNum; ++key) {
    if (m_abAdditionalDataUsed[key] && !m_aGetAllPositionFunc[ePositionFuncDisplayElement][key]) return false;
  }
  return true;
}

void UlvModelStatus::InvalidateView() {
  for (UlvViewStatus* view : m_setView) {
    if (UlvViewInterface* v = view->GetUlvViewInterface()) v->UlvInvalidate();
  }
}

bool UlvModelStatus::Decompress(uint32_t budgetMs) {
  const bool more = m_pKey != nullptr && UlvOutOfCoreManager::DecompressMainFile(m_pKey->GetKey(), budgetMs);
  if (!more) m_bDecompressDone = true;
  return more;
}

}  // namespace ulv

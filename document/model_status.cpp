/*
 * Runs one open model's callback lookups, timed decompression, snapshots, undo and saving. A live
 * record reaches its manager and position tables through its key, while a copy made by SnapShot
 * has m_pSource set and saves from the manager snapshot it owns. Undo is called on the live record
 * with such a copy. Save works on both kinds but flushes only the live one first. Those steps
 * return 0 for success and otherwise a number that is local to the method.
 */
#include "document/model_status.h"

#include "document/view_interface.h"
#include "document/view_status.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/position_table_manager.h"
#include "storage/fast_file_container.h"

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

// Null stands both for an index outside the table and for a slot that holds no callback, so
// callers test the result before calling it.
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

// One key in use without a display-element position callback is enough to refuse; keys not in use
// are ignored, so a model with no additional data passes.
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
  // The null test comes first, so a record without a key does no work and counts as done at once.
  const bool more = m_pKey != nullptr && UlvOutOfCoreManager::DecompressMainFile(m_pKey->GetKey(), budgetMs);
  if (!more) m_bDecompressDone = true;
  return more;
}


// ---------------------------------------------------------------------------
// Snapshots and saving

namespace {

// The manager of key, when it is registered.
UlvOutOfCoreManager* KeyManager(const UlvOutOfCoreManagerKeyOwner* key) {
  return key != nullptr ? UlvOutOfCoreManager::GetInstance(key->GetKey(), CString(), eOutOfCoreFileNew, nullptr, 0)
                        : nullptr;
}

// The snapshot-capable container of a manager, through which it saves and
// goes back: only a read-only model's (file type 1) has one.
UlvFastFileContainerForSnapShot* SnapShotContainer(const UlvOutOfCoreManager* manager) {
  if (manager == nullptr || manager->GetStorage() == nullptr) return nullptr;
  const UlvOutOfCoreMemoryStorage* storage = manager->GetStorage();
  if (storage->GetFileType() != eOutOfCoreFileReadOnly) return nullptr;
  // The cast gives null for any other container type, which Save and Undo turn into their error
  // results.
  return dynamic_cast<UlvFastFileContainerForSnapShot*>(storage->GetContainer());
}

}  // namespace

// A copy does not fall back to the live manager: if its snapshot is empty this returns null and
// Save ends with 30.
UlvOutOfCoreManager* UlvModelStatus::GetSaveManager() const {
  return m_pSource != nullptr ? m_pManagerSnapShot.Get() : KeyManager(m_pKey);
}

int32_t UlvModelStatus::Flush() {
  if (m_pKey == nullptr) return 10;
  const uint32_t key = m_pKey->GetKey();
  if (UlvPositionTableManager* tables = UlvOutOfCoreManager::GetPositionTableManager(key)) {
    // 20: no table has been read, so none can have changed.
    const int32_t result = tables->Flush();
    // Any other table result ends here, before FlushManager is reached.
    if (result != 0 && result != 20) return 10;
  }
  UlvOutOfCoreManager::FlushManager(key);
  return 0;
}

UlvModelStatus* UlvModelStatus::SnapShot() {
  // Comes before the snapshots, which would otherwise be taken with table changes still pending.
  Flush();
  // Every field of the live record (sharing its key owner) but its save
  // names; the snapshots below are the copy's own.
  auto* copy = new UlvModelStatus(*this);
  // Otherwise IsSaveDone on the copy would answer for paths the live record had saved.
  copy->m_mapSaveFileName.clear();
  copy->m_pSource = this;
  if (m_pKey != nullptr) {
    const uint32_t key = m_pKey->GetKey();
    if (const UlvPositionTableManager* tables = UlvOutOfCoreManager::GetPositionTableManager(key)) {
      copy->m_pPositionTableSnapShot.Own(tables->SnapShot());
    }
    copy->m_pManagerSnapShot.Own(UlvOutOfCoreManager::SnapShot(key));
  }
  return copy;
}

int32_t UlvModelStatus::Undo(const UlvModelStatus* copy) {
  // These three fields go back before any check, so they are restored even when an error is
  // returned below.
  m_bDecompressDone = copy->m_bDecompressDone;
  m_bDeleteOnClose = copy->m_bDeleteOnClose;
  m_abAdditionalDataUsed = copy->m_abAdditionalDataUsed;
  if (m_pKey == nullptr) return 40;
  const uint32_t key = m_pKey->GetKey();
  UlvPositionTableManager* tables = UlvOutOfCoreManager::GetPositionTableManager(key);
  if (KeyManager(m_pKey) == nullptr || tables == nullptr) return 10;
  // A copy has no table snapshot when the model had no key or no position table manager at the
  // time it was made.
  if (copy->m_pPositionTableSnapShot.Get() == nullptr) return 20;
  // Only a file with copy-on-write history (a read-only model's) goes back;
  // the tables are left alone when the file cannot follow them.
  const UlvOutOfCoreManager* managerSnapShot = copy->m_pManagerSnapShot.Get();
  if (SnapShotContainer(KeyManager(m_pKey)) == nullptr || SnapShotContainer(managerSnapShot) == nullptr) return 50;
  if (tables->Undo(copy->m_pPositionTableSnapShot.Get()) != 0) return 30;
  if (UlvOutOfCoreManager::Undo(key, copy->m_pManagerSnapShot.Get()) != 0) return 50;
  return 0;
}

int32_t UlvModelStatus::Save(const CString& path, uint32_t deadline) {
  if (m_pSource == nullptr) {
    // A live record takes only deadline 0: with 500 it returns 10 before the path is recorded,
    // while a copy passes 500 on to the container.
    if (deadline != 0) return 10;
    if (Flush() != 0) return 20;
  }
  // A new path starts at 0, which IsSaveDone reads as not done.
  m_mapSaveFileName.emplace(path, 0);
  UlvFastFileContainerForSnapShot* container = SnapShotContainer(GetSaveManager());
  if (container == nullptr || container->Save(path, deadline) != 0) return 30;
  // A result of 0 from the container does not by itself mark the path; only its own IsSaveDone
  // does.
  if (container->IsSaveDone(path)) m_mapSaveFileName[path] = 1;
  return 0;
}

bool UlvModelStatus::IsSaveDone(const CString& path) const {
  const auto found = m_mapSaveFileName.find(path);
  return found != m_mapSaveFileName.end() && found->second > 0;
}

void UlvModelStatus::CleanUpSaveFileName(const CString& path) {
  // The name is dropped from the record even when there is no container to tell.
  if (UlvFastFileContainerForSnapShot* container = SnapShotContainer(GetSaveManager())) {
    container->CleanUpSaveFileName(path);
  }
  m_mapSaveFileName.erase(path);
}

}  // namespace ulv

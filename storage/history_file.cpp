/*
 * Links a file to the snapshots taken of it and keeps both sides consistent when either is dropped
 * or destroyed. SnapShot enters the new object in two lists of its original: one ordered for
 * dropping, one of live objects for the destructor. Undo copies state back from a snapshot, while
 * OnDropOutSnapShot takes entries out of the ordered list without deleting the objects.
 * UlvWritableMemFile and UlvOverlayFile call SnapShot and Undo here first and copy their own bytes
 * only after success.
 */
#include "storage/history_file.h"

#include <algorithm>

#include "storage/storage_context.h"

namespace ulv {

UlvHistoryFile::~UlvHistoryFile() {
  if (m_pOriginal) m_pOriginal->ForgetSnapShot(this);
  for (UlvHistoryFile* snapShot : m_vLiveSnapShots) {
    // The link is cleared before the call, so the snapshot's own destructor later finds no
    // original and does not call back into this destroyed object.
    snapShot->m_pOriginal = nullptr;
    snapShot->OnOriginalFileDestroyed();
  }
}

void UlvHistoryFile::ForgetSnapShot(UlvHistoryFile* snapShot) {
  // The entry becomes null instead of being erased, because erasing would shift later entries away
  // from the drop index and from lists kept parallel to this one.
  std::replace(m_vSnapShots.begin(), m_vSnapShots.end(), snapShot, static_cast<UlvHistoryFile*>(nullptr));
  std::erase(m_vLiveSnapShots, snapShot);
}

UlvFile* UlvHistoryFile::SnapShot(UlvFile* target) {
  if (!target) target = CreateInstance();
  // A target equal to this file is refused without being deleted, since deleting it would destroy
  // the object running this method.
  if (!target || target == this) return nullptr;
  auto* snapShot = dynamic_cast<UlvHistoryFile*>(target);
  if (!snapShot || m_bSnapShot) {
    delete target;
    return nullptr;
  }
  UlvFile::SnapShot(snapShot);
  snapShot->m_bModified = m_bModified;
  snapShot->m_pOriginal = this;
  snapShot->m_bSnapShot = true;
  m_vSnapShots.push_back(snapShot);
  m_vLiveSnapShots.push_back(snapShot);
  return target;
}

int32_t UlvHistoryFile::Undo(UlvFile* source) {
  auto* history = dynamic_cast<UlvHistoryFile*>(source);
  if (!history) return 10;
  if (UlvFile::Undo(source) != 0) return 20;
  if (m_vSnapShots.empty()) return 50;
  m_bModified = history->m_bModified;
  return 0;
}

void UlvHistoryFile::OnWriteHook(uint64_t position, const void* data, uint64_t length) {
  if (IsReadOnly()) return;
  OnWrite(position, data, length);
  m_bModified = true;
}

void UlvHistoryFile::OnFillZeroHook(uint64_t position, uint64_t length) {
  if (IsReadOnly()) return;
  OnFillZero(position, length);
  m_bModified = true;
}

int64_t UlvHistoryFile::GetIndexInOriginal() const {
  if (!m_pOriginal) return -1;
  const std::vector<UlvHistoryFile*>& list = m_pOriginal->m_vSnapShots;
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i] == this) return static_cast<int64_t>(i);
  }
  return -1;
}

int32_t UlvHistoryFile::OnDropOutSnapShot() {
  if (!m_pOriginal) return 10;
  UlvHistoryFile& original = *m_pOriginal;
  std::vector<UlvHistoryFile*>& list = original.m_vSnapShots;
  const UlvStorageContext& context = UlvGetStorageContext();

  if (context.IsUndoing()) {
    const int64_t index = GetIndexInOriginal();
    if (index < 0) return 20;
    if (static_cast<size_t>(index) + 1 == list.size()) {
      list.pop_back();
    } else {
      list[static_cast<size_t>(index)] = nullptr;
    }
    return 0;
  }

  const uint64_t i = original.m_iDropIndex;
  if (list.size() < i + 1) return 30;
  if (!list[i]) return 40;
  if (list[i] != this) return 50;
  list[i] = nullptr;
  ++original.m_iDropIndex;
  // The current index is -1 when the data space holds no snapshot; the drop
  // index is then at least 1 and never matches.
  if (static_cast<int64_t>(original.m_iDropIndex) == static_cast<int64_t>(context.GetCurBaseSnapShot()) + 1) {
    // With three listed snapshots and a current index of 2, the drops raise the drop index to 1, 2
    // and 3; the third equals 2 + 1 and resets. Index and list must reset together, or the next
    // drop would look past the start of the refilled list. Snapshots still alive remain in
    // m_vLiveSnapShots.
    original.m_iDropIndex = 0;
    list.clear();
  }
  return 0;
}

void* UlvHistoryFile::OnGetDirectBuffer(bool, uint64_t, uint64_t) { return nullptr; }

void UlvHistoryFile::OnReleaseDirectBuffer() {}

bool UlvHistoryFile::PrepareCache(uint32_t) { return false; }

void UlvHistoryFile::GetCacheProgress(double (&)[100]) {}

void* UlvHistoryFile::GetDirectBuffer(bool readOnlyAccess, uint64_t position, uint64_t length) {
  void* buffer = OnGetDirectBuffer(readOnlyAccess, position, length);
  if (!readOnlyAccess && buffer) m_bModified = true;
  return buffer;
}

bool UlvHistoryFile::PrepareFileMapping(uint64_t) { return false; }

UlvSharedPtr<ISnapShotFile> UlvHistoryFile::ExecSnapShot() {
  UlvFile* snapShot = SnapShot(nullptr);
  if (!snapShot) return {};
  auto* file = dynamic_cast<ISnapShotFile*>(snapShot);
  if (!file) {
    delete snapShot;
    return {};
  }
  return UlvSharedPtr<ISnapShotFile>(file);
}

int32_t UlvHistoryFile::ExecUndo(UlvSharedPtr<ISnapShotFile> snapShot) {
  auto* source = dynamic_cast<UlvFile*>(snapShot.Get());
  return Undo(source);
}

}  // namespace ulv

// The data space's snapshot history: taking snapshots, undo and redo, and
// dropping snapshots.
#include <algorithm>

#include "document/data_space.h"
#include "document/model_status.h"
#include "document/view_status.h"
#include "foundation/folders.h"

namespace ulv {

// Keeps the undo history as a list of data space copies with an index to the current one. Taking a
// snapshot drops whatever could still be redone, then appends a copy; undo and redo move the index
// and write that copy's state back into the open models and views. Dropping old snapshots empties
// their slots instead of erasing them, so the index stays valid and walks over the list must
// expect null slots.
UlvDataSpace* UlvDataSpace::GetCurSnapShot() const {
  if (m_iCurSnapShot < 0 || static_cast<size_t>(m_iCurSnapShot) >= m_vSnapShot.size()) return nullptr;
  return m_vSnapShot[static_cast<size_t>(m_iCurSnapShot)];
}

void UlvDataSpace::DeleteSnapShot(UlvDataSpace* snapShot) {
  if (snapShot == nullptr) return;
  // Save jobs are keyed by snapshot and write from its model copies, so they must end before the
  // delete. The flush runs without a deadline and covers the jobs of other snapshots too.
  if (m_mapSaveJob.count(snapShot) != 0) FlushSaveSnapShot();
  delete snapShot;
}

void UlvDataSpace::DropOutRedoTail() {
  // With index 2 and five slots, three stay and slots 4 and 3 go, in that order. Index -1 keeps
  // none.
  const size_t keep = m_iCurSnapShot < 0 ? 0 : static_cast<size_t>(m_iCurSnapShot) + 1;
  if (m_vSnapShot.size() <= keep) return;
  m_bUndoing = true;
  // Each snapshot leaves the list before it goes, so that whatever its save
  // jobs' listeners do meanwhile never meets it there.
  while (m_vSnapShot.size() > keep) {
    UlvDataSpace* snapShot = m_vSnapShot.back();
    m_vSnapShot.pop_back();
    DeleteSnapShot(snapShot);
  }
  m_bUndoing = false;
}

int32_t UlvDataSpace::SnapShot() {
  // After DropOutAllSnapShot the index is -1 while the emptied slots remain; they are removed here
  // too, so the index and the new slot agree.
  if (static_cast<size_t>(m_iCurSnapShot + 1) != m_vSnapShot.size()) DropOutRedoTail();
  ++m_iCurSnapShot;
  auto* copy = new UlvDataSpace();
  copy->m_status = m_status;
  copy->m_drawStatus = m_drawStatus;
  for (UlvModelStatus* model : m_setModel) copy->m_setModel.insert(model->SnapShot());
  for (UlvViewStatus* view : m_setView) copy->m_setView.insert(view->SnapShot());
  copy->m_bSnapShot = true;
  m_vSnapShot.push_back(copy);
  return 0;
}

int32_t UlvDataSpace::UndoRedoImpl(UlvDataSpace* snapShot) {
  if (snapShot == nullptr) return 10;
  m_status = snapShot->m_status;
  m_drawStatus = snapShot->m_drawStatus;
  // Only what the snapshot holds is restored; models opened since then are left alone. Each copy
  // finds its live model through m_pSource, which must still be open.
  for (UlvModelStatus* copy : snapShot->m_setModel) {
    UlvModelStatus* source = copy->m_pSource;
    if (m_setModel.count(source) == 0) return 20;
    if (source->Undo(copy) != 0) return 30;
  }
  for (UlvViewStatus* copy : snapShot->m_setView) {
    UlvViewStatus* source = copy->m_pSource;
    if (m_setView.count(source) == 0) return 40;
    if (source->Undo(copy) != 0) return 50;
  }
  return 0;
}

int32_t UlvDataSpace::Undo(uint64_t count) {
  m_SimpleSelection.ResetInstance();
  m_bUndoing = true;
  const int32_t result = UndoImpl(count);
  m_bUndoing = false;
  InvalidateView();
  return result;
}

int32_t UlvDataSpace::UndoImpl(uint64_t count) {
  if (m_iCurSnapShot < 0 || count == 0) return 0;
  if (static_cast<size_t>(m_iCurSnapShot) >= m_vSnapShot.size()) return 10;
  if (m_vSnapShot[static_cast<size_t>(m_iCurSnapShot)] == nullptr) return 20;
  // The current snapshot counts as the first.
  size_t target = static_cast<size_t>(m_iCurSnapShot);
  uint64_t found = 0;
  // Empty slots do not count, and a count beyond the history ends at the oldest snapshot left.
  // With slots null, null, A, B and index 3, count 1 restores B, and count 2 or 5 restores A.
  for (size_t i = target + 1; i-- > 0;) {
    if (m_vSnapShot[i] == nullptr) continue;
    target = i;
    if (++found == count) break;
  }
  m_iCurSnapShot = static_cast<int32_t>(target);
  return UndoRedoImpl(m_vSnapShot[target]) != 0 ? 30 : 0;
}

int32_t UlvDataSpace::Redo(uint64_t count) {
  const uint64_t after = GetRedoSnapShotNum();
  if (count == 0 || m_iCurSnapShot < 0 || after == 0) return 0;
  m_SimpleSelection.ResetInstance();
  // With five slots and index 1, three can be redone, so a count of 9 becomes 3 and the index ends
  // at 4.
  count = std::min(count, after);
  // The current snapshot is restored again first.
  m_bUndoing = true;
  const int32_t again = UndoImpl(1);
  m_bUndoing = false;
  InvalidateView();
  if (again != 0) return 10;
  m_bUndoing = true;
  m_iCurSnapShot += static_cast<int32_t>(count);
  const int32_t result = UndoRedoImpl(m_vSnapShot[static_cast<size_t>(m_iCurSnapShot)]);
  m_bUndoing = false;
  InvalidateView();
  return result != 0 ? 20 : 0;
}

int32_t UlvDataSpace::RedoImpl(uint64_t count) {
  if (GetCurSnapShot() == nullptr) return 10;
  // The index never passes the last slot.
  m_iCurSnapShot += static_cast<int32_t>(std::min(count, GetRedoSnapShotNum()));
  return UndoRedoImpl(m_vSnapShot[static_cast<size_t>(m_iCurSnapShot)]) != 0 ? 20 : 0;
}

int32_t UlvDataSpace::DropOutSnapShot(uint64_t count) {
  // The current snapshot and those after it stay, so that the current state
  // can always be restored.
  const size_t end = std::min(m_vSnapShot.size(), static_cast<size_t>(std::max(m_iCurSnapShot, 0)));
  // The size is tested again on each pass because DeleteSnapShot may flush saves, which calls
  // listeners. With index 3 and count 2, the first two filled slots are emptied and the index
  // stays 3.
  for (size_t i = 0; i < end && i < m_vSnapShot.size() && count > 0; ++i) {
    UlvDataSpace* snapShot = m_vSnapShot[i];
    if (snapShot == nullptr) continue;
    m_vSnapShot[i] = nullptr;
    DeleteSnapShot(snapShot);
    --count;
  }
  return 0;
}

int32_t UlvDataSpace::DropOutAllSnapShot() {
  DropOutRedoTail();
  for (size_t i = 0; i < m_vSnapShot.size(); ++i) {
    UlvDataSpace* snapShot = m_vSnapShot[i];
    if (snapShot == nullptr) continue;
    m_vSnapShot[i] = nullptr;
    DeleteSnapShot(snapShot);
  }
  m_iCurSnapShot = -1;
  return 0;
}

uint64_t UlvDataSpace::GetUndoSnapShotNum() const {
  if (GetCurSnapShot() == nullptr) return 0;
  uint64_t n = 0;
  // Counts the current snapshot too and stops at the first empty slot: null, A, B with index 2
  // gives 2.
  for (size_t i = static_cast<size_t>(m_iCurSnapShot) + 1; i-- > 0 && m_vSnapShot[i] != nullptr;) ++n;
  return n;
}

uint64_t UlvDataSpace::GetRedoSnapShotNum() const {
  if (m_iCurSnapShot < 0 || static_cast<size_t>(m_iCurSnapShot) >= m_vSnapShot.size()) return 0;
  return m_vSnapShot.size() - static_cast<size_t>(m_iCurSnapShot) - 1;
}

int32_t UlvDataSpace::GetSnapShotImageInfo(std::vector<CString>& names, uint64_t& index) const {
  names.clear();
  index = 0;
  if (m_iCurSnapShot < 0 || m_vSnapShot.empty()) return 10;
  if (m_vSnapShot.size() < static_cast<size_t>(m_iCurSnapShot) + 1) return 20;
  uint64_t empty = 0;
  for (const UlvDataSpace* snapShot : m_vSnapShot) {
    if (snapShot == nullptr) {
      ++empty;
      continue;
    }
    if (snapShot->m_csSnapShotImage.IsEmpty()) return 30;
    if (!UlvIsFileExist(snapShot->m_csSnapShotImage)) return 40;
    names.push_back(snapShot->m_csSnapShotImage);
  }
  // Empty slots lie before the current one, so subtracting them turns the slot index into a
  // position in names: null, null, A, B with index 3 gives 1.
  index = static_cast<uint64_t>(m_iCurSnapShot) - empty;
  return 0;
}

int32_t UlvDataSpace::SetSnapShotImageForLastSnapShot(const CString& name) {
  if (m_vSnapShot.empty()) return 10;
  // The last snapshot must also be the current one. Index -1 wraps to 0 here and so is refused for
  // a list that is not empty.
  if (static_cast<size_t>(m_iCurSnapShot) + 1 != m_vSnapShot.size() || m_vSnapShot.back() == nullptr) return 20;
  if (name.IsEmpty() || !UlvIsFileExist(name)) return 30;
  m_vSnapShot.back()->m_csSnapShotImage = name;
  return 0;
}

}  // namespace ulv

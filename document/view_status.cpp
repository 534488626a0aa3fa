#include "document/view_status.h"

#include "document/view_interface.h"

namespace ulv {

UlvViewStatus* UlvViewStatus::SnapShot() {
  auto* copy = new UlvViewStatus();
  copy->m_drawStatus = m_drawStatus;
  if (UlvViewInterface* view = m_view.Get()) copy->m_view.Own(view->SnapShot());
  copy->m_setModel = m_setModel;
  copy->m_pSource = this;
  return copy;
}

int32_t UlvViewStatus::Undo(const UlvViewStatus* copy) {
  UlvViewInterface* view = m_view.Get();
  UlvViewInterface* snapShot = copy->m_view.Get();
  // A copy without a view copy (a hook made none) has nothing to restore
  // the view from: the view and its settings stay as they are.
  if (view == nullptr || snapShot == nullptr) return 10;
  m_drawStatus = copy->m_drawStatus;
  return view->Undo(snapShot) != 0 ? 10 : 0;
}

}  // namespace ulv

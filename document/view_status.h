// One open view as the data space sees it: the view's display settings, the
// view itself and the models it shows.
//
// Ownership: the data space owns every live view status, a snapshot owns its
// copies. A live status never owns its view. A snapshot copy (made by
// SnapShot, its source set to the live status) owns the snapshot copy of the
// view it points to and deletes it when destroyed. A copy made by copy
// construction or assignment points to the same view but owns nothing.
#pragma once

#include <cstdint>
#include <set>

#include "document/draw_status.h"
#include "document/owned_pointer.h"
#include "platform/export.h"

namespace ulv {

class UlvDataSpace;
class UlvModelStatus;
class UlvViewInterface;

class ULV_API UlvViewStatus {
 public:
  // Default settings, no view, no models, no source.
  UlvViewStatus() = default;
  UlvViewStatus(const UlvViewStatus&) = default;
  UlvViewStatus& operator=(const UlvViewStatus&) = default;
  ~UlvViewStatus() = default;

  UlvDrawStatus& GetDrawStatus() { return m_drawStatus; }
  const UlvDrawStatus& GetDrawStatus() const { return m_drawStatus; }
  UlvViewInterface* GetUlvViewInterface() { return m_view.Get(); }
  const UlvViewInterface* GetUlvViewInterface() const { return m_view.Get(); }
  // The models shown in the view, ordered by address.
  std::set<UlvModelStatus*>& GetModel() { return m_setModel; }
  const std::set<UlvModelStatus*>& GetModel() const { return m_setModel; }

 private:
  friend class UlvDataSpace;
  // A view going away while its close fails makes its status forget it.
  friend class UlvViewInterface;

  // A snapshot copy: the settings, a snapshot of the view (owned), the same
  // model set and this record as its source.
  UlvViewStatus* SnapShot();
  // Copies the copy's settings back and restores the view from the copy's
  // view: 0, or 10 when the view's restore fails or either view is missing
  // (then nothing is copied). REQUIRES: copy is not null.
  int32_t Undo(const UlvViewStatus* copy);

  UlvDrawStatus m_drawStatus;
  UlvOwnedPointer<UlvViewInterface> m_view;
  std::set<UlvModelStatus*> m_setModel;
  UlvViewStatus* m_pSource = nullptr;  // null for a live status
};

}  // namespace ulv

/*
 * Runs the step that picks the next view operation from the current one and a new key and mouse
 * sample, and classifies cursor positions into rotation kinds. UpdateCurrentViewOp dispatches on
 * m_eCurrentViewOp to a virtual handler, and handlers can use the IsOperation predicates to find
 * flags that changed since m_lastStatus. Nothing here writes m_lastStatus, so it must still hold
 * the previous sample while a step runs and be replaced only afterwards. The zone functions are
 * static and depend only on the point and the view's size.
 */
#include "document/view_operation_rule.h"

#include <algorithm>

#include "platform/keystate.h"

namespace ulv {

namespace {

using Rule = UlvViewOperationRule;

bool IsShiftOrCtrlKeyDownNow() {
  return plat::IsKeyDown(plat::Key::Shift) || plat::IsKeyDown(plat::Key::Control);
}

}  // namespace

UlvViewOperationRule::~UlvViewOperationRule() = default;

Rule::ERotateType UlvViewOperationRule::GetRotateTypeByMousePosition(const CPoint&, const CRect&) {
  return FreeRotate;
}

// The reference arguments are left untouched, so a caller must initialise them before the call.
void UlvViewOperationRule::RecalcScaleAndDistanceToCenter(const CRect&, const CRect&, const CPoint&, double&,
                                                          double&, double&) {}

bool UlvViewOperationRule::IsEnableChangeRotate2Dto3D() { return false; }

// Judges the sampled keys, and unlike the overload without arguments it gives the same answer
// whatever operation is current.
bool UlvViewOperationRule::IsPickAppendMode(const KeyAndMouseStatus& status) {
  return m_bPickAppendMode || status.m_bShift || status.m_bCtrl;
}

// The flag starts out true, so the keyboard matters only after SetPickAppendMode(false). During an
// operation Shift and Ctrl are ignored here.
bool UlvViewOperationRule::IsPickAppendMode() {
  if (m_bPickAppendMode) return true;
  if (m_eCurrentViewOp != None) return false;
  return IsShiftOrCtrlKeyDownNow();
}

void UlvViewOperationRule::SetPickAppendMode(bool b) { m_bPickAppendMode = b; }

// Reads the keyboard live, so the answer can differ from the Shift and Ctrl flags of the sample
// being processed.
bool UlvViewOperationRule::IsAreaPickMode() const { return m_bAreaPickMode || IsShiftOrCtrlKeyDownNow(); }

// With these defaults an operation whose handler is not overridden lasts until the first changed
// status: a Rectzoom set through SetCurrentViewOp then falls back to None.
Rule::EViewOp UlvViewOperationRule::GetCurrentViewOperationFromNone(const KeyAndMouseStatus&) { return None; }
Rule::EViewOp UlvViewOperationRule::GetCurrentViewOperationFromRotate3D(const KeyAndMouseStatus&) { return None; }
Rule::EViewOp UlvViewOperationRule::GetCurrentViewOperationFromRotate2D(const KeyAndMouseStatus&) { return None; }
Rule::EViewOp UlvViewOperationRule::GetCurrentViewOperationFromRotate(const KeyAndMouseStatus&) { return None; }
Rule::EViewOp UlvViewOperationRule::GetCurrentViewOperationFromRectzoom(const KeyAndMouseStatus&) { return None; }
Rule::EViewOp UlvViewOperationRule::GetCurrentViewOperationFromZoom(const KeyAndMouseStatus&) { return None; }
Rule::EViewOp UlvViewOperationRule::GetCurrentViewOperationFromPan(const KeyAndMouseStatus&) { return None; }
Rule::EViewOp UlvViewOperationRule::GetCurrentViewOperationFromRotate2DderivedRotate3D(const KeyAndMouseStatus&) {
  return None;
}
Rule::EViewOp UlvViewOperationRule::GetCurrentViewOperationFromWaiting(const KeyAndMouseStatus&) { return None; }

Rule::EViewOp UlvViewOperationRule::UpdateCurrentViewOp(const KeyAndMouseStatus& status) {
  // Runs before the equality test because a mouse move can settle a waiting decision without
  // changing any flag. If the status did change, the switch below also runs the handler of the
  // operation just chosen, so one call may pass through two handlers with the same status.
  if (m_eCurrentViewOp == Waiting) m_eCurrentViewOp = GetCurrentViewOperationFromWaiting(status);
  if (status == m_lastStatus) return m_eCurrentViewOp;
  switch (m_eCurrentViewOp) {
    case None: m_eCurrentViewOp = GetCurrentViewOperationFromNone(status); break;
    case Rotate3D: m_eCurrentViewOp = GetCurrentViewOperationFromRotate3D(status); break;
    case Rotate2D: m_eCurrentViewOp = GetCurrentViewOperationFromRotate2D(status); break;
    case Rotate: m_eCurrentViewOp = GetCurrentViewOperationFromRotate(status); break;
    case Rectzoom: m_eCurrentViewOp = GetCurrentViewOperationFromRectzoom(status); break;
    case Zoom: m_eCurrentViewOp = GetCurrentViewOperationFromZoom(status); break;
    case Pan: m_eCurrentViewOp = GetCurrentViewOperationFromPan(status); break;
    case Rotate2DderivedRotate3D:
      m_eCurrentViewOp = GetCurrentViewOperationFromRotate2DderivedRotate3D(status);
      break;
    default: break;  // MButtonClick, RButtonUpWithModifier, Waiting, or a host's own value: kept
  }
  // Only the returned value is translated. The stored one must stay distinct so that the next
  // changed status reaches its own handler and not the Rotate2D one.
  return m_eCurrentViewOp == Rotate2DderivedRotate3D ? Rotate2D : m_eCurrentViewOp;
}

void UlvViewOperationRule::SetMouseDragDirection(EViewOp op, bool vertical, bool b) {
  if (op == Rotate3D) {
    (vertical ? m_eRotate3DVertical : m_eRotate3DHorizon) = ToMovingDirection(b);
  } else if (op == Pan) {
    (vertical ? m_ePanVertical : m_ePanHorizon) = ToMovingDirection(b);
  }
}

// In a 200 x 100 view with margins 20 and 10, point (190, 50) has dx 10 and dy 50 and gives
// ConstrainedRotate0; (100, 95) has dx 100 and dy 5 and gives ConstrainedRotate1; the corner point
// (5, 5) is a tie and gives ConstrainedRotate2.
Rule::ERotateType UlvViewOperationRule::RotateByEdgeMargins(const CPoint& point, const CRect& rect, double marginX,
                                                            double marginY) {
  // 64-bit sizes: a rectangle spanning the whole 32-bit range has no 32-bit width.
  const double w = static_cast<double>(int64_t{rect.right} - rect.left);
  const double h = static_cast<double>(int64_t{rect.bottom} - rect.top);
  const double x = point.x;
  const double y = point.y;
  // Distance to the nearer side edge. Outside the view it would be negative, so it is raised to 0,
  // which can never exceed a margin of 0 or more.
  const double dx = std::max(x < w * 0.5 ? x : w - x, 0.0);
  const double dy = std::max(y < h * 0.5 ? y : h - y, 0.0);
  // Both comparisons are strict: a point exactly on a margin still gets a constrained rotation.
  if (dx > marginX && dy > marginY) return FreeRotate;
  // Compares plain pixel distances, not shares of the margins. In a 1000 x 100 view with margins
  // 100 and 10, point (80, 40) fails only the side margin, yet dx 80 >= dy 40 gives
  // ConstrainedRotate2.
  if (dx >= dy) return y < h * 0.5 ? ConstrainedRotate2 : ConstrainedRotate1;
  return ConstrainedRotate0;
}

Rule::ERotateType UlvViewOperationRule::RotateOnEdge(const CPoint& point, const CRect& rect) {
  const double w = static_cast<double>(int64_t{rect.right} - rect.left);
  const double h = static_cast<double>(int64_t{rect.bottom} - rect.top);
  return RotateByEdgeMargins(point, rect, w * 0.1, h * 0.1);
}

Rule::ERotateType UlvViewOperationRule::RotatePerpendicular(const CPoint& point, const CRect& rect) {
  // The first index is the row from the top, the second the column from the left.
  static constexpr ERotateType kGrid[4][4] = {
      {ConstrainedRotate2, ConstrainedRotate0, ConstrainedRotate0, ConstrainedRotate2},
      {ConstrainedRotate1, FreeRotate, FreeRotate, ConstrainedRotate1},
      {ConstrainedRotate1, FreeRotate, FreeRotate, ConstrainedRotate1},
      {ConstrainedRotate2, ConstrainedRotate0, ConstrainedRotate0, ConstrainedRotate2},
  };
  // At least 1, since a view less than 4 pixels high would otherwise cause a division by zero
  // below.
  const int64_t cellHeight = std::max<int64_t>((int64_t{rect.bottom} - rect.top) / 4, 1);
  int64_t cellWidth = (int64_t{rect.right} - rect.left) / 4;
  if (cellWidth <= 0) cellWidth = 1;
  // The clamp also catches points inside the view, because the cell size is rounded down: at
  // height 103 a cell is 25 high, and y = 102 gives 4, which becomes row 3.
  const int64_t row = std::clamp<int64_t>(point.y / cellHeight, 0, 3);
  const int64_t column = std::clamp<int64_t>(point.x / cellWidth, 0, 3);
  return kGrid[row][column];
}

// True only for the step in which the button changes; while it stays held, both this and
// IsOperationLButtonUp are false. The other predicates follow the same pattern.
bool UlvViewOperationRule::IsOperationLButtonDown(const KeyAndMouseStatus& status, const KeyAndMouseStatus&) const {
  return status.m_bLButton && !m_lastStatus.m_bLButton;
}
bool UlvViewOperationRule::IsOperationLButtonUp(const KeyAndMouseStatus& status, const KeyAndMouseStatus&) const {
  return !status.m_bLButton && m_lastStatus.m_bLButton;
}
bool UlvViewOperationRule::IsOperationRButtonDown(const KeyAndMouseStatus& status, const KeyAndMouseStatus&) const {
  return status.m_bRButton && !m_lastStatus.m_bRButton;
}
bool UlvViewOperationRule::IsOperationRButtonUp(const KeyAndMouseStatus& status, const KeyAndMouseStatus&) const {
  return !status.m_bRButton && m_lastStatus.m_bRButton;
}
bool UlvViewOperationRule::IsOperationMButtonDown(const KeyAndMouseStatus& status, const KeyAndMouseStatus&) const {
  return status.m_bMButton && !m_lastStatus.m_bMButton;
}
bool UlvViewOperationRule::IsOperationMButtonUp(const KeyAndMouseStatus& status, const KeyAndMouseStatus&) const {
  return !status.m_bMButton && m_lastStatus.m_bMButton;
}
bool UlvViewOperationRule::IsOperationShiftDown(const KeyAndMouseStatus& status, const KeyAndMouseStatus&) const {
  return status.m_bShift && !m_lastStatus.m_bShift;
}
bool UlvViewOperationRule::IsOperationShiftUp(const KeyAndMouseStatus& status, const KeyAndMouseStatus&) const {
  return !status.m_bShift && m_lastStatus.m_bShift;
}
bool UlvViewOperationRule::IsOperationAltDown(const KeyAndMouseStatus& status, const KeyAndMouseStatus&) const {
  return status.m_bAlt && !m_lastStatus.m_bAlt;
}
bool UlvViewOperationRule::IsOperationAltUp(const KeyAndMouseStatus& status, const KeyAndMouseStatus&) const {
  return !status.m_bAlt && m_lastStatus.m_bAlt;
}
bool UlvViewOperationRule::IsOperationCtrlDown(const KeyAndMouseStatus& status,
                                               const KeyAndMouseStatus& other) const {
  // The caller picks the baseline, so passing a status that already has Ctrl set suppresses the
  // press. IsOperationCtrlUp still uses the stored last status, so the two can rest on different
  // baselines.
  return status.m_bCtrl && !other.m_bCtrl;
}
bool UlvViewOperationRule::IsOperationCtrlUp(const KeyAndMouseStatus& status, const KeyAndMouseStatus&) const {
  return !status.m_bCtrl && m_lastStatus.m_bCtrl;
}

}  // namespace ulv

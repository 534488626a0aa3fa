/*
 * Turns the state of mouse buttons and modifier keys into the next view operation, with one class
 * per convention. The handler named after the current operation receives the new status and
 * returns the operation to go on with, or None to end. Two conventions map the buttons afresh on
 * each call, one falls back on the current operation when the keys are ambiguous, and two are
 * state machines with a Waiting state that pointer movement resolves. Handlers compare the new
 * status with m_lastStatus, which no code here writes, so it must still hold the previous status
 * when they run.
 */
#include "document/view_operation_conventions.h"

#include <cstdint>

namespace ulv {

namespace {

using Rule = UlvViewOperationRule;
using Status = UlvViewOperationRule::KeyAndMouseStatus;

// R just released with Ctrl or Shift held: the None handlers of three
// conventions report it instead of deciding an operation.
bool IsRButtonUpWithCtrlOrShift(const Status& status, const Status& last) {
  return last.m_bRButton && !status.m_bRButton && (status.m_bCtrl || status.m_bShift);
}

}  // namespace

// ---------------------------------------------------------------------------
// Host-configurable table

UlvViewOperationRuleOfOcx::UlvViewOperationRuleOfOcx() {
  m_eZoomWheel = MovingDirectionReverse;
  m_eZoomUpDirection = ZoomUpDirection0;
}

UlvViewOperationRuleOfOcx::~UlvViewOperationRuleOfOcx() = default;

// The mask is a set of bits, so one call can bind several gestures: LButtonDrag | MouseWheel gives
// both the same operation. Gestures not in the mask keep theirs, and one operation may sit on
// several gestures.
void UlvViewOperationRuleOfOcx::SetMouseOperation(EViewOp op, UlvMouseOperation mask) {
  if (mask & LButtonDrag) m_eLButtonDragOp = op;
  if (mask & RButtonDrag) m_eRButtonDragOp = op;
  if (mask & LRButtonDrag) m_eLRButtonDragOp = op;
  if (mask & MButtonDrag) m_eMButtonDragOp = op;
  if (mask & MouseWheel) m_eMouseWheelOp = op;
}

// Looks the held buttons up in the table, ignoring modifiers. The middle button wins over the
// others, and left with right is tested before either alone. m_bEnableLButtonDrag blocks left
// alone, so the left-and-right gesture still works with it off. The wheel entry is not consulted
// here.
Rule::EViewOp UlvViewOperationRuleOfOcx::ImplementGettingCurrentViewOperation(const KeyAndMouseStatus& s) const {
  if (s.m_bMButton) return m_eMButtonDragOp;
  if (s.m_bLButton) {
    if (s.m_bRButton) return m_eLRButtonDragOp;
    if (m_bEnableLButtonDrag) return m_eLButtonDragOp;
    return None;
  }
  if (s.m_bRButton) return m_eRButtonDragOp;
  return None;
}

// This handler and the three below share one lookup that ignores the current operation, so
// pressing the right button during a left drag switches at once to the left-and-right operation.
Rule::EViewOp UlvViewOperationRuleOfOcx::GetCurrentViewOperationFromNone(const KeyAndMouseStatus& s) {
  return ImplementGettingCurrentViewOperation(s);
}
Rule::EViewOp UlvViewOperationRuleOfOcx::GetCurrentViewOperationFromRotate(const KeyAndMouseStatus& s) {
  return ImplementGettingCurrentViewOperation(s);
}
Rule::EViewOp UlvViewOperationRuleOfOcx::GetCurrentViewOperationFromZoom(const KeyAndMouseStatus& s) {
  return ImplementGettingCurrentViewOperation(s);
}
Rule::EViewOp UlvViewOperationRuleOfOcx::GetCurrentViewOperationFromPan(const KeyAndMouseStatus& s) {
  return ImplementGettingCurrentViewOperation(s);
}

// ---------------------------------------------------------------------------
// The library's own convention

UlvViewOperationRuleOfKestrin::~UlvViewOperationRuleOfKestrin() = default;

Rule::ERotateType UlvViewOperationRuleOfKestrin::GetRotateTypeByMousePosition(const CPoint& point,
                                                                             const CRect& rect) {
  if (IsAreaPickMode()) return FreeRotate;
  // None passes as well as Rotate, so the rotate type can be worked out before a drag has begun;
  // during other operations the pointer position has no influence.
  if (m_eCurrentViewOp != None && m_eCurrentViewOp != Rotate) return FreeRotate;
  switch (m_eCurrentSmartRotateType) {
    case SmartRotateOnEdge: return RotateOnEdge(point, rect);
    case SmartRotatePerpendicular: return RotatePerpendicular(point, rect);
    default: return FreeRotate;
  }
}

// Area pick mode suppresses every operation. Otherwise middle, or left with right, zooms whatever
// the modifiers. Left alone rotates if enabled and neither Shift nor Ctrl is held: Ctrl with left
// gives None. Right alone pans with or without modifiers.
Rule::EViewOp UlvViewOperationRuleOfKestrin::ImplementGettingCurrentViewOperation(
    const KeyAndMouseStatus& s) const {
  if (IsAreaPickMode()) return None;
  if (s.m_bMButton) return Zoom;
  if (s.m_bLButton && s.m_bRButton) return Zoom;
  if (s.m_bLButton && !s.m_bShift && !s.m_bCtrl && m_bEnableLButtonDrag) return Rotate;
  if (s.m_bRButton && !s.m_bLButton) return Pan;
  return None;
}

Rule::EViewOp UlvViewOperationRuleOfKestrin::GetCurrentViewOperationFromNone(const KeyAndMouseStatus& s) {
  // Tested ahead of the mapping, so the release is reported even in area pick mode, where the
  // mapping answers None.
  if (IsRButtonUpWithCtrlOrShift(s, m_lastStatus)) return RButtonUpWithModifier;
  return ImplementGettingCurrentViewOperation(s);
}
Rule::EViewOp UlvViewOperationRuleOfKestrin::GetCurrentViewOperationFromRotate(const KeyAndMouseStatus& s) {
  return ImplementGettingCurrentViewOperation(s);
}
Rule::EViewOp UlvViewOperationRuleOfKestrin::GetCurrentViewOperationFromZoom(const KeyAndMouseStatus& s) {
  return ImplementGettingCurrentViewOperation(s);
}
Rule::EViewOp UlvViewOperationRuleOfKestrin::GetCurrentViewOperationFromPan(const KeyAndMouseStatus& s) {
  return ImplementGettingCurrentViewOperation(s);
}

// ---------------------------------------------------------------------------
// NX-style convention

UlvViewOperationRuleOfNX::UlvViewOperationRuleOfNX() { m_eZoomUpDirection = ZoomUpDirection1; }

UlvViewOperationRuleOfNX::~UlvViewOperationRuleOfNX() = default;

Rule::ERotateType UlvViewOperationRuleOfNX::GetRotateTypeByMousePosition(const CPoint& point, const CRect& rect) {
  return RotateByEdgeMargins(point, rect, 45.0, 45.0);
}

// The middle button must be held for any operation. A second button decides before the modifiers
// do: with left it zooms, with right it pans. Combinations without a meaning return keep, the
// operation of the calling handler: Ctrl with Shift pressed during a pan leaves it panning, while
// the same keys from None start nothing.
Rule::EViewOp UlvViewOperationRuleOfNX::ImplementGettingCurrentViewOperation(const KeyAndMouseStatus& s,
                                                                             EViewOp keep) const {
  if (!s.m_bMButton) return None;
  if (s.m_bLButton || s.m_bRButton) {
    // At least one of left and right is held here, so left up means right alone and right up means
    // left alone; both together are ambiguous.
    if (!s.m_bLButton) return Pan;
    if (!s.m_bRButton) return Zoom;
    return keep;
  }
  if (!s.m_bShift && !s.m_bCtrl && !s.m_bAlt) return Rotate;
  if (s.m_bCtrl && !s.m_bShift && !s.m_bAlt) return Zoom;
  if (s.m_bShift && !s.m_bCtrl && !s.m_bAlt) return Pan;
  return keep;
}

Rule::EViewOp UlvViewOperationRuleOfNX::GetCurrentViewOperationFromNone(const KeyAndMouseStatus& s) {
  if (IsRButtonUpWithCtrlOrShift(s, m_lastStatus)) return RButtonUpWithModifier;
  return ImplementGettingCurrentViewOperation(s, None);
}
Rule::EViewOp UlvViewOperationRuleOfNX::GetCurrentViewOperationFromRotate(const KeyAndMouseStatus& s) {
  return ImplementGettingCurrentViewOperation(s, Rotate);
}
Rule::EViewOp UlvViewOperationRuleOfNX::GetCurrentViewOperationFromZoom(const KeyAndMouseStatus& s) {
  return ImplementGettingCurrentViewOperation(s, Zoom);
}
Rule::EViewOp UlvViewOperationRuleOfNX::GetCurrentViewOperationFromPan(const KeyAndMouseStatus& s) {
  return ImplementGettingCurrentViewOperation(s, Pan);
}

// ---------------------------------------------------------------------------
// Pro/E-style convention

namespace {

// More than this many pixels between the start and current points, on one
// axis, ends a wait.
constexpr int64_t kProEMoveThreshold = 10;

}  // namespace

UlvViewOperationRuleOfProE::UlvViewOperationRuleOfProE() { m_eZoomUpDirection = ZoomUpDirection1; }

UlvViewOperationRuleOfProE::~UlvViewOperationRuleOfProE() = default;

// Returns None so that a handler can reset and finish in one statement. The points go to (-1, -1),
// which the Waiting handler does not count as a move, so an old drag cannot decide a new wait.
Rule::EViewOp UlvViewOperationRuleOfProE::EndViewOp() {
  m_ptStart = CPoint(-1, -1);
  m_ptCurrent = CPoint(-1, -1);
  m_bKeyLock = false;
  return None;
}

// Keeps op and sets the key lock, which stays set until EndViewOp or the None handler clears it.
Rule::EViewOp UlvViewOperationRuleOfProE::LockViewOp(EViewOp op) {
  m_bKeyLock = true;
  return op;
}

Rule::EViewOp UlvViewOperationRuleOfProE::ImplementGettingViewOpMButtonUp(const KeyAndMouseStatus& s, EViewOp op) {
  if (!IsOperationMButtonUp(s, s)) return op;
  // Alt keeps the operation alive unless Ctrl and Shift are both held too. Alt alone or Alt with
  // Ctrl locks op; no Alt, or Alt with Ctrl and Shift, ends it.
  if (!s.m_bAlt || (s.m_bCtrl && s.m_bShift)) return EndViewOp();
  return LockViewOp(op);
}

// Picks the operation once the pointer has moved far enough, from the keys held at that moment.
// The proposed op is taken when exactly one of Ctrl and Shift is held without Alt: a vertical move
// with Ctrl zooms, but if Ctrl was let go meanwhile the result is Rotate3D. Alt prolongs the wait.
Rule::EViewOp UlvViewOperationRuleOfProE::TransitFromWaiting(const KeyAndMouseStatus& s, EViewOp op) {
  if (s.m_bAlt) return Waiting;
  if (s.m_bCtrl && s.m_bShift) return Rotate2DderivedRotate3D;
  if (!s.m_bCtrl && !s.m_bShift) return Rotate3D;
  return op;
}

Rule::EViewOp UlvViewOperationRuleOfProE::GetCurrentViewOperationFromNone(const KeyAndMouseStatus& s) {
  if (IsRButtonUpWithCtrlOrShift(s, m_lastStatus)) return RButtonUpWithModifier;
  m_bKeyLock = false;
  if (!s.m_bMButton) return None;
  // Ruling out Alt and Ctrl with Shift here lets the tests below treat Ctrl or Shift as held
  // alone. Ctrl leads to Waiting because the direction of the move still has to choose between
  // Zoom and Rotate2D.
  if ((s.m_bCtrl && s.m_bShift) || s.m_bAlt) return None;
  if (s.m_bCtrl) return Waiting;
  if (s.m_bShift) return Pan;
  return Rotate3D;
}

// With Ctrl clear, "Ctrl and Shift both held" cannot hold, so the shared
// M-release rule is exactly "Alt not held ends".
Rule::EViewOp UlvViewOperationRuleOfProE::GetCurrentViewOperationFromRotate3D(const KeyAndMouseStatus& s) {
  // Ctrl switches between the two rotations in the middle of a drag: this handler leaves when it
  // is held, the derived one when it is released. The switch returns before the M-release rule,
  // which then applies in the next handler called.
  if (s.m_bCtrl) return Rotate2DderivedRotate3D;
  return ImplementGettingViewOpMButtonUp(s, Rotate3D);
}

// With Ctrl held, "Ctrl and Shift both held" is "Shift held".
Rule::EViewOp UlvViewOperationRuleOfProE::GetCurrentViewOperationFromRotate2DderivedRotate3D(
    const KeyAndMouseStatus& s) {
  if (!s.m_bCtrl) return Rotate3D;
  return ImplementGettingViewOpMButtonUp(s, Rotate2DderivedRotate3D);
}

// Rotate2D, Zoom and Pan ignore modifier changes while the drag lasts; the keys count again when
// the M-release rule applies.
Rule::EViewOp UlvViewOperationRuleOfProE::GetCurrentViewOperationFromRotate2D(const KeyAndMouseStatus& s) {
  return ImplementGettingViewOpMButtonUp(s, Rotate2D);
}
Rule::EViewOp UlvViewOperationRuleOfProE::GetCurrentViewOperationFromZoom(const KeyAndMouseStatus& s) {
  return ImplementGettingViewOpMButtonUp(s, Zoom);
}
Rule::EViewOp UlvViewOperationRuleOfProE::GetCurrentViewOperationFromPan(const KeyAndMouseStatus& s) {
  return ImplementGettingViewOpMButtonUp(s, Pan);
}

// A point with a negative coordinate on an axis (the reset value (-1, -1))
// never counts as a move on that axis.
Rule::EViewOp UlvViewOperationRuleOfProE::GetCurrentViewOperationFromWaiting(const KeyAndMouseStatus& s) {
  const CPoint a = m_ptStart;
  const CPoint b = m_ptCurrent;
  // Vertical movement is tested first, so a diagonal move past the limit on both axes proposes
  // Zoom. From y = 100, a current y of 110 keeps waiting because 10 is not above the threshold,
  // and 111 ends the wait.
  if (a.y >= 0 && b.y >= 0 && (int64_t{a.y} - b.y > kProEMoveThreshold || int64_t{b.y} - a.y > kProEMoveThreshold)) {
    return TransitFromWaiting(s, Zoom);
  }
  if (a.x >= 0 && b.x >= 0 && (int64_t{a.x} - b.x > kProEMoveThreshold || int64_t{b.x} - a.x > kProEMoveThreshold)) {
    return TransitFromWaiting(s, Rotate2D);
  }
  return ImplementGettingViewOpMButtonUp(s, Waiting);
}

// ---------------------------------------------------------------------------
// CATIA V5-style convention

UlvViewOperationRuleOfCatiaV5::UlvViewOperationRuleOfCatiaV5() { m_eZoomUpDirection = ZoomUpDirection0; }

UlvViewOperationRuleOfCatiaV5::~UlvViewOperationRuleOfCatiaV5() = default;

Rule::ERotateType UlvViewOperationRuleOfCatiaV5::GetRotateTypeByMousePosition(const CPoint& point,
                                                                             const CRect& rect) {
  // Inside the circle: (w/2 - x)^2 + (h/2 - y)^2 < 0.2025 h^2. Doubled and
  // scaled to integers, 100 ((w - 2x)^2 + (h - 2y)^2) < 81 h^2, evaluated
  // exactly so that a point on the circle is outside whatever the view's size
  // (0.2025 has no exact binary form). Each term is below 2^34, its square
  // below 2^68, the sums below 2^76.
  using Wide = __int128;
  const Wide w = Wide{rect.right} - rect.left;
  const Wide h = Wide{rect.bottom} - rect.top;
  // The centre is taken as half the size without adding the rectangle's left or top, so point must
  // be relative to its top left corner.
  const Wide dx = w - 2 * Wide{point.x};
  const Wide dy = h - 2 * Wide{point.y};
  // For a view 300 wide and 200 high the radius is 90 around (150, 100). At (240, 100), dx is -180
  // and both sides are 3240000, so the point is outside; at (239, 100) the left side is 3168400
  // and the rotation is free. A height of zero leaves no inside.
  return 100 * (dx * dx + dy * dy) < 81 * (h * h) ? FreeRotate : ConstrainedRotate2;
}

bool UlvViewOperationRuleOfCatiaV5::IsEnableChangeRotate2Dto3D() { return true; }

void UlvViewOperationRuleOfCatiaV5::SearchFlagRButtonToMButton(const KeyAndMouseStatus& s) {
  // Sets the flag but does not clear it, so the right button goes on standing in for the middle
  // one after Alt is released. The None handler is where it is cleared.
  if (s.m_bRButton && s.m_bAlt) m_bRButtonToMButton = true;
}

Rule::KeyAndMouseStatus UlvViewOperationRuleOfCatiaV5::ProcessFlagRButtonToMButton(const KeyAndMouseStatus& s) {
  SearchFlagRButtonToMButton(s);
  return m_bRButtonToMButton ? MakeVirtualStatusRButtonToMButton(s) : s;
}

Rule::KeyAndMouseStatus UlvViewOperationRuleOfCatiaV5::MakeVirtualStatusRButtonToMButton(KeyAndMouseStatus s) {
  const bool mReleased = m_lastStatus.m_bMButton && !s.m_bMButton;
  s.m_bMButton = mReleased ? false : s.m_bRButton;
  s.m_bRButton = false;
  return s;
}

Rule::KeyAndMouseStatus UlvViewOperationRuleOfCatiaV5::EnterHandler(const KeyAndMouseStatus& s) {
  const KeyAndMouseStatus v = ProcessFlagRButtonToMButton(s);
  // Done after v is built, so a flag first set by the last status changes the translation from the
  // next call on, while the Rotate handler sees it already in this one.
  if (m_lastStatus.m_bRButton && m_lastStatus.m_bAlt) m_bRButtonToMButton = true;
  return v;
}

// Shared by the Pan and Waiting handlers. Losing the middle button ends the operation before any
// other key counts; after that a new press of Ctrl, left or right, measured against other, turns
// the pan into a rotation. Shift and Alt have no effect here.
Rule::EViewOp UlvViewOperationRuleOfCatiaV5::TransitFromPan(const KeyAndMouseStatus& v,
                                                            const KeyAndMouseStatus& other) {
  if (!v.m_bMButton) return None;
  if (IsOperationCtrlDown(v, other) || IsOperationLButtonDown(v, other) || IsOperationRButtonDown(v, other)) {
    return Rotate;
  }
  return Pan;
}

// A new operation starts here, so the right-as-middle flag starts clear: it is
// set again when this status holds R and Alt, or kept from a last status that
// held R with Alt.
Rule::EViewOp UlvViewOperationRuleOfCatiaV5::GetCurrentViewOperationFromNone(const KeyAndMouseStatus& s) {
  const KeyAndMouseStatus& p = m_lastStatus;
  m_bRButtonToMButton = false;
  const KeyAndMouseStatus v = ProcessFlagRButtonToMButton(s);
  if (p.m_bRButton) m_bRButtonToMButton = m_bRButtonToMButton || p.m_bAlt;
  // An operation starts on a new middle press: it is refused if the last status already held the
  // middle button, or if left is down. Alt with right passes as a virtual middle press and, with
  // neither Ctrl nor Shift, becomes Pan below because Alt is still set.
  if (v.m_bLButton || p.m_bMButton || !v.m_bMButton) return None;
  if (v.m_bCtrl) return Zoom;
  if (v.m_bShift) return Pan;
  if (v.m_bAlt || v.m_bRButton) return Pan;
  return Waiting;
}

Rule::EViewOp UlvViewOperationRuleOfCatiaV5::GetCurrentViewOperationFromPan(const KeyAndMouseStatus& s) {
  const KeyAndMouseStatus v = EnterHandler(s);
  return TransitFromPan(v, m_lastStatus);
}

Rule::EViewOp UlvViewOperationRuleOfCatiaV5::GetCurrentViewOperationFromZoom(const KeyAndMouseStatus& s) {
  const KeyAndMouseStatus& p = m_lastStatus;
  const KeyAndMouseStatus v = EnterHandler(s);
  if (!v.m_bMButton) return None;
  if (IsOperationCtrlDown(v, p) || IsOperationLButtonDown(v, p) || IsOperationRButtonDown(v, p) || !p.m_bMButton) {
    return Rotate;
  }
  return Zoom;
}

// Adding Ctrl, left or right to a middle drag gives Rotate, and letting go of it generally falls
// back to Zoom. The tests below settle what happens when several of them were held together, so
// their order matters.
Rule::EViewOp UlvViewOperationRuleOfCatiaV5::GetCurrentViewOperationFromRotate(const KeyAndMouseStatus& s) {
  const KeyAndMouseStatus& p = m_lastStatus;
  const KeyAndMouseStatus v = EnterHandler(s);
  // The last status's R counts as a held right button only while R is not
  // standing in for the middle one.
  const bool r = m_bRButtonToMButton ? false : p.m_bRButton;
  const bool lReleased = IsOperationLButtonUp(v, p);
  if (!v.m_bMButton) return None;
  // With Alt held the other keys are ignored: releasing left zooms, anything else goes on
  // rotating.
  if (v.m_bAlt) return lReleased ? Zoom : Rotate;
  if (IsOperationCtrlUp(v, p) && !p.m_bLButton && !r) return Zoom;
  if ((lReleased && !p.m_bCtrl && !r) || (p.m_bRButton && !v.m_bRButton && !p.m_bCtrl && !p.m_bLButton)) {
    return Zoom;
  }
  // If left and right were both down without Ctrl, releasing one leaves the other to carry the
  // rotation, and a right button still held does the same. This has to precede the two tests
  // below, which would turn the release of left or Ctrl into Zoom.
  if ((!p.m_bCtrl && p.m_bLButton && r) || v.m_bRButton) return Rotate;
  if (IsOperationCtrlUp(v, p)) return Zoom;
  if (lReleased) return Zoom;
  return Rotate;
}

Rule::EViewOp UlvViewOperationRuleOfCatiaV5::GetCurrentViewOperationFromWaiting(const KeyAndMouseStatus& s) {
  const KeyAndMouseStatus& p = m_lastStatus;
  const KeyAndMouseStatus v = EnterHandler(s);
  // Any modifier or second button ends the wait: pressing Ctrl now gives Rotate, while Shift gives
  // Pan as long as the middle button is held.
  if (v.m_bCtrl || v.m_bShift || v.m_bAlt || v.m_bLButton || v.m_bRButton) return TransitFromPan(v, p);
  // A single pixel is enough: from (50, 50) to (51, 50) the wait becomes Pan. Testing movement
  // before the release means that letting go after a move gives None, so a click is reported only
  // for a pointer that stands where it started.
  if (m_ptCurrent != m_ptStart) return v.m_bMButton ? Pan : None;
  if (p.m_bMButton && !v.m_bMButton) return MButtonClick;
  return Waiting;
}

}  // namespace ulv

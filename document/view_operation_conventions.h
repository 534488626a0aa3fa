// The mouse conventions a host can choose for a view, each a view-operation
// rule (document/view_operation_rule.h): a host-configurable button table, the
// library's own convention, and three conventions modelled on other CAD
// systems. Handlers a class does not override yield None.
//
// In the comments below S is the status passed to a handler and P the stored
// last status; a flag is "newly held" when set in S and clear in P, "just
// released" when set in P and clear in S.
#pragma once

#include "document/view_operation_rule.h"
#include "platform/export.h"

namespace ulv {

// Host-configurable table: one operation per drag gesture. None, Rotate, Zoom
// and Pan share one decision: M held gives the middle-drag operation; L with R
// the left-and-right one; L alone the left-drag one while left drag is enabled;
// R alone the right-drag one; else None. Rotate3D is not handled, so with the
// default table a changed status during a left drag ends the operation.
class ULV_API UlvViewOperationRuleOfOcx : public UlvViewOperationRule {
 public:
  UlvViewOperationRuleOfOcx();
  UlvViewOperationRuleOfOcx(const UlvViewOperationRuleOfOcx&) = default;
  UlvViewOperationRuleOfOcx& operator=(const UlvViewOperationRuleOfOcx&) = default;
  ~UlvViewOperationRuleOfOcx() override;

  // Every gesture whose bit is set in mask performs op from now on.
  void SetMouseOperation(EViewOp op, UlvMouseOperation mask);
  EViewOp GetLButtonDragOp() const { return m_eLButtonDragOp; }
  EViewOp GetRButtonDragOp() const { return m_eRButtonDragOp; }
  EViewOp GetLRButtonDragOp() const { return m_eLRButtonDragOp; }
  EViewOp GetMButtonDragOp() const { return m_eMButtonDragOp; }
  // Stored for the host only; no handler reads it.
  EViewOp GetMouseWheelOp() const { return m_eMouseWheelOp; }

 protected:
  EViewOp GetCurrentViewOperationFromNone(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromRotate(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromZoom(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromPan(const KeyAndMouseStatus& status) override;

 private:
  EViewOp ImplementGettingCurrentViewOperation(const KeyAndMouseStatus& status) const;

  EViewOp m_eLButtonDragOp = Rotate3D;
  EViewOp m_eRButtonDragOp = Pan;
  EViewOp m_eLRButtonDragOp = Zoom;
  EViewOp m_eMButtonDragOp = Zoom;
  EViewOp m_eMouseWheelOp = Zoom;
};

// The library's own convention. None, Rotate, Zoom and Pan share decision D:
// area pick mode (flag, or Shift or Ctrl held now) gives None; M, or L with R,
// Zoom; L without Shift and Ctrl while left drag is enabled Rotate; R alone
// Pan; else None. From None, releasing R with Ctrl or Shift in S gives
// RButtonUpWithModifier.
class ULV_API UlvViewOperationRuleOfKestrin : public UlvViewOperationRule {
 public:
  UlvViewOperationRuleOfKestrin() = default;
  UlvViewOperationRuleOfKestrin(const UlvViewOperationRuleOfKestrin&) = default;
  UlvViewOperationRuleOfKestrin& operator=(const UlvViewOperationRuleOfKestrin&) = default;
  ~UlvViewOperationRuleOfKestrin() override;

  // The free rotation in area pick mode or while an operation other than None
  // or Rotate is current; else the zones of the current smart rotate type.
  ERotateType GetRotateTypeByMousePosition(const CPoint& point, const CRect& rect) override;

 protected:
  EViewOp GetCurrentViewOperationFromNone(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromRotate(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromZoom(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromPan(const KeyAndMouseStatus& status) override;

 private:
  EViewOp ImplementGettingCurrentViewOperation(const KeyAndMouseStatus& status) const;
};

// Middle-button convention: M alone rotates, with Ctrl zooms, with Shift pans;
// M with R pans, M with L zooms; other combinations keep the operation.
class ULV_API UlvViewOperationRuleOfNX : public UlvViewOperationRule {
 public:
  UlvViewOperationRuleOfNX();
  UlvViewOperationRuleOfNX(const UlvViewOperationRuleOfNX&) = default;
  UlvViewOperationRuleOfNX& operator=(const UlvViewOperationRuleOfNX&) = default;
  ~UlvViewOperationRuleOfNX() override;

  // The edge zones of RotateOnEdge with a fixed margin: the free rotation only
  // more than 45 pixels from every edge.
  ERotateType GetRotateTypeByMousePosition(const CPoint& point, const CRect& rect) override;

 protected:
  EViewOp GetCurrentViewOperationFromNone(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromRotate(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromZoom(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromPan(const KeyAndMouseStatus& status) override;

 private:
  // keep: the operation a combination without a meaning of its own leaves current.
  EViewOp ImplementGettingCurrentViewOperation(const KeyAndMouseStatus& status, EViewOp keep) const;
};

// Middle-button convention with a movement test: Ctrl+M waits until the mouse
// has moved more than 10 pixels, vertically (Zoom) or horizontally
// (Rotate2D). Releasing M with Alt held keeps the operation and sets the key
// lock; releasing it otherwise ends the operation ("end": start and current
// points reset to (-1, -1), key lock cleared, None).
class ULV_API UlvViewOperationRuleOfProE : public UlvViewOperationRule {
 public:
  UlvViewOperationRuleOfProE();
  UlvViewOperationRuleOfProE(const UlvViewOperationRuleOfProE&) = default;
  UlvViewOperationRuleOfProE& operator=(const UlvViewOperationRuleOfProE&) = default;
  ~UlvViewOperationRuleOfProE() override;

  // When M was just released: without Alt, or with Ctrl and Shift both, ends
  // the operation (None); otherwise sets the key lock and keeps op. Any other
  // status keeps op.
  EViewOp ImplementGettingViewOpMButtonUp(const KeyAndMouseStatus& status, EViewOp op);

 protected:
  EViewOp GetCurrentViewOperationFromNone(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromRotate3D(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromRotate2D(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromZoom(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromPan(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromRotate2DderivedRotate3D(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromWaiting(const KeyAndMouseStatus& status) override;

  // Alt keeps waiting; Ctrl and Shift give Rotate2DderivedRotate3D; neither
  // gives Rotate3D; Ctrl or Shift alone gives op.
  EViewOp TransitFromWaiting(const KeyAndMouseStatus& status, EViewOp op);

 private:
  // Start and current points to (-1, -1), key lock cleared; returns None.
  EViewOp EndViewOp();
  // Key lock set; returns op.
  EViewOp LockViewOp(EViewOp op);
};

// Middle-button convention in which holding Alt while pressing R makes the
// right button act as the middle one for the rest of the operation. Each
// handler reads a virtual status V: S, except that while that flag is set V's
// R is clear and V's M is S's R (clear when the real M was just released).
// The flag is cleared only by the None handler.
class ULV_API UlvViewOperationRuleOfCatiaV5 : public UlvViewOperationRule {
 public:
  UlvViewOperationRuleOfCatiaV5();
  UlvViewOperationRuleOfCatiaV5(const UlvViewOperationRuleOfCatiaV5&) = default;
  UlvViewOperationRuleOfCatiaV5& operator=(const UlvViewOperationRuleOfCatiaV5&) = default;
  ~UlvViewOperationRuleOfCatiaV5() override;

  // The free rotation inside the circle of radius 0.45 h around the view's
  // centre, ConstrainedRotate2 outside it.
  ERotateType GetRotateTypeByMousePosition(const CPoint& point, const CRect& rect) override;
  bool IsEnableChangeRotate2Dto3D() override;

  // Sets the right-as-middle flag when status holds R and Alt; never clears it.
  void SearchFlagRButtonToMButton(const KeyAndMouseStatus& status);
  // SearchFlagRButtonToMButton, then V: status itself while the flag is clear,
  // else MakeVirtualStatusRButtonToMButton (status).
  KeyAndMouseStatus ProcessFlagRButtonToMButton(const KeyAndMouseStatus& status);
  // status with R clear and M = status's R, except that M is clear when the
  // last status held M and status does not. Ignores the flag.
  KeyAndMouseStatus MakeVirtualStatusRButtonToMButton(KeyAndMouseStatus status);

 protected:
  EViewOp GetCurrentViewOperationFromNone(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromRotate(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromZoom(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromPan(const KeyAndMouseStatus& status) override;
  EViewOp GetCurrentViewOperationFromWaiting(const KeyAndMouseStatus& status) override;

  // The Pan decision on a virtual status: None without M; Rotate when Ctrl is
  // newly held against other or L or R newly held against the last status;
  // else Pan.
  EViewOp TransitFromPan(const KeyAndMouseStatus& status, const KeyAndMouseStatus& other);

 private:
  // The common start of every handler but None: V, then the flag also set when
  // the last status held R and Alt.
  KeyAndMouseStatus EnterHandler(const KeyAndMouseStatus& status);

  bool m_bRButtonToMButton = false;
};

}  // namespace ulv

// View-operation rule: turns the mouse-button and modifier-key state the host
// samples on every mouse or key event of a view into the view operation the
// host should perform (rotate, zoom, pan, rectangle zoom...).
//
// The library never calls a rule itself. The host owns one per view and, per
// event:
//   1. sets the start point when a button goes down and the current point as
//      the mouse moves;
//   2. calls UpdateCurrentViewOp with the new status;
//   3. calls SetLastKeyAndMouseStatus with that same status;
//   4. performs the operation returned.
// The rule never stores the status on its own: the handlers compare each new
// status with the stored last one to see which flags were just pressed or
// released, so skipping step 3 makes every flag look newly pressed again.
//
// This base class decides nothing (every handler yields None); the concrete
// mouse conventions derive from it (document/view_operation_conventions.h).
#pragma once

#include <cstdint>

#include "platform/export.h"
#include "platform/geometry.h"

namespace ulv {

class ULV_API UlvViewOperationRule {
 public:
  // Keys and buttons of one sample: 18 flags in this order. The twelve further
  // key flags belong to the host; the rules only compare them for change.
  struct KeyAndMouseStatus {
    static constexpr int kOtherKeyCount = 12;

    bool m_bShift = false;
    bool m_bCtrl = false;
    bool m_bAlt = false;
    bool m_bOtherKeys[kOtherKeyCount] = {};
    bool m_bLButton = false;
    bool m_bRButton = false;
    bool m_bMButton = false;

    KeyAndMouseStatus() = default;
    // otherKeys, when not null, points at the twelve further key flags.
    KeyAndMouseStatus(bool shift, bool ctrl, bool alt, bool lButton, bool rButton, bool mButton,
                      const bool* otherKeys = nullptr)
        : m_bShift(shift), m_bCtrl(ctrl), m_bAlt(alt), m_bLButton(lButton), m_bRButton(rButton),
          m_bMButton(mButton) {
      if (otherKeys != nullptr) {
        for (int i = 0; i < kOtherKeyCount; ++i) m_bOtherKeys[i] = otherKeys[i];
      }
    }

    bool operator==(const KeyAndMouseStatus&) const = default;

    KeyAndMouseStatus operator&(const KeyAndMouseStatus& o) const {
      KeyAndMouseStatus r;
      r.m_bShift = m_bShift && o.m_bShift;
      r.m_bCtrl = m_bCtrl && o.m_bCtrl;
      r.m_bAlt = m_bAlt && o.m_bAlt;
      for (int i = 0; i < kOtherKeyCount; ++i) r.m_bOtherKeys[i] = m_bOtherKeys[i] && o.m_bOtherKeys[i];
      r.m_bLButton = m_bLButton && o.m_bLButton;
      r.m_bRButton = m_bRButton && o.m_bRButton;
      r.m_bMButton = m_bMButton && o.m_bMButton;
      return r;
    }

    KeyAndMouseStatus operator|(const KeyAndMouseStatus& o) const {
      KeyAndMouseStatus r;
      r.m_bShift = m_bShift || o.m_bShift;
      r.m_bCtrl = m_bCtrl || o.m_bCtrl;
      r.m_bAlt = m_bAlt || o.m_bAlt;
      for (int i = 0; i < kOtherKeyCount; ++i) r.m_bOtherKeys[i] = m_bOtherKeys[i] || o.m_bOtherKeys[i];
      r.m_bLButton = m_bLButton || o.m_bLButton;
      r.m_bRButton = m_bRButton || o.m_bRButton;
      r.m_bMButton = m_bMButton || o.m_bMButton;
      return r;
    }

    // True when any key flag (the first fifteen, not the buttons) is set.
    bool IsAnyKeyDown() const {
      if (m_bShift || m_bCtrl || m_bAlt) return true;
      for (bool key : m_bOtherKeys) {
        if (key) return true;
      }
      return false;
    }
  };

  enum EViewOp : int32_t {
    None = 0,
    Rotate3D = 1,
    Rotate2D = 2,
    Rotate = 3,  // a rotation whose kind GetRotateTypeByMousePosition decides
    Rectzoom = 4,
    Zoom = 5,
    Pan = 6,
    Rotate2DderivedRotate3D = 7,  // entered from Rotate3D; reported to the host as Rotate2D
    MButtonClick = 8,             // middle button released without moving
    RButtonUpWithModifier = 9,    // right button released with Ctrl or Shift held
    Waiting = 10,                 // the decision waits for the next status or a mouse move
  };

  // Kind of rotation chosen by the cursor zone: three rotations constrained to
  // zones of the view (see RotateOnEdge, RotatePerpendicular) and the free one.
  enum ERotateType : int32_t {
    ConstrainedRotate0 = 0,
    ConstrainedRotate1 = 1,
    ConstrainedRotate2 = 2,
    FreeRotate = 3,
  };

  enum SmartRotateType : int32_t {
    SmartRotateOnEdge = 0,         // RotateOnEdge zones
    SmartRotatePerpendicular = 1,  // RotatePerpendicular 4 x 4 grid
  };

  // Zoom direction setting; the rule only stores it for the host.
  enum EZoomUpDirection : int32_t {
    ZoomUpDirection0 = 0,
    ZoomUpDirection1 = 1,
  };

  // Drag or wheel direction setting; the rule only stores it for the host.
  enum UlvMovingDirection : int32_t {
    MovingDirectionNormal = 0,
    MovingDirectionReverse = 1,
  };

  // Bit mask of mouse gestures.
  enum UlvMouseOperation : int32_t {
    LButtonDrag = 1,
    RButtonDrag = 2,
    LRButtonDrag = 4,
    MButtonDrag = 8,
    MouseWheel = 16,
  };
  friend constexpr UlvMouseOperation operator|(UlvMouseOperation a, UlvMouseOperation b) {
    return static_cast<UlvMouseOperation>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
  }

  UlvViewOperationRule() = default;
  UlvViewOperationRule(const UlvViewOperationRule&) = default;
  UlvViewOperationRule& operator=(const UlvViewOperationRule&) = default;

  // Virtual operations, in their declaration order.
  virtual ~UlvViewOperationRule();
  // The rotation kind for a cursor at point (an offset from the view's top
  // left) in a view of rect's size. Base: the free rotation.
  virtual ERotateType GetRotateTypeByMousePosition(const CPoint& point, const CRect& rect);
  // Hook for hosts; no rule here computes anything.
  virtual void RecalcScaleAndDistanceToCenter(const CRect& oldRect, const CRect& newRect, const CPoint& point,
                                              double& scale, double& distanceX, double& distanceY);
  virtual bool IsEnableChangeRotate2Dto3D();
  // The pick append flag, or Shift or Ctrl in status.
  virtual bool IsPickAppendMode(const KeyAndMouseStatus& status);
  // The pick append flag; else, while no operation is current, Shift or Ctrl
  // held now (the host's key state).
  virtual bool IsPickAppendMode();
  virtual void SetPickAppendMode(bool b);
  // The area pick flag, or Shift or Ctrl held now (the host's key state).
  virtual bool IsAreaPickMode() const;

 protected:
  // One handler per current operation; UpdateCurrentViewOp calls the one named
  // after the current operation with each changed status. Base: None.
  virtual EViewOp GetCurrentViewOperationFromNone(const KeyAndMouseStatus& status);
  virtual EViewOp GetCurrentViewOperationFromRotate3D(const KeyAndMouseStatus& status);
  virtual EViewOp GetCurrentViewOperationFromRotate2D(const KeyAndMouseStatus& status);
  virtual EViewOp GetCurrentViewOperationFromRotate(const KeyAndMouseStatus& status);
  virtual EViewOp GetCurrentViewOperationFromRectzoom(const KeyAndMouseStatus& status);
  virtual EViewOp GetCurrentViewOperationFromZoom(const KeyAndMouseStatus& status);
  virtual EViewOp GetCurrentViewOperationFromPan(const KeyAndMouseStatus& status);
  virtual EViewOp GetCurrentViewOperationFromRotate2DderivedRotate3D(const KeyAndMouseStatus& status);
  virtual EViewOp GetCurrentViewOperationFromWaiting(const KeyAndMouseStatus& status);

 public:
  // One state-machine step. A Waiting operation is first re-decided by the
  // Waiting handler; a status equal to the stored last one then returns the
  // current operation as it stands (Rotate2DderivedRotate3D included); else the
  // handler of the current operation (None to Rotate2DderivedRotate3D) replaces
  // it, while MButtonClick, RButtonUpWithModifier and Waiting stay. The result
  // reports Rotate2DderivedRotate3D as Rotate2D; the stored value keeps it.
  EViewOp UpdateCurrentViewOp(const KeyAndMouseStatus& status);

  EViewOp GetCurrentViewOp() const { return m_eCurrentViewOp; }
  // MButtonClick and RButtonUpWithModifier stay current until the host sets
  // another operation here.
  void SetCurrentViewOp(EViewOp op) { m_eCurrentViewOp = op; }
  void SetLastKeyAndMouseStatus(const KeyAndMouseStatus& status) { m_lastStatus = status; }

  CPoint GetStartPoint() const { return m_ptStart; }
  void SetStartPoint(const CPoint& pt) { m_ptStart = pt; }
  CPoint GetCurrentPoint() const { return m_ptCurrent; }
  void SetCurrentPoint(const CPoint& pt) { m_ptCurrent = pt; }

  EZoomUpDirection GetZoomUpDirection() const { return m_eZoomUpDirection; }
  void SetZoomUpDirection(EZoomUpDirection direction) { m_eZoomUpDirection = direction; }
  SmartRotateType GetCurrentSmartRotateType() const { return m_eCurrentSmartRotateType; }
  void SetCurrentSmartRotateType(SmartRotateType type) { m_eCurrentSmartRotateType = type; }

  bool IsPreparingViewOperation() const { return m_bPreparingViewOperation; }
  void SetPreparingViewOperation(bool b) { m_bPreparingViewOperation = b; }
  CPoint GetPreparingViewOperationPoint() const { return m_ptPreparingViewOperation; }
  void SetPreparingViewOperationPoint(const CPoint& pt) { m_ptPreparingViewOperation = pt; }

  bool IsMouseButtonDownWithoutViewOp() const { return m_bMouseButtonDownWithoutViewOp; }
  void SetMouseButtonDownWithoutViewOp(bool b) { m_bMouseButtonDownWithoutViewOp = b; }
  CPoint GetMouseButtonDownWithoutViewOpPoint() const { return m_ptMouseButtonDownWithoutViewOp; }
  void SetMouseButtonDownWithoutViewOpPoint(const CPoint& pt) { m_ptMouseButtonDownWithoutViewOp = pt; }

  bool IsEnableViewOpDuringMouseDown() const { return m_bEnableViewOpDuringMouseDown; }
  void SetEnableViewOpDuringMouseDown(bool b) { m_bEnableViewOpDuringMouseDown = b; }
  CRect GetRectForZoom() const { return m_rectForZoom; }
  void SetRectForZoom(const CRect& rect) { m_rectForZoom = rect; }
  bool IsSucceededRectzoom() const { return m_bSucceededRectzoom; }
  void SetSucceededRectzoom(bool b) { m_bSucceededRectzoom = b; }
  int32_t GetViewAnimationTime() const { return m_iViewAnimationTime; }
  bool IsKeyLock() const { return m_bKeyLock; }
  void SetKeyLock(bool b) { m_bKeyLock = b; }
  bool IsEnableLButtonDrag() const { return m_bEnableLButtonDrag; }
  void SetEnableLButtonDrag(bool b) { m_bEnableLButtonDrag = b; }
  void SetAreaPickMode(bool b) { m_bAreaPickMode = b; }

  UlvMovingDirection GetRotate3DHorizon() const { return m_eRotate3DHorizon; }
  UlvMovingDirection GetRotate3DVertical() const { return m_eRotate3DVertical; }
  UlvMovingDirection GetRotate3DWheel() const { return m_eRotate3DWheel; }
  UlvMovingDirection GetPanHorizon() const { return m_ePanHorizon; }
  UlvMovingDirection GetPanVertical() const { return m_ePanVertical; }
  UlvMovingDirection GetPanWheel() const { return m_ePanWheel; }
  UlvMovingDirection GetZoomWheel() const { return m_eZoomWheel; }
  // b true stores MovingDirectionNormal, false MovingDirectionReverse.
  void SetRotate3DWheel(bool b) { m_eRotate3DWheel = ToMovingDirection(b); }
  void SetPanWheel(bool b) { m_ePanWheel = ToMovingDirection(b); }
  void SetZoomWheel(bool b) { m_eZoomWheel = ToMovingDirection(b); }
  // Stores the direction (as the wheel setters) into the vertical or horizontal
  // field of Rotate3D or Pan; any other op is ignored.
  void SetMouseDragDirection(EViewOp op, bool vertical, bool b);

  // Constrained rotation near the view's edges: the free rotation farther than
  // a tenth of the width and height from every edge; else ConstrainedRotate2
  // near the top edge, ConstrainedRotate1 near the bottom one (ties go to the
  // top or bottom edge), ConstrainedRotate0 near the left or right one.
  static ERotateType RotateOnEdge(const CPoint& point, const CRect& rect);
  // Rotation by a 4 x 4 grid: corners ConstrainedRotate2, the middle of the top
  // and bottom rows ConstrainedRotate0, of the left and right columns
  // ConstrainedRotate1, the centre the free rotation. Points outside the view
  // fall into the nearest border cell.
  static ERotateType RotatePerpendicular(const CPoint& point, const CRect& rect);

 protected:
  // "Down": the flag is set in status and clear in the stored last status;
  // "Up": clear in status and set in the last status. The second argument is
  // not used, except by IsOperationCtrlDown, which compares with it instead of
  // the last status.
  bool IsOperationLButtonDown(const KeyAndMouseStatus& status, const KeyAndMouseStatus& other) const;
  bool IsOperationLButtonUp(const KeyAndMouseStatus& status, const KeyAndMouseStatus& other) const;
  bool IsOperationRButtonDown(const KeyAndMouseStatus& status, const KeyAndMouseStatus& other) const;
  bool IsOperationRButtonUp(const KeyAndMouseStatus& status, const KeyAndMouseStatus& other) const;
  bool IsOperationMButtonDown(const KeyAndMouseStatus& status, const KeyAndMouseStatus& other) const;
  bool IsOperationMButtonUp(const KeyAndMouseStatus& status, const KeyAndMouseStatus& other) const;
  bool IsOperationShiftDown(const KeyAndMouseStatus& status, const KeyAndMouseStatus& other) const;
  bool IsOperationShiftUp(const KeyAndMouseStatus& status, const KeyAndMouseStatus& other) const;
  bool IsOperationAltDown(const KeyAndMouseStatus& status, const KeyAndMouseStatus& other) const;
  bool IsOperationAltUp(const KeyAndMouseStatus& status, const KeyAndMouseStatus& other) const;
  bool IsOperationCtrlDown(const KeyAndMouseStatus& status, const KeyAndMouseStatus& other) const;
  bool IsOperationCtrlUp(const KeyAndMouseStatus& status, const KeyAndMouseStatus& other) const;

  // Shared by the edge-zone choices: ConstrainedRotate2 or ConstrainedRotate1
  // (top or bottom half) when the point is nearer the top or bottom edge than
  // the left or right one, ConstrainedRotate0 when nearer the left or right
  // edge, FreeRotate when farther than marginX from the left and right edges
  // and farther than marginY from the top and bottom ones. Distances are at
  // least 0 (a point outside counts as on the edge).
  static ERotateType RotateByEdgeMargins(const CPoint& point, const CRect& rect, double marginX, double marginY);

 private:
  static UlvMovingDirection ToMovingDirection(bool b) { return b ? MovingDirectionNormal : MovingDirectionReverse; }

 protected:
  // The stored last status (P): what the host passed to SetLastKeyAndMouseStatus.
  KeyAndMouseStatus m_lastStatus;
  EZoomUpDirection m_eZoomUpDirection = ZoomUpDirection1;
  EViewOp m_eCurrentViewOp = None;
  SmartRotateType m_eCurrentSmartRotateType = SmartRotateOnEdge;
  CPoint m_ptStart{-1, -1};
  CPoint m_ptCurrent{-1, -1};
  bool m_bPreparingViewOperation = false;
  CPoint m_ptPreparingViewOperation{-1, -1};
  UlvMovingDirection m_eRotate3DHorizon = MovingDirectionNormal;
  UlvMovingDirection m_eRotate3DVertical = MovingDirectionNormal;
  UlvMovingDirection m_eRotate3DWheel = MovingDirectionNormal;
  UlvMovingDirection m_ePanHorizon = MovingDirectionNormal;
  UlvMovingDirection m_ePanVertical = MovingDirectionNormal;
  UlvMovingDirection m_ePanWheel = MovingDirectionNormal;
  UlvMovingDirection m_eZoomWheel = MovingDirectionNormal;
  bool m_bMouseButtonDownWithoutViewOp = false;
  CPoint m_ptMouseButtonDownWithoutViewOp{-1, -1};
  bool m_bEnableViewOpDuringMouseDown = true;
  bool m_bPickAppendMode = true;
  bool m_bAreaPickMode = false;
  CRect m_rectForZoom{-1, -1, -1, -1};
  bool m_bSucceededRectzoom = false;
  int32_t m_iViewAnimationTime = 500;  // milliseconds
  bool m_bKeyLock = false;
  bool m_bEnableLButtonDrag = true;
};

}  // namespace ulv

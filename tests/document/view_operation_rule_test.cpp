/*
 * Checks how a view-operation rule turns key and mouse statuses into view operations. On a changed
 * status, UpdateCurrentViewOp normally asks the handler of the current operation, and the answer
 * becomes the new current operation. ScriptedRule replaces the handlers with counters and a chosen
 * answer, so a test can see which of them ran. The update tests set the last status and the
 * current operation first, since both steer the dispatch. Other tests cover status arithmetic,
 * copying, the pick modes that read the host's keys, and the static functions that map a mouse
 * position to a rotate type.
 */
#include "document/view_operation_rule.h"

#include <gtest/gtest.h>

#include "platform/keystate.h"
#include "tests/document/view_operation_scenario.h"

namespace ulv {
namespace {

using test::Op;
using test::St;
using test::Status;
using Rule = UlvViewOperationRule;

// Answers every handler with `next` and counts which handler ran.
class ScriptedRule : public UlvViewOperationRule {
 public:
  Op next = None;
  // Indexed by the operation's enum value, so each handler's value must stay below 11.
  int calls[11] = {};

  using UlvViewOperationRule::IsOperationAltDown;
  using UlvViewOperationRule::IsOperationAltUp;
  using UlvViewOperationRule::IsOperationCtrlDown;
  using UlvViewOperationRule::IsOperationCtrlUp;
  using UlvViewOperationRule::IsOperationLButtonDown;
  using UlvViewOperationRule::IsOperationLButtonUp;
  using UlvViewOperationRule::IsOperationMButtonDown;
  using UlvViewOperationRule::IsOperationMButtonUp;
  using UlvViewOperationRule::IsOperationRButtonDown;
  using UlvViewOperationRule::IsOperationRButtonUp;
  using UlvViewOperationRule::IsOperationShiftDown;
  using UlvViewOperationRule::IsOperationShiftUp;

 protected:
  // Counts under the handler's own operation, not under the answer: calls[Rotate3D] grows even
  // when next is Zoom.
  Op Record(Op handler) {
    ++calls[handler];
    return next;
  }
  Op GetCurrentViewOperationFromNone(const Status&) override { return Record(None); }
  Op GetCurrentViewOperationFromRotate3D(const Status&) override { return Record(Rotate3D); }
  Op GetCurrentViewOperationFromRotate2D(const Status&) override { return Record(Rotate2D); }
  Op GetCurrentViewOperationFromRotate(const Status&) override { return Record(Rotate); }
  Op GetCurrentViewOperationFromRectzoom(const Status&) override { return Record(Rectzoom); }
  Op GetCurrentViewOperationFromZoom(const Status&) override { return Record(Zoom); }
  Op GetCurrentViewOperationFromPan(const Status&) override { return Record(Pan); }
  Op GetCurrentViewOperationFromRotate2DderivedRotate3D(const Status&) override {
    return Record(Rotate2DderivedRotate3D);
  }
  Op GetCurrentViewOperationFromWaiting(const Status&) override { return Record(Waiting); }
};

// Holds the host's Shift and Ctrl in given states for one scope. The destructor releases both
// instead of restoring what was there before, so guards must not be nested.
class KeyStateGuard {
 public:
  KeyStateGuard(bool shift, bool ctrl) {
    plat::SetKeyDown(plat::Key::Shift, shift);
    plat::SetKeyDown(plat::Key::Control, ctrl);
  }
  ~KeyStateGuard() {
    plat::SetKeyDown(plat::Key::Shift, false);
    plat::SetKeyDown(plat::Key::Control, false);
  }
};

TEST(KeyAndMouseStatusTest, ConstructionCompareAndCombine) {
  const Status none;
  EXPECT_FALSE(none.IsAnyKeyDown());
  // Six named flags and twelve further keys at one byte each: 6 + 12 = 18, with no padding.
  EXPECT_EQ(sizeof(Status), 18u);

  const Status a(true, false, true, true, false, true);
  EXPECT_EQ(a, St("SALM"));
  EXPECT_TRUE(a.IsAnyKeyDown());
  EXPECT_FALSE(St("LRM").IsAnyKeyDown());  // buttons are not keys

  bool others[12] = {};
  // The last valid index, so code that stops one key short would miss it.
  others[11] = true;
  const Status withOther(false, false, false, false, false, false, others);
  EXPECT_TRUE(withOther.m_bOtherKeys[11]);
  EXPECT_TRUE(withOther.IsAnyKeyDown());
  EXPECT_NE(withOther, none);  // the further keys take part in equality

  // b holds Shift, Ctrl, R and further key 11, while a holds Shift, Alt, L and M. They share Shift
  // alone, and key 11 drops out of a & b because a lacks it.
  const Status b = St("SCR") | withOther;
  EXPECT_EQ(a & b, St("S"));
  EXPECT_TRUE((a | b).m_bOtherKeys[11]);
  EXPECT_FALSE((a & b).m_bOtherKeys[11]);
  EXPECT_EQ(a | St("CR"), St("SCALRM"));
}

TEST(ViewOperationRuleTest, DefaultsAndCopies) {
  Rule rule;
  EXPECT_EQ(rule.GetZoomUpDirection(), Rule::ZoomUpDirection1);
  EXPECT_EQ(rule.GetCurrentViewOp(), Rule::None);
  EXPECT_EQ(rule.GetCurrentSmartRotateType(), Rule::SmartRotateOnEdge);
  EXPECT_EQ(rule.GetStartPoint(), CPoint(-1, -1));
  EXPECT_EQ(rule.GetCurrentPoint(), CPoint(-1, -1));
  EXPECT_FALSE(rule.IsPreparingViewOperation());
  EXPECT_EQ(rule.GetPreparingViewOperationPoint(), CPoint(-1, -1));
  for (Rule::UlvMovingDirection d : {rule.GetRotate3DHorizon(), rule.GetRotate3DVertical(), rule.GetRotate3DWheel(),
                                     rule.GetPanHorizon(), rule.GetPanVertical(), rule.GetPanWheel(),
                                     rule.GetZoomWheel()}) {
    EXPECT_EQ(d, Rule::MovingDirectionNormal);
  }
  EXPECT_FALSE(rule.IsMouseButtonDownWithoutViewOp());
  EXPECT_EQ(rule.GetMouseButtonDownWithoutViewOpPoint(), CPoint(-1, -1));
  EXPECT_TRUE(rule.IsEnableViewOpDuringMouseDown());
  EXPECT_TRUE(rule.IsPickAppendMode());
  EXPECT_FALSE(rule.IsAreaPickMode());
  EXPECT_EQ(rule.GetRectForZoom(), CRect(-1, -1, -1, -1));
  EXPECT_FALSE(rule.IsSucceededRectzoom());
  EXPECT_EQ(rule.GetViewAnimationTime(), 500);
  EXPECT_FALSE(rule.IsKeyLock());
  EXPECT_TRUE(rule.IsEnableLButtonDrag());
  EXPECT_FALSE(rule.IsEnableChangeRotate2Dto3D());
  // The smart rotate type starts as SmartRotateOnEdge, yet a corner point gives FreeRotate here,
  // whereas the static RotateOnEdge constrains points this close to an edge.
  EXPECT_EQ(rule.GetRotateTypeByMousePosition(CPoint(0, 0), CRect(0, 0, 100, 100)), Rule::FreeRotate);

  // Each value set from here on differs from the rule's default, so a member that a copy skipped
  // would show up.
  rule.SetZoomUpDirection(Rule::ZoomUpDirection0);
  rule.SetCurrentViewOp(Rule::Pan);
  rule.SetCurrentSmartRotateType(Rule::SmartRotatePerpendicular);
  rule.SetStartPoint(CPoint(1, 2));
  rule.SetCurrentPoint(CPoint(3, 4));
  rule.SetPreparingViewOperation(true);
  rule.SetPreparingViewOperationPoint(CPoint(5, 6));
  // The second argument picks vertical or horizontal, and false as the third means reversed, so
  // this reverses GetRotate3DHorizon.
  rule.SetMouseDragDirection(Rule::Rotate3D, false, false);
  rule.SetPanWheel(false);
  rule.SetMouseButtonDownWithoutViewOp(true);
  rule.SetMouseButtonDownWithoutViewOpPoint(CPoint(7, 8));
  rule.SetEnableViewOpDuringMouseDown(false);
  rule.SetPickAppendMode(false);
  rule.SetAreaPickMode(true);
  rule.SetRectForZoom(CRect(1, 2, 3, 4));
  rule.SetSucceededRectzoom(true);
  rule.SetKeyLock(true);
  rule.SetEnableLButtonDrag(false);
  rule.SetLastKeyAndMouseStatus(St("CM"));

  auto expectCopied = [](Rule& copy) {
    EXPECT_EQ(copy.GetZoomUpDirection(), Rule::ZoomUpDirection0);
    EXPECT_EQ(copy.GetCurrentViewOp(), Rule::Pan);
    EXPECT_EQ(copy.GetCurrentSmartRotateType(), Rule::SmartRotatePerpendicular);
    EXPECT_EQ(copy.GetStartPoint(), CPoint(1, 2));
    EXPECT_EQ(copy.GetCurrentPoint(), CPoint(3, 4));
    EXPECT_TRUE(copy.IsPreparingViewOperation());
    EXPECT_EQ(copy.GetPreparingViewOperationPoint(), CPoint(5, 6));
    EXPECT_EQ(copy.GetRotate3DHorizon(), Rule::MovingDirectionReverse);
    EXPECT_EQ(copy.GetPanWheel(), Rule::MovingDirectionReverse);
    EXPECT_TRUE(copy.IsMouseButtonDownWithoutViewOp());
    EXPECT_EQ(copy.GetMouseButtonDownWithoutViewOpPoint(), CPoint(7, 8));
    EXPECT_FALSE(copy.IsEnableViewOpDuringMouseDown());
    EXPECT_FALSE(copy.IsPickAppendMode());
    EXPECT_TRUE(copy.IsAreaPickMode());
    EXPECT_EQ(copy.GetRectForZoom(), CRect(1, 2, 3, 4));
    EXPECT_TRUE(copy.IsSucceededRectzoom());
    EXPECT_TRUE(copy.IsKeyLock());
    EXPECT_FALSE(copy.IsEnableLButtonDrag());
    // The last status came along too: the same status is no change.
    EXPECT_EQ(copy.UpdateCurrentViewOp(St("CM")), Rule::Pan);
  };
  Rule constructed(rule);
  expectCopied(constructed);
  // Starts out with the defaults, so the values found below can only come from the assignment.
  Rule assigned;
  assigned = rule;
  expectCopied(assigned);
}

TEST(ViewOperationRuleTest, BaseHandlersAnswerNone) {
  Rule rule;
  for (Op op : {Rule::None, Rule::Rotate3D, Rule::Rotate2D, Rule::Rotate, Rule::Rectzoom, Rule::Zoom, Rule::Pan,
                Rule::Rotate2DderivedRotate3D, Rule::Waiting}) {
    SCOPED_TRACE(op);
    rule.SetCurrentViewOp(op);
    // Emptied in each pass so that L is a change. With an equal last status, operations other than
    // Waiting would come back without their handler being asked.
    rule.SetLastKeyAndMouseStatus(Status());
    EXPECT_EQ(rule.UpdateCurrentViewOp(St("L")), Rule::None);
  }
}

TEST(ViewOperationRuleTest, UpdateDispatchesToTheCurrentOperationsHandler) {
  // Relies on the enum values in this range being consecutive and each having a handler. The rule
  // is new in each pass, so the counts start at zero.
  for (int op = Rule::None; op <= Rule::Rotate2DderivedRotate3D; ++op) {
    SCOPED_TRACE(op);
    ScriptedRule rule;
    rule.SetCurrentViewOp(static_cast<Op>(op));
    rule.next = Rule::Zoom;
    EXPECT_EQ(rule.UpdateCurrentViewOp(St("M")), Rule::Zoom);
    // The handler of the operation that was current runs once, and the answer's own handler does
    // not run after it: for op Pan, calls[Pan] is 1 and calls[Zoom] stays 0.
    for (int h = 0; h <= Rule::Waiting; ++h) EXPECT_EQ(rule.calls[h], h == op ? 1 : 0) << "handler " << h;
  }
}

TEST(ViewOperationRuleTest, UnchangedStatusKeepsTheOperation) {
  ScriptedRule rule;
  rule.SetLastKeyAndMouseStatus(St("M"));
  rule.SetCurrentViewOp(Rule::Rotate2DderivedRotate3D);
  rule.next = Rule::Pan;
  // No handler runs, and the stored value is returned as it stands.
  EXPECT_EQ(rule.UpdateCurrentViewOp(St("M")), Rule::Rotate2DderivedRotate3D);
  EXPECT_EQ(rule.calls[Rule::Rotate2DderivedRotate3D], 0);

  // A changed status whose result is Rotate2DderivedRotate3D reports Rotate2D.
  rule.SetCurrentViewOp(Rule::Rotate3D);
  rule.next = Rule::Rotate2DderivedRotate3D;
  EXPECT_EQ(rule.UpdateCurrentViewOp(St("CM")), Rule::Rotate2D);
  // The stored operation keeps the distinction that the return value drops, so the next changed
  // status goes to the derived operation's handler.
  EXPECT_EQ(rule.GetCurrentViewOp(), Rule::Rotate2DderivedRotate3D);
}

TEST(ViewOperationRuleTest, WaitingIsRedecidedOnEveryUpdate) {
  ScriptedRule rule;
  rule.SetLastKeyAndMouseStatus(St("M"));
  rule.SetCurrentViewOp(Rule::Waiting);
  rule.next = Rule::Waiting;
  EXPECT_EQ(rule.UpdateCurrentViewOp(St("M")), Rule::Waiting);  // unchanged status: still asked
  EXPECT_EQ(rule.calls[Rule::Waiting], 1);

  // The waiting result then meets a changed status: its own handler decides next.
  rule.next = Rule::Pan;
  EXPECT_EQ(rule.UpdateCurrentViewOp(St("SM")), Rule::Pan);
  EXPECT_EQ(rule.calls[Rule::Waiting], 2);
  // The second update made two calls. Waiting's handler answered Pan, and because the status had
  // changed from M to SM, Pan's handler was then asked as well.
  EXPECT_EQ(rule.calls[Rule::Pan], 1);
}

TEST(ViewOperationRuleTest, ReportedOperationsStayUntilTheHostChangesThem) {
  // Neither operation has a handler, so an update returns it as it stands even when the status
  // changed. SetCurrentViewOp is what takes the rule out of it.
  for (Op op : {Rule::MButtonClick, Rule::RButtonUpWithModifier}) {
    ScriptedRule rule;
    rule.SetCurrentViewOp(op);
    rule.next = Rule::Zoom;
    EXPECT_EQ(rule.UpdateCurrentViewOp(St("M")), op);
    // M first, then L: whatever last status the rule holds, at least one of the two differs from
    // it.
    EXPECT_EQ(rule.UpdateCurrentViewOp(St("L")), op);
    for (int count : rule.calls) EXPECT_EQ(count, 0);
  }
}

TEST(ViewOperationRuleTest, FlagChangeTests) {
  ScriptedRule rule;
  // From Shift, L, R to Ctrl, Alt, R: Shift and L went up, Alt went down and R stayed held.
  rule.SetLastKeyAndMouseStatus(St("SLR"));
  const Status now = St("CAR");
  const Status other = St("C");
  EXPECT_TRUE(rule.IsOperationAltDown(now, other));
  EXPECT_FALSE(rule.IsOperationAltUp(now, other));
  EXPECT_TRUE(rule.IsOperationShiftUp(now, other));
  EXPECT_FALSE(rule.IsOperationShiftDown(now, other));
  EXPECT_TRUE(rule.IsOperationLButtonUp(now, other));
  EXPECT_FALSE(rule.IsOperationLButtonDown(now, other));
  // R is held in the last status but missing from the second argument. Comparing with the second
  // argument would report a press here.
  EXPECT_FALSE(rule.IsOperationRButtonDown(now, other));
  EXPECT_FALSE(rule.IsOperationRButtonUp(now, other));
  EXPECT_FALSE(rule.IsOperationMButtonDown(now, other));
  EXPECT_TRUE(rule.IsOperationMButtonDown(St("M"), other));
  EXPECT_FALSE(rule.IsOperationMButtonUp(now, other));
  // Ctrl down compares with the second argument, Ctrl up with the last status.
  EXPECT_FALSE(rule.IsOperationCtrlDown(now, other));
  EXPECT_TRUE(rule.IsOperationCtrlDown(now, Status()));
  // The second argument holds Ctrl but the last status does not, so this is no release.
  EXPECT_FALSE(rule.IsOperationCtrlUp(Status(), other));
  rule.SetLastKeyAndMouseStatus(St("C"));
  EXPECT_TRUE(rule.IsOperationCtrlUp(Status(), Status()));
}

TEST(ViewOperationRuleTest, PickModesReadTheHostKeyState) {
  Rule rule;
  EXPECT_TRUE(rule.IsPickAppendMode());
  EXPECT_TRUE(rule.IsPickAppendMode(Status()));
  // With the flag off the keys decide. The overload with a status looks at that status, and the
  // one without reads the host's key state.
  rule.SetPickAppendMode(false);
  EXPECT_FALSE(rule.IsPickAppendMode());
  EXPECT_FALSE(rule.IsPickAppendMode(Status()));
  EXPECT_TRUE(rule.IsPickAppendMode(St("S")));
  EXPECT_TRUE(rule.IsPickAppendMode(St("C")));
  // Alt and the mouse buttons do not switch append mode on; Shift and Ctrl do.
  EXPECT_FALSE(rule.IsPickAppendMode(St("ALRM")));
  EXPECT_FALSE(rule.IsAreaPickMode());

  // Append needs a modifier key and no current operation, while area needs just the modifier.
  // Shift during Pan therefore gives append false and area true.
  struct Case {
    const char* name;
    bool shift, ctrl;
    Op current;
    bool append, area;
  };
  const Case cases[] = {
      {"no key", false, false, Rule::None, false, false},
      {"shift idle", true, false, Rule::None, true, true},
      {"ctrl idle", false, true, Rule::None, true, true},
      {"shift during pan", true, false, Rule::Pan, false, true},
      {"ctrl while waiting", false, true, Rule::Waiting, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyStateGuard keys(c.shift, c.ctrl);
    rule.SetCurrentViewOp(c.current);
    EXPECT_EQ(rule.IsPickAppendMode(), c.append);
    EXPECT_EQ(rule.IsAreaPickMode(), c.area);
  }
  // The last guard has released its key, so the flag alone answers here.
  rule.SetAreaPickMode(true);
  EXPECT_TRUE(rule.IsAreaPickMode());
}

TEST(ViewOperationRuleTest, DirectionSetters) {
  Rule rule;
  // For these setters true means the normal direction and false the reversed one.
  rule.SetZoomWheel(true);
  EXPECT_EQ(rule.GetZoomWheel(), Rule::MovingDirectionNormal);
  rule.SetZoomWheel(false);
  rule.SetRotate3DWheel(false);
  EXPECT_EQ(rule.GetZoomWheel(), Rule::MovingDirectionReverse);
  EXPECT_EQ(rule.GetRotate3DWheel(), Rule::MovingDirectionReverse);
  EXPECT_EQ(rule.GetPanWheel(), Rule::MovingDirectionNormal);

  struct Case {
    Op op;
    bool vertical;
  };
  const Case cases[] = {
      {Rule::Rotate3D, false}, {Rule::Rotate3D, true}, {Rule::Pan, false},
      {Rule::Pan, true},       {Rule::Zoom, true},     {Rule::Rotate2D, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.op << " vertical " << c.vertical);
    // A new rule for each case, so a field reversed by one case cannot pass for the result of the
    // next.
    Rule r;
    r.SetMouseDragDirection(c.op, c.vertical, false);
    // The position in this array is the index that expected refers to, so the two must be changed
    // together.
    const Rule::UlvMovingDirection got[4] = {r.GetRotate3DHorizon(), r.GetRotate3DVertical(), r.GetPanHorizon(),
                                              r.GetPanVertical()};
    // Zoom and Rotate2D leave it at -1, and the loop then requires the four fields to be normal.
    int expected = -1;  // index of the field that must change, -1: none
    if (c.op == Rule::Rotate3D) expected = c.vertical ? 1 : 0;
    if (c.op == Rule::Pan) expected = c.vertical ? 3 : 2;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(got[i], i == expected ? Rule::MovingDirectionReverse : Rule::MovingDirectionNormal) << "field " << i;
    }
    r.SetMouseDragDirection(c.op, c.vertical, true);
    EXPECT_EQ(r.GetRotate3DHorizon(), Rule::MovingDirectionNormal);
    EXPECT_EQ(r.GetPanVertical(), Rule::MovingDirectionNormal);
  }
}

struct ZoneCase {
  const char* name;
  CPoint point;
  CRect rect;
  Rule::ERotateType expect;
};

TEST(ViewOperationRuleTest, RotateOnEdgeZones) {
  const CRect view(0, 0, 1000, 800);
  // A point is constrained within 10 % of the view's size from an edge, here 100 pixels across and
  // 80 down. The edge nearest in pixels decides: left or right gives ConstrainedRotate0, top
  // ConstrainedRotate2, bottom ConstrainedRotate1. At (99, 79) the top is nearer, 79 against 99;
  // at (30, 30) both are 30 and the top wins. The extreme rectangle is 2^32 - 1 wide, more than a
  // 32-bit int holds, and must still answer like a large view.
  const ZoneCase cases[] = {
      {"centre", {500, 400}, view, Rule::FreeRotate},
      {"near top", {500, 50}, view, Rule::ConstrainedRotate2},
      {"near bottom", {500, 780}, view, Rule::ConstrainedRotate1},
      {"near left", {20, 400}, view, Rule::ConstrainedRotate0},
      {"near right", {990, 400}, view, Rule::ConstrainedRotate0},
      {"10 % of the width is not away", {99, 79}, view, Rule::ConstrainedRotate2},
      {"just past both margins", {101, 81}, view, Rule::FreeRotate},
      {"tie goes to the top or bottom edge", {30, 30}, view, Rule::ConstrainedRotate2},
      {"tie in the bottom half", {970, 770}, view, Rule::ConstrainedRotate1},
      {"outside left counts as on the edge", {-50, 400}, view, Rule::ConstrainedRotate0},
      {"outside below", {500, 900}, view, Rule::ConstrainedRotate1},
      // The point is an offset from the top-left corner, whatever the rectangle's origin.
      {"offset rectangle", {500, 400}, CRect(300, 300, 1300, 1100), Rule::FreeRotate},
      {"empty rectangle", {0, 0}, CRect(0, 0, 0, 0), Rule::ConstrainedRotate1},
      {"extreme rectangle", {0, 0}, CRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), Rule::ConstrainedRotate2},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Rule::RotateOnEdge(c.point, c.rect), c.expect);
  }
}

TEST(ViewOperationRuleTest, RotatePerpendicularGrid) {
  const CRect view(0, 0, 400, 400);
  // The view is cut into 4 x 4 cells, here 100 pixels each. Corner cells give ConstrainedRotate2,
  // the rest of the top and bottom rows ConstrainedRotate0, the rest of the outer columns
  // ConstrainedRotate1, and the inner four FreeRotate. Points outside count for the nearest cell:
  // (150, -500) is column 1, row 0. A cell is at least one pixel: for a width of 2, 2 / 4 gives 0
  // and is raised to 1, so (1, 2) is column 1, row 2.
  const ZoneCase cases[] = {
      {"top-left corner", {10, 10}, view, Rule::ConstrainedRotate2},
      {"top middle", {150, 10}, view, Rule::ConstrainedRotate0},
      {"left middle", {10, 150}, view, Rule::ConstrainedRotate1},
      {"centre", {150, 150}, view, Rule::FreeRotate},
      {"bottom-right corner", {399, 399}, view, Rule::ConstrainedRotate2},
      {"right middle", {350, 250}, view, Rule::ConstrainedRotate1},
      {"bottom middle", {250, 350}, view, Rule::ConstrainedRotate0},
      {"cell boundary", {100, 100}, view, Rule::FreeRotate},
      {"outside above", {150, -500}, view, Rule::ConstrainedRotate0},
      {"outside right", {5000, 150}, view, Rule::ConstrainedRotate1},
      {"outside below right", {5000, 5000}, view, Rule::ConstrainedRotate2},
      {"degenerate view: cells of one pixel", {1, 2}, CRect(0, 0, 2, -3), Rule::FreeRotate},
      {"extreme rectangle", {0, 0}, CRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), Rule::ConstrainedRotate2},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Rule::RotatePerpendicular(c.point, c.rect), c.expect);
  }
}

}  // namespace
}  // namespace ulv

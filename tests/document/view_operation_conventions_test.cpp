/*
 * Checks how the view operation rules turn mouse button and modifier states into operations such
 * as pan, zoom and rotate. First-status tables give a new rule one status at a time, while
 * scenarios send a sequence of statuses and mouse points through one rule, so each step depends on
 * the operation and last status left by the step before it. Other tests set the operation and last
 * status directly to reach a transition without the steps leading up to it. Rotation-kind tests
 * give a point and a view rectangle and check which constrained or free rotation results. Some
 * tests also change the platform key state, which lives outside the rule objects and has to be
 * restored when they finish.
 */
#include "document/view_operation_conventions.h"

#include <gtest/gtest.h>

#include "platform/keystate.h"
#include "tests/document/view_operation_scenario.h"

namespace ulv {
namespace {

using test::Op;
using test::RunScenario;
using test::St;
using test::Status;
using Rule = UlvViewOperationRule;

// Serves as both start and current point in steps where the mouse has not moved, so their result
// depends on the status alone.
constexpr CPoint kAt{100, 100};
// Value the start and current points hold after an operation has ended and been reset.
constexpr CPoint kOff{-1, -1};

// A first status from None on a new rule, case by case.
struct FirstCase {
  // Shown through SCOPED_TRACE, so a failure inside the shared loop can be matched to its row.
  const char* name;
  // Letters for what is held: L, R and M are the mouse buttons, S, C and A are Shift, Ctrl and
  // Alt. An empty string means nothing is held.
  const char* flags;
  Op expect;
};

// Takes the rule type as a template argument because each row needs its own rule object, built
// inside the loop.
template <typename R>
void ExpectFirstOperations(std::initializer_list<FirstCase> cases) {
  for (const FirstCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rule for each row keeps the current operation at None. With a shared rule, the
    // operation found for one row would be the starting point of the next and change its result.
    R rule;
    EXPECT_EQ(rule.UpdateCurrentViewOp(St(c.flags)), c.expect);
  }
}

// ---------------------------------------------------------------------------

TEST(ViewOperationRuleOfOcxTest, DefaultTable) {
  // Rows with two buttons fix the precedence: M decides even with L held, and L with R is a
  // combination of its own, giving Zoom rather than the Rotate3D or Pan of the single buttons.
  ExpectFirstOperations<UlvViewOperationRuleOfOcx>({
      {"middle", "M", Rule::Zoom},
      {"middle wins over left", "LM", Rule::Zoom},
      {"left", "L", Rule::Rotate3D},
      {"left and right", "LR", Rule::Zoom},
      {"right", "R", Rule::Pan},
      {"keys only", "SCA", Rule::None},
  });
  UlvViewOperationRuleOfOcx rule;
  EXPECT_EQ(rule.GetZoomWheel(), Rule::MovingDirectionReverse);
  EXPECT_EQ(rule.GetZoomUpDirection(), Rule::ZoomUpDirection0);
  EXPECT_EQ(rule.GetMouseWheelOp(), Rule::Zoom);
  // Disabling the left drag affects L alone. The first status gives None, so the LR status after
  // it is still decided from None and reaches Zoom.
  rule.SetEnableLButtonDrag(false);
  EXPECT_EQ(rule.UpdateCurrentViewOp(St("L")), Rule::None);
  EXPECT_EQ(rule.UpdateCurrentViewOp(St("LR")), Rule::Zoom);
}

// Drag flags can be combined with |, so one call assigns an operation to several inputs. L and R
// set together do not touch the separate entry for L with R, which keeps its default Zoom. Copy
// construction and assignment must both carry the configured table.
TEST(ViewOperationRuleOfOcxTest, ConfiguredTableAndCopies) {
  UlvViewOperationRuleOfOcx rule;
  rule.SetMouseOperation(Rule::Rectzoom, Rule::LButtonDrag | Rule::RButtonDrag);
  rule.SetMouseOperation(Rule::Pan, Rule::MButtonDrag | Rule::MouseWheel);
  EXPECT_EQ(rule.GetLButtonDragOp(), Rule::Rectzoom);
  EXPECT_EQ(rule.GetRButtonDragOp(), Rule::Rectzoom);
  EXPECT_EQ(rule.GetLRButtonDragOp(), Rule::Zoom);
  EXPECT_EQ(rule.GetMButtonDragOp(), Rule::Pan);
  EXPECT_EQ(rule.GetMouseWheelOp(), Rule::Pan);

  UlvViewOperationRuleOfOcx copy(rule);
  UlvViewOperationRuleOfOcx assigned;
  assigned = rule;
  // The original goes through the same checks as its copies, to show that they behave alike.
  for (UlvViewOperationRuleOfOcx* r : {&rule, &copy, &assigned}) {
    // Back to None before each status so that the button table decides. With Rectzoom still
    // current, the R status would be judged as a change during that operation instead.
    r->SetCurrentViewOp(Rule::None);
    r->SetLastKeyAndMouseStatus(Status());
    EXPECT_EQ(r->UpdateCurrentViewOp(St("L")), Rule::Rectzoom);
    r->SetCurrentViewOp(Rule::None);
    EXPECT_EQ(r->UpdateCurrentViewOp(St("R")), Rule::Rectzoom);
    r->SetCurrentViewOp(Rule::None);
    EXPECT_EQ(r->UpdateCurrentViewOp(St("M")), Rule::Pan);
  }
}

// Transitions between drag operations while buttons join and leave. From Pan, adding L gives Zoom,
// and releasing R then gives Rotate3D at once, without passing through None.
TEST(ViewOperationRuleOfOcxTest, DragScenario) {
  UlvViewOperationRuleOfOcx rule;
  RunScenario(rule, {
                        {"right down", "R", kAt, kAt, Rule::Pan},
                        {"add left", "LR", kAt, kAt, Rule::Zoom},
                        {"release right", "L", kAt, kAt, Rule::Rotate3D},
                        // Rotate3D has no handler of its own: any change ends it.
                        {"add shift", "SL", kAt, kAt, Rule::None},
                        {"decided from none again", "L", kAt, kAt, Rule::Rotate3D},
                        {"release", "", kAt, kAt, Rule::None},
                    });
  // Contrast to Rotate3D above: with Rotate assigned to the left drag, a changed status is decided
  // from the running operation, so adding R leads straight to Zoom instead of ending in None.
  UlvViewOperationRuleOfOcx rotating;
  rotating.SetMouseOperation(Rule::Rotate, Rule::LButtonDrag);
  RunScenario(rotating, {
                            {"left rotates", "L", kAt, kAt, Rule::Rotate},
                            {"right joins: decided from rotate", "LR", kAt, kAt, Rule::Zoom},
                        });
}

// ---------------------------------------------------------------------------

class KeyDown {
 public:
  // Holds a key down in the platform key state for the lifetime of the object. That state is
  // shared by the whole process, so the destructor must release the key or later tests would run
  // with it pressed. Release is unconditional: two overlapping objects for the same key would let
  // it go when the first one is destroyed.
  explicit KeyDown(plat::Key key) : key_(key) { plat::SetKeyDown(key_, true); }
  ~KeyDown() { plat::SetKeyDown(key_, false); }

 private:
  plat::Key key_;
};

// Modifiers in the status matter for the left button: Shift or Ctrl with L gives None, while Alt
// with L still rotates. R with Shift pans here because the platform key state has no key down; the
// status flag alone does not stop it.
TEST(ViewOperationRuleOfKestrinTest, FirstOperations) {
  ExpectFirstOperations<UlvViewOperationRuleOfKestrin>({
      {"middle", "M", Rule::Zoom},
      {"left and right", "LR", Rule::Zoom},
      {"left", "L", Rule::Rotate},
      {"left with shift in the status", "SL", Rule::None},
      {"left with ctrl in the status", "CL", Rule::None},
      {"left with alt", "AL", Rule::Rotate},
      {"right", "R", Rule::Pan},
      {"right with shift", "SR", Rule::Pan},
      {"nothing", "", Rule::None},
  });
  UlvViewOperationRuleOfKestrin rule;
  rule.SetEnableLButtonDrag(false);
  EXPECT_EQ(rule.UpdateCurrentViewOp(St("L")), Rule::None);
}

TEST(ViewOperationRuleOfKestrinTest, AreaPickModeStopsEveryOperation) {
  {
    // The status below contains L alone, so Ctrl reaches the rule through the platform key state,
    // not through the flags. The enclosing block releases the key before the rest of the test
    // runs.
    KeyDown ctrl(plat::Key::Control);
    UlvViewOperationRuleOfKestrin rule;
    EXPECT_EQ(rule.UpdateCurrentViewOp(St("L")), Rule::None);
  }
  UlvViewOperationRuleOfKestrin rule;
  // The explicit mode blocks operations just as the held key does, even for M, which would
  // otherwise zoom.
  rule.SetAreaPickMode(true);
  RunScenario(rule, {{"middle", "M", kAt, kAt, Rule::None}});
  // The same rule object works again once the mode is off, which shows that the blocked status
  // left nothing behind. The scenario ends in Pan, and the next step relies on that.
  rule.SetAreaPickMode(false);
  RunScenario(rule, {
                        {"middle again", "LM", kAt, kAt, Rule::Zoom},
                        {"release middle", "L", kAt, kAt, Rule::Rotate},
                        {"right with it", "LR", kAt, kAt, Rule::Zoom},
                        {"release left", "R", kAt, kAt, Rule::Pan},
                    });
  // Pressing the key in the middle of an operation ends it: the running Pan becomes None. Compare
  // the first-operation row where SR pans without the key being down in the platform state.
  KeyDown shift(plat::Key::Shift);
  RunScenario(rule, {{"shift down during pan", "SR", kAt, kAt, Rule::None}});
}

// Releasing R while Ctrl is held is reported as a result of its own. It is a stored operation, so
// it is still returned after Ctrl goes up, until the caller sets another one with
// SetCurrentViewOp.
TEST(ViewOperationRuleOfKestrinTest, RightReleaseWithModifier) {
  KeyDown ctrl(plat::Key::Control);
  UlvViewOperationRuleOfKestrin rule;
  RunScenario(rule, {
                        {"right down with ctrl: area pick", "CR", kAt, kAt, Rule::None},
                        {"right up with ctrl", "C", kAt, kAt, Rule::RButtonUpWithModifier},
                        {"stays until the host changes it", "", kAt, kAt, Rule::RButtonUpWithModifier},
                    });
}

// The rotation kind depends on the point, the smart rotate type, the current operation and the key
// state. The first check runs with the operation still None and already gives a constrained kind
// near the top edge.
TEST(ViewOperationRuleOfKestrinTest, RotationKind) {
  const CRect view(0, 0, 1000, 800);
  UlvViewOperationRuleOfKestrin rule;
  EXPECT_EQ(rule.GetRotateTypeByMousePosition({500, 50}, view), Rule::ConstrainedRotate2);
  rule.SetCurrentViewOp(Rule::Rotate);
  EXPECT_EQ(rule.GetRotateTypeByMousePosition({20, 400}, view), Rule::ConstrainedRotate0);
  // The perpendicular type maps the left side differently: {10, 300} gives ConstrainedRotate1,
  // while {20, 400} gave ConstrainedRotate0 before the type was changed.
  rule.SetCurrentSmartRotateType(Rule::SmartRotatePerpendicular);
  EXPECT_EQ(rule.GetRotateTypeByMousePosition({300, 100}, view), Rule::ConstrainedRotate0);
  EXPECT_EQ(rule.GetRotateTypeByMousePosition({10, 300}, view), Rule::ConstrainedRotate1);
  // A value that is neither of the two types named in this test must fall back to free rotation,
  // even at a point near the left edge that was constrained just before.
  rule.SetCurrentSmartRotateType(static_cast<Rule::SmartRotateType>(7));
  EXPECT_EQ(rule.GetRotateTypeByMousePosition({10, 300}, view), Rule::FreeRotate);

  // Replaces the value 7, so that the FreeRotate results below come from the current operation and
  // the held key and not from the fallback for an unknown type.
  rule.SetCurrentSmartRotateType(Rule::SmartRotateOnEdge);
  for (Op op : {Rule::Pan, Rule::Zoom, Rule::Waiting}) {
    rule.SetCurrentViewOp(op);
    EXPECT_EQ(rule.GetRotateTypeByMousePosition({20, 400}, view), Rule::FreeRotate) << op;
  }
  rule.SetCurrentViewOp(Rule::None);
  // None allowed a constrained kind at the start of the test. With Shift down in the platform
  // state, the same operation gives free rotation.
  KeyDown shift(plat::Key::Shift);
  EXPECT_EQ(rule.GetRotateTypeByMousePosition({20, 400}, view), Rule::FreeRotate);
}

// ---------------------------------------------------------------------------

TEST(ViewOperationRuleOfNXTest, FirstOperations) {
  // M has to take part in a drag, so L or R alone gives None. A second button outranks Shift: SLM
  // zooms like LM, although SM pans. Combinations with no entry, such as AM or LRM, leave the
  // starting None in place.
  ExpectFirstOperations<UlvViewOperationRuleOfNX>({
      {"middle", "M", Rule::Rotate},
      {"middle with ctrl", "CM", Rule::Zoom},
      {"middle with shift", "SM", Rule::Pan},
      {"middle with alt keeps none", "AM", Rule::None},
      {"middle with ctrl and shift", "SCM", Rule::None},
      {"middle and right", "RM", Rule::Pan},
      {"middle and left", "LM", Rule::Zoom},
      {"middle and left with shift", "SLM", Rule::Zoom},
      {"all three buttons", "LRM", Rule::None},
      {"left", "L", Rule::None},
      {"right", "R", Rule::None},
  });
  EXPECT_EQ(UlvViewOperationRuleOfNX().GetZoomUpDirection(), Rule::ZoomUpDirection1);
}

// A combination without a meaning does not end the operation but leaves the current one running.
// AM therefore gives None on a new rule and Rotate here, after M. The same holds for LRM during
// Zoom and CAM during Pan; it takes the release of M to return to None.
TEST(ViewOperationRuleOfNXTest, CombinationsWithoutMeaningKeepTheOperation) {
  UlvViewOperationRuleOfNX rule;
  RunScenario(rule, {
                        {"middle", "M", kAt, kAt, Rule::Rotate},
                        {"alt with it keeps rotate", "AM", kAt, kAt, Rule::Rotate},
                        {"alt released", "M", kAt, kAt, Rule::Rotate},
                        {"left joins", "LM", kAt, kAt, Rule::Zoom},
                        {"right joins: all three keep zoom", "LRM", kAt, kAt, Rule::Zoom},
                        {"left leaves", "RM", kAt, kAt, Rule::Pan},
                        {"right leaves, ctrl and alt", "CAM", kAt, kAt, Rule::Pan},
                        {"middle released", "CA", kAt, kAt, Rule::None},
                        {"right with shift", "SR", kAt, kAt, Rule::None},
                        {"right released with shift", "S", kAt, kAt, Rule::RButtonUpWithModifier},
                    });
}

// Pins the border band of a 1000 by 800 view from both sides of its limit. The band is 45 pixels
// wide and includes its limit: x = 45 and x = 955 are constrained, 954 is free, and at the bottom
// 755 is constrained while 754 is free.
TEST(ViewOperationRuleOfNXTest, RotationKindMargin) {
  const CRect view(0, 0, 1000, 800);
  UlvViewOperationRuleOfNX rule;
  struct Case {
    CPoint point;
    Rule::ERotateType expect;
  };
  // The last row lies in both the left and the top band. It yields ConstrainedRotate2, so the top
  // edge is decided before the left one.
  const Case cases[] = {
      {{46, 46}, Rule::FreeRotate},          {{45, 400}, Rule::ConstrainedRotate0},
      {{954, 400}, Rule::FreeRotate},        {{955, 400}, Rule::ConstrainedRotate0},
      {{500, 45}, Rule::ConstrainedRotate2}, {{500, 755}, Rule::ConstrainedRotate1},
      {{500, 754}, Rule::FreeRotate},        {{40, 40}, Rule::ConstrainedRotate2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rule.GetRotateTypeByMousePosition(c.point, view), c.expect) << c.point.x << "," << c.point.y;
  }
}

// ---------------------------------------------------------------------------

TEST(ViewOperationRuleOfProETest, FirstOperations) {
  ExpectFirstOperations<UlvViewOperationRuleOfProE>({
      {"middle", "M", Rule::Rotate3D},
      {"ctrl and middle waits", "CM", Rule::Waiting},
      {"shift and middle", "SM", Rule::Pan},
      {"ctrl, shift and middle", "SCM", Rule::None},
      {"alt and middle", "AM", Rule::None},
      {"left", "L", Rule::None},
  });
  EXPECT_EQ(UlvViewOperationRuleOfProE().GetZoomUpDirection(), Rule::ZoomUpDirection1);
  // This rule has no border zones: even the corner of the view gives free rotation.
  EXPECT_EQ(UlvViewOperationRuleOfProE().GetRotateTypeByMousePosition({0, 0}, CRect(0, 0, 100, 100)),
            Rule::FreeRotate);
}

// Ctrl with M does not choose an operation yet; the first clear mouse movement does. A move counts
// above 10 pixels on an axis: 15 down or up gives Zoom, 15 sideways gives Rotate2D, and exactly 10
// on both axes goes on waiting. The vertical test comes first, so {115, 115} zooms.
TEST(ViewOperationRuleOfProETest, WaitingDecidesByTheMove) {
  struct Case {
    const char* name;
    // Sent twice: first at the start point, where the rule must keep waiting, then unchanged with
    // the moved point. The second status is therefore a pure move, not a key change.
    const char* flags;  // held while the mouse moves, after Ctrl+M
    CPoint current;
    Op expect;
  };
  const Case cases[] = {
      {"vertical move zooms", "CM", {100, 115}, Rule::Zoom},
      {"upward move too", "CM", {100, 85}, Rule::Zoom},
      {"horizontal move rotates 2-D", "CM", {115, 100}, Rule::Rotate2D},
      {"vertical wins over horizontal", "CM", {115, 115}, Rule::Zoom},
      {"exactly 10 pixels waits", "CM", {110, 110}, Rule::Waiting},
      {"ctrl released: rotate 3-D", "M", {100, 115}, Rule::Rotate3D},
      // The wait ends on an unchanged status, which reports the stored value.
      {"shift added: derived rotation", "SCM", {115, 100}, Rule::Rotate2DderivedRotate3D},
      {"alt added keeps waiting", "CAM", {100, 115}, Rule::Waiting},
      {"a reset point is no move", "CM", {-1, -1}, Rule::Waiting},
  };
  // In the row with current point {-1, -1}, the distance from {100, 100} would be 101 pixels, far
  // above the limit. The rule must recognise the reset value and keep waiting instead of zooming.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UlvViewOperationRuleOfProE rule;
    RunScenario(rule, {
                          {"ctrl and middle", "CM", kAt, kAt, Rule::Waiting},
                          {"modifiers change", c.flags, kAt, kAt, Rule::Waiting},
                          {"move", c.flags, kAt, c.current, c.expect},
                      });
  }
  // With Shift held, an 11 pixel vertical move gives the derived rotation rather than Zoom, so
  // Shift takes precedence over the direction of the move.
  UlvViewOperationRuleOfProE rule;
  RunScenario(rule, {
                        {"ctrl and middle", "CM", kAt, kAt, Rule::Waiting},
                        {"ctrl and shift", "SCM", kAt, kAt, Rule::Waiting},
                        {"move", "SCM", kAt, {100, 111}, Rule::Rotate2DderivedRotate3D},
                        // The next changed status goes through the derived rotation's handler.
                        {"shift released", "CM", kAt, {100, 111}, Rule::Rotate2D},
                    });
  // The returned and the stored operation differ on purpose: callers see Rotate2D after a changed
  // status, while the rule remembers that this rotation can turn back into Rotate3D.
  EXPECT_EQ(rule.GetCurrentViewOp(), Rule::Rotate2DderivedRotate3D);
}

// Releasing M either ends the operation or locks it, depending on the modifiers still held. A lock
// keeps both the operation and the points; an end returns None, resets the points to {-1, -1} and
// leaves the lock off.
TEST(ViewOperationRuleOfProETest, MiddleReleaseEndsOrLocks) {
  UlvViewOperationRuleOfProE rule;
  RunScenario(rule, {
                        {"ctrl and middle", "CM", kAt, kAt, Rule::Waiting},
                        {"middle released without alt", "C", kAt, {105, 100}, Rule::None},
                    });
  EXPECT_EQ(rule.GetStartPoint(), kOff);
  EXPECT_EQ(rule.GetCurrentPoint(), kOff);
  EXPECT_FALSE(rule.IsKeyLock());

  // Runs on the rule that has just been reset, so it also shows that an ended wait leaves it ready
  // for a new one. Alt held at the release makes the difference to the scenario above.
  RunScenario(rule, {
                        {"ctrl and middle again", "CM", kAt, kAt, Rule::Waiting},
                        {"alt", "CAM", kAt, kAt, Rule::Waiting},
                        {"middle released with alt", "CA", kAt, kAt, Rule::Waiting},
                    });
  EXPECT_TRUE(rule.IsKeyLock());
  EXPECT_EQ(rule.GetStartPoint(), kAt);

  // A locked Pan survives even an empty status, so letting go of Alt and Shift does not stop it.
  // The host has to set another operation.
  UlvViewOperationRuleOfProE pan;
  RunScenario(pan, {
                       {"shift and middle", "SM", kAt, kAt, Rule::Pan},
                       {"alt", "SAM", kAt, kAt, Rule::Pan},
                       {"middle released with alt", "SA", kAt, kAt, Rule::Pan},
                       {"locked pan outlasts the keys", "", kAt, kAt, Rule::Pan},
                   });
  EXPECT_TRUE(pan.IsKeyLock());
  // Setting None from outside does not clear the lock by itself. The status S after SR is answered
  // as a right release first, and the lock goes only when a later status reaches the None handler.
  pan.SetCurrentViewOp(Rule::None);
  pan.SetLastKeyAndMouseStatus(St("SR"));
  EXPECT_EQ(pan.UpdateCurrentViewOp(St("S")), Rule::RButtonUpWithModifier);
  EXPECT_TRUE(pan.IsKeyLock());  // reported before the lock is cleared
  pan.SetCurrentViewOp(Rule::None);
  RunScenario(pan, {{"the None handler clears the lock", "L", kAt, kAt, Rule::None}});
  EXPECT_FALSE(pan.IsKeyLock());

  struct Case {
    const char* name;
    // Both points used here are 20 pixels from the start, above the 10 pixel limit, so the wait is
    // left in the second step.
    CPoint moved;         // after Ctrl+M: vertical enters Zoom, horizontal Rotate2D
    Op entered;
    const char* release;  // flags left after releasing M
    Op expect;
    // Also decides the expected start point: kept when locked, reset otherwise.
    bool lock;
  };
  const CPoint vertical{100, 120};
  const CPoint horizontal{120, 100};
  const Case cases[] = {
      {"ctrl only ends", vertical, Rule::Zoom, "C", Rule::None, false},
      {"ctrl and alt locks", vertical, Rule::Zoom, "CA", Rule::Zoom, true},
      {"ctrl, shift and alt ends", vertical, Rule::Zoom, "SCA", Rule::None, false},
      {"rotate 2-D: ctrl and alt locks", horizontal, Rule::Rotate2D, "CA", Rule::Rotate2D, true},
      {"rotate 2-D: ctrl, shift and alt ends", horizontal, Rule::Rotate2D, "SCA", Rule::None, false},
  };
  // Shift, Ctrl and Alt are held with M before every release, so the outcome depends on what
  // remains afterwards. CA locks, while C alone or SCA ends the operation: Alt is needed, and
  // Shift cancels its effect.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UlvViewOperationRuleOfProE released;
    RunScenario(released, {
                          {"ctrl and middle", "CM", kAt, kAt, Rule::Waiting},
                          {"move", "CM", kAt, c.moved, c.entered},
                          {"alt joins", "SCAM", kAt, c.moved, c.entered},
                          {"release", c.release, kAt, c.moved, c.expect},
                      });
    EXPECT_EQ(released.IsKeyLock(), c.lock);
    EXPECT_EQ(released.GetStartPoint(), c.lock ? kAt : kOff);
  }
}

// Ctrl toggles a running Rotate3D into a 2-D rotation and back without any mouse movement, unlike
// Ctrl pressed together with M, which waits for one.
TEST(ViewOperationRuleOfProETest, CtrlSwitchesBetweenRotations) {
  UlvViewOperationRuleOfProE rule;
  RunScenario(rule, {
                        {"middle", "M", kAt, kAt, Rule::Rotate3D},
                        {"ctrl", "CM", kAt, kAt, Rule::Rotate2D},
                    });
  // The stored value is the derived rotation, not plain Rotate2D. This is what lets the Ctrl
  // release in the next scenario return to Rotate3D.
  EXPECT_EQ(rule.GetCurrentViewOp(), Rule::Rotate2DderivedRotate3D);
  RunScenario(rule, {
                        {"ctrl released", "M", kAt, kAt, Rule::Rotate3D},
                        {"ctrl again", "CM", kAt, kAt, Rule::Rotate2D},
                        {"alt", "CAM", kAt, kAt, Rule::Rotate2D},
                        {"middle released with ctrl and alt", "CA", kAt, kAt, Rule::Rotate2D},
                    });
  EXPECT_TRUE(rule.IsKeyLock());

  // Same path as above except for Shift at the release: SCA ends the derived rotation where CA
  // locked it.
  UlvViewOperationRuleOfProE shiftHeld;
  RunScenario(shiftHeld, {
                             {"middle", "M", kAt, kAt, Rule::Rotate3D},
                             {"ctrl", "CM", kAt, kAt, Rule::Rotate2D},
                             {"shift and alt", "SCAM", kAt, kAt, Rule::Rotate2D},
                             {"middle released with shift", "SCA", kAt, kAt, Rule::None},
                         });
  // A plain Rotate3D needs Alt alone to be locked, with no Ctrl held.
  UlvViewOperationRuleOfProE rotate;
  RunScenario(rotate, {
                          {"middle", "M", kAt, kAt, Rule::Rotate3D},
                          {"alt", "AM", kAt, kAt, Rule::Rotate3D},
                          {"middle released with alt", "A", kAt, kAt, Rule::Rotate3D},
                      });
  EXPECT_TRUE(rotate.IsKeyLock());
  UlvViewOperationRuleOfProE plain;
  RunScenario(plain, {
                         {"middle", "M", kAt, kAt, Rule::Rotate3D},
                         {"middle released", "", kAt, kAt, Rule::None},
                         {"right with ctrl", "CR", kAt, kAt, Rule::None},
                         {"right released with ctrl", "C", kAt, kAt, Rule::RButtonUpWithModifier},
                     });
}

// ---------------------------------------------------------------------------

constexpr CPoint kMoved{130, 100};

// M alone waits, to tell a click from a drag, while a modifier with M starts at once. R with Alt
// is treated as M, so CAR gives the same Zoom as CM.
TEST(ViewOperationRuleOfCatiaV5Test, FirstOperations) {
  ExpectFirstOperations<UlvViewOperationRuleOfCatiaV5>({
      {"middle waits", "M", Rule::Waiting},
      {"ctrl and middle", "CM", Rule::Zoom},
      {"shift and middle", "SM", Rule::Pan},
      {"alt and middle", "AM", Rule::Pan},
      {"middle and right", "RM", Rule::Pan},
      {"middle and left", "LM", Rule::None},
      {"right alone", "R", Rule::None},
      {"right with alt acts as middle", "AR", Rule::Pan},
      {"right with alt and ctrl", "CAR", Rule::Zoom},
  });
  UlvViewOperationRuleOfCatiaV5 rule;
  EXPECT_TRUE(rule.IsEnableChangeRotate2Dto3D());
  EXPECT_EQ(rule.GetZoomUpDirection(), Rule::ZoomUpDirection0);
}

// While M stays down, pressing a second button or key leads to Rotate and releasing it leads to
// Zoom. L, R, Ctrl and Shift can each take part in such changes, and releasing M ends the
// operation.
TEST(ViewOperationRuleOfCatiaV5Test, MiddleDragScenarios) {
  UlvViewOperationRuleOfCatiaV5 rule;
  RunScenario(rule, {
                        {"middle", "M", kAt, kAt, Rule::Waiting},
                        {"mouse moves", "M", kAt, kMoved, Rule::Pan},
                        {"left while panning", "LM", kAt, kMoved, Rule::Rotate},
                        {"left released while rotating", "M", kAt, kMoved, Rule::Zoom},
                        {"left again", "LM", kAt, kMoved, Rule::Rotate},
                        {"alt while rotating", "ALM", kAt, kMoved, Rule::Rotate},
                        {"left released with alt", "AM", kAt, kMoved, Rule::Zoom},
                        {"middle released", "A", kAt, kMoved, Rule::None},
                    });

  // A release at the start point counts as a click. The result is stored, so it is still reported
  // when L goes down afterwards.
  UlvViewOperationRuleOfCatiaV5 click;
  RunScenario(click, {
                         {"middle", "M", kAt, kAt, Rule::Waiting},
                         {"released without moving", "", kAt, kAt, Rule::MButtonClick},
                         {"click stays reported", "L", kAt, kAt, Rule::MButtonClick},
                     });

  // Here the first status that carries the moved point is already the release. The wait has to
  // compare the points at that moment, or this drag would be reported as a click.
  UlvViewOperationRuleOfCatiaV5 moved;
  RunScenario(moved, {
                         {"middle", "M", kAt, kAt, Rule::Waiting},
                         {"released after a move", "", kAt, kMoved, Rule::None},
                     });

  UlvViewOperationRuleOfCatiaV5 keys;
  RunScenario(keys, {
                        {"middle", "M", kAt, kAt, Rule::Waiting},
                        {"shift while waiting pans", "SM", kAt, kAt, Rule::Pan},
                        {"ctrl while panning rotates", "SCM", kAt, kAt, Rule::Rotate},
                        {"ctrl released while rotating", "SM", kAt, kAt, Rule::Zoom},
                        {"right while zooming", "SRM", kAt, kAt, Rule::Rotate},
                        {"right released while rotating", "SM", kAt, kAt, Rule::Zoom},
                        {"middle released", "S", kAt, kAt, Rule::None},
                    });

  UlvViewOperationRuleOfCatiaV5 waitLeft;
  RunScenario(waitLeft, {
                            {"middle", "M", kAt, kAt, Rule::Waiting},
                            {"left while waiting rotates", "LM", kAt, kAt, Rule::Rotate},
                            {"right too keeps rotating", "LRM", kAt, kAt, Rule::Rotate},
                        });
}

// Zoom does not depend on Ctrl staying down; releasing it keeps the operation as long as M is
// held.
TEST(ViewOperationRuleOfCatiaV5Test, ZoomDecisions) {
  struct Case {
    const char* name;
    const char* flags;
    Op expect;
  };
  const Case cases[] = {
      {"ctrl released keeps zooming", "M", Rule::Zoom},
      {"left pressed rotates", "CLM", Rule::Rotate},
      {"right pressed rotates", "CRM", Rule::Rotate},
      {"middle released ends", "C", Rule::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UlvViewOperationRuleOfCatiaV5 rule;
    RunScenario(rule, {
                          {"ctrl and middle", "CM", kAt, kAt, Rule::Zoom},
                          {"change", c.flags, kAt, kAt, c.expect},
                      });
  }
  // Ctrl pressed again during the zoom (compared against the last status).
  UlvViewOperationRuleOfCatiaV5 rule;
  RunScenario(rule, {
                        {"ctrl and middle", "CM", kAt, kAt, Rule::Zoom},
                        {"ctrl released", "M", kAt, kAt, Rule::Zoom},
                        {"ctrl again", "CM", kAt, kAt, Rule::Rotate},
                    });
}

// One changed status from a given operation and last status: the order in
// which the handlers test their conditions.
TEST(ViewOperationRuleOfCatiaV5Test, DecisionsFromTheLastStatus) {
  struct Case {
    const char* name;
    Op current;
    const char* last;
    const char* status;
    Op expect;
  };
  // The first row shows that an operation starts when M goes down, not when a modifier joins an M
  // already held. The Rotate rows show that L and R are not interchangeable: releasing Ctrl with L
  // still held (CLM to LM) gives Zoom, but with R still held (CRM to RM) it keeps Rotate.
  const Case cases[] = {
      {"none: middle already held", Rule::None, "M", "SM", Rule::None},
      {"none: ctrl wins over shift", Rule::None, "", "SCM", Rule::Zoom},
      {"rotate: middle released with alt ends", Rule::Rotate, "AM", "A", Rule::None},
      {"rotate: alt wins over a ctrl release", Rule::Rotate, "CM", "AM", Rule::Rotate},
      {"rotate: ctrl released, right pressed", Rule::Rotate, "CM", "RM", Rule::Zoom},
      {"rotate: ctrl released, right held before", Rule::Rotate, "CRM", "RM", Rule::Rotate},
      {"rotate: ctrl released, left held before", Rule::Rotate, "CLM", "LRM", Rule::Rotate},
      {"rotate: ctrl released, left still held", Rule::Rotate, "CLM", "LM", Rule::Zoom},
      {"rotate: left released, right pressed", Rule::Rotate, "LM", "RM", Rule::Zoom},
      {"rotate: left released under ctrl, right pressed", Rule::Rotate, "CLM", "CRM", Rule::Rotate},
      {"rotate: left released, right still held", Rule::Rotate, "LRM", "RM", Rule::Rotate},
      {"rotate: right released, left held before", Rule::Rotate, "LRM", "M", Rule::Rotate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UlvViewOperationRuleOfCatiaV5 rule;
    // Both values must be set before the update, since the handler is chosen by the operation and
    // detects presses and releases by comparing with the last status.
    rule.SetCurrentViewOp(c.current);
    rule.SetLastKeyAndMouseStatus(St(c.last));
    EXPECT_EQ(rule.UpdateCurrentViewOp(St(c.status)), c.expect);
  }
}

// R with Alt raises a flag that makes R count as M for the rest of the drag. Without it, releasing
// Alt in the second step would look like a release of M and end the Pan.
TEST(ViewOperationRuleOfCatiaV5Test, RightButtonActsAsMiddleUntilTheNextOperation) {
  UlvViewOperationRuleOfCatiaV5 rule;
  RunScenario(rule, {
                        {"right with alt", "AR", kAt, kAt, Rule::Pan},
                        {"alt released: right still acts as middle", "R", kAt, kMoved, Rule::Pan},
                        {"left while panning", "LR", kAt, kMoved, Rule::Rotate},
                        {"left released", "R", kAt, kMoved, Rule::Zoom},
                    });
  // A copy carries the flag.
  UlvViewOperationRuleOfCatiaV5 copy(rule);
  UlvViewOperationRuleOfCatiaV5 assigned;
  assigned = rule;
  // The plain R has no Alt that could raise the flag anew, so reading it as M proves that the flag
  // was copied.
  for (UlvViewOperationRuleOfCatiaV5* r : {&rule, &copy, &assigned}) {
    EXPECT_EQ(r->ProcessFlagRButtonToMButton(St("R")), St("M"));
  }
  RunScenario(rule, {
                        {"right released ends", "", kAt, kMoved, Rule::None},
                        // The None handler clears the flag: R is a right button again.
                        {"right alone", "R", kAt, kAt, Rule::None},
                        {"middle and right", "RM", kAt, kAt, Rule::Pan},
                    });
  EXPECT_EQ(rule.ProcessFlagRButtonToMButton(St("R")), St("R"));

  // Zoom entered with R standing in for M: the real M was never held, so the
  // next change rotates.
  UlvViewOperationRuleOfCatiaV5 zoom;
  RunScenario(zoom, {
                        {"ctrl, alt and right", "CAR", kAt, kAt, Rule::Zoom},
                        {"ctrl released", "AR", kAt, kAt, Rule::Rotate},
                        {"right released", "A", kAt, kAt, Rule::None},
                    });
}

// A flag can also be raised from the last status, after the current one has been decided.
TEST(ViewOperationRuleOfCatiaV5Test, FlagKeptFromALastStatusWithRightAndAlt) {
  UlvViewOperationRuleOfCatiaV5 rule;
  // The host set None during a right drag with Alt; Alt is then released and
  // M pressed. This status decides with the flag clear, but the last status's
  // R with Alt sets it for what follows.
  rule.SetLastKeyAndMouseStatus(St("AR"));
  EXPECT_EQ(rule.UpdateCurrentViewOp(St("RM")), Rule::Pan);
  // The last status is replaced by one without Alt, so the M result below can come only from the
  // flag kept in the rule.
  rule.SetLastKeyAndMouseStatus(St("RM"));
  EXPECT_EQ(rule.ProcessFlagRButtonToMButton(St("RM")), St("M"));

  // Control case: the last status has R without Alt, so the flag stays clear and RM is returned
  // unchanged.
  UlvViewOperationRuleOfCatiaV5 plain;
  plain.SetLastKeyAndMouseStatus(St("R"));
  EXPECT_EQ(plain.UpdateCurrentViewOp(St("RM")), Rule::Pan);
  plain.SetLastKeyAndMouseStatus(St("RM"));
  EXPECT_EQ(plain.ProcessFlagRButtonToMButton(St("RM")), St("RM"));
}

// In a converted status R takes the place of M, and a real M held without R is dropped. If M was
// held in the last status and is now gone, R is not turned into M for this status: M followed by R
// yields an empty status, which reads as a release.
TEST(ViewOperationRuleOfCatiaV5Test, VirtualStatusConversion) {
  UlvViewOperationRuleOfCatiaV5 rule;
  struct Case {
    const char* name;
    const char* last;
    const char* status;
    const char* expect;
  };
  const Case cases[] = {
      {"right becomes middle", "", "SR", "SM"},
      {"real middle alone is dropped", "", "LM", "L"},
      {"right and middle", "M", "RM", "M"},
      {"middle just released", "M", "R", ""},
      {"nothing held", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rule.SetLastKeyAndMouseStatus(St(c.last));
    EXPECT_EQ(rule.MakeVirtualStatusRButtonToMButton(St(c.status)), St(c.expect));
  }
  // Without the flag ProcessFlagRButtonToMButton returns the status itself;
  // R with Alt sets the flag and converts at once.
  rule.SetLastKeyAndMouseStatus(Status());
  EXPECT_EQ(rule.ProcessFlagRButtonToMButton(St("LR")), St("LR"));
  // Alt with L must not raise the flag, which the unchanged R on the next line confirms. AR then
  // raises it, and LR, returned as it was before, now becomes LM.
  rule.SearchFlagRButtonToMButton(St("AL"));
  EXPECT_EQ(rule.ProcessFlagRButtonToMButton(St("R")), St("R"));
  EXPECT_EQ(rule.ProcessFlagRButtonToMButton(St("AR")), St("AM"));
  EXPECT_EQ(rule.ProcessFlagRButtonToMButton(St("LR")), St("LM"));
}

// Free rotation applies inside a circle around the middle of the view and constrained rotation on
// or outside it. For 1000 by 800 the centre is {500, 400} and the radius 360, so y = 40 lies on
// the circle and y = 41, at distance 359, is free.
TEST(ViewOperationRuleOfCatiaV5Test, RotationKindCircle) {
  UlvViewOperationRuleOfCatiaV5 rule;
  struct Case {
    CPoint point;
    CRect rect;
    Rule::ERotateType expect;
  };
  const CRect view(0, 0, 1000, 800);
  // For the empty rectangle, centre and radius are both zero. The point is then at distance 0, on
  // the circle, and so constrained. In the full-span rectangle, a point at INT32_MAX is an offset
  // of about half the width and height, which puts it near the centre, while {0, 0} is a far
  // corner.
  const Case cases[] = {
      {{500, 400}, view, Rule::FreeRotate},
      {{500, 39}, view, Rule::ConstrainedRotate2},  // 361 from the centre
      {{500, 40}, view, Rule::ConstrainedRotate2},  // exactly on the circle
      {{500, 41}, view, Rule::FreeRotate},
      {{140, 400}, view, Rule::ConstrainedRotate2},
      {{141, 400}, view, Rule::FreeRotate},
      {{0, 0}, view, Rule::ConstrainedRotate2},
      // Offsets from the top-left corner, whatever the rectangle's origin.
      {{500, 400}, CRect(200, 200, 1200, 1000), Rule::FreeRotate},
      {{0, 0}, CRect(0, 0, 0, 0), Rule::ConstrainedRotate2},
      // Full 32-bit span: no overflow in the squares.
      {{INT32_MAX, INT32_MAX}, CRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), Rule::FreeRotate},
      {{0, 0}, CRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), Rule::ConstrainedRotate2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rule.GetRotateTypeByMousePosition(c.point, c.rect), c.expect) << c.point.x << "," << c.point.y;
  }
}

}  // namespace
}  // namespace ulv

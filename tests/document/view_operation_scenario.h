// Test support for view-operation rules: compact statuses and host-like
// scenario runs.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

#include "document/view_operation_rule.h"

namespace ulv::test {

using Status = UlvViewOperationRule::KeyAndMouseStatus;
using Op = UlvViewOperationRule::EViewOp;

// A status from letters: S Shift, C Ctrl, A Alt, L, R, M buttons ("" = nothing held).
inline Status St(std::string_view flags) {
  Status s;
  for (char c : flags) {
    switch (c) {
      case 'S': s.m_bShift = true; break;
      case 'C': s.m_bCtrl = true; break;
      case 'A': s.m_bAlt = true; break;
      case 'L': s.m_bLButton = true; break;
      case 'R': s.m_bRButton = true; break;
      case 'M': s.m_bMButton = true; break;
      default: ADD_FAILURE() << "unknown status letter " << c; break;
    }
  }
  return s;
}

// One host event: the flags now held, where the button went down and where the
// mouse is now, and the operation the rule must answer.
struct Step {
  const char* what;
  const char* flags;
  CPoint start;
  CPoint current;
  Op expect;
};

// Feeds each step as a host does: points, UpdateCurrentViewOp, then
// SetLastKeyAndMouseStatus with the same status.
inline void RunScenario(UlvViewOperationRule& rule, std::initializer_list<Step> steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    rule.SetStartPoint(step.start);
    rule.SetCurrentPoint(step.current);
    const Status status = St(step.flags);
    EXPECT_EQ(rule.UpdateCurrentViewOp(status), step.expect);
    rule.SetLastKeyAndMouseStatus(status);
  }
}

}  // namespace ulv::test

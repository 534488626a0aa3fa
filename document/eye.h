// UlvEye: a saved camera of a view (its rotation, translation and
// orthographic volume), taken with UlvSetViewToEye and given back with
// UlvSetEyeToView.
#pragma once

#include "foundation/matrix4.h"
#include "platform/export.h"

namespace ulv {

class ULV_API UlvEye {
 public:
  // Identity matrices and six zeros.
  UlvEye() = default;
  void Initialize() { *this = UlvEye(); }

  // True when any of the six volume numbers is not 0: an eye taken from a
  // view. UlvSetEyeToView ignores an eye that is not valid.
  bool IsValid() const;
  // Every matrix element and volume number pairwise; a pair differs only
  // when one is less or greater than the other, so NaN pairs count as equal.
  bool operator==(const UlvEye& other) const;
  bool operator!=(const UlvEye& other) const { return !(*this == other); }

  EMatrix4 m_Rotation;
  EMatrix4 m_Translation;
  double m_dNear = 0.0;
  double m_dFar = 0.0;
  double m_dLeft = 0.0;
  double m_dRight = 0.0;
  double m_dTop = 0.0;
  double m_dBottom = 0.0;
};

}  // namespace ulv

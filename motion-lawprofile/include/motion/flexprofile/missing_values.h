#pragma once
// Completes a velocity-changing polynomial step from two of master range X,
// slave range Y, end velocity vR and phase acceleration A (with the start
// velocity vL), using the law's characteristic numbers Cv and Ca.
#include "motion/flexprofile/law.h"

namespace motion::flexprofile {

class xFML_LawCalcMissingValues {
public:
  virtual ~xFML_LawCalcMissingValues() = default;
  // Nothing is written into the law on a refusal (K_FML_E_INVALIDARG).
  static FML_Result CalculateMissingValues(FML_UsedMotionValues used, FML_MotionTypePhase phase, Law* law);
};

}  // namespace motion::flexprofile

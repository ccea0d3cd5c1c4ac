#pragma once
// Parameter schemas of the steps that drive motion-law profiles (flex
// profile, cam-in) and of the second-order offset step; the names of the
// flex steps' parameters are those of CalcStepFlexBase.

#include "motion/sync/calc_step_param.h"

namespace motion::sync {

namespace schemas {
extern const AllCalcStepParam SO_IPO_OFFSET;  // "SecondOrderIpoOffset_"
extern const AllCalcStepParam FLEX_PROFILE;   // "FlexProfile_"
extern const AllCalcStepParam CAM_IN;         // "CamIn_"
}  // namespace schemas

}  // namespace motion::sync

#pragma once
// Parameter schemas and shared names of the steps that drive motion-law
// profiles (flex profile, cam-in) and of the second-order offset step; their
// step classes build on these.

#include "motion/sync/calc_step_param.h"

namespace motion::sync {

class CalcStepFlexBase {
 public:
  static const char* const RATIO_MASTER;
  static const char* const RATIO_SLAVE;
  static const char* const COUPLE_FINEADJUST;
  static const char* const PROFILE_ENTRY;
  static const char* const GROUP_EXECUTION_MODE;
  static const char* const SWITCH_POSITION;
  static const char* const SWITCH_PROFILE_ON_POS;
  static const char* const SWITCH_GEAR_ON_POS;
  static const char* const ANGLE_OFFSET;
  static const char* const COUPLE_FINEADJUST_DLIDX;
  static const char* const SLAVE_ADJUST;
};

namespace schemas {
extern const AllCalcStepParam SO_IPO_OFFSET;  // "SecondOrderIpoOffset_"
extern const AllCalcStepParam FLEX_PROFILE;   // "FlexProfile_"
extern const AllCalcStepParam CAM_IN;         // "CamIn_"
}  // namespace schemas

}  // namespace motion::sync

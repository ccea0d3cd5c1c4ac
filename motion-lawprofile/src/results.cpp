// The library's result table and its lookup.
#include <cstddef>

#include "motion/flexprofile/fml_types.h"

namespace {

struct FML_ErrorDescription {
  FML_Result code;
  const char* name;
  const char* text;
};

// Order matters: the lookup takes the first match.
constexpr FML_ErrorDescription sFML_ErrorDescriptionList[] = {
    {K_FML_E_UNEXPECTED, "K_FML_E_UNEXPECTED", ""},
    {K_FML_E_NOTIMPL, "K_FML_E_NOTIMPL", ""},
    {K_FML_E_OUTOFMEMORY, "K_FML_E_OUTOFMEMORY", ""},
    {K_FML_E_INVALIDARG, "K_FML_E_INVALIDARG", ""},
    {K_FML_E_NOINTERFACE, "K_FML_E_NOINTERFACE", ""},
    {K_FML_E_POINTER, "K_FML_E_POINTER", ""},
    {K_FML_E_HANDLE, "K_FML_E_HANDLE", ""},
    {K_FML_E_ABORT, "K_FML_E_ABORT", ""},
    {K_FML_E_FAIL, "K_FML_E_FAIL", ""},
    {K_FML_E_ACCESSDENIED, "K_FML_E_ACCESSDENIED", ""},
    {K_FML_E_PENDING, "K_FML_E_PENDING", ""},
    {K_FML_E_ABSSTART_NOT_FOUND, "K_FML_E_ABSSTART_NOT_FOUND", "Absolute start position not found!"},
    {K_FML_E_ABSSTART_NOT_UNIQUE, "K_FML_E_ABSSTART_NOT_UNIQUE", "Absolute start position not unique!"},
    {K_FML_E_STARTSEG_INVALID, "K_FML_E_STARTSEG_INVALID", "Invalid start step!"},
    {K_FML_S_PROFILE_NOT_ACTIVE, "K_FML_S_PROFILE_NOT_ACTIVE", "Profile not active!"},
    {K_FML_E_CURRENTSEG_INVALID, "K_FML_E_CURRENTSEG_INVALID",
     "ERROR: Current step is invalid. This shouldn't ever happen. Can't proceed!"},
    {K_FML_E_CHECK_EMPTY, "K_FML_E_CHECK_EMPTY", "ProfileCheck: Profile is empty!"},
    {K_FML_E_CHECK_RANGE_INVALID, "K_FML_E_CHECK_RANGE_INVALID", "ProfileCheck: Invalid range, maybe negative!"},
    {K_FML_E_CHECK_BOUNDING_TYPE_INVALID, "K_FML_E_CHECK_BOUNDING_TYPE_INVALID",
     "ProfileCheck: Bounding types of two steps don't match!"},
    {K_FML_E_CHECK_BOUNDING_VALUE_INVALID, "K_FML_E_CHECK_BOUNDING_VALUE_INVALID",
     "ProfileCheck: Bounding values of steps don't allowed for this motion law!"},
    {K_FML_E_CHECK_GAIN_INVALID, "K_FML_E_CHECK_GAIN_INVALID", "ProfileCheck: Invalid Gain for this motion law!"},
    {K_FML_E_CHECK_LAMBDA_INVALID, "K_FML_E_CHECK_LAMBDA_INVALID",
     "ProfileCheck: Lambda value invalid or not supported by motion law!"},
    {K_FML_E_CHECK_SLOPE_INVALID, "K_FML_E_CHECK_SLOPE_INVALID",
     "ProfileCheck: Bounding values don't match slope of (linear) motion law!"},
    {K_FML_E_CHECK_TABLE_INVALID, "K_FML_E_CHECK_TABLE_INVALID",
     "ProfileCheck: Table invalid. Empty or not enough points!"},
    {K_FML_E_CHECK_VEL_JUMP, "K_FML_E_CHECK_VEL_JUMP", "ProfileCheck: Velocity jump in profile!"},
    {K_FML_E_CHECK_ACC_JUMP, "K_FML_E_CHECK_ACC_JUMP", "ProfileCheck: Acceleration jump in profile!"},
    {K_FML_E_CHECK_JRK_JUMP, "K_FML_E_CHECK_JRK_JUMP", "ProfileCheck: Jerk jump in profile!"},
    {K_FML_E_PROFILECHECK_INVALID, "K_FML_E_PROFILECHECK_INVALID", "Profile is invalid or not being checked, yet!"},
    {K_FML_E_MASTER_VEL_NEGATIVE, "K_FML_E_MASTER_VEL_NEGATIVE",
     "Negative master value not allowed for this type of profile!"},
    {K_FML_E_CHECK_LIMIT_UNREACHABLE, "K_FML_E_CHECK_LIMIT_UNREACHABLE",
     "ProfileCheck: Can't calculate the motion law with given limits. Limits are to low!"},
    {K_FML_E_INVALID_MOTION_LAW, "K_FML_E_INVALID_MOTION_LAW", "ProfileCheck: Invalid motion law!"},
    {K_FML_E_INVALID_STEPMODE, "K_FML_E_INVALID_STEPMODE", "ProfileCheck: Invalid Stepmode!"},
    {K_FML_E_CHECK_INVALID_MASTER, "K_FML_E_CHECK_INVALID_MASTER", "ProfileCheck: Invalid master!"},
    {K_FML_E_CHECK_INVALID_FLEXLAW_COMB, "K_FML_E_CHECK_INVALID_FLEXLAW_COMB",
     "ProfileCheck: Motion law not allowed to be used in a Flex-Step!"},
    {K_FML_E_CHECK_VELLIMIT_INVALID, "K_FML_E_CHECK_VELLIMIT_INVALID", "ProfileCheck: Invalid velocity limit!"},
    {K_FML_E_CHECK_ACCLIMIT_INVALID, "K_FML_E_CHECK_ACCLIMIT_INVALID", "ProfileCheck: Invalid acceleration limit!"},
    {K_FML_S_PROFILE_DONE, "K_FML_S_PROFILE_DONE", "SUCCESS: Profile execution is done!"},
    {K_FML_E_PROFILE_ERROR, "K_FML_E_PROFILE_ERROR", "Profile in state error. Can't execute!"},
    {K_FML_E_EVTCHECK_TRIGGER_INVALID, "K_FML_E_EVTCHECK_TRIGGER_INVALID", "EventCheck: Invalid trigger!"},
    {K_FML_E_EVTCHECK_ACTION_INVALID, "K_FML_E_EVTCHECK_ACTION_INVALID", "EventCheck: Invalid action!"},
    {K_FML_E_EVTCHECK_SEG_NR_INVALID, "K_FML_E_EVTCHECK_SEG_NR_INVALID", "EventCheck: Invalid step number!"},
    {K_FML_E_PROFILECHECK_SINGLE_INVALID, "K_FML_E_PROFILECHECK_SINGLE_INVALID",
     "This profile can't be started in single execution mode!"},
    {K_FML_E_PROFILECHECK_CYCLIC_INVALID, "K_FML_E_PROFILECHECK_CYCLIC_INVALID",
     "This profile can't be started in cyclic execution mode!"},
    {K_FML_E_CAMTABLE_COUNTER_OUT_OF_RANGE, "K_FML_E_CAMTABLE_COUNTER_OUT_OF_RANGE",
     "ERROR: CamTable counter out of range! This shouldn't ever happen."},
    {K_FML_E_CAMTABLE_ALREADY_IN_USE, "K_FML_E_CAMTABLE_ALREADY_IN_USE", "Camtable is already in use!"},
    {K_FML_E_CHECK_JRKLIMIT_INVALID, "K_FML_E_CHECK_JRKLIMIT_INVALID", "ProfileCheck: Invalid jerk limit!"},
    {K_FML_E_CHECK_FLEXSEQUENCE_INVALID, "K_FML_E_CHECK_FLEXSEQUENCE_INVALID",
     "ProfileCheck: Invalid sequence of Flex-Steps!"},
    {K_FML_E_INVALID_MASTER_OFFSET, "K_FML_E_INVALID_MASTER_OFFSET", "Invalid Master-Offset!"},
    {K_FML_E_SKIPPED_TOO_MUCH_STEPS, "K_FML_E_SKIPPED_TOO_MUCH_STEPS",
     "Master velocity too high, skipped too much steps!"},
    {K_FML_E_CHECK_MASTER_INVALID, "K_FML_E_CHECK_MASTER_INVALID", "Master is invalid!"},
    {K_FML_E_CHECK_SHANNON_FAILED, "K_FML_E_CHECK_SHANNON_FAILED",
     "Velocity is too high or CycleTime too low. Failing an shannon theorem!"},
};

static_assert(sizeof(sFML_ErrorDescriptionList) / sizeof(sFML_ErrorDescriptionList[0]) == 51);

constexpr const char* kUnknown = "FML: unknown error code";

}  // namespace

extern "C" FML_Result FML_convertResultToText(FML_Result result, const char** name, const char** text) {
  if (name == nullptr || text == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  for (const auto& entry : sFML_ErrorDescriptionList) {
    if (entry.code == result) {
      *name = entry.name;
      *text = entry.text;
      return K_FML_S_OK;
    }
  }
  *name = kUnknown;
  *text = kUnknown;
  return K_FML_S_OK;
}

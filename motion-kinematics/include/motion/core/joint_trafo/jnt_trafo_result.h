#pragma once
// Result codes of the kinematics library (motion library number 0x17).
// Failures carry 0xF0 in the top byte; success is 0x17 << 16.

#include <cstdint>

namespace motion::core::joint_trafo {

enum JntTrafoResult : std::uint32_t {
  // Success.
  JNT_TRAFO_OK = 0x00170000u,
  // Success, but a value lay outside its interval (computed all the same).
  JNT_TRAFO_OUT_OF_INTERVAL = 0x00170001u,
  // The target lies outside the reachable workspace.
  JNT_TRAFO_TARGET_UNREACHABLE = 0xF0170004u,
  // A parameter or argument lies outside its allowed range or is not finite.
  JNT_TRAFO_OUT_OF_RANGE = 0xF0170010u,
  // The configuration holds a parameter the transformation does not describe.
  JNT_TRAFO_UNKNOWN_PARAM = 0xF0170011u,
  // A parameter holds another value type than expected.
  JNT_TRAFO_WRONG_TYPE = 0xF0170012u,
  // An orientation quaternion is not normalised.
  JNT_TRAFO_ORI_NOT_NORMALISED = 0xF0170020u,
  // A parameter, parameter group or start-value array is missing.
  JNT_TRAFO_PARAM_MISSING = 0xF0170021u,
  // No output array, or array sizes that do not match the capabilities.
  JNT_TRAFO_POSE_ARRAY_INVALID = 0xF0170022u,
  // A required axis is not assigned, or an assigned axis is unknown;
  // also an orientation derivative whose w is not 0.
  JNT_TRAFO_AXIS_NOT_ASSIGNED = 0xF0170030u,
  // Two axes are assigned to the same index.
  JNT_TRAFO_AXIS_DOUBLE_ASSIGNED = 0xF0170031u,
  // No capability entry for the key.
  JNT_TRAFO_CAPABILITY_NOT_FOUND = 0xF0170040u,
  // A capability holds another value type than the caller expects.
  JNT_TRAFO_CAPABILITY_WRONG_TYPE = 0xF0170041u,
};

// True for every code with the failure marker in the top byte.
constexpr bool isFailure(std::uint32_t result) { return (result & 0xF0000000u) == 0xF0000000u; }

}  // namespace motion::core::joint_trafo

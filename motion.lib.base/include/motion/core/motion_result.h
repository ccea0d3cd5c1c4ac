#pragma once
// Result code of every operation of the motion libraries.
//
// Layout (32 bits): top byte 0xF0 on failure, second byte the library
// number, low 16 bits the code. A plain success is the library number
// shifted left by 16; other success codes carry a status and are compared
// exactly by callers that expect them. A result is a failure when bit 31
// is set.

#include <cstdint>

namespace motion::core {

using MotionResult = std::uint32_t;

// Library numbers (second byte of a result).
enum MotionLib : std::uint32_t {
  MOTION_LIB_KERNEL = 0x10,         // motion kernel system
  MOTION_LIB_COMMANDS = 0x11,       // command library
  MOTION_LIB_MATH = 0x12,           // interpolation mathematics
  MOTION_LIB_OBJECTS = 0x14,        // motion objects (axes, kinematics)
  MOTION_LIB_OBJ_FACTORY = 0x15,    // object factory
  MOTION_LIB_DIAGNOSIS = 0x16,      // diagnosis object, distributor receiver
  MOTION_LIB_KINEMATICS = 0x17,     // joint transformations
  MOTION_LIB_SPLINE = 0x18,         // polynomial splines
  MOTION_LIB_RT_INPUTS = 0x19,      // real-time input arrays
  MOTION_LIB_KV_PAIR = 0x1A,        // key-value pairs
  MOTION_LIB_SEQUENCE_MGR = 0x20,   // sequence manager
  MOTION_LIB_FILTER = 0x2A,         // low-pass filters
  MOTION_LIB_STATE_MACHINE = 0x40,  // state machines
  MOTION_LIB_OBJECT_MGR = 0x50,     // object manager
  MOTION_LIB_PROVIDER = 0x60,       // data-layer provider
};

inline constexpr std::uint32_t MOTION_RESULT_FAILURE_BIT = 0x80000000u;
inline constexpr std::uint32_t MOTION_RESULT_FAILURE_PREFIX = 0xF0000000u;

// Success (or status) code of a library.
constexpr MotionResult makeMotionResult(std::uint32_t lib, std::uint32_t code = 0) noexcept {
  return ((lib & 0xFFu) << 16) | (code & 0xFFFFu);
}
// Failure code of a library.
constexpr MotionResult makeMotionError(std::uint32_t lib, std::uint32_t code) noexcept {
  return MOTION_RESULT_FAILURE_PREFIX | makeMotionResult(lib, code);
}
constexpr bool isMotionFailure(MotionResult r) noexcept { return (r & MOTION_RESULT_FAILURE_BIT) != 0; }
constexpr bool isMotionSuccess(MotionResult r) noexcept { return !isMotionFailure(r); }
constexpr std::uint32_t motionResultLib(MotionResult r) noexcept { return (r >> 16) & 0xFFu; }
constexpr std::uint32_t motionResultCode(MotionResult r) noexcept { return r & 0xFFFFu; }
// True for the plain success of any library (no status carried).
constexpr bool isMotionPlainSuccess(MotionResult r) noexcept { return (r & 0xFF00FFFFu) == 0; }

namespace result {

// Kernel (0x10).
inline constexpr MotionResult KERNEL_OK = 0x00100000u;

// Command library (0x11).
inline constexpr MotionResult CMD_OK = 0x00110000u;

// Interpolation mathematics (0x12).
inline constexpr MotionResult MATH_OK = 0x00120000u;
inline constexpr MotionResult MATH_END_REACHED = 0x00120001u;        // time after the profile end / command end reached
inline constexpr MotionResult MATH_SEGMENT_SHORTENED = 0x00120003u;  // segment shortened (ends with its stored end state)
inline constexpr MotionResult MATH_END_VEL_LIMITED = 0x00120004u;    // end velocity limited to the commanded one
inline constexpr MotionResult MATH_HOLD = 0x00120005u;               // segment stops within the distance
inline constexpr MotionResult MATH_TIME_USED_UP = 0x00120007u;       // cycle ended inside the trajectory
inline constexpr MotionResult MATH_END_WITH_TIME_LEFT = 0x00120008u; // end of trajectory or phase reached with time left
inline constexpr MotionResult MATH_STATUS_09 = 0x00120009u;
inline constexpr MotionResult MATH_STATUS_0A = 0x0012000Au;
inline constexpr MotionResult MATH_STATUS_0B = 0x0012000Bu;
inline constexpr MotionResult MATH_PHASES_INTERSECT = 0x0012000Cu;
inline constexpr MotionResult MATH_PHASES_NO_INTERSECTION = 0x0012000Du;
inline constexpr MotionResult MATH_E_GENERAL = 0xF0120001u;          // invalid parameters, no profile, general failure
inline constexpr MotionResult MATH_E_02 = 0xF0120002u;
inline constexpr MotionResult MATH_E_03 = 0xF0120003u;
inline constexpr MotionResult MATH_E_NO_SOLUTION = 0xF0120005u;
inline constexpr MotionResult MATH_E_06 = 0xF0120006u;
inline constexpr MotionResult MATH_E_07 = 0xF0120007u;
inline constexpr MotionResult MATH_E_VEL_ABOVE_ZONE_LIMIT = 0xF0120101u;
inline constexpr MotionResult MATH_E_NO_NEXT_ZONE_IN_RAMP = 0xF0120103u;
inline constexpr MotionResult MATH_E_DEC_APPROACH = 0xF0120201u;
inline constexpr MotionResult MATH_E_NO_CRUISE_LIMIT = 0xF012020Fu;

// Motion objects (0x14).
inline constexpr MotionResult OBJ_OK = 0x00140000u;

// Object factory (0x15).
inline constexpr MotionResult OBJ_FACTORY_OK = 0x00150000u;
inline constexpr MotionResult OBJ_FACTORY_E_FAILED = 0xF0150001u;          // general failure
inline constexpr MotionResult OBJ_FACTORY_E_CREATE_FAILED = 0xF0150002u;   // prototype could not make an object
inline constexpr MotionResult OBJ_FACTORY_E_ALREADY_REGISTERED = 0xF0150003u;
inline constexpr MotionResult OBJ_FACTORY_E_NOT_FOUND = 0xF0150004u;       // unknown category or ID text

// Diagnosis (0x16).
inline constexpr MotionResult DIA_OK = 0x00160000u;
inline constexpr MotionResult DIA_E_FAILED = 0xF0160001u;

// Kinematics (0x17).
inline constexpr MotionResult KIN_OK = 0x00170000u;
inline constexpr MotionResult KIN_E_OUT_OF_WORKSPACE = 0xF0170004u;
inline constexpr MotionResult KIN_E_PARAM_RANGE = 0xF0170010u;
inline constexpr MotionResult KIN_E_PARAM_UNKNOWN = 0xF0170011u;
inline constexpr MotionResult KIN_E_PARAM_TYPE = 0xF0170012u;
inline constexpr MotionResult KIN_E_QUAT_NOT_NORMALISED = 0xF0170020u;
inline constexpr MotionResult KIN_E_PARAM_MISSING = 0xF0170021u;
inline constexpr MotionResult KIN_E_JOINTS_OUTPUT = 0xF0170022u;
inline constexpr MotionResult KIN_E_AXIS_NOT_ASSIGNED = 0xF0170030u;
inline constexpr MotionResult KIN_E_AXIS_DOUBLE_ASSIGNED = 0xF0170031u;
inline constexpr MotionResult KIN_E_CAPABILITY_MISSING = 0xF0170040u;
inline constexpr MotionResult KIN_E_CAPABILITY_TYPE = 0xF0170041u;

// Splines (0x18).
inline constexpr MotionResult SPLINE_OK = 0x00180000u;
inline constexpr MotionResult SPLINE_E_DERIV_MISSING = 0xF0180002u;
inline constexpr MotionResult SPLINE_E_DERIV_ORDER = 0xF0180003u;
inline constexpr MotionResult SPLINE_E_ZERO_PATH_DERIV = 0xF0180004u;
inline constexpr MotionResult SPLINE_E_INVALID_BOUNDS = 0xF0180005u;
inline constexpr MotionResult SPLINE_E_PROJECTION = 0xF0180006u;

// Real-time input arrays (0x19).
inline constexpr MotionResult RT_INPUTS_OK = 0x00190000u;

// Key-value pairs (0x1A).
inline constexpr MotionResult KV_PAIR_OK = 0x001A0000u;
inline constexpr MotionResult KV_PAIR_E_KEY_NOT_FOUND = 0xF01A0002u;
inline constexpr MotionResult KV_PAIR_E_VALUELESS = 0xF01A0003u;

// Filters (0x2A).
inline constexpr MotionResult FILTER_OK = 0x002A0000u;
inline constexpr MotionResult FILTER_E_NOT_INITIALISED = 0xF02A0001u;  // cycled before a successful init
inline constexpr MotionResult FILTER_E_TYPE = 0xF02A0002u;             // filter type not implemented
inline constexpr MotionResult FILTER_E_CYCLE_TIME = 0xF02A0003u;       // cycle time too small
inline constexpr MotionResult FILTER_E_CUTOFF_ZERO = 0xF02A0004u;      // cutoff frequency zero
inline constexpr MotionResult FILTER_E_CUTOFF_LIMIT = 0xF02A0005u;     // cutoff frequency above half the sampling rate
inline constexpr MotionResult FILTER_E_MODULO_ZERO = 0xF02A0006u;      // modulo value zero

// State machines (0x40), object manager (0x50), provider (0x60).
inline constexpr MotionResult STATE_MACHINE_OK = 0x00400000u;
inline constexpr MotionResult OBJECT_MGR_OK = 0x00500000u;
inline constexpr MotionResult PROVIDER_OK = 0x00600000u;

}  // namespace result
}  // namespace motion::core

/*
 * Defines the numbers and texts that the component's parts exchange. A result code carries
 * success, progress or failure in one signed value, and aprFailed tells them apart by the sign
 * alone. The enumerations have fixed underlying types and explicit values, and many of them index
 * a TextTable whose size and offset must match the enumeration's range. The id counts also size
 * the group arrays in axisprofile_constants.h. The small records at the end pair a kind or code
 * with a text, or a mapping group with its mandatory flag, and start out as "no error" or
 * "unknown".
 */
#pragma once
// The shared vocabulary of the axis profile: enumerations, their text
// tables, the records that carry an error kind with a text, and the result
// code every operation returns.

#include <array>
#include <cstdint>
#include <string>

namespace comm::axisprofile {

// Signed 32-bit: 0 success, small positive values busy/steering, failures
// 0xF0000000 plus a code (negative).
using AxisProfileResult = int32_t;

// The codes are written as unsigned hex and exceed the positive range of 32 bits signed, so they
// need this cast. 0xF0000009 becomes -268435447, and the set top bit makes it a failure. Being
// constexpr, the results can serve as case labels.
constexpr AxisProfileResult aprCode(uint32_t code) { return static_cast<AxisProfileResult>(code); }

// General (0x0xx)
inline constexpr AxisProfileResult APR_OK = 0;
// Positive, so aprFailed does not report it. Code that tests only for failure must still tell busy
// from done.
inline constexpr AxisProfileResult APR_BUSY = 1;
// Also positive: an aborted operation passes the aprFailed test and has to be checked for by
// value.
inline constexpr AxisProfileResult APR_ABORTED = 5;
// Shares its low digits with APR_RT_MEMMAP (0xF0000600); only the leading F separates warning from
// failure, so compare whole values and do not mask the top digit away.
inline constexpr AxisProfileResult APR_MEMORY_NOT_OPENED = 0x00000600;  // warning, not a failure
inline constexpr AxisProfileResult APR_FAILED = aprCode(0xF0000000);
inline constexpr AxisProfileResult APR_NULL_POINTER = aprCode(0xF0000001);
inline constexpr AxisProfileResult APR_NOT_SUPPORTED = aprCode(0xF0000002);
inline constexpr AxisProfileResult APR_NOT_FOUND = aprCode(0xF0000003);
inline constexpr AxisProfileResult APR_CONFLICT = aprCode(0xF0000004);
inline constexpr AxisProfileResult APR_IN_USE = aprCode(0xF0000005);
inline constexpr AxisProfileResult APR_LIST_MISMATCH = aprCode(0xF0000006);
inline constexpr AxisProfileResult APR_INVALID_DATA = aprCode(0xF0000007);
inline constexpr AxisProfileResult APR_SCALING_FAILED = aprCode(0xF0000008);
inline constexpr AxisProfileResult APR_TIMEOUT = aprCode(0xF0000009);
inline constexpr AxisProfileResult APR_CMD_ALREADY_PROCESSED = aprCode(0xF000000A);
inline constexpr AxisProfileResult APR_INVALID_ARGUMENT = aprCode(0xF000000B);
inline constexpr AxisProfileResult APR_NOT_ALLOWED = aprCode(0xF000000C);
inline constexpr AxisProfileResult APR_BOOT_THREAD_FAILED = aprCode(0xF000000D);
// The numbering is hexadecimal and has gaps, for example 0x0E before this code, 0x10 after it and
// 0x1A to 0x1F further down. Take the hex value and not the position in the list when matching a
// logged code.
inline constexpr AxisProfileResult APR_WRONG_DEVICE_STATE = aprCode(0xF000000F);
inline constexpr AxisProfileResult APR_DIAGNOSIS_FAILED = aprCode(0xF0000011);
inline constexpr AxisProfileResult APR_MAX_PROFILES = aprCode(0xF0000012);
inline constexpr AxisProfileResult APR_NO_MEMORY = aprCode(0xF0000013);
inline constexpr AxisProfileResult APR_ITEM_MISSING = aprCode(0xF0000014);
inline constexpr AxisProfileResult APR_WEIGHT_ZERO = aprCode(0xF0000015);
inline constexpr AxisProfileResult APR_NEEDS_CONFIGURATION = aprCode(0xF0000016);
inline constexpr AxisProfileResult APR_SWITCH_STATEMACHINE = aprCode(0xF0000017);
inline constexpr AxisProfileResult APR_CMD_NOT_FOUND = aprCode(0xF0000018);
inline constexpr AxisProfileResult APR_NOT_MAPPED = aprCode(0xF0000019);
inline constexpr AxisProfileResult APR_NOT_AVAILABLE = aprCode(0xF0000020);
inline constexpr AxisProfileResult APR_RESET_FAILED = aprCode(0xF0000021);
inline constexpr AxisProfileResult APR_MODULO_INCONSISTENT = aprCode(0xF0000022);
inline constexpr AxisProfileResult APR_HOMING_FAILED = aprCode(0xF0000023);
inline constexpr AxisProfileResult APR_FP_DIV_BY_ZERO = aprCode(0xF0000031);
inline constexpr AxisProfileResult APR_FP_INVALID = aprCode(0xF0000032);
inline constexpr AxisProfileResult APR_FP_OVERFLOW = aprCode(0xF0000033);
inline constexpr AxisProfileResult APR_CMD_LOCKED = aprCode(0xF0000050);
// Cyclic process data (0x1xx)
inline constexpr AxisProfileResult APR_INPUT_PROCESSING = aprCode(0xF0000100);
// The third hex digit from the right names the area: 0xF0000101 & 0xF00 gives 0x100, cyclic
// process data. A new code belongs in the block of its area.
inline constexpr AxisProfileResult APR_OUTPUT_PROCESSING = aprCode(0xF0000101);
// Asynchronous functions (0x2xx)
inline constexpr AxisProfileResult APR_ASYNC_REGISTER = aprCode(0xF0000200);
inline constexpr AxisProfileResult APR_ASYNC_REQUEST = aprCode(0xF0000201);
// Data layer (0x5xx)
inline constexpr AxisProfileResult APR_DL_ERROR = aprCode(0xF0000500);
inline constexpr AxisProfileResult APR_DL_READ = aprCode(0xF0000501);
inline constexpr AxisProfileResult APR_DL_METADATA = aprCode(0xF0000502);
inline constexpr AxisProfileResult APR_DL_WRONG_TYPE = aprCode(0xF0000503);
inline constexpr AxisProfileResult APR_DL_SLAVE_INFO = aprCode(0xF0000504);
inline constexpr AxisProfileResult APR_DL_WRITE = aprCode(0xF0000505);
inline constexpr AxisProfileResult APR_DL_BROWSE = aprCode(0xF0000506);
// Real-time memory (0x6xx)
inline constexpr AxisProfileResult APR_RT_MEMMAP = aprCode(0xF0000600);
inline constexpr AxisProfileResult APR_RT_VAR_NOT_FOUND = aprCode(0xF0000601);
// Fieldbus (0x7xx)
inline constexpr AxisProfileResult APR_FIELDBUS = aprCode(0xF0000700);
inline constexpr AxisProfileResult APR_FIELDBUS_NOT_OP = aprCode(0xF0000701);
inline constexpr AxisProfileResult APR_FIELDBUS_READ = aprCode(0xF0000702);

// Tests the sign only: 0, 1, 5 and 0x600 give false, 0xF0000000 (-268435456) gives true.
constexpr bool aprFailed(AxisProfileResult r) { return r < 0; }

// The values index AxisProfileTypeStrings, so a new type needs a larger table and a text at the
// same position.
enum AxisProfileType : int32_t { APR_TYPE_NONE = 0, APR_TYPE_SOE = 1, APR_TYPE_COE = 2 };
enum AxisProfileCategory : int32_t { CATEGORY_NONE = 0, CATEGORY_DRIVE = 1, CATEGORY_ENCODER = 2 };
enum DriveProfileType : int32_t { DRIVE_PROFILE_NONE = 0, DRIVE_PROFILE_SOE = 1, DRIVE_PROFILE_COE = 2 };
enum NetworkTechnology : int32_t { NETWORK_NONE = 0, NETWORK_ETHERCAT = 1 };
// Starts at -1, so its text table is declared with offset 1; the seven values -1 to 5 use indexes
// 0 to 6.
enum AxisProfileDeviceErrorType : int32_t {
  DEV_ERR_NO_INFO = -1,
  DEV_ERR_NONE = 0,
  DEV_ERR_LIGHT = 1,
  DEV_ERR_FIELDBUS = 2,
  DEV_ERR_CRITICAL = 3,
  DEV_ERR_FATAL = 4,
  DEV_ERR_NOT_DEFINED = 5,
};
// Zero means rotary, not undefined. A zeroed variable of this type therefore holds a real scaling
// type; undefined must be set explicitly as -1.
enum AxisProfileDeviceScalingType : int32_t {
  SCALING_UNDEFINED = -1,
  SCALING_ROTARY = 0,
  SCALING_PERCENTAGE = 1,
  SCALING_LINEAR = 2,
};
enum AxisProfileScalingStrategy : int32_t {
  STRATEGY_NONE = 0,
  STRATEGY_SOE_STANDARD = 1,
  STRATEGY_COE_CALC_DRIVE = 2,
  STRATEGY_COE_CALC_CONTROL = 3,
};
enum OpModeSupportedErrorType : int32_t {
  OPMODE_NO_ERROR = 0,
  OPMODE_NOT_SUPPORTED = 1,
  OPMODE_NOT_CONFIGURED = 2,
  OPMODE_NOT_ASSIGNED = 3,
  OPMODE_NOT_DEFINED = 4,
};
enum DataAccessCommonErrorType : int32_t {
  DATA_ACCESS_NO_ERROR = 0,
  DATA_ACCESS_NOT_PROVIDED = 1,
  DATA_ACCESS_MASTER_ERROR = 2,
  DATA_ACCESS_SLAVE_ERROR = 3,
  DATA_ACCESS_NOT_ASSIGNED = 4,
  DATA_ACCESS_BEYOND_LIMIT = 5,
  DATA_ACCESS_NOT_DEFINED = 6,
};
// Only 0 has a name; 1 to 12 are made by casts, which are valid because the underlying type is
// fixed.
enum AxisProfileUserPDOID : int32_t { USER_PDO_UNDEFINED = 0 };  // 1..6 inputs, 7..12 outputs
// Unknown is -1 and GROUP_BASE is 0, so a zero-initialised group reads as the base group.
enum MappingGroup : int32_t {
  GROUP_UNKNOWN = -1,
  GROUP_BASE = 0,
  GROUP_VELOCITY = 1,
  GROUP_HOMING = 2,
  GROUP_PROBE = 3,
  GROUP_TORQUE_FORCE = 4,
  GROUP_SAFE_MOTION = 5,
  GROUP_USER_PDO = 6,
};
// Torque is 3 here but 2 in AxisProfileDeviceValueType, where 3 is acceleration, so values must
// not be cast from one to the other.
enum AxisProfileValueTypeID : int32_t { VALUE_POSITION = 0, VALUE_VELOCITY = 1, VALUE_TORQUE = 3 };
// Consecutive numbers, not masks: testing a word against BIT_REF_SWITCH directly would test
// against 0.
enum DigitalInputValueBitType : int32_t { BIT_REF_SWITCH = 0, BIT_POS_LIMIT = 1, BIT_NEG_LIMIT = 2 };
enum AxisProfileOperationMode : int32_t {
  OPMODE_NONE = 0,
  OPMODE_POSITIONING = 1,
  OPMODE_VELOCITY = 2,
  OPMODE_TORQUE_FORCE = 3,
};
// Zero is "not set" and distinct from off, so a fresh value does not claim that power is off.
enum AxisProfilePowerMode : int32_t { POWER_NOT_SET = 0, POWER_OFF = 1, POWER_ON = 2 };
enum SafetyOperationMode : int32_t { SAFETY_MODE_0 = 0, SAFETY_MODE_1 = 1, SAFETY_MODE_2 = 2 };
enum TorqueVelocityLimitStatus : uint8_t { TORQUE_LIMIT_NONE = 0, TORQUE_LIMIT_1 = 1, TORQUE_LIMIT_2 = 2 };
// The values count from 0 although the names count from 1: PROBE_2 is index 1.
enum ProbeIndex : int32_t { PROBE_1 = 0, PROBE_2 = 1 };
enum AxisProfileCommandType : uint16_t {
  CMD_CLEAR_DEVICE_ERROR = 0,
  CMD_SET_CHECK_POSITIVE_STOP = 1,
  CMD_SET_CHECK_CLAMPING_TORQUE = 2,
  CMD_GET_CLAMPING_TORQUE = 3,
  CMD_CHECK_STANDSTILL = 4,
  CMD_SET_CHECK_STANDSTILL = 5,
  CMD_GET_STANDSTILL_WINDOW = 6,
  CMD_ACTIVATE_STANDSTILL_CHECK = 7,
  CMD_DEACTIVATE_STANDSTILL_CHECK = 8,
  CMD_SET_ABSOLUT_POSITION = 9,
  CMD_REFERENCING_AXIS = 10,
  CMD_RESET_REFERENCING_AXIS = 11,
  CMD_SET_REFERENCING_POSITION = 12,
  CMD_CHECK_AXIS_HOMED = 13,
  CMD_RESET_ABSOLUTE_POSITION = 14,
  CMD_CHECK_DEVICE_HALTED = 15,
  // Number of commands, not a command. It stays correct only while the values above run from 0
  // without gaps.
  CMD_COUNT = 16,
};
// Public state of one command; -1 (as 32-bit) for a command not registered.
enum AxisprofileCommandState : int16_t { CMD_STATE_IDLE = 0, CMD_STATE_WORKING = 3, CMD_STATE_ABORTED = 5 };
// Kept outside the 16-bit state enumeration as a 32-bit value, matching the return type of
// getAxisProfileCommandState. Check for it before converting the result to the enumeration.
inline constexpr int32_t CMD_STATE_NOT_REGISTERED = -1;
// The value 2 is not assigned, so the values cannot be used as a gapless range.
enum AxisProfileSharingInterfaceType : uint32_t {
  SHARING_COMMAND = 0,
  SHARING_STATUS_CONTROL = 1,
  SHARING_CYCLIC_DATA = 3,
  SHARING_BOOTING_CONFIG = 4,
  SHARING_MAPPING_HANDLER = 5,
  SHARING_PROBE = 6,
  SHARING_AUX_JOB = 7,
  SHARING_ASYNC_HANDLER = 8,
  SHARING_SCALING = 9,
};
// These numbers are map keys and also positions in the text tables and the group array. Inserting
// an id in the middle shifts all of them, so those lists must change in the same step.
enum InputMappingValueID : uint32_t {
  IN_UNKNOWN = 0,
  IN_STATUSWORD = 1,
  IN_POSITION = 2,
  IN_DIAGCODE = 3,
  IN_VELOCITY = 4,
  IN_SWITCH_REF = 5,
  IN_SWITCH_POSLIM = 6,
  IN_SWITCH_NEGLIM = 7,
  IN_PROBE1_POSEDG = 8,
  IN_PROBE1_NEGEDG = 9,
  IN_PROBE1_ACTIVE = 10,
  IN_PROBE1_POSLAT = 11,
  IN_PROBE1_NEGLAT = 12,
  IN_PROBE1_POSDIF = 13,
  IN_PROBE1_MAKFAL = 14,
  // The second probe repeats the order of the first, 7 higher: IN_PROBE1_POSLAT 11 becomes
  // IN_PROBE2_POSLAT 18. Keep both blocks in the same order.
  IN_PROBE2_POSEDG = 15,
  IN_PROBE2_NEGEDG = 16,
  IN_PROBE2_ACTIVE = 17,
  IN_PROBE2_POSLAT = 18,
  IN_PROBE2_NEGLAT = 19,
  IN_PROBE2_POSDIF = 20,
  IN_PROBE2_MAKFAL = 21,
  IN_TORQUE_FORCE = 22,
  IN_TORQUE_LIMIT_STATUS = 23,
  IN_OPMODE_DISPLAY = 24,
  IN_SAFETY_SELECTION = 25,
  IN_SAFETY_STATUS = 26,
  // Only the first and last user inputs have names; input n is 26 + n, so input 3 is id 29.
  IN_USER_PDO_INPUT1 = 27,
  IN_USER_PDO_INPUT6 = 32,
  IN_COUNT = 33,
};
enum OutputMappingValueID : uint32_t {
  OUT_UNKNOWN = 0,
  OUT_CONTROLWORD = 1,
  OUT_POSITION = 2,
  OUT_VELOCITY = 3,
  OUT_TORQUE_FORCE = 4,
  OUT_TORQUE_HIGH_VEL_LIMIT = 5,
  OUT_TORQUE_LOW_VEL_LIMIT = 6,
  OUT_OPMODE = 7,
  // As with the inputs, only the ends are named; output n is 7 + n, so output 3 is id 10.
  OUT_USER_PDO_OUTPUT1 = 8,
  OUT_USER_PDO_OUTPUT6 = 13,
  OUT_COUNT = 14,
};
// Values fixed by the parts that produce them; they cross the C tables unchanged.
using AxisProfileDeviceValueType = int32_t;  // 0 position, 1 velocity, 2 torque, 3 acceleration
using AxisProfilePosDataFormat = int32_t;    // -1 undetermined, 0 absolute, 1 modulo, 2 CANopen
// Referencing mode of the referencing commands; other values cross the C
// tables unchanged and are refused by the commands.
enum RefMode : int32_t { REF_MODE_DRIVE = 0, REF_MODE_OFFSET = 1, REF_MODE_KEEP = 2 };

// A text table: one string per value, in value order. `Offset` is 1 for the
// enumerations whose values start at -1.
template <size_t N, int Offset = 0>
class TextTable {
 public:
  // Copies the texts into strings. All N pointers must be non-null; a list with fewer than N texts
  // compiles but leaves null pointers at the end, from which a std::string must not be built.
  explicit TextTable(const std::array<const char*, N>& texts) {
    for (size_t i = 0; i < N; ++i) m_texts[i] = texts[i];
  }
  static constexpr size_t size() { return N; }
  // The text of a value, or null when the value has none.
  const std::string* find(int64_t value) const {
    // Widened to 64 bits so that negative enumeration values and full 32-bit unsigned ids both
    // arrive unchanged. With offset 1, the value -1 becomes index 0.
    const int64_t index = value + Offset;
    // The pointer refers into the table and lives as long as it does. For the device error table
    // (7 texts, offset 1) value 5 gives index 6 and a text, value 6 gives index 7 and null.
    return (index >= 0 && index < static_cast<int64_t>(N)) ? &m_texts[static_cast<size_t>(index)] : nullptr;
  }
  // Takes a table index, not an enumeration value: with offset 1, at(0) is the text of -1. There
  // is no range check, so the caller must keep the index below size().
  const std::string& at(size_t index) const { return m_texts[index]; }

 private:
  std::array<std::string, N> m_texts;
};

// Each table is a type of its own whose constructor supplies the texts. The size in the base must
// equal the number of values; nothing ties it to the enumeration, so adapt both by hand.
struct AxisProfileTypeStrings : TextTable<3> { AxisProfileTypeStrings(); };
struct AxisProfileCategoryTypeStrings : TextTable<3> { AxisProfileCategoryTypeStrings(); };
struct AxisProfileDeviceErrorTypeStrings : TextTable<7, 1> { AxisProfileDeviceErrorTypeStrings(); };
struct AxisProfileDataScalingTypeString : TextTable<4, 1> { AxisProfileDataScalingTypeString(); };
struct AxisProfileScalingStrategyStrings : TextTable<4> { AxisProfileScalingStrategyStrings(); };
struct OpModeSupportedErrorTypeStrings : TextTable<5> { OpModeSupportedErrorTypeStrings(); };
struct DataAccessCommonErrorTypeStrings : TextTable<7> { DataAccessCommonErrorTypeStrings(); };
struct DriveProfileTypeStrings : TextTable<3> { DriveProfileTypeStrings(); };
struct NetworkTechnologyStrings : TextTable<2> { NetworkTechnologyStrings(); };
// 13 texts: the undefined id 0 and the user PDO ids 1 to 12.
struct AxisProfileUserPDOIDString : TextTable<13> { AxisProfileUserPDOIDString(); };
struct MappingGroupStrings : TextTable<8, 1> { MappingGroupStrings(); };
// 33 repeats IN_COUNT as a literal and must follow it, here and in the descriptions table.
struct InputMappingValueIDStrings : TextTable<33> { InputMappingValueIDStrings(); };
struct InputMappingValueIDDescriptions : TextTable<33> { InputMappingValueIDDescriptions(); };
// 14 repeats OUT_COUNT in the same way.
struct OutputMappingValueIDStrings : TextTable<14> { OutputMappingValueIDStrings(); };
struct OutputMappingValueIDDescriptions : TextTable<14> { OutputMappingValueIDDescriptions(); };

// One copy per translation unit, built at load; a library that only calls
// the service's interfaces (and does not link this one) leaves them out.
#ifndef COMM_AXISPROFILE_INTERFACE_ONLY
namespace {
// COMM_AXISPROFILE_INTERFACE_ONLY must be defined before the first include of this header;
// otherwise these objects need the table constructors at link time.
const AxisProfileTypeStrings AprTypeStrings;
const AxisProfileCategoryTypeStrings AprCategoryStrings;
const AxisProfileDeviceErrorTypeStrings AprDevErrTypeStrings;
const AxisProfileDataScalingTypeString AprTypeDataScalingTypeStrings;
const AxisProfileScalingStrategyStrings AprScalingStrgyStrings;
const AxisProfileUserPDOIDString AprUserPDOIDStrings;
const MappingGroupStrings AprMappingGroupStrings;
const InputMappingValueIDStrings AprInputMappingValueIDStrings;
const InputMappingValueIDDescriptions AprInputMappingValueIDDescriptions;
const OutputMappingValueIDStrings AprOutputMappingValueIDStrings;
const OutputMappingValueIDDescriptions AprOutputMappingValueIDDescriptions;
}  // namespace
// Object and class share their name; declared in the class's own scope the
// object hides the class.
static const OpModeSupportedErrorTypeStrings OpModeSupportedErrorTypeStrings;
// After this line the plain name means the object; to name the type, write "struct" before it.
static const DataAccessCommonErrorTypeStrings DataAccessCommonErrorTypeStrings;
static const DriveProfileTypeStrings DriveProfileTypeStrings;
static const NetworkTechnologyStrings NetworkTechnologyStrings;
#endif

// Takes the raw 16-bit number, the underlying type of AxisProfileCommandType, so a value from
// outside the enumeration can be passed without a cast.
const char* axisProfileCommandTypeToString(uint16_t type);
// Hidden visibility keeps this function inside the library that defines it; other libraries cannot
// link to it.
[[gnu::visibility("hidden")]] const char* axisProfileOperationModeToString(int32_t mode);
// These id functions return the text by value, so the caller's string does not depend on the
// lifetime of a table.
std::string inputMappingValueIdToString(uint32_t id);
std::string outputMappingValueIdToString(uint32_t id);
std::string inputMappingValueIdToDescription(uint32_t id);
InputMappingValueID stringToInputMappingValueID(const char* text);
OutputMappingValueID stringToOutputMappingValueID(const char* text);

struct DataAccessErrorInfo {
  DataAccessCommonErrorType type = DATA_ACCESS_NO_ERROR;
  std::string text;
};
// Unlike its neighbours this record has a plain number as its code, with no enumeration to give it
// a name.
struct FunctionSupportErrorInfo {
  int16_t code = 0;
  std::string text;
};
struct OpModeErrorInfo {
  OpModeSupportedErrorType type = OPMODE_NO_ERROR;
  std::string text;
};
// Filled by position, as in {GROUP_BASE, true}, so the order of the two members must stay. The
// default group is unknown, not the zero value GROUP_BASE, which keeps an unfilled entry
// recognisable.
struct MappingCfgInfo {
  MappingGroup group = GROUP_UNKNOWN;
  bool required = false;
};

}  // namespace comm::axisprofile

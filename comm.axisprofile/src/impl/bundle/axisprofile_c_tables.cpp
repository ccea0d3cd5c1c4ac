// The exported C functions of the per-axis tables. A null handle never
// reaches an object: it is traced (when error traces are on) and answered
// with the function's fixed result.

#include <string>
#include <vector>

#include "comm/axisprofile/axis_profile.h"
#include "comm/axisprofile/c_tables.h"

namespace comm::axisprofile {

namespace {
// A cast from void* does not adjust the address. The handle must therefore have been stored from a
// pointer of exactly type T; a pointer to a derived class with several bases could lie at another
// address. The fill functions at the end ensure this by taking the part as the same type that is
// named here, so the two places have to change together.
template <typename T>
T* object(void* handle) {
  return static_cast<T*>(handle);
}
// The message is the trace's format itself: every message is a literal
// without a conversion.
#define APR_C_MISSING(file, message, result)                              \
  do {                                                                    \
    if (handle == nullptr) {                                              \
      traceWrite(TRACE_ERROR, file, __func__, __LINE__, message);  \
      return result;                                                      \
    }                                                                     \
  } while (0)
// Joins the phrase into the message at compile time, so the phrase has to be a string literal.
// Like the macro it wraps, it expects the enclosing function's parameter to be named handle. Both
// are macros and not functions because the return has to leave the exported function, and because
// __func__ and __LINE__ should name that function in the trace.
#define APR_CMD_MISSING(phrase, result) \
  APR_C_MISSING("axisprofile_command_c", "Could not " phrase ". Interface-Handle is missing or cast failed!", result)

// Source names for the trace, one for each table except the command table, whose name is written
// inside the macro above and in the functions that need their own wording.
constexpr const char* PROFILE_C = "axisprofile_c";
constexpr const char* STATUS_C = "axisprofile_status_control_c";
constexpr const char* CYCLIC_C = "axisprofile_cyclic_data_c";
constexpr const char* DIAG_C = "axisprofile_diag_msg_c";
constexpr const char* BOOT_C = "axisprofile_booting_config_c";
constexpr const char* PROBE_C = "axisprofile_probe_c";
// Shared by the five cyclic data functions that use it; the function name in the trace tells them
// apart.
#define VALUE_TEXT "Could not get the specific value of drive. Interface-Handle is missing or cast failed!"
}  // namespace

extern "C" {

// --- profile table ---------------------------------------------------------
const IAxisProfileCommandC* AXISPROFILE_getCommandInterfaceC(void* handle) {
  // The check has to come before the cast is used, since the call below needs a real object. The
  // functions in this block have C linkage: their symbols carry no namespace or parameter types,
  // so a name must be unique in the whole program and cannot be overloaded.
  APR_C_MISSING(PROFILE_C, "Could not get command C-Interface. Interface-Handle is missing or cast failed!", nullptr);
  return object<IAxisProfileInternal>(handle)->getCommandInterfaceC();
}
const IAxisProfileStatusControlC* AXISPROFILE_getStatusControlInterfaceC(void* handle) {
  // The caller gets the pointer exactly as the profile returns it. The sub-table has its own
  // handle, so its functions are called with that handle and not with the profile's.
  APR_C_MISSING(PROFILE_C, "Could not get status/control C-Interface. Interface-Handle is missing or cast failed!",
                nullptr);
  return object<IAxisProfileInternal>(handle)->getStatusControlInterfaceC();
}
const IAxisProfileCyclicDataC* AXISPROFILE_getCyclicDataInterfaceC(void* handle) {
  APR_C_MISSING(PROFILE_C, "Could not get cyclic data C-Interface. Interface-Handle is missing or cast failed!",
                nullptr);
  return object<IAxisProfileInternal>(handle)->getCyclicDataInterfaceC();
}
AxisProfileResultC AXISPROFILE_setDeviceAddress(void* handle, unsigned int address) {
  // APR_NULL_POINTER is used where the function returns a result code; functions that return a
  // value, a bool or a pointer need a substitute from their own range.
  APR_C_MISSING(PROFILE_C, "Could not set device address. Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  return object<IAxisProfileInternal>(handle)->setDeviceAddress(address);
}
unsigned int AXISPROFILE_getDeviceAddress(void* handle) {
  // A missing handle yields 0, which looks the same as a device address of 0. Only the trace
  // separates the two.
  APR_C_MISSING(PROFILE_C, "Could not get device address. Interface-Handle is missing or cast failed!", 0u);
  return object<IAxisProfileInternal>(handle)->getDeviceAddress();
}
int32_t AXISPROFILE_getProfileType(void* handle) {
  APR_C_MISSING(PROFILE_C, "Could not get profile type. Interface-Handle is missing or cast failed!", 0);
  return object<IAxisProfileInternal>(handle)->getProfileType();
}
AxisProfileResultC AXISPROFILE_getDeviceState(void* handle) {
  APR_C_MISSING(PROFILE_C, "Could not get device state. Interface-Handle is missing or cast failed!", APR_NULL_POINTER);
  return object<IAxisProfileInternal>(handle)->getDeviceState();
}
int32_t AXISPROFILE_getDeviceScalingType(void* handle, int32_t valueType) {
  // Answers -1 without a handle, unlike the profile type and category, which answer 0. The value
  // type is handed on as a plain number and is not checked here.
  APR_C_MISSING(PROFILE_C, "Could not get device scaling type. Interface-Handle is missing or cast failed!", -1);
  return object<IAxisProfileInternal>(handle)->getDeviceScalingType(valueType);
}
const IAxisProfileBootingConfigC* AXISPROFILE_getBootingConfigInterfaceC(void* handle) {
  APR_C_MISSING(PROFILE_C, "Could not get booting config C-Interface. Interface-Handle is missing or cast failed!",
                nullptr);
  return object<IAxisProfileInternal>(handle)->getBootingConfigInterfaceC();
}
const IAxisProfileDiagMsgC* AXISPROFILE_getDiagMsgInterfaceC(void* handle) {
  APR_C_MISSING(PROFILE_C,
                "Could not get diagnostic message C-Interface. Interface-Handle is missing or cast failed!", nullptr);
  return object<IAxisProfileInternal>(handle)->getDiagMsgInterfaceC();
}
const IAxisProfileProbeC* AXISPROFILE_getProbeInterfaceC(void* handle) {
  APR_C_MISSING(PROFILE_C, "Could not get probe C-Interface. Interface-Handle is missing or cast failed!", nullptr);
  return object<IAxisProfileInternal>(handle)->getProbeInterfaceC();
}
int32_t AXISPROFILE_getProfileCategory(void* handle) {
  APR_C_MISSING(PROFILE_C,
                "Could not get getProfileCategory method. Interface-Handle is missing or cast failed!", 0);
  return object<IAxisProfileInternal>(handle)->getProfileCategory();
}

// --- command table ---------------------------------------------------------
AxisProfileResultC AXISPROFILE_clearDeviceError(void* handle) {
  // Commands return a result code, and so does the missing handle, so a caller can treat both
  // failures in one place.
  APR_CMD_MISSING("clear device error", APR_NULL_POINTER);
  return object<AxisProfileCommand>(handle)->clearDeviceError();
}
AxisProfileResultC AXISPROFILE_setAndCheckPositiveStop(void* handle, int32_t stop) {
  APR_CMD_MISSING("set positive stop", APR_NULL_POINTER);
  return object<AxisProfileCommand>(handle)->setAndCheckPositiveStop(stop);
}
AxisProfileResultC AXISPROFILE_setAndCheckClampingTorque(void* handle, double torque) {
  APR_CMD_MISSING("set clamping torque", APR_NULL_POINTER);
  return object<AxisProfileCommand>(handle)->setAndCheckClampingTorque(torque);
}
AxisProfileResultC AXISPROFILE_getClampingTorque(void* handle, double* torque) {
  // The output pointer is passed on as a pointer and is not tested here, so a null torque reaches
  // the command part unchanged. Functions whose method takes a reference have to test first, as
  // checkAxisHomed does below.
  APR_CMD_MISSING("get clamping torque", APR_NULL_POINTER);
  return object<AxisProfileCommand>(handle)->getClampingTorque(torque);
}
AxisProfileResultC AXISPROFILE_checkStandStill(void* handle, bool* standStill) {
  APR_CMD_MISSING("check standstill", APR_NULL_POINTER);
  return object<AxisProfileCommand>(handle)->checkStandStill(standStill);
}
// The lower-case "standStill" in this name matches the field in the command table, while the
// method it calls is spelled setAndCheckStandStillWindow. Renaming one side means changing the
// table and its filling too.
AxisProfileResultC AXISPROFILE_setAndCheckstandStillWindow(void* handle, double window) {
  APR_CMD_MISSING("set standstill window", APR_NULL_POINTER);
  return object<AxisProfileCommand>(handle)->setAndCheckStandStillWindow(window);
}
AxisProfileResultC AXISPROFILE_getStandStillWindow(void* handle, double* window) {
  APR_CMD_MISSING("get standstill window", APR_NULL_POINTER);
  return object<AxisProfileCommand>(handle)->getStandStillWindow(window);
}
AxisProfileResultC AXISPROFILE_activateCyclicStandStillCheck(void* handle) {
  APR_CMD_MISSING("activate CyclicStandStillCheck", APR_NULL_POINTER);
  return object<AxisProfileCommand>(handle)->activateCyclicStandStillCheck();
}
AxisProfileResultC AXISPROFILE_deactivateCyclicStandStillCheck(void* handle) {
  APR_CMD_MISSING("deactivate CyclicStandStillCheck", APR_NULL_POINTER);
  return object<AxisProfileCommand>(handle)->deactivateCyclicStandStillCheck();
}
AxisProfileResultC AXISPROFILE_setAbsolutePosition(void* handle, double position, int32_t encoder, bool flag) {
  // Position, encoder number and flag go through unchanged; range checks are not made at this
  // level.
  APR_CMD_MISSING("set absolute position", APR_NULL_POINTER);
  return object<AxisProfileCommand>(handle)->setAbsolutePosition(position, encoder, flag);
}
AxisProfileResultC AXISPROFILE_referencingAxis(void* handle, double position, int32_t encoder) {
  APR_CMD_MISSING("reference axis", APR_NULL_POINTER);
  return object<AxisProfileCommand>(handle)->referencingAxis(position, encoder);
}
AxisProfileResultC AXISPROFILE_resetReferencingAxis(void* handle) {
  APR_CMD_MISSING("reset reference axis", APR_NULL_POINTER);
  return object<AxisProfileCommand>(handle)->resetReferencingAxis();
}
AxisProfileResultC AXISPROFILE_setReferencingPosition(void* handle, double position, int32_t encoder, int32_t mode) {
  // Spells its message out with the full macro, as do the two state queries below. The mode
  // travels as int32_t because the C signature uses plain integers; the cast to RefMode does not
  // check it, so an unknown number arrives at the method as it is.
  APR_C_MISSING("axisprofile_command_c", "Could not set reference position. Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  return object<AxisProfileCommand>(handle)->setReferencingPosition(position, encoder, static_cast<RefMode>(mode));
}
AxisProfileResultC AXISPROFILE_checkAxisHomed(void* handle, bool* homed) {
  APR_CMD_MISSING("check homed status", APR_NULL_POINTER);
  // The method takes a reference, and forming one from a null pointer is undefined, so the pointer
  // is tested first. This case returns the same code as a missing handle but writes no trace.
  if (homed == nullptr) return APR_NULL_POINTER;
  return object<AxisProfileCommand>(handle)->checkAxisHomed(*homed);
}
AxisProfileResultC AXISPROFILE_resetAxisProfileCommandState(void* handle, uint16_t type) {
  // The command type is cast without a check, here and in the next two functions: any 16-bit
  // number is passed on.
  APR_CMD_MISSING("reset command state", APR_NULL_POINTER);
  return object<AxisProfileCommand>(handle)->resetAxisProfileCommandState(static_cast<AxisProfileCommandType>(type));
}
AxisProfileResultC AXISPROFILE_abortAxisProfileCommand(void* handle, uint16_t type) {
  APR_CMD_MISSING("abort command", APR_NULL_POINTER);
  return object<AxisProfileCommand>(handle)->abortAxisProfileCommand(static_cast<AxisProfileCommandType>(type));
}
int32_t AXISPROFILE_getAxisProfileCommandState(void* handle, uint16_t type) {
  // Returns a state and not a result code, hence -1 without a handle. APR_NULL_POINTER would be
  // taken for a command state.
  APR_C_MISSING("axisprofile_command_c", "Could not get command state. Interface-Handle is missing or cast failed!", -1);
  return object<AxisProfileCommand>(handle)->getAxisProfileCommandState(static_cast<AxisProfileCommandType>(type));
}
AxisProfileResultC AXISPROFILE_getCommandsAtDeterminedState(void* handle, int16_t state, void* list) {
  APR_C_MISSING("axisprofile_command_c", "Could not get command state. Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  // The list is declared void* because a C signature cannot name a std::vector. The caller must
  // pass the address of a std::vector<AxisProfileCommandType>; nothing here can detect another
  // type, and using one is undefined behaviour.
  if (list == nullptr) return APR_NULL_POINTER;
  return object<AxisProfileCommand>(handle)->getCommandsAtDeterminedState(
      static_cast<AxisprofileCommandState>(state), *static_cast<std::vector<AxisProfileCommandType>*>(list));
}
AxisProfileResultC AXISPROFILE_resetAbsolutePosition(void* handle) {
  APR_CMD_MISSING("reset absolute position", APR_NULL_POINTER);
  return object<AxisProfileCommand>(handle)->resetAbsolutePosition();
}

// --- status/control table --------------------------------------------------
#define SC(handle) object<AxisProfileStatusControl>(handle)
uint32_t AXISPROFILE_getStatusWord(void* handle) {
  APR_C_MISSING(STATUS_C, "Could not get Statusword. Interface-Handle is missing or cast failed!", 0u);
  return SC(handle)->getStatusWord();
}
bool AXISPROFILE_checkOperationMode(void* handle, int32_t mode) {
  // False without a handle, which reads the same as "another mode is active".
  APR_C_MISSING(STATUS_C, "Could not check operation mode. Interface-Handle is missing or cast failed!", false);
  return SC(handle)->checkOperationMode(static_cast<AxisProfileOperationMode>(mode));
}
int32_t AXISPROFILE_getOperationMode(void* handle) {
  APR_C_MISSING(STATUS_C, "Could not get operation mode. Interface-Handle is missing or cast failed!", 0);
  // The enum converts to int32_t by itself on return; the opposite direction, in the check and set
  // functions, needs the explicit cast.
  return SC(handle)->getOperationMode();
}
bool AXISPROFILE_checkPowerMode(void* handle, int32_t mode) {
  APR_C_MISSING(STATUS_C, "Could not check power mode. Interface-Handle is missing or cast failed!", false);
  return SC(handle)->checkPowerMode(static_cast<AxisProfilePowerMode>(mode));
}
int32_t AXISPROFILE_getPowerMode(void* handle) {
  APR_C_MISSING(STATUS_C, "Could not get power mode. Interface-Handle is missing or cast failed!", 0);
  return SC(handle)->getPowerMode();
}
bool AXISPROFILE_checkError(void* handle) {
  // A missing handle also gives false here. A caller that must tell "no error" from "no handle"
  // has to check the handle itself.
  APR_C_MISSING(STATUS_C, "Could not check error. Interface-Handle is missing or cast failed!", false);
  return SC(handle)->checkError();
}
AxisProfileResultC AXISPROFILE_setControlWord(void* handle, unsigned short controlWord) {
  APR_C_MISSING(STATUS_C, "Could not set controlword. Interface-Handle is missing or cast failed!", APR_NULL_POINTER);
  return SC(handle)->setControlWord(controlWord);
}
AxisProfileResultC AXISPROFILE_setOperationMode(void* handle, int32_t mode) {
  // The number is cast to the mode type as it comes. Whether the device accepts the mode is for
  // the method to decide and report in its result.
  APR_C_MISSING(STATUS_C, "Could not set operation mode. Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  return SC(handle)->setOperationMode(static_cast<AxisProfileOperationMode>(mode));
}
AxisProfileResultC AXISPROFILE_setPowerMode(void* handle, int32_t mode) {
  APR_C_MISSING(STATUS_C, "Could not set power mode. Interface-Handle is missing or cast failed!", APR_NULL_POINTER);
  return SC(handle)->setPowerMode(static_cast<AxisProfilePowerMode>(mode));
}
bool AXISPROFILE_cyclicStandStillCheck(void* handle) {
  APR_C_MISSING(STATUS_C, "Could not check standstill. Interface-Handle is missing or cast failed!", false);
  return SC(handle)->cyclicStandStillCheck();
}
bool AXISPROFILE_checkOperationModeSupported(void* handle, int32_t mode, void* info) {
  APR_C_MISSING(STATUS_C, "Could not check operation mode. Interface-Handle is missing or cast failed!", false);
  // The caller may pass null when it does not want the details. The method needs an object to
  // write to, so a local one takes the place of the missing one and is dropped on return.
  // Otherwise info must point to an OpModeErrorInfo, as the void pointer carries no type.
  OpModeErrorInfo scratch;
  OpModeErrorInfo& target = info != nullptr ? *static_cast<OpModeErrorInfo*>(info) : scratch;
  return SC(handle)->checkOperationModeSupported(static_cast<AxisProfileOperationMode>(mode), target);
}
bool AXISPROFILE_isDeviceFollowsControl(void* handle) {
  APR_C_MISSING(STATUS_C, "Could not check if device follows control. Interface-Handle is missing or cast failed!",
                false);
  return SC(handle)->isDeviceFollowsControl();
}
AxisProfileResultC AXISPROFILE_setDriveHaltMode(void* handle, bool halt) {
  APR_C_MISSING(STATUS_C, "Could not set drive halt into device. Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  return SC(handle)->setDriveHaltMode(halt);
}
AxisProfileResultC AXISPROFILE_getDriveHaltMode(void* handle, bool* halt) {
  APR_C_MISSING(STATUS_C, "Could not get the drive halt mode. Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  // The method writes through a reference, so null is refused before the call, with the same code
  // as a missing handle but without a trace.
  if (halt == nullptr) return APR_NULL_POINTER;
  return SC(handle)->getDriveHaltMode(*halt);
}
bool AXISPROFILE_deviceHasWarning(void* handle) {
  APR_C_MISSING(STATUS_C, "Could not check if device has waning. Interface-Handle is missing or cast failed!", false);
  return SC(handle)->deviceHasWarning();
}
uint32_t AXISPROFILE_checkReadyToOperate(void* handle) {
  // Returns a number, not a result code. The 0 for a missing handle cannot be told from a 0
  // returned by the part.
  APR_C_MISSING(STATUS_C, "Could not check if device is ready to operate. Interface-Handle is missing or cast failed!",
                0u);
  return SC(handle)->checkReadyToOperate();
}
#undef SC

// --- cyclic data table -----------------------------------------------------
#define CD(handle) object<AxisProfileCyclicData>(handle)
AxisProfileResultC AXISPROFILE_getActualValuesDevice(void* handle, ActualValuesDevice* values) {
  // The pointer is handed on untested, as the method takes a pointer and not a reference.
  APR_C_MISSING(CYCLIC_C, "Could not get actual device values. Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  return CD(handle)->getActualValuesDevice(values);
}
AxisProfileResultC AXISPROFILE_setCommandValuesDevice(void* handle, CommandValuesDevice values) {
  // The command values arrive by value: the caller's structure is copied for the call, and
  // changing it afterwards has no effect on what was passed.
  APR_C_MISSING(CYCLIC_C, "Could not set command device values. Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  return CD(handle)->setCommandValuesDevice(values);
}
AxisProfileResultC AXISPROFILE_getDigitalInputValueBit(void* handle, int32_t type, bool* value) {
  APR_C_MISSING(CYCLIC_C,
                "Could not get the specific bit value of digital input. Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  // Tested here because the next line dereferences it. When the function leaves at this point, the
  // method has not been called.
  if (value == nullptr) return APR_NULL_POINTER;
  return CD(handle)->getDigitalInputValueBit(static_cast<DigitalInputValueBitType>(type), *value);
}
bool AXISPROFILE_checkActualValueAvailabilityNRT(void* handle, int32_t valueType, void* info) {
  APR_C_MISSING(CYCLIC_C, "Could not check the actual value availability. Interface-Handle is missing or cast failed!",
                false);
  // Works like the operation mode check above: a local object receives the details when the caller
  // passes null. A non-null info has to point to a DataAccessErrorInfo.
  DataAccessErrorInfo scratch;
  DataAccessErrorInfo& target = info != nullptr ? *static_cast<DataAccessErrorInfo*>(info) : scratch;
  return CD(handle)->checkActualValueAvailabilityNRT(static_cast<AxisProfileValueTypeID>(valueType), target);
}
AxisProfileResultC AXISPROFILE_getSafetyOperationMode(void* handle, int32_t* mode) {
  APR_C_MISSING(CYCLIC_C, VALUE_TEXT, APR_NULL_POINTER);
  if (mode == nullptr) return APR_NULL_POINTER;
  // An int32_t cannot be bound to a reference to the enum, so the value goes through a local. The
  // local starts with the caller's number, which means *mode is read and must be initialised
  // before the call.
  SafetyOperationMode m = static_cast<SafetyOperationMode>(*mode);
  // The result is kept so that the local can be copied back before returning, on success and on
  // failure alike. If the method fails without writing, the caller's own number is copied back: a
  // mode that went in as 1 is still 1.
  const AxisProfileResult result = CD(handle)->getSafetyOperationMode(m);
  *mode = m;
  return result;
}
AxisProfileResultC AXISPROFILE_getSingleUserPDODataFromDevice(void* handle, unsigned char index,
                                                              UserPDODataInfo* info) {
  APR_C_MISSING(CYCLIC_C, VALUE_TEXT, APR_NULL_POINTER);
  // Only the pointer is tested here. The index, 0 to 255 by its type, goes to the method as it is.
  if (info == nullptr) return APR_NULL_POINTER;
  return CD(handle)->getSingleUserPDODataFromDevice(index, *info);
}
AxisProfileResultC AXISPROFILE_setSingleUserPDODataToDevice(void* handle, unsigned char index, UserPDODataInfo info) {
  // There is no pointer to test, because the data comes by value; compare the reading function
  // above, which fills the caller's structure.
  APR_C_MISSING(CYCLIC_C, VALUE_TEXT, APR_NULL_POINTER);
  return CD(handle)->setSingleUserPDODataToDevice(index, info);
}
bool AXISPROFILE_checkSingleUserPDOActiveFromDevice(void* handle, unsigned char index) {
  // False stands for a missing handle as well as for an entry that is not active. The same holds
  // for the next function, which asks about the opposite direction.
  APR_C_MISSING(CYCLIC_C, VALUE_TEXT, false);
  return CD(handle)->checkSingleUserPDOActiveFromDevice(index);
}
bool AXISPROFILE_checkSingleUserPDOActiveToDevice(void* handle, unsigned char index) {
  APR_C_MISSING(CYCLIC_C, VALUE_TEXT, false);
  return CD(handle)->checkSingleUserPDOActiveToDevice(index);
}
double AXISPROFILE_getEffectiveTimeOfActOutput(void* handle) {
  // With no handle the time is 0.0, an ordinary number that a calculation would simply use.
  // Callers that compute with it should make sure of the handle first.
  APR_C_MISSING(CYCLIC_C, "Could not get effective time of actual output. Interface-Handle is missing or cast failed!",
                0.0);
  return CD(handle)->getEffectiveTimeOfActOutput();
}
double AXISPROFILE_getLatchTimeOfActInput(void* handle) {
  APR_C_MISSING(CYCLIC_C, "Could not get latch time of actual input. Interface-Handle is missing or cast failed!",
                0.0);
  return CD(handle)->getLatchTimeOfActInput();
}
#undef CD

// --- diagnosis-message table -----------------------------------------------
int32_t AXISPROFILE_getErrorType(void* handle) {
  // Gives -1 and not one of the result codes, since the return value is an error type.
  APR_C_MISSING(DIAG_C, "Could not get error type. Interface-Handle is missing or cast failed!", -1);
  return object<AxisProfileDiagMsg>(handle)->getErrorType();
}
int32_t AXISPROFILE_getErrorCode(void* handle) {
  // The part also uses -1 as its initial and reset value, so "no handle" and "no code recorded"
  // look alike to the caller.
  APR_C_MISSING(DIAG_C, "Could not get error code. Interface-Handle is missing or cast failed!", -1);
  return object<AxisProfileDiagMsg>(handle)->getErrorCode();
}

// --- booting configuration table -------------------------------------------
#define BC(handle) object<AxisProfileBootingConfig>(handle)
bool AXISPROFILE_checkBrakeDelaySupport(void* handle) {
  APR_C_MISSING(BOOT_C,
                "Could not get brake delay support on current device. Interface-Handle is missing or cast failed!",
                false);
  return BC(handle)->checkBrakeDelaySupport();
}
AxisProfileResultC AXISPROFILE_getErrorBrakeDelayInfo(void* handle, int32_t type, bool* enabled, double* delay) {
  APR_C_MISSING(BOOT_C, "Could not get brake delay information. Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  // Both pointers are tested before the call, so if either is null neither output is written, not
  // even the valid one.
  if (enabled == nullptr || delay == nullptr) return APR_NULL_POINTER;
  return BC(handle)->getErrorBrakeDelayInfo(static_cast<AxisProfileDeviceErrorType>(type), *enabled, *delay);
}
AxisProfileResultC AXISPROFILE_getErrorBrakeDynLimit(void* handle, int32_t type, double* deceleration,
                                                     double* jerk) {
  APR_C_MISSING(BOOT_C, "Could not get multi brake dynamic limit, Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  // The same all-or-nothing rule as for the brake delay: one null pointer is enough to skip the
  // call.
  if (deceleration == nullptr || jerk == nullptr) return APR_NULL_POINTER;
  return BC(handle)->getErrorBrakeDynLimit(static_cast<AxisProfileDeviceErrorType>(type), *deceleration, *jerk);
}
AxisProfileResultC AXISPROFILE_getPositionDataFormat(void* handle, int32_t* format) {
  APR_C_MISSING(BOOT_C,
                "Could not get position data format from current device, Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  if (format == nullptr) return APR_NULL_POINTER;
  return BC(handle)->getPositionDataFormat(*format);
}
AxisProfileResultC AXISPROFILE_checkAndSetModulo(void* handle, double modulo, void* reason) {
  APR_C_MISSING(BOOT_C, "Could not check and set modulo value, Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  // The reason is optional. With null, the text goes to a local string and is lost on return;
  // otherwise the caller must pass the address of a constructed std::string, since the method uses
  // it as an existing object.
  std::string scratch;
  std::string& target = reason != nullptr ? *static_cast<std::string*>(reason) : scratch;
  return BC(handle)->checkAndSetModulo(modulo, target);
}
bool AXISPROFILE_checkFunctionSupported(void* handle, int32_t function, void* info) {
  // Written out and not done with the macro, because the missing handle has to be reported in the
  // caller's error info as well before returning false.
  if (handle == nullptr) {
    traceWrite(TRACE_ERROR, BOOT_C, __func__, __LINE__,
                      "Could not check function supported information, Interface-Handle is missing or cast failed!");
    // The info is optional here too. When present it receives code -1 and a text, so the caller
    // can tell a missing handle from a function that the device does not support; both return
    // false.
    if (info != nullptr) {
      auto* error = static_cast<FunctionSupportErrorInfo*>(info);
      error->code = -1;
      error->text = "Invalid Interface-Handle";
    }
    return false;
  }
  FunctionSupportErrorInfo scratch;
  FunctionSupportErrorInfo& target = info != nullptr ? *static_cast<FunctionSupportErrorInfo*>(info) : scratch;
  // No cast is needed: FunctionSupport is an alias for int32_t, not an enum.
  return BC(handle)->checkFunctionSupported(function, target);
}
#undef BC

// --- probe table -----------------------------------------------------------
#define PR(handle) object<AxisProfileProbe>(handle)
AxisProfileResultC AXISPROFILE_probeBaseConfig(void* handle, int32_t index, ProbeBaseConfig config, bool flag) {
  // The configuration is passed by value and so copied for the call. The index is cast to
  // ProbeIndex without a check, as in the other probe functions that take one, so its range is not
  // tested at this level.
  APR_C_MISSING(PROBE_C,
                "Could not get probe control word configuration, Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  return PR(handle)->probeBaseConfig(static_cast<ProbeIndex>(index), config, flag);
}
AxisProfileResultC AXISPROFILE_probeExtConfig(void* handle, int32_t index, ProbeExtConfig config, bool flag) {
  APR_C_MISSING(PROBE_C,
                "Could not get probe extended control word configuration, Interface-Handle is missing or cast "
                "failed!",
                APR_NULL_POINTER);
  return PR(handle)->probeExtConfig(static_cast<ProbeIndex>(index), config, flag);
}
AxisProfileResultC AXISPROFILE_probeStatusCtrl(void* handle, int32_t index, bool enable) {
  APR_C_MISSING(PROBE_C, "Could not enable/disable the probe, Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  return PR(handle)->probeStatusCtrl(static_cast<ProbeIndex>(index), enable);
}
AxisProfileResultC AXISPROFILE_getProbeActualValuesRT(void* handle, int32_t index, ProbeActualValues* values) {
  // The output pointer is not tested here and reaches the method as passed, null included.
  APR_C_MISSING(PROBE_C, "Could not get probe acutal values, Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  return PR(handle)->getProbeActualValuesRT(static_cast<ProbeIndex>(index), values);
}
AxisProfileResultC AXISPROFILE_onlineChangeParams(void* handle, int32_t index, ProbeUpdateMeasurement update) {
  APR_C_MISSING(PROBE_C, "Could not online change parameters, Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  return PR(handle)->onlineChangeParams(static_cast<ProbeIndex>(index), update);
}
AxisProfileResultC AXISPROFILE_getProbeValues(void* handle, int32_t index, ProbeBaseConfig* base,
                                              ProbeExtConfig* ext) {
  // Both output pointers go on untested, so what happens when one of them is null is decided by
  // the method.
  APR_C_MISSING(PROBE_C, "Could not get probe values, Interface-Handle is missing or cast failed!", APR_NULL_POINTER);
  return PR(handle)->getProbeValues(static_cast<ProbeIndex>(index), base, ext);
}
AxisProfileResultC AXISPROFILE_isProbeSupported(void* handle) {
  // Despite its name this returns a result code and not a bool. Compare it with the result
  // constants; testing it for true or false would give the wrong meaning.
  APR_C_MISSING(PROBE_C, "Could not check if probe is supported, Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  return PR(handle)->isProbeSupported();
}
AxisProfileResultC AXISPROFILE_abortAndResetProbe(void* handle) {
  // Takes no index, so unlike the other probe actions it cannot be limited to one probe by the
  // caller.
  APR_C_MISSING(PROBE_C, "Could not abort and reset probe, Interface-Handle is missing or cast failed!",
                APR_NULL_POINTER);
  return PR(handle)->abortAndResetProbe();
}
#undef PR

}  // extern "C"

// --- filling ---------------------------------------------------------------

void fillProfileTable(IAxisProfileC* t, IAxisProfileInternal* profile) {
  *t = IAxisProfileC{};
  // The table was reset as a whole just before, so a function field that is not assigned below is
  // null and not left over from earlier contents. The reset has to stay first, or it would wipe
  // the handle and the functions. The handle is stored from an IAxisProfileInternal pointer
  // because the exported functions cast it back to that type.
  t->handle = profile;
  t->getCommandInterfaceC = AXISPROFILE_getCommandInterfaceC;
  t->getStatusControlInterfaceC = AXISPROFILE_getStatusControlInterfaceC;
  t->getCyclicDataInterfaceC = AXISPROFILE_getCyclicDataInterfaceC;
  t->setDeviceAddress = AXISPROFILE_setDeviceAddress;
  t->getDeviceAddress = AXISPROFILE_getDeviceAddress;
  t->getProfileType = AXISPROFILE_getProfileType;
  t->getDeviceState = AXISPROFILE_getDeviceState;
  t->getDeviceScalingType = AXISPROFILE_getDeviceScalingType;
  t->getBootingConfigInterfaceC = AXISPROFILE_getBootingConfigInterfaceC;
  t->getDiagMsgInterfaceC = AXISPROFILE_getDiagMsgInterfaceC;
  t->getProbeInterfaceC = AXISPROFILE_getProbeInterfaceC;
  t->getProfileCategory = AXISPROFILE_getProfileCategory;
}

// Fills in the handle and nineteen functions. A new command needs three matching changes: a field
// in the table, an exported function, and the assignment here. The compiler checks that each
// function's signature fits its field, but a forgotten assignment goes unnoticed and leaves a null
// pointer.
void fillCommandTable(IAxisProfileCommandC* t, AxisProfileCommand* part) {
  *t = IAxisProfileCommandC{};
  t->handle = part;
  t->clearDeviceError = AXISPROFILE_clearDeviceError;
  t->setAndCheckPositiveStop = AXISPROFILE_setAndCheckPositiveStop;
  t->setAndCheckClampingTorque = AXISPROFILE_setAndCheckClampingTorque;
  t->getClampingTorque = AXISPROFILE_getClampingTorque;
  t->checkStandStill = AXISPROFILE_checkStandStill;
  // Field and function share the lower-case spelling; see the function's definition.
  t->setAndCheckstandStillWindow = AXISPROFILE_setAndCheckstandStillWindow;
  t->getStandStillWindow = AXISPROFILE_getStandStillWindow;
  t->activateCyclicStandStillCheck = AXISPROFILE_activateCyclicStandStillCheck;
  t->deactivateCyclicStandStillCheck = AXISPROFILE_deactivateCyclicStandStillCheck;
  t->setAbsolutePosition = AXISPROFILE_setAbsolutePosition;
  t->referencingAxis = AXISPROFILE_referencingAxis;
  t->resetReferencingAxis = AXISPROFILE_resetReferencingAxis;
  t->setReferencingPosition = AXISPROFILE_setReferencingPosition;
  t->checkAxisHomed = AXISPROFILE_checkAxisHomed;
  t->resetAxisProfileCommandState = AXISPROFILE_resetAxisProfileCommandState;
  t->abortAxisProfileCommand = AXISPROFILE_abortAxisProfileCommand;
  t->getAxisProfileCommandState = AXISPROFILE_getAxisProfileCommandState;
  t->getCommandsAtDeterminedState = AXISPROFILE_getCommandsAtDeterminedState;
  t->resetAbsolutePosition = AXISPROFILE_resetAbsolutePosition;
}

// Only the address of the part is stored and no method is called through it, so the table may be
// filled while the part is still being constructed. Its functions may be called only once the
// derived part is complete, because most of them end in virtual methods that the base leaves pure.
void fillStatusControlTable(IAxisProfileStatusControlC* t, AxisProfileStatusControl* part) {
  *t = IAxisProfileStatusControlC{};
  t->handle = part;
  t->getStatusWord = AXISPROFILE_getStatusWord;
  t->checkOperationMode = AXISPROFILE_checkOperationMode;
  t->getOperationMode = AXISPROFILE_getOperationMode;
  t->checkPowerMode = AXISPROFILE_checkPowerMode;
  t->getPowerMode = AXISPROFILE_getPowerMode;
  t->checkError = AXISPROFILE_checkError;
  t->setControlWord = AXISPROFILE_setControlWord;
  t->setOperationMode = AXISPROFILE_setOperationMode;
  t->setPowerMode = AXISPROFILE_setPowerMode;
  t->cyclicStandStillCheck = AXISPROFILE_cyclicStandStillCheck;
  t->checkOperationModeSupported = AXISPROFILE_checkOperationModeSupported;
  t->isDeviceFollowsControl = AXISPROFILE_isDeviceFollowsControl;
  t->setDriveHaltMode = AXISPROFILE_setDriveHaltMode;
  t->getDriveHaltMode = AXISPROFILE_getDriveHaltMode;
  t->deviceHasWarning = AXISPROFILE_deviceHasWarning;
  t->checkReadyToOperate = AXISPROFILE_checkReadyToOperate;
}

// The handle has to be an AxisProfileCyclicData pointer, the type used by the cast in the cyclic
// data functions. Passing a null part is possible: each function then takes its missing-handle
// path and returns its fixed result.
void fillCyclicDataTable(IAxisProfileCyclicDataC* t, AxisProfileCyclicData* part) {
  *t = IAxisProfileCyclicDataC{};
  t->handle = part;
  t->getActualValuesDevice = AXISPROFILE_getActualValuesDevice;
  t->setCommandValuesDevice = AXISPROFILE_setCommandValuesDevice;
  t->getDigitalInputValueBit = AXISPROFILE_getDigitalInputValueBit;
  t->checkActualValueAvailabilityNRT = AXISPROFILE_checkActualValueAvailabilityNRT;
  t->getSafetyOperationMode = AXISPROFILE_getSafetyOperationMode;
  t->getSingleUserPDODataFromDevice = AXISPROFILE_getSingleUserPDODataFromDevice;
  t->setSingleUserPDODataToDevice = AXISPROFILE_setSingleUserPDODataToDevice;
  t->checkSingleUserPDOActiveFromDevice = AXISPROFILE_checkSingleUserPDOActiveFromDevice;
  t->checkSingleUserPDOActiveToDevice = AXISPROFILE_checkSingleUserPDOActiveToDevice;
  t->getEffectiveTimeOfActOutput = AXISPROFILE_getEffectiveTimeOfActOutput;
  t->getLatchTimeOfActInput = AXISPROFILE_getLatchTimeOfActInput;
}

// The part is not owned by the table. Whoever keeps a copy of the table must stop using it before
// the part is destroyed, as the handle would then point to freed memory and the null test would
// not notice.
void fillDiagMsgTable(IAxisProfileDiagMsgC* t, AxisProfileDiagMsg* part) {
  *t = IAxisProfileDiagMsgC{};
  t->handle = part;
  t->getErrorType = AXISPROFILE_getErrorType;
  t->getErrorCode = AXISPROFILE_getErrorCode;
}

// Exposes six operations to C callers, fewer than IAxisProfileBootingConfigInternal declares; the
// others, such as the firmware info and the device series, are reachable only from C++ through the
// sharing handler.
void fillBootingConfigTable(IAxisProfileBootingConfigC* t, AxisProfileBootingConfig* part) {
  *t = IAxisProfileBootingConfigC{};
  t->handle = part;
  t->checkBrakeDelaySupport = AXISPROFILE_checkBrakeDelaySupport;
  t->getErrorBrakeDelayInfo = AXISPROFILE_getErrorBrakeDelayInfo;
  t->getErrorBrakeDynLimit = AXISPROFILE_getErrorBrakeDynLimit;
  t->getPositionDataFormat = AXISPROFILE_getPositionDataFormat;
  t->checkAndSetModulo = AXISPROFILE_checkAndSetModulo;
  t->checkFunctionSupported = AXISPROFILE_checkFunctionSupported;
}

// Follows the same order as the other fill functions: reset, handle, then the eight functions.
// After it returns, a caller uses the table by passing its handle as the first argument of each
// function.
void fillProbeTable(IAxisProfileProbeC* t, AxisProfileProbe* part) {
  *t = IAxisProfileProbeC{};
  t->handle = part;
  t->probeBaseConfig = AXISPROFILE_probeBaseConfig;
  t->probeExtConfig = AXISPROFILE_probeExtConfig;
  t->probeStatusCtrl = AXISPROFILE_probeStatusCtrl;
  t->getProbeActualValuesRT = AXISPROFILE_getProbeActualValuesRT;
  t->onlineChangeParams = AXISPROFILE_onlineChangeParams;
  t->getProbeValues = AXISPROFILE_getProbeValues;
  t->isProbeSupported = AXISPROFILE_isProbeSupported;
  t->abortAndResetProbe = AXISPROFILE_abortAndResetProbe;
}

}  // namespace comm::axisprofile

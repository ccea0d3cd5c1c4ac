/* The per-axis C tables of an axis profile: the profile table and its six
 * part tables. Word 0 of every table is the handle of its object; every
 * function takes that handle first. Arguments that are C++ objects on the
 * other side (texts, lists, error records) travel as opaque pointers.
 * This header compiles as C and as C++. */
#ifndef COMM_AXISPROFILE_AXISPROFILE_C_H
#define COMM_AXISPROFILE_AXISPROFILE_C_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
namespace comm {
namespace axisprofile {
extern "C" {
#endif

/* Fixed at 32 bits, so C and C++ callers agree on its size without sharing an enum. It is only a
   typedef: the compiler accepts any int32_t here, so a mode or a state passed on as a result goes
   unnoticed. */
typedef int32_t AxisProfileResultC;

/* Five command values in axis units. */
typedef struct CommandValuesDevice {
  /* The struct travels by value through setCommandValuesDevice, so the callee works on its own
     copy of all five doubles. Nothing marks a field as unset: fill in every one before the call. */
  double position;
  double velocity;
  double torque;
  /* The high limit stands before the low one, so a positional initialiser that lists them from low
     to high swaps them. */
  double torqueHighVelocityLimit;
  double torqueLowVelocityLimit;
} CommandValuesDevice;

typedef struct ActualValuesDevice {
  double position;
  /* Stands between position and velocity, so positional initialisers need care: in C, {1.5, 0.2,
     3.0} turns 0.2 into valid = true and puts 3.0 into velocity. */
  bool valid;
  double velocity;
  double torque;
  uint8_t torqueVelocityLimitStatus;
} ActualValuesDevice;

/* Serves both directions: getSingleUserPDODataFromDevice fills it through a pointer,
   setSingleUserPDODataToDevice takes it by value. */
typedef struct UserPDODataInfo {
  /* A raw 64-bit container. Plain assignment converts the value instead of keeping its bits:
     assigning 2.7 stores 2. Copy the bytes to carry a floating-point pattern. */
  uint64_t data;
  bool valid;
} UserPDODataInfo;

typedef struct ProbeBaseConfig {
  uint8_t measuringMode; /* 1 continuous, 0 first event only */
  /* The switches of the probe structs are uint8_t, not bool, so a number is not reduced to 0 or 1:
     2 stays 2, and 256 is cut to 0. Write plain 0 or 1. */
  uint8_t positiveEdge;
  uint8_t negativeEdge;
} ProbeBaseConfig;

/* The three bytes are followed by padding up to the alignment of double; with 8-byte alignment
   windowStart lies at offset 8 and bytes 3 to 7 are undefined filler. Compare two configurations
   field by field, not with memcmp. */
typedef struct ProbeExtConfig {
  uint8_t expectationWindow;
  uint8_t markerFailureMonitoring;
  uint8_t timeMeasurement;
  double windowStart;
  double windowEnd;
  double positiveDeadTime;
  double negativeDeadTime;
  int32_t measuredSignal;
} ProbeExtConfig;

/* The subset of the probe settings that onlineChangeParams can carry. It has no fields for the
   dead times or for measuredSignal, so changing those goes through probeExtConfig. */
typedef struct ProbeUpdateMeasurement {
  uint8_t positiveEdge;
  uint8_t negativeEdge;
  /* These two switches stand in the opposite order to ProbeExtConfig, where expectationWindow
     comes first. Copy between the structs by field name; a byte copy would exchange them. */
  uint8_t markerFailureMonitoring;
  uint8_t expectationWindow;
  uint8_t measuringType;
  double windowStart;
  double windowEnd;
} ProbeUpdateMeasurement;

typedef struct ProbeActualValues {
  bool active;
  /* The counters hold at most 65535. Across a wrap to 0, the number of new latches is
     (uint16_t)(now - before): from 65534 to 1 this gives 3, while the same subtraction without the
     cast gives -65533. */
  uint16_t positiveLatchCount;
  uint16_t negativeLatchCount;
  double positiveEdgeValue;
  double negativeEdgeValue;
  double positiveDifference;
  uint16_t markerFailureCount;
} ProbeActualValues;

/* Declared ahead because the profile table returns pointers to the part tables before they are
   defined further down. */
struct IAxisProfileCommandC;
struct IAxisProfileStatusControlC;
struct IAxisProfileCyclicDataC;
struct IAxisProfileDiagMsgC;
struct IAxisProfileBootingConfigC;
struct IAxisProfileProbeC;

/* A call goes through the table and passes the table's own word 0, as in
   t->getDeviceState(t->handle). The parameter is void*, so passing t itself, or the handle of
   another table, compiles just as well and reaches the function as a wrong object. */
typedef struct IAxisProfileC {
  void* handle;
  const struct IAxisProfileCommandC* (*getCommandInterfaceC)(void* handle);
  const struct IAxisProfileStatusControlC* (*getStatusControlInterfaceC)(void* handle);
  const struct IAxisProfileCyclicDataC* (*getCyclicDataInterfaceC)(void* handle);
  AxisProfileResultC (*setDeviceAddress)(void* handle, unsigned int address);
  unsigned int (*getDeviceAddress)(void* handle);
  int32_t (*getProfileType)(void* handle);
  /* There is no out parameter: the answer is the result code itself. */
  AxisProfileResultC (*getDeviceState)(void* handle);
  int32_t (*getDeviceScalingType)(void* handle, int32_t valueType);
  /* Holds slot 9, counting the handle as slot 0, so that getBootingConfigInterfaceC stays at slot
     10. Removing it would shift every later entry for callers built against the present layout. */
  void* unused9;
  const struct IAxisProfileBootingConfigC* (*getBootingConfigInterfaceC)(void* handle);
  const struct IAxisProfileDiagMsgC* (*getDiagMsgInterfaceC)(void* handle);
  const struct IAxisProfileProbeC* (*getProbeInterfaceC)(void* handle);
  int32_t (*getProfileCategory)(void* handle);
  /* Slots 14 to 113, which makes the table 114 words long. A new function keeps size and offsets
     when it takes the first reserved slot and the array shrinks to 99. */
  void* reserved[100];
} IAxisProfileC;

typedef struct IAxisProfileCommandC {
  void* handle;
  AxisProfileResultC (*clearDeviceError)(void* handle);
  AxisProfileResultC (*setAndCheckPositiveStop)(void* handle, int32_t stop);
  AxisProfileResultC (*setAndCheckClampingTorque)(void* handle, double torque);
  AxisProfileResultC (*getClampingTorque)(void* handle, double* torque);
  /* Two answers: the return value is a result code, and the finding lands in standStill. Testing
     the return value as a truth value says nothing about the axis. */
  AxisProfileResultC (*checkStandStill)(void* handle, bool* standStill);
  AxisProfileResultC (*setAndCheckstandStillWindow)(void* handle, double window);
  AxisProfileResultC (*getStandStillWindow)(void* handle, double* window);
  AxisProfileResultC (*activateCyclicStandStillCheck)(void* handle);
  AxisProfileResultC (*deactivateCyclicStandStillCheck)(void* handle);
  /* The position calls differ in their last arguments: a bool here, none in referencingAxis, an
     int32_t mode in setReferencingPosition. A mode of 2 passed here would silently become true. */
  AxisProfileResultC (*setAbsolutePosition)(void* handle, double position, int32_t encoder, bool flag);
  AxisProfileResultC (*referencingAxis)(void* handle, double position, int32_t encoder);
  AxisProfileResultC (*resetReferencingAxis)(void* handle);
  AxisProfileResultC (*setReferencingPosition)(void* handle, double position, int32_t encoder, int32_t mode);
  AxisProfileResultC (*checkAxisHomed)(void* handle, bool* homed);
  AxisProfileResultC (*resetAxisProfileCommandState)(void* handle, uint16_t type);
  AxisProfileResultC (*abortAxisProfileCommand)(void* handle, uint16_t type);
  /* Returns the state as int32_t, while getCommandsAtDeterminedState takes it as int16_t. A state
     beyond 32767 does not survive that step: 70000 typically arrives as 4464. */
  int32_t (*getAxisProfileCommandState)(void* handle, uint16_t type);
  /* list: a std::vector<AxisProfileCommandType> on the C++ side */
  AxisProfileResultC (*getCommandsAtDeterminedState)(void* handle, int16_t state, void* list);
  /* Slot 19, away from setAbsolutePosition in slot 10. Moving it next to its counterpart would
     renumber the slots between them. */
  AxisProfileResultC (*resetAbsolutePosition)(void* handle);
  void* reserved[100];
} IAxisProfileCommandC;

/* Return styles are mixed in this table: the check functions mostly answer with a bool, the
   setters with a result code. Look at the slot's type before testing a return value. */
typedef struct IAxisProfileStatusControlC {
  void* handle;
  uint32_t (*getStatusWord)(void* handle);
  bool (*checkOperationMode)(void* handle, int32_t mode);
  int32_t (*getOperationMode)(void* handle);
  bool (*checkPowerMode)(void* handle, int32_t mode);
  int32_t (*getPowerMode)(void* handle);
  bool (*checkError)(void* handle);
  /* Only 16 bits wide, while getStatusWord returns 32: a control word of 0x1000F would arrive as
     0x000F. */
  AxisProfileResultC (*setControlWord)(void* handle, unsigned short controlWord);
  AxisProfileResultC (*setOperationMode)(void* handle, int32_t mode);
  AxisProfileResultC (*setPowerMode)(void* handle, int32_t mode);
  bool (*cyclicStandStillCheck)(void* handle);
  /* info: an OpModeErrorInfo on the C++ side */
  bool (*checkOperationModeSupported)(void* handle, int32_t mode, void* info);
  bool (*isDeviceFollowsControl)(void* handle);
  AxisProfileResultC (*setDriveHaltMode)(void* handle, bool halt);
  AxisProfileResultC (*getDriveHaltMode)(void* handle, bool* halt);
  bool (*deviceHasWarning)(void* handle);
  /* A 32-bit value, not a bool; storing it in a bool keeps only the difference between zero and
     non-zero. */
  uint32_t (*checkReadyToOperate)(void* handle);
  void* reserved[100];
} IAxisProfileStatusControlC;

typedef struct IAxisProfileCyclicDataC {
  void* handle;
  AxisProfileResultC (*getActualValuesDevice)(void* handle, ActualValuesDevice* values);
  AxisProfileResultC (*setCommandValuesDevice)(void* handle, CommandValuesDevice values);
  AxisProfileResultC (*getDigitalInputValueBit)(void* handle, int32_t type, bool* value);
  /* info: a DataAccessErrorInfo on the C++ side */
  bool (*checkActualValueAvailabilityNRT)(void* handle, int32_t valueType, void* info);
  /* Slots 5 and 6 keep getSafetyOperationMode at slot 7, so both must stay even though they carry
     no function type. */
  void* unused5;
  void* unused6;
  AxisProfileResultC (*getSafetyOperationMode)(void* handle, int32_t* mode);
  /* The index is one byte, 0 to 255; a caller's 256 wraps to 0 and addresses the first entry.
     Check the range before the call. */
  AxisProfileResultC (*getSingleUserPDODataFromDevice)(void* handle, unsigned char index, UserPDODataInfo* info);
  AxisProfileResultC (*setSingleUserPDODataToDevice)(void* handle, unsigned char index, UserPDODataInfo info);
  bool (*checkSingleUserPDOActiveFromDevice)(void* handle, unsigned char index);
  bool (*checkSingleUserPDOActiveToDevice)(void* handle, unsigned char index);
  /* The two time functions return the bare double, with no result code beside it to report a
     failure. */
  double (*getEffectiveTimeOfActOutput)(void* handle);
  double (*getLatchTimeOfActInput)(void* handle);
  void* reserved[100];
} IAxisProfileCyclicDataC;

typedef struct IAxisProfileDiagMsgC {
  void* handle;
  /* Type and code come from two separate calls, and nothing in the signatures ties them together.
     If the message changes in between, the pair can belong to two different messages. */
  int32_t (*getErrorType)(void* handle);
  int32_t (*getErrorCode)(void* handle);
  void* reserved[100];
} IAxisProfileDiagMsgC;

typedef struct IAxisProfileBootingConfigC {
  void* handle;
  bool (*checkBrakeDelaySupport)(void* handle);
  AxisProfileResultC (*getErrorBrakeDelayInfo)(void* handle, int32_t type, bool* enabled, double* delay);
  AxisProfileResultC (*getErrorBrakeDynLimit)(void* handle, int32_t type, double* deceleration, double* jerk);
  AxisProfileResultC (*getPositionDataFormat)(void* handle, int32_t* format);
  /* reason: a std::string on the C++ side */
  AxisProfileResultC (*checkAndSetModulo)(void* handle, double modulo, void* reason);
  /* info: a FunctionSupportErrorInfo on the C++ side */
  bool (*checkFunctionSupported)(void* handle, int32_t function, void* info);
  /* One more than the 100 of the other tables: 7 used slots and 101 reserved ones make 108 words.
     Keep that sum when adding a function. */
  void* reserved[101];
} IAxisProfileBootingConfigC;

typedef struct IAxisProfileProbeC {
  void* handle;
  AxisProfileResultC (*probeBaseConfig)(void* handle, int32_t index, ProbeBaseConfig config, bool flag);
  AxisProfileResultC (*probeExtConfig)(void* handle, int32_t index, ProbeExtConfig config, bool flag);
  AxisProfileResultC (*probeStatusCtrl)(void* handle, int32_t index, bool enable);
  AxisProfileResultC (*getProbeActualValuesRT)(void* handle, int32_t index, ProbeActualValues* values);
  AxisProfileResultC (*onlineChangeParams)(void* handle, int32_t index, ProbeUpdateMeasurement update);
  /* Reads back both halves of a configuration in one call, where writing takes two:
     probeBaseConfig and probeExtConfig. */
  AxisProfileResultC (*getProbeValues)(void* handle, int32_t index, ProbeBaseConfig* base, ProbeExtConfig* ext);
  AxisProfileResultC (*isProbeSupported)(void* handle);
  AxisProfileResultC (*abortAndResetProbe)(void* handle);
  void* reserved[100];
} IAxisProfileProbeC;

/* Profile table */
const struct IAxisProfileCommandC* AXISPROFILE_getCommandInterfaceC(void* handle);
/* These functions have C linkage, so the namespace is not part of the symbol: the AXISPROFILE_
   prefix is what keeps names such as getErrorCode apart from other libraries. Each signature
   equals that of the slot with the same name, so the address fits there without a cast. */
const struct IAxisProfileStatusControlC* AXISPROFILE_getStatusControlInterfaceC(void* handle);
const struct IAxisProfileCyclicDataC* AXISPROFILE_getCyclicDataInterfaceC(void* handle);
AxisProfileResultC AXISPROFILE_setDeviceAddress(void* handle, unsigned int address);
/* Returns the address itself, so only the setter has a result code to report a failure with. */
unsigned int AXISPROFILE_getDeviceAddress(void* handle);
int32_t AXISPROFILE_getProfileType(void* handle);
AxisProfileResultC AXISPROFILE_getDeviceState(void* handle);
int32_t AXISPROFILE_getDeviceScalingType(void* handle, int32_t valueType);
const struct IAxisProfileBootingConfigC* AXISPROFILE_getBootingConfigInterfaceC(void* handle);
const struct IAxisProfileDiagMsgC* AXISPROFILE_getDiagMsgInterfaceC(void* handle);
const struct IAxisProfileProbeC* AXISPROFILE_getProbeInterfaceC(void* handle);
int32_t AXISPROFILE_getProfileCategory(void* handle);

/* Command table */
AxisProfileResultC AXISPROFILE_clearDeviceError(void* handle);
AxisProfileResultC AXISPROFILE_setAndCheckPositiveStop(void* handle, int32_t stop);
AxisProfileResultC AXISPROFILE_setAndCheckClampingTorque(void* handle, double torque);
AxisProfileResultC AXISPROFILE_getClampingTorque(void* handle, double* torque);
AxisProfileResultC AXISPROFILE_checkStandStill(void* handle, bool* standStill);
/* The lower-case s in "standStill" is part of the symbol and of the slot name, while the getter
   below has a capital S. Changing the spelling breaks callers and linking. */
AxisProfileResultC AXISPROFILE_setAndCheckstandStillWindow(void* handle, double window);
AxisProfileResultC AXISPROFILE_getStandStillWindow(void* handle, double* window);
AxisProfileResultC AXISPROFILE_activateCyclicStandStillCheck(void* handle);
AxisProfileResultC AXISPROFILE_deactivateCyclicStandStillCheck(void* handle);
AxisProfileResultC AXISPROFILE_setAbsolutePosition(void* handle, double position, int32_t encoder, bool flag);
AxisProfileResultC AXISPROFILE_referencingAxis(void* handle, double position, int32_t encoder);
AxisProfileResultC AXISPROFILE_resetReferencingAxis(void* handle);
AxisProfileResultC AXISPROFILE_setReferencingPosition(void* handle, double position, int32_t encoder, int32_t mode);
AxisProfileResultC AXISPROFILE_checkAxisHomed(void* handle, bool* homed);
AxisProfileResultC AXISPROFILE_resetAxisProfileCommandState(void* handle, uint16_t type);
AxisProfileResultC AXISPROFILE_abortAxisProfileCommand(void* handle, uint16_t type);
int32_t AXISPROFILE_getAxisProfileCommandState(void* handle, uint16_t type);
/* list is the address of the vector object, not of its data() array; void* accepts either. */
AxisProfileResultC AXISPROFILE_getCommandsAtDeterminedState(void* handle, int16_t state, void* list);
AxisProfileResultC AXISPROFILE_resetAbsolutePosition(void* handle);

/* Status/control table */
uint32_t AXISPROFILE_getStatusWord(void* handle);
bool AXISPROFILE_checkOperationMode(void* handle, int32_t mode);
int32_t AXISPROFILE_getOperationMode(void* handle);
bool AXISPROFILE_checkPowerMode(void* handle, int32_t mode);
int32_t AXISPROFILE_getPowerMode(void* handle);
bool AXISPROFILE_checkError(void* handle);
AxisProfileResultC AXISPROFILE_setControlWord(void* handle, unsigned short controlWord);
AxisProfileResultC AXISPROFILE_setOperationMode(void* handle, int32_t mode);
AxisProfileResultC AXISPROFILE_setPowerMode(void* handle, int32_t mode);
bool AXISPROFILE_cyclicStandStillCheck(void* handle);
/* The void* info hides a different type in each check: OpModeErrorInfo here, DataAccessErrorInfo
   in checkActualValueAvailabilityNRT, FunctionSupportErrorInfo in checkFunctionSupported. The
   compiler cannot tell them apart, so a mix-up only shows at run time. */
bool AXISPROFILE_checkOperationModeSupported(void* handle, int32_t mode, void* info);
bool AXISPROFILE_isDeviceFollowsControl(void* handle);
AxisProfileResultC AXISPROFILE_setDriveHaltMode(void* handle, bool halt);
AxisProfileResultC AXISPROFILE_getDriveHaltMode(void* handle, bool* halt);
bool AXISPROFILE_deviceHasWarning(void* handle);
uint32_t AXISPROFILE_checkReadyToOperate(void* handle);

/* Cyclic data table */
AxisProfileResultC AXISPROFILE_getActualValuesDevice(void* handle, ActualValuesDevice* values);
AxisProfileResultC AXISPROFILE_setCommandValuesDevice(void* handle, CommandValuesDevice values);
AxisProfileResultC AXISPROFILE_getDigitalInputValueBit(void* handle, int32_t type, bool* value);
bool AXISPROFILE_checkActualValueAvailabilityNRT(void* handle, int32_t valueType, void* info);
AxisProfileResultC AXISPROFILE_getSafetyOperationMode(void* handle, int32_t* mode);
AxisProfileResultC AXISPROFILE_getSingleUserPDODataFromDevice(void* handle, unsigned char index,
                                                              UserPDODataInfo* info);
AxisProfileResultC AXISPROFILE_setSingleUserPDODataToDevice(void* handle, unsigned char index, UserPDODataInfo info);
bool AXISPROFILE_checkSingleUserPDOActiveFromDevice(void* handle, unsigned char index);
bool AXISPROFILE_checkSingleUserPDOActiveToDevice(void* handle, unsigned char index);
double AXISPROFILE_getEffectiveTimeOfActOutput(void* handle);
double AXISPROFILE_getLatchTimeOfActInput(void* handle);

/* Diagnosis-message table */
int32_t AXISPROFILE_getErrorType(void* handle);
int32_t AXISPROFILE_getErrorCode(void* handle);

/* Booting configuration table */
bool AXISPROFILE_checkBrakeDelaySupport(void* handle);
AxisProfileResultC AXISPROFILE_getErrorBrakeDelayInfo(void* handle, int32_t type, bool* enabled, double* delay);
AxisProfileResultC AXISPROFILE_getErrorBrakeDynLimit(void* handle, int32_t type, double* deceleration,
                                                     double* jerk);
AxisProfileResultC AXISPROFILE_getPositionDataFormat(void* handle, int32_t* format);
/* reason is the address of a std::string. A char buffer would compile as well, but would then be
   used as a string object. */
AxisProfileResultC AXISPROFILE_checkAndSetModulo(void* handle, double modulo, void* reason);
bool AXISPROFILE_checkFunctionSupported(void* handle, int32_t function, void* info);

/* Probe table */
AxisProfileResultC AXISPROFILE_probeBaseConfig(void* handle, int32_t index, ProbeBaseConfig config, bool flag);
AxisProfileResultC AXISPROFILE_probeExtConfig(void* handle, int32_t index, ProbeExtConfig config, bool flag);
AxisProfileResultC AXISPROFILE_probeStatusCtrl(void* handle, int32_t index, bool enable);
AxisProfileResultC AXISPROFILE_getProbeActualValuesRT(void* handle, int32_t index, ProbeActualValues* values);
AxisProfileResultC AXISPROFILE_onlineChangeParams(void* handle, int32_t index, ProbeUpdateMeasurement update);
AxisProfileResultC AXISPROFILE_getProbeValues(void* handle, int32_t index, ProbeBaseConfig* base,
                                              ProbeExtConfig* ext);
/* Despite its name this returns a result code, not a bool as checkBrakeDelaySupport does; compare
   it with the codes instead of using it as a condition. */
AxisProfileResultC AXISPROFILE_isProbeSupported(void* handle);
/* Takes no probe index, unlike the configuration and value calls above, so a caller cannot limit
   it to one probe. */
AxisProfileResultC AXISPROFILE_abortAndResetProbe(void* handle);

#ifdef __cplusplus
}
}
}
#endif

#endif

/*
 * Describes, as plain C tables of function pointers, what the kernel can ask of a drive or encoder
 * profile. A caller gets an IAxisProfileC from the manager by name, asks it for a sub-table with
 * the root table's handle, and then calls the sub-table's slots with the sub-table's own handle.
 * The order and types of the members are the binary contract between both sides, so a slot that is
 * inserted, dropped or moved shifts each one after it.
 */
#pragma once
// Interfaces of the axis profile that the kernel's axes use. They move to
// the axis profile's own headers once that module lands; until then they
// stand here so that the kernel's interfaces can name them.

#include <cstdint>
#include <memory>
#include <string>

namespace comm::axisprofile {

// Per-axis C table of an axis profile: every slot is a C function whose
// first argument is the table's handle (first word). Each sub-table again
// begins with its handle.
extern "C" {

// A void pointer carries no type, so the compiler also accepts the handle of a wrong table. Pass
// the one stored in the table whose slot is called, as in status->getPowerMode(status->handle,
// &mode).
typedef void* AxisProfileHandle;

// The return types are mixed: four slots answer bool, the others int32_t. A shared check such as
// "below zero means failed" can never hold for a bool, so the two kinds need separate handling.
struct IAxisProfileStatusControlC {
  AxisProfileHandle handle;
  int32_t (*getStatusWord)(AxisProfileHandle, uint16_t* word);
  int32_t (*checkOperationMode)(AxisProfileHandle);
  int32_t (*getOperationMode)(AxisProfileHandle, int32_t* mode);
  int32_t (*checkPowerMode)(AxisProfileHandle);
  int32_t (*getPowerMode)(AxisProfileHandle, int32_t* mode);
  bool (*checkError)(AxisProfileHandle);
  int32_t (*setControlWord)(AxisProfileHandle, uint16_t word);
  int32_t (*setOperationMode)(AxisProfileHandle, int32_t mode);
  int32_t (*setPowerMode)(AxisProfileHandle, int32_t mode);
  int32_t (*cyclicStandStillCheck)(AxisProfileHandle);
  // Besides the bool, two outputs are filled through pointers. The info text comes back as a
  // pointer to constant characters, not as a copy into a buffer of the caller.
  bool (*checkOperationModeSupported)(AxisProfileHandle, int32_t mode, int32_t* resultCode, const char** info);
  bool (*isDeviceFollowsControl)(AxisProfileHandle);
  int32_t (*setDriveHaltMode)(AxisProfileHandle, bool halt);
  int32_t (*getDriveHaltMode)(AxisProfileHandle, bool* halt);
  bool (*deviceHasWarning)(AxisProfileHandle);
  int32_t (*checkReadyToOperate)(AxisProfileHandle);
};

struct IAxisProfileCommandC {
  AxisProfileHandle handle;
  int32_t (*clearDeviceError)(AxisProfileHandle);
  int32_t (*setAndCheckPositiveStop)(AxisProfileHandle, bool enable);
  int32_t (*setAndCheckClampingTorque)(AxisProfileHandle, double torque);
  int32_t (*getClampingTorque)(AxisProfileHandle, double* torque);
  int32_t (*checkStandStill)(AxisProfileHandle);
  int32_t (*setAndCheckstandStillWindow)(AxisProfileHandle, double window);
  int32_t (*getStandStillWindow)(AxisProfileHandle, double* window);
  int32_t (*activateCyclicStandStillCheck)(AxisProfileHandle);
  int32_t (*deactivateCyclicStandStillCheck)(AxisProfileHandle);
  int32_t (*setAbsolutePosition)(AxisProfileHandle, double position);
  int32_t (*referencingAxis)(AxisProfileHandle);
  int32_t (*resetReferencingAxis)(AxisProfileHandle);
  int32_t (*setReferencingPosition)(AxisProfileHandle, double position);
  int32_t (*checkAxisHomed)(AxisProfileHandle);
  int32_t (*resetAxisProfileCommandState)(AxisProfileHandle);
  int32_t (*abortAxisProfileCommand)(AxisProfileHandle);
  int32_t (*getAxisProfileCommandState)(AxisProfileHandle, int32_t* state);
  // The list is untyped here, so the compiler cannot check what is passed; both sides have to
  // agree on its type.
  int32_t (*getCommandsAtDeterminedState)(AxisProfileHandle, int32_t state, void* list);
  int32_t (*resetAbsolutePosition)(AxisProfileHandle);
};

// With the usual 8-byte alignment of double, position lies at 0, valid at 8, velocity at 16,
// torque at 24 and the status byte at 32, 40 bytes in all. Both sides must be built with the same
// packing.
struct AxisProfileActualValues {
  double position;
  bool valid;
  double velocity;
  double torque;
  uint8_t torqueVelocityLimitStatus;  // 0 none, 1 torque limited, 2 velocity limited
};

// Passed by non-const pointer to setCommandValuesDevice, so the caller has to supply a writable
// struct.
struct AxisProfileCommandValues {
  double position;
  double velocity;
  double torque;
  double torqueVelocityLimitPos;
  double torqueVelocityLimitNeg;
};

struct IAxisProfileCyclicDataC {
  AxisProfileHandle handle;
  int32_t (*getActualValuesDevice)(AxisProfileHandle, AxisProfileActualValues* values);
  int32_t (*setCommandValuesDevice)(AxisProfileHandle, AxisProfileCommandValues* values);
  int32_t (*getDigitalInputValueBit)(AxisProfileHandle, uint32_t bit, bool* value);
  int32_t (*checkActualValueAvailabilityNRT)(AxisProfileHandle, int32_t kind, int32_t* resultCode, const char** info);
  // The two reserved slots hold the place of pointers: with 8 bytes each, getSafetyOperationMode
  // lies at offset 56. Removing them would make callers reach the wrong function.
  void* reserved1;
  void* reserved2;
  int32_t (*getSafetyOperationMode)(AxisProfileHandle, int32_t* mode);
  int32_t (*getSingleUserPDODataFromDevice)(AxisProfileHandle, uint32_t index, uint64_t* value);
  int32_t (*setSingleUserPDODataToDevice)(AxisProfileHandle, uint32_t index, uint64_t value);
  int32_t (*checkSingleUserPDOActiveFromDevice)(AxisProfileHandle, uint32_t index);
  int32_t (*checkSingleUserPDOActiveToDevice)(AxisProfileHandle, uint32_t index);
  int32_t (*getEffectiveTimeOfActOutput)(AxisProfileHandle, double* time);
  int32_t (*getLatchTimeOfActInput)(AxisProfileHandle, double* time);
};

struct IAxisProfileBootingConfigC {
  AxisProfileHandle handle;
  bool (*checkBrakeDelaySupport)(AxisProfileHandle);
  int32_t (*getErrorBrakeDelayInfo)(AxisProfileHandle, int32_t errorType, bool* enabled, double* delayTime);
  int32_t (*getErrorBrakeDynLimit)(AxisProfileHandle, int32_t errorType, double* deceleration, double* jerk);
  int32_t (*getPositionDataFormat)(AxisProfileHandle, int32_t* format);
  // Here the text goes into a buffer of the caller, so textSize has to be its real size.
  int32_t (*checkAndSetModulo)(AxisProfileHandle, char* text, uint32_t textSize, double value);
  bool (*checkFunctionSupported)(AxisProfileHandle, int32_t function, int32_t* resultCode, const char** info);
};

struct IAxisProfileDiagMsgC {
  AxisProfileHandle handle;
  int32_t (*getErrorType)(AxisProfileHandle);
  int32_t (*getErrorCode)(AxisProfileHandle);
};

struct IAxisProfileC {
  AxisProfileHandle handle;
  const IAxisProfileCommandC* (*getCommandInterfaceC)(AxisProfileHandle);
  const IAxisProfileStatusControlC* (*getStatusControlInterfaceC)(AxisProfileHandle);
  const IAxisProfileCyclicDataC* (*getCyclicDataInterfaceC)(AxisProfileHandle);
  int32_t (*setDeviceAddress)(AxisProfileHandle, int32_t address);
  int32_t (*getDeviceAddress)(AxisProfileHandle);
  int32_t (*getProfileType)(AxisProfileHandle);
  int32_t (*getDeviceState)(AxisProfileHandle);
  int32_t (*getDeviceScalingType)(AxisProfileHandle, int32_t kind);
  // Keeps getBootingConfigInterfaceC at offset 80 with 8-byte pointers.
  void* reserved;
  const IAxisProfileBootingConfigC* (*getBootingConfigInterfaceC)(AxisProfileHandle);
  const IAxisProfileDiagMsgC* (*getDiagMsgInterfaceC)(AxisProfileHandle);
  const void* (*getProbeInterfaceC)(AxisProfileHandle);
  int32_t (*getProfileCategory)(AxisProfileHandle);  // 1 drive, 2 encoder
};

}  // extern "C"

// The connected profile is handed out as a shared pointer, while the sub-tables come from it as
// plain pointers that keep nothing alive. Hold the shared pointer for as long as a sub-table is in
// use.
class IAxisProfileManager {
 public:
  virtual ~IAxisProfileManager() = default;
  // Negative when no profile of that name exists.
  virtual int32_t connectAxisProfile(const std::string& name, std::shared_ptr<const IAxisProfileC>& profile) = 0;
};

// The state is text, so comparisons depend on the exact spelling: "running" does not match
// "Running".
class IAxisProfileSystem {
 public:
  virtual ~IAxisProfileSystem() = default;
  // "Booting", "Running", "Configuration", ...
  virtual std::string getAxisProfileState() const = 0;
};

}  // namespace comm::axisprofile

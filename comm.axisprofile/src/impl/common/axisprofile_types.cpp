#include "comm/axisprofile/axisprofile_types.h"

#include <cstring>

namespace comm::axisprofile {

AxisProfileTypeStrings::AxisProfileTypeStrings()
    : TextTable({"Unknown", "Servodrive_over_Ethercat", "CANopen_over_Ethercat"}) {}
AxisProfileCategoryTypeStrings::AxisProfileCategoryTypeStrings()
    : TextTable({"Unknown", "CATEGORY_DRIVE", "CATEGORY_ENCODER"}) {}
AxisProfileDeviceErrorTypeStrings::AxisProfileDeviceErrorTypeStrings()
    : TextTable({"NoErrorInfo", "NoError", "LightError", "FieldbusError", "CritalError", "FatalError",
                 "NotDefinedError"}) {}
AxisProfileDataScalingTypeString::AxisProfileDataScalingTypeString()
    : TextTable({"UNDEFINED", "ROTARY", "PERCENTAGE", "LINEAR"}) {}
AxisProfileScalingStrategyStrings::AxisProfileScalingStrategyStrings()
    : TextTable({"UNKNOWN", "SOE_STANDARD", "COE_CALC_DRIVE", "COE_CALC_CONTROL"}) {}
OpModeSupportedErrorTypeStrings::OpModeSupportedErrorTypeStrings()
    : TextTable({"no error", "not supported", "not configured corresponding operation mode in Drive",
                 "not assigned corresponding cyclic data in Axis Profiles", "not defined"}) {}
DataAccessCommonErrorTypeStrings::DataAccessCommonErrorTypeStrings()
    : TextTable({"no error", "not provided", "EtherCAT master error", "error status on slave device side",
                 "the corresponding item not assigned in Axis Profiles",
                 "actual value beyond the limitation on device side", "not defined"}) {}
DriveProfileTypeStrings::DriveProfileTypeStrings()
    : TextTable({"Unknown", "Sercos_over_EtherCAT", "CANopen_over_EtherCAT"}) {}
NetworkTechnologyStrings::NetworkTechnologyStrings() : TextTable({"Unknown", "EtherCAT"}) {}
AxisProfileUserPDOIDString::AxisProfileUserPDOIDString()
    : TextTable({"user-pdo-undefined", "user-pdo-input1", "user-pdo-input2", "user-pdo-input3", "user-pdo-input4",
                 "user-pdo-input5", "user-pdo-input6", "user-pdo-output1", "user-pdo-output2", "user-pdo-output3",
                 "user-pdo-output4", "user-pdo-output5", "user-pdo-output6"}) {}
MappingGroupStrings::MappingGroupStrings()
    : TextTable({"UNKNOWN", "BASE", "VELOCITY", "HOMING", "PROBE", "TORQUE_FORCE", "SAFE_MOTION", "USER_PDO"}) {}
InputMappingValueIDStrings::InputMappingValueIDStrings()
    : TextTable({"unknown",         "statusword",      "position",        "diagcode",        "velocity",
                 "switch-ref",      "switch-poslim",   "switch-neglim",   "probe1-posedg",   "probe1-negedg",
                 "probe1-active",   "probe1-poslat",   "probe1-neglat",   "probe1-posdif",   "probe1-makfal",
                 "probe2-posedg",   "probe2-negedg",   "probe2-active",   "probe2-poslat",   "probe2-neglat",
                 "probe2-posdif",   "probe2-makfal",   "torque-force",    "torque-limit-status",
                 "opmode-display",  "safety-selection", "safety-status",  "user-pdo-input1", "user-pdo-input2",
                 "user-pdo-input3", "user-pdo-input4", "user-pdo-input5", "user-pdo-input6"}) {}
InputMappingValueIDDescriptions::InputMappingValueIDDescriptions()
    : TextTable({
          "Optional, unknown profile variable.",
          "Mandatory, the statusword is cyclically transmitted from drive to controller.",
          "Mandatory, the position shows the position feedback value of drive encoder.",
          "Optional, the diagcode shows the current diagnostic message number of drive, when you use the function "
          "of Multiple Brake Dynamics, it must be configured.",
          "Optional, the velocity shows the velocity feedback value of drive encoder, when you use the function of "
          "Velocity Mode, it must be configured.",
          "Optional, the switch-ref shows the reference switch signal, when you use the function of Controller "
          "Based Homing, it must be configured.",
          "Optional, the switch-poslim shows the positive limit switch signal, when you use the function of "
          "Controller Based Homing, it must be configured.",
          "Optional, the switch-neglim shows the negative limit switch signal, when you use the function of "
          "Controller Based Homing, it must be configured.",
          "Optional, the probe1-posedg shows the measured positive edge value.",
          "Optional, the probe1-negedg shows the measured negative edge value.",
          "Optional, the probe1-active shows the check if probe 1 activated.",
          "Optional, the probe1-poslat shows the positive edge latched times.",
          "Optional, the probe1-neglat shows the negative edge latched times.",
          "Optional, the probe1-posdif shows the positive difference between edges.",
          "Optional, the probe1-makfal shows the marker failure counter.",
          "Optional, the probe2-posedg shows the measured positive edge value.",
          "Optional, the probe2-negedg shows the measured negative edge value.",
          "Optional, the probe2-active shows the check if probe 2 activated.",
          "Optional, the probe2-poslat shows the positive edge latched times.",
          "Optional, the probe2-neglat shows the negative edge latched times.",
          "Optional, the probe2-posdif shows the positive difference between edges.",
          "Optional, the probe2-makfal shows the marker failure counter.",
          "Optional, the torque/force shows the torque/force feedback value of drive, when you use the function of "
          "Torque/Force Control Mode, it must be configured.",
          "Optional, the torque limit status shows the information of limiting torque due to a speed limit value "
          "violation, when you use the function of Torque/Force Control with velocity limit Mode, it must be "
          "configured.",
          "Optional, the modes of operation display shows the operation mode",
          "Optional, the safety-selection shows the safety function selection.",
          "Optional, the safety-status shows the status of safety function",
          "Optional, the user PDO for receive 1",
          "Optional, the user PDO for receive 2",
          "Optional, the user PDO for receive 3",
          "Optional, the user PDO for receive 4",
          "Optional, the user PDO for receive 5",
          "Optional, the user PDO for receive 6",
      }) {}
OutputMappingValueIDStrings::OutputMappingValueIDStrings()
    : TextTable({"unknown", "controlword", "position", "velocity", "torque-force", "torque-high-velocity-limit",
                 "torque-low-velocity-limit", "opmode", "user-pdo-output1", "user-pdo-output2", "user-pdo-output3",
                 "user-pdo-output4", "user-pdo-output5", "user-pdo-output6"}) {}
OutputMappingValueIDDescriptions::OutputMappingValueIDDescriptions()
    : TextTable({
          "Optional, unknown profile variable.",
          "Mandatory, the control word is cyclically transmitted from controller to drive.",
          "Mandatory, the position shows position command value of controller.",
          "Optional, the velocity shows velocity command value of controller, when you use the function of  "
          "Velocity Mode, it must be configured.",
          "Optional, the torque/force shows torque/force command value of controller, when you use the function of  "
          "Torque/Force Control Mode, it must be configured.",
          "Optional, the high velocity limit for torque mode, when you use the function of Torque/Force Control with "
          "velocity limit Mode, it must be configured.",
          "Optional, the low velocity limit for torque mode, when you use the function of Torque/Force Control with "
          "velocity limit Mode, it must be configured.",
          "Optional,the modes of operation shows operation mode command value of controller,when you switch  speed "
          "mode or position mode in coe mode",
          "Optional, the user PDO for transmit 1",
          "Optional, the user PDO for transmit 2",
          "Optional, the user PDO for transmit 3",
          "Optional, the user PDO for transmit 4",
          "Optional, the user PDO for transmit 5",
          "Optional, the user PDO for transmit 6",
      }) {}

const char* axisProfileCommandTypeToString(uint16_t type) {
  static constexpr const char* TEXTS[CMD_COUNT] = {
      "ClearDeviceError",       "SetCheckPositiveStop",      "SetCheckClampingTorque", "GetClampingTorque",
      "CheckStandStill",        "SetCheckStandStill",        "GetStandStillWindow",    "ActivateStandstillCheck",
      "DeactivateStandstillCheck", "SetAbsolutPosition",     "ReferencingAxis",        "ResetReferencingAxis",
      "SetReferencingPosition", "CheckAxisHomed",            "ResetAbsolutePosition",  "CheckDeviceHalted"};
  return type < CMD_COUNT ? TEXTS[type] : "AxisprofileCmdNotDefined";
}

const char* axisProfileOperationModeToString(int32_t mode) {
  switch (mode) {
    case OPMODE_POSITIONING: return "Positioning";
    case OPMODE_VELOCITY: return "Velocity";
    case OPMODE_TORQUE_FORCE: return "TorqueForce with velocity limitation";
    default: return "Unknown";
  }
}

}  // namespace comm::axisprofile

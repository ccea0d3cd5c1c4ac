// Controller-based homing and probe commands: the kernel's records built
// from the PLC's, and the slot types of the drive-command extension.
#pragma once

#include <cstdint>

#include "ml_functions.h"
#include "ml_pattern.h"

namespace plc::cmp::motion {

struct HomingParam {
  double newPosition;
  double travelDistanceLimit;
  int32_t direction;
  int32_t referenceType;
  MovDynamicLimits limits1;
  MovDynamicLimits limits2;
  int32_t referenceMode;
  uint8_t behaviour;
};
struct HomingSlaveParam {
  uint16_t slaveId;
  double value;
  int32_t mode;
};

using CtrlBasedHomingFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* axis,
                                           const HomingParam* params, uint64_t* id);
using CtrlBasedGantryHomingFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                 const HomingParam* params, const HomingSlaveParam* slaves,
                                                 uint64_t slaveCount, uint64_t* id);
using ProbeExFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* axis, int32_t index,
                                   uint64_t* id);

// The homing record's members 80 to 187; false when a value is no number.
bool homingParamIecToMotion(const uint8_t* rec, HomingParam& out);

// The kernel's probe settings, member by member as the command library
// holds them.
struct ProbeData {
  int32_t measuringSignal = 0;
  int32_t measuringType = 1;
  int32_t evaluateEdge = 1;
  int32_t edgeDiffMode = 0;
  bool expectWindowActive = false;
  double expectWindowStart = 0.0;
  double expectWindowEnd = 0.0;
  bool markerFailureActive = false;
  uint32_t markerFailureMaxCount = 0;
  bool deadTimeActive = false;
  double deadTimePositive = 0.0;
  double deadTimeNegative = 0.0;
  bool levelMonitoring = false;
  bool baseConfigFlag = false;
};

namespace ProbeHelper {
// The IEC probe data record (72 bytes) and the kernel's probe settings.
void probeDataIecToMotion(const uint8_t* iec, ProbeData& out);
void probeDataMotionToIec(const ProbeData& in, uint8_t* iec);
bool finiteProbeData(const ProbeData& data);
// The kernel's probe record of the settings, every member.
MovProbeData toSlot(const ProbeData& data);
}  // namespace ProbeHelper

// "probe1", "probe2", "undefine" or an empty text.
inline const char* probeIndexWord(int32_t index) {
  return index == 0 ? "probe1" : index == 1 ? "probe2" : index == -1 ? "undefine" : "";
}

}  // namespace plc::cmp::motion

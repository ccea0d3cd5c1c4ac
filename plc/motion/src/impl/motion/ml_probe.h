// Controller-based homing and probe commands: the kernel's records built
// from the PLC's, and the slot types of the drive-command extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "motion/core/cmd/axs/axs_cmd_ctrl_homing.h"
#include "motion/core/cmd/axs/axs_cmd_probe.h"

#include "ml_functions.h"
#include "ml_pattern.h"

namespace plc::cmp::motion {

using ::motion::core::cmd::HomingParam;
using ::motion::core::cmd::HomingSlaveParam;

using CtrlBasedHomingFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* axis,
                                           const HomingParam* params, uint64_t* id);
using CtrlBasedGantryHomingFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                 const HomingParam* params,
                                                 const std::vector<HomingSlaveParam>* slaves, uint64_t* id);
using ProbeExFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* axis, int32_t index,
                                   uint64_t* id);

// The homing record's members 80 to 187.
[[gnu::visibility("hidden")]] void homingParamIecToMotion(const uint8_t* rec, HomingParam& out);

// The IEC probe data record (72 bytes), member by member.
struct tagML_ProbeDataT {
  int16_t measuringSignal;
  int16_t measuringType;
  int16_t evaluateEdge;
  int16_t edgeDiffMode;
  uint8_t expectWindowActive;
  double expectWindowStart;
  double expectWindowEnd;
  uint8_t markerFailureActive;
  int32_t markerFailureMaxCount;
  uint8_t deadTimeActive;
  double deadTimePositive;
  double deadTimeNegative;
  uint8_t levelMonitoring;
  uint8_t baseConfigFlag;
};
static_assert(offsetof(tagML_ProbeDataT, expectWindowActive) == 8 && offsetof(tagML_ProbeDataT, expectWindowStart) == 16 &&
              offsetof(tagML_ProbeDataT, markerFailureActive) == 32 &&
              offsetof(tagML_ProbeDataT, markerFailureMaxCount) == 36 &&
              offsetof(tagML_ProbeDataT, deadTimeActive) == 40 && offsetof(tagML_ProbeDataT, deadTimePositive) == 48 &&
              offsetof(tagML_ProbeDataT, levelMonitoring) == 64 && offsetof(tagML_ProbeDataT, baseConfigFlag) == 65 &&
              sizeof(tagML_ProbeDataT) == 72);

namespace probe::ProbeHelper {
using ::motion::core::cmd::ProbeDataT;
// The IEC probe data record and the kernel's probe settings.
void probeDataIecToMotion(const tagML_ProbeDataT& iec, ProbeDataT& out);
void probeDataMotionToIec(const ProbeDataT& in, tagML_ProbeDataT& iec);
// A kernel probe status as the PLC reads it: 0 to 3 as they are, -1 else.
int16_t probeStatusMotionToIec(::motion::core::cmd::probe::ProbeStatus status);
// The kernel's probe record of the settings, every member.
[[gnu::visibility("hidden")]] MovProbeData toSlot(const ProbeDataT& data);
}  // namespace probe::ProbeHelper

// "probe1", "probe2", "undefine" or an empty text.
inline const char* probeIndexWord(int32_t index) {
  return index == 0 ? "probe1" : index == 1 ? "probe2" : index == -1 ? "undefine" : "";
}

}  // namespace plc::cmp::motion

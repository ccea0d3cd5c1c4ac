// A signal switched at a position on the path of the next command, through the signals extension.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_switch_on_path";
}

extern "C" void ml_kinswitchonpath(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::kinOptionWith(
      param, 136, FILE_NAME,
      [](const MotionCmdIf2KinOptT& o) { return reinterpret_cast<KinSwitchOnPathFn>(o.kinSwitchOnPathCmdOpt); },
      [](KinSwitchOnPathFn fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
         MotionResult* result) {
                      const int32_t mode = rd<int16_t>(rec, 80);
                      const uint32_t signalId = rd<uint32_t>(rec, 84);
                      const int32_t action = rd<int16_t>(rec, 88);
                      double target[3];
                      for (int i = 0; i < 3; ++i) target[i] = rd<double>(rec, 96 + 8 * static_cast<size_t>(i));
                      const double radius = rd<double>(rec, 120), preTrigger = rd<double>(rec, 128);
                      const int32_t perm = 0;
                      PLC_MOV_MSG(FILE_NAME,
                                  "create plc kinSwitchOnPath cmd option ( Kin= %s, Mode =%d, signalId = %u, SignalAction =%d, "
                                  "TargetPosition = %0.3f, %0.3f, %0.3f, Radius = %0.3f, PreTriggerTime = %0.3f ).",
                                  name, mode, signalId, action, target[0], target[1], target[2], radius, preTrigger);
                      *result = fn(h, &info, perm, name, mode, signalId, action, target, radius, preTrigger);
                      return true;
      },
      detail::switchOnPathDiag);
}

// Disarms a drive-based measuring probe of one axis.
#include "ml_probe.h"

namespace {
constexpr const char* FILE_NAME = "axs_probe_abort_ex";
}

extern "C" void ml_axsprobeabortex(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 88, FILE_NAME, &MotionCmdIf2AxsT::axsProbeAbortCmdEx,
                      [](void* fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        const int32_t index = rd<int16_t>(rec, 80);
                        PLC_MOV_MSG(FILE_NAME, "create plc cmd AxsProbeAbortEx( Axis= %s, ProbeIndex= %s )", axis,
                                    probeIndexWord(index));
                        *result = reinterpret_cast<ProbeExFn>(fn)(h, &info, axis, index, id);
                        return true;
                      });
}

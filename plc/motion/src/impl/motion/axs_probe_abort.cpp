// Disarms a measuring probe of one axis.
#include "ml_probe.h"

namespace {
constexpr const char* FILE_NAME = "axs_probe_abort";
}

extern "C" void ml_axsprobeabort(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 104, FILE_NAME, &MotionCmdIf2AxsT::axsProbeAbortCmd,
                      [](auto fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        const char* trigger = rdText(rec, 80, 16);
                        if (trigger == nullptr) return false;
                        const int32_t index = rd<int16_t>(rec, 96);
                        PLC_MOV_MSG(FILE_NAME,
                                    "create plc cmd AxsProbeAbort( Axis= %s, TriggerSrcName= %s, ProbeIndex= %s )", axis,
                                    trigger, probeIndexWord(index));
                        *result = fn(h, &info, axis, trigger, static_cast<uint32_t>(index), id);
                        return true;
                      });
}

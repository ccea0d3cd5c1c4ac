// Arms a measuring probe of one axis.
#include "ml_probe.h"

namespace {
constexpr const char* FILE_NAME = "axs_probe";
}

extern "C" void ml_axsprobe(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 176, FILE_NAME, &MotionCmdIf2AxsT::axsProbeCmd,
                      [](auto fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        const char* trigger = rdText(rec, 80, 16);
                        if (trigger == nullptr) return false;
                        const int32_t index = rd<int16_t>(rec, 96);
                        ::motion::core::cmd::ProbeDataT data;
                        probe::ProbeHelper::probeDataIecToMotion(rd<tagML_ProbeDataT>(rec, 104), data);
                        if (!probe::ProbeHelper::finiteProbeData(data)) return false;
                        const MovProbeData slotData = probe::ProbeHelper::toSlot(data);
                        PLC_MOV_MSG(FILE_NAME, "create plc cmd AxsProbe( Axis= %s, TriggerSrcName= %s, ProbeIndex= %s )",
                                    axis, trigger, probeIndexWord(index));
                        *result = fn(h, &info, axis, trigger, static_cast<uint32_t>(index), &slotData, id);
                        return true;
                      });
}

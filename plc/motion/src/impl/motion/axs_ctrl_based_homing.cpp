// Controller-based homing of one axis, on the drive-command extension's slot.
#include "ml_probe.h"

namespace {
constexpr const char* FILE_NAME = "axs_ctrl_based_homing";
}

extern "C" void ml_axsctrlbasedhoming(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 192, FILE_NAME, &MotionCmdIf2AxsT::axsCtrlBasedHomingCmd,
                      [](void* fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        HomingParam p;
                        homingParamIecToMotion(rec, p);
                        PLC_MOV_MSG(FILE_NAME,
                                    "create plc axis cmd ctrlBasedHoming( Axis= %s; NewPos= %f, TravelDistLimit= %f )",
                                    axis, p.newRefPos, p.travelDisLim);
                        *result = reinterpret_cast<CtrlBasedHomingFn>(fn)(h, &info, axis, &p, id);
                        return true;
                      });
}

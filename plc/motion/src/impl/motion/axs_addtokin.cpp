// Adds one axis to a kinematics.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_addtokin";
}

extern "C" void ml_axsaddtokin(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 104, FILE_NAME, &MotionCmdIf2AxsT::axsAddToKinCmd,
                      [](auto fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        const char* other = rdText(rec, 80, 16);
                        if (other == nullptr) return false;
                        const uint8_t buffered = rdBool(rec, 96) ? 1 : 0;
                        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd AddToKin( Axis= %s; Kin= %s )", axis, other);
                        *result = fn(h, &info, axis, other, buffered, id);
                        return true;
                      });
}

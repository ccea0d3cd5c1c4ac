// Gear-in on velocity of a slave axis to its master.
#include "ml_sync.h"

namespace {
constexpr const char* FILE_NAME = "axs_gearinvel";
}

extern "C" void ml_axsgearinvel(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  sync::syncCommand<sync::GearInVelFn>(
      param, 136, FILE_NAME, &MotionCmdIf2AxsT::axsGearInVelCmd, true,
      [](sync::GearInVelFn fn, void* h, const MovCmdSourceInfo& info, const char* slave, const char* master, uint8_t* rec,
         uint64_t* id, MotionResult* result) {
        sync::GearVelParams p{};
        p.slaveVelOffset = rd<double>(rec, 104);
        p.ratioNum = rd<int32_t>(rec, 112);
        p.ratioDen = rd<int32_t>(rec, 116);
        p.fineAdjust = rd<double>(rec, 120);
        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd GearInVel( Axis= %s, Master= %s, Ratio Num/Denom= %d : %d )", slave, master, rd<int32_t>(rec, 112),
                    rd<int32_t>(rec, 116));
        *result = fn(h, &info, slave, master, sync::rdInt(rec, 96), &p, sync::rdFlag(rec, 128), id);
        return true;
      });
}

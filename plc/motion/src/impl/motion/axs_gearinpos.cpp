// Gear-in on position of a slave axis to its master.
#include "ml_sync.h"

namespace {
constexpr const char* FILE_NAME = "axs_gearinpos";
}

extern "C" void ml_axsgearinpos(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  sync::syncCommand<sync::GearInPosFn>(
      param, 144, FILE_NAME, &MotionCmdIf2AxsT::axsGearInPosCmd, true,
      [](sync::GearInPosFn fn, void* h, const MovCmdSourceInfo& info, const char* slave, const char* master, uint8_t* rec,
         uint64_t* id, MotionResult* result) {
        sync::CouplingParams p{};
        sync::readCoupling(rec, p);
        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd GearInPos( Axis= %s, Master= %s, Ratio N/D= %d : %d )", slave, master, rd<int32_t>(rec, 120),
                    rd<int32_t>(rec, 124));
        *result = fn(h, &info, slave, master, sync::rdInt(rec, 96), sync::rdInt(rec, 98), sync::rdInt(rec, 100), &p,
                     sync::rdFlag(rec, 136), id);
        return true;
      });
}

// Gear-in on position with coupling values read from real-time data.
#include "ml_sync.h"

namespace {
constexpr const char* FILE_NAME = "axs_gearinposex";
}

extern "C" void ml_axsgearinposex(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  sync::syncCommand<sync::GearInPosExFn>(
      param, 184, FILE_NAME, &MotionCmdIf2AxsT::axsGearInPosCmdEx, true,
      [](sync::GearInPosExFn fn, void* h, const MovCmdSourceInfo& info, const char* slave, const char* master, uint8_t* rec,
         uint64_t* id, MotionResult* result) {
        sync::CouplingParams p{};
        sync::readCoupling(rec, p);
        const auto indices = sync::readIndices<sync::GearPosIndices>(rec, 136);
        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd GearInPosEx( Axis= %s, Master= %s, Ratio N/D= %d : %d )", slave, master, rd<int32_t>(rec, 120),
                    rd<int32_t>(rec, 124));
        *result = fn(h, &info, slave, master, sync::rdInt(rec, 96), sync::rdInt(rec, 98), sync::rdInt(rec, 100), &p,
                     &indices, sync::rdFlag(rec, 180), id);
        return true;
      });
}

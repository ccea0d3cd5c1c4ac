// Gear-in on velocity with coupling values read from real-time data.
#include "ml_sync.h"

namespace {
constexpr const char* FILE_NAME = "axs_gearinvelex";
}

extern "C" void ml_axsgearinvelex(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  sync::syncCommand<sync::GearInVelExFn>(
      param, 168, FILE_NAME, &MotionCmdIf2AxsT::axsGearInVelCmdEx, true,
      [](sync::GearInVelExFn fn, void* h, const MovCmdSourceInfo& info, const char* slave, const char* master, uint8_t* rec,
         uint64_t* id, MotionResult* result) {
        sync::GearVelParams p{};
        p.slaveVelOffset = rd<double>(rec, 104);
        p.ratioNum = rd<int32_t>(rec, 112);
        p.ratioDen = rd<int32_t>(rec, 116);
        p.fineAdjust = rd<double>(rec, 120);
        // The kernel takes the fine adjustment's index last.
        const auto held = sync::readIndices<sync::GearVelIndices>(rec, 128);
        sync::GearVelIndices indices;
        for (int i = 0; i < 5; ++i) indices.entries[i] = held.entries[i];
        for (int i = 5; i < 8; ++i) indices.entries[i] = held.entries[i + 1];
        indices.entries[8] = held.entries[5];
        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd GearInVelEx( Axis= %s, Master= %s, Ratio Num/Denom= %d : %d )", slave, master, rd<int32_t>(rec, 112),
                    rd<int32_t>(rec, 116));
        *result = fn(h, &info, slave, master, sync::rdInt(rec, 96), &p, &indices, sync::rdFlag(rec, 164), id);
        return true;
      });
}

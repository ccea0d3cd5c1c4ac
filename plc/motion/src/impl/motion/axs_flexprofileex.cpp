// Flex profile of a slave axis, with coupling values read from real-time data.
#include "ml_sync.h"

namespace {
constexpr const char* FILE_NAME = "axs_flexprofileex";
}

extern "C" void ml_axsflexprofileex(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  sync::syncCommand<sync::FlexProfileExFn>(
      param, 288, FILE_NAME, &MotionCmdIf2AxsT::axsFlexprofileCmdEx, false,
      [](sync::FlexProfileExFn fn, void* h, const MovCmdSourceInfo& info, const char* slave, const char* master, uint8_t* rec,
         uint64_t* id, MotionResult* result) {
        sync::FlexProfileParams q{};
        sync::FlexProfileParams& p = q;
        sync::readCoupling(rec, p.coupling);
        p.int1 = sync::rdInt(rec, 136);
        p.text = rdText(rec, 138, 52);
        p.int2 = sync::rdInt(rec, 190);
        p.value1 = rd<double>(rec, 192);
        p.flag1 = sync::rdFlag(rec, 200);
        p.flag2 = sync::rdFlag(rec, 201);
        p.angleAdjust = rd<double>(rec, 208);
        if (p.text == nullptr) return false;
        const auto indices = sync::readIndices<sync::ProfileIndices>(rec, 216);
        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd AxsFlexProfileCmdEx( Axis= %s, Master= %s, Ratio N/D= %d : %d )", slave, master, rd<int32_t>(rec, 120),
                    rd<int32_t>(rec, 124));
        *result = fn(h, &info, slave, master, sync::rdInt(rec, 96), sync::rdInt(rec, 98), &q, &indices, sync::rdFlag(rec, 280), id);
        return true;
      });
}

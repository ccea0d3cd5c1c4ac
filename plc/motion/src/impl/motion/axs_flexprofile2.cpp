// Flex profile of a slave axis on its master, with the slave adjustment.
#include "ml_sync.h"

namespace {
constexpr const char* FILE_NAME = "axs_flexprofile2";
}

extern "C" void ml_axsflexprofile2(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  sync::syncCommand<sync::FlexProfile2Fn>(
      param, 232, FILE_NAME, &MotionCmdIf2AxsT::axsFlexprofileCmd2, false,
      [](sync::FlexProfile2Fn fn, void* h, const MovCmdSourceInfo& info, const char* slave, const char* master, uint8_t* rec,
         uint64_t* id, MotionResult* result) {
        sync::FlexProfileParams2 q{};
        sync::FlexProfileParams& p = q.base;
        sync::readCoupling(rec, p.coupling);
        p.int1 = sync::rdInt(rec, 136);
        p.text = rdText(rec, 138, 52);
        p.int2 = sync::rdInt(rec, 190);
        p.value1 = rd<double>(rec, 192);
        p.flag1 = sync::rdFlag(rec, 200);
        p.flag2 = sync::rdFlag(rec, 201);
        p.angleAdjust = rd<double>(rec, 208);
        if (p.text == nullptr) return false;
        q.slaveAdjust = rd<double>(rec, 216);
        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd AxsFlexProfileCmd2( Axis= %s, Master= %s, Ratio N/D= %d : %d )", slave, master, rd<int32_t>(rec, 120),
                    rd<int32_t>(rec, 124));
        *result = fn(h, &info, slave, master, sync::rdInt(rec, 96), sync::rdInt(rec, 98), &q, sync::rdFlag(rec, 224), id);
        return true;
      });
}

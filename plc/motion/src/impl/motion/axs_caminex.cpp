// Cam-in of a slave axis onto its master, with coupling values read from real-time data.
#include "ml_sync.h"

namespace {
constexpr const char* FILE_NAME = "axs_caminex";
}

extern "C" void ml_axscaminex(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  sync::syncCommand<sync::CamInExFn>(
      param, 304, FILE_NAME, &MotionCmdIf2AxsT::axsCamInCmdEx, false,
      [](sync::CamInExFn fn, void* h, const MovCmdSourceInfo& info, const char* slave, const char* master, uint8_t* rec,
         uint64_t* id, MotionResult* result) {
        sync::CamInParams p{};
        sync::readCoupling(rec, p.coupling);
        p.value1 = rd<double>(rec, 136);
        p.angleAdjust = rd<double>(rec, 144);
        p.int1 = sync::rdInt(rec, 152);
        p.int2 = sync::rdInt(rec, 154);
        p.text = rdText(rec, 156, 52);
        p.value2 = rd<double>(rec, 208);
        p.flag1 = sync::rdFlag(rec, 216);
        p.flag2 = sync::rdFlag(rec, 217);
        p.value3 = rd<double>(rec, 224);
        p.flag3 = sync::rdFlag(rec, 232);
        if (p.text == nullptr)
          return false;
        const auto indices = sync::readIndices<sync::ProfileIndices>(rec, 240);
        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd AxsCamInCmdEx( Axis= %s, Master= %s, Ratio N/D= %d : %d )", slave, master, rd<int32_t>(rec, 120),
                    rd<int32_t>(rec, 124));
        *result = fn(h, &info, slave, master, sync::rdInt(rec, 96), sync::rdInt(rec, 98), &p, &indices, id);
        return true;
      });
}

// Controller-based homing of a gantry master with its slaves, on the
// drive-command extension's slot. The slave entries are the PLC program's
// array, reached through the record's address and count, and handed over
// as one list.
#include <new>
#include <vector>

#include "ml_probe.h"

namespace {
constexpr const char* FILE_NAME = "axs_ctrl_based_homing_gantry";
}

extern "C" void ml_axsctrlbasedgantryhoming(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(
      param, 208, FILE_NAME, &MotionCmdIf2AxsT::axsCtrlBasedHomingGantryCmd,
      [](void* fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec, uint64_t* id,
         MotionResult* result) {
        HomingParam p;
        homingParamIecToMotion(rec, p);
        const uint8_t* entries = rd<const uint8_t*>(rec, 200);
        const uint16_t count = rd<uint16_t>(rec, 192);
        // A count without entries cannot be read.
        if (count > 0 && entries == nullptr) return false;
        std::vector<HomingSlaveParam> slaves;
        try {
          slaves.reserve(count);
        } catch (const std::bad_alloc&) {
          return false;
        }
        for (uint16_t i = 0; i < rd<uint16_t>(rec, 192) && i < count; ++i) {
          const uint8_t* e = entries + 24u * i;
          HomingSlaveParam s{};
          s.slaveId = rd<uint16_t>(e, 0);
          s.newRefPos = rd<double>(e, 8);
          s.refSwitchMode = rd<int16_t>(e, 16);
          slaves.push_back(s);
        }
        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd ctrlBasedGantryHoming( Axis= %s; NewPos= %f, TravelDistLimit= %f )",
                    axis, p.newRefPos, p.travelDisLim);
        *result = reinterpret_cast<CtrlBasedGantryHomingFn>(fn)(h, &info, axis, &p, &slaves, id);
        return true;
      });
}

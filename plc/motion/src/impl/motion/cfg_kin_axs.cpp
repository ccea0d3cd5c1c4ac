// Assigns an axis to a kinematics with its meaning and direction; the parameter record
// holds kinematics name at 0, axis name at 16, meaning DINT at 32, direction DINT at 36
// and the DINT result at 40 (0 done, -1 not).
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "cfg_kin_axs";
using CfgKinAxsFn = ::motion::core::MotionResult (*)(void*, const char*, const char*, uint32_t, uint32_t);
constexpr int SYS_GROUP_CONFIGURATION = 1;
constexpr int SYS_CFG_KINEMATIC_AXIS = 7;
}  // namespace

extern "C" void ml_cfgkinaxs(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  auto* p = static_cast<uint8_t*>(param);
  if (p == nullptr) return;
  Frame::SysUse table(Frame::getInstance()->sys());
  void* const* group = sysGroup(table.get(), SYS_GROUP_CONFIGURATION);
  auto cfg = group != nullptr ? reinterpret_cast<CfgKinAxsFn>(group[SYS_CFG_KINEMATIC_AXIS]) : nullptr;
  const char* kin = rdText(p, 0, 16);
  const char* axis = rdText(p, 16, 16);
  if (cfg == nullptr || kin == nullptr || axis == nullptr) {
    wr<int32_t>(p, 40, -1);
    return;
  }
  const int32_t meaning = rd<int32_t>(p, 32);
  const int32_t direction = rd<int32_t>(p, 36);
  PLC_MOV_MSG(FILE_NAME, "function call: cfgKinAxs( Kin=%s Axis=%s Meaning=%d Direction=%d ) ", kin, axis, meaning,
              direction);
  // The kernel judges meaning and direction; negative values reach it as large numbers it refuses.
  const MotionResult r = cfg(table->head[0], kin, axis, static_cast<uint32_t>(meaning), static_cast<uint32_t>(direction));
  if (r == KERNEL_OK) {
    wr<int32_t>(p, 40, 0);
    PLC_MOV_MSG(FILE_NAME, "  --> success!");
  } else {
    wr<int32_t>(p, 40, -1);
    PLC_MOV_ERR(FILE_NAME, "  --> failed! error is 0x%08X", static_cast<unsigned>(r));
  }
}

// Creates a kinematics in the kernel; the parameter record holds the name at 0
// and the DINT result at 16 (0 created, -1 not).
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "create_kinematic";
using CreateKinFn = ::motion::core::MotionResult (*)(void*, const char*);
constexpr int SYS_GROUP_CONFIGURATION = 1;
constexpr int SYS_CFG_CREATE_KINEMATIC = 5;
}  // namespace

extern "C" void ml_createkinematic(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  auto* p = static_cast<uint8_t*>(param);
  if (p == nullptr) return;
  Frame::SysUse table(Frame::getInstance()->sys());
  void* const* group = sysGroup(table.get(), SYS_GROUP_CONFIGURATION);
  auto create = group != nullptr ? reinterpret_cast<CreateKinFn>(group[SYS_CFG_CREATE_KINEMATIC]) : nullptr;
  const char* name = rdText(p, 0, 16);
  if (create == nullptr || name == nullptr) {
    wr<int32_t>(p, 16, -1);
    return;
  }
  PLC_MOV_MSG(FILE_NAME, "function call: createKinematic( Kin=%s )", name);
  const MotionResult r = create(table->head[0], name);
  if (r == KERNEL_OK) {
    wr<int32_t>(p, 16, 0);
    PLC_MOV_MSG(FILE_NAME, "  --> success!");
  } else {
    wr<int32_t>(p, 16, -1);
    PLC_MOV_ERR(FILE_NAME, "  --> failed! error is 0x%08X", static_cast<unsigned>(r));
  }
}

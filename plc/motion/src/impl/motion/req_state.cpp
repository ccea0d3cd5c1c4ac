// Requests a state of the motion system: the text in bytes 0 to 83, the
// DINT result at 84 (0 accepted, -1 not).
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "req_state";
using RequestFn = ::motion::core::MotionResult (*)(void*, const char*);
constexpr int SYS_GROUP_SYSTEM = 2;
constexpr int SYS_SYS_REQUEST_MOTION_STATE = 4;
}  // namespace

extern "C" void ml_reqstate(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  auto* p = static_cast<uint8_t*>(param);
  if (p == nullptr) return;
  Frame::SysUse table(Frame::getInstance()->sys());
  void* const* group = sysGroup(table.get(), SYS_GROUP_SYSTEM);
  auto request = group != nullptr ? reinterpret_cast<RequestFn>(group[SYS_SYS_REQUEST_MOTION_STATE]) : nullptr;
  // The text may fill bytes 0 to 83, up to where the result begins; a null return means there is
  // no usable text there.
  const char* state = rdText(p, 0, 84);
  // Both cases give the same -1 and no trace, and the kernel is not called.
  if (request == nullptr || state == nullptr) {
    wr<int32_t>(p, 84, -1);
    return;
  }
  PLC_MOV_MSG(FILE_NAME, "function call: ReqState( newState=%s )", state);
  const MotionResult r = request(table->head[0], state);
  // Just KERNEL_OK becomes 0. The kernel's own code is lost to the PLC program and appears in the
  // trace alone.
  wr<int32_t>(p, 84, r == KERNEL_OK ? 0 : -1);
  if (r == KERNEL_OK)
    PLC_MOV_MSG(FILE_NAME, "  --> success!");
  else
    PLC_MOV_ERR(FILE_NAME, "  --> failed! error is 0x%08X", static_cast<unsigned>(r));
}

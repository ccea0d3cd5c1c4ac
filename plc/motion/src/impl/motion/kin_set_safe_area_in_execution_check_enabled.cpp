// Switches the check of one safe area of a kinematics in execution on or off.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_set_safe_area_in_execution_check_enabled";
using SetFn = MovResult (*)(void*, const char*, const char*, uint8_t);
}  // namespace

extern "C" void ml_kinsetsafeareainexecutioncheckenabled(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runReader(
      param, 72, 80, ObjectType::Kinematics, &MotionDataIfT::kin, &MotionDataIfKinT::setSafeAreaInExecutionCheckEnabled,
      [](void* fn, void* h, const char* name, uint8_t* rec) -> MotionResult {
        const char* area = rdText(rec, 16, 51);
        if (area == nullptr) return detail::READER_BAD_RECORD;
        const bool enable = rdBool(rec, 67);
        PLC_MOV_MSG(FILE_NAME, "%s safe area ( SafeArea= %s ) for kinematics( Kin= %s ) safe area execution check",
                    enable ? "enable" : "disable", area, name);
        return reinterpret_cast<SetFn>(fn)(h, name, area, enable ? 1 : 0);
      },
      [](uint8_t*) {});
}

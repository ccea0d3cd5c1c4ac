// The additional check size of a kinematics' safe-area check in execution.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_set_safe_area_in_execution_add_check_size";
using SetFn = MovResult (*)(void*, const char*, double);
}  // namespace

extern "C" void ml_kinsetsafeareainexecutionaddchecksize(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runReader(
      param, 24, 32, ObjectType::Kinematics, &MotionDataIfT::kin, &MotionDataIfKinT::setSafeAreaInExecutionAddCoordCheckSize,
      [](void* fn, void* h, const char* name, uint8_t* rec) -> MotionResult {
        const double size = rd<double>(rec, 16);
        PLC_MOV_MSG(FILE_NAME, "set safe area additional check size to: %f for kinematics( Kin= %s ) safe area execution check",
                    size, name);
        return reinterpret_cast<SetFn>(fn)(h, name, size);
      },
      [](uint8_t*) {});
}

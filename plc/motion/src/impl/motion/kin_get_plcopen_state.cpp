// PLCopen state of a kinematics as its text.
#include "ml_functions.h"
#include "ml_pattern.h"

extern "C" void ml_kingetplcopenstate(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runReader(
      param, 16, 24, ObjectType::Kinematics, &MotionDataIfT::kin, &MotionDataIfKinT::getKinPlcOpenState,
      [](auto fn, void* h, const char* name, uint8_t* rec) -> MotionResult {
        int32_t state = 0;
        const MotionResult r = fn(h, name, &state);
        if (r == KERNEL_OK) writeStateText(rec + 32, StateTable::Group, state);
        return r;
      },
      [](uint8_t* rec) {
        std::memset(rec + 32, 0, 51);
      });
}

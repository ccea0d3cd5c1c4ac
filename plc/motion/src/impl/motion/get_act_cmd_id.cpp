// Identifier of the active command of a motion object.
#include <cstring>

#include "ml_functions.h"
#include "ml_pattern.h"

extern "C" void ml_getactcmdid(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runReader(
      param, 16, 24, ObjectType::Undefined, &MotionDataIfT::cmd, &MotionDataIfCmdT::getActCmdData,
      [](auto fn, void* h, const char* name, uint8_t* rec) -> MotionResult {
        uint64_t id = 0;
        id = rd<uint64_t>(rec, 32);
        const MotionResult r = fn(h, name, &id, 0, nullptr, nullptr, nullptr);
        wr<uint64_t>(rec, 32, id);
        return r;
      },
      [](uint8_t*) {});
}

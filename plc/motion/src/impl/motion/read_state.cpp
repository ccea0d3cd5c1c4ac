// The motion system's state as the STRING function result at 0 (STRING(80)).
#include <cstdio>

#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "read_state";
using GetStateFn = const char* (*)(void*);
constexpr int SYS_GROUP_SYSTEM = 2;
constexpr int SYS_SYS_GET_MOTION_STATE = 3;
// 80 characters and the terminator.
constexpr size_t RESULT_BYTES = 81;
}  // namespace

extern "C" void ml_readstate(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  // The text lies in the parameter block itself; no record pointer has to be followed.
  auto* out = static_cast<char*>(param);
  if (out == nullptr) return;
  Frame::SysUse table(Frame::getInstance()->sys());
  void* const* group = sysGroup(table.get(), SYS_GROUP_SYSTEM);
  auto get = group != nullptr ? reinterpret_cast<GetStateFn>(group[SYS_SYS_GET_MOTION_STATE]) : nullptr;
  // Cleared before the getter is tested, so a missing slot or a null state leaves an empty string
  // and not the text of the last call.
  std::memset(out, 0, RESULT_BYTES);
  if (get == nullptr) return;
  PLC_MOV_MSG(FILE_NAME, "function call: readState()");
  const char* state = get(table->head[0]);
  if (state == nullptr) {
    PLC_MOV_WARN(FILE_NAME, "state=''");
    return;
  }
  // A longer text is cut to 80 characters and still ends in a terminator.
  std::snprintf(out, RESULT_BYTES, "%s", state);
  PLC_MOV_MSG(FILE_NAME, "state=%s", out);
}

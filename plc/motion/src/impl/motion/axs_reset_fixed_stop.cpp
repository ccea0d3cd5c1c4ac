// Ends the fixed stop of one axis. The slot belongs to the drive-command extension: empty
// until the extension fills it.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_reset_fixed_stop";
// Buffered is always 1 for this command.
using ExtFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint8_t, uint64_t*);
}  // namespace

extern "C" void ml_axsresetfixedstop(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 80, FILE_NAME, &MotionCmdIf2AxsT::axsResetFixedStopCmd,
                      [](void* fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        (void)rec;
                        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd axsResetFixedStop( Axis= %s ).", axis);
                        *result = reinterpret_cast<ExtFn>(fn)(h, &info, axis, 1, id);
                        return true;
                      });
}

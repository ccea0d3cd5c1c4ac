// Sets the absolute position of one axis. The slot belongs to the drive-command extension: empty
// until the extension fills it.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "axs_set_abs_pos";
// Buffered is always 1 for this command.
using ExtFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint8_t, uint64_t*, double);
}  // namespace

extern "C" void ml_axssetabspos(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::axisCommand(param, 88, FILE_NAME, &MotionCmdIf2AxsT::axsSetAbsPosCmd,
                      [](void* fn, void* h, const MovCmdSourceInfo& info, const char* axis, uint8_t* rec,
                         uint64_t* id, MotionResult* result) {
                        const double position = rd<double>(rec, 80);
                        PLC_MOV_MSG(FILE_NAME, "create plc axis cmd SetAbsPos( Axis= %s; Pos= %f )", axis, position);
                        *result = reinterpret_cast<ExtFn>(fn)(h, &info, axis, 1, id, position);
                        return true;
                      });
}

// A motion object waits for its command preparation, on the drive-command
// extension's slot.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "wait_prepare";
using WaitPrepareFn = MovResult (*)(void*, const MovCmdSourceInfo*, const char*, uint64_t*);
}  // namespace

extern "C" void ml_waitprepare(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  // The command has no parameter of its own, so the record is unnamed and 80 is given, the offset
  // at which other commands read their first value. The slot arrives as void*, so the compiler
  // cannot check WaitPrepareFn against it: a change of the kernel's signature must be repeated
  // there by hand.
  detail::runCommand(param, 80, FILE_NAME, ObjectType::Axis, &MotionCmdIf2T::general,
                     &MotionCmdIf2GeneralT::waitPrepareCmd,
                     [](void* fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t*, uint64_t* id,
                        MotionResult* result) {
                       PLC_MOV_MSG(FILE_NAME, "create plc axis cmd axsWaitPrepare( Object= %s ).", name);
                       *result = reinterpret_cast<WaitPrepareFn>(fn)(h, &info, name, id);
                       return true;
                     });
}

// Sets the error level of a motion object.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "set_error_level";
}

extern "C" void ml_seterrorlevel(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runCommand(param, 96, FILE_NAME, ObjectType::Axis, &MotionCmdIf2T::general, &MotionCmdIf2GeneralT::setErrorLevel,
                     [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                        uint64_t* id, MotionResult* result) {
                       // The level comes as text, in the 16 bytes from 80 to 95, and
                       // errorLevelNumber turns it into the number the kernel takes.
                       const char* levelName = rdText(rec, 80, 16);
                       // False leaves before *id and *result are written: without a readable level
                       // no command is created.
                       if (levelName == nullptr) return false;
                       PLC_MOV_MSG(FILE_NAME, "create plc axis cmd SetErrorLevel( obj= %s, errlevel= %s )", name, levelName);
                       *result = fn(h, &info, name, errorLevelNumber(levelName), id);
                       return true;
                     });
}

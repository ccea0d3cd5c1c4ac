// Active plane of the 2D circles of a kinematics; it stays on.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_active_plane";
}

extern "C" void ml_kinactiveplanep(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::kinOption(param, 88, FILE_NAME, &MotionCmdIf2KinOptT::kinActivePlane,
                    [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                       MotionResult* result) {
                      static const char* const planes[] = {"XY", "YZ", "ZX"};
                      const int16_t plane = rd<int16_t>(rec, 80);
                      PLC_MOV_MSG(FILE_NAME, "create permanent plc command option active plane( Kin= %s; activePlane=%s)", name,
                                  plane >= 0 && plane <= 2 ? planes[plane] : "UNDEF");
                      *result = fn(h, &info, 1, name, static_cast<uint32_t>(static_cast<int32_t>(plane)));
                      return true;
                    });
}

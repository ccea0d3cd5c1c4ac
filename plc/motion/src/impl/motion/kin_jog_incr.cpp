// Incremental jog of a kinematics in a direction.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_jog_incr";
}

extern "C" void ml_kinjogincr(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runCommand(param, 272, FILE_NAME, ObjectType::Kinematics, &MotionCmdIf2T::kin, &MotionCmdIf2KinT::kinJogCmd,
                     [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                        uint64_t* id, MotionResult* result) {
                       double direction[16];
                       for (int i = 0; i < 16; ++i) {
                         direction[i] = rd<double>(rec, 88 + 8 * static_cast<size_t>(i));
                         if (!finiteValue(direction[i])) return false;
                       }
                       const double increment = rd<double>(rec, 80);
                       const char* cosText = rdText(rec, 216, 16);
                       if (cosText == nullptr || !finiteValue(increment)) return false;
                       MovDynamicLimits limits;
                       CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 232), limits);
                       if (!finiteLimits(limits)) return false;
                       PLC_MOV_MSG(FILE_NAME, "create plc axis cmd JogIncrKin( Kin= %s; direction = [%0.2f; %0.2f; %0.2f; %0.2f; %0.2f; %0.2f]; Cos= %s; Incr = %0.3f )", name, direction[0], direction[1], direction[2], direction[3],
                                   direction[4], direction[5], cosText, increment);
                       *result = fn(h, &info, name, 9, direction, cosNumber(cosText), increment, &limits, id);
                       return true;
                     });
}

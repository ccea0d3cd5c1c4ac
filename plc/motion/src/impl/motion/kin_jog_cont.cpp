// Continuous jog of a kinematics in a direction.
#include "ml_functions.h"
#include "ml_pattern.h"

namespace {
constexpr const char* FILE_NAME = "kin_jog_cont";
}

extern "C" void ml_kinjogcont(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::runCommand(param, 264, FILE_NAME, ObjectType::Kinematics, &MotionCmdIf2T::kin, &MotionCmdIf2KinT::kinJogCmd,
                     [](auto fn, void* h, const MovCmdSourceInfo& info, const char* name, uint8_t* rec,
                        uint64_t* id, MotionResult* result) {
                       double direction[16];
                       for (int i = 0; i < 16; ++i) {
                         direction[i] = rd<double>(rec, 80 + 8 * static_cast<size_t>(i));
                         if (!finiteValue(direction[i])) return false;
                       }
                       const double increment = 0.0;
                       const char* cosText = rdText(rec, 208, 16);
                       if (cosText == nullptr || !finiteValue(increment)) return false;
                       MovDynamicLimits limits;
                       CmdHelper::dynLimitsIecToMotion(rd<tagML_iDynLimits>(rec, 224), limits);
                       if (!finiteLimits(limits)) return false;
                       PLC_MOV_MSG(FILE_NAME, "create plc axis cmd JogContKin( Kin= %s; direction = [%0.2f; %0.2f; %0.2f; %0.2f; %0.2f; %0.2f]; Cos= %s )", name, direction[0], direction[1], direction[2], direction[3],
                                   direction[4], direction[5], cosText);
                       *result = fn(h, &info, name, 8, direction, cosNumber(cosText), increment, &limits, id);
                       return true;
                     });
}

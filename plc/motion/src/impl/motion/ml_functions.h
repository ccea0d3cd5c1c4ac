// The externals of the motion library: every ml_* function takes the call
// record (data record address at 0, BOOL result at 8).
#pragma once
#include <string>
#include <vector>

#include <cstdint>
#include <cstring>

#include "plc/cmp/motion/cmd_helper.h"

extern "C" {
void motiongiveapptoruntime(void* param);
void ml_axsposabs(void* param);
void ml_axsposadd(void* param);
void ml_axsposrel(void* param);
void ml_axsposabsex(void* param);
void ml_axsvelocity(void* param);
void ml_axstorque(void* param);
void ml_axsjogcont(void* param);
void ml_axsjogincr(void* param);
void ml_axspower(void* param);
void ml_axsabort(void* param);
void ml_axsstop(void* param);
void ml_axsreset(void* param);
void ml_axsinterrupt(void* param);
void ml_axscontinue(void* param);
void ml_axsremovefromkin(void* param);
void ml_axsremovefromgantry(void* param);
void ml_axsaddtokin(void* param);
void ml_axsaddtogantry(void* param);
void ml_axshoming(void* param);
void ml_axssetabspos(void* param);
void ml_axsresetfixedstop(void* param);
void ml_axsfixedstop(void* param);
void ml_axssetipoposfromactpos(void* param);
void ml_axscyclicsetpoint(void* param);
void ml_setcyclicsetpoint(void* param);
void ml_kinenable(void* param);
void ml_kindisable(void* param);
void ml_kinreset(void* param);
void ml_kinmovelinabs(void* param);
void ml_kinblend(void* param);
void ml_collisionavoidance(void* param);
void ml_kinblendp(void* param);
void ml_createaxis(void* param);
void ml_readstate(void* param);
void ml_reqstate(void* param);
void ml_kinmovelinrel(void* param);
void ml_setoverride(void* param);
void ml_seterrorlevel(void* param);
void ml_axsgetactvalues(void* param);
void ml_axsgetactvaluesrt(void* param);
void ml_axsgetplcopenstate(void* param);
void ml_axsgetplcopenstatert(void* param);
void ml_kingetplcopenstate(void* param);
void ml_getcmdstate(void* param);
void ml_getcmdstatert(void* param);
void ml_getoverride(void* param);
void ml_kinabort(void* param);
void ml_kinabort2(void* param);
void ml_kininterrupt(void* param);
void ml_kininterrupt2(void* param);
void ml_kincontinue(void* param);
void ml_kincontour(void* param);
void ml_kinpathsmooth(void* param);
void ml_kinjogcont(void* param);
void ml_kinjogincr(void* param);
void ml_kinmovedirectabs(void* param);
void ml_kinmovedirectrel(void* param);
void ml_kinmovedirectasyncabs(void* param);
void ml_kinmovedirectasyncrel(void* param);
void ml_kinmovelinex(void* param);
void ml_kinmovedirectex(void* param);
void ml_kinmovedirectasyncex(void* param);
void ml_kinmovecirclecw2d(void* param);
void ml_kinmovecircleccw2d(void* param);
void ml_kinmovecircle3d(void* param);
void ml_kinmovetopointlin(void* param);
void ml_kinmovetopointdirect(void* param);
void ml_kinpcsp(void* param);
void ml_kinpcstoolp(void* param);
void ml_kinmcsp(void* param);
void ml_kinsafeareap(void* param);
void ml_kincontmotionp(void* param);
void ml_kinaxsdynlimp(void* param);
void ml_kinpolytransp(void* param);
void ml_kinfeedgroupp(void* param);
void ml_kinactiveplanep(void* param);
void ml_kintoollengthsp(void* param);
void ml_kinswitchonpath(void* param);
void ml_kinswitchonpathp(void* param);
void ml_kinbeltsyncp(void* param);
void ml_kinsafeareainexecutionp(void* param);
void ml_axscamin(void* param);
void ml_axscaminex(void* param);
void ml_axsflexprofile(void* param);
void ml_axsflexprofile2(void* param);
void ml_axsflexprofileex(void* param);
void ml_axsflexprofileex2(void* param);
void ml_axsgearinpos(void* param);
void ml_axsgearinposex(void* param);
void ml_axsgearinvel(void* param);
void ml_axsgearinvelex(void* param);
void ml_axsctrlbasedhoming(void* param);
void ml_axsctrlbasedgantryhoming(void* param);
void ml_axsprobe(void* param);
void ml_axsprobeabort(void* param);
void ml_axsprobeex(void* param);
void ml_axsprobeabortex(void* param);
void ml_setsignal(void* param);
void ml_resetsignal(void* param);
void ml_setsignalcmd(void* param);
void ml_resetsignalcmd(void* param);
void ml_setsignalcmdopt(void* param);
void ml_waitforsignalcmd(void* param);
void ml_waitforsignalresetcmd(void* param);
void ml_setaccoverride(void* param);
void ml_forceoverride100(void* param);
void ml_forceaccoverride100(void* param);
void ml_waitprepare(void* param);
void ml_joincmd(void* param);
void ml_getaccoverride(void* param);
void ml_axsgetipovalues(void* param);
void ml_axsgetipovaluesrt(void* param);
void ml_axsgetipoadddata(void* param);
void ml_axsgetbrakingdistance(void* param);
void ml_axsgetbeltvaluert(void* param);
void ml_axsgetextrapolatedactvalues(void* param);
void ml_axsgetextrapolatedactvaluesrt(void* param);
void ml_axsgetfilteredactvaluesrt(void* param);
void ml_kingetplcopenstatert(void* param);
void ml_kingetactpos(void* param);
void ml_kingetactposrt(void* param);
void ml_kingetipopos(void* param);
void ml_kingetipoposrt(void* param);
void ml_kingetipovalues(void* param);
void ml_kingetipovaluesrt(void* param);
void ml_kingetipoadddata(void* param);
void ml_getactcmdid(void* param);
void ml_isobjectidle(void* param);
void ml_axisactpos(void* param);
void ml_axisactposrt(void* param);
void ml_getsignal(void* param);
void ml_getdataprovidertype(void* param);
void ml_readdataproviderdouble(void* param);
void ml_readdataproviderint(void* param);
void ml_axssetrtstateenabled(void* param);
void ml_kinsetsafeareainexecutionaddchecksize(void* param);
void ml_kinsetsafeareainexecutioncheckenabled(void* param);
void ml_axssetprobedeadtime(void* param);
void ml_axssetprobedeadtimeex(void* param);
void ml_axssetprobeexpwindow(void* param);
void ml_getlastdiagcode(void* param);
void ml_getactcmdsrc(void* param);
void ml_createkinematic(void* param);
void ml_cfgkinaxs(void* param);
void ml_axsgetbrakingdistanceex(void* param);
void ml_axsgetcaminactivepointtable(void* param);
void ml_axsgetcaminstate(void* param);
void ml_axsgetflexprofilestate(void* param);
void ml_axsgetflexprofileaccessstate(void* param);
void ml_axsgetflexprofileactiveprofilename(void* param);
void ml_axsgetflexprofileactivesegment(void* param);
void ml_axsgetflexprofileeventconditioncontrol(void* param);
void ml_axsgetflexprofileeventconditionstatus(void* param);
void ml_axssetflexprofileeventconditioncontrol(void* param);
void ml_axssetflexprofileconfiguration(void* param);
void ml_axsruncalculationpipeline(void* param);
void ml_axsgetsyncmotionstate(void* param);
void ml_getaxisprobevalues(void* param);
void ml_kincoordtransform(void* param);
void ml_getcollisionguardstate(void* param);
void ml_getpcsfromthreepoints(void* param);
void ml_browsedataprovider(void* param);
void ml_getdataproviderreadhandle(void* param);
}

namespace plc::cmp::motion {

// Coordinate-system names, exact and case-sensitive; any other text is 0.
[[gnu::visibility("hidden")]] inline int32_t cosNumber(const char* name) {
  static const char* const names[] = {"PCS", "WCS", "MCS", "ACS", "CCS", "TCS"};
  for (int32_t i = 0; i < 6; ++i)
    if (std::strcmp(name, names[i]) == 0) return i + 1;
  return 0;
}

// Error-level names; any other text is 4, which the kernel refuses.
[[gnu::visibility("hidden")]] inline int32_t errorLevelNumber(const char* name) {
  static const char* const names[] = {"NONE", "LIGHT", "SEVERE", "CRITICAL"};
  for (int32_t i = 0; i < 4; ++i)
    if (std::strcmp(name, names[i]) == 0) return i;
  return 4;
}

enum class StateTable { Axis, Group, Command };
// Writes the state's text into a STRING(50) (51 bytes).
[[gnu::visibility("hidden")]] void writeStateText(uint8_t* out, StateTable table, int32_t state);

}  // namespace plc::cmp::motion

namespace plc::cmp::motion {

// The PLC's brake limit (INT taken as 16 bits unsigned): 0, 1, 2 become
// 1, 2, 3; every other value 4, which the kernel refuses.
inline uint32_t brakeLimitConvert(int16_t value) {
  const uint16_t v = static_cast<uint16_t>(value);
  return v < 3 ? v + 1u : 4u;
}
[[gnu::visibility("hidden")]] inline const char* brakeLimitName(uint32_t limit) {
  static const char* const names[] = {"DONT_BRAKE", "BRAKE_WITH_COMMANDED_LIMITS", "BRAKE_WITH_AXS_REDUCED_LIMITS",
                                      "BRAKE_WITH_AXS_CFG_LIMITS"};
  return limit < 4 ? names[limit] : "UNKNOWN";
}
[[gnu::visibility("hidden")]] inline const char* cosName(int32_t number) {
  static const char* const names[] = {"PCS", "WCS", "MCS", "ACS", "CCS", "TCS"};
  return number >= 1 && number <= 6 ? names[number - 1] : "UNKNOWN";
}

// Extension slots, in the types their extensions fill them with.
using KinMoveToPointFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* kin, const char* point,
                                          const MovDynamicLimits* lim, uint8_t buffered, uint64_t* id);
using KinSwitchOnPathFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                                           int32_t mode, uint32_t signalId, int32_t action, const double* target,
                                           double radius, double preTriggerTime);
using KinBeltSyncFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                                       const char* belt, double value);
// The signals extension's entry takes the group as a vector of names.
using JoinCmdFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, const char* name,
                                   const std::vector<std::string>& group, bool syncStartNextCmd, uint64_t* id);
using KinSafeAreaExecFn = MotionResult (*)(void* h, const MovCmdSourceInfo* info, int32_t perm, const char* kin,
                                           const char* area);

}  // namespace plc::cmp::motion

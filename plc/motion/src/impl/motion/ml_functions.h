// The externals of the motion library: every ml_* function takes the call
// record (data record address at 0, BOOL result at 8).
#pragma once

#include <cstdint>
#include <cstring>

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
}

namespace plc::cmp::motion {

// Coordinate-system names, exact and case-sensitive; any other text is 0.
inline int32_t cosNumber(const char* name) {
  static const char* const names[] = {"PCS", "WCS", "MCS", "ACS", "CCS", "TCS"};
  for (int32_t i = 0; i < 6; ++i)
    if (std::strcmp(name, names[i]) == 0) return i + 1;
  return 0;
}

// Error-level names; any other text is 4, which the kernel refuses.
inline int32_t errorLevelNumber(const char* name) {
  static const char* const names[] = {"NONE", "LIGHT", "SEVERE", "CRITICAL"};
  for (int32_t i = 0; i < 4; ++i)
    if (std::strcmp(name, names[i]) == 0) return i;
  return 4;
}

enum class StateTable { Axis, Group, Command };
// Writes the state's text into a STRING(50) (51 bytes).
void writeStateText(uint8_t* out, StateTable table, int32_t state);

}  // namespace plc::cmp::motion

// The component "TARN_Motion": entry record, imports, the externals table
// of the motion library and the hooks that open the application events.
#include <atomic>

#include "../motion/ml_functions.h"
#include "motion/core/debug_trace.h"
#include "plc/cmp/motion/debug_trace.h"
#include "plc/cmp/motion/event_manager.h"
#include "plc/cmp/motion/plc_motion.h"
#include "plc/runtime/plc_component.h"
#include "plc/runtime/plc_system.h"

namespace {

using namespace plc::cmp::motion;

PF_CM_REGISTER_API s_pfCMRegisterAPI = nullptr;
PF_CM_REGISTER_API2 s_pfCMRegisterAPI2 = nullptr;
PF_CM_GET_API s_pfCMGetAPI = nullptr;
PF_CM_GET_API2 s_pfCMGetAPI2 = nullptr;
PF_CM_CALL_HOOK s_pfCMCallHook = nullptr;
PF_CM_REGISTER_CLASS s_pfCMRegisterClass = nullptr;
PF_CM_CREATE_INSTANCE s_pfCMCreateInstance = nullptr;

constexpr RTS_UI32 MOTION_LIB_VERSION = 0x03060100u;
// The seven older functions.
constexpr RTS_UI32 OLDER_LIB_VERSION = 0x00010000u;

// The checksum of a declaration the IEC library fixes; for the functions
// whose value is not recorded here it is derived from the name, the same
// on both sides of the binding.
constexpr RTS_UI32 declarationChecksum(const char* name) {
  RTS_UI32 crc = 0xFFFFFFFFu;
  for (const char* c = name; *c != 0; ++c) {
    crc ^= static_cast<unsigned char>(*c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PLC task's call of a function block is its cycle: the traces made in
// it, the library's own and the kernel's it calls, go into the motion
// cycle's queue instead of being written in the task.
template <void (*Function)(void*)>
void inPlcCycle(void* param) {
  const ::motion::core::DebugTrace::CycleScope cycle;
  Function(param);
}

const PlcApiEntry s_ExternalsTable[] = {
    {reinterpret_cast<RTS_VOID_FCTPTR>(&::motiongiveapptoruntime), "motiongiveapptoruntime", 0x9388003Au, MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_waitprepare>), "ml_waitprepare", declarationChecksum("ml_waitprepare"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_waitforsignalresetcmd>), "ml_waitforsignalresetcmd", declarationChecksum("ml_waitforsignalresetcmd"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_waitforsignalcmd>), "ml_waitforsignalcmd", declarationChecksum("ml_waitforsignalcmd"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_setsignalcmdopt>), "ml_setsignalcmdopt", declarationChecksum("ml_setsignalcmdopt"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_setsignalcmd>), "ml_setsignalcmd", declarationChecksum("ml_setsignalcmd"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_setsignal>), "ml_setsignal", declarationChecksum("ml_setsignal"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_setoverride>), "ml_setoverride", declarationChecksum("ml_setoverride"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_seterrorlevel>), "ml_seterrorlevel", declarationChecksum("ml_seterrorlevel"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_setcyclicsetpoint>), "ml_setcyclicsetpoint", declarationChecksum("ml_setcyclicsetpoint"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_setaccoverride>), "ml_setaccoverride", declarationChecksum("ml_setaccoverride"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_resetsignalcmd>), "ml_resetsignalcmd", declarationChecksum("ml_resetsignalcmd"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_resetsignal>), "ml_resetsignal", declarationChecksum("ml_resetsignal"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_readdataproviderint>), "ml_readdataproviderint", declarationChecksum("ml_readdataproviderint"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_readdataproviderdouble>), "ml_readdataproviderdouble", declarationChecksum("ml_readdataproviderdouble"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kintoollengthsp>), "ml_kintoollengthsp", declarationChecksum("ml_kintoollengthsp"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinswitchonpathp>), "ml_kinswitchonpathp", declarationChecksum("ml_kinswitchonpathp"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinswitchonpath>), "ml_kinswitchonpath", declarationChecksum("ml_kinswitchonpath"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinsetsafeareainexecutioncheckenabled>), "ml_kinsetsafeareainexecutioncheckenabled", declarationChecksum("ml_kinsetsafeareainexecutioncheckenabled"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinsetsafeareainexecutionaddchecksize>), "ml_kinsetsafeareainexecutionaddchecksize", declarationChecksum("ml_kinsetsafeareainexecutionaddchecksize"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinsafeareap>), "ml_kinsafeareap", declarationChecksum("ml_kinsafeareap"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinsafeareainexecutionp>), "ml_kinsafeareainexecutionp", declarationChecksum("ml_kinsafeareainexecutionp"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinreset>), "ml_kinreset", declarationChecksum("ml_kinreset"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinpolytransp>), "ml_kinpolytransp", declarationChecksum("ml_kinpolytransp"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinpcstoolp>), "ml_kinpcstoolp", declarationChecksum("ml_kinpcstoolp"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinpcsp>), "ml_kinpcsp", declarationChecksum("ml_kinpcsp"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinpathsmooth>), "ml_kinpathsmooth", declarationChecksum("ml_kinpathsmooth"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinmovetopointlin>), "ml_kinmovetopointlin", declarationChecksum("ml_kinmovetopointlin"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinmovetopointdirect>), "ml_kinmovetopointdirect", declarationChecksum("ml_kinmovetopointdirect"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinmovelinrel>), "ml_kinmovelinrel", declarationChecksum("ml_kinmovelinrel"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinmovelinex>), "ml_kinmovelinex", declarationChecksum("ml_kinmovelinex"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinmovelinabs>), "ml_kinmovelinabs", 0xBCFAAA57u, MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinmovedirectrel>), "ml_kinmovedirectrel", declarationChecksum("ml_kinmovedirectrel"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinmovedirectex>), "ml_kinmovedirectex", declarationChecksum("ml_kinmovedirectex"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinmovedirectasyncrel>), "ml_kinmovedirectasyncrel", declarationChecksum("ml_kinmovedirectasyncrel"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinmovedirectasyncex>), "ml_kinmovedirectasyncex", declarationChecksum("ml_kinmovedirectasyncex"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinmovedirectasyncabs>), "ml_kinmovedirectasyncabs", declarationChecksum("ml_kinmovedirectasyncabs"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinmovedirectabs>), "ml_kinmovedirectabs", declarationChecksum("ml_kinmovedirectabs"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinmovecirclecw2d>), "ml_kinmovecirclecw2d", declarationChecksum("ml_kinmovecirclecw2d"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinmovecircleccw2d>), "ml_kinmovecircleccw2d", declarationChecksum("ml_kinmovecircleccw2d"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinmovecircle3d>), "ml_kinmovecircle3d", declarationChecksum("ml_kinmovecircle3d"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinmcsp>), "ml_kinmcsp", declarationChecksum("ml_kinmcsp"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinjogincr>), "ml_kinjogincr", declarationChecksum("ml_kinjogincr"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinjogcont>), "ml_kinjogcont", declarationChecksum("ml_kinjogcont"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kininterrupt2>), "ml_kininterrupt2", declarationChecksum("ml_kininterrupt2"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kininterrupt>), "ml_kininterrupt", declarationChecksum("ml_kininterrupt"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kingetplcopenstatert>), "ml_kingetplcopenstatert", declarationChecksum("ml_kingetplcopenstatert"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kingetplcopenstate>), "ml_kingetplcopenstate", declarationChecksum("ml_kingetplcopenstate"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kingetipovaluesrt>), "ml_kingetipovaluesrt", declarationChecksum("ml_kingetipovaluesrt"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kingetipovalues>), "ml_kingetipovalues", declarationChecksum("ml_kingetipovalues"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kingetipoposrt>), "ml_kingetipoposrt", declarationChecksum("ml_kingetipoposrt"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kingetipopos>), "ml_kingetipopos", declarationChecksum("ml_kingetipopos"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kingetipoadddata>), "ml_kingetipoadddata", declarationChecksum("ml_kingetipoadddata"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kingetactposrt>), "ml_kingetactposrt", declarationChecksum("ml_kingetactposrt"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kingetactpos>), "ml_kingetactpos", declarationChecksum("ml_kingetactpos"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinfeedgroupp>), "ml_kinfeedgroupp", declarationChecksum("ml_kinfeedgroupp"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinenable>), "ml_kinenable", declarationChecksum("ml_kinenable"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kindisable>), "ml_kindisable", declarationChecksum("ml_kindisable"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kincoordtransform>), "ml_kincoordtransform", declarationChecksum("ml_kincoordtransform"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kincontour>), "ml_kincontour", declarationChecksum("ml_kincontour"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kincontmotionp>), "ml_kincontmotionp", declarationChecksum("ml_kincontmotionp"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kincontinue>), "ml_kincontinue", declarationChecksum("ml_kincontinue"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinblendp>), "ml_kinblendp", declarationChecksum("ml_kinblendp"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinblend>), "ml_kinblend", declarationChecksum("ml_kinblend"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinbeltsyncp>), "ml_kinbeltsyncp", declarationChecksum("ml_kinbeltsyncp"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinaxsdynlimp>), "ml_kinaxsdynlimp", declarationChecksum("ml_kinaxsdynlimp"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinactiveplanep>), "ml_kinactiveplanep", declarationChecksum("ml_kinactiveplanep"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinabort2>), "ml_kinabort2", declarationChecksum("ml_kinabort2"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_kinabort>), "ml_kinabort", declarationChecksum("ml_kinabort"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_joincmd>), "ml_joincmd", declarationChecksum("ml_joincmd"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_isobjectidle>), "ml_isobjectidle", declarationChecksum("ml_isobjectidle"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_getsignal>), "ml_getsignal", declarationChecksum("ml_getsignal"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_getpcsfromthreepoints>), "ml_getpcsfromthreepoints", declarationChecksum("ml_getpcsfromthreepoints"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_getoverride>), "ml_getoverride", declarationChecksum("ml_getoverride"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_getlastdiagcode>), "ml_getlastdiagcode", declarationChecksum("ml_getlastdiagcode"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_getdataprovidertype>), "ml_getdataprovidertype", declarationChecksum("ml_getdataprovidertype"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_getdataproviderreadhandle>), "ml_getdataproviderreadhandle", declarationChecksum("ml_getdataproviderreadhandle"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_getcollisionguardstate>), "ml_getcollisionguardstate", declarationChecksum("ml_getcollisionguardstate"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_getcmdstatert>), "ml_getcmdstatert", declarationChecksum("ml_getcmdstatert"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_getcmdstate>), "ml_getcmdstate", declarationChecksum("ml_getcmdstate"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_getaxisprobevalues>), "ml_getaxisprobevalues", declarationChecksum("ml_getaxisprobevalues"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_getactcmdsrc>), "ml_getactcmdsrc", declarationChecksum("ml_getactcmdsrc"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_getactcmdid>), "ml_getactcmdid", declarationChecksum("ml_getactcmdid"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_getaccoverride>), "ml_getaccoverride", declarationChecksum("ml_getaccoverride"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_forceoverride100>), "ml_forceoverride100", declarationChecksum("ml_forceoverride100"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_forceaccoverride100>), "ml_forceaccoverride100", declarationChecksum("ml_forceaccoverride100"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_collisionavoidance>), "ml_collisionavoidance", declarationChecksum("ml_collisionavoidance"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_browsedataprovider>), "ml_browsedataprovider", declarationChecksum("ml_browsedataprovider"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsvelocity>), "ml_axsvelocity", declarationChecksum("ml_axsvelocity"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axstorque>), "ml_axstorque", declarationChecksum("ml_axstorque"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsstop>), "ml_axsstop", declarationChecksum("ml_axsstop"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axssetrtstateenabled>), "ml_axssetrtstateenabled", declarationChecksum("ml_axssetrtstateenabled"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axssetprobeexpwindow>), "ml_axssetprobeexpwindow", declarationChecksum("ml_axssetprobeexpwindow"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axssetprobedeadtimeex>), "ml_axssetprobedeadtimeex", declarationChecksum("ml_axssetprobedeadtimeex"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axssetprobedeadtime>), "ml_axssetprobedeadtime", declarationChecksum("ml_axssetprobedeadtime"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axssetipoposfromactpos>), "ml_axssetipoposfromactpos", declarationChecksum("ml_axssetipoposfromactpos"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axssetflexprofileeventconditioncontrol>), "ml_axssetflexprofileeventconditioncontrol", declarationChecksum("ml_axssetflexprofileeventconditioncontrol"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axssetflexprofileconfiguration>), "ml_axssetflexprofileconfiguration", declarationChecksum("ml_axssetflexprofileconfiguration"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axssetabspos>), "ml_axssetabspos", declarationChecksum("ml_axssetabspos"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsruncalculationpipeline>), "ml_axsruncalculationpipeline", declarationChecksum("ml_axsruncalculationpipeline"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsresetfixedstop>), "ml_axsresetfixedstop", declarationChecksum("ml_axsresetfixedstop"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsreset>), "ml_axsreset", declarationChecksum("ml_axsreset"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsremovefromkin>), "ml_axsremovefromkin", declarationChecksum("ml_axsremovefromkin"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsremovefromgantry>), "ml_axsremovefromgantry", declarationChecksum("ml_axsremovefromgantry"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsprobeex>), "ml_axsprobeex", declarationChecksum("ml_axsprobeex"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsprobeabortex>), "ml_axsprobeabortex", declarationChecksum("ml_axsprobeabortex"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsprobeabort>), "ml_axsprobeabort", declarationChecksum("ml_axsprobeabort"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsprobe>), "ml_axsprobe", declarationChecksum("ml_axsprobe"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axspower>), "ml_axspower", declarationChecksum("ml_axspower"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsposrel>), "ml_axsposrel", declarationChecksum("ml_axsposrel"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsposadd>), "ml_axsposadd", declarationChecksum("ml_axsposadd"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsposabsex>), "ml_axsposabsex", declarationChecksum("ml_axsposabsex"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsposabs>), "ml_axsposabs", 0xE068636Eu, MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsjogincr>), "ml_axsjogincr", declarationChecksum("ml_axsjogincr"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsjogcont>), "ml_axsjogcont", declarationChecksum("ml_axsjogcont"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsinterrupt>), "ml_axsinterrupt", declarationChecksum("ml_axsinterrupt"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axshoming>), "ml_axshoming", declarationChecksum("ml_axshoming"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetsyncmotionstate>), "ml_axsgetsyncmotionstate", declarationChecksum("ml_axsgetsyncmotionstate"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetplcopenstatert>), "ml_axsgetplcopenstatert", declarationChecksum("ml_axsgetplcopenstatert"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetplcopenstate>), "ml_axsgetplcopenstate", declarationChecksum("ml_axsgetplcopenstate"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetipovaluesrt>), "ml_axsgetipovaluesrt", declarationChecksum("ml_axsgetipovaluesrt"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetipovalues>), "ml_axsgetipovalues", declarationChecksum("ml_axsgetipovalues"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetipoadddata>), "ml_axsgetipoadddata", declarationChecksum("ml_axsgetipoadddata"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetflexprofilestate>), "ml_axsgetflexprofilestate", declarationChecksum("ml_axsgetflexprofilestate"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetflexprofileeventconditionstatus>), "ml_axsgetflexprofileeventconditionstatus", declarationChecksum("ml_axsgetflexprofileeventconditionstatus"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetflexprofileeventconditioncontrol>), "ml_axsgetflexprofileeventconditioncontrol", declarationChecksum("ml_axsgetflexprofileeventconditioncontrol"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetflexprofileactivesegment>), "ml_axsgetflexprofileactivesegment", declarationChecksum("ml_axsgetflexprofileactivesegment"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetflexprofileactiveprofilename>), "ml_axsgetflexprofileactiveprofilename", declarationChecksum("ml_axsgetflexprofileactiveprofilename"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetflexprofileaccessstate>), "ml_axsgetflexprofileaccessstate", declarationChecksum("ml_axsgetflexprofileaccessstate"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetfilteredactvaluesrt>), "ml_axsgetfilteredactvaluesrt", declarationChecksum("ml_axsgetfilteredactvaluesrt"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetextrapolatedactvaluesrt>), "ml_axsgetextrapolatedactvaluesrt", declarationChecksum("ml_axsgetextrapolatedactvaluesrt"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetextrapolatedactvalues>), "ml_axsgetextrapolatedactvalues", declarationChecksum("ml_axsgetextrapolatedactvalues"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetcaminstate>), "ml_axsgetcaminstate", declarationChecksum("ml_axsgetcaminstate"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetcaminactivepointtable>), "ml_axsgetcaminactivepointtable", declarationChecksum("ml_axsgetcaminactivepointtable"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetbrakingdistanceex>), "ml_axsgetbrakingdistanceex", declarationChecksum("ml_axsgetbrakingdistanceex"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetbrakingdistance>), "ml_axsgetbrakingdistance", declarationChecksum("ml_axsgetbrakingdistance"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetbeltvaluert>), "ml_axsgetbeltvaluert", declarationChecksum("ml_axsgetbeltvaluert"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetactvaluesrt>), "ml_axsgetactvaluesrt", declarationChecksum("ml_axsgetactvaluesrt"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgetactvalues>), "ml_axsgetactvalues", declarationChecksum("ml_axsgetactvalues"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgearinvelex>), "ml_axsgearinvelex", declarationChecksum("ml_axsgearinvelex"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgearinvel>), "ml_axsgearinvel", declarationChecksum("ml_axsgearinvel"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgearinposex>), "ml_axsgearinposex", declarationChecksum("ml_axsgearinposex"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsgearinpos>), "ml_axsgearinpos", declarationChecksum("ml_axsgearinpos"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsflexprofileex2>), "ml_axsflexprofileex2", declarationChecksum("ml_axsflexprofileex2"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsflexprofileex>), "ml_axsflexprofileex", declarationChecksum("ml_axsflexprofileex"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsflexprofile2>), "ml_axsflexprofile2", declarationChecksum("ml_axsflexprofile2"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsflexprofile>), "ml_axsflexprofile", declarationChecksum("ml_axsflexprofile"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsfixedstop>), "ml_axsfixedstop", declarationChecksum("ml_axsfixedstop"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axscyclicsetpoint>), "ml_axscyclicsetpoint", declarationChecksum("ml_axscyclicsetpoint"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsctrlbasedhoming>), "ml_axsctrlbasedhoming", declarationChecksum("ml_axsctrlbasedhoming"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsctrlbasedgantryhoming>), "ml_axsctrlbasedgantryhoming", declarationChecksum("ml_axsctrlbasedgantryhoming"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axscontinue>), "ml_axscontinue", declarationChecksum("ml_axscontinue"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axscaminex>), "ml_axscaminex", declarationChecksum("ml_axscaminex"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axscamin>), "ml_axscamin", declarationChecksum("ml_axscamin"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsaddtokin>), "ml_axsaddtokin", declarationChecksum("ml_axsaddtokin"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsaddtogantry>), "ml_axsaddtogantry", declarationChecksum("ml_axsaddtogantry"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axsabort>), "ml_axsabort", declarationChecksum("ml_axsabort"), MOTION_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_reqstate>), "ml_reqstate", 0x67631BCFu, OLDER_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_readstate>), "ml_readstate", 0x0D33D40Cu, OLDER_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_createkinematic>), "ml_createkinematic", 0xAAC02A1Au, OLDER_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_createaxis>), "ml_createaxis", 0x3E673FD8u, OLDER_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_cfgkinaxs>), "ml_cfgkinaxs", 0xD97F2D44u, OLDER_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axisactposrt>), "ml_axisactposrt", 0x17EDA8CAu, OLDER_LIB_VERSION},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&inPlcCycle<&::ml_axisactpos>), "ml_axisactpos", 0x7BB2FFE4u, OLDER_LIB_VERSION},
    {nullptr, nullptr, 0, 0},
};

const PlcApiEntry s_ItfTable[] = {{nullptr, "", 0, 0}};

void logHook(const char* text) {
  if (auto* log = imports().logAdd.load(); log != nullptr) log(nullptr, CMPID_TARN_MOTION, 1, 0, 0, "%s", text);
}

template <typename T>
RTS_RESULT importOne(const char* name, std::atomic<T>* slot, int option) {
  RTS_VOID_FCTPTR f = nullptr;
  const RTS_RESULT r = s_pfCMGetAPI2(name, &f, option, 0, 0);
  if (slot != nullptr) slot->store(r == ERR_OK ? reinterpret_cast<T>(f) : nullptr);
  return r;
}

// Internal linkage: every component of the process has entry functions of
// these names, and the record must take this component's own.
RTS_RESULT ExportFunctions(void) {
  if (s_pfCMRegisterAPI == nullptr) return ERR_NOTINITIALIZED;
  const RTS_RESULT r = s_pfCMRegisterAPI(s_ExternalsTable, 0, CM_API_FLAG_EXTERNAL, CMPID_TARN_MOTION);
  if (r != ERR_OK) return r;
  return s_pfCMRegisterAPI(s_ItfTable, 0, CM_API_FLAG_INTERFACE, CMPID_TARN_MOTION);
}

RTS_RESULT ImportFunctions(void) {
  if (s_pfCMGetAPI2 == nullptr) return ERR_NOTINITIALIZED;
  MotionImports& i = imports();
  (void)importOne("LogAdd", &i.logAdd, CM_IMPORT_OPTIONAL);
  (void)importOne<void*>("CMUtlMemCpy", nullptr, CM_IMPORT_OPTIONAL);
  (void)importOne<void*>("EventPostByEvent", nullptr, CM_IMPORT_OPTIONAL);
  RTS_RESULT r = ERR_OK;
  const char* required[] = {"EventPost", "EventUnregisterCallback", "EventRegisterCallback",
                            "EventUnregisterCallbackFunction", "EventRegisterCallbackFunction", "EventClose",
                            "EventOpen", "EventDelete", "EventCreate2", "EventCreate"};
  for (const char* name : required) {
    const std::string n(name);
    if (n == "EventUnregisterCallbackFunction")
      r = importOne(name, &i.eventUnregisterCallbackFunction, CM_IMPORT_REQUIRED);
    else if (n == "EventRegisterCallbackFunction")
      r = importOne(name, &i.eventRegisterCallbackFunction, CM_IMPORT_REQUIRED);
    else if (n == "EventClose")
      r = importOne(name, &i.eventClose, CM_IMPORT_REQUIRED);
    else if (n == "EventOpen")
      r = importOne(name, &i.eventOpen, CM_IMPORT_REQUIRED);
    else
      r = importOne<void*>(name, nullptr, CM_IMPORT_REQUIRED);
    if (r != ERR_OK) return r;
  }
  return r;
}

RTS_UI32 CmpGetVersion(void) { return 0x03050E00u; }

RTS_RESULT HookFunction(RTS_UI32 hook, RTS_UINTPTR, RTS_UINTPTR) {
  if (hook == CH_INIT_FINISHED) {
    logHook("CH_INIT_FINISHED");
    // The queue's thread starts here, outside the tasks.
    (void)::motion::core::DebugTrace::startCycleTrace();
    (void)EventManager::getInstance()->registerPlcEvents();
  } else if (hook == CH_EXIT_COMM) {
    logHook("CH_EXIT_COMM");
    (void)EventManager::getInstance()->unregisterPlcEvents();
  }
  return ERR_OK;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) RTS_RESULT ComponentEntry(PlcComponentEntry* pEntry) {
  if (pEntry == nullptr) return ERR_OK;
  pEntry->pfCreateInstance = nullptr;
  pEntry->pfDeleteInstance = nullptr;
  s_pfCMRegisterAPI = pEntry->pfCMRegisterAPI;
  s_pfCMRegisterAPI2 = pEntry->pfCMRegisterAPI2;
  s_pfCMGetAPI = pEntry->pfCMGetAPI;
  s_pfCMGetAPI2 = pEntry->pfCMGetAPI2;
  s_pfCMCallHook = pEntry->pfCMCallHook;
  s_pfCMRegisterClass = pEntry->pfCMRegisterClass;
  s_pfCMCreateInstance = pEntry->pfCMCreateInstance;
  pEntry->cmpId = CMPID_TARN_MOTION;
  pEntry->pfExportFunctions = &ExportFunctions;
  pEntry->pfImportFunctions = &ImportFunctions;
  pEntry->pfGetVersion = &CmpGetVersion;
  pEntry->pfHookFunction = &HookFunction;
  return ERR_OK;
}

}  // extern "C"

// The runtime's own functions, registered by name so that dynamic
// components import them through CMGetAPI2.
#include "internal.h"
#include "plc/runtime/plc_iomgr.h"
#include "plc/runtime/plc_varacc.h"

namespace plcrt::detail {

#define PLCRT_API(fn) registerRuntimeApi(#fn, reinterpret_cast<RTS_VOID_FCTPTR>(&::fn))

void registerRuntimeApis() {
  PLCRT_API(CMRegisterAPI); PLCRT_API(CMRegisterAPI2); PLCRT_API(CMGetAPI); PLCRT_API(CMGetAPI2);
  PLCRT_API(CMCallHook); PLCRT_API(CMRegisterClass); PLCRT_API(CMCreateInstance); PLCRT_API(CMGetCmpName);
  PLCRT_API(CMGetComponentByName); PLCRT_API(CMGetCurrentHook); PLCRT_API(CMLoadComponent3);
  PLCRT_API(CMInitComponent); PLCRT_API(CMExitComponent); PLCRT_API(CMUnloadComponent);
  PLCRT_API(EventOpen); PLCRT_API(EventClose); PLCRT_API(EventCreate); PLCRT_API(EventCreate2); PLCRT_API(EventDelete);
  PLCRT_API(EventRegisterCallbackFunction); PLCRT_API(EventUnregisterCallbackFunction);
  PLCRT_API(EventRegisterCallback); PLCRT_API(EventUnregisterCallback); PLCRT_API(EventPost); PLCRT_API(EventPostByEvent);
  PLCRT_API(AppGetFirstApp); PLCRT_API(AppGetNextApp); PLCRT_API(AppGetNumOfApplications);
  PLCRT_API(AppGetApplicationByIndex); PLCRT_API(AppFindApplicationByName); PLCRT_API(AppStartApplication);
  PLCRT_API(AppStartApplication2); PLCRT_API(AppStartApplications); PLCRT_API(AppStopApplication);
  PLCRT_API(AppStopApplications); PLCRT_API(AppGetState); PLCRT_API(AppGetOperatingState); PLCRT_API(AppReset);
  PLCRT_API(AppResetAllApplications); PLCRT_API(AppDeleteApplications); PLCRT_API(AppExitApplications);
  PLCRT_API(AppLoadBootproject); PLCRT_API(AppRegisterBootproject); PLCRT_API(AppGetApplicationInfo);
  PLCRT_API(AppGetProjectInformation); PLCRT_API(AppGetSegmentAddress); PLCRT_API(AppGetSegmentSize);
  PLCRT_API(AppStoreRetainsInFile); PLCRT_API(AppRestoreRetainsFromFile2);
  PLCRT_API(IecTaskGetFirst2); PLCRT_API(IecTaskGetNext2); PLCRT_API(IecTaskGetDesc); PLCRT_API(IecTaskGetNumOfTasks);
  PLCRT_API(IecTaskGetByIndex); PLCRT_API(SchedGetTaskHandleBackend);
  PLCRT_API(SchedRegisterExternalEvent); PLCRT_API(SchedPostExternalEvent); PLCRT_API(SchedUnregisterExternalEvent);
  PLCRT_API(SysTaskGetFirst); PLCRT_API(SysTaskGetNext); PLCRT_API(SysTaskGetHandleByOSHandle); PLCRT_API(SysTaskWaitSleep);
  PLCRT_API(SettgGetIntValue); PLCRT_API(SettgSetIntValue); PLCRT_API(SettgGetStringValue);
  PLCRT_API(SettgSetStringValue); PLCRT_API(SettgRemoveKey);
  PLCRT_API(LogAdd);
  PLCRT_API(SysFileOpen); PLCRT_API(SysFileClose); PLCRT_API(SysFileRead); PLCRT_API(SysFileWrite);
  PLCRT_API(SysFileGetSize); PLCRT_API(SysFileDelete); PLCRT_API(SysFileCopy); PLCRT_API(SysFileGetPath);
  PLCRT_API(SysFileFlush); PLCRT_API(SysFileRename);
  PLCRT_API(SysTargetGetConfiguredNodeName); PLCRT_API(SysTargetSetNodeName); PLCRT_API(SysTargetGetSerialNumber);
  PLCRT_API(SysTimeGetMs);
  PLCRT_API(SysSemCreate); PLCRT_API(SysSemDelete); PLCRT_API(SysSemEnter); PLCRT_API(SysSemLeave);
  PLCRT_API(SysGetTypeSize); PLCRT_API(SysCpuTestAndSetBit);
  PLCRT_API(CRC32Init); PLCRT_API(CRC32Update2); PLCRT_API(CRC32Finish2);
  PLCRT_API(CMUtlCWToStr); PLCRT_API(CMUtlStrToCW); PLCRT_API(CMUtlMemCpy); PLCRT_API(CMUtlvsnprintf);
  PLCRT_API(SysSockInetNtoa); PLCRT_API(AsyncAdd3);
  PLCRT_API(SysExceptTry); PLCRT_API(SysExceptCatch); PLCRT_API(SysExceptCatchException);
  PLCRT_API(RetainSize); PLCRT_API(RetainFreeAll);
  PLCRT_API(IecVarAccInitVarInfo2); PLCRT_API(IecVarAccExitVarInfo); PLCRT_API(IecVarAccGetFirstInterface);
  PLCRT_API(IecVarAccGetNextInterface); PLCRT_API(IecVarAccGetApplicationName); PLCRT_API(IecVarAccGetNode3);
  PLCRT_API(IecVarAccBrowseDown3); PLCRT_API(IecVarAccBrowseGetNext3); PLCRT_API(IecVarAccGetNodeName);
  PLCRT_API(IecVarAccGetNodeFlags); PLCRT_API(IecVarAccGetNodeType); PLCRT_API(IecVarAccGetAccessRights2);
  PLCRT_API(IecVarAccGetNumOfAttributes); PLCRT_API(IecVarAccGetAttributeByIndex); PLCRT_API(IecVarAccGetSize);
  PLCRT_API(IecVarAccGetNativeSize); PLCRT_API(IecVarAccGetClientOffset); PLCRT_API(IecVarAccGetAddress3);
  PLCRT_API(IecVarAccGetTypeNode3); PLCRT_API(IecVarAccGetTypeNode); PLCRT_API(IecVarAccGetTypeDesc);
  PLCRT_API(IecVarAccGetTypeClassFromType); PLCRT_API(IecVarAccGetTypeName); PLCRT_API(IecVarAccGetPOUClass);
  PLCRT_API(IecVarAccGetEnumValues); PLCRT_API(IecVarAccIsDerivedType); PLCRT_API(IecVarAccGetDerivedBaseType);
  PLCRT_API(IecVarAccGetNumOfTypes); PLCRT_API(IecVarAccGetTypeNodeByIndex); PLCRT_API(IecVarAccGetNumOfTypeAttributes);
  PLCRT_API(IecVarAccGetTypeAttributeByIndex); PLCRT_API(IecVarAccGetValue3); PLCRT_API(IecVarAccSetValue3);
  PLCRT_API(IecVarAccExecuteCall);
  PLCRT_API(UserMgrRegisterUserDB); PLCRT_API(UserMgrUnregisterUserDB); PLCRT_API(UserMgrRegisterUserGroupsDB);
  PLCRT_API(UserMgrUnregisterUserGroupsDB); PLCRT_API(UserMgrLogin); PLCRT_API(UserMgrLogout);
  PLCRT_API(UserMgrObjectOpen); PLCRT_API(UserMgrObjectAddGroup); PLCRT_API(UserMgrObjectGetGroupRights);
  PLCRT_API(UserMgrObjectSetGroupRights); PLCRT_API(UserMgrObjectSetGroupDeniedRights); PLCRT_API(UserMgrRightsStore);
  PLCRT_API(UserMgrRightsLoad);
  PLCRT_API(IoMgrRegisterInstance); PLCRT_API(IoMgrUnregisterInstance); PLCRT_API(IoMgrSetDriverProperties);
  PLCRT_API(IoMgrConfigGetConnectorList); PLCRT_API(IoMgrConfigGetFirstConnector); PLCRT_API(IoMgrConfigGetNextConnector);
  PLCRT_API(IoMgrConfigGetFirstChild); PLCRT_API(IoMgrConfigGetNextChild); PLCRT_API(IoMgrConfigGetParameter);
  PLCRT_API(IoMgrConfigGetParameterValueByte); PLCRT_API(IoMgrConfigGetParameterValueWord);
  PLCRT_API(IoMgrConfigGetParameterValueDword); PLCRT_API(IoMgrConfigSetDiagnosis); PLCRT_API(IoMgrConfigResetDiagnosis);
  PLCRT_API(IoMgrCopyInputLE); PLCRT_API(IoMgrCopyOutputLE);
}

namespace {
struct Registrar {
  Registrar() { registerRuntimeApis(); }
} g_registrar;
}  // namespace

}  // namespace plcrt::detail

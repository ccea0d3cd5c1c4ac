/* Component manager of the PLC runtime: the entry record, loading,
 * registration and lookup of functions, hooks, start and stop. */
#ifndef PLC_RUNTIME_PLC_COMPONENT_H
#define PLC_RUNTIME_PLC_COMPONENT_H

#include "plc/runtime/plc_types.h"

PLC_EXTERN_C_BEGIN

/* Functions a component hands to the runtime. */
typedef RTS_RESULT (*PF_EXPORT_FUNCTIONS)(void);
typedef RTS_RESULT (*PF_IMPORT_FUNCTIONS)(void);
typedef RTS_UI32 (*PF_GET_VERSION)(void);
typedef RTS_HANDLE (*PF_CREATE_INSTANCE)(RTS_UI32 classId, RTS_RESULT* pResult);
typedef RTS_RESULT (*PF_DELETE_INSTANCE)(RTS_HANDLE instance);
typedef RTS_RESULT (*PF_HOOK_FUNCTION)(RTS_UI32 hook, RTS_UINTPTR param1, RTS_UINTPTR param2);

/* One row of a table given to CMRegisterAPI. A row with a null function
 * ends the table. For externals (flag 1) signature and version are those of
 * the IEC declaration. */
typedef struct PlcApiEntry {
  RTS_VOID_FCTPTR pfFunction;
  const char* pszName;
  RTS_UI32 signature;
  RTS_UI32 version;
} PlcApiEntry;

/* CMRegisterAPI flag: 1 externals callable from IEC tasks, 0 interface
 * functions for other components. */
#define CM_API_FLAG_INTERFACE 0
#define CM_API_FLAG_EXTERNAL 1

/* CMGetAPI2 options: 0 required (ERR_NO_OBJECT when missing), 2 optional. */
#define CM_IMPORT_REQUIRED 0
#define CM_IMPORT_OPTIONAL 2

typedef RTS_RESULT (*PF_CM_REGISTER_API)(const PlcApiEntry* table, RTS_UINTPTR reserved, int flag, RTS_UI32 cmpId);
typedef RTS_RESULT (*PF_CM_GET_API)(const char* name, RTS_VOID_FCTPTR* ppfFunction, RTS_UI32 signature);
typedef RTS_RESULT (*PF_CM_CALL_HOOK)(RTS_UI32 hook, RTS_UINTPTR param1, RTS_UINTPTR param2, int reverse);
typedef RTS_RESULT (*PF_CM_REGISTER_CLASS)(RTS_UI32 cmpId, RTS_UI32 classId);
typedef RTS_HANDLE (*PF_CM_CREATE_INSTANCE)(RTS_UI32 classId, RTS_RESULT* pResult);
typedef RTS_RESULT (*PF_CM_REGISTER_API2)(const char* name, RTS_VOID_FCTPTR pfFunction, int flag, RTS_UI32 signature, RTS_UI32 version);
typedef RTS_RESULT (*PF_CM_GET_API2)(const char* name, RTS_VOID_FCTPTR* ppfFunction, int option, RTS_UI32 signature, RTS_UI32 version);

/* The entry record handed to a component's entry function (64-bit layout).
 * The component writes cmpId and the six functions at 8 to 48; the runtime
 * fills its seven services at 56 to 104 before the call. */
typedef struct PlcComponentEntry {
  RTS_UI32 cmpId;
  RTS_UI32 reserved;
  PF_EXPORT_FUNCTIONS pfExportFunctions;
  PF_IMPORT_FUNCTIONS pfImportFunctions;
  PF_GET_VERSION pfGetVersion;
  PF_CREATE_INSTANCE pfCreateInstance;
  PF_DELETE_INSTANCE pfDeleteInstance;
  PF_HOOK_FUNCTION pfHookFunction;
  PF_CM_REGISTER_API pfCMRegisterAPI;
  PF_CM_GET_API pfCMGetAPI;
  PF_CM_CALL_HOOK pfCMCallHook;
  PF_CM_REGISTER_CLASS pfCMRegisterClass;
  PF_CM_CREATE_INSTANCE pfCMCreateInstance;
  PF_CM_REGISTER_API2 pfCMRegisterAPI2;
  PF_CM_GET_API2 pfCMGetAPI2;
} PlcComponentEntry;

#if defined(__x86_64__) || defined(__aarch64__)
#ifdef __cplusplus
static_assert(offsetof(PlcComponentEntry, pfExportFunctions) == 8, "entry record layout");
static_assert(offsetof(PlcComponentEntry, pfHookFunction) == 48, "entry record layout");
static_assert(offsetof(PlcComponentEntry, pfCMRegisterAPI) == 56, "entry record layout");
static_assert(offsetof(PlcComponentEntry, pfCMGetAPI2) == 104, "entry record layout");
#else
_Static_assert(offsetof(PlcComponentEntry, pfExportFunctions) == 8, "entry record layout");
_Static_assert(offsetof(PlcComponentEntry, pfHookFunction) == 48, "entry record layout");
_Static_assert(offsetof(PlcComponentEntry, pfCMRegisterAPI) == 56, "entry record layout");
_Static_assert(offsetof(PlcComponentEntry, pfCMGetAPI2) == 104, "entry record layout");
#endif
#endif

/* A component's entry function; dynamic components export it as
 * "ComponentEntry". */
typedef RTS_RESULT (*PF_COMPONENT_ENTRY)(PlcComponentEntry* pEntry);

/* Start and stop of the runtime. */
RTS_RESULT PlcSetPathOfDynamicComponents(const char* directory);
/* Static components are entered in registration order at start-up. */
RTS_RESULT PlcRegisterStaticComponent(const char* name, PF_COMPONENT_ENTRY entry);
RTS_RESULT PlcSetSerialNumber(const char* serial);
/* Runs start-up on a runtime thread; ERR_INVALID_STATE while running. */
RTS_RESULT PlcStartAsync(const char* configFile);
/* Runs the exit hooks and joins every runtime thread. */
RTS_RESULT PlcExitAsync(void);

/* Hook in progress; 0 before start-up. 5 and 20 mean up, 20 running. */
RTS_UI32 CMGetCurrentHook(void);

/* Component manager. */
RTS_HANDLE CMLoadComponent3(const char* name, const char* libraryName, RTS_UI32 mode, RTS_RESULT* pResult);
RTS_RESULT CMInitComponent(RTS_HANDLE component);
RTS_RESULT CMExitComponent(RTS_HANDLE component);
RTS_RESULT CMUnloadComponent(RTS_HANDLE component);
RTS_HANDLE CMGetComponentByName(const char* name, RTS_RESULT* pResult);
RTS_RESULT CMGetCmpName(RTS_UI32 cmpId, char* name, RTS_SIZE size);
RTS_RESULT CMCallHook(RTS_UI32 hook, RTS_UINTPTR param1, RTS_UINTPTR param2, int reverse);
RTS_RESULT CMRegisterClass(RTS_UI32 cmpId, RTS_UI32 classId);
RTS_HANDLE CMCreateInstance(RTS_UI32 classId, RTS_RESULT* pResult);

RTS_RESULT CMRegisterAPI(const PlcApiEntry* table, RTS_UINTPTR reserved, int flag, RTS_UI32 cmpId);
RTS_RESULT CMRegisterAPI2(const char* name, RTS_VOID_FCTPTR pfFunction, int flag, RTS_UI32 signature, RTS_UI32 version);
/* Signature 0 and version 0 match any registration of the name. */
RTS_RESULT CMGetAPI(const char* name, RTS_VOID_FCTPTR* ppfFunction, RTS_UI32 signature);
RTS_RESULT CMGetAPI2(const char* name, RTS_VOID_FCTPTR* ppfFunction, int option, RTS_UI32 signature, RTS_UI32 version);

PLC_EXTERN_C_END

#endif

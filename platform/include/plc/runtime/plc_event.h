/* Events of the PLC runtime: handles, callbacks and the parameter records
 * the runtime passes with its events. */
#ifndef PLC_RUNTIME_PLC_EVENT_H
#define PLC_RUNTIME_PLC_EVENT_H

#include <stdarg.h>

#include "plc/runtime/plc_types.h"

PLC_EXTERN_C_BEGIN

struct tagAPPLICATION;
struct PlcSysTaskInfo;

/* The record every callback receives. */
typedef struct EventParam {
  RTS_UI32 EventId;
  RTS_UI32 CmpIdProvider;
  RTS_UI16 usParamId;
  RTS_UI16 usVersion;
  void* pParameter;
} EventParam;

/* A callback runs in the thread that raised the event; that thread waits
 * for it. */
typedef void (*PF_EVENT_CALLBACK_FUNCTION)(EventParam* pEventParam);

/* Callback object for EventRegisterCallback. */
typedef struct PlcEventCallbackItf {
  void (*pfEventCallback)(struct PlcEventCallbackItf* self, EventParam* pEventParam);
} PlcEventCallbackItf;

/* Opens the event (creating it when nobody did). */
RTS_HANDLE EventOpen(RTS_UI32 eventId, RTS_UI32 cmpIdProvider, RTS_RESULT* pResult);
/* Closing returns only when no call through this handle is running. */
RTS_RESULT EventClose(RTS_HANDLE hEvent);
RTS_HANDLE EventCreate(RTS_UI32 eventId, RTS_UI32 cmpIdProvider, RTS_RESULT* pResult);
RTS_HANDLE EventCreate2(RTS_UI32 eventId, RTS_UI32 cmpIdProvider, RTS_UI32 maxCallbacks, RTS_RESULT* pResult);
RTS_RESULT EventDelete(RTS_HANDLE hEvent);
/* iec: 1 when the callback is an IEC function; the runtime calls both kinds
 * the same way. */
RTS_RESULT EventRegisterCallbackFunction(RTS_HANDLE hEvent, PF_EVENT_CALLBACK_FUNCTION pfCallback, int iec);
/* Returns only when no call of that callback is running; none starts
 * afterwards. */
RTS_RESULT EventUnregisterCallbackFunction(RTS_HANDLE hEvent, PF_EVENT_CALLBACK_FUNCTION pfCallback);
RTS_RESULT EventRegisterCallback(RTS_HANDLE hEvent, PlcEventCallbackItf* pCallback);
RTS_RESULT EventUnregisterCallback(RTS_HANDLE hEvent, PlcEventCallbackItf* pCallback);
/* Calls every callback of the event in registration order. */
RTS_RESULT EventPost(RTS_HANDLE hEvent, EventParam* pEventParam);
RTS_RESULT EventPostByEvent(RTS_UI32 eventId, RTS_UI32 cmpIdProvider, EventParam* pEventParam);

/* Providers (component ids) of the runtime's own events. */
#define PLC_CMPID_APP 0x0002u
#define PLC_CMPID_IOMGR 0x0012u
#define PLC_CMPID_LOG 0x0013u
#define PLC_CMPID_RETAIN 0x0017u
#define PLC_CMPID_APPSYM 0x0011u
#define PLC_CMPID_EXCEPT 0x0103u
#define PLC_CMPID_SYSSOCKET 0x0111u
#define PLC_CMPID_SYSTARGET 0x0112u
#define PLC_CMPID_SYSTASK 0x0114u

/* Events of the application component (provider 2). */
#define EVT_StartDone 0x00010002u
#define EVT_PrepareStop 0x00010003u
#define EVT_StopDone 0x00010004u
#define EVT_PrepareReset 0x00010005u
#define EVT_ResetDone 0x00010006u
#define EVT_PrepareOnlineChange 0x00010007u
#define EVT_OnlineChangeDone 0x00010008u
#define EVT_PrepareDownload 0x00010009u
#define EVT_DownloadDone 0x0001000Au
#define EVT_PrepareDelete 0x0001000Cu
#define EVT_DeleteDone 0x0001000Du
#define EVT_PrepareExit 0x0001000Eu
#define EVT_ExitDone 0x0001000Fu
#define EVT_PrepareLoadBootproject 0x00010013u
#define EVT_DenyStartBootproject 0x00010014u
#define EVT_DenyStart 0x00010017u
#define EVT_ResetAllApplications_Prepare 0x00010030u
#define EVT_ResetAllApplications_Done 0x00010031u
#define EVT_AppException 0x0008001Cu
/* Other providers. */
#define EVT_LogAdd 0x00010001u                 /* provider 0x13 */
#define EVT_RetainGetSRAM 0x00010001u          /* provider 0x17 */
#define EVT_PrepareUpdateConfiguration 0x00010001u /* provider 0x12 */
#define EVT_TaskCreate 0x00010001u             /* provider 0x114 */
#define EVT_TaskGetPriority 0x00010004u        /* provider 0x114 */
#define EVT_Exception 0x00080002u              /* provider 0x103 */
#define EVT_SysSocket_GetAdditionalAdapterInfo 0x00010005u /* provider 0x111 */
#define EVT_SysTarget_OverloadTargetIdent 0x00010003u      /* provider 0x112 */

/* Application events: parameter id 1, version 1; the record begins with
 * the application. */
typedef struct EVTPARAM_CmpApp {
  struct tagAPPLICATION* pApp;
} EVTPARAM_CmpApp;

/* EVT_PrepareReset: reset option 0 warm, 1 cold, 2 origin, 3 origin device. */
typedef struct EVTPARAM_CmpAppReset {
  struct tagAPPLICATION* pApp;
  RTS_UI16 usResetOption;
} EVTPARAM_CmpAppReset;

/* EVT_PrepareExit: the reason, 6 when the runtime shuts down. */
#define PLC_EXIT_REASON_SHUTDOWN 6u
#define PLC_EXIT_REASON_DELETE 1u
typedef struct EVTPARAM_CmpAppExit {
  struct tagAPPLICATION* pApp;
  RTS_UI32 ulReason;
} EVTPARAM_CmpAppExit;

/* EVT_DenyStart, EVT_DenyStartBootproject: a handler sets bDeny to 1 to
 * keep the application stopped. */
typedef struct EVTPARAM_CmpAppDenyStart {
  struct tagAPPLICATION* pApp;
  RTS_UI32 bDeny;
} EVTPARAM_CmpAppDenyStart;

/* EVT_ResetAllApplications_*: parameter id 0x1C. */
typedef struct EVTPARAM_CmpAppResetAll {
  RTS_UI16 usResetOption;
} EVTPARAM_CmpAppResetAll;

/* EVT_RetainGetSRAM: parameter id 1; the handler fills all three. */
typedef struct EVTPARAM_RetainSRAM {
  void* pPhysicalAddress;
  void* pMappedAddress;
  RTS_SIZE ulSize;
} EVTPARAM_RetainSRAM;

/* EVT_TaskCreate (parameter id 1) and EVT_TaskGetPriority (parameter id 2):
 * the handler sets the OS priority itself and reports it in
 * ulMappedPriority and result. */
typedef struct EVTPARAM_SysTask {
  struct PlcSysTaskInfo* pInfo;
  RTS_UI32 ulPriority;
  RTS_UI32 ulMappedPriority;
  RTS_RESULT result;
} EVTPARAM_SysTask;

/* EVT_LogAdd: parameter id 1, version 2. pArgs is null when the entry has
 * no arguments. */
typedef struct EVTPARAM_LogAdd {
  RTS_HANDLE hLogger;
  RTS_UI32 cmpId;
  RTS_I32 iClassId;
  RTS_RESULT iErrorId;
  RTS_I32 iInfoId;
  const char* pszInfo;
  va_list* pArgs;
} EVTPARAM_LogAdd;

/* EVT_Exception: parameter id 1, version 2. */
typedef struct EVTPARAM_Exception {
  RTS_UINTPTR ulOSThreadHandle;
  RTS_UI32 ulException;
  RTS_UI32 reserved;
  RTS_UINTPTR context[3];
} EVTPARAM_Exception;

/* EVT_SysSocket_GetAdditionalAdapterInfo: parameter id 3. Address in
 * network byte order; flags 4 dynamic address, 8 static address. */
typedef struct EVTPARAM_AdapterInfo {
  RTS_UI32 ulIpAddress;
  RTS_UI32 ulFlags;
  char szName[PLC_MAX_NAME + 1];
} EVTPARAM_AdapterInfo;

/* EVT_SysTarget_OverloadTargetIdent: parameter id 2. */
#define PLC_SERIAL_NUMBER_SIZE 65
typedef struct EVTPARAM_TargetIdent {
  RTS_UI32 ulTargetId;
  RTS_UI32 ulTargetVersion;
  char szDeviceName[PLC_MAX_NAME + 1];
  char szSerialNumber[PLC_SERIAL_NUMBER_SIZE];
} EVTPARAM_TargetIdent;

PLC_EXTERN_C_END

#endif

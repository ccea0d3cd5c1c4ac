/* Applications, IEC tasks, system tasks and external events of the PLC
 * runtime. Records marked "ours" have layouts no caller fixes. */
#ifndef PLC_RUNTIME_PLC_APP_H
#define PLC_RUNTIME_PLC_APP_H

#include "plc/runtime/plc_types.h"

PLC_EXTERN_C_BEGIN

/* Application record. The runtime owns it from download to delete; the
 * pointer is the application's handle. */
#define PLC_APP_OPTION_BIT25 0x02000000u
typedef struct tagAPPLICATION {
  /* The runtime's own leading members: components read the name at 116. */
  RTS_UI8 abyRuntimeHead[116];
  char szName[PLC_MAX_NAME + 1];   /* zero-terminated, at byte 116 */
  struct tagAPPLICATION* pParent;  /* null for a top-level application */
  RTS_UI32 ulOptions;              /* option word from the fixture */
  RTS_UI32 iId;                    /* index at download (ours) */
} APPLICATION;
#ifdef __cplusplus
static_assert(offsetof(APPLICATION, szName) == 116, "the runtime's application name lies at byte 116");
#endif

/* Application states (AppGetState). */
#define AS_NONE 0
#define AS_RUN 1
#define AS_STOP 2
#define AS_DEBUG_HALT_ON_BP 3
#define AS_DEBUG_STEP 4
#define AS_SINGLE_CYCLE 5
#define AS_UNKNOWN (-1)

/* Operating-state flags (AppGetOperatingState). */
#define PLC_OPSTATE_PROGRAM_LOADED 0x00000001u
#define PLC_OPSTATE_DOWNLOAD 0x00000002u
#define PLC_OPSTATE_FORCE_ACTIVE 0x00000010u
#define PLC_OPSTATE_EXCEPTION 0x00000020u
#define PLC_OPSTATE_RETAIN_MISMATCH 0x00000800u

/* Memory segments (AppGetSegmentAddress). */
#define PLC_SEGMENT_INPUT 4
#define PLC_SEGMENT_OUTPUT 8
#define PLC_SEGMENT_MEMORY 16

/* Reset modes (AppReset, AppResetAllApplications). */
#define PLC_RESET_WARM 0
#define PLC_RESET_COLD 1
#define PLC_RESET_ORIGIN 2
#define PLC_RESET_ORIGIN_DEVICE 3

/* AppGetApplicationInfo (ours): texts owned by the runtime. */
typedef struct PlcAppInfo {
  const char* pszName;
  const char* pszAuthor;
  const char* pszVersion;
  const char* pszDescription;
  const char* pszProfile;
  RTS_UI32 ulLastChanged;          /* seconds since 1970, UTC */
  const char* pszCompilerVersion;
} PlcAppInfo;

/* AppGetProjectInformation: five texts of 80 characters and a NUL. */
#define PLC_PROJECT_TEXT_SIZE 81
typedef struct PlcProjectInfo {
  char szProject[PLC_PROJECT_TEXT_SIZE];
  char szTitle[PLC_PROJECT_TEXT_SIZE];
  char szVersion[PLC_PROJECT_TEXT_SIZE];
  char szAuthor[PLC_PROJECT_TEXT_SIZE];
  char szDescription[PLC_PROJECT_TEXT_SIZE];
} PlcProjectInfo;

APPLICATION* AppGetFirstApp(RTS_RESULT* pResult);
APPLICATION* AppGetNextApp(APPLICATION* pPrev, RTS_RESULT* pResult);
int AppGetNumOfApplications(void);
APPLICATION* AppGetApplicationByIndex(int index, RTS_RESULT* pResult);
APPLICATION* AppFindApplicationByName(const char* name, RTS_RESULT* pResult);
/* Raises EVT_DenyStart; ERR_OPERATION_DENIED when a handler denies. */
RTS_RESULT AppStartApplication(APPLICATION* pApp);
RTS_RESULT AppStartApplication2(APPLICATION* pApp, RTS_UI32 startReason);
RTS_RESULT AppStartApplications(void);
RTS_RESULT AppStopApplication(APPLICATION* pApp, RTS_UI32 stopReason, RTS_UI32 flags);
RTS_RESULT AppStopApplications(RTS_UI32 stopReason, RTS_UI32 flags);
int AppGetState(APPLICATION* pApp, RTS_RESULT* pResult);
RTS_UI32 AppGetOperatingState(APPLICATION* pApp, RTS_RESULT* pResult);
RTS_RESULT AppReset(APPLICATION* pApp, RTS_UI16 mode, RTS_UI32 flags);
RTS_RESULT AppResetAllApplications(RTS_UI16 mode);
/* Stops, exits and removes every application; deleteFiles 1 also removes
 * its boot project file. */
RTS_RESULT AppDeleteApplications(int deleteFiles);
RTS_RESULT AppExitApplications(void);
/* Loads "<path>/<name>.app" (an application fixture). */
RTS_RESULT AppLoadBootproject(const char* name, const char* path);
/* Adds the loaded application to the boot list ("CmpApp"/"Application.k"). */
RTS_RESULT AppRegisterBootproject(const char* name);
PlcAppInfo* AppGetApplicationInfo(APPLICATION* pApp, RTS_RESULT* pResult);
RTS_RESULT AppGetProjectInformation(APPLICATION* pApp, PlcProjectInfo* pInfo);
void* AppGetSegmentAddress(APPLICATION* pApp, RTS_UI16 segment, RTS_RESULT* pResult);
RTS_SIZE AppGetSegmentSize(APPLICATION* pApp, RTS_UI16 segment, RTS_RESULT* pResult);
/* Writes the retain areas to "<fileName>.ret" in the file root. */
RTS_RESULT AppStoreRetainsInFile(APPLICATION* pApp, const char* fileName);
RTS_RESULT AppRestoreRetainsFromFile2(APPLICATION* pApp, const char* fileName, RTS_UI32 flags);

/* System tasks (ours): the handle points at this record. */
struct PlcSysTaskInfo;
typedef struct PlcSysTaskInfo {
  const char* pszName;             /* at most 15 characters */
  RTS_UINTPTR ulOSHandle;          /* pthread_t of the thread; 0 in step mode */
  RTS_UI32 ulPriority;             /* runtime priority: IEC tasks 1000 + IEC priority */
} PlcSysTaskInfo;

RTS_HANDLE SysTaskGetFirst(RTS_RESULT* pResult);
RTS_HANDLE SysTaskGetNext(RTS_HANDLE hPrev, RTS_RESULT* pResult);
RTS_HANDLE SysTaskGetHandleByOSHandle(RTS_UINTPTR osHandle, RTS_RESULT* pResult);
RTS_RESULT SysTaskWaitSleep(RTS_HANDLE hTask, RTS_UI32 milliseconds);

/* IEC task kinds. */
#define PLC_TASK_CYCLIC 0
#define PLC_TASK_EVENT 1
#define PLC_TASK_EXTERNAL_EVENT 2
#define PLC_TASK_FREEWHEELING 3

/* IEC task (ours; kind and event name are what callers read). */
typedef struct PlcIecTaskInfo {
  const char* pszName;
  RTS_UI16 usKind;
  RTS_UI16 usPriority;             /* IEC priority 0 to 31 */
  RTS_UI32 ulInterval;             /* cycle interval in us; 0 for event tasks */
  const char* pszExternalEvent;    /* external event name, "" for other kinds */
  RTS_UI32 bWatchdog;
  RTS_UI32 ulWatchdogTime;         /* us */
  RTS_UI32 ulWatchdogSensitivity;
} PlcIecTaskInfo;

/* Task descriptor; statistics written by the task's thread. */
typedef struct PlcIecTaskDesc {
  PlcIecTaskInfo* pInfo;
  APPLICATION* pApp;
  RTS_HANDLE hSchedTask;           /* the system task handle */
  RTS_UI32 ulCycleTime;            /* last body time in us */
  RTS_UI32 ulAverageCycleTime;
  RTS_UI32 ulMaxCycleTime;
  RTS_UI32 ulMinCycleTime;
  RTS_UI32 ulCycleCount;
} PlcIecTaskDesc;

RTS_HANDLE IecTaskGetFirst2(APPLICATION* pApp, RTS_RESULT* pResult);
RTS_HANDLE IecTaskGetNext2(APPLICATION* pApp, RTS_HANDLE hPrev, RTS_RESULT* pResult);
PlcIecTaskDesc* IecTaskGetDesc(RTS_HANDLE hIecTask);
int IecTaskGetNumOfTasks(APPLICATION* pApp, RTS_RESULT* pResult);
PlcIecTaskDesc* IecTaskGetByIndex(APPLICATION* pApp, int index, RTS_RESULT* pResult);
RTS_HANDLE SchedGetTaskHandleBackend(RTS_HANDLE hSchedTask, RTS_RESULT* pResult);

/* External events: invalid handles are 0 and all bits set. A post runs
 * every task bound to the event's name once. */
RTS_HANDLE SchedRegisterExternalEvent(const char* name, RTS_RESULT* pResult);
RTS_RESULT SchedPostExternalEvent(RTS_HANDLE hEvent);
RTS_RESULT SchedUnregisterExternalEvent(RTS_HANDLE hEvent);

PLC_EXTERN_C_END

#endif

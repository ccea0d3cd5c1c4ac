/* C functions of the PLC system library. Compiles as C: the text and
 * version arguments are the C++ objects the member operations take, passed
 * by reference, and opaque to C callers. */
#ifndef PLC_SYSTEM_PLC_SYSTEM_C_H
#define PLC_SYSTEM_PLC_SYSTEM_C_H

#include <stdint.h>

#include "plc/runtime/plc_component.h"

#ifdef __cplusplus
#include <string>
namespace plc::system {
struct Version;
}
typedef std::string PlcSysText;
typedef plc::system::Version PlcSysVersion;
#define PLC_SYS_TEXT_REF const PlcSysText&
#define PLC_SYS_VERSION_REF PlcSysVersion&
#define PLC_SYS_BOOL bool
extern "C" {
#else
#include <stdbool.h>
typedef struct PlcSysText PlcSysText;
typedef struct PlcSysVersion PlcSysVersion;
#define PLC_SYS_TEXT_REF const PlcSysText*
#define PLC_SYS_VERSION_REF PlcSysVersion*
#define PLC_SYS_BOOL bool
#endif

/* The handle is the PlcSystem (as IPlcSystemCm). Each answers 0, or 4 for a
 * null handle (then nothing is written). */
int32_t registerCmp(void* handle, PLC_SYS_TEXT_REF component, PLC_SYS_TEXT_REF path, PLC_SYS_TEXT_REF library,
                    int32_t policy, int32_t* status);
int32_t unregisterCmp(void* handle, PLC_SYS_TEXT_REF component, int32_t* status);
int32_t active(void* handle, PLC_SYS_BOOL* isActive);
/* The status of the handle's getPlcSystemVersion. */
int32_t getPlcSystemVersion(void* handle, PLC_SYS_VERSION_REF version);

/* The service table "com.velorkelvane.plc.sysint.c" 1.0.0. */
typedef struct PlcSystemCm {
  void* handle;
  int32_t (*registerCmp)(void* handle, PLC_SYS_TEXT_REF component, PLC_SYS_TEXT_REF path, PLC_SYS_TEXT_REF library,
                         int32_t policy, int32_t* status);
  int32_t (*unregisterCmp)(void* handle, PLC_SYS_TEXT_REF component, int32_t* status);
  int32_t (*active)(void* handle, PLC_SYS_BOOL* isActive);
  int32_t (*getPlcSystemVersion)(void* handle, PLC_SYS_VERSION_REF version);
} PlcSystemCm;

/* Registers the eight static runtime components, in order; answers 0. */
int32_t PlcRegisterStaticComponents(void);

/* Fills the whole buffer with zeros and copies at most length - 1
 * characters of the serial number (when buffer is set and length > 0);
 * returns the serial number's full length. */
int32_t getSerialNumber(char* buffer, int32_t length);

/* 0 while the PLC may run; otherwise 39 with the codes and the text written
 * through the non-null arguments, within length bytes. */
RTS_UI32 CmpCxSchedStateCheckSchedState(RTS_UI32* mainCode, RTS_UI32* detailedCode, char* text, RTS_I32 length);

/* Entry functions of the static runtime components. */
RTS_RESULT cmp_od_util__Entry(PlcComponentEntry* entry);
RTS_RESULT cmp_od_ext_pou__Entry(PlcComponentEntry* entry);
RTS_RESULT sys_od_identity_mgr__Entry(PlcComponentEntry* entry);
RTS_RESULT sys_oda_utilities__Entry(PlcComponentEntry* entry);
RTS_RESULT sys_od_except__Entry(PlcComponentEntry* entry);
RTS_RESULT sys_od_retain_mgr__Entry(PlcComponentEntry* entry);
RTS_RESULT sys_od_task_mgr__Entry(PlcComponentEntry* entry);
RTS_RESULT cmp_cx_sched_state_mgr__Entry(PlcComponentEntry* entry);

#ifdef __cplusplus
}
#endif

#endif

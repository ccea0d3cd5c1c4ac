/*
 * The small operating-system layer that every link-layer library carries in
 * its own copy (static state per library) and exports by name.
 *
 * Besides the layer's own functions it holds the three platform seams the
 * link layers go through, so that tests can run them against fake sysfs
 * trees, a simulated IP-core driver and veth devices:
 *  - a root prefixed to every "/sys/..." and "/dev/..." path (default none);
 *  - the function that carries the IP-core driver's private requests
 *    (default ioctl);
 *  - the AF_XDP attach and bind flags (default driver mode, zero copy with
 *    need-wakeup).
 */
#ifndef ECATLINK_LINK_OS_H
#define ECATLINK_LINK_OS_H

#include <stdint.h>
#include <stdio.h>

#include "ecatlink/link_contract.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LINK_OS_API __attribute__((visibility("default")))

#define LINK_OS_INIT_SIGNATURE 0x5BA10000u
#define LINK_OS_INIT_MIN_SIZE 64u

typedef EC_T_DWORD (*PF_LinkOsSystemTimeGet)(EC_T_UINT64* time);

typedef struct LinkOsInitParms {
  EC_T_DWORD dwSignature;              /* LINK_OS_INIT_SIGNATURE */
  EC_T_DWORD dwSize;                   /* at least LINK_OS_INIT_MIN_SIZE */
  EC_T_LOG_PARMS* pLogParms;           /* may be null */
  PF_LinkOsSystemTimeGet pfSystemTimeGet; /* may be null */
  EC_T_BYTE abyReserved[40];
} LinkOsInitParms;

typedef struct LinkOsLockObject LinkOsLockObject;
typedef struct LinkOsEventObject LinkOsEventObject;
typedef void* LinkOsThreadHandle;
typedef void (*PF_LinkOsThreadEntry)(void* parameter);

LINK_OS_API extern EC_T_LOG_PARMS* G_pLogParmsEcOs;

LINK_OS_API EC_T_DWORD LinkOsInit(const LinkOsInitParms* parms);
LINK_OS_API EC_T_DWORD LinkOsDeinit(void);
LINK_OS_API void LinkOsAddDbgMsgHook(const EC_T_LOG_PARMS* logParms);
LINK_OS_API EC_T_LOG_PARMS* GetLogParms(void);
LINK_OS_API void LinkOsDbgMsg(EC_T_LOG_CONTEXT* context, EC_T_DWORD level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
LINK_OS_API void LinkOsTrcMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));
LINK_OS_API EC_T_DWORD LinkLogMsgOsPrintf(EC_T_LOG_CONTEXT* context, EC_T_DWORD level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
LINK_OS_API int EcVsnprintfStub(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
LINK_OS_API int EcSnprintfStub(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

LINK_OS_API EC_T_DWORD LinkOsQueryMsecCount(void);
LINK_OS_API EC_T_DWORD LinkOsSystemTimeGet(EC_T_UINT64* time);
LINK_OS_API EC_T_BOOL LinkOsMeasCalibrate(EC_T_UINT64 frequencyHz);
LINK_OS_API EC_T_UINT64 LinkOsMeasGetCounterTicks(void);
LINK_OS_API EC_T_DWORD LinkOsMeasGet100kHzFrequency(void);

LINK_OS_API FILE* LinkOsCfgFileOpen(const char* path);
LINK_OS_API int LinkOsCfgFileClose(FILE* file);
LINK_OS_API int LinkOsCfgFileRead(FILE* file, void* buffer, int32_t count);
LINK_OS_API int LinkOsCfgFileError(FILE* file);
LINK_OS_API int LinkOsCfgFileEof(FILE* file);

LINK_OS_API void LinkOsDbgAssertFunc(EC_T_DWORD condition, const char* file, EC_T_DWORD line);
LINK_OS_API void LinkOsDbgAssertFail(const char* file, EC_T_DWORD line);

LINK_OS_API LinkOsLockObject* LinkOsCreateLockTyped(EC_T_DWORD type);
LINK_OS_API LinkOsLockObject* LinkOsCreateLock(void);
LINK_OS_API void LinkOsDeleteLock(LinkOsLockObject* lock);
LINK_OS_API void LinkOsLock(LinkOsLockObject* lock);
LINK_OS_API void LinkOsUnlock(LinkOsLockObject* lock);

LINK_OS_API LinkOsEventObject* LinkOsCreateEvent(void);
LINK_OS_API void LinkOsDeleteEvent(LinkOsEventObject* event);
LINK_OS_API void LinkOsPlatformImplSetEvent(LinkOsEventObject* event);
LINK_OS_API EC_T_DWORD LinkOsWaitForEvent(LinkOsEventObject* event, EC_T_DWORD timeoutMs);

LINK_OS_API void LinkOsSleepSetType(EC_T_DWORD type);
LINK_OS_API void LinkOsSleep(EC_T_DWORD milliseconds);

/* priority word: bits 0..15 priority, bits 16..31 CPU mask of CPUs 0..15 */
LINK_OS_API LinkOsThreadHandle LinkOsCreateThread(const char* name, PF_LinkOsThreadEntry entry, EC_T_DWORD priority,
                                                  EC_T_DWORD stackSize, void* parameter);
LINK_OS_API void LinkOsDeleteThreadHandle(LinkOsThreadHandle thread);
LINK_OS_API void LinkOsSetThreadPriority(LinkOsThreadHandle thread, EC_T_DWORD priority);
LINK_OS_API EC_T_BOOL LinkOsSetThreadAffinity(LinkOsThreadHandle thread, EC_T_DWORD cpuMask);
LINK_OS_API EC_T_BOOL LinkOsGetThreadAffinity(LinkOsThreadHandle thread, EC_T_DWORD* cpuMask);

LINK_OS_API EC_T_DWORD LinkOsAuxClkInit(EC_T_DWORD cpuIndex, EC_T_DWORD frequencyHz, LinkOsEventObject* event);
LINK_OS_API EC_T_DWORD LinkOsAuxClkDeinit(void);
LINK_OS_API EC_T_DWORD LinkOsHwTimerGetInputFrequency(EC_T_DWORD* frequencyHz);
LINK_OS_API EC_T_DWORD LinkOsHwTimerModifyInitialCount(int32_t adjustPerMille);

LINK_OS_API PF_emllRegister LinkOsGetLinkLayerRegFunc(const char* linkLayerName);
LINK_OS_API EC_T_DWORD LinkOsCreateContext(void);
LINK_OS_API void LinkOsReleaseContext(EC_T_DWORD context);
LINK_OS_API EC_T_DWORD LinkOsSocketInit(void);
LINK_OS_API EC_T_DWORD LinkOsSocketDeInit(void);

/* ---- platform seams ---------------------------------------------------- */
/* Inside each library only; the build for the tests (LINK_OS_TEST_SEAMS)
 * exports them so that a test can point a loaded library at fake hardware. */
#ifdef LINK_OS_TEST_SEAMS
#define LINK_OS_SEAM LINK_OS_API
#else
#define LINK_OS_SEAM __attribute__((visibility("hidden")))
#endif

typedef int (*PF_LinkOsDevIoctl)(int fd, unsigned long request, void* argument);

/* Root prefixed to "/sys/..." and "/dev/..." paths; null or "" for none. */
#ifdef LINK_OS_TEST_SEAMS
LINK_OS_SEAM void LinkOsSetPlatformRoot(const char* root);
/* Counts the roots set, so that a library can find a new tree afresh. */
__attribute__((visibility("hidden"))) unsigned LinkOsPlatformRootGeneration(void);
#endif
/* Writes the platform path of an absolute system path; false when it does not fit. */
LINK_OS_SEAM EC_T_BOOL LinkOsPlatformPath(char* out, size_t size, const char* path);
/* Function that carries the IP-core driver's private requests; null for ioctl. */
#ifdef LINK_OS_TEST_SEAMS
LINK_OS_SEAM void LinkOsSetDevIoctl(PF_LinkOsDevIoctl function);
#endif
LINK_OS_SEAM int LinkOsDevIoctl(int fd, unsigned long request, void* argument);
/* AF_XDP attach flags and bind flags of the AF_XDP link layer. */
#ifdef LINK_OS_TEST_SEAMS
LINK_OS_SEAM void LinkOsSetXdpFlags(EC_T_DWORD xdpFlags, EC_T_DWORD bindFlags);
#endif
LINK_OS_SEAM void LinkOsGetXdpFlags(EC_T_DWORD* xdpFlags, EC_T_DWORD* bindFlags);

/* what the seams start as */
#define LINK_OS_DEFAULT_XDP_FLAGS 4u  /* driver mode */
#define LINK_OS_DEFAULT_BIND_FLAGS 12u /* zero copy, need-wakeup */

#ifdef __cplusplus
}
#endif

#endif /* ECATLINK_LINK_OS_H */

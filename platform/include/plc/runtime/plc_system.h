/* System services of the PLC runtime: settings, log, files, target, time,
 * semaphores, CPU helpers, CRC32, text helpers, asynchronous jobs,
 * exception frames and retain memory. */
#ifndef PLC_RUNTIME_PLC_SYSTEM_H
#define PLC_RUNTIME_PLC_SYSTEM_H

#include <stdarg.h>

#include "plc/runtime/plc_types.h"

PLC_EXTERN_C_BEGIN

/* Settings in the runtime's configuration file (ini). Section and key are
 * compared without regard to case. A missing key answers ERR_FAILED and
 * hands out the default. Every change is written back atomically. */
RTS_RESULT SettgGetIntValue(const char* section, const char* key, RTS_I32* pValue, RTS_I32 defaultValue, int cached);
/* base 10 writes decimal, base 16 writes "0x" and hexadecimal digits. */
RTS_RESULT SettgSetIntValue(const char* section, const char* key, RTS_I32 value, int base);
/* buffer null: *pLength gets the length the value needs, NUL included.
 * Otherwise *pLength is the buffer's size; a longer value is cut and
 * answers ERR_BUFFERSIZE. */
RTS_RESULT SettgGetStringValue(const char* section, const char* key, char* buffer, RTS_I32* pLength, const char* defaultValue, int cached);
/* value is zero-terminated; length is the caller's hint and not used to cut
 * the value. */
RTS_RESULT SettgSetStringValue(const char* section, const char* key, const char* value, RTS_I32 length);
RTS_RESULT SettgRemoveKey(const char* section, const char* key);

/* Log classes. */
#define LOG_INFO 1
#define LOG_WARNING 2
#define LOG_ERROR 4
#define LOG_EXCEPTION 8
#define LOG_DEBUG 16
#define PLC_STD_LOGGER ((RTS_HANDLE)0)
/* Appends an entry to the runtime's log and raises EVT_LogAdd. */
RTS_RESULT LogAdd(RTS_HANDLE hLogger, RTS_UI32 cmpId, RTS_I32 classId, RTS_RESULT errorId, RTS_I32 infoId, const char* format, ...);

/* Files below the runtime's file root. Relative names resolve there;
 * absolute names must lie inside it; ".." that leaves it is refused. */
#define PLC_FILE_MODE_READ 0
#define PLC_FILE_MODE_WRITE 1
#define PLC_FILE_MODE_APPEND 2
RTS_HANDLE SysFileOpen(const char* name, RTS_UI32 mode, RTS_RESULT* pResult);
RTS_RESULT SysFileClose(RTS_HANDLE hFile);
RTS_SIZE SysFileRead(RTS_HANDLE hFile, void* buffer, RTS_SIZE size, RTS_RESULT* pResult);
RTS_SIZE SysFileWrite(RTS_HANDLE hFile, const void* buffer, RTS_SIZE size, RTS_RESULT* pResult);
RTS_SIZE SysFileGetSize(const char* name, RTS_RESULT* pResult);
RTS_RESULT SysFileDelete(const char* name);
/* Writes what the file holds to the storage (flush and fsync). */
RTS_RESULT SysFileFlush(RTS_HANDLE hFile);
/* Renames within the file root, replacing the destination atomically, and
 * syncs the destination's folder. */
RTS_RESULT SysFileRename(const char* oldName, const char* newName);
/* Copies source to destination; *pCopied (may be null) gets the size. */
RTS_RESULT SysFileCopy(const char* destination, const char* source, RTS_SIZE* pCopied);
/* Directory of files of name's kind; an empty name gives the boot-project
 * directory (the file root). */
RTS_RESULT SysFileGetPath(const char* name, char* path, RTS_SIZE size);

/* Target. */
RTS_RESULT SysTargetGetConfiguredNodeName(RTS_WCHAR* name, RTS_SIZE* pLength);
RTS_RESULT SysTargetSetNodeName(const char* name);
RTS_RESULT SysTargetGetSerialNumber(char* serial, RTS_SIZE* pLength);

RTS_UI32 SysTimeGetMs(void);

/* Semaphores: SysSemCreate answers the invalid handle on failure. */
RTS_HANDLE SysSemCreate(RTS_RESULT* pResult);
RTS_RESULT SysSemDelete(RTS_HANDLE hSem);
RTS_RESULT SysSemEnter(RTS_HANDLE hSem);
RTS_RESULT SysSemLeave(RTS_HANDLE hSem);

/* Size in bytes of an IEC type class; 0 for classes without a fixed size. */
RTS_UI32 SysGetTypeSize(int typeClass);
/* Atomically sets (set 1) or clears (set 0) bit "bit" of the size-byte word
 * at address; size 1, 2 or 4. */
RTS_RESULT SysCpuTestAndSetBit(void* address, RTS_UI32 size, int bit, int set);

RTS_UI32 CRC32Init(void);
RTS_UI32 CRC32Update2(RTS_UI32 crc, const void* data, RTS_SIZE length);
RTS_UI32 CRC32Finish2(RTS_UI32 crc);

/* Text helpers: size counts characters of the destination, NUL included. */
RTS_RESULT CMUtlCWToStr(const RTS_WCHAR* source, char* destination, RTS_SIZE size);
RTS_RESULT CMUtlStrToCW(const char* source, RTS_WCHAR* destination, RTS_SIZE size);
RTS_RESULT CMUtlMemCpy(void* destination, RTS_SIZE destinationSize, const void* source, RTS_SIZE count);
int CMUtlvsnprintf(char* buffer, RTS_SIZE size, const char* format, va_list args);

/* IPv4 address in network byte order to dotted text. */
RTS_RESULT SysSockInetNtoa(const RTS_UI32* pAddress, char* text, int size);

/* Asynchronous jobs. The runtime's worker thread runs pfJob(pJobParam) and
 * advances *pState: 0 queued, 1 running, 2 done, 4 timed out. An exception
 * handler is called with the job function and pExceptionParam. */
typedef void (*PF_ASYNC_JOB)(void* pParam);
typedef void (*PF_ASYNC_EXCEPTION)(PF_ASYNC_JOB pfJob, void* pParam);
typedef struct PlcAsyncOptions {
  RTS_UI64 reserved0;
  RTS_UI32 flags;                  /* 128: run on the worker thread */
  RTS_UI32 reserved1;
  RTS_HANDLE hReserved;
  RTS_UI32 reserved2;
} PlcAsyncOptions;
typedef struct PlcAsyncJob {
  PF_ASYNC_JOB pfJob;
  void* pJobParam;
  RTS_UINTPTR reserved0;
  RTS_I32* pState;
  RTS_UINTPTR reserved1;
  RTS_UINTPTR reserved2;
  PlcAsyncOptions* pOptions;
  RTS_UINTPTR reserved3;
  RTS_UINTPTR reserved4;
  void* pExceptionParam;
  PF_ASYNC_EXCEPTION pfException;
} PlcAsyncJob;
/* The job's first parameter field, when pJobParam points at a handle,
 * receives the job handle. */
RTS_RESULT AsyncAdd3(PlcAsyncJob* pJob);

/* Exception frames: Try opens, CatchException closes the frame and answers
 * ERR_EXCEPTION when a fault of the given class was raised inside it
 * (tests raise one through the test driver). */
typedef struct PlcExceptFrame {
  RTS_UI32 ulCaught;
  RTS_UI32 ulOpen;
} PlcExceptFrame;
RTS_RESULT SysExceptTry(PlcExceptFrame* pFrame);
RTS_RESULT SysExceptCatch(PlcExceptFrame* pFrame);
RTS_RESULT SysExceptCatchException(PlcExceptFrame* pFrame, RTS_UI32 exceptionClass);

/* Retain memory: the SRAM area that EVT_RetainGetSRAM handed over at
 * start-up (size 0 when no handler answered). */
RTS_SIZE RetainSize(void);
RTS_RESULT RetainFreeAll(void);

PLC_EXTERN_C_END

#endif

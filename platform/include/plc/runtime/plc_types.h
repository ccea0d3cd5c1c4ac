/* Basic types, result codes, handles and hook numbers of the PLC runtime.
 * C linkage; every header of plc/runtime compiles as C. */
#ifndef PLC_RUNTIME_PLC_TYPES_H
#define PLC_RUNTIME_PLC_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define PLC_EXTERN_C_BEGIN extern "C" {
#define PLC_EXTERN_C_END }
#else
#define PLC_EXTERN_C_BEGIN
#define PLC_EXTERN_C_END
#endif

typedef uint8_t RTS_UI8;
typedef uint16_t RTS_UI16;
typedef uint32_t RTS_UI32;
typedef uint64_t RTS_UI64;
typedef int8_t RTS_I8;
typedef int16_t RTS_I16;
typedef int32_t RTS_I32;
typedef int64_t RTS_I64;
typedef uintptr_t RTS_UINTPTR;
typedef size_t RTS_SIZE;
typedef uint16_t RTS_WCHAR; /* one UTF-16 code unit */

/* Every runtime function returns, or writes through a result pointer, one of
 * these 32-bit codes; 0 is success. */
typedef RTS_UI32 RTS_RESULT;

/* Pointer-sized handle. All bits set is invalid; for external events 0 is
 * invalid too. */
typedef void* RTS_HANDLE;
#define RTS_INVALID_HANDLE ((RTS_HANDLE)(~(uintptr_t)0))

typedef void (*RTS_VOID_FCTPTR)(void);

/* Result codes (the runtime's numbering). */
#define ERR_OK 0x0000u               /* success */
#define ERR_FAILED 0x0001u           /* general failure */
#define ERR_PARAMETER 0x0002u        /* null pointer, empty or over-long argument */
#define ERR_NOTINITIALIZED 0x0003u   /* runtime or function not set up yet */
#define ERR_VERSION 0x0004u          /* version of a record or API does not fit */
#define ERR_TIMEOUT 0x0005u          /* a job or wait ran out of time */
#define ERR_NOBUFFER 0x0006u         /* a buffer is missing or too small */
#define ERR_PENDING 0x000Au          /* operation still running */
#define ERR_NOTIMPLEMENTED 0x000Cu   /* not provided by this runtime */
#define ERR_INVALIDID 0x000Du        /* unknown id */
#define ERR_OVERFLOW 0x000Eu         /* a count or value overflowed */
#define ERR_BUFFERSIZE 0x000Fu       /* buffer too small for the answer */
#define ERR_NO_OBJECT 0x0010u        /* nothing of that name exists */
#define ERR_NOMEMORY 0x0011u         /* allocation failed */
#define ERR_DUPLICATE 0x0012u        /* registered already */
#define ERR_INVALID_HANDLE 0x0014u   /* handle not issued by this runtime, or invalid */
#define ERR_END_OF_OBJECT 0x0015u    /* walk reached its end */
#define ERR_NOT_SUPPORTED 0x0018u    /* the object does not offer this */
#define ERR_NO_ACCESS_RIGHTS 0x0019u /* the user lacks the right */
#define ERR_OUT_OF_LIMITS 0x001Au    /* index or offset outside its range */
#define ERR_EXCEPTION 0x001Du        /* an exception was caught */
#define ERR_SIGNATURE_MISMATCH 0x001Eu /* an API exists with another signature */
#define ERR_VERSION_MISMATCH 0x001Fu /* an API exists with another version */
#define ERR_TYPE_MISMATCH 0x0020u    /* value of the wrong type */
#define ERR_OPERATION_DENIED 0x0027u /* refused, e.g. an application start denied */
#define ERR_CRC_FAILED 0x0030u       /* stored file damaged */
#define ERR_FILE_ERROR 0x0032u       /* file could not be read or written */
#define ERR_NO_RETAIN_MEMORY 0x0033u /* no retain memory available */
#define ERR_OUT_OF_LIMITS_MIN 0x0034u
#define ERR_OUT_OF_LIMITS_MAX 0x0035u
#define ERR_SIZE_MISMATCH 0x0036u    /* sizes do not fit */
#define ERR_NOTHING_TO_DO 0x0038u
#define ERR_INVALID_STATE 0x0043u    /* object in the wrong state for this */
#define ERR_APP_EXISTS 0x0500u       /* an application of that name is loaded */
#define ERR_APP_NOT_EXIST 0x0501u
#define ERR_APP_NOT_LOADED 0x0504u
#define ERR_APP_UNRESOLVED_REFERENCE 0x0506u /* an external of a task body is not registered */

/* Hook numbers passed to a component's hook function. */
#define CH_INIT_SYSTEM 1
#define CH_INIT 2
#define CH_INIT2 3
#define CH_INIT3 4
#define CH_INIT_TASKS 5
#define CH_INIT_COMM 6
#define CH_PRE_INIT3 7
#define CH_EXIT_COMM 10
#define CH_EXIT_TASKS 11
#define CH_EXIT3 12
#define CH_EXIT2 13
#define CH_EXIT 14
#define CH_COMM_CYCLE 20
#define CH_INIT_FINISHED 1000

/* Longest name (component, API, application, task, event) the runtime
 * accepts, without the terminating NUL. */
#define PLC_MAX_NAME 80

#endif

// Result codes, handles and trace types of libqorm_utils.
#pragma once

#include <stdarg.h>
#include <stdint.h>

// A result is failed when any of its top four bits is set.
#define QORM_RESULT_OK             0x00200000u  // done
#define QORM_RESULT_FAILED         0xF0200001u  // not found or not possible
#define QORM_RESULT_NO_ROOM        0xF0200005u  // buffer too small or no memory
#define QORM_RESULT_INVALID_HANDLE 0xF0200006u  // zero, all ones or another class
#define QORM_RESULT_INVALID_ARG    0xF0200007u  // null pointer, range, minimum size

#define QORM_FAILED(u32Result) ((u32Result) >= 0x10000000u)

// Address of the object it stands for; 0 and all ones never name an object.
typedef uint64_t QORM_HANDLE;
#define QORM_HANDLE_INVALID 0xFFFFFFFFFFFFFFFFull

// 1 warning, 2 information, every other value an error.
// Fixed at 32 bits in C++, so that any value a caller passes arrives intact.
#ifdef __cplusplus
enum eQORM_TraceType : uint32_t {
#else
typedef enum eQORM_TraceType {
#endif
    eQORM_TraceType_Error = 0,
    eQORM_TraceType_Warning = 1,
    eQORM_TraceType_Info = 2
#ifdef __cplusplus
};
#else
} eQORM_TraceType;
#endif

typedef void (*pfQORM_TraceHook)(volatile void* pvUserData, eQORM_TraceType eType, const char* pcFormat,
                                 va_list args);

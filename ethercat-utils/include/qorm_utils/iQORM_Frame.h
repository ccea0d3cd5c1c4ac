// Trace hook and component information of libqorm_utils.
#pragma once

#include "qorm_utils/QORM_Types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Stores hook and user data; a null hook switches tracing off.
uint32_t u32QORM_SetTraceHook(pfQORM_TraceHook pfHook, volatile void* pvUserData);

uint32_t u32QORM_ComponentInfo_GetName(char* pcBuffer, uint32_t u32Size);
uint32_t u32QORM_ComponentInfo_GetDescription(char* pcBuffer, uint32_t u32Size);
uint32_t u32QORM_ComponentInfo_GetAuthor(char* pcBuffer, uint32_t u32Size);
uint32_t u32QORM_ComponentInfo_GetCopyright(char* pcBuffer, uint32_t u32Size);
uint32_t u32QORM_ComponentInfo_GetVersion(uint32_t* pu32Major, uint32_t* pu32Minor, uint32_t* pu32Patch,
                                          uint32_t* pu32Build);
uint32_t u32QORM_ComponentInfo_GetVersionString(char* pcBuffer, uint32_t u32Size);
uint32_t u32QORM_ComponentInfo_GetCompileDate(char* pcBuffer, uint32_t u32Size);
uint32_t u32QORM_ComponentInfo_GetCompileTime(char* pcBuffer, uint32_t u32Size);

#ifdef __cplusplus
}

// Exported with their C++ signatures.
void vQORM_Trace(eQORM_TraceType eType, const char* pcFormat, ...) __attribute__((format(printf, 2, 3)));
void vQORM_TraceToStd(volatile void* pvUserData, eQORM_TraceType eType, const char* pcFormat, va_list args)
    __attribute__((format(printf, 3, 0)));

// The library's process-wide hook variables; null while nothing is traced.
extern pfQORM_TraceHook pfQORM__TraceHookFunc;
extern volatile void* pvQORM__UserData;
#endif

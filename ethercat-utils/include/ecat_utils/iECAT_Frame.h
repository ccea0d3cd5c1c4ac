// Start, end, trace hook and component information of libecat_utils.
#pragma once

#include "ecat_utils/ECAT_Types.h"

#ifdef __cplusplus
extern "C" {
#endif

uint32_t u32ECAT_Init(void);
uint32_t u32ECAT_DeInit(void);

// Stores hook and user data; a null hook switches tracing off.
uint32_t u32ECAT_SetTraceHook(pfECAT_TraceHook pfHook, volatile void* pvUserData);

// The text getters in this group write into a buffer of the caller, with u32Size as its capacity.
uint32_t u32ECAT_ComponentInfo_GetName(char* pcBuffer, uint32_t u32Size);
uint32_t u32ECAT_ComponentInfo_GetDescription(char* pcBuffer, uint32_t u32Size);
uint32_t u32ECAT_ComponentInfo_GetAuthor(char* pcBuffer, uint32_t u32Size);
uint32_t u32ECAT_ComponentInfo_GetCopyright(char* pcBuffer, uint32_t u32Size);
uint32_t u32ECAT_ComponentInfo_GetVersion(uint32_t* pu32Major, uint32_t* pu32Minor, uint32_t* pu32Patch,
                                          uint32_t* pu32Build);
uint32_t u32ECAT_ComponentInfo_GetVersionString(char* pcBuffer, uint32_t u32Size);
uint32_t u32ECAT_ComponentInfo_GetCompileDate(char* pcBuffer, uint32_t u32Size);
uint32_t u32ECAT_ComponentInfo_GetCompileTime(char* pcBuffer, uint32_t u32Size);

#ifdef __cplusplus
}

// Exported with their C++ signatures.
void vECAT_Trace(eECAT_TraceType eType, const char* pcFormat, ...) __attribute__((format(printf, 2, 3)));
// The signature matches pfECAT_TraceHook, so this function can itself be installed as the hook.
// The 0 in the format attribute is needed because a va_list leaves the compiler no arguments to
// check against the format.
void vECAT_TraceToStd(volatile void* pvUserData, eECAT_TraceType eType, const char* pcFormat, va_list args)
    __attribute__((format(printf, 3, 0)));

// The hook and the pointer below belong together: the pointer is meant as the hook's first
// argument, so a replacement must set both. Calling through a null hook would crash, hence the
// need to test it first.
extern pfECAT_TraceHook pfECAT__TraceHookFunc;
extern volatile void* pvECAT__UserData;
#endif

// C interface of the ini-file handler. The caller owns every handler it
// creates and deletes it when done; one thread uses a handler at a time.
#pragma once

#include "qorm_utils/QORM_Types.h"

#ifdef __cplusplus
extern "C" {
#endif

uint32_t u32QORM_IniFileHandler_Create(QORM_HANDLE* phHandle);
uint32_t u32QORM_IniFileHandler_Delete(QORM_HANDLE* phHandle);
uint32_t u32QORM_IniFileHandler_ParseFile(QORM_HANDLE hHandle, const char* pcFileName);
// Written atomically: the target is replaced whole or not at all.
uint32_t u32QORM_IniFileHandler_GenerateFile(QORM_HANDLE hHandle, const char* pcFileName, int32_t i32Overwrite);
uint32_t u32QORM_IniFileHandler_KeyExists(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                          int32_t* pi32Exists);
uint32_t u32QORM_IniFileHandler_GetValueLength(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                               uint64_t* pu64Length);
uint32_t u32QORM_IniFileHandler_GetValueString(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                               char* pcBuffer, uint64_t u64BufferSize, const char* pcDefault);
uint32_t u32QORM_IniFileHandler_SetValueString(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                               const char* pcValue);
uint32_t u32QORM_IniFileHandler_GetValueUint32(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                               uint32_t* pu32Result, uint32_t u32Default);
uint32_t u32QORM_IniFileHandler_SetValueUint32(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                               uint32_t u32Value);
uint32_t u32QORM_IniFileHandler_GetValueUint16(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                               uint16_t* pu16Result, uint16_t u16Default);
uint32_t u32QORM_IniFileHandler_SetValueUint16(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                               uint16_t u16Value);
uint32_t u32QORM_IniFileHandler_GetValueInt32(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                              int32_t* pi32Result, int32_t i32Default);
uint32_t u32QORM_IniFileHandler_SetValueInt32(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                              int32_t i32Value);
uint32_t u32QORM_IniFileHandler_GetValueBool32(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                               int32_t* pi32Result, int32_t i32Default);
uint32_t u32QORM_IniFileHandler_SetValueBool32(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                               int32_t i32Value);
uint32_t u32QORM_IniFileHandler_Reset(QORM_HANDLE hHandle);

#ifdef __cplusplus
}

// Exported with their C++ signatures.
uint32_t u32QORM_IniFileHandler_GetValueInt64(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                              int64_t* pi64Result, int64_t i64Default);
uint32_t u32QORM_IniFileHandler_SetValueInt64(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                              int64_t i64Value);
uint32_t u32QORM_IniFileHandler_GetValueInt16(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                              int16_t* pi16Result, int16_t i16Default);
uint32_t u32QORM_IniFileHandler_SetValueInt16(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                              int16_t i16Value);
#endif

#include "qorm_utils/iQORM_IniFileHandler.h"

#include <new>

#include "qorm_utils/xQORM_IniFileHandler.h"

extern "C" uint32_t u32QORM_IniFileHandler_Create(QORM_HANDLE* phHandle) {
    if (phHandle == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    auto* po = new (std::nothrow) xQORM_IniFileHandler();
    if (po == nullptr) {
        return QORM_RESULT_NO_ROOM;
    }
    *phHandle = static_cast<QORM_HANDLE>(reinterpret_cast<uintptr_t>(po));
    return QORM_RESULT_OK;
}

extern "C" uint32_t u32QORM_IniFileHandler_Delete(QORM_HANDLE* phHandle) {
    if (phHandle == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    xQORM_IniFileHandler* po = nullptr;
    const uint32_t result = xQORM_IniFileHandler::u32ConvertHandleToObjectPtr(*phHandle, &po);
    if (!QORM_FAILED(result)) {
        delete po;
        *phHandle = QORM_HANDLE_INVALID;
    }
    return result;
}

#define QORM_INI_CALL(CALL)                                                          \
    xQORM_IniFileHandler* po = nullptr;                                              \
    const uint32_t conv = xQORM_IniFileHandler::u32ConvertHandleToObjectPtr(hHandle, &po); \
    if (QORM_FAILED(conv)) {                                                         \
        return conv;                                                                 \
    }                                                                                \
    return po->CALL

extern "C" uint32_t u32QORM_IniFileHandler_ParseFile(QORM_HANDLE hHandle, const char* pcFileName) {
    QORM_INI_CALL(u32ParseFile(pcFileName));
}
extern "C" uint32_t u32QORM_IniFileHandler_GenerateFile(QORM_HANDLE hHandle, const char* pcFileName,
                                                        int32_t i32Overwrite) {
    QORM_INI_CALL(u32GenerateFile(pcFileName, i32Overwrite));
}
extern "C" uint32_t u32QORM_IniFileHandler_KeyExists(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                                     int32_t* pi32Exists) {
    QORM_INI_CALL(u32KeyExists(pcSection, pcKey, pi32Exists));
}
extern "C" uint32_t u32QORM_IniFileHandler_GetValueLength(QORM_HANDLE hHandle, const char* pcSection,
                                                          const char* pcKey, uint64_t* pu64Length) {
    QORM_INI_CALL(u32GetValueLength(pcSection, pcKey, pu64Length));
}
extern "C" uint32_t u32QORM_IniFileHandler_GetValueString(QORM_HANDLE hHandle, const char* pcSection,
                                                          const char* pcKey, char* pcBuffer, uint64_t u64BufferSize,
                                                          const char* pcDefault) {
    QORM_INI_CALL(u32GetValueString(pcSection, pcKey, pcBuffer, u64BufferSize, pcDefault));
}
extern "C" uint32_t u32QORM_IniFileHandler_SetValueString(QORM_HANDLE hHandle, const char* pcSection,
                                                          const char* pcKey, const char* pcValue) {
    QORM_INI_CALL(u32SetValueString(pcSection, pcKey, pcValue));
}
extern "C" uint32_t u32QORM_IniFileHandler_GetValueUint32(QORM_HANDLE hHandle, const char* pcSection,
                                                          const char* pcKey, uint32_t* pu32Result,
                                                          uint32_t u32Default) {
    QORM_INI_CALL(u32GetValueUint32(pcSection, pcKey, pu32Result, u32Default));
}
extern "C" uint32_t u32QORM_IniFileHandler_SetValueUint32(QORM_HANDLE hHandle, const char* pcSection,
                                                          const char* pcKey, uint32_t u32Value) {
    QORM_INI_CALL(u32SetValueUint32(pcSection, pcKey, u32Value));
}
extern "C" uint32_t u32QORM_IniFileHandler_GetValueUint16(QORM_HANDLE hHandle, const char* pcSection,
                                                          const char* pcKey, uint16_t* pu16Result,
                                                          uint16_t u16Default) {
    QORM_INI_CALL(u32GetValueUint16(pcSection, pcKey, pu16Result, u16Default));
}
extern "C" uint32_t u32QORM_IniFileHandler_SetValueUint16(QORM_HANDLE hHandle, const char* pcSection,
                                                          const char* pcKey, uint16_t u16Value) {
    QORM_INI_CALL(u32SetValueUint16(pcSection, pcKey, u16Value));
}
extern "C" uint32_t u32QORM_IniFileHandler_GetValueInt32(QORM_HANDLE hHandle, const char* pcSection,
                                                         const char* pcKey, int32_t* pi32Result, int32_t i32Default) {
    QORM_INI_CALL(u32GetValueInt32(pcSection, pcKey, pi32Result, i32Default));
}
extern "C" uint32_t u32QORM_IniFileHandler_SetValueInt32(QORM_HANDLE hHandle, const char* pcSection,
                                                         const char* pcKey, int32_t i32Value) {
    QORM_INI_CALL(u32SetValueInt32(pcSection, pcKey, i32Value));
}
extern "C" uint32_t u32QORM_IniFileHandler_GetValueBool32(QORM_HANDLE hHandle, const char* pcSection,
                                                          const char* pcKey, int32_t* pi32Result,
                                                          int32_t i32Default) {
    QORM_INI_CALL(u32GetValueBool32(pcSection, pcKey, pi32Result, i32Default));
}
extern "C" uint32_t u32QORM_IniFileHandler_SetValueBool32(QORM_HANDLE hHandle, const char* pcSection,
                                                          const char* pcKey, int32_t i32Value) {
    QORM_INI_CALL(u32SetValueBool32(pcSection, pcKey, i32Value));
}
extern "C" uint32_t u32QORM_IniFileHandler_Reset(QORM_HANDLE hHandle) {
    QORM_INI_CALL(u32Reset());
}

uint32_t u32QORM_IniFileHandler_GetValueInt64(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                              int64_t* pi64Result, int64_t i64Default) {
    QORM_INI_CALL(u32GetValueInt64(pcSection, pcKey, pi64Result, i64Default));
}
uint32_t u32QORM_IniFileHandler_SetValueInt64(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                              int64_t i64Value) {
    QORM_INI_CALL(u32SetValueInt64(pcSection, pcKey, i64Value));
}
uint32_t u32QORM_IniFileHandler_GetValueInt16(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                              int16_t* pi16Result, int16_t i16Default) {
    QORM_INI_CALL(u32GetValueInt16(pcSection, pcKey, pi16Result, i16Default));
}
uint32_t u32QORM_IniFileHandler_SetValueInt16(QORM_HANDLE hHandle, const char* pcSection, const char* pcKey,
                                              int16_t i16Value) {
    QORM_INI_CALL(u32SetValueInt16(pcSection, pcKey, i16Value));
}

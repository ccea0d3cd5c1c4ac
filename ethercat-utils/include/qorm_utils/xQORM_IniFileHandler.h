// The ini-file handler: an ini file held as its ordered list of lines, so that
// comments, blank lines and order survive a change and a write-back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "qorm_utils/QORM_Types.h"

class xQORM_IniFileHandlerBase {
public:
    xQORM_IniFileHandlerBase();
    virtual ~xQORM_IniFileHandlerBase();
    // Owns its line texts; copying would double-free them.
    xQORM_IniFileHandlerBase(const xQORM_IniFileHandlerBase&) = delete;
    xQORM_IniFileHandlerBase& operator=(const xQORM_IniFileHandlerBase&) = delete;

    virtual uint32_t u32ParseFile(const char* pcFileName);
    virtual uint32_t u32GenerateFile(const char* pcFileName, int32_t i32Overwrite);
    virtual uint32_t u32GetValueString(const char* pcSection, const char* pcKey, char* pcBuffer, uint64_t u64Size,
                                       const char* pcDefault);
    virtual uint32_t u32SetValueString(const char* pcSection, const char* pcKey, const char* pcValue);
    virtual uint32_t u32KeyExists(const char* pcSection, const char* pcKey, int32_t* pi32Exists);
    virtual uint32_t u32GetValueLength(const char* pcSection, const char* pcKey, uint64_t* pu64Length);
    virtual uint32_t u32Reset();
    virtual uint32_t u32FileExists(const char* pcPath, int32_t* pi32Exists);
    virtual uint32_t u32GetKvpLineIdx(const char* pcSection, const char* pcKey, uint64_t* pu64Index);
    virtual uint32_t u32GetSectionLastLineIdx(const char* pcSection, uint64_t* pu64Index);
    // Returns 0, or all ones for a null line.
    virtual uint32_t u32HandleBOM(char* pcLine);
    virtual uint32_t u32Load(FILE* pStream);
    virtual void vUnload();
    virtual bool boIsSection(const char* pcLine);
    virtual bool boIsSection(const char* pcLine, const char* pcSection);
    virtual bool boIsComment(const char* pcLine);
    virtual bool boIsKeyValuePair(const char* pcLine);
    virtual void vTrimString(char* pcText);
    virtual void vGetValueFromKeyValuePair(const char* pcLine, char* pcBuffer, uint64_t u64Size);
    virtual void vGetKeyFromKeyValuePair(const char* pcLine, char* pcBuffer, uint64_t u64Size);

    static uint32_t u32ConvertHandleToObjectPtr(QORM_HANDLE hHandle, xQORM_IniFileHandlerBase** ppoObject);

protected:
    uint32_t m_u32Tag;
    bool m_boBomFound = false;
    std::vector<char*> m_vLines;  // owned, allocated with malloc, no line feeds
};

class xQORM_IniFileHandler : public xQORM_IniFileHandlerBase {
public:
    xQORM_IniFileHandler();
    ~xQORM_IniFileHandler() override = default;

    virtual uint32_t u32GetValueUint64(const char* pcSection, const char* pcKey, uint64_t* pu64Result,
                                       uint64_t u64Default);
    virtual uint32_t u32SetValueUint64(const char* pcSection, const char* pcKey, uint64_t u64Value);
    virtual uint32_t u32GetValueUint32(const char* pcSection, const char* pcKey, uint32_t* pu32Result,
                                       uint32_t u32Default);
    virtual uint32_t u32SetValueUint32(const char* pcSection, const char* pcKey, uint32_t u32Value);
    virtual uint32_t u32GetValueUint16(const char* pcSection, const char* pcKey, uint16_t* pu16Result,
                                       uint16_t u16Default);
    virtual uint32_t u32SetValueUint16(const char* pcSection, const char* pcKey, uint16_t u16Value);
    virtual uint32_t u32GetValueInt64(const char* pcSection, const char* pcKey, int64_t* pi64Result,
                                      int64_t i64Default);
    virtual uint32_t u32SetValueInt64(const char* pcSection, const char* pcKey, int64_t i64Value);
    virtual uint32_t u32GetValueInt32(const char* pcSection, const char* pcKey, int32_t* pi32Result,
                                      int32_t i32Default);
    virtual uint32_t u32SetValueInt32(const char* pcSection, const char* pcKey, int32_t i32Value);
    virtual uint32_t u32GetValueInt16(const char* pcSection, const char* pcKey, int16_t* pi16Result,
                                      int16_t i16Default);
    virtual uint32_t u32SetValueInt16(const char* pcSection, const char* pcKey, int16_t i16Value);
    virtual uint32_t u32GetValueBool32(const char* pcSection, const char* pcKey, int32_t* pi32Result,
                                       int32_t i32Default);
    virtual uint32_t u32SetValueBool32(const char* pcSection, const char* pcKey, int32_t i32Value);

    static uint32_t u32ConvertHandleToObjectPtr(QORM_HANDLE hHandle, xQORM_IniFileHandler** ppoObject);
};

#define QORM_TAG_INI_FILE_HANDLER_BASE 0x20000001u
#define QORM_TAG_INI_FILE_HANDLER      0x20000002u

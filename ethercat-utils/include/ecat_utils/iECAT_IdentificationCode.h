// Identification code parser: checks a code made of fields introduced by data
// identifiers and returns each field's value.
#pragma once

#include "ecat_utils/ECAT_Types.h"

#pragma pack(push, 1)
// The texts are stored in the record itself, so it holds no pointers. Packed, it takes 4 * 128 + 2
// * 4 = 520 bytes, and callers in other languages depend on that layout.
typedef struct {
    char acDataIdentifier[128];
    char acName[128];
    char acShortText[128];
    char acDescription[128];
    uint32_t u32FieldLength;  // whole field in the code, identifier included
    uint32_t u32Mandatory;
} rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO;
#pragma pack(pop)

#ifdef __cplusplus
extern "C" {
#endif

uint32_t u32ECAT_Beckhoff_IdentificationCodeService_GetMaxVariableInfos(uint32_t* pu32Count);
uint32_t u32ECAT_Beckhoff_IdentificationCodeService_GetVariableInfoByIdx(
    uint32_t u32Position, rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO* prInfo);
uint32_t u32ECAT_Beckhoff_IdentificationCodeService_GetVariableInfoById(
    const char* pcDataIdentifier, rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO* prInfo);

// A parser is created first, then given a code through ParseRaw, then queried, and finally deleted
// through the address of its handle.
uint32_t u32ECAT_Beckhoff_IdentificationCodeParser_Create(ECAT_HANDLE* phHandle);
uint32_t u32ECAT_Beckhoff_IdentificationCodeParser_Delete(ECAT_HANDLE* phHandle);
uint32_t u32ECAT_Beckhoff_IdentificationCodeParser_ParseRaw(ECAT_HANDLE hHandle, const uint8_t* pu8Data,
                                                            uint32_t u32Size);
uint32_t u32ECAT_Beckhoff_IdentificationCodeParser_GetSize(ECAT_HANDLE hHandle, uint32_t* pu32Size);
uint32_t u32ECAT_Beckhoff_IdentificationCodeParser_GetRaw(ECAT_HANDLE hHandle, uint8_t* pu8Buffer,
                                                          uint32_t u32Capacity, uint32_t* pu32Length);
uint32_t u32ECAT_Beckhoff_IdentificationCodeParser_GetValueById(ECAT_HANDLE hHandle, const char* pcDataIdentifier,
                                                                char* pcBuffer, uint32_t u32Capacity);

#ifdef __cplusplus
}

#include <atomic>
#include <vector>

// Table row that refers to its texts by pointer. Its members are ordered differently from the
// packed record above, so filling that record takes a copy field by field; a block copy would mix
// up texts and numbers.
struct rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO_RAW {
    const char* pcDataIdentifier;
    uint32_t u32FieldLength;
    const char* pcName;
    uint32_t u32Mandatory;
    const char* pcShortText;
    const char* pcDescription;
};

class xECAT_Beckhoff_IdentificationCodeService {
public:
    virtual ~xECAT_Beckhoff_IdentificationCodeService() = default;
    virtual uint32_t u32GetMaxVariableInfos(uint32_t* pu32Count);
    // The two overloads differ only in the first parameter. A literal 0 converts equally well to a
    // position and to a null pointer and is therefore ambiguous; write 0u for the first position.
    virtual uint32_t u32GetVariableInfo(uint32_t u32Position,
                                        const rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO_RAW** pprRow);
    // The row comes back as a pointer to const, so it is read in place and is not the caller's to
    // change.
    virtual uint32_t u32GetVariableInfo(const char* pcDataIdentifier,
                                        const rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO_RAW** pprRow);
    static xECAT_Beckhoff_IdentificationCodeService* poGetInstance();

private:
    // Being atomic, the shared pointer can be read and published by several threads without a data
    // race.
    static std::atomic<xECAT_Beckhoff_IdentificationCodeService*> m_poInstance;
};

class xECAT_Beckhoff_IdentificationCodeParser {
public:
    xECAT_Beckhoff_IdentificationCodeParser();
    // Found values are kept as offsets and not as pointers, so they remain right when the bytes
    // are copied into another parser.
    xECAT_Beckhoff_IdentificationCodeParser(const xECAT_Beckhoff_IdentificationCodeParser& other);
    xECAT_Beckhoff_IdentificationCodeParser& operator=(const xECAT_Beckhoff_IdentificationCodeParser& other);
    virtual ~xECAT_Beckhoff_IdentificationCodeParser();

    virtual uint32_t u32ParseRaw(const uint8_t* pu8Data, uint32_t u32Size);
    virtual uint32_t u32GetSize(uint32_t* pu32Size) const;
    virtual uint32_t u32GetRaw(uint8_t* pu8Buffer, uint32_t u32Capacity, uint32_t* pu32Length) const;
    virtual uint32_t u32GetValueById(const char* pcDataIdentifier, char* pcBuffer, uint32_t u32Capacity) const;

    static uint32_t u32ConvertHandleToObjectPtr(ECAT_HANDLE hHandle, xECAT_Beckhoff_IdentificationCodeParser** ppo);
    // Needs no parser object, so a code can be checked without storing it.
    static uint32_t u32CheckValidBic(const uint8_t* pu8Data, uint32_t u32Size);

private:
    // A code has at most 0xFFFFFFFF bytes, so the last offset inside it is 0xFFFFFFFE and this
    // mark never equals a real one.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t m_u32Tag;
    std::vector<uint8_t> m_vCopy;  // the code and one zero byte
    // Kept apart from m_vCopy.size(), which also counts the added zero byte: a code of 40 bytes
    // makes a vector of 41.
    uint32_t m_u32Size = 0;
    std::vector<uint32_t> m_vValues;  // value offsets per table row, kNone when absent
    uint32_t m_u32NumValues = 0;
};
#endif

// Module ident parser: a block of tagged variables (id, word count, data)
// after the two bytes 0x20 0x24.
#pragma once

#include "ecat_utils/ECAT_Types.h"

#pragma pack(push, 1)
typedef struct {
    uint8_t u8VariableId;
    uint8_t u8LengthWords;
} rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_HEADER;

typedef struct {
    uint8_t u8VariableId;
    uint8_t u8SecondNumber;
    char acName[128];
    char acDescription[128];
    char acDataType[128];
    char acIdentifier[128];
} rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO;
#pragma pack(pop)

#ifdef __cplusplus
extern "C" {
#endif

uint32_t u32ECAT_VelorKelvane_ModuleIdentService_GetMaxVariableInfos(uint32_t* pu32Count);
uint32_t u32ECAT_VelorKelvane_ModuleIdentService_GetVariableInfoByIdx(
    uint32_t u32Position, rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO* prInfo);
uint32_t u32ECAT_VelorKelvane_ModuleIdentService_GetVariableInfoById(
    uint8_t u8VariableId, rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO* prInfo);

uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_Create(ECAT_HANDLE* phHandle);
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_Delete(ECAT_HANDLE* phHandle);
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_ParseRaw(ECAT_HANDLE hHandle, const uint8_t* pu8Data,
                                                         uint32_t u32Size);
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_GetSize(ECAT_HANDLE hHandle, uint32_t* pu32Size);
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_GetRaw(ECAT_HANDLE hHandle, uint8_t* pu8Buffer, uint32_t u32Capacity,
                                                       uint32_t* pu32Length);
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_GetLwFwVersion(ECAT_HANDLE hHandle, uint8_t* pu8First,
                                                               uint8_t* pu8Second, uint8_t* pu8Third,
                                                               uint8_t* pu8Fourth);
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_GetNumVariables(ECAT_HANDLE hHandle, uint32_t* pu32Count);
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableHeader(
    ECAT_HANDLE hHandle, uint32_t u32Index, rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_HEADER* prHeader);
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableDataRaw(ECAT_HANDLE hHandle, uint32_t u32Index,
                                                                   uint8_t* pu8Buffer, uint32_t u32Capacity,
                                                                   uint32_t* pu32Length);
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableDataString(ECAT_HANDLE hHandle, uint32_t u32Index,
                                                                      char* pcBuffer, uint32_t u32Capacity);

#ifdef __cplusplus
}

#include <atomic>
#include <vector>

struct rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO_RAW {
    uint8_t u8VariableId;
    uint8_t u8SecondNumber;
    const char* pcName;
    const char* pcDescription;
    const char* pcDataType;
    const char* pcIdentifier;
};

class xECAT_VelorKelvane_ModuleIdentService {
public:
    virtual ~xECAT_VelorKelvane_ModuleIdentService() = default;
    virtual uint32_t u32GetMaxVariableInfos(uint32_t* pu32Count);
    virtual uint32_t u32GetVariableInfo(uint32_t u32Position,
                                        const rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO_RAW** pprRow);
    virtual uint32_t u32GetVariableInfo(uint8_t u8VariableId,
                                        const rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO_RAW** pprRow);
    static xECAT_VelorKelvane_ModuleIdentService* poGetInstance();

private:
    static std::atomic<xECAT_VelorKelvane_ModuleIdentService*> m_poInstance;
};

class xECAT_VelorKelvane_ModuleIdentParser {
public:
    xECAT_VelorKelvane_ModuleIdentParser();
    xECAT_VelorKelvane_ModuleIdentParser(const xECAT_VelorKelvane_ModuleIdentParser& other);
    xECAT_VelorKelvane_ModuleIdentParser& operator=(const xECAT_VelorKelvane_ModuleIdentParser& other);
    virtual ~xECAT_VelorKelvane_ModuleIdentParser();

    virtual uint32_t u32ParseRaw(const uint8_t* pu8Data, uint32_t u32Size);
    virtual uint32_t u32GetSize(uint32_t* pu32Size) const;
    virtual uint32_t u32GetRaw(uint8_t* pu8Buffer, uint32_t u32Capacity, uint32_t* pu32Length) const;
    virtual uint32_t u32GetLwFwVersion(uint8_t* pu8First, uint8_t* pu8Second, uint8_t* pu8Third,
                                       uint8_t* pu8Fourth) const;
    virtual uint32_t u32GetNumVariables(uint32_t* pu32Count) const;
    virtual uint32_t u32GetVariableHeader(uint32_t u32Index,
                                          rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_HEADER* prHeader) const;
    virtual uint32_t u32GetVariableDataRaw(uint32_t u32Index, uint8_t* pu8Buffer, uint32_t u32Capacity,
                                           uint32_t* pu32Length) const;
    virtual uint32_t u32GetVariableDataString(uint32_t u32Index, char* pcBuffer, uint32_t u32Capacity) const;

    static uint32_t u32ConvertHandleToObjectPtr(ECAT_HANDLE hHandle, xECAT_VelorKelvane_ModuleIdentParser** ppo);
    static uint32_t u32CheckValidModuleIdent(const uint8_t* pu8Data, uint32_t u32Size);

private:
    uint32_t m_u32Tag;
    std::vector<uint8_t> m_vCopy;  // the block and one zero byte
    uint32_t m_u32Size = 0;
};
#endif

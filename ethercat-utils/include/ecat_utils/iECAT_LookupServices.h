// Lookup services over constant tables: AL status codes, ESC types, vendors
// and CoE data types. Each C function copies one row into the caller's record.
#pragma once

#include "ecat_utils/ECAT_Types.h"

typedef struct {
    uint16_t u16Code;
    char acTextEn[128];
    char acTextDe[128];
} rECAT_AL_STATUS_INFO;

typedef struct {
    uint8_t u8Type;
    char acShortText1[16];
    char acShortText2[16];
    char acShortText3[16];
    char acLongText1[128];
    char acLongText2[128];
    char acLongText3[128];
    char acLongText4[128];
    char acLongText5[128];
} rECAT_ESC_INFO;

typedef struct {
    uint32_t u32VendorId;
    char acName[128];
    char acDepartment[128];
    char acWebAddress[128];
    char acText4[128];
    char acText5[128];
    char acText6[128];
} rECAT_VENDOR_INFO;

#pragma pack(push, 1)
typedef struct {
    uint16_t u16Index;
    char acName[128];
    char acIecName[128];
    uint32_t u32BitLength;
    uint32_t u32Class;  // 0 fixed size, 1 visible string, 3 other strings and sequences
    uint8_t au8Guid[16];
    char acDescription[128];
} rECAT_DATATYPE_INFO;
#pragma pack(pop)

#ifdef __cplusplus
extern "C" {
#endif

uint32_t u32ECAT_AlStatusService_GetAlStatusInfo(uint16_t u16Code, rECAT_AL_STATUS_INFO* prInfo);
uint32_t u32ECAT_EscService_GetEscInfo(uint8_t u8Type, rECAT_ESC_INFO* prInfo);
uint32_t u32ECAT_VendorService_GetVendorInfo(uint32_t u32VendorId, rECAT_VENDOR_INFO* prInfo);
uint32_t u32ECAT_DataTypeService_GetDataTypeInfo(uint16_t u16Index, rECAT_DATATYPE_INFO* prInfo);
uint32_t u32ECAT_DataTypeService_GetDataTypeInfoByName(const char* pcName, rECAT_DATATYPE_INFO* prInfo);

#ifdef __cplusplus
}

// Also understands "ARRAY [lo..hi] OF type"; exported with its C++ signature.
uint32_t u32ECAT_DataTypeService_GetDataTypeInfoByNameExt(const char* pcName, rECAT_DATATYPE_INFO* prInfo);
#endif

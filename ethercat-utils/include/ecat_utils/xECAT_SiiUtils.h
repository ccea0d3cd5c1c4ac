// Stateless helpers around the SII image format.
#pragma once

#include "ecat_utils/ECAT_Types.h"

class xECAT_SiiUtils {
public:
    static uint32_t u32ConvertPhysicsStringToValue(const char* pcText, uint16_t* pu16Value);
    static uint32_t u32ConvertPhysicsValueToString(uint16_t u16Value, char* pcBuffer, uint32_t u32Size);
    static uint32_t u32GetCategoryName(uint16_t u16Type, char* pcBuffer, uint32_t u32Size);
    static uint32_t u32GetSyncManagerTypeDescription(uint16_t u16Type, char* pcBuffer, uint32_t u32Size);
    static uint32_t u32GetFmmuTypeDescription(uint16_t u16Usage, char* pcBuffer, uint32_t u32Size);
    static uint32_t u32GetDefaultTimeouts(rECAT_SII_CATEGORY_TIMEOUTS* prTimeouts);
    static uint32_t u32ConvertSize0x003eToSizeBytes(uint16_t u16SizeCode, uint32_t* pu32Bytes);
    static uint32_t u32IsCategoryDeviceSpecific(uint16_t u16Type, int* piResult);
    static uint32_t u32IsCategoryVendorSpecific(uint16_t u16Type, int* piResult);
    static uint32_t u32IsCategoryApplicationSpecific(uint16_t u16Type, int* piResult);
};

#pragma once

#include "ecat_utils/ECAT_Types.h"

#ifdef __cplusplus
extern "C" {
#endif

uint32_t u32ECAT_SiiUtils_ConvertPhysicsStringToValue(const char* pcText, uint16_t* pu16Value);
uint32_t u32ECAT_SiiUtils_ConvertPhysicsValueToString(uint16_t u16Value, char* pcBuffer, uint32_t u32Size);
uint32_t u32ECAT_SiiUtils_GetCategoryName(uint16_t u16Type, char* pcBuffer, uint32_t u32Size);
uint32_t u32ECAT_SiiUtils_GetSyncManagerTypeDescription(uint16_t u16Type, char* pcBuffer, uint32_t u32Size);
uint32_t u32ECAT_SiiUtils_GetFmmuTypeDescription(uint16_t u16Usage, char* pcBuffer, uint32_t u32Size);
uint32_t u32ECAT_SiiUtils_GetDefaultTimeouts(rECAT_SII_CATEGORY_TIMEOUTS* prTimeouts);
uint32_t u32ECAT_SiiUtils_ConvertSize0x003eToSizeBytes(uint16_t u16SizeCode, uint32_t* pu32Bytes);

#ifdef __cplusplus
}
#endif

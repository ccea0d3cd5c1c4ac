#pragma once

#include "ecat_utils/ECAT_Types.h"

#ifdef __cplusplus
extern "C" {
#endif

uint32_t u32ECAT_SiiUpdater_Create(ECAT_HANDLE* phHandle);
uint32_t u32ECAT_SiiUpdater_Delete(ECAT_HANDLE* phHandle);
uint32_t u32ECAT_SiiUpdater_ParsePrimaryFile(ECAT_HANDLE hHandle, const char* pcPath);
uint32_t u32ECAT_SiiUpdater_ParseSecondaryFile(ECAT_HANDLE hHandle, const char* pcPath);
uint32_t u32ECAT_SiiUpdater_ParsePrimaryRaw(ECAT_HANDLE hHandle, const uint8_t* pu8Data, uint32_t u32Length);
uint32_t u32ECAT_SiiUpdater_ParseSecondaryRaw(ECAT_HANDLE hHandle, const uint8_t* pu8Data, uint32_t u32Length);
uint32_t u32ECAT_SiiUpdater_GetPrimarySize(ECAT_HANDLE hHandle, uint32_t* pu32Size);
uint32_t u32ECAT_SiiUpdater_GenerateImageFile(ECAT_HANDLE hHandle, const char* pcPath);
uint32_t u32ECAT_SiiUpdater_GenerateImageRaw(ECAT_HANDLE hHandle, uint8_t* pu8Buffer, uint32_t u32Size,
                                             uint32_t* pu32Length);
uint32_t u32ECAT_SiiUpdater_SetFillPattern(ECAT_HANDLE hHandle, const uint8_t* pu8Pattern, uint32_t u32Length);
uint32_t u32ECAT_SiiUpdater_GetFillPattern(ECAT_HANDLE hHandle, uint8_t* pu8Buffer, uint32_t u32Size,
                                           uint32_t* pu32Length);
uint32_t u32ECAT_SiiUpdater_GetFillPatternLength(ECAT_HANDLE hHandle, uint32_t* pu32Length);

#ifdef __cplusplus
}
#endif

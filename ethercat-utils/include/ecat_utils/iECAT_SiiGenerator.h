#pragma once

#include "ecat_utils/ECAT_Types.h"

#ifdef __cplusplus
extern "C" {
#endif

uint32_t u32ECAT_SiiGenerator_Create(ECAT_HANDLE* phHandle);
uint32_t u32ECAT_SiiGenerator_Delete(ECAT_HANDLE* phHandle);
uint32_t u32ECAT_SiiGenerator_GenerateImageFile(ECAT_HANDLE hHandle, const char* pcPath);
uint32_t u32ECAT_SiiGenerator_GenerateImageRaw(ECAT_HANDLE hHandle, uint8_t* pu8Buffer, uint32_t u32Size,
                                               uint32_t* pu32Length);
uint32_t u32ECAT_SiiGenerator_CalculateImageSize(ECAT_HANDLE hHandle, uint32_t* pu32Length);
uint32_t u32ECAT_SiiGenerator_SetFillPattern(ECAT_HANDLE hHandle, const uint8_t* pu8Pattern, uint32_t u32Length);
uint32_t u32ECAT_SiiGenerator_GetFillPattern(ECAT_HANDLE hHandle, uint8_t* pu8Buffer, uint32_t u32Size,
                                             uint32_t* pu32Length);
uint32_t u32ECAT_SiiGenerator_GetFillPatternLength(ECAT_HANDLE hHandle, uint32_t* pu32Length);
uint32_t u32ECAT_SiiGenerator_SetIncludeDeviceImage(ECAT_HANDLE hHandle, int iValue);
uint32_t u32ECAT_SiiGenerator_GetIncludeDeviceImage(ECAT_HANDLE hHandle, int* piValue);
uint32_t u32ECAT_SiiGenerator_SetIncludePDO(ECAT_HANDLE hHandle, int iValue);
uint32_t u32ECAT_SiiGenerator_GetIncludePDO(ECAT_HANDLE hHandle, int* piValue);
uint32_t u32ECAT_SiiGenerator_SetIncludeTimeouts(ECAT_HANDLE hHandle, int iValue);
uint32_t u32ECAT_SiiGenerator_GetIncludeTimeouts(ECAT_HANDLE hHandle, int* piValue);
uint32_t u32ECAT_SiiGenerator_SetInfoStruct(ECAT_HANDLE hHandle, const rECAT_SII_INFO_STRUCT* prInfo);
uint32_t u32ECAT_SiiGenerator_GetInfoStruct(ECAT_HANDLE hHandle, rECAT_SII_INFO_STRUCT* prInfo);
uint32_t u32ECAT_SiiGenerator_SetCategoryGeneral(ECAT_HANDLE hHandle, const rECAT_SII_CATEGORY_GENERAL* prGeneral);
uint32_t u32ECAT_SiiGenerator_GetCategoryGeneral(ECAT_HANDLE hHandle, rECAT_SII_CATEGORY_GENERAL* prGeneral);
uint32_t u32ECAT_SiiGenerator_SetCategoryTimeouts(ECAT_HANDLE hHandle, const rECAT_SII_CATEGORY_TIMEOUTS* prTimeouts);
uint32_t u32ECAT_SiiGenerator_GetCategoryTimeouts(ECAT_HANDLE hHandle, rECAT_SII_CATEGORY_TIMEOUTS* prTimeouts);
uint32_t u32ECAT_SiiGenerator_PushString(ECAT_HANDLE hHandle, const char* pcString, uint32_t* pu32Number);
uint32_t u32ECAT_SiiGenerator_GetStringIdx(ECAT_HANDLE hHandle, const char* pcString, uint32_t* pu32Number);
uint32_t u32ECAT_SiiGenerator_GetNumStrings(ECAT_HANDLE hHandle, uint32_t* pu32Count);
uint32_t u32ECAT_SiiGenerator_GetStringLength(ECAT_HANDLE hHandle, uint32_t u32Position, uint32_t* pu32Length);
uint32_t u32ECAT_SiiGenerator_GetString(ECAT_HANDLE hHandle, uint32_t u32Position, char* pcBuffer, uint32_t u32Size);
uint32_t u32ECAT_SiiGenerator_ClearStrings(ECAT_HANDLE hHandle);
uint32_t u32ECAT_SiiGenerator_PushCategoryPDO(ECAT_HANDLE hHandle, eECAT_Direction eDirection,
                                              const rECAT_SII_CATEGORY_PDO* prHeader,
                                              const rECAT_SII_CATEGORY_PDO_ENTRY* prEntries, uint32_t u32Count);
uint32_t u32ECAT_SiiGenerator_ClearCategoryPDO(ECAT_HANDLE hHandle);
uint32_t u32ECAT_SiiGenerator_SetCategorySM(ECAT_HANDLE hHandle, const rECAT_SII_CATEGORY_SM* prArray,
                                            uint32_t u32Count);
uint32_t u32ECAT_SiiGenerator_SetCategorySyncUnit(ECAT_HANDLE hHandle, const rECAT_SII_CATEGORY_SYNC_UNIT* prArray,
                                                  uint32_t u32Count);
uint32_t u32ECAT_SiiGenerator_SetCategoryFMMU(ECAT_HANDLE hHandle, const rECAT_SII_CATEGORY_FMMU* prArray,
                                              uint32_t u32Count);
uint32_t u32ECAT_SiiGenerator_SetCategoryFMMU_EX(ECAT_HANDLE hHandle, const rECAT_SII_CATEGORY_FMMU_EX* prArray,
                                                 uint32_t u32Count);
uint32_t u32ECAT_SiiGenerator_SetCategoryDcElements(ECAT_HANDLE hHandle, const rECAT_SII_CATEGORY_DC* prArray,
                                                    uint32_t u32Count);
uint32_t u32ECAT_SiiGenerator_SetCategoryRaw(ECAT_HANDLE hHandle, uint16_t u16Type, const uint8_t* pu8Data,
                                             uint32_t u32Length);
uint32_t u32ECAT_SiiGenerator_GetCategoryRaw(ECAT_HANDLE hHandle, uint16_t u16Type, uint8_t* pu8Buffer,
                                             uint32_t u32Size, uint32_t* pu32Length);
uint32_t u32ECAT_SiiGenerator_GetCategoryRawLength(ECAT_HANDLE hHandle, uint16_t u16Type, uint32_t* pu32Length);

#ifdef __cplusplus
}
#endif

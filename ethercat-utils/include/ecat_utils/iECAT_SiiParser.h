#pragma once

#include "ecat_utils/ECAT_Types.h"

#ifdef __cplusplus
extern "C" {
#endif

uint32_t u32ECAT_SiiParser_Create(ECAT_HANDLE* phHandle);
uint32_t u32ECAT_SiiParser_Delete(ECAT_HANDLE* phHandle);
uint32_t u32ECAT_SiiParser_ParseImageFile(ECAT_HANDLE hHandle, const char* pcPath);
uint32_t u32ECAT_SiiParser_ParseImageRaw(ECAT_HANDLE hHandle, const uint8_t* pu8Data, uint32_t u32Length);
uint32_t u32ECAT_SiiParser_GetImageSize(ECAT_HANDLE hHandle, uint32_t* pu32Size);
uint32_t u32ECAT_SiiParser_GetImageRaw(ECAT_HANDLE hHandle, uint32_t u32Offset, uint8_t* pu8Buffer, uint32_t u32Size,
                                       uint32_t* pu32Length);
uint32_t u32ECAT_SiiParser_GetPhysicsString(ECAT_HANDLE hHandle, char* pcBuffer, uint32_t u32Size);
uint32_t u32ECAT_SiiParser_GetNumCategories(ECAT_HANDLE hHandle, uint32_t* pu32Count);
uint32_t u32ECAT_SiiParser_GetCategoryHeader(ECAT_HANDLE hHandle, uint32_t u32Index,
                                             rECAT_SII_CATEGORY_HEADER* prHeader);
uint32_t u32ECAT_SiiParser_GetCategoryDataRaw(ECAT_HANDLE hHandle, uint32_t u32Index, uint8_t* pu8Buffer,
                                              uint32_t u32Size, uint32_t* pu32Length);
uint32_t u32ECAT_SiiParser_GetNumStrings(ECAT_HANDLE hHandle, uint32_t* pu32Count);
uint32_t u32ECAT_SiiParser_GetString(ECAT_HANDLE hHandle, uint32_t u32Number, char* pcBuffer, uint32_t u32Size);
uint32_t u32ECAT_SiiParser_GetInfoStruct(ECAT_HANDLE hHandle, rECAT_SII_INFO_STRUCT* prInfo);
uint32_t u32ECAT_SiiParser_GetCategoryGeneral(ECAT_HANDLE hHandle, rECAT_SII_CATEGORY_GENERAL* prGeneral);
uint32_t u32ECAT_SiiParser_GetCategoryTimeouts(ECAT_HANDLE hHandle, rECAT_SII_CATEGORY_TIMEOUTS* prTimeouts);
uint32_t u32ECAT_SiiParser_GetNumPDO(ECAT_HANDLE hHandle, eECAT_Direction eDirection, uint32_t* pu32Count);
uint32_t u32ECAT_SiiParser_GetCategoryPDO(ECAT_HANDLE hHandle, eECAT_Direction eDirection, uint32_t u32Index,
                                          rECAT_SII_CATEGORY_PDO* prPdo);
uint32_t u32ECAT_SiiParser_GetCategoryPdoEntry(ECAT_HANDLE hHandle, eECAT_Direction eDirection, uint32_t u32PdoIndex,
                                               uint32_t u32EntryIndex, rECAT_SII_CATEGORY_PDO_ENTRY* prEntry);
uint32_t u32ECAT_SiiParser_GetNumSM(ECAT_HANDLE hHandle, uint32_t* pu32Count);
uint32_t u32ECAT_SiiParser_GetCategorySM(ECAT_HANDLE hHandle, uint32_t u32Index, rECAT_SII_CATEGORY_SM* prSm);
uint32_t u32ECAT_SiiParser_GetNumFMMU(ECAT_HANDLE hHandle, uint32_t* pu32Count);
uint32_t u32ECAT_SiiParser_GetCategoryFMMU(ECAT_HANDLE hHandle, uint32_t u32Index, rECAT_SII_CATEGORY_FMMU* prFmmu);
uint32_t u32ECAT_SiiParser_GetNumFMMU_EX(ECAT_HANDLE hHandle, uint32_t* pu32Count);
uint32_t u32ECAT_SiiParser_GetCategoryFMMU_EX(ECAT_HANDLE hHandle, uint32_t u32Index,
                                              rECAT_SII_CATEGORY_FMMU_EX* prFmmuEx);
uint32_t u32ECAT_SiiParser_GetNumDC(ECAT_HANDLE hHandle, uint32_t* pu32Count);
uint32_t u32ECAT_SiiParser_GetCategoryDC(ECAT_HANDLE hHandle, uint32_t u32Index, rECAT_SII_CATEGORY_DC* prDc);
uint32_t u32ECAT_SiiParser_GetNumSyncUnit(ECAT_HANDLE hHandle, uint32_t* pu32Count);
uint32_t u32ECAT_SiiParser_GetCategorySyncUnit(ECAT_HANDLE hHandle, uint32_t u32Index,
                                               rECAT_SII_CATEGORY_SYNC_UNIT* prSyncUnit);

#ifdef __cplusplus
}
#endif

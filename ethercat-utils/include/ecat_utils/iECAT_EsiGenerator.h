/*
 * Declares the C interface for loading an SII image and writing it out as an ESI file, with the
 * state of one conversion held behind a handle. A caller creates the handle, parses an image from
 * a file or from memory, generates the file and finally deletes the handle. Indentation, TwinCAT
 * compatibility and extensions are settings of that handle, so they have to be made before the
 * file is generated.
 */
#pragma once

#include "ecat_utils/ECAT_Types.h"

#ifdef __cplusplus
extern "C" {
#endif

uint32_t u32ECAT_EsiGenerator_Create(ECAT_HANDLE* phHandle);
uint32_t u32ECAT_EsiGenerator_Delete(ECAT_HANDLE* phHandle);
uint32_t u32ECAT_EsiGenerator_ParseImageFile(ECAT_HANDLE hHandle, const char* pcPath);
uint32_t u32ECAT_EsiGenerator_ParseImageRaw(ECAT_HANDLE hHandle, const uint8_t* pu8Data, uint32_t u32Size);
uint32_t u32ECAT_EsiGenerator_GetImageSize(ECAT_HANDLE hHandle, uint32_t* pu32Size);
/* Offset and capacity allow an image to be fetched in pieces. */
uint32_t u32ECAT_EsiGenerator_GetImageRaw(ECAT_HANDLE hHandle, uint32_t u32Offset, uint8_t* pu8Buffer,
                                          uint32_t u32Capacity, uint32_t* pu32Length);
uint32_t u32ECAT_EsiGenerator_GenerateEsiFile(ECAT_HANDLE hHandle, const char* pcPath);
uint32_t u32ECAT_EsiGenerator_SetIndentSize(ECAT_HANDLE hHandle, uint32_t u32Value);
uint32_t u32ECAT_EsiGenerator_GetIndentSize(ECAT_HANDLE hHandle, uint32_t* pu32Value);
uint32_t u32ECAT_EsiGenerator_SetInsertSpaces(ECAT_HANDLE hHandle, int32_t i32Value);
uint32_t u32ECAT_EsiGenerator_GetInsertSpaces(ECAT_HANDLE hHandle, int32_t* pi32Value);
uint32_t u32ECAT_EsiGenerator_SetTwincatCompatibility(ECAT_HANDLE hHandle, int32_t i32Value);
uint32_t u32ECAT_EsiGenerator_GetTwincatCompatibility(ECAT_HANDLE hHandle, int32_t* pi32Value);
uint32_t u32ECAT_EsiGenerator_SetVelorKelvaneExtensions(ECAT_HANDLE hHandle, int32_t i32Value);
uint32_t u32ECAT_EsiGenerator_GetVelorKelvaneExtensions(ECAT_HANDLE hHandle, int32_t* pi32Value);

#ifdef __cplusplus
}
#endif

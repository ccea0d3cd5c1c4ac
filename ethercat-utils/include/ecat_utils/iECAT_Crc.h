// CRC-8 (x^8 + x^2 + x + 1, MSB first) and CRC-32 (IEEE 802.3, reflected,
// without final complement) over buffers and whole files.
#pragma once

#include "ecat_utils/ECAT_Types.h"

#ifdef __cplusplus
extern "C" {
#endif

// *pu8Crc is the start value and receives the result.
uint32_t u32ECAT_CalculateCrc8Raw(uint8_t* pu8Crc, const uint8_t* pu8Data, uint32_t u32Length);
// The register starts at ~*pu32Crc; to continue over a further buffer pass the
// complement of the previous result.
uint32_t u32ECAT_CalculateCrc32Raw(uint32_t* pu32Crc, const uint8_t* pu8Data, uint32_t u32Length);
uint32_t u32ECAT_CalculateCrc8File(const char* pcFileName, uint8_t* pu8Crc);
uint32_t u32ECAT_CalculateCrc32File(const char* pcFileName, uint32_t* pu32Crc);

#ifdef __cplusplus
}
#endif

// SII updater: merges a primary image (content and length) with the
// device-specific categories and device words of a secondary image.
#pragma once

#include <cstdint>
#include <vector>

#include "ecat_utils/ECAT_Types.h"
#include "ecat_utils/xECAT_SiiParser.h"

class xECAT_SiiUpdater {
public:
    xECAT_SiiUpdater();
    virtual ~xECAT_SiiUpdater();
    xECAT_SiiUpdater(const xECAT_SiiUpdater&) = delete;
    xECAT_SiiUpdater& operator=(const xECAT_SiiUpdater&) = delete;

    virtual uint32_t u32ParsePrimaryFile(const char* pcPath);
    virtual uint32_t u32ParseSecondaryFile(const char* pcPath);
    virtual uint32_t u32ParsePrimaryRaw(const uint8_t* pu8Data, uint32_t u32Length);
    virtual uint32_t u32ParseSecondaryRaw(const uint8_t* pu8Data, uint32_t u32Length);
    // Written atomically; a failed merge leaves no file behind.
    virtual uint32_t u32GenerateImageFile(const char* pcPath) const;
    virtual uint32_t u32GenerateImageRaw(uint8_t* pu8Buffer, uint32_t u32Size, uint32_t* pu32Length) const;
    virtual uint32_t u32GetPrimarySize(uint32_t* pu32Size) const;
    virtual uint32_t u32GetFillPattern(uint8_t* pu8Buffer, uint32_t u32Size, uint32_t* pu32Length) const;
    virtual uint32_t u32GetFillPatternLength(uint32_t* pu32Length) const;
    virtual uint32_t u32SetFillPattern(const uint8_t* pu8Pattern, uint32_t u32Length);
    virtual uint32_t u32__CalculateMinImageSize(uint32_t* pu32Length) const;

    static uint32_t u32__MergeInfoStructs(rECAT_SII_INFO_STRUCT* prTarget, const xECAT_SiiParser* poPrimary,
                                          const xECAT_SiiParser* poSecondary);
    static uint32_t u32__MergeCategories(uint8_t* pu8Buffer, uint32_t u32Size, uint32_t* pu32Offset,
                                         const xECAT_SiiParser* poParser, int iDeviceSpecific);

    static uint32_t u32ConvertHandleToObjectPtr(ECAT_HANDLE hHandle, xECAT_SiiUpdater** ppoObject);

private:
    uint32_t m_u32Tag;
    xECAT_SiiParser m_oPrimary;
    xECAT_SiiParser m_oSecondary;
    std::vector<uint8_t> m_vFillPattern {0xFF};
};

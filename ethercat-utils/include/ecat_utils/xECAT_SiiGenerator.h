// SII generator: builds an SII image from parts set one by one and writes it
// with checksum, End marker and fill.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ecat_utils/ECAT_Types.h"

class xECAT_SiiGenerator_Base {
public:
    xECAT_SiiGenerator_Base();
    virtual ~xECAT_SiiGenerator_Base();
    // Registered for handle checks by address; copies would share nothing but
    // are not needed.
    xECAT_SiiGenerator_Base(const xECAT_SiiGenerator_Base&) = delete;
    xECAT_SiiGenerator_Base& operator=(const xECAT_SiiGenerator_Base&) = delete;

    virtual uint32_t u32PushString(const char* pcString, uint32_t* pu32Number);
    virtual uint32_t u32ClearStrings();
    virtual uint32_t u32GetStringIdx(const char* pcString, uint32_t* pu32Number);

    static bool bo32__IsCategoryDeviceSpecific(uint16_t u16Type);
    static bool bo32__IsCategoryVendorSpecific(uint16_t u16Type);
    static bool bo32__IsCategoryApplicationSpecific(uint16_t u16Type);
    static bool bo32__IsCategoryRaw(uint16_t u16Type);

protected:
    struct rPdo {
        rECAT_SII_CATEGORY_PDO rHeader;
        std::vector<rECAT_SII_CATEGORY_PDO_ENTRY> vEntries;
    };

    uint32_t u32__ClearCategorySM();
    uint32_t u32__ClearCategorySyncUnit();
    uint32_t u32__ClearCategoryFMMU();
    uint32_t u32__ClearCategoryFMMU_EX();
    uint32_t u32__ClearCategoryDC();
    uint32_t u32__ClearCategoryPDO();
    uint32_t u32__ClearCategoryStrings();
    uint32_t u32__ClearCategoryRaw();

    uint32_t m_u32Tag = 0;
    rECAT_SII_INFO_STRUCT m_rInfo {};
    rECAT_SII_CATEGORY_GENERAL m_rGeneral {};
    rECAT_SII_CATEGORY_TIMEOUTS m_rTimeouts {};
    std::vector<rECAT_SII_CATEGORY_FMMU> m_vFmmu;
    std::vector<rECAT_SII_CATEGORY_FMMU_EX> m_vFmmuEx;
    std::vector<rECAT_SII_CATEGORY_SM> m_vSm;
    std::vector<rECAT_SII_CATEGORY_SYNC_UNIT> m_vSyncUnit;
    std::vector<rECAT_SII_CATEGORY_DC> m_vDc;
    std::vector<std::string> m_vStrings;
    std::vector<rPdo> m_vTxPdo, m_vRxPdo;
    std::map<uint16_t, rECAT_SII_DATA_RAW> m_mRaw;  // pu8Data owned (new[])
    std::vector<uint8_t> m_vFillPattern {0xFF};
    int m_iIncludeDeviceImage = 1;
    int m_iIncludePdo = 1;
    int m_iIncludeTimeouts = 1;
};

class xECAT_SiiGenerator_Getter : public xECAT_SiiGenerator_Base {
public:
    virtual uint32_t u32GetFillPattern(uint8_t* pu8Buffer, uint32_t u32Size, uint32_t* pu32Length) const;
    virtual uint32_t u32GetFillPatternLength(uint32_t* pu32Length) const;
    virtual uint32_t u32GetIncludeDeviceImage(int* piValue) const;
    virtual uint32_t u32GetIncludePDO(int* piValue) const;
    virtual uint32_t u32GetInfoStruct(rECAT_SII_INFO_STRUCT* prInfo) const;
    virtual uint32_t u32GetCategoryGeneral(rECAT_SII_CATEGORY_GENERAL* prGeneral) const;
    virtual uint32_t u32GetCategoryTimeouts(rECAT_SII_CATEGORY_TIMEOUTS* prTimeouts) const;
    virtual uint32_t u32GetIncludeTimeouts(int* piValue) const;
    virtual uint32_t u32GetNumStrings(uint32_t* pu32Count) const;
    virtual uint32_t u32GetStringLength(uint32_t u32Position, uint32_t* pu32Length) const;
    virtual uint32_t u32GetString(uint32_t u32Position, char* pcBuffer, uint32_t u32Size) const;
    virtual uint32_t u32GetCategoryRaw(uint16_t u16Type, uint8_t* pu8Buffer, uint32_t u32Size,
                                       uint32_t* pu32Length) const;
    virtual uint32_t u32GetCategoryRawLength(uint16_t u16Type, uint32_t* pu32Length) const;
    virtual uint32_t u32__GetCategoryRaw(uint16_t u16Type, uint8_t* pu8Buffer, uint32_t u32Size,
                                         uint32_t* pu32Length) const;
    virtual uint32_t u32__GetCategoryRawLength(uint16_t u16Type, uint32_t* pu32Length) const;
};

class xECAT_SiiGenerator_Setter : public xECAT_SiiGenerator_Getter {
public:
    virtual uint32_t u32SetFillPattern(const uint8_t* pu8Pattern, uint32_t u32Length);
    virtual uint32_t u32SetIncludeDeviceImage(int iValue);
    virtual uint32_t u32SetIncludePDO(int iValue);
    virtual uint32_t u32SetInfoStruct(const rECAT_SII_INFO_STRUCT* prInfo);
    virtual uint32_t u32SetCategoryGeneral(const rECAT_SII_CATEGORY_GENERAL* prGeneral);
    virtual uint32_t u32SetCategoryTimeouts(const rECAT_SII_CATEGORY_TIMEOUTS* prTimeouts);
    virtual uint32_t u32SetIncludeTimeouts(int iValue);
    virtual uint32_t u32PushCategoryPDO(eECAT_Direction eDirection, const rECAT_SII_CATEGORY_PDO* prHeader,
                                        const rECAT_SII_CATEGORY_PDO_ENTRY* prEntries, uint32_t u32Count);
    virtual uint32_t u32ClearCategoryPDO();
    virtual uint32_t u32SetCategorySM(const rECAT_SII_CATEGORY_SM* prArray, uint32_t u32Count);
    virtual uint32_t u32SetCategorySyncUnit(const rECAT_SII_CATEGORY_SYNC_UNIT* prArray, uint32_t u32Count);
    virtual uint32_t u32SetCategoryFMMU(const rECAT_SII_CATEGORY_FMMU* prArray, uint32_t u32Count);
    virtual uint32_t u32SetCategoryFMMU_EX(const rECAT_SII_CATEGORY_FMMU_EX* prArray, uint32_t u32Count);
    virtual uint32_t u32SetCategoryDC(const rECAT_SII_CATEGORY_DC* prArray, uint32_t u32Count);
    virtual uint32_t u32SetCategoryRaw(uint16_t u16Type, const uint8_t* pu8Data, uint32_t u32Length);
    virtual uint32_t u32__SetCategoryRaw(uint16_t u16Type, const uint8_t* pu8Data, uint32_t u32Length);
};

class xECAT_SiiGenerator_Generator : public xECAT_SiiGenerator_Setter {
public:
    // Written atomically; a failed generation leaves no file behind.
    virtual uint32_t u32GenerateImageFile(const char* pcPath);
    virtual uint32_t u32GenerateImageRaw(uint8_t* pu8Buffer, uint32_t u32Size, uint32_t* pu32Length);
    virtual uint32_t u32CalculateImageSize(uint32_t* pu32Length);
    virtual uint32_t u32__GenerateImageRaw(uint8_t* pu8Buffer, uint32_t u32Size, uint32_t* pu32Length);

protected:
    struct rCategory {
        uint16_t u16Type;
        std::vector<uint8_t> vData;  // padded to an even length
    };
    ECAT_INTERNAL uint32_t u32__BuildCategories(std::vector<rCategory>* pvCategories) const;
};

class xECAT_SiiGenerator : public xECAT_SiiGenerator_Generator {
public:
    xECAT_SiiGenerator();
    ~xECAT_SiiGenerator() override = default;

    static uint32_t u32ConvertHandleToObjectPtr(ECAT_HANDLE hHandle, xECAT_SiiGenerator** ppoObject);
};

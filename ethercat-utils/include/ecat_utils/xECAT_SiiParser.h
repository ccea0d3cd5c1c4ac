// SII parser: holds its own copy of one SII image and answers questions about
// it. The image comes from a device or a file: its checksum is not checked, so
// a damaged header can still be read. Counts and lengths are trusted as far as
// the image reaches; a category, string or PDO that runs past the image is not
// taken and fails the parse, so no getter reads outside the copy.
#pragma once

#include <cstdint>
#include <vector>

#include "ecat_utils/ECAT_Types.h"

class xECAT_SiiParser_Base {
public:
    xECAT_SiiParser_Base();
    xECAT_SiiParser_Base(const xECAT_SiiParser_Base& other);
    xECAT_SiiParser_Base& operator=(const xECAT_SiiParser_Base& other);
    virtual ~xECAT_SiiParser_Base();

protected:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    struct rList {
        uint32_t u32Offset = kNone;  // offset of the category data in the copy
        uint32_t u32Count = 0;
    };

    uint32_t m_u32Tag = 0;
    std::vector<uint8_t> m_vImage;  // the copy; empty before a load
    bool m_boLoaded = false;
    uint32_t m_u32NumCategories = 0;
    uint32_t m_u32InfoStruct = kNone;
    uint32_t m_u32General = kNone;
    uint32_t m_u32Strings = kNone;
    uint32_t m_u32StringsLength = 0;
    uint32_t m_u32Timeouts = kNone;
    rList m_rFmmu, m_rFmmuEx, m_rSm, m_rDc, m_rSyncUnit;
    std::vector<uint32_t> m_vTxPdo, m_vRxPdo;  // offsets of PDO headers
};

class xECAT_SiiParser_Getter : public xECAT_SiiParser_Base {
public:
    virtual uint32_t u32GetImageSize(uint32_t* pu32Size) const;
    virtual uint32_t u32GetImageRaw(uint32_t u32Offset, uint8_t* pu8Buffer, uint32_t u32Size,
                                    uint32_t* pu32Length) const;
    virtual uint32_t u32GetNumPDO(eECAT_Direction eDirection, uint32_t* pu32Count) const;
    virtual uint32_t u32GetCategoryPDO(eECAT_Direction eDirection, uint32_t u32Index,
                                       rECAT_SII_CATEGORY_PDO* prPdo) const;
    virtual uint32_t u32GetCategoryPdoEntry(eECAT_Direction eDirection, uint32_t u32PdoIndex, uint32_t u32EntryIndex,
                                            rECAT_SII_CATEGORY_PDO_ENTRY* prEntry) const;
    virtual uint32_t u32GetNumSM(uint32_t* pu32Count) const;
    virtual uint32_t u32GetCategorySM(uint32_t u32Index, rECAT_SII_CATEGORY_SM* prSm) const;
    virtual uint32_t u32GetNumFMMU(uint32_t* pu32Count) const;
    virtual uint32_t u32GetCategoryFMMU(uint32_t u32Index, rECAT_SII_CATEGORY_FMMU* prFmmu) const;
    virtual uint32_t u32GetNumFMMU_EX(uint32_t* pu32Count) const;
    virtual uint32_t u32GetCategoryFMMU_EX(uint32_t u32Index, rECAT_SII_CATEGORY_FMMU_EX* prFmmuEx) const;
    virtual uint32_t u32GetNumDC(uint32_t* pu32Count) const;
    virtual uint32_t u32GetCategoryDC(uint32_t u32Index, rECAT_SII_CATEGORY_DC* prDc) const;
    virtual uint32_t u32GetInfoStruct(rECAT_SII_INFO_STRUCT* prInfo) const;
    virtual uint32_t u32GetCategoryGeneral(rECAT_SII_CATEGORY_GENERAL* prGeneral) const;
    virtual uint32_t u32GetCategoryTimeouts(rECAT_SII_CATEGORY_TIMEOUTS* prTimeouts) const;
    virtual uint32_t u32GetPhysicsString(char* pcBuffer, uint32_t u32Size) const;
    virtual uint32_t u32GetNumStrings(uint32_t* pu32Count) const;
    virtual uint32_t u32GetString(uint32_t u32Number, char* pcBuffer, uint32_t u32Size) const;
    virtual uint32_t u32GetNumCategories(uint32_t* pu32Count) const;
    virtual uint32_t u32GetCategoryHeader(uint32_t u32Index, rECAT_SII_CATEGORY_HEADER* prHeader) const;
    virtual uint32_t u32GetCategoryDataRaw(uint32_t u32Index, uint8_t* pu8Buffer, uint32_t u32Size,
                                           uint32_t* pu32Length) const;
    virtual uint32_t u32GetNumSyncUnit(uint32_t* pu32Count) const;
    virtual uint32_t u32GetCategorySyncUnit(uint32_t u32Index, rECAT_SII_CATEGORY_SYNC_UNIT* prSyncUnit) const;

protected:
    ECAT_INTERNAL uint32_t u32CopyEntry(const rList& rl, uint32_t u32Index, uint32_t u32EntrySize, void* pvOut) const;
    ECAT_INTERNAL const std::vector<uint32_t>* pvPdoList(eECAT_Direction eDirection) const;
    ECAT_INTERNAL uint32_t u32HeaderOffset(uint32_t u32Index) const;
};

class xECAT_SiiParser_Setter : public xECAT_SiiParser_Getter {};

class xECAT_SiiParser_Parser : public xECAT_SiiParser_Setter {
public:
    virtual uint32_t u32ParseImageFile(const char* pcPath);
    virtual uint32_t u32ParseImageRaw(const uint8_t* pu8Data, uint32_t u32Length);
    virtual uint32_t u32__ParseSiiInfoStruct(const uint8_t* pu8Info, uint32_t u32Length);
    virtual uint32_t u32__ParseSiiCategoryArea(const uint8_t* pu8Area, uint32_t u32Length);
    virtual uint32_t u32__ParseSiiCategoryStrings(const uint8_t* pu8Category, uint32_t u32DataLength);
    virtual uint32_t u32__ParseSiiCategoryGeneral(const uint8_t* pu8Category, uint32_t u32DataLength);
    virtual uint32_t u32__ParseSiiCategoryTimeouts(const uint8_t* pu8Category, uint32_t u32DataLength);
    virtual uint32_t u32__ParseSiiCategoryFMMU(const uint8_t* pu8Category, uint32_t u32DataLength);
    virtual uint32_t u32__ParseSiiCategoryFMMU_EX(const uint8_t* pu8Category, uint32_t u32DataLength);
    virtual uint32_t u32__ParseSiiCategorySM(const uint8_t* pu8Category, uint32_t u32DataLength);
    virtual uint32_t u32__ParseSiiCategorySyncUnit(const uint8_t* pu8Category, uint32_t u32DataLength);
    virtual uint32_t u32__ParseSiiCategoryPDO(const uint8_t* pu8Category, uint32_t u32DataLength);
    virtual uint32_t u32__ParseSiiCategoryDC(const uint8_t* pu8Category, uint32_t u32DataLength);
    virtual uint32_t u32__ParseSiiCategoryNotImplemented(const uint8_t* pu8Category, uint32_t u32DataLength);
    virtual uint32_t u32__ParseSiiCategoryReserved(const uint8_t* pu8Category, uint32_t u32DataLength);
    virtual uint32_t u32__ParseSiiCategoryEnd(const uint8_t* pu8Category, uint32_t u32DataLength);
    virtual bool bo32__IsEBusDevice() const;

    static bool bo32__IsValidImageFile(const char* pcPath);

protected:
    ECAT_INTERNAL uint32_t u32OffsetOf(const uint8_t* pu8) const;
    ECAT_INTERNAL uint32_t u32BytesToImageEnd(const uint8_t* pu8) const;
    ECAT_INTERNAL uint32_t u32StoreFirst(uint32_t* pu32Slot, const uint8_t* pu8Category);
    ECAT_INTERNAL uint32_t u32StoreList(rList* prList, const uint8_t* pu8Category, uint32_t u32Count);
    bool m_boMalformed = false;  // something ran past the image; the parse fails
};

class xECAT_SiiParser : public xECAT_SiiParser_Parser {
public:
    xECAT_SiiParser();
    xECAT_SiiParser(const xECAT_SiiParser& other) = default;
    xECAT_SiiParser& operator=(const xECAT_SiiParser& other) = default;
    ~xECAT_SiiParser() override = default;

    static uint32_t u32ConvertHandleToObjectPtr(ECAT_HANDLE hHandle, xECAT_SiiParser** ppoObject);
};

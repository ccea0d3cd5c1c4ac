#include "ecat_utils/xECAT_SiiParser.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "ECAT_Internal.h"
#include "ecat_utils/iECAT_Crc.h"
#include "ecat_utils/xECAT_SiiUtils.h"

namespace {

constexpr uint32_t kInfoStructSize = 128;
constexpr uint32_t kMaxImageFile = 65536;

uint16_t u16Le(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

// ---------------------------------------------------------------- base

xECAT_SiiParser_Base::xECAT_SiiParser_Base() {
    ecat_internal::roRegistry().vAdd(this, &m_u32Tag);
}

xECAT_SiiParser_Base::xECAT_SiiParser_Base(const xECAT_SiiParser_Base& other)
    : m_u32Tag(other.m_u32Tag),
      m_vImage(other.m_vImage),
      m_boLoaded(other.m_boLoaded),
      m_u32NumCategories(other.m_u32NumCategories),
      m_u32InfoStruct(other.m_u32InfoStruct),
      m_u32General(other.m_u32General),
      m_u32Strings(other.m_u32Strings),
      m_u32StringsLength(other.m_u32StringsLength),
      m_u32Timeouts(other.m_u32Timeouts),
      m_rFmmu(other.m_rFmmu),
      m_rFmmuEx(other.m_rFmmuEx),
      m_rSm(other.m_rSm),
      m_rDc(other.m_rDc),
      m_rSyncUnit(other.m_rSyncUnit),
      m_vTxPdo(other.m_vTxPdo),
      m_vRxPdo(other.m_vRxPdo) {
    // References are offsets into the copy, so they stay valid in the new one.
    ecat_internal::roRegistry().vAdd(this, &m_u32Tag);
}

xECAT_SiiParser_Base& xECAT_SiiParser_Base::operator=(const xECAT_SiiParser_Base& other) {
    if (this != &other) {
        m_u32Tag = other.m_u32Tag;
        m_vImage = other.m_vImage;
        m_boLoaded = other.m_boLoaded;
        m_u32NumCategories = other.m_u32NumCategories;
        m_u32InfoStruct = other.m_u32InfoStruct;
        m_u32General = other.m_u32General;
        m_u32Strings = other.m_u32Strings;
        m_u32StringsLength = other.m_u32StringsLength;
        m_u32Timeouts = other.m_u32Timeouts;
        m_rFmmu = other.m_rFmmu;
        m_rFmmuEx = other.m_rFmmuEx;
        m_rSm = other.m_rSm;
        m_rDc = other.m_rDc;
        m_rSyncUnit = other.m_rSyncUnit;
        m_vTxPdo = other.m_vTxPdo;
        m_vRxPdo = other.m_vRxPdo;
    }
    return *this;
}

xECAT_SiiParser_Base::~xECAT_SiiParser_Base() {
    ecat_internal::roRegistry().vRemove(this);
    m_u32Tag = 0;
}

// ---------------------------------------------------------------- getters

uint32_t xECAT_SiiParser_Getter::u32GetImageSize(uint32_t* pu32Size) const {
    if (pu32Size == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu32Size = static_cast<uint32_t>(m_vImage.size());
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiParser_Getter::u32GetImageRaw(uint32_t u32Offset, uint8_t* pu8Buffer, uint32_t u32Size,
                                                uint32_t* pu32Length) const {
    if (pu32Length != nullptr) {
        *pu32Length = 0;
    }
    if (pu8Buffer == nullptr || pu32Length == nullptr || u32Offset >= m_vImage.size()) {
        return ECAT_RESULT_INVALID_ARG;
    }
    const uint32_t avail = static_cast<uint32_t>(m_vImage.size()) - u32Offset;
    const uint32_t n = u32Size < avail ? u32Size : avail;
    memcpy(pu8Buffer, m_vImage.data() + u32Offset, n);
    *pu32Length = n;
    return ECAT_RESULT_OK;
}

const std::vector<uint32_t>* xECAT_SiiParser_Getter::pvPdoList(eECAT_Direction eDirection) const {
    if (eDirection == eECAT_Direction_Tx) {
        return &m_vTxPdo;
    }
    if (eDirection == eECAT_Direction_Rx) {
        return &m_vRxPdo;
    }
    return nullptr;
}

uint32_t xECAT_SiiParser_Getter::u32GetNumPDO(eECAT_Direction eDirection, uint32_t* pu32Count) const {
    const auto* list = pvPdoList(eDirection);
    if (pu32Count == nullptr || list == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu32Count = static_cast<uint32_t>(list->size());
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiParser_Getter::u32GetCategoryPDO(eECAT_Direction eDirection, uint32_t u32Index,
                                                   rECAT_SII_CATEGORY_PDO* prPdo) const {
    const auto* list = pvPdoList(eDirection);
    if (prPdo == nullptr || list == nullptr || u32Index >= list->size()) {
        return ECAT_RESULT_INVALID_ARG;
    }
    memcpy(prPdo, m_vImage.data() + (*list)[u32Index], sizeof(*prPdo));
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiParser_Getter::u32GetCategoryPdoEntry(eECAT_Direction eDirection, uint32_t u32PdoIndex,
                                                        uint32_t u32EntryIndex,
                                                        rECAT_SII_CATEGORY_PDO_ENTRY* prEntry) const {
    const auto* list = pvPdoList(eDirection);
    if (prEntry == nullptr || list == nullptr || u32PdoIndex >= list->size()) {
        return ECAT_RESULT_INVALID_ARG;
    }
    const uint8_t* pdo = m_vImage.data() + (*list)[u32PdoIndex];
    // Every PDO kept at parse time has all its entries inside the copy.
    if (u32EntryIndex >= pdo[2]) {
        return ECAT_RESULT_INVALID_ARG;
    }
    memcpy(prEntry, pdo + 8 + 8 * u32EntryIndex, sizeof(*prEntry));
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiParser_Getter::u32CopyEntry(const rList& rl, uint32_t u32Index, uint32_t u32EntrySize,
                                              void* pvOut) const {
    if (pvOut == nullptr || rl.u32Offset == kNone || u32Index >= rl.u32Count) {
        return ECAT_RESULT_INVALID_ARG;
    }
    memcpy(pvOut, m_vImage.data() + rl.u32Offset + u32Index * u32EntrySize, u32EntrySize);
    return ECAT_RESULT_OK;
}

#define ECAT_SII_NUM(FUNC, LIST)                                   \
    uint32_t xECAT_SiiParser_Getter::FUNC(uint32_t* pu32Count) const { \
        if (pu32Count == nullptr) {                                \
            return ECAT_RESULT_INVALID_ARG;                        \
        }                                                          \
        *pu32Count = LIST.u32Count;                                \
        return ECAT_RESULT_OK;                                     \
    }

ECAT_SII_NUM(u32GetNumSM, m_rSm)
ECAT_SII_NUM(u32GetNumFMMU, m_rFmmu)
ECAT_SII_NUM(u32GetNumFMMU_EX, m_rFmmuEx)
ECAT_SII_NUM(u32GetNumDC, m_rDc)
ECAT_SII_NUM(u32GetNumSyncUnit, m_rSyncUnit)

uint32_t xECAT_SiiParser_Getter::u32GetCategorySM(uint32_t u32Index, rECAT_SII_CATEGORY_SM* prSm) const {
    return u32CopyEntry(m_rSm, u32Index, sizeof(*prSm), prSm);
}
uint32_t xECAT_SiiParser_Getter::u32GetCategoryFMMU(uint32_t u32Index, rECAT_SII_CATEGORY_FMMU* prFmmu) const {
    return u32CopyEntry(m_rFmmu, u32Index, sizeof(*prFmmu), prFmmu);
}
uint32_t xECAT_SiiParser_Getter::u32GetCategoryFMMU_EX(uint32_t u32Index, rECAT_SII_CATEGORY_FMMU_EX* prFmmuEx) const {
    return u32CopyEntry(m_rFmmuEx, u32Index, sizeof(*prFmmuEx), prFmmuEx);
}
uint32_t xECAT_SiiParser_Getter::u32GetCategoryDC(uint32_t u32Index, rECAT_SII_CATEGORY_DC* prDc) const {
    return u32CopyEntry(m_rDc, u32Index, sizeof(*prDc), prDc);
}
uint32_t xECAT_SiiParser_Getter::u32GetCategorySyncUnit(uint32_t u32Index,
                                                        rECAT_SII_CATEGORY_SYNC_UNIT* prSyncUnit) const {
    return u32CopyEntry(m_rSyncUnit, u32Index, sizeof(*prSyncUnit), prSyncUnit);
}

uint32_t xECAT_SiiParser_Getter::u32GetInfoStruct(rECAT_SII_INFO_STRUCT* prInfo) const {
    if (prInfo == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    if (m_u32InfoStruct == kNone) {
        return ECAT_RESULT_FAILED;
    }
    memcpy(prInfo, m_vImage.data() + m_u32InfoStruct, sizeof(*prInfo));
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiParser_Getter::u32GetCategoryGeneral(rECAT_SII_CATEGORY_GENERAL* prGeneral) const {
    if (prGeneral == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    if (m_u32General == kNone) {
        return ECAT_RESULT_FAILED;
    }
    memcpy(prGeneral, m_vImage.data() + m_u32General, sizeof(*prGeneral));
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiParser_Getter::u32GetCategoryTimeouts(rECAT_SII_CATEGORY_TIMEOUTS* prTimeouts) const {
    if (prTimeouts == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    if (m_u32Timeouts == kNone) {
        return ECAT_RESULT_FAILED;
    }
    memcpy(prTimeouts, m_vImage.data() + m_u32Timeouts, sizeof(*prTimeouts));
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiParser_Getter::u32GetPhysicsString(char* pcBuffer, uint32_t u32Size) const {
    if (pcBuffer == nullptr || u32Size < 5) {
        return ECAT_RESULT_INVALID_ARG;
    }
    rECAT_SII_CATEGORY_GENERAL general {};
    const uint32_t result = u32GetCategoryGeneral(&general);
    if (ECAT_FAILED(result)) {
        return result;
    }
    return xECAT_SiiUtils::u32ConvertPhysicsValueToString(general.u16Physics, pcBuffer, u32Size);
}

uint32_t xECAT_SiiParser_Getter::u32GetNumStrings(uint32_t* pu32Count) const {
    if (pu32Count == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu32Count = m_u32Strings == kNone ? 0 : m_vImage[m_u32Strings];
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiParser_Getter::u32GetString(uint32_t u32Number, char* pcBuffer, uint32_t u32Size) const {
    // A buffer without room for the terminator cannot hold any string.
    if (pcBuffer == nullptr || u32Size == 0) {
        return ECAT_RESULT_INVALID_ARG;
    }
    uint32_t count = 0;
    u32GetNumStrings(&count);
    if (u32Number > count) {
        return ECAT_RESULT_INVALID_ARG;
    }
    memset(pcBuffer, 0, u32Size);
    if (u32Number == 0) {
        return ECAT_RESULT_OK;
    }
    // The table was checked at parse time: every string lies inside it.
    const uint8_t* p = m_vImage.data() + m_u32Strings + 1;
    for (uint32_t i = 1; i < u32Number; ++i) {
        p += 1 + p[0];
    }
    const uint32_t len = p[0];
    const uint32_t n = len < u32Size - 1 ? len : u32Size - 1;
    memcpy(pcBuffer, p + 1, n);
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiParser_Getter::u32GetNumCategories(uint32_t* pu32Count) const {
    if (pu32Count == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu32Count = m_u32NumCategories;
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiParser_Getter::u32HeaderOffset(uint32_t u32Index) const {
    // Walked from byte 128, 4 + 2 x length bytes per category; the parse
    // counted only categories whose header and data lie inside the copy.
    uint32_t offset = 128;
    for (uint32_t i = 0; i < u32Index; ++i) {
        offset += 4u + 2u * u16Le(m_vImage.data() + offset + 2);
    }
    return offset;
}

uint32_t xECAT_SiiParser_Getter::u32GetCategoryHeader(uint32_t u32Index, rECAT_SII_CATEGORY_HEADER* prHeader) const {
    if (prHeader == nullptr || u32Index >= m_u32NumCategories) {
        return ECAT_RESULT_INVALID_ARG;
    }
    memcpy(prHeader, m_vImage.data() + u32HeaderOffset(u32Index), sizeof(*prHeader));
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiParser_Getter::u32GetCategoryDataRaw(uint32_t u32Index, uint8_t* pu8Buffer, uint32_t u32Size,
                                                       uint32_t* pu32Length) const {
    rECAT_SII_CATEGORY_HEADER header {};
    if (pu8Buffer == nullptr || pu32Length == nullptr || ECAT_FAILED(u32GetCategoryHeader(u32Index, &header))) {
        return ECAT_RESULT_INVALID_ARG;
    }
    const uint32_t dataLen = 2u * header.u16Length;
    if (u32Size < dataLen) {
        return ECAT_RESULT_INVALID_ARG;
    }
    if (header.u16Type == ECAT_SII_CAT_END) {
        memset(pu8Buffer, 0, u32Size);
        *pu32Length = 0;
        return ECAT_RESULT_OK;
    }
    memcpy(pu8Buffer, m_vImage.data() + u32HeaderOffset(u32Index) + 4, dataLen);
    *pu32Length = dataLen;
    return ECAT_RESULT_OK;
}

// ---------------------------------------------------------------- parser

uint32_t xECAT_SiiParser_Parser::u32OffsetOf(const uint8_t* pu8) const {
    return static_cast<uint32_t>(pu8 - m_vImage.data());
}

bool xECAT_SiiParser_Parser::bo32__IsValidImageFile(const char* pcPath) {
    if (pcPath == nullptr) {
        return false;
    }
    struct stat st {};
    if (stat(pcPath, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 128 || st.st_size > kMaxImageFile) {
        return false;
    }
    FILE* f = fopen(pcPath, "rb");
    if (f == nullptr) {
        return false;
    }
    uint8_t block[128];
    const size_t n = fread(block, 1, sizeof(block), f);
    fclose(f);
    return n == sizeof(block);
}

uint32_t xECAT_SiiParser_Parser::u32ParseImageFile(const char* pcPath) {
    if (pcPath == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    if (!bo32__IsValidImageFile(pcPath)) {
        return ECAT_RESULT_FAILED;
    }
    FILE* f = fopen(pcPath, "rb");
    if (f == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    std::vector<uint8_t> buffer(kMaxImageFile, 0);
    const size_t n = fread(buffer.data(), 1, buffer.size(), f);
    fclose(f);
    return u32ParseImageRaw(buffer.data(), static_cast<uint32_t>(n));
}

uint32_t xECAT_SiiParser_Parser::u32ParseImageRaw(const uint8_t* pu8Data, uint32_t u32Length) {
    if (m_boLoaded) {
        return ECAT_RESULT_FAILED;
    }
    if (pu8Data == nullptr || u32Length < kInfoStructSize) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // The checksum is not checked: an image with a damaged header must still
    // be readable, so that it can be repaired.
    try {
        m_vImage.assign(pu8Data, pu8Data + u32Length);
    } catch (...) {
        return ECAT_RESULT_NO_ROOM;
    }
    m_boLoaded = true;
    (void)u32__ParseSiiInfoStruct(m_vImage.data(), kInfoStructSize);
    return u32__ParseSiiCategoryArea(m_vImage.data() + kInfoStructSize, u32Length - kInfoStructSize);
}

uint32_t xECAT_SiiParser_Parser::u32__ParseSiiInfoStruct(const uint8_t* pu8Info, uint32_t u32Length) {
    if (pu8Info == nullptr || u32Length < kInfoStructSize) {
        return ECAT_RESULT_INVALID_ARG;
    }
    m_u32InfoStruct = u32OffsetOf(pu8Info);
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiParser_Parser::u32__ParseSiiCategoryArea(const uint8_t* pu8Area, uint32_t u32Length) {
    uint32_t result = ECAT_RESULT_OK;
    uint32_t offset = 0;
    m_boMalformed = false;
    while (offset < u32Length) {
        // A header cut by the end of the image, or data running past it, ends
        // the walk: nothing behind it can be located.
        if (u32Length - offset < 4) {
            m_boMalformed = true;
            break;
        }
        const uint8_t* header = pu8Area + offset;
        const uint16_t type = u16Le(header);
        const uint32_t dataLen = 2u * u16Le(header + 2);
        if (type != ECAT_SII_CAT_END && dataLen > u32Length - offset - 4) {
            m_boMalformed = true;
            break;
        }
        ++m_u32NumCategories;
        switch (type) {
            case ECAT_SII_CAT_NOP: break;
            case ECAT_SII_CAT_STRINGS: result = u32__ParseSiiCategoryStrings(header, dataLen); break;
            case ECAT_SII_CAT_GENERAL: result = u32__ParseSiiCategoryGeneral(header, dataLen); break;
            case ECAT_SII_CAT_TIMEOUTS: result = u32__ParseSiiCategoryTimeouts(header, dataLen); break;
            case ECAT_SII_CAT_FMMU: result = u32__ParseSiiCategoryFMMU(header, dataLen); break;
            case ECAT_SII_CAT_SYNCM: result = u32__ParseSiiCategorySM(header, dataLen); break;
            case ECAT_SII_CAT_FMMUX: result = u32__ParseSiiCategoryFMMU_EX(header, dataLen); break;
            case ECAT_SII_CAT_SYNCUNIT: result = u32__ParseSiiCategorySyncUnit(header, dataLen); break;
            case ECAT_SII_CAT_TXPDO:
            case ECAT_SII_CAT_RXPDO: result = u32__ParseSiiCategoryPDO(header, dataLen); break;
            case ECAT_SII_CAT_DC: result = u32__ParseSiiCategoryDC(header, dataLen); break;
            case ECAT_SII_CAT_END: {
                const uint32_t end = u32__ParseSiiCategoryEnd(header, dataLen);
                return m_boMalformed ? ECAT_RESULT_FAILED : end;
            }
            default: result = u32__ParseSiiCategoryNotImplemented(header, dataLen); break;
        }
        offset += 4 + dataLen;
    }
    return m_boMalformed ? ECAT_RESULT_FAILED : result;
}

uint32_t xECAT_SiiParser_Parser::u32StoreFirst(uint32_t* pu32Slot, const uint8_t* pu8Category) {
    if (*pu32Slot != kNone) {
        return ECAT_RESULT_FAILED;
    }
    *pu32Slot = u32OffsetOf(pu8Category + 4);
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiParser_Parser::u32StoreList(rList* prList, const uint8_t* pu8Category, uint32_t u32Count) {
    if (prList->u32Offset != kNone) {
        return ECAT_RESULT_FAILED;
    }
    prList->u32Offset = u32OffsetOf(pu8Category + 4);
    prList->u32Count = u32Count;
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiParser_Parser::u32BytesToImageEnd(const uint8_t* pu8) const {
    return static_cast<uint32_t>(m_vImage.size()) - u32OffsetOf(pu8);
}

uint32_t xECAT_SiiParser_Parser::u32__ParseSiiCategoryStrings(const uint8_t* pu8Category, uint32_t) {
    if (m_u32Strings != kNone) {
        return ECAT_RESULT_FAILED;
    }
    // The count and the lengths are trusted as far as the image reaches:
    // a string may run on past its category, never past the copy.
    const uint8_t* data = pu8Category + 4;
    const uint32_t available = u32BytesToImageEnd(data);
    if (available < 1) {
        m_boMalformed = true;
        return ECAT_RESULT_FAILED;
    }
    uint32_t pos = 1;
    for (uint32_t i = 0; i < data[0]; ++i) {
        if (pos >= available || data[pos] > available - pos - 1) {
            m_boMalformed = true;
            return ECAT_RESULT_FAILED;
        }
        pos += 1u + data[pos];
    }
    m_u32StringsLength = available;
    return u32StoreFirst(&m_u32Strings, pu8Category);
}

uint32_t xECAT_SiiParser_Parser::u32__ParseSiiCategoryGeneral(const uint8_t* pu8Category, uint32_t) {
    // A short category is read on into what follows it, as long as the
    // record lies inside the image.
    if (u32BytesToImageEnd(pu8Category + 4) < sizeof(rECAT_SII_CATEGORY_GENERAL)) {
        m_boMalformed = true;
        return ECAT_RESULT_FAILED;
    }
    return u32StoreFirst(&m_u32General, pu8Category);
}

uint32_t xECAT_SiiParser_Parser::u32__ParseSiiCategoryTimeouts(const uint8_t* pu8Category, uint32_t) {
    if (u32BytesToImageEnd(pu8Category + 4) < sizeof(rECAT_SII_CATEGORY_TIMEOUTS)) {
        m_boMalformed = true;
        return ECAT_RESULT_FAILED;
    }
    return u32StoreFirst(&m_u32Timeouts, pu8Category);
}

uint32_t xECAT_SiiParser_Parser::u32__ParseSiiCategoryFMMU(const uint8_t* pu8Category, uint32_t u32DataLength) {
    const uint8_t* data = pu8Category + 4;
    uint32_t count = u32DataLength;
    while (count > 0 && (data[count - 1] == 0x00 || data[count - 1] == 0xFF)) {
        --count;
    }
    return u32StoreList(&m_rFmmu, pu8Category, count);
}

uint32_t xECAT_SiiParser_Parser::u32__ParseSiiCategoryFMMU_EX(const uint8_t* pu8Category, uint32_t u32DataLength) {
    return u32StoreList(&m_rFmmuEx, pu8Category, u32DataLength / 4);
}

uint32_t xECAT_SiiParser_Parser::u32__ParseSiiCategorySM(const uint8_t* pu8Category, uint32_t u32DataLength) {
    return u32StoreList(&m_rSm, pu8Category, u32DataLength / 8);
}

uint32_t xECAT_SiiParser_Parser::u32__ParseSiiCategorySyncUnit(const uint8_t* pu8Category, uint32_t u32DataLength) {
    return u32StoreList(&m_rSyncUnit, pu8Category, u32DataLength);
}

uint32_t xECAT_SiiParser_Parser::u32__ParseSiiCategoryDC(const uint8_t* pu8Category, uint32_t u32DataLength) {
    return u32StoreList(&m_rDc, pu8Category, u32DataLength / 24);
}

uint32_t xECAT_SiiParser_Parser::u32__ParseSiiCategoryPDO(const uint8_t* pu8Category, uint32_t u32DataLength) {
    auto& list = u16Le(pu8Category) == ECAT_SII_CAT_TXPDO ? m_vTxPdo : m_vRxPdo;
    const uint8_t* data = pu8Category + 4;
    uint32_t walked = 0;
    while (walked < u32DataLength) {
        // The entry count is trusted as far as the image reaches: a PDO whose
        // header or entries reach past the image is not taken.
        const uint32_t left = u32BytesToImageEnd(data + walked);
        if (left < 8 || (static_cast<uint32_t>(data[walked + 2]) + 1u) * 8u > left) {
            m_boMalformed = true;
            return ECAT_RESULT_FAILED;
        }
        list.push_back(u32OffsetOf(data + walked));
        walked += (static_cast<uint32_t>(data[walked + 2]) + 1u) * 8u;
    }
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiParser_Parser::u32__ParseSiiCategoryNotImplemented(const uint8_t*, uint32_t) {
    return ECAT_RESULT_FAILED;
}

uint32_t xECAT_SiiParser_Parser::u32__ParseSiiCategoryReserved(const uint8_t*, uint32_t) {
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiParser_Parser::u32__ParseSiiCategoryEnd(const uint8_t*, uint32_t) {
    return ECAT_RESULT_OK;
}

bool xECAT_SiiParser_Parser::bo32__IsEBusDevice() const {
    rECAT_SII_CATEGORY_GENERAL general {};
    if (ECAT_FAILED(u32GetCategoryGeneral(&general))) {
        return false;
    }
    for (unsigned port = 0; port < 4; ++port) {
        if (((general.u16Physics >> (4 * port)) & 0xFu) == 3) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- service

xECAT_SiiParser::xECAT_SiiParser() {
    m_u32Tag = ECAT_TAG_SII_PARSER;
}

uint32_t xECAT_SiiParser::u32ConvertHandleToObjectPtr(ECAT_HANDLE hHandle, xECAT_SiiParser** ppoObject) {
    return ecat_internal::u32ConvertHandle(hHandle, ppoObject, ECAT_TAG_SII_PARSER);
}

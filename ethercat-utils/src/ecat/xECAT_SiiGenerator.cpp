#include "ecat_utils/xECAT_SiiGenerator.h"

#include <cstring>
#include <new>

#include "../common/AtomicFile.h"
#include "ECAT_Internal.h"
#include "ecat_utils/iECAT_Crc.h"

namespace {

constexpr uint32_t kMaxCategoryData = 131070;  // 0xFFFF words

template <typename T>
void vAppend(std::vector<uint8_t>* pv, const T& r) {
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    pv->insert(pv->end(), p, p + sizeof(T));
}

void vPadEven(std::vector<uint8_t>* pv) {
    if (pv->size() % 2 != 0) {
        pv->push_back(0);
    }
}

}  // namespace

// ---------------------------------------------------------------- base

xECAT_SiiGenerator_Base::xECAT_SiiGenerator_Base() {
    ecat_internal::roRegistry().vAdd(this, &m_u32Tag);
}

xECAT_SiiGenerator_Base::~xECAT_SiiGenerator_Base() {
    ecat_internal::roRegistry().vRemove(this);
    m_u32Tag = 0;
    u32__ClearCategoryRaw();
}

bool xECAT_SiiGenerator_Base::bo32__IsCategoryDeviceSpecific(uint16_t u16Type) {
    return u16Type >= 1 && u16Type <= 9;
}
bool xECAT_SiiGenerator_Base::bo32__IsCategoryVendorSpecific(uint16_t u16Type) {
    return (u16Type >= 0x0800 && u16Type <= 0x1FFF) || (u16Type >= 0x3000 && u16Type <= 0xFFFE);
}
bool xECAT_SiiGenerator_Base::bo32__IsCategoryApplicationSpecific(uint16_t u16Type) {
    return u16Type >= 0x2000 && u16Type <= 0x2FFF;
}
bool xECAT_SiiGenerator_Base::bo32__IsCategoryRaw(uint16_t u16Type) {
    return bo32__IsCategoryDeviceSpecific(u16Type) || bo32__IsCategoryVendorSpecific(u16Type) ||
           bo32__IsCategoryApplicationSpecific(u16Type);
}

uint32_t xECAT_SiiGenerator_Base::u32PushString(const char* pcString, uint32_t* pu32Number) {
    if (pcString == nullptr || pu32Number == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    if (strlen(pcString) > 255) {
        return ECAT_RESULT_NO_ROOM;
    }
    for (size_t i = 0; i < m_vStrings.size(); ++i) {
        if (m_vStrings[i] == pcString) {
            *pu32Number = static_cast<uint32_t>(i + 1);
            return ECAT_RESULT_FAILED;
        }
    }
    try {
        m_vStrings.emplace_back(pcString);
    } catch (...) {
        return ECAT_RESULT_NO_ROOM;
    }
    *pu32Number = static_cast<uint32_t>(m_vStrings.size());
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiGenerator_Base::u32ClearStrings() {
    return u32__ClearCategoryStrings();
}

uint32_t xECAT_SiiGenerator_Base::u32GetStringIdx(const char* pcString, uint32_t* pu32Number) {
    if (pcString == nullptr || pu32Number == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    for (size_t i = 0; i < m_vStrings.size(); ++i) {
        if (m_vStrings[i] == pcString) {
            *pu32Number = static_cast<uint32_t>(i + 1);
            return ECAT_RESULT_OK;
        }
    }
    return ECAT_RESULT_FAILED;
}

uint32_t xECAT_SiiGenerator_Base::u32__ClearCategorySM() {
    m_vSm.clear();
    return ECAT_RESULT_OK;
}
uint32_t xECAT_SiiGenerator_Base::u32__ClearCategorySyncUnit() {
    m_vSyncUnit.clear();
    return ECAT_RESULT_OK;
}
uint32_t xECAT_SiiGenerator_Base::u32__ClearCategoryFMMU() {
    m_vFmmu.clear();
    return ECAT_RESULT_OK;
}
uint32_t xECAT_SiiGenerator_Base::u32__ClearCategoryFMMU_EX() {
    m_vFmmuEx.clear();
    return ECAT_RESULT_OK;
}
uint32_t xECAT_SiiGenerator_Base::u32__ClearCategoryDC() {
    m_vDc.clear();
    return ECAT_RESULT_OK;
}
uint32_t xECAT_SiiGenerator_Base::u32__ClearCategoryPDO() {
    m_vTxPdo.clear();
    m_vRxPdo.clear();
    return ECAT_RESULT_OK;
}
uint32_t xECAT_SiiGenerator_Base::u32__ClearCategoryStrings() {
    m_vStrings.clear();
    uint32_t number = 0;
    return u32PushString("", &number);
}
uint32_t xECAT_SiiGenerator_Base::u32__ClearCategoryRaw() {
    for (auto& [type, raw] : m_mRaw) {
        delete[] raw.pu8Data;
    }
    m_mRaw.clear();
    return ECAT_RESULT_OK;
}

// ---------------------------------------------------------------- getters

uint32_t xECAT_SiiGenerator_Getter::u32GetFillPattern(uint8_t* pu8Buffer, uint32_t u32Size,
                                                      uint32_t* pu32Length) const {
    if (pu8Buffer == nullptr || pu32Length == nullptr || u32Size < m_vFillPattern.size()) {
        return ECAT_RESULT_INVALID_ARG;
    }
    if (!m_vFillPattern.empty()) {
        memcpy(pu8Buffer, m_vFillPattern.data(), m_vFillPattern.size());
    }
    *pu32Length = static_cast<uint32_t>(m_vFillPattern.size());
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiGenerator_Getter::u32GetFillPatternLength(uint32_t* pu32Length) const {
    if (pu32Length == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu32Length = static_cast<uint32_t>(m_vFillPattern.size());
    return ECAT_RESULT_OK;
}

#define ECAT_GEN_GET(FUNC, TYPE, FIELD)                                   \
    uint32_t xECAT_SiiGenerator_Getter::FUNC(TYPE* pOut) const {         \
        if (pOut == nullptr) {                                           \
            return ECAT_RESULT_INVALID_ARG;                              \
        }                                                                \
        *pOut = FIELD;                                                   \
        return ECAT_RESULT_OK;                                           \
    }

ECAT_GEN_GET(u32GetIncludeDeviceImage, int, m_iIncludeDeviceImage)
ECAT_GEN_GET(u32GetIncludePDO, int, m_iIncludePdo)
ECAT_GEN_GET(u32GetIncludeTimeouts, int, m_iIncludeTimeouts)
ECAT_GEN_GET(u32GetInfoStruct, rECAT_SII_INFO_STRUCT, m_rInfo)
ECAT_GEN_GET(u32GetCategoryGeneral, rECAT_SII_CATEGORY_GENERAL, m_rGeneral)
ECAT_GEN_GET(u32GetCategoryTimeouts, rECAT_SII_CATEGORY_TIMEOUTS, m_rTimeouts)
ECAT_GEN_GET(u32GetNumStrings, uint32_t, static_cast<uint32_t>(m_vStrings.size()))

uint32_t xECAT_SiiGenerator_Getter::u32GetStringLength(uint32_t u32Position, uint32_t* pu32Length) const {
    if (pu32Length == nullptr || u32Position >= m_vStrings.size()) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu32Length = static_cast<uint32_t>(m_vStrings[u32Position].size());
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiGenerator_Getter::u32GetString(uint32_t u32Position, char* pcBuffer, uint32_t u32Size) const {
    if (pcBuffer == nullptr || u32Position >= m_vStrings.size() || u32Size < m_vStrings[u32Position].size() + 1) {
        return ECAT_RESULT_INVALID_ARG;
    }
    memset(pcBuffer, 0, u32Size);
    memcpy(pcBuffer, m_vStrings[u32Position].c_str(), m_vStrings[u32Position].size() + 1);
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiGenerator_Getter::u32GetCategoryRaw(uint16_t u16Type, uint8_t* pu8Buffer, uint32_t u32Size,
                                                      uint32_t* pu32Length) const {
    if (!bo32__IsCategoryRaw(u16Type)) {
        return ECAT_RESULT_INVALID_ARG;
    }
    return u32__GetCategoryRaw(u16Type, pu8Buffer, u32Size, pu32Length);
}

uint32_t xECAT_SiiGenerator_Getter::u32GetCategoryRawLength(uint16_t u16Type, uint32_t* pu32Length) const {
    if (!bo32__IsCategoryRaw(u16Type)) {
        return ECAT_RESULT_INVALID_ARG;
    }
    return u32__GetCategoryRawLength(u16Type, pu32Length);
}

uint32_t xECAT_SiiGenerator_Getter::u32__GetCategoryRaw(uint16_t u16Type, uint8_t* pu8Buffer, uint32_t u32Size,
                                                        uint32_t* pu32Length) const {
    if (pu8Buffer == nullptr || u32Size == 0 || pu32Length == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    const auto it = m_mRaw.find(u16Type);
    if (it == m_mRaw.end()) {
        return ECAT_RESULT_OK;
    }
    if (u32Size < it->second.u32DataLength) {
        return ECAT_RESULT_NO_ROOM;
    }
    memcpy(pu8Buffer, it->second.pu8Data, it->second.u32DataLength);
    *pu32Length = it->second.u32DataLength;
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiGenerator_Getter::u32__GetCategoryRawLength(uint16_t u16Type, uint32_t* pu32Length) const {
    if (pu32Length == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    const auto it = m_mRaw.find(u16Type);
    if (it != m_mRaw.end()) {
        *pu32Length = it->second.u32DataLength;
    }
    return ECAT_RESULT_OK;
}

// ---------------------------------------------------------------- setters

uint32_t xECAT_SiiGenerator_Setter::u32SetFillPattern(const uint8_t* pu8Pattern, uint32_t u32Length) {
    if (pu8Pattern == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    try {
        m_vFillPattern.assign(pu8Pattern, pu8Pattern + u32Length);
    } catch (...) {
        return ECAT_RESULT_NO_ROOM;
    }
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiGenerator_Setter::u32SetIncludeDeviceImage(int iValue) {
    m_iIncludeDeviceImage = iValue;
    return ECAT_RESULT_OK;
}
uint32_t xECAT_SiiGenerator_Setter::u32SetIncludePDO(int iValue) {
    m_iIncludePdo = iValue;
    return ECAT_RESULT_OK;
}
uint32_t xECAT_SiiGenerator_Setter::u32SetIncludeTimeouts(int iValue) {
    m_iIncludeTimeouts = iValue;
    return ECAT_RESULT_OK;
}

#define ECAT_GEN_SET(FUNC, TYPE, FIELD)                                 \
    uint32_t xECAT_SiiGenerator_Setter::FUNC(const TYPE* pIn) {        \
        if (pIn == nullptr) {                                          \
            return ECAT_RESULT_INVALID_ARG;                            \
        }                                                              \
        FIELD = *pIn;                                                  \
        return ECAT_RESULT_OK;                                         \
    }

ECAT_GEN_SET(u32SetInfoStruct, rECAT_SII_INFO_STRUCT, m_rInfo)
ECAT_GEN_SET(u32SetCategoryGeneral, rECAT_SII_CATEGORY_GENERAL, m_rGeneral)
ECAT_GEN_SET(u32SetCategoryTimeouts, rECAT_SII_CATEGORY_TIMEOUTS, m_rTimeouts)

uint32_t xECAT_SiiGenerator_Setter::u32PushCategoryPDO(eECAT_Direction eDirection,
                                                       const rECAT_SII_CATEGORY_PDO* prHeader,
                                                       const rECAT_SII_CATEGORY_PDO_ENTRY* prEntries,
                                                       uint32_t u32Count) {
    if (prHeader == nullptr || prEntries == nullptr || prHeader->u8NumEntries != u32Count) {
        return ECAT_RESULT_INVALID_ARG;
    }
    auto* list = eDirection == eECAT_Direction_Tx ? &m_vTxPdo : (eDirection == eECAT_Direction_Rx ? &m_vRxPdo : nullptr);
    if (list == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    try {
        list->push_back(rPdo {*prHeader, std::vector<rECAT_SII_CATEGORY_PDO_ENTRY>(prEntries, prEntries + u32Count)});
    } catch (...) {
        return ECAT_RESULT_NO_ROOM;
    }
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiGenerator_Setter::u32ClearCategoryPDO() {
    return ECAT_RESULT_NOT_SUPPORTED;
}

template <typename T>
static uint32_t u32Assign(std::vector<T>* pv, const T* pArray, uint32_t u32Count) {
    try {
        pv->assign(pArray, pArray + u32Count);
    } catch (...) {
        pv->clear();
        return ECAT_RESULT_NO_ROOM;
    }
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiGenerator_Setter::u32SetCategorySM(const rECAT_SII_CATEGORY_SM* prArray, uint32_t u32Count) {
    if (prArray == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    return u32Assign(&m_vSm, prArray, u32Count);
}

uint32_t xECAT_SiiGenerator_Setter::u32SetCategorySyncUnit(const rECAT_SII_CATEGORY_SYNC_UNIT* prArray,
                                                           uint32_t u32Count) {
    if (prArray == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    return u32Assign(&m_vSyncUnit, prArray, u32Count);
}

#define ECAT_GEN_SET_LIST(FUNC, TYPE, LIST)                                        \
    uint32_t xECAT_SiiGenerator_Setter::FUNC(const TYPE* prArray, uint32_t u32Count) { \
        LIST.clear();                                                              \
        if (u32Count == 0) {                                                       \
            return ECAT_RESULT_OK;                                                 \
        }                                                                          \
        if (prArray == nullptr) {                                                  \
            return ECAT_RESULT_INVALID_ARG;                                        \
        }                                                                          \
        return u32Assign(&LIST, prArray, u32Count);                                \
    }

ECAT_GEN_SET_LIST(u32SetCategoryFMMU, rECAT_SII_CATEGORY_FMMU, m_vFmmu)
ECAT_GEN_SET_LIST(u32SetCategoryFMMU_EX, rECAT_SII_CATEGORY_FMMU_EX, m_vFmmuEx)
ECAT_GEN_SET_LIST(u32SetCategoryDC, rECAT_SII_CATEGORY_DC, m_vDc)

uint32_t xECAT_SiiGenerator_Setter::u32SetCategoryRaw(uint16_t u16Type, const uint8_t* pu8Data, uint32_t u32Length) {
    if (!bo32__IsCategoryRaw(u16Type)) {
        return ECAT_RESULT_INVALID_ARG;
    }
    return u32__SetCategoryRaw(u16Type, pu8Data, u32Length);
}

uint32_t xECAT_SiiGenerator_Setter::u32__SetCategoryRaw(uint16_t u16Type, const uint8_t* pu8Data,
                                                        uint32_t u32Length) {
    if (pu8Data == nullptr || u32Length == 0 || u32Length % 2 != 0) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // The copy is made first: without memory for it the stored data stays.
    auto* pu8Copy = new (std::nothrow) uint8_t[u32Length];
    if (pu8Copy == nullptr) {
        return ECAT_RESULT_NO_ROOM;
    }
    memcpy(pu8Copy, pu8Data, u32Length);
    try {
        rECAT_SII_DATA_RAW& raw = m_mRaw[u16Type];
        delete[] raw.pu8Data;
        raw.pu8Data = pu8Copy;
        raw.u32DataLength = u32Length;
    } catch (...) {
        delete[] pu8Copy;
        return ECAT_RESULT_NO_ROOM;
    }
    return ECAT_RESULT_OK;
}

// ---------------------------------------------------------------- generator

uint32_t xECAT_SiiGenerator_Generator::u32__BuildCategories(std::vector<rCategory>* pv) const {
    try {
        // The string count is one byte.
        if (m_vStrings.size() > 255) {
            return ECAT_RESULT_NO_ROOM;
        }
        rCategory strings {ECAT_SII_CAT_STRINGS, {}};
        strings.vData.push_back(static_cast<uint8_t>(m_vStrings.size()));
        for (const auto& s : m_vStrings) {
            strings.vData.push_back(static_cast<uint8_t>(s.size()));
            strings.vData.insert(strings.vData.end(), s.begin(), s.end());
        }
        vPadEven(&strings.vData);
        pv->push_back(std::move(strings));

        rCategory general {ECAT_SII_CAT_GENERAL, {}};
        vAppend(&general.vData, m_rGeneral);
        pv->push_back(std::move(general));

        if (!m_vFmmu.empty()) {
            rCategory c {ECAT_SII_CAT_FMMU, {}};
            for (const auto& e : m_vFmmu) {
                vAppend(&c.vData, e);
            }
            vPadEven(&c.vData);
            pv->push_back(std::move(c));
        }
        bool fmmuExUsed = false;
        for (const auto& e : m_vFmmuEx) {
            fmmuExUsed = fmmuExUsed || (e.au8Data[0] | e.au8Data[1] | e.au8Data[2] | e.au8Data[3]) != 0;
        }
        if (fmmuExUsed) {
            rCategory c {ECAT_SII_CAT_FMMUX, {}};
            for (const auto& e : m_vFmmuEx) {
                vAppend(&c.vData, e);
            }
            pv->push_back(std::move(c));
        }
        if (!m_vSm.empty()) {
            rCategory c {ECAT_SII_CAT_SYNCM, {}};
            for (const auto& e : m_vSm) {
                vAppend(&c.vData, e);
            }
            pv->push_back(std::move(c));
        }
        if (!m_vSyncUnit.empty()) {
            rCategory c {ECAT_SII_CAT_SYNCUNIT, {}};
            for (const auto& e : m_vSyncUnit) {
                vAppend(&c.vData, e);
            }
            vPadEven(&c.vData);
            pv->push_back(std::move(c));
        }
        if (m_iIncludePdo != 0) {
            for (const auto* list : {&m_vTxPdo, &m_vRxPdo}) {
                if (list->empty()) {
                    continue;
                }
                rCategory c {list == &m_vTxPdo ? static_cast<uint16_t>(ECAT_SII_CAT_TXPDO)
                                               : static_cast<uint16_t>(ECAT_SII_CAT_RXPDO),
                             {}};
                for (const auto& pdo : *list) {
                    vAppend(&c.vData, pdo.rHeader);
                    for (const auto& e : pdo.vEntries) {
                        vAppend(&c.vData, e);
                    }
                }
                pv->push_back(std::move(c));
            }
        }
        if (!m_vDc.empty()) {
            rCategory c {ECAT_SII_CAT_DC, {}};
            for (const auto& e : m_vDc) {
                vAppend(&c.vData, e);
            }
            pv->push_back(std::move(c));
        }
        if (m_iIncludeTimeouts != 0) {
            rCategory c {ECAT_SII_CAT_TIMEOUTS, {}};
            vAppend(&c.vData, m_rTimeouts);
            pv->push_back(std::move(c));
        }
        for (const auto& [type, raw] : m_mRaw) {
            pv->push_back(rCategory {type, std::vector<uint8_t>(raw.pu8Data, raw.pu8Data + raw.u32DataLength)});
        }
    } catch (...) {
        return ECAT_RESULT_NO_ROOM;
    }
    // A length word counts at most 0xFFFF words.
    for (const auto& c : *pv) {
        if (c.vData.size() > kMaxCategoryData) {
            return ECAT_RESULT_NO_ROOM;
        }
    }
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiGenerator_Generator::u32__GenerateImageRaw(uint8_t* pu8Buffer, uint32_t u32Size,
                                                             uint32_t* pu32Length) {
    if (pu32Length == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    std::vector<rCategory> categories;
    const uint32_t built = u32__BuildCategories(&categories);
    if (ECAT_FAILED(built)) {
        return built;
    }
    if (pu8Buffer == nullptr && u32Size == 0) {
        uint64_t length = 128 + 4;
        for (const auto& c : categories) {
            length += 4 + c.vData.size();
        }
        if (length > 0xFFFFFFFFull) {
            return ECAT_RESULT_NO_ROOM;
        }
        *pu32Length = static_cast<uint32_t>(length);
        return ECAT_RESULT_OK;
    }
    if (pu8Buffer == nullptr || u32Size < 128) {
        return ECAT_RESULT_INVALID_ARG;
    }
    memcpy(pu8Buffer, &m_rInfo, 128);
    uint8_t crc = 0xFF;
    u32ECAT_CalculateCrc8Raw(&crc, pu8Buffer, 14);
    pu8Buffer[14] = crc;
    uint64_t offset = 128;
    for (const auto& c : categories) {
        const uint64_t total = 4 + c.vData.size();
        if (offset + total + 4 > u32Size) {
            return ECAT_RESULT_NO_ROOM;
        }
        uint8_t* p = pu8Buffer + offset;
        const auto words = static_cast<uint16_t>(c.vData.size() / 2);
        p[0] = static_cast<uint8_t>(c.u16Type & 0xFF);
        p[1] = static_cast<uint8_t>(c.u16Type >> 8);
        p[2] = static_cast<uint8_t>(words & 0xFF);
        p[3] = static_cast<uint8_t>(words >> 8);
        if (!c.vData.empty()) {
            memcpy(p + 4, c.vData.data(), c.vData.size());
        }
        offset += total;
    }
    if (offset + 4 > u32Size) {
        return ECAT_RESULT_NO_ROOM;
    }
    memset(pu8Buffer + offset, 0xFF, 4);
    offset += 4;
    if (offset < u32Size) {
        // An empty pattern has nothing to repeat; the fill is then zero.
        const size_t n = m_vFillPattern.size();
        for (uint64_t k = 0; offset + k < u32Size; ++k) {
            pu8Buffer[offset + k] = n == 0 ? 0 : m_vFillPattern[k % n];
        }
        *pu32Length = u32Size;
    } else {
        *pu32Length = static_cast<uint32_t>(offset);
    }
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiGenerator_Generator::u32CalculateImageSize(uint32_t* pu32Length) {
    if (pu32Length == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    return u32__GenerateImageRaw(nullptr, 0, pu32Length);
}

uint32_t xECAT_SiiGenerator_Generator::u32GenerateImageRaw(uint8_t* pu8Buffer, uint32_t u32Size,
                                                           uint32_t* pu32Length) {
    if (pu8Buffer == nullptr || pu32Length == nullptr || u32Size < 128) {
        return ECAT_RESULT_INVALID_ARG;
    }
    return u32__GenerateImageRaw(pu8Buffer, u32Size, pu32Length);
}

uint32_t xECAT_SiiGenerator_Generator::u32GenerateImageFile(const char* pcPath) {
    if (pcPath == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    const uint32_t length = (static_cast<uint32_t>(m_rInfo.u16Size) + 1u) * 128u;
    // The file is created first; an image that cannot be built leaves no file
    // behind and an earlier one at the path as it was.
    ecatutils_internal::AtomicFileWriter file;
    if (file.iCreate(pcPath) != 0) {
        return ECAT_RESULT_INVALID_ARG;
    }
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(length);
    } catch (...) {
        return ECAT_RESULT_NO_ROOM;
    }
    uint32_t written = 0;
    const uint32_t result = u32GenerateImageRaw(buffer.data(), length, &written);
    if (ECAT_FAILED(result)) {
        return result;
    }
    if (file.iCommit(buffer.data(), written, false) != 0) {
        return ECAT_RESULT_INVALID_ARG;
    }
    return ECAT_RESULT_OK;
}

// ---------------------------------------------------------------- service

xECAT_SiiGenerator::xECAT_SiiGenerator() {
    m_u32Tag = ECAT_TAG_SII_GENERATOR;
}

uint32_t xECAT_SiiGenerator::u32ConvertHandleToObjectPtr(ECAT_HANDLE hHandle, xECAT_SiiGenerator** ppoObject) {
    return ecat_internal::u32ConvertHandle(hHandle, ppoObject, ECAT_TAG_SII_GENERATOR);
}

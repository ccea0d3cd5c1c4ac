#include "ecat_utils/xECAT_SiiUpdater.h"

#include <cstring>

#include "../common/AtomicFile.h"
#include "ECAT_Internal.h"
#include "ecat_utils/xECAT_SiiUtils.h"

xECAT_SiiUpdater::xECAT_SiiUpdater() : m_u32Tag(ECAT_TAG_SII_UPDATER) {
    ecat_internal::roRegistry().vAdd(this, &m_u32Tag);
}

xECAT_SiiUpdater::~xECAT_SiiUpdater() {
    ecat_internal::roRegistry().vRemove(this);
    m_u32Tag = 0;
}

uint32_t xECAT_SiiUpdater::u32ConvertHandleToObjectPtr(ECAT_HANDLE hHandle, xECAT_SiiUpdater** ppoObject) {
    return ecat_internal::u32ConvertHandle(hHandle, ppoObject, ECAT_TAG_SII_UPDATER);
}

uint32_t xECAT_SiiUpdater::u32ParsePrimaryFile(const char* pcPath) {
    return m_oPrimary.u32ParseImageFile(pcPath);
}
uint32_t xECAT_SiiUpdater::u32ParseSecondaryFile(const char* pcPath) {
    return m_oSecondary.u32ParseImageFile(pcPath);
}
uint32_t xECAT_SiiUpdater::u32ParsePrimaryRaw(const uint8_t* pu8Data, uint32_t u32Length) {
    return m_oPrimary.u32ParseImageRaw(pu8Data, u32Length);
}
uint32_t xECAT_SiiUpdater::u32ParseSecondaryRaw(const uint8_t* pu8Data, uint32_t u32Length) {
    return m_oSecondary.u32ParseImageRaw(pu8Data, u32Length);
}
uint32_t xECAT_SiiUpdater::u32GetPrimarySize(uint32_t* pu32Size) const {
    return m_oPrimary.u32GetImageSize(pu32Size);
}

uint32_t xECAT_SiiUpdater::u32GetFillPattern(uint8_t* pu8Buffer, uint32_t u32Size, uint32_t* pu32Length) const {
    if (pu8Buffer == nullptr || pu32Length == nullptr || u32Size < m_vFillPattern.size()) {
        return ECAT_RESULT_INVALID_ARG;
    }
    if (!m_vFillPattern.empty()) {
        memcpy(pu8Buffer, m_vFillPattern.data(), m_vFillPattern.size());
    }
    *pu32Length = static_cast<uint32_t>(m_vFillPattern.size());
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiUpdater::u32GetFillPatternLength(uint32_t* pu32Length) const {
    if (pu32Length == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu32Length = static_cast<uint32_t>(m_vFillPattern.size());
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiUpdater::u32SetFillPattern(const uint8_t* pu8Pattern, uint32_t u32Length) {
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

namespace {

// Bytes the merge appends for one parser: header and data of each selected
// category (the End marker has no data).
uint32_t u32MergedBytes(const xECAT_SiiParser& p, int iDeviceSpecific, uint64_t* pu64Bytes) {
    uint32_t n = 0;
    p.u32GetNumCategories(&n);
    for (uint32_t i = 0; i < n; ++i) {
        rECAT_SII_CATEGORY_HEADER h {};
        if (ECAT_FAILED(p.u32GetCategoryHeader(i, &h))) {
            return ECAT_RESULT_FAILED;
        }
        int device = 0;
        xECAT_SiiUtils::u32IsCategoryDeviceSpecific(h.u16Type, &device);
        if (device == iDeviceSpecific) {
            *pu64Bytes += 4 + (h.u16Type == ECAT_SII_CAT_END ? 0u : 2u * h.u16Length);
        }
    }
    return ECAT_RESULT_OK;
}

}  // namespace

uint32_t xECAT_SiiUpdater::u32__CalculateMinImageSize(uint32_t* pu32Length) const {
    if (pu32Length == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    uint64_t bytes = 128;
    uint32_t result = u32MergedBytes(m_oPrimary, 0, &bytes);
    if (!ECAT_FAILED(result)) {
        result = u32MergedBytes(m_oSecondary, 1, &bytes);
    }
    if (ECAT_FAILED(result)) {
        return result;
    }
    if (bytes > 0xFFFFFFFFull) {
        return ECAT_RESULT_NO_ROOM;
    }
    *pu32Length = static_cast<uint32_t>(bytes);
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiUpdater::u32__MergeInfoStructs(rECAT_SII_INFO_STRUCT* prTarget, const xECAT_SiiParser* poPrimary,
                                                 const xECAT_SiiParser* poSecondary) {
    if (prTarget == nullptr || poPrimary == nullptr || poSecondary == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    uint32_t result = poPrimary->u32GetInfoStruct(prTarget);
    if (ECAT_FAILED(result)) {
        return result;
    }
    rECAT_SII_INFO_STRUCT secondary {};
    result = poSecondary->u32GetInfoStruct(&secondary);
    if (ECAT_FAILED(result)) {
        return result;
    }
    memcpy(prTarget->au8DeviceWords, secondary.au8DeviceWords, sizeof(prTarget->au8DeviceWords));
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiUpdater::u32__MergeCategories(uint8_t* pu8Buffer, uint32_t u32Size, uint32_t* pu32Offset,
                                                const xECAT_SiiParser* poParser, int iDeviceSpecific) {
    if (pu8Buffer == nullptr || pu32Offset == nullptr || poParser == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    uint32_t result = ECAT_RESULT_OK;
    uint32_t n = 0;
    poParser->u32GetNumCategories(&n);
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < n; ++i) {
        rECAT_SII_CATEGORY_HEADER h {};
        result = poParser->u32GetCategoryHeader(i, &h);
        if (ECAT_FAILED(result)) {
            continue;
        }
        int device = 0;
        xECAT_SiiUtils::u32IsCategoryDeviceSpecific(h.u16Type, &device);
        if (device != iDeviceSpecific) {
            continue;
        }
        uint32_t len = 0;
        if (h.u16Type != ECAT_SII_CAT_END) {
            data.assign(2u * h.u16Length, 0);
            result = poParser->u32GetCategoryDataRaw(i, data.data(), static_cast<uint32_t>(data.size()), &len);
            if (ECAT_FAILED(result)) {
                continue;
            }
        }
        // Never beyond the caller's buffer, whatever the size calculation said.
        if (static_cast<uint64_t>(*pu32Offset) + 4 + len > u32Size) {
            return ECAT_RESULT_NO_ROOM;
        }
        memcpy(pu8Buffer + *pu32Offset, &h, 4);
        if (len != 0) {
            memcpy(pu8Buffer + *pu32Offset + 4, data.data(), len);
        }
        *pu32Offset += 4 + len;
    }
    return result;
}

uint32_t xECAT_SiiUpdater::u32GenerateImageRaw(uint8_t* pu8Buffer, uint32_t u32Size, uint32_t* pu32Length) const {
    if (pu8Buffer == nullptr || pu32Length == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    uint32_t minimum = 0;
    uint32_t primaryLength = 0;
    uint32_t result = u32__CalculateMinImageSize(&minimum);
    if (!ECAT_FAILED(result)) {
        result = m_oPrimary.u32GetImageSize(&primaryLength);
    }
    if (ECAT_FAILED(result)) {
        return result;
    }
    if (minimum > u32Size || primaryLength > u32Size) {
        return ECAT_RESULT_NO_ROOM;
    }
    memset(pu8Buffer, 0, u32Size);
    if (u32Size < 128) {
        return ECAT_RESULT_NO_ROOM;
    }
    rECAT_SII_INFO_STRUCT info {};
    result = u32__MergeInfoStructs(&info, &m_oPrimary, &m_oSecondary);
    if (ECAT_FAILED(result)) {
        return result;
    }
    memcpy(pu8Buffer, &info, 128);
    uint32_t offset = 128;
    result = u32__MergeCategories(pu8Buffer, u32Size, &offset, &m_oSecondary, 1);
    if (ECAT_FAILED(result)) {
        return result;
    }
    result = u32__MergeCategories(pu8Buffer, u32Size, &offset, &m_oPrimary, 0);
    if (ECAT_FAILED(result)) {
        return result;
    }
    const size_t n = m_vFillPattern.size();
    for (uint32_t k = 0; offset + k < primaryLength; ++k) {
        pu8Buffer[offset + k] = n == 0 ? 0 : m_vFillPattern[k % n];
    }
    *pu32Length = primaryLength > offset ? primaryLength : offset;
    return ECAT_RESULT_OK;
}

uint32_t xECAT_SiiUpdater::u32GenerateImageFile(const char* pcPath) const {
    if (pcPath == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // The file is created first; a merge that fails leaves no file behind and
    // an earlier one at the path as it was.
    ecatutils_internal::AtomicFileWriter file;
    if (file.iCreate(pcPath) != 0) {
        return ECAT_RESULT_INVALID_ARG;
    }
    uint32_t length = 0;
    uint32_t result = m_oPrimary.u32GetImageSize(&length);
    if (ECAT_FAILED(result)) {
        return result;
    }
    std::vector<uint8_t> buffer;
    try {
        // One byte at least, so that an empty primary is measured, not refused
        // as a missing buffer.
        buffer.assign(length == 0 ? 1u : length, 0);
    } catch (...) {
        return ECAT_RESULT_NO_ROOM;
    }
    uint32_t written = 0;
    result = u32GenerateImageRaw(buffer.data(), length, &written);
    if (ECAT_FAILED(result)) {
        return result;
    }
    if (file.iCommit(buffer.data(), written, false) != 0) {
        return ECAT_RESULT_INVALID_ARG;
    }
    return ECAT_RESULT_OK;
}

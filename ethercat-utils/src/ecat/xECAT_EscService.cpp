#include <cstring>

#include "LookupInstance.h"
#include "ecat_utils/iECAT_LookupServices.h"
#include "ecat_utils/xECAT_LookupServices.h"

std::atomic<xECAT_EscService*> xECAT_EscService::m_poInstance {nullptr};

namespace {
const char* const m_apcStringTable[] = {"", "netX"};
}  // namespace

const xECAT_EscService::rENUM_INFO_RAW xECAT_EscService::m_arEnumInfos[] = {
    {0x01, m_apcStringTable[0], "First terminals", nullptr},
    {0x02, m_apcStringTable[0], "ESC10, ESC20", nullptr},
    {0x03, m_apcStringTable[0], "First EK1100", nullptr},
    {0x04, m_apcStringTable[0], "IP Core", nullptr},
    {0x05, m_apcStringTable[0], "Terminals", nullptr},
    {0x11, m_apcStringTable[0], "ET1100", nullptr},
    {0x12, m_apcStringTable[0], "ET1200", nullptr},
    {0x80, m_apcStringTable[0], "netX 100/500", nullptr},
    {0x81, m_apcStringTable[0], "netX 50", nullptr},
    {0x82, m_apcStringTable[0], "netX 5", nullptr},
    {0x83, m_apcStringTable[0], "netX 51/52", nullptr},
    {0x84, m_apcStringTable[0], "netX 4000", nullptr},
    {0x85, m_apcStringTable[0], "netX 90", nullptr},
    {0x86, m_apcStringTable[0], m_apcStringTable[1], nullptr},
    {0x87, m_apcStringTable[0], m_apcStringTable[1], nullptr},
    {0x88, m_apcStringTable[0], m_apcStringTable[1], nullptr},
    {0x90, m_apcStringTable[0], "Sitara", nullptr},
    {0x98, m_apcStringTable[0], "XMC", nullptr},
    {0xA0, m_apcStringTable[0], "Renesas", nullptr},
    {0xA8, m_apcStringTable[0], "fido5000", nullptr},
    {0xB0, m_apcStringTable[0], "Anybus", nullptr},
    {0xB8, m_apcStringTable[0], "ANTAIOS", nullptr},
    {0xC0, m_apcStringTable[0], "LAN9252", nullptr},
    {0xD0, m_apcStringTable[0], "TMC", nullptr},
    {0xEE, m_apcStringTable[0], "Test", nullptr},
};
const uint32_t xECAT_EscService::m_u32NumEnumInfoElements = sizeof(m_arEnumInfos) / sizeof(m_arEnumInfos[0]);

xECAT_EscService* xECAT_EscService::poGetInstance() {
    return ecat_internal::poGetOrCreate(m_poInstance);
}
void xECAT_EscService::vCreateInstance() {
    (void)poGetInstance();
}
void xECAT_EscService::vDeleteInstance() {
    ecat_internal::vDelete(m_poInstance);
}

uint32_t xECAT_EscService::u32GetEnumInfoPointer(uint8_t u8Type, const rENUM_INFO_RAW** pprRow) const {
    if (pprRow == nullptr) {
        return ECAT_LOOKUP_FAILED;
    }
    *pprRow = nullptr;
    for (uint32_t i = 0; i < m_u32NumEnumInfoElements; ++i) {
        if (m_arEnumInfos[i].u8Value == u8Type) {
            *pprRow = &m_arEnumInfos[i];
            return ECAT_LOOKUP_OK;
        }
    }
    return ECAT_LOOKUP_FAILED;
}

uint32_t xECAT_EscService::u32GetNumElements(uint32_t* pu32Count) const {
    if (pu32Count == nullptr) {
        return ECAT_LOOKUP_FAILED;
    }
    *pu32Count = m_u32NumEnumInfoElements;
    return ECAT_LOOKUP_OK;
}

uint32_t xECAT_EscService::u32GetValues(uint8_t* pu8Buffer, uint32_t u32Capacity, uint32_t* pu32Count) const {
    if (pu8Buffer == nullptr || pu32Count == nullptr || u32Capacity < m_u32NumEnumInfoElements) {
        return ECAT_LOOKUP_FAILED;
    }
    for (uint32_t i = 0; i < m_u32NumEnumInfoElements; ++i) {
        pu8Buffer[i] = m_arEnumInfos[i].u8Value;
    }
    *pu32Count = m_u32NumEnumInfoElements;
    return ECAT_LOOKUP_OK;
}

extern "C" uint32_t u32ECAT_EscService_GetEscInfo(uint8_t u8Type, rECAT_ESC_INFO* prInfo) {
    if (prInfo == nullptr) {
        return ECAT_RESULT_FAILED;
    }
    memset(prInfo, 0, sizeof(*prInfo));
    const xECAT_EscService::rENUM_INFO_RAW* row = nullptr;
    if (xECAT_EscService::poGetInstance()->u32GetEnumInfoPointer(u8Type, &row) != ECAT_LOOKUP_OK) {
        return ECAT_RESULT_FAILED;
    }
    prInfo->u8Type = row->u8Value;
    ecat_internal::vCopyField(prInfo->acShortText1, sizeof(prInfo->acShortText1), row->pcDescription);
    ecat_internal::vCopyField(prInfo->acLongText1, sizeof(prInfo->acLongText1), row->pcDescription);
    ecat_internal::vCopyField(prInfo->acShortText2, sizeof(prInfo->acShortText2), row->pcDescription2);
    ecat_internal::vCopyField(prInfo->acLongText2, sizeof(prInfo->acLongText2), row->pcDescription2);
    return ECAT_RESULT_OK;
}

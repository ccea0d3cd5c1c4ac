/*
 * Looks up EtherCAT slave controller types by their one-byte code in a fixed table. The class
 * methods search the table or copy out its codes and report ECAT_LOOKUP_ values, while the C
 * function at the end fills a caller's record and reports ECAT_RESULT_ values. Control passes from
 * that function through the shared instance to the row search, and the row's texts are then copied
 * into the record. The tables are constant, so the only state that changes is the instance
 * pointer.
 */
#include <cstring>

#include "LookupInstance.h"
#include "ecat_utils/iECAT_LookupServices.h"
#include "ecat_utils/xECAT_LookupServices.h"

// Starts out null; poGetInstance and vDeleteInstance hand this same atomic to the helpers, so
// every user of the service shares one object.
std::atomic<xECAT_EscService*> xECAT_EscService::m_poInstance {nullptr};

// Every text once; the rows refer into it.
const char* const xECAT_EscService::m_apcStringTable[] = {
    "",  // 0
    "First terminals",  // 1
    "ESC10, ESC20",  // 2
    "First EK1100",  // 3
    "IP Core",  // 4
    "Terminals",  // 5
    "ET1100",  // 6
    "ET1200",  // 7
    "netX 100/500",  // 8
    "netX 50",  // 9
    "netX 5",  // 10
    "netX 51/52",  // 11
    "netX 4000",  // 12
    "netX 90",  // 13
    "netX",  // 14
    "Sitara",  // 15
    "XMC",  // 16
    "Renesas",  // 17
    "fido5000",  // 18
    "Anybus",  // 19
    "ANTAIOS",  // 20
    "LAN9252",  // 21
    "TMC",  // 22
    "Test",  // 23
};

// Rows copy their pointers out of m_apcStringTable, which is defined earlier in this unit and
// therefore initialised first. A text may serve several codes, as entry 14 does for 0x86 to 0x88,
// so a text does not identify a code. Inserting a string in the middle of that table shifts the
// indexes used here.
const xECAT_EscService::rENUM_INFO_RAW xECAT_EscService::m_arEnumInfos[] = {
    {0x01, m_apcStringTable[0], m_apcStringTable[1], nullptr},
    {0x02, m_apcStringTable[0], m_apcStringTable[2], nullptr},
    {0x03, m_apcStringTable[0], m_apcStringTable[3], nullptr},
    {0x04, m_apcStringTable[0], m_apcStringTable[4], nullptr},
    {0x05, m_apcStringTable[0], m_apcStringTable[5], nullptr},
    {0x11, m_apcStringTable[0], m_apcStringTable[6], nullptr},
    {0x12, m_apcStringTable[0], m_apcStringTable[7], nullptr},
    {0x80, m_apcStringTable[0], m_apcStringTable[8], nullptr},
    {0x81, m_apcStringTable[0], m_apcStringTable[9], nullptr},
    {0x82, m_apcStringTable[0], m_apcStringTable[10], nullptr},
    {0x83, m_apcStringTable[0], m_apcStringTable[11], nullptr},
    {0x84, m_apcStringTable[0], m_apcStringTable[12], nullptr},
    {0x85, m_apcStringTable[0], m_apcStringTable[13], nullptr},
    {0x86, m_apcStringTable[0], m_apcStringTable[14], nullptr},
    {0x87, m_apcStringTable[0], m_apcStringTable[14], nullptr},
    {0x88, m_apcStringTable[0], m_apcStringTable[14], nullptr},
    {0x90, m_apcStringTable[0], m_apcStringTable[15], nullptr},
    {0x98, m_apcStringTable[0], m_apcStringTable[16], nullptr},
    {0xA0, m_apcStringTable[0], m_apcStringTable[17], nullptr},
    {0xA8, m_apcStringTable[0], m_apcStringTable[18], nullptr},
    {0xB0, m_apcStringTable[0], m_apcStringTable[19], nullptr},
    {0xB8, m_apcStringTable[0], m_apcStringTable[20], nullptr},
    {0xC0, m_apcStringTable[0], m_apcStringTable[21], nullptr},
    {0xD0, m_apcStringTable[0], m_apcStringTable[22], nullptr},
    {0xEE, m_apcStringTable[0], m_apcStringTable[23], nullptr},
};
// Derived from the array, 25 rows at present, so the loops and the capacity check follow when a
// row is added.
const uint32_t xECAT_EscService::m_u32NumEnumInfoElements = sizeof(m_arEnumInfos) / sizeof(m_arEnumInfos[0]);

xECAT_EscService* xECAT_EscService::poGetInstance() {
    return ecat_internal::poGetOrCreate(m_poInstance);
}
// Creates the instance ahead of its first use. Calling it is optional, because poGetInstance does
// the same on demand.
void xECAT_EscService::vCreateInstance() {
    (void)poGetInstance();
}
void xECAT_EscService::vDeleteInstance() {
    ecat_internal::vDelete(m_poInstance);
}

// Linear search that stops at the first match, so a duplicated code would hide the later row. Code
// 0x12, for example, stops at index 6, the row for "ET1200". The result points into the static
// table and must not be freed; on a miss it is null.
uint32_t xECAT_EscService::u32GetEnumInfoPointer(uint8_t u8Type, const rENUM_INFO_RAW** pprRow) {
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

uint32_t xECAT_EscService::u32GetNumElements(uint32_t* pu32Count) {
    if (pu32Count == nullptr) {
        return ECAT_LOOKUP_FAILED;
    }
    *pu32Count = m_u32NumEnumInfoElements;
    return ECAT_LOOKUP_OK;
}

// Copies all codes or none: a capacity of 24 fails and 25 succeeds. On failure neither the buffer
// nor the count is written, so the needed size has to come from u32GetNumElements.
uint32_t xECAT_EscService::u32GetValues(uint8_t* pu8Buffer, uint32_t u32Capacity, uint32_t* pu32Count) {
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
    // Cleared before the search, so an unknown type leaves the caller with a zeroed record and no
    // remains of an earlier call.
    memset(prInfo, 0, sizeof(*prInfo));
    const xECAT_EscService::rENUM_INFO_RAW* row = nullptr;
    if (xECAT_EscService::poGetInstance()->u32GetEnumInfoPointer(u8Type, &row) != ECAT_LOOKUP_OK) {
        return ECAT_RESULT_FAILED;
    }
    prInfo->u8Type = row->u8Value;
    // Short and long text come from the same source string, each copied with the size of its own
    // field.
    ecat_internal::vCopyField(prInfo->acShortText1, sizeof(prInfo->acShortText1), row->pcDescription);
    ecat_internal::vCopyField(prInfo->acLongText1, sizeof(prInfo->acLongText1), row->pcDescription);
    ecat_internal::vCopyField(prInfo->acShortText2, sizeof(prInfo->acShortText2), row->pcDescription2);
    ecat_internal::vCopyField(prInfo->acLongText2, sizeof(prInfo->acLongText2), row->pcDescription2);
    return ECAT_RESULT_OK;
}

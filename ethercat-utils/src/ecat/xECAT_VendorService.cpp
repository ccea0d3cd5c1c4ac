/*
 * Looks up vendor names by numeric id in fixed tables. The tables build on each other: texts,
 * entries of three text pointers, and rows that tie an id to one or two entries. The service
 * methods search the rows or list their ids, and the C function copies the entries of a found row
 * into the caller's struct, turning ECAT_LOOKUP codes into ECAT_RESULT codes.
 */
#include <cstring>

#include "LookupInstance.h"
#include "ecat_utils/iECAT_LookupServices.h"
#include "ecat_utils/xECAT_LookupServices.h"

std::atomic<xECAT_VendorService*> xECAT_VendorService::m_poInstance {nullptr};

// Vendor records; rows refer to them by position.
// Every text once; the vendor records refer into it.
const char* const xECAT_VendorService::m_apcStringTable[] = {
    "EtherCAT Technology Group",          // 0
    "Beckhoff Automation GmbH & Co. KG",  // 1
    "Pepperl+Fuchs SE",                   // 2
    "Pepperl+Fuchs AG",                   // 3
};

// Reads its values out of m_apcStringTable, so that array must stay defined above; statics of one
// source file are initialised in order of definition.
const xECAT_VendorService::rVENDOR_ENTRY xECAT_VendorService::m_arVendorInfoData[] = {
    {m_apcStringTable[0], nullptr, nullptr},
    {m_apcStringTable[1], nullptr, nullptr},
    {m_apcStringTable[2], nullptr, nullptr},
    {m_apcStringTable[3], nullptr, nullptr},
};

// The last column switches the second entry on; it counts only together with a non-null pointer.
const xECAT_VendorService::rVENDOR_INFO_RAW xECAT_VendorService::m_arVendorInfos[] = {
    {0x00000001, &m_arVendorInfoData[0], nullptr, 0},
    {0x00000002, &m_arVendorInfoData[1], nullptr, 0},
    {0x000000AD, &m_arVendorInfoData[2], &m_arVendorInfoData[3], 1},
};
const uint32_t xECAT_VendorService::m_u32NumVendorInfoElements = sizeof(m_arVendorInfos) / sizeof(m_arVendorInfos[0]);

xECAT_VendorService* xECAT_VendorService::poGetInstance() {
    return ecat_internal::poGetOrCreate(m_poInstance);
}
void xECAT_VendorService::vCreateInstance() {
    (void)poGetInstance();
}
void xECAT_VendorService::vDeleteInstance() {
    ecat_internal::vDelete(m_poInstance);
}

// The row handed out is static data, so the pointer stays valid even after vDeleteInstance. An
// unknown id gives a null row and ECAT_LOOKUP_FAILED.
uint32_t xECAT_VendorService::u32GetVendorInfoPointer(uint32_t u32VendorId, const rVENDOR_INFO_RAW** pprRow) {
    if (pprRow == nullptr) {
        return ECAT_LOOKUP_FAILED;
    }
    *pprRow = nullptr;
    for (uint32_t i = 0; i < m_u32NumVendorInfoElements; ++i) {
        if (m_arVendorInfos[i].u32VendorId == u32VendorId) {
            *pprRow = &m_arVendorInfos[i];
            return ECAT_LOOKUP_OK;
        }
    }
    return ECAT_LOOKUP_FAILED;
}

uint32_t xECAT_VendorService::u32NumVendors(uint32_t* pu32Count) {
    if (pu32Count == nullptr) {
        return ECAT_LOOKUP_FAILED;
    }
    *pu32Count = m_u32NumVendorInfoElements;
    return ECAT_LOOKUP_OK;
}

// All or nothing: with three rows, a capacity of 2 fails and writes neither ids nor count.
uint32_t xECAT_VendorService::u32GetVendorIds(uint32_t* pu32Buffer, uint32_t u32Capacity, uint32_t* pu32Count) {
    if (pu32Buffer == nullptr || pu32Count == nullptr || u32Capacity < m_u32NumVendorInfoElements) {
        return ECAT_LOOKUP_FAILED;
    }
    for (uint32_t i = 0; i < m_u32NumVendorInfoElements; ++i) {
        pu32Buffer[i] = m_arVendorInfos[i].u32VendorId;
    }
    *pu32Count = m_u32NumVendorInfoElements;
    return ECAT_LOOKUP_OK;
}

namespace {
void vCopyEntry(rECAT_VENDOR_INFO* prInfo, const xECAT_VendorService::rVENDOR_ENTRY* prEntry) {
    if (prEntry == nullptr) {
        return;
    }
    ecat_internal::vCopyField(prInfo->acName, sizeof(prInfo->acName), prEntry->pcName);
    ecat_internal::vCopyField(prInfo->acDepartment, sizeof(prInfo->acDepartment), prEntry->pcDepartment);
    ecat_internal::vCopyField(prInfo->acWebAddress, sizeof(prInfo->acWebAddress), prEntry->pcWebAddress);
}
}  // namespace

extern "C" uint32_t u32ECAT_VendorService_GetVendorInfo(uint32_t u32VendorId, rECAT_VENDOR_INFO* prInfo) {
    if (prInfo == nullptr) {
        return ECAT_RESULT_FAILED;
    }
    memset(prInfo, 0, sizeof(*prInfo));
    const xECAT_VendorService::rVENDOR_INFO_RAW* row = nullptr;
    if (xECAT_VendorService::poGetInstance()->u32GetVendorInfoPointer(u32VendorId, &row) != ECAT_LOOKUP_OK) {
        return ECAT_RESULT_FAILED;
    }
    prInfo->u32VendorId = row->u32VendorId;
    vCopyEntry(prInfo, row->prFirst);
    // The second entry goes into the same fields after the first, so for id 0xAD the name at text
    // position 3 is the one that remains.
    if (row->prSecond != nullptr && row->i32UseSecond != 0) {
        vCopyEntry(prInfo, row->prSecond);
    }
    return ECAT_RESULT_OK;
}

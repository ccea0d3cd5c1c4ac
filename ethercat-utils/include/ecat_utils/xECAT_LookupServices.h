// Service classes of the lookup tables: one process-wide instance each,
// created once on first use (also when threads race for it). Their class
// operations answer 0 or all ones, unlike the C functions.
#pragma once

#include <atomic>
#include <cstdint>

#include "ecat_utils/ECAT_Types.h"

#define ECAT_LOOKUP_OK     0u
#define ECAT_LOOKUP_FAILED 0xFFFFFFFFu

class xECAT_AlStatusService {
public:
    struct rENUM_INFO_RAW {
        uint16_t u16Value;
        const char* pcIdentifier;
        const char* pcTextEn;
        const char* pcTextDe;
    };
    virtual ~xECAT_AlStatusService() = default;
    static xECAT_AlStatusService* poGetInstance();
    static void vCreateInstance();
    static void vDeleteInstance();
    uint32_t u32GetEnumInfoPointer(uint16_t u16Code, const rENUM_INFO_RAW** pprRow);
    uint32_t u32GetNumElements(uint32_t* pu32Count);
    uint32_t u32GetValues(uint16_t* pu16Buffer, uint32_t u32Capacity, uint32_t* pu32Count);

    static const rENUM_INFO_RAW m_arEnumInfos[];
    static const uint32_t m_u32NumEnumInfoElements;

private:
    static std::atomic<xECAT_AlStatusService*> m_poInstance;
    static const char* const m_apcStringTable[];  // every text once
};

class xECAT_EscService {
public:
    struct rENUM_INFO_RAW {
        uint8_t u8Value;
        const char* pcIdentifier;
        const char* pcDescription;
        const char* pcDescription2;  // absent in every row
    };
    virtual ~xECAT_EscService() = default;
    static xECAT_EscService* poGetInstance();
    static void vCreateInstance();
    static void vDeleteInstance();
    uint32_t u32GetEnumInfoPointer(uint8_t u8Type, const rENUM_INFO_RAW** pprRow);
    uint32_t u32GetNumElements(uint32_t* pu32Count);
    uint32_t u32GetValues(uint8_t* pu8Buffer, uint32_t u32Capacity, uint32_t* pu32Count);

    static const rENUM_INFO_RAW m_arEnumInfos[];
    static const uint32_t m_u32NumEnumInfoElements;

private:
    static std::atomic<xECAT_EscService*> m_poInstance;
    static const char* const m_apcStringTable[];  // every text once
};

class xECAT_VendorService {
public:
    struct rVENDOR_ENTRY {
        const char* pcName;
        const char* pcDepartment;  // optional
        const char* pcWebAddress;  // optional
    };
    struct rVENDOR_INFO_RAW {
        uint32_t u32VendorId;
        const rVENDOR_ENTRY* prFirst;
        const rVENDOR_ENTRY* prSecond;  // optional
        int32_t i32UseSecond;
    };
    virtual ~xECAT_VendorService() = default;
    static xECAT_VendorService* poGetInstance();
    static void vCreateInstance();
    static void vDeleteInstance();
    uint32_t u32GetVendorInfoPointer(uint32_t u32VendorId, const rVENDOR_INFO_RAW** pprRow);
    uint32_t u32NumVendors(uint32_t* pu32Count);
    uint32_t u32GetVendorIds(uint32_t* pu32Buffer, uint32_t u32Capacity, uint32_t* pu32Count);

    static const rVENDOR_ENTRY m_arVendorInfoData[];
    static const rVENDOR_INFO_RAW m_arVendorInfos[];
    static const uint32_t m_u32NumVendorInfoElements;

private:
    static std::atomic<xECAT_VendorService*> m_poInstance;
    static const char* const m_apcStringTable[];  // every text once
};

struct rECAT_DATATYPE_INFO_RAW {
    uint16_t u16Index;
    const char* pcName;
    const char* pcIecName;
    uint32_t u32BitLength;
    uint32_t u32Class;
    uint8_t au8Guid[16];
    const char* pcDescription;  // optional
};

class xECAT_DataTypeService {
public:
    virtual ~xECAT_DataTypeService() = default;
    virtual uint32_t u32GetDataTypeInfo(uint16_t u16Index, const rECAT_DATATYPE_INFO_RAW** pprRow) const;
    virtual uint32_t u32GetDataTypeInfoByName(const char* pcName, const rECAT_DATATYPE_INFO_RAW** pprRow) const;
    static xECAT_DataTypeService* poGetInstance();

private:
    static std::atomic<xECAT_DataTypeService*> m_poInstance;
};

extern const rECAT_DATATYPE_INFO_RAW g_arDataTypeInfos[49];

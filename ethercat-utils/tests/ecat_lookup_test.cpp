/*
 * Checks the EtherCAT lookup tables for AL status codes, ESC types, vendors and data types against
 * known rows, row counts and refused input. Most lookups go through the C functions, which fill a
 * record owned by the caller. Counts, value lists and row pointers are read from the service
 * singletons instead. Those singletons are shared by the whole process, so the vendor test deletes
 * its instance before it starts and relies on a later lookup to bring it back. Records are often
 * pre-filled or reused so that a result left over from an earlier state cannot pass for a fresh
 * one.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ecat_utils/iECAT_LookupServices.h"
#include "ecat_utils/xECAT_LookupServices.h"

namespace {
// Looks at the raw bytes of the record, padding included, so it holds only if the callee cleared
// the whole struct and not just its named fields.
template <typename T>
bool allZero(const T& r) {
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    for (size_t i = 0; i < sizeof(T); ++i) {
        if (p[i] != 0) {
            return false;
        }
    }
    return true;
}
}  // namespace

TEST(EcatutilsLookup, AlStatusCodesTable) {
    struct Case {
        uint16_t code;
        const char* en;
        const char* de;
    };
    for (const auto& c : {Case {0x0000, "No error", "Kein Fehler"},
                          Case {0x0015, "Invalid mailbox configuration", "Ungültige Mailbox Konfiguration"},
                          Case {0x0016, "Invalid mailbox configuration", "Ungültige Mailbox Konfiguration"},
                          Case {0x0034, "DC Sync Timeout Error", "DC Sync Fehler Zeitüberwachung"},
                          Case {0x0043, "MBX_COE", "Mailbox CoE"},
                          Case {0x00F0, "Application controller available", "Applikations-Prozessor verfügbar"}}) {
        rECAT_AL_STATUS_INFO info;
        // The 0xAA fill makes a field that the lookup leaves unwritten differ from the expected
        // value.
        memset(&info, 0xAA, sizeof(info));
        ASSERT_EQ(u32ECAT_AlStatusService_GetAlStatusInfo(c.code, &info), ECAT_RESULT_OK) << c.code;
        EXPECT_EQ(info.u16Code, c.code);
        EXPECT_STREQ(info.acTextEn, c.en);
        EXPECT_STREQ(info.acTextDe, c.de);
    }
    // Codes without a row must fail and also wipe the record, so a caller who ignores the result
    // sees no stale text.
    for (uint16_t missing : {0x0008, 0x8000}) {
        rECAT_AL_STATUS_INFO info;
        memset(&info, 0xAA, sizeof(info));
        EXPECT_EQ(u32ECAT_AlStatusService_GetAlStatusInfo(missing, &info), ECAT_RESULT_FAILED);
        EXPECT_TRUE(allZero(info));
    }
    // Code 0 has a row, as the first case shows, so the failure here comes from the null record
    // alone.
    EXPECT_EQ(u32ECAT_AlStatusService_GetAlStatusInfo(0, nullptr), ECAT_RESULT_FAILED);

    auto* svc = xECAT_AlStatusService::poGetInstance();
    uint32_t n = 0;
    svc->u32GetNumElements(&n);
    EXPECT_EQ(n, 64u);
    std::vector<uint16_t> codes(64, 0xFFFF);
    uint32_t count = 0;
    // Room for 63 of the 64 codes is refused outright: the first slot keeps its 0xFFFF, so the
    // list is not cut to fit.
    EXPECT_EQ(svc->u32GetValues(codes.data(), 63, &count), ECAT_LOOKUP_FAILED);
    EXPECT_EQ(codes[0], 0xFFFF);
    EXPECT_EQ(svc->u32GetValues(codes.data(), 64, &count), ECAT_LOOKUP_OK);
    EXPECT_EQ(count, 64u);
    EXPECT_EQ(codes.back(), 0x00F0);
    // The two mailbox-configuration rows hold their texts once.
    const xECAT_AlStatusService::rENUM_INFO_RAW* boot = nullptr;
    const xECAT_AlStatusService::rENUM_INFO_RAW* preop = nullptr;
    ASSERT_EQ(svc->u32GetEnumInfoPointer(0x0015, &boot), ECAT_LOOKUP_OK);
    ASSERT_EQ(svc->u32GetEnumInfoPointer(0x0016, &preop), ECAT_LOOKUP_OK);
    // EXPECT_EQ on two char pointers compares addresses, which is what proves the sharing.
    // EXPECT_STRNE below compares characters, because the identifiers must differ in content.
    EXPECT_EQ(boot->pcTextEn, preop->pcTextEn);
    EXPECT_EQ(boot->pcTextDe, preop->pcTextDe);
    EXPECT_STRNE(boot->pcIdentifier, preop->pcIdentifier);
}

TEST(EcatutilsLookup, EscTypesTable) {
    for (uint8_t t : {0x86, 0x87, 0x88}) {
        rECAT_ESC_INFO info {};
        ASSERT_EQ(u32ECAT_EscService_GetEscInfo(t, &info), ECAT_RESULT_OK);
        EXPECT_STREQ(info.acShortText1, "netX");
        EXPECT_STREQ(info.acLongText1, "netX");
        EXPECT_STREQ(info.acShortText2, "");
        EXPECT_STREQ(info.acLongText2, "");
    }
    rECAT_ESC_INFO info {};
    ASSERT_EQ(u32ECAT_EscService_GetEscInfo(0x80, &info), ECAT_RESULT_OK);
    EXPECT_STREQ(info.acShortText1, "netX 100/500");
    EXPECT_EQ(u32ECAT_EscService_GetEscInfo(0x00, &info), ECAT_RESULT_FAILED);
    // The record still held the netX 100/500 texts of the lookup before, so zeros here show that a
    // failed lookup clears it.
    EXPECT_TRUE(allZero(info));
    uint32_t n = 0;
    xECAT_EscService::poGetInstance()->u32GetNumElements(&n);
    EXPECT_EQ(n, 25u);
    std::vector<uint8_t> v(25);
    uint32_t count = 0;
    // One slot fewer than the 25 rows is refused, the same rule as for the AL status codes.
    EXPECT_EQ(xECAT_EscService::poGetInstance()->u32GetValues(v.data(), 24, &count), ECAT_LOOKUP_FAILED);
    EXPECT_EQ(xECAT_EscService::poGetInstance()->u32GetValues(v.data(), 25, &count), ECAT_LOOKUP_OK);
    EXPECT_EQ(v.back(), 0xEE);
}

TEST(EcatutilsLookup, VendorsAndTheirSecondEntries) {
    rECAT_VENDOR_INFO info {};
    ASSERT_EQ(u32ECAT_VendorService_GetVendorInfo(2, &info), ECAT_RESULT_OK);
    EXPECT_STREQ(info.acName, "Beckhoff Automation GmbH & Co. KG");
    ASSERT_EQ(u32ECAT_VendorService_GetVendorInfo(0xAD, &info), ECAT_RESULT_OK);
    EXPECT_STREQ(info.acName, "Pepperl+Fuchs AG");
    EXPECT_EQ(u32ECAT_VendorService_GetVendorInfo(0, &info), ECAT_RESULT_FAILED);
    EXPECT_TRUE(allZero(info));
}

TEST(EcatutilsLookup, InstancesAreCreatedOnceAndRecreatedAfterDelete) {
    // Sized before the threads start: each thread writes only its own element, so the vector needs
    // no lock and must not be resized while they run.
    std::vector<xECAT_VendorService*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // An instance may be left from an earlier lookup in this process. Deleting it first makes the
    // eight threads compete to create a new one.
    xECAT_VendorService::vDeleteInstance();
    xECAT_VendorService::vDeleteInstance();  // nothing to delete: no effect
    for (size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&seen, i] { seen[i] = xECAT_VendorService::poGetInstance(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (auto* p : seen) {
        EXPECT_EQ(p, seen[0]);
    }
    // From here the pointers in the vector are stale and must not be dereferenced. The C function
    // below has to obtain an instance again by itself.
    xECAT_VendorService::vDeleteInstance();
    rECAT_VENDOR_INFO info {};
    EXPECT_EQ(u32ECAT_VendorService_GetVendorInfo(1, &info), ECAT_RESULT_OK);
    EXPECT_STREQ(info.acName, "EtherCAT Technology Group");
}

TEST(EcatutilsLookup, DataTypesByIndexAndName) {
    rECAT_DATATYPE_INFO info {};
    ASSERT_EQ(u32ECAT_DataTypeService_GetDataTypeInfo(0x0007, &info), ECAT_RESULT_OK);
    EXPECT_STREQ(info.acName, "UNSIGNED32");
    EXPECT_STREQ(info.acIecName, "UDINT");
    // The braces pass a temporary copy to the macro, which would otherwise bind a reference to the
    // record's member.
    EXPECT_EQ(uint32_t {info.u32BitLength}, 32u);
    EXPECT_EQ(uint32_t {info.u32Class}, 0u);
    EXPECT_STREQ(info.acDescription, "Unsigned Double Integer");
    // Bytes 0 and 3 are the two ends of the GUID's first 32-bit field, so a swapped byte order
    // would show up here.
    EXPECT_EQ(info.au8Guid[0], 0x95);
    EXPECT_EQ(info.au8Guid[3], 0x18);
    EXPECT_EQ(info.au8Guid[15], 0x08);
    ASSERT_EQ(u32ECAT_DataTypeService_GetDataTypeInfo(0x0010, &info), ECAT_RESULT_OK);
    EXPECT_STREQ(info.acDescription, "");
    EXPECT_EQ(u32ECAT_DataTypeService_GetDataTypeInfo(0x0000, &info), ECAT_RESULT_FAILED);
    EXPECT_TRUE(allZero(info));
    EXPECT_EQ(std::size(g_arDataTypeInfos), 49u);
    // The row count is the table's own: the library exports no name for it.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "g_u32NumDataTypeInfos"), nullptr);
    // Counterpart of the check above: finding the table by name proves that dlsym can see the
    // library's symbols, so the null result for the count means something.
    EXPECT_NE(dlsym(RTLD_DEFAULT, "g_arDataTypeInfos"), nullptr);

    struct NameCase {
        const char* name;
        uint32_t result;
        uint16_t index;
    };
    // Names match with their case: UINT gives 0x0006 while uint fails. The record is reused, so
    // index 0 after uint also shows that the 0x0003 of INT was cleared.
    for (const auto& c : {NameCase {"BOOL", ECAT_RESULT_OK, 0x0001}, NameCase {"STRING", ECAT_RESULT_OK, 0x0009},
                          NameCase {"UINT", ECAT_RESULT_OK, 0x0006}, NameCase {"BYTE", ECAT_RESULT_OK, 0x001E},
                          NameCase {"INT", ECAT_RESULT_OK, 0x0003}, NameCase {"uint", ECAT_RESULT_FAILED, 0}}) {
        EXPECT_EQ(u32ECAT_DataTypeService_GetDataTypeInfoByName(c.name, &info), c.result) << c.name;
        EXPECT_EQ(uint16_t {info.u16Index}, c.index) << c.name;
    }
    EXPECT_EQ(u32ECAT_DataTypeService_GetDataTypeInfoByName(nullptr, &info), ECAT_RESULT_INVALID_ARG);
}

TEST(EcatutilsLookup, DataTypeArrayForms) {
    struct Case {
        std::string name;
        uint32_t result;
        uint16_t index;
    };
    // An array form yields the row of its element type. Bounds may be absent but not descending,
    // and the word between the bracket and the type is not checked. Without the space after ARRAY
    // the text fails like an unknown name, with FAILED and not INVALID_ARG.
    const Case cases[] = {
        {"ARRAY [0..7] OF BYTE", ECAT_RESULT_OK, 0x001E},
        {"ARRAY [1..10] OF UINT", ECAT_RESULT_OK, 0x0006},
        {"ARRAY [7..0] OF BYTE", ECAT_RESULT_INVALID_ARG, 0},
        {"ARRAY [0.7] OF BYTE", ECAT_RESULT_INVALID_ARG, 0},
        {"ARRAY [..] OF INT", ECAT_RESULT_OK, 0x0003},
        {"ARRAY [0..3] OF BYTE   ", ECAT_RESULT_OK, 0x001E},
        {"ARRAY [0..3]xyz BYTE", ECAT_RESULT_OK, 0x001E},
        {"ARRAY [0..3]", ECAT_RESULT_FAILED, 0},
        {"ARRAY[0..7] OF BYTE", ECAT_RESULT_FAILED, 0},
        {"ARRAY [99999999999..1] OF BYTE", ECAT_RESULT_INVALID_ARG, 0},
        {"BOOLEAN", ECAT_RESULT_OK, 0x0001},
    };
    for (const auto& c : cases) {
        rECAT_DATATYPE_INFO info;
        memset(&info, 0xAA, sizeof(info));
        EXPECT_EQ(u32ECAT_DataTypeService_GetDataTypeInfoByNameExt(c.name.c_str(), &info), c.result) << c.name;
        EXPECT_EQ(uint16_t {info.u16Index}, c.index) << c.name;
    }
    rECAT_DATATYPE_INFO info;
    memset(&info, 0xAA, sizeof(info));
    // A name of 128 characters is turned down before the record is touched, so the index keeps its
    // 0xAAAA fill. The refusals in the table above set it to 0 instead.
    EXPECT_EQ(u32ECAT_DataTypeService_GetDataTypeInfoByNameExt(std::string(128, 'A').c_str(), &info),
              ECAT_RESULT_INVALID_ARG);
    EXPECT_EQ(uint16_t {info.u16Index}, 0xAAAA);
    EXPECT_EQ(u32ECAT_DataTypeService_GetDataTypeInfoByNameExt("BOOL", nullptr), ECAT_RESULT_INVALID_ARG);
}

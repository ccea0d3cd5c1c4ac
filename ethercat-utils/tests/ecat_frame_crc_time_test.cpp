#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "datetime_seam.h"
#include "TestTempDir.h"
#include "ecat_utils/iECAT_Crc.h"
#include "ecat_utils/iECAT_DateTime.h"
#include "ecat_utils/iECAT_Frame.h"

namespace {
const uint8_t* bytes(const char* s) {
    return reinterpret_cast<const uint8_t*>(s);
}

// Sets TZ for the test's lifetime and restores the previous setting.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz) {
        const char* old = getenv("TZ");
        m_had = old != nullptr;
        if (m_had) {
            m_old = old;
        }
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz() {
        if (m_had) {
            setenv("TZ", m_old.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};
}  // namespace

TEST(EcatutilsFrame, InitDeInitAndComponentInformation) {
    EXPECT_EQ(u32ECAT_Init(), ECAT_RESULT_OK);
    EXPECT_EQ(u32ECAT_DeInit(), ECAT_RESULT_OK);
    char buf[100];
    EXPECT_EQ(u32ECAT_ComponentInfo_GetName(buf, 5), ECAT_RESULT_OK);
    EXPECT_STREQ(buf, "libe");
    EXPECT_EQ(u32ECAT_ComponentInfo_GetName(buf, sizeof(buf)), ECAT_RESULT_OK);
    EXPECT_STREQ(buf, "libecat_utils");
    EXPECT_EQ(u32ECAT_ComponentInfo_GetVersionString(buf, sizeof(buf)), ECAT_RESULT_OK);
    EXPECT_STREQ(buf, "1.2.0");
    uint32_t a = 7, b = 7, c = 7, d = 7;
    EXPECT_EQ(u32ECAT_ComponentInfo_GetVersion(&a, nullptr, &c, &d), ECAT_RESULT_INVALID_ARG);
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(u32ECAT_ComponentInfo_GetVersion(&a, &b, &c, &d), ECAT_RESULT_OK);
    EXPECT_EQ(a * 100 + b * 10 + c + d, 120u);
}

TEST(EcatutilsFrame, ConsoleTraceAfterSettingTheHook) {
    testing::internal::CaptureStdout();
    vECAT_Trace(eECAT_TraceType_Warning, "x=%d", 5);
    u32ECAT_SetTraceHook(&vECAT_TraceToStd, nullptr);
    vECAT_Trace(eECAT_TraceType_Warning, "x=%d", 5);
    u32ECAT_SetTraceHook(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nWARN : x=5");
}

TEST(EcatutilsCrc, ReferenceValuesAndContinuation) {
    uint8_t crc8 = 0;
    EXPECT_EQ(u32ECAT_CalculateCrc8Raw(&crc8, bytes("123456789"), 9), ECAT_RESULT_OK);
    EXPECT_EQ(crc8, 0xF4);
    crc8 = 0xFF;
    u32ECAT_CalculateCrc8Raw(&crc8, bytes("123456789"), 9);
    EXPECT_EQ(crc8, 0xFB);
    crc8 = 0x5A;
    u32ECAT_CalculateCrc8Raw(&crc8, bytes(""), 0);
    EXPECT_EQ(crc8, 0x5A);

    uint32_t crc32 = 0;
    EXPECT_EQ(u32ECAT_CalculateCrc32Raw(&crc32, bytes("123456789"), 9), ECAT_RESULT_OK);
    EXPECT_EQ(crc32, 0x340BC6D9u);
    EXPECT_EQ(~crc32, 0xCBF43926u);
    crc32 = 0;
    u32ECAT_CalculateCrc32Raw(&crc32, bytes("12345"), 5);
    crc32 = ~crc32;
    u32ECAT_CalculateCrc32Raw(&crc32, bytes("6789"), 4);
    EXPECT_EQ(crc32, 0x340BC6D9u);
    crc32 = 0;
    u32ECAT_CalculateCrc32Raw(&crc32, bytes(""), 0);
    EXPECT_EQ(crc32, 0xFFFFFFFFu);
    EXPECT_EQ(u32ECAT_CalculateCrc32Raw(nullptr, bytes("1"), 1), ECAT_RESULT_INVALID_ARG);
    EXPECT_EQ(u32ECAT_CalculateCrc8Raw(&crc8, nullptr, 1), ECAT_RESULT_INVALID_ARG);
}

TEST(EcatutilsCrc, FileVariants) {
    TestTempDir tmp;
    uint32_t crc32 = 12345;
    EXPECT_EQ(u32ECAT_CalculateCrc32File(tmp.write("a", "123456789").c_str(), &crc32), ECAT_RESULT_OK);
    EXPECT_EQ(crc32, 0x340BC6D9u);
    EXPECT_EQ(u32ECAT_CalculateCrc32File(tmp.write("e", "").c_str(), &crc32), ECAT_RESULT_OK);
    EXPECT_EQ(crc32, 0xFFFFFFFFu);
    uint8_t crc8 = 9;
    EXPECT_EQ(u32ECAT_CalculateCrc8File(tmp.path("a").c_str(), &crc8), ECAT_RESULT_OK);
    EXPECT_EQ(crc8, 0xF4);
    crc32 = 3;
    EXPECT_EQ(u32ECAT_CalculateCrc32File(tmp.path("missing").c_str(), &crc32), ECAT_RESULT_FAILED);
    EXPECT_EQ(crc32, 3u);
    EXPECT_EQ(u32ECAT_CalculateCrc8File(tmp.path("missing").c_str(), &crc8), ECAT_RESULT_FAILED);
    EXPECT_EQ(u32ECAT_CalculateCrc8File(nullptr, &crc8), ECAT_RESULT_INVALID_ARG);
}

TEST(EcatutilsDateTime, EpochConversionsAtTheirLimits) {
    struct Case {
        uint64_t unix;
        uint32_t result;
        uint64_t ethercat;
    };
    for (const Case& c : {Case {946684800000000000ull, ECAT_RESULT_OK, 0},
                          Case {946684799999999999ull, ECAT_RESULT_INVALID_ARG, 77},
                          Case {0xFFFFFFFFFFFFFFFFull, ECAT_RESULT_OK, 0xF2DCB330ADBCFFFFull}}) {
        uint64_t e = 77;
        EXPECT_EQ(u32ECAT_DateTimeConverter_UnixToEthercatEpoche(&c.unix, &e), c.result);
        EXPECT_EQ(e, c.ethercat);
    }
    for (const Case& c : {Case {946684800000000000ull, ECAT_RESULT_OK, 0},
                          Case {0xFFFFFFFFFFFFFFFFull, ECAT_RESULT_OK, 0xF2DCB330ADBCFFFFull},
                          Case {77, ECAT_RESULT_INVALID_ARG, 0xF2DCB330ADBD0000ull}}) {
        uint64_t u = 77;
        EXPECT_EQ(u32ECAT_DateTimeConverter_EthercatToUnixEpoche(&c.ethercat, &u), c.result);
        EXPECT_EQ(u, c.unix);
    }
    uint64_t x = 0;
    EXPECT_EQ(u32ECAT_DateTimeConverter_EthercatToUnixEpoche(nullptr, &x), ECAT_RESULT_INVALID_ARG);
}

TEST(EcatutilsDateTime, BreakDownAndBackInSeveralZones) {
    for (const char* tz : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "IST-5:30"}) {
        ScopedTz scoped(tz);
        const uint64_t unix = 1000000000123456789ull;
        struct tm t {};
        uint32_t ns = 0;
        ASSERT_EQ(u32ECAT_DateTimeConverter_UnixTimeToTimeStruct(&unix, &t, &ns), ECAT_RESULT_OK);
        EXPECT_EQ(t.tm_year, 101);
        EXPECT_EQ(t.tm_mon, 8);
        EXPECT_EQ(t.tm_mday, 9);
        EXPECT_EQ(t.tm_hour, 1);
        EXPECT_EQ(t.tm_min, 46);
        EXPECT_EQ(t.tm_sec, 40);
        EXPECT_EQ(t.tm_isdst, 0);
        EXPECT_EQ(ns, 123456789u);
        uint64_t back = 0;
        ASSERT_EQ(u32ECAT_DateTimeConverter_TimeStructToUnixTime(&t, &back), ECAT_RESULT_OK);
        EXPECT_EQ(back, 1000000000000000000ull) << tz;
    }
}

TEST(EcatutilsDateTime, RecordBefore1970HasNoUnixTime) {
    ScopedTz scoped("UTC0");
    struct tm t {};
    t.tm_year = 60;
    t.tm_mday = 1;
    uint64_t unix = 77;
    EXPECT_EQ(u32ECAT_DateTimeConverter_TimeStructToUnixTime(&t, &unix), ECAT_RESULT_INVALID_ARG);
    EXPECT_EQ(unix, 77u);
    t.tm_year = 70;
    EXPECT_EQ(u32ECAT_DateTimeConverter_TimeStructToUnixTime(&t, &unix), ECAT_RESULT_OK);
    EXPECT_EQ(unix, 0u);
}

TEST(EcatutilsDateTime, CurrentOffsetsFollowTheZone) {
    {
        ScopedTz scoped("CET-1CEST,M3.5.0,M10.5.0/3");
        uint64_t now = 0;
        int64_t standard = 0, current = 0;
        uint32_t dst = 9;
        ASSERT_EQ(u32ECAT_DateTimeUtils_GetUnixTimeUtcEx1(&now, &standard, &current, &dst), ECAT_RESULT_OK);
        EXPECT_EQ(standard, 3600000000000ll);
        EXPECT_EQ(current, dst != 0 ? 7200000000000ll : 3600000000000ll);
    }
    {
        ScopedTz scoped("XYZ5");
        uint64_t now = 0;
        int64_t standard = 0, current = 0;
        uint32_t dst = 9;
        ASSERT_EQ(u32ECAT_DateTimeUtils_GetUnixTimeUtcEx1(&now, &standard, &current, &dst), ECAT_RESULT_OK);
        EXPECT_EQ(standard, -18000000000000ll);
        EXPECT_EQ(current, -18000000000000ll);
        EXPECT_EQ(dst, 0u);
        char abbr[128];
        memset(abbr, 'x', sizeof(abbr));
        EXPECT_EQ(u32ECAT_DateTimeUtils_GetLocalTimeZoneAbbr(abbr, sizeof(abbr)), ECAT_RESULT_OK);
        EXPECT_STREQ(abbr, "XYZ");
        EXPECT_EQ(abbr[127], 0);
        // A buffer the abbreviation fills holds its first characters and no
        // terminator; a buffer of size 0 is left as it is.
        char small[4] = {'x', 'x', 'x', 'x'};
        EXPECT_EQ(u32ECAT_DateTimeUtils_GetLocalTimeZoneAbbr(small, 3), ECAT_RESULT_OK);
        EXPECT_EQ(std::string(small, 4), "XYZx");
        EXPECT_EQ(u32ECAT_DateTimeUtils_GetLocalTimeZoneAbbr(small, 2), ECAT_RESULT_OK);
        EXPECT_EQ(std::string(small, 4), "XYZx");
        EXPECT_EQ(u32ECAT_DateTimeUtils_GetLocalTimeZoneAbbr(small, 0), ECAT_RESULT_OK);
        EXPECT_EQ(std::string(small, 4), "XYZx");
    }
    uint64_t a = 0, b = 0;
    EXPECT_EQ(u32ECAT_DateTimeUtils_GetUnixTimeNow(&a), ECAT_RESULT_OK);
    EXPECT_EQ(u32ECAT_DateTimeUtils_GetUnixTimeUtc(&b), ECAT_RESULT_OK);
    EXPECT_GE(b, a);
    EXPECT_GT(a, 946684800000000000ull);
    EXPECT_EQ(u32ECAT_DateTimeUtils_GetUnixTimeUtcEx1(&a, nullptr, nullptr, nullptr), ECAT_RESULT_INVALID_ARG);
}

TEST(EcatutilsDateTime, ZoneNameIsTheFirstLineOfTheZoneFile) {
    TestTempDir tmp;
    vECAT_DateTimeUtils_SetTimeZoneFile(tmp.write("timezone", "Europe/Berlin\nsecond line\n").c_str());
    char buf[64];
    EXPECT_EQ(u32ECAT_DateTimeUtils_GetLocalTimeZoneName(buf, sizeof(buf)), ECAT_RESULT_OK);
    EXPECT_STREQ(buf, "Europe/Berlin");
    EXPECT_EQ(u32ECAT_DateTimeUtils_GetLocalTimeZoneName(buf, 5), ECAT_RESULT_OK);
    EXPECT_STREQ(buf, "Euro");
    vECAT_DateTimeUtils_SetTimeZoneFile(tmp.path("missing").c_str());
    memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(u32ECAT_DateTimeUtils_GetLocalTimeZoneName(buf, sizeof(buf)), ECAT_RESULT_OTHER);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[63], 0);
    vECAT_DateTimeUtils_SetTimeZoneFile(nullptr);
    EXPECT_EQ(u32ECAT_DateTimeUtils_GetLocalTimeZoneName(nullptr, 4), ECAT_RESULT_INVALID_ARG);
}

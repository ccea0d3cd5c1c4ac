/*
 * Tests the text helpers: numbers to text in several bases, scaled numbers, IDN texts in both
 * directions, reading doubles, name and address checks, bounded copies, and reading lines and
 * words. The helpers keep no state between the calls shown, so each check stands alone except
 * where a buffer is reused on purpose to see what a call leaves untouched. Many cases sit right at
 * a limit, such as the smallest accepted buffer or the longest text.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <cstring>
#include <string>

#include "qorm_utils/StringHelper.h"
#include "qorm_utils/QORM_Types.h"

namespace {
std::string u32ToA(uint32_t v, uint16_t base) {
    // The longest result is base 2, with 32 digits and the terminator.
    char buf[33];
    StringHelper::vU32ToA(v, buf, base);
    return buf;
}
std::string u64ToA(uint64_t v, uint16_t base) {
    // Base 2 needs 64 digits and the terminator.
    char buf[65];
    StringHelper::vU64ToA(v, buf, base);
    return buf;
}
uint32_t attr(uint32_t places, uint32_t factor) {
    // The number of decimal places sits in the top byte and the factor below it: attr(2, 1) is
    // 0x02000001. A factor of 2^24 or more would run into the places.
    return (places << 24) | factor;
}
}  // namespace

TEST(EcatutilsQormStringHelper, UnsignedToTextInEveryBase) {
    // Except in base 10, the text is padded to the digits a full 32-bit value needs: 32 in base 2,
    // 11 in base 8, 8 in base 16.
    EXPECT_EQ(u32ToA(5, 2), std::string(29, '0') + "101");
    EXPECT_EQ(u32ToA(8, 8), "00000000010");
    EXPECT_EQ(u32ToA(255, 16), "000000FF");
    EXPECT_EQ(u32ToA(255, 10), "255");
    EXPECT_EQ(u32ToA(255, 3), "Unsupported Format in Export");
    // Digits follow the character order from '0', so 10 becomes ':', the character behind '9'.
    // Five bits per digit make 7 digits.
    EXPECT_EQ(u32ToA(10, 32), "000000:");
    EXPECT_EQ(u32ToA(0xFFFFFFFF, 128).size(), 5u);
    EXPECT_EQ(u32ToA(0xFFFFFFFF, 2), std::string(32, '1'));
    // The 64-bit form puts "0x" in front of its 16 digits, which the 32-bit form does not.
    EXPECT_EQ(u64ToA(255, 16), "0x00000000000000FF");
    EXPECT_EQ(u64ToA(~0ull, 2), std::string(64, '1'));
    EXPECT_EQ(u64ToA(1, 64).size(), 11u);
}

TEST(EcatutilsQormStringHelper, SignedAndScaledNumbersToText) {
    char buf[65];
    StringHelper::vI64ToA(-1, buf);
    // The 64-bit form ends in a line break, the 32-bit form below does not.
    EXPECT_STREQ(buf, "-1\r\n");
    StringHelper::vI32ToA(-1, buf);
    EXPECT_STREQ(buf, "-1");
    EXPECT_EQ(StringHelper::u32I32ToA(-12345, attr(2, 1), buf), 0u);
    EXPECT_STREQ(buf, "-123.45");
    EXPECT_EQ(StringHelper::u32I32ToA(-12345, attr(0, 0), buf), 0u);
    // With places and factor both 0 the number comes out unscaled.
    EXPECT_STREQ(buf, "-12345");
    StringHelper::vU32ToA(12345, attr(3, 1), buf, 10);
    EXPECT_STREQ(buf, "12.345");
    StringHelper::vU32ToA(12345, attr(3, 10), buf, 10);
    // The value is multiplied by the factor and divided by 10 to the places: 12345 * 10 / 1000 =
    // 123.45, written with all three places.
    EXPECT_STREQ(buf, "123.450");
    StringHelper::vU32ToA(12345, attr(3, 1), buf, 16);
    // Scaling works in base 10 only, and the text for an unsupported base ends in a line break
    // here, unlike in the unscaled form.
    EXPECT_STREQ(buf, "Unsupported Format in Export\r\n");
}

TEST(EcatutilsQormStringHelper, ScaledFactorAboveTenToThePlacesStaysFiniteAndInRoom) {
    char buf[40];
    memset(buf, 'x', sizeof(buf));
    // Floating-point flags stay set until cleared, so earlier calculations could otherwise make
    // the check below fail.
    feclearexcept(FE_ALL_EXCEPT);
    StringHelper::vU32ToA(0xFFFFFFFFu, attr(1, 0xFFFF), buf, 10);
    EXPECT_EQ(fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
    EXPECT_LT(strlen(buf), 32u);
    // 4294967295 * 65535 = 281470681677825, and one decimal place divides that by 10.
    EXPECT_STREQ(buf, "28147068167782.5");
    EXPECT_EQ(buf[33], 'x');
}

TEST(EcatutilsQormStringHelper, BaseOfNumberText) {
    uint16_t base = 0;
    EXPECT_STREQ(StringHelper::pcGetBaseFromString("0x1F", &base), "1F");
    EXPECT_EQ(base, 16);
    // A leading 0 alone is no octal prefix here: the base is 10 and nothing is skipped. Octal
    // needs "0o".
    EXPECT_STREQ(StringHelper::pcGetBaseFromString("017", &base), "017");
    EXPECT_EQ(base, 10);
    EXPECT_STREQ(StringHelper::pcGetBaseFromString("0B1", &base), "1");
    EXPECT_EQ(base, 2);
    EXPECT_STREQ(StringHelper::pcGetBaseFromString("0o7", &base), "7");
    EXPECT_EQ(base, 8);
}

TEST(EcatutilsQormStringHelper, IdnFormattersAndMinimumSizes) {
    char buf[32];
    EXPECT_EQ(StringHelper::u32IdnToA(0x0001, buf, 9), QORM_RESULT_OK);
    EXPECT_STREQ(buf, "S-0-0001");
    EXPECT_EQ(StringHelper::u32IdnToA(0xFFFF, buf, sizeof(buf)), QORM_RESULT_OK);
    // The top bit gives the letter P, the next three bits the 7, and the lower twelve bits 4095.
    EXPECT_STREQ(buf, "P-7-4095");
    EXPECT_EQ(StringHelper::u32IdnToA(1, buf, 8), QORM_RESULT_INVALID_ARG);
    EXPECT_EQ(StringHelper::u32EidnToA(0x01020001, buf, 17), QORM_RESULT_OK);
    EXPECT_STREQ(buf, "S-0-0001.1.2");
    // The text would need just 13 bytes, but the minimum of 17 holds whatever the value, so a
    // buffer that is accepted once fits any IDN.
    EXPECT_EQ(StringHelper::u32EidnToA(0x01020001, buf, 16), QORM_RESULT_INVALID_ARG);
    // The longest extended IDN text still fits the 17-byte minimum.
    EXPECT_EQ(StringHelper::u32EidnToA(0xFFFFFFFF, buf, 17), QORM_RESULT_OK);
    EXPECT_STREQ(buf, "P-7-4095.255.255");
}

struct IdnCase {
    const char* text;
    uint32_t result;
    uint16_t idn;
};

TEST(EcatutilsQormStringHelper, TextToIdnTable) {
    // P sets bit 15 and the middle number fills bits 12 to 14: "P-1-0015" is 0x8000 + 0x1000 +
    // 0x000F = 0x900F. So 8 in the middle and 4096 at the end do not fit. Text behind the number
    // is accepted, but a fifth digit is not. An expected 0xAAAA means that nothing was written; a
    // wrong letter still stores the number.
    const IdnCase cases[] = {
        {"P-1-0015", 0, 0x900F},
        {"S-0-1050x", 0, 1050},
        {"S-8-0001", QORM_PARSE_MALFORMED, 0xAAAA},
        {"S-0-4096", QORM_PARSE_MALFORMED, 0xAAAA},
        {"S-0-00001", QORM_PARSE_MALFORMED, 0xAAAA},
        {"X-0-0001", QORM_PARSE_BAD_LETTER, 0x0001},
        {"S-", QORM_PARSE_MALFORMED, 0xAAAA},
        {"", QORM_PARSE_MALFORMED, 0xAAAA},
        {"S-0-1-2", QORM_PARSE_MALFORMED, 0xAAAA},
        // The number is read as the C library reads it: leading blanks are
        // skipped, an empty run reads as 0.
        {"S-0- 12", 0, 12},
        {"P-0-\t4095", 0, 0x8FFF},
        {"S-0- 4096", QORM_PARSE_MALFORMED, 0xAAAA},
        {"S-0-", 0, 0},
        {"S-0-+12", 0, 12},
        {"S-0--1", QORM_PARSE_MALFORMED, 0xAAAA},
    };
    for (const auto& c : cases) {
        // Set anew for each case, so a value left by the case before cannot hide a missing write.
        uint16_t idn = 0xAAAA;
        EXPECT_EQ(StringHelper::u32AToIdn(c.text, &idn), c.result) << c.text;
        EXPECT_EQ(idn, c.idn) << c.text;
    }
    // A missing text or result is refused, not read or written.
    uint16_t idn = 0;
    uint32_t eidn = 0;
    uint64_t sidn = 0;
    double d = 0;
    EXPECT_EQ(StringHelper::u32AToIdn(nullptr, &idn), QORM_RESULT_INVALID_ARG);
    EXPECT_EQ(StringHelper::u32AToIdn("S-0-0001", nullptr), QORM_RESULT_INVALID_ARG);
    EXPECT_EQ(StringHelper::u32AToEidn(nullptr, &eidn), QORM_RESULT_INVALID_ARG);
    EXPECT_EQ(StringHelper::u32AToSidn("S-0-0001", nullptr), QORM_RESULT_INVALID_ARG);
    EXPECT_EQ(StringHelper::u32AToDouble(nullptr, &d), QORM_RESULT_INVALID_ARG);
    EXPECT_EQ(sidn, 0u);
}

TEST(EcatutilsQormStringHelper, TextToExtendedAndSixtyFourBitIdn) {
    uint32_t eidn = 0;
    EXPECT_EQ(StringHelper::u32AToEidn("S-0-1050.1.2", &eidn), 0u);
    // 1050 is 0x041A in the lower half; the 1 goes into the top byte and the 2 into the byte below
    // it. Each has 8 bits, which is why 256 is refused next.
    EXPECT_EQ(eidn, 0x0102041Au);
    EXPECT_EQ(StringHelper::u32AToEidn("S-0-1050.256", &eidn), QORM_PARSE_MALFORMED);
    // Trailing text is malformed here, although u32AToIdn accepts "S-0-1050x".
    EXPECT_EQ(StringHelper::u32AToEidn("S-0-1050x", &eidn), QORM_PARSE_MALFORMED);
    // Blanks before a number are skipped; the part behind it follows the number.
    EXPECT_EQ(StringHelper::u32AToEidn("S-0- 1050. 1. 2", &eidn), 0u);
    EXPECT_EQ(eidn, 0x0102041Au);
    EXPECT_EQ(StringHelper::u32AToEidn("S-0- 1050 .1", &eidn), QORM_PARSE_MALFORMED);
    uint64_t sidn = 0;
    EXPECT_EQ(StringHelper::u32AToSidn("D001:P-0-0001.0.1", &sidn), 0u);
    // The 1 of D001 is in the top byte, and the lower half is the extended IDN: 0x8001 for
    // P-0-0001 with .0.1 above it. The letter K adds 0x2B in bits 32 to 39 instead of setting bit
    // 15.
    EXPECT_EQ(sidn, 0x0100000000018001ull);
    EXPECT_EQ(StringHelper::u32AToSidn("D001:K-0-0001", &sidn), 0u);
    EXPECT_EQ(sidn, 0x0100002B00000001ull);
    EXPECT_EQ(StringHelper::u32AToSidn("S-0-0001", &sidn), 0u);
    EXPECT_EQ(sidn, 0x00000001ull);
    sidn = 77;
    EXPECT_EQ(StringHelper::u32AToSidn("D001:Z-0-0001", &sidn), QORM_PARSE_BAD_LETTER);
    // A wrong letter leaves the result unchanged, whereas u32AToIdn stores the number in that
    // case.
    EXPECT_EQ(sidn, 77u);
}

TEST(EcatutilsQormStringHelper, TextToDouble) {
    double d = 0;
    // The text must be a writable array, because the comma is replaced by a point in the caller's
    // own buffer.
    char a[] = "1,5";
    EXPECT_EQ(StringHelper::u32AToDouble(a, &d), 0u);
    EXPECT_DOUBLE_EQ(d, 1.5);
    EXPECT_STREQ(a, "1.5");
    // A unit may follow when a blank separates it from the number; "1.5kg" is refused.
    char b[] = "1.5 kg";
    EXPECT_EQ(StringHelper::u32AToDouble(b, &d), 0u);
    EXPECT_DOUBLE_EQ(d, 1.5);
    char c[] = "1.5kg";
    EXPECT_EQ(StringHelper::u32AToDouble(c, &d), QORM_PARSE_MALFORMED);
    char e[] = "2e3";
    EXPECT_EQ(StringHelper::u32AToDouble(e, &d), 0u);
    EXPECT_DOUBLE_EQ(d, 2000.0);
    char f[] = "";
    EXPECT_EQ(StringHelper::u32AToDouble(f, &d), QORM_PARSE_MALFORMED);
    char g[] = "1.2.3";
    EXPECT_EQ(StringHelper::u32AToDouble(g, &d), QORM_PARSE_MALFORMED);
    char h[] = "1.5";
    StringHelper::vConvertFloatPoint(h, StringHelper::eGppFloatPointDir_PointToComma);
    EXPECT_STREQ(h, "1,5");
}

TEST(EcatutilsQormStringHelper, IecNamesIpOctetsAndBoundedCopy) {
    EXPECT_TRUE(StringHelper::boIsValidIecName("_Axis_1"));
    EXPECT_TRUE(StringHelper::boIsValidIecName("a_"));
    for (const char* bad : {"1Axis", "Axis__1", "Axis-1", ""}) {
        EXPECT_FALSE(StringHelper::boIsValidIecName(bad)) << bad;
    }
    EXPECT_FALSE(StringHelper::boIsValidIecName(nullptr));

    rGPP_IP_ADDR ip{};
    StringHelper::vGetIpAddressOctets("192.168.1.10", &ip);
    // The bytes are stored in reverse: index 0 holds the last number of the address and index 3
    // the first.
    EXPECT_EQ(ip.au8Byte[0], 10);
    EXPECT_EQ(ip.au8Byte[1], 1);
    EXPECT_EQ(ip.au8Byte[2], 168);
    EXPECT_EQ(ip.au8Byte[3], 192);
    StringHelper::vGetIpAddressOctets("10.1", &ip);
    // A short address fills from the first number on, and the remaining bytes are set to 0,
    // replacing the 10 and 1 of the call before.
    EXPECT_EQ(ip.au8Byte[0], 0);
    EXPECT_EQ(ip.au8Byte[1], 0);
    EXPECT_EQ(ip.au8Byte[2], 1);
    EXPECT_EQ(ip.au8Byte[3], 10);
    StringHelper::vGetIpAddressOctets("1234567890123456", &ip);
    EXPECT_EQ(ip.au8Byte[0] | ip.au8Byte[1] | ip.au8Byte[2] | ip.au8Byte[3], 0);

    char buf[8] = "zzzzzzz";
    // Returns the full source length, 6, so a result not below the buffer size tells the caller
    // that the text was cut. With size 0 nothing is written and "abc" remains.
    EXPECT_EQ(StringHelper::strlcpy(buf, "abcdef", 4), 6u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(StringHelper::strlcpy(buf, "abcdef", 0), 6u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(StringHelper::i32StrIcaseCmp("AbC", "abc"), 0);
    EXPECT_EQ(StringHelper::i32StrNIcaseCmp("AbCx", "abcy", 3), 0);
}

TEST(EcatutilsQormStringHelper, LineReaderGrowsIn256ByteSteps) {
    struct Case {
        std::string content;
        ssize_t length;
        size_t size;
    };
    // The terminator needs room too: 255 characters fill 256 bytes exactly, while 256 characters
    // need a second step to 512. The line feed is dropped but a carriage return is kept and
    // counted. An empty file gives length 0, not -1, with a buffer allocated all the same.
    const Case cases[] = {
        {std::string(300, 'a') + "\n", 300, 512},
        {std::string(256, 'a'), 256, 512},
        {std::string(255, 'a'), 255, 256},
        {"a\r\nb", 2, 256},
        {"", 0, 256},
    };
    for (const auto& c : cases) {
        FILE* f = tmpfile();
        fwrite(c.content.data(), 1, c.content.size(), f);
        // Goes back to the start, since writing left the position at the end of the file.
        rewind(f);
        char* line = nullptr;
        size_t size = 0;
        EXPECT_EQ(StringHelper::getline(&line, &size, f), c.length);
        EXPECT_EQ(size, c.size);
        // The buffer was allocated by the reader and belongs to the caller.
        free(line);
        fclose(f);
    }
    char* line = nullptr;
    size_t size = 0;
    errno = 0;
    EXPECT_EQ(StringHelper::getline(&line, &size, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(EcatutilsQormStringHelper, WordsAreRunsOfGraphicCharacters) {
    const char* text = "  eth0  eth1\tx ";
    uint32_t count = 0;
    EXPECT_EQ(StringHelper::u32GetNumWords(text, &count), QORM_RESULT_OK);
    EXPECT_EQ(count, 3u);
    char buf[16];
    EXPECT_EQ(StringHelper::u32GetWord(text, 1, buf, sizeof(buf)), QORM_RESULT_OK);
    EXPECT_STREQ(buf, "eth1");
    // Word numbers start at 0, so 3 is already behind the last of three words.
    EXPECT_EQ(StringHelper::u32GetWord(text, 3, buf, sizeof(buf)), QORM_RESULT_FAILED);
    char small[4] = "abc";
    // "eth0" needs 5 bytes with its terminator. A word that does not fit is not cut, and the
    // buffer keeps its old text.
    EXPECT_EQ(StringHelper::u32GetWord(text, 0, small, sizeof(small)), QORM_RESULT_NO_ROOM);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(StringHelper::u32GetWord("", 0, buf, sizeof(buf)), QORM_RESULT_FAILED);
    EXPECT_EQ(StringHelper::u32GetNumWords(nullptr, &count), QORM_RESULT_INVALID_ARG);
}

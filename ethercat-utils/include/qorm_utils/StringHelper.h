// Text functions of the EtherCAT side: numbers in several bases, drive
// parameter identifiers (IDN), decimal numbers, character classes, IEC
// identifiers, IPv4 octets, bounded copy, line reader and word splitting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

// Four bytes; the first octet of a dotted address goes into the fourth byte.
struct rGPP_IP_ADDR {
    uint8_t au8Byte[4];
};

// Results of the text parsers (u32AToIdn, u32AToEidn, u32AToSidn, u32AToDouble).
#define QORM_PARSE_OK         0u
#define QORM_PARSE_MALFORMED  0xFFFFFFF6u  // -10
#define QORM_PARSE_BAD_LETTER 0xFFFFFFF5u  // -11

class StringHelper {
public:
    enum eGppFloatPointDir : uint32_t {
        eGppFloatPointDir_PointToComma = 0,
        eGppFloatPointDir_CommaToPoint = 1,
    };

    virtual ~StringHelper();

    // Room: 33 bytes (32-bit), 65 bytes (64-bit).
    static void vU32ToA(uint32_t u32Value, char* pcBuffer, uint16_t u16Base);
    // Scaled by a parameter attribute; room: 32 bytes.
    static void vU32ToA(uint32_t u32Value, uint32_t u32Attribute, char* pcBuffer, uint16_t u16Base);
    static void vU64ToA(uint64_t u64Value, char* pcBuffer, uint16_t u16Base);
    static void vI16ToA(int16_t i16Value, char* pcBuffer);
    static void vI32ToA(int32_t i32Value, char* pcBuffer);
    static void vI64ToA(int64_t i64Value, char* pcBuffer);
    static uint32_t u32I16ToA(int16_t i16Value, uint32_t u32Attribute, char* pcBuffer);
    static uint32_t u32I32ToA(int32_t i32Value, uint32_t u32Attribute, char* pcBuffer);
    static const char* pcGetBaseFromString(const char* pcText, uint16_t* pu16Base);

    static uint32_t u32IdnToA(uint16_t u16Idn, char* pcBuffer, uint32_t u32Size);
    static uint32_t u32EidnToA(uint32_t u32Eidn, char* pcBuffer, uint32_t u32Size);
    static uint32_t u32AToIdn(const char* pcText, uint16_t* pu16Idn);
    static uint32_t u32AToEidn(const char* pcText, uint32_t* pu32Eidn);
    static uint32_t u32AToSidn(const char* pcText, uint64_t* pu64Sidn);

    static void vConvertFloatPoint(char* pcText, eGppFloatPointDir eDirection);
    static uint32_t u32AToDouble(char* pcText, double* pdValue);

    static bool boCharIsWhiteSpaceOrEnd(char c);
    static bool boCharIsWhiteSpaceOrEnd(wchar_t c);
    static bool boCharIsInNumber(char c);
    static bool boCharIsInNumber(wchar_t c);
    static bool boCharIsInFloatNumber(char c);
    static bool boCharIsInFloatNumber(wchar_t c);
    static bool boIsValidIecName(const char* pcText);
    static void vGetIpAddressOctets(const char* pcText, rGPP_IP_ADDR* prAddress);

    static size_t strlcpy(char* pcDestination, const char* pcSource, size_t sSize);
    static int32_t i32StrIcaseCmp(const char* pcA, const char* pcB);
    static int32_t i32StrNIcaseCmp(const char* pcA, const char* pcB, size_t sCount);
    // The caller owns *ppcLine afterwards and releases it with free().
    static ssize_t getline(char** ppcLine, size_t* psSize, FILE* pStream);

    static uint32_t u32GetNumWords(const char* pcText, uint32_t* pu32Count);
    static uint32_t u32GetWord(const char* pcText, uint32_t u32Index, char* pcBuffer, uint32_t u32Size);
};

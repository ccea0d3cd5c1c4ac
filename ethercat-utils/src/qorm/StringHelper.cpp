/*
 * Converts numbers and parameter identifiers to and from text, with helpers for characters, words,
 * lines and IP addresses. The number formatters take no buffer size, so the caller must provide
 * the room: 33 bytes for values up to 32 bits and 65 for 64-bit ones. The identifier parsers share
 * boParseIdnCore and boParseEidnTail, which leave the leading letter to the public methods, and
 * u32AToSidn falls back to u32AToEidn for text without a prefix. The methods keep no state between
 * calls.
 */
#include "qorm_utils/StringHelper.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "qorm_utils/QORM_Types.h"

namespace {

constexpr const char* kUnsupported = "Unsupported Format in Export";

// Number of bits of a power-of-two base from 2 to 128, else 0.
unsigned uBitsOfBase(uint16_t u16Base) {
    for (unsigned bits = 1; bits <= 7; ++bits) {
        if (u16Base == (1u << bits)) {
            return bits;
        }
    }
    return 0;
}

// Writes a fixed number of digits with leading zeros. 32 bits in base 8, at 3 bits a digit, take
// (32 + 2) / 3 = 11 digits. Base 2 is the longest case: 32 or 64 digits plus the terminator, which
// just fills 33 or 65 bytes.
void vWritePow2Digits(uint64_t u64Value, unsigned uWidth, unsigned uBits, char* pcBuffer) {
    const unsigned n = (uWidth + uBits - 1) / uBits;
    const uint64_t mask = (1ull << uBits) - 1;
    for (unsigned i = 0; i < n; ++i) {
        // The lowest digit is produced first, so the buffer is filled from the back.
        pcBuffer[n - 1 - i] = static_cast<char>('0' + (u64Value & mask));
        u64Value >>= uBits;
    }
    pcBuffer[n] = '\0';
}

// Character at position i, or '\0' when the text ends before it.
char cAt(const char* pcText, size_t i) {
    // Walks up to i and does not index straight away, so a shorter text is not read past its
    // terminator.
    for (size_t k = 0; k < i; ++k) {
        if (pcText[k] == '\0') {
            return '\0';
        }
    }
    return pcText[i];
}

// Signs count as part of the run, so "12-3" has a run of 4, while "4095.1" stops at the point with
// 4.
size_t sRunLength(const char* pcText) {
    size_t n = 0;
    while (StringHelper::boCharIsInNumber(pcText[n]) && !StringHelper::boCharIsWhiteSpaceOrEnd(pcText[n])) {
        ++n;
    }
    return n;
}

// Reads the number at pcText: its run is at most sMaxLen characters, its value
// at most u32Max, and (when boMustReach) the conversion reaches the end of the
// run. The conversion reads the text itself, so blanks before the digits are
// skipped as the C library does; *psEnd is where the number ends.
bool boReadRun(const char* pcText, size_t sMaxLen, uint32_t u32Max, bool boMustReach, uint32_t* pu32Value,
               size_t* psEnd) {
    const size_t run = sRunLength(pcText);
    if (run > sMaxLen) {
        return false;
    }
    char* end = nullptr;
    // strtoul sets errno only on failure, so an old ERANGE would otherwise be taken for its own.
    errno = 0;
    const unsigned long v = strtoul(pcText, &end, 10);
    // A minus sign makes strtoul wrap, so "-1" becomes a huge value and fails the range test.
    if (errno == ERANGE || v > u32Max) {
        return false;
    }
    // The run and the converted length can differ. " 12" has a run of 0 but converts 3 characters,
    // so the larger one marks the end. "12-3" has a run of 4 but converts 2, which fails when
    // boMustReach is set.
    const auto converted = static_cast<size_t>(end - pcText);
    if (boMustReach && converted < run) {
        return false;
    }
    *pu32Value = static_cast<uint32_t>(v);
    *psEnd = converted > run ? converted : run;
    return true;
}

// Steps shared by the IDN parsers: "L-s-nnnn" at pcText; on success returns
// number + set * 4096 and the position behind the number's run.
bool boParseIdnCore(const char* pcText, uint32_t* pu32Idn, size_t* psEnd) {
    // Once position 3 is known to hold '-', index 2 and the text from index 4 on can be read
    // directly, as the terminator must come later.
    if (cAt(pcText, 1) != '-' || cAt(pcText, 3) != '-') {
        return false;
    }
    const char set = pcText[2];
    if (set < '0' || set > '7') {
        return false;
    }
    uint32_t number = 0;
    size_t run = 0;
    // Four digits up to 4095 fill the low 12 bits, and the set goes above them: "S-1-0005" gives 5
    // + 4096 = 4101. Bit 15 stays free for the caller to mark 'P'.
    if (!boReadRun(pcText + 4, 4, 4095, true, &number, &run)) {
        return false;
    }
    *pu32Idn = number + static_cast<uint32_t>(set - '0') * 4096u;
    *psEnd = 4 + run;
    return true;
}

// ".instance.element" behind an IDN; adds them to *pu32Eidn.
bool boParseEidnTail(const char* pcTail, uint32_t* pu32Eidn) {
    if (*pcTail == '\0') {
        return true;
    }
    if (*pcTail != '.') {
        return false;
    }
    ++pcTail;
    uint32_t instance = 0;
    size_t run = 0;
    if (!boReadRun(pcTail, 3, 255, true, &instance, &run)) {
        return false;
    }
    pcTail += run;
    uint32_t element = 0;
    if (*pcTail == '.') {
        ++pcTail;
        if (!boReadRun(pcTail, 3, 255, false, &element, &run)) {
            return false;
        }
    } else if (*pcTail != '\0') {
        return false;
    }
    *pu32Eidn += element * 65536u + instance * 16777216u;
    return true;
}

void vFormatScaled(double dValue, int iPlaces, char* pcBuffer) {
    snprintf(pcBuffer, 32, "%.*f", iPlaces, dValue);
}

// value / (10^places / factor); a factor above 10^places would make that
// divisor 0, so the scaling is then done as value * factor / 10^places.
double dScale(double dValue, uint32_t u32Places, uint32_t u32Factor) {
    // Callers take the places from four bits, so at most 15 are possible and the power fits
    // easily. With 2 places and factor 5 the divisor is 100 / 5 = 20, and 40 becomes 2. With 0
    // places and factor 10 the divisor is 0, so 7 becomes 7 * 10 / 1 = 70.
    uint64_t pow10 = 1;
    for (uint32_t i = 0; i < u32Places; ++i) {
        pow10 *= 10;
    }
    const uint64_t factor = u32Factor == 0 ? 1 : u32Factor;
    const uint64_t divisor = pow10 / factor;
    if (divisor != 0) {
        return dValue / static_cast<double>(divisor);
    }
    return dValue * static_cast<double>(factor) / static_cast<double>(pow10);
}

}  // namespace

StringHelper::~StringHelper() = default;

// Base 16 gives eight digits without a prefix, unlike the 64-bit version, which writes "0x" and
// sixteen digits. Base 16 has to be tested before uBitsOfBase, which would accept it as 4 bits a
// digit and skip the letters.
void StringHelper::vU32ToA(uint32_t u32Value, char* pcBuffer, uint16_t u16Base) {
    if (pcBuffer == nullptr) {
        return;
    }
    if (u16Base == 10) {
        snprintf(pcBuffer, 33, "%" PRIu32, u32Value);
    } else if (u16Base == 16) {
        snprintf(pcBuffer, 33, "%08" PRIX32, u32Value);
    } else if (const unsigned bits = uBitsOfBase(u16Base); bits != 0) {
        vWritePow2Digits(u32Value, 32, bits, pcBuffer);
    } else {
        snprintf(pcBuffer, 33, "%s", kUnsupported);
    }
}

void StringHelper::vU64ToA(uint64_t u64Value, char* pcBuffer, uint16_t u16Base) {
    if (pcBuffer == nullptr) {
        return;
    }
    if (u16Base == 10) {
        snprintf(pcBuffer, 65, "%" PRIu64, u64Value);
    } else if (u16Base == 16) {
        snprintf(pcBuffer, 65, "0x%.16" PRIX64, u64Value);
    } else if (const unsigned bits = uBitsOfBase(u16Base); bits != 0) {
        vWritePow2Digits(u64Value, 64, bits, pcBuffer);
    } else {
        snprintf(pcBuffer, 65, "%s", kUnsupported);
    }
}

// The attribute holds the decimal places in bits 24 to 27 and the factor in bits 0 to 15. With
// 0x02000001, two places and factor 1, the value 1234 is written as "12.34". An attribute without
// scaling goes to the plain version, where other bases are possible; scaled output exists in base
// 10 only.
void StringHelper::vU32ToA(uint32_t u32Value, uint32_t u32Attribute, char* pcBuffer, uint16_t u16Base) {
    if (pcBuffer == nullptr) {
        return;
    }
    const uint32_t places = (u32Attribute >> 24) & 0x0Fu;
    const uint32_t factor = u32Attribute & 0xFFFFu;
    if ((factor == 0 || factor == 1) && places == 0) {
        vU32ToA(u32Value, pcBuffer, u16Base);
        return;
    }
    if (u16Base != 10) {
        snprintf(pcBuffer, 32, "%s\r\n", kUnsupported);
        return;
    }
    vFormatScaled(dScale(u32Value, places, factor), static_cast<int>(places), pcBuffer);
}

void StringHelper::vI16ToA(int16_t i16Value, char* pcBuffer) {
    if (pcBuffer != nullptr) {
        snprintf(pcBuffer, 33, "%d", i16Value);
    }
}

void StringHelper::vI32ToA(int32_t i32Value, char* pcBuffer) {
    if (pcBuffer != nullptr) {
        snprintf(pcBuffer, 33, "%" PRId32, i32Value);
    }
}

// Appends a carriage return and line feed, which the 16-bit and 32-bit versions do not.
void StringHelper::vI64ToA(int64_t i64Value, char* pcBuffer) {
    if (pcBuffer != nullptr) {
        snprintf(pcBuffer, 65, "%" PRId64 "%s", i64Value, "\r\n");
    }
}

// Widening to int32_t keeps the sign, so both sizes share one scaling path.
uint32_t StringHelper::u32I16ToA(int16_t i16Value, uint32_t u32Attribute, char* pcBuffer) {
    return u32I32ToA(i16Value, u32Attribute, pcBuffer);
}

// Uses the attribute layout of the scaled vU32ToA. The return value is 0 on every path, a null
// buffer included.
uint32_t StringHelper::u32I32ToA(int32_t i32Value, uint32_t u32Attribute, char* pcBuffer) {
    if (pcBuffer == nullptr) {
        return 0;
    }
    const uint32_t places = (u32Attribute >> 24) & 0x0Fu;
    const uint32_t factor = u32Attribute & 0xFFFFu;
    if ((factor == 0 || factor == 1) && places == 0) {
        vI32ToA(i32Value, pcBuffer);
        return 0;
    }
    vFormatScaled(dScale(i32Value, places, factor), static_cast<int>(places), pcBuffer);
    return 0;
}

// Returns a pointer into pcText behind the prefix, so nothing is allocated. "0x1F" gives base 16
// and "1F". A leading zero alone does not mean octal: "017" comes back whole with base 10. Null
// text is returned as null.
const char* StringHelper::pcGetBaseFromString(const char* pcText, uint16_t* pu16Base) {
    if (pu16Base != nullptr) {
        *pu16Base = 10;
    }
    if (pcText == nullptr || pcText[0] != '0' || pcText[1] == '\0') {
        return pcText;
    }
    uint16_t base = 0;
    switch (pcText[1]) {
        case 'b': case 'B': base = 2; break;
        case 'o': case 'O': base = 8; break;
        case 'x': case 'X': base = 16; break;
        default: return pcText;
    }
    if (pu16Base != nullptr) {
        *pu16Base = base;
    }
    return pcText + 2;
}

// Bit 15 selects the letter, bits 12 to 14 the set and bits 0 to 11 the number, so 0x8064 becomes
// "P-0-0100". The output is 8 characters long, hence the minimum size of 9.
uint32_t StringHelper::u32IdnToA(uint16_t u16Idn, char* pcBuffer, uint32_t u32Size) {
    if (pcBuffer == nullptr || u32Size < 9) {
        return QORM_RESULT_INVALID_ARG;
    }
    memset(pcBuffer, 0, u32Size);
    snprintf(pcBuffer, u32Size, "%c-%c-%.4d", (u16Idn & 0x8000u) ? 'P' : 'S', '0' + ((u16Idn >> 12) & 7),
             u16Idn & 0x0FFF);
    return QORM_RESULT_OK;
}

// The low half is formatted by u32IdnToA, followed by instance and element: 0x01020064 becomes
// "S-0-0100.1.2". The longest result, "P-7-4095.255.255", has 16 characters and needs 17 bytes.
uint32_t StringHelper::u32EidnToA(uint32_t u32Eidn, char* pcBuffer, uint32_t u32Size) {
    if (pcBuffer == nullptr || u32Size <= 16) {
        return QORM_RESULT_INVALID_ARG;
    }
    char idn[16];
    u32IdnToA(static_cast<uint16_t>(u32Eidn & 0xFFFFu), idn, sizeof(idn));
    memset(pcBuffer, 0, u32Size);
    snprintf(pcBuffer, u32Size, "%s.%u.%u", idn, (u32Eidn >> 24) & 0xFFu, (u32Eidn >> 16) & 0xFFu);
    return QORM_RESULT_OK;
}

uint32_t StringHelper::u32AToIdn(const char* pcText, uint16_t* pu16Idn) {
    if (pcText == nullptr || pu16Idn == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    uint32_t idn = 0;
    size_t end = 0;
    if (!boParseIdnCore(pcText, &idn, &end)) {
        return QORM_PARSE_MALFORMED;
    }
    if (pcText[0] == 'P') {
        *pu16Idn = static_cast<uint16_t>(idn | 0x8000u);
        return QORM_PARSE_OK;
    }
    *pu16Idn = static_cast<uint16_t>(idn);
    // With a letter other than 'S' or 'P' the number is already stored when QORM_PARSE_BAD_LETTER
    // is returned. Malformed text leaves the output alone.
    return pcText[0] == 'S' ? QORM_PARSE_OK : QORM_PARSE_BAD_LETTER;
}

uint32_t StringHelper::u32AToEidn(const char* pcText, uint32_t* pu32Eidn) {
    if (pcText == nullptr || pu32Eidn == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    uint32_t eidn = 0;
    size_t end = 0;
    if (!boParseIdnCore(pcText, &eidn, &end) || !boParseEidnTail(pcText + end, &eidn)) {
        return QORM_PARSE_MALFORMED;
    }
    if (pcText[0] == 'P') {
        *pu32Eidn = eidn | 0x8000u;
        return QORM_PARSE_OK;
    }
    *pu32Eidn = eidn;
    return pcText[0] == 'S' ? QORM_PARSE_OK : QORM_PARSE_BAD_LETTER;
}

// Reads "Lppp:L-s-nnnn" with an optional instance and element. The prefix goes into bits 56 to 63,
// the type from bit 32 up and the EIDN into the low 32 bits. A prefix of 001 with "A-0-0100" gives
// 0x0100000100000064.
uint32_t StringHelper::u32AToSidn(const char* pcText, uint64_t* pu64Sidn) {
    if (pcText == nullptr || pu64Sidn == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    // Without all three separators in place the text is read as a plain EIDN and the upper half
    // stays 0. On this path the output is written even on failure, as 0 if the text is malformed.
    if (cAt(pcText, 4) != ':' || cAt(pcText, 6) != '-' || cAt(pcText, 8) != '-') {
        uint32_t eidn = 0;
        const uint32_t result = u32AToEidn(pcText, &eidn);
        *pu64Sidn = eidn;
        return result;
    }
    uint32_t prefix = 0;
    size_t run = 0;
    if (!boReadRun(pcText + 1, 3, 255, true, &prefix, &run)) {
        return QORM_PARSE_MALFORMED;
    }
    // From the type letter on the text reads like an IDN: "L-s-nnnn[.i[.e]]".
    uint32_t eidn = 0;
    size_t end = 0;
    if (!boParseIdnCore(pcText + 5, &eidn, &end) || !boParseEidnTail(pcText + 5 + end, &eidn)) {
        return QORM_PARSE_MALFORMED;
    }
    uint64_t type = 0;
    switch (pcText[5]) {
        case 'S': type = 0; break;
        // 'P' shares type 0 with 'S' and differs only in bit 15, as in a plain IDN.
        case 'P': eidn |= 0x8000u; break;
        case 'A': type = 1; break;
        case 'C': type = 2; break;
        case 'K': type = 0x2B; break;
        case 'M': type = 0x2D; break;
        case 'N': type = 0x2E; break;
        case 'O': type = 0x2F; break;
        default: return QORM_PARSE_BAD_LETTER;
    }
    *pu64Sidn = static_cast<uint64_t>(eidn) + (type << 32) + (static_cast<uint64_t>(prefix) << 56);
    return QORM_PARSE_OK;
}

void StringHelper::vConvertFloatPoint(char* pcText, eGppFloatPointDir eDirection) {
    if (pcText == nullptr) {
        return;
    }
    char from = 0;
    char to = 0;
    if (eDirection == eGppFloatPointDir_PointToComma) {
        from = '.';
        to = ',';
    } else if (eDirection == eGppFloatPointDir_CommaToPoint) {
        from = ',';
        to = '.';
    } else {
        return;
    }
    // Changes the first match only and works in place, so the text must be writable.
    if (char* p = strchr(pcText, from); p != nullptr) {
        *p = to;
    }
}

// Changes the caller's text: a first comma becomes a point before conversion, so "1,5" reads as
// 1.5. "1,234.5" turns into "1.234.5", where strtod stops at the second point, and the result is
// QORM_PARSE_MALFORMED although *pdValue has been written.
uint32_t StringHelper::u32AToDouble(char* pcText, double* pdValue) {
    if (pcText == nullptr || pdValue == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    if (pcText[0] == '\0') {
        return QORM_PARSE_MALFORMED;
    }
    size_t n = 0;
    while (boCharIsInFloatNumber(pcText[n]) && !boCharIsWhiteSpaceOrEnd(pcText[n])) {
        ++n;
    }
    if (!boCharIsWhiteSpaceOrEnd(pcText[n])) {
        return QORM_PARSE_MALFORMED;
    }
    vConvertFloatPoint(pcText, eGppFloatPointDir_CommaToPoint);
    char* end = nullptr;
    *pdValue = strtod(pcText, &end);
    return end < pcText + n ? QORM_PARSE_MALFORMED : QORM_PARSE_OK;
}

bool StringHelper::boCharIsWhiteSpaceOrEnd(char c) {
    return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ';
}
bool StringHelper::boCharIsWhiteSpaceOrEnd(wchar_t c) {
    return c == L'\0' || c == L'\t' || c == L'\n' || c == L'\r' || c == L' ';
}
bool StringHelper::boCharIsInNumber(char c) {
    return c == '+' || c == '-' || (c >= '0' && c <= '9');
}
bool StringHelper::boCharIsInNumber(wchar_t c) {
    return c == L'+' || c == L'-' || (c >= L'0' && c <= L'9');
}
bool StringHelper::boCharIsInFloatNumber(char c) {
    return boCharIsInNumber(c) || c == ',' || c == '.' || c == 'E' || c == 'e';
}
bool StringHelper::boCharIsInFloatNumber(wchar_t c) {
    return boCharIsInNumber(c) || c == L',' || c == L'.' || c == L'E' || c == L'e';
}

bool StringHelper::boIsValidIecName(const char* pcText) {
    if (pcText == nullptr || pcText[0] == '\0') {
        return false;
    }
    for (size_t i = 0; pcText[i] != '\0'; ++i) {
        const char c = pcText[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        // A digit may not come first and two underscores may not touch: "_a1" passes, "1a" and
        // "a__b" do not. The i == 0 test keeps i - 1 from being evaluated at the start.
        if (letter || (digit && i > 0) || (c == '_' && (i == 0 || pcText[i - 1] != '_'))) {
            continue;
        }
        return false;
    }
    return true;
}

void StringHelper::vGetIpAddressOctets(const char* pcText, rGPP_IP_ADDR* prAddress) {
    if (prAddress == nullptr) {
        return;
    }
    memset(prAddress->au8Byte, 0, sizeof(prAddress->au8Byte));
    if (pcText == nullptr || strnlen(pcText, 16) > 15) {
        return;
    }
    uint8_t octets[4] = {};
    const char* p = pcText;
    for (int i = 0; i < 4 && *p != '\0'; ++i) {
        char* end = nullptr;
        octets[i] = static_cast<uint8_t>(strtoul(p, &end, 10) & 0xFFu);
        p = end;
        if (i < 3) {
            if (*p == '\0') {
                break;
            }
            ++p;
        }
    }
    prAddress->au8Byte[3] = octets[0];
    prAddress->au8Byte[2] = octets[1];
    prAddress->au8Byte[1] = octets[2];
    prAddress->au8Byte[0] = octets[3];
}

// Returns the full source length, so a result of sSize or more means the text was cut: "abcdef"
// into 4 bytes stores "abc" and returns 6. memmove lets source and destination overlap.
size_t StringHelper::strlcpy(char* pcDestination, const char* pcSource, size_t sSize) {
    if (pcSource == nullptr) {
        if (pcDestination != nullptr && sSize != 0) {
            pcDestination[0] = '\0';
        }
        return 0;
    }
    const size_t len = strlen(pcSource);
    if (pcDestination != nullptr && sSize != 0) {
        const size_t n = len < sSize - 1 ? len : sSize - 1;
        memmove(pcDestination, pcSource, n);
        pcDestination[n] = '\0';
    }
    return len;
}

// Neither pointer is tested, and strcasecmp needs two valid strings.
int32_t StringHelper::i32StrIcaseCmp(const char* pcA, const char* pcB) {
    return strcasecmp(pcA, pcB);
}

int32_t StringHelper::i32StrNIcaseCmp(const char* pcA, const char* pcB, size_t sCount) {
    return strncasecmp(pcA, pcB, sCount);
}

// Allocates a new buffer on each successful call. The old *ppcLine is neither reused nor freed, so
// the caller must free every line. The newline is dropped, and both a blank line and the end of
// the stream give 0; feof or ferror tells them apart. On failure the outputs are not written.
ssize_t StringHelper::getline(char** ppcLine, size_t* psSize, FILE* pStream) {
    if (ppcLine == nullptr || psSize == nullptr || pStream == nullptr) {
        errno = EINVAL;
        return -1;
    }
    constexpr size_t kStep = 256;
    size_t cap = kStep;
    char* buf = static_cast<char*>(calloc(cap, 1));
    if (buf == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    size_t n = 0;
    auto grow = [&]() -> bool {
        // calloc zeroes the new tail, and that supplies the terminator, since the read loop writes
        // none. The 256th character fills the first buffer and makes it 512 bytes.
        char* bigger = static_cast<char*>(calloc(cap + kStep, 1));
        if (bigger == nullptr) {
            free(buf);
            errno = ENOMEM;
            return false;
        }
        memcpy(bigger, buf, n);
        free(buf);
        buf = bigger;
        cap += kStep;
        return true;
    };
    for (;;) {
        const int c = fgetc(pStream);
        if (c == EOF || c == '\n') {
            break;
        }
        buf[n++] = static_cast<char>(c);
        if (n == cap && !grow()) {
            return -1;
        }
    }
    // Growing as soon as the buffer is full keeps n < cap: always terminated.
    *ppcLine = buf;
    *psSize = cap;
    return static_cast<ssize_t>(strlen(buf));
}

namespace {
bool boIsWordChar(char c) {
    // The cast is needed because isgraph is undefined for negative values other than EOF, which a
    // plain char can hold.
    return isgraph(static_cast<unsigned char>(c)) != 0;
}
}  // namespace

uint32_t StringHelper::u32GetNumWords(const char* pcText, uint32_t* pu32Count) {
    if (pcText == nullptr || pu32Count == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    uint32_t count = 0;
    bool inWord = false;
    for (const char* p = pcText; *p != '\0'; ++p) {
        const bool w = boIsWordChar(*p);
        // Counts each step from a gap into a word, so "ab  cd" gives 2 however wide the gap is.
        if (w && !inWord) {
            ++count;
        }
        inWord = w;
    }
    *pu32Count = count;
    return QORM_RESULT_OK;
}

// u32Index counts from 0 and words are split as in u32GetNumWords, so valid indexes end at its
// count minus 1; later ones give QORM_RESULT_FAILED. A buffer without room for word and terminator
// stays untouched.
uint32_t StringHelper::u32GetWord(const char* pcText, uint32_t u32Index, char* pcBuffer, uint32_t u32Size) {
    if (pcText == nullptr || pcBuffer == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    uint32_t index = 0;
    const char* p = pcText;
    while (*p != '\0') {
        while (*p != '\0' && !boIsWordChar(*p)) {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        const char* start = p;
        while (*p != '\0' && boIsWordChar(*p)) {
            ++p;
        }
        if (index == u32Index) {
            const size_t len = static_cast<size_t>(p - start);
            if (u32Size < len + 1) {
                return QORM_RESULT_NO_ROOM;
            }
            memset(pcBuffer, 0, u32Size);
            memcpy(pcBuffer, start, len);
            return QORM_RESULT_OK;
        }
        ++index;
    }
    return QORM_RESULT_FAILED;
}

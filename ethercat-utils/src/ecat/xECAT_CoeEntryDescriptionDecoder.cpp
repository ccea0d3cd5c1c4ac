/*
 * Stores one raw CoE entry description and decodes its fields on request. The store copies the
 * bytes into a buffer the object owns; the getters read that buffer directly, so nothing is cached
 * between calls. Ten fixed bytes come first, then optional parts announced by flag bits in byte 3,
 * then the name up to the end. Because the optional parts shift what follows, u32OffsetOf works
 * out positions for both the value getters and the name getters. Until a description has been set,
 * the field getters return ECAT_RESULT_FAILED for valid arguments. The extern "C" functions pass a
 * handle on to the matching method.
 */
#include <cstring>
#include <new>

#include "ECAT_Internal.h"
#include "ecat_utils/iECAT_CoeEntryDescriptionDecoder.h"

namespace {
// Bytes 0-1 hold the index, 2 the subindex, 3 the flags, 4-5 the data type, 6-7 the bit length and
// 8-9 the object access.
constexpr uint32_t kFixedBytes = 10;
constexpr uint32_t kMaxDescription = 65536;

// Reads the low byte first, independent of the host's byte order and of alignment: the bytes 18 10
// (hex) give 0x1018. The caller must make sure that two bytes are there.
uint16_t u16Le(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
}  // namespace

xECAT_CoeEntryDescriptionDecoder::xECAT_CoeEntryDescriptionDecoder()
    : m_u32Tag(ECAT_TAG_COE_ENTRY_DESC_DECODER), m_pu8Description(nullptr), m_u32Size(0) {
    ecat_internal::roRegistry().vAdd(this, &m_u32Tag);
}

xECAT_CoeEntryDescriptionDecoder::~xECAT_CoeEntryDescriptionDecoder() {
    // Deregistered before the tag is cleared and the buffer freed, so the registry no longer lists
    // the object while it is being taken apart.
    ecat_internal::roRegistry().vRemove(this);
    m_u32Tag = 0;
    delete[] m_pu8Description;
    m_pu8Description = nullptr;
    m_u32Size = 0;
}

uint32_t xECAT_CoeEntryDescriptionDecoder::u32ConvertHandleToObjectPtr(ECAT_HANDLE hHandle,
                                                                       xECAT_CoeEntryDescriptionDecoder** ppoObject) {
    return ecat_internal::u32ConvertHandle(hHandle, ppoObject, ECAT_TAG_COE_ENTRY_DESC_DECODER);
}

// Common gate for the decoding methods: a non-null result means that the ten fixed bytes may be
// read without further length checks. The optional parts still need their own.
const uint8_t* xECAT_CoeEntryDescriptionDecoder::po__GetEntryDescription() {
    return m_pu8Description != nullptr && m_u32Size >= kFixedBytes ? m_pu8Description : nullptr;
}

// Returns where the part for flag bit uBit starts: 4 is the default, 5 the minimum, 6 the maximum
// and 7 the name. It reads the fixed bytes unchecked, so callers first go through
// po__GetEntryDescription, and the result may lie beyond the stored size. Example: bit length 16
// and flags 0x38 mean unit type, default and minimum, so the minimum starts at 10 + 4 + 2 = 16 and
// the name at 18.
uint32_t xECAT_CoeEntryDescriptionDecoder::u32OffsetOf(unsigned uBit) {
    const uint8_t* d = m_pu8Description;
    // Bits rounded up to whole bytes: 1 bit takes 1 byte, 12 bits take 2, and 0 bits take none.
    const uint32_t valueLength = (static_cast<uint32_t>(u16Le(d + 6)) + 7u) / 8u;
    uint32_t offset = kFixedBytes + ((d[3] & 0x08) ? 4u : 0u);
    for (unsigned bit = 4; bit < uBit && bit <= 6; ++bit) {
        if (d[3] & (1u << bit)) {
            offset += valueLength;
        }
    }
    return offset;
}

uint32_t xECAT_CoeEntryDescriptionDecoder::u32SetEntryDescriptionRaw(const uint8_t* pu8Data, uint32_t u32Size) {
    // Sizes from 10 to 65536 are accepted, so a stored description has at least its fixed part.
    if (pu8Data == nullptr || u32Size < kFixedBytes || u32Size > kMaxDescription) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // The new buffer first: a refused store keeps the old description.
    uint8_t* buffer = new (std::nothrow) uint8_t[u32Size];
    if (buffer == nullptr) {
        return ECAT_RESULT_NO_ROOM;
    }
    // Copying before the delete also keeps the call correct when pu8Data points into the buffer
    // held so far.
    memcpy(buffer, pu8Data, u32Size);
    delete[] m_pu8Description;
    m_pu8Description = buffer;
    m_u32Size = u32Size;
    return ECAT_RESULT_OK;
}

uint32_t xECAT_CoeEntryDescriptionDecoder::u32GetEntryDescriptionRaw(uint8_t* pu8Buffer, uint32_t u32Capacity,
                                                                     uint32_t* pu32Size) {
    // A buffer that is too small counts as an invalid argument here, and *pu32Size is left
    // untouched. With nothing stored the call succeeds and reports size 0.
    if (pu8Buffer == nullptr || pu32Size == nullptr || u32Capacity < m_u32Size) {
        return ECAT_RESULT_INVALID_ARG;
    }
    if (m_u32Size != 0) {
        memcpy(pu8Buffer, m_pu8Description, m_u32Size);
    }
    *pu32Size = m_u32Size;
    return ECAT_RESULT_OK;
}

uint32_t xECAT_CoeEntryDescriptionDecoder::u32GetEntryDescriptionSize(uint32_t* pu32Size) {
    if (pu32Size == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu32Size = m_u32Size;
    return ECAT_RESULT_OK;
}

// Generates one getter per field. EXPR is evaluated after both checks, with d pointing at the
// stored bytes, so it may read the ten fixed bytes freely. A null pOut gives
// ECAT_RESULT_INVALID_ARG whether or not a description is stored, and on failure *pOut is not
// written.
#define COE_FIELD_GETTER(FUNC, TYPE, EXPR)                                 \
    uint32_t xECAT_CoeEntryDescriptionDecoder::FUNC(TYPE* pOut) {    \
        const uint8_t* d = po__GetEntryDescription();                      \
        if (d == nullptr) {                                                \
            return pOut == nullptr ? ECAT_RESULT_INVALID_ARG : ECAT_RESULT_FAILED; \
        }                                                                  \
        if (pOut == nullptr) {                                             \
            return ECAT_RESULT_INVALID_ARG;                                \
        }                                                                  \
        *pOut = static_cast<TYPE>(EXPR);                                   \
        return ECAT_RESULT_OK;                                             \
    }

COE_FIELD_GETTER(u32GetIndex, uint16_t, u16Le(d))
COE_FIELD_GETTER(u32GetSubindex, uint8_t, d[2])
COE_FIELD_GETTER(u32GetDataType, uint16_t, u16Le(d + 4))
COE_FIELD_GETTER(u32GetBitLength, uint16_t, u16Le(d + 6))
COE_FIELD_GETTER(u32GetObjectAccess, uint16_t, u16Le(d + 8))
COE_FIELD_GETTER(u32ContainsUnitType, int32_t, (d[3] & 0x08) ? 1 : 0)
COE_FIELD_GETTER(u32ContainsDefaultValue, int32_t, (d[3] & 0x10) ? 1 : 0)
COE_FIELD_GETTER(u32ContainsMinimumValue, int32_t, (d[3] & 0x20) ? 1 : 0)
COE_FIELD_GETTER(u32ContainsMaximumValue, int32_t, (d[3] & 0x40) ? 1 : 0)
COE_FIELD_GETTER(u32GetValueLength, uint16_t, (static_cast<uint32_t>(u16Le(d + 6)) + 7u) / 8u)
// A description shorter than its name offset has no name.
COE_FIELD_GETTER(u32GetNameLength, uint32_t,
                 m_u32Size > u32OffsetOf(7) ? m_u32Size - u32OffsetOf(7) : 0)
COE_FIELD_GETTER(u32ContainsName, int32_t, m_u32Size > u32OffsetOf(7) ? 1 : 0)

uint32_t xECAT_CoeEntryDescriptionDecoder::u32GetValueInfo(uECAT_COE_VALUE_INFO* puValue) {
    const uint8_t* d = po__GetEntryDescription();
    if (d == nullptr) {
        return puValue == nullptr ? ECAT_RESULT_INVALID_ARG : ECAT_RESULT_FAILED;
    }
    if (puValue == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // Hands out the flag byte whole; the Contains getters above test its single bits.
    puValue->u8Byte = d[3];
    return ECAT_RESULT_OK;
}

uint32_t xECAT_CoeEntryDescriptionDecoder::u32GetName(char* pcBuffer, uint32_t u32Size) {
    if (po__GetEntryDescription() == nullptr) {
        return ECAT_RESULT_FAILED;
    }
    if (pcBuffer == nullptr || u32Size == 0) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // Clears the whole buffer, so a description without a name yields an empty string and a short
    // name is followed by zeros.
    memset(pcBuffer, 0, u32Size);
    uint32_t nameLength = 0;
    // The result can be ignored: the description and the pointer, the two things it checks, are
    // already known to be good.
    u32GetNameLength(&nameLength);
    const uint32_t n = nameLength < u32Size ? nameLength : u32Size;
    if (n != 0) {
        memcpy(pcBuffer, m_pu8Description + u32OffsetOf(7), n);
    }
    // Cuts a name that fills the buffer. A 6-character name in a 4-byte buffer copies 4
    // characters, and the last one is then overwritten, leaving 3.
    pcBuffer[u32Size - 1] = '\0';
    return ECAT_RESULT_OK;
}

uint32_t xECAT_CoeEntryDescriptionDecoder::u32GetUnitType(uint32_t* pu32Value) {
    if (pu32Value == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    const uint8_t* d = po__GetEntryDescription();
    // The flag alone is not enough: a description can announce a unit type and still end before
    // byte 14.
    if (d == nullptr || (d[3] & 0x08) == 0 || m_u32Size < kFixedBytes + 4) {
        return ECAT_RESULT_FAILED;
    }
    *pu32Value = static_cast<uint32_t>(d[10]) | (static_cast<uint32_t>(d[11]) << 8) |
                 (static_cast<uint32_t>(d[12]) << 16) | (static_cast<uint32_t>(d[13]) << 24);
    return ECAT_RESULT_OK;
}

// Shared by the default, minimum and maximum getters. uBit does double duty: it is the flag bit to
// test in byte 3 and the part whose offset u32OffsetOf computes, so it must be 4, 5 or 6.
uint32_t xECAT_CoeEntryDescriptionDecoder::u32GetValue(unsigned uBit, uint8_t* pu8Buffer, uint32_t u32Size,
                                                       uint32_t* pu32Length) {
    const uint8_t* d = po__GetEntryDescription();
    if (d == nullptr) {
        return ECAT_RESULT_FAILED;
    }
    if (pu8Buffer == nullptr || pu32Length == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    const uint32_t valueLength = (static_cast<uint32_t>(u16Le(d + 6)) + 7u) / 8u;
    const uint64_t offset = u32OffsetOf(uBit);
    // A value that is flagged but cut off by the end of the data fails in the same way as one that
    // is not flagged.
    if ((d[3] & (1u << uBit)) == 0 || offset + valueLength > m_u32Size) {
        return ECAT_RESULT_FAILED;
    }
    // *pu32Length is not set in this case; u32GetValueLength tells the caller how many bytes to
    // provide.
    if (u32Size < valueLength) {
        return ECAT_RESULT_NO_ROOM;
    }
    if (valueLength != 0) {
        memcpy(pu8Buffer, d + offset, valueLength);
    }
    *pu32Length = valueLength;
    return ECAT_RESULT_OK;
}

uint32_t xECAT_CoeEntryDescriptionDecoder::u32GetDefaultValue(uint8_t* pu8Buffer, uint32_t u32Size,
                                                              uint32_t* pu32Length) {
    return u32GetValue(4, pu8Buffer, u32Size, pu32Length);
}
uint32_t xECAT_CoeEntryDescriptionDecoder::u32GetMinimumValue(uint8_t* pu8Buffer, uint32_t u32Size,
                                                              uint32_t* pu32Length) {
    return u32GetValue(5, pu8Buffer, u32Size, pu32Length);
}
uint32_t xECAT_CoeEntryDescriptionDecoder::u32GetMaximumValue(uint8_t* pu8Buffer, uint32_t u32Size,
                                                              uint32_t* pu32Length) {
    return u32GetValue(6, pu8Buffer, u32Size, pu32Length);
}

// As the wrapper bodies consist of this macro alone, it has to supply their return statement too.
#define COE_CALL(CALL) ECAT_CALL(xECAT_CoeEntryDescriptionDecoder, CALL)

extern "C" {
uint32_t u32ECAT_CoeEntryDescriptionDecoder_Create(ECAT_HANDLE* phHandle) {
    return ecat_internal::u32CreateHandle<xECAT_CoeEntryDescriptionDecoder>(phHandle);
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_Delete(ECAT_HANDLE* phHandle) {
    return ecat_internal::u32DeleteHandle<xECAT_CoeEntryDescriptionDecoder>(phHandle);
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_SetEntryDescriptionRaw(ECAT_HANDLE hHandle, const uint8_t* pu8Data,
                                                                   uint32_t u32Size) {
    COE_CALL(u32SetEntryDescriptionRaw(pu8Data, u32Size));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetEntryDescriptionRaw(ECAT_HANDLE hHandle, uint8_t* pu8Buffer,
                                                                   uint32_t u32Capacity, uint32_t* pu32Size) {
    COE_CALL(u32GetEntryDescriptionRaw(pu8Buffer, u32Capacity, pu32Size));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetEntryDescriptionSize(ECAT_HANDLE hHandle, uint32_t* pu32Size) {
    COE_CALL(u32GetEntryDescriptionSize(pu32Size));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetIndex(ECAT_HANDLE hHandle, uint16_t* pu16Value) {
    COE_CALL(u32GetIndex(pu16Value));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetSubindex(ECAT_HANDLE hHandle, uint8_t* pu8Value) {
    COE_CALL(u32GetSubindex(pu8Value));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetValueInfo(ECAT_HANDLE hHandle, uint8_t* pu8Value) {
    // The C caller's byte is the union's whole byte.
    COE_CALL(u32GetValueInfo(reinterpret_cast<uECAT_COE_VALUE_INFO*>(pu8Value)));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetDataType(ECAT_HANDLE hHandle, uint16_t* pu16Value) {
    COE_CALL(u32GetDataType(pu16Value));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetBitLength(ECAT_HANDLE hHandle, uint16_t* pu16Value) {
    COE_CALL(u32GetBitLength(pu16Value));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetObjectAccess(ECAT_HANDLE hHandle, uint16_t* pu16Value) {
    COE_CALL(u32GetObjectAccess(pu16Value));
}
// Counts bytes, while GetBitLength above returns the stored number of bits; this is the size to
// allocate for the default, minimum and maximum values.
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetValueLength(ECAT_HANDLE hHandle, uint16_t* pu16Value) {
    COE_CALL(u32GetValueLength(pu16Value));
}
// Does not include a terminator, so a buffer for the full name in GetName needs one byte more than
// this.
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetNameLength(ECAT_HANDLE hHandle, uint32_t* pu32Value) {
    COE_CALL(u32GetNameLength(pu32Value));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_ContainsUnitType(ECAT_HANDLE hHandle, int32_t* pi32Value) {
    COE_CALL(u32ContainsUnitType(pi32Value));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_ContainsDefaultValue(ECAT_HANDLE hHandle, int32_t* pi32Value) {
    COE_CALL(u32ContainsDefaultValue(pi32Value));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_ContainsMinimumValue(ECAT_HANDLE hHandle, int32_t* pi32Value) {
    COE_CALL(u32ContainsMinimumValue(pi32Value));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_ContainsMaximumValue(ECAT_HANDLE hHandle, int32_t* pi32Value) {
    COE_CALL(u32ContainsMaximumValue(pi32Value));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_ContainsName(ECAT_HANDLE hHandle, int32_t* pi32Value) {
    COE_CALL(u32ContainsName(pi32Value));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetName(ECAT_HANDLE hHandle, char* pcBuffer, uint32_t u32Size) {
    COE_CALL(u32GetName(pcBuffer, u32Size));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetUnitType(ECAT_HANDLE hHandle, uint32_t* pu32Value) {
    COE_CALL(u32GetUnitType(pu32Value));
}
// Copies the bytes as stored, low byte first for numbers in CoE, without converting them by data
// type. The same goes for the minimum and maximum below.
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetDefaultValue(ECAT_HANDLE hHandle, uint8_t* pu8Buffer, uint32_t u32Size,
                                                            uint32_t* pu32Length) {
    COE_CALL(u32GetDefaultValue(pu8Buffer, u32Size, pu32Length));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetMinimumValue(ECAT_HANDLE hHandle, uint8_t* pu8Buffer, uint32_t u32Size,
                                                            uint32_t* pu32Length) {
    COE_CALL(u32GetMinimumValue(pu8Buffer, u32Size, pu32Length));
}
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetMaximumValue(ECAT_HANDLE hHandle, uint8_t* pu8Buffer, uint32_t u32Size,
                                                            uint32_t* pu32Length) {
    COE_CALL(u32GetMaximumValue(pu8Buffer, u32Size, pu32Length));
}
}  // extern "C"

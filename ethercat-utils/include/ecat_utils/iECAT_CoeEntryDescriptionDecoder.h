// Decoder of a CoE SDO-information entry description (little-endian, from
// the index on). Every getter stays inside the stored bytes.
#pragma once

#include "ecat_utils/ECAT_Types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The handle written here is what the other calls take. Delete receives its address rather than
// its value.
uint32_t u32ECAT_CoeEntryDescriptionDecoder_Create(ECAT_HANDLE* phHandle);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_Delete(ECAT_HANDLE* phHandle);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_SetEntryDescriptionRaw(ECAT_HANDLE hHandle, const uint8_t* pu8Data,
                                                                   uint32_t u32Size);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetEntryDescriptionRaw(ECAT_HANDLE hHandle, uint8_t* pu8Buffer,
                                                                   uint32_t u32Capacity, uint32_t* pu32Size);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetEntryDescriptionSize(ECAT_HANDLE hHandle, uint32_t* pu32Size);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetIndex(ECAT_HANDLE hHandle, uint16_t* pu16Value);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetSubindex(ECAT_HANDLE hHandle, uint8_t* pu8Value);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetValueInfo(ECAT_HANDLE hHandle, uint8_t* pu8Value);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetDataType(ECAT_HANDLE hHandle, uint16_t* pu16Value);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetBitLength(ECAT_HANDLE hHandle, uint16_t* pu16Value);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetObjectAccess(ECAT_HANDLE hHandle, uint16_t* pu16Value);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetValueLength(ECAT_HANDLE hHandle, uint16_t* pu16Value);
// The description has no length field for its name, which fills what is left after the values, so
// this length depends on the stored size and on the optional fields before it.
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetNameLength(ECAT_HANDLE hHandle, uint32_t* pu32Value);
// Presence is reported through an int32_t, which C callers can use without a boolean type. A
// missing field is thereby told apart from one that holds zero.
uint32_t u32ECAT_CoeEntryDescriptionDecoder_ContainsUnitType(ECAT_HANDLE hHandle, int32_t* pi32Value);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_ContainsDefaultValue(ECAT_HANDLE hHandle, int32_t* pi32Value);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_ContainsMinimumValue(ECAT_HANDLE hHandle, int32_t* pi32Value);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_ContainsMaximumValue(ECAT_HANDLE hHandle, int32_t* pi32Value);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_ContainsName(ECAT_HANDLE hHandle, int32_t* pi32Value);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetName(ECAT_HANDLE hHandle, char* pcBuffer, uint32_t u32Size);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetUnitType(ECAT_HANDLE hHandle, uint32_t* pu32Value);
// The value is handed out as bytes because its width depends on the entry. u32Size is the room in
// the buffer, and pu32Length is a separate output for the length.
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetDefaultValue(ECAT_HANDLE hHandle, uint8_t* pu8Buffer, uint32_t u32Size,
                                                            uint32_t* pu32Length);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetMinimumValue(ECAT_HANDLE hHandle, uint8_t* pu8Buffer, uint32_t u32Size,
                                                            uint32_t* pu32Length);
uint32_t u32ECAT_CoeEntryDescriptionDecoder_GetMaximumValue(ECAT_HANDLE hHandle, uint8_t* pu8Buffer, uint32_t u32Size,
                                                            uint32_t* pu32Length);

#ifdef __cplusplus
}

// The value-info byte: whole, or by its flag bits.
typedef union {
    // Storing the byte and reading the flags relies on type punning through a union, which GCC and
    // Clang support. A byte of 0x18 has bits 3 and 4 set and so announces a unit type and a
    // default value.
    uint8_t u8Byte;
    // The language leaves the order of bit-fields to the implementation. The bit numbers given
    // here hold where fields are assigned from the lowest bit up, as on little-endian targets of
    // GCC and Clang.
    struct {
        uint8_t u3Reserved : 3;
        uint8_t u1UnitType : 1;      // bit 3
        uint8_t u1DefaultValue : 1;  // bit 4
        uint8_t u1MinimumValue : 1;  // bit 5
        uint8_t u1MaximumValue : 1;  // bit 6
        uint8_t u1Reserved7 : 1;
    } rBits;
} uECAT_COE_VALUE_INFO;
// This guards the size only; a different bit order would still compile.
static_assert(sizeof(uECAT_COE_VALUE_INFO) == 1, "the value info is one byte");

// The object keeps one description as a pointer and a size, and the getters answer from it, so a
// description has to be set before they can return anything useful.
class xECAT_CoeEntryDescriptionDecoder {
public:
    xECAT_CoeEntryDescriptionDecoder();
    virtual ~xECAT_CoeEntryDescriptionDecoder();
    // A member-wise copy would leave two objects with the same m_pu8Description, so copying and
    // assignment are ruled out.
    xECAT_CoeEntryDescriptionDecoder(const xECAT_CoeEntryDescriptionDecoder&) = delete;
    xECAT_CoeEntryDescriptionDecoder& operator=(const xECAT_CoeEntryDescriptionDecoder&) = delete;

    uint32_t u32SetEntryDescriptionRaw(const uint8_t* pu8Data, uint32_t u32Size);
    uint32_t u32GetEntryDescriptionRaw(uint8_t* pu8Buffer, uint32_t u32Capacity, uint32_t* pu32Size);
    uint32_t u32GetEntryDescriptionSize(uint32_t* pu32Size);
    uint32_t u32GetIndex(uint16_t* pu16Value);
    uint32_t u32GetSubindex(uint8_t* pu8Value);
    // The union exists only for C++, which is why the C function of the same purpose takes a plain
    // byte.
    uint32_t u32GetValueInfo(uECAT_COE_VALUE_INFO* puValue);
    uint32_t u32GetDataType(uint16_t* pu16Value);
    uint32_t u32GetBitLength(uint16_t* pu16Value);
    uint32_t u32GetObjectAccess(uint16_t* pu16Value);
    uint32_t u32ContainsUnitType(int32_t* pi32Value);
    uint32_t u32ContainsDefaultValue(int32_t* pi32Value);
    uint32_t u32ContainsMinimumValue(int32_t* pi32Value);
    uint32_t u32ContainsMaximumValue(int32_t* pi32Value);
    uint32_t u32ContainsName(int32_t* pi32Value);
    uint32_t u32GetValueLength(uint16_t* pu16Value);
    uint32_t u32GetNameLength(uint32_t* pu32Value);
    // Absent fields answer 0xF0EC0001; a buffer below the value length 0xF0EC0005.
    uint32_t u32GetUnitType(uint32_t* pu32Value);
    uint32_t u32GetDefaultValue(uint8_t* pu8Buffer, uint32_t u32Size, uint32_t* pu32Length);
    uint32_t u32GetMinimumValue(uint8_t* pu8Buffer, uint32_t u32Size, uint32_t* pu32Length);
    uint32_t u32GetMaximumValue(uint8_t* pu8Buffer, uint32_t u32Size, uint32_t* pu32Length);
    uint32_t u32GetName(char* pcBuffer, uint32_t u32Size);

    // Static, because a C call arrives with nothing but a handle and needs the object before it
    // can use a member.
    static uint32_t u32ConvertHandleToObjectPtr(ECAT_HANDLE hHandle, xECAT_CoeEntryDescriptionDecoder** ppoObject);

private:
    const uint8_t* po__GetEntryDescription();
    // Offset of a value (bit 4 default, 5 minimum, 6 maximum) or of the name (bit 7).
    ECAT_INTERNAL uint32_t u32OffsetOf(unsigned uBit);
    // uBit is the flag's number in the value info byte. Absent fields take no room, so a value's
    // place depends on the flags below its own: after 10 fixed bytes, a 4-byte unit type and a
    // 2-byte default value, the minimum starts at 10 + 4 + 2 = 16.
    ECAT_INTERNAL uint32_t u32GetValue(unsigned uBit, uint8_t* pu8Buffer, uint32_t u32Size,
                                       uint32_t* pu32Length);

    // Handles are plain addresses, and this tag tells the classes behind them apart. The virtual
    // destructor gives the object a vtable pointer, so the tag need not lie at the address itself.
    uint32_t m_u32Tag;
    uint8_t* m_pu8Description;
    // Length in bytes of the data behind m_pu8Description; the two must change together.
    uint32_t m_u32Size;
};
#endif

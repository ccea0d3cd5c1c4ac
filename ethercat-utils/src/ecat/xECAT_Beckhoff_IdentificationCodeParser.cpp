/*
 * Splits a fixed-width Beckhoff identification code into fields and returns their values by data
 * identifier, such as 1P or SBTN. One table drives the work: the service hands out its rows by
 * position or identifier, and the parser walks it in order over a private copy of the bytes,
 * noting where each found value starts. Value lookups use the row number as index into those
 * notes, so a successful u32ParseRaw must come before u32GetValueById. The extern "C" functions
 * reach the service through its shared instance and the parser through a handle.
 */
#include <cstring>

#include "ECAT_Internal.h"
#include "LookupInstance.h"
#include "ecat_utils/iECAT_IdentificationCode.h"

namespace {

// Row order is the order in which u32ParseRaw looks for fields, and the row number is also the
// index into m_vValues, so moving a row changes parsing. The second column is the whole field
// width including the identifier: 1P has 8, which leaves 6 characters of value. The fourth column
// is 1 for the four leading rows; their widths give the offsets 0, 8, 20 and 52 that
// u32CheckValidBic tests.
const rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO_RAW arBeckhoffIdentificationCodeVariableInfos[] = {
    {"1P", 8, "ITEM_NO", 1, "Item number", "Item number, length max. 6 characters, e.g. \"072222\""},
    {"SBTN", 12, "BTN", 1, "Beckhoff Traceability Number", "Beckhoff Traceability Number (BTN), length max. 8 characters, e.g. \"k4p562d7\""},
    {"1K", 32, "DESCRIPTION", 1, "Description", "Description, length max. 30 characters, e.g. \"KL9010\""},
    {"Q", 6, "QUANTITY", 1, "Quantity", "Quantity, length max. 5 characters, e.g. \"1\""},
    {"2P", 14, "BATCH_NO", 0, "Batch number", "Batch number, length max. 12 characters, e.g. \"401503180016\""},
    {"51S", 12, "ID_SERIAL_NO", 0, "Id Serial number", "ID/serial number, length max. 9 characters, e.g. \"678294104\""},
    {"30P", 12, "VARIANT_NO", 0, "Variant number", "Variant, length max. 9 characters, e.g. \"000048443\""},
    {"9D", 8, "DATA_CODE", 0, "Data code", "Supplier-specific data code, length max. 6 characters, e.g. \"G0118\""},
    {"1T", 14, "ORDER_BATCH_NO", 0, "Order batch number", "Supplier-specific order/batch number, length max. 12 characters, e.g. \"FA12345678\""},
    {"52S", 23, "SERIAL_NO", 0, "Serial number", "Supplier-specific serial number, length max. 20 characters, e.g. \"2304853-1-004\""},
    {"4QPU", 9, "PACK_UNIT_QUANTITY", 0, "Pack unit quantity", "Packaging unit quantity, length max. 5 characters, e.g. \"1000\""},
    {"6D", 13, "DATA_ELEMENT", 0, "Data element", "Date Code YYYYMMDD, specified, length max. 11 characters, e.g. \"20190315146\""},
    {"Z", 5, "MOIST_SENS_LEVEL", 0, "Moist sens level", "MS dry level, length max. 4 characters, e.g. \"MSL3\""},
    {"E", 3, "PLATING_MATERIAL", 0, "Plating material", "Coating material (according to JEDEC J-STD-609), length max. 2 characters, e.g. \"e1\""},
    {"12V", 12, "MANUFACTURER", 0, "Manufacturer", "Manufacturer (DUNS number), length max. 9 characters, e.g. \"313291892\""},
    {"4L", 4, "COUNTRY_OF_ORIGIN", 0, "Country of origin", "Country of origin, length max. 2 characters, e.g. \"CN\""},
    {"P", 17, "CUSTOM_SPEC_ITEM_NO", 0, "Custom spec item number", "Customer-specific item number, length max. 16 characters, e.g. \"0000000107353052\""},
};
// Derived from the array, so an added row is counted without a second edit. u32GetValueById also
// uses it as its not-found index.
constexpr uint32_t kNumRows = sizeof(arBeckhoffIdentificationCodeVariableInfos) /
                              sizeof(arBeckhoffIdentificationCodeVariableInfos[0]);
// Sum of the widths of the four leading rows: 8 + 12 + 32 + 6 = 58. A change to one of those
// widths must be carried over here and to the offsets in u32CheckValidBic.
constexpr uint32_t kMinimumCode = 58;

// Turns a table row, which holds pointers to literals, into the caller's struct with its own
// character arrays. Neither pointer is checked here; both callers test them first.
uint32_t u32ECAT_Beckhoff_IdentificationCodeService_CopyVariableInfo(
    const rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO_RAW* row,
    rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO* prInfo) {
    ecat_internal::vCopyField(prInfo->acDataIdentifier, sizeof(prInfo->acDataIdentifier), row->pcDataIdentifier);
    ecat_internal::vCopyField(prInfo->acName, sizeof(prInfo->acName), row->pcName);
    ecat_internal::vCopyField(prInfo->acShortText, sizeof(prInfo->acShortText), row->pcShortText);
    ecat_internal::vCopyField(prInfo->acDescription, sizeof(prInfo->acDescription), row->pcDescription);
    prInfo->u32FieldLength = row->u32FieldLength;
    prInfo->u32Mandatory = row->u32Mandatory;
    return ECAT_RESULT_OK;
}

}  // namespace

// ---------------------------------------------------------------- service

std::atomic<xECAT_Beckhoff_IdentificationCodeService*> xECAT_Beckhoff_IdentificationCodeService::m_poInstance {
    nullptr};

xECAT_Beckhoff_IdentificationCodeService* xECAT_Beckhoff_IdentificationCodeService::poGetInstance() {
    return ecat_internal::poGetOrCreate(m_poInstance);
}

uint32_t xECAT_Beckhoff_IdentificationCodeService::u32GetMaxVariableInfos(uint32_t* pu32Count) {
    if (pu32Count == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu32Count = kNumRows;
    return ECAT_RESULT_OK;
}

// Valid positions run from 0 to kNumRows - 1, which is 16 for the 17 rows above. The returned
// pointer refers to the static table, so the caller must not free it.
uint32_t xECAT_Beckhoff_IdentificationCodeService::u32GetVariableInfo(
    uint32_t u32Position, const rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO_RAW** pprRow) {
    if (pprRow == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    if (u32Position >= kNumRows) {
        *pprRow = nullptr;
        return ECAT_RESULT_INVALID_ARG;
    }
    *pprRow = &arBeckhoffIdentificationCodeVariableInfos[u32Position];
    return ECAT_RESULT_OK;
}

// An identifier that matches no row is not an error here: the result is ECAT_RESULT_OK with
// *pprRow null, so the caller has to test the row as well. The comparison covers the whole string
// and is case-sensitive, so "1p" does not find "1P".
uint32_t xECAT_Beckhoff_IdentificationCodeService::u32GetVariableInfo(
    const char* pcDataIdentifier, const rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO_RAW** pprRow) {
    if (pprRow == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pprRow = nullptr;
    if (pcDataIdentifier == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    for (const auto& row : arBeckhoffIdentificationCodeVariableInfos) {
        if (strcmp(row.pcDataIdentifier, pcDataIdentifier) == 0) {
            *pprRow = &row;
            break;
        }
    }
    return ECAT_RESULT_OK;
}

extern "C" uint32_t u32ECAT_Beckhoff_IdentificationCodeService_GetMaxVariableInfos(uint32_t* pu32Count) {
    return xECAT_Beckhoff_IdentificationCodeService::poGetInstance()->u32GetMaxVariableInfos(pu32Count);
}

extern "C" uint32_t u32ECAT_Beckhoff_IdentificationCodeService_GetVariableInfoByIdx(
    uint32_t u32Position, rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO* prInfo) {
    if (prInfo == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // Zeroed before the lookup, so a failed call leaves an empty struct instead of the caller's
    // old contents.
    memset(prInfo, 0, sizeof(*prInfo));
    const rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO_RAW* row = nullptr;
    const uint32_t result = xECAT_Beckhoff_IdentificationCodeService::poGetInstance()->u32GetVariableInfo(u32Position, &row);
    if (ECAT_FAILED(result)) {
        return result;
    }
    return row == nullptr ? ECAT_RESULT_INVALID_ARG
                          : u32ECAT_Beckhoff_IdentificationCodeService_CopyVariableInfo(row, prInfo);
}

extern "C" uint32_t u32ECAT_Beckhoff_IdentificationCodeService_GetVariableInfoById(
    const char* pcDataIdentifier, rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO* prInfo) {
    if (prInfo == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    memset(prInfo, 0, sizeof(*prInfo));
    const rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO_RAW* row = nullptr;
    const uint32_t result =
        xECAT_Beckhoff_IdentificationCodeService::poGetInstance()->u32GetVariableInfo(pcDataIdentifier, &row);
    if (ECAT_FAILED(result)) {
        return result;
    }
    // An unknown identifier arrives here as OK with a null row and becomes ECAT_RESULT_INVALID_ARG
    // for the C caller.
    return row == nullptr ? ECAT_RESULT_INVALID_ARG
                          : u32ECAT_Beckhoff_IdentificationCodeService_CopyVariableInfo(row, prInfo);
}

// ---------------------------------------------------------------- parser

xECAT_Beckhoff_IdentificationCodeParser::xECAT_Beckhoff_IdentificationCodeParser()
    : m_u32Tag(ECAT_TAG_IDENTIFICATION_CODE_PARSER) {
    // The registry gets the object's address together with the address of its tag, so the entry
    // must be removed before the object goes away; the destructor does that.
    ecat_internal::roRegistry().vAdd(this, &m_u32Tag);
}

xECAT_Beckhoff_IdentificationCodeParser::xECAT_Beckhoff_IdentificationCodeParser(
    const xECAT_Beckhoff_IdentificationCodeParser& other)
    : m_u32Tag(other.m_u32Tag),
      m_vCopy(other.m_vCopy),
      m_u32Size(other.m_u32Size),
      m_vValues(other.m_vValues),
      m_u32NumValues(other.m_u32NumValues) {
    // The copy lives at a new address and needs its own registry entry. The copied m_vValues stay
    // correct because they are offsets into m_vCopy, not pointers into the other object's buffer.
    ecat_internal::roRegistry().vAdd(this, &m_u32Tag);
}

xECAT_Beckhoff_IdentificationCodeParser& xECAT_Beckhoff_IdentificationCodeParser::operator=(
    const xECAT_Beckhoff_IdentificationCodeParser& other) {
    if (this != &other) {
        // Assignment leaves the registry alone: this object keeps its address and was entered when
        // it was constructed.
        m_u32Tag = other.m_u32Tag;
        m_vCopy = other.m_vCopy;
        m_u32Size = other.m_u32Size;
        m_vValues = other.m_vValues;
        m_u32NumValues = other.m_u32NumValues;
    }
    return *this;
}

xECAT_Beckhoff_IdentificationCodeParser::~xECAT_Beckhoff_IdentificationCodeParser() {
    // The entry goes first, while the tag it points to is still intact.
    ecat_internal::roRegistry().vRemove(this);
    m_u32Tag = 0;
}

uint32_t xECAT_Beckhoff_IdentificationCodeParser::u32ConvertHandleToObjectPtr(
    ECAT_HANDLE hHandle, xECAT_Beckhoff_IdentificationCodeParser** ppo) {
    return ecat_internal::u32ConvertHandle(hHandle, ppo, ECAT_TAG_IDENTIFICATION_CODE_PARSER);
}

// Tests the layout, not the contents: 1P at byte 0, SBTN at 8, 1K at 20 and Q at 52. The values
// between them and whatever follows byte 57 are not looked at.
uint32_t xECAT_Beckhoff_IdentificationCodeParser::u32CheckValidBic(const uint8_t* pu8Data, uint32_t u32Size) {
    if (pu8Data == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // Must precede the compares below, which read as far as byte 52.
    if (u32Size < kMinimumCode) {
        return ECAT_RESULT_FAILED;
    }
    if (memcmp(pu8Data, "1P", 2) != 0 || memcmp(pu8Data + 8, "SBTN", 4) != 0 || memcmp(pu8Data + 20, "1K", 2) != 0 ||
        pu8Data[52] != 'Q') {
        return ECAT_RESULT_FAILED;
    }
    return ECAT_RESULT_OK;
}

uint32_t xECAT_Beckhoff_IdentificationCodeParser::u32ParseRaw(const uint8_t* pu8Data, uint32_t u32Size) {
    // Old results are dropped before the check, so a rejected code leaves the parser empty rather
    // than holding the previous one.
    m_vCopy.clear();
    m_vValues.clear();
    m_u32Size = 0;
    m_u32NumValues = 0;
    const uint32_t check = u32CheckValidBic(pu8Data, u32Size);
    if (ECAT_FAILED(check)) {
        return check;
    }
    uint32_t rows = 0;
    xECAT_Beckhoff_IdentificationCodeService::poGetInstance()->u32GetMaxVariableInfos(&rows);
    try {
        // Rows that the walk below does not find keep kNone, which u32GetValueById reads as "field
        // absent".
        m_vValues.assign(rows, kNone);
        m_vCopy.assign(pu8Data, pu8Data + u32Size);
        // The extra zero follows the code but is not counted in m_u32Size, so u32GetRaw does not
        // return it.
        m_vCopy.push_back(0);
    } catch (...) {
        // One vector may already be filled when the other runs out of memory, so both are cleared;
        // m_u32Size is still 0 at this point.
        m_vCopy.clear();
        m_vValues.clear();
        return ECAT_RESULT_NO_ROOM;
    }
    m_u32Size = u32Size;
    m_u32NumValues = rows;
    // 64 bits wide, so adding a field width cannot wrap when u32Size is near the 32-bit limit.
    uint64_t pos = 0;
    for (uint32_t i = 0; i < rows; ++i) {
        const auto& row = arBeckhoffIdentificationCodeVariableInfos[i];
        // Comes before the compare, so the identifier and the full value both lie inside the code.
        if (pos + row.u32FieldLength > u32Size) {
            break;
        }
        const size_t idLen = strlen(row.pcDataIdentifier);
        // On a mismatch pos stays put and the next row is tried at the same place, which is how
        // absent optional fields are passed over. Example: in a 72-byte code with 2P at byte 58,
        // 58 + 14 fits, so m_vValues[4] becomes 60 and pos 72; the next row needs 84 bytes and
        // ends the walk.
        if (memcmp(m_vCopy.data() + pos, row.pcDataIdentifier, idLen) == 0) {
            m_vValues[i] = static_cast<uint32_t>(pos + idLen);
            pos += row.u32FieldLength;
        }
    }
    return ECAT_RESULT_OK;
}

uint32_t xECAT_Beckhoff_IdentificationCodeParser::u32GetSize(uint32_t* pu32Size) const {
    if (pu32Size == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu32Size = m_u32Size;
    return ECAT_RESULT_OK;
}

uint32_t xECAT_Beckhoff_IdentificationCodeParser::u32GetRaw(uint8_t* pu8Buffer, uint32_t u32Capacity,
                                                           uint32_t* pu32Length) const {
    if (pu8Buffer == nullptr || pu32Length == nullptr) {
        if (pu32Length != nullptr) {
            *pu32Length = 0;
        }
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu32Length = 0;
    // The length stays 0 when the buffer is too small, so the caller has to ask u32GetSize for the
    // size needed.
    if (m_u32Size > u32Capacity) {
        return ECAT_RESULT_NO_ROOM;
    }
    if (m_u32Size != 0) {
        memcpy(pu8Buffer, m_vCopy.data(), m_u32Size);
    }
    *pu32Length = m_u32Size;
    return ECAT_RESULT_OK;
}

uint32_t xECAT_Beckhoff_IdentificationCodeParser::u32GetValueById(const char* pcDataIdentifier, char* pcBuffer,
                                                                 uint32_t u32Capacity) const {
    if (pcDataIdentifier == nullptr || pcBuffer == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    if (m_u32Size == 0) {
        return ECAT_RESULT_FAILED;
    }
    uint32_t index = kNumRows;
    for (uint32_t i = 0; i < kNumRows; ++i) {
        if (strcmp(arBeckhoffIdentificationCodeVariableInfos[i].pcDataIdentifier, pcDataIdentifier) == 0) {
            index = i;
            break;
        }
    }
    // Catches an unknown identifier, and also keeps the index within m_vValues.
    if (index == kNumRows || index >= m_vValues.size()) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // A known field that the code does not contain is a success with an empty string, unlike an
    // unknown identifier.
    if (m_vValues[index] == kNone) {
        memset(pcBuffer, 0, u32Capacity);
        return ECAT_RESULT_OK;
    }
    const auto& row = arBeckhoffIdentificationCodeVariableInfos[index];
    // Value width without the identifier. SBTN gives 12 - 4 = 8, so the buffer needs at least 9
    // bytes including the terminator.
    const uint32_t width = row.u32FieldLength - static_cast<uint32_t>(strlen(row.pcDataIdentifier));
    if (u32Capacity < width + 1) {
        return ECAT_RESULT_INVALID_ARG;
    }
    memset(pcBuffer, 0, u32Capacity);
    const uint8_t* value = m_vCopy.data() + m_vValues[index];
    // Stops at the field width or at an embedded zero. The fill above has already supplied the
    // terminator, and padding blanks in the value are kept.
    for (uint32_t k = 0; k < width && value[k] != 0; ++k) {
        pcBuffer[k] = static_cast<char>(value[k]);
    }
    return ECAT_RESULT_OK;
}

// The wrappers below have no return statement of their own, so the macro has to supply it along
// with the step from handle to object.
#define BIC_CALL(CALL) ECAT_CALL(xECAT_Beckhoff_IdentificationCodeParser, CALL)

extern "C" uint32_t u32ECAT_Beckhoff_IdentificationCodeParser_Create(ECAT_HANDLE* phHandle) {
    return ecat_internal::u32CreateHandle<xECAT_Beckhoff_IdentificationCodeParser>(phHandle);
}
extern "C" uint32_t u32ECAT_Beckhoff_IdentificationCodeParser_Delete(ECAT_HANDLE* phHandle) {
    return ecat_internal::u32DeleteHandle<xECAT_Beckhoff_IdentificationCodeParser>(phHandle);
}
extern "C" uint32_t u32ECAT_Beckhoff_IdentificationCodeParser_ParseRaw(ECAT_HANDLE hHandle, const uint8_t* pu8Data,
                                                                       uint32_t u32Size) {
    BIC_CALL(u32ParseRaw(pu8Data, u32Size));
}
extern "C" uint32_t u32ECAT_Beckhoff_IdentificationCodeParser_GetSize(ECAT_HANDLE hHandle, uint32_t* pu32Size) {
    BIC_CALL(u32GetSize(pu32Size));
}
extern "C" uint32_t u32ECAT_Beckhoff_IdentificationCodeParser_GetRaw(ECAT_HANDLE hHandle, uint8_t* pu8Buffer,
                                                                     uint32_t u32Capacity, uint32_t* pu32Length) {
    BIC_CALL(u32GetRaw(pu8Buffer, u32Capacity, pu32Length));
}
extern "C" uint32_t u32ECAT_Beckhoff_IdentificationCodeParser_GetValueById(ECAT_HANDLE hHandle,
                                                                           const char* pcDataIdentifier,
                                                                           char* pcBuffer, uint32_t u32Capacity) {
    BIC_CALL(u32GetValueById(pcDataIdentifier, pcBuffer, u32Capacity));
}

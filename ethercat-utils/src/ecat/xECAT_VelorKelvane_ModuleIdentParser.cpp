/*
 * Keeps a private copy of a module identification block and reads its records, while a fixed table
 * describes the known variable ids. A block is two marker bytes followed by records made of an id
 * byte, a length byte counted in 16-bit words, and the payload. u32ParseRaw must succeed first; it
 * checks just size and marker, so the methods that walk the records check bounds themselves.
 * u32GetVariableDataString joins both halves, using the table to choose between text and hex. The
 * extern "C" functions reach the parser through handles and the table through a singleton.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "ECAT_Internal.h"
#include "LookupInstance.h"
#include "ecat_utils/iECAT_ModuleIdent.h"

namespace {

// Columns are id, second number, name, description, data type and identifier. The data type has an
// effect: u32GetVariableDataString compares it with "VISIBLE_STRING" to pick plain text or hex.
// Position and id differ by one, so position 0 holds id 1 and position 4 holds id 5.
const rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO_RAW arVelorKelvaneModuleIdentVariableInfos[] = {
    {1, 2, "LW/FW Version", "Version of the FWL in binary format", "OCTET_STRING", "LWFW_VERSION"},
    {2, 0, "Serial number", "Serial number in ASCII format", "VISIBLE_STRING", "SERIAL_NUMBER"},
    {3, 0, "Material number", "Material number of the device in ASCII format", "VISIBLE_STRING", "MATERIAL_NUMBER"},
    {4, 0, "Type code", "Type code of the module in ASCII format", "VISIBLE_STRING", "TYPE_CODE"},
    {5, 2, "Material index", "Material index of the module in ASCII format", "VISIBLE_STRING", "MATERIAL_INDEX"},
};
// Taken from the array itself, so a new row enters the count and the position check without
// another edit.
constexpr uint32_t kNumRows =
    sizeof(arVelorKelvaneModuleIdentVariableInfos) / sizeof(arVelorKelvaneModuleIdentVariableInfos[0]);

// Passes each destination's size along with the row's text. Neither pointer is tested here, so
// callers must rule out null first, as both C functions below do. The result is ECAT_RESULT_OK in
// every case.
uint32_t u32ECAT_VelorKelvane_ModuleIdentService_CopyVariableInfo(
    const rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO_RAW* row,
                             rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO* prInfo) {
    prInfo->u8VariableId = row->u8VariableId;
    prInfo->u8SecondNumber = row->u8SecondNumber;
    ecat_internal::vCopyField(prInfo->acName, sizeof(prInfo->acName), row->pcName);
    ecat_internal::vCopyField(prInfo->acDescription, sizeof(prInfo->acDescription), row->pcDescription);
    ecat_internal::vCopyField(prInfo->acDataType, sizeof(prInfo->acDataType), row->pcDataType);
    ecat_internal::vCopyField(prInfo->acIdentifier, sizeof(prInfo->acIdentifier), row->pcIdentifier);
    return ECAT_RESULT_OK;
}

}  // namespace

// ---------------------------------------------------------------- service

std::atomic<xECAT_VelorKelvane_ModuleIdentService*> xECAT_VelorKelvane_ModuleIdentService::m_poInstance {nullptr};

xECAT_VelorKelvane_ModuleIdentService* xECAT_VelorKelvane_ModuleIdentService::poGetInstance() {
    return ecat_internal::poGetOrCreate(m_poInstance);
}

uint32_t xECAT_VelorKelvane_ModuleIdentService::u32GetMaxVariableInfos(uint32_t* pu32Count) {
    if (pu32Count == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu32Count = kNumRows;
    return ECAT_RESULT_OK;
}

// Looks a row up by table position, 0 to 4. The overload below takes a uint8_t id, so the
// argument's type alone picks the lookup: a plain int literal is ambiguous, and a position cast to
// uint8_t would search the ids instead.
uint32_t xECAT_VelorKelvane_ModuleIdentService::u32GetVariableInfo(
    uint32_t u32Position, const rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO_RAW** pprRow) {
    if (pprRow == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // A position past the end also clears the output, so the caller cannot go on with a stale row.
    if (u32Position >= kNumRows) {
        *pprRow = nullptr;
        return ECAT_RESULT_INVALID_ARG;
    }
    *pprRow = &arVelorKelvaneModuleIdentVariableInfos[u32Position];
    return ECAT_RESULT_OK;
}

// Searches by id and reports an unknown id as success with a null row. Callers must test the
// pointer as well as the result.
uint32_t xECAT_VelorKelvane_ModuleIdentService::u32GetVariableInfo(
    uint8_t u8VariableId, const rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO_RAW** pprRow) {
    if (pprRow == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pprRow = nullptr;
    for (const auto& row : arVelorKelvaneModuleIdentVariableInfos) {
        if (row.u8VariableId == u8VariableId) {
            *pprRow = &row;
            break;
        }
    }
    return ECAT_RESULT_OK;
}

extern "C" uint32_t u32ECAT_VelorKelvane_ModuleIdentService_GetMaxVariableInfos(uint32_t* pu32Count) {
    return xECAT_VelorKelvane_ModuleIdentService::poGetInstance()->u32GetMaxVariableInfos(pu32Count);
}

extern "C" uint32_t u32ECAT_VelorKelvane_ModuleIdentService_GetVariableInfoByIdx(
    uint32_t u32Position, rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO* prInfo) {
    if (prInfo == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // Cleared before the lookup, so an unknown position leaves an all-zero struct and not old
    // contents.
    memset(prInfo, 0, sizeof(*prInfo));
    const rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO_RAW* row = nullptr;
    const uint32_t result = xECAT_VelorKelvane_ModuleIdentService::poGetInstance()->u32GetVariableInfo(u32Position, &row);
    if (ECAT_FAILED(result)) {
        return result;
    }
    return row == nullptr ? ECAT_RESULT_INVALID_ARG
                          : u32ECAT_VelorKelvane_ModuleIdentService_CopyVariableInfo(row, prInfo);
}

extern "C" uint32_t u32ECAT_VelorKelvane_ModuleIdentService_GetVariableInfoById(
    uint8_t u8VariableId, rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO* prInfo) {
    if (prInfo == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    memset(prInfo, 0, sizeof(*prInfo));
    const rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO_RAW* row = nullptr;
    // The uint8_t argument selects the search by id: 5 finds the last row here, whereas position 5
    // is past the end.
    const uint32_t result =
        xECAT_VelorKelvane_ModuleIdentService::poGetInstance()->u32GetVariableInfo(u8VariableId, &row);
    if (ECAT_FAILED(result)) {
        return result;
    }
    // This is where an unknown id, which the lookup reports as success, becomes
    // ECAT_RESULT_INVALID_ARG for the C caller.
    return row == nullptr ? ECAT_RESULT_INVALID_ARG
                          : u32ECAT_VelorKelvane_ModuleIdentService_CopyVariableInfo(row, prInfo);
}

// ---------------------------------------------------------------- parser

xECAT_VelorKelvane_ModuleIdentParser::xECAT_VelorKelvane_ModuleIdentParser() : m_u32Tag(ECAT_TAG_MODULE_IDENT_PARSER) {
    // The registry gets the address of the object and of its tag, so the object must be taken out
    // again before it dies.
    ecat_internal::roRegistry().vAdd(this, &m_u32Tag);
}

// A copy lives at its own address and has to register itself; a defaulted copy constructor would
// leave it out of the registry.
xECAT_VelorKelvane_ModuleIdentParser::xECAT_VelorKelvane_ModuleIdentParser(
    const xECAT_VelorKelvane_ModuleIdentParser& other)
    : m_u32Tag(other.m_u32Tag), m_vCopy(other.m_vCopy), m_u32Size(other.m_u32Size) {
    ecat_internal::roRegistry().vAdd(this, &m_u32Tag);
}

// Registration is left alone, because the target was registered when it was constructed and keeps
// its address.
xECAT_VelorKelvane_ModuleIdentParser& xECAT_VelorKelvane_ModuleIdentParser::operator=(
    const xECAT_VelorKelvane_ModuleIdentParser& other) {
    if (this != &other) {
        m_u32Tag = other.m_u32Tag;
        m_vCopy = other.m_vCopy;
        m_u32Size = other.m_u32Size;
    }
    return *this;
}

// Leaves the registry before the tag is cleared and the members vanish, so no entry is left
// pointing at a dead tag.
xECAT_VelorKelvane_ModuleIdentParser::~xECAT_VelorKelvane_ModuleIdentParser() {
    ecat_internal::roRegistry().vRemove(this);
    m_u32Tag = 0;
}

uint32_t xECAT_VelorKelvane_ModuleIdentParser::u32ConvertHandleToObjectPtr(ECAT_HANDLE hHandle,
                                                                          xECAT_VelorKelvane_ModuleIdentParser** ppo) {
    return ecat_internal::u32ConvertHandle(hHandle, ppo, ECAT_TAG_MODULE_IDENT_PARSER);
}

// Accepts at least 3 bytes starting with 0x20 0x24. The order of the tests matters: the size is
// checked before the bytes, since with a size of 1 pu8Data[1] would lie outside the buffer. Record
// lengths are not looked at, so an accepted block can still end in the middle of a record.
uint32_t xECAT_VelorKelvane_ModuleIdentParser::u32CheckValidModuleIdent(const uint8_t* pu8Data, uint32_t u32Size) {
    if (pu8Data == nullptr || u32Size <= 2 || pu8Data[0] != 0x20 || pu8Data[1] != 0x24) {
        return ECAT_RESULT_INVALID_ARG;
    }
    return ECAT_RESULT_OK;
}

uint32_t xECAT_VelorKelvane_ModuleIdentParser::u32ParseRaw(const uint8_t* pu8Data, uint32_t u32Size) {
    // The old block goes first, so a rejected buffer leaves the parser empty and not holding the
    // previous module's data.
    m_vCopy.clear();
    m_u32Size = 0;
    const uint32_t check = u32CheckValidModuleIdent(pu8Data, u32Size);
    if (ECAT_FAILED(check)) {
        return check;
    }
    try {
        m_vCopy.assign(pu8Data, pu8Data + u32Size);
        // One extra zero byte sits behind the data and is not counted in m_u32Size. Readers must
        // take their limit from m_u32Size, not from the vector's size.
        m_vCopy.push_back(0);
    } catch (...) {
        // push_back can throw after assign has succeeded, so a finished copy may have to be
        // dropped here too.
        m_vCopy.clear();
        return ECAT_RESULT_NO_ROOM;
    }
    // Set last, so a nonzero size means that a complete copy is held.
    m_u32Size = u32Size;
    return ECAT_RESULT_OK;
}

uint32_t xECAT_VelorKelvane_ModuleIdentParser::u32GetSize(uint32_t* pu32Size) const {
    if (pu32Size == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu32Size = m_u32Size;
    return ECAT_RESULT_OK;
}

// Copies out the whole block, marker included. A buffer that is too small yields
// ECAT_RESULT_NO_ROOM with a length of 0, not the size needed; u32GetSize gives that. An empty
// parser succeeds with length 0.
uint32_t xECAT_VelorKelvane_ModuleIdentParser::u32GetRaw(uint8_t* pu8Buffer, uint32_t u32Capacity,
                                                        uint32_t* pu32Length) const {
    if (pu8Buffer == nullptr || pu32Length == nullptr) {
        if (pu32Length != nullptr) {
            *pu32Length = 0;
        }
        return ECAT_RESULT_INVALID_ARG;
    }
    *pu32Length = 0;
    if (m_u32Size > u32Capacity) {
        return ECAT_RESULT_NO_ROOM;
    }
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (m_u32Size != 0) {
        memcpy(pu8Buffer, m_vCopy.data(), m_u32Size);
    }
    *pu32Length = m_u32Size;
    return ECAT_RESULT_OK;
}

// Reads fixed offsets, so it works only if the first record has id 1 and a length of 2 words. For
// the bytes 20 24 01 02 05 01 00 03 the results are 5, 1, 0 and 3. On failure the outputs stay
// untouched.
uint32_t xECAT_VelorKelvane_ModuleIdentParser::u32GetLwFwVersion(uint8_t* pu8First, uint8_t* pu8Second,
                                                                uint8_t* pu8Third, uint8_t* pu8Fourth) const {
    if (pu8First == nullptr || pu8Second == nullptr || pu8Third == nullptr || pu8Fourth == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // 2 marker bytes, 2 header bytes and 4 payload bytes make 8.
    if (m_u32Size < 8) {
        return ECAT_RESULT_NO_ROOM;
    }
    if (m_vCopy[2] != 1 || m_vCopy[3] != 2) {
        return ECAT_RESULT_OTHER;
    }
    *pu8First = m_vCopy[4];
    *pu8Second = m_vCopy[5];
    *pu8Third = m_vCopy[6];
    *pu8Fourth = m_vCopy[7];
    return ECAT_RESULT_OK;
}

// Hops from header to header. With a size of 8 and a length byte of 2 at offset 3, next is 2 + 2 +
// 4 = 8, the count is 1 and the walk ends. An empty parser reports 0. A record running past the
// end gives ECAT_RESULT_NO_ROOM and leaves *pu32Count unwritten.
uint32_t xECAT_VelorKelvane_ModuleIdentParser::u32GetNumVariables(uint32_t* pu32Count) const {
    if (pu32Count == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    uint32_t count = 0;
    // 64 bits wide, so an offset near the top of the uint32_t range cannot wrap around and pass
    // the bounds test.
    uint64_t pos = 2;
    // A header needs two bytes, so a single leftover byte at the end is neither counted nor
    // reported.
    while (m_u32Size >= 2 && pos + 2 <= m_u32Size) {
        const uint64_t next = pos + 2 + 2u * m_vCopy[pos + 1];
        ++count;
        if (next > m_u32Size) {
            return ECAT_RESULT_NO_ROOM;
        }
        pos = next;
    }
    *pu32Count = count;
    return ECAT_RESULT_OK;
}

// u32Index counts from 0. Only headers are checked against the end, so this can succeed for a last
// record whose payload is cut short; u32GetVariableDataRaw reports that case.
uint32_t xECAT_VelorKelvane_ModuleIdentParser::u32GetVariableHeader(
    uint32_t u32Index, rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_HEADER* prHeader) const {
    if (prHeader == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    // Marker plus one header, so offsets 2 and 3 can be read before any check in the loop.
    if (m_u32Size < 4) {
        return ECAT_RESULT_FAILED;
    }
    uint64_t pos = 2;
    for (uint32_t i = 0; i < u32Index; ++i) {
        pos += 2 + 2u * m_vCopy[pos + 1];
        // Tested after each hop, which keeps both the next length byte and the final header read
        // inside the block.
        if (pos + 2 > m_u32Size) {
            return ECAT_RESULT_FAILED;
        }
    }
    prHeader->u8VariableId = m_vCopy[pos];
    prHeader->u8LengthWords = m_vCopy[pos + 1];
    return ECAT_RESULT_OK;
}

// ECAT_RESULT_NO_ROOM has two causes: a payload cut off by the end of the block, even in a record
// passed on the way, or a buffer that is too small. ECAT_RESULT_FAILED means the index lies past
// the last record. *pu32Length is written on success only.
uint32_t xECAT_VelorKelvane_ModuleIdentParser::u32GetVariableDataRaw(uint32_t u32Index, uint8_t* pu8Buffer,
                                                                    uint32_t u32Capacity,
                                                                    uint32_t* pu32Length) const {
    if (pu8Buffer == nullptr || pu32Length == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    if (m_u32Size < 4) {
        return ECAT_RESULT_FAILED;
    }
    uint64_t pos = 2;
    for (uint32_t i = 0;; ++i) {
        const uint32_t len = 2u * m_vCopy[pos + 1];
        if (pos + 2 + len > m_u32Size) {
            return ECAT_RESULT_NO_ROOM;
        }
        if (i == u32Index) {
            if (u32Capacity < len) {
                return ECAT_RESULT_NO_ROOM;
            }
            memcpy(pu8Buffer, m_vCopy.data() + pos + 2, len);
            *pu32Length = len;
            return ECAT_RESULT_OK;
        }
        pos += 2 + len;
        if (pos + 2 > m_u32Size) {
            return ECAT_RESULT_FAILED;
        }
    }
}

uint32_t xECAT_VelorKelvane_ModuleIdentParser::u32GetVariableDataString(uint32_t u32Index, char* pcBuffer,
                                                                       uint32_t u32Capacity) const {
    if (pcBuffer == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_HEADER header {};
    uint32_t result = u32GetVariableHeader(u32Index, &header);
    if (ECAT_FAILED(result)) {
        return result;
    }
    // Holds payloads of up to 127 words, or 254 bytes. For a longer record the raw read returns
    // ECAT_RESULT_NO_ROOM, whatever the caller's capacity.
    uint8_t data[255];
    uint32_t len = 0;
    result = u32GetVariableDataRaw(u32Index, data, sizeof(data), &len);
    if (ECAT_FAILED(result)) {
        return result;
    }
    const rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO_RAW* row = nullptr;
    // The result can be ignored: row stays null for an unknown id, and the hex form is then used.
    xECAT_VelorKelvane_ModuleIdentService::poGetInstance()->u32GetVariableInfo(header.u8VariableId, &row);
    const bool isText = row != nullptr && strcmp(row->pcDataType, "VISIBLE_STRING") == 0;
    // From here on, running out of room leaves zeros in the buffer; the earlier failures leave it
    // as it was.
    memset(pcBuffer, 0, u32Capacity);
    if (isText) {
        size_t n = 0;
        // The payload need not contain a terminator, so text ends at the first zero byte or at the
        // payload's end.
        while (n < len && data[n] != 0) {
            ++n;
        }
        if (n + 1 > u32Capacity) {
            return ECAT_RESULT_NO_ROOM;
        }
        memcpy(pcBuffer, data, n);
        return ECAT_RESULT_OK;
    }
    std::string bytes;
    char hex[8];
    for (uint32_t i = 0; i < len; ++i) {
        snprintf(hex, sizeof(hex), "0x%02X ", data[i]);
        bytes += hex;
    }
    char version[32] = "";
    if (header.u8VariableId == 1) {
        uint8_t v[4] = {};
        for (uint32_t i = 0; i < 4 && i < len; ++i) {
            v[i] = data[i];
        }
        snprintf(version, sizeof(version), "%u.%u.%u.%u", v[0], v[1], v[2], v[3]);
    }
    const std::string text = std::string(version) + " / " + bytes;
    // The 4 covers the three separator characters and the terminator. The version example needs 7
    // + 20 + 4 = 31 bytes.
    if (u32Capacity < strlen(version) + bytes.size() + 4) {
        return ECAT_RESULT_NO_ROOM;
    }
    memcpy(pcBuffer, text.c_str(), text.size() + 1);
    return ECAT_RESULT_OK;
}

// The wrappers below have no return statement of their own, so ECAT_CALL has to supply their
// return value.
#define MID_CALL(CALL) ECAT_CALL(xECAT_VelorKelvane_ModuleIdentParser, CALL)

extern "C" {
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_Create(ECAT_HANDLE* phHandle) {
    return ecat_internal::u32CreateHandle<xECAT_VelorKelvane_ModuleIdentParser>(phHandle);
}
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_Delete(ECAT_HANDLE* phHandle) {
    return ecat_internal::u32DeleteHandle<xECAT_VelorKelvane_ModuleIdentParser>(phHandle);
}
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_ParseRaw(ECAT_HANDLE hHandle, const uint8_t* pu8Data,
                                                         uint32_t u32Size) {
    MID_CALL(u32ParseRaw(pu8Data, u32Size));
}
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_GetSize(ECAT_HANDLE hHandle, uint32_t* pu32Size) {
    MID_CALL(u32GetSize(pu32Size));
}
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_GetRaw(ECAT_HANDLE hHandle, uint8_t* pu8Buffer, uint32_t u32Capacity,
                                                       uint32_t* pu32Length) {
    MID_CALL(u32GetRaw(pu8Buffer, u32Capacity, pu32Length));
}
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_GetLwFwVersion(ECAT_HANDLE hHandle, uint8_t* pu8First,
                                                               uint8_t* pu8Second, uint8_t* pu8Third,
                                                               uint8_t* pu8Fourth) {
    MID_CALL(u32GetLwFwVersion(pu8First, pu8Second, pu8Third, pu8Fourth));
}
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_GetNumVariables(ECAT_HANDLE hHandle, uint32_t* pu32Count) {
    MID_CALL(u32GetNumVariables(pu32Count));
}
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableHeader(
    ECAT_HANDLE hHandle, uint32_t u32Index, rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_HEADER* prHeader) {
    MID_CALL(u32GetVariableHeader(u32Index, prHeader));
}
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableDataRaw(ECAT_HANDLE hHandle, uint32_t u32Index,
                                                                   uint8_t* pu8Buffer, uint32_t u32Capacity,
                                                                   uint32_t* pu32Length) {
    MID_CALL(u32GetVariableDataRaw(u32Index, pu8Buffer, u32Capacity, pu32Length));
}
uint32_t u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableDataString(ECAT_HANDLE hHandle, uint32_t u32Index,
                                                                      char* pcBuffer, uint32_t u32Capacity) {
    MID_CALL(u32GetVariableDataString(u32Index, pcBuffer, u32Capacity));
}
}  // extern "C"

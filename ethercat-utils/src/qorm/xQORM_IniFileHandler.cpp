#include "qorm_utils/xQORM_IniFileHandler.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>

#include "../common/AtomicFile.h"
#include "QORM_Internal.h"
#include "qorm_utils/StringHelper.h"

namespace {

char* pcDup(const char* pcText) {
    const size_t len = strlen(pcText);
    char* p = static_cast<char*>(malloc(len + 1));
    if (p != nullptr) {
        memcpy(p, pcText, len + 1);
    }
    return p;
}

bool boTrimChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return isspace(u) != 0 || iscntrl(u) != 0;
}

// Free-on-scope-exit for working copies.
struct MallocGuard {
    char* p;
    explicit MallocGuard(char* pc) : p(pc) {}
    ~MallocGuard() { free(p); }
    MallocGuard(const MallocGuard&) = delete;
    MallocGuard& operator=(const MallocGuard&) = delete;
};

}  // namespace

xQORM_IniFileHandlerBase::xQORM_IniFileHandlerBase() : m_u32Tag(QORM_TAG_INI_FILE_HANDLER_BASE) {
    qorm_internal::roRegistry().vAdd(this, &m_u32Tag);
}

xQORM_IniFileHandlerBase::~xQORM_IniFileHandlerBase() {
    qorm_internal::roRegistry().vRemove(this);
    m_u32Tag = 0;
    for (char* p : m_vLines) {
        free(p);
    }
    m_vLines.clear();
}

uint32_t xQORM_IniFileHandlerBase::u32ConvertHandleToObjectPtr(QORM_HANDLE hHandle,
                                                               xQORM_IniFileHandlerBase** ppoObject) {
    if (ppoObject == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    *ppoObject = nullptr;
    if (hHandle == 0 || hHandle == QORM_HANDLE_INVALID) {
        return QORM_RESULT_INVALID_HANDLE;
    }
    const auto uAddress = static_cast<uintptr_t>(hHandle);
    if (!qorm_internal::roRegistry().boHasTag(reinterpret_cast<const void*>(uAddress),
                                              QORM_TAG_INI_FILE_HANDLER_BASE)) {
        return QORM_RESULT_INVALID_HANDLE;
    }
    *ppoObject = reinterpret_cast<xQORM_IniFileHandlerBase*>(uAddress);
    return QORM_RESULT_OK;
}

void xQORM_IniFileHandlerBase::vTrimString(char* pcText) {
    if (pcText == nullptr) {
        return;
    }
    size_t len = strlen(pcText);
    while (len > 0 && boTrimChar(pcText[len - 1])) {
        pcText[--len] = '\0';
    }
    size_t start = 0;
    while (start < len && boTrimChar(pcText[start])) {
        ++start;
    }
    if (start > 0) {
        memmove(pcText, pcText + start, len - start + 1);
    }
}

bool xQORM_IniFileHandlerBase::boIsComment(const char* pcLine) {
    if (pcLine == nullptr) {
        return false;
    }
    MallocGuard copy(pcDup(pcLine));
    if (copy.p == nullptr) {
        return false;
    }
    vTrimString(copy.p);
    return copy.p[0] == '#' || copy.p[0] == ';';
}

bool xQORM_IniFileHandlerBase::boIsSection(const char* pcLine) {
    if (pcLine == nullptr) {
        return false;
    }
    MallocGuard copy(pcDup(pcLine));
    if (copy.p == nullptr) {
        return false;
    }
    vTrimString(copy.p);
    const size_t len = strlen(copy.p);
    return len >= 2 && copy.p[0] == '[' && copy.p[len - 1] == ']';
}

bool xQORM_IniFileHandlerBase::boIsSection(const char* pcLine, const char* pcSection) {
    if (pcLine == nullptr || pcSection == nullptr || !boIsSection(pcLine)) {
        return false;
    }
    MallocGuard copy(pcDup(pcLine));
    if (copy.p == nullptr) {
        return false;
    }
    vTrimString(copy.p);
    const size_t len = strlen(copy.p);
    const size_t nameLen = len - 2;
    return strlen(pcSection) == nameLen && memcmp(copy.p + 1, pcSection, nameLen) == 0;
}

bool xQORM_IniFileHandlerBase::boIsKeyValuePair(const char* pcLine) {
    if (pcLine == nullptr || boIsComment(pcLine) || boIsSection(pcLine)) {
        return false;
    }
    return strchr(pcLine, '=') != nullptr;
}

void xQORM_IniFileHandlerBase::vGetKeyFromKeyValuePair(const char* pcLine, char* pcBuffer, uint64_t u64Size) {
    if (pcLine == nullptr || pcBuffer == nullptr || u64Size == 0) {
        return;
    }
    MallocGuard copy(pcDup(pcLine));
    if (copy.p == nullptr) {
        return;
    }
    vTrimString(copy.p);
    char* eq = strchr(copy.p, '=');
    if (eq == nullptr) {
        return;
    }
    *eq = '\0';
    StringHelper::strlcpy(pcBuffer, copy.p, u64Size);
    vTrimString(pcBuffer);
}

void xQORM_IniFileHandlerBase::vGetValueFromKeyValuePair(const char* pcLine, char* pcBuffer, uint64_t u64Size) {
    if (pcLine == nullptr || pcBuffer == nullptr || u64Size == 0) {
        return;
    }
    MallocGuard copy(pcDup(pcLine));
    if (copy.p == nullptr) {
        return;
    }
    vTrimString(copy.p);
    const char* eq = strchr(copy.p, '=');
    if (eq == nullptr) {
        return;
    }
    StringHelper::strlcpy(pcBuffer, eq + 1, u64Size);
    vTrimString(pcBuffer);
}

uint32_t xQORM_IniFileHandlerBase::u32HandleBOM(char* pcLine) {
    if (pcLine == nullptr) {
        return 0xFFFFFFFFu;
    }
    m_boBomFound = false;
    const auto* pu8 = reinterpret_cast<const unsigned char*>(pcLine);
    if (strlen(pcLine) >= 3 && pu8[0] == 0xEF && pu8[1] == 0xBB && pu8[2] == 0xBF) {
        memmove(pcLine, pcLine + 3, strlen(pcLine + 3) + 1);
        m_boBomFound = true;
    }
    return 0;
}

void xQORM_IniFileHandlerBase::vUnload() {
    for (char* p : m_vLines) {
        free(p);
    }
    m_vLines.clear();
}

uint32_t xQORM_IniFileHandlerBase::u32Reset() {
    vUnload();
    return QORM_RESULT_OK;
}

uint32_t xQORM_IniFileHandlerBase::u32Load(FILE* pStream) {
    if (pStream == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    while (!feof(pStream)) {
        char* line = nullptr;
        size_t size = 0;
        if (StringHelper::getline(&line, &size, pStream) < 0) {
            // Out of memory: keep nothing half-read.
            vUnload();
            return QORM_RESULT_NO_ROOM;
        }
        if (m_vLines.empty()) {
            u32HandleBOM(line);
        }
        try {
            m_vLines.push_back(line);
        } catch (const std::bad_alloc&) {
            free(line);
            vUnload();
            return QORM_RESULT_NO_ROOM;
        }
        if (ferror(pStream)) {
            break;
        }
    }
    return QORM_RESULT_OK;
}

uint32_t xQORM_IniFileHandlerBase::u32ParseFile(const char* pcFileName) {
    vUnload();
    if (pcFileName == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    FILE* f = fopen(pcFileName, "r");
    if (f == nullptr) {
        return QORM_RESULT_FAILED;
    }
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        fclose(f);
        return QORM_RESULT_FAILED;
    }
    const uint32_t result = u32Load(f);
    fclose(f);
    return result;
}

uint32_t xQORM_IniFileHandlerBase::u32FileExists(const char* pcPath, int32_t* pi32Exists) {
    if (pcPath == nullptr || pi32Exists == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    struct stat st {};
    *pi32Exists = stat(pcPath, &st) == 0 ? 1 : 0;
    return QORM_RESULT_OK;
}

uint32_t xQORM_IniFileHandlerBase::u32GenerateFile(const char* pcFileName, int32_t i32Overwrite) {
    if (pcFileName == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    int32_t exists = 0;
    u32FileExists(pcFileName, &exists);
    if (exists != 0 && i32Overwrite == 0) {
        return QORM_RESULT_FAILED;
    }
    std::string content;
    try {
        for (size_t i = 0; i < m_vLines.size(); ++i) {
            if (i > 0) {
                content.push_back('\n');
            }
            content.append(m_vLines[i]);
        }
    } catch (const std::bad_alloc&) {
        return QORM_RESULT_NO_ROOM;
    }
    // The old file stays whole until the new one is on disk.
    const int err =
        ecatutils_internal::iWriteFileAtomic(pcFileName, content.data(), content.size(), i32Overwrite == 0);
    return err == 0 ? QORM_RESULT_OK : QORM_RESULT_FAILED;
}

uint32_t xQORM_IniFileHandlerBase::u32GetKvpLineIdx(const char* pcSection, const char* pcKey, uint64_t* pu64Index) {
    if (pcSection == nullptr || pcKey == nullptr || pu64Index == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    if (m_vLines.empty()) {
        return QORM_RESULT_FAILED;
    }
    bool inSection = pcSection[0] == '\0';
    for (size_t i = 0; i < m_vLines.size(); ++i) {
        const char* line = m_vLines[i];
        if (boIsComment(line)) {
            continue;
        }
        if (boIsSection(line)) {
            inSection = boIsSection(line, pcSection);
            continue;
        }
        if (!inSection) {
            continue;
        }
        MallocGuard key(static_cast<char*>(calloc(strlen(line) + 1, 1)));
        if (key.p == nullptr) {
            return QORM_RESULT_NO_ROOM;
        }
        vGetKeyFromKeyValuePair(line, key.p, strlen(line) + 1);
        if (strcasecmp(key.p, pcKey) == 0) {
            *pu64Index = i;
            return QORM_RESULT_OK;
        }
    }
    return QORM_RESULT_FAILED;
}

uint32_t xQORM_IniFileHandlerBase::u32GetSectionLastLineIdx(const char* pcSection, uint64_t* pu64Index) {
    if (pcSection == nullptr || pu64Index == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    if (m_vLines.empty()) {
        return QORM_RESULT_FAILED;
    }
    bool inSection = pcSection[0] == '\0';
    bool found = false;
    uint64_t last = 0;
    for (size_t i = 0; i < m_vLines.size(); ++i) {
        const char* line = m_vLines[i];
        if (boIsComment(line)) {
            continue;
        }
        if (boIsSection(line)) {
            inSection = boIsSection(line, pcSection);
            continue;
        }
        if (inSection) {
            found = true;
            last = i;
        }
    }
    if (!found) {
        return QORM_RESULT_FAILED;
    }
    *pu64Index = last;
    return QORM_RESULT_OK;
}

uint32_t xQORM_IniFileHandlerBase::u32GetValueString(const char* pcSection, const char* pcKey, char* pcBuffer,
                                                     uint64_t u64Size, const char* pcDefault) {
    if (pcBuffer != nullptr) {
        StringHelper::strlcpy(pcBuffer, pcDefault != nullptr ? pcDefault : "", u64Size);
    }
    if (pcSection == nullptr || pcKey == nullptr || pcKey[0] == '\0' || pcBuffer == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    uint64_t idx = 0;
    if (QORM_FAILED(u32GetKvpLineIdx(pcSection, pcKey, &idx))) {
        return QORM_RESULT_OK;
    }
    const char* line = m_vLines[idx];
    MallocGuard value(static_cast<char*>(calloc(strlen(line) + 1, 1)));
    if (value.p == nullptr) {
        return QORM_RESULT_NO_ROOM;
    }
    vGetValueFromKeyValuePair(line, value.p, strlen(line) + 1);
    StringHelper::strlcpy(pcBuffer, value.p, u64Size);
    return QORM_RESULT_OK;
}

uint32_t xQORM_IniFileHandlerBase::u32GetValueLength(const char* pcSection, const char* pcKey,
                                                     uint64_t* pu64Length) {
    if (pcSection == nullptr || pcKey == nullptr || pu64Length == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    *pu64Length = 0;
    uint64_t idx = 0;
    const uint32_t result = u32GetKvpLineIdx(pcSection, pcKey, &idx);
    if (QORM_FAILED(result)) {
        return result;
    }
    const char* line = m_vLines[idx];
    MallocGuard value(static_cast<char*>(calloc(strlen(line) + 1, 1)));
    if (value.p == nullptr) {
        return QORM_RESULT_NO_ROOM;
    }
    vGetValueFromKeyValuePair(line, value.p, strlen(line) + 1);
    *pu64Length = strlen(value.p);
    return QORM_RESULT_OK;
}

uint32_t xQORM_IniFileHandlerBase::u32KeyExists(const char* pcSection, const char* pcKey, int32_t* pi32Exists) {
    if (pcSection == nullptr || pcKey == nullptr || pi32Exists == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    uint64_t idx = 0;
    *pi32Exists = QORM_FAILED(u32GetKvpLineIdx(pcSection, pcKey, &idx)) ? 0 : 1;
    return QORM_RESULT_OK;
}

uint32_t xQORM_IniFileHandlerBase::u32SetValueString(const char* pcSection, const char* pcKey, const char* pcValue) {
    if (pcSection == nullptr || pcKey == nullptr || pcValue == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    char* header = nullptr;
    char* keyLine = nullptr;
    if (asprintf(&header, "[%s]", pcSection) < 0) {
        return QORM_RESULT_NO_ROOM;
    }
    if (asprintf(&keyLine, "%s = %s", pcKey, pcValue) < 0) {
        free(header);
        return QORM_RESULT_NO_ROOM;
    }
    try {
        // Reserve first so that no insertion below can fail half-way.
        m_vLines.reserve(m_vLines.size() + 2);
    } catch (const std::bad_alloc&) {
        free(header);
        free(keyLine);
        return QORM_RESULT_NO_ROOM;
    }
    uint64_t idx = 0;
    if (!QORM_FAILED(u32GetKvpLineIdx(pcSection, pcKey, &idx))) {
        free(m_vLines[idx]);
        m_vLines[idx] = keyLine;
        free(header);
        return QORM_RESULT_OK;
    }
    if (!QORM_FAILED(u32GetSectionLastLineIdx(pcSection, &idx))) {
        m_vLines.insert(m_vLines.begin() + static_cast<std::ptrdiff_t>(idx) + 1, keyLine);
        free(header);
        return QORM_RESULT_OK;
    }
    if (pcSection[0] != '\0') {
        m_vLines.push_back(header);
        m_vLines.push_back(keyLine);
        return QORM_RESULT_OK;
    }
    m_vLines.insert(m_vLines.begin(), keyLine);
    free(header);
    return QORM_RESULT_OK;
}

// ---------------------------------------------------------------------------

xQORM_IniFileHandler::xQORM_IniFileHandler() {
    m_u32Tag = QORM_TAG_INI_FILE_HANDLER;
}

uint32_t xQORM_IniFileHandler::u32ConvertHandleToObjectPtr(QORM_HANDLE hHandle, xQORM_IniFileHandler** ppoObject) {
    if (ppoObject == nullptr) {
        return QORM_RESULT_INVALID_ARG;
    }
    *ppoObject = nullptr;
    if (hHandle == 0 || hHandle == QORM_HANDLE_INVALID) {
        return QORM_RESULT_INVALID_HANDLE;
    }
    // Handles are made from an xQORM_IniFileHandler*, so the number converts
    // straight back to one once the tag confirms the class.
    const auto uAddress = static_cast<uintptr_t>(hHandle);
    if (!qorm_internal::roRegistry().boHasTag(reinterpret_cast<const void*>(uAddress), QORM_TAG_INI_FILE_HANDLER)) {
        return QORM_RESULT_INVALID_HANDLE;
    }
    *ppoObject = reinterpret_cast<xQORM_IniFileHandler*>(uAddress);
    return QORM_RESULT_OK;
}

namespace {

// Reads the value as a whole number; false when missing or not convertible.
bool boReadUnsigned(xQORM_IniFileHandlerBase* po, const char* pcSection, const char* pcKey, uint64_t* pu64Value,
                    uint32_t* pu32Result) {
    *pu32Result = QORM_RESULT_OK;
    uint64_t len = 0;
    if (QORM_FAILED(po->u32GetValueLength(pcSection, pcKey, &len))) {
        return false;
    }
    MallocGuard text(static_cast<char*>(calloc(len + 1, 1)));
    if (text.p == nullptr) {
        *pu32Result = QORM_RESULT_NO_ROOM;
        return false;
    }
    // Only a failed working copy is passed on; a text read that refuses the
    // key (an empty one) leaves the empty default, which converts to nothing.
    const uint32_t r = po->u32GetValueString(pcSection, pcKey, text.p, len + 1, "");
    if (r == QORM_RESULT_NO_ROOM) {
        *pu32Result = r;
        return false;
    }
    if (text.p[0] == '\0') {
        return false;
    }
    int base = 10;
    if (text.p[0] == '0' && (text.p[1] == 'x' || text.p[1] == 'X')) {
        base = 16;
    } else if (text.p[0] == '0') {
        base = 8;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = strtoull(text.p, &end, base);
    if (errno == ERANGE || end == text.p || *end != '\0') {
        return false;
    }
    *pu64Value = v;
    return true;
}

bool boReadSigned(xQORM_IniFileHandlerBase* po, const char* pcSection, const char* pcKey, int64_t* pi64Value,
                  uint32_t* pu32Result) {
    *pu32Result = QORM_RESULT_OK;
    uint64_t len = 0;
    if (QORM_FAILED(po->u32GetValueLength(pcSection, pcKey, &len))) {
        return false;
    }
    MallocGuard text(static_cast<char*>(calloc(len + 1, 1)));
    if (text.p == nullptr) {
        *pu32Result = QORM_RESULT_NO_ROOM;
        return false;
    }
    // Only a failed working copy is passed on; a text read that refuses the
    // key (an empty one) leaves the empty default, which converts to nothing.
    const uint32_t r = po->u32GetValueString(pcSection, pcKey, text.p, len + 1, "");
    if (r == QORM_RESULT_NO_ROOM) {
        *pu32Result = r;
        return false;
    }
    if (text.p[0] == '\0') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long long v = strtoll(text.p, &end, 10);
    if (errno == ERANGE || end == text.p || *end != '\0') {
        return false;
    }
    *pi64Value = v;
    return true;
}

}  // namespace

#define QORM_CHECK_GET_ARGS(RES)                                      \
    if (pcSection == nullptr || pcKey == nullptr || (RES) == nullptr) \
    return QORM_RESULT_INVALID_ARG

uint32_t xQORM_IniFileHandler::u32GetValueUint64(const char* pcSection, const char* pcKey, uint64_t* pu64Result,
                                                 uint64_t u64Default) {
    QORM_CHECK_GET_ARGS(pu64Result);
    *pu64Result = u64Default;
    uint64_t v = 0;
    uint32_t r = QORM_RESULT_OK;
    if (boReadUnsigned(this, pcSection, pcKey, &v, &r)) {
        *pu64Result = v;
    }
    return r;
}

uint32_t xQORM_IniFileHandler::u32GetValueUint32(const char* pcSection, const char* pcKey, uint32_t* pu32Result,
                                                 uint32_t u32Default) {
    QORM_CHECK_GET_ARGS(pu32Result);
    uint64_t v = 0;
    uint32_t r = QORM_RESULT_OK;
    const bool ok = boReadUnsigned(this, pcSection, pcKey, &v, &r);
    if (QORM_FAILED(r)) {
        return r;
    }
    *pu32Result = ok ? static_cast<uint32_t>(v) : u32Default;
    return QORM_RESULT_OK;
}

uint32_t xQORM_IniFileHandler::u32GetValueUint16(const char* pcSection, const char* pcKey, uint16_t* pu16Result,
                                                 uint16_t u16Default) {
    QORM_CHECK_GET_ARGS(pu16Result);
    uint64_t v = 0;
    uint32_t r = QORM_RESULT_OK;
    const bool ok = boReadUnsigned(this, pcSection, pcKey, &v, &r);
    if (QORM_FAILED(r)) {
        return r;
    }
    *pu16Result = (ok && v <= 0xFFFFu) ? static_cast<uint16_t>(v) : u16Default;
    return QORM_RESULT_OK;
}

uint32_t xQORM_IniFileHandler::u32GetValueInt64(const char* pcSection, const char* pcKey, int64_t* pi64Result,
                                                int64_t i64Default) {
    QORM_CHECK_GET_ARGS(pi64Result);
    *pi64Result = i64Default;
    int64_t v = 0;
    uint32_t r = QORM_RESULT_OK;
    if (boReadSigned(this, pcSection, pcKey, &v, &r)) {
        *pi64Result = v;
    }
    return r;
}

uint32_t xQORM_IniFileHandler::u32GetValueInt32(const char* pcSection, const char* pcKey, int32_t* pi32Result,
                                                int32_t i32Default) {
    QORM_CHECK_GET_ARGS(pi32Result);
    int64_t v = 0;
    uint32_t r = QORM_RESULT_OK;
    const bool ok = boReadSigned(this, pcSection, pcKey, &v, &r);
    if (QORM_FAILED(r)) {
        return r;
    }
    *pi32Result = ok ? static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))) : i32Default;
    return QORM_RESULT_OK;
}

uint32_t xQORM_IniFileHandler::u32GetValueInt16(const char* pcSection, const char* pcKey, int16_t* pi16Result,
                                                int16_t i16Default) {
    QORM_CHECK_GET_ARGS(pi16Result);
    int64_t v = 0;
    uint32_t r = QORM_RESULT_OK;
    const bool ok = boReadSigned(this, pcSection, pcKey, &v, &r);
    if (QORM_FAILED(r)) {
        return r;
    }
    *pi16Result = (ok && v >= -32768 && v <= 32767) ? static_cast<int16_t>(v) : i16Default;
    return QORM_RESULT_OK;
}

uint32_t xQORM_IniFileHandler::u32GetValueBool32(const char* pcSection, const char* pcKey, int32_t* pi32Result,
                                                 int32_t i32Default) {
    QORM_CHECK_GET_ARGS(pi32Result);
    *pi32Result = i32Default;
    char text[32];
    const uint32_t r = u32GetValueString(pcSection, pcKey, text, sizeof(text), "");
    if (QORM_FAILED(r)) {
        return r;
    }
    static const char* const kTrue[] = {"TRUE", "YES", "1", "ON"};
    static const char* const kFalse[] = {"FALSE", "NO", "0", "OFF"};
    for (const char* t : kTrue) {
        if (strcasecmp(text, t) == 0) {
            *pi32Result = 1;
        }
    }
    for (const char* t : kFalse) {
        if (strcasecmp(text, t) == 0) {
            *pi32Result = 0;
        }
    }
    return QORM_RESULT_OK;
}

#define QORM_CHECK_SET_ARGS()                      \
    if (pcSection == nullptr || pcKey == nullptr) \
    return QORM_RESULT_INVALID_ARG

#define QORM_SET_NUMBER(FUNC, TYPE, WIDE, FORMAT)                                                 \
    uint32_t xQORM_IniFileHandler::FUNC(const char* pcSection, const char* pcKey, TYPE value) { \
        QORM_CHECK_SET_ARGS();                                                                \
        char text[32];                                                                        \
        snprintf(text, sizeof(text), FORMAT, static_cast<WIDE>(value));                       \
        return u32SetValueString(pcSection, pcKey, text);                                     \
    }

QORM_SET_NUMBER(u32SetValueUint64, uint64_t, uint64_t, "%" PRIu64)
QORM_SET_NUMBER(u32SetValueUint32, uint32_t, uint64_t, "%" PRIu64)
QORM_SET_NUMBER(u32SetValueUint16, uint16_t, uint64_t, "%" PRIu64)
QORM_SET_NUMBER(u32SetValueInt64, int64_t, int64_t, "%" PRId64)
QORM_SET_NUMBER(u32SetValueInt32, int32_t, int64_t, "%" PRId64)
QORM_SET_NUMBER(u32SetValueInt16, int16_t, int64_t, "%" PRId64)

uint32_t xQORM_IniFileHandler::u32SetValueBool32(const char* pcSection, const char* pcKey, int32_t i32Value) {
    QORM_CHECK_SET_ARGS();
    return u32SetValueString(pcSection, pcKey, i32Value != 0 ? "TRUE" : "FALSE");
}

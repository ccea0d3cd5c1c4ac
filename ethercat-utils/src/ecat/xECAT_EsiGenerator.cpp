/*
 * Turns a parsed EtherCAT SII image into an ESI description file in XML. An image goes into
 * m_oParser first; u32GenerateEsiFile then walks the document from the root element down, and the
 * writers query the parser again for the categories they need and print to one memory stream. What
 * they share is the parser, the options and a single indent buffer, into which the indent
 * arguments point. Most writers leave out an element whose data is absent and still return ok. The
 * overall result comes from the path through u32__GenerateDescriptions and u32__GenerateDevices
 * and from the final write to disk.
 */
#include "ecat_utils/xECAT_EsiGenerator.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../common/AtomicFile.h"
#include "ECAT_Internal.h"
#include "ecat_utils/xECAT_LookupServices.h"
#include "ecat_utils/xECAT_SiiUtils.h"

namespace {

// Size in bytes of the stack buffers that the parser fills with strings.
constexpr size_t kTextBuffer = 256;

// The replacement of one byte, or null when it stays as it is.
const char* pcReplacement(unsigned char c, char* pcScratch, size_t sScratch) {
    // Returns either a literal or pcScratch, so a numeric reference is valid only until the next
    // call with the same scratch buffer. Callers must use the result before they convert another
    // byte.
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&apos;";
        default: break;
    }
    // Plain ASCII passes unchanged. Byte 127 is included here and gets no reference.
    if (c >= 32 && c <= 127) {
        return nullptr;
    }
    // XML 1.0 has no references for control characters other than tab, line
    // feed and carriage return; those become the replacement character.
    if (c < 32 && c != '\t' && c != '\n' && c != '\r') {
        return "&#65533;";
    }
    // Reached by tab, line feed, carriage return and bytes from 128 up. Tab gives "&#9;" and 0xE4
    // gives "&#228;"; the number is the byte's own value, so text is read as Latin-1, one
    // character per byte. The longest form, "&#255;", needs 7 bytes with its terminator and fits
    // the 16 byte scratch buffers of both callers.
    snprintf(pcScratch, sScratch, "&#%u;", static_cast<unsigned>(c));
    return pcScratch;
}

// Escapes a text for XML content and attribute values: & < > " ' as entities,
// bytes from 128 as decimal references, control characters that XML cannot
// carry as the replacement character.
std::string sECAT_XmlEscape(const char* pcText) {
    // A null text gives an empty string. The input must not be escaped already, since the
    // ampersand of an existing entity would be escaped again: "&lt;" would become "&amp;lt;".
    std::string out;
    if (pcText == nullptr) {
        return out;
    }
    char scratch[16];
    for (const char* p = pcText; *p != '\0'; ++p) {
        // The cast to unsigned char matters where char is signed: without it a byte such as 0xE4
        // would become a negative value before the conversion.
        const char* r = pcReplacement(static_cast<unsigned char>(*p), scratch, sizeof(scratch));
        if (r == nullptr) {
            out.push_back(*p);
        } else {
            out.append(r);
        }
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- base

xECAT_EsiGenerator_Base::xECAT_EsiGenerator_Base() {
    // A failed allocation is not reported here; u32GenerateEsiFile finds the null pointer and
    // returns ECAT_RESULT_NOT_THERE.
    m_pcIndentBuffer = static_cast<char*>(calloc(m_u32IndentBufferSize, 1));
    // The registry receives the address of the tag, not its value. The value that
    // u32ConvertHandleToObjectPtr asks for is assigned later, in the constructor of
    // xECAT_EsiGenerator.
    ecat_internal::roRegistry().vAdd(this, &m_u32Tag);
}

xECAT_EsiGenerator_Base::~xECAT_EsiGenerator_Base() {
    // Deregister first, while the object and its tag are still intact; only then clear the tag and
    // release the buffer.
    ecat_internal::roRegistry().vRemove(this);
    m_u32Tag = 0;
    free(m_pcIndentBuffer);
}

// Loads the image into m_oParser, from which the getters and the writers read. One of the two
// parse methods has to run before a document can be generated.
uint32_t xECAT_EsiGenerator_Base::u32ParseFile(const char* pcPath) {
    return m_oParser.u32ParseImageFile(pcPath);
}

uint32_t xECAT_EsiGenerator_Base::u32ParseImage(const uint8_t* pu8Data, uint32_t u32Size) {
    return m_oParser.u32ParseImageRaw(pu8Data, u32Size);
}

// ---------------------------------------------------------------- options

uint32_t xECAT_EsiGenerator_Getter::u32GetImageSize(uint32_t* pu32Size) {
    return m_oParser.u32GetImageSize(pu32Size);
}

uint32_t xECAT_EsiGenerator_Getter::u32GetImageRaw(uint32_t u32Offset, uint8_t* pu8Buffer, uint32_t u32Capacity,
                                                   uint32_t* pu32Length) {
    return m_oParser.u32GetImageRaw(u32Offset, pu8Buffer, u32Capacity, pu32Length);
}

// Expands to one getter per option: a null output pointer is refused with ECAT_RESULT_INVALID_ARG,
// otherwise the field is copied out.
#define ECAT_ESI_GET(FUNC, TYPE, FIELD)                            \
    uint32_t xECAT_EsiGenerator_Getter::FUNC(TYPE* pOut) {  \
        if (pOut == nullptr) {                                    \
            return ECAT_RESULT_INVALID_ARG;                       \
        }                                                         \
        *pOut = FIELD;                                            \
        return ECAT_RESULT_OK;                                    \
    }
ECAT_ESI_GET(u32GetIndentSize, uint32_t, m_u32IndentSize)
ECAT_ESI_GET(u32GetInsertSpaces, int32_t, m_i32InsertSpaces)
ECAT_ESI_GET(u32GetTwincatCompatibility, int32_t, m_i32TwincatCompatibility)
ECAT_ESI_GET(u32GetVelorKelvaneExtensions, int32_t, m_i32MakerExtensions)

uint32_t xECAT_EsiGenerator_Setter::u32SetIndentSize(uint32_t u32Value) {
    // No range check is needed here, because pc__IncIndent stops at the start of the indent buffer
    // however large the step is.
    m_u32IndentSize = u32Value;
    return ECAT_RESULT_OK;
}
uint32_t xECAT_EsiGenerator_Setter::u32SetInsertSpaces(int32_t i32Value) {
    // Any non-zero value selects spaces, zero selects tabs. The value takes effect at the next
    // u32GenerateEsiFile, which refills the indent buffer from it.
    m_i32InsertSpaces = i32Value;
    return ECAT_RESULT_OK;
}
uint32_t xECAT_EsiGenerator_Setter::u32SetTwincatCompatibility(int32_t i32Value) {
    m_i32TwincatCompatibility = i32Value;
    return ECAT_RESULT_OK;
}
uint32_t xECAT_EsiGenerator_Setter::u32SetVelorKelvaneExtensions(int32_t i32Value) {
    m_i32MakerExtensions = i32Value;
    return ECAT_RESULT_OK;
}

// ---------------------------------------------------------------- helpers

const char* xECAT_EsiGenerator_Generator::pc__GetBoolString(bool bo) {
    return bo ? "1" : "0";
}
// Gives words when boTc() is true and digits otherwise. pc__GetBoolStringTcValue is the exact
// reverse, so swapping the two changes the output in both modes: for true, this one yields "true"
// or "1", the other "1" or "true".
const char* xECAT_EsiGenerator_Generator::pc__GetBoolStringTcString(bool bo) {
    return boTc() ? (bo ? "true" : "false") : (bo ? "1" : "0");
}
const char* xECAT_EsiGenerator_Generator::pc__GetBoolStringTcValue(bool bo) {
    return boTc() ? (bo ? "1" : "0") : (bo ? "true" : "false");
}

// The port word holds four nibbles, port 0 in the lowest. One nibble equal to 3 is enough: 0x0031
// has 1 for port 0 and 3 for port 1, so the result is true.
bool xECAT_EsiGenerator_Generator::bo32__IsEBusDevice(uint16_t u16PhysicalPort) {
    for (unsigned port = 0; port < 4; ++port) {
        if (((u16PhysicalPort >> (4 * port)) & 0xFu) == 3) {
            return true;
        }
    }
    return false;
}

// Escapes in place, with the same byte rules as sECAT_XmlEscape, growing the text inside the
// caller's buffer. If the capacity runs out it returns ECAT_RESULT_FAILED; replacements made up to
// then stay in the text, which is still terminated.
uint32_t xECAT_EsiGenerator_Generator::u32__XmlEncode(char* pcText, uint32_t u32Capacity) {
    if (pcText == nullptr) {
        return ECAT_RESULT_INVALID_ARG;
    }
    size_t len = strlen(pcText);
    if (len == 0) {
        return ECAT_RESULT_OK;
    }
    char scratch[16];
    for (size_t i = 0; i < len;) {
        const char* r = pcReplacement(static_cast<unsigned char>(pcText[i]), scratch, sizeof(scratch));
        if (r == nullptr) {
            ++i;
            continue;
        }
        const size_t rlen = strlen(r);
        const size_t newLen = len - 1 + rlen;
        // Uses "greater or equal" because newLen does not count the terminator: a result of 6
        // characters needs a capacity of at least 7.
        if (newLen >= u32Capacity) {
            return ECAT_RESULT_FAILED;
        }
        // Source and target overlap, hence memmove. For "a<b" with i at 1, rlen is 4, so the 2
        // bytes holding "b" and the terminator move from offset 2 to 5, and "&lt;" fills offsets 1
        // to 4.
        memmove(pcText + i + rlen, pcText + i + 1, len - i);  // includes the terminator
        memcpy(pcText + i, r, rlen);
        len = newLen;
        // Steps over the whole replacement, otherwise its own ampersand would be escaped again.
        i += rlen;
    }
    return ECAT_RESULT_OK;
}

// The bit length is only checked for zero and plays no part in the choice of the name, which
// depends on the data type alone. When it fails the buffer is left untouched, so callers should
// clear it first.
uint32_t xECAT_EsiGenerator_Generator::u32__GetBaseDataTypeNameForPdo(uint16_t u16DataType, uint32_t u32BitLength,
                                                                      char* pcBuffer, uint32_t u32Capacity) {
    if (pcBuffer == nullptr || u32BitLength == 0) {
        return ECAT_RESULT_INVALID_ARG;
    }
    const rECAT_DATATYPE_INFO_RAW* row = nullptr;
    const uint32_t result = xECAT_DataTypeService::poGetInstance()->u32GetDataTypeInfo(u16DataType, &row);
    if (ECAT_FAILED(result)) {
        return result;
    }
    // A capacity of 0 writes nothing and still returns ok; the check also keeps u32Capacity - 1
    // from wrapping round. A name that is too long is cut to fit and terminated.
    if (u32Capacity > 0) {
        const size_t n = strlen(row->pcIecName) < u32Capacity - 1 ? strlen(row->pcIecName) : u32Capacity - 1;
        memcpy(pcBuffer, row->pcIecName, n);
        pcBuffer[n] = '\0';
    }
    return ECAT_RESULT_OK;
}

// Returns text that is already escaped, so it can go straight into an element and must not be
// escaped a second time. An empty result can mean an empty string or a failed lookup; pu32Result,
// which may be null, tells the two apart.
std::string xECAT_EsiGenerator_Generator::sEncodedString(uint32_t u32Index, uint32_t* pu32Result) const {
    // A fresh buffer per lookup: a failed lookup yields the empty text, never
    // the text of an earlier element.
    char text[kTextBuffer] = {};
    const uint32_t result = m_oParser.u32GetString(u32Index, text, sizeof(text));
    if (pu32Result != nullptr) {
        *pu32Result = result;
    }
    if (ECAT_FAILED(result)) {
        return std::string();
    }
    return sECAT_XmlEscape(text);
}

// Writes the line end before the text, not after it. That is why the XML declaration is printed
// with a bare fputs and u32GenerateEsiFile adds one last line end itself. Texts from the image
// must be passed as arguments and never as pcFormat, since a percent sign in them would be read as
// a conversion.
void xECAT_EsiGenerator_Generator::vLine(FILE* f, const char* pcIndent, const char* pcFormat, ...) const {
    fputs(m_pcLineEnd, f);
    fputs(pcIndent, f);
    va_list args;
    va_start(args, pcFormat);
    vfprintf(f, pcFormat, args);
    va_end(args);
}

// Indents are suffixes of one filled, terminated buffer, so going one level deeper means moving
// the pointer back towards its start. With a step of 4, the top level points at the terminator and
// prints nothing, the next level points 4 characters before it and prints 4. No memory is
// allocated, and outer levels keep their own pointers for the closing tags.
const char* xECAT_EsiGenerator_Generator::pc__IncIndent(const char* pcIndent) {
    const char* start = m_pcIndentBuffer;
    const char* last = m_pcIndentBuffer + m_u32IndentBufferSize - 1;
    if (pcIndent < start) {
        return start;
    }
    if (pcIndent > last) {
        return last;
    }
    // When fewer characters remain than one step needs, the start of the buffer is returned.
    // Nesting that is too deep therefore stops growing instead of running out of the buffer.
    const auto available = static_cast<uint64_t>(pcIndent - start);
    return m_u32IndentSize >= available ? start : pcIndent - m_u32IndentSize;
}

// Writes the element even when the lookup fails, then with empty content, and returns ok in either
// case.
uint32_t xECAT_EsiGenerator_Generator::fprintfNameFromIdx(FILE* f, const char* pcIndent, uint32_t u32Index) {
    const std::string name = sEncodedString(u32Index);
    vLine(f, pcIndent, boTc() ? "<Name LcId=\"0\">%s</Name>" : "<Name>%s</Name>", name.c_str());
    return ECAT_RESULT_OK;
}

// ---------------------------------------------------------------- document

uint32_t xECAT_EsiGenerator_Generator::u32GenerateEsiFile(const char* pcPath) {
    if (pcPath == nullptr || m_pcIndentBuffer == nullptr) {
        return pcPath == nullptr ? ECAT_RESULT_FAILED : ECAT_RESULT_NOT_THERE;
    }
    // Refilled on each run because the choice between spaces and tabs may have changed since the
    // last one. The memset also covers the last byte, so the terminator has to be put back
    // afterwards.
    memset(m_pcIndentBuffer, m_i32InsertSpaces != 0 ? ' ' : '\t', m_u32IndentBufferSize);
    m_pcIndentBuffer[m_u32IndentBufferSize - 1] = '\0';
    // The top level indent is the address of the terminator, an empty string from which
    // pc__IncIndent moves back.
    const char* top = m_pcIndentBuffer + m_u32IndentBufferSize - 1;

    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    if (f == nullptr) {
        return ECAT_RESULT_FAILED;
    }
    fputs("<?xml version=\"1.0\"?>", f);
    const uint32_t result = u32__GenerateEtherCATInfo(f, top);
    fputs(m_pcLineEnd, f);
    // The stream must be closed before text and size are used, as open_memstream only guarantees
    // them after a flush or close. The buffer then belongs to this method, which frees it after
    // writing.
    fclose(f);
    const int err = ecatutils_internal::iWriteFileAtomic(pcPath, text, size, false);
    free(text);
    // The document is written to disk even if result reports a failure, so a file can exist next
    // to an error code. A write error takes precedence over result.
    return err == 0 ? result : ECAT_RESULT_FAILED;
}

uint32_t xECAT_EsiGenerator_Generator::u32__GenerateEtherCATInfo(FILE* f, const char* pcIndent) {
    vLine(f, pcIndent,
          "<EtherCATInfo xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
          "xsi:noNamespaceSchemaLocation=\"EtherCATInfo.xsd\" Version=\"1.2\" >");
    const char* inner = pc__IncIndent(pcIndent);
    // The vendor result is dropped here, but u32__GenerateDevices reads the same info structure
    // and returns the failure.
    u32__GenerateVendor(f, inner);
    const uint32_t result = u32__GenerateDescriptions(f, inner);
    vLine(f, pcIndent, "</EtherCATInfo>");
    return result;
}

uint32_t xECAT_EsiGenerator_Generator::u32__GenerateVendor(FILE* f, const char* pcIndent) {
    vLine(f, pcIndent, "<Vendor>");
    rECAT_SII_INFO_STRUCT info {};
    const uint32_t result = m_oParser.u32GetInfoStruct(&info);
    if (ECAT_FAILED(result)) {
        // The opening tag is already in the stream, so the early return has to write the closing
        // one to keep the document balanced.
        vLine(f, pcIndent, "</Vendor>");
        return result;
    }
    const char* inner = pc__IncIndent(pcIndent);
    // Printed as a signed number: an id of 0xFFFFFFFF appears as -1.
    vLine(f, inner, "<Id>%d</Id>", static_cast<int32_t>(info.u32VendorId));
    const xECAT_VendorService::rVENDOR_INFO_RAW* row = nullptr;
    // The order of the conditions matters: row is only dereferenced once the lookup has succeeded,
    // and the name only once prFirst is known to be set.
    const bool found = xECAT_VendorService::poGetInstance()->u32GetVendorInfoPointer(info.u32VendorId, &row) ==
                           ECAT_LOOKUP_OK &&
                       row->prFirst != nullptr && row->prFirst->pcName != nullptr;
    // The table name is used only while boTc() is false. Otherwise id 2 gets its fixed name and
    // any other id a generated one, so 0x1A becomes "Vendor with ID 0000001Ah".
    if (!boTc() && found) {
        vLine(f, inner, "<Name>%s</Name>", sECAT_XmlEscape(row->prFirst->pcName).c_str());
    } else if (info.u32VendorId == 2) {
        vLine(f, inner, "<Name>Beckhoff Automation GmbH</Name>");
    } else {
        vLine(f, inner, "<Name>Vendor with ID %08Xh</Name>", info.u32VendorId);
    }
    vLine(f, pcIndent, "</Vendor>");
    return ECAT_RESULT_OK;
}

uint32_t xECAT_EsiGenerator_Generator::u32__GenerateDescriptions(FILE* f, const char* pcIndent) {
    vLine(f, pcIndent, "<Descriptions>");
    const char* inner = pc__IncIndent(pcIndent);
    // A missing General category leaves Groups empty and its result is dropped here;
    // u32__GenerateDevices needs the same category and reports the failure.
    u32__GenerateGroups(f, inner);
    const uint32_t result = u32__GenerateDevices(f, inner);
    vLine(f, pcIndent, "</Descriptions>");
    return result;
}

uint32_t xECAT_EsiGenerator_Generator::u32__GenerateGroups(FILE* f, const char* pcIndent) {
    vLine(f, pcIndent, "<Groups>");
    rECAT_SII_CATEGORY_GENERAL general {};
    const uint32_t result = m_oParser.u32GetCategoryGeneral(&general);
    if (!ECAT_FAILED(result)) {
        const char* group = pc__IncIndent(pcIndent);
        const char* inner = pc__IncIndent(group);
        vLine(f, group, "<Group>");
        // Type and Name use different string indexes, u8GroupIdx and u8GroupIdx2. The device's
        // GroupType is built from u8GroupIdx too, so that it matches this Type; change both
        // together.
        vLine(f, inner, "<Type>%s</Type>", sEncodedString(general.u8GroupIdx).c_str());
        fprintfNameFromIdx(f, inner, general.u8GroupIdx2);
        if (boTc()) {
            const std::string image = sEncodedString(general.u8ImageIdx);
            if (!image.empty()) {
                vLine(f, inner, "<Image16x14>%s</Image16x14>", image.c_str());
            }
        }
        vLine(f, group, "</Group>");
    }
    vLine(f, pcIndent, "</Groups>");
    return result;
}

uint32_t xECAT_EsiGenerator_Generator::u32__GenerateDevices(FILE* f, const char* pcIndent) {
    vLine(f, pcIndent, "<Devices>");
    rECAT_SII_INFO_STRUCT info {};
    rECAT_SII_CATEGORY_GENERAL general {};
    char physics[kTextBuffer] = {};
    // Three reads in a chain, each tried only if the one before succeeded, so result holds the
    // first failure. All three must succeed before a Device element is opened.
    uint32_t result = m_oParser.u32GetInfoStruct(&info);
    if (!ECAT_FAILED(result)) {
        result = m_oParser.u32GetCategoryGeneral(&general);
    }
    if (!ECAT_FAILED(result)) {
        result = m_oParser.u32GetPhysicsString(physics, sizeof(physics));
    }
    if (ECAT_FAILED(result)) {
        vLine(f, pcIndent, "</Devices>");
        return result;
    }
    const char* device = pc__IncIndent(pcIndent);
    const char* inner = pc__IncIndent(device);
    vLine(f, device, "<Device Physics=\"%s\">", sECAT_XmlEscape(physics).c_str());

    // The order text is preferred, and the name is taken only if the order index is 0. A non-zero
    // order index that yields no text does not fall back to the name but to the product code
    // below.
    std::string content = sEncodedString(general.u8OrderIdx != 0 ? general.u8OrderIdx : general.u8NameIdx);
    if (content.empty()) {
        char fallback[64];
        // Product code 0x1234 gives "Product with Code 0x00001234". The text contains nothing that
        // needs escaping, as content goes into the document as it is.
        snprintf(fallback, sizeof(fallback), "Product with Code 0x%08x", info.u32ProductCode);
        content = fallback;
    }
    char codes[96];
    // The modes differ in padding and letter case: 0x1A becomes "#x1A" if boTc() is true and
    // "#x0000001a" otherwise.
    if (boTc()) {
        snprintf(codes, sizeof(codes), "ProductCode=\"#x%X\" RevisionNo=\"#x%X\"", info.u32ProductCode,
                 info.u32RevisionNo);
    } else {
        snprintf(codes, sizeof(codes), "ProductCode=\"#x%08x\" RevisionNo=\"#x%08x\"", info.u32ProductCode,
                 info.u32RevisionNo);
    }
    // The attribute is left out entirely when flag 0x02 is clear. The temporary string behind
    // c_str() lives until the end of this full expression, so the pointer stays valid for the call
    // but could not be stored in a variable beforehand.
    vLine(f, inner, "<Type %s%s%s>%s</Type>", codes, (general.u8Flags & 0x02) ? " UseLrdLwr=" : "",
          (general.u8Flags & 0x02) ? (std::string("\"") + pc__GetBoolString(true) + "\"").c_str() : "",
          content.c_str());
    fprintfNameFromIdx(f, inner, general.u8NameIdx);
    // From here on the order of the calls is the order of the child elements in the output, so
    // moving a call changes the structure of the document. The results of these writers are
    // dropped; a section that fails is missing or empty.
    u32__GenerateInfo(f, inner);
    vLine(f, inner, "<GroupType>%s</GroupType>", sEncodedString(general.u8GroupIdx).c_str());
    u32__GenerateProfile(f, inner);
    u32__GenerateFmmu(f, inner);
    u32__GenerateSm(f, inner);
    u32__GenerateSu(f, inner);
    u32__GeneratePdo(f, inner, 0);
    u32__GeneratePdo(f, inner, 1);
    u32__GenerateMailbox(f, inner);
    u32__GenerateDc(f, inner);
    u32__GenerateEeprom(f, inner);
    uint32_t imageResult = ECAT_RESULT_OK;
    // The image lookup is the only one whose result is kept, and it becomes the return value: if
    // it fails, the device is written in full without an image but the method reports the error.
    const std::string image = sEncodedString(general.u8ImageIdx, &imageResult);
    if (!image.empty()) {
        vLine(f, inner, "<Image16x14>%s</Image16x14>", image.c_str());
    }
    vLine(f, device, "</Device>");
    vLine(f, pcIndent, "</Devices>");
    return imageResult;
}

// The Info element is written even if none of its parts has anything to say. Only the result of
// the identification part is passed on.
uint32_t xECAT_EsiGenerator_Generator::u32__GenerateInfo(FILE* f, const char* pcIndent) {
    vLine(f, pcIndent, "<Info>");
    const char* inner = pc__IncIndent(pcIndent);
    u32__GenerateInfoStateMachine(f, inner);
    u32__GenerateInfoElectrical(f, inner);
    u32__GenerateInfoMailbox(f, inner);
    const uint32_t result = u32__GenerateInfoIdentification(f, inner);
    vLine(f, pcIndent, "</Info>");
    return result;
}

uint32_t xECAT_EsiGenerator_Generator::u32__GenerateInfoStateMachine(FILE* f, const char* pcIndent) {
    rECAT_SII_CATEGORY_GENERAL general {};
    const bool s = !ECAT_FAILED(m_oParser.u32GetCategoryGeneral(&general)) && (general.u8Flags & 0x01) != 0;
    rECAT_SII_CATEGORY_TIMEOUTS timeouts {};
    rECAT_SII_CATEGORY_TIMEOUTS defaults {};
    xECAT_SiiUtils::u32GetDefaultTimeouts(&defaults);
    const bool hasTimeouts = !ECAT_FAILED(m_oParser.u32GetCategoryTimeouts(&timeouts));
    // Compares the whole record, including the mailbox timeouts. A category that differs from the
    // defaults only in those therefore still opens the StateMachine element.
    const bool t = hasTimeouts && memcmp(&timeouts, &defaults, sizeof(timeouts)) != 0;
    if (!s && !t) {
        return ECAT_RESULT_OK;
    }
    vLine(f, pcIndent, "<StateMachine>");
    const char* inner = pc__IncIndent(pcIndent);
    // Tests hasTimeouts and not t: if the element is open because of flag 0x01 alone, a timeout
    // category that is present is written even when it equals the defaults.
    if (hasTimeouts) {
        u32__GenerateInfoStateMachineTimeout(f, inner);
    }
    if (s) {
        u32__GenerateInfoStateMachineBehaviour(f, inner);
    }
    vLine(f, pcIndent, "</StateMachine>");
    return ECAT_RESULT_OK;
}

uint32_t xECAT_EsiGenerator_Generator::u32__GenerateInfoStateMachineTimeout(FILE* f, const char* pcIndent) {
    rECAT_SII_CATEGORY_TIMEOUTS t {};
    const uint32_t result = m_oParser.u32GetCategoryTimeouts(&t);
    if (ECAT_FAILED(result)) {
        return result;
    }
    const char* inner = pc__IncIndent(pcIndent);
    vLine(f, pcIndent, "<Timeout>");
    vLine(f, inner, "<PreopTimeout>%u</PreopTimeout>", static_cast<unsigned>(t.u16PreopTimeout));
    vLine(f, inner, "<SafeopOpTimeout>%u</SafeopOpTimeout>", static_cast<unsigned>(t.u16SafeopOpTimeout));
    vLine(f, inner, "<BackToInitTimeout>%u</BackToInitTimeout>", static_cast<unsigned>(t.u16BackToInitTimeout));
    vLine(f, inner, "<BackToSafeopTimeout>%u</BackToSafeopTimeout>",
          static_cast<unsigned>(t.u16BackToSafeopTimeout));
    vLine(f, pcIndent, "</Timeout>");
    return ECAT_RESULT_OK;
}

// The value is fixed at true because the caller comes here only when flag 0x01 is set; a clear
// flag is expressed by leaving the element out.
uint32_t xECAT_EsiGenerator_Generator::u32__GenerateInfoStateMachineBehaviour(FILE* f, const char* pcIndent) {
    vLine(f, pcIndent, "<Behavior StartToSafeopNoSync=\"%s\"/>", pc__GetBoolString(true));
    return ECAT_RESULT_OK;
}

uint32_t xECAT_EsiGenerator_Generator::u32__GenerateInfoElectrical(FILE* f, const char* pcIndent) {
    rECAT_SII_CATEGORY_GENERAL general {};
    // The current is written only for devices with at least one E-bus port. It is a signed value,
    // so negative numbers appear with a minus sign.
    if (ECAT_FAILED(m_oParser.u32GetCategoryGeneral(&general)) || !bo32__IsEBusDevice(general.u16Physics)) {
        return ECAT_RESULT_OK;
    }
    vLine(f, pcIndent, "<Electrical>");
    vLine(f, pc__IncIndent(pcIndent), "<EBusCurrent>%d</EBusCurrent>", static_cast<int>(general.i16CurrentOnEBus));
    vLine(f, pcIndent, "</Electrical>");
    return ECAT_RESULT_OK;
}

// Writes only when boTc() is true, and then in every case: if the image has no timeout category,
// the defaults take its place. That differs from the state machine part, which leaves out a
// missing category.
uint32_t xECAT_EsiGenerator_Generator::u32__GenerateInfoMailbox(FILE* f, const char* pcIndent) {
    if (!boTc()) {
        return ECAT_RESULT_OK;
    }
    rECAT_SII_CATEGORY_TIMEOUTS t {};
    if (ECAT_FAILED(m_oParser.u32GetCategoryTimeouts(&t))) {
        xECAT_SiiUtils::u32GetDefaultTimeouts(&t);
    }
    const char* timeout = pc__IncIndent(pcIndent);
    const char* inner = pc__IncIndent(timeout);
    vLine(f, pcIndent, "<Mailbox>");
    vLine(f, timeout, "<Timeout>");
    vLine(f, inner, "<RequestTimeout>%u</RequestTimeout>", static_cast<unsigned>(t.u16MbxRequestTimeout));
    vLine(f, inner, "<ResponseTimeout>%u</ResponseTimeout>", static_cast<unsigned>(t.u16MbxResponseTimeout));
    vLine(f, timeout, "</Timeout>");
    vLine(f, pcIndent, "</Mailbox>");
    return ECAT_RESULT_OK;
}

uint32_t xECAT_EsiGenerator_Generator::u32__GenerateInfoIdentification(FILE* f, const char* pcIndent) {
    rECAT_SII_CATEGORY_GENERAL general {};
    const uint32_t result = m_oParser.u32GetCategoryGeneral(&general);
    if (ECAT_FAILED(result)) {
        return result;
    }
    // Flags 0x08 and 0x10 are tested independently, so both elements can appear. The address is
    // padded to four digits, 0x12 giving "#x0012".
    if (general.u8Flags & 0x08) {
        vLine(f, pcIndent, "<IdentificationReg134>%s</IdentificationReg134>", pc__GetBoolString(true));
    }
    if (general.u8Flags & 0x10) {
        vLine(f, pcIndent, "<IdentificationAdo>#x%04x</IdentificationAdo>",
              static_cast<unsigned>(general.u16PhysicalMemoryAddress));
    }
    return ECAT_RESULT_OK;
}

uint32_t xECAT_EsiGenerator_Generator::u32__GenerateProfile(FILE* f, const char* pcIndent) {
    rECAT_SII_CATEGORY_GENERAL general {};
    // Any non-zero channel count gives exactly one Profile element; the count itself is not
    // written.
    if (ECAT_FAILED(m_oParser.u32GetCategoryGeneral(&general)) || general.u8Ds402Channels == 0) {
        return ECAT_RESULT_OK;
    }
    vLine(f, pcIndent, "<Profile>");
    vLine(f, pc__IncIndent(pcIndent), "<ProfileNo>402</ProfileNo>");
    vLine(f, pcIndent, "</Profile>");
    return ECAT_RESULT_OK;
}

uint32_t xECAT_EsiGenerator_Generator::u32__GenerateFmmu(FILE* f, const char* pcIndent) {
    uint32_t count = 0;
    if (ECAT_FAILED(m_oParser.u32GetNumFMMU(&count)) || count == 0) {
        return ECAT_RESULT_OK;
    }
    for (uint32_t i = 0; i < count; ++i) {
        rECAT_SII_CATEGORY_FMMU fmmu {};
        if (ECAT_FAILED(m_oParser.u32GetCategoryFMMU(i, &fmmu))) {
            // An entry that cannot be read still gets an empty element, so the position of each
            // later Fmmu keeps matching its index in the image.
            vLine(f, pcIndent, "<Fmmu></Fmmu>");
            continue;
        }
        // Usage values other than 1, 2 and 3, including 0, end up as "unknown".
        const char* text = fmmu.u8Usage == 1 ? "Outputs" : fmmu.u8Usage == 2 ? "Inputs" : fmmu.u8Usage == 3 ? "MBoxState" : "unknown";
        vLine(f, pcIndent, "<Fmmu>%s</Fmmu>", text);
    }
    return ECAT_RESULT_OK;
}

uint32_t xECAT_EsiGenerator_Generator::u32__GenerateSm(FILE* f, const char* pcIndent) {
    uint32_t count = 0;
    if (ECAT_FAILED(m_oParser.u32GetNumSM(&count)) || count == 0) {
        return ECAT_RESULT_OK;
    }
    for (uint32_t i = 0; i < count; ++i) {
        rECAT_SII_CATEGORY_SM sm {};
        if (ECAT_FAILED(m_oParser.u32GetCategorySM(i, &sm))) {
            continue;
        }
        std::string attrs;
        char buf[96];
        // Enable is written in every case, as true or false, while the three attributes below
        // appear only when their bit is set. With boTc() false, a value of 0x09 gives
        // Enable="true" and OpOnly="true" and no Fixed or Virtual.
        snprintf(buf, sizeof(buf), "DefaultSize=\"%u\" StartAddress=\"#x%04x\" ControlByte=\"#x%02x\" Enable=\"%s\"",
                 static_cast<unsigned>(sm.u16Length), static_cast<unsigned>(sm.u16PhysStartAddress),
                 static_cast<unsigned>(sm.u8ControlRegister), pc__GetBoolStringTcValue((sm.u8EnableSyncManager & 1) != 0));
        attrs = buf;
        if (sm.u8EnableSyncManager & 0x02) {
            attrs += std::string(" Fixed=\"") + pc__GetBoolStringTcValue(true) + "\"";
        }
        if (sm.u8EnableSyncManager & 0x04) {
            attrs += std::string(" Virtual=\"") + pc__GetBoolStringTcValue(true) + "\"";
        }
        if (sm.u8EnableSyncManager & 0x08) {
            attrs += std::string(" OpOnly=\"") + pc__GetBoolStringTcValue(true) + "\"";
        }
        static const char* const kTypes[] = {"", "MBoxOut", "MBoxIn", "Outputs", "Inputs"};
        // The type comes from the image and indexes a table of five entries, so the comparison
        // with 4 keeps larger values from reading past its end; they give an empty element.
        const char* content = sm.u8SyncManagerType <= 4 ? kTypes[sm.u8SyncManagerType] : "";
        vLine(f, pcIndent, "<Sm %s>%s</Sm>", attrs.c_str(), content);
    }
    return ECAT_RESULT_OK;
}

uint32_t xECAT_EsiGenerator_Generator::u32__GenerateSu(FILE* f, const char* pcIndent) {
    uint32_t count = 0;
    if (ECAT_FAILED(m_oParser.u32GetNumSyncUnit(&count)) || count == 0) {
        return ECAT_RESULT_OK;
    }
    for (uint32_t i = 0; i < count; ++i) {
        rECAT_SII_CATEGORY_SYNC_UNIT su {};
        if (ECAT_FAILED(m_oParser.u32GetCategorySyncUnit(i, &su))) {
            continue;
        }
        // All four attributes are written for each sync unit, clear bits as false, unlike the
        // optional attributes of Sm. Each bit mask converts to bool in the call, so any non-zero
        // value counts as true.
        vLine(f, pcIndent,
              "<Su SeparateSu=\"%s\" SeparateFrame=\"%s\" DependOnInputState=\"%s\" FrameRepeatSupport=\"%s\"></Su>",
              pc__GetBoolStringTcValue(su.u8SyncUnit & 0x01), pc__GetBoolStringTcValue(su.u8SyncUnit & 0x02),
              pc__GetBoolStringTcValue(su.u8SyncUnit & 0x04), pc__GetBoolStringTcValue(su.u8SyncUnit & 0x08));
    }
    return ECAT_RESULT_OK;
}

uint32_t xECAT_EsiGenerator_Generator::u32__GeneratePdo(FILE* f, const char* pcIndent, uint32_t u32Direction) {
    // Direction 0 writes the receive PDOs (the parser's RxPDO list).
    const eECAT_Direction dir = u32Direction == 0 ? eECAT_Direction_Rx : eECAT_Direction_Tx;
    const char* tag = u32Direction == 0 ? "RxPdo" : "TxPdo";
    uint32_t count = 0;
    uint32_t numSm = 0;
    // The number of sync managers is needed for the check further down, so if it cannot be read no
    // PDO of this direction is written.
    if (ECAT_FAILED(m_oParser.u32GetNumPDO(dir, &count)) || ECAT_FAILED(m_oParser.u32GetNumSM(&numSm)) ||
        count == 0) {
        return ECAT_RESULT_OK;
    }
    const char* inner = pc__IncIndent(pcIndent);
    const char* entryInner = pc__IncIndent(inner);
    for (uint32_t i = 0; i < count; ++i) {
        rECAT_SII_CATEGORY_PDO pdo {};
        if (ECAT_FAILED(m_oParser.u32GetCategoryPDO(dir, i, &pdo))) {
            continue;
        }
        std::string attrs;
        if (pdo.u16Flags & 0x0010) {
            attrs += std::string(" Fixed=\"") + pc__GetBoolString(true) + "\"";
        }
        if (pdo.u16Flags & 0x0001) {
            attrs += std::string(" Mandatory=\"") + pc__GetBoolString(true) + "\"";
        }
        if (pdo.u16Flags & 0x0020) {
            attrs += std::string(" Virtual=\"") + pc__GetBoolString(true) + "\"";
        }
        // A PDO refers to a sync manager only if that number exists. With 4 sync managers, 3 gives
        // Sm="3", while 4 or 255 gives no attribute.
        if (pdo.u8SyncManager < numSm) {
            attrs += " Sm=\"" + std::to_string(pdo.u8SyncManager) + "\"";
        }
        vLine(f, pcIndent, "<%s%s>", tag, attrs.c_str());
        vLine(f, inner, "<Index>#x%04x</Index>", static_cast<unsigned>(pdo.u16Index));
        vLine(f, inner, "<Name>%s</Name>", sEncodedString(pdo.u8NameIdx).c_str());
        for (uint32_t e = 0; e < pdo.u8NumEntries; ++e) {
            rECAT_SII_CATEGORY_PDO_ENTRY entry {};
            vLine(f, inner, "<Entry>");
            // The Entry tags stand outside this check: an unreadable entry leaves an empty
            // element, and the number of Entry elements stays equal to u8NumEntries.
            if (!ECAT_FAILED(m_oParser.u32GetCategoryPdoEntry(dir, i, e, &entry))) {
                // Cleared for each entry, because the lookup leaves the buffer alone when it
                // fails, for instance on a bit length of 0. DataType is then empty instead of
                // showing the type of the previous entry.
                char type[128] = {};
                u32__GetBaseDataTypeNameForPdo(entry.u8DataType, entry.u8BitLength, type, sizeof(type));
                vLine(f, entryInner, "<Index>#x%04x</Index>", static_cast<unsigned>(entry.u16Index));
                vLine(f, entryInner, "<SubIndex>%u</SubIndex>", static_cast<unsigned>(entry.u8SubIndex));
                vLine(f, entryInner, "<BitLen>%u</BitLen>", static_cast<unsigned>(entry.u8BitLength));
                vLine(f, entryInner, "<Name>%s</Name>", sEncodedString(entry.u8NameIdx).c_str());
                vLine(f, entryInner, "<DataType>%s</DataType>", type);
            }
            vLine(f, inner, "</Entry>");
        }
        vLine(f, pcIndent, "</%s>", tag);
    }
    return ECAT_RESULT_OK;
}

uint32_t xECAT_EsiGenerator_Generator::u32__GenerateMailbox(FILE* f, const char* pcIndent) {
    rECAT_SII_INFO_STRUCT info {};
    if (ECAT_FAILED(m_oParser.u32GetInfoStruct(&info))) {
        return ECAT_RESULT_OK;
    }
    rECAT_SII_CATEGORY_GENERAL general {};
    const bool hasGeneral = !ECAT_FAILED(m_oParser.u32GetCategoryGeneral(&general));
    if (!hasGeneral) {
        // Zeroed again after a failed read, so that nothing the parser may have stored before
        // failing reaches the protocol writers.
        general = rECAT_SII_CATEGORY_GENERAL {};
    }
    const uint16_t protocols = info.u16MailboxProtocol;
    if (protocols == 0) {
        return ECAT_RESULT_OK;
    }
    if (hasGeneral && (general.u8Flags & 0x04)) {
        vLine(f, pcIndent, "<Mailbox DataLinkLayer=\"%s\">", pc__GetBoolStringTcString(true));
    } else {
        vLine(f, pcIndent, "<Mailbox>");
    }
    const char* inner = pc__IncIndent(pcIndent);
    // Without a General category the protocol writers get a record of zeros.
    const rECAT_SII_CATEGORY_GENERAL* pg = &general;
    // The order of these tests sets the order of the elements, and it is not the order of the
    // bits: CoE with 0x04 comes before EoE with 0x02. A mask of 0x0E gives CoE, EoE, FoE.
    if (protocols & 0x01) {
        u32__GenerateMailboxAoE(f, inner, &info, pg);
    }
    if (protocols & 0x04) {
        u32__GenerateMailboxCoE(f, inner, &info, pg);
    }
    if (protocols & 0x02) {
        u32__GenerateMailboxEoE(f, inner, &info, pg);
    }
    if (protocols & 0x08) {
        u32__GenerateMailboxFoE(f, inner, &info, pg);
    }
    if (protocols & 0x10) {
        u32__GenerateMailboxSoE(f, inner, &info, pg);
    }
    if (protocols & 0x20) {
        u32__GenerateMailboxVoE(f, inner, &info, pg);
    }
    vLine(f, pcIndent, "</Mailbox>");
    return ECAT_RESULT_OK;
}

uint32_t xECAT_EsiGenerator_Generator::u32__GenerateMailboxAoE(FILE* f, const char* pcIndent,
                                                               const rECAT_SII_INFO_STRUCT*,
                                                               const rECAT_SII_CATEGORY_GENERAL*) {
    vLine(f, pcIndent, "<AoE/>");
    return ECAT_RESULT_OK;
}

// Builds the attributes from the bits of u8CoeDetails, in table order. With boTc() true, 0x22
// gives SdoInfo="true" and CompleteAccess="true"; bits outside the table, such as 0x01, are
// ignored. A null prGeneral gives a bare CoE element.
uint32_t xECAT_EsiGenerator_Generator::u32__GenerateMailboxCoE(FILE* f, const char* pcIndent,
                                                               const rECAT_SII_INFO_STRUCT*,
                                                               const rECAT_SII_CATEGORY_GENERAL* prGeneral) {
    std::string attrs;
    if (prGeneral != nullptr) {
        static const struct {
            uint8_t bit;
            const char* name;
        } kAttrs[] = {{0x02, "SdoInfo"}, {0x04, "PdoAssign"}, {0x08, "PdoConfig"}, {0x10, "PdoUpload"},
                      {0x20, "CompleteAccess"}};
        for (const auto& a : kAttrs) {
            if (prGeneral->u8CoeDetails & a.bit) {
                attrs += std::string(" ") + a.name + "=\"" + pc__GetBoolStringTcString(true) + "\"";
            }
        }
    }
    vLine(f, pcIndent, "<CoE%s/>", attrs.c_str());
    return ECAT_RESULT_OK;
}

// TAG must be a string literal, since it is joined to its neighbours at compile time. The joined
// text is used as the format of vLine, so it must not contain a percent sign.
#define ECAT_ESI_EMPTY_MAILBOX(FUNC, TAG)                                                               \
    uint32_t xECAT_EsiGenerator_Generator::FUNC(FILE* f, const char* pcIndent, const rECAT_SII_INFO_STRUCT*, \
                                                const rECAT_SII_CATEGORY_GENERAL*) {                   \
        vLine(f, pcIndent, "<" TAG "></" TAG ">");                                                    \
        return ECAT_RESULT_OK;                                                                        \
    }
ECAT_ESI_EMPTY_MAILBOX(u32__GenerateMailboxEoE, "EoE")
ECAT_ESI_EMPTY_MAILBOX(u32__GenerateMailboxFoE, "FoE")
ECAT_ESI_EMPTY_MAILBOX(u32__GenerateMailboxSoE, "SoE")
ECAT_ESI_EMPTY_MAILBOX(u32__GenerateMailboxVoE, "VoE")

uint32_t xECAT_EsiGenerator_Generator::u32__GenerateDc(FILE* f, const char* pcIndent) {
    uint32_t count = 0;
    // Without any distributed clock mode the whole Dc element is left out. A single mode that
    // cannot be read is skipped, the others are still written.
    if (ECAT_FAILED(m_oParser.u32GetNumDC(&count)) || count == 0) {
        return ECAT_RESULT_OK;
    }
    vLine(f, pcIndent, "<Dc>");
    const char* opMode = pc__IncIndent(pcIndent);
    const char* inner = pc__IncIndent(opMode);
    for (uint32_t i = 0; i < count; ++i) {
        rECAT_SII_CATEGORY_DC dc {};
        if (ECAT_FAILED(m_oParser.u32GetCategoryDC(i, &dc))) {
            continue;
        }
        vLine(f, opMode, "<OpMode>");
        const std::string name = sEncodedString(dc.u8NameIdx);
        const std::string desc = sEncodedString(dc.u8DescIdx);
        vLine(f, inner, "<Name>%s</Name>", name.c_str());
        // An absent description is replaced by the name only if boTc() is true; otherwise the Desc
        // element is left out. Both strings were escaped by sEncodedString and are written
        // unchanged.
        if (!desc.empty()) {
            vLine(f, inner, "<Desc>%s</Desc>", desc.c_str());
        } else if (boTc()) {
            vLine(f, inner, "<Desc>%s</Desc>", name.c_str());
        }
        // The modes differ in padding: 0x300 becomes "#x300" if boTc() is true and "#x0300"
        // otherwise.
        vLine(f, inner, boTc() ? "<AssignActivate>#x%X</AssignActivate>" : "<AssignActivate>#x%04x</AssignActivate>",
              static_cast<unsigned>(dc.u16AssignActivate));
        // A mode with an activation word of 0 gets no cycle or shift times at all.
        if (dc.u16AssignActivate != 0) {
            // A stored factor of 0 is written as 1, other values are kept, including negative
            // ones.
            const int f0 = dc.i16Sync0CycleFactor == 0 ? 1 : dc.i16Sync0CycleFactor;
            const int f1 = dc.i16Sync1CycleFactor == 0 ? 1 : dc.i16Sync1CycleFactor;
            vLine(f, inner, "<CycleTimeSync0 Factor=\"%d\">%d</CycleTimeSync0>", f0,
                  static_cast<int32_t>(dc.u32CycleTimeSync0));
            vLine(f, inner, "<ShiftTimeSync0>%d</ShiftTimeSync0>", static_cast<int32_t>(dc.u32ShiftTimeSync0));
            // The content is a constant 0; of the second cycle only the factor is taken from the
            // image.
            vLine(f, inner, "<CycleTimeSync1 Factor=\"%d\">0</CycleTimeSync1>", f1);
            vLine(f, inner, "<ShiftTimeSync1>%d</ShiftTimeSync1>", static_cast<int32_t>(dc.u32ShiftTimeSync1));
        }
        vLine(f, opMode, "</OpMode>");
    }
    vLine(f, pcIndent, "</Dc>");
    return ECAT_RESULT_OK;
}

// Writes the Eeprom element in any case; if the info structure cannot be read it stays empty.
uint32_t xECAT_EsiGenerator_Generator::u32__GenerateEeprom(FILE* f, const char* pcIndent) {
    vLine(f, pcIndent, "<Eeprom>");
    rECAT_SII_INFO_STRUCT info {};
    if (!ECAT_FAILED(m_oParser.u32GetInfoStruct(&info))) {
        const char* inner = pc__IncIndent(pcIndent);
        // The info record is read as raw bytes, so the offsets used below depend on its fields
        // lying in the same order and packing as in the image. Adding or moving a field changes
        // ConfigData and BootStrap.
        const auto* raw = reinterpret_cast<const uint8_t*>(&info);
        // The stored size counts units of 128 bytes (1 Kbit) less one: 15 gives (15 + 1) * 128 =
        // 2048 bytes.
        vLine(f, inner, "<ByteSize>%u</ByteSize>", (static_cast<unsigned>(info.u16Size) + 1u) * 128u);
        char hex[64] = {};
        for (int i = 0; i < 14; ++i) {
            // Each call writes two digits and a terminator, hence the size of 3, and the next call
            // overwrites that terminator. The 14 bytes give 28 digits.
            snprintf(hex + 2 * i, 3, "%02x", raw[i]);
        }
        vLine(f, inner, "<ConfigData>%s</ConfigData>", hex);
        // Both bootstrap mailbox sizes must be non-zero, otherwise the element is left out.
        if (info.u16BootRecvMbxSize != 0 && info.u16BootSendMbxSize != 0) {
            for (int i = 0; i < 8; ++i) {
                // Takes the 8 bytes from offset 40 and reuses the buffer that still holds the 28
                // digits from above; the text now ends after 16 digits.
                snprintf(hex + 2 * i, 3, "%02x", raw[40 + i]);
            }
            hex[16] = '\0';
            vLine(f, inner, "<BootStrap>%s</BootStrap>", hex);
        }
    }
    vLine(f, pcIndent, "</Eeprom>");
    return ECAT_RESULT_OK;
}

// ---------------------------------------------------------------- service

xECAT_EsiGenerator::xECAT_EsiGenerator() {
    // Must be the same constant that u32ConvertHandleToObjectPtr passes as the expected tag. The
    // base destructor sets the field back to 0.
    m_u32Tag = ECAT_TAG_ESI_GENERATOR;
}

// Turns a handle from outside into a typed pointer; the result code and the output pointer come
// from the shared helper, which is given this class's tag to check against.
uint32_t xECAT_EsiGenerator::u32ConvertHandleToObjectPtr(ECAT_HANDLE hHandle, xECAT_EsiGenerator** ppoObject) {
    return ecat_internal::u32ConvertHandle(hHandle, ppoObject, ECAT_TAG_ESI_GENERATOR);
}

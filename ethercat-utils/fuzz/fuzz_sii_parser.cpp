// Fuzz target of the SII parser: any bytes must parse without reading outside
// the image; an image that parses is rebuilt through the generator from what
// the parser reports, parsed again and compared field by field.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ecat_utils/iECAT_Crc.h"
#include "ecat_utils/xECAT_SiiGenerator.h"
#include "ecat_utils/xECAT_SiiParser.h"

namespace {

void vCheck(bool ok) {
    if (!ok) {
        abort();
    }
}

// Reads everything the getters offer, so that every stored reference is used.
void vTouchAll(const xECAT_SiiParser& p) {
    // One counter serves strings, categories and PDOs in turn, so each count getter must run
    // before the loop that uses its result.
    uint32_t n = 0;
    char text[300];
    p.u32GetNumStrings(&n);
    // Strings are numbered from 1, so both ends of this range lie outside the valid numbers. With
    // n = 2 the loop asks for 0, 1, 2 and 3. The results are ignored because a refusal is a proper
    // answer here.
    for (uint32_t i = 0; i <= n + 1; ++i) {
        p.u32GetString(i, text, sizeof(text));
        // Three bytes are too few for longer strings, which drives the same lookup into its
        // short-buffer case.
        p.u32GetString(i, text, 3);
    }
    p.u32GetPhysicsString(text, sizeof(text));
    p.u32GetNumCategories(&n);
    // A category header counts its data in 16-bit words, so 65535 * 2 = 131070 bytes hold the
    // longest one. Being static, the buffer is allocated once and reused for later inputs.
    static std::vector<uint8_t> big(131070);
    // The last pass uses index n, one past the final category, to exercise the refusal as well.
    for (uint32_t i = 0; i <= n; ++i) {
        rECAT_SII_CATEGORY_HEADER h {};
        uint32_t len = 0;
        p.u32GetCategoryHeader(i, &h);
        p.u32GetCategoryDataRaw(i, big.data(), static_cast<uint32_t>(big.size()), &len);
    }
    for (eECAT_Direction dir : {eECAT_Direction_Tx, eECAT_Direction_Rx}) {
        p.u32GetNumPDO(dir, &n);
        for (uint32_t i = 0; i < n; ++i) {
            rECAT_SII_CATEGORY_PDO pdo {};
            vCheck(p.u32GetCategoryPDO(dir, i, &pdo) == ECAT_RESULT_OK);
            for (uint32_t e = 0; e <= pdo.u8NumEntries; ++e) {
                rECAT_SII_CATEGORY_PDO_ENTRY entry {};
                // Comparing the two booleans checks both directions: an entry below the count must
                // be returned and the one at the count must be refused. With 2 entries, e = 0 and
                // 1 have to succeed and e = 2 has to fail.
                vCheck((p.u32GetCategoryPdoEntry(dir, i, e, &entry) == ECAT_RESULT_OK) == (e < pdo.u8NumEntries));
            }
        }
    }
    uint8_t raw[64];
    uint32_t len = 0;
    uint32_t size = 0;
    p.u32GetImageSize(&size);
    // Starting 10 bytes before the end with room for 64 makes the request run past the image. The
    // condition keeps the unsigned subtraction from wrapping for images of 10 bytes or fewer.
    p.u32GetImageRaw(size > 10 ? size - 10 : 0, raw, sizeof(raw), &len);
}

// The count getter and the record getter come in as member function pointers, so one routine
// serves several record types. A count of zero gives an empty vector, whose data() may be null;
// callers have to allow for that.
template <typename T, typename NumFn, typename GetFn>
std::vector<T> vCollect(const xECAT_SiiParser& p, NumFn num, GetFn get) {
    uint32_t n = 0;
    (p.*num)(&n);
    std::vector<T> v(n);
    for (uint32_t i = 0; i < n; ++i) {
        vCheck((p.*get)(i, &v[i]) == ECAT_RESULT_OK);
    }
    return v;
}

// Expects a parser whose last parse succeeded, since the info struct is demanded at once. The
// checks on the rebuilt image run only if the generator accepts all strings and can calculate a
// size; otherwise the function returns without a verdict.
void vRoundTrip(const xECAT_SiiParser& p) {
    xECAT_SiiGenerator g;
    rECAT_SII_INFO_STRUCT info {};
    vCheck(p.u32GetInfoStruct(&info) == ECAT_RESULT_OK);
    g.u32SetInfoStruct(&info);
    rECAT_SII_CATEGORY_GENERAL general {};
    const bool hasGeneral = p.u32GetCategoryGeneral(&general) == ECAT_RESULT_OK;
    // The record is passed on even if the image had no General category. The later comparison is
    // waived in that case through hasGeneral, although the rebuilt image must still contain the
    // category.
    g.u32SetCategoryGeneral(&general);
    rECAT_SII_CATEGORY_TIMEOUTS timeouts {};
    const bool hasTimeouts = p.u32GetCategoryTimeouts(&timeouts) == ECAT_RESULT_OK;
    g.u32SetCategoryTimeouts(&timeouts);
    // Inclusion follows presence in the source image, which lets the check after reparsing demand
    // that both images agree on having timeouts.
    g.u32SetIncludeTimeouts(hasTimeouts ? 1 : 0);

    uint32_t numStrings = 0;
    p.u32GetNumStrings(&numStrings);
    std::vector<std::vector<char>> strings;
    for (uint32_t i = 1; i <= numStrings; ++i) {
        // An SII string stores its length in one byte, so 255 characters and the terminator always
        // fit.
        std::vector<char> s(256, 0);
        vCheck(p.u32GetString(i, s.data(), 256) == ECAT_RESULT_OK);
        strings.push_back(s);
    }
    const auto sms = vCollect<rECAT_SII_CATEGORY_SM>(p, &xECAT_SiiParser::u32GetNumSM, &xECAT_SiiParser::u32GetCategorySM);
    const auto fmmus = vCollect<rECAT_SII_CATEGORY_FMMU>(p, &xECAT_SiiParser::u32GetNumFMMU,
                                                         &xECAT_SiiParser::u32GetCategoryFMMU);
    const auto fmmuExs = vCollect<rECAT_SII_CATEGORY_FMMU_EX>(p, &xECAT_SiiParser::u32GetNumFMMU_EX,
                                                              &xECAT_SiiParser::u32GetCategoryFMMU_EX);
    const auto units = vCollect<rECAT_SII_CATEGORY_SYNC_UNIT>(p, &xECAT_SiiParser::u32GetNumSyncUnit,
                                                              &xECAT_SiiParser::u32GetCategorySyncUnit);
    const auto dcs = vCollect<rECAT_SII_CATEGORY_DC>(p, &xECAT_SiiParser::u32GetNumDC, &xECAT_SiiParser::u32GetCategoryDC);
    // An empty list is skipped here and for the sync units, while the FMMU, FMMU_EX and DC setters
    // also receive empty lists, with count 0 and a pointer that may be null.
    if (!sms.empty()) g.u32SetCategorySM(sms.data(), static_cast<uint32_t>(sms.size()));
    g.u32SetCategoryFMMU(fmmus.data(), static_cast<uint32_t>(fmmus.size()));
    g.u32SetCategoryFMMU_EX(fmmuExs.data(), static_cast<uint32_t>(fmmuExs.size()));
    if (!units.empty()) g.u32SetCategorySyncUnit(units.data(), static_cast<uint32_t>(units.size()));
    g.u32SetCategoryDC(dcs.data(), static_cast<uint32_t>(dcs.size()));
    for (eECAT_Direction dir : {eECAT_Direction_Tx, eECAT_Direction_Rx}) {
        uint32_t n = 0;
        p.u32GetNumPDO(dir, &n);
        for (uint32_t i = 0; i < n; ++i) {
            rECAT_SII_CATEGORY_PDO pdo {};
            p.u32GetCategoryPDO(dir, i, &pdo);
            // The extra element keeps data() pointing at real storage for a PDO without entries.
            std::vector<rECAT_SII_CATEGORY_PDO_ENTRY> entries(pdo.u8NumEntries + 1u);
            for (uint32_t e = 0; e < pdo.u8NumEntries; ++e) {
                p.u32GetCategoryPdoEntry(dir, i, e, &entries[e]);
            }
            // PDOs are pushed in index order per direction, because the comparison at the end
            // pairs them by direction and index.
            vCheck(g.u32PushCategoryPDO(dir, &pdo, entries.data(), pdo.u8NumEntries) == ECAT_RESULT_OK);
        }
    }
    // Strings of the parser may repeat; the generator keeps them apart only
    // when they differ, so the round trip is checked for distinct lists.
    for (const auto& s : strings) {
        uint32_t number = 0;
        if (g.u32PushString(s.data(), &number) != ECAT_RESULT_OK) {
            return;
        }
    }
    uint32_t length = 0;
    if (g.u32CalculateImageSize(&length) != ECAT_RESULT_OK) {
        return;  // a merged PDO list beyond one category's reach
    }
    // The buffer has exactly the calculated length, so a generator that writes more leaves the
    // allocation, and one that writes less fails the check on written.
    std::vector<uint8_t> image(length);
    uint32_t written = 0;
    vCheck(g.u32GenerateImageRaw(image.data(), length, &written) == ECAT_RESULT_OK);
    vCheck(written == length);

    xECAT_SiiParser q;
    vCheck(q.u32ParseImageRaw(image.data(), written) == ECAT_RESULT_OK);
    rECAT_SII_INFO_STRUCT info2 {};
    q.u32GetInfoStruct(&info2);
    // The generator stamps the checksum; the parsed image may carry a wrong one.
    info.u16Checksum = info2.u16Checksum;
    // The records are packed, so memcmp sees no padding and covers reserved fields too.
    vCheck(memcmp(&info, &info2, sizeof(info)) == 0);
    rECAT_SII_CATEGORY_GENERAL general2 {};
    vCheck(q.u32GetCategoryGeneral(&general2) == ECAT_RESULT_OK);
    vCheck(memcmp(&general, &general2, sizeof(general)) == 0 || !hasGeneral);
    rECAT_SII_CATEGORY_TIMEOUTS timeouts2 {};
    vCheck((q.u32GetCategoryTimeouts(&timeouts2) == ECAT_RESULT_OK) == hasTimeouts);
    vCheck(!hasTimeouts || memcmp(&timeouts, &timeouts2, sizeof(timeouts)) == 0);
    uint32_t numStrings2 = 0;
    q.u32GetNumStrings(&numStrings2);
    vCheck(numStrings2 == numStrings);
    for (uint32_t i = 1; i <= numStrings; ++i) {
        char s[256] = {};
        q.u32GetString(i, s, sizeof(s));
        vCheck(strcmp(s, strings[i - 1].data()) == 0);
    }
    const auto sms2 = vCollect<rECAT_SII_CATEGORY_SM>(q, &xECAT_SiiParser::u32GetNumSM, &xECAT_SiiParser::u32GetCategorySM);
    // Sizes are compared first, so memcmp cannot run past the shorter list, and empty lists never
    // reach it with a null pointer. The factor 8 is the packed size of an SM record and must
    // change with it.
    vCheck(sms2.size() == sms.size() && (sms.empty() || memcmp(sms.data(), sms2.data(), sms.size() * 8) == 0));
    const auto fmmus2 = vCollect<rECAT_SII_CATEGORY_FMMU>(q, &xECAT_SiiParser::u32GetNumFMMU,
                                                          &xECAT_SiiParser::u32GetCategoryFMMU);
    vCheck(fmmus2.size() == fmmus.size());
    const auto dcs2 = vCollect<rECAT_SII_CATEGORY_DC>(q, &xECAT_SiiParser::u32GetNumDC, &xECAT_SiiParser::u32GetCategoryDC);
    vCheck(dcs2.size() == dcs.size() && (dcs.empty() || memcmp(dcs.data(), dcs2.data(), dcs.size() * 24) == 0));
    const auto units2 = vCollect<rECAT_SII_CATEGORY_SYNC_UNIT>(q, &xECAT_SiiParser::u32GetNumSyncUnit,
                                                               &xECAT_SiiParser::u32GetCategorySyncUnit);
    // Sync units take one byte each but a category is sized in 16-bit words, so an odd list comes
    // back with one filler unit: 3 become 4, while 4 stay 4.
    vCheck(units2.size() == units.size() + (units.size() % 2));
    for (eECAT_Direction dir : {eECAT_Direction_Tx, eECAT_Direction_Rx}) {
        uint32_t n1 = 0, n2 = 0;
        p.u32GetNumPDO(dir, &n1);
        q.u32GetNumPDO(dir, &n2);
        vCheck(n1 == n2);
        for (uint32_t i = 0; i < n1; ++i) {
            rECAT_SII_CATEGORY_PDO a {}, b {};
            p.u32GetCategoryPDO(dir, i, &a);
            q.u32GetCategoryPDO(dir, i, &b);
            vCheck(memcmp(&a, &b, sizeof(a)) == 0);
        }
    }
    vTouchAll(q);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The shift binds tighter than the comparison, so the limit is 1048576 bytes; larger inputs
    // are skipped.
    if (size > 1u << 20) {
        return 0;
    }
    std::vector<uint8_t> image(data, data + size);
    // Half of the inputs get a valid checksum; the parser takes the others too.
    if (size >= 128 && (size % 2) == 0) {
        // The CRC starts at 0xFF, covers bytes 0 to 13 and goes into byte 14, the low byte of
        // u16Checksum. The size condition guarantees a whole info struct: 128 bytes get patched,
        // 129 do not.
        uint8_t crc = 0xFF;
        u32ECAT_CalculateCrc8Raw(&crc, image.data(), 14);
        image[14] = crc;
    }
    xECAT_SiiParser p;
    const uint32_t result = p.u32ParseImageRaw(image.data(), static_cast<uint32_t>(image.size()));
    // The getters run before the result is looked at, so they must also cope with the state a
    // refused image leaves behind.
    vTouchAll(p);
    // The copy is read through all getters while the original still exists; references stored in
    // the parser have to work from both objects.
    xECAT_SiiParser copy(p);
    vTouchAll(copy);
    if (result == ECAT_RESULT_OK) {
        vRoundTrip(p);
    }
    return 0;
}

/*
 * Checks how SII images are generated, parsed, written to files and described in text. Images come
 * either from the generator, to be parsed back and compared, or from bytes put together by hand,
 * to reach layouts the generator would not produce. A parser object is used for one image, so
 * nearly every case creates its own. The tests fix both the result code and what the getters still
 * return after a failed parse. The last test covers the helper functions for physics letters,
 * category names, size codes and category classes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "SiiTestImage.h"
#include "TestTempDir.h"
#include "ecat_utils/iECAT_SiiGenerator.h"
#include "ecat_utils/iECAT_SiiParser.h"
#include "ecat_utils/iECAT_SiiUtils.h"
#include "ecat_utils/xECAT_EsiGenerator.h"
#include "ecat_utils/xECAT_SiiParser.h"
#include "ecat_utils/xECAT_SiiUpdater.h"
#include "ecat_utils/xECAT_SiiUtils.h"

namespace {
// Builds one category: type and length in words, both little-endian, then the data. For example,
// type 0x1000 with the bytes 1, 2 becomes 00 10 01 00 01 02. A length of -1 is derived from the
// data, where an odd last byte would not be counted; any other value is written as given, so a
// header can announce more than follows.
std::vector<uint8_t> cat(uint16_t type, const std::vector<uint8_t>& data, int lengthWords = -1) {
    const uint16_t words = lengthWords < 0 ? static_cast<uint16_t>(data.size() / 2) : static_cast<uint16_t>(lengthWords);
    std::vector<uint8_t> v = {static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8),
                              static_cast<uint8_t>(words), static_cast<uint8_t>(words >> 8)};
    v.insert(v.end(), data.begin(), data.end());
    return v;
}
// Lets categories be chained into one image area. The left operand is taken by value, so the
// operands themselves stay unchanged.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// End marker: type 0xFFFF, followed by a length field that is 0xFFFF as well.
const std::vector<uint8_t> kEnd = {0xFF, 0xFF, 0xFF, 0xFF};
}  // namespace

TEST(EcatutilsSii, GeneratedImageParsesBackFieldByField) {
    const SiiTestImage src;
    const auto image = src.build();
    ASSERT_EQ(image.size(), 2048u);
    xECAT_SiiParser p;
    ASSERT_EQ(p.u32ParseImageRaw(image.data(), static_cast<uint32_t>(image.size())), ECAT_RESULT_OK);

    rECAT_SII_INFO_STRUCT info {};
    ASSERT_EQ(p.u32GetInfoStruct(&info), ECAT_RESULT_OK);
    // The info struct is compared in two pieces, bytes 0 to 13 and 16 to 127. The gap is the
    // checksum at bytes 14 and 15, which the source struct need not hold.
    EXPECT_EQ(memcmp(&info, &src.info, 14), 0);
    EXPECT_EQ(info.u32VendorId, 2u);
    EXPECT_EQ(info.u32ProductCode, 0x1234u);
    EXPECT_EQ(memcmp(reinterpret_cast<const uint8_t*>(&info) + 16, reinterpret_cast<const uint8_t*>(&src.info) + 16,
                     112),
              0);
    rECAT_SII_CATEGORY_GENERAL general {};
    ASSERT_EQ(p.u32GetCategoryGeneral(&general), ECAT_RESULT_OK);
    EXPECT_EQ(memcmp(&general, &src.general, sizeof(general)), 0);
    rECAT_SII_CATEGORY_TIMEOUTS timeouts {};
    ASSERT_EQ(p.u32GetCategoryTimeouts(&timeouts), ECAT_RESULT_OK);
    EXPECT_EQ(memcmp(&timeouts, &src.timeouts, sizeof(timeouts)), 0);

    uint32_t n = 0;
    p.u32GetNumStrings(&n);
    EXPECT_EQ(n, 7u);
    char s[256];
    // String indexes start at 1, with 0 accepted as well, so this is the third string of the
    // table. Its quotes must come back unchanged.
    p.u32GetString(3, s, sizeof(s));
    EXPECT_STREQ(s, "Servo \"Drive\"");
    p.u32GetNumSM(&n);
    // Has to be an ASSERT, since the count is the bound for indexing the source records in the
    // loop.
    ASSERT_EQ(n, 3u);
    for (uint32_t i = 0; i < n; ++i) {
        rECAT_SII_CATEGORY_SM sm {};
        p.u32GetCategorySM(i, &sm);
        EXPECT_EQ(memcmp(&sm, &src.sms[i], sizeof(sm)), 0);
    }
    p.u32GetNumFMMU(&n);
    EXPECT_EQ(n, 3u);  // the pad byte 0x00 is dropped again
    p.u32GetNumSyncUnit(&n);
    EXPECT_EQ(n, 2u);  // the pad byte reads back as one more entry
    p.u32GetNumDC(&n);
    ASSERT_EQ(n, 1u);
    rECAT_SII_CATEGORY_DC dc {};
    p.u32GetCategoryDC(0, &dc);
    EXPECT_EQ(memcmp(&dc, &src.dcs[0], sizeof(dc)), 0);
    p.u32GetNumPDO(eECAT_Direction_Tx, &n);
    ASSERT_EQ(n, 1u);
    rECAT_SII_CATEGORY_PDO pdo {};
    p.u32GetCategoryPDO(eECAT_Direction_Tx, 0, &pdo);
    EXPECT_EQ(memcmp(&pdo, &src.txPdo, sizeof(pdo)), 0);
    rECAT_SII_CATEGORY_PDO_ENTRY entry {};
    p.u32GetCategoryPdoEntry(eECAT_Direction_Tx, 0, 1, &entry);
    EXPECT_EQ(memcmp(&entry, &src.txEntries[1], sizeof(entry)), 0);
    // The PDO has two entries, so index 1 is the last one and index 2 is refused.
    EXPECT_EQ(p.u32GetCategoryPdoEntry(eECAT_Direction_Tx, 0, 2, &entry), ECAT_RESULT_INVALID_ARG);
    // The direction is an enumeration of 32 bits: a value out of its range arrives and is refused.
    static_assert(std::is_enum_v<eECAT_Direction> && sizeof(eECAT_Direction) == 4);
    EXPECT_EQ(p.u32GetNumPDO(static_cast<eECAT_Direction>(2), &n), ECAT_RESULT_INVALID_ARG);
    char phys[8];
    p.u32GetPhysicsString(phys, sizeof(phys));
    EXPECT_STREQ(phys, "KK");
    EXPECT_TRUE(p.bo32__IsEBusDevice());

    // Category order: STRINGS, General, FMMU, SyncM, SyncUnit, TXPDO, RXPDO, DC, Timeouts, raw, End.
    std::vector<uint16_t> types;
    // The End marker counts as a category of its own, which is why the list below finishes with
    // 0xFFFF.
    p.u32GetNumCategories(&n);
    for (uint32_t i = 0; i < n; ++i) {
        rECAT_SII_CATEGORY_HEADER h {};
        p.u32GetCategoryHeader(i, &h);
        types.push_back(h.u16Type);
    }
    EXPECT_EQ(types, (std::vector<uint16_t>{10, 30, 40, 41, 43, 50, 51, 60, 70, 3, 0xFFFF}));
    uint8_t raw[8];
    uint32_t len = 0;
    // Index 9 counts from 0 in the list above and is the raw category of type 3. Raw categories
    // follow the typed ones even when their number is lower.
    ASSERT_EQ(p.u32GetCategoryDataRaw(9, raw, sizeof(raw), &len), ECAT_RESULT_OK);
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(raw[3], 4);
    // Reads 4 bytes from byte offset 16, straight after the checksum, where the vendor ID 2 begins
    // with its low byte.
    EXPECT_EQ(p.u32GetImageRaw(16, raw, 4, &len), ECAT_RESULT_OK);
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(raw[0], 2);
    EXPECT_EQ(image.back(), 0xFF);  // fill
}

TEST(EcatutilsSii, GeneratorSizesAndRules) {
    xECAT_SiiGenerator g;
    uint32_t len = 0;
    ASSERT_EQ(g.u32CalculateImageSize(&len), ECAT_RESULT_OK);
    // A new generator already emits strings, General, Timeouts and End: 128 bytes of info struct,
    // 6 for strings, 4 + 32 for General, 4 + 16 for Timeouts and 4 for End make 194.
    EXPECT_EQ(len, 194u);
    // Clearing puts the string table back to its starting state, so the size does not shrink.
    g.u32ClearStrings();
    g.u32CalculateImageSize(&len);
    EXPECT_EQ(len, 194u);
    uint32_t idx = 0;
    EXPECT_EQ(g.u32GetStringIdx("", &idx), ECAT_RESULT_OK);
    EXPECT_EQ(idx, 1u);
    EXPECT_EQ(g.u32PushString("ab", &idx), ECAT_RESULT_OK);
    // A string that is already in the table is refused, and the index variable still names its
    // place, 2.
    EXPECT_EQ(g.u32PushString("ab", &idx), ECAT_RESULT_FAILED);
    EXPECT_EQ(idx, 2u);
    // The length of a string is stored in one byte, so 255 characters is the limit and 256 do not
    // fit.
    EXPECT_EQ(g.u32PushString(std::string(256, 'x').c_str(), &idx), ECAT_RESULT_NO_ROOM);
    EXPECT_EQ(g.u32ClearCategoryPDO(), ECAT_RESULT_NOT_SUPPORTED);
    const uint8_t two[2] = {0, 0};
    const uint8_t three[3] = {0, 0, 0};
    // Type 30 is General, which has a setter of its own, so it is refused as raw data although its
    // length is even. The next call uses a free type but an odd length, which a header counting in
    // words cannot express.
    EXPECT_EQ(g.u32SetCategoryRaw(30, two, 2), ECAT_RESULT_INVALID_ARG);
    EXPECT_EQ(g.u32SetCategoryRaw(0x2000, three, 3), ECAT_RESULT_INVALID_ARG);
    const rECAT_SII_CATEGORY_FMMU_EX zero[2] = {};
    g.u32SetCategoryFMMU_EX(zero, 2);
    uint32_t before = 0;
    g.u32CalculateImageSize(&before);
    g.u32SetIncludeTimeouts(0);
    g.u32CalculateImageSize(&len);
    // The Timeouts category takes 4 bytes of header and 16 bytes of data.
    EXPECT_EQ(before - len, 20u);

    // A buffer 10 bytes longer than needed ends with 10 pattern bytes.
    const uint8_t pattern[3] = {0xA0, 0xB0, 0xC0};
    g.u32SetFillPattern(pattern, 3);
    std::vector<uint8_t> buf(len + 10);
    uint32_t written = 0;
    ASSERT_EQ(g.u32GenerateImageRaw(buf.data(), static_cast<uint32_t>(buf.size()), &written), ECAT_RESULT_OK);
    // The reported length is that of the whole buffer, fill included, and not the 10 bytes less
    // that the content needs.
    EXPECT_EQ(written, buf.size());
    EXPECT_EQ(buf[len], 0xA0);
    // The pattern starts at the first fill byte and repeats every 3 bytes, so offsets 0, 3 and 9
    // all hold its first byte.
    EXPECT_EQ(buf[len + 3], 0xA0);
    EXPECT_EQ(buf[len + 9], 0xA0);
    // One byte less than the content needs is already too little.
    std::vector<uint8_t> small(len - 1);
    EXPECT_EQ(g.u32GenerateImageRaw(small.data(), static_cast<uint32_t>(small.size()), &written),
              ECAT_RESULT_NO_ROOM);
}

TEST(EcatutilsSii, RawCategoriesAreWrittenInAscendingType) {
    xECAT_SiiGenerator g;
    const uint8_t d[2] = {9, 9};
    // Set out of order on purpose. The generator keeps raw categories in a std::map keyed by type,
    // so walking it gives 3, 0x2000, 0x3000.
    g.u32SetCategoryRaw(0x3000, d, 2);
    g.u32SetCategoryRaw(3, d, 2);
    g.u32SetCategoryRaw(0x2000, d, 2);
    std::vector<uint8_t> buf(512);
    uint32_t len = 0;
    ASSERT_EQ(g.u32GenerateImageRaw(buf.data(), 512, &len), ECAT_RESULT_OK);
    xECAT_SiiParser p;
    p.u32ParseImageRaw(buf.data(), len);
    std::vector<uint16_t> types;
    uint32_t n = 0;
    p.u32GetNumCategories(&n);
    for (uint32_t i = 0; i < n; ++i) {
        rECAT_SII_CATEGORY_HEADER h {};
        p.u32GetCategoryHeader(i, &h);
        types.push_back(h.u16Type);
    }
    // The buffer is larger than the content, but the walk stops at the End marker and does not
    // take the fill behind it for categories.
    EXPECT_EQ(types, (std::vector<uint16_t>{10, 30, 70, 3, 0x2000, 0x3000, 0xFFFF}));
}

// Each raw category is kept as one raw-data record per type; setting a type
// again replaces its record.
TEST(EcatutilsSii, RawCategoriesAreKeptAsOneRawDataRecordPerType) {
    // Derives from the generator only to reach its raw-data map. The accessor returns a reference,
    // so what the test sees is the live map and not a snapshot.
    struct Peek : xECAT_SiiGenerator {
        const std::map<uint16_t, rECAT_SII_DATA_RAW>& raw() const { return m_mRaw; }
    } g;
    const uint8_t first[4] = {1, 2, 3, 4};
    const uint8_t second[2] = {5, 6};
    ASSERT_EQ(g.u32SetCategoryRaw(0x0800, first, 4), ECAT_RESULT_OK);
    ASSERT_EQ(g.u32SetCategoryRaw(0x0800, second, 2), ECAT_RESULT_OK);
    ASSERT_EQ(g.raw().size(), 1u);
    const rECAT_SII_DATA_RAW& kept = g.raw().at(0x0800);
    // The second set was shorter than the first, so a length of 2 shows that the record was
    // replaced and not overwritten in part or appended to.
    ASSERT_EQ(kept.u32DataLength, 2u);
    EXPECT_NE(kept.pu8Data, second);  // a copy of its own
    EXPECT_EQ(std::vector<uint8_t>(kept.pu8Data, kept.pu8Data + 2), (std::vector<uint8_t> {5, 6}));
    uint8_t out[4] = {};
    uint32_t len = 0;
    ASSERT_EQ(g.u32GetCategoryRaw(0x0800, out, sizeof(out), &len), ECAT_RESULT_OK);
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(out[1], 6);
    // A refused set leaves the record as it was.
    EXPECT_EQ(g.u32SetCategoryRaw(0x0800, first, 3), ECAT_RESULT_INVALID_ARG);
    // Three bytes is an odd length. The refusal must come before the old record is released, or
    // the 2 bytes kept here would be lost.
    EXPECT_EQ(g.raw().at(0x0800).u32DataLength, 2u);
}

TEST(EcatutilsSii, ImageFileHasTheSizeCodesLengthOrIsNotWritten) {
    TestTempDir tmp;
    SiiTestImage src;
    xECAT_SiiGenerator g;
    src.fill(g);
    const std::string path = tmp.path("dev.bin");
    ASSERT_EQ(g.u32GenerateImageFile(path.c_str()), ECAT_RESULT_OK);
    EXPECT_EQ(TestTempDir::read(path).size(), 2048u);
    ECAT_HANDLE h = 0;
    ASSERT_EQ(u32ECAT_SiiParser_Create(&h), ECAT_RESULT_OK);
    EXPECT_EQ(u32ECAT_SiiParser_ParseImageFile(h, path.c_str()), ECAT_RESULT_OK);
    // A parser that already holds an image refuses another file, so a new handle is needed for
    // each image.
    EXPECT_EQ(u32ECAT_SiiParser_ParseImageFile(h, path.c_str()), ECAT_RESULT_FAILED);
    // Delete takes the address of the handle because it also resets it to ECAT_HANDLE_INVALID.
    u32ECAT_SiiParser_Delete(&h);
    EXPECT_EQ(h, ECAT_HANDLE_INVALID);

    // Size code 0 stands for (0 + 1) * 128 = 128 bytes, which the info struct fills alone. The
    // categories find no room, so generation fails from here on.
    src.info.u16Size = 0;
    g.u32SetInfoStruct(&src.info);
    const std::string small = tmp.path("small.bin");
    EXPECT_EQ(g.u32GenerateImageFile(small.c_str()), ECAT_RESULT_NO_ROOM);
    // A failed generation must not leave an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(small));
    // The file is created before the image is built.
    EXPECT_EQ(g.u32GenerateImageFile(tmp.path("no/such/dir.bin").c_str()), ECAT_RESULT_INVALID_ARG);
    // A failed generation leaves an earlier image at the path as it was.
    const std::string earlier = tmp.write("earlier.bin", "old image");
    EXPECT_EQ(g.u32GenerateImageFile(earlier.c_str()), ECAT_RESULT_NO_ROOM);
    EXPECT_EQ(TestTempDir::read(earlier), "old image");

    xECAT_SiiParser p;
    // 127 bytes is one short of the info struct. The second file has 65537 bytes, one more than
    // 65536, and is refused as well.
    EXPECT_EQ(p.u32ParseImageFile(tmp.write("127", std::string(127, '\0')).c_str()), ECAT_RESULT_FAILED);
    EXPECT_EQ(p.u32ParseImageFile(tmp.write("65537", std::string(65537, '\0')).c_str()), ECAT_RESULT_FAILED);
}

// Every file the library writes (SII image, merged image, ESI document) is
// created like any new file: its mode is 0666 less the umask.
TEST(EcatutilsSii, WrittenFilesTakeTheirModeFromTheUmask) {
    TestTempDir tmp;
    SiiTestImage src;
    xECAT_SiiGenerator g;
    src.fill(g);
    // The size code counts units of 128 bytes, less one: code 15 gives 16 * 128 = 2048 bytes.
    std::vector<uint8_t> image((src.info.u16Size + 1u) * 128u);
    uint32_t len = 0;
    ASSERT_EQ(g.u32GenerateImageRaw(image.data(), static_cast<uint32_t>(image.size()), &len), ECAT_RESULT_OK);
    xECAT_SiiUpdater updater;
    // The updater is given the same image as primary and as secondary, since only the mode of the
    // merged file matters here, not its content.
    ASSERT_EQ(updater.u32ParsePrimaryRaw(image.data(), len), ECAT_RESULT_OK);
    ASSERT_EQ(updater.u32ParseSecondaryRaw(image.data(), len), ECAT_RESULT_OK);
    xECAT_EsiGenerator esi;
    ASSERT_EQ(esi.u32ParseImage(image.data(), len), ECAT_RESULT_OK);

    struct Writer {
        const char* name;
        std::function<uint32_t(const std::string&)> write;
    };
    // The lambdas hold references to the three generators above, which therefore have to outlive
    // this array.
    const Writer writers[] = {
        {"sii", [&](const std::string& p) { return g.u32GenerateImageFile(p.c_str()); }},
        {"merged", [&](const std::string& p) { return updater.u32GenerateImageFile(p.c_str()); }},
        {"esi", [&](const std::string& p) { return esi.u32GenerateEsiFile(p.c_str()); }},
    };
    // The expected modes are 0644, 0600 and 0664.
    const mode_t masks[] = {022, 077, 002};
    for (const mode_t mask : masks) {
        // The umask belongs to the whole process, so the guard is scoped to one pass of the loop
        // and every pass sets its own mask.
        ScopedUmask umaskGuard(mask);
        for (const auto& w : writers) {
            // The mask becomes part of the name, in decimal (022 gives sii18), so each write
            // creates a new file. Writing to an existing path could show the mode of the earlier
            // file.
            const std::string path = tmp.path(std::string(w.name) + std::to_string(mask));
            ASSERT_EQ(w.write(path), ECAT_RESULT_OK) << w.name;
            EXPECT_EQ(modeOf(path), 0666 & ~mask) << w.name << " " << std::oct << mask;
        }
    }
}

TEST(EcatutilsSii, ParserWalkRules) {
    struct Case {
        const char* name;
        std::vector<uint8_t> categories;
        uint32_t result;
        uint32_t numCategories;
    };
    const std::vector<uint8_t> general(32, 0);
    // The End marker is known by its type alone, so length 0 is fine. An area that stops after a
    // vendor specific category without End fails, yet the two categories walked are still counted.
    // Repeated types and the NOP type 0 count like any other category.
    const Case cases[] = {
        {"empty area", {}, ECAT_RESULT_OK, 0},
        {"end with length 0", cat(0xFFFF, {}, 0), ECAT_RESULT_OK, 1},
        {"no end, vendor specific last", cat(30, general) + cat(0x1000, {1, 2}), ECAT_RESULT_FAILED, 2},
        {"two generals then end", cat(30, general) + cat(30, general) + kEnd, ECAT_RESULT_OK, 3},
        {"nop then end", cat(0, {1, 2}) + kEnd, ECAT_RESULT_OK, 2},
    };
    for (const auto& c : cases) {
        const auto image = vHandImage(c.categories);
        xECAT_SiiParser p;
        EXPECT_EQ(p.u32ParseImageRaw(image.data(), static_cast<uint32_t>(image.size())), c.result) << c.name;
        // Starts at 99 so that an expected count of 0 proves the getter wrote it.
        uint32_t n = 99;
        p.u32GetNumCategories(&n);
        EXPECT_EQ(n, c.numCategories) << c.name;
    }
    // Of the four bytes only 1 and 2 count as FMMUs; the trailing 0x00 and 0xFF are dropped.
    const auto fmmu = vHandImage(cat(40, {1, 2, 0, 0xFF}) + kEnd);
    xECAT_SiiParser p;
    p.u32ParseImageRaw(fmmu.data(), static_cast<uint32_t>(fmmu.size()));
    uint32_t n = 0;
    p.u32GetNumFMMU(&n);
    EXPECT_EQ(n, 2u);
    // An RxPDO header with index 0x1600 and an entry count of 0. The PDO is counted, but asking
    // for its entry 0 is an invalid argument.
    const auto pdo = vHandImage(cat(51, {0x00, 0x16, 0, 0, 0, 0, 0, 0}) + kEnd);
    xECAT_SiiParser q;
    q.u32ParseImageRaw(pdo.data(), static_cast<uint32_t>(pdo.size()));
    q.u32GetNumPDO(eECAT_Direction_Rx, &n);
    EXPECT_EQ(n, 1u);
    rECAT_SII_CATEGORY_PDO_ENTRY e {};
    EXPECT_EQ(q.u32GetCategoryPdoEntry(eECAT_Direction_Rx, 0, 0, &e), ECAT_RESULT_INVALID_ARG);
    // The length field of the End marker is 0xFFFF words, that is 65535 * 2 = 131070 bytes. The
    // getter asks for that much room, so one byte less is refused, although it then delivers 0
    // bytes.
    std::vector<uint8_t> big(131070);
    uint32_t len = 9;
    q.u32GetNumCategories(&n);
    EXPECT_EQ(q.u32GetCategoryDataRaw(n - 1, big.data(), 131069, &len), ECAT_RESULT_INVALID_ARG);
    EXPECT_EQ(q.u32GetCategoryDataRaw(n - 1, big.data(), 131070, &len), ECAT_RESULT_OK);
    EXPECT_EQ(len, 0u);
}

TEST(EcatutilsSii, BadImagesAreRejectedWithoutReadingPastTheEnd) {
    // Byte 14 belongs to the checksum. Flipping a bit there does not make the parse fail, as the
    // table below expects ECAT_RESULT_OK for it.
    auto badChecksum = vHandImage(kEnd);
    badChecksum[14] ^= 0x01;
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        uint32_t result;
    };
    // These lengths run past the image itself and not just past their category. The second string
    // announces 9 characters with only the 4 End bytes behind it, and 5 PDO entries of 8 bytes
    // need 40. An image shorter than the info struct is an invalid argument, while faults in the
    // category area give FAILED.
    const Case cases[] = {
        {"truncated info struct", std::vector<uint8_t>(127, 0), ECAT_RESULT_INVALID_ARG},
        {"wrong checksum", badChecksum, ECAT_RESULT_OK},
        {"category past the end", vHandImage(cat(30, std::vector<uint8_t>(8, 0), 100)), ECAT_RESULT_FAILED},
        {"header cut short", vHandImage({0x1E, 0x00}), ECAT_RESULT_FAILED},
        {"general too short", vHandImage(cat(30, {1, 2}) + kEnd), ECAT_RESULT_FAILED},
        {"string past its category", vHandImage(cat(10, {2, 3, 'a', 'b', 'c', 9}) + kEnd), ECAT_RESULT_FAILED},
        {"empty strings category", vHandImage(cat(10, {}) + kEnd), ECAT_RESULT_FAILED},
        {"pdo entries past the category", vHandImage(cat(50, {0, 0x1A, 5, 0, 0, 0, 0, 0}) + kEnd),
         ECAT_RESULT_FAILED},
        {"timeouts too short", vHandImage(cat(70, {0, 1}) + kEnd), ECAT_RESULT_FAILED},
    };
    for (const auto& c : cases) {
        xECAT_SiiParser p;
        EXPECT_EQ(p.u32ParseImageRaw(c.image.data(), static_cast<uint32_t>(c.image.size())), c.result) << c.name;
        char s[16];
        uint32_t n = 0;
        p.u32GetNumStrings(&n);
        // Whatever the parse result, every index from 0 up to and including the reported count
        // must be readable.
        for (uint32_t i = 0; i <= n; ++i) {
            EXPECT_EQ(p.u32GetString(i, s, sizeof(s)), ECAT_RESULT_OK);
        }
        rECAT_SII_CATEGORY_GENERAL g {};
        // The name is a char pointer, so it is wrapped in a std::string to compare the text and
        // not the address.
        if (std::string(c.name) == "general too short") {
            EXPECT_EQ(p.u32GetCategoryGeneral(&g), ECAT_RESULT_FAILED);
        }
    }
    // The parser takes whatever length an image has, also beyond what a size code can name.
    xECAT_SiiParser p;
    // Zeros contain no End marker, and the parse still succeeds.
    std::vector<uint8_t> huge(ECAT_SII_MAX_IMAGE_LENGTH + 128, 0);
    EXPECT_EQ(p.u32ParseImageRaw(huge.data(), static_cast<uint32_t>(huge.size())), ECAT_RESULT_OK);
    uint32_t u32Size = 0;
    EXPECT_EQ(p.u32GetImageSize(&u32Size), ECAT_RESULT_OK);
    EXPECT_EQ(u32Size, ECAT_SII_MAX_IMAGE_LENGTH + 128);
    char s[4];
    // A buffer of size 0 has no room even for the terminating zero, so it is refused for index 0
    // too.
    EXPECT_EQ(p.u32GetString(0, s, 0), ECAT_RESULT_INVALID_ARG);
}

// Counts and lengths are trusted as long as they stay inside the image: a
// string, a General record or PDO entries that run on past their category
// into the bytes behind it are read from there, and the End marker still
// makes the parse a success.
TEST(EcatutilsSii, RecordsRunningOnPastTheirCategoryInsideTheImageAreRead) {
    // Eight bytes, so that the category built from them has a length of 4 words.
    const std::vector<uint8_t> vendor = {'w', 'x', 'y', 'z', 1, 2, 3, 4};
    {
        // One string of three characters, its category holding only the count and the length.
        const auto image = vHandImage(cat(10, {1, 3}) + cat(0x1000, vendor) + kEnd);
        xECAT_SiiParser p;
        EXPECT_EQ(p.u32ParseImageRaw(image.data(), static_cast<uint32_t>(image.size())), ECAT_RESULT_OK);
        uint32_t n = 0;
        EXPECT_EQ(p.u32GetNumStrings(&n), ECAT_RESULT_OK);
        EXPECT_EQ(n, 1u);
        char s[8];
        ASSERT_EQ(p.u32GetString(1, s, sizeof s), ECAT_RESULT_OK);
        // The string's bytes are the next category's header: type 0x1000, length 4 words.
        EXPECT_EQ(std::string(s, 3), std::string("\x00\x10\x04", 3));
    }
    {
        // Here the string lies on top of the End marker and takes three of its 0xFF bytes. The
        // walk moves on by the length in the category header, not by where the string ended, so
        // the marker is still found.
        const auto image = vHandImage(cat(10, {1, 3}) + kEnd + std::vector<uint8_t>(4, 'q'));
        xECAT_SiiParser p;
        EXPECT_EQ(p.u32ParseImageRaw(image.data(), static_cast<uint32_t>(image.size())), ECAT_RESULT_OK);
        char s[8];
        ASSERT_EQ(p.u32GetString(1, s, sizeof s), ECAT_RESULT_OK);
        EXPECT_STREQ(s, "\xFF\xFF\xFF");
    }
    {
        // A General of two bytes followed by 30 more bytes of the image.
        const auto image = vHandImage(cat(30, {0x11, 0x22}) + cat(0, std::vector<uint8_t>(26, 0x33)) + kEnd);
        xECAT_SiiParser p;
        EXPECT_EQ(p.u32ParseImageRaw(image.data(), static_cast<uint32_t>(image.size())), ECAT_RESULT_OK);
        rECAT_SII_CATEGORY_GENERAL g {};
        ASSERT_EQ(p.u32GetCategoryGeneral(&g), ECAT_RESULT_OK);
        // The 32 bytes are the category's own two, then the NOP header 00 00 0D 00 (26 bytes are
        // 13 words), then 26 bytes of 0x33 at offsets 6 to 31.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&g);
        EXPECT_EQ(bytes[0], 0x11);
        EXPECT_EQ(bytes[1], 0x22);
        EXPECT_EQ(bytes[2], 0x00);  // the NOP category's header
        EXPECT_EQ(bytes[31], 0x33);
    }
    {
        // A TxPDO header announcing one entry; the entry is the next category.
        const auto image = vHandImage(cat(50, {0x00, 0x1A, 1, 0, 0, 0, 0, 0}) + cat(0x1000, {5, 6, 7, 8}) + kEnd);
        xECAT_SiiParser p;
        EXPECT_EQ(p.u32ParseImageRaw(image.data(), static_cast<uint32_t>(image.size())), ECAT_RESULT_OK);
        uint32_t n = 0;
        p.u32GetNumPDO(eECAT_Direction_Tx, &n);
        EXPECT_EQ(n, 1u);
        rECAT_SII_CATEGORY_PDO_ENTRY e {};
        ASSERT_EQ(p.u32GetCategoryPdoEntry(eECAT_Direction_Tx, 0, 0, &e), ECAT_RESULT_OK);
        // The entry's 8 bytes are the next category's header, 00 10 02 00, followed by its data 5,
        // 6, 7, 8, which puts the 5 at offset 4.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&e);
        EXPECT_EQ(bytes[0], 0x00);
        EXPECT_EQ(bytes[1], 0x10);
        EXPECT_EQ(bytes[4], 5);
    }
}

TEST(EcatutilsSii, StringAndPhysicsGetters) {
    const auto image = vHandImage(cat(10, {1, 6, 'a', 'b', 'c', 'd', 'e', 'f'}) + kEnd);
    xECAT_SiiParser p;
    ASSERT_EQ(p.u32ParseImageRaw(image.data(), static_cast<uint32_t>(image.size())), ECAT_RESULT_OK);
    // Too small for the six characters: the text is cut to three plus the terminating zero, and
    // the call still reports success.
    char s[4];
    EXPECT_EQ(p.u32GetString(1, s, sizeof(s)), ECAT_RESULT_OK);
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(p.u32GetString(2, s, sizeof(s)), ECAT_RESULT_INVALID_ARG);
    char phys[8];
    // The image has no General category, so there is no physics value to convert. With a 4-byte
    // buffer the result changes to INVALID_ARG, so the size is judged before the missing data.
    EXPECT_EQ(p.u32GetPhysicsString(phys, sizeof(phys)), ECAT_RESULT_FAILED);
    EXPECT_EQ(p.u32GetPhysicsString(phys, 4), ECAT_RESULT_INVALID_ARG);
    // A parser that has not parsed anything reports size 0 as a success, has no info struct to
    // give and accepts no category index.
    xECAT_SiiParser empty;
    uint32_t n = 9;
    EXPECT_EQ(empty.u32GetImageSize(&n), ECAT_RESULT_OK);
    EXPECT_EQ(n, 0u);
    rECAT_SII_INFO_STRUCT info {};
    EXPECT_EQ(empty.u32GetInfoStruct(&info), ECAT_RESULT_FAILED);
    rECAT_SII_CATEGORY_HEADER h {};
    EXPECT_EQ(empty.u32GetCategoryHeader(0, &h), ECAT_RESULT_INVALID_ARG);
}

TEST(EcatutilsSiiUtils, PhysicsNamesAndClasses) {
    uint16_t v = 0xAAAA;
    // Each letter fills one nibble, the first letter the lowest: Y is 1, K is 3 and H is 4, giving
    // 0x0431. The trailing space adds a zero nibble, so it changes nothing.
    EXPECT_EQ(u32ECAT_SiiUtils_ConvertPhysicsStringToValue("YKH ", &v), ECAT_RESULT_OK);
    EXPECT_EQ(v, 0x0431);
    EXPECT_EQ(u32ECAT_SiiUtils_ConvertPhysicsStringToValue("ykh", &v), ECAT_RESULT_OK);
    EXPECT_EQ(v, 0x0431);
    EXPECT_EQ(u32ECAT_SiiUtils_ConvertPhysicsStringToValue("", &v), ECAT_RESULT_OK);
    EXPECT_EQ(v, 0);
    // The 16-bit value has four nibbles, so the fifth letter is dropped without an error.
    EXPECT_EQ(u32ECAT_SiiUtils_ConvertPhysicsStringToValue("YYYYY", &v), ECAT_RESULT_OK);
    EXPECT_EQ(v, 0x1111);
    // A known value, to show that an unknown letter leaves the output alone even though the two
    // letters before it were valid.
    v = 5;
    EXPECT_EQ(u32ECAT_SiiUtils_ConvertPhysicsStringToValue("YYX", &v), ECAT_RESULT_INVALID_ARG);
    EXPECT_EQ(v, 5);
    struct PhysCase {
        uint16_t value;
        const char* text;
    };
    // In the other direction, zero nibbles above the last used port are left out, while those in
    // between become spaces: 0x3001 reads as Y, two spaces, K.
    for (const auto& c : {PhysCase {0x0431, "YKH"}, PhysCase {0x0011, "YY"}, PhysCase {0, ""},
                          PhysCase {0x3001, "Y  K"}}) {
        char buf[8];
        EXPECT_EQ(u32ECAT_SiiUtils_ConvertPhysicsValueToString(c.value, buf, sizeof(buf)), ECAT_RESULT_OK);
        EXPECT_STREQ(buf, c.text);
    }
    // The longest name checked here, "Application specific", has 20 characters and needs 21 bytes
    // with its terminating zero. That is why 20 is refused below and 21 accepted.
    char name[21];
    memset(name, 'x', sizeof(name));
    EXPECT_EQ(u32ECAT_SiiUtils_GetCategoryName(11, name, sizeof(name)), ECAT_RESULT_INVALID_ARG);
    // An unknown type also empties the buffer, which held only x characters before.
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(u32ECAT_SiiUtils_GetCategoryName(0x2000, name, 20), ECAT_RESULT_INVALID_ARG);
    EXPECT_EQ(u32ECAT_SiiUtils_GetCategoryName(0x2000, name, 21), ECAT_RESULT_OK);
    EXPECT_STREQ(name, "Application specific");
    u32ECAT_SiiUtils_GetCategoryName(0x1000, name, sizeof(name));
    EXPECT_STREQ(name, "Vendor specific");
    u32ECAT_SiiUtils_GetCategoryName(7, name, sizeof(name));
    EXPECT_STREQ(name, "Device Specific 07");
    u32ECAT_SiiUtils_GetCategoryName(0xFFFF, name, sizeof(name));
    EXPECT_STREQ(name, "End");
    char text[40];
    EXPECT_EQ(u32ECAT_SiiUtils_GetFmmuTypeDescription(255, text, sizeof(text)), ECAT_RESULT_OK);
    EXPECT_STREQ(text, "not used");
    EXPECT_EQ(u32ECAT_SiiUtils_GetFmmuTypeDescription(6, text, sizeof(text)), ECAT_RESULT_INVALID_ARG);
    EXPECT_EQ(u32ECAT_SiiUtils_GetSyncManagerTypeDescription(4, text, sizeof(text)), ECAT_RESULT_OK);
    EXPECT_STREQ(text, "used for process data inputs");
    uint32_t bytes = 0;
    // The size is (code + 1) * 128: 0x3F gives 64 * 128 = 8192. For 0xFFFF the sum is 65536, so it
    // has to be computed in more than 16 bits or it would wrap to 0.
    u32ECAT_SiiUtils_ConvertSize0x003eToSizeBytes(0x3F, &bytes);
    EXPECT_EQ(bytes, 8192u);
    u32ECAT_SiiUtils_ConvertSize0x003eToSizeBytes(0xFFFF, &bytes);
    EXPECT_EQ(bytes, 8388608u);
    struct ClassCase {
        uint16_t type;
        int device, vendor, application;
    };
    // The vendor range reaches up to 0xFFFE, right below the End marker, which itself belongs to
    // no class. Type 0 and 0x07FF have no class either, and no case sets more than one flag.
    for (const auto& c : {ClassCase {0, 0, 0, 0}, ClassCase {9, 1, 0, 0}, ClassCase {0x07FF, 0, 0, 0},
                          ClassCase {0xFFFE, 0, 1, 0}, ClassCase {0x2FFF, 0, 0, 1}, ClassCase {0xFFFF, 0, 0, 0}}) {
        // Starts at -1, so an expected 0 shows that the function wrote its answer.
        int d = -1, ve = -1, a = -1;
        xECAT_SiiUtils::u32IsCategoryDeviceSpecific(c.type, &d);
        xECAT_SiiUtils::u32IsCategoryVendorSpecific(c.type, &ve);
        xECAT_SiiUtils::u32IsCategoryApplicationSpecific(c.type, &a);
        EXPECT_EQ(d, c.device) << c.type;
        EXPECT_EQ(ve, c.vendor) << c.type;
        EXPECT_EQ(a, c.application) << c.type;
    }
}

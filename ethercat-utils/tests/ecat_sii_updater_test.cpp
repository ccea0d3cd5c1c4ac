/*
 * Checks how two SII images are merged into one: the device-specific parts come from the
 * secondary, the rest from the primary. Small images are built in memory by imageWith, parsed into
 * an updater as primary and secondary, and merged; the result is then compared byte by byte or
 * parsed again by types to get its category order. An updater needs both images before it can
 * generate, and the last test covers what it answers when one is absent, parsed twice or given too
 * little room. That test also goes through the handle functions that work on files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SiiTestImage.h"
#include "TestTempDir.h"
#include "ecat_utils/iECAT_SiiUpdater.h"
#include "ecat_utils/xECAT_SiiParser.h"
#include "ecat_utils/xECAT_SiiUpdater.h"

namespace {

// Builds an image whose origin can still be told after a merge: deviceWord goes into the info
// structure and into byte 1 of each raw category, so 0x11 marks a primary and 0x22 a secondary.
// The check inside is an EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
std::vector<uint8_t> imageWith(uint8_t deviceWord, const std::vector<uint16_t>& deviceTypes, uint16_t sizeCode = 3) {
    SiiTestImage src;
    src.info.u16Size = sizeCode;
    src.info.au8DeviceWords[0] = deviceWord;
    xECAT_SiiGenerator g;
    uint32_t n = 0;
    g.u32PushString("S", &n);
    g.u32SetInfoStruct(&src.info);
    g.u32SetCategoryGeneral(&src.general);
    g.u32SetIncludeTimeouts(0);
    for (uint16_t t : deviceTypes) {
        const uint8_t data[4] = {static_cast<uint8_t>(t), deviceWord, 0, 0};
        g.u32SetCategoryRaw(t, data, sizeof(data));
    }
    // The size code is the number of 128-byte units less one, so the default 3 gives (3 + 1) * 128
    // = 512 bytes. The whole buffer is returned whatever len says, so its size can serve as the
    // expected size of a merge.
    std::vector<uint8_t> image((sizeCode + 1u) * 128u);
    uint32_t len = 0;
    EXPECT_EQ(g.u32GenerateImageRaw(image.data(), static_cast<uint32_t>(image.size()), &len), ECAT_RESULT_OK);
    return image;
}

// Lists the category types in stored order. The parser counts the end marker as a category, which
// is why the expected lists end in 0xFFFF.
std::vector<uint16_t> types(const std::vector<uint8_t>& image) {
    xECAT_SiiParser p;
    EXPECT_EQ(p.u32ParseImageRaw(image.data(), static_cast<uint32_t>(image.size())), ECAT_RESULT_OK);
    std::vector<uint16_t> out;
    uint32_t n = 0;
    p.u32GetNumCategories(&n);
    for (uint32_t i = 0; i < n; ++i) {
        // Zeroed on each pass: the result of the header read is not checked, so a failed read
        // shows up as type 0 and not as the type before it.
        rECAT_SII_CATEGORY_HEADER h {};
        p.u32GetCategoryHeader(i, &h);
        out.push_back(h.u16Type);
    }
    return out;
}

}  // namespace

TEST(EcatutilsSiiUpdater, MergeTakesSecondaryDeviceCategoriesFirstThenThePrimarysRest) {
    const auto primary = imageWith(0x11, {1});
    const auto secondary = imageWith(0x22, {2, 5});
    xECAT_SiiUpdater u;
    ASSERT_EQ(u.u32ParsePrimaryRaw(primary.data(), static_cast<uint32_t>(primary.size())), ECAT_RESULT_OK);
    ASSERT_EQ(u.u32ParseSecondaryRaw(secondary.data(), static_cast<uint32_t>(secondary.size())), ECAT_RESULT_OK);
    std::vector<uint8_t> out(primary.size());
    uint32_t len = 0;
    ASSERT_EQ(u.u32GenerateImageRaw(out.data(), static_cast<uint32_t>(out.size()), &len), ECAT_RESULT_OK);
    EXPECT_EQ(len, primary.size());
    // Types 2 and 5 come from the secondary. Type 1 of the primary is left out, while its strings
    // (10) and general data (30) are kept.
    EXPECT_EQ(types(out), (std::vector<uint16_t>{2, 5, 10, 30, 0xFFFF}));
    // Three pieces cover the first 128 bytes: 0 to 65 from the primary, 66 to 69 from the
    // secondary, and 70 to 127 from the primary again (70 + 58 = 128).
    EXPECT_EQ(memcmp(out.data(), primary.data(), 66), 0);  // checksum stays valid
    EXPECT_EQ(memcmp(out.data() + 66, secondary.data() + 66, 4), 0);
    EXPECT_EQ(memcmp(out.data() + 70, primary.data() + 70, 58), 0);
    EXPECT_EQ(out.back(), 0xFF);

    // The merged data of category 2 is the secondary's.
    xECAT_SiiParser p;
    p.u32ParseImageRaw(out.data(), len);
    uint8_t data[4];
    uint32_t dlen = 0;
    p.u32GetCategoryDataRaw(0, data, sizeof(data), &dlen);
    EXPECT_EQ(data[1], 0x22);
}

TEST(EcatutilsSiiUpdater, SameImageAsBothPutsTheDeviceCategoryFirst) {
    const auto image = imageWith(0x11, {1});
    xECAT_SiiUpdater u;
    u.u32ParsePrimaryRaw(image.data(), static_cast<uint32_t>(image.size()));
    u.u32ParseSecondaryRaw(image.data(), static_cast<uint32_t>(image.size()));
    std::vector<uint8_t> out(image.size());
    uint32_t len = 0;
    ASSERT_EQ(u.u32GenerateImageRaw(out.data(), static_cast<uint32_t>(out.size()), &len), ECAT_RESULT_OK);
    // Type 1 appears once, although both inputs hold it.
    EXPECT_EQ(types(out), (std::vector<uint16_t>{1, 10, 30, 0xFFFF}));
}

TEST(EcatutilsSiiUpdater, FillPatternStartsAtTheFirstFillByte) {
    const auto primary = imageWith(0x11, {1});
    // No device categories here, so the merge has none either: type 1 of the primary is not used
    // as a fallback.
    const auto secondary = imageWith(0x22, {});
    xECAT_SiiUpdater u;
    u.u32ParsePrimaryRaw(primary.data(), static_cast<uint32_t>(primary.size()));
    u.u32ParseSecondaryRaw(secondary.data(), static_cast<uint32_t>(secondary.size()));
    const uint8_t pattern[2] = {0xAB, 0xCD};
    EXPECT_EQ(u.u32SetFillPattern(pattern, 2), ECAT_RESULT_OK);
    uint8_t got[4];
    uint32_t plen = 0;
    // A buffer shorter than the pattern is refused; the pattern is not cut to fit.
    EXPECT_EQ(u.u32GetFillPattern(got, 1, &plen), ECAT_RESULT_INVALID_ARG);
    EXPECT_EQ(u.u32GetFillPattern(got, sizeof(got), &plen), ECAT_RESULT_OK);
    EXPECT_EQ(plen, 2u);
    std::vector<uint8_t> out(primary.size());
    uint32_t len = 0;
    ASSERT_EQ(u.u32GenerateImageRaw(out.data(), static_cast<uint32_t>(out.size()), &len), ECAT_RESULT_OK);
    EXPECT_EQ(types(out), (std::vector<uint16_t>{10, 30, 0xFFFF}));
    // End marker: four 0xFF bytes, then the pattern from its first byte.
    size_t end = 0;
    // Starts behind the 128 bytes checked piecewise in the merge test, and stops while four bytes
    // can still be read. The pattern holds no 0xFF, so it cannot be taken for the marker.
    for (size_t i = 128; i + 4 <= out.size(); ++i) {
        if (out[i] == 0xFF && out[i + 1] == 0xFF && out[i + 2] == 0xFF && out[i + 3] == 0xFF) {
            end = i + 4;
            break;
        }
    }
    ASSERT_GT(end, 0u);
    EXPECT_EQ(out[end], 0xAB);
    EXPECT_EQ(out[end + 1], 0xCD);
    // The two-byte pattern starts over at the third fill byte.
    EXPECT_EQ(out[end + 2], 0xAB);
}

TEST(EcatutilsSiiUpdater, RefusesSmallBuffersMissingImagesAndRepeatedParses) {
    const auto image = imageWith(0x11, {1});
    xECAT_SiiUpdater u;
    u.u32ParsePrimaryRaw(image.data(), static_cast<uint32_t>(image.size()));
    std::vector<uint8_t> out(image.size());
    uint32_t len = 0;
    // Only the primary is parsed so far, so the merge fails although the buffer is large enough.
    EXPECT_EQ(u.u32GenerateImageRaw(out.data(), static_cast<uint32_t>(out.size()), &len), ECAT_RESULT_FAILED);
    EXPECT_EQ(u.u32ParsePrimaryRaw(image.data(), static_cast<uint32_t>(image.size())), ECAT_RESULT_FAILED);
    u.u32ParseSecondaryRaw(image.data(), static_cast<uint32_t>(image.size()));
    // One byte short, 511 for a 512-byte image, is already too little.
    EXPECT_EQ(u.u32GenerateImageRaw(out.data(), static_cast<uint32_t>(out.size()) - 1, &len), ECAT_RESULT_NO_ROOM);
    EXPECT_EQ(u.u32GenerateImageRaw(nullptr, 10, &len), ECAT_RESULT_INVALID_ARG);

    TestTempDir tmp;
    ECAT_HANDLE h = 0;
    ASSERT_EQ(u32ECAT_SiiUpdater_Create(&h), ECAT_RESULT_OK);
    // The file is created before anything is measured: a path that cannot be
    // created is refused first; with nothing parsed the empty primary has no
    // room for the merge.
    EXPECT_EQ(u32ECAT_SiiUpdater_GenerateImageFile(h, tmp.path("no/such/dir.bin").c_str()), ECAT_RESULT_INVALID_ARG);
    EXPECT_EQ(u32ECAT_SiiUpdater_GenerateImageFile(h, tmp.path("empty.bin").c_str()), ECAT_RESULT_NO_ROOM);
    EXPECT_FALSE(std::filesystem::exists(tmp.path("empty.bin")));
    const std::string p = tmp.write("p.bin", std::string(image.begin(), image.end()));
    EXPECT_EQ(u32ECAT_SiiUpdater_ParsePrimaryFile(h, p.c_str()), ECAT_RESULT_OK);
    EXPECT_EQ(u32ECAT_SiiUpdater_GenerateImageFile(h, tmp.path("fail.bin").c_str()), ECAT_RESULT_FAILED);
    EXPECT_FALSE(std::filesystem::exists(tmp.path("fail.bin")));
    // A failed merge leaves an earlier image at the path as it was.
    const std::string earlier = tmp.write("earlier.bin", "old image");
    EXPECT_EQ(u32ECAT_SiiUpdater_GenerateImageFile(h, earlier.c_str()), ECAT_RESULT_FAILED);
    EXPECT_EQ(TestTempDir::read(earlier), "old image");
    // The failed merges leave the handle usable: with the secondary added, the same handle now
    // generates.
    EXPECT_EQ(u32ECAT_SiiUpdater_ParseSecondaryFile(h, p.c_str()), ECAT_RESULT_OK);
    EXPECT_EQ(u32ECAT_SiiUpdater_GenerateImageFile(h, tmp.path("out.bin").c_str()), ECAT_RESULT_OK);
    EXPECT_EQ(TestTempDir::read(tmp.path("out.bin")).size(), image.size());
    uint32_t size = 0;
    EXPECT_EQ(u32ECAT_SiiUpdater_GetPrimarySize(h, &size), ECAT_RESULT_OK);
    EXPECT_EQ(size, image.size());
    u32ECAT_SiiUpdater_Delete(&h);
    EXPECT_EQ(h, ECAT_HANDLE_INVALID);
}

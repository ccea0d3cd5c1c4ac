/*
 * Checks single ESI elements, the refusal of wrong handles, the generator's handle functions and
 * the copying of a parser. Most ESI cases change a few fields of the shared test image, run it
 * through SII generation, parsing and ESI generation, and search the resulting text for exact
 * fragments. Such a fragment includes quotes and line ends, so a change in formatting fails these
 * tests even when the XML means the same. The mailbox case without a General category calls one
 * writer directly on a stream in memory, and the handle cases work on the C interface.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SiiTestImage.h"
#include "TestTempDir.h"
#include "ecat_utils/iECAT_Crc.h"
#include "ecat_utils/iECAT_SiiGenerator.h"
#include "ecat_utils/iECAT_SiiParser.h"
#include "ecat_utils/xECAT_EsiGenerator.h"

namespace {

// Generates the ESI text for an image built from the test image after a change.
template <typename Change>
std::string esiWith(Change&& change, int tc = 0) {
    // Each call starts from a fresh test image, so a change made for one call does not carry over
    // to the next.
    SiiTestImage src;
    change(src);
    const auto image = src.build();
    TestTempDir tmp;
    xECAT_EsiGenerator g;
    // EXPECT rather than ASSERT, because the fatal form needs a function that returns void.
    EXPECT_EQ(g.u32ParseImage(image.data(), static_cast<uint32_t>(image.size())), ECAT_RESULT_OK);
    g.u32SetTwincatCompatibility(tc);
    g.u32GenerateEsiFile(tmp.path("e.xml").c_str());
    // The text is read into the return value before tmp goes out of scope and removes the folder.
    return TestTempDir::read(tmp.path("e.xml"));
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(EcatutilsEsiElements, StateMachineNeedsTheFlagOrTimeoutsThatDifferFromTheDefaults) {
    // Default timeouts and flag bit 0 clear: no StateMachine at all.
    EXPECT_FALSE(has(esiWith([](SiiTestImage& s) { s.general.u8Flags = 0x02; }), "<StateMachine>"));
    // Changed timeouts without the flag: Timeout but no Behavior.
    const std::string t = esiWith([](SiiTestImage& s) {
        s.general.u8Flags = 0x02;
        // One value that differs from the defaults is enough: the test image has 3000 here and
        // leaves the other timeouts as they are.
        s.timeouts.u16PreopTimeout = 1234;
    });
    EXPECT_TRUE(has(t, "<PreopTimeout>1234</PreopTimeout>"));
    EXPECT_FALSE(has(t, "<Behavior"));
}

TEST(EcatutilsEsiElements, ElectricalIdentificationAndProfileFollowTheGeneralCategory) {
    const std::string noEbus = esiWith([](SiiTestImage& s) {
        // Each port takes four bits of this word: 1 is written as Y, and the 3 of the unchanged
        // test image as K. The E-bus current is still -100 in the image, yet without a K port no
        // Electrical element is expected.
        s.general.u16Physics = 0x0011;
        s.general.u8Ds402Channels = 0;
        // 0x18 sets the two identification bits and clears bits 0 and 1, so UseLrdLwr has to
        // disappear as well.
        s.general.u8Flags = 0x18;
        s.general.u16PhysicalMemoryAddress = 0x0134;
    });
    EXPECT_FALSE(has(noEbus, "<Electrical>"));
    EXPECT_FALSE(has(noEbus, "<Profile>"));
    EXPECT_TRUE(has(noEbus, "<Device Physics=\"YY\">"));
    EXPECT_TRUE(has(noEbus, "<IdentificationReg134>1</IdentificationReg134>"));
    EXPECT_TRUE(has(noEbus, "<IdentificationAdo>#x0134</IdentificationAdo>"));
    EXPECT_FALSE(has(noEbus, "UseLrdLwr"));
}

TEST(EcatutilsEsiElements, MailboxProtocolsInTheirOrder) {
    const std::string all = esiWith([](SiiTestImage& s) {
        s.info.u16MailboxProtocol = 0x003F;
        s.general.u8Flags |= 0x04;
        // With the other detail bits clear the CoE element has no attributes, which is why the
        // search for the bare form can find it.
        s.general.u8CoeDetails = 0x01;
    });
    const auto aoe = all.find("<AoE/>");
    const auto coe = all.find("<CoE/>");
    const auto eoe = all.find("<EoE></EoE>");
    const auto voe = all.find("<VoE></VoE>");
    ASSERT_NE(aoe, std::string::npos);
    ASSERT_NE(coe, std::string::npos);
    EXPECT_LT(aoe, coe);
    EXPECT_LT(coe, eoe);
    EXPECT_LT(eoe, voe);
    EXPECT_TRUE(has(all, "<Mailbox DataLinkLayer=\"1\">"));
    // The second argument turns TwinCAT mode on, where this attribute is written as true instead
    // of 1.
    EXPECT_TRUE(has(esiWith([](SiiTestImage& s) { s.general.u8Flags |= 0x04; }, 1), "<Mailbox DataLinkLayer=\"true\">"));
    // No protocol word: no Mailbox, whatever the CoE details say.
    const std::string none = esiWith([](SiiTestImage& s) { s.info.u16MailboxProtocol = 0; });
    // The open fragment matches the element with or without attributes.
    EXPECT_FALSE(has(none, "<CoE"));
}

// Records the General record that the mailbox writer hands to the CoE writer.
class CoeProbe : public xECAT_EsiGenerator {
public:
    // Kept apart from givenRecord, so that a call with a null pointer can be told from no call at
    // all.
    bool called = false;
    bool givenRecord = false;
    rECAT_SII_CATEGORY_GENERAL seen {};
    uint32_t u32__GenerateMailboxCoE(FILE* f, const char* pcIndent, const rECAT_SII_INFO_STRUCT* prInfo,
                                     const rECAT_SII_CATEGORY_GENERAL* prGeneral) override {
        called = true;
        givenRecord = prGeneral != nullptr;
        if (prGeneral != nullptr) {
            // A copy lets the test look at the record after the writer has returned, whatever
            // became of the one it was given.
            seen = *prGeneral;
        }
        // Passing the call on keeps the normal output, which the test also checks.
        return xECAT_EsiGenerator::u32__GenerateMailboxCoE(f, pcIndent, prInfo, prGeneral);
    }
};

TEST(EcatutilsEsiElements, MailboxWithoutGeneralCategoryHandsOnARecordOfZeros) {
    // Info area with CoE in the mailbox protocol word, no categories at all.
    std::vector<uint8_t> categories = {0xFF, 0xFF, 0x00, 0x00};
    std::vector<uint8_t> image(128, 0);
    // Low byte of the mailbox protocol word. 0x04 is the CoE bit.
    image[56] = 0x04;
    // Low byte of the size word: (1 + 1) * 128 = 256 bytes, the length the image is padded to
    // below.
    image[124] = 0x01;
    uint8_t crc = 0xFF;
    // The bytes set above lie outside the 14 that are summed, so their values do not affect the
    // checksum.
    u32ECAT_CalculateCrc8Raw(&crc, image.data(), 14);
    image[14] = crc;
    image.insert(image.end(), categories.begin(), categories.end());
    // The info area and the end marker take 128 + 4 = 132 bytes. The 124 bytes of padding come
    // after the marker and hold no category.
    image.resize(256, 0xFF);
    CoeProbe g;
    ASSERT_EQ(g.u32ParseImage(image.data(), static_cast<uint32_t>(image.size())), ECAT_RESULT_OK);
    rECAT_SII_CATEGORY_GENERAL general {};
    // The device writer stops without a General category, so the mailbox
    // writer is called on its own.
    char* text = nullptr;
    size_t size = 0;
    // The stream allocates the buffer itself. text and size are valid after a flush or close, so
    // fclose() has to come before they are used, and the buffer must be released with free().
    FILE* f = open_memstream(&text, &size);
    ASSERT_NE(f, nullptr);
    g.u32__GenerateMailbox(f, "");
    fclose(f);
    const std::string t(text, size);
    free(text);
    ASSERT_TRUE(g.called);
    EXPECT_TRUE(g.givenRecord);
    EXPECT_EQ(memcmp(&g.seen, &general, sizeof(general)), 0);
    EXPECT_TRUE(has(t, "<Mailbox>"));
    EXPECT_TRUE(has(t, "<CoE/>"));
    EXPECT_TRUE(has(t, "</Mailbox>"));
}

TEST(EcatutilsEsiElements, DcWithoutAssignActivateAndBootStrapWithoutReceiveMailbox) {
    const std::string t = esiWith([](SiiTestImage& s) {
        // The cycle time in the record stays 1000000. The zero word alone has to suppress
        // CycleTimeSync0, while AssignActivate itself is still written.
        s.dcs[0].u16AssignActivate = 0;
        // The boot send mailbox keeps its size, so a missing receive mailbox is enough to drop
        // BootStrap.
        s.info.u16BootRecvMbxSize = 0;
        // ByteSize follows the size code, (0 + 1) * 128 = 128, although the image built here is
        // longer than that.
        s.info.u16Size = 0;
    });
    EXPECT_TRUE(has(t, "<AssignActivate>#x0000</AssignActivate>"));
    EXPECT_FALSE(has(t, "<CycleTimeSync0"));
    EXPECT_FALSE(has(t, "<BootStrap>"));
    EXPECT_TRUE(has(t, "<ByteSize>128</ByteSize>"));
}

TEST(EcatutilsEsiElements, FmmuAndSyncUnitFormsInTwincatMode) {
    // The 0 in third place has no name. It must still produce an element, because leaving it out
    // would move MBoxState up one position.
    const std::string t = esiWith([](SiiTestImage& s) { s.fmmus = {{1}, {2}, {0}, {3}}; }, 1);
    EXPECT_TRUE(has(t, "<Fmmu>Outputs</Fmmu>\r        <Fmmu>Inputs</Fmmu>\r        <Fmmu>unknown</Fmmu>\r"
                       "        <Fmmu>MBoxState</Fmmu>"));
    // The flags are 0x05, so bits 0 and 2 give SeparateSu and DependOnInputState. Clear flags are
    // written as 0 and not left out.
    EXPECT_TRUE(has(t, "<Su SeparateSu=\"1\" SeparateFrame=\"0\" DependOnInputState=\"1\" FrameRepeatSupport=\"0\"></Su>"));
}

TEST(EcatutilsHandles, AHandleOfAnotherClassIsRefused) {
    ECAT_HANDLE parser = 0;
    ECAT_HANDLE generator = 0;
    ASSERT_EQ(u32ECAT_SiiParser_Create(&parser), ECAT_RESULT_OK);
    ASSERT_EQ(u32ECAT_SiiGenerator_Create(&generator), ECAT_RESULT_OK);
    uint32_t n = 0;
    // Both handles name live objects here, so it is the class that makes the call fail.
    EXPECT_EQ(u32ECAT_SiiGenerator_GetNumStrings(parser, &n), ECAT_RESULT_INVALID_HANDLE);
    EXPECT_EQ(u32ECAT_SiiParser_GetNumStrings(generator, &n), ECAT_RESULT_INVALID_HANDLE);
    EXPECT_EQ(u32ECAT_SiiParser_GetNumStrings(0, &n), ECAT_RESULT_INVALID_HANDLE);
    EXPECT_EQ(u32ECAT_SiiParser_GetNumStrings(ECAT_HANDLE_INVALID, &n), ECAT_RESULT_INVALID_HANDLE);
    // Starts as a non-null dummy, to prove that a failed conversion sets the pointer to null.
    xECAT_SiiParser* po = reinterpret_cast<xECAT_SiiParser*>(1);
    EXPECT_EQ(xECAT_SiiParser::u32ConvertHandleToObjectPtr(generator, &po), ECAT_RESULT_INVALID_HANDLE);
    EXPECT_EQ(po, nullptr);
    // A number that names no object, not even a heap block of the library.
    uint32_t u32NotAnObject = ECAT_TAG_SII_PARSER;
    // The variable holds the parser's own tag value, so a check that did no more than read the tag
    // at this address would accept it.
    const auto hMadeUp = static_cast<ECAT_HANDLE>(reinterpret_cast<uintptr_t>(&u32NotAnObject));
    EXPECT_EQ(u32ECAT_SiiParser_GetNumStrings(hMadeUp, &n), ECAT_RESULT_INVALID_HANDLE);
    EXPECT_EQ(u32ECAT_SiiParser_Create(nullptr), ECAT_RESULT_INVALID_ARG);
    // Delete overwrites the caller's variable, so the old value is kept here to try it afterwards.
    const ECAT_HANDLE hStale = parser;
    EXPECT_EQ(u32ECAT_SiiParser_Delete(&parser), ECAT_RESULT_OK);
    EXPECT_EQ(parser, ECAT_HANDLE_INVALID);
    EXPECT_EQ(u32ECAT_SiiParser_GetNumStrings(hStale, &n), ECAT_RESULT_INVALID_HANDLE);
    EXPECT_EQ(u32ECAT_SiiParser_Delete(&parser), ECAT_RESULT_OK);
    // No variable to read the handle from: success as for any delete, nothing read.
    EXPECT_EQ(u32ECAT_SiiParser_Delete(nullptr), ECAT_RESULT_OK);
    u32ECAT_SiiGenerator_Delete(&generator);
}

TEST(EcatutilsSiiGeneratorInterface, ListsStringsAndRawCategoriesThroughHandles) {
    ECAT_HANDLE h = 0;
    ASSERT_EQ(u32ECAT_SiiGenerator_Create(&h), ECAT_RESULT_OK);
    uint32_t number = 0;
    EXPECT_EQ(u32ECAT_SiiGenerator_PushString(h, "abc", &number), ECAT_RESULT_OK);
    uint32_t len = 0;
    // This index counts from 0, unlike the string numbers in the records, where 0 means no string.
    EXPECT_EQ(u32ECAT_SiiGenerator_GetStringLength(h, 0, &len), ECAT_RESULT_OK);
    EXPECT_EQ(len, 3u);
    char s[4];
    // The three characters need a fourth byte for the terminator, and a short buffer counts as an
    // invalid argument here.
    EXPECT_EQ(u32ECAT_SiiGenerator_GetString(h, 0, s, 3), ECAT_RESULT_INVALID_ARG);
    EXPECT_EQ(u32ECAT_SiiGenerator_GetString(h, 0, s, 4), ECAT_RESULT_OK);
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(u32ECAT_SiiGenerator_GetString(h, 1, s, 4), ECAT_RESULT_INVALID_ARG);
    const uint8_t raw[4] = {1, 2, 3, 4};
    EXPECT_EQ(u32ECAT_SiiGenerator_SetCategoryRaw(h, 0x0800, raw, 4), ECAT_RESULT_OK);
    uint8_t out[4] = {};
    uint32_t outLen = 0;
    // Raw data has no terminator, so four bytes are enough. A short buffer gives a different code
    // than it does for strings.
    EXPECT_EQ(u32ECAT_SiiGenerator_GetCategoryRaw(h, 0x0800, out, 3, &outLen), ECAT_RESULT_NO_ROOM);
    EXPECT_EQ(u32ECAT_SiiGenerator_GetCategoryRaw(h, 0x0800, out, 4, &outLen), ECAT_RESULT_OK);
    EXPECT_EQ(outLen, 4u);
    EXPECT_EQ(u32ECAT_SiiGenerator_GetCategoryRawLength(h, 0x0800, &outLen), ECAT_RESULT_OK);
    outLen = 77;
    EXPECT_EQ(u32ECAT_SiiGenerator_GetCategoryRawLength(h, 0x0801, &outLen), ECAT_RESULT_OK);
    EXPECT_EQ(outLen, 77u);  // nothing stored: untouched
    // Type 30 is refused outright, whereas 0x0801 is an acceptable type that has no data.
    EXPECT_EQ(u32ECAT_SiiGenerator_GetCategoryRawLength(h, 30, &outLen), ECAT_RESULT_INVALID_ARG);
    rECAT_SII_CATEGORY_PDO pdo {0x1600, 2, 2, 0, 0, 0};
    rECAT_SII_CATEGORY_PDO_ENTRY entries[2] = {};
    // The record announces two entries but one is passed.
    EXPECT_EQ(u32ECAT_SiiGenerator_PushCategoryPDO(h, eECAT_Direction_Rx, &pdo, entries, 1), ECAT_RESULT_INVALID_ARG);
    // The count is right this time, so the direction outside the enum is the sole reason for the
    // refusal.
    EXPECT_EQ(u32ECAT_SiiGenerator_PushCategoryPDO(h, static_cast<eECAT_Direction>(2), &pdo, entries, 2), ECAT_RESULT_INVALID_ARG);
    EXPECT_EQ(u32ECAT_SiiGenerator_PushCategoryPDO(h, eECAT_Direction_Rx, &pdo, entries, 2), ECAT_RESULT_OK);
    EXPECT_EQ(u32ECAT_SiiGenerator_SetCategorySM(h, nullptr, 1), ECAT_RESULT_INVALID_ARG);
    const rECAT_SII_CATEGORY_DC dc {};
    EXPECT_EQ(u32ECAT_SiiGenerator_SetCategoryDcElements(h, &dc, 1), ECAT_RESULT_OK);
    EXPECT_EQ(u32ECAT_SiiGenerator_SetCategoryDcElements(h, nullptr, 1), ECAT_RESULT_INVALID_ARG);
    // With the PDO flag off the PDO categories go, the DC category stays.
    u32ECAT_SiiGenerator_SetIncludePDO(h, 0);
    int flag = 9;
    u32ECAT_SiiGenerator_GetIncludePDO(h, &flag);
    EXPECT_EQ(flag, 0);
    // The DC record is set a second time, and the parsed image must still hold one DC and not two.
    u32ECAT_SiiGenerator_SetCategoryDcElements(h, &dc, 1);
    std::vector<uint8_t> image(512);
    uint32_t written = 0;
    ASSERT_EQ(u32ECAT_SiiGenerator_GenerateImageRaw(h, image.data(), 512, &written), ECAT_RESULT_OK);
    xECAT_SiiParser p;
    p.u32ParseImageRaw(image.data(), written);
    uint32_t n = 9;
    p.u32GetNumPDO(eECAT_Direction_Rx, &n);
    EXPECT_EQ(n, 0u);
    p.u32GetNumDC(&n);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(u32ECAT_SiiGenerator_ClearCategoryPDO(h), ECAT_RESULT_NOT_SUPPORTED);
    u32ECAT_SiiGenerator_Delete(&h);
}

TEST(EcatutilsSiiParserCopy, ACopyOwnsItsImageAndAnswersTheSame) {
    const auto image = SiiTestImage().build();
    // Created on the heap so that it can be deleted before the copy is asked anything. A copy that
    // still pointed into the original's image would then read freed memory.
    auto* original = new xECAT_SiiParser();
    ASSERT_EQ(original->u32ParseImageRaw(image.data(), static_cast<uint32_t>(image.size())), ECAT_RESULT_OK);
    xECAT_SiiParser copy(*original);
    delete original;
    char s[64];
    EXPECT_EQ(copy.u32GetString(3, s, sizeof(s)), ECAT_RESULT_OK);
    EXPECT_STREQ(s, "Servo \"Drive\"");
    rECAT_SII_CATEGORY_PDO pdo {};
    EXPECT_EQ(copy.u32GetCategoryPDO(eECAT_Direction_Rx, 0, &pdo), ECAT_RESULT_OK);
    EXPECT_EQ(pdo.u16Index, 0x1600);
    // The copy carries the tag: its address passes as a parser handle.
    xECAT_SiiParser* po = nullptr;
    EXPECT_EQ(xECAT_SiiParser::u32ConvertHandleToObjectPtr(
                  static_cast<ECAT_HANDLE>(reinterpret_cast<uintptr_t>(&copy)), &po),
              ECAT_RESULT_OK);
    EXPECT_EQ(po, &copy);
    // The copy already holds an image, and a parser that holds one refuses to parse another.
    EXPECT_EQ(copy.u32ParseImageRaw(image.data(), static_cast<uint32_t>(image.size())), ECAT_RESULT_FAILED);
}

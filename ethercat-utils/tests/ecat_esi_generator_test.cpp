/*
 * Checks whole ESI files, first against a stored golden file and then element by element through
 * XPath. The helper generate() runs an image through a new ESI generator in a temporary folder and
 * returns the text, which XmlDoc parses with libxml2 so that tests can compare decoded values.
 * Byte equality with the golden file ties the generator to it, and the XPath checks on that same
 * file say what its content means. A change to the shared test image that reaches the output
 * therefore needs a matching golden file. The remaining tests cover TwinCAT mode, missing data,
 * indentation, escaping and the handle functions.
 */
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <cstring>
#include <string>
#include <vector>

#include "SiiTestImage.h"
#include "TestTempDir.h"
#include "ecat_utils/iECAT_EsiGenerator.h"
#include "ecat_utils/xECAT_EsiGenerator.h"
#include "testing/build_path.h"

namespace {

// Reads a generated file as XML and answers XPath questions about it.
class XmlDoc {
public:
    explicit XmlDoc(const std::string& text) {
        // The options forbid network access and keep libxml2 from printing messages. Malformed
        // text shows up as a null document, which wellFormed() reports.
        m_doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "esi.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (m_doc != nullptr) {
            m_ctx = xmlXPathNewContext(m_doc);
        }
    }
    ~XmlDoc() {
        // The context refers to the document, so it is freed first.
        if (m_ctx != nullptr) {
            xmlXPathFreeContext(m_ctx);
        }
        if (m_doc != nullptr) {
            xmlFreeDoc(m_doc);
        }
    }
    // A copy would hold the same libxml2 pointers and free them a second time.
    XmlDoc(const XmlDoc&) = delete;
    XmlDoc& operator=(const XmlDoc&) = delete;

    bool wellFormed() const { return m_doc != nullptr; }
    // Returns the text of each match in the order of the node set. Tests assert wellFormed()
    // first, because without a document there is no context to evaluate in.
    std::vector<std::string> all(const std::string& xpath) const {
        std::vector<std::string> out;
        xmlXPathObjectPtr obj = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), m_ctx);
        // An expression without matches may come back with no node set at all, which gives an
        // empty list.
        if (obj != nullptr && obj->nodesetval != nullptr) {
            for (int i = 0; i < obj->nodesetval->nodeNr; ++i) {
                // The content comes with entities already decoded, so expected values are written
                // as plain text. It is a new allocation that xmlFree() has to release.
                xmlChar* s = xmlNodeGetContent(obj->nodesetval->nodeTab[i]);
                out.emplace_back(s != nullptr ? reinterpret_cast<const char*>(s) : "");
                xmlFree(s);
            }
        }
        xmlXPathFreeObject(obj);
        return out;
    }
    std::string one(const std::string& xpath) const {
        const auto v = all(xpath);
        // Any count other than one gives a text such as "<2 matches>", so a failed comparison
        // shows how many nodes were found.
        return v.size() == 1 ? v[0] : "<" + std::to_string(v.size()) + " matches>";
    }

private:
    xmlDocPtr m_doc = nullptr;
    xmlXPathContextPtr m_ctx = nullptr;
};

std::string generate(const std::vector<uint8_t>& image, int tc = 0, uint32_t* result = nullptr) {
    TestTempDir tmp;
    xECAT_EsiGenerator g;
    // An empty vector stands for no image: parsing is skipped and the generator runs without data.
    if (!image.empty()) {
        EXPECT_EQ(g.u32ParseImage(image.data(), static_cast<uint32_t>(image.size())), ECAT_RESULT_OK);
    }
    g.u32SetTwincatCompatibility(tc);
    const std::string path = tmp.path("esi.xml");
    const uint32_t r = g.u32GenerateEsiFile(path.c_str());
    if (result != nullptr) {
        *result = r;
    }
    // The file is read whatever the result was, since a failed run can still leave text behind.
    return TestTempDir::read(path);
}

}  // namespace

TEST(EcatutilsEsi, GeneratedFileMatchesTheGoldenFileByteForByte) {
    uint32_t result = 0;
    const std::string text = generate(SiiTestImage().build(), 0, &result);
    EXPECT_EQ(result, ECAT_RESULT_OK);
    // Both texts are read in binary mode, so the carriage returns take part in the comparison.
    const std::string golden = TestTempDir::read(std::string(testing_support::buildPath(ECATUTILS_TEST_DATA)) + "/esi_golden.xml");
    EXPECT_EQ(text, golden);
}

TEST(EcatutilsEsi, GoldenFileIsWellFormedAndCarriesTheNamedElements) {
    const std::string golden = TestTempDir::read(std::string(testing_support::buildPath(ECATUTILS_TEST_DATA)) + "/esi_golden.xml");
    XmlDoc doc(golden);
    ASSERT_TRUE(doc.wellFormed());
    EXPECT_EQ(doc.one("/EtherCATInfo/@Version"), "1.2");
    EXPECT_EQ(doc.one("/EtherCATInfo/Vendor/Id"), "2");
    EXPECT_EQ(doc.one("/EtherCATInfo/Vendor/Name"), "Beckhoff Automation GmbH & Co. KG");
    EXPECT_EQ(doc.one("//Groups/Group/Type"), "DriveGroup");
    EXPECT_EQ(doc.one("//Groups/Group/Name"), "Drives");
    // The physics word 0x0033 has a 3 for each of two ports, and each 3 becomes a K.
    EXPECT_EQ(doc.one("//Device/@Physics"), "KK");
    EXPECT_EQ(doc.one("//Device/Type/@ProductCode"), "#x00001234");
    EXPECT_EQ(doc.one("//Device/Type/@RevisionNo"), "#x00000001");
    EXPECT_EQ(doc.one("//Device/Type/@UseLrdLwr"), "1");
    EXPECT_EQ(doc.one("//Device/Type"), "VK-1000 & <Co>");
    EXPECT_EQ(doc.one("//Device/Name"), "Servo \"Drive\"");
    EXPECT_EQ(doc.one("//Device/Info/StateMachine/Behavior/@StartToSafeopNoSync"), "1");
    EXPECT_EQ(doc.one("//Device/Info/StateMachine/Timeout/PreopTimeout"), "3000");
    EXPECT_EQ(doc.one("//Device/Info/Electrical/EBusCurrent"), "-100");
    EXPECT_EQ(doc.one("//Device/Profile/ProfileNo"), "402");
    EXPECT_EQ(doc.all("//Device/Fmmu"), (std::vector<std::string>{"Outputs", "Inputs", "MBoxState"}));
    // The names follow the type in the last field of each sync manager: 1, 2 and 3.
    EXPECT_EQ(doc.all("//Device/Sm"), (std::vector<std::string>{"MBoxOut", "MBoxIn", "Outputs"}));
    EXPECT_EQ(doc.one("//Device/Sm[1]/@StartAddress"), "#x1000");
    EXPECT_EQ(doc.one("//Device/Sm[1]/@ControlByte"), "#x26");
    EXPECT_EQ(doc.one("//Device/Sm[1]/@Enable"), "true");
    // The enable byte is 0x0B, so bits 0, 1 and 3 give Enable, Fixed and OpOnly. Bit 2 is clear,
    // and Virtual is then left out instead of being written as false.
    EXPECT_EQ(doc.one("//Device/Sm[3]/@Fixed"), "true");
    EXPECT_EQ(doc.one("//Device/Sm[3]/@OpOnly"), "true");
    EXPECT_EQ(doc.all("//Device/Sm[3]/@Virtual").size(), 0u);
    EXPECT_EQ(doc.one("//Device/Su[1]/@SeparateSu"), "true");
    EXPECT_EQ(doc.one("//Device/Su[1]/@DependOnInputState"), "true");
    EXPECT_EQ(doc.one("//Device/Su[1]/@SeparateFrame"), "false");
    EXPECT_EQ(doc.one("//Device/RxPdo/@Fixed"), "1");
    EXPECT_EQ(doc.one("//Device/RxPdo/@Mandatory"), "1");
    EXPECT_EQ(doc.one("//Device/RxPdo/@Sm"), "2");
    EXPECT_EQ(doc.all("//Device/TxPdo/@Sm").size(), 0u);  // sync manager 3 of 3 does not exist
    // The type name comes from the data type and the bit length together: 0x07 with 32 bits is
    // UDINT.
    EXPECT_EQ(doc.one("//Device/RxPdo/Entry/DataType"), "UDINT");
    EXPECT_EQ(doc.all("//Device/TxPdo/Entry/DataType"), (std::vector<std::string>{"BOOL", "UINT"}));
    EXPECT_EQ(doc.one("//Device/Mailbox/CoE/@SdoInfo"), "1");
    EXPECT_EQ(doc.one("//Device/Mailbox/CoE/@CompleteAccess"), "1");
    EXPECT_EQ(doc.all("//Device/Mailbox/FoE").size(), 1u);
    EXPECT_EQ(doc.one("//Device/Dc/OpMode/Name"), "DC Sync");
    EXPECT_EQ(doc.one("//Device/Dc/OpMode/AssignActivate"), "#x0300");
    EXPECT_EQ(doc.one("//Device/Dc/OpMode/CycleTimeSync0/@Factor"), "1");
    EXPECT_EQ(doc.one("//Device/Dc/OpMode/CycleTimeSync0"), "1000000");
    EXPECT_EQ(doc.one("//Device/Eeprom/ByteSize"), "2048");
    // Two hex digits per byte make this 14 bytes.
    EXPECT_EQ(doc.one("//Device/Eeprom/ConfigData").size(), 28u);
    // Four words, each with its low byte first: 0x1000 gives 0010, 0x0080 gives 8000, 0x1080 gives
    // 8010 and 0x0080 gives 8000 again.
    EXPECT_EQ(doc.one("//Device/Eeprom/BootStrap"), "0010800080108000");
    // Line ends are single carriage returns; the file ends with one.
    EXPECT_EQ(golden.rfind("<?xml version=\"1.0\"?>\r", 0), 0u);
    EXPECT_EQ(golden.find('\n'), std::string::npos);
    EXPECT_EQ(golden.back(), '\r');
}

TEST(EcatutilsEsi, TwincatCompatibilityChangesOnlyItsForms) {
    XmlDoc doc(generate(SiiTestImage().build(), 1));
    ASSERT_TRUE(doc.wellFormed());
    EXPECT_EQ(doc.one("/EtherCATInfo/Vendor/Name"), "Beckhoff Automation GmbH");
    // Hex values lose their leading zeros in this mode; the other mode pads the same code to
    // #x00001234.
    EXPECT_EQ(doc.one("//Device/Type/@ProductCode"), "#x1234");
    EXPECT_EQ(doc.one("//Device/Type/@RevisionNo"), "#x1");
    EXPECT_EQ(doc.one("//Device/Name/@LcId"), "0");
    // The two kinds of flag swap forms: Enable goes from true to 1, while SdoInfo goes from 1 to
    // true.
    EXPECT_EQ(doc.one("//Device/Sm[1]/@Enable"), "1");
    EXPECT_EQ(doc.one("//Device/Mailbox/CoE/@SdoInfo"), "true");
    EXPECT_EQ(doc.one("//Device/Info/Mailbox/Timeout/RequestTimeout"), "100");
    EXPECT_EQ(doc.one("//Device/Dc/OpMode/AssignActivate"), "#x300");
    // The record has no description string, so the name is expected here as well.
    EXPECT_EQ(doc.one("//Device/Dc/OpMode/Desc"), "DC Sync");
}

TEST(EcatutilsEsi, WithoutImageWritesTheSkeletonAndFails) {
    uint32_t result = 0;
    const std::string text = generate({}, 0, &result);
    EXPECT_EQ(result, ECAT_RESULT_FAILED);
    // A failed result does not mean that there is no file. The fixed outer elements are written
    // and stay empty.
    EXPECT_EQ(text,
              "<?xml version=\"1.0\"?>\r<EtherCATInfo xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xsi:noNamespaceSchemaLocation=\"EtherCATInfo.xsd\" Version=\"1.2\" >\r  <Vendor>\r  </Vendor>\r"
              "  <Descriptions>\r    <Groups>\r    </Groups>\r    <Devices>\r    </Devices>\r  </Descriptions>\r"
              "</EtherCATInfo>\r");
    EXPECT_TRUE(XmlDoc(text).wellFormed());
}

TEST(EcatutilsEsi, IndentationFollowsTheOptions) {
    const auto image = SiiTestImage().build();
    TestTempDir tmp;
    xECAT_EsiGenerator g;
    g.u32ParseImage(image.data(), static_cast<uint32_t>(image.size()));
    g.u32SetInsertSpaces(0);
    // One tab per level, and Device sits on the third level, hence the three tabs searched for.
    g.u32SetIndentSize(1);
    g.u32GenerateEsiFile(tmp.path("a.xml").c_str());
    EXPECT_NE(TestTempDir::read(tmp.path("a.xml")).find("\r\t\t\t<Device "), std::string::npos);
    g.u32SetInsertSpaces(1);
    // Three levels of 600 would be 1800 spaces. The indentation stops at 511 characters, so a run
    // of 512 must not occur anywhere.
    g.u32SetIndentSize(600);
    g.u32GenerateEsiFile(tmp.path("b.xml").c_str());
    const std::string b = TestTempDir::read(tmp.path("b.xml"));
    EXPECT_NE(b.find("\r" + std::string(511, ' ') + "<Device "), std::string::npos);
    EXPECT_EQ(b.find(std::string(512, ' ')), std::string::npos);
    // For this image the option makes no difference to the output in either position.
    g.u32SetVelorKelvaneExtensions(0);
    g.u32GenerateEsiFile(tmp.path("c.xml").c_str());
    g.u32SetVelorKelvaneExtensions(1);
    g.u32GenerateEsiFile(tmp.path("d.xml").c_str());
    EXPECT_EQ(TestTempDir::read(tmp.path("c.xml")), TestTempDir::read(tmp.path("d.xml")));
    // Here the parent folder is missing, so the file cannot be opened.
    EXPECT_EQ(g.u32GenerateEsiFile(tmp.path("no/such/dir.xml").c_str()), ECAT_RESULT_FAILED);
}

TEST(EcatutilsEsi, UnknownVendorNamesAndFallbackProductText) {
    SiiTestImage src;
    // The ID is written as a signed 32-bit number, so the top bit makes it -2147483648, while the
    // fallback name shows it as unsigned hex.
    src.info.u32VendorId = 0x80000000u;
    // Index 0 means that there is no order text, so Type falls back to one made from the product
    // code.
    src.general.u8OrderIdx = 0;
    src.general.u8NameIdx = 0;
    XmlDoc doc(generate(src.build()));
    ASSERT_TRUE(doc.wellFormed());
    EXPECT_EQ(doc.one("/EtherCATInfo/Vendor/Id"), "-2147483648");
    EXPECT_EQ(doc.one("/EtherCATInfo/Vendor/Name"), "Vendor with ID 80000000h");
    EXPECT_EQ(doc.one("//Device/Type"), "Product with Code 0x00001234");
}

TEST(EcatutilsEsi, TextsFromTheImageAreEscapedEverywhere) {
    xECAT_SiiGenerator g;
    SiiTestImage src;
    // fill() must run before the extra strings are pushed, as it takes numbers 1 to 7.
    src.fill(g);
    uint32_t n = 0;
    // Strings 8 and 9: markup and control characters in DC name and description.
    g.u32PushString("</Name><Evil a='1'>", &n);
    g.u32PushString("tab\there\x01\xE4", &n);
    rECAT_SII_CATEGORY_DC dc = src.dcs[0];
    dc.u8NameIdx = 8;
    dc.u8DescIdx = 9;
    g.u32SetCategoryDC(&dc, 1);
    src.general.u8ImageIdx = 8;
    // fill() has already passed this record on, so it is set again after the change.
    g.u32SetCategoryGeneral(&src.general);
    // 2048 bytes is what the image's size code 15 stands for.
    std::vector<uint8_t> image(2048);
    uint32_t len = 0;
    ASSERT_EQ(g.u32GenerateImageRaw(image.data(), 2048, &len), ECAT_RESULT_OK);
    const std::string text = generate(image, 1);
    XmlDoc doc(text);
    ASSERT_TRUE(doc.wellFormed());
    // If the name were written without escaping, its markup would turn into an Evil element.
    EXPECT_EQ(doc.all("//Evil").size(), 0u);
    EXPECT_EQ(doc.one("//Device/Dc/OpMode/Name"), "</Name><Evil a='1'>");
    // Checked in the raw text, because the XML parser would decode the references. Byte 0x01 is
    // not allowed in XML 1.0 and becomes the replacement character 65533, while 0xE4 is taken as
    // character 228.
    EXPECT_NE(text.find("tab&#9;here&#65533;&#228;"), std::string::npos);
    EXPECT_EQ(doc.one("//Device/Image16x14"), "</Name><Evil a='1'>");
}

TEST(EcatutilsEsi, XmlEncodeInPlaceRespectsTheCapacity) {
    char text[64] = "A&B <1>";
    EXPECT_EQ(xECAT_EsiGenerator::u32__XmlEncode(text, sizeof(text)), ECAT_RESULT_OK);
    EXPECT_STREQ(text, "A&amp;B &lt;1&gt;");
    // The result has 7 characters and a terminator, which fills the 8 bytes exactly.
    char small[8] = "a&b";
    EXPECT_EQ(xECAT_EsiGenerator::u32__XmlEncode(small, sizeof(small)), ECAT_RESULT_OK);
    EXPECT_STREQ(small, "a&amp;b");
    // Full encoding would need 12 characters and a terminator, 13 bytes in all. The second
    // ampersand no longer fits, so it stays raw behind the part already encoded, and the text is
    // not valid XML content after a failure.
    char tight[12] = "a&b&";
    EXPECT_EQ(xECAT_EsiGenerator::u32__XmlEncode(tight, sizeof(tight)), ECAT_RESULT_FAILED);
    EXPECT_STREQ(tight, "a&amp;b&");
    // The byte must be read as unsigned, or 0xE4 would not come out as 228 where char is signed.
    char bytes[32] = "\xE4\t";
    EXPECT_EQ(xECAT_EsiGenerator::u32__XmlEncode(bytes, sizeof(bytes)), ECAT_RESULT_OK);
    EXPECT_STREQ(bytes, "&#228;&#9;");
    char type[8];
    EXPECT_EQ(xECAT_EsiGenerator::u32__GetBaseDataTypeNameForPdo(0x0007, 32, type, sizeof(type)), ECAT_RESULT_OK);
    EXPECT_STREQ(type, "UDINT");
    // A type without a base name is a failure, whereas a bit length of 0 is an invalid argument.
    EXPECT_EQ(xECAT_EsiGenerator::u32__GetBaseDataTypeNameForPdo(0x0000, 8, type, sizeof(type)), ECAT_RESULT_FAILED);
    EXPECT_EQ(xECAT_EsiGenerator::u32__GetBaseDataTypeNameForPdo(0x0007, 0, type, sizeof(type)),
              ECAT_RESULT_INVALID_ARG);
}

TEST(EcatutilsEsi, HandleFunctionsPassOptionsAndImage) {
    ECAT_HANDLE h = 0;
    ASSERT_EQ(u32ECAT_EsiGenerator_Create(&h), ECAT_RESULT_OK);
    const auto image = SiiTestImage().build();
    EXPECT_EQ(u32ECAT_EsiGenerator_ParseImageRaw(h, image.data(), static_cast<uint32_t>(image.size())),
              ECAT_RESULT_OK);
    // A second image is refused while one is loaded, and the size read next is still that of the
    // first.
    EXPECT_EQ(u32ECAT_EsiGenerator_ParseImageRaw(h, image.data(), static_cast<uint32_t>(image.size())),
              ECAT_RESULT_FAILED);
    uint32_t size = 0;
    EXPECT_EQ(u32ECAT_EsiGenerator_GetImageSize(h, &size), ECAT_RESULT_OK);
    EXPECT_EQ(size, 2048u);
    int32_t v = 0;
    EXPECT_EQ(u32ECAT_EsiGenerator_GetInsertSpaces(h, &v), ECAT_RESULT_OK);
    // Nothing has been set through this handle, so this value and the ones after it are the
    // defaults.
    EXPECT_EQ(v, 1);
    EXPECT_EQ(u32ECAT_EsiGenerator_GetVelorKelvaneExtensions(h, &v), ECAT_RESULT_OK);
    EXPECT_EQ(v, 1);
    uint32_t indent = 0;
    EXPECT_EQ(u32ECAT_EsiGenerator_GetIndentSize(h, &indent), ECAT_RESULT_OK);
    EXPECT_EQ(indent, 2u);
    EXPECT_EQ(u32ECAT_EsiGenerator_GetIndentSize(h, nullptr), ECAT_RESULT_INVALID_ARG);
    // Delete resets h itself, so a second variable is needed to try the old handle.
    ECAT_HANDLE copy = h;
    EXPECT_EQ(u32ECAT_EsiGenerator_Delete(&h), ECAT_RESULT_OK);
    EXPECT_EQ(h, ECAT_HANDLE_INVALID);
    EXPECT_EQ(u32ECAT_EsiGenerator_Delete(&h), ECAT_RESULT_OK);
    EXPECT_EQ(u32ECAT_EsiGenerator_GetIndentSize(copy, &indent), ECAT_RESULT_INVALID_HANDLE);
}

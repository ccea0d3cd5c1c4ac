#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ecat_utils/iECAT_CoeEntryDescriptionDecoder.h"
#include "ecat_utils/iECAT_IdentificationCode.h"
#include "ecat_utils/iECAT_ModuleIdent.h"

namespace {

// Field: identifier, value, filled up with blanks to its field length.
std::string field(const std::string& id, const std::string& value, size_t length) {
    std::string f = id + value;
    f.resize(length, ' ');
    return f;
}

std::string mandatoryCode() {
    return field("1P", "072222", 8) + field("SBTN", "k4p562d7", 12) + field("1K", "KL9010", 32) + field("Q", "1", 6);
}

class BicFixture : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(u32ECAT_Beckhoff_IdentificationCodeParser_Create(&h), ECAT_RESULT_OK); }
    void TearDown() override { u32ECAT_Beckhoff_IdentificationCodeParser_Delete(&h); }
    uint32_t parse(const std::string& code) {
        return u32ECAT_Beckhoff_IdentificationCodeParser_ParseRaw(h, reinterpret_cast<const uint8_t*>(code.data()),
                                                                  static_cast<uint32_t>(code.size()));
    }
    std::string value(const char* id, uint32_t* result = nullptr, uint32_t cap = 64) {
        char buf[64] = {};
        const uint32_t r = u32ECAT_Beckhoff_IdentificationCodeParser_GetValueById(h, id, buf, cap);
        if (result != nullptr) {
            *result = r;
        }
        return buf;
    }
    ECAT_HANDLE h = 0;
};

}  // namespace

class EcatutilsIdentificationCode : public BicFixture {};

TEST_F(EcatutilsIdentificationCode, MandatoryFieldsAreReadAndOthersAreEmpty) {
    ASSERT_EQ(mandatoryCode().size(), 58u);
    ASSERT_EQ(parse(mandatoryCode()), ECAT_RESULT_OK);
    EXPECT_EQ(value("1P"), "072222");
    EXPECT_EQ(value("SBTN"), "k4p562d7");
    EXPECT_EQ(value("1K"), std::string("KL9010") + std::string(24, ' '));
    EXPECT_EQ(value("Q"), "1    ");
    uint32_t r = 0;
    EXPECT_EQ(value("2P", &r), "");
    EXPECT_EQ(r, ECAT_RESULT_OK);
    value("ITEM_NO", &r);
    EXPECT_EQ(r, ECAT_RESULT_INVALID_ARG);
    value("1P", &r, 6);
    EXPECT_EQ(r, ECAT_RESULT_INVALID_ARG);
    EXPECT_EQ(value("1P", &r, 7), "072222");
    EXPECT_EQ(r, ECAT_RESULT_OK);
}

TEST_F(EcatutilsIdentificationCode, FieldsAreRecognisedOnlyInTableOrder) {
    ASSERT_EQ(parse(mandatoryCode() + field("51S", "678294104", 12) + field("2P", "401503180016", 14)),
              ECAT_RESULT_OK);
    EXPECT_EQ(value("51S"), "678294104");
    EXPECT_EQ(value("2P"), "");
}

TEST_F(EcatutilsIdentificationCode, InvalidCodesEmptyTheParser) {
    EXPECT_EQ(parse(mandatoryCode().substr(0, 57)), ECAT_RESULT_FAILED);
    std::string lower = mandatoryCode();
    lower[1] = 'p';
    EXPECT_EQ(parse(lower), ECAT_RESULT_FAILED);
    ASSERT_EQ(parse(mandatoryCode()), ECAT_RESULT_OK);
    EXPECT_EQ(parse("garbage"), ECAT_RESULT_FAILED);
    uint32_t r = 0;
    value("1P", &r);
    EXPECT_EQ(r, ECAT_RESULT_FAILED);
    uint32_t size = 9;
    u32ECAT_Beckhoff_IdentificationCodeParser_GetSize(h, &size);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(u32ECAT_Beckhoff_IdentificationCodeParser_ParseRaw(h, nullptr, 60), ECAT_RESULT_INVALID_ARG);
    // No upper size: a long code parses; its optional fields are filler.
    std::string huge = mandatoryCode();
    huge.resize(65537, ' ');
    EXPECT_EQ(parse(huge), ECAT_RESULT_OK);
    uint32_t hugeSize = 0;
    u32ECAT_Beckhoff_IdentificationCodeParser_GetSize(h, &hugeSize);
    EXPECT_EQ(hugeSize, 65537u);
}

TEST_F(EcatutilsIdentificationCode, RawCopyNeedsRoom) {
    ASSERT_EQ(parse(mandatoryCode()), ECAT_RESULT_OK);
    std::vector<uint8_t> buf(58);
    uint32_t len = 9;
    EXPECT_EQ(u32ECAT_Beckhoff_IdentificationCodeParser_GetRaw(h, buf.data(), 57, &len), ECAT_RESULT_NO_ROOM);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(u32ECAT_Beckhoff_IdentificationCodeParser_GetRaw(h, buf.data(), 58, &len), ECAT_RESULT_OK);
    EXPECT_EQ(len, 58u);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), mandatoryCode());
}

TEST(EcatutilsIdentificationCodeService, TableRows) {
    uint32_t n = 0;
    EXPECT_EQ(u32ECAT_Beckhoff_IdentificationCodeService_GetMaxVariableInfos(&n), ECAT_RESULT_OK);
    EXPECT_EQ(n, 17u);
    rECAT_BECKHOFF_IDENTIFICATION_CODE_VARIABLE_INFO info {};
    ASSERT_EQ(u32ECAT_Beckhoff_IdentificationCodeService_GetVariableInfoByIdx(16, &info), ECAT_RESULT_OK);
    EXPECT_STREQ(info.acDataIdentifier, "P");
    EXPECT_EQ(info.u32FieldLength, 17u);
    ASSERT_EQ(u32ECAT_Beckhoff_IdentificationCodeService_GetVariableInfoByIdx(0, &info), ECAT_RESULT_OK);
    EXPECT_STREQ(info.acDescription, "Item number, length max. 6 characters, e.g. \"072222\"");
    EXPECT_EQ(info.u32Mandatory, 1u);
    EXPECT_EQ(u32ECAT_Beckhoff_IdentificationCodeService_GetVariableInfoByIdx(17, &info), ECAT_RESULT_INVALID_ARG);
    EXPECT_STREQ(info.acDataIdentifier, "");
    ASSERT_EQ(u32ECAT_Beckhoff_IdentificationCodeService_GetVariableInfoById("SBTN", &info), ECAT_RESULT_OK);
    EXPECT_STREQ(info.acName, "BTN");
    EXPECT_EQ(u32ECAT_Beckhoff_IdentificationCodeService_GetVariableInfoById("BTN", &info), ECAT_RESULT_INVALID_ARG);
}

TEST(EcatutilsModuleIdent, VersionTextAndByteList) {
    ECAT_HANDLE h = 0;
    ASSERT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_Create(&h), ECAT_RESULT_OK);
    const std::vector<uint8_t> block = {0x20, 0x24, 1, 2, 1, 2, 3, 4, 2, 2, 'A', 'B', 'C', 0, 9, 1, 0xAB, 0xCD};
    ASSERT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_ParseRaw(h, block.data(), static_cast<uint32_t>(block.size())),
              ECAT_RESULT_OK);
    uint8_t a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_GetLwFwVersion(h, &a, &b, &c, &d), ECAT_RESULT_OK);
    EXPECT_EQ(a * 1000 + b * 100 + c * 10 + d, 1234);
    uint32_t n = 0;
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_GetNumVariables(h, &n), ECAT_RESULT_OK);
    EXPECT_EQ(n, 3u);
    char text[64];
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableDataString(h, 0, text, sizeof(text)), ECAT_RESULT_OK);
    EXPECT_STREQ(text, "1.2.3.4 / 0x01 0x02 0x03 0x04 ");
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableDataString(h, 1, text, 3), ECAT_RESULT_NO_ROOM);
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableDataString(h, 1, text, 4), ECAT_RESULT_OK);
    EXPECT_STREQ(text, "ABC");
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableDataString(h, 2, text, sizeof(text)), ECAT_RESULT_OK);
    EXPECT_STREQ(text, " / 0xAB 0xCD ");
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableDataString(h, 3, text, sizeof(text)),
              ECAT_RESULT_FAILED);
    u32ECAT_VelorKelvane_ModuleIdentParser_Delete(&h);
}

TEST(EcatutilsModuleIdent, BlocksThatRunPastTheirEnd) {
    ECAT_HANDLE h = 0;
    u32ECAT_VelorKelvane_ModuleIdentParser_Create(&h);
    const std::vector<uint8_t> empty = {0x20, 0x24, 0x00};
    ASSERT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_ParseRaw(h, empty.data(), 3), ECAT_RESULT_OK);
    uint32_t n = 9;
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_GetNumVariables(h, &n), ECAT_RESULT_OK);
    EXPECT_EQ(n, 0u);
    const std::vector<uint8_t> overrun = {0x20, 0x24, 2, 1, 'A', 'B', 3, 9, 'x'};
    ASSERT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_ParseRaw(h, overrun.data(), static_cast<uint32_t>(overrun.size())),
              ECAT_RESULT_OK);
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_GetNumVariables(h, &n), ECAT_RESULT_NO_ROOM);
    rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_HEADER hdr {};
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableHeader(h, 1, &hdr), ECAT_RESULT_OK);
    EXPECT_EQ(hdr.u8VariableId, 3);
    EXPECT_EQ(hdr.u8LengthWords, 9);
    uint8_t data[32];
    uint32_t len = 0;
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableDataRaw(h, 1, data, sizeof(data), &len),
              ECAT_RESULT_NO_ROOM);
    char text[32];
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableDataString(h, 1, text, sizeof(text)),
              ECAT_RESULT_NO_ROOM);
    uint8_t a, b, c, d;
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_GetLwFwVersion(h, &a, &b, &c, &d), ECAT_RESULT_OTHER);
    // No upper size either: a long block of empty variables parses.
    std::vector<uint8_t> huge(65537, 0);
    huge[0] = 0x20;
    huge[1] = 0x24;
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_ParseRaw(h, huge.data(), 65537), ECAT_RESULT_OK);
    uint32_t count = 0;
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_GetNumVariables(h, &count), ECAT_RESULT_OK);
    EXPECT_EQ(count, 32767u);
    const std::vector<uint8_t> bad = {0x20, 0x25, 0};
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_ParseRaw(h, bad.data(), 3), ECAT_RESULT_INVALID_ARG);
    uint32_t size = 9;
    u32ECAT_VelorKelvane_ModuleIdentParser_GetSize(h, &size);
    EXPECT_EQ(size, 0u);
    u32ECAT_VelorKelvane_ModuleIdentParser_Delete(&h);

    rECAT_VELOR_KELVANE_MODULE_IDENT_VARIABLE_INFO info {};
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentService_GetVariableInfoById(6, &info), ECAT_RESULT_INVALID_ARG);
    EXPECT_EQ(info.u8VariableId, 0);
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentService_GetVariableInfoById(5, &info), ECAT_RESULT_OK);
    EXPECT_STREQ(info.acName, "Material index");
}

// A copy is a parser of its own: reached through its own handle, it has
// parsed the same block and keeps it when the original parses another.
TEST(EcatutilsModuleIdent, ACopyOwnsItsBlock) {
    xECAT_VelorKelvane_ModuleIdentParser original;
    const std::vector<uint8_t> block = {0x20, 0x24, 2, 1, 'A', 0};
    ASSERT_EQ(original.u32ParseRaw(block.data(), static_cast<uint32_t>(block.size())), ECAT_RESULT_OK);
    xECAT_VelorKelvane_ModuleIdentParser copy(original);
    const std::vector<uint8_t> other = {0x20, 0x24, 0};
    ASSERT_EQ(original.u32ParseRaw(other.data(), 3), ECAT_RESULT_OK);
    const auto handle = static_cast<ECAT_HANDLE>(reinterpret_cast<uintptr_t>(&copy));
    xECAT_VelorKelvane_ModuleIdentParser* reached = nullptr;
    ASSERT_EQ(xECAT_VelorKelvane_ModuleIdentParser::u32ConvertHandleToObjectPtr(handle, &reached), ECAT_RESULT_OK);
    EXPECT_EQ(reached, &copy);
    char text[8];
    EXPECT_EQ(u32ECAT_VelorKelvane_ModuleIdentParser_GetVariableDataString(handle, 0, text, sizeof(text)),
              ECAT_RESULT_OK);
    EXPECT_STREQ(text, "A");
    uint32_t size = 0;
    EXPECT_EQ(copy.u32GetSize(&size), ECAT_RESULT_OK);
    EXPECT_EQ(size, block.size());
}

namespace {
std::vector<uint8_t> description(uint8_t valueInfo, uint16_t bitLength, size_t size) {
    std::vector<uint8_t> d(size, 0);
    d[0] = 0x00;
    d[1] = 0x60;
    d[2] = 1;
    d[3] = valueInfo;
    d[4] = 0x07;
    d[6] = static_cast<uint8_t>(bitLength);
    d[7] = static_cast<uint8_t>(bitLength >> 8);
    d[8] = 0x3F;
    d[9] = 0x00;
    for (size_t i = 10; i < size; ++i) {
        d[i] = static_cast<uint8_t>('a' + (i - 10));
    }
    return d;
}
}  // namespace

TEST(EcatutilsCoeEntryDescription, DerivedLengthsAndName) {
    ECAT_HANDLE h = 0;
    ASSERT_EQ(u32ECAT_CoeEntryDescriptionDecoder_Create(&h), ECAT_RESULT_OK);
    uint16_t u16 = 0;
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_GetIndex(h, &u16), ECAT_RESULT_FAILED);
    uint32_t size = 9;
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_GetEntryDescriptionSize(h, &size), ECAT_RESULT_OK);
    EXPECT_EQ(size, 0u);

    auto d = description(0x18, 32, 27);
    ASSERT_EQ(u32ECAT_CoeEntryDescriptionDecoder_SetEntryDescriptionRaw(h, d.data(), 27), ECAT_RESULT_OK);
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_GetValueLength(h, &u16), ECAT_RESULT_OK);
    EXPECT_EQ(u16, 4);
    uint32_t nameLen = 0;
    u32ECAT_CoeEntryDescriptionDecoder_GetNameLength(h, &nameLen);
    EXPECT_EQ(nameLen, 9u);
    char name[16];
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_GetName(h, name, sizeof(name)), ECAT_RESULT_OK);
    EXPECT_STREQ(name, "ijklmnopq");
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_GetName(h, name, 9), ECAT_RESULT_OK);
    EXPECT_STREQ(name, "ijklmnop");
    uint32_t unit = 0;
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_GetUnitType(h, &unit), ECAT_RESULT_OK);
    EXPECT_EQ(unit, 0x64636261u);
    uint8_t value[8];
    uint32_t len = 0;
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_GetDefaultValue(h, value, sizeof(value), &len), ECAT_RESULT_OK);
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(value[0], 'e');
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_GetDefaultValue(h, value, 3, &len), ECAT_RESULT_NO_ROOM);
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_GetMinimumValue(h, value, sizeof(value), &len), ECAT_RESULT_FAILED);
    u32ECAT_CoeEntryDescriptionDecoder_GetObjectAccess(h, &u16);
    EXPECT_EQ(u16, 0x003F);
    // The value info: the whole byte for C callers, its flags in the class's union.
    uint8_t info = 0;
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_GetValueInfo(h, &info), ECAT_RESULT_OK);
    EXPECT_EQ(info, 0x18);
    xECAT_CoeEntryDescriptionDecoder* decoder = nullptr;
    ASSERT_EQ(xECAT_CoeEntryDescriptionDecoder::u32ConvertHandleToObjectPtr(h, &decoder), ECAT_RESULT_OK);
    uECAT_COE_VALUE_INFO flags {};
    EXPECT_EQ(decoder->u32GetValueInfo(&flags), ECAT_RESULT_OK);
    EXPECT_EQ(flags.u8Byte, 0x18);
    EXPECT_EQ(flags.rBits.u1UnitType, 1);
    EXPECT_EQ(flags.rBits.u1DefaultValue, 1);
    EXPECT_EQ(flags.rBits.u1MinimumValue, 0);
    EXPECT_EQ(flags.rBits.u1MaximumValue, 0);
    EXPECT_EQ(decoder->u32GetValueInfo(nullptr), ECAT_RESULT_INVALID_ARG);

    d = description(0x78, 16, 27);
    u32ECAT_CoeEntryDescriptionDecoder_SetEntryDescriptionRaw(h, d.data(), 27);
    u32ECAT_CoeEntryDescriptionDecoder_GetNameLength(h, &nameLen);
    EXPECT_EQ(nameLen, 7u);
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_GetMaximumValue(h, value, sizeof(value), &len), ECAT_RESULT_OK);
    EXPECT_EQ(value[0], 'i');

    // Flags that promise more bytes than stored: no name, values absent.
    d = description(0x78, 64, 20);
    u32ECAT_CoeEntryDescriptionDecoder_SetEntryDescriptionRaw(h, d.data(), 20);
    int32_t contains = 9;
    u32ECAT_CoeEntryDescriptionDecoder_ContainsName(h, &contains);
    EXPECT_EQ(contains, 0);
    u32ECAT_CoeEntryDescriptionDecoder_GetNameLength(h, &nameLen);
    EXPECT_EQ(nameLen, 0u);
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_GetMaximumValue(h, value, sizeof(value), &len), ECAT_RESULT_FAILED);
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_GetName(h, name, sizeof(name)), ECAT_RESULT_OK);
    EXPECT_STREQ(name, "");

    ECAT_HANDLE copy = h;
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_Delete(&h), ECAT_RESULT_OK);
    EXPECT_EQ(h, ECAT_HANDLE_INVALID);
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_GetIndex(copy, &u16), ECAT_RESULT_INVALID_HANDLE);
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_GetIndex(h, &u16), ECAT_RESULT_INVALID_HANDLE);
}

TEST(EcatutilsCoeEntryDescription, SizeLimitsKeepThePreviousDescription) {
    ECAT_HANDLE h = 0;
    u32ECAT_CoeEntryDescriptionDecoder_Create(&h);
    const auto ten = description(0, 8, 10);
    ASSERT_EQ(u32ECAT_CoeEntryDescriptionDecoder_SetEntryDescriptionRaw(h, ten.data(), 10), ECAT_RESULT_OK);
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_SetEntryDescriptionRaw(h, ten.data(), 9), ECAT_RESULT_INVALID_ARG);
    uint32_t size = 0;
    u32ECAT_CoeEntryDescriptionDecoder_GetEntryDescriptionSize(h, &size);
    EXPECT_EQ(size, 10u);
    int32_t contains = 9;
    u32ECAT_CoeEntryDescriptionDecoder_ContainsName(h, &contains);
    EXPECT_EQ(contains, 0);
    std::vector<uint8_t> big(65537, 0);
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_SetEntryDescriptionRaw(h, big.data(), 65536), ECAT_RESULT_OK);
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_SetEntryDescriptionRaw(h, big.data(), 65537), ECAT_RESULT_INVALID_ARG);
    uint8_t small[4];
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_GetEntryDescriptionRaw(h, small, 4, &size), ECAT_RESULT_INVALID_ARG);
    EXPECT_EQ(u32ECAT_CoeEntryDescriptionDecoder_Create(nullptr), ECAT_RESULT_INVALID_ARG);
    u32ECAT_CoeEntryDescriptionDecoder_Delete(&h);
}

// Text conversions, type maps and layout checks of the symbol handler:
// tables of cases, no runtime needed.
#include <gtest/gtest.h>

#include <cstring>

#include "bounded_text.h"
#include "plc/cmp/datalayer/plc_nodes_fb.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"

namespace plc::cmp::datalayer::test {
namespace {

using comm::datalayer::VariantType;

PlcSymbolHandler& handler() { return *PlcSymbolHandler::instance(); }

TEST(IecStringConversion, Latin1ToUtf8AndBack) {
  struct Case {
    std::string latin1;
    std::string utf8;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xE9", "\xC3\xA9"},
      {"Gr\xFC\xDF" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
      {"\xFF\x80", "\xC3\xBF\xC2\x80"},
  };
  for (const Case& c : cases) {
    std::string utf8 = "old";
    ASSERT_EQ(handler().convertIecStringToUtf8String(c.latin1.c_str(), utf8), ERR_OK);
    EXPECT_EQ(utf8, c.utf8);
    std::string latin1 = "old";
    ASSERT_EQ(handler().convertUtf8StringToIecString(c.utf8.c_str(), latin1), ERR_OK);
    EXPECT_EQ(latin1, c.latin1);
  }
  std::string untouched = "kept";
  EXPECT_EQ(handler().convertIecStringToUtf8String("", untouched), ERR_OK);
  EXPECT_EQ(untouched, "kept");
  EXPECT_EQ(handler().convertUtf8StringToIecString("", untouched), ERR_OK);
  EXPECT_EQ(untouched, "");
}

TEST(IecStringConversion, Utf8ThatIsNoLatin1IsRefusedAndLeavesTheOutput) {
  struct Case {
    const char* what;
    std::string utf8;
    uint32_t expected;
    std::string latin1;
  };
  const Case cases[] = {
      {"euro sign, U+20AC", "\xE2\x82\xAC", ERR_TYPE_MISMATCH, ""},
      {"continuation byte first", "\x80" "a", ERR_TYPE_MISMATCH, ""},
      {"lead byte 0xF8", "\xF8\x80\x80\x80\x80", ERR_TYPE_MISMATCH, ""},
      {"sequence cut by the end", "a\xC3", ERR_TYPE_MISMATCH, ""},
      {"marker bits not examined", "\xC3\x41", ERR_OK, "\xC1"},
      {"over-long form accepted", "\xC1\x81", ERR_OK, "A"},
  };
  for (const Case& c : cases) {
    std::string out = "before";
    EXPECT_EQ(handler().convertUtf8StringToIecString(c.utf8.c_str(), out), c.expected) << c.what;
    EXPECT_EQ(out, c.expected == ERR_OK ? c.latin1 : std::string("before")) << c.what;
  }
}

TEST(IecStringConversion, TextsOfAnImageAreNeverReadPastTheirElement) {
  // A STRING(3) element filled to its end without a terminator, followed
  // by bytes that must not be read.
  const char image[] = {'a', 'b', 'c', 'd', 'X', 'Y', 0};
  std::string utf8;
  ASSERT_EQ(handler().convertIecStringToUtf8String(boundedIecString(image, 4).c_str(), utf8), ERR_OK);
  EXPECT_EQ(utf8, "abcd");
  EXPECT_EQ(boundedIecString(image, 0), "");
  const uint16_t wide[] = {u'a', u'b', u'Z', 0};
  std::string fromWide;
  ASSERT_EQ(handler().convertIecWstringToUtf8String(boundedIecWstring(wide, 4).data(), fromWide), ERR_OK);
  EXPECT_EQ(fromWide, "ab");
  EXPECT_EQ(boundedIecWstring(wide, 5), (std::vector<uint16_t>{u'a', u'b', 0})) << "an odd last byte is no unit";
  EXPECT_EQ(boundedIecWstring(wide, 1), std::vector<uint16_t>{0});
}

TEST(IecWstringConversion, Utf16BothWaysWithSurrogatesAndFaults) {
  std::u16string wide;
  ASSERT_EQ(handler().convertUtf8StringToIecWstring("\xF0\x9F\x98\x80", wide), ERR_OK);
  EXPECT_EQ(wide, (std::u16string{char16_t(0xD83D), char16_t(0xDE00)}));
  ASSERT_EQ(handler().convertUtf8StringToIecWstring("x", wide), ERR_OK);  // appends
  EXPECT_EQ(wide.size(), 3u);
  EXPECT_EQ(handler().convertUtf8StringToIecWstring("\xC3", wide), ERR_FAILED);
  const uint16_t text[] = {u'a', 0x20AC, 0};
  std::string utf8 = ">";
  ASSERT_EQ(handler().convertIecWstringToUtf8String(text, utf8), ERR_OK);
  EXPECT_EQ(utf8, ">a\xE2\x82\xAC");
  const uint16_t lone[] = {0xD83D, u'a', 0};
  EXPECT_EQ(handler().convertIecWstringToUtf8String(lone, utf8), ERR_FAILED);
  char buffer[4];
  EXPECT_EQ(handler().convertIecWstringToIecString(nullptr, buffer, 4), ERR_PARAMETER);
  EXPECT_EQ(handler().convertIecStringToIecWstring("a", nullptr, 4), ERR_PARAMETER);
  // No runtime loaded: its converters are not imported, and calling them
  // would jump through a null pointer.
  const RTS_WCHAR a[] = {u'a', 0};
  RTS_WCHAR out[4] = {};
  EXPECT_EQ(handler().convertIecWstringToIecString(a, buffer, sizeof buffer), ERR_NOTINITIALIZED);
  EXPECT_EQ(handler().convertIecStringToIecWstring("a", out, sizeof out), ERR_NOTINITIALIZED);
}

// Without a loaded runtime the symbol access functions are not imported:
// the frame calls none of them (each would jump through a null pointer),
// leaves its outputs as a failure leaves them and answers a code.
TEST(SymbolHandlerFrame, WithoutARuntimeNothingIsCalled) {
  uint64_t userHandle = 7;
  EXPECT_EQ(handler().loginSymbolAccess("user", "secret", userHandle), ERR_NOTINITIALIZED);
  EXPECT_EQ(userHandle, 0u);
  EXPECT_EQ(handler().logoutSymbolAccess(5), ERR_NOTINITIALIZED);
  RTS_HANDLE itf = nullptr;
  RTS_HANDLE node = nullptr;
  tagVariableInformationStruct3 varInfo{};
  EXPECT_EQ(handler().getVarNodeInterfaceAndInfo("App.GVL.x", 0, itf, node, varInfo), ERR_NOTINITIALIZED);
  EXPECT_EQ(itf, nullptr);
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(handler().getIecSymItfHandleOfApp("App"), RTS_INVALID_HANDLE);
  std::string name = "old";
  EXPECT_EQ(handler().getAppName(nullptr, name), ERR_NOTINITIALIZED);
  EXPECT_EQ(name, "");
  IecTypeDesc type;
  EXPECT_EQ(handler().getIecTypeDesc(IecTypeId{}, type, true), ERR_NOTINITIALIZED);
  // The attribute reader and the event-type check, with handles given.
  int itfObject = 0;
  int nodeObject = 0;
  std::string comment = "kept";
  EXPECT_EQ(handler().read3SAttribute("''NORMAL__COMMENT", &itfObject, &nodeObject, comment), ERR_NOTINITIALIZED);
  EXPECT_EQ(comment, "kept");
  EXPECT_FALSE(handler().isBaseEventType(512, &itfObject, &nodeObject));
}

TEST(TypeMaps, ValueTypesAndTheirAddresses) {
  struct Case {
    AppSymbolType type;
    VariantType single;
    VariantType array;
    const char* address;
  };
  const Case cases[] = {
      {APP_SYMBOL_TYPE_BOOL, VariantType::BOOL8, VariantType::ARRAY_BOOL8, "types/datalayer/bool8"},
      {APP_SYMBOL_TYPE_BIT, VariantType::BOOL8, VariantType::ARRAY_BOOL8, "types/datalayer/bool8"},
      {APP_SYMBOL_TYPE_SINT, VariantType::INT8, VariantType::ARRAY_INT8, "types/datalayer/int8"},
      {APP_SYMBOL_TYPE_WORD, VariantType::UINT16, VariantType::ARRAY_UINT16, "types/datalayer/uint16"},
      {APP_SYMBOL_TYPE_DINT, VariantType::INT32, VariantType::ARRAY_INT32, "types/datalayer/int32"},
      {APP_SYMBOL_TYPE_ULINT, VariantType::UINT64, VariantType::ARRAY_UINT64, "types/datalayer/uint64"},
      {APP_SYMBOL_TYPE_REAL, VariantType::FLOAT32, VariantType::ARRAY_FLOAT32, "types/datalayer/float32"},
      {APP_SYMBOL_TYPE_WSTRING, VariantType::STRING, VariantType::ARRAY_STRING, "types/datalayer/string"},
      {APP_SYMBOL_TYPE_TIME, VariantType::UINT32, VariantType::ARRAY_UINT32, "types/datalayer/uint32"},
      {APP_SYMBOL_TYPE_DATE, VariantType::TIMESTAMP, VariantType::ARRAY_TIMESTAMP, "types/datalayer/timestamp"},
      {APP_SYMBOL_TYPE_LDATEANDTIME, VariantType::TIMESTAMP, VariantType::ARRAY_TIMESTAMP, "types/datalayer/timestamp"},
      {APP_SYMBOL_TYPE_LTIMEOFDAY, VariantType::UINT64, VariantType::ARRAY_UINT64, "types/datalayer/uint64"},
      {APP_SYMBOL_TYPE_ENUM, VariantType::FLATBUFFERS, VariantType::FLATBUFFERS, "types/datalayer/unknown"},
      {APP_SYMBOL_TYPE_POINTER, VariantType::UNKNOWN, VariantType::UNKNOWN, "types/datalayer/unknown"},
      {APP_SYMBOL_TYPE_ARRAY, VariantType::UNKNOWN, VariantType::UNKNOWN, "types/datalayer/unknown"},
      {APP_SYMBOL_TYPE_UNSUPPORTED, VariantType::UNKNOWN, VariantType::UNKNOWN, "types/datalayer/unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlcSymbolHandler::mapIecSymbolTypeToDlVariantBaseType(c.type), c.single) << c.type;
    EXPECT_EQ(PlcSymbolHandler::mapIecArraySymbolTypeToDlVariantArrayType(c.type), c.array) << c.type;
    EXPECT_EQ(comm::datalayer::MemoryMapHelper::toVariantString(
                  PlcSymbolHandler::mapIecSymbolTypeToDlVariantBaseType(c.type)),
              c.address)
        << c.type;
  }
  EXPECT_EQ(comm::datalayer::MemoryMapHelper::toVariantString(VariantType::ARRAY_STRING),
            "types/datalayer/array-of-string");
  EXPECT_EQ(comm::datalayer::MemoryMapHelper::toVariantString(VariantType::EMPTY), "types/datalayer/empty");
}

TEST(TypeMaps, SchemaBaseTypesNamesAndClasses) {
  const std::pair<AppSymbolType, reflection::BaseType> bases[] = {
      {APP_SYMBOL_TYPE_BOOL, reflection::Bool},        {APP_SYMBOL_TYPE_SINT, reflection::Byte},
      {APP_SYMBOL_TYPE_USINT, reflection::UByte},      {APP_SYMBOL_TYPE_INT, reflection::Short},
      {APP_SYMBOL_TYPE_UINT, reflection::UShort},      {APP_SYMBOL_TYPE_DINT, reflection::Int},
      {APP_SYMBOL_TYPE_DATEANDTIME, reflection::UInt}, {APP_SYMBOL_TYPE_LINT, reflection::Long},
      {APP_SYMBOL_TYPE_LTIME, reflection::ULong},      {APP_SYMBOL_TYPE_LREAL, reflection::Double},
      {APP_SYMBOL_TYPE_STRING, reflection::String},    {APP_SYMBOL_TYPE_ENUM, reflection::Int},
      {APP_SYMBOL_TYPE_ARRAY, reflection::Vector},     {APP_SYMBOL_TYPE_USERDEF, reflection::None},
      {APP_SYMBOL_TYPE_POINTER, reflection::Obj},      {APP_SYMBOL_TYPE_SUBRANGE, reflection::Obj},
  };
  for (const auto& [type, base] : bases) EXPECT_EQ(mapIecSymbolTypeToFbBaseType(type), base) << type;

  const std::pair<uint32_t, const char*> names[] = {
      {0, "BOOL"}, {20, "DATEANDTIME"}, {28, "USERDEF"}, {48, "LTIMEOFDAY"}, {50, "MAX_TYPE"}, {203, "FUNCTION_BLOCK"},
      {210, "APPLICATION"}, {51, "UNSUPPORTED"}, {199, "UNSUPPORTED"}, {205, "UNSUPPORTED"}, {255, "UNSUPPORTED"}};
  for (const auto& [code, name] : names) {
    std::string text;
    PlcSymbolHandler::instance()->assignSymbolTypeName(static_cast<AppSymbolType>(code), text);
    EXPECT_EQ(text, name) << code;
  }
  EXPECT_EQ(PlcSymbolHandler::convertSymbolType(50), APP_SYMBOL_TYPE_MAX_TYPE);
  EXPECT_EQ(PlcSymbolHandler::convertSymbolType(51), APP_SYMBOL_TYPE_UNSUPPORTED);
  EXPECT_EQ(PlcSymbolHandler::convertSymbolType(-1), APP_SYMBOL_TYPE_UNSUPPORTED);
}

TEST(NodeFlags, CategoriesAndRefusedFlags) {
  const std::pair<uint32_t, IecSymbolCategory> cases[] = {
      {0x0, 0}, {0x1, 1}, {0x2, 2}, {0x4, 3}, {0x8, 4}, {0x10, 5}, {0x20, 6}, {0x40, 7}, {0x10002, 2}};
  for (const auto& [flags, category] : cases) {
    IecSymbolCategory out = 99;
    EXPECT_EQ(PlcSymbolHandler::convertNodeFlagsToSymbolCategory(flags, out), ERR_OK) << flags;
    EXPECT_EQ(out, category) << flags;
  }
  for (uint32_t flags : {0x3u, 0x80u, 0x12u}) {
    IecSymbolCategory out = 99;
    EXPECT_EQ(PlcSymbolHandler::convertNodeFlagsToSymbolCategory(flags, out), 4u) << flags;
  }
}

TEST(ArrayLayouts, ElementCountsAreCheckedBeforeUse) {
  struct Case {
    uint32_t dimensions;
    std::vector<AppSymbolArrayRange> ranges;
    uint32_t expected;
    uint64_t count;
  };
  const Case cases[] = {
      {0, {{0, 0}, {0, 0}, {0, 0}}, ERR_OK, 1},
      {1, {{-2, 1}, {0, 0}, {0, 0}}, ERR_OK, 4},
      {3, {{0, 1}, {0, 2}, {0, 3}}, ERR_OK, 24},
      {4, {{0, 1}, {0, 1}, {0, 1}}, ERR_NOT_SUPPORTED, 0},
      {1, {{3, 0}, {0, 0}, {0, 0}}, ERR_PARAMETER, 0},
      {2, {{INT32_MIN, INT32_MAX}, {0, 1}, {0, 0}}, ERR_PARAMETER, 0},
      {1, {{INT32_MIN, INT32_MAX}, {0, 0}, {0, 0}}, ERR_PARAMETER, 0},
  };
  for (const Case& c : cases) {
    uint64_t count = 0;
    EXPECT_EQ(arrayElementCount(c.dimensions, c.ranges.data(), count), c.expected) << c.dimensions;
    if (c.expected == ERR_OK) {
      EXPECT_EQ(count, c.count);
    }
  }
}

TEST(DlTypeReferences, AddressOfAnApplicationType) {
  std::string address;
  PlcSymbolHandler::getDlTypeReference("App", "NS/Inner#Type", address);
  EXPECT_EQ(address, "types/plc/app/App/NS/Inner/Type");
  PlcSymbolHandler::getDlTypeReference("App", "", address);
  EXPECT_EQ(address, "");
}

// Fresh records hold their documented defaults; a copied type description
// is a record of its own.
TEST(SymbolRecords, DefaultsAndIndependentCopies) {
  const AppSymbolInfo info;
  EXPECT_EQ(info.type, APP_SYMBOL_TYPE_UNSUPPORTED);
  EXPECT_EQ(info.enumBaseType, APP_SYMBOL_TYPE_NONE);
  EXPECT_EQ(info.elementType, APP_SYMBOL_TYPE_NONE);
  EXPECT_EQ(info.elementCount, 0u);
  EXPECT_EQ(info.dimensionCount, 0u);
  EXPECT_TRUE(info.children.empty());
  for (const AppSymbolArrayRange& r : info.ranges) EXPECT_EQ(r.lower | r.upper, 0);
  const IecSymbolDesc desc;
  EXPECT_TRUE(desc.path.empty());
  EXPECT_EQ(desc.typeDesc.type, APP_SYMBOL_TYPE_NONE);
  EXPECT_EQ(desc.typeDesc.enumBaseType, APP_SYMBOL_TYPE_NONE);
  EXPECT_EQ(desc.typeDesc.dimensionCount, 0u);
  EXPECT_FALSE(desc.nodeFlagBit16);
  EXPECT_EQ(desc.accessRights, APP_SYMBOL_ACCESS_NONE);

  IecTypeDesc source;
  source.type = APP_SYMBOL_TYPE_USERDEF;
  source.components.push_back({"a", 8, 4, 4, IEC_SYMBOL_CATEGORY_MEMBER, true, {}});
  source.enumValues.push_back({"ON", 1});
  IecTypeDesc copy = source;
  copy.components[0].offset = 16;
  copy.enumValues[0].name = "OFF";
  EXPECT_EQ(source.components[0].offset, 8u);
  EXPECT_EQ(source.enumValues[0].name, "ON");
  EXPECT_TRUE(copy.components[0].nodeFlagBit16);

  // A metadata reference is the symbol's reference copied one to one.
  const IecSymbolMetadataTypeReference symbolRef{"readType", "types/plc/app/App/T"};
  const MetadataTypeReference ref{symbolRef.type, symbolRef.address};
  EXPECT_EQ(ref.type, "readType");
  EXPECT_EQ(ref.address, "types/plc/app/App/T");
}

}  // namespace
}  // namespace plc::cmp::datalayer::test

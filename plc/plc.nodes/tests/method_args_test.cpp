// Method arguments as PLC programs hand them over: IEC variables described
// by tagPLCVariable records, converted by the two externals against a
// schema compiled by flatc or built by the codec.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "comm/datalayer/flatc.h"
#include "comm/datalayer/genericfb/fb_encoder.h"
#include "comm/datalayer/genericfb/fb_schema_builder.h"
#include "method_args_generated.h"
#include "method_nested_generated.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "tarn_externals.h"
#include "tarn_flatbuffer.h"
#include "test_support.h"
#include "testing/build_path.h"

namespace plc::cmp::datalayer::test {
namespace {

using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using comm::datalayer::genericfb::FbEncoder;
using comm::datalayer::genericfb::FbSchemaBuilder;
namespace r = reflection;

// The file is read in binary mode so that its bytes reach the Variant unchanged. The temporaries
// of both s.str() calls live until setFlatbuffers returns, so pointer and length are valid for the
// whole call and describe equal copies.
Variant bfbs(const std::string& name) {
  std::ifstream in(std::string(testing_support::buildPath(PLC_NODES_TEST_BFBS)) + "/" + name + ".bfbs", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  Variant v;
  v.setFlatbuffers(s.str().data(), s.str().size());
  return v;
}

// The size is in bytes for the whole variable, not in elements: an INT array of three is described
// by 6. It is narrowed to 16 bits, so 65535 is the largest size a test can describe.
tagPLCVariable var(void* address, size_t size, AppSymbolType typeClass) {
  return tagPLCVariable{address, static_cast<uint16_t>(size), static_cast<int16_t>(typeClass), 0};
}

// Wraps the two externals in encode and decode, so that a test works with Variants and argument
// records while the calls still go through the parameter structs a PLC program fills. Both helpers
// return the pair of diagnosis codes, compared with OK or failed(code).
class MethodArgsTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    // The converters find the FlatBuffers service through this singleton; without it no schema can
    // be read. The pointer leads to a member of the fixture, so it has to be withdrawn before the
    // fixture is destroyed.
    PlcSymbolHandler::instance()->m_flatbuffersCItf.store(&itf);
    attachTrace();
  }
  void TearDown() override {
    // Cleared before the base class tears down, because itf dies with this fixture while the
    // symbol handler outlives it and would keep a dangling pointer into the next test.
    PlcSymbolHandler::instance()->m_flatbuffersCItf.store(nullptr);
    NodesTest::TearDown();
  }

  // (main, detail) of one encode; the output node is `out`.
  std::pair<uint32_t, uint32_t> encode(const Variant& schema, std::vector<tagPLCVariable>& args, Variant& out) {
    // The node struct takes a pointer to a mutable Variant, hence the cast for a schema that the
    // tests pass as const.
    tagdl_nodevalue_struct schemaNode{nullptr, const_cast<Variant*>(&schema)};
    tagdl_nodevalue_struct valueNode{nullptr, &out};
    encodeinputstoflatbuffer_params p{};
    p.schema = &schemaNode;
    p.numberOfArguments = static_cast<uint16_t>(args.size());
    p.arguments = args.data();
    p.value = &valueNode;
    // Success is 0, so both codes start at a value that is neither success nor an expected
    // failure. An entry that returned without answering would otherwise pass as OK.
    p.mainDiag = p.detailDiag = 0xEEEEEEEEu;
    encodeinputstoflatbuffer(&p);
    return {p.mainDiag, p.detailDiag};
  }
  // The count works in both directions: on entry it is the number of variables offered, on return
  // the number the conversion reports. It is a reference so that tests can check the value after a
  // refused call too.
  std::pair<uint32_t, uint32_t> decode(const Variant& schema, const Variant& value, tagPLCVariable* args,
                                       uint16_t& count, bool partial = false) {
    tagdl_nodevalue_struct schemaNode{nullptr, const_cast<Variant*>(&schema)};
    tagdl_nodevalue_struct valueNode{nullptr, const_cast<Variant*>(&value)};
    decodeflatbuffertooutputs_params p{};
    p.schema = &schemaNode;
    p.value = &valueNode;
    p.arguments = args;
    p.allowPartial = partial ? 1 : 0;
    p.numberOfArguments = &count;
    p.mainDiag = p.detailDiag = 0xEEEEEEEEu;
    decodeflatbuffertooutputs(&p);
    return {p.mainDiag, p.detailDiag};
  }

  comm::datalayer::FlatbuffersCItf itf = comm::datalayer::getFlatbuffersCItf();
};

// Success means both codes are 0, so comparing with this pair also catches a main code left set
// beside a clean detail.
constexpr std::pair<uint32_t, uint32_t> OK{0, 0};
// The main code is the same for each refusal; what went wrong is told by the detail code alone.
std::pair<uint32_t, uint32_t> failed(uint32_t code) { return {METHODARG_MAIN_DIAG, code}; }

// The IEC side of AllTypes: one variable per field, in field-id order.
struct AllTypesImage {
  // The values are picked so that a wrong width or sign shows: 200 does not fit int8, 60000 does
  // not fit int16, -70000 needs more than 16 bits, 4000000000 is above the int32 maximum, and
  // -(2^40) needs more than 32 bits.
  uint8_t flag = 1;
  int8_t s8 = -5;
  uint8_t u8 = 200;
  int16_t i16 = -3000;
  uint16_t u16 = 60000;
  int32_t i32 = -70000;
  uint32_t u32 = 4000000000u;
  int64_t i64 = -(int64_t{1} << 40);
  uint64_t u64 = ~uint64_t{0};
  float f32 = 1.5f;
  double f64 = -2.25;
  char text[16] = "Grüße";  // held as ISO 8859-1 below
  char16_t wide[8] = u"Ω≈";
  int16_t mode = 1;
  int16_t ints[3] = {1, -2, 3};
  float reals[2] = {0.5f, 4.0f};
  uint8_t flags[3] = {1, 0, 1};
  int16_t modes[2] = {0, 1};

  // Arguments are matched to fields by position, so this order must follow the field ids of the
  // schema. Arrays are described by their total bytes, from which the element count follows: ints
  // has 6 bytes at 2 each, so 3 elements. The records point into this object, which must therefore
  // outlive the list and stay where it is.
  std::vector<tagPLCVariable> list() {
    return {var(&flag, 1, APP_SYMBOL_TYPE_BOOL),      var(&s8, 1, APP_SYMBOL_TYPE_SINT),
            var(&u8, 1, APP_SYMBOL_TYPE_USINT),       var(&i16, 2, APP_SYMBOL_TYPE_INT),
            var(&u16, 2, APP_SYMBOL_TYPE_UINT),       var(&i32, 4, APP_SYMBOL_TYPE_DINT),
            var(&u32, 4, APP_SYMBOL_TYPE_UDINT),      var(&i64, 8, APP_SYMBOL_TYPE_LINT),
            var(&u64, 8, APP_SYMBOL_TYPE_ULINT),      var(&f32, 4, APP_SYMBOL_TYPE_REAL),
            var(&f64, 8, APP_SYMBOL_TYPE_LREAL),      var(text, sizeof text, APP_SYMBOL_TYPE_STRING),
            var(wide, sizeof wide, APP_SYMBOL_TYPE_WSTRING), var(&mode, 2, APP_SYMBOL_TYPE_ENUM),
            var(ints, sizeof ints, APP_SYMBOL_TYPE_INT), var(reals, sizeof reals, APP_SYMBOL_TYPE_REAL),
            var(flags, sizeof flags, APP_SYMBOL_TYPE_BOOL), var(modes, sizeof modes, APP_SYMBOL_TYPE_ENUM)};
  }
};

TEST_F(MethodArgsTest, EveryTypeClassRoundTripsThroughAFlatcSchema) {
  const Variant schema = bfbs("method_args");
  // The initial text is UTF-8 in a UTF-8 source, where it takes 7 bytes instead of 5. The array is
  // cleared before the one-byte form goes in, so no old bytes stay behind the terminator and
  // disturb the byte comparison at the end.
  AllTypesImage in;
  // "Grüße" in the one-byte IEC code.
  std::memset(in.text, 0, sizeof in.text);
  // The literal is split because a hex escape takes as many hex digits as follow: an e directly
  // after \xDF would be read as part of the escape. The 6 bytes are five characters and the
  // terminator.
  std::memcpy(in.text, "Gr\xFC\xDF" "e", 6);
  auto args = in.list();
  Variant encoded;
  ASSERT_EQ(encode(schema, args, encoded), OK);
  ASSERT_EQ(encoded.getType(), VariantType::FLATBUFFERS);

  // What the method receives, read with the generated code.
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(encoded.getData()), encoded.getSize());
  // The buffer is verified before the generated accessors touch it, since they follow offsets
  // without checking them.
  ASSERT_TRUE(::test::method::VerifyAllTypesBuffer(verifier));
  const auto* t = ::test::method::GetAllTypes(encoded.getData());
  EXPECT_TRUE(t->flag());
  EXPECT_EQ(t->s8(), -5);
  EXPECT_EQ(t->u8(), 200);
  EXPECT_EQ(t->i16(), -3000);
  EXPECT_EQ(t->u16(), 60000);
  EXPECT_EQ(t->i32(), -70000);
  EXPECT_EQ(t->u32(), 4000000000u);
  EXPECT_EQ(t->i64(), -(int64_t{1} << 40));
  EXPECT_EQ(t->u64(), ~uint64_t{0});
  EXPECT_EQ(t->f32(), 1.5f);
  EXPECT_EQ(t->f64(), -2.25);
  EXPECT_EQ(t->text()->str(), "Grüße");
  EXPECT_EQ(t->wide()->str(), "Ω≈");
  EXPECT_EQ(t->mode(), ::test::method::Mode_On);
  ASSERT_EQ(t->ints()->size(), 3u);
  EXPECT_EQ(t->ints()->Get(1), -2);
  ASSERT_EQ(t->reals()->size(), 2u);
  EXPECT_EQ(t->reals()->Get(1), 4.0f);
  ASSERT_EQ(t->flags()->size(), 3u);
  EXPECT_FALSE(t->flags()->Get(1));
  ASSERT_EQ(t->modes()->size(), 2u);
  EXPECT_EQ(t->modes()->Get(1), ::test::method::Mode_On);

  // And back into variables of a second image.
  AllTypesImage out;
  auto outs = out.list();
  // The second image starts with the same values as the first, so it is wiped before decoding.
  // Only then does equality prove that the decoder wrote the values.
  for (auto& o : outs) std::memset(o.address, 0, o.size);
  uint16_t count = static_cast<uint16_t>(outs.size());
  ASSERT_EQ(decode(schema, encoded, outs.data(), count), OK);
  EXPECT_EQ(count, outs.size());
  // Whole variables are compared, including the bytes behind a string's terminator. That works
  // because both sides were zero there before: the inputs by their initialisers or the memset, the
  // outputs by the wipe above.
  for (size_t i = 0; i < outs.size(); ++i)
    EXPECT_EQ(std::memcmp(outs[i].address, args[i].address, args[i].size), 0) << "argument " << i;
}

// Checks the count rules in both directions against three fields. A strict decode needs exactly
// three variables and reports 3 in the count when it refuses; a partial decode takes the first
// count fields and leaves the count as given.
TEST_F(MethodArgsTest, ArgumentCountsAgainstACodecSchema) {
  // a:int, b:string, c:[short].
  FbSchemaBuilder builder;
  void* table = nullptr;
  ASSERT_EQ(builder.addStructure("Args", &table), DL_OK);
  ASSERT_EQ(builder.addStructureField(table, "a", r::Int, "", false, false), DL_OK);
  ASSERT_EQ(builder.addStructureField(table, "b", r::String, "", false, false), DL_OK);
  ASSERT_EQ(builder.addStructureField(table, "c", r::Short, "", true, false), DL_OK);
  Variant schema;
  ASSERT_EQ(builder.finish(schema), DL_OK);

  int32_t a = 42;
  char b[8] = "hi";
  int16_t c[2] = {7, 8};
  std::vector<tagPLCVariable> args = {var(&a, 4, APP_SYMBOL_TYPE_DINT), var(b, 8, APP_SYMBOL_TYPE_STRING),
                                      var(c, 4, APP_SYMBOL_TYPE_INT)};
  // The output starts with a recognisable simple value, so that the two refused encodes can be
  // shown to leave it alone instead of clearing it or storing half a buffer.
  Variant before;
  before.setValue(int32_t{5});
  Variant encoded = before;
  std::vector<tagPLCVariable> two(args.begin(), args.begin() + 2);
  EXPECT_EQ(encode(schema, two, encoded), failed(METHODARG_MISSING_ARGUMENTS));
  std::vector<tagPLCVariable> four = args;
  four.push_back(args[0]);
  EXPECT_EQ(encode(schema, four, encoded), failed(METHODARG_TOO_MANY_ARGUMENTS));
  EXPECT_TRUE(encoded == before) << "a failed encode leaves the output as it was";
  ASSERT_EQ(encode(schema, args, encoded), OK);

  int32_t a2 = 0;
  // The variable is filled with x up to its end, so the later comparison with hi holds only if the
  // decoder writes the terminator as well as the two characters.
  char b2[8] = "xxxxxxx";
  int16_t c2[2] = {0, 0};
  std::vector<tagPLCVariable> outs = {var(&a2, 4, APP_SYMBOL_TYPE_DINT), var(b2, 8, APP_SYMBOL_TYPE_STRING),
                                      var(c2, 4, APP_SYMBOL_TYPE_INT)};
  // With two variables for three fields the strict call is refused as a whole: the count is
  // corrected to 3 and even the first variable, which would fit, keeps its 0.
  uint16_t count = 2;
  EXPECT_EQ(decode(schema, encoded, outs.data(), count), failed(METHODARG_MISSING_ARGUMENTS));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(a2, 0) << "nothing written on a count mismatch";
  count = 4;
  EXPECT_EQ(decode(schema, encoded, outs.data(), count), failed(METHODARG_TOO_MANY_ARGUMENTS));
  EXPECT_EQ(count, 3);
  // The count now holds 3 from the refused call, so it must be set again before each decode. In
  // partial mode 2 is enough: a and b are written, and c2 is not touched.
  count = 2;
  EXPECT_EQ(decode(schema, encoded, outs.data(), count, true), OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(a2, 42);
  EXPECT_STREQ(b2, "hi");
  EXPECT_EQ(c2[0], 0) << "the third field is not taken";
  // With nothing to take, a partial call accepts a null list. The strict call after it has a valid
  // list and still fails, because a count of 0 leaves three fields without a variable.
  count = 0;
  EXPECT_EQ(decode(schema, encoded, nullptr, count, true), OK);
  count = 0;
  EXPECT_EQ(decode(schema, encoded, outs.data(), count), failed(METHODARG_MISSING_ARGUMENTS));
  EXPECT_EQ(count, 3);
}

// The size travels in a 16-bit field whose upper half is easily lost to a signed reading: 32767 is
// the last value positive as int16_t, 32768 would turn into -32768, and 65535 is the largest that
// can be described. With one-byte elements the size is also the element count.
TEST_F(MethodArgsTest, AnInputVectorIsTakenWholeWhateverItsSize) {
  // Inputs are read from the variable as it is: its size gives the
  // element count, however large.
  FbSchemaBuilder builder;
  void* table = nullptr;
  ASSERT_EQ(builder.addStructure("Args", &table), DL_OK);
  ASSERT_EQ(builder.addStructureField(table, "c", r::UByte, "", true, false), DL_OK);
  Variant schema;
  ASSERT_EQ(builder.finish(schema), DL_OK);
  for (const size_t size : {size_t{32767}, size_t{32768}, size_t{65535}}) {
    std::vector<uint8_t> bytes(size, 0x5A);
    std::vector<tagPLCVariable> args = {var(bytes.data(), size, APP_SYMBOL_TYPE_USINT)};
    Variant encoded;
    ASSERT_EQ(encode(schema, args, encoded), OK) << size;
    ASSERT_EQ(encoded.getType(), VariantType::FLATBUFFERS);
    // There is no generated code for a schema built at run time, so the field is fetched through
    // the raw table. Field index 0 corresponds to vtable offset 4, because the vtable begins with
    // two 16-bit size entries.
    const auto* root = flatbuffers::GetRoot<flatbuffers::Table>(encoded.getData());
    const auto* values = root->GetPointer<const flatbuffers::Vector<uint8_t>*>(flatbuffers::FieldIndexToOffset(0));
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->size(), size);
    // Checking the last element, not only the length, shows that the copy reached the end of the
    // variable.
    EXPECT_EQ(values->Get(static_cast<flatbuffers::uoffset_t>(size - 1)), 0x5A);
  }
}

// A FlatBuffers table does not store a field that was never added. The decoder then writes the
// schema's default into a scalar variable, but leaves strings and vectors as the program had them,
// since those have no default to write.
TEST_F(MethodArgsTest, AbsentFieldsGiveScalarDefaultsAndLeaveOtherVariables) {
  const Variant schema = bfbs("method_args");
  flatbuffers::FlatBufferBuilder fbb;
  ::test::method::AllTypesBuilder b(fbb);
  // Only u8 is stored; the other fields are absent from the buffer.
  b.add_u8(9);
  fbb.Finish(b.Finish());
  Variant value;
  value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  AllTypesImage out;
  // These presets tell the two treatments apart. i32 goes from 0 to the schema's 7 and flag from
  // its initial 1 to 0, so both were written, while the text and the 99 in ints must survive.
  std::strcpy(out.text, "kept");
  out.i32 = 0;
  out.ints[0] = 99;
  auto outs = out.list();
  uint16_t count = static_cast<uint16_t>(outs.size());
  ASSERT_EQ(decode(schema, value, outs.data(), count), OK);
  EXPECT_EQ(count, outs.size()) << "skipped fields use up their entry";
  EXPECT_EQ(out.u8, 9);
  EXPECT_EQ(out.i32, 7) << "the schema default";
  EXPECT_EQ(out.flag, 0);
  EXPECT_STREQ(out.text, "kept");
  EXPECT_EQ(out.ints[0], 99);
}

// Calls the string helper directly. Text that is too long is cut and still succeeds, because room
// for the terminator is set aside first; a variable too small for even a terminator, or of a class
// that is no string, is refused untouched.
TEST_F(MethodArgsTest, StringOutputsAreCutToTheirVariables) {
  struct Case {
    const char* text;
    AppSymbolType typeClass;
    size_t size;
    uint32_t code;
    std::vector<uint8_t> expected;  // first bytes of the variable afterwards
  };
  // A STRING of 10 bytes takes nine characters and a zero. A WSTRING of 6 bytes has three units,
  // so two characters and a zero, and with 7 bytes the odd byte is not used. The euro sign has no
  // ISO 8859-1 code, so it fails for STRING but becomes the unit 0x20AC, low byte first, for
  // WSTRING.
  const std::vector<Case> cases = {
      {"abcdefghijklmnop", APP_SYMBOL_TYPE_STRING, 10, METHODARG_OK, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0, '#'}},
      {"ab", APP_SYMBOL_TYPE_STRING, 10, METHODARG_OK, {'a', 'b', 0, '#'}},
      {"", APP_SYMBOL_TYPE_STRING, 1, METHODARG_OK, {0, '#'}},
      {"abc", APP_SYMBOL_TYPE_WSTRING, 6, METHODARG_OK, {'a', 0, 'b', 0, 0, 0, '#'}},
      {"abc", APP_SYMBOL_TYPE_WSTRING, 7, METHODARG_OK, {'a', 0, 'b', 0, 0, 0, '#'}},
      // U+1F600 is a surrogate pair: a cut between its halves drops both.
      {"a\xF0\x9F\x98\x80", APP_SYMBOL_TYPE_WSTRING, 6, METHODARG_OK, {'a', 0, 0, 0, '#'}},
      {"\xE2\x82\xAC", APP_SYMBOL_TYPE_STRING, 10, METHODARG_CONVERSION_FAILED, {'#'}},
      {"\xE2\x82\xAC", APP_SYMBOL_TYPE_WSTRING, 10, METHODARG_OK, {0xAC, 0x20, 0, 0, '#'}},
      {"a", APP_SYMBOL_TYPE_STRING, 0, METHODARG_TYPE_MISMATCH, {'#'}},
      {"a", APP_SYMBOL_TYPE_WSTRING, 1, METHODARG_TYPE_MISMATCH, {'#'}},
      {"a", APP_SYMBOL_TYPE_DINT, 4, METHODARG_UNSUPPORTED_TYPE, {'#'}},
  };
  for (const Case& c : cases) {
    uint8_t image[32];
    // The image is filled with # and is larger than the variables described in it. The # that ends
    // each expected list is the first byte that must not have been written.
    std::memset(image, '#', sizeof image);
    tagPLCVariable v = var(image, c.size, c.typeClass);
    EXPECT_EQ(copyUtf8StringToOutput(c.text, &v), c.code) << c.text << " " << c.size;
    EXPECT_EQ(std::vector<uint8_t>(image, image + c.expected.size()), c.expected) << c.text << " " << c.size;
  }
}

// One field of a codec schema, its value written by the codec, decoded into
// one variable.
struct FieldCase {
  // Names the case in failure messages and also selects it for the trace check, which looks cases
  // up by this text. Renaming a case therefore means renaming it in the guards set too.
  const char* what;
  r::BaseType type;
  bool vector;
  std::vector<int32_t> values;  // one for a scalar
  AppSymbolType typeClass;
  size_t size;
  uint32_t code;
  // Compared as a prefix of the image, so a trailing # marks where writing must have stopped, and
  // a lone # means that the variable was not written at all.
  std::vector<uint8_t> expected;
};

// Output fields need the exact class and size: an int does not go into an INT although 5 would
// fit, and three shorts need 6 bytes, neither 7 nor 8. Enumerations are the exception and may be
// narrowed when each value fits: -2 becomes FE FF in 16 bits, but 70000, which is 0x11170, is
// refused there and accepted in 32 bits.
TEST_F(MethodArgsTest, OutputVariablesThatDoNotFitAreRefusedBeforeAnyCopy) {
  const std::vector<FieldCase> cases = {
      {"int into INT", r::Int, false, {5}, APP_SYMBOL_TYPE_INT, 2, METHODARG_TYPE_MISMATCH, {'#', '#'}},
      {"float into LREAL", r::Float, false, {1}, APP_SYMBOL_TYPE_LREAL, 8, METHODARG_TYPE_MISMATCH, {'#'}},
      {"int into DINT of 8", r::Int, false, {5}, APP_SYMBOL_TYPE_DINT, 8, METHODARG_TYPE_MISMATCH, {'#'}},
      {"int into DINT", r::Int, false, {0x01020304}, APP_SYMBOL_TYPE_DINT, 4, METHODARG_OK, {4, 3, 2, 1, '#'}},
      {"3 shorts into 6", r::Short, true, {1, 2, 3}, APP_SYMBOL_TYPE_INT, 6, METHODARG_OK, {1, 0, 2, 0, 3, 0, '#'}},
      {"3 shorts into 8", r::Short, true, {1, 2, 3}, APP_SYMBOL_TYPE_INT, 8, METHODARG_TYPE_MISMATCH, {'#'}},
      {"3 shorts into 7", r::Short, true, {1, 2, 3}, APP_SYMBOL_TYPE_INT, 7, METHODARG_TYPE_MISMATCH, {'#'}},
      {"shorts into ARRAY", r::Short, true, {1}, APP_SYMBOL_TYPE_ARRAY, 2, METHODARG_TYPE_MISMATCH, {'#'}},
      {"uints into TIME", r::UInt, true, {1}, APP_SYMBOL_TYPE_TIME, 4, METHODARG_TYPE_MISMATCH, {'#'}},
      {"no uints into TIME", r::UInt, true, {}, APP_SYMBOL_TYPE_TIME, 4, METHODARG_TYPE_MISMATCH, {'#'}},
      {"size of 40000", r::Short, true, {1}, APP_SYMBOL_TYPE_INT, 40000, METHODARG_TYPE_MISMATCH, {'#'}},
      {"enums narrowed", r::Int, true, {1, -2}, APP_SYMBOL_TYPE_ENUM, 4, METHODARG_OK, {1, 0, 0xFE, 0xFF, '#'}},
      {"enum too wide", r::Int, true, {1, 70000}, APP_SYMBOL_TYPE_ENUM, 4, METHODARG_TYPE_MISMATCH, {'#'}},
      {"scalar enum too wide", r::Int, false, {70000}, APP_SYMBOL_TYPE_ENUM, 2, METHODARG_TYPE_MISMATCH, {'#'}},
      {"scalar enum of 32 bits", r::Int, false, {70000}, APP_SYMBOL_TYPE_ENUM, 4, METHODARG_OK, {0x70, 0x11, 0x01, 0, '#'}},
      {"scalar enum of 64 bits", r::Int, false, {1}, APP_SYMBOL_TYPE_ENUM, 8, METHODARG_TYPE_MISMATCH, {'#'}},
      {"scalar enum of no bytes", r::Int, false, {5}, APP_SYMBOL_TYPE_ENUM, 0, METHODARG_OK, {'#'}},
      {"bool into BOOL", r::Bool, false, {1}, APP_SYMBOL_TYPE_BOOL, 1, METHODARG_OK, {1, '#'}},
  };
  // For these cases the trace is checked as well as the code. The strings must match the names in
  // the table exactly, since an entry that matches none would silently check nothing.
  const std::set<std::string> guards = {"int into DINT of 8", "size of 40000", "enum too wide",
                                        "scalar enum too wide", "scalar enum of 64 bits"};
  for (const FieldCase& c : cases) {
    FbSchemaBuilder builder;
    void* table = nullptr;
    ASSERT_EQ(builder.addStructure("One", &table), DL_OK);
    ASSERT_EQ(builder.addStructureField(table, "f", c.type, "", c.vector, false), DL_OK);
    Variant schema;
    ASSERT_EQ(builder.finish(schema), DL_OK);
    FbEncoder encoder(schema);
    ASSERT_EQ(encoder.initEncoder(), DL_OK);
    r::ObjectT* root = nullptr;
    ASSERT_EQ(encoder.encodeFieldStructureStart("", &root), DL_OK);
    // The argument only carries the C++ type to encode with; its value is not used. An empty
    // values list makes an empty vector, which is how the case without elements proves that the
    // variable's class is checked even when there is nothing to copy. A scalar case needs one
    // value, or at(0) throws.
    auto put = [&](auto sample) {
      using T = decltype(sample);
      if (c.vector) {
        std::vector<T> values(c.values.begin(), c.values.end());
        return encoder.encodeField("f", values);
      }
      return encoder.encodeField("f", static_cast<T>(c.values.at(0)));
    };
    // The branches must name each base type used in the table, since whatever is not listed is
    // encoded as int8_t. That last branch is the one meant for Bool.
    DlResult put_ = c.type == r::Int ? put(int32_t{}) : c.type == r::Short ? put(int16_t{})
                  : c.type == r::UInt ? put(uint32_t{}) : c.type == r::Float ? put(float{}) : put(int8_t{});
    ASSERT_EQ(put_, DL_OK) << c.what;
    ASSERT_EQ(encoder.encodeFieldStructureEnd(root), DL_OK);
    Variant value;
    ASSERT_EQ(encoder.finishEncode(value), DL_OK);

    // The buffer is at least as large as the size the record claims, plus 16 bytes. For the claim
    // of 40000 it has 40016, so a copy that should have been refused would show up in the image
    // instead of corrupting the heap.
    std::vector<uint8_t> image(std::max<size_t>(c.size, 16) + 16, '#');
    tagPLCVariable v = var(image.data(), c.size, c.typeClass);
    uint16_t count = 1;
    // The trace collects lines from earlier cases too, so its length is noted here and only the
    // lines added by this decode are examined.
    const size_t before = traceTexts().size();
    const auto result = decode(schema, value, &v, count);
    EXPECT_EQ(result.second, c.code) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + c.expected.size()), c.expected) << c.what;
    // A variable that cannot take the field is refused by its code; the
    // only error line is the failed field's.
    if (guards.count(c.what) != 0) {
      const std::vector<std::string> texts = traceTexts();
      std::vector<std::string> lines(texts.begin() + static_cast<std::ptrdiff_t>(before), texts.end());
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "Failed to convert basic field."), 1) << c.what;
      // rfind with position 0 matches only at the start of the line, so this asserts that no new
      // line begins with the field's prefix, while the text may still occur further inside a line.
      for (const std::string& line : lines)
        EXPECT_EQ(line.rfind("Field f:", 0), std::string::npos) << c.what << ": " << line;
    }
  }
}

TEST_F(MethodArgsTest, AnEnumerationInputOver32BitsIsTakenWhole) {
  FbSchemaBuilder builder;
  void* table = nullptr;
  ASSERT_EQ(builder.addStructure("One", &table), DL_OK);
  ASSERT_EQ(builder.addStructureField(table, "f", r::Int, "", false, false), DL_OK);
  Variant schema;
  ASSERT_EQ(builder.finish(schema), DL_OK);
  struct Case {
    const char* what;
    int32_t image;
    uint16_t size;
    int32_t expected;
  };
  // 16 bits are widened with their sign, 32 bits taken as they are.
  const Case cases[] = {{"16 bits", 0x0001FFFE, 2, -2}, {"32 bits", 70000, 4, 70000}};
  for (const Case& c : cases) {
    int32_t image = c.image;
    std::vector<tagPLCVariable> args = {var(&image, c.size, APP_SYMBOL_TYPE_ENUM)};
    Variant out;
    ASSERT_EQ(encode(schema, args, out), OK) << c.what;
    int32_t back = 0;
    // Reading back through a DINT, which takes the field's 32 bits unchanged, keeps the
    // enumeration rules for outputs out of the result.
    tagPLCVariable v = var(&back, 4, APP_SYMBOL_TYPE_DINT);
    uint16_t count = 1;
    EXPECT_EQ(decode(schema, out, &v, count), OK) << c.what;
    EXPECT_EQ(back, c.expected) << c.what;
  }
}

// Reading a whole field's width from a variable described as narrower, or a
// text up to a terminator that is not inside the variable, would take the
// PLC's neighbouring memory into the method's input.
TEST_F(MethodArgsTest, InputsAreNeverReadBeyondTheirVariables) {
  FbSchemaBuilder builder;
  void* table = nullptr;
  ASSERT_EQ(builder.addStructure("Pair", &table), DL_OK);
  ASSERT_EQ(builder.addStructureField(table, "n", r::Int, "", false, false), DL_OK);
  ASSERT_EQ(builder.addStructureField(table, "s", r::String, "", false, false), DL_OK);
  Variant schema;
  ASSERT_EQ(builder.finish(schema), DL_OK);
  // The text has no terminator after its fourth character. When the variable is described as 4
  // bytes, reading on to the zero would give abcdXYZ instead of abcd, so an overrun is visible
  // without leaving the array.
  struct {
    int32_t n = 0x01020304;
    char s[8] = {'a', 'b', 'c', 'd', 'X', 'Y', 'Z', 0};
  } image;
  struct Case {
    const char* what;
    uint16_t nSize, sSize;
    std::pair<uint32_t, uint32_t> expected;
    const char* text;
  };
  const Case cases[] = {
      {"whole variables", 4, 8, OK, "abcdXYZ"},
      {"text cut at its variable", 4, 4, OK, "abcd"},
      {"text of no bytes", 4, 0, OK, ""},
      {"integer narrower than its field", 2, 8, failed(METHODARG_TYPE_MISMATCH), nullptr},
  };
  for (const Case& c : cases) {
    std::vector<tagPLCVariable> args = {var(&image.n, c.nSize, APP_SYMBOL_TYPE_DINT),
                                        var(image.s, c.sSize, APP_SYMBOL_TYPE_STRING)};
    Variant out;
    EXPECT_EQ(encode(schema, args, out), c.expected) << c.what;
    // A null text marks the case that must be refused. The output then still has the type of a
    // fresh Variant, and there is nothing to decode.
    if (c.text == nullptr) {
      EXPECT_EQ(out.getType(), VariantType::UNKNOWN) << c.what;
      continue;
    }
    int32_t n = 0;
    // The target is twice as large as the source, so a text that comes back short was cut on the
    // way in and not by the output variable.
    char s[16] = {};
    std::vector<tagPLCVariable> back = {var(&n, 4, APP_SYMBOL_TYPE_DINT), var(s, sizeof s, APP_SYMBOL_TYPE_STRING)};
    uint16_t count = 2;
    EXPECT_EQ(decode(schema, out, back.data(), count), OK) << c.what;
    EXPECT_EQ(n, 0x01020304) << c.what;
    EXPECT_STREQ(s, c.text) << c.what;
  }

  // The same for a WSTRING: whole code units inside the variable only.
  FbSchemaBuilder wideBuilder;
  ASSERT_EQ(wideBuilder.addStructure("Wide", &table), DL_OK);
  ASSERT_EQ(wideBuilder.addStructureField(table, "w", r::String, "", false, false), DL_OK);
  Variant wideSchema;
  ASSERT_EQ(wideBuilder.finish(wideSchema), DL_OK);
  // Four units make 8 bytes with the terminator. A size of 4 ends before Z, and a size of 5 adds
  // only half of Z, which must be dropped and not completed from the byte behind it.
  uint16_t wide[] = {u'a', u'b', u'Z', 0};
  struct WideCase {
    const char* what;
    uint16_t size;
    std::u16string text;
  };
  const WideCase wideCases[] = {
      {"whole variable", 8, u"abZ"},
      {"text cut at its variable", 4, u"ab"},
      {"an odd last byte is no unit", 5, u"ab"},
      {"text of no bytes", 0, u""},
  };
  for (const WideCase& c : wideCases) {
    std::vector<tagPLCVariable> args = {var(wide, c.size, APP_SYMBOL_TYPE_WSTRING)};
    Variant out;
    ASSERT_EQ(encode(wideSchema, args, out), OK) << c.what;
    uint16_t back[16] = {};
    std::vector<tagPLCVariable> into = {var(back, sizeof back, APP_SYMBOL_TYPE_WSTRING)};
    uint16_t count = 1;
    ASSERT_EQ(decode(wideSchema, out, into.data(), count), OK) << c.what;
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(back)), c.text) << c.what;
  }
}

// Shows which refusal wins. A class that does not fit the field gives a type mismatch, a class
// that fits a field the converter cannot handle gives unsupported type, and a null address is
// reported ahead of either.
TEST_F(MethodArgsTest, UnsupportedFieldsAndNullAddressesAreRefused) {
  const Variant schema = bfbs("method_nested");
  int32_t a = 1;
  int32_t leaf = 0;
  char names[8] = "n";
  // The nested table has no IEC class: every variable class refuses it.
  std::vector<tagPLCVariable> args = {var(&a, 4, APP_SYMBOL_TYPE_DINT), var(&leaf, 4, APP_SYMBOL_TYPE_USERDEF),
                                      var(names, 8, APP_SYMBOL_TYPE_STRING)};
  Variant out;
  EXPECT_EQ(encode(schema, args, out), failed(METHODARG_TYPE_MISMATCH));
  args[1] = var(&leaf, 4, APP_SYMBOL_TYPE_POINTER);  // maps to Obj
  EXPECT_EQ(encode(schema, args, out), failed(METHODARG_UNSUPPORTED_TYPE));
  args[1].address = nullptr;
  EXPECT_EQ(encode(schema, args, out), failed(METHODARG_INVALID_REFERENCE));
  EXPECT_TRUE(traced("Field leaf: Method argument address is null."));

  flatbuffers::FlatBufferBuilder fbb;
  // The vector of strings has to be finished before the table builder starts, because FlatBuffers
  // does not allow another object to be created while a table is under construction.
  const auto names_ = fbb.CreateVectorOfStrings({"x"});
  ::test::method::NestedBuilder b(fbb);
  b.add_a(3);
  b.add_names(names_);
  fbb.Finish(b.Finish());
  Variant value;
  value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  std::vector<tagPLCVariable> outs = {var(&a, 4, APP_SYMBOL_TYPE_DINT), var(&leaf, 4, APP_SYMBOL_TYPE_POINTER),
                                      var(names, 8, APP_SYMBOL_TYPE_STRING)};
  uint16_t count = 3;
  // The absent table is skipped; the vector of strings is not converted.
  EXPECT_EQ(decode(schema, value, outs.data(), count), failed(METHODARG_UNSUPPORTED_TYPE));
  // Fields are converted in order and written as they go, so a has already become 3 when the third
  // field fails. Unlike a count mismatch, a failed conversion can leave earlier variables changed.
  EXPECT_EQ(a, 3);
  EXPECT_STREQ(names, "n");
  outs[0].address = nullptr;
  EXPECT_EQ(decode(schema, value, outs.data(), count), failed(METHODARG_INVALID_REFERENCE));
}

TEST_F(MethodArgsTest, SchemaProblemsAndMissingNodesGiveTheirCodes) {
  const Variant schema = bfbs("method_args");
  AllTypesImage in;
  auto args = in.list();
  Variant out;
  Variant notSchema;
  // Two ways of not being a schema: a value of another Variant type, and below it one marked as
  // FlatBuffers whose bytes are plain text. Both give the same code.
  notSchema.setValue(std::string("no schema"));
  EXPECT_EQ(encode(notSchema, args, out), failed(METHODARG_TYPE_MISMATCH));
  Variant raw;
  raw.setFlatbuffers("0123456789abcdef", 16);
  EXPECT_EQ(encode(raw, args, out), failed(METHODARG_TYPE_MISMATCH));

  // Without the FlatBuffers service no schema can be read.
  PlcSymbolHandler::instance()->m_flatbuffersCItf.store(nullptr);
  EXPECT_EQ(encode(schema, args, out), failed(METHODARG_TYPE_MISMATCH));
  EXPECT_TRUE(traced("Failed to deserialize flatbuffer schema."));
  // Put back at once, since the decodes further down need a working service to get as far as the
  // errors they check.
  PlcSymbolHandler::instance()->m_flatbuffersCItf.store(&itf);

  // Node values never initialised, null lists.
  encodeinputstoflatbuffer_params e{};
  // One node without a Variant serves as both schema and value. The parameter structs are zeroed
  // here instead of preset, which does no harm because the expected codes are not 0.
  tagdl_nodevalue_struct empty{nullptr, nullptr};
  e.schema = &empty;
  e.value = &empty;
  e.arguments = args.data();
  encodeinputstoflatbuffer(&e);
  EXPECT_EQ(e.detailDiag, METHODARG_INVALID_REFERENCE);
  decodeflatbuffertooutputs_params d{};
  uint16_t count = 1;
  d.schema = &empty;
  d.value = &empty;
  d.numberOfArguments = &count;
  decodeflatbuffertooutputs(&d);
  EXPECT_EQ(d.mainDiag, METHODARG_MAIN_DIAG);
  EXPECT_EQ(d.detailDiag, METHODARG_INVALID_REFERENCE);
  Variant value;
  value.setValue(int32_t{1});
  // The value is a simple one, so neither its type nor the schema is at fault: the null argument
  // list alone causes the refusal.
  EXPECT_EQ(decode(schema, value, nullptr, count), failed(METHODARG_INVALID_REFERENCE));

  // A value that does not verify against the schema.
  uint16_t all = static_cast<uint16_t>(args.size());
  // The schema is good this time and the value is not. The first four bytes of a FlatBuffer are
  // the offset to its root; the text 0123 read that way gives 0x33323130, far outside the 16
  // bytes, so verification fails before a field is read.
  EXPECT_EQ(decode(schema, raw, args.data(), all), failed(METHODARG_TYPE_MISMATCH));
}

// A node value whose Variant was never made is refused where its Variant
// would be read or written, not before: a simple result needs no schema,
// and a call that takes no outputs reads no result.
TEST_F(MethodArgsTest, ANodeValueWithoutItsVariantIsRefusedWhereItIsRead) {
  const Variant schema = bfbs("method_args");
  tagdl_nodevalue_struct empty{nullptr, nullptr};
  tagdl_nodevalue_struct schemaNode{nullptr, const_cast<Variant*>(&schema)};
  Variant number;
  number.setValue(int32_t{0x01020304});
  tagdl_nodevalue_struct numberNode{nullptr, &number};
  // The schema's own bytes serve here as a value simply because they are of the FlatBuffers type,
  // which makes the decoder ask for a schema. The schema node is empty, so the call ends there and
  // the content does not matter.
  Variant table = bfbs("method_args");  // a FlatBuffers value
  tagdl_nodevalue_struct tableNode{nullptr, &table};
  int32_t target = 0;
  tagPLCVariable vars[1] = {var(&target, sizeof target, APP_SYMBOL_TYPE_DINT)};

  // Calls the external directly, because the fixture's decode builds its nodes around existing
  // Variants and cannot pass a node without one.
  auto decodeWith = [&](tagdl_nodevalue_struct* schemaArg, tagdl_nodevalue_struct* valueArg, uint16_t& count,
                        bool partial) {
    decodeflatbuffertooutputs_params d{};
    d.schema = schemaArg;
    d.value = valueArg;
    d.arguments = vars;
    d.allowPartial = partial ? 1 : 0;
    d.numberOfArguments = &count;
    d.mainDiag = d.detailDiag = 0xEEEEEEEEu;
    decodeflatbuffertooutputs(&d);
    return std::pair<uint32_t, uint32_t>{d.mainDiag, d.detailDiag};
  };
  uint16_t count = 1;
  EXPECT_EQ(decodeWith(&empty, &numberNode, count, false), OK) << "a simple value reads no schema";
  EXPECT_EQ(target, 0x01020304);
  count = 1;
  EXPECT_EQ(decodeWith(&empty, &tableNode, count, false), failed(METHODARG_INVALID_REFERENCE));
  count = 1;
  EXPECT_EQ(decodeWith(&schemaNode, &empty, count, false), failed(METHODARG_INVALID_REFERENCE));
  // With partial set and a count of 0 the same empty value node that was refused above is
  // accepted, since no output asks for its content.
  count = 0;
  EXPECT_EQ(decodeWith(&schemaNode, &empty, count, true), OK) << "no outputs taken, nothing read";
  EXPECT_EQ(count, 0);

  auto encodeWith = [&](tagdl_nodevalue_struct* schemaArg, tagdl_nodevalue_struct* valueArg) {
    AllTypesImage in;
    auto args = in.list();
    encodeinputstoflatbuffer_params e{};
    e.schema = schemaArg;
    e.numberOfArguments = static_cast<uint16_t>(args.size());
    e.arguments = args.data();
    e.value = valueArg;
    e.mainDiag = e.detailDiag = 0xEEEEEEEEu;
    encodeinputstoflatbuffer(&e);
    return std::pair<uint32_t, uint32_t>{e.mainDiag, e.detailDiag};
  };
  EXPECT_EQ(encodeWith(&empty, &numberNode), failed(METHODARG_INVALID_REFERENCE));
  EXPECT_EQ(encodeWith(&schemaNode, &empty), failed(METHODARG_INVALID_REFERENCE));
  // The schema is read first: one that is none answers as such.
  tagdl_nodevalue_struct notSchema{nullptr, &number};
  // Both nodes are bad in this call. The answer is the schema's type mismatch and not the invalid
  // reference of the empty output node, which fixes the order of the checks.
  EXPECT_EQ(encodeWith(&notSchema, &empty), failed(METHODARG_TYPE_MISMATCH));
}

// A value that is not FlatBuffers goes to the first variable without a schema, under looser size
// rules than fields have. An int32 may go into 8 bytes but not 12, an array is cut to its variable
// or leaves the rest untouched, and a text is cut with its terminator kept.
TEST_F(MethodArgsTest, SimpleValuesGoToTheFirstVariable) {
  struct Case {
    const char* what;
    Variant value;
    AppSymbolType typeClass;
    size_t size;
    uint16_t count;
    bool partial;
    uint32_t code;
    // A strict call with a wrong count is answered with 1, the only number a simple value can
    // satisfy. A partial call keeps the number it was given, as the case with 3 shows.
    uint16_t countAfter;
    std::vector<uint8_t> expected;
  };
  auto v = [](auto x) {
    Variant out;
    out.setValue(x);
    return out;
  };
  Variant stamp;
  stamp.setTimestamp(0x0102030405060708ull);
  Variant shorts;
  const int16_t three[3] = {1, 2, 3};
  shorts.setArray(VariantType::ARRAY_INT16, three, 3);
  Variant strings;
  strings.setValue(std::vector<std::string>{"a", "b"});
  Variant unknown;
  // The upper half of a DINT of 8 bytes is filled with zeros and not with the sign: -1 gives four
  // FF and four 00. Three shorts into 10 bytes write 6 and leave the last 4 of the variable as
  // they were; the fifth # lies behind it.
  const std::vector<Case> cases = {
      {"int32 into DINT", v(int32_t{0x11223344}), APP_SYMBOL_TYPE_DINT, 4, 1, false, METHODARG_OK, 1, {0x44, 0x33, 0x22, 0x11, '#'}},
      {"int32 into INT", v(int32_t{1}), APP_SYMBOL_TYPE_INT, 2, 1, false, METHODARG_TYPE_MISMATCH, 1, {'#'}},
      {"int32 into DINT of 8", v(int32_t{-1}), APP_SYMBOL_TYPE_DINT, 8, 1, false, METHODARG_OK, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, '#'}},
      {"int32 into DINT of 12", v(int32_t{1}), APP_SYMBOL_TYPE_DINT, 12, 1, false, METHODARG_TYPE_MISMATCH, 1, {'#'}},
      {"uint32 into DATE", v(uint32_t{7}), APP_SYMBOL_TYPE_DATE, 4, 1, false, METHODARG_OK, 1, {7, 0, 0, 0, '#'}},
      {"uint32 into LDATE", v(uint32_t{7}), APP_SYMBOL_TYPE_LDATE, 8, 1, false, METHODARG_TYPE_MISMATCH, 1, {'#'}},
      {"timestamp into LDATEANDTIME", stamp, APP_SYMBOL_TYPE_LDATEANDTIME, 8, 1, false, METHODARG_OK, 1, {8, 7, 6, 5, 4, 3, 2, 1, '#'}},
      {"3 shorts into 4", shorts, APP_SYMBOL_TYPE_INT, 4, 1, false, METHODARG_OK, 1, {1, 0, 2, 0, '#'}},
      {"3 shorts into 10", shorts, APP_SYMBOL_TYPE_INT, 10, 1, false, METHODARG_OK, 1, {1, 0, 2, 0, 3, 0, '#', '#', '#', '#', '#'}},
      {"text into STRING", v(std::string("abcdef")), APP_SYMBOL_TYPE_STRING, 4, 1, false, METHODARG_OK, 1, {'a', 'b', 'c', 0, '#'}},
      {"strings into STRING", strings, APP_SYMBOL_TYPE_STRING, 8, 1, false, METHODARG_UNSUPPORTED_TYPE, 1, {'#'}},
      {"unknown into POINTER", unknown, APP_SYMBOL_TYPE_POINTER, 8, 1, false, METHODARG_UNSUPPORTED_TYPE, 1, {'#'}},
      {"count of 3", v(int32_t{1}), APP_SYMBOL_TYPE_DINT, 4, 3, false, METHODARG_TOO_MANY_ARGUMENTS, 1, {'#'}},
      {"count of 3, partial", v(int32_t{1}), APP_SYMBOL_TYPE_DINT, 4, 3, true, METHODARG_OK, 3, {1, 0, 0, 0, '#'}},
      {"count of 0", v(int32_t{1}), APP_SYMBOL_TYPE_DINT, 4, 0, false, METHODARG_MISSING_ARGUMENTS, 1, {'#'}},
  };
  const Variant schema = bfbs("method_args");
  for (const Case& c : cases) {
    uint8_t image[32];
    std::memset(image, '#', sizeof image);
    // Three records are there so that a count of 3 stays inside the array. They share one image,
    // whose prefix is what the case checks.
    tagPLCVariable vars[3] = {var(image, c.size, c.typeClass), var(image, c.size, c.typeClass),
                              var(image, c.size, c.typeClass)};
    uint16_t count = c.count;
    const auto result = decode(schema, c.value, vars, count, c.partial);
    EXPECT_EQ(result.second, c.code) << c.what;
    EXPECT_EQ(result.first, c.code == 0 ? 0u : METHODARG_MAIN_DIAG) << c.what;
    EXPECT_EQ(count, c.countAfter) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(image, image + c.expected.size()), c.expected) << c.what;
  }
  EXPECT_TRUE(traced("Not supported datalayer base type: 24.")) << "the array of strings";
  EXPECT_TRUE(traced("Not supported datalayer base type: 0.")) << "the unknown value";
}

// The simple-value helpers on their own: a list without its first record is
// refused before anything is read from it, and a call that takes no outputs
// (partial, count 0) reads no value and writes no variable.
TEST_F(MethodArgsTest, TheSimpleValueHelpersTouchNoVariableTheCallDoesNotTake) {
  Variant value;
  value.setValue(int32_t{7});
  uint16_t count = 1;
  EXPECT_EQ(dlVariantToMethodCheckArgs(&count, nullptr, false), METHODARG_INVALID_REFERENCE);
  // Without a list no variable can be filled, so the helper sets the count to 0 instead of the 1
  // it would need. It must be set again before the next call, as the lines below do.
  EXPECT_EQ(count, 0);
  count = 2;
  EXPECT_EQ(dlVariantToMethodCheckArgs(&count, nullptr, true), METHODARG_INVALID_REFERENCE);
  EXPECT_EQ(count, 0);
  count = 1;
  EXPECT_EQ(dlVariantToMethodArg(&value, &count, nullptr, false), METHODARG_INVALID_REFERENCE);
  EXPECT_EQ(count, 0);

  // The target starts at -1, which is neither the value 7 nor a cleared variable, so an unwanted
  // write of either kind would be seen.
  int32_t target = -1;
  tagPLCVariable vars[1] = {var(&target, sizeof target, APP_SYMBOL_TYPE_DINT)};
  count = 0;
  EXPECT_EQ(dlVariantToMethodArg(&value, &count, nullptr, true), METHODARG_OK);
  EXPECT_EQ(dlVariantToMethodArg(&value, &count, vars, true), METHODARG_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(target, -1) << "no output taken, none written";
  count = 1;
  EXPECT_EQ(dlVariantToMethodArg(&value, &count, vars, true), METHODARG_OK);
  EXPECT_EQ(target, 7);

  // Without a parameter record there is nothing to read or answer into.
  encodeinputstoflatbuffer(nullptr);
  decodeflatbuffertooutputs(nullptr);
}

// The entries' records name their source file as the library's own name,
// without its extension.
TEST_F(MethodArgsTest, TheEntriesRecordsNameTheirSourceFile) {
  const Variant schema = bfbs("method_args");
  Variant value;
  value.setValue(int32_t{1});
  // An INT target for an int32 value provokes the mismatch line whose file name is checked below.
  int16_t target = 0;
  tagPLCVariable vars[1] = {var(&target, sizeof target, APP_SYMBOL_TYPE_INT)};
  uint16_t count = 1;
  EXPECT_EQ(decode(schema, value, vars, count), failed(METHODARG_TYPE_MISMATCH));
  Variant out;
  std::vector<tagPLCVariable> none;
  // An empty list is answered as an invalid reference and not as missing arguments, although the
  // schema has fields to fill.
  EXPECT_EQ(encode(schema, none, out), failed(METHODARG_INVALID_REFERENCE));
  (void)traceTexts();  // flushes
  size_t entries = 0;
  bool mismatch = false;
  for (const auto& e : record.entries()) {
    // Only the records of the two entries are looked at here; the mismatch line is found by its
    // text, whichever function wrote it.
    if (e.functionName == "decodeflatbuffertooutputs" || e.functionName == "encodeinputstoflatbuffer") {
      EXPECT_EQ(e.fileName, "tarn_flatbuffer") << e.functionName;
      ++entries;
    }
    if (e.text == "Method argument has a different datatype.") {
      EXPECT_EQ(e.fileName, "tarn_flatbuffer");
      mismatch = true;
    }
  }
  // Without this lower limit the loop would pass when no record matched either name, and the file
  // name would not have been checked at all.
  EXPECT_GE(entries, 3u) << "two entry lines of the decode, one of the encode";
  EXPECT_TRUE(mismatch);
}

}  // namespace
}  // namespace plc::cmp::datalayer::test

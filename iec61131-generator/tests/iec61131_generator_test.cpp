/*
 * Compares the text generated for a schema, character by character in most tests, with the
 * Structured Text written out here. One schema is generated once for the whole IecNodeSchema
 * suite; its tests look up single results by file name and share them without changing them. The
 * enum value test generates small schemas of its own instead. Expected texts are put together from
 * the preamble of a file and a body passed through expand, which handles the {SEP} mark. Offsets,
 * slots and paddings in those bodies follow from the field order of the shared schema, so
 * inserting or moving a field there changes the numbers in many tests.
 */
#include "iec61131_generator/iec61131_generator.h"

#include <gtest/gtest.h>

#include <tuple>

#include "iec_test_util.h"

using iec_test::expand;
using iec_test::Generation;
using iec_test::preamble;
using iec_test::readAll;
using iec_test::TempDir;

namespace {

// One schema holding every field kind of a table, a struct with nested
// structs and padding, keyed tables and a union.
constexpr const char* kNodeSchema = R"(
/// Colours of a node
enum Color : byte { Red = -2, Green, Blue = 5 }
table Leaf { id:int (key); }
table Named { rank:ubyte; name:string (key); }
union Payload { Leaf, Named }
struct Vec2 { x:float; y:float; }
struct Pose {
  flag:bool;
  pos:Vec2;
  /// height
  z_val:double;
}
table Node {
  count:int = 7;
  color:Color = Green;
  name:string;
  pose:Pose;
  child:Leaf;
  payload:Payload;
  gone:Vec2 (deprecated);
  next:Node;
  values:[ushort];
  names:[string];
  poses:[Vec2];
  leaves:[Leaf];
  type:int;
}
root_type Node;
file_extension "nod";
)";

// Holds one generation result for all tests of the suite. A test that changed it would alter what
// later tests see.
class IecNodeSchema : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The result is owned through the raw pointer
  // until TearDownTestSuite deletes it.
  static void SetUpTestSuite() { run_ = new Generation(iec_test::generate(kNodeSchema)); }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  // A name that was not generated gives a marker text instead of an exception, so the comparison
  // fails and prints which file is absent.
  static std::string file(const std::string& name) {
    auto it = run_->files.find(name);
    return it == run_->files.end() ? std::string("<missing " + name + ">") : it->second;
  }
  static Generation* run_;
};
Generation* IecNodeSchema::run_ = nullptr;

}  // namespace

TEST_F(IecNodeSchema, WritesOneFilePerTypeAndMethod) {
  // Parsing and generating are asserted here alone in this suite. If either fails, the other tests
  // show it through texts that do not match.
  ASSERT_TRUE(run_->parsed) << run_->parseError;
  ASSERT_TRUE(run_->generated);
  // The spelling of the names is part of the contract. Scalar getters of a struct begin with Get,
  // those of nested structs and of tables with get. The union field payload counts as two fields,
  // payload_type and payload, with a getter and an add method each. leaves has a keyed element
  // type, so it gets createSortedleavesVector, with the field name unchanged, in place of a
  // createLeavesVector.
  const std::set<std::string> expected = {
      "Color.DUT.txt", "Payload.DUT.txt",
      // Leaf
      "Leaf.POU.txt", "Leaf.getRootAsLeaf.txt", "Leaf.LeafExtension.txt", "Leaf._assign.txt", "Leaf._init.txt",
      "Leaf.verify.txt", "Leaf.verifyLeaf.txt", "Leaf.keysCompare.txt", "Leaf.getId.txt", "Leaf.startLeaf.txt",
      "Leaf.createLeaf.txt", "Leaf.addId.txt", "Leaf.endLeaf.txt",
      // Named
      "Named.POU.txt", "Named.getRootAsNamed.txt", "Named.NamedExtension.txt", "Named._assign.txt",
      "Named._init.txt", "Named.verify.txt", "Named.verifyNamed.txt", "Named.getRank.txt", "Named.keysCompare.txt",
      "Named.getName.txt", "Named.getNameAsBytePtr.txt", "Named.startNamed.txt", "Named.createNamed.txt",
      "Named.addRank.txt", "Named.addName.txt", "Named.endNamed.txt",
      // Vec2: no root method, no extension
      "Vec2.POU.txt", "Vec2._assign.txt", "Vec2._init.txt", "Vec2.verify.txt", "Vec2.verifyVec2.txt",
      "Vec2.GetX.txt", "Vec2.GetY.txt", "Vec2.createVec2.txt",
      // Pose
      "Pose.POU.txt", "Pose._assign.txt", "Pose._init.txt", "Pose.verify.txt", "Pose.verifyPose.txt",
      "Pose.GetFlag.txt", "Pose.getPos.txt", "Pose.GetZVal.txt", "Pose.createPose.txt",
      // Node: the deprecated field gone has no methods
      "Node.POU.txt", "Node.getRootAsNode.txt", "Node.NodeExtension.txt", "Node._assign.txt", "Node._init.txt",
      "Node.verify.txt", "Node.verifyNode.txt", "Node.getCount.txt", "Node.getColor.txt", "Node.getName.txt",
      "Node.getNameAsBytePtr.txt", "Node.getPose.txt", "Node.getChild.txt", "Node.getPayloadType.txt",
      "Node.getPayload.txt", "Node.getNext.txt", "Node.getValues.txt", "Node.getValuesLength.txt",
      "Node.getNames.txt", "Node.getNamesLength.txt", "Node.getPoses.txt", "Node.getPosesLength.txt",
      "Node.getLeaves.txt", "Node.getLeavesLength.txt", "Node.getType.txt", "Node.startNode.txt",
      "Node.createNode.txt", "Node.addCount.txt", "Node.addColor.txt", "Node.addName.txt", "Node.addPose.txt",
      "Node.addChild.txt", "Node.addPayloadType.txt", "Node.addPayload.txt", "Node.addNext.txt",
      "Node.addValues.txt", "Node.createValuesVector.txt", "Node.startValuesVector.txt", "Node.addNames.txt",
      "Node.createNamesVector.txt", "Node.startNamesVector.txt", "Node.addPoses.txt", "Node.createPosesVector.txt",
      "Node.startPosesVector.txt", "Node.addLeaves.txt", "Node.createSortedleavesVector.txt",
      "Node.startLeavesVector.txt", "Node.addType.txt", "Node.endNode.txt"};
  // Comparing whole sets makes an extra file fail the test as well as an absent one.
  EXPECT_EQ(iec_test::names(run_->files), expected);
  EXPECT_EQ(iec_test::structuralProblems(run_->files), std::vector<std::string>{});
}

TEST_F(IecNodeSchema, DataTypesOfEnumAndUnion) {
  // Green has no value in the schema and takes the one after Red: -2 + 1 = -1. The generated type
  // spells out each value, so the PLC side does not depend on implicit counting.
  EXPECT_EQ(file("Color.DUT.txt"), preamble() +
                                       "/// Colours of a node\n"
                                       "{attribute 'qualified_only'}\n"
                                       "TYPE Color :\n"
                                       "(\n"
                                       "    Red := -2,\n"
                                       "    Green := -1,\n"
                                       "    Blue := 5\n"
                                       ")BYTE;\n"
                                       "END_TYPE");
  // NONE is not written in the schema. A union has it implicitly as 0, which moves the first
  // member, Leaf, to 1.
  EXPECT_EQ(file("Payload.DUT.txt"), preamble() +
                                         "{attribute 'qualified_only'}\n"
                                         "TYPE Payload :\n"
                                         "(\n"
                                         "    NONE := 0,\n"
                                         "    Leaf := 1,\n"
                                         "    Named := 2\n"
                                         ")BYTE;\n"
                                         "END_TYPE");
}

// Values as the underlying type reads them, keywords escaped, no comma after
// the last (or only) value.
TEST(IecDataTypes, EnumValuesAndTheirNames) {
  // schema, file, the values and the closing line
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"enum Big : ulong { Low = 1, High = 18446744073709551615 }", "Big.DUT.txt",
       "    Low := 1,\n    High := 18446744073709551615\n)ULINT;\n"},
      {"enum One : ubyte { and }", "One.DUT.txt", "    and_ := 0\n)USINT;\n"},
      {"enum Mixed : short { AND = -3, NONE }", "Mixed.DUT.txt", "    AND_ := -3,\n    NONE := -2\n)INT;\n"},
  };
  for (const auto& [schema, file, values] : cases) {
    // The table gives each schema a type besides the enum under test.
    const iec_test::Generation run = iec_test::generate(std::string(schema) + "\ntable T { x:int; }\n");
    ASSERT_TRUE(run.parsed && run.generated) << schema << ": " << run.parseError;
    // Stops before at() would throw for an absent file.
    ASSERT_EQ(run.files.count(file), 1u) << schema;
    const std::string& text = run.files.at(file);
    // The searched text runs from the opening bracket to END_TYPE, so an additional value at
    // either end would break the match. High is the largest 64-bit unsigned number; read as
    // signed, the same bits would print as -1. In Mixed, NONE follows AND = -3 and becomes -2.
    EXPECT_NE(text.find(std::string("(\n") + values + "END_TYPE"), std::string::npos) << text;
    // The file ends without a line feed after END_TYPE.
    EXPECT_TRUE(text.ends_with("END_TYPE")) << text;
  }
}

// Members exist so that a getter has an object to bind and return by pointer. Scalars and strings
// need none, and the vectors and the union have none either, because their getters fill an object
// supplied by the caller. The unnumbered member child comes first, then the numbered ones in field
// order.
TEST_F(IecNodeSchema, FunctionBlockDeclarations) {
  // child (a keyed table) gets two members, the deprecated struct field its
  // "1" member, the field of the table's own type none.
  EXPECT_EQ(file("Node.POU.txt"), preamble("", true) + expand(R"(FUNCTION_BLOCK Node EXTENDS flatbuffers.Table
VAR_INPUT
END_VAR
VAR_OUTPUT
END_VAR
VAR
    _builder: REFERENCE TO flatbuffers.FlatBufferBuilder;
    child: Leaf;
    pose1: Pose;
    child1: Leaf;
    gone1: Vec2;
    _bb: flatbuffers.ByteBuffer;
END_VAR
{SEP}
)"));
  // A struct extends Struct1 where a table extends Table. Of its three fields only the nested pos
  // needs a member.
  EXPECT_EQ(file("Pose.POU.txt"), preamble("", true) + expand(R"(FUNCTION_BLOCK Pose EXTENDS flatbuffers.Struct1
VAR_INPUT
END_VAR
VAR_OUTPUT
END_VAR
VAR
    _builder: REFERENCE TO flatbuffers.FlatBufferBuilder;
    pos1: Vec2;
    _bb: flatbuffers.ByteBuffer;
END_VAR
{SEP}
)"));
}

TEST_F(IecNodeSchema, MethodsBoundToTheType) {
  // _init passes both arguments on to _reset. It returns nothing, which sets it apart from
  // _assign.
  EXPECT_EQ(file("Pose._init.txt"), preamble() + expand(R"((*
Set the values of a table.
*)

{attribute 'conditionalshow'}
METHOD PUBLIC _init
VAR_INPUT
    i: UDINT;
    _bb: REFERENCE TO flatbuffers.ByteBuffer;
END_VAR
{SEP}
_reset(i:=i, _bb:=_bb);)"));
  // The text comes from file_extension in the schema and is returned without a dot. The structs
  // Vec2 and Pose have no such method.
  EXPECT_EQ(file("Node.NodeExtension.txt"), preamble() + expand(R"(METHOD NodeExtension : STRING
VAR_INPUT
END_VAR
{SEP}
NodeExtension:= 'nod';)"));
  // id is the first field, so its vtable offset is 4, behind the two 16-bit sizes that open a
  // vtable. The result is found by comparing and not by subtracting: with 2147483647 and -1 the
  // difference would not fit into a DINT. Equal keys give 0.
  EXPECT_EQ(file("Leaf.keysCompare.txt"), preamble() + expand(R"(METHOD keysCompare : DINT
VAR_INPUT
    o1: DINT;
    o2: DINT;
    _bb: REFERENCE TO flatbuffers.ByteBuffer;
END_VAR
VAR
    val_1: DINT;
    val_2: DINT;
END_VAR
{SEP}
val_1 := _bb.getDINT(_offset_(_bb, 4, o1));
val_2 := _bb.getDINT(_offset_(_bb, 4, o2));
IF val_1>val_2 THEN
    keysCompare := 1;
ELSE
    IF val_1<val_2 THEN
        keysCompare := -1;
    ELSE
        keysCompare := 0;
    END_IF
END_IF
)"));
  // The key is the second field: its own vtable offset 6, not 4.
  EXPECT_EQ(file("Named.keysCompare.txt"), preamble() + expand(R"(METHOD keysCompare : DINT
VAR_INPUT
    o1: DINT;
    o2: DINT;
    _bb: REFERENCE TO flatbuffers.ByteBuffer;
END_VAR
{SEP}
keysCompare := compareStrings(_offset_(_bb, 6, o1), _offset_(_bb, 6, o2), _bb);
)"));
}

TEST_F(IecNodeSchema, RootAccessAndRebinding) {
  // The order of the three statements matters. The call of _bb binds the memory, bb is then made
  // to refer to it, and only after that can bb read the UDINT at position 0, which is the offset
  // of the root table.
  EXPECT_EQ(file("Node.getRootAsNode.txt"), preamble() + expand(R"((*
Returns a Node from the ByteBuffer.
 *)

METHOD getRootAsNode : Node
VAR_INPUT
    data: POINTER TO BYTE;
    size: __UXINT;
END_VAR
{SEP}
_bb(data:=data, _capacity:=TO_UDINT(size));
bb REF= _bb;
getRootAsNode := _assign(i:=bb.getUDINT(0), _bb:=bb);
)"));
  // The work is left to _init; _assign adds the returned value. This is what lets accessors write
  // pose1 := pose1._assign(...) in one statement.
  EXPECT_EQ(file("Pose._assign.txt"), preamble() + expand(R"((*
Set the values of a Pose and return it.
*)

{attribute 'conditionalshow'}
METHOD PUBLIC _assign : Pose
VAR_INPUT
    i: UDINT;
    _bb: REFERENCE TO flatbuffers.ByteBuffer;
END_VAR
{SEP}
_init(i:=i, _bb:=_bb);
_assign:=this^;)"));
}

TEST_F(IecNodeSchema, StructBuilderVisitsNestedFieldsLastToFirstWithPadding) {
  // The buffer grows downwards, so the last field is written first. In memory flag lies at 0, pos
  // at 4 to 11 and z_val at 16 to 23. The 8-byte alignment of the double leaves a gap of 4 bytes
  // before it, and the 4-byte alignment of Vec2 a gap of 3 after flag: 8 + 4 + 8 + 3 + 1 = 24, the
  // size given to prep. Nested fields become flat inputs such as pos_x, and the comment on z_val
  // follows its input.
  EXPECT_EQ(file("Pose.createPose.txt"), preamble() + expand(R"((*
Create a table in the FlatBuffer and return an offset to it.
*)

METHOD PUBLIC createPose : UDINT
VAR_INPUT
    builder: REFERENCE TO flatbuffers.FlatBufferBuilder;
    flag: BOOL; 
    pos_x: REAL; 
    pos_y: REAL; 
    zVal: LREAL; /// height

END_VAR
{SEP}
builder.prep(size:=8, additional_bytes:=24);
builder.addLREAL(x:=zVal);
builder.pad(byte_size:=4);
builder.prep(size:=4, additional_bytes:=8);
builder.addREAL(x:=pos_y);
builder.addREAL(x:=pos_x);
builder.pad(byte_size:=3);
builder.addBOOL(x:=flag);
createPose := builder.offset();
)"));
}

TEST_F(IecNodeSchema, TableBuildersPerFieldKind) {
  const std::string head = "(*\nAdd values to the table.\n*)\n\n";
  // Each add method raises the exception when no table has been started, since _builder is bound
  // by startNode or createNode and released by endNode.
  const std::string check =
      "IF NOT __ISVALIDREF(_builder) THEN\n"
      "  SysExceptGenerateException(RTSEXCPT_INVALID_HANDLE);\n"
      "END_IF\n";
  // input is compared with its white space: plain scalars and offsets have a blank before the line
  // feed, enum and union type inputs do not.
  struct Case {
    const char* method;
    const char* input;
    const char* add;
  };
  // Slot numbers count the deprecated field (7): type is slot 13.
  const Case cases[] = {
      {"addCount", "    count: DINT; \n", "_builder.add_DINT(o:=0, x:=count, d:=7);\n"},
      {"addColor", "    color: Color;\n", "_builder.add_BYTE(o:=1, x:=color, d:=-1);\n"},
      {"addName", "    nameOffset: UDINT; \n", "_builder.add_Offset(o:=2, x:=nameOffset, d:=0);\n"},
      {"addPose", "    poseOffset: UDINT; \n", "_builder.add_Offset(o:=3, x:=poseOffset, d:=0);\n"},
      {"addPayloadType", "    payload_type: Payload;\n", "_builder.add_BYTE(o:=5, x:=payload_type, d:=0);\n"},
      {"addPayload", "    payloadOffset: UDINT; \n", "_builder.add_Offset(o:=6, x:=payloadOffset, d:=0);\n"},
      {"addNext", "    nextOffset: UDINT; \n", "_builder.add_Offset(o:=8, x:=nextOffset, d:=0);\n"},
      {"addLeaves", "    leavesOffset: UDINT; \n", "_builder.add_Offset(o:=12, x:=leavesOffset, d:=0);\n"},
      {"addType", "    type_: DINT; \n", "_builder.add_DINT(o:=13, x:=type_, d:=0);\n"},
  };
  // o is the slot and d the schema default, the same value the getter returns for an absent field:
  // addCount has d:=7 and getCount falls back to 7. Slot and vtable offset belong together as 4 +
  // 2 * slot, so addType with slot 13 matches the getter that reads offset 30. Strings, structs,
  // tables and vectors are added as offsets with default 0. The input of type is called type_
  // because TYPE is a keyword.
  for (const auto& c : cases) {
    EXPECT_EQ(file(std::string("Node.") + c.method + ".txt"),
              preamble() + head + "METHOD PUBLIC " + c.method + "\nVAR_INPUT\n" + c.input + "END_VAR\n" +
                  iec_test::sep() + check + c.add)
        << c.method;
  }
  // The offset is kept in o because _builder must still be valid for endTable and is released
  // right after. From then on an add method fails its reference check until another table is
  // started.
  EXPECT_EQ(file("Node.endNode.txt"), preamble() + expand(R"((*
End the table and return a offset to it
*)

METHOD PUBLIC endNode : UDINT
VAR_INPUT
END_VAR
VAR
    o: UDINT;
END_VAR
{SEP}
o := _builder.endTable();
_builder REF= 0;
endNode := o;
)"));
}

TEST_F(IecNodeSchema, VectorBuilders) {
  // Header comment shared by the create methods of unsorted vectors; the sorted one has none.
  const std::string head =
      "(*\nCreates a Vector of the table and returns the offset to it.\n*)\n\n";
  // These methods test their own input builder and not the member _builder: a vector is built
  // before its table is started, when the member may not be bound yet.
  const std::string check =
      "IF NOT __ISVALIDREF(builder) THEN\n"
      "  SysExceptGenerateException(RTSEXCPT_INVALID_HANDLE);\n"
      "END_IF\n";
  // A ushort takes 2 bytes, hence elem_size, alignment and the factor in i*2. The loop runs from
  // the last element to the first because the buffer is filled from its end. With size 3 the bytes
  // at 4, 2 and 0 are read in that order, and the finished vector has the order of the input.
  EXPECT_EQ(file("Node.createValuesVector.txt"), preamble() + head + expand(R"(METHOD PUBLIC createValuesVector : UDINT
VAR_INPUT
    builder: REFERENCE TO flatbuffers.FlatBufferBuilder;
    data: POINTER TO UINT;
    size: UDINT;
END_VAR
VAR
    i: DINT;
    temp: POINTER TO UINT;
END_VAR
{SEP}
)") + check + R"(builder.startVector(elem_size:=2, num_elems:=size, alignment:=2);
FOR i:=TO_DINT(size-1) TO 0 BY -1 DO
    temp:=data+TO_UDINT(i*2);
    builder.addUINT(x:=temp^);
END_FOR
createValuesVector := builder.endVector();
)");
  // The caller passes offsets of strings that are already in the buffer, 4 bytes each, not the
  // strings themselves. addOffset is used in place of a plain UDINT because a stored offset counts
  // from the place where it is stored.
  EXPECT_EQ(file("Node.createNamesVector.txt"), preamble() + head + expand(R"(METHOD PUBLIC createNamesVector : UDINT
VAR_INPUT
    builder: REFERENCE TO flatbuffers.FlatBufferBuilder;
    data: POINTER TO UDINT;
    size: UDINT;
END_VAR
VAR
    i: DINT;
    temp: POINTER TO UDINT;
END_VAR
{SEP}
)") + check + R"(builder.startVector(elem_size:=4, num_elems:=size, alignment:=4);
FOR i:=TO_DINT(size-1) TO 0 BY -1 DO
    temp:=data+TO_UDINT(i*4);
    builder.addOffset(off:=temp^);
END_FOR
createNamesVector := builder.endVector();
)");
  // Structs lie in the vector itself: their bytes are copied, not offsets.
  EXPECT_EQ(file("Node.createPosesVector.txt"), preamble() + head + expand(R"(METHOD PUBLIC createPosesVector : UDINT
VAR_INPUT
    builder: REFERENCE TO flatbuffers.FlatBufferBuilder;
    data: POINTER TO BYTE;
    size: UDINT;
END_VAR
VAR
    i: DINT;
    k: DINT;
    temp: POINTER TO BYTE;
END_VAR
{SEP}
)") + check + R"(builder.startVector(elem_size:=8, num_elems:=size, alignment:=4);
FOR i:=TO_DINT(size-1) TO 0 BY -1 DO
    FOR k:=7 TO 0 BY -1 DO
        temp:=data+TO_UDINT(i*8+k);
        builder.addBYTE(x:=temp^);
    END_FOR
END_FOR
createPosesVector := builder.endVector();
)");
  // Leaf has a key, so the vector is built by the library's sorting function. It gets the offsets
  // of finished Leaf tables and obj1, an object of the type that carries keysCompare.
  EXPECT_EQ(file("Node.createSortedleavesVector.txt"), preamble() + expand(R"(METHOD createSortedleavesVector : UDINT
VAR_INPUT
    builder: REFERENCE TO flatbuffers.Flatbufferbuilder;
    obj1: REFERENCE TO Leaf;
    offsets: POINTER TO DINT;
    size: UDINT;
END_VAR
{SEP}
createSortedleavesVector := builder.createSortedVectorOfTables(bb_:=builder.dataBuffer(), obj:=obj1, offsets := offsets, size:=size);
)"));
  // Size and alignment differ for a struct: Vec2 holds two floats, so it is 8 bytes long but
  // aligned to 4, its largest member. The caller adds the elements and ends the vector.
  EXPECT_EQ(file("Node.startPosesVector.txt"), preamble() + expand(R"((*
Start a vector.
*)

METHOD PUBLIC startPosesVector
VAR_INPUT
    builder: REFERENCE TO flatbuffers.FlatBufferBuilder;
    numElems: UDINT;
END_VAR
{SEP}
builder.startVector(elem_size:=8, num_elems:=numElems, alignment:=4);
)"));
}

TEST_F(IecNodeSchema, ScalarAndStringAccessors) {
  // _offset looks up the field in the vtable and gives 0 when the table does not store it. Then
  // the schema default 7 is returned, so a caller cannot tell an absent count from a stored 7.
  EXPECT_EQ(file("Node.getCount.txt"), preamble() + expand(R"((*
Returns a DINT from the table.
*)

METHOD PUBLIC getCount : DINT
VAR_INPUT
END_VAR
VAR
    o: UDINT;
END_VAR
{SEP}
o := _offset(vtable_offset:=4);
IF o<>0 THEN
    getCount := bb.getDINT(offset:=o+bb_pos);
ELSE
    getCount := 7;
END_IF)"));
  // An enum field returns the enum in a table, read with the integer getter.
  EXPECT_EQ(file("Node.getColor.txt"), preamble() + expand(R"((*
Returns a BYTE from the table.
*)

METHOD PUBLIC getColor : Color
VAR_INPUT
END_VAR
VAR
    o: UDINT;
END_VAR
{SEP}
o := _offset(vtable_offset:=6);
IF o<>0 THEN
    getColor := bb.getBYTE(offset:=o+bb_pos);
ELSE
    getColor := -1;
END_IF)"));
  // The type of a union is a field of its own right before the union: slot 5, offset 4 + 2 * 5 =
  // 14, while payload has 16. An absent type reads as 0, which is NONE.
  EXPECT_EQ(file("Node.getPayloadType.txt"), preamble() + expand(R"((*
Returns a BYTE from the table.
*)

METHOD PUBLIC getPayloadType : Payload
VAR_INPUT
END_VAR
VAR
    o: UDINT;
END_VAR
{SEP}
o := _offset(vtable_offset:=14);
IF o<>0 THEN
    getPayloadType := bb.getBYTE(offset:=o+bb_pos);
ELSE
    getPayloadType := 0;
END_IF)"));
  // A struct has no vtable, so the getter reads at a fixed distance from its start and needs
  // neither a lookup nor a default. z_val lies at 16 because the double is aligned to 8 and pos
  // ends at 12.
  EXPECT_EQ(file("Pose.GetZVal.txt"), preamble() + expand(R"((*
Returns LREAL from the struct.
*)
METHOD PUBLIC GetZVal : LREAL
VAR_INPUT
END_VAR
VAR
END_VAR
{SEP}
GetZVal := bb.getLREAL(offset := bb_pos + 16);
)"));
  // An absent string gives the empty text, so the result alone does not show whether the field was
  // stored. Both string getters close the header comment on the line of its text.
  EXPECT_EQ(file("Node.getName.txt"), preamble() + expand(R"((*
Returns a String.*)

METHOD PUBLIC getName : STRING
VAR_INPUT
END_VAR
VAR
    o: UDINT;
END_VAR
{SEP}
o := _offset(vtable_offset:=8);
IF o<>0 THEN
    getName := _string(offset:=o+bb_pos);
ELSE
    getName := '';
END_IF)"));
  // Second getter of a string field. It reads the same vtable offset as getName but returns 0 for
  // an absent string, which tells it apart from a stored empty one.
  EXPECT_EQ(file("Node.getNameAsBytePtr.txt"), preamble() + expand(R"((*
Returns a String as pointer to byte.*)

METHOD PUBLIC getNameAsBytePtr : POINTER TO BYTE
VAR_INPUT
END_VAR
VAR
    o: UDINT;
END_VAR
{SEP}
o := _offset(vtable_offset:=8);
IF o<>0 THEN
    getNameAsBytePtr := _stringPtr(offset:=o+bb_pos);
ELSE
    getNameAsBytePtr := 0;
END_IF)"));
}

TEST_F(IecNodeSchema, StructTableAndUnionAccessors) {
  // A struct lies inside the table, so its position is o+bb_pos without an _indirect step. The
  // returned pointer is the address of the member pose1: a later call binds the same object again,
  // and a pointer kept from before then shows the new position.
  EXPECT_EQ(file("Node.getPose.txt"), preamble() + expand(R"((*
Returns a pointer to Pose from the table.
*)

METHOD PUBLIC getPose : POINTER TO Pose
VAR_INPUT
END_VAR
VAR
    o: UDINT;
END_VAR
{SEP}
o:= _offset(vtable_offset:=10);
IF o<>0 THEN
    pose1 := pose1._assign(i:=o+bb_pos, _bb:=bb);
    getPose := ADR(pose1);
ELSE
    getPose := 0;
END_IF
)"));
  // A table field stores an offset, not the data. _indirect follows it to the position j before
  // child1 is bound there; binding at o+bb_pos as for a struct would take the offset itself for a
  // table.
  EXPECT_EQ(file("Node.getChild.txt"), preamble() + expand(R"((*
Returns a pointer to Leaf from the table.
*)

METHOD PUBLIC getChild : POINTER TO Leaf
VAR_INPUT
END_VAR
VAR
    o: UDINT;
    j:UDINT;
END_VAR
{SEP}
o:= _offset(vtable_offset:=12);
IF o<>0 THEN
    j := _indirect(offset:=o+bb_pos);
    child1 := child1._assign(i:=j, _bb:=bb);
    getChild := ADR(child1);
ELSE
    getChild := 0;
END_IF
)"));
  // Node cannot hold a member of its own type, so the caller supplies the object through result
  // and the return value tells whether the field exists. result is left untouched when it does
  // not. next has slot 8, since the deprecated gone keeps slot 7: 4 + 2 * 8 = 20.
  EXPECT_EQ(file("Node.getNext.txt"), preamble() + expand(R"((*
Returns whether the field exists and fills the pointer to the Node table.
*)

METHOD PUBLIC getNext : BOOL
VAR_INPUT
    result : POINTER TO Node;
END_VAR
VAR
    o: UDINT;
    j:UDINT;
END_VAR
{SEP}
o:= _offset(vtable_offset:=20);
IF o<>0 THEN
    j := _indirect(offset:=o+bb_pos);
    result^._assign(i:=j, _bb:=bb);
    getNext := true;
ELSE
    getNext := false;
END_IF
)"));
  // The getter does not know which member is stored, so it binds any Table the caller passes as
  // obj. The caller has to read getPayloadType first and pass an object of the matching type. The
  // blank at the end of the header line is part of the compared text.
  EXPECT_EQ(file("Node.getPayload.txt"), preamble() + expand(R"((*
Returns true if the union exists in the Flatbuffer. 
*)

METHOD PUBLIC getPayload : BOOL
VAR_INPUT
    obj: REFERENCE TO flatbuffers.Table;
END_VAR
VAR
    o: UDINT;
END_VAR
{SEP}
o := _offset(vtable_offset:=16);
IF o<>0 THEN
    _union(t:=obj, offset:=o + bb_pos, bb:=bb);
    getPayload := TRUE;
ELSE
    getPayload := FALSE;
END_IF
)"));
  // A nested struct is always present, so there is no lookup and no null result. pos starts at 4,
  // after flag and 3 bytes of padding.
  EXPECT_EQ(file("Pose.getPos.txt"), preamble() + expand(R"((*
Returns a pointer to Vec2 from the struct.
*)

METHOD PUBLIC getPos : POINTER TO Vec2
VAR_INPUT
END_VAR
VAR
END_VAR
{SEP}
pos1._init(i:=bb_pos + 4, _bb:=bb);
getPos := ADR(pos1);
)"));
}

TEST_F(IecNodeSchema, VectorAccessorsAndLength) {
  // _vector gives the position of the first element and j counts elements from 0: for j = 3 the
  // value is read 6 bytes further on. FALSE means that the vector is absent; it says nothing about
  // j, which has to stay below getValuesLength.
  EXPECT_EQ(file("Node.getValues.txt"), preamble() + expand(R"((*
Returns a pointer to UINT from the table.
*)

METHOD PUBLIC getValues : BOOL
VAR_INPUT
    j: UDINT;
    result: POINTER TO UINT;
END_VAR
VAR
    o: UDINT;
    temp: UDINT;
END_VAR
{SEP}
o := _offset(vtable_offset:=22);
IF o<>0 THEN
    temp := _vector(offset:=o) + j * 2;
    result^ := bb.getUINT(offset:=temp);
    getValues := TRUE;
ELSE
    getValues := FALSE;
END_IF
)"));
  // The vector holds 4-byte offsets to strings, hence j * 4. _string gets the position of the
  // entry, just as getName gives it the position of the field, so no _indirect is needed here.
  EXPECT_EQ(file("Node.getNames.txt"), preamble() + expand(R"((*
Returns a pointer to STRING from the table.
*)

METHOD PUBLIC getNames : BOOL
VAR_INPUT
    j: UDINT;
    result: POINTER TO STRING;
END_VAR
VAR
    o: UDINT;
    temp: UDINT;
END_VAR
{SEP}
o := _offset(vtable_offset:=24);
IF o<>0 THEN
    temp := _vector(offset:=o) + j * 4;
    result^ := _string(offset:=temp);
    getNames := TRUE;
ELSE
    getNames := FALSE;
END_IF
)"));
  // Vec2 elements lie in the vector one after another, 8 bytes each. Element 2 therefore starts 16
  // bytes after the first and is bound directly.
  EXPECT_EQ(file("Node.getPoses.txt"), preamble() + expand(R"((*
Returns a pointer to Vec2 from the table.
*)

METHOD PUBLIC getPoses : BOOL
VAR_INPUT
    j: UDINT;
    result: POINTER TO Vec2;
END_VAR
VAR
    o: UDINT;
    temp: UDINT;
    temp1: UDINT;
END_VAR
{SEP}
o := _offset(vtable_offset:=26);
IF o<>0 THEN
    temp := _vector(offset:=o);
    result^._assign(i:=temp+j*8, _bb:=bb);
    getPoses := true;
ELSE
    getPoses := false;
END_IF
)"));
  // Unlike the structs of poses, the tables of leaves are reached through 4-byte offsets, so
  // _indirect resolves the entry at temp+j*4 before result is bound.
  EXPECT_EQ(file("Node.getLeaves.txt"), preamble() + expand(R"((*
Returns a pointer to Leaf from the table.
*)

METHOD PUBLIC getLeaves : BOOL
VAR_INPUT
    j: UDINT;
    result: POINTER TO Leaf;
END_VAR
VAR
    o: UDINT;
    temp: UDINT;
    temp1: UDINT;
END_VAR
{SEP}
o := _offset(vtable_offset:=28);
IF o<>0 THEN
    temp := _vector(offset:=o);
    temp1 := _indirect(offset:=temp+j*4);
    result^._assign(i:=temp1, _bb:=bb);
    getLeaves := true;
ELSE
    getLeaves := false;
END_IF
)"));
  // An absent vector has length 0, the same as an empty one, so a loop over the length needs no
  // separate test for presence.
  EXPECT_EQ(file("Node.getValuesLength.txt"), preamble() + expand(R"((*
Returns the length of the Values Vector.
*)

METHOD PUBLIC getValuesLength : UDINT
VAR_INPUT
END_VAR
VAR
    o: UDINT;
END_VAR
{SEP}
o := _offset(vtable_offset:=22);
IF o<>0 THEN
    getValuesLength := _vector_len(offset:=o);
ELSE
    getValuesLength := 0;
END_IF
)"));
}

// Both methods bind _builder before they use it. createNode has to create the string before
// startTable, because a FlatBuffer builder does not allow other objects to be built while a table
// is open. For that reason name comes in as a STRING, while the other references are offsets of
// objects the caller has already built. The add calls follow in field order, and endNode closes
// the table and releases the builder.
TEST_F(IecNodeSchema, StartAndCreateOfATable) {
  // numfields counts slots and not usable fields: 13 fields in the schema, the deprecated gone
  // among them, plus the type field of the union make 14.
  EXPECT_EQ(file("Node.startNode.txt"), preamble() + expand(R"((*
Start the table to add values.
*)

METHOD PUBLIC startNode
VAR_INPUT
    builder: REFERENCE TO flatbuffers.FlatBufferBuilder;
END_VAR
{SEP}
_builder REF= builder;
_builder.startTable(numfields:=14);
)"));
  // Every input line after the first ends with a line feed and a blank.
  EXPECT_EQ(file("Node.createNode.txt"), preamble() + expand(R"((*
Creates a table in the Flatbuffer and returns the offset to it.
*)

METHOD PUBLIC createNode : UDINT
VAR_INPUT
    builder: REFERENCE TO flatbuffers.FlatBufferBuilder;
    count: DINT; 
     color: Color;
     name: STRING;
     poseOffset: UDINT;
     childOffset: UDINT;
     payload_type: Payload;
     payloadOffset: UDINT;
     nextOffset: UDINT;
     valuesOffset: UDINT;
     namesOffset: UDINT;
     posesOffset: UDINT;
     leavesOffset: UDINT;
     type_: DINT; 
 END_VAR
VAR
    nameOffset: UDINT;
END_VAR
{SEP}
_builder REF= builder;
IF NOT __ISVALIDREF(_builder) THEN
  SysExceptGenerateException(RTSEXCPT_INVALID_HANDLE);
END_IF
nameOffset := builder.createString(name);
_builder.startTable(numfields:=14);
addCount(count:=count);
addColor(color:=color);
addName(nameOffset:=nameOffset);
addPose(poseOffset:=poseOffset);
addChild(childOffset:=childOffset);
addPayloadType(payload_type:=payload_type);
addPayload(payloadOffset:=payloadOffset);
addNext(nextOffset:=nextOffset);
addValues(valuesOffset:=valuesOffset);
addNames(namesOffset:=namesOffset);
addPoses(posesOffset:=posesOffset);
addLeaves(leavesOffset:=leavesOffset);
addType(type_:=type_);
createNode := endNode();
)"));
}

TEST_F(IecNodeSchema, PublicVerifiers) {
  // The entry point wraps the memory in a local ByteBuffer only to read the root offset at
  // position 0, then passes memory, size and that offset to the verifier of the type.
  const std::string body = expand(R"(METHOD verify : BOOL
VAR_INPUT
    data: POINTER TO BYTE;
    size: __UXINT;
END_VAR
VAR
    _bb: ByteBuffer;
END_VAR
{SEP}
_bb(data:=data, _capacity:=TO_UDINT(size));
)");
  // Only the root type's entry point is shown.
  EXPECT_EQ(file("Node.verify.txt"), preamble() + body + "verify := verifyNode(data, size, _bb.getUDINT(0));\n");
  // Pose is no root type, so the attribute line stands in front of the same body.
  EXPECT_EQ(file("Pose.verify.txt"), preamble() + "{attribute 'conditionalshow'}\n" + body +
                                         "verify := verifyPose(data, size, _bb.getUDINT(0));\n");
}

TEST_F(IecNodeSchema, StructVerifierChecksEveryFieldInPlace) {
  // Position 0 stands for an absent field and counts as valid. This lets a table verifier pass the
  // offset of an optional field without testing it first. The three checked positions are the
  // starts of flag, pos and z_val; a struct has no vtable whose entries would have to be looked
  // up.
  EXPECT_EQ(file("Pose.verifyPose.txt"), preamble() + expand(R"({attribute 'conditionalshow'}
METHOD verifyPose : BOOL
VAR_INPUT
    data: POINTER TO BYTE;
    size: __UXINT;
    pointer_: UDINT;
END_VAR
VAR
    _bb: ByteBuffer;
    verifier: flatbuffers.Struct_Verifier;
    vt_start: UDINT;
    vt_size: UDINT;
    pos1: Vec2;
END_VAR
{SEP}
IF pointer_ = 0 THEN
    verifyPose := TRUE;
    RETURN;
END_IF

verifier(data:=data, size:=size, pointer_:=pointer_);

IF verifier.verify(0) AND verifier.verify(4) AND verifier.verify(16) THEN
    verifyPose := TRUE;
ELSE
    verifyPose := FALSE;
END_IF)"));
}

// The steps build on each other: the table position is checked, then the position of the vtable,
// then its size is read and handed to the verifier. The loops over elements come after the long
// condition, which has already checked the vectors they read. A vector starts with its 4-byte
// length, so struct element 2 of poses lies at 4 + 2 * 8 = 20 from the start. Table elements are
// found through getTableVectorOffset instead. Offset 18, the deprecated field, does not appear.
TEST_F(IecNodeSchema, TableVerifierChecksFieldsAndWalksVectors) {
  // Union members are checked at the union's position; a vector of structs
  // is checked with the struct's size and each element verified in place.
  EXPECT_EQ(file("Node.verifyNode.txt"), preamble() + expand(R"({attribute 'conditionalshow'}
METHOD verifyNode : BOOL
VAR_INPUT
    data: POINTER TO BYTE;
    size: __UXINT;
    pointer_: UDINT;
END_VAR
VAR
    _bb: ByteBuffer;
    verifier: flatbuffers.Verifier;
    vt_start: UDINT;
    vt_size: UDINT;
    pose1: Pose;
    child1: Leaf;
    Leaf1: Leaf;
    Named1: Named;
    next1: Node;
    poses1: Vec2;
    i: DINT;
    leaves1: Leaf;
END_VAR
{SEP}
_bb(data:=data, _capacity:=TO_UDINT(size));
IF pointer_ = 0 THEN
    verifyNode := TRUE;
    RETURN;
END_IF

if pointer_ > (size - SIZEOF(UDINT)) then
    verifyNode := FALSE;
    return;
END_IF

vt_start := _bb.getUDINT(pointer_);
if (pointer_ - vt_start) > (size - SIZEOF(UDINT)) then
    verifyNode := FALSE;
    return;
END_IF

vt_size := _bb.getUINT(pointer_ - vt_start);
verifier(data:=data, size:=size, pointer_:=pointer_, v_size:=vt_size);

IF verifier.verifyTable() AND verifier.verifyScalar(4) AND verifier.verifyScalar(6) AND verifier.verifyString(8) AND pose1.verifyPose(data, size, verifier.getTypeOffset(10)) AND child1.verifyLeaf(data, size, verifier.getTypeOffset(12)) AND verifier.verifyScalar(14) AND Leaf1.verifyLeaf(data, size, verifier.getTypeOffset(16)) AND Named1.verifyNamed(data, size, verifier.getTypeOffset(16)) AND next1.verifyNode(data, size, verifier.getTypeOffset(20)) AND (verifier.verifyVector_Scalar(22, SIZEOF(UINT))) AND verifier.verifyVector_String(24) AND (verifier.verifyVector_Scalar(26, 8)) AND (verifier.verifyVector_Scalar(28, 4)) AND verifier.verifyScalar(30) THEN
    IF verifier.getTypeOffset(26) <> 0 THEN
        FOR i := 0 TO TO_DINT((_bb.getUDINT(verifier.getTypeOffset(26)) - 1)) DO
            IF NOT poses1.verifyVec2(data, size, verifier.getTypeOffset(26) + 4 + TO_UDINT(i) * 8) THEN
                verifyNode := FALSE;
                RETURN;
            END_IF
        END_FOR
    END_IF
    IF verifier.getTypeOffset(28) <> 0 THEN
        FOR i := 0 TO TO_DINT((_bb.getUDINT(verifier.getTypeOffset(28)) - 1)) DO
            IF NOT leaves1.verifyLeaf(data, size, verifier.getTableVectorOffset(28, TO_UDINT(i))) THEN
                verifyNode := FALSE;
                RETURN;
            END_IF
        END_FOR
    END_IF
    verifyNode := TRUE;
ELSE
    verifyNode := FALSE;
END_IF)"));
}

/*
 * Builds schemas through the schema builder, finishes them into a variant, unpacks the bytes and
 * checks the resulting model, in some tests against schemas compiled ahead of time. Types may be
 * named before they are defined: such a name becomes a placeholder, and finish refuses the model
 * until each placeholder has a definition. The tests also fix which calls are refused, with which
 * result and error text, and what a refused call leaves behind in the model. A trace scope
 * collects the error records, and the JSON converter serves as an independent reader that must
 * accept or reject the finished schema.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "codec_test_support.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/schema_compare.h"
#include "testing/build_path.h"

using namespace comm::datalayer;
using namespace comm::datalayer::genericfb;
using namespace genericfb_test;
namespace r = ::reflection;

namespace {

// An attribute with exactly that key and value, asked of a decoder that
// needs no parsed schema for it.
bool hasAttribute(const std::vector<std::unique_ptr<reflection::KeyValueT>>& attributes, const std::string& key,
                  const std::string& value) {
  // Static, so the empty variant outlives each probe built on it and is created once.
  static const Variant none;
  const FbDecoder probe(none, none);
  return probe.checkAttributes(attributes, key, value);
}

// Gives the caller its own object model of the schema bytes. The tests check it for null before
// they look inside.
std::unique_ptr<reflection::SchemaT> unpack(const Variant& schema) {
  return comm::datalayer::unpackSchema(schema.getData(), schema.getSize());
}

// Loads a schema compiled during the build, by name without the extension. The bytes may go out of
// scope at the end because the result is an unpacked model, not a view into them.
std::unique_ptr<reflection::SchemaT> reference(const std::string& name) {
  const std::string bytes = readFile(std::string(testing_support::buildPath(GENERICFB_REFERENCE_BFBS_DIR)) + "/" + name + ".bfbs");
  return comm::datalayer::unpackSchema(bytes.data(), bytes.size());
}

// Linear search for the first match, null if there is none. The pointer is borrowed from the
// schema and must not outlive it. With a name defined twice, the second object is never returned,
// so tests on duplicates count or index instead.
const reflection::ObjectT* objectNamed(const reflection::SchemaT& schema, const std::string& name) {
  for (const auto& object : schema.objects) {
    if (object->name == name) return object.get();
  }
  return nullptr;
}

const reflection::FieldT* fieldNamed(const reflection::ObjectT& object, const std::string& name) {
  for (const auto& field : object.fields) {
    if (field->name == name) return field.get();
  }
  return nullptr;
}

// Name of what a type's index refers to: an object for tables, vectors of
// tables and union members, else an enumeration; "" for -1.
std::string targetName(const reflection::SchemaT& schema, const reflection::TypeT& type) {
  // The same index number means a place in objects or in enums depending on the type, so the kind
  // is settled first. A vector of tables looks in objects, a vector of enumeration values in
  // enums. An index past the end gives "<outside>" instead of an out-of-range read, and the
  // comparison of names then fails with a readable text.
  if (type.index < 0) return "";
  const bool object = baseType(type) == r::Obj ||
                      (baseType(type) == r::Vector && elementType(type) == r::Obj);
  if (object) {
    return static_cast<size_t>(type.index) < schema.objects.size() ? schema.objects[type.index]->name : "<outside>";
  }
  return static_cast<size_t>(type.index) < schema.enums.size() ? schema.enums[type.index]->name : "<outside>";
}

// What readers rely on, beyond the layout SchemaCompare checks: sorted
// lists, the same field ids, indexes naming the same definitions.
void expectSameAsReference(const reflection::SchemaT& built, const reflection::SchemaT& compiled) {
  // The comparison takes owning pointers while the parameters are const references, hence the
  // copies. It is run with either model in the first place, and both runs must report no
  // difference.
  std::unique_ptr<reflection::SchemaT> builtCopy(new reflection::SchemaT(built));
  std::unique_ptr<reflection::SchemaT> compiledCopy(new reflection::SchemaT(compiled));
  SchemaCompare::Options options;
  options.compareNames = true;
  EXPECT_EQ(SchemaCompare::compareSchema(compiledCopy, builtCopy, options), "");
  EXPECT_EQ(SchemaCompare::compareSchema(builtCopy, compiledCopy, options), "");

  // The loops below index both models with one counter, so the sizes must be equal first. A fatal
  // assertion here leaves this helper only; the calling test carries on after it.
  ASSERT_EQ(built.objects.size(), compiled.objects.size());
  ASSERT_EQ(built.enums.size(), compiled.enums.size());
  ASSERT_NE(built.root_table, nullptr);
  EXPECT_EQ(built.root_table->name, compiled.root_table->name);
  for (size_t i = 0; i < built.objects.size(); ++i) {
    const auto& object = *built.objects[i];
    // Position and name are checked together: equal names at equal positions prove that both lists
    // have the same order, which readers need to search them by name.
    EXPECT_EQ(object.name, compiled.objects[i]->name) << "objects sorted by name";
    const reflection::ObjectT* other = objectNamed(compiled, object.name);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(object.fields.size(), other->fields.size()) << object.name;
    for (size_t f = 0; f < object.fields.size(); ++f) {
      const auto& field = *object.fields[f];
      EXPECT_EQ(field.name, other->fields[f]->name) << object.name << ": fields sorted by name";
      // The twin is looked up by name and not by position, so the checks of its details still
      // compare the right fields if the order test above has already failed.
      const reflection::FieldT* twin = fieldNamed(*other, field.name);
      ASSERT_NE(twin, nullptr) << field.name;
      EXPECT_EQ(field.id, twin->id) << field.name;
      EXPECT_EQ(field.offset, twin->offset) << field.name;
      EXPECT_EQ(field.default_integer, twin->default_integer) << field.name;
      EXPECT_EQ(field.default_real, twin->default_real) << field.name;
      EXPECT_EQ(field.required, twin->required) << field.name;
      // Compares the definitions the indexes lead to rather than the numbers, so a failure prints
      // two type names.
      EXPECT_EQ(targetName(built, *field.type), targetName(compiled, *twin->type)) << field.name;
      EXPECT_EQ(field.type->base_size, twin->type->base_size) << field.name;
    }
  }
  for (size_t i = 0; i < built.enums.size(); ++i) {
    const auto& enumDef = *built.enums[i];
    EXPECT_EQ(enumDef.name, compiled.enums[i]->name) << "enums sorted by name";
    // An enumeration's underlying type points back at the enumeration itself. Sorting moves
    // definitions, so this index has to be the position after the sort.
    EXPECT_EQ(enumDef.underlying_type->index, static_cast<int32_t>(i)) << enumDef.name;
    ASSERT_EQ(enumDef.values.size(), compiled.enums[i]->values.size());
    for (size_t v = 0; v < enumDef.values.size(); ++v) {
      EXPECT_EQ(enumDef.values[v]->name, compiled.enums[i]->values[v]->name);
      EXPECT_EQ(enumDef.values[v]->value, compiled.enums[i]->values[v]->value);
      // union_type is dereferenced for every enumerator, so plain enumerations must carry one as
      // well, not just unions. For a union member it names the member table.
      EXPECT_EQ(targetName(built, *enumDef.values[v]->union_type),
                targetName(compiled, *compiled.enums[i]->values[v]->union_type));
    }
  }
}

}  // namespace

TEST(GenericfbSchemaBuilder, MachineSchemaMatchesTheCompiledReference) {
  FbSchemaBuilder builder;
  Variant schema;
  ASSERT_EQ(buildMachineSchema(builder, schema), DL_OK);
  EXPECT_EQ(schema.getType(), VariantType::FLATBUFFERS);
  auto built = unpack(schema);
  auto compiled = reference("machine");
  ASSERT_NE(built, nullptr);
  ASSERT_NE(compiled, nullptr);
  expectSameAsReference(*built, *compiled);

  // The union's companion: UType, one byte, the id just below the union's.
  const auto* machine = objectNamed(*built, "Machine");
  const auto* head = fieldNamed(*machine, "head");
  const auto* headType = fieldNamed(*machine, "head_type");
  ASSERT_NE(headType, nullptr);
  EXPECT_EQ(baseType(*headType->type), r::UType);
  EXPECT_EQ(headType->type->base_size, 1u);
  EXPECT_EQ(headType->id + 1, head->id);
  EXPECT_EQ(headType->type->index, head->type->index);
}

// A schema whose definitions include no table still needs a root, so finish makes one named
// "AutoRoot_" plus the type name, with the single field "autoField". The enumeration block checks
// these names directly, and both blocks compare with a reference.
TEST(GenericfbSchemaBuilder, LoneEnumerationAndUnionGetWrapperRootTablesLikeTheReference) {
  {
    FbSchemaBuilder builder;
    void* color = nullptr;
    ASSERT_EQ(builder.addEnum("Color", &color, r::UShort), DL_OK);
    // Values with a gap (0, 4, 5) show that enumerators keep the numbers given and are not
    // renumbered. The first two are passed as plain integers, the last as a variant whose type
    // matches the UShort of the enumeration.
    ASSERT_EQ(builder.addEnumFieldInternal(color, "Red", 0), DL_OK);
    ASSERT_EQ(builder.addEnumFieldInternal(color, "Green", 4), DL_OK);
    ASSERT_EQ(builder.addEnumField(color, "Blue", var(uint16_t{5})), DL_OK);
    Variant schema;
    ASSERT_EQ(builder.finish(schema), DL_OK);
    auto built = unpack(schema);
    ASSERT_NE(built, nullptr);
    expectSameAsReference(*built, *reference("lone_enum"));
    EXPECT_EQ(built->root_table->name, "AutoRoot_Color");
    EXPECT_EQ(built->root_table->fields.at(0)->name, "autoField");
  }
  {
    FbSchemaBuilder builder;
    void* choice = nullptr;
    ASSERT_EQ(builder.addUnion("Choice", &choice), DL_OK);
    // "Member" is not defined yet, so it becomes a placeholder, is listed as unknown, and is
    // filled in by the addStructure call of the same name below.
    ASSERT_EQ(builder.addUnionField(choice, "Member", r::None, "Member", false), DL_OK);
    std::vector<std::string> unknown;
    builder.getUnknownTypes(unknown);
    EXPECT_EQ(unknown, std::vector<std::string>{"Member"});
    void* member = nullptr;
    ASSERT_EQ(builder.addStructure("Member", &member), DL_OK);
    ASSERT_EQ(builder.addStructureField(member, "value", r::Int, "", false, false), DL_OK);
    Variant schema;
    ASSERT_EQ(builder.finish(schema), DL_OK);
    auto built = unpack(schema);
    ASSERT_NE(built, nullptr);
    expectSameAsReference(*built, *reference("lone_union"));
  }
}

TEST(GenericfbSchemaBuilder, WrittenSchemaCarriesTheFormatReadersRelyOn) {
  const Variant schema = machineSchema();
  // The text at bytes 4 to 7 is read next, so eight bytes must be there. A FlatBuffers buffer
  // starts with the four-byte root offset, followed by the file identifier.
  ASSERT_GE(schema.getSize(), 8u);
  EXPECT_EQ(std::string(static_cast<const char*>(schema.getData()) + 4, 4), "BFBS");
  auto built = unpack(schema);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->file_ident, "");
  EXPECT_EQ(built->file_ext, "");
  EXPECT_TRUE(built->services.empty());
  EXPECT_TRUE(built->fbs_files.empty());
  EXPECT_EQ(static_cast<uint64_t>(built->advanced_features), 0u);
  for (const auto& object : built->objects) {
    EXPECT_FALSE(object->is_struct);
    EXPECT_EQ(object->minalign, 1);
    for (const auto& field : object->fields) {
      // The first two 16-bit entries of a vtable hold sizes, so field id 0 sits at offset 4, id 1
      // at 6 and id 3 at 10.
      EXPECT_EQ(field->offset, 4 + 2 * field->id) << field->name;
      // Relies on the order of the reflection base types, where the scalars lie in one run from
      // UType to Double and strings, vectors, tables and unions come after it.
      const bool scalar = baseType(*field->type) >= r::UType && baseType(*field->type) <= r::Double;
      // The required flag and the "required" attribute with value "0" must come and go together: a
      // reader may look at either one. Scalars have neither.
      const bool requiredAttribute = hasAttribute(field->attributes, "required", "0");
      EXPECT_EQ(requiredAttribute, field->required) << field->name;
      if (scalar) {
        EXPECT_FALSE(field->required) << field->name;
      }
    }
  }
  const auto* machine = objectNamed(*built, "Machine");
  struct Row {
    const char* field;
    uint32_t baseSize;
    uint32_t elementSize;
  };
  // Strings, vectors and tables are stored as four-byte offsets, so their base size is 4. The
  // element size matters for vectors: 4 for labels, since strings are offsets again, and 2 for the
  // 16-bit values. Everything that is not a vector keeps 1.
  for (const Row& row : {Row{"id", 4, 1}, Row{"enabled", 1, 1}, Row{"labels", 4, 4}, Row{"values", 4, 2},
                         Row{"mode", 1, 1}, Row{"head_type", 1, 1}, Row{"origin", 4, 1}}) {
    const auto* field = fieldNamed(*machine, row.field);
    ASSERT_NE(field, nullptr) << row.field;
    EXPECT_EQ(field->type->base_size, row.baseSize) << row.field;
    EXPECT_EQ(field->type->element_size, row.elementSize) << row.field;
  }
  // An enumeration field takes the base type of its enumeration, here one signed byte, and like
  // any other scalar it is not marked required.
  const auto* mode = fieldNamed(*machine, "mode");
  EXPECT_FALSE(mode->required);
  EXPECT_FALSE(mode->optional);
  EXPECT_EQ(baseType(*mode->type), r::Byte);
}

// With neither a table nor an enumeration there is nothing to wrap, so no root is invented and the
// root stays null.
TEST(GenericfbSchemaBuilder, EmptyBuilderFinishesToAValidSchemaWithoutRoot) {
  FbSchemaBuilder builder;
  Variant schema;
  ASSERT_EQ(builder.finish(schema), DL_OK);
  auto built = unpack(schema);
  ASSERT_NE(built, nullptr);
  EXPECT_TRUE(built->objects.empty());
  EXPECT_TRUE(built->enums.empty());
  EXPECT_EQ(built->root_table, nullptr);
}

TEST(GenericfbSchemaBuilder, RootIsTheFirstObjectAddedAndPlaceholdersKeepTheirIndex) {
  FbSchemaBuilder builder;
  void* zeta = nullptr;
  ASSERT_EQ(builder.addStructure("Zeta", &zeta), DL_OK);
  // Zeta comes last in the sorted list but is added first, so it must become the root. Its fields
  // name Beta before Alpha, in the opposite order to the sorted list, so an index that is not
  // adjusted when the objects are sorted would swap the two targets.
  ASSERT_EQ(builder.addStructureField(zeta, "b", r::None, "Beta", false, true), DL_OK);
  ASSERT_EQ(builder.addStructureField(zeta, "a", r::None, "Alpha", false, true), DL_OK);
  // The list is appended to, not replaced, so "kept" stays in front. The new names follow in
  // alphabetical order although Beta was used first.
  std::vector<std::string> unknown{"kept"};
  ASSERT_EQ(builder.getUnknownTypes(unknown), DL_OK);
  EXPECT_EQ(unknown, (std::vector<std::string>{"kept", "Alpha", "Beta"}));

  Variant schema;
  {
    TraceScope trace;
    // This refusal comes before anything is written, so the variant stays UNKNOWN. It does not use
    // up the builder either: once both tables are added, the same builder finishes.
    EXPECT_EQ(builder.finish(schema), DL_TYPE_MISMATCH);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"There are still unknown types."});
    EXPECT_EQ(schema.getType(), VariantType::UNKNOWN);
  }
  void* alpha = nullptr;
  void* beta = nullptr;
  // Defining a type fills the placeholder that the field already refers to; the fields of Zeta
  // need no second call.
  ASSERT_EQ(builder.addStructure("Beta", &beta), DL_OK);
  ASSERT_EQ(builder.addStructure("Alpha", &alpha), DL_OK);
  unknown.clear();
  builder.getUnknownTypes(unknown);
  EXPECT_TRUE(unknown.empty());
  ASSERT_EQ(builder.finish(schema), DL_OK);
  auto built = unpack(schema);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->root_table->name, "Zeta");
  const auto* root = objectNamed(*built, "Zeta");
  EXPECT_EQ(targetName(*built, *fieldNamed(*root, "a")->type), "Alpha");
  EXPECT_EQ(targetName(*built, *fieldNamed(*root, "b")->type), "Beta");
  // Ids follow the order of adding, b then a, while the field list is sorted by name. The ids fix
  // the place in the stored data, so sorting must not change them.
  EXPECT_EQ(fieldNamed(*root, "b")->id, 0);
  EXPECT_EQ(fieldNamed(*root, "a")->id, 1);
}

TEST(GenericfbSchemaBuilder, NamesAreQualifiedEscapedAndSubstituted) {
  struct Row {
    const char* in;
    const char* out;
  };
  // A leading digit gets '_' in front, while a digit further on is kept, as in "a1". '$' becomes
  // 'D' and '=' becomes 'E'; other characters not allowed in a name become '_', one for each byte,
  // so the two-byte "\xc3\xa4" gives "__". The dot stays because it separates namespaces.
  for (const Row& row : {Row{"plain", "plain"}, Row{"1st", "_1st"}, Row{"a b-c", "a_b_c"}, Row{"x$y=z", "xDyEz"},
                         Row{"ns.Type", "ns.Type"}, Row{"a:b[1]", "a_b_1_"}, Row{"\xc3\xa4", "__"}, Row{"", ""},
                         Row{"a1", "a1"}}) {
    EXPECT_EQ(FbSchemaBuilder::escapeInvalidCharacters(row.in), row.out) << row.in;
  }

  // Names without a dot get this namespace in front, so "Root" becomes "plc.app.Root". "x.Dotted"
  // counts as qualified already and is left alone.
  FbSchemaBuilder builder("plc.app");
  EXPECT_EQ(builder.addTypeNameSubstitution("Renamed", "other name"), DL_OK);
  // The first substitution for a name wins. The result is checked further down, where the table is
  // called "other_name": the substitute has its space escaped and gets no namespace.
  EXPECT_EQ(builder.addTypeNameSubstitution("Renamed", "second"), DL_TYPE_MISMATCH);
  void* root = nullptr;
  ASSERT_EQ(builder.addStructure("Root", &root), DL_OK);
  // Fields refer to types by the name the caller uses, before namespace, substitution and
  // escaping. Those are applied to the definition, and the reference has to follow it.
  ASSERT_EQ(builder.addStructureField(root, "Inner", r::None, "Inner", false, true), DL_OK);
  ASSERT_EQ(builder.addStructureField(root, "Kind", r::None, "Kind", false, true), DL_OK);
  ASSERT_EQ(builder.addStructureField(root, "r", r::None, "Renamed", false, true), DL_OK);
  ASSERT_EQ(builder.addStructureField(root, "q", r::None, "x.Dotted", false, true), DL_OK);
  ASSERT_EQ(builder.addStructure("Inner", nullptr), DL_OK);
  ASSERT_EQ(builder.addStructure("Renamed", nullptr), DL_OK);
  ASSERT_EQ(builder.addStructure("x.Dotted", nullptr), DL_OK);
  void* kind = nullptr;
  ASSERT_EQ(builder.addEnum("Kind", &kind, r::Int), DL_OK);
  Variant schema;
  ASSERT_EQ(builder.finish(schema), DL_OK);
  auto built = unpack(schema);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->root_table->name, "plc.app.Root");
  const auto* rootObject = objectNamed(*built, "plc.app.Root");
  ASSERT_NE(rootObject, nullptr);
  EXPECT_NE(objectNamed(*built, "other_name"), nullptr);
  EXPECT_NE(objectNamed(*built, "x.Dotted"), nullptr);
  // A field named like a table gets '_', one named like an enumeration does not.
  EXPECT_NE(fieldNamed(*rootObject, "Inner_"), nullptr);
  EXPECT_NE(fieldNamed(*rootObject, "Kind"), nullptr);
  EXPECT_EQ(targetName(*built, *fieldNamed(*rootObject, "Inner_")->type), "plc.app.Inner");
  EXPECT_EQ(built->enums.at(0)->name, "plc.app.Kind");
}

TEST(GenericfbSchemaBuilder, BitFlagEnumerationsBecomeMasksAndEnumeratorsKeepTheirOrder) {
  {
    FbSchemaBuilder builder;
    void* root = nullptr;
    ASSERT_EQ(builder.addStructure("Root", &root), DL_OK);
    void* flags = nullptr;
    ASSERT_EQ(builder.addEnum("Flags", &flags, r::UByte), DL_OK);
    // The values are bit positions at first. On finish each position p becomes 1 << p, so 0, 1 and
    // 7 turn into 1, 2 and 128.
    ASSERT_EQ(builder.addEnumFieldInternal(flags, "a", 0), DL_OK);
    ASSERT_EQ(builder.addEnumFieldInternal(flags, "b", 1), DL_OK);
    ASSERT_EQ(builder.addEnumFieldInternal(flags, "h", 7), DL_OK);
    ASSERT_EQ(builder.convertToBitFlagsEnum("Flags", r::UByte), DL_OK);
    // Marking the same enumeration again is accepted and has no further effect: there is still one
    // attribute, and the masks are shifted once.
    ASSERT_EQ(builder.convertToBitFlagsEnum("Flags", r::UByte), DL_OK);
    void* order = nullptr;
    ASSERT_EQ(builder.addEnum("Order", &order, r::Short), DL_OK);
    // Added out of numerical order, with the value 5 used again under another name. The schema
    // must list 5, 1, 3, 5: neither sorted nor reduced to distinct values.
    for (const auto& [name, value] : {std::pair{"five", 5}, std::pair{"one", 1}, std::pair{"three", 3}}) {
      ASSERT_EQ(builder.addEnumFieldInternal(order, name, value), DL_OK);
    }
    EXPECT_EQ(builder.addEnumFieldInternal(order, "again", 5), DL_OK) << "a value used twice is accepted";
    Variant schema;
    ASSERT_EQ(builder.finish(schema), DL_OK);
    auto built = unpack(schema);
    ASSERT_NE(built, nullptr);
    const auto& flagsDef = *built->enums.at(0);
    EXPECT_EQ(flagsDef.attributes.size(), 1u);
    EXPECT_TRUE(hasAttribute(flagsDef.attributes, "bit_flags", "0"));
    std::vector<int64_t> masks;
    for (const auto& value : flagsDef.values) masks.push_back(value->value);
    EXPECT_EQ(masks, (std::vector<int64_t>{1, 2, 128}));
    std::vector<int64_t> values;
    for (const auto& value : built->enums.at(1)->values) values.push_back(value->value);
    EXPECT_EQ(values, (std::vector<int64_t>{5, 1, 3, 5}));
  }
  // One byte has the positions 0 to 7, so 8 is just past the end and -1 lies before the start.
  // Adding and converting accept both; the range is checked on finish, which writes no schema.
  for (const int64_t position : {int64_t{8}, int64_t{-1}}) {
    FbSchemaBuilder builder;
    void* flags = nullptr;
    ASSERT_EQ(builder.addEnum("Flags", &flags, r::UByte), DL_OK);
    ASSERT_EQ(builder.addEnumFieldInternal(flags, "x", position), DL_OK);
    ASSERT_EQ(builder.convertToBitFlagsEnum("Flags", r::UByte), DL_OK);
    TraceScope trace;
    Variant schema;
    EXPECT_EQ(builder.finish(schema), DL_TYPE_MISMATCH);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Bitflag out of range of underlying integral type."});
    EXPECT_EQ(schema.getType(), VariantType::UNKNOWN);
  }
}

// The root table "Root" with the field "u" of the union "U", whose one
// member is the table of the given name.
namespace {
// Uses fatal assertions, which end only this function. Callers wrap the call in
// ASSERT_NO_FATAL_FAILURE so that a failed setup stops the test too. The union is referred to
// before it is defined, and a member table that does not exist yet is left as a placeholder for
// the caller to define.
void addRootWithUnion(FbSchemaBuilder& builder, const char* member) {
  void* root = nullptr;
  ASSERT_EQ(builder.addStructure("Root", &root), DL_OK);
  ASSERT_EQ(builder.addStructureField(root, "u", r::None, "U", false, false), DL_OK);
  void* u = nullptr;
  ASSERT_EQ(builder.addUnion("U", &u), DL_OK);
  ASSERT_EQ(builder.addUnionField(u, member, r::None, member, false), DL_OK);
}
}  // namespace

// A finished model is not finished again: a second pass would shift the
// bit-flag masks once more (2 to 4) and add the union companions twice.
TEST(GenericfbSchemaBuilder, SecondFinishIsRefusedAndTheFirstSchemaStands) {
  FbSchemaBuilder builder;
  // With "Root" as the member the union refers back to the table that holds it. Nothing is left
  // undefined, so the model can be finished without further tables.
  ASSERT_NO_FATAL_FAILURE(addRootWithUnion(builder, "Root"));
  void* flags = nullptr;
  ASSERT_EQ(builder.addEnum("Flags", &flags, r::UByte), DL_OK);
  ASSERT_EQ(builder.addEnumFieldInternal(flags, "b", 1), DL_OK);
  ASSERT_EQ(builder.convertToBitFlagsEnum("Flags", r::UByte), DL_OK);
  Variant first;
  ASSERT_EQ(builder.finish(first), DL_OK);
  Variant second;
  // The refusal must not touch the second variant, and the first one is still unpacked and checked
  // afterwards.
  EXPECT_EQ(builder.finish(second), DL_INVALID_OPERATION_MODE);
  EXPECT_EQ(second.getType(), VariantType::UNKNOWN);
  auto built = unpack(first);
  ASSERT_NE(built, nullptr);
  const auto flagsDef = std::find_if(built->enums.begin(), built->enums.end(),
                                     [](const auto& e) { return e->name == "Flags"; });
  ASSERT_NE(flagsDef, built->enums.end());
  ASSERT_EQ((*flagsDef)->values.size(), 1u);
  // Position 1 shifted once gives 1 << 1 = 2; a second shift would give 1 << 2 = 4.
  EXPECT_EQ((*flagsDef)->values[0]->value, 2);
  ASSERT_NE(built->root_table, nullptr);
  EXPECT_EQ(built->root_table->fields.size(), 2u) << "u and its one u_type companion";
}

// Each refusal of the model operations, with its result and text.
TEST(GenericfbSchemaBuilder, RefusalsAnswerTheirResultAndText) {
  // One refusal per row. The call gets a fresh builder, sets up what it needs and returns the
  // result of the operation under test; results of the setup calls are ignored, so a setup mistake
  // shows up as a wrong result or text in that row.
  struct Row {
    const char* what;
    std::function<DlResult(FbSchemaBuilder&)> call;
    DlResult result;
    const char* text;  // null: no error record
  };
  // Starts a model with the table "Root" and one Int field "f", and returns the handle for further
  // fields. Rows use it for a valid table handle or for the taken names "Root" and "f".
  auto withRoot = [](FbSchemaBuilder& b) {
    void* root = nullptr;
    b.addStructure("Root", &root);
    b.addStructureField(root, "f", r::Int, "", false, false);
    return root;
  };
  const std::vector<Row> rows = {
      {"object twice", [](auto& b) { b.addStructure("A", nullptr); return b.addStructure("A", nullptr); },
       DL_TYPE_MISMATCH, "Object already exists."},
      {"object named like an enumeration",
       [](auto& b) { b.addEnum("E", nullptr, r::Int); return b.addStructure("E", nullptr); }, DL_TYPE_MISMATCH,
       "Object already exists."},
      {"field without object", [](auto& b) { return b.addStructureField(nullptr, "f", r::Int, "", false, false); },
       DL_TYPE_MISMATCH, "Missing structure definition."},
      {"field twice", [&](auto& b) { return b.addStructureField(withRoot(b), "f", r::Int, "", false, false); },
       DL_TYPE_MISMATCH, "Field already exists."},
      {"detail of a missing field",
       [&](auto& b) { return b.addStructureFieldDefaultValue(withRoot(b), "g", int64_t{1}); }, DL_INVALID_VALUE,
       "Field g does not exist in current structure."},
      {"detail without object", [](auto& b) { return b.addStructureFieldAttribute(nullptr, "f", "k", "v"); },
       DL_TYPE_MISMATCH, "Missing structure definition."},
      {"wrapper over a taken name",
       [](auto& b) { b.addStructure("W", nullptr); return b.addStructureWithSingleField("W", "T"); },
       DL_TYPE_MISMATCH, "Failed to create structure wrapper."},
      {"attribute of an unknown type", [](auto& b) { return b.addTypeAttribute("nope", "k", "v"); },
       DL_TYPE_MISMATCH, "Type does not exist."},
      {"attribute of a placeholder",
       [&](auto& b) {
         // The field makes "Later" a known name without a definition. That is a different case
         // from a name nobody has used, which the row for an unknown type covers, and it has a
         // different text.
         b.addStructureField(withRoot(b), "p", r::None, "Later", false, false);
         return b.addTypeAttribute("Later", "k", "v");
       },
       DL_TYPE_MISMATCH, "Missing attribute vector for this type."},
      {"declaration file of an unknown type", [](auto& b) { return b.addTypeDeclarationFile("nope", "a.fbs"); },
       DL_TYPE_MISMATCH, "Type does not exist."},
      {"declaration file of a placeholder",
       [&](auto& b) {
         // Same setup as for the attribute: the name exists, but there is no definition yet that
         // could carry a file.
         b.addStructureField(withRoot(b), "p", r::None, "Later", false, false);
         return b.addTypeDeclarationFile("Later", "a.fbs");
       },
       DL_TYPE_MISMATCH, "Type not found for declaration file."},
      {"substitution twice",
       [](auto& b) { b.addTypeNameSubstitution("a", "b"); return b.addTypeNameSubstitution("a", "c"); },
       DL_TYPE_MISMATCH, nullptr},
      {"enumeration of bool", [](auto& b) { return b.addEnum("E", nullptr, r::Bool); }, DL_TYPE_MISMATCH,
       "Invalid type for enum fields."},
      {"enumeration of float", [](auto& b) { return b.addEnum("E", nullptr, r::Float); }, DL_TYPE_MISMATCH,
       "Invalid type for enum fields."},
      {"enumeration of UType", [](auto& b) { return b.addEnum("E", nullptr, r::UType); }, DL_TYPE_MISMATCH,
       "Invalid type for enum fields."},
      {"enumeration twice",
       [](auto& b) { b.addEnum("E", nullptr, r::Int); return b.addEnum("E", nullptr, r::Int); }, DL_TYPE_MISMATCH,
       "Enum already exists."},
      {"enumeration named like a table",
       [&](auto& b) { withRoot(b); return b.addEnum("Root", nullptr, r::Int); }, DL_TYPE_MISMATCH,
       "Enum already exists."},
      {"enumerator without enumeration", [](auto& b) { return b.addEnumFieldInternal(nullptr, "x", 1); },
       DL_TYPE_MISMATCH, "Missing enum definition."},
      {"enumerator twice",
       [](auto& b) {
         void* e = nullptr;
         b.addEnum("E", &e, r::Int);
         // The second enumerator has another value, so the name alone causes the refusal. The
         // opposite case, one value under two names, is accepted.
         b.addEnumFieldInternal(e, "x", 1);
         return b.addEnumFieldInternal(e, "x", 2);
       },
       DL_TYPE_MISMATCH, "Invalid enum field configuration."},
      {"enumerator of bool",
       [](auto& b) {
         void* e = nullptr;
         b.addEnum("E", &e, r::Int);
         // The variant type is turned down without an error record, so this row and the one for
         // float expect the result alone.
         return b.addEnumField(e, "x", var(true));
       },
       DL_TYPE_MISMATCH, nullptr},
      {"enumerator of float",
       [](auto& b) {
         void* e = nullptr;
         b.addEnum("E", &e, r::Int);
         return b.addEnumField(e, "x", var(1.5f));
       },
       DL_TYPE_MISMATCH, nullptr},
      {"union twice", [](auto& b) { b.addUnion("U", nullptr); return b.addUnion("U", nullptr); }, DL_TYPE_MISMATCH,
       "Union already exists."},
      {"union named like a table", [&](auto& b) { withRoot(b); return b.addUnion("Root", nullptr); },
       DL_TYPE_MISMATCH, "Union already exists."},
      {"union as a union member",
       [](auto& b) {
         void* u = nullptr;
         b.addUnion("U", &u);
         // Using "V" as a member makes it a placeholder that only a table, or an enumeration that
         // gets wrapped, can fill. Adding it as a union afterwards is therefore refused.
         b.addUnionField(u, "V", r::None, "V", false);
         return b.addUnion("V", nullptr);
       },
       DL_TYPE_MISMATCH, "Type of union field must be struct not union."},
      {"member without union", [](auto& b) { return b.addUnionField(nullptr, "m", r::None, "T", false); },
       DL_TYPE_MISMATCH, "Missing union definition."},
      {"member array",
       [](auto& b) {
         void* u = nullptr;
         b.addUnion("U", &u);
         return b.addUnionField(u, "m", r::None, "T", true);
       },
       DL_TYPE_MISMATCH, "Union field with an array is not yet supported."},
      {"member of a scalar",
       [](auto& b) {
         void* u = nullptr;
         b.addUnion("U", &u);
         return b.addUnionField(u, "m", r::Int, "", false);
       },
       DL_TYPE_MISMATCH, "Union field different from structure is not yet supported."},
      {"member naming an enumeration",
       [](auto& b) {
         void* u = nullptr;
         b.addUnion("U", &u);
         // Here the enumeration is defined before it is named as a member, and the member is
         // refused. In the reverse order, member first, the enumeration is wrapped in a table and
         // accepted.
         b.addEnum("E", nullptr, r::Int);
         return b.addUnionField(u, "m", r::None, "E", false);
       },
       DL_TYPE_MISMATCH, "Union Field with type mismatch."},
      {"member name twice",
       [](auto& b) {
         void* u = nullptr;
         b.addUnion("U", &u);
         // The second member uses another table, "S", so it is the repeated member name that is
         // refused.
         b.addUnionField(u, "m", r::None, "T", false);
         return b.addUnionField(u, "m", r::None, "S", false);
       },
       DL_TYPE_MISMATCH, "Invalid union field configuration."},
      {"bit flags of a signed type", [](auto& b) { return b.convertToBitFlagsEnum("E", r::Int); }, DL_TYPE_MISMATCH,
       "Type for bitflags enum must be unsigned."},
      {"bit flags of an unknown name", [](auto& b) { return b.convertToBitFlagsEnum("E", r::UInt); },
       DL_TYPE_MISMATCH, "Enum does not exist."},
      {"bit flags of a table", [&](auto& b) { withRoot(b); return b.convertToBitFlagsEnum("Root", r::UInt); },
       DL_TYPE_MISMATCH, "Type is not an enum."},
      {"bit flags of a union", [](auto& b) { b.addUnion("U", nullptr); return b.convertToBitFlagsEnum("U", r::UInt); },
       DL_TYPE_MISMATCH, "Type is not an enum, it's an union."},
      {"companion name taken",
       [](auto& b) {
         void* root = nullptr;
         b.addStructure("Root", &root);
         // Takes the name "u_type", which finish needs for the companion of the union field "u".
         // The companion is generated on finish, so the clash appears there and not when the
         // fields are added.
         b.addStructureField(root, "u_type", r::UByte, "", false, false);
         b.addStructureField(root, "u", r::None, "U", false, false);
         void* u = nullptr;
         b.addUnion("U", &u);
         Variant schema;
         return b.finish(schema);
       },
       DL_TYPE_MISMATCH, "Failed to add auto generated field for union."},
  };
  for (const Row& row : rows) {
    // A new builder and a new trace for each row, so neither definitions nor error records carry
    // over to the next one.
    FbSchemaBuilder builder;
    TraceScope trace;
    const DlResult result = row.call(builder);
    EXPECT_EQ(result, row.result) << row.what;
    const auto errors = trace.unit.errors();
    if (row.text == nullptr) {
      EXPECT_TRUE(errors.empty()) << row.what;
    } else {
      ASSERT_FALSE(errors.empty()) << row.what;
      // Searches all records, because one refusal can report more than one. On a mismatch the last
      // record is printed as a hint.
      EXPECT_NE(std::find(errors.begin(), errors.end(), row.text), errors.end())
          << row.what << ": got " << errors.back();
    }
  }
}

TEST(GenericfbSchemaBuilder, RefusedObjectsStayAndAHalfMadeWrapperStays) {
  // Nothing is rolled back: a refused object stays in the object table, so a
  // builder finished anyway writes its name twice, and finish refuses that.
  {
    FbSchemaBuilder builder;
    void* a = nullptr;
    ASSERT_EQ(builder.addStructure("A", &a), DL_OK);
    // Preset to a non-null address, so that the null check proves the refused call cleared the
    // handle. A caller therefore cannot go on with a stale one.
    void* again = &a;
    EXPECT_EQ(builder.addStructure("A", &again), DL_TYPE_MISMATCH);
    EXPECT_EQ(again, nullptr);
    void* e = nullptr;
    ASSERT_EQ(builder.addEnum("E", &e, r::Int), DL_OK);
    ASSERT_EQ(builder.addEnumFieldInternal(e, "x", 0), DL_OK);
    void* likeTheEnum = &a;
    EXPECT_EQ(builder.addStructure("E", &likeTheEnum), DL_TYPE_MISMATCH);
    EXPECT_EQ(likeTheEnum, nullptr);
    std::vector<std::string> unknown;
    // The refused tables are duplicates, not placeholders, so they are not reported as unknown.
    builder.getUnknownTypes(unknown);
    EXPECT_TRUE(unknown.empty());
    Variant schema;
    TraceScope trace;
    EXPECT_EQ(builder.finish(schema), DL_TYPE_MISMATCH);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Invalid schema. Verify failed."});
    // Unlike the refusal for unknown types, a failed verification comes after the bytes were
    // written, so the variant can still be unpacked and examined here.
    auto built = unpack(schema);
    ASSERT_NE(built, nullptr);
    // Three tables: "A" twice, and the refused "E", which shares its name with an enumeration kept
    // in the other list.
    ASSERT_EQ(built->objects.size(), 3u);
    EXPECT_EQ(std::count_if(built->objects.begin(), built->objects.end(),
                            [](const auto& object) { return object->name == "A"; }),
              2);
    EXPECT_EQ(std::count_if(built->objects.begin(), built->objects.end(),
                            [](const auto& object) { return object->name == "E"; }),
              1);
  }
  // A refused enumeration or union stays in the entries as a refused object
  // does, and a builder finished anyway is refused at verification.
  {
    FbSchemaBuilder builder;
    void* a = nullptr;
    ASSERT_EQ(builder.addStructure("A", &a), DL_OK);
    // The handle may be null when the caller does not need it. Both calls are refused because "A"
    // is already a table.
    EXPECT_EQ(builder.addEnum("A", nullptr, r::Int), DL_TYPE_MISMATCH);
    EXPECT_EQ(builder.addUnion("A", nullptr), DL_TYPE_MISMATCH);
    Variant schema;
    TraceScope trace;
    EXPECT_EQ(builder.finish(schema), DL_TYPE_MISMATCH);
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Invalid schema. Verify failed."});
  }
  // Without a refused definition, unions and their members are finished.
  {
    FbSchemaBuilder builder;
    void* a = nullptr;
    ASSERT_EQ(builder.addStructure("A", &a), DL_OK);
    void* u = nullptr;
    ASSERT_EQ(builder.addUnion("U", &u), DL_OK);
    ASSERT_EQ(builder.addUnionField(u, "m", r::None, "A", false), DL_OK);
    // Refused for the repeated member name, but "Fresh" has been entered as a placeholder by then.
    // Without a definition for it, finish would stop on an unknown type.
    EXPECT_EQ(builder.addUnionField(u, "m", r::None, "Fresh", false), DL_TYPE_MISMATCH);
    std::vector<std::string> unknown;
    builder.getUnknownTypes(unknown);
    EXPECT_EQ(unknown, std::vector<std::string>{"Fresh"}) << "the refused member's placeholder stays";
    ASSERT_EQ(builder.addStructure("Fresh", nullptr), DL_OK);
    Variant schema;
    ASSERT_EQ(builder.finish(schema), DL_OK);
    auto built = unpack(schema);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->objects.size(), 2u);
    EXPECT_EQ(built->enums.size(), 1u);
    // The entries are NONE and "m" once: the refused member itself was not stored, only the
    // placeholder for its type.
    EXPECT_EQ(built->enums[0]->values.size(), 2u);
  }
  // A wrapper made before its enumeration was refused stays, and so does the
  // refused inner enumeration: a builder finished anyway is refused.
  {
    FbSchemaBuilder builder;
    void* u = nullptr;
    ASSERT_EQ(builder.addStructure("Root", nullptr), DL_OK);
    ASSERT_EQ(builder.addUnion("U", &u), DL_OK);
    ASSERT_EQ(builder.addUnionField(u, "m", r::None, "Single", false), DL_OK);
    // Takes the qualified name that the wrapped enumeration will need. "Single" is wanted as a
    // table by the union, so adding it as an enumeration creates a wrapper table "Single" and then
    // fails to place the inner enumeration.
    ASSERT_EQ(builder.addEnum("comm.datalayer.genericfb.Single", nullptr, r::Int), DL_OK);
    TraceScope trace;
    EXPECT_EQ(builder.addEnum("Single", nullptr, r::Int), DL_TYPE_MISMATCH);
    const auto errors = trace.unit.errors();
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "Failed to add enum to wrapper structure for union field with single enum."),
              errors.end());
    Variant schema;
    EXPECT_EQ(builder.finish(schema), DL_TYPE_MISMATCH);
    // The trace still holds the records of the refused addEnum, so the text from finish is
    // searched for instead of comparing the whole list.
    const auto finishErrors = trace.unit.errors();
    EXPECT_NE(std::find(finishErrors.begin(), finishErrors.end(), "Invalid schema. Verify failed."),
              finishErrors.end());
  }
}

// Nothing is rolled back after a refused field: the placeholder it made stays unknown.
TEST(GenericfbSchemaBuilder, RefusedFieldKeepsThePlaceholderItMade) {
  FbSchemaBuilder builder;
  void* root = nullptr;
  ASSERT_EQ(builder.addStructure("Root", &root), DL_OK);
  ASSERT_EQ(builder.addStructureField(root, "f", r::Int, "", false, false), DL_OK);
  EXPECT_EQ(builder.addStructureField(root, "f", r::None, "Later", false, false), DL_TYPE_MISMATCH);
  std::vector<std::string> unknown;
  ASSERT_EQ(builder.getUnknownTypes(unknown), DL_OK);
  EXPECT_EQ(unknown, std::vector<std::string>{"Later"});
  Variant schema;
  // "Later" is never defined, so the model cannot be finished although the field that named it was
  // refused.
  EXPECT_EQ(builder.finish(schema), DL_TYPE_MISMATCH);
}

TEST(GenericfbSchemaBuilder, EnumerationUsedAsUnionMemberBecomesAWrapperTable) {
  FbSchemaBuilder builder;
  // Names "Level" as a union member while it is undefined. Union members must be tables, which is
  // why the later enumeration has to be wrapped.
  ASSERT_NO_FATAL_FAILURE(addRootWithUnion(builder, "Level"));
  void* level = nullptr;
  // The returned handle belongs to the inner enumeration, not to the wrapper table, so the
  // enumerators added with it end up there. The documentation passed in is not carried over.
  ASSERT_EQ(builder.addEnum("Level", &level, r::UByte, {"dropped"}), DL_OK);
  ASSERT_EQ(builder.addEnumFieldInternal(level, "low", 0), DL_OK);
  ASSERT_EQ(builder.addEnumFieldInternal(level, "high", 1), DL_OK);
  Variant schema;
  ASSERT_EQ(builder.finish(schema), DL_OK);
  auto built = unpack(schema);
  ASSERT_NE(built, nullptr);
  const auto* wrapper = objectNamed(*built, "Level");
  ASSERT_NE(wrapper, nullptr);
  ASSERT_EQ(wrapper->fields.size(), 1u);
  EXPECT_EQ(wrapper->fields[0]->name, "autoField");
  // The wrapper keeps the name the union asked for, and the enumeration moves to a namespace of
  // its own, so the two do not clash.
  EXPECT_EQ(targetName(*built, *wrapper->fields[0]->type), "comm.datalayer.genericfb.Level");
  const reflection::EnumT* inner = built->enums[wrapper->fields[0]->type->index].get();
  EXPECT_EQ(inner->values.size(), 2u);
  EXPECT_TRUE(inner->documentation.empty());
}

TEST(GenericfbSchemaBuilder, UnionTakesAtMost255MembersNumberedInOrder) {
  FbSchemaBuilder builder;
  void* u = nullptr;
  ASSERT_EQ(builder.addUnion("U", &u), DL_OK);
  // The union type is stored in one byte and 0 is taken by NONE, which leaves 1 to 255 for
  // members. All of them share the table "T": types may repeat, member names may not.
  for (int i = 1; i <= 255; ++i) {
    ASSERT_EQ(builder.addUnionField(u, "m" + std::to_string(i), r::None, "T", false), DL_OK) << i;
  }
  TraceScope trace;
  EXPECT_EQ(builder.addUnionField(u, "m256", r::None, "T", false), DL_TYPE_MISMATCH);
  EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Invalid union field configuration."});
  ASSERT_EQ(builder.addStructure("T", nullptr), DL_OK);
  Variant schema;
  ASSERT_EQ(builder.finish(schema), DL_OK);
  auto built = unpack(schema);
  ASSERT_NE(built, nullptr);
  const auto& values = built->enums.at(0)->values;
  // 255 members plus NONE. The refused m256 left no entry, and each value equals its position in
  // the list.
  ASSERT_EQ(values.size(), 256u);
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i]->value, static_cast<int64_t>(i));
  }
  EXPECT_EQ(values[0]->name, "NONE");
  EXPECT_EQ(baseType(*values[0]->union_type), r::None);
  // NONE refers to no table, which is written as base type None with index -1.
  EXPECT_EQ(values[0]->union_type->index, -1);
}

TEST(GenericfbSchemaBuilder, EnumeratorValuesFromVariants) {
  FbSchemaBuilder builder;
  void* big = nullptr;
  ASSERT_EQ(builder.addEnum("Big", &big, r::ULong), DL_OK);
  // The variant type must match the underlying type exactly: a signed 64-bit value does not fit an
  // unsigned enumeration. An array type is judged by its element type, and a missing enumeration
  // gives false.
  EXPECT_TRUE(builder.checkEnumFieldType(VariantType::UINT64, big));
  EXPECT_TRUE(builder.checkEnumFieldType(VariantType::ARRAY_UINT64, big));
  EXPECT_FALSE(builder.checkEnumFieldType(VariantType::INT64, big));
  EXPECT_FALSE(builder.checkEnumFieldType(VariantType::UINT64, nullptr));
  // 0x8000000000000000 is one above the largest int64_t, the type in which the schema keeps
  // enumerator values. The call is accepted and the value reads back as 0, while 42 is kept
  // unchanged.
  ASSERT_EQ(builder.addEnumField(big, "huge", var(uint64_t{0x8000000000000000ull})), DL_OK);
  ASSERT_EQ(builder.addEnumField(big, "fits", var(uint64_t{42})), DL_OK);
  void* small = nullptr;
  ASSERT_EQ(builder.addEnum("Small", &small, r::Byte), DL_OK);
  ASSERT_EQ(builder.addEnumField(small, "neg", var(int8_t{-5})), DL_OK);
  EXPECT_EQ(builder.addEnumField(small, "text", var(std::string("x"))), DL_TYPE_MISMATCH);
  Variant schema;
  ASSERT_EQ(builder.finish(schema), DL_OK);
  auto built = unpack(schema);
  ASSERT_NE(built, nullptr);
  // Picks each definition by name, so the value checks do not depend on the order of the two
  // enumerations.
  const reflection::EnumT* bigDef = built->enums[0]->name == "Big" ? built->enums[0].get() : built->enums[1].get();
  const reflection::EnumT* smallDef = built->enums[0]->name == "Big" ? built->enums[1].get() : built->enums[0].get();
  EXPECT_EQ(bigDef->values.at(0)->value, 0);
  EXPECT_EQ(bigDef->values.at(1)->value, 42);
  EXPECT_EQ(smallDef->values.at(0)->value, -5);
}

TEST(GenericfbSchemaBuilder, OptionalScalarsSetTheAdvancedFeatureAndOptionalTablesAreNotRequired) {
  {
    // Without an optional scalar no advanced feature is set.
    FbSchemaBuilder plain;
    void* root = nullptr;
    ASSERT_EQ(plain.addStructure("Root", &root), DL_OK);
    ASSERT_EQ(plain.addStructureField(root, "plain", r::Int, "", false, false), DL_OK);
    Variant schema;
    ASSERT_EQ(plain.finish(schema), DL_OK);
    auto built = unpack(schema);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(static_cast<uint64_t>(built->advanced_features), 0u);
  }
  FbSchemaBuilder builder;
  void* root = nullptr;
  ASSERT_EQ(builder.addStructure("Root", &root), DL_OK);
  ASSERT_EQ(builder.addStructureField(root, "plain", r::Int, "", false, false), DL_OK);
  // An optional Int is what raises the feature value to 4. The optional string next to it is no
  // scalar; for it, optional means that the field is not marked required.
  ASSERT_EQ(builder.addStructureField(root, "maybe", r::Int, "", false, true), DL_OK);
  ASSERT_EQ(builder.addStructureField(root, "text", r::String, "", false, true), DL_OK);
  Variant schema;
  ASSERT_EQ(builder.finish(schema), DL_OK);
  auto built = unpack(schema);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(static_cast<uint64_t>(built->advanced_features), 4u);
  const auto* object = objectNamed(*built, "Root");
  EXPECT_TRUE(fieldNamed(*object, "maybe")->optional);
  EXPECT_FALSE(fieldNamed(*object, "plain")->optional);
  EXPECT_FALSE(fieldNamed(*object, "text")->required);
}

TEST(GenericfbSchemaBuilder, DeclarationFilesListWhatEachFileIncludes) {
  FbSchemaBuilder builder;
  // Applies to the types added from here on, Root and Same, until it is set again. Other is added
  // after the reset to "" and gets its file by name instead.
  builder.setDeclarationFile("main.fbs");
  void* root = nullptr;
  ASSERT_EQ(builder.addStructure("Root", &root), DL_OK);
  ASSERT_EQ(builder.addStructureField(root, "same", r::None, "Same", false, false), DL_OK);
  ASSERT_EQ(builder.addStructureField(root, "other", r::None, "Other", false, false), DL_OK);
  ASSERT_EQ(builder.addStructure("Same", nullptr), DL_OK);
  builder.setDeclarationFile("");
  ASSERT_EQ(builder.addStructure("Other", nullptr), DL_OK);
  ASSERT_EQ(builder.addTypeDeclarationFile("Other", "other.fbs"), DL_OK);
  Variant schema;
  ASSERT_EQ(builder.finish(schema), DL_OK);
  auto built = unpack(schema);
  ASSERT_NE(built, nullptr);
  ASSERT_EQ(built->fbs_files.size(), 2u);
  EXPECT_EQ(built->fbs_files[0]->filename, "main.fbs");
  // Root uses Same and Other. Same lives in the same file and needs no include, so "other.fbs" is
  // the one entry. Other refers to nothing, so its own list is empty.
  EXPECT_EQ(built->fbs_files[0]->included_filenames, std::vector<std::string>{"other.fbs"});
  EXPECT_EQ(built->fbs_files[1]->filename, "other.fbs");
  EXPECT_TRUE(built->fbs_files[1]->included_filenames.empty());
  EXPECT_EQ(objectNamed(*built, "Root")->declaration_file, "main.fbs");
}


// A table refused for its name stays in the model: finished anyway, the
// schema would name a table twice, which the data layer cannot read, so
// finish refuses it and the variant keeps the bytes.
TEST(GenericfbSchemaBuilder, ASchemaWithTheRefusedTableIsRefusedByFinishAndUnreadable) {
  // "Root" clashes with a table, "Zed" with the enumeration added below. Both must be refused at
  // once by addStructure and again by finish.
  for (const char* refused : {"Root", "Zed"}) {
    FbSchemaBuilder builder;
    void* root = nullptr;
    ASSERT_EQ(builder.addStructure("Root", &root), DL_OK);
    ASSERT_EQ(builder.addStructureField(root, "v", r::Int, "", false, false), DL_OK);
    ASSERT_EQ(builder.addEnum("Zed", nullptr, r::Int), DL_OK);
    EXPECT_EQ(builder.addStructure(refused, nullptr), DL_TYPE_MISMATCH) << refused;
    Variant schema;
    TraceScope trace;
    EXPECT_EQ(builder.finish(schema), DL_TYPE_MISMATCH) << refused;
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Invalid schema. Verify failed."}) << refused;
    // The bytes must be there, otherwise the failed parse below would merely show that an empty
    // variant cannot be read.
    ASSERT_EQ(schema.getType(), VariantType::FLATBUFFERS) << refused;
    FlatbufferJson converter;
    Variant data;
    EXPECT_NE(converter.parseJson(R"({"v": 1})", schema, &data, nullptr), DL_OK) << refused;
  }
}

// What a kept duplicate would write: two definitions of one name. Two names
// that escape alike give the same; the data layer refuses to read such a
// schema, so finish refuses it too and the variant keeps the bytes. One of
// each name reads. Tables, enumerations and fields alike.
TEST(GenericfbSchemaBuilder, TwoDefinitionsOfOneNameAreRefusedByFinishAndUnreadable) {
  enum Kind { Table, Enumeration, Field };
  // Adds one or two definitions of the given kind to a small model and returns the result of
  // finish. Because the lambda returns a value, it uses EXPECT checks: the fatal ASSERT forms
  // contain a plain return and would not compile here.
  auto build = [](bool second, Kind kind, Variant& schema) {
    FbSchemaBuilder builder;
    void* root = nullptr;
    EXPECT_EQ(builder.addStructure("Root", &root), DL_OK);
    EXPECT_EQ(builder.addStructureField(root, "v", r::Int, "", false, false), DL_OK);
    // Both names escape to "Z_d". The builder accepts the second one when it is added, unlike a
    // name repeated letter for letter, so the clash first shows when finish verifies the written
    // schema.
    for (const char* name : {"Z_d", "Z-d"}) {
      if (std::string(name) == "Z-d" && !second) break;
      if (kind == Enumeration) {
        void* e = nullptr;
        EXPECT_EQ(builder.addEnum(name, &e, r::Int), DL_OK);
        EXPECT_EQ(builder.addEnumFieldInternal(e, "A", 0), DL_OK);
      } else if (kind == Table) {
        EXPECT_EQ(builder.addStructure(name, nullptr), DL_OK);
      } else {
        EXPECT_EQ(builder.addStructureField(root, name, r::Int, "", false, false), DL_OK);
      }
    }
    return builder.finish(schema);
  };
  FlatbufferJson converter;
  Variant data;
  for (const Kind kind : {Table, Enumeration, Field}) {
    Variant once;
    ASSERT_EQ(build(false, kind, once), DL_OK) << kind;
    // The control case: the same model with one definition is readable, so the failure below is
    // due to the second definition.
    EXPECT_EQ(converter.parseJson(R"({"v": 1})", once, &data, nullptr), DL_OK) << kind;
    Variant twice;
    // Opened after the valid build, so the one expected record stems from the model with two
    // definitions.
    TraceScope trace;
    EXPECT_EQ(build(true, kind, twice), DL_TYPE_MISMATCH) << kind;
    EXPECT_EQ(trace.unit.errors(), std::vector<std::string>{"Invalid schema. Verify failed."}) << kind;
    ASSERT_EQ(twice.getType(), VariantType::FLATBUFFERS) << kind;
    auto model = unpack(twice);
    ASSERT_NE(model, nullptr);
    if (kind == Enumeration) {
      // Sorting by name puts the two equal names next to each other. For tables they follow "Root"
      // at positions 1 and 2, hence three objects in all.
      ASSERT_EQ(model->enums.size(), 2u);
      EXPECT_EQ(model->enums[0]->name, model->enums[1]->name);
    } else if (kind == Table) {
      ASSERT_EQ(model->objects.size(), 3u);
      EXPECT_EQ(model->objects[1]->name, model->objects[2]->name);
    }
    EXPECT_NE(converter.parseJson(R"({"v": 1})", twice, &data, nullptr), DL_OK) << kind;
  }
}

#include "comm/datalayer/schema_compare.h"

#include <flatbuffers/idl.h>
#include <gtest/gtest.h>

using comm::datalayer::SchemaCompare;
using comm::datalayer::unpackSchema;

namespace {

std::unique_ptr<reflection::SchemaT> compiled(const std::string& source) {
  flatbuffers::Parser parser;
  EXPECT_TRUE(parser.Parse(source.c_str())) << parser.error_;
  parser.Serialize();
  return unpackSchema(parser.builder_.GetBufferPointer(), parser.builder_.GetSize());
}

std::string compare(const std::string& parent, const std::string& child, bool names = false) {
  SchemaCompare::Options options;
  options.compareNames = names;
  return SchemaCompare::compareSchema(compiled(parent), compiled(child), options);
}

constexpr const char* kBase = R"(
enum Mode : byte { Off, On }
struct Pos { x:float; y:float; }
table Leaf { name:string; }
table Other { value:int; }
union Kind { Leaf, Other }
table Root { a:int; b:Mode; pos:Pos; leaves:[Leaf]; kind:Kind; self:Root; }
root_type Root;
)";

}  // namespace

TEST(SchemasSchemaCompare, CompatibleChildrenAnswerEmpty) {
  struct Case {
    const char* name;
    std::string child;
  };
  const Case cases[] = {
      {"identical", kBase},
      {"added field", R"(
enum Mode : byte { Off, On }
struct Pos { x:float; y:float; }
table Leaf { name:string; extra:long; }
table Other { value:int; }
union Kind { Leaf, Other }
table Root { a:int; b:Mode; pos:Pos; leaves:[Leaf]; kind:Kind; self:Root; more:string; }
root_type Root;)"},
      {"added enum value at end", R"(
enum Mode : byte { Off, On, Auto }
struct Pos { x:float; y:float; }
table Leaf { name:string; }
table Other { value:int; }
union Kind { Leaf, Other }
table Root { a:int; b:Mode; pos:Pos; leaves:[Leaf]; kind:Kind; self:Root; }
root_type Root;)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare(kBase, c.child), "") << c.name;
  }
}

TEST(SchemasSchemaCompare, FirstIncompatibilityIsNamed) {
  struct Case {
    std::string parent;
    std::string child;
    std::string message;
  };
  const Case cases[] = {
      {"table T { x:int; y:int; } root_type T;", "table T { y:int; } root_type T;", "T->x not found"},
      {"table T { a:int (id: 0); b:int (id: 1); c:int (id: 2); } root_type T;",
       "table T { a:int (id: 0); b:int (id: 2); c:int (id: 1); } root_type T;",
       "T->fields[fieldID]->id: parrent differs from child: 1 2"},
      {"table T { a:int; } root_type T;", "table T { a:long; } root_type T;",
       "T->fields[fieldID]->type->base_type: parrent differs from child: 7 9"},
      {"enum E : byte { A, B } table T { e:E; } root_type T;", "enum E : byte { A, X, B } table T { e:E; } root_type T;",
       "E->values[enumID]->name: parrent differs from child: B X"},
      {"enum E : byte { A, B, C } table T { e:E; } root_type T;", "enum E : byte { A, B } table T { e:E; } root_type T;",
       "E->values child has less elements"},
      {"struct S { x:int; } table T { s:S; } root_type T;", "table S { x:int; } table T { s:S; } root_type T;",
       "S->is_struct: parrent differs from child: 1 0"},
      {"table T { a:string (key); } root_type T;", "table T { a:string; } root_type T;",
       "T->fields[fieldID]->key: parrent differs from child: 1 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare(c.parent, c.child), c.message) << c.parent;
  }
}

TEST(SchemasSchemaCompare, NamesMatterOnlyWithTheFlag) {
  const std::string parent = "table T { a:int; } root_type T;";
  const std::string child = "table U { a:int; } root_type U;";
  EXPECT_EQ(compare(parent, child, false), "");
  EXPECT_EQ(compare(parent, child, true), "T->name: parrent differs from child: T U");
}

TEST(SchemasSchemaCompare, UnionMemberDifferenceIsReportedLikeAField) {
  std::string child = kBase;
  child.replace(child.find("table Other { value:int; }"), 26, "table Other { value:uint; }");
  EXPECT_EQ(compare(kBase, child), "Other->fields[fieldID]->type->base_type: parrent differs from child: 7 8");
}

TEST(SchemasSchemaCompare, SelfReferenceEndsAndMissingInputsAnswerMessages) {
  EXPECT_EQ(compare("table T { me:T; next:[T]; } root_type T;", "table T { me:T; next:[T]; } root_type T;"), "");
  SchemaCompare::Options options;
  EXPECT_FALSE(SchemaCompare::compareSchema(nullptr, compiled(kBase), options).empty());
  EXPECT_FALSE(SchemaCompare::compareSchema(compiled(kBase), compiled("table T { a:int; }"), options).empty());
  const uint8_t junk[16] = {8, 0, 0, 0, 'B', 'F', 'B', 'S', 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
  EXPECT_EQ(unpackSchema(junk, sizeof(junk)), nullptr);
  EXPECT_EQ(unpackSchema(junk, 8), nullptr);
}

TEST(SchemasSchemaCompare, FindFieldNameMatchesWholeNamesFromTheFront) {
  auto schema = compiled("table T { ab:int; a:int; } root_type T;");
  ASSERT_NE(schema, nullptr);
  const auto& fields = schema->root_table->fields;
  EXPECT_GE(SchemaCompare::findFieldName(fields, "a"), 0);
  EXPECT_EQ(fields[SchemaCompare::findFieldName(fields, "a")]->name, "a");
  EXPECT_EQ(SchemaCompare::findFieldName(fields, "b"), -1);
}

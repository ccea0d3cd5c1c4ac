// What the generator and the parser refuse for this target: constructs of
// text schemas, the same constructs from compiled schemas, names that are
// no identifiers, missing references and structs that contain themselves.

#include <filesystem>
#include <functional>

#include <flatbuffers/util.h>
#include <gtest/gtest.h>

#include "iec61131_generator/iec61131_generator.h"
#include "iec_test_util.h"
#include "testing/build_path.h"

using iec_test::TempDir;
namespace fs = std::filesystem;

namespace {

struct Outcome {
  bool generated = false;
  std::string error;
  size_t files = 0;
};

Outcome generateFrom(const flatbuffers::Parser& parser) {
  TempDir out;
  Outcome outcome;
  outcome.generated = flatbuffers::GenerateIEC61131(parser, out.slash(), "main");
  outcome.error = flatbuffers::iec61131::LastError();
  outcome.files = iec_test::readAll(out.path().parent_path() / out.path().filename()).size();
  return outcome;
}

// Loads a compiled schema as the compiler wrapper does: the parser is left
// in the empty namespace.
bool loadBinary(flatbuffers::Parser& parser, const std::string& bytes) {
  if (!parser.Deserialize(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
    return false;
  }
  parser.current_namespace_ = parser.empty_namespace_;
  return true;
}

// The compiled form of a text schema after a change to the parsed schema,
// as a compiled schema from outside can describe it.
std::string compiledAfter(const std::string& schema, const std::function<void(flatbuffers::Parser&)>& change) {
  flatbuffers::Parser parser;
  EXPECT_TRUE(parser.Parse(schema.c_str())) << parser.error_;
  change(parser);
  parser.Serialize();
  return std::string(reinterpret_cast<const char*>(parser.builder_.GetBufferPointer()), parser.builder_.GetSize());
}

flatbuffers::StructDef& structNamed(flatbuffers::Parser& parser, const std::string& name) {
  for (auto* def : parser.structs_.vec) {
    if (def->name == name) {
      return *def;
    }
  }
  throw std::runtime_error("no struct " + name);
}

}  // namespace

TEST(IecRefusals, TextSchemaConstructsAreRefusedByTheParser) {
  const std::pair<const char*, const char*> cases[] = {
      {"struct S { a:[int:3]; }\ntable T { s:S; }",
       "Arrays are not yet supported in all the specified programming languages."},
      {"table A {}\nunion U { A }\ntable T { u:[U]; }",
       "Vectors of unions are not yet supported in at least one of the specified programming languages."},
      {"table A {}\nstruct S { a:int; }\nunion U { A, S }\ntable T { u:U; }",
       "only tables can be union elements in the generated language: S"},
      {"table T { a:int = null; }",
       "Optional scalars are not yet supported in at least one of the specified programming languages."},
      {"table T { s:string = \"x\"; }",
       "Default values for strings and vectors are not supported in one of the specified programming languages"},
      {"table T { v:[int] = []; }",
       "Default values for strings and vectors are not supported in one of the specified programming languages"},
  };
  for (const auto& [schema, message] : cases) {
    const iec_test::Generation run = iec_test::generate(schema);
    EXPECT_FALSE(run.parsed) << schema;
    EXPECT_TRUE(run.parseError.ends_with(std::string("error: ") + message)) << run.parseError;
    EXPECT_TRUE(run.files.empty());
  }
}

TEST(IecRefusals, CompiledSchemaConstructsAreRefusedWithTheParsersMessages) {
  const std::pair<const char*, const char*> cases[] = {
      {"refused_array.bfbs", "Arrays are not yet supported in all the specified programming languages."},
      {"refused_union_vector.bfbs",
       "Vectors of unions are not yet supported in at least one of the specified programming languages."},
      {"refused_union_struct.bfbs", "only tables can be union elements in the generated language: P"},
  };
  for (const auto& [file, message] : cases) {
    std::string bytes;
    ASSERT_TRUE(flatbuffers::LoadFile((std::string(testing_support::buildPath(IEC_TEST_BFBS_DIR)) + "/" + file).c_str(), true, &bytes)) << file;
    flatbuffers::Parser parser;
    ASSERT_TRUE(loadBinary(parser, bytes)) << file;
    const Outcome outcome = generateFrom(parser);
    EXPECT_FALSE(outcome.generated) << file;
    EXPECT_EQ(outcome.error, message) << file;
    EXPECT_EQ(outcome.files, 0u) << file;
  }
}

TEST(IecRefusals, CompiledSchemaNamesMustBeIdentifiers) {
  const std::string schema = "namespace ns;\nenum E : byte { A }\ntable T { f:int; e:E; }\nroot_type T;\n";
  struct Case {
    const char* what;
    std::function<void(flatbuffers::Parser&)> change;
    const char* name;
  };
  const Case cases[] = {
      {"table", [](flatbuffers::Parser& p) { structNamed(p, "T").name = "x/evil"; }, "x/evil"},
      {"field", [](flatbuffers::Parser& p) { structNamed(p, "T").fields.vec[0]->name = "f\\g"; }, "f\\g"},
      {"enum", [](flatbuffers::Parser& p) { p.enums_.vec[0]->name = "E-1"; }, "E-1"},
      {"enum value",
       [](flatbuffers::Parser& p) {
         auto* value = const_cast<flatbuffers::EnumVal*>(p.enums_.vec[0]->Vals()[0]);
         value->name = "A B";
       },
       "A B"},
      {"namespace", [](flatbuffers::Parser& p) { p.namespaces_.back()->components = {"n/s"}; }, "n/s"},
      {"table", [](flatbuffers::Parser& p) { structNamed(p, "T").name = "9T"; }, "9T"},
  };
  for (const auto& c : cases) {
    const std::string bytes = compiledAfter(schema, c.change);
    flatbuffers::Parser parser;
    ASSERT_TRUE(loadBinary(parser, bytes)) << c.name;
    TempDir out;
    const std::string dir = out.file("gen") + "/";
    fs::create_directory(out.file("gen"));
    EXPECT_FALSE(flatbuffers::GenerateIEC61131(parser, dir, "main")) << c.name;
    const std::string error = flatbuffers::iec61131::LastError();
    EXPECT_NE(error.find(std::string("\"") + c.name + "\" is no identifier"), std::string::npos) << error;
    EXPECT_NE(error.find(c.what), std::string::npos) << error;
    // Nothing anywhere below the temporary folder but the empty output folder.
    EXPECT_TRUE(iec_test::readAll(out.path()).empty()) << c.name;
  }
}

TEST(IecRefusals, MissingReferenceIsRefusedNotFollowed) {
  flatbuffers::IDLOptions opts;
  opts.lang_to_generate = iec_test::kLangIec61131;
  const std::pair<const char*, std::function<void(flatbuffers::Parser&)>> cases[] = {
      {"table R { x:int; }\ntable T { r:R; }",
       [](flatbuffers::Parser& p) { structNamed(p, "T").fields.vec[0]->value.type.struct_def = nullptr; }},
      {"table R { x:int; }\ntable T { r:[R]; }",
       [](flatbuffers::Parser& p) { structNamed(p, "T").fields.vec[0]->value.type.struct_def = nullptr; }},
      {"table A {}\nunion U { A }\ntable T { u:U; }",
       [](flatbuffers::Parser& p) { structNamed(p, "T").fields.vec[1]->value.type.enum_def = nullptr; }},
  };
  for (const auto& [schema, change] : cases) {
    flatbuffers::Parser parser(opts);
    ASSERT_TRUE(parser.Parse(schema)) << parser.error_;
    change(parser);
    const Outcome outcome = generateFrom(parser);
    EXPECT_FALSE(outcome.generated) << schema;
    EXPECT_NE(outcome.error.find("refers to a missing definition"), std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.files, 0u);
  }
}

TEST(IecRefusals, StructContainingItselfIsRefused) {
  // A -> B -> A, and C -> C: no text schema can say this, a compiled one can.
  const std::string schema = "struct A { x:int; }\nstruct B { a:A; }\nstruct C { y:int; }\ntable T { b:B; }\n";
  const std::pair<const char*, std::function<void(flatbuffers::Parser&)>> cases[] = {
      {"A",
       [](flatbuffers::Parser& p) {
         structNamed(p, "A").fields.vec[0]->value.type =
             flatbuffers::Type(flatbuffers::BASE_TYPE_STRUCT, &structNamed(p, "B"));
       }},
      {"C",
       [](flatbuffers::Parser& p) {
         structNamed(p, "C").fields.vec[0]->value.type =
             flatbuffers::Type(flatbuffers::BASE_TYPE_STRUCT, &structNamed(p, "C"));
       }},
  };
  for (const auto& [name, change] : cases) {
    const std::string bytes = compiledAfter(schema, change);
    flatbuffers::Parser parser;
    ASSERT_TRUE(loadBinary(parser, bytes)) << name;
    const Outcome outcome = generateFrom(parser);
    EXPECT_FALSE(outcome.generated) << name;
    EXPECT_EQ(outcome.error, std::string("struct ") + name + " contains itself");
    EXPECT_EQ(outcome.files, 0u);
  }
}

TEST(IecRefusals, CompiledSchemaWithOptionalScalarsAndDefaultsIsGenerated) {
  // Accepted without the per-language checks when compiled elsewhere.
  flatbuffers::Parser plain;
  ASSERT_TRUE(plain.Parse("table T { a:int = null; s:string = \"x\"; }\nroot_type T;\n")) << plain.error_;
  plain.Serialize();
  const std::string bytes(reinterpret_cast<const char*>(plain.builder_.GetBufferPointer()), plain.builder_.GetSize());
  flatbuffers::Parser parser;
  ASSERT_TRUE(loadBinary(parser, bytes));
  TempDir out;
  ASSERT_TRUE(flatbuffers::GenerateIEC61131(parser, out.slash(), "main")) << flatbuffers::iec61131::LastError();
  const auto files = iec_test::readAll(out.path());
  EXPECT_EQ(files.count("T.getA.txt"), 1u);
  EXPECT_EQ(iec_test::structuralProblems(files), std::vector<std::string>{});
}

// What the parser refuses for this target in text schemas, what the
// generator writes for the same constructs from compiled schemas, and the
// little the generator refuses itself: names that would break a file name,
// missing references and structs that contain themselves.

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <flatbuffers/util.h>
#include <gtest/gtest.h>

#include "iec61131_generator/iec61131_generator.h"
#include "iec_test_util.h"
#include "testing/build_path.h"

using iec_test::TempDir;
namespace fs = std::filesystem;

namespace {

// Return value and file count of one run. Both are needed to tell a refusal before the first write
// from a run that stopped halfway: the latter also returns false but leaves files behind.
struct Outcome {
  bool generated = false;
  size_t files = 0;
};

// Runs the generator into a fresh folder and counts the files there before returning. The texts
// are dropped, so this suits tests that expect no output.
Outcome generateFrom(const flatbuffers::Parser& parser) {
  TempDir out;
  Outcome outcome;
  outcome.generated = flatbuffers::GenerateIEC61131(parser, out.slash(), "main");
  outcome.files = iec_test::readAll(out.path().parent_path() / out.path().filename()).size();
  return outcome;
}

// Loads a compiled schema as the compiler wrapper does: the parser is left
// in the empty namespace.
bool loadBinary(flatbuffers::Parser& parser, const std::string& bytes) {
  // Deserialize reports bytes it does not accept by returning false, and the namespace is then
  // left as it was.
  if (!parser.Deserialize(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
    return false;
  }
  // Own names take the prefix of the current namespace, so the empty one gives none: a table T
  // defined in ns is written as T.POU.txt, not ns_T.POU.txt.
  parser.current_namespace_ = parser.empty_namespace_;
  return true;
}

// The compiled form of a text schema after a change to the parsed schema,
// as a compiled schema from outside can describe it.
std::string compiledAfter(const std::string& schema, const std::function<void(flatbuffers::Parser&)>& change) {
  // No target language is set, so the parser's per-language checks do not refuse constructs such
  // as fixed arrays in the schema.
  flatbuffers::Parser parser;
  EXPECT_TRUE(parser.Parse(schema.c_str())) << parser.error_;
  // The change has to come after parsing and before Serialize: it then reaches the compiled bytes
  // without passing the checks for text schemas.
  change(parser);
  parser.Serialize();
  // The bytes belong to the parser's builder, which ends with this function, so they are copied.
  // The explicit size matters because compiled data can contain zero bytes.
  return std::string(reinterpret_cast<const char*>(parser.builder_.GetBufferPointer()), parser.builder_.GetSize());
}

// The files generated from a compiled schema; none, with a failure, when
// it cannot be loaded or generated.
std::map<std::string, std::string> generatedFrom(const std::string& bytes) {
  flatbuffers::Parser parser;
  if (!loadBinary(parser, bytes)) {
    // ADD_FAILURE records the failure without leaving the function, which ASSERT could not do here
    // because the function returns a value. Callers get an empty map and must check that a file is
    // there before they use at().
    ADD_FAILURE() << "the compiled schema does not load";
    return {};
  }
  TempDir out;
  if (!flatbuffers::GenerateIEC61131(parser, out.slash(), "main")) {
    ADD_FAILURE() << "the generator refused the compiled schema or could not write";
    return {};
  }
  return iec_test::readAll(out.path());
}

// Finds a struct or table by its name without namespace and returns the parser's own object, so
// changes through the reference alter the schema. The first match wins. After a rename the old
// name is no longer found and the call throws, which fails the test.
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
  // Each schema is paired with the end of the error it must cause. Where the message names the
  // offending type, as with the union member S, that name is part of the comparison.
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
    // The parser puts the position in front of its message, so only the end is compared, from the
    // word error onward.
    EXPECT_TRUE(run.parseError.ends_with(std::string("error: ") + message)) << run.parseError;
    EXPECT_TRUE(run.files.empty());
  }
}

TEST(IecRefusals, CompiledSchemaConstructsAreGenerated) {
  struct Case {
    const char* file;
    const char* method;  // a file that must be there
    // An entry may span several lines; it is searched for as one piece of text, so its line breaks
    // and indentation have to match as well.
    std::vector<std::string> lines;  // lines it holds
    std::vector<std::string> absent;  // files that must not be there
  };
  // In union_vector.bfbs the offset 6 is slot 1, because the field with the union types takes the
  // slot before items. Elements are 4-byte offsets, hence j * 4 and elem_size:=4. The fixed array
  // v becomes an input of createTriple but gets no accessor, and both spellings of that file name
  // are ruled out. P is 2 because NONE takes 0 and the first member 1.
  const std::vector<Case> cases = {
      {"union_vector.bfbs",
       "Holder.getItems.txt",
       {"(*\nReturn a pointer to Table from the table.\n*)\n\nMETHOD PUBLIC getItems : POINTER TO Table\n"
        "VAR_INPUT\n    j: UDINT;\n    items1: Table;\nEND_VAR\n"
        "VAR\n    o: UDINT;\n    p: UDINT;\n    t: Table;\nEND_VAR\n" + iec_test::sep() +
        "o := _offset(vtable_offset:=6);\nIF o<>0 THEN\n    p := _vector(offset:=o) + j * 4 - bb_pos;\n"
        "    t := _union(t:=items1, offset:=p);\n    getItems := ADR(t);\nELSE\n    getItems := 0;\nEND_IF\n"},
       {}},
      {"union_vector.bfbs", "Holder.getItemsLength.txt", {"    getItemsLength := _vector_len(offset:=o);\n"}, {}},
      {"union_vector.bfbs", "Holder.createItemsVector.txt", {"builder.startVector(elem_size:=4"}, {}},
      {"array_in_struct.bfbs",
       "Triple.createTriple.txt",
       {"    v: INT; \n"},
       {"Triple.GetV.txt", "Triple.getV.txt"}},
      {"union_of_struct.bfbs", "AP.DUT.txt", {"    P := 2\n"}, {}},
      {"union_of_struct.bfbs", "Holder.verifyHolder.txt", {"    P1: P;\n", "P1.verifyP(data, size, "}, {}},
  };
  for (const Case& c : cases) {
    std::string bytes;
    // The second argument of LoadFile asks for binary mode, so the bytes arrive unchanged.
    ASSERT_TRUE(flatbuffers::LoadFile((std::string(testing_support::buildPath(IEC_TEST_BFBS_DIR)) + "/" + c.file).c_str(), true, &bytes)) << c.file;
    flatbuffers::Parser parser;
    ASSERT_TRUE(loadBinary(parser, bytes)) << c.file;
    TempDir out;
    ASSERT_TRUE(flatbuffers::GenerateIEC61131(parser, out.slash(), "main"))
        << c.file;
    const auto files = iec_test::readAll(out.path());
    // This has to be fatal: at() below throws for a name that is not in the map.
    ASSERT_EQ(files.count(c.method), 1u) << c.file << " " << c.method;
    for (const std::string& line : c.lines) {
      EXPECT_NE(files.at(c.method).find(line), std::string::npos) << c.method << " lacks\n" << line << "\nin\n"
                                                                  << files.at(c.method);
    }
    for (const std::string& name : c.absent) EXPECT_EQ(files.count(name), 0u) << name;
  }
}

// A fixed array of a keyed struct names that struct as a field of a struct
// type does: it gets the member named after the field, but no "1" member,
// which only struct and table fields get.
TEST(IecRefusals, CompiledArrayOfAKeyedStructGetsTheKeyedMember) {
  // The empty change compiles the schema as it stands. The detour is needed because the parser
  // refuses fixed arrays in a text schema for this target.
  const std::string bytes = compiledAfter(
      "struct K { k:int (key); }\nstruct Pair { a:[K:2]; b:K; c:[int:2]; }\ntable T { p:Pair; }\nroot_type T;\n",
      [](flatbuffers::Parser&) {});
  const auto files = generatedFrom(bytes);
  ASSERT_EQ(files.count("Pair.POU.txt"), 1u);
  const std::string& declaration = files.at("Pair.POU.txt");
  // The array a adds one line, the keyed member a. The plain struct field b adds two, the keyed
  // member b and the instance b1. The text is matched as one block, so the order counts too.
  EXPECT_NE(declaration.find("    _builder: REFERENCE TO flatbuffers.FlatBufferBuilder;\n    a: K;\n    b: K;\n"
                             "    b1: K;\n    _bb: flatbuffers.ByteBuffer;\n"),
            std::string::npos)
      << declaration;
  // The search covers the whole declaration, so a1 must not occur anywhere in it. The next check
  // shows that c, an array of plain integers, gets no member at all.
  EXPECT_EQ(declaration.find("a1"), std::string::npos) << declaration;
  EXPECT_EQ(declaration.find("    c:"), std::string::npos) << declaration;
}

TEST(IecRefusals, CompiledSchemaNamesAreWrittenAsTheyStandUnlessTheyBreakAFileName) {
  const std::string schema = "namespace ns;\nenum E : byte { A }\ntable T { f:int; e:E; }\nroot_type T;\n";
  struct Case {
    // Labels the kind of name that is changed. The loop also uses it to pick out the enum value,
    // whose name ends up in the text and not in a file name.
    const char* what;
    std::function<void(flatbuffers::Parser&)> change;
    const char* name;
    bool refused;
    const char* file;  // written when not refused
  };
  // A digit in front, a minus sign, a backslash or a space is written unchanged, as in 9T.POU.txt.
  // A slash separates folders in a path, so each name with one is refused. That includes the
  // namespace, although no file name here carries a namespace prefix.
  const Case cases[] = {
      {"table", [](flatbuffers::Parser& p) { structNamed(p, "T").name = "9T"; }, "9T", false, "9T.POU.txt"},
      {"field", [](flatbuffers::Parser& p) { structNamed(p, "T").fields.vec[0]->name = "f\\g"; }, "f\\g", false,
       "T.getF\\g.txt"},
      {"enum", [](flatbuffers::Parser& p) { p.enums_.vec[0]->name = "E-1"; }, "E-1", false, "E-1.DUT.txt"},
      {"enum value",
       [](flatbuffers::Parser& p) {
         // Vals() gives out pointers to const, so the cast is needed to rename the value in place.
         auto* value = const_cast<flatbuffers::EnumVal*>(p.enums_.vec[0]->Vals()[0]);
         value->name = "A B";
       },
       "A B", false, "E.DUT.txt"},
      {"table", [](flatbuffers::Parser& p) { structNamed(p, "T").name = "x/evil"; }, "x/evil", true, nullptr},
      {"field", [](flatbuffers::Parser& p) { structNamed(p, "T").fields.vec[0]->name = "f/../../g"; }, "f/../../g",
       true, nullptr},
      {"enum", [](flatbuffers::Parser& p) { p.enums_.vec[0]->name = "E/1"; }, "E/1", true, nullptr},
      {"namespace", [](flatbuffers::Parser& p) { p.namespaces_.back()->components = {"n/s"}; }, "n/s", true,
       nullptr},
  };
  for (const auto& c : cases) {
    const std::string bytes = compiledAfter(schema, c.change);
    flatbuffers::Parser parser;
    ASSERT_TRUE(loadBinary(parser, bytes)) << c.name;
    TempDir out;
    // The output folder lies one level inside the temporary folder, so a file that climbs out of
    // gen by one level still lands where the last check looks.
    const std::string dir = out.file("gen") + "/";
    fs::create_directory(out.file("gen"));
    const bool generated = flatbuffers::GenerateIEC61131(parser, dir, "main");
    if (!c.refused) {
      EXPECT_TRUE(generated) << c.name;
      EXPECT_EQ(iec_test::readAll(out.file("gen")).count(c.file), 1u) << c.file;
      if (std::string(c.what) == "enum value") {
        // The name A B does not occur in the file name E.DUT.txt, so the text has to be read to
        // see that it was kept.
        EXPECT_NE(iec_test::readAll(out.file("gen")).at(c.file).find("    A B := 0\n"), std::string::npos);
      }
      continue;
    }
    EXPECT_FALSE(generated) << c.name;
    // Nothing anywhere below the temporary folder but the empty output folder.
    EXPECT_TRUE(iec_test::readAll(out.path()).empty()) << c.name;
  }
}

TEST(IecRefusals, MissingReferenceIsRefusedNotFollowed) {
  flatbuffers::IDLOptions opts;
  opts.lang_to_generate = iec_test::kLangIec61131;
  // The pointers are cleared in the parsed schema, which goes straight to the generator without
  // being compiled. The union case uses fields.vec[1] because the parser puts the field u_type
  // before u.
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
    // In the first two cases R is complete and could be written on its own. A count of 0 shows
    // that the references are checked before the first file is written.
    EXPECT_EQ(outcome.files, 0u);
  }
}

TEST(IecRefusals, StructContainingItselfIsRefused) {
  // A -> B -> A, and C -> C: no text schema can say this, a compiled one can.
  const std::string schema = "struct A { x:int; }\nstruct B { a:A; }\nstruct C { y:int; }\ntable T { b:B; }\n";
  // Each change replaces a field's type so that the definitions form a loop. In the first case x
  // of A becomes a B, whose field a is an A. In the last, y of C becomes the table T, whose field
  // b becomes a C.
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
      // Through a table: the struct builder would take the table's fields as
      // its inputs, and so its own again.
      {"C",
       [](flatbuffers::Parser& p) {
         structNamed(p, "C").fields.vec[0]->value.type =
             flatbuffers::Type(flatbuffers::BASE_TYPE_STRUCT, &structNamed(p, "T"));
         structNamed(p, "T").fields.vec[0]->value.type =
             flatbuffers::Type(flatbuffers::BASE_TYPE_STRUCT, &structNamed(p, "C"));
       }},
  };
  for (const auto& [name, change] : cases) {
    // The loop survives compiling and loading, so it is the generator that has to notice it.
    // Following the fields without a check would never end.
    const std::string bytes = compiledAfter(schema, change);
    flatbuffers::Parser parser;
    ASSERT_TRUE(loadBinary(parser, bytes)) << name;
    const Outcome outcome = generateFrom(parser);
    EXPECT_FALSE(outcome.generated) << name;
    EXPECT_EQ(outcome.files, 0u);
  }
}

TEST(IecRefusals, CompiledSchemaWithOptionalScalarsAndDefaultsIsGenerated) {
  // Accepted without the per-language checks when compiled elsewhere.
  flatbuffers::Parser plain;
  // Both fields use constructs that the parser refuses in a text schema for this target. This
  // parser has no target language set and accepts them.
  ASSERT_TRUE(plain.Parse("table T { a:int = null; s:string = \"x\"; }\nroot_type T;\n")) << plain.error_;
  plain.Serialize();
  const std::string bytes(reinterpret_cast<const char*>(plain.builder_.GetBufferPointer()), plain.builder_.GetSize());
  const auto files = generatedFrom(bytes);
  // If loading or generating fails, the map is empty and this count is 0, so the check below
  // cannot pass on its own with no files to look at.
  EXPECT_EQ(files.count("T.getA.txt"), 1u);
  EXPECT_EQ(iec_test::structuralProblems(files), std::vector<std::string>{});
}

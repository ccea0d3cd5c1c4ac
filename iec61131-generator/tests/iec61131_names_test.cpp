// Names, keywords, namespaces, included schemas, enums of every underlying
// type, and where a run stops when a file cannot be written.

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "iec61131_generator/iec61131_generator.h"
#include "iec_test_util.h"

using iec_test::expand;
using iec_test::generate;
using iec_test::Generation;
using iec_test::preamble;
using iec_test::TempDir;
namespace fs = std::filesystem;

namespace {

// Looks up one generated file by name and returns a copy of its text. An absent file gives a
// marker that holds its name instead of an exception, so the expectation using it fails with an
// ordinary message.
std::string fileOf(const Generation& run, const std::string& name) {
  auto it = run.files.find(name);
  return it == run.files.end() ? std::string("<missing " + name + ">") : it->second;
}

}  // namespace

TEST(IecNames, EscapeKeywordComparesInUpperCaseAndKeepsTheLetters) {
  flatbuffers::Parser parser;
  const std::string path;
  const std::string file;
  flatbuffers::iec61131::IEC61131Generator generator(parser, path, file);
  // A match adds one underscore at the end and leaves the case alone, so Sub gives Sub_ and EXST
  // gives EXST_. The whole name has to match: Types and subs begin with the keywords type and sub
  // but come back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"Type", "Type_"}, {"type", "type_"}, {"Sub", "Sub_"},   {"sub", "sub_"},     {"exst", "exst_"},
      {"EXST", "EXST_"}, {"and", "and_"},   {"s", "s_"},       {"end_var", "end_var_"}, {"__uxint", "__uxint_"},
      {"NONE", "NONE"},  {"Types", "Types"}, {"subs", "subs"}, {"SINTX", "SINTX"},  {"node", "node"}};
  for (const auto& [name, escaped] : cases) {
    EXPECT_EQ(generator.EscapeKeyword(name), escaped) << name;
  }
  // Each component is followed by an underscore, the last one too, so the result can stand
  // directly before a name. The components a and b give a_b_, while a namespace without components
  // adds nothing.
  flatbuffers::Namespace ns;
  EXPECT_EQ(flatbuffers::iec61131::IEC61131Generator::GenNameSpace(ns), "");
  ns.components = {"a", "b"};
  EXPECT_EQ(flatbuffers::iec61131::IEC61131Generator::GenNameSpace(ns), "a_b_");
}

// Each declaration is a complete schema with a single enum. The whole file is compared, so a
// change in spacing, in the commas between values or in the missing line break after END_TYPE
// shows up here.
TEST(IecNames, EnumOfEveryUnderlyingType) {
  struct Case {
    const char* declaration;
    const char* values;
  };
  // The values text runs from the first value to the line that closes the list with the IEC type.
  // A value left out of the schema is still printed: after A = -5, B comes out as -4. Value names
  // follow the keyword rule as well, so and becomes and_ while NONE stays.
  const Case cases[] = {
      {"enum E : byte { A = -128, B = 127 }", "    A := -128,\n    B := 127\n)BYTE;\n"},
      {"enum E : ubyte { A = 0, B = 255 }", "    A := 0,\n    B := 255\n)USINT;\n"},
      {"enum E : short { A = -32768 }", "    A := -32768\n)INT;\n"},
      {"enum E : ushort { A = 65535 }", "    A := 65535\n)UINT;\n"},
      {"enum E : int { A = -5, B }", "    A := -5,\n    B := -4\n)DINT;\n"},
      {"enum E : uint { A = 4294967295 }", "    A := 4294967295\n)UDINT;\n"},
      {"enum E : long { A = -9223372036854775807, B = 9223372036854775807 }",
       "    A := -9223372036854775807,\n    B := 9223372036854775807\n)LINT;\n"},
      // Above the signed range: printed unsigned.
      {"enum E : ulong { A = 1, B = 18446744073709551615 }", "    A := 1,\n    B := 18446744073709551615\n)ULINT;\n"},
      {"enum E : int { and, NONE, Sub }", "    and_ := 0,\n    NONE := 1,\n    Sub_ := 2\n)DINT;\n"},
      {"enum E : short {\n  /// first\n  A\n}", "    /// first\n    A := 0\n)INT;\n"},
  };
  for (const auto& c : cases) {
    const Generation run = generate(c.declaration);
    // ASSERT leaves the whole test, so declarations after a failing one are not tried. The EXPECT
    // checks further down let the loop go on.
    ASSERT_TRUE(run.parsed) << c.declaration << ": " << run.parseError;
    ASSERT_TRUE(run.generated) << c.declaration;
    // Comparing the full set of names also rules out extra files: an enum alone produces exactly
    // one.
    EXPECT_EQ(iec_test::names(run.files), std::set<std::string>{"E.DUT.txt"});
    EXPECT_EQ(fileOf(run, "E.DUT.txt"), preamble() + "{attribute 'qualified_only'}\nTYPE E :\n(\n" + c.values +
                                            "END_TYPE")
        << c.declaration;
  }
}

// The table and both fields are named with keywords, so each place that writes a name has to
// choose between the plain and the escaped form.
TEST(IecNames, KeywordTableWithoutNamespaceIsEscapedEverywhere) {
  const Generation run = generate("table type { Sub:int; exst:string; }\nroot_type type;\n");
  ASSERT_TRUE(run.generated);
  // The preamble is skipped by its length. The next 38 characters end inside the word flatbuffers:
  // 21 up to the space after type_, 8 for EXTENDS and its space, 9 for flatbuffe.
  EXPECT_EQ(fileOf(run, "type_.POU.txt").substr(preamble("", true).size(), 38),
            "FUNCTION_BLOCK type_ EXTENDS flatbuffe");
  // The method names keep the field's name; inputs and locals are escaped.
  EXPECT_NE(fileOf(run, "type_.getSub.txt").find("METHOD PUBLIC getSub : DINT\n"), std::string::npos);
  EXPECT_NE(fileOf(run, "type_.addSub.txt").find("    Sub_: DINT; \n"), std::string::npos);
  // The argument o is the slot of the field, 0 for the first one, and d is its default. Only x
  // refers to the method's input, so only x carries the underscore.
  EXPECT_NE(fileOf(run, "type_.addSub.txt").find("_builder.add_DINT(o:=0, x:=Sub_, d:=0);"), std::string::npos);
  // The block name before the dot of a file name is escaped, but inside a method name the table's
  // name stays plain, as in getRootAstype and createtype. The return type is a type name and is
  // escaped again.
  EXPECT_NE(fileOf(run, "type_.getRootAstype.txt").find("METHOD getRootAstype : type_\n"), std::string::npos);
  EXPECT_NE(fileOf(run, "type_._assign.txt").find("Set the values of a type_ and return it.\n"), std::string::npos);
  // The string input needs an extra step: exst_ goes into createString, and the result is kept in
  // exstOffset, which is no keyword and gets no underscore. The scalar Sub_ goes straight to its
  // adder.
  const std::string create = fileOf(run, "type_.createtype.txt");
  EXPECT_NE(create.find("    Sub_: DINT; \n     exst_: STRING;\n END_VAR\n"), std::string::npos) << create;
  EXPECT_NE(create.find("exstOffset := builder.createString(exst_);\n"), std::string::npos) << create;
  EXPECT_NE(create.find("addSub(Sub_:=Sub_);\naddExst(exstOffset:=exstOffset);\n"), std::string::npos) << create;
}

TEST(IecNames, NamespaceGivesPrefixAndPreambleLine) {
  const Generation run = generate("namespace a.b;\ntable type { v:int; }\nroot_type type;\n");
  ASSERT_TRUE(run.generated);
  // a_b_type is no keyword: not escaped.
  EXPECT_EQ(fileOf(run, "a_b_type.POU.txt"), preamble("a\\b", true) + expand(R"(FUNCTION_BLOCK a_b_type EXTENDS flatbuffers.Table
VAR_INPUT
END_VAR
VAR_OUTPUT
END_VAR
VAR
    _builder: REFERENCE TO flatbuffers.FlatBufferBuilder;
    _bb: flatbuffers.ByteBuffer;
END_VAR
{SEP}
)"));
  // With a start position of 0, rfind can match only at the beginning of the text, so a result of
  // 0 means that the file starts with this string. The other prefix checks work the same way.
  EXPECT_EQ(fileOf(run, "a_b_type.getRootAstype.txt").rfind(preamble("a\\b") + "(*\n", 0), 0u);
  EXPECT_EQ(iec_test::structuralProblems(run.files), std::vector<std::string>{});
}

TEST(IecNames, OwnNamesTakeTheNamespaceInForceReferencesTheirOwn) {
  // A text schema ends in namespace c: every own name carries c_, while a
  // referenced definition carries the prefix of its own namespace.
  const Generation run = generate(
      "namespace a.b;\nenum Mode : ubyte { Off, On }\nstruct Axis { x:float; mode:Mode; }\n"
      "namespace c;\ntable Holder { axis:a.b.Axis; mode:a.b.Mode; }\nroot_type Holder;\n");
  ASSERT_TRUE(run.generated);
  // Two namespaces meet in one file: the preamble gives a\b, where Mode is defined, while the name
  // carries the c_ of the namespace the schema ends in.
  EXPECT_EQ(fileOf(run, "c_Mode.DUT.txt").rfind(preamble("a\\b") + "{attribute 'qualified_only'}\nTYPE c_Mode :\n", 0),
            0u);
  // The instance for a struct field is the field name with 1 appended. Its type is a_b_Axis,
  // although the block for Axis is itself written as c_Axis.
  EXPECT_NE(fileOf(run, "c_Holder.POU.txt").find("    axis1: a_b_Axis;\n"), std::string::npos);
  EXPECT_NE(fileOf(run, "c_Holder.getMode.txt").find("METHOD PUBLIC getMode : a_b_Mode\n"), std::string::npos);
  EXPECT_NE(fileOf(run, "c_Holder.addMode.txt").find("    mode: a_b_Mode;\n"), std::string::npos);
  EXPECT_EQ(fileOf(run, "c_Axis.POU.txt").rfind(preamble("a\\b", true) + "FUNCTION_BLOCK c_Axis ", 0), 0u);
  // The output refers to a_b_Axis and a_b_Mode while its own declarations are c_Axis and c_Mode,
  // so both names are handed to the check.
  EXPECT_EQ(iec_test::structuralProblems(run.files, {"a_b_Axis", "a_b_Mode"}), std::vector<std::string>{});
}

TEST(IecNames, IncludedDefinitionsOnlyWhenGeneratingForAllFiles) {
  TempDir dir;
  iec_test::writeFile(dir.file("inc.fbs"), "namespace other;\ntable Inc { x:int; }\n");
  const std::string main = "include \"inc.fbs\";\ntable Main { i:other.Inc; }\nroot_type Main;\n";
  // The second argument turns generation for included files on or off, and the third is the folder
  // in which inc.fbs is found.
  const Generation own = generate(main, false, dir.path().string());
  ASSERT_TRUE(own.parsed) << own.parseError;
  ASSERT_TRUE(own.generated);
  for (const auto& [name, text] : own.files) {
    EXPECT_EQ(name.rfind("Main.", 0), 0u) << name;
  }
  // The reference to other_Inc is written even though this run produces no file for Inc.
  EXPECT_NE(fileOf(own, "Main.POU.txt").find("    i1: other_Inc;\n"), std::string::npos);
  const Generation all = generate(main, true, dir.path().string());
  ASSERT_TRUE(all.generated);
  // The main schema is in no namespace, so Inc has no prefix in its own file. Its namespace still
  // shows in the preamble.
  EXPECT_EQ(fileOf(all, "Inc.POU.txt").rfind(preamble("other", true) + "FUNCTION_BLOCK Inc EXTENDS", 0), 0u);
  // The factor of two rests on both tables writing equally many files, since each has one field. A
  // field added to only one of them would break this equality.
  EXPECT_EQ(all.files.size(), own.files.size() * 2);
}

TEST(IecNames, TableWithoutFieldsAndScalarDefaults) {
  const Generation run = generate(
      "table Empty {}\n"
      "table D { r:float = 2.5; flags:[bool]; ds:[double]; gone:int (deprecated); last:short; }\n"
      "root_type D;\n");
  ASSERT_TRUE(run.generated);
  // Without fields the builder is the only input, the second VAR block is empty and the table
  // starts with 0 slots. The reference check still comes before the first use of _builder.
  EXPECT_EQ(fileOf(run, "Empty.createEmpty.txt"), preamble() + expand(R"((*
Creates a table in the Flatbuffer and returns the offset to it.
*)

METHOD PUBLIC createEmpty : UDINT
VAR_INPUT
    builder: REFERENCE TO flatbuffers.FlatBufferBuilder;
END_VAR
VAR
END_VAR
{SEP}
_builder REF= builder;
IF NOT __ISVALIDREF(_builder) THEN
  SysExceptGenerateException(RTSEXCPT_INVALID_HANDLE);
END_IF
_builder.startTable(numfields:=0);
createEmpty := endEmpty();
)"));
  // The line breaks on both sides pin the whole condition: with no fields, nothing is joined to
  // verifyTable by AND.
  EXPECT_NE(fileOf(run, "Empty.verifyEmpty.txt").find("\nIF verifier.verifyTable() THEN\n"), std::string::npos);
  // No adders: declaration, root, _assign, _init, verifiers, start, create, end.
  size_t emptyFiles = 0;
  for (const auto& [name, text] : run.files) {
    emptyFiles += name.rfind("Empty.", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(emptyFiles, 9u);
  EXPECT_NE(fileOf(run, "D.getR.txt").find("    getR := 2.5;\n"), std::string::npos);
  const std::string verify = fileOf(run, "D.verifyD.txt");
  // A field's vtable offset is 4 + 2 * slot: r is at 4, flags at 6, ds at 8 and last, in slot 4,
  // at 12. The deprecated field would be at 10 and is not verified, so the offsets jump from 8 to
  // 12.
  EXPECT_NE(verify.find("AND (verifier.verifyVector_Scalar(6, SIZEOF(BOOL))) AND (verifier.verifyVector_Scalar(8, "
                        "SIZEOF(LREAL))) AND verifier.verifyScalar(12) THEN\n"),
            std::string::npos)
      << verify;
  // The index is multiplied by the element size in bytes, 1 for a BOOL here and 8 for an LREAL
  // below.
  EXPECT_NE(fileOf(run, "D.getFlags.txt").find("temp := _vector(offset:=o) + j * 1;\n"), std::string::npos);
  EXPECT_NE(fileOf(run, "D.getDs.txt").find("temp := _vector(offset:=o) + j * 8;\n"), std::string::npos);
  // The deprecated field keeps its slot: last is slot 4 and counts in 5.
  EXPECT_NE(fileOf(run, "D.addLast.txt").find("_builder.add_INT(o:=4, x:=last, d:=0);"), std::string::npos);
  EXPECT_NE(fileOf(run, "D.startD.txt").find("_builder.startTable(numfields:=5);"), std::string::npos);
  // Counts cannot be negative, so a sum of 0 means that neither file exists.
  EXPECT_EQ(run.files.count("D.getGone.txt") + run.files.count("D.addGone.txt"), 0u);
}

TEST(IecNames, ManyDefinitionsAndLongFieldListsAreGeneratedCompletely) {
  std::string schema;
  constexpr int kTables = 300;
  constexpr int kFields = 3;
  constexpr int kWideFields = 200;
  for (int t = 0; t < kTables; ++t) {
    schema += "table T" + std::to_string(t) + " {";
    for (int f = 0; f < kFields; ++f) {
      schema += " f" + std::to_string(f) + ":int;";
    }
    schema += " }\n";
  }
  schema += "table Wide {";
  for (int f = 0; f < kWideFields; ++f) {
    schema += " w" + std::to_string(f) + ":long;";
  }
  schema += " }\nroot_type Wide;\n";
  const Generation run = generate(schema);
  ASSERT_TRUE(run.generated);
  // A table of n scalar fields: declaration, root, _assign, _init, two
  // verifiers, start, create, end and per field an accessor and an adder.
  auto perTable = [](int n) { return static_cast<size_t>(9 + 2 * n); };
  EXPECT_EQ(run.files.size(), kTables * perTable(kFields) + perTable(kWideFields));
  EXPECT_NE(fileOf(run, "Wide.startWide.txt").find("numfields:=200"), std::string::npos);
  // The last of the 200 fields sits in slot 199, which shows that the long list was followed to
  // its end.
  EXPECT_NE(fileOf(run, "Wide.addW199.txt").find("_builder.add_LINT(o:=199, x:=w199, d:=0);"), std::string::npos);
  EXPECT_EQ(iec_test::structuralProblems(run.files), std::vector<std::string>{});
}

TEST(IecNames, FirstFailedWriteEndsTheRun) {
  // Order of a table T { s:string; n:int; }: declaration, root access,
  // _assign, _init, verifiers, accessors, start, create, adders, end.
  const std::vector<std::string> order = {
      "T.POU.txt",   "T.getRootAsT.txt", "T._assign.txt", "T._init.txt",  "T.verify.txt",
      "T.verifyT.txt", "T.getS.txt",     "T.getSAsBytePtr.txt", "T.getN.txt", "T.startT.txt",
      "T.createT.txt", "T.addS.txt",     "T.addN.txt",    "T.endT.txt"};
  const std::string schema = "enum E : byte { A }\ntable T { s:string; n:int; }\nroot_type T;\n";
  std::vector<std::string> blocked = order;
  // Enums are written before tables, so the enum's file goes to the front and can block the run
  // before T is begun.
  blocked.insert(blocked.begin(), "E.DUT.txt");
  for (size_t index = 0; index < blocked.size(); ++index) {
    // Each pass has its own parser and output folder, so no file from an earlier pass can be
    // counted as written.
    flatbuffers::IDLOptions opts;
    opts.lang_to_generate = iec_test::kLangIec61131;
    flatbuffers::Parser parser(opts);
    ASSERT_TRUE(parser.Parse(schema.c_str())) << parser.error_;
    TempDir out;
    // A folder where the file should go cannot be written.
    fs::create_directory(out.path() / blocked[index]);
    EXPECT_FALSE(flatbuffers::GenerateIEC61131(parser, out.slash(), "main")) << blocked[index];
    // Exactly the files before the blocked one must exist. With index 0 the set is empty; with
    // index 2, where T.getRootAsT.txt is blocked, it holds E.DUT.txt and T.POU.txt.
    std::set<std::string> expected(blocked.begin(), blocked.begin() + static_cast<long>(index));
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(out.path())) {
      // The blocking folder is an entry of this directory too and must not count as a written
      // file.
      if (entry.is_regular_file()) {
        written.insert(entry.path().filename().string());
      }
    }
    // A set has no order, but from pass to pass the expected set grows by one name, so all passes
    // together fix the order of writing.
    EXPECT_EQ(written, expected) << blocked[index];
  }
}

TEST(IecNames, MissingOutputDirectoryFailsAtTheFirstFile) {
  flatbuffers::IDLOptions opts;
  opts.lang_to_generate = iec_test::kLangIec61131;
  flatbuffers::Parser parser(opts);
  ASSERT_TRUE(parser.Parse("table T { n:int; }\nroot_type T;\n"));
  TempDir dir;
  const std::string missing = dir.file("not-there") + "/";
  EXPECT_FALSE(flatbuffers::GenerateIEC61131(parser, missing, "main"));
  // The generator must fail without creating the output folder itself.
  EXPECT_FALSE(fs::exists(dir.file("not-there")));
}

TEST(IecNames, KeywordFieldOfOffsetKindsKeepsItsNameBeforeOffset) {
  const Generation run = generate(
      "struct P { x:int; }\n"
      "table K { type:string; }\n"
      "table H { type:P; and:K; }\n"
      "root_type H;\n");
  ASSERT_TRUE(run.generated);
  // Offset inputs use the plain name, instances and value inputs the escaped one.
  EXPECT_NE(fileOf(run, "K.addType.txt").find("    typeOffset: UDINT; \n"), std::string::npos);
  // The value input is type_, while the offset made from it is typeOffset. In
  // addType(typeOffset:=typeOffset) the left side names the adder's input and the right side the
  // local of this method.
  const std::string create = fileOf(run, "K.createK.txt");
  EXPECT_NE(create.find("FlatBufferBuilder;\n    type_: STRING;\n END_VAR\n"), std::string::npos) << create;
  EXPECT_NE(create.find("typeOffset := builder.createString(type_);\n"), std::string::npos) << create;
  EXPECT_NE(create.find("addType(typeOffset:=typeOffset);\n"), std::string::npos) << create;
  // The name is escaped before the 1 is appended, which gives type_1 and and_1 here.
  EXPECT_NE(fileOf(run, "H.POU.txt").find("    type_1: P;\n    and_1: K;\n"), std::string::npos);
  EXPECT_NE(fileOf(run, "H.getType.txt").find("    type_1 := type_1._assign(i:=o+bb_pos, _bb:=bb);\n"),
            std::string::npos);
  EXPECT_NE(fileOf(run, "H.getAnd.txt").find("    getAnd := ADR(and_1);\n"), std::string::npos);
  // The verifier uses the names as written.
  EXPECT_NE(fileOf(run, "H.verifyH.txt").find("AND type1.verifyP(data, size, verifier.getTypeOffset(4)) AND "
                                                "and1.verifyK(data, size, verifier.getTypeOffset(6)) THEN"),
            std::string::npos);
  EXPECT_EQ(iec_test::structuralProblems(run.files), std::vector<std::string>{});
}

TEST(IecNames, ReadOnlyOutputDirectoryFailsAtTheFirstFile) {
  // The superuser can write to a folder regardless of its permission bits, so the failure expected
  // below would not occur.
  if (::geteuid() == 0) {
    GTEST_SKIP() << "a read-only folder does not stop this user; FirstFailedWriteEndsTheRun covers the stop";
  }
  flatbuffers::IDLOptions opts;
  opts.lang_to_generate = iec_test::kLangIec61131;
  flatbuffers::Parser parser(opts);
  ASSERT_TRUE(parser.Parse("enum E : byte { A }\ntable T { n:int; }\nroot_type T;\n"));
  TempDir dir;
  fs::create_directory(dir.file("ro"));
  // Read and execute let the owner list and enter the folder but not create files in it.
  fs::permissions(dir.file("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(flatbuffers::GenerateIEC61131(parser, dir.file("ro") + "/", "main"));
  // EXPECT above does not leave the test, so this line is reached even after a failure and the
  // folder does not stay read-only.
  fs::permissions(dir.file("ro"), fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(dir.file("ro")));
}

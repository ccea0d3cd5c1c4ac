// The generator as the compiler wrapper of libnodebus runs it.

#include <filesystem>

#include <gtest/gtest.h>

#include "comm/datalayer/flatc.h"
#include "iec_test_util.h"
#include "testing/build_path.h"

using comm::datalayer::DL_INVALID_VALUE;
using comm::datalayer::DL_OK;
using comm::datalayer::Flatc;
using comm::datalayer::Variant;
using iec_test::preamble;
using iec_test::TempDir;
namespace fs = std::filesystem;

namespace {

// Outcome of one wrapper call. An empty messages list means that the output variant held no text.
struct CompileRun {
  comm::datalayer::DlResult result;
  std::vector<std::string> messages;
};

// Takes the arguments as they would stand on a command line and hands them to Flatc as one string
// array. The messages are copied into std::string because the table they come from belongs to the
// local variant out, which ends with this function.
CompileRun compile(const std::vector<std::string>& args) {
  Variant list;
  list.setValue(args);
  Flatc sut(list);
  Variant out;
  CompileRun run;
  run.result = sut.compile(out);
  // The type is tested first: a run without messages may leave another type in out, and then there
  // is no string table to index.
  if (out.getType() == comm::datalayer::VariantType::ARRAY_STRING && out.getStringTable() != nullptr) {
    for (size_t i = 0; i < out.getCount(); ++i) {
      run.messages.emplace_back(out.getStringTable()[i]);
    }
  }
  return run;
}

// Expects the schema name without its extension; the compiled schema is looked up below the build
// folder.
std::string bfbs(const std::string& name) { return std::string(testing_support::buildPath(IEC_TEST_BFBS_DIR)) + "/" + name + ".bfbs"; }

// The test framework builds a new fixture object per test, so the tests never see each other's
// files.
class IecFlatc : public ::testing::Test {
 protected:
  void SetUp() override {
    // Schemas are written to dir itself and generated files go to this subfolder, so output()
    // holds generated files and no input.
    out = dir.file("out");
    fs::create_directory(out);
  }
  std::map<std::string, std::string> output() const { return iec_test::readAll(out); }
  TempDir dir;
  std::string out;
};

}  // namespace

TEST_F(IecFlatc, TextSchemaWritesTheFiles) {
  const std::string schema = dir.file("axis.fbs");
  iec_test::writeFile(schema, "namespace motion;\ntable Axis { name:string; pos:double = 1.5; }\nroot_type Axis;\n");
  const CompileRun run = compile({"--iec61131", "-o", out, schema});
  ASSERT_EQ(run.result, DL_OK) << (run.messages.empty() ? "" : run.messages[0]);
  const auto files = output();
  // Six files for the block and its binding (POU, getRootAsAxis, _assign, _init, verify,
  // verifyAxis), three getters because the string has two, and five builders (start, create, two
  // adds, end) make 14. Without a file_extension or a key there is no extension or keysCompare
  // method.
  EXPECT_EQ(files.size(), 14u);
  ASSERT_EQ(files.count("motion_Axis.getPos.txt"), 1u);
  // pos is the second field, slot 1, so its vtable offset is 4 + 2 * 1 = 6. The schema default 1.5
  // becomes the ELSE branch.
  EXPECT_EQ(files.at("motion_Axis.getPos.txt"), preamble("motion") + iec_test::expand(R"((*
Returns a LREAL from the table.
*)

METHOD PUBLIC getPos : LREAL
VAR_INPUT
END_VAR
VAR
    o: UDINT;
END_VAR
{SEP}
o := _offset(vtable_offset:=6);
IF o<>0 THEN
    getPos := bb.getLREAL(offset:=o+bb_pos);
ELSE
    getPos := 1.5;
END_IF)"));
  EXPECT_EQ(iec_test::structuralProblems(files), std::vector<std::string>{});
}

TEST_F(IecFlatc, CompiledSchemaHasNoOwnPrefixReferencesKeepTheirs) {
  const CompileRun run = compile({"--iec61131", "-o", out, bfbs("binary_input")});
  ASSERT_EQ(run.result, DL_OK) << (run.messages.empty() ? "" : run.messages[0]);
  const auto files = output();
  for (const char* name : {"Mode.DUT.txt", "Axis.POU.txt", "Holder.POU.txt", "Holder.getRootAsHolder.txt"}) {
    EXPECT_EQ(files.count(name), 1u) << name;
  }
  // The namespace still reaches the preamble, here a\b, though the type and its file are plain
  // Mode.
  EXPECT_EQ(files.at("Mode.DUT.txt"), preamble("a\\b") +
                                          "{attribute 'qualified_only'}\nTYPE Mode :\n(\n    Off := 0,\n    On := 1\n"
                                          ")USINT;\nEND_TYPE");
  EXPECT_EQ(files.at("Holder.POU.txt"), preamble("c", true) + iec_test::expand(R"(FUNCTION_BLOCK Holder EXTENDS flatbuffers.Table
VAR_INPUT
END_VAR
VAR_OUTPUT
END_VAR
VAR
    _builder: REFERENCE TO flatbuffers.FlatBufferBuilder;
    axis1: a_b_Axis;
    _bb: flatbuffers.ByteBuffer;
END_VAR
{SEP}
)"));
  EXPECT_NE(files.at("Holder.getMode.txt").find("METHOD PUBLIC getMode : a_b_Mode\n"), std::string::npos);
  EXPECT_NE(files.at("Holder.getAxis.txt").find("METHOD PUBLIC getAxis : POINTER TO a_b_Axis\n"), std::string::npos);
  EXPECT_NE(files.at("Holder.verifyHolder.txt").find("    axis1: a_b_Axis;\n"), std::string::npos);
  // The references say a_b_Axis and a_b_Mode while the generated types are called Axis and Mode,
  // so both names are passed to the check explicitly.
  EXPECT_EQ(iec_test::structuralProblems(files, {"a_b_Axis", "a_b_Mode"}), std::vector<std::string>{});
}

TEST_F(IecFlatc, UnsupportedConstructGivesTheParsersMessageAndNoFiles) {
  const std::string schema = dir.file("arrays.fbs");
  iec_test::writeFile(schema, "struct S { a:[int:3]; }\ntable T { s:S; }\nroot_type T;\n");
  const CompileRun run = compile({"--iec61131", "-o", out, schema});
  EXPECT_EQ(run.result, DL_INVALID_VALUE);
  ASSERT_EQ(run.messages.size(), 1u);
  // Just the end of the message is compared, which leaves the text in front of "error:" open.
  EXPECT_TRUE(run.messages[0].ends_with("error: Arrays are not yet supported in all the specified programming "
                                        "languages."))
      << run.messages[0];
  EXPECT_TRUE(output().empty());
}

TEST_F(IecFlatc, CompiledSchemaWithConstructsTextSchemasMayNotHoldIsGenerated) {
  for (const char* name : {"union_vector", "array_in_struct", "union_of_struct"}) {
    const CompileRun run = compile({"--iec61131", "-o", out, bfbs(name)});
    EXPECT_EQ(run.result, DL_OK) << name << ": " << (run.messages.empty() ? "" : run.messages[0]);
    EXPECT_TRUE(run.messages.empty()) << name;
    const auto files = output();
    EXPECT_EQ(files.count("Holder.POU.txt"), 1u) << name;
    EXPECT_EQ(iec_test::structuralProblems(files, {"Table"}), std::vector<std::string>{}) << name;
    // The three schemas share one output folder. Without emptying it, Holder.POU.txt of an earlier
    // round would satisfy the count check of the next.
    fs::remove_all(out);
    fs::create_directory(out);
  }
}

TEST_F(IecFlatc, UnwritableOutputPathIsTheGeneratorsErrorAndLeavesNoFiles) {
  // A regular file where the output folder should be: writing fails for
  // every user, also for one who may write into read-only folders.
  const std::string blocker = dir.file("blocker");
  iec_test::writeFile(blocker, "x");
  const std::string schema = dir.file("t.fbs");
  iec_test::writeFile(schema, "table T { n:int; }\nroot_type T;\n");
  // The path runs through a regular file, so no folder can exist there.
  const CompileRun run = compile({"--iec61131", "-o", blocker + "/sub", schema});
  EXPECT_EQ(run.result, DL_INVALID_VALUE);
  // The generator writes below the output path itself and fails there.
  EXPECT_EQ(run.messages, std::vector<std::string>{"Unable to generate iec61131 for t"});
  EXPECT_EQ(iec_test::readFile(blocker), "x");
  // The empty out folder made by SetUp adds no entry to the count.
  EXPECT_EQ(iec_test::readAll(dir.path()).size(), 2u);  // the blocker and the schema
}

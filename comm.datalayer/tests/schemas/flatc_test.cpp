/*
 * Runs Flatc on argument lists, the way a command line would give them, and checks the result
 * code, the wording and order of the messages and the files left on disk. Most tests go through
 * compile(), which wraps the strings in a string-array Variant, runs one Flatc and hands back its
 * result with the messages. The fixture supplies a schema file and an output folder kept apart
 * from it, so that output can be counted. A further group takes the function table from
 * getFlatbuffersCItf() and compares its answers with what flatbuffers parsers produce and accept.
 */
#include "comm/datalayer/flatc.h"

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include <flatbuffers/reflection.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "schemas_test_util.h"

using comm::datalayer::DL_INVALID_VALUE;
using comm::datalayer::DL_OK;
using comm::datalayer::Flatc;
using comm::datalayer::FlatcGenerator;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using schemas_test::countFiles;
using schemas_test::readFile;
using schemas_test::stringArray;
using schemas_test::strings;
using schemas_test::TempDir;
using schemas_test::writeFile;
namespace fs = std::filesystem;

namespace {

// The root type is what JSON and binary data are read against. Flatbuffers normally leaves a
// scalar out of the buffer when it equals its default, so the data tests use counts of 9 and 5,
// which differ from 3 and are really stored.
constexpr const char* kGoodSchema =
    "namespace test.ns;\n"
    "table item { name:string; count:int = 3; }\n"
    "root_type item;\n"
    "file_identifier \"ITEM\";\n";

// The syntax is correct; only the type of other is never defined. Flatbuffers permits forward
// references, so the error appears once the whole file has been read.
constexpr const char* kBadSchema =
    "table item { name:string; other:missing_type; }\n"
    "root_type item;\n";

// Outcome of one run. An empty message list means that neither the wrapper nor the compiler had
// anything to report.
struct CompileRun {
  comm::datalayer::DlResult result;
  std::vector<std::string> messages;
};

// Each call builds its own Flatc and its own output Variant, so a test may call it repeatedly
// without messages of an earlier run showing up in a later one.
CompileRun compile(const std::vector<std::string>& args) {
  Flatc sut(stringArray(args));
  Variant out;
  CompileRun run;
  run.result = sut.compile(out);
  run.messages = strings(out);
  return run;
}

class SchemasFlatc : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stem "good" reappears in the output names the tests look for, such as good_generated.h,
    // good.bfbs and good.schema.json.
    schema = dir.file("good.fbs");
    writeFile(schema, kGoodSchema);
    // Separate from the folder of the schema, so countFiles(out) counts generated files and not
    // the input.
    out = dir.file("out");
    fs::create_directory(out);
  }
  TempDir dir;
  std::string schema;
  std::string out;
};

}  // namespace

TEST(SchemasFlatcArguments, CompileWithStringOrEmptyListAnswersInvalidValueAndKeepsResult) {
  Variant single;
  // The text is a valid option, but a single string is not a list and is refused for its type.
  single.setValue(std::string("--cpp"));
  Variant empty;
  empty.setType(VariantType::ARRAY_STRING);
  for (const Variant* args : {&single, &empty}) {
    Flatc sut(*args);
    Variant result;
    // A marker value: if compile() cleared the Variant or stored messages in it before refusing
    // the arguments, the type or the 7 would change.
    result.setValue(int32_t{7});
    EXPECT_EQ(sut.compile(result), DL_INVALID_VALUE);
    EXPECT_EQ(result.getType(), VariantType::INT32);
    EXPECT_EQ(result.getInt32(), 7);
  }
}

// Compares the first message alone, because the compiler still runs after a bad argument and may
// add complaints of its own behind it.
TEST(SchemasFlatcArguments, BadArgumentListsRaiseTheWrappersMessagesFirst) {
  struct Case {
    std::vector<std::string> args;
    std::string first;
  };
  // Options and their values are separate list entries: "--cpp-std=c++17" is unknown as a whole,
  // while "--cpp-std" at the end of the list is known but lacks its value.
  const std::vector<Case> cases = {
      {{"--cpp-std=c++17"}, "unknown commandline argument: --cpp-std=c++17"},
      {{"--help"}, "unknown commandline argument: --help"},
      {{"-h"}, "unknown commandline argument: -h"},
      {{"--version"}, "unknown commandline argument: --version"},
      {{"-iec61131"}, "unknown commandline argument: -iec61131"},
      {{"-o"}, "missing path following: -o"},
      {{"--cpp-std"}, "missing C++ standard specification following: --cpp-std"},
      {{"--go-namespace"}, "missing golang namespace following: --go-namespace"},
      {{"--cpp-field-case-style"}, "missing case style following: --cpp-field-case-style"},
      {{"--cpp-field-case-style", "camel"}, "unknown case style: camel"},
      {{"--conform", "x.fbs"}, "not supported argument --conform"},
      {{"--bfbs-filenames", "dir"}, "not supported argument --bfbs-filenames"},
  };
  for (const auto& c : cases) {
    const CompileRun run = compile(c.args);
    EXPECT_EQ(run.result, DL_INVALID_VALUE) << c.args[0];
    // Has to stop the test here, since reading messages[0] of an empty list is undefined.
    ASSERT_FALSE(run.messages.empty()) << c.args[0];
    EXPECT_EQ(run.messages[0], c.first) << c.args[0];
  }
}

// The first argument raises the warning and the second the error, yet the error must stand at
// index 0 and the warning at the end. Anything the compiler adds comes between them, hence the
// lower bound on the size.
TEST(SchemasFlatcArguments, ErrorsPrecedeWarningsWhateverTheOrderRaised) {
  const CompileRun run = compile({"--gen-includes", "--bogus"});
  ASSERT_GE(run.messages.size(), 2u);
  EXPECT_EQ(run.messages[0], "unknown commandline argument: --bogus");
  EXPECT_EQ(run.messages.back(), "warning: --gen-includes is deprecated (it is now default)\n");
}

TEST_F(SchemasFlatc, CppOfGoodSchemaSucceedsWithoutMessagesAndWritesHeader) {
  const CompileRun run = compile({"--cpp", "-o", out, schema});
  EXPECT_EQ(run.result, DL_OK);
  EXPECT_TRUE(run.messages.empty());
  EXPECT_TRUE(fs::exists(fs::path(out) / "good_generated.h"));
}

TEST_F(SchemasFlatc, CppWithoutOutputPathWritesIntoWorkingDirectory) {
  // Without "-o" the header goes to the working directory, so that is moved to the output folder
  // first. "-c" is the short form of "--cpp".
  fs::current_path(out);
  const CompileRun run = compile({"-c", schema});
  EXPECT_EQ(run.result, DL_OK);
  EXPECT_TRUE(fs::exists(fs::path(out) / "good_generated.h"));
}

TEST_F(SchemasFlatc, OutputPathAfterFileIsLocationErrorAndStillTakesEffect) {
  // "-o" follows an input file, which is reported, but its value is still consumed as the output
  // path and not taken for a second input file.
  const CompileRun run = compile({schema, "-o", out, "--cpp"});
  EXPECT_EQ(run.result, DL_INVALID_VALUE);
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0], "invalid option location: -o");
  // The compiler ran with that output path.
  EXPECT_TRUE(fs::exists(fs::path(out) / "good_generated.h"));
  EXPECT_EQ(countFiles(out), 1u);
}

// An error of the wrapper's own fails the run, and the compiler runs all the
// same: its output stays, in process and from the compiler program alike.
TEST_F(SchemasFlatc, UnknownArgumentFailsTheRunWhichStillWritesItsOutput) {
  struct Case {
    std::string generator;
    std::string file;
  };
  for (const Case& c : {Case{"--cpp", "good_generated.h"}, Case{"--jsonschema", "good.schema.json"}}) {
    // substr(2) drops the two dashes, so "--cpp" writes to "o9cpp" and "--jsonschema" to
    // "o9jsonschema". Neither folder exists beforehand, so the run has to create it, and the
    // separate folders keep the file count at one for each generator.
    const std::string o9 = dir.file("o9" + c.generator.substr(2));
    const CompileRun run = compile({"-o", o9, c.generator, "--bogus", schema});
    EXPECT_EQ(run.result, DL_INVALID_VALUE) << c.generator;
    // Pins the number behind DL_INVALID_VALUE, which callers see as a plain code. It is compared
    // as unsigned because its top bit is set.
    EXPECT_EQ(static_cast<uint32_t>(run.result), 0x8001000Du) << c.generator;
    EXPECT_EQ(run.messages, std::vector<std::string>{"unknown commandline argument: --bogus"}) << c.generator;
    EXPECT_TRUE(fs::exists(fs::path(o9) / c.file)) << c.generator;
    EXPECT_EQ(countFiles(o9), 1u) << c.generator;
  }
}

TEST_F(SchemasFlatc, DoubleDashOptionAfterFileIsNoLocationError) {
  // Counterpart to the "-o" case: a generator flag may follow the input file without any message.
  const CompileRun run = compile({"-o", out, schema, "--cpp"});
  EXPECT_EQ(run.result, DL_OK);
  EXPECT_TRUE(run.messages.empty());
}

TEST_F(SchemasFlatc, RefusedIncludeFolderIsTakenAsOneMoreInputFile) {
  const CompileRun run = compile({"-I", dir.path().string(), "--cpp", "-o", out, schema});
  EXPECT_EQ(run.result, DL_INVALID_VALUE);
  // The run goes on with the folder as an input and may report more, so just the first two
  // messages are fixed.
  ASSERT_GE(run.messages.size(), 2u);
  EXPECT_EQ(run.messages[0], "not supported argument -I");
  // The folder is the first input file, so the "-o" behind it stands
  // after an input file.
  EXPECT_EQ(run.messages[1], "invalid option location: -o");
}

TEST_F(SchemasFlatc, TrailingOutputKeyStillRunsCompilerAndItsMessagesFollow) {
  // "-o" has no value left to take. The exact list shows the order: first the wrapper's message,
  // then the compiler's complaint that no input file was named.
  const CompileRun run = compile({"--cpp", "-o"});
  EXPECT_EQ(run.result, DL_INVALID_VALUE);
  EXPECT_EQ(run.messages, (std::vector<std::string>{"missing path following: -o", "missing input files"}));
}

TEST_F(SchemasFlatc, BadSchemaFailsWithLibraryMessageAndTheGoodSchemasFilesStay) {
  const std::string bad = dir.file("bad.fbs");
  writeFile(bad, kBadSchema);
  // Input files are handled in the order given. The good schema is finished for the requested
  // generators before the bad one fails, so its files exist while none carry the name "bad".
  const CompileRun run = compile({"--cpp", "-b", "--jsonschema", "-o", out, schema, bad});
  EXPECT_EQ(run.result, DL_INVALID_VALUE);
  ASSERT_EQ(run.messages.size(), 1u);
  // Searches for a part of the text, because the library puts the file and position around it.
  EXPECT_NE(run.messages[0].find("type referenced but not defined"), std::string::npos) << run.messages[0];
  EXPECT_TRUE(fs::exists(fs::path(out) / "good_generated.h"));
  EXPECT_TRUE(fs::exists(fs::path(out) / "good.schema.json"));
  EXPECT_FALSE(fs::exists(fs::path(out) / "bad_generated.h"));
  EXPECT_FALSE(fs::exists(fs::path(out) / "bad.schema.json"));
}

TEST_F(SchemasFlatc, MissingInputFileIsReportedInLibraryWording) {
  const CompileRun run = compile({"--cpp", "-o", out, dir.file("nothere.fbs")});
  EXPECT_EQ(run.result, DL_INVALID_VALUE);
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0], "unable to load file: " + dir.file("nothere.fbs"));
}

TEST_F(SchemasFlatc, NoGeneratorOrNoInputIsAnError) {
  // Each call leaves out one half of a usable command: first a schema without a generator, then a
  // generator without a schema. Each yields exactly one message.
  EXPECT_EQ(compile({schema}).messages, std::vector<std::string>{"no options: specify at least one generator."});
  EXPECT_EQ(compile({"--cpp"}).messages, std::vector<std::string>{"missing input files"});
}

TEST_F(SchemasFlatc, DeprecatedGenIncludesIsTheOnlyMessageOfGoodRun) {
  const CompileRun run = compile({"--gen-includes", "--cpp", "-o", out, schema});
  // A warning on its own does not turn the result into an error.
  EXPECT_EQ(run.result, DL_OK);
  EXPECT_EQ(run.messages, std::vector<std::string>{"warning: --gen-includes is deprecated (it is now default)\n"});
}

// The installed compiler has no option behind these flags: the run says so
// instead of reporting a plain success for output the flag did not shape.
TEST_F(SchemasFlatc, FlagsTheCompilerLacksAreReportedAsWithoutEffect) {
  for (const char* flag : {"--cpp-minify-enums", "--no-emit-min-max-enum-values", "--ts-no-import-ext"}) {
    const CompileRun run = compile({flag, "--cpp", "-o", out, schema});
    EXPECT_EQ(run.result, DL_OK) << flag;
    ASSERT_EQ(run.messages.size(), 1u) << flag;
    // rfind with start position 0 can match at the beginning only, so this is a prefix test. The
    // rest of the text, which follows the library's name, is left open.
    EXPECT_EQ(run.messages[0].rfind(std::string("warning: ") + flag + " is not supported by FlatBuffers ", 0), 0u)
        << run.messages[0];
  }
}

TEST_F(SchemasFlatc, JsonToBinaryAndBackRoundTrips) {
  const std::string data = dir.file("data.json");
  writeFile(data, "{\"name\": \"abc\", \"count\": 9}");
  // The schema comes first because the JSON file is parsed against it. The binary takes the stem
  // of the data file: data.json becomes data.bin.
  CompileRun run = compile({"-b", "-o", out, schema, data});
  // The condition guards messages[0], as a failed run might have left the list empty.
  ASSERT_EQ(run.result, DL_OK) << (run.messages.empty() ? "" : run.messages[0]);
  const std::string bin = (fs::path(out) / "data.bin").string();
  ASSERT_TRUE(fs::exists(bin));

  // The text comes back under the name data.json, so it gets a folder of its own, apart from the
  // original input and the binary.
  const std::string back = dir.file("back");
  fs::create_directory(back);
  // Files behind "--" are read as binary data, not as text. Strict JSON puts the field names in
  // quotes, without which the JSON parser below would reject the file.
  run = compile({"-t", "--strict-json", "--defaults-json", "-o", back, schema, "--", bin});
  ASSERT_EQ(run.result, DL_OK) << (run.messages.empty() ? "" : run.messages[0]);
  const auto json = nlohmann::json::parse(readFile((fs::path(back) / "data.json").string()));
  EXPECT_EQ(json["name"], "abc");
  EXPECT_EQ(json["count"], 9);
}

TEST_F(SchemasFlatc, BinaryInputThatFailsVerificationIsRefused) {
  const std::string bin = dir.file("junk.bin");
  // The length of 16 is passed explicitly, because the literal contains zero bytes and would
  // otherwise end at the first of them.
  writeFile(bin, std::string("\x10\x00\x00\x00ITEM\xff\xff\xff\x7f\x01\x02\x03\x04", 16));
  const CompileRun run = compile({"-t", "-o", out, schema, "--", bin});
  EXPECT_EQ(run.result, DL_INVALID_VALUE);
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0], "binary \"" + bin + "\" is not a valid buffer of the schema's root type");
  // Refusal happens before anything is written, so not even a partial text file is left.
  EXPECT_EQ(countFiles(out), 0u);
}

TEST_F(SchemasFlatc, BinarySchemaOutputVerifiesAndLoadsAgain) {
  // With "--schema", "-b" writes the schema itself in binary form, as good.bfbs, where it would
  // otherwise convert data files.
  CompileRun run = compile({"-b", "--schema", "--bfbs-comments", "-o", out, schema});
  ASSERT_EQ(run.result, DL_OK) << (run.messages.empty() ? "" : run.messages[0]);
  const std::string bfbs = readFile((fs::path(out) / "good.bfbs").string());
  // The verifier reads the bytes in place, so the string must outlive it.
  flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(bfbs.data()), bfbs.size());
  EXPECT_TRUE(reflection::VerifySchemaBuffer(verifier));

  const std::string again = dir.file("again");
  fs::create_directory(again);
  // The binary schema now stands in for the text one. Its stem is unchanged, so the output is
  // again named good.schema.json.
  run = compile({"--jsonschema", "-o", again, (fs::path(out) / "good.bfbs").string()});
  ASSERT_EQ(run.result, DL_OK) << (run.messages.empty() ? "" : run.messages[0]);
  EXPECT_TRUE(fs::exists(fs::path(again) / "good.schema.json"));
}

TEST_F(SchemasFlatc, DamagedBinarySchemaInputIsRefused) {
  const std::string bfbs = dir.file("damaged.bfbs");
  // The literal is split before "BFBS" because B and F are hex digits: joined, they would be read
  // as part of the preceding escape. The length of 12 keeps the zero bytes.
  writeFile(bfbs, std::string("\x08\x00\x00\x00" "BFBS" "\xff\xff\xff\xff", 12));
  const CompileRun run = compile({"--jsonschema", "-o", out, bfbs});
  EXPECT_EQ(run.result, DL_INVALID_VALUE);
  EXPECT_EQ(run.messages, std::vector<std::string>{"failed to load binary schema: " + bfbs});
}

TEST_F(SchemasFlatc, JsonSchemaNamesRootAndRequiredFields) {
  const std::string req = dir.file("req.fbs");
  // Each part of this schema shows up in the JSON schema: the "///" comment as description, the
  // required attribute in the list of required names, and ushort as the upper bound 65535, the
  // largest 16-bit value.
  writeFile(req, "/// a thing\ntable thing { id:string (required); size:ushort; }\nroot_type thing;\n");
  const CompileRun run = compile({"--jsonschema", "-o", out, req});
  ASSERT_EQ(run.result, DL_OK);
  const auto json = nlohmann::json::parse(readFile((fs::path(out) / "req.schema.json").string()));
  EXPECT_EQ(json["$ref"], "#/definitions/thing");
  EXPECT_EQ(json["definitions"]["thing"]["required"][0], "id");
  EXPECT_EQ(json["definitions"]["thing"]["properties"]["size"]["maximum"], 65535);
  EXPECT_EQ(json["definitions"]["thing"]["description"], "a thing");
}

TEST_F(SchemasFlatc, LoneDashSelectsFirstRowWithoutShortName) {
  // A lone dash is accepted as a generator flag, not treated as an unknown argument or an input
  // file. The file ending .lobster shows which generator it picks; that choice follows the order
  // of the generators, so reordering them can break this test.
  const CompileRun run = compile({"-", "-o", out, schema});
  EXPECT_EQ(run.result, DL_OK) << (run.messages.empty() ? "" : run.messages[0]);
  EXPECT_TRUE(fs::exists(fs::path(out) / "good_generated.lobster"));
}

TEST_F(SchemasFlatc, LinkedIecGeneratorRunsInProcessForItsLongOption) {
  const CompileRun run = compile({"--iec61131", "-o", out, schema});
  EXPECT_EQ(run.result, DL_OK);
  EXPECT_TRUE(run.messages.empty());
  // The file names are the generator's own affair, so the test asks just for some output.
  EXPECT_FALSE(fs::is_empty(out));
  // The single-dash form is no generator flag.
  const CompileRun single = compile({"-iec61131", "-o", out, schema});
  EXPECT_EQ(single.result, DL_INVALID_VALUE);
  ASSERT_FALSE(single.messages.empty());
  EXPECT_EQ(single.messages[0], "unknown commandline argument: -iec61131");
}

// Four threads make five runs each. Every thread uses an argument name of its own, so a message
// that strayed from another thread is noticed: thread 2 accepts "--bogus-2" and counts "--bogus-1"
// as wrong.
TEST_F(SchemasFlatc, ConcurrentRunsKeepTheirMessagesApart) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs. wrong is
    // shared by reference and is atomic, since several threads may increment it at once.
    threads.emplace_back([&wrong, t]() {
      for (int i = 0; i < 5; ++i) {
        const std::string bogus = "--bogus-" + std::to_string(t);
        const CompileRun run = compile({bogus});
        if (run.messages.empty() || run.messages[0] != "unknown commandline argument: " + bogus) {
          ++wrong;
        }
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  EXPECT_EQ(wrong.load(), 0);
}

TEST(SchemasFlatbuffersCItf, OnlyFirstTwoSlotsAreFilled) {
  const comm::datalayer::FlatbuffersCItf table = comm::datalayer::getFlatbuffersCItf();
  EXPECT_NE(table.verify, nullptr);
  EXPECT_NE(table.schemaDeserialize, nullptr);
  // Walks the whole array, so the test still holds if the number of reserved slots changes.
  for (auto* slot : table.reserved) {
    EXPECT_EQ(slot, nullptr);
  }
}

TEST(SchemasFlatbuffersCItf, DeserializeRefusesNullParserAndForeignBytes) {
  const comm::datalayer::FlatbuffersCItf table = comm::datalayer::getFlatbuffersCItf();
  const uint8_t junk[12] = {8, 0, 0, 0, 'B', 'F', 'B', 'S', 0xFF, 0xFF, 0xFF, 0xFF};
  // A null parser is refused with a plain false, without being dereferenced.
  EXPECT_FALSE(table.schemaDeserialize(nullptr, nullptr, 0));
  flatbuffers::Parser parser;
  EXPECT_FALSE(table.schemaDeserialize(&parser, junk, sizeof(junk)));
  // Four bytes hold no more than the root offset. The file identifier, which would take the next
  // four, is cut off.
  EXPECT_FALSE(table.schemaDeserialize(&parser, junk, 4));
}

TEST(SchemasFlatbuffersCItf, DeserializeAndVerifyWorkOnCompiledSchemaAndData) {
  flatbuffers::Parser source;
  ASSERT_TRUE(source.Parse(kGoodSchema));
  ASSERT_TRUE(source.Parse(R"({"name": "n", "count": 5})"));
  // Copied out at once, because Serialize() below reuses the same builder and replaces the data
  // with the schema.
  const std::string data(reinterpret_cast<const char*>(source.builder_.GetBufferPointer()), source.builder_.GetSize());
  source.Serialize();
  const std::string bfbs(reinterpret_cast<const char*>(source.builder_.GetBufferPointer()), source.builder_.GetSize());

  const comm::datalayer::FlatbuffersCItf table = comm::datalayer::getFlatbuffersCItf();
  flatbuffers::Parser parser;
  ASSERT_TRUE(table.schemaDeserialize(&parser, reinterpret_cast<const uint8_t*>(bfbs.data()), bfbs.size()));
  // A root definition shows that the schema was really taken over into the parser, beyond the call
  // returning true.
  ASSERT_NE(parser.root_struct_def_, nullptr);

  // A size-prefixed compiled schema loads as the parser itself loads it.
  flatbuffers::IDLOptions prefixedOptions;
  prefixedOptions.size_prefixed = true;
  flatbuffers::Parser prefixedSource(prefixedOptions);
  ASSERT_TRUE(prefixedSource.Parse(kGoodSchema));
  prefixedSource.Serialize();
  // Points into the builder of prefixedSource, which must stay alive and unchanged while these
  // bytes are in use.
  const auto* prefixed = prefixedSource.builder_.GetBufferPointer();
  const size_t prefixedSize = prefixedSource.builder_.GetSize();
  ASSERT_TRUE(reflection::SizePrefixedSchemaBufferHasIdentifier(prefixed));
  flatbuffers::Parser direct;
  // Sets the yardstick: the library's own parser accepts this buffer, so the table function has to
  // accept it as well.
  ASSERT_TRUE(direct.Deserialize(prefixed, prefixedSize));
  flatbuffers::Parser viaTable;
  EXPECT_TRUE(table.schemaDeserialize(&viaTable, prefixed, prefixedSize));
  EXPECT_NE(viaTable.root_struct_def_, nullptr);
  // A wrong size prefix is still refused.
  std::vector<uint8_t> badPrefix(prefixed, prefixed + prefixedSize);
  // Flips one bit in the lowest byte of the length, which makes it 16 too large or too small, so
  // it no longer fits the buffer.
  badPrefix[0] ^= 0x10;
  flatbuffers::Parser refused;
  EXPECT_FALSE(table.schemaDeserialize(&refused, badPrefix.data(), badPrefix.size()));

  // The schema object is a view into bfbs, not a copy, so the string has to live until the last
  // verify call.
  const auto* schema = reflection::GetSchema(bfbs.data());
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  EXPECT_TRUE(table.verify(*schema, *schema->root_table(), bytes, data.size(), 64, 1000000));
  // Three bytes cannot even hold the four-byte root offset. The null buffer of size 0 is likewise
  // refused and not taken for valid empty data.
  EXPECT_FALSE(table.verify(*schema, *schema->root_table(), bytes, 3, 64, 1000000));
  EXPECT_FALSE(table.verify(*schema, *schema->root_table(), nullptr, 0, 64, 1000000));
}

TEST_F(SchemasFlatc, FileNamePartsWithPathSeparatorAreRefused) {
  for (const char* key : {"--filename-suffix", "--filename-ext"}) {
    // Used as a suffix, this would give out/good/../../escape.h, which resolves to escape.h one
    // level above the output folder.
    const CompileRun run = compile({key, "/../../escape", "--cpp", "-o", out, schema});
    EXPECT_EQ(run.result, DL_INVALID_VALUE);
    ASSERT_FALSE(run.messages.empty());
    EXPECT_EQ(run.messages[0], std::string("invalid file name part following ") + key + ": /../../escape");
    // The refused part takes no effect: the run writes its usual file below
    // the output path and nothing elsewhere.
    EXPECT_TRUE(fs::exists(fs::path(out) / "good_generated.h")) << key;
    EXPECT_EQ(countFiles(dir.path()), 2u) << key;  // the schema and that file
    // Removed so that the second pass has to write the header anew; a leftover from the first
    // would satisfy the check.
    fs::remove(fs::path(out) / "good_generated.h");
  }
  // A plain suffix is still accepted and replaces the default "_generated".
  const CompileRun run = compile({"--filename-suffix", "_gen", "--cpp", "-o", out, schema});
  EXPECT_EQ(run.result, DL_OK);
  EXPECT_TRUE(fs::exists(fs::path(out) / "good_gen.h"));
}

TEST_F(SchemasFlatc, OutputPathWithBackslashesIsNormalised) {
  // The backslash is taken as a path separator, so the file lands in a folder "sub" inside out and
  // not in one whose name contains a backslash.
  const CompileRun run = compile({"-o", out + "\\sub", "--jsonschema", schema});
  ASSERT_EQ(run.result, DL_OK);
  EXPECT_TRUE(fs::exists(fs::path(out) / "sub" / "good.schema.json"));
}

TEST_F(SchemasFlatc, ProtoSchemaIsTranslatedToFbs) {
  const std::string proto = dir.file("msg.proto");
  writeFile(proto, "syntax = \"proto2\";\npackage demo;\nmessage Msg { optional int32 id = 1; }\n");
  // Translating a proto file counts as a task in itself, so no generator flag is needed. The
  // message becomes a table of the same name in msg.fbs.
  const CompileRun run = compile({"--proto", "-o", out, proto});
  ASSERT_EQ(run.result, DL_OK) << (run.messages.empty() ? "" : run.messages[0]);
  const std::string fbs = readFile((fs::path(out) / "msg.fbs").string());
  EXPECT_NE(fbs.find("table Msg"), std::string::npos) << fbs;
}

TEST_F(SchemasFlatc, MakeRulesGoToStandardOutputAndNoFilesAreWritten) {
  const std::string data = dir.file("data.json");
  writeFile(data, "{\"name\": \"abc\"}");
  // Capturing has to start before the run and end right after it, or the rules would go to the
  // test's own output.
  testing::internal::CaptureStdout();
  const CompileRun run = compile({"-M", "-b", "--cpp", "-o", out, schema, data});
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(run.result, DL_OK) << (run.messages.empty() ? "" : run.messages[0]);
  // The colon marks data.bin as the target of a rule. The "-b" rule is named after the data file,
  // the "--cpp" one after the schema.
  EXPECT_NE(printed.find("data.bin: "), std::string::npos) << printed;
  EXPECT_NE(printed.find("good_generated.h"), std::string::npos) << printed;
  EXPECT_EQ(countFiles(out), 0u);
}

TEST_F(SchemasFlatc, LibraryWarningOfSchemaIsReportedOnceAlsoWithExternalGenerator) {
  const std::string camel = dir.file("camel.fbs");
  writeFile(camel, "table thing { someField:int; }\nroot_type thing;\n");
  // Two outputs are requested from one schema. The warning about the name someField belongs to the
  // schema, so it must appear once and not once per output.
  const CompileRun run = compile({"--cpp", "-b", "-o", out, camel});
  EXPECT_EQ(run.result, DL_OK);
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_NE(run.messages[0].find("someField"), std::string::npos) << run.messages[0];
  EXPECT_TRUE(fs::exists(fs::path(out) / "camel_generated.h"));
}

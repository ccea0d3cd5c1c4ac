/*
 * Runs the FlatBuffers schema compiler inside the process from an array of command line strings,
 * and supplies the functions that check FlatBuffers data and load binary schemas. Construction
 * fills a table of generators and a map of option handlers; compile then creates the compiler,
 * registers it, parses the arguments, runs it and returns the collected messages. Handlers record
 * options for the compiler object and, for many of them, also as arguments to forward. Messages
 * come back through static callbacks, which find their Flatc in a process-wide map guarded by one
 * mutex.
 */
#include "comm/datalayer/flatc.h"

#include <cstring>

#include <flatbuffers/base.h>
#include <flatbuffers/reflection.h>
#include <flatbuffers/util.h>

#include "flatbuffer_verifier.h"

// The IEC 61131-3 generator of the library, when it is linked in.
namespace flatbuffers {
// The weak attribute lets the program link without a definition. The function's address is then
// null, and so is the generate pointer of its row in buildGenerators.
bool GenerateIEC61131(const Parser& parser, const std::string& path, const std::string& file_name)
    __attribute__((weak));
}  // namespace flatbuffers

namespace comm::datalayer {

namespace {

using Language = flatbuffers::IDLOptions::Language;

// Languages are single bits that get or-ed into lang_to_generate, so no two rows of the generator
// table may share one. The rows without a constant here give their bit as a plain number.
constexpr uint64_t kLangBinary = 0x100;
constexpr uint64_t kLangJson = 0x80;
constexpr uint64_t kLangCpp = 0x8;
constexpr uint64_t kLangJsonSchema = 0x400;
constexpr uint64_t kLangIec61131 = 0x40000;

// Fills a generator entry by position. The neighbouring flags are easy to swap: schemaOnly comes
// before grpc, and makeRules before its function. In the table, external is true exactly for the
// rows that bring no generate function of their own.
FlatcGenerator row(FlatcGenerator::GenerateFn generate, const char* langName, bool schemaOnly, bool grpc,
                   uint64_t langBit, const char* shortName, const char* longName, const char* description,
                   bool makeRules, FlatcGenerator::MakeRuleFn makeRule, bool external) {
  FlatcGenerator g;
  g.generate = generate;
  g.langName = langName;
  g.schemaOnly = schemaOnly;
  g.grpc = grpc;
  g.langBit = langBit;
  g.shortName = shortName;
  g.longName = longName;
  g.description = description;
  g.makeRules = makeRules;
  g.makeRule = makeRule;
  g.external = external;
  return g;
}

}  // namespace

// The handlers capture this, and compile stores this in the instance map, so the object has to
// stay at its address; a copy would carry handlers that act on the original.
Flatc::Flatc(const Variant& args) : m_args(args) {
  buildGenerators();
  buildOptionHandlers();
}

// The map entry goes before the compiler does, both under the lock. Left behind, it would point to
// a dead Flatc, and a later compiler allocated at the same address would find it. The callbacks
// take the same lock, so none can be using this object while the entry is removed.
Flatc::~Flatc() {
  std::lock_guard<std::mutex> lock(flatCompilerInstanceMapMutex());
  // There is no compiler, and so no entry, if compile was not called.
  if (m_compiler) {
    flatCompilerInstanceMap().erase(m_compiler.get());
    m_compiler.reset();
  }
}

// Maps a compiler's address to the Flatc that owns it, without owning either. Being a local
// static, it is created on first use. Hold flatCompilerInstanceMapMutex for any access.
std::map<const void*, Flatc*>& Flatc::flatCompilerInstanceMap() {
  static std::map<const void*, Flatc*> instances;
  return instances;
}

// Not recursive: code that holds it must not raise an error or warning, since flatcError and
// flatcWarn lock it again.
std::mutex& Flatc::flatCompilerInstanceMapMutex() {
  static std::mutex mutex;
  return mutex;
}

// The index of a row is also its index in generatorEnabled, and parseOptions takes the first row
// that matches. Short names are case-sensitive: -t selects the JSON text, -T TypeScript. compile
// hands out a pointer to these rows, so the vector must not change after that.
void Flatc::buildGenerators() {
  m_generators = {
      row(flatbuffers::GenerateBinary, "binary", false, false, kLangBinary, "b", "binary",
          "Generate wire format binaries for any data definitions", true, flatbuffers::BinaryMakeRule, false),
      row(flatbuffers::GenerateTextFile, "text", false, false, kLangJson, "t", "json",
          "Generate text output for any data definitions", true, flatbuffers::TextMakeRule, false),
      row(nullptr, "C++", true, true, kLangCpp, "c", "cpp", "Generate C++ headers for tables/structs", true,
          nullptr, true),
      row(nullptr, "Go", true, true, 0x4, "g", "go", "Generate Go files for tables/structs", false, nullptr, true),
      row(nullptr, "Java", true, true, 0x1, "j", "java", "Generate Java classes for tables/structs", true, nullptr,
          true),
      row(nullptr, "Dart", true, false, 0x800, "d", "dart", "Generate Dart classes for tables/structs", true,
          nullptr, true),
      row(nullptr, "TypeScript", true, true, 0x200, "T", "ts", "Generate TypeScript code for tables/structs", true,
          nullptr, true),
      row(nullptr, "C#", true, false, 0x2, "n", "csharp", "Generate C# classes for tables/structs", true, nullptr,
          true),
      row(nullptr, "Python", true, true, 0x20, "p", "python", "Generate Python files for tables/structs", false,
          nullptr, true),
      row(nullptr, "Lobster", true, false, 0x2000, "", "lobster", "Generate Lobster files for tables/structs", false,
          nullptr, true),
      row(nullptr, "Rust", true, false, 0x4000, "r", "rust", "Generate Rust files for tables/structs", true, nullptr,
          true),
      row(nullptr, "PHP", true, false, 0x40, "", "php", "Generate PHP files for tables/structs", false, nullptr,
          true),
      row(nullptr, "Kotlin", true, false, 0x8000, "", "kotlin", "Generate Kotlin classes for tables/structs", false,
          nullptr, true),
      row(flatbuffers::GenerateJsonSchema, "JsonSchema", true, false, kLangJsonSchema, "", "jsonschema",
          "Generate Json schema", false, nullptr, false),
      row(nullptr, "swift", true, true, 0x10000, "", "swift", "Generate Swift files for tables/structs", false,
          nullptr, true),
      // Linked into the library; a build without it raises an error when
      // the row is selected.
      row(flatbuffers::GenerateIEC61131, "iec61131", true, false, kLangIec61131, "", "iec61131",
          "Generate IEC61131 files for tables/structs", false, nullptr, false),
  };
}

// Appends to the arguments for the compiler program, in the order in which the options were given.
void Flatc::forward(const std::string& key) { m_options.forwardedArguments.push_back(key); }

// Key and value become two neighbouring elements, the form that takeArgument reads too.
void Flatc::forward(const std::string& key, const std::string& value) {
  m_options.forwardedArguments.push_back(key);
  m_options.forwardedArguments.push_back(value);
}

// Fetches the element after an option. pos moves on to the value and stays there, and the loop in
// parseOptions then steps past it: with --root-type, Foo, x.fbs it goes from 0 to 1, and the loop
// goes on at 2. The value is taken as it stands, even if it starts with a dash.
bool Flatc::takeArgument(unsigned& pos, const char** args, const char* missingText, std::string& value) {
  // Saved before pos moves, because the error text names the option and not the missing value.
  const std::string key = args[pos] ? args[pos] : "";
  ++pos;
  // The option was the last element. pos now equals the count, so the loop ends after the error.
  if (pos >= m_args.getCount()) {
    raiseError(std::string(missingText) + key);
    return false;
  }
  value = args[pos] ? args[pos] : "";
  return true;
}

// Options are found by their whole text, so the form --root-type=Foo is not recognised; the value
// has to be the next element. Handlers of options with a value receive pos and args to consume it,
// the others ignore both. An option listed here also takes precedence over a generator row of the
// same name.
void Flatc::buildOptionHandlers() {
  auto& h = m_optionHandlers;
  h["-o"] = [this](unsigned& pos, const char** args) { handleOutputPath(pos, args); };
  h["-I"] = [this](unsigned&, const char**) { handleIncludeDirectory(); };
  h["--bfbs-filenames"] = [this](unsigned&, const char**) { handleBfbsFilenames(); };
  h["--conform"] = [this](unsigned&, const char**) { handleConform(); };
  h["--conform-includes"] = [this](unsigned&, const char**) { handleConformIncludes(); };
  h["--include-prefix"] = [this](unsigned& pos, const char** args) { handleIncludePrefix(pos, args); };
  h["--keep-prefix"] = [this](unsigned&, const char**) { handleKeepPrefix(); };
  h["--strict-json"] = [this](unsigned&, const char**) { handleStrictJson(); };
  h["--allow-non-utf8"] = [this](unsigned&, const char**) { handleAllowNonUtf8(); };
  h["--natural-utf8"] = [this](unsigned&, const char**) { handleNaturalUtf8(); };
  h["--go-namespace"] = [this](unsigned& pos, const char** args) { handleGoNamespace(pos, args); };
  h["--go-import"] = [this](unsigned& pos, const char** args) { handleGoImport(pos, args); };
  h["--go-module-name"] = [this](unsigned& pos, const char** args) { handleGoModuleName(pos, args); };
  h["--defaults-json"] = [this](unsigned&, const char**) { handleDefaultsJson(); };
  h["--unknown-json"] = [this](unsigned&, const char**) { handleUnknownJson(); };
  h["--no-prefix"] = [this](unsigned&, const char**) { handleNoPrefix(); };
  h["--cpp-minify-enums"] = [this](unsigned&, const char**) { handleCppMinifyEnums(); };
  h["--scoped-enums"] = [this](unsigned&, const char**) { handleScopedEnums(); };
  h["--no-emit-min-max-enum-values"] = [this](unsigned&, const char**) { handleNoEmitMinMaxEnumValues(); };
  h["--no-union-value-namespacing"] = [this](unsigned&, const char**) { handleNoUnionValueNamespacing(); };
  h["--gen-name-strings"] = [this](unsigned&, const char**) { handleGenNameStrings(); };
  h["--gen-mutable"] = [this](unsigned&, const char**) { handleGenMutable(); };
  h["--gen-object-api"] = [this](unsigned&, const char**) { handleGenObjectApi(); };
  h["--gen-compare"] = [this](unsigned&, const char**) { handleGenCompare(); };
  h["--cpp-include"] = [this](unsigned& pos, const char** args) { handleCppInclude(pos, args); };
  h["--cpp-ptr-type"] = [this](unsigned& pos, const char** args) { handleCppPtrType(pos, args); };
  h["--cpp-str-type"] = [this](unsigned& pos, const char** args) { handleCppStrType(pos, args); };
  h["--cpp-str-flex-ctor"] = [this](unsigned&, const char**) { handleCppStrFlexCtor(); };
  h["--no-cpp-direct-copy"] = [this](unsigned&, const char**) { handleNoCppDirectCopy(); };
  h["--cpp-field-case-style"] = [this](unsigned& pos, const char** args) { handleCppFieldCaseStyle(pos, args); };
  h["--gen-nullable"] = [this](unsigned&, const char**) { handleGenNullable(); };
  h["--java-checkerframework"] = [this](unsigned&, const char**) { handleJavaCheckerframework(); };
  h["--gen-generated"] = [this](unsigned&, const char**) { handleGenGenerated(); };
  h["--swift-implementation-only"] = [this](unsigned&, const char**) { handleSwiftImplementationOnly(); };
  h["--gen-json-emit"] = [this](unsigned&, const char**) { handleGenJsonEmit(); };
  h["--object-prefix"] = [this](unsigned& pos, const char** args) { handleObjectPrefix(pos, args); };
  h["--object-suffix"] = [this](unsigned& pos, const char** args) { handleObjectSuffix(pos, args); };
  h["--gen-all"] = [this](unsigned&, const char**) { handleGenAll(); };
  h["--gen-includes"] = [this](unsigned&, const char**) { handleGenIncludes(); };
  h["--no-includes"] = [this](unsigned&, const char**) { handleNoIncludes(); };
  h["--gen-onefile"] = [this](unsigned&, const char**) { handleGenOnefile(); };
  h["--raw-binary"] = [this](unsigned&, const char**) { handleRawBinary(); };
  h["--size-prefixed"] = [this](unsigned&, const char**) { handleSizePrefixed(); };
  // The bare double dash is an option of its own: it splits the file list and ends nothing, so
  // options may still follow it.
  h["--"] = [this](unsigned&, const char**) { handleSeperator(); };
  h["--proto"] = [this](unsigned&, const char**) { handleProto(); };
  h["--proto-namespace-suffix"] = [this](unsigned& pos, const char** args) {
    handleProtoNamespaceSuffix(pos, args);
  };
  h["--oneof-union"] = [this](unsigned&, const char**) { handleOneofUnion(); };
  h["--schema"] = [this](unsigned&, const char**) { handleSchema(); };
  h["-M"] = [this](unsigned&, const char**) { handleM(); };
  h["--grpc"] = [this](unsigned&, const char**) { handleGrpc(); };
  h["--bfbs-comments"] = [this](unsigned&, const char**) { handleBfbsComments(); };
  h["--bfbs-builtins"] = [this](unsigned&, const char**) { handleBfbsBuiltins(); };
  h["--bfbs-gen-embed"] = [this](unsigned&, const char**) { handleBfbsGenEmbed(); };
  h["--reflect-types"] = [this](unsigned&, const char**) { handleReflectTypes(); };
  h["--reflect-names"] = [this](unsigned&, const char**) { handleReflectNames(); };
  h["--rust-serialize"] = [this](unsigned&, const char**) { handleRustSerialize(); };
  h["--rust-module-root-file"] = [this](unsigned&, const char**) { handleRustModuleRootFile(); };
  h["--require-explicit-ids"] = [this](unsigned&, const char**) { handleRequireExplicitIds(); };
  h["--root-type"] = [this](unsigned& pos, const char** args) { handleRootType(pos, args); };
  h["--filename-suffix"] = [this](unsigned& pos, const char** args) { handleFilenameSuffix(pos, args); };
  h["--filename-ext"] = [this](unsigned& pos, const char** args) { handleFilenameExt(pos, args); };
  h["--force-defaults"] = [this](unsigned&, const char**) { handleForceDefaults(); };
  h["--force-empty"] = [this](unsigned&, const char**) { handleForceEmpty(); };
  h["--force-empty-vectors"] = [this](unsigned&, const char**) { handleForceEmptyVectors(); };
  h["--java-primitive-has-method"] = [this](unsigned&, const char**) { handleJavaPrimitiveHasMethod(); };
  h["--cs-gen-json-serializer"] = [this](unsigned&, const char**) { handleCsGenJsonSerializer(); };
  h["--flexbuffers"] = [this](unsigned&, const char**) { handleFlexbuffers(); };
  h["--gen-jvmstatic"] = [this](unsigned&, const char**) { handleGenJvmstatic(); };
  h["--no-warnings"] = [this](unsigned&, const char**) { handleNoWarnings(); };
  h["--warnings-as-errors"] = [this](unsigned&, const char**) { handleWarningsAsErrors(); };
  h["--cpp-std"] = [this](unsigned& pos, const char** args) { handleCppStd(pos, args); };
  h["--cpp-static-reflection"] = [this](unsigned&, const char**) { handleCppStaticReflection(); };
  h["--cs-global-alias"] = [this](unsigned&, const char**) { handleCsGlobalAlias(); };
  h["--json-nested-bytes"] = [this](unsigned&, const char**) { handleJsonNestedBytes(); };
  h["--ts-flat-files"] = [this](unsigned&, const char**) { handleTsFlatFiles(); };
  h["--ts-no-import-ext"] = [this](unsigned&, const char**) { handleTsNoImportExt(); };
  h["--no-leak-private-annotation"] = [this](unsigned&, const char**) { handleNoLeakPrivateAnnotation(); };
  h["--annotate"] = [this](unsigned& pos, const char** args) { handleAnnotate(pos, args); };
  // Both spellings are caught here, before parseOptions gets to compare names with the generator
  // rows.
  h["--cpp"] = [this](unsigned&, const char**) { handleCpp(); };
  h["-c"] = [this](unsigned&, const char**) { handleCpp(); };
}

// A flag the installed compiler program does not know: kept out of its
// arguments, with a warning, so the run does not fail on it.
void Flatc::unsupported(const char* key) {
  // Touches neither the options nor the forwarded arguments. As a warning it reaches the caller
  // but does not make compile fail.
  raiseWarning(std::string("warning: ") + key + " is not supported by FlatBuffers " +
               flatbuffers::FLATBUFFERS_VERSION() + " and has no effect\n");
}

// Parts of generated file names: a path separator in them would place
// output outside the output path.
bool Flatc::takeFileNamePart(unsigned& pos, const char** args, const char* key, const char* missing,
                             std::string& value) {
  // When the value is missing, takeArgument has already raised the error, so a second one is not
  // needed.
  if (!takeArgument(pos, args, missing, value)) {
    return false;
  }
  // Both kinds of slash are refused, whatever the platform. pos already stands on the value, so a
  // refused "a/b" is not read again as a file name.
  if (value.find_first_of("/\\") != std::string::npos) {
    raiseError(std::string("invalid file name part following ") + key + ": " + value);
    return false;
  }
  return true;
}

// This option and the next three are refused with an error, which makes compile return
// DL_INVALID_VALUE. No value is consumed: after -I, an element "inc" is taken as a file to
// compile.
void Flatc::handleIncludeDirectory() { handleRefused("-I"); }

void Flatc::handleBfbsFilenames() { handleRefused("--bfbs-filenames"); }

void Flatc::handleConform() { handleRefused("--conform"); }

void Flatc::handleConformIncludes() { handleRefused("--conform-includes"); }

// The pattern of most flags: one write to m_opts, for the compiler object that gets these options,
// and one forward, for the arguments of the compiler program. Keep the two together, or the
// in-process and forwarded settings disagree. m_opts has to be set first, which parseOptions does
// before its loop.
void Flatc::handleKeepPrefix() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.keep_prefix = true;
  forward("--keep-prefix");
}

void Flatc::handleStrictJson() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.strict_json = true;
  forward("--strict-json");
}

void Flatc::handleAllowNonUtf8() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.allow_non_utf8 = true;
  forward("--allow-non-utf8");
}

void Flatc::handleNaturalUtf8() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.natural_utf8 = true;
  forward("--natural-utf8");
}

// The pattern for options with a value: if it is missing, the handler returns before the options
// or the forwarded arguments are touched.
void Flatc::handleGoNamespace(unsigned& pos, const char** args) {
  std::string v;
  if (!takeArgument(pos, args, "missing golang namespace following: ", v)) return;
  flatbuffers::IDLOptions& o = *m_opts;
  o.go_namespace = v;
  forward("--go-namespace", v);
}

void Flatc::handleGoImport(unsigned& pos, const char** args) {
  std::string v;
  if (!takeArgument(pos, args, "missing golang import following: ", v)) return;
  flatbuffers::IDLOptions& o = *m_opts;
  o.go_import = v;
  forward("--go-import", v);
}

// The value is consumed although the option has no effect; otherwise parseOptions would take the
// module name for a file to compile.
void Flatc::handleGoModuleName(unsigned& pos, const char** args) {
  std::string value;
  if (takeArgument(pos, args, "missing golang module name following: ", value)) {
    raiseWarning(std::string("warning: --go-module-name is not supported by FlatBuffers ") +
                 flatbuffers::FLATBUFFERS_VERSION() + " and has no effect\n");
  }
}

// Scalars equal to their schema default are normally left out of JSON output; this writes them.
void Flatc::handleDefaultsJson() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.output_default_scalars_in_json = true;
  forward("--defaults-json");
}

// JSON fields that the schema doesn't know are skipped instead of ending the parse with an error.
void Flatc::handleUnknownJson() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.skip_unexpected_fields_in_json = true;
  forward("--unknown-json");
}

// A negative flag: giving it turns a setting off, so the field is set to false.
void Flatc::handleNoPrefix() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.prefixed_enums = false;
  forward("--no-prefix");
}

void Flatc::handleCppMinifyEnums() {
  unsupported("--cpp-minify-enums");
}

// Sets two fields, since the name of a scoped enum already qualifies its values and a prefix would
// repeat it.
void Flatc::handleScopedEnums() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.prefixed_enums = false;
  o.scoped_enums = true;
  forward("--scoped-enums");
}

void Flatc::handleNoEmitMinMaxEnumValues() {
  unsupported("--no-emit-min-max-enum-values");
}

void Flatc::handleNoUnionValueNamespacing() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.union_value_namespacing = false;
  forward("--no-union-value-namespacing");
}

void Flatc::handleGenNameStrings() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.generate_name_strings = true;
  forward("--gen-name-strings");
}

void Flatc::handleGenMutable() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.mutable_buffer = true;
  forward("--gen-mutable");
}

void Flatc::handleGenObjectApi() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.generate_object_based_api = true;
  forward("--gen-object-api");
}

void Flatc::handleGenCompare() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.gen_compare = true;
  forward("--gen-compare");
}

// Repeating this option adds to the list. The other options that take a text overwrite their
// field, so there the last one counts, although all occurrences are forwarded.
void Flatc::handleCppInclude(unsigned& pos, const char** args) {
  std::string v;
  if (!takeArgument(pos, args, "missing include following: ", v)) return;
  flatbuffers::IDLOptions& o = *m_opts;
  o.cpp_includes.push_back(v);
  forward("--cpp-include", v);
}

void Flatc::handleCppPtrType(unsigned& pos, const char** args) {
  std::string v;
  if (!takeArgument(pos, args, "missing type following: ", v)) return;
  flatbuffers::IDLOptions& o = *m_opts;
  o.cpp_object_api_pointer_type = v;
  forward("--cpp-ptr-type", v);
}

void Flatc::handleCppStrType(unsigned& pos, const char** args) {
  std::string v;
  if (!takeArgument(pos, args, "missing type following: ", v)) return;
  flatbuffers::IDLOptions& o = *m_opts;
  o.cpp_object_api_string_type = v;
  forward("--cpp-str-type", v);
}

void Flatc::handleCppStrFlexCtor() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.cpp_object_api_string_flexible_constructor = true;
  forward("--cpp-str-flex-ctor");
}

void Flatc::handleNoCppDirectCopy() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.cpp_direct_copy = false;
  forward("--no-cpp-direct-copy");
}

void Flatc::handleGenNullable() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.gen_nullable = true;
  forward("--gen-nullable");
}

void Flatc::handleJavaCheckerframework() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.java_checkerframework = true;
  forward("--java-checkerframework");
}

void Flatc::handleGenGenerated() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.gen_generated = true;
  forward("--gen-generated");
}

void Flatc::handleSwiftImplementationOnly() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.swift_implementation_only = true;
  forward("--swift-implementation-only");
}

void Flatc::handleGenJsonEmit() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.gen_json_coders = true;
  forward("--gen-json-emit");
}

void Flatc::handleObjectPrefix(unsigned& pos, const char** args) {
  std::string v;
  if (!takeArgument(pos, args, "missing prefix following: ", v)) return;
  flatbuffers::IDLOptions& o = *m_opts;
  o.object_prefix = v;
  forward("--object-prefix", v);
}

void Flatc::handleObjectSuffix(unsigned& pos, const char** args) {
  std::string v;
  if (!takeArgument(pos, args, "missing suffix following: ", v)) return;
  flatbuffers::IDLOptions& o = *m_opts;
  o.object_suffix = v;
  forward("--object-suffix", v);
}

// Code for included schemas is generated along with the main one, so the output must not also
// include their headers.
void Flatc::handleGenAll() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.generate_all = true;
  o.include_dependence_headers = false;
  forward("--gen-all");
}

void Flatc::handleNoIncludes() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.include_dependence_headers = false;
  forward("--no-includes");
}

// As with --gen-all, turning on one file turns off the includes of generated headers.
void Flatc::handleGenOnefile() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.one_file = true;
  o.include_dependence_headers = false;
  forward("--gen-onefile");
}

// Held in m_options itself, not in the language options behind m_opts, and nothing is forwarded.
void Flatc::handleRawBinary() {
  m_options.rawBinary = true;
}

void Flatc::handleSizePrefixed() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.size_prefixed = true;
  forward("--size-prefixed");
}

void Flatc::handleProto() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.proto_mode = true;
  forward("--proto");
}

void Flatc::handleProtoNamespaceSuffix(unsigned& pos, const char** args) {
  std::string v;
  if (!takeArgument(pos, args, "missing namespace suffix following: ", v)) return;
  flatbuffers::IDLOptions& o = *m_opts;
  o.proto_namespace_suffix = v;
  forward("--proto-namespace-suffix", v);
}

void Flatc::handleOneofUnion() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.proto_oneof_union = true;
  forward("--oneof-union");
}

// Makes the binary output hold the schema itself instead of data. It is recorded in m_options
// alone and not forwarded.
void Flatc::handleSchema() {
  m_options.schemaBinary = true;
}

// Like --grpc, this is a setting of the compiler run and not of the language options, but it is
// forwarded as well.
void Flatc::handleM() {
  m_options.printMakeRules = true;
  forward("-M");
}

void Flatc::handleGrpc() {
  m_options.grpcEnabled = true;
  forward("--grpc");
}

void Flatc::handleBfbsComments() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.binary_schema_comments = true;
  forward("--bfbs-comments");
}

void Flatc::handleBfbsBuiltins() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.binary_schema_builtins = true;
  forward("--bfbs-builtins");
}

void Flatc::handleBfbsGenEmbed() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.binary_schema_gen_embed = true;
  forward("--bfbs-gen-embed");
}

// Shares mini_reflect with --reflect-names, so the later of the two decides. With --reflect-names
// first and this one second, the names are dropped from m_opts, while both flags are forwarded.
void Flatc::handleReflectTypes() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.mini_reflect = flatbuffers::IDLOptions::kTypes;
  forward("--reflect-types");
}

void Flatc::handleReflectNames() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.mini_reflect = flatbuffers::IDLOptions::kTypesAndNames;
  forward("--reflect-names");
}

void Flatc::handleRustSerialize() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.rust_serialize = true;
  forward("--rust-serialize");
}

void Flatc::handleRustModuleRootFile() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.rust_module_root_file = true;
  forward("--rust-module-root-file");
}

void Flatc::handleRequireExplicitIds() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.require_explicit_ids = true;
  forward("--require-explicit-ids");
}

// The type name is not checked against a schema here, since none has been parsed yet.
void Flatc::handleRootType(unsigned& pos, const char** args) {
  std::string v;
  if (!takeArgument(pos, args, "missing type following: ", v)) return;
  flatbuffers::IDLOptions& o = *m_opts;
  o.root_type = v;
  forward("--root-type", v);
}

// The check for path separators comes before both writes, so a refused suffix reaches neither the
// options nor the forwarded arguments.
void Flatc::handleFilenameSuffix(unsigned& pos, const char** args) {
  std::string value;
  if (takeFileNamePart(pos, args, "--filename-suffix", "missing filename suffix following: ", value)) {
    m_opts->filename_suffix = value;
    forward("--filename-suffix", value);
  }
}

void Flatc::handleFilenameExt(unsigned& pos, const char** args) {
  std::string value;
  if (takeFileNamePart(pos, args, "--filename-ext", "missing filename extension following: ", value)) {
    m_opts->filename_extension = value;
    forward("--filename-ext", value);
  }
}

// Fields that equal their default are stored in the binary as well, where they would normally be
// left out.
void Flatc::handleForceDefaults() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.force_defaults = true;
  forward("--force-defaults");
}

// Covers strings and vectors; --force-empty-vectors sets just the second field. The fields are
// negative, so false means that empty ones are kept and not written as null.
void Flatc::handleForceEmpty() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.set_empty_strings_to_null = false;
  o.set_empty_vectors_to_null = false;
  forward("--force-empty");
}

void Flatc::handleForceEmptyVectors() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.set_empty_vectors_to_null = false;
  forward("--force-empty-vectors");
}

void Flatc::handleJavaPrimitiveHasMethod() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.java_primitive_has_method = true;
  forward("--java-primitive-has-method");
}

void Flatc::handleCsGenJsonSerializer() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.cs_gen_json_serializer = true;
  forward("--cs-gen-json-serializer");
}

void Flatc::handleFlexbuffers() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.use_flexbuffers = true;
  forward("--flexbuffers");
}

void Flatc::handleGenJvmstatic() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.gen_jvmstatic = true;
  forward("--gen-jvmstatic");
}

void Flatc::handleNoWarnings() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.no_warnings = true;
  forward("--no-warnings");
}

void Flatc::handleWarningsAsErrors() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.warnings_as_errors = true;
  forward("--warnings-as-errors");
}

// The text is passed on unchecked; a spelling that the generator doesn't know is not caught here.
void Flatc::handleCppStd(unsigned& pos, const char** args) {
  std::string v;
  if (!takeArgument(pos, args, "missing C++ standard specification following: ", v)) return;
  flatbuffers::IDLOptions& o = *m_opts;
  o.cpp_std = v;
  forward("--cpp-std", v);
}

void Flatc::handleCppStaticReflection() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.cpp_static_reflection = true;
  forward("--cpp-static-reflection");
}

void Flatc::handleCsGlobalAlias() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.cs_global_alias = true;
  forward("--cs-global-alias");
}

void Flatc::handleJsonNestedBytes() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.json_nested_legacy_flatbuffers = true;
  forward("--json-nested-bytes");
}

void Flatc::handleTsFlatFiles() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.ts_flat_file = true;
  forward("--ts-flat-files");
}

void Flatc::handleTsNoImportExt() {
  unsupported("--ts-no-import-ext");
}

void Flatc::handleNoLeakPrivateAnnotation() {
  flatbuffers::IDLOptions& o = *m_opts;
  o.no_leak_private_annotations = true;
  forward("--no-leak-private-annotation");
}

// Joining with an empty name appends the missing slash, so that file names can be added directly:
// "out\gen" becomes "out/gen/", and "out/" stays as it is. The path is kept in m_options and not
// forwarded here.
void Flatc::handleOutputPath(unsigned& pos, const char** args) {
  std::string value;
  if (takeArgument(pos, args, "missing path following: ", value)) {
    m_options.outputPath = flatbuffers::ConCatPathFileName(flatbuffers::PosixPath(value.c_str()), "");
  }
}

void Flatc::handleRefused(const char* key) {
  // The position stays: the element after the key is read as the next
  // argument.
  raiseError(std::string("not supported argument ") + key);
}

// The options get the path with forward slashes and a closing slash, while the forwarded argument
// keeps the text as it was given.
void Flatc::handleIncludePrefix(unsigned& pos, const char** args) {
  std::string value;
  if (takeArgument(pos, args, "missing path following: ", value)) {
    m_opts->include_prefix = flatbuffers::ConCatPathFileName(flatbuffers::PosixPath(value.c_str()), "");
    forward("--include-prefix", value);
  }
}

// Here the converted path is used in both places, unlike --include-prefix, which forwards the
// original text.
void Flatc::handleAnnotate(unsigned& pos, const char** args) {
  std::string value;
  if (takeArgument(pos, args, "missing path following: ", value)) {
    m_options.annotateSchema = flatbuffers::PosixPath(value.c_str());
    forward("--annotate", m_options.annotateSchema);
  }
}

void Flatc::handleCppFieldCaseStyle(unsigned& pos, const char** args) {
  std::string value;
  if (!takeArgument(pos, args, "missing case style following: ", value)) {
    return;
  }
  // The names are compared exactly, so "Upper" is unknown. An unknown style raises an error and
  // returns before the forward, leaving the earlier style in place.
  if (value == "unchanged") {
    m_opts->cpp_object_api_field_case_style = flatbuffers::IDLOptions::CaseStyle_Unchanged;
  } else if (value == "upper") {
    m_opts->cpp_object_api_field_case_style = flatbuffers::IDLOptions::CaseStyle_Upper;
  } else if (value == "lower") {
    m_opts->cpp_object_api_field_case_style = flatbuffers::IDLOptions::CaseStyle_Lower;
  } else {
    raiseError("unknown case style: " + value);
    return;
  }
  forward("--cpp-field-case-style", value);
}

// Files named after the separator are binaries; the index of the first one is the number of files
// seen so far. For a.fbs, --, b.bin it is 1, so b.bin at index 1 starts the binaries.
void Flatc::handleSeperator() { m_options.binaryFilesFrom = m_options.filenames.size(); }

// Does for C++ what parseOptions does for a matching generator row. The row is looked up by its
// long name, so the table may be reordered.
void Flatc::handleCpp() {
  for (size_t i = 0; i < m_generators.size(); ++i) {
    if (m_generators[i].longName == "cpp") {
      // generatorEnabled gets its size in parseOptions; the test keeps the write inside it if the
      // two tables differ in length.
      if (i < m_options.generatorEnabled.size()) {
        m_options.generatorEnabled[i] = true;
      }
      m_opts->lang_to_generate |= m_generators[i].langBit;
    }
  }
  m_options.anyGenerator = true;
}

// A warning and nothing else, so old command lines that still carry the flag keep working.
void Flatc::handleGenIncludes() { raiseWarning("warning: --gen-includes is deprecated (it is now default)\n"); }

// Raised through the compiler object, so it counts them: a run with an
// error of the wrapper's own fails, though the compiler still runs.
void Flatc::raiseError(const std::string& text) {
  // The text takes the route through the compiler to flatcError, which adds it to m_errors. Before
  // compile has created the compiler there is no such route, and the message is dropped.
  if (m_compiler) {
    m_compiler->error(text, true, true);
  }
}

void Flatc::raiseWarning(const std::string& text) {
  if (m_compiler) {
    m_compiler->warn(text, true);
  }
}

// The callback receives the compiler's address but no pointer to the wrapper, so the map supplies
// it. This keeps the messages of several Flatc objects apart. A compiler that is not registered
// has its message dropped. The lock is held during addWarn, so the destructor of that Flatc has to
// wait.
void Flatc::flatcWarn(const FlatcCompiler* compiler, const std::string& warn, bool) {
  std::lock_guard<std::mutex> lock(flatCompilerInstanceMapMutex());
  auto it = flatCompilerInstanceMap().find(compiler);
  if (it != flatCompilerInstanceMap().end()) {
    it->second->addWarn(warn);
  }
}

// The counterpart of flatcWarn for errors. The split matters, because an entry in m_errors alone
// makes compile fail.
void Flatc::flatcError(const FlatcCompiler* compiler, const std::string& err, bool, bool) {
  std::lock_guard<std::mutex> lock(flatCompilerInstanceMapMutex());
  auto it = flatCompilerInstanceMap().find(compiler);
  if (it != flatCompilerInstanceMap().end()) {
    it->second->addError(err);
  }
}

// Called with the map lock held, so it must not raise messages or touch the map.
void Flatc::addWarn(const std::string& warn) { m_warnings.push_back(warn); }

void Flatc::addError(const std::string& err) { m_errors.push_back(err); }

// Turns the argument array into m_options. Bad options don't stop it: their errors are collected
// so that one run reports them all. The result is negative just when the arguments aren't a filled
// string array. compile must have set m_params and registered the compiler before.
DlResult Flatc::parseOptions() {
  if (m_args.getType() != VariantType::ARRAY_STRING || m_args.getCount() == 0 ||
      m_args.getStringTable() == nullptr) {
    return DL_INVALID_VALUE;
  }
  // One flag per generator row, all off. It has to be sized before the loop, which writes to it by
  // index.
  m_options.generatorEnabled.assign(m_params.numGenerators, false);
  m_options.programName = "dlflatc";
  // The handlers write through this pointer, so it has to be set before the first one runs.
  m_opts = &m_options.opts;
  // The handlers take the table as the compiler's own command line gives it.
  const char** args = const_cast<const char**>(m_args.getStringTable());
  const auto count = static_cast<unsigned>(m_args.getCount());
  // Handlers may advance pos over their value, so one turn can use up two elements.
  for (unsigned pos = 0; pos < count; ++pos) {
    const std::string arg = args[pos] ? args[pos] : "";
    if (!arg.empty() && arg[0] == '-') {
      // Single-dash options have to come before the files: a.fbs followed by -b raises an error,
      // a.fbs followed by --binary does not. The misplaced option is still carried out below.
      if (!m_options.filenames.empty() && (arg.size() < 2 || arg[1] != '-')) {
        raiseError("invalid option location: " + arg);
      }
      // Handlers are asked first; the generator rows are compared only for options without one.
      auto handler = m_optionHandlers.find(arg);
      if (handler != m_optionHandlers.end()) {
        handler->second(pos, args);
      } else {
        bool matched = false;
        for (size_t i = 0; i < m_params.numGenerators; ++i) {
          const FlatcGenerator& g = m_params.generators[i];
          // Either spelling selects the row, as with --binary and -b. Rows without a long name are
          // left out of the first comparison, where they would match a bare double dash.
          if ((!g.longName.empty() && arg == "--" + g.longName) || arg == "-" + g.shortName) {
            m_options.generatorEnabled[i] = true;
            m_options.anyGenerator = true;
            m_opts->lang_to_generate |= g.langBit;
            matched = true;
            break;
          }
        }
        if (!matched) {
          raiseError("unknown commandline argument: " + arg);
        }
      }
    } else {
      m_options.filenames.push_back(flatbuffers::PosixPath(arg.c_str()));
    }
  }
  // Success here just means that the array could be read. Errors raised on the way are in m_errors
  // and decide the result in compile.
  return DL_OK;
}

// The order matters: the parameters are filled before the compiler is built from them, and the
// compiler is registered before parseOptions, as messages raised without an entry in the map would
// be lost. result receives the messages, errors before warnings.
DlResult Flatc::compile(Variant& result) {
  m_params.generators = m_generators.data();
  m_params.numGenerators = m_generators.size();
  m_params.warnFn = &Flatc::flatcWarn;
  m_params.errorFn = &Flatc::flatcError;
  m_compiler = std::make_unique<FlatcCompiler>(m_params);
  {
    // The block ends the lock before parsing starts. parseOptions can raise errors that come back
    // through flatcError, which would block on the same mutex.
    std::lock_guard<std::mutex> lock(flatCompilerInstanceMapMutex());
    flatCompilerInstanceMap()[m_compiler.get()] = this;
  }
  const DlResult parsed = parseOptions();
  // An unusable argument array ends here with result unchanged and the compiler not run.
  if (static_cast<int32_t>(parsed) < 0) {
    return parsed;
  }
  // Runs even after option errors. The outcome is read from m_errors below, not from this call.
  m_compiler->compile(m_options);

  std::vector<std::string> messages;
  messages.reserve(m_errors.size() + m_warnings.size());
  messages.insert(messages.end(), m_errors.begin(), m_errors.end());
  messages.insert(messages.end(), m_warnings.begin(), m_warnings.end());
  Variant list;
  // Without messages the caller still gets a string array, with no entries, and needn't handle
  // another type.
  if (messages.empty()) {
    list.setType(VariantType::ARRAY_STRING);
  } else {
    list.setValue(messages);
  }
  result = std::move(list);
  // Warnings alone leave the run successful: two warnings and no error give DL_OK with two entries
  // in result.
  return m_errors.empty() ? DlResult(DL_OK) : DlResult(DL_INVALID_VALUE);
}

namespace {

// Limits for checking a binary schema: how deeply tables may nest and how many may be visited.
// They bound the work and stack that a small buffer with shared or nested tables can cost.
constexpr uint32_t kSchemaVerifierDepth = 64;
constexpr uint32_t kSchemaVerifierTables = 1000000;

// Values from outside are checked by our own verifier: the library's
// reflection verifier reads a union's type and offset unchecked.
bool verifyBuffer(const reflection::Schema& schema, const reflection::Object& root, const uint8_t* buffer,
                  size_t length, uint32_t maxDepth, uint32_t maxTables) {
  // The limits come from the caller here; the two constants above are for schema buffers.
  return verifyFlatbufferValue(schema, root, buffer, length, maxDepth, maxTables);
}

}  // namespace

// Loads a binary schema into a parser that the caller owns. The untyped pointer must refer to a
// flatbuffers::Parser, as it is cast without a check. False covers a null argument, a bad size, a
// missing identifier, failed verification and a refusal by the parser itself.
bool DLR_cSchemaDeserialize(void* parser, const uint8_t* data, size_t size) {
  if (parser == nullptr) {
    return false;
  }
  // The parser reads the identifier and the root offset before it verifies
  // anything, so bytes too short or unverified never reach it.
  if (data == nullptr || size < 12 || size > FLATBUFFERS_MAX_BUFFER_SIZE) {
    return false;
  }
  flatbuffers::Verifier verifier(data, size, kSchemaVerifierDepth, kSchemaVerifierTables);
  // The identifier sits at byte 4 in a plain buffer and at byte 8 behind a size prefix, and the
  // root is found accordingly, so the verify function has to match the layout. A buffer with
  // neither identifier is refused.
  if (reflection::SchemaBufferHasIdentifier(data)) {
    if (!reflection::VerifySchemaBuffer(verifier)) {
      return false;
    }
  } else if (reflection::SizePrefixedSchemaBufferHasIdentifier(data)) {
    if (!reflection::VerifySizePrefixedSchemaBuffer(verifier)) {
      return false;
    }
  } else {
    return false;
  }
  // The parser gets the whole buffer, including a size prefix if there is one, and its own result
  // is returned.
  return static_cast<flatbuffers::Parser*>(parser)->Deserialize(data, size);
}

// Hands out the functions as a table by value. The braces zero it first, so a member not set here
// is null and not garbage.
FlatbuffersCItf getFlatbuffersCItf() {
  FlatbuffersCItf table{};
  table.verify = &verifyBuffer;
  table.schemaDeserialize = &DLR_cSchemaDeserialize;
  return table;
}

}  // namespace comm::datalayer

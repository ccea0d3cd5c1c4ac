#include "comm/datalayer/flatc.h"

#include <cstring>

#include <flatbuffers/base.h>
#include <flatbuffers/reflection.h>
#include <flatbuffers/util.h>

#include "flatbuffer_verifier.h"

// The IEC 61131-3 generator of the library, when it is linked in.
namespace flatbuffers {
bool GenerateIEC61131(const Parser& parser, const std::string& path, const std::string& file_name)
    __attribute__((weak));
}  // namespace flatbuffers

namespace comm::datalayer {

namespace {

using Language = flatbuffers::IDLOptions::Language;

constexpr uint64_t kLangBinary = 0x100;
constexpr uint64_t kLangJson = 0x80;
constexpr uint64_t kLangCpp = 0x8;
constexpr uint64_t kLangJsonSchema = 0x400;
constexpr uint64_t kLangIec61131 = 0x40000;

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

Flatc::Flatc(const Variant& args) : m_args(args) {
  buildGenerators();
  buildOptionHandlers();
}

Flatc::~Flatc() {
  std::lock_guard<std::mutex> lock(flatCompilerInstanceMapMutex());
  if (m_compiler) {
    flatCompilerInstanceMap().erase(m_compiler.get());
    m_compiler.reset();
  }
}

std::map<const void*, Flatc*>& Flatc::flatCompilerInstanceMap() {
  static std::map<const void*, Flatc*> instances;
  return instances;
}

std::mutex& Flatc::flatCompilerInstanceMapMutex() {
  static std::mutex mutex;
  return mutex;
}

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

void Flatc::forward(const std::string& key) { m_options.forwardedArguments.push_back(key); }

void Flatc::forward(const std::string& key, const std::string& value) {
  m_options.forwardedArguments.push_back(key);
  m_options.forwardedArguments.push_back(value);
}

bool Flatc::takeArgument(unsigned& pos, const char* const* args, const char* missingText, std::string& value) {
  const std::string key = args[pos] ? args[pos] : "";
  ++pos;
  if (pos >= m_argCount) {
    raiseError(std::string(missingText) + key);
    return false;
  }
  value = args[pos] ? args[pos] : "";
  return true;
}

void Flatc::buildOptionHandlers() {
  auto& h = m_optionHandlers;
  // A plain flag: sets one language option; handed on to the program.
  auto flag = [this](const char* key, auto setter) {
    m_optionHandlers[key] = [this, key, setter](unsigned&, const char* const*) {
      setter(*m_opts);
      forward(key);
    };
  };
  // A flag the installed compiler program does not know: kept out of its
  // arguments, with a warning, so the run does not fail on it.
  auto unsupported = [this](const char* key) {
    m_optionHandlers[key] = [this, key](unsigned&, const char* const*) {
      raiseWarning(std::string("warning: ") + key + " is not supported by FlatBuffers " +
                   flatbuffers::FLATBUFFERS_VERSION() + " and has no effect\n");
    };
  };
  // A key with a text argument.
  auto text = [this](const char* key, const char* missing, auto setter) {
    m_optionHandlers[key] = [this, key, missing, setter](unsigned& pos, const char* const* args) {
      std::string value;
      if (takeArgument(pos, args, missing, value)) {
        setter(*m_opts, value);
        forward(key, value);
      }
    };
  };

  h["-o"] = [this](unsigned& pos, const char* const* args) { handleOutputPath(pos, args); };
  for (const char* key : {"-I", "--bfbs-filenames", "--conform", "--conform-includes"}) {
    h[key] = [this](unsigned& pos, const char* const* args) { handleRefused(pos, args); };
  }
  h["--include-prefix"] = [this](unsigned& pos, const char* const* args) { handleIncludePrefix(pos, args); };
  flag("--keep-prefix", [](auto& o) { o.keep_prefix = true; });
  flag("--strict-json", [](auto& o) { o.strict_json = true; });
  flag("--allow-non-utf8", [](auto& o) { o.allow_non_utf8 = true; });
  flag("--natural-utf8", [](auto& o) { o.natural_utf8 = true; });
  text("--go-namespace", "missing golang namespace following: ", [](auto& o, const std::string& v) { o.go_namespace = v; });
  text("--go-import", "missing golang import following: ", [](auto& o, const std::string& v) { o.go_import = v; });
  h["--go-module-name"] = [this](unsigned& pos, const char* const* args) {
    std::string value;
    if (takeArgument(pos, args, "missing golang module name following: ", value)) {
      raiseWarning(std::string("warning: --go-module-name is not supported by FlatBuffers ") +
                   flatbuffers::FLATBUFFERS_VERSION() + " and has no effect\n");
    }
  };
  flag("--defaults-json", [](auto& o) { o.output_default_scalars_in_json = true; });
  flag("--unknown-json", [](auto& o) { o.skip_unexpected_fields_in_json = true; });
  flag("--no-prefix", [](auto& o) { o.prefixed_enums = false; });
  unsupported("--cpp-minify-enums");
  flag("--scoped-enums", [](auto& o) {
    o.prefixed_enums = false;
    o.scoped_enums = true;
  });
  unsupported("--no-emit-min-max-enum-values");
  flag("--no-union-value-namespacing", [](auto& o) { o.union_value_namespacing = false; });
  flag("--gen-name-strings", [](auto& o) { o.generate_name_strings = true; });
  flag("--gen-mutable", [](auto& o) { o.mutable_buffer = true; });
  flag("--gen-object-api", [](auto& o) { o.generate_object_based_api = true; });
  flag("--gen-compare", [](auto& o) { o.gen_compare = true; });
  text("--cpp-include", "missing include following: ", [](auto& o, const std::string& v) { o.cpp_includes.push_back(v); });
  text("--cpp-ptr-type", "missing type following: ", [](auto& o, const std::string& v) { o.cpp_object_api_pointer_type = v; });
  text("--cpp-str-type", "missing type following: ", [](auto& o, const std::string& v) { o.cpp_object_api_string_type = v; });
  flag("--cpp-str-flex-ctor", [](auto& o) { o.cpp_object_api_string_flexible_constructor = true; });
  flag("--no-cpp-direct-copy", [](auto& o) { o.cpp_direct_copy = false; });
  h["--cpp-field-case-style"] = [this](unsigned& pos, const char* const* args) { handleCppFieldCaseStyle(pos, args); };
  flag("--gen-nullable", [](auto& o) { o.gen_nullable = true; });
  flag("--java-checkerframework", [](auto& o) { o.java_checkerframework = true; });
  flag("--gen-generated", [](auto& o) { o.gen_generated = true; });
  flag("--swift-implementation-only", [](auto& o) { o.swift_implementation_only = true; });
  flag("--gen-json-emit", [](auto& o) { o.gen_json_coders = true; });
  text("--object-prefix", "missing prefix following: ", [](auto& o, const std::string& v) { o.object_prefix = v; });
  text("--object-suffix", "missing suffix following: ", [](auto& o, const std::string& v) { o.object_suffix = v; });
  flag("--gen-all", [](auto& o) {
    o.generate_all = true;
    o.include_dependence_headers = false;
  });
  h["--gen-includes"] = [this](unsigned&, const char* const*) { handleGenIncludes(); };
  flag("--no-includes", [](auto& o) { o.include_dependence_headers = false; });
  flag("--gen-onefile", [](auto& o) {
    o.one_file = true;
    o.include_dependence_headers = false;
  });
  h["--raw-binary"] = [this](unsigned&, const char* const*) { m_options.rawBinary = true; };
  flag("--size-prefixed", [](auto& o) { o.size_prefixed = true; });
  h["--"] = [this](unsigned&, const char* const*) { handleSeperator(); };
  flag("--proto", [](auto& o) { o.proto_mode = true; });
  text("--proto-namespace-suffix", "missing namespace suffix following: ",
       [](auto& o, const std::string& v) { o.proto_namespace_suffix = v; });
  flag("--oneof-union", [](auto& o) { o.proto_oneof_union = true; });
  h["--schema"] = [this](unsigned&, const char* const*) { m_options.schemaBinary = true; };
  h["-M"] = [this](unsigned&, const char* const*) {
    m_options.printMakeRules = true;
    forward("-M");
  };
  h["--grpc"] = [this](unsigned&, const char* const*) {
    m_options.grpcEnabled = true;
    forward("--grpc");
  };
  flag("--bfbs-comments", [](auto& o) { o.binary_schema_comments = true; });
  flag("--bfbs-builtins", [](auto& o) { o.binary_schema_builtins = true; });
  flag("--bfbs-gen-embed", [](auto& o) { o.binary_schema_gen_embed = true; });
  flag("--reflect-types", [](auto& o) { o.mini_reflect = flatbuffers::IDLOptions::kTypes; });
  flag("--reflect-names", [](auto& o) { o.mini_reflect = flatbuffers::IDLOptions::kTypesAndNames; });
  flag("--rust-serialize", [](auto& o) { o.rust_serialize = true; });
  flag("--rust-module-root-file", [](auto& o) { o.rust_module_root_file = true; });
  flag("--require-explicit-ids", [](auto& o) { o.require_explicit_ids = true; });
  text("--root-type", "missing type following: ", [](auto& o, const std::string& v) { o.root_type = v; });
  // Parts of generated file names: a path separator in them would place
  // output outside the output path.
  for (const auto& [key, missing] : {std::pair<const char*, const char*>{"--filename-suffix",
                                                                          "missing filename suffix following: "},
                                      {"--filename-ext", "missing filename extension following: "}}) {
    h[key] = [this, key = std::string(key), missing = missing](unsigned& pos, const char* const* args) {
      std::string value;
      if (!takeArgument(pos, args, missing, value)) {
        return;
      }
      if (value.find_first_of("/\\") != std::string::npos) {
        raiseError("invalid file name part following " + key + ": " + value);
        return;
      }
      if (key == "--filename-suffix") {
        m_opts->filename_suffix = value;
      } else {
        m_opts->filename_extension = value;
      }
      forward(key, value);
    };
  }
  flag("--force-defaults", [](auto& o) { o.force_defaults = true; });
  flag("--force-empty", [](auto& o) {
    o.set_empty_strings_to_null = false;
    o.set_empty_vectors_to_null = false;
  });
  flag("--force-empty-vectors", [](auto& o) { o.set_empty_vectors_to_null = false; });
  flag("--java-primitive-has-method", [](auto& o) { o.java_primitive_has_method = true; });
  flag("--cs-gen-json-serializer", [](auto& o) { o.cs_gen_json_serializer = true; });
  flag("--flexbuffers", [](auto& o) { o.use_flexbuffers = true; });
  flag("--gen-jvmstatic", [](auto& o) { o.gen_jvmstatic = true; });
  flag("--no-warnings", [](auto& o) { o.no_warnings = true; });
  flag("--warnings-as-errors", [](auto& o) { o.warnings_as_errors = true; });
  text("--cpp-std", "missing C++ standard specification following: ", [](auto& o, const std::string& v) { o.cpp_std = v; });
  flag("--cpp-static-reflection", [](auto& o) { o.cpp_static_reflection = true; });
  flag("--cs-global-alias", [](auto& o) { o.cs_global_alias = true; });
  flag("--json-nested-bytes", [](auto& o) { o.json_nested_legacy_flatbuffers = true; });
  flag("--ts-flat-files", [](auto& o) { o.ts_flat_file = true; });
  unsupported("--ts-no-import-ext");
  flag("--no-leak-private-annotation", [](auto& o) { o.no_leak_private_annotations = true; });
  h["--annotate"] = [this](unsigned& pos, const char* const* args) { handleAnnotate(pos, args); };
  h["--cpp"] = [this](unsigned&, const char* const*) { handleCpp(); };
  h["-c"] = [this](unsigned&, const char* const*) { handleCpp(); };
}

void Flatc::handleOutputPath(unsigned& pos, const char* const* args) {
  std::string value;
  if (takeArgument(pos, args, "missing path following: ", value)) {
    m_options.outputPath = flatbuffers::ConCatPathFileName(flatbuffers::PosixPath(value.c_str()), "");
  }
}

void Flatc::handleRefused(unsigned& pos, const char* const* args) {
  // The position stays: the element after the key is read as the next
  // argument.
  raiseError(std::string("not supported argument ") + (args[pos] ? args[pos] : ""));
}

void Flatc::handleIncludePrefix(unsigned& pos, const char* const* args) {
  std::string value;
  if (takeArgument(pos, args, "missing path following: ", value)) {
    m_opts->include_prefix = flatbuffers::ConCatPathFileName(flatbuffers::PosixPath(value.c_str()), "");
    forward("--include-prefix", value);
  }
}

void Flatc::handleAnnotate(unsigned& pos, const char* const* args) {
  std::string value;
  if (takeArgument(pos, args, "missing path following: ", value)) {
    m_options.annotateSchema = flatbuffers::PosixPath(value.c_str());
    forward("--annotate", m_options.annotateSchema);
  }
}

void Flatc::handleCppFieldCaseStyle(unsigned& pos, const char* const* args) {
  std::string value;
  if (!takeArgument(pos, args, "missing case style following: ", value)) {
    return;
  }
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

void Flatc::handleSeperator() { m_options.binaryFilesFrom = m_options.filenames.size(); }

void Flatc::handleCpp() {
  for (size_t i = 0; i < m_generators.size(); ++i) {
    if (m_generators[i].longName == "cpp") {
      if (i < m_options.generatorEnabled.size()) {
        m_options.generatorEnabled[i] = true;
      }
      m_opts->lang_to_generate |= m_generators[i].langBit;
    }
  }
  m_options.anyGenerator = true;
}

void Flatc::handleGenIncludes() { raiseWarning("warning: --gen-includes is deprecated (it is now default)\n"); }

// Raised through the compiler object, so it counts them: a run with an
// error of the wrapper's own fails, though the compiler still runs.
void Flatc::raiseError(const std::string& text) {
  if (m_compiler) {
    m_compiler->error(text, true, true);
  }
}

void Flatc::raiseWarning(const std::string& text) {
  if (m_compiler) {
    m_compiler->warn(text, true);
  }
}

void Flatc::flatcWarn(const FlatcCompiler* compiler, const std::string& warn, bool) {
  std::lock_guard<std::mutex> lock(flatCompilerInstanceMapMutex());
  auto it = flatCompilerInstanceMap().find(compiler);
  if (it != flatCompilerInstanceMap().end()) {
    it->second->addWarn(warn);
  }
}

void Flatc::flatcError(const FlatcCompiler* compiler, const std::string& err, bool, bool) {
  std::lock_guard<std::mutex> lock(flatCompilerInstanceMapMutex());
  auto it = flatCompilerInstanceMap().find(compiler);
  if (it != flatCompilerInstanceMap().end()) {
    it->second->addError(err);
  }
}

void Flatc::addWarn(const std::string& warn) { m_warnings.push_back(warn); }

void Flatc::addError(const std::string& err) { m_errors.push_back(err); }

DlResult Flatc::parseOptions() {
  if (m_args.getType() != VariantType::ARRAY_STRING || m_args.getCount() == 0 ||
      m_args.getStringTable() == nullptr) {
    return DL_INVALID_VALUE;
  }
  m_options.generatorEnabled.assign(m_params.numGenerators, false);
  m_options.programName = "dlflatc";
  m_opts = &m_options.opts;
  const char* const* args = m_args.getStringTable();
  m_argCount = static_cast<unsigned>(m_args.getCount());
  for (unsigned pos = 0; pos < m_argCount; ++pos) {
    const std::string arg = args[pos] ? args[pos] : "";
    if (!arg.empty() && arg[0] == '-') {
      if (!m_options.filenames.empty() && (arg.size() < 2 || arg[1] != '-')) {
        raiseError("invalid option location: " + arg);
      }
      auto handler = m_optionHandlers.find(arg);
      if (handler != m_optionHandlers.end()) {
        handler->second(pos, args);
      } else {
        bool matched = false;
        for (size_t i = 0; i < m_params.numGenerators; ++i) {
          const FlatcGenerator& g = m_params.generators[i];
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
  return DL_OK;
}

DlResult Flatc::compile(Variant& result) {
  m_params.generators = m_generators.data();
  m_params.numGenerators = m_generators.size();
  m_params.warnFn = &Flatc::flatcWarn;
  m_params.errorFn = &Flatc::flatcError;
  m_compiler = std::make_unique<FlatcCompiler>(m_params);
  {
    std::lock_guard<std::mutex> lock(flatCompilerInstanceMapMutex());
    flatCompilerInstanceMap()[m_compiler.get()] = this;
  }
  const DlResult parsed = parseOptions();
  if (parsed.isFailed()) {
    return parsed;
  }
  m_compiler->compile(m_options);

  std::vector<std::string> messages;
  messages.reserve(m_errors.size() + m_warnings.size());
  messages.insert(messages.end(), m_errors.begin(), m_errors.end());
  messages.insert(messages.end(), m_warnings.begin(), m_warnings.end());
  Variant list;
  if (messages.empty()) {
    list.setType(VariantType::ARRAY_STRING);
  } else {
    list.setValue(messages);
  }
  result = std::move(list);
  return m_errors.empty() ? DlResult(DL_OK) : DlResult(DL_INVALID_VALUE);
}

namespace {

constexpr uint32_t kSchemaVerifierDepth = 64;
constexpr uint32_t kSchemaVerifierTables = 1000000;

// Values from outside are checked by our own verifier: the library's
// reflection verifier reads a union's type and offset unchecked.
bool verifyBuffer(const reflection::Schema& schema, const reflection::Object& root, const uint8_t* buffer,
                  size_t length, uint32_t maxDepth, uint32_t maxTables) {
  return verifyFlatbufferValue(schema, root, buffer, length, maxDepth, maxTables);
}

}  // namespace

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
  return static_cast<flatbuffers::Parser*>(parser)->Deserialize(data, size);
}

FlatbuffersCItf getFlatbuffersCItf() {
  FlatbuffersCItf table{};
  table.verify = &verifyBuffer;
  table.schemaDeserialize = &DLR_cSchemaDeserialize;
  return table;
}

}  // namespace comm::datalayer

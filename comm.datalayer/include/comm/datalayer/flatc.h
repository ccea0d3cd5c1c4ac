#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "comm/datalayer/dl_result.h"

namespace reflection {
struct Schema;
struct Object;
}  // namespace reflection
#include "comm/datalayer/flatc_compiler.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

// The schema compiler inside the process. Constructed on an argument list
// (arstring, program name not included), `compile` called once, destroyed.
// Every message of the run comes back as an element of the result instead
// of being printed.
class Flatc {
 public:
  explicit Flatc(const Variant& args);
  virtual ~Flatc();
  Flatc(const Flatc&) = delete;  // the registry holds our address
  Flatc& operator=(const Flatc&) = delete;

  // DL_OK, or DL_INVALID_VALUE when the arguments are no arstring with
  // elements (result untouched) or an error was raised (result: errors,
  // then warnings).
  DlResult compile(Variant& result);

  static void flatcWarn(const FlatcCompiler* compiler, const std::string& warn, bool showExeName);
  static void flatcError(const FlatcCompiler* compiler, const std::string& err, bool usage, bool showExeName);

  void addWarn(const std::string& warn);
  void addError(const std::string& err);

  static std::map<const void*, Flatc*>& flatCompilerInstanceMap();
  static std::mutex& flatCompilerInstanceMapMutex();

 private:
  // Position (by reference, on entry the key's) and the element array.
  using OptionHandler = std::function<void(unsigned&, const char**)>;

  DlResult parseOptions();
  [[gnu::visibility("hidden")]] void raiseError(const std::string& text);
  [[gnu::visibility("hidden")]] void raiseWarning(const std::string& text);
  [[gnu::visibility("hidden")]] void buildGenerators();
  [[gnu::visibility("hidden")]] void buildOptionHandlers();
  // Steps to the argument of the key at pos; false (and the missing-argument
  // error) when there is none.
  [[gnu::visibility("hidden")]] bool takeArgument(unsigned& pos, const char** args, const char* missingText, std::string& value);
  [[gnu::visibility("hidden")]] void forward(const std::string& key);
  [[gnu::visibility("hidden")]] void forward(const std::string& key, const std::string& value);

  void handleOutputPath(unsigned& pos, const char** args);
  [[gnu::visibility("hidden")]] void handleRefused(const char* key);
  void handleIncludePrefix(unsigned& pos, const char** args);
  void handleAnnotate(unsigned& pos, const char** args);
  void handleCppFieldCaseStyle(unsigned& pos, const char** args);
  void handleSeperator();
  void handleCpp();
  void handleGenIncludes();
  [[gnu::visibility("hidden")]] void unsupported(const char* key);
  [[gnu::visibility("hidden")]] bool takeFileNamePart(unsigned& pos, const char** args, const char* key, const char* missing,
                        std::string& value);
  void handleIncludeDirectory();
  void handleBfbsFilenames();
  void handleConform();
  void handleConformIncludes();
  [[gnu::visibility("hidden")]] void handleKeepPrefix();
  void handleStrictJson();
  [[gnu::visibility("hidden")]] void handleAllowNonUtf8();
  [[gnu::visibility("hidden")]] void handleNaturalUtf8();
  void handleGoNamespace(unsigned& pos, const char** args);
  void handleGoImport(unsigned& pos, const char** args);
  void handleGoModuleName(unsigned& pos, const char** args);
  [[gnu::visibility("hidden")]] void handleDefaultsJson();
  [[gnu::visibility("hidden")]] void handleUnknownJson();
  [[gnu::visibility("hidden")]] void handleNoPrefix();
  [[gnu::visibility("hidden")]] void handleCppMinifyEnums();
  void handleScopedEnums();
  [[gnu::visibility("hidden")]] void handleNoEmitMinMaxEnumValues();
  [[gnu::visibility("hidden")]] void handleNoUnionValueNamespacing();
  [[gnu::visibility("hidden")]] void handleGenNameStrings();
  [[gnu::visibility("hidden")]] void handleGenMutable();
  [[gnu::visibility("hidden")]] void handleGenObjectApi();
  [[gnu::visibility("hidden")]] void handleGenCompare();
  void handleCppInclude(unsigned& pos, const char** args);
  void handleCppPtrType(unsigned& pos, const char** args);
  void handleCppStrType(unsigned& pos, const char** args);
  [[gnu::visibility("hidden")]] void handleCppStrFlexCtor();
  [[gnu::visibility("hidden")]] void handleNoCppDirectCopy();
  [[gnu::visibility("hidden")]] void handleGenNullable();
  [[gnu::visibility("hidden")]] void handleJavaCheckerframework();
  [[gnu::visibility("hidden")]] void handleGenGenerated();
  [[gnu::visibility("hidden")]] void handleSwiftImplementationOnly();
  [[gnu::visibility("hidden")]] void handleGenJsonEmit();
  void handleObjectPrefix(unsigned& pos, const char** args);
  void handleObjectSuffix(unsigned& pos, const char** args);
  void handleGenAll();
  void handleNoIncludes();
  void handleGenOnefile();
  [[gnu::visibility("hidden")]] void handleRawBinary();
  [[gnu::visibility("hidden")]] void handleSizePrefixed();
  void handleProto();
  void handleProtoNamespaceSuffix(unsigned& pos, const char** args);
  [[gnu::visibility("hidden")]] void handleOneofUnion();
  [[gnu::visibility("hidden")]] void handleSchema();
  void handleM();
  [[gnu::visibility("hidden")]] void handleGrpc();
  [[gnu::visibility("hidden")]] void handleBfbsComments();
  [[gnu::visibility("hidden")]] void handleBfbsBuiltins();
  [[gnu::visibility("hidden")]] void handleBfbsGenEmbed();
  void handleReflectTypes();
  void handleReflectNames();
  [[gnu::visibility("hidden")]] void handleRustSerialize();
  [[gnu::visibility("hidden")]] void handleRustModuleRootFile();
  [[gnu::visibility("hidden")]] void handleRequireExplicitIds();
  void handleRootType(unsigned& pos, const char** args);
  void handleFilenameSuffix(unsigned& pos, const char** args);
  void handleFilenameExt(unsigned& pos, const char** args);
  [[gnu::visibility("hidden")]] void handleForceDefaults();
  void handleForceEmpty();
  void handleForceEmptyVectors();
  [[gnu::visibility("hidden")]] void handleJavaPrimitiveHasMethod();
  [[gnu::visibility("hidden")]] void handleCsGenJsonSerializer();
  [[gnu::visibility("hidden")]] void handleFlexbuffers();
  [[gnu::visibility("hidden")]] void handleGenJvmstatic();
  [[gnu::visibility("hidden")]] void handleNoWarnings();
  [[gnu::visibility("hidden")]] void handleWarningsAsErrors();
  void handleCppStd(unsigned& pos, const char** args);
  [[gnu::visibility("hidden")]] void handleCppStaticReflection();
  [[gnu::visibility("hidden")]] void handleCsGlobalAlias();
  [[gnu::visibility("hidden")]] void handleJsonNestedBytes();
  [[gnu::visibility("hidden")]] void handleTsFlatFiles();
  [[gnu::visibility("hidden")]] void handleTsNoImportExt();
  void handleNoLeakPrivateAnnotation();

  Variant m_args;
  std::unique_ptr<FlatcCompiler> m_compiler;
  flatbuffers::IDLOptions* m_opts = nullptr;
  FlatcCompiler::InitParams m_params;
  FlatcOptions m_options;
  std::vector<std::string> m_errors;
  std::vector<std::string> m_warnings;
  std::vector<FlatcGenerator> m_generators;
  std::unordered_map<std::string, OptionHandler> m_optionHandlers;
};

// Table of plain function pointers for code bound to the data layer only
// through a C-style interface. Holds no state.
struct FlatbuffersCItf {
  // Verifies a buffer against a run-time schema: schema, root object,
  // buffer, length, maximum depth, maximum number of tables.
  bool (*verify)(const reflection::Schema& schema, const reflection::Object& root, const uint8_t* buffer,
                 size_t length, uint32_t maxDepth, uint32_t maxTables);
  // Loads a compiled schema into a flatbuffers::Parser given as void*.
  bool (*schemaDeserialize)(void* parser, const uint8_t* data, size_t size);
  // Slots 2 to 101: reserved, always null.
  void (*reserved[100])();
};
static_assert(sizeof(FlatbuffersCItf) == 102 * sizeof(void (*)()), "102 slots");

// The table with slots 0 and 1 filled.
FlatbuffersCItf getFlatbuffersCItf();

// false at once for a null parser or bytes that are no verified compiled
// schema; else the parser's own Deserialize.
bool DLR_cSchemaDeserialize(void* parser, const uint8_t* data, size_t size);

}  // namespace comm::datalayer

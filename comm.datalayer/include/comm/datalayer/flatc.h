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

  using OptionHandler = std::function<void(unsigned&, const char* const*)>;

 private:
  DlResult parseOptions();
  void raiseError(const std::string& text);
  void raiseWarning(const std::string& text);
  void buildGenerators();
  void buildOptionHandlers();
  // Steps to the argument of the key at pos; false (and the missing-argument
  // error) when there is none.
  bool takeArgument(unsigned& pos, const char* const* args, const char* missingText, std::string& value);
  void forward(const std::string& key);
  void forward(const std::string& key, const std::string& value);

  void handleOutputPath(unsigned& pos, const char* const* args);
  void handleRefused(unsigned& pos, const char* const* args);
  void handleIncludePrefix(unsigned& pos, const char* const* args);
  void handleAnnotate(unsigned& pos, const char* const* args);
  void handleCppFieldCaseStyle(unsigned& pos, const char* const* args);
  void handleSeperator();
  void handleCpp();
  void handleGenIncludes();
  void unsupported(const char* key);
  bool takeFileNamePart(unsigned& pos, const char* const* args, const char* key, const char* missing,
                        std::string& value);
  void handleIncludeDirectory(unsigned& pos, const char* const* args);
  void handleBfbsFilenames(unsigned& pos, const char* const* args);
  void handleConform(unsigned& pos, const char* const* args);
  void handleConformIncludes(unsigned& pos, const char* const* args);
  void handleKeepPrefix(unsigned& pos, const char* const* args);
  void handleStrictJson(unsigned& pos, const char* const* args);
  void handleAllowNonUtf8(unsigned& pos, const char* const* args);
  void handleNaturalUtf8(unsigned& pos, const char* const* args);
  void handleGoNamespace(unsigned& pos, const char* const* args);
  void handleGoImport(unsigned& pos, const char* const* args);
  void handleGoModuleName(unsigned& pos, const char* const* args);
  void handleDefaultsJson(unsigned& pos, const char* const* args);
  void handleUnknownJson(unsigned& pos, const char* const* args);
  void handleNoPrefix(unsigned& pos, const char* const* args);
  void handleCppMinifyEnums(unsigned& pos, const char* const* args);
  void handleScopedEnums(unsigned& pos, const char* const* args);
  void handleNoEmitMinMaxEnumValues(unsigned& pos, const char* const* args);
  void handleNoUnionValueNamespacing(unsigned& pos, const char* const* args);
  void handleGenNameStrings(unsigned& pos, const char* const* args);
  void handleGenMutable(unsigned& pos, const char* const* args);
  void handleGenObjectApi(unsigned& pos, const char* const* args);
  void handleGenCompare(unsigned& pos, const char* const* args);
  void handleCppInclude(unsigned& pos, const char* const* args);
  void handleCppPtrType(unsigned& pos, const char* const* args);
  void handleCppStrType(unsigned& pos, const char* const* args);
  void handleCppStrFlexCtor(unsigned& pos, const char* const* args);
  void handleNoCppDirectCopy(unsigned& pos, const char* const* args);
  void handleGenNullable(unsigned& pos, const char* const* args);
  void handleJavaCheckerframework(unsigned& pos, const char* const* args);
  void handleGenGenerated(unsigned& pos, const char* const* args);
  void handleSwiftImplementationOnly(unsigned& pos, const char* const* args);
  void handleGenJsonEmit(unsigned& pos, const char* const* args);
  void handleObjectPrefix(unsigned& pos, const char* const* args);
  void handleObjectSuffix(unsigned& pos, const char* const* args);
  void handleGenAll(unsigned& pos, const char* const* args);
  void handleNoIncludes(unsigned& pos, const char* const* args);
  void handleGenOnefile(unsigned& pos, const char* const* args);
  void handleRawBinary(unsigned& pos, const char* const* args);
  void handleSizePrefixed(unsigned& pos, const char* const* args);
  void handleProto(unsigned& pos, const char* const* args);
  void handleProtoNamespaceSuffix(unsigned& pos, const char* const* args);
  void handleOneofUnion(unsigned& pos, const char* const* args);
  void handleSchema(unsigned& pos, const char* const* args);
  void handleM(unsigned& pos, const char* const* args);
  void handleGrpc(unsigned& pos, const char* const* args);
  void handleBfbsComments(unsigned& pos, const char* const* args);
  void handleBfbsBuiltins(unsigned& pos, const char* const* args);
  void handleBfbsGenEmbed(unsigned& pos, const char* const* args);
  void handleReflectTypes(unsigned& pos, const char* const* args);
  void handleReflectNames(unsigned& pos, const char* const* args);
  void handleRustSerialize(unsigned& pos, const char* const* args);
  void handleRustModuleRootFile(unsigned& pos, const char* const* args);
  void handleRequireExplicitIds(unsigned& pos, const char* const* args);
  void handleRootType(unsigned& pos, const char* const* args);
  void handleFilenameSuffix(unsigned& pos, const char* const* args);
  void handleFilenameExt(unsigned& pos, const char* const* args);
  void handleForceDefaults(unsigned& pos, const char* const* args);
  void handleForceEmpty(unsigned& pos, const char* const* args);
  void handleForceEmptyVectors(unsigned& pos, const char* const* args);
  void handleJavaPrimitiveHasMethod(unsigned& pos, const char* const* args);
  void handleCsGenJsonSerializer(unsigned& pos, const char* const* args);
  void handleFlexbuffers(unsigned& pos, const char* const* args);
  void handleGenJvmstatic(unsigned& pos, const char* const* args);
  void handleNoWarnings(unsigned& pos, const char* const* args);
  void handleWarningsAsErrors(unsigned& pos, const char* const* args);
  void handleCppStd(unsigned& pos, const char* const* args);
  void handleCppStaticReflection(unsigned& pos, const char* const* args);
  void handleCsGlobalAlias(unsigned& pos, const char* const* args);
  void handleJsonNestedBytes(unsigned& pos, const char* const* args);
  void handleTsFlatFiles(unsigned& pos, const char* const* args);
  void handleTsNoImportExt(unsigned& pos, const char* const* args);
  void handleNoLeakPrivateAnnotation(unsigned& pos, const char* const* args);

  Variant m_args;
  std::unique_ptr<FlatcCompiler> m_compiler;
  flatbuffers::IDLOptions* m_opts = nullptr;
  FlatcCompiler::InitParams m_params;
  FlatcOptions m_options;
  std::vector<std::string> m_errors;
  std::vector<std::string> m_warnings;
  std::vector<FlatcGenerator> m_generators;
  std::unordered_map<std::string, OptionHandler> m_optionHandlers;
  unsigned m_argCount = 0;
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

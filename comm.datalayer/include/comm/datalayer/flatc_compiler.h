#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <flatbuffers/idl.h>

namespace comm::datalayer {

// One output generator of the schema compiler. Rows with `external` set are
// run by the installed compiler program ("--" + long name); the others run
// in this process on the parsed schema.
struct FlatcGenerator {
  using GenerateFn = bool (*)(const flatbuffers::Parser& parser, const std::string& path,
                              const std::string& fileName);
  using MakeRuleFn = std::string (*)(const flatbuffers::Parser& parser, const std::string& path,
                                     const std::string& fileName);
  using ParsingCompletedFn = bool (*)(const flatbuffers::Parser& parser, const std::string& outputPath);

  GenerateFn generate = nullptr;
  std::string langName;
  bool schemaOnly = false;
  // The generator writes gRPC code too (in process: generateGrpc).
  bool grpc = false;
  GenerateFn generateGrpc = nullptr;
  // ORed into the language mask of the options.
  uint64_t langBit = 0;
  std::string shortName;
  std::string longName;
  std::string parameter;
  std::string description;
  // The generator has make rules (in process: makeRule).
  bool makeRules = false;
  MakeRuleFn makeRule = nullptr;
  ParsingCompletedFn parsingCompleted = nullptr;
  bool external = false;
};

// Options of one compiler run: the language options and the run-level
// settings of the command line.
struct FlatcOptions {
  flatbuffers::IDLOptions opts;
  std::string programName;
  // Ends in "/" unless empty (then relative to the working directory).
  std::string outputPath;
  std::vector<std::string> filenames;
  // Index of the first binary input file (after "--").
  size_t binaryFilesFrom = std::numeric_limits<size_t>::max();
  bool anyGenerator = false;
  bool schemaBinary = false;
  bool printMakeRules = false;
  bool rawBinary = false;
  bool grpcEnabled = false;
  std::string annotateSchema;
  // One flag per generator row.
  std::vector<bool> generatorEnabled;
  // Options as given, handed on to the compiler program when external rows
  // run (never -o, input files or generator flags).
  std::vector<std::string> forwardedArguments;
};

// Drives one compiler run over the generator table. Each generator writes
// its files below the output path as it runs, so a run that fails may still
// leave the files of the inputs that compiled. Messages go to the
// callbacks only; nothing is printed except make rules (-M), which go to
// standard output as the compiler program prints them.
class FlatcCompiler {
 public:
  using WarnFn = void (*)(const FlatcCompiler* compiler, const std::string& warn, bool showExeName);
  using ErrorFn = void (*)(const FlatcCompiler* compiler, const std::string& err, bool usage, bool showExeName);

  struct InitParams {
    const FlatcGenerator* generators = nullptr;
    size_t numGenerators = 0;
    WarnFn warnFn = nullptr;
    ErrorFn errorFn = nullptr;
  };

  explicit FlatcCompiler(const InitParams& params) : m_params(params) {}

  // 0 on success, 1 when an error was raised.
  int compile(const FlatcOptions& options);

  [[gnu::visibility("hidden")]] void warn(const std::string& warn, bool showExeName = true) const;
  void error(const std::string& err, bool usage = true, bool showExeName = true) const;

 private:
  InitParams m_params;
  mutable unsigned m_errorCount = 0;
  mutable std::vector<std::string> m_warningsRaised;
};

}  // namespace comm::datalayer

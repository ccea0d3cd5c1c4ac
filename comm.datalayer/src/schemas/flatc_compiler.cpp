/*
 * Turns schema and data files into generated output, partly in this process and partly by running
 * an external program once at the end. FlatcCompiler::compile() reads the inputs in order with one
 * parser that lives on from a schema to the data files after it, checks binary input before use,
 * and calls the enabled in-process generators. Schemas needed by external generators are collected
 * on the way and handed to runProgram(), whose text output parseProgramMessages() splits into
 * errors and warnings. Both halves report through error() and warn(), and the error count decides
 * the return value.
 */
#include "comm/datalayer/flatc_compiler.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <flatbuffers/reflection.h>
#include <flatbuffers/util.h>

#include "flatbuffer_verifier.h"

extern char** environ;

namespace comm::datalayer {

namespace {

constexpr uint32_t kVerifierDepth = 64;
constexpr uint32_t kVerifierTables = 1000000;
// The installed compiler program that runs the external generators, looked
// up on PATH.
constexpr const char* kProgram = "flatc";

// status holds the raw value from waitpid(), not an exit code: on Linux an exit code of 1 is
// stored as 256. Read it with WIFEXITED and WEXITSTATUS.
struct ChildOutput {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program with an argument vector (no shell) and collects both
// output streams.
bool runProgram(const std::vector<std::string>& argv, ChildOutput& output, std::string& failure) {
  int outPipe[2];
  int errPipe[2];
  // Close-on-exec keeps all four pipe ends out of the started program. The copies made below as
  // descriptors 1 and 2 do not inherit the flag, so they are what the child writes to.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    failure = std::strerror(errno);
    return false;
  }
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    failure = std::strerror(errno);
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With an empty stdin the child can neither wait for terminal input nor consume input meant for
  // this process.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

  // The pointers borrow the strings in argv, so argv must stay unchanged until the spawn call
  // returns. The list has to end with a null pointer.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawnp returns the error number itself, which is why rc and not errno is turned into
  // text below.
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent must drop its write ends here. While it held them, read() would never see end of
  // file and the loop below would not finish.
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (rc != 0) {
    failure = std::strerror(rc);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return false;
  }

  // Both pipes are drained together. Reading one to its end first could hang: the child would
  // block on the other once that pipe is full, and never close the first.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&output.out, &output.err};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN, because a hang-up without data must still
      // reach the read() that returns 0 and closes the descriptor. poll() ignores entries whose fd
      // is -1.
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Only a failed poll() leaves descriptors open at this point.
  for (auto& fd : fds) {
    if (fd.fd >= 0) {
      ::close(fd.fd);
    }
  }
  int status = 0;
  // The wait comes after draining, since a child blocked on a full pipe would never exit. An
  // interrupted wait is repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  output.status = status;
  // True means the program was started; whether it succeeded has to be read from output.status.
  return true;
}

struct ProgramMessage {
  bool error;
  std::string text;
};

// The program reports each message as a block: a line "error:" or
// "warning:", then the text (first line indented by two blanks), then an
// empty line. Everything else (usage text, program name) is dropped.
std::vector<ProgramMessage> parseProgramMessages(const std::string& text) {
  std::vector<ProgramMessage> messages;
  size_t pos = 0;
  bool inBlock = false;
  bool blockIsError = false;
  std::string block;
  auto closeBlock = [&]() {
    if (inBlock) {
      while (!block.empty() && block.back() == '\n') {
        block.pop_back();
      }
      messages.push_back({blockIsError, block});
    }
    inBlock = false;
    block.clear();
  };
  // pos moves to one past the line end, so a last line without a newline sets it to size() + 1 and
  // ends the loop. Text ending in a newline yields one more empty line.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line == "error:" || line == "warning:") {
      closeBlock();
      inBlock = true;
      blockIsError = line == "error:";
      continue;
    }
    if (!inBlock) {
      continue;
    }
    if (line.empty()) {
      closeBlock();
      continue;
    }
    // The block is empty only before its first line of text, so later lines keep their own
    // indentation.
    if (block.empty() && line.rfind("  ", 0) == 0) {
      line.erase(0, 2);
    }
    block += line;
    block += '\n';
  }
  // A block cut off by the end of the text is still delivered.
  closeBlock();
  return messages;
}

// The identifier is four bytes long and follows the 4-byte root offset, so 8 bytes are needed, or
// 12 when a size prefix comes first. The length is tested before the bytes are read.
bool hasIdentifier(const std::string& contents, const std::string& identifier, bool sizePrefixed) {
  const size_t need = (sizePrefixed ? 8u : 4u) + flatbuffers::kFileIdentifierLength;
  return contents.size() >= need && identifier.size() == flatbuffers::kFileIdentifierLength &&
         flatbuffers::BufferHasIdentifier(contents.data(), identifier.c_str(), sizePrefixed);
}

// Compiled schema from outside: checked before the parser reads it.
bool verifiedBinarySchema(const std::string& contents) {
  // The lower limit must stay ahead of the identifier check and the root offset read, as both
  // access the first 8 bytes without knowing the length.
  if (contents.size() < 12 || contents.size() > FLATBUFFERS_MAX_BUFFER_SIZE) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(contents.data());
  if (!reflection::SchemaBufferHasIdentifier(bytes)) {
    return false;
  }
  const uint32_t root = flatbuffers::ReadScalar<uint32_t>(bytes);
  if (root == 0 || root >= contents.size()) {
    return false;
  }
  // The limits bound nesting depth and table count, so a small file with heavily shared or nested
  // tables cannot cause unbounded work.
  flatbuffers::Verifier verifier(bytes, contents.size(), kVerifierDepth, kVerifierTables);
  return reflection::VerifySchemaBuffer(verifier);
}

// A binary data file must be a valid table of the schema's root type
// before any generator reads it.
bool verifiedBinaryData(const std::string& schemaBfbs, const flatbuffers::Parser& parser, const std::string& contents,
                        bool sizePrefixed) {
  if (schemaBfbs.empty() || parser.root_struct_def_ == nullptr) {
    return false;
  }
  // The schema is read without verification here, so callers must pass bytes that the parser
  // serialized itself, as compile() does.
  const auto* schema = reflection::GetSchema(schemaBfbs.data());
  const std::string rootName =
      parser.root_struct_def_->defined_namespace
          ? parser.root_struct_def_->defined_namespace->GetFullyQualifiedName(parser.root_struct_def_->name)
          : parser.root_struct_def_->name;
  // Objects are looked up by full name: a root table Monster in namespace Game is found as
  // "Game.Monster".
  const reflection::Object* root = schema->objects()->LookupByKey(rootName.c_str());
  if (root == nullptr) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(contents.data());
  size_t size = contents.size();
  if (sizePrefixed) {
    // Testing for 4 bytes first keeps size - 4 from wrapping around. With 104 bytes in the file a
    // prefix of 100 passes and 101 is refused.
    if (size < 4 || flatbuffers::ReadScalar<uint32_t>(bytes) > size - 4) {
      return false;
    }
    bytes += 4;
    size -= 4;
  }
  if (size < 8 || size > FLATBUFFERS_MAX_BUFFER_SIZE) {
    return false;
  }
  return verifyFlatbufferValue(*schema, *root, bytes, size, kVerifierDepth, kVerifierTables);
}

}  // namespace

// The text is recorded even without a callback, because compile() compares the external program's
// warnings with this list.
void FlatcCompiler::warn(const std::string& warn, bool showExeName) const {
  m_warningsRaised.push_back(warn);
  if (m_params.warnFn) {
    m_params.warnFn(this, warn, showExeName);
  }
}

// Counting does not depend on a callback being set. compile() does not reset the count, so one
// error on this object makes it return 1 from then on.
void FlatcCompiler::error(const std::string& err, bool usage, bool showExeName) const {
  ++m_errorCount;
  if (m_params.errorFn) {
    m_params.errorFn(this, err, usage, showExeName);
  }
}

int FlatcCompiler::compile(const FlatcOptions& options) {
  const flatbuffers::IDLOptions& opts = options.opts;
  // Generators write their files here as they go: a run that fails on one
  // input still leaves what the others generated.
  const std::string& outputPath = options.outputPath;
  if (options.filenames.empty()) {
    error("missing input files", false, true);
    return 1;
  }
  if (opts.proto_mode) {
    if (options.anyGenerator) {
      error("cannot generate code directly from .proto files", true);
      return 1;
    }
  } else if (!options.anyGenerator && options.annotateSchema.empty()) {
    error("no options: specify at least one generator.", true);
    return 1;
  }

  // Filled only with schemas that loaded without error, or with all input files in annotate mode,
  // where nothing is parsed in this process.
  std::vector<std::string> programInputs;  // inputs of the external program
  std::vector<std::string> makeRules;
  bool externalRows = false;

  if (!options.annotateSchema.empty()) {
    programInputs = options.filenames;
  } else {
    // The parser outlives one loop step on purpose: with "a.fbs b.json" the JSON file is read
    // against the definitions that a.fbs left behind. The order of the input files therefore
    // matters.
    std::unique_ptr<flatbuffers::Parser> parser(new flatbuffers::Parser(opts));
    std::string schemaBfbs;  // compiled form of the current schema, for binary inputs
    for (size_t index = 0; index < options.filenames.size(); ++index) {
      const std::string& filename = options.filenames[index];
      std::string contents;
      if (!flatbuffers::LoadFile(filename.c_str(), true, &contents)) {
        error("unable to load file: " + filename);
        continue;
      }
      const bool isBinary = index >= options.binaryFilesFrom;
      const std::string ext = flatbuffers::GetExtension(filename);
      const bool isSchema = ext == "fbs" || ext == "proto";
      const bool isBinarySchema = ext == reflection::SchemaExtension();
      if (isBinary) {
        // Serialized once per schema and reused for the binary files that follow; loading another
        // schema clears it.
        if (schemaBfbs.empty()) {
          parser->Serialize();
          schemaBfbs.assign(reinterpret_cast<const char*>(parser->builder_.GetBufferPointer()),
                            parser->builder_.GetSize());
        }
        // The raw option skips only the identifier test. The structural check below applies to
        // every binary file.
        if (!options.rawBinary) {
          if (parser->file_identifier_.empty()) {
            error("current schema has no file_identifier: cannot test if \"" + filename +
                  "\" matches the schema, use --raw-binary to read this file anyway.");
            continue;
          }
          if (!hasIdentifier(contents, parser->file_identifier_, opts.size_prefixed)) {
            error("binary \"" + filename + "\" does not have expected file_identifier \"" +
                  parser->file_identifier_ + "\", use --raw-binary to read this file anyway.");
            continue;
          }
        }
        if (!verifiedBinaryData(schemaBfbs, *parser, contents, opts.size_prefixed)) {
          error("binary \"" + filename + "\" is not a valid buffer of the schema's root type", false);
          continue;
        }
        // The builder may still hold the serialized schema or the previous data file. Generators
        // take the data from it, so it must contain just this buffer.
        parser->builder_.Clear();
        parser->builder_.PushFlatBuffer(reinterpret_cast<const uint8_t*>(contents.data()), contents.size());
      } else {
        // strlen() stops at the first zero byte, so text with a zero inside differs in length:
        // "ab\0cd" has 5 bytes but measures 2. Compiled schemas contain zeros legitimately and are
        // exempt.
        if (!opts.use_flexbuffers && !isBinarySchema && contents.length() != std::strlen(contents.c_str())) {
          error("input file appears to be binary: " + filename, true);
          continue;
        }
        if (isSchema || isBinarySchema) {
          // Each schema starts with a fresh parser, so definitions of an earlier one cannot clash
          // with it. The cached compiled form belongs to the old parser and goes with it.
          parser.reset(new flatbuffers::Parser(opts));
          schemaBfbs.clear();
        }
        if (isBinarySchema) {
          // The order matters: Deserialize() runs only if verification has passed.
          if (!verifiedBinarySchema(contents) ||
              !parser->Deserialize(reinterpret_cast<const uint8_t*>(contents.data()), contents.size())) {
            error("failed to load binary schema: " + filename, false, false);
            continue;
          }
          // Loading names every definition with its namespace; the parser
          // is left in the last of them. A compiled schema declares none of
          // its own, so generators see the empty namespace.
          parser->current_namespace_ = parser->empty_namespace_;
        } else if (opts.use_flexbuffers) {
          parser->flex_builder_.Clear();
          if (!parser->ParseFlexBuffer(contents.c_str(), filename.c_str(), &parser->flex_builder_)) {
            error("failed to load flexbuffers json: " + filename + ": " + parser->error_, false, false);
            continue;
          }
        } else {
          // The include list holds a bare pointer into this string, so the string must be a named
          // variable that lives through Parse(). The list ends with a null pointer.
          const std::string localInclude = flatbuffers::StripFileName(filename);
          const char* includeDirectories[] = {localInclude.c_str(), nullptr};
          if (!parser->Parse(contents.c_str(), includeDirectories, filename.c_str())) {
            error(parser->error_, false, false);
            continue;
          }
          // Parse() can succeed and still leave text in error_; that text is then warnings.
          if (!parser->error_.empty()) {
            warn(parser->error_, false);
          }
          // A data file must have produced a buffer. A file of another type that parses but yields
          // no data ends here.
          if (!isSchema && !parser->builder_.GetSize()) {
            error("input file is neither json nor a .fbs (schema) file: " + filename, true);
            continue;
          }
        }
        // Serialize() replaces the builder's content with the compiled schema, which is what
        // generators find there afterwards.
        if (options.schemaBinary || opts.binary_schema_gen_embed) {
          parser->Serialize();
        }
        if (options.schemaBinary) {
          parser->file_extension_ = reflection::SchemaExtension();
        }
        if (isSchema || isBinarySchema) {
          programInputs.push_back(filename);
        }
      }

      const std::string filebase = flatbuffers::StripPath(flatbuffers::StripExtension(filename));
      for (size_t i = 0; i < m_params.numGenerators && i < options.generatorEnabled.size(); ++i) {
        if (!options.generatorEnabled[i]) {
          continue;
        }
        const FlatcGenerator& generator = m_params.generators[i];
        // External generators are only noted here. They run together in a single program call
        // after all files have been read.
        if (generator.external) {
          externalRows = true;
          continue;
        }
        if (!options.printMakeRules) {
          if (!outputPath.empty()) {
            flatbuffers::EnsureDirExists(outputPath);
          }
          // A schema-only generator is passed over silently for data files; that is not an error.
          if (!generator.schemaOnly || isSchema || isBinarySchema) {
            if (generator.generate == nullptr) {
              error("generator not available: " + generator.longName, false);
            } else if (!generator.generate(*parser, outputPath, filebase)) {
              error("Unable to generate " + generator.langName + " for " + filebase);
            }
          }
        } else if (generator.makeRule == nullptr) {
          error("Cannot generate make rule for " + generator.langName);
        } else {
          const std::string rule = generator.makeRule(*parser, outputPath, filename);
          if (!rule.empty()) {
            makeRules.push_back(flatbuffers::WordWrap(rule, 80, " ", " \\"));
          }
        }
        if (options.grpcEnabled) {
          if (generator.generateGrpc != nullptr) {
            if (!generator.generateGrpc(*parser, outputPath, filebase)) {
              error("Unable to generate GRPC interface for " + generator.langName);
            }
          } else {
            // Only a warning, so a missing GRPC generator does not change the return value.
            warn("GRPC interface generator not implemented for " + generator.langName);
          }
        }
        if (generator.parsingCompleted != nullptr) {
          generator.parsingCompleted(*parser, outputPath);
        }
      }

      // Takes effect after this file's generators have run, so it determines how the data files
      // that follow are read.
      if (!opts.root_type.empty() && !parser->SetRootType(opts.root_type.c_str())) {
        error("unable to set root type: " + opts.root_type);
      }
      // Marks the definitions as done, so a later data file using the same parser does not
      // generate their code again.
      parser->MarkGenerated();
    }
  }

  const bool runProgram_ = (externalRows || opts.proto_mode || !options.annotateSchema.empty());
  // Without a usable schema the program is not started, even if external generators are enabled.
  if (runProgram_ && !programInputs.empty()) {
    // The order is program name, forwarded arguments, generator switches, output path, then files,
    // as in "flatc <forwarded> --<longName> -o out a.fbs".
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), options.forwardedArguments.begin(), options.forwardedArguments.end());
    for (size_t i = 0; i < m_params.numGenerators && i < options.generatorEnabled.size(); ++i) {
      if (options.generatorEnabled[i] && m_params.generators[i].external) {
        argv.push_back("--" + m_params.generators[i].longName);
      }
    }
    if (!outputPath.empty()) {
      argv.push_back("-o");
      argv.push_back(outputPath);
    }
    argv.insert(argv.end(), programInputs.begin(), programInputs.end());

    ChildOutput child;
    std::string failure;
    if (!runProgram(argv, child, failure)) {
      error("unable to run " + argv[0] + ": " + failure, false);
      return 1;
    }
    bool reported = false;
    for (const auto& message : parseProgramMessages(child.err + child.out)) {
      if (message.error) {
        error(message.text, false, false);
        // The program reads the same schemas again and can repeat a warning already raised above.
        // Warnings with identical text are dropped, errors are not.
        reported = true;
      } else if (std::find(m_warningsRaised.begin(), m_warningsRaised.end(), message.text) ==
                 m_warningsRaised.end()) {
        warn(message.text, false);
      }
    }
    // A child killed by a signal counts as failed too. The general message is added only if the
    // program gave no error of its own, so a failure is never silent.
    const bool exitedOk = WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0;
    if (!exitedOk && !reported) {
      error(argv[0] + " failed with status " + std::to_string(child.status), false);
    }
    if (options.printMakeRules) {
      size_t pos = 0;
      while (pos < child.out.size()) {
        size_t end = child.out.find('\n', pos);
        if (end == std::string::npos) {
          end = child.out.size();
        }
        std::string line = child.out.substr(pos, end - pos);
        pos = end + 1;
        // Empty lines and lines starting with the program's name and a colon are not rules and are
        // left out.
        if (!line.empty() && line.rfind(argv[0] + ":", 0) != 0) {
          makeRules.push_back(line);
        }
      }
    }
  }

  // Rules from both sources are printed together at the end, even if errors were counted, but not
  // if the program could not be started.
  for (const auto& rule : makeRules) {
    std::fprintf(stdout, "%s\n", rule.c_str());
  }
  if (!makeRules.empty()) {
    std::fflush(stdout);
  }
  return m_errorCount == 0 ? 0 : 1;
}

}  // namespace comm::datalayer

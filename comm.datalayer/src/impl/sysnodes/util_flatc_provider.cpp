/*
 * Runs the schema compiler as background tasks of a program node. UtilFlatcProvider::onCreate
 * verifies the arguments, refuses unsuitable names and options, applies the limits and only then
 * builds a UtilFlatcProviderTask. The task's constructor makes the folder and starts a thread in
 * runCompiler, which writes the schemas to files, compiles them and zips the output. Compiler runs
 * share the process-wide m_fileMtx, so they follow one another however many tasks exist. The task
 * state links the worker to readers: getResult hands out the archive only once the state is done.
 * Client and provider must outlive the tasks, since the workers use the client until they are
 * joined.
 */
#include "util_flatc_provider.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "comm/datalayer/flatc.h"
#include "flatc_arguments_generated.h"
#include "provider_sysnodes.h"
#include "util.h"

// The compiled schema of the arguments, built into the library.
extern "C" const unsigned char flatc_arguments_bfbs[];
extern "C" const unsigned int flatc_arguments_bfbs_len;

namespace comm::datalayer {

// An inline namespace leaves the names usable without the version but puts it into the linker
// symbols, so it has to match the one in the header.
inline namespace v2_6_4 {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFlatcDiagnosis = 0x080F0600;

// Options whose argument is a path the compiler would read or write.
const std::set<std::string>& pathOptions() {
  static const std::set<std::string> keys{"-I", "--bfbs-filenames", "--conform", "--conform-includes", "--annotate"};
  return keys;
}

// Options whose argument is a text that is no path (names, types, file-name
// parts the wrapper checks itself).
const std::set<std::string>& textOptions() {
  // checkOptions skips the element after each of these. An option that takes a value but is
  // missing here would have that value refused as an input file.
  static const std::set<std::string> keys{"--include-prefix", "--go-namespace",  "--go-import",
                                          "--go-module-name", "--cpp-include",   "--cpp-ptr-type",
                                          "--cpp-str-type",   "--cpp-field-case-style", "--object-prefix",
                                          "--object-suffix",  "--proto-namespace-suffix", "--root-type",
                                          "--filename-suffix", "--filename-ext", "--cpp-std"};
  return keys;
}

// Reads a regular file, following a link only when asked; false otherwise.
bool readRegularFile(const std::string& path, std::string& content, bool followLink = false) {
  // Without followLink, O_NOFOLLOW makes the open fail when the last path component is a link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) return false;
  struct stat info {};
  // The check uses the open descriptor, not the path, so it describes the very file that is read
  // below.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) {
    content.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (ok && done < content.size()) {
      const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
      // A read interrupted by a signal is repeated. A return of 0 before the expected size means
      // the file shrank, which counts as a failure rather than as short content.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

// "/tmp/" when SNAP_NAME is set (to any value), else "./", the working folder.
std::string environmentWorkRoot() { return std::getenv("SNAP_NAME") != nullptr ? "/tmp/" : "./"; }

// Gives the part behind the last slash, so "types/a/b" becomes "b"; an address without a slash
// comes back whole. runCompiler names the schema files with it.
std::string baseOf(const std::string& typeAddress) {
  const size_t slash = typeAddress.rfind('/');
  return slash == std::string::npos ? typeAddress : typeAddress.substr(slash + 1);
}

}  // namespace

// ---- UtilFlatcProviderTask ------------------------------------------------

InheritRecursiveMutex UtilFlatcProviderTask::m_fileMtx;
const char* const UtilFlatcProviderTask::FLATC_TASK_NAME = "flatc_task";

UtilFlatcProviderTask::UtilFlatcProviderTask(const std::string& id, const Variant* parameters, IClient* client,
                                             const std::string& name, const std::vector<std::string>& addresses,
                                             const std::vector<std::string>& options)
    : UtilFlatcProviderTask(id, parameters, client, name, addresses, options, environmentWorkRoot(), {}) {}

// Makes the folder first and starts the worker last, because runCompiler reads m_workFolder and
// m_name at once. Both failure paths leave m_worker not joinable, which is how started() tells the
// provider that the task is unusable.
UtilFlatcProviderTask::UtilFlatcProviderTask(const std::string& id, const Variant* parameters, IClient* client,
                                             const std::string& name, const std::vector<std::string>& addresses,
                                             const std::vector<std::string>& options, const std::string& workRoot,
                                             const FlatcThreadStarter& start)
    : Task(id, parameters), m_client(client), m_name(name) {
  m_resultNodeName = m_name + ".zip";
  std::string pattern = workRoot;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += "flatc-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated copy. A
  // work root of "/tmp" or "/tmp/" gives the pattern "/tmp/flatc-XXXXXX" either way.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    setError(kFlatcDiagnosis, 0, "Creating the work folder failed");
    return;
  }
  m_workFolder = std::string(buffer.data()) + "/";
  try {
    // The lists are captured by value because the constructor's references may be gone while the
    // worker still runs.
    auto work = [this, addresses, options] { runCompiler(addresses, options); };
    m_worker = start ? start(work) : std::thread(work);
  } catch (const std::system_error&) {
    // The process is out of threads: this task fails, the host goes on.
    std::error_code error;
    fs::remove_all(m_workFolder, error);
    // An empty m_workFolder tells the destructor and getResult that there is no folder.
    m_workFolder.clear();
    setError(kFlatcDiagnosis, 0, "Starting the compiler failed");
    return;
  }
  ThreadHelper::setName(&m_worker, FLATC_TASK_NAME);
}

UtilFlatcProviderTask::~UtilFlatcProviderTask() {
  // Relaxed order is enough: the flag carries no other data, and the join provides the
  // synchronisation. The worker looks at the flag between addresses and before compiling, so a
  // compile under way is waited for to its end.
  m_stop.store(true, std::memory_order_relaxed);
  if (m_worker.joinable()) m_worker.join();
  if (!m_workFolder.empty()) {
    // remove_all removes links, it does not follow them.
    std::error_code error;
    // The removal has to come after the join, as the worker writes into this folder. The
    // error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_workFolder, error);
  }
}

std::string UtilFlatcProviderTask::getResultNodeName() { return m_name + ".zip"; }

// Gives the archive's bytes as a RAW value, or an empty Variant when the task is not done or the
// output folder or the archive cannot be read.
Variant UtilFlatcProviderTask::getResult() {
  Variant result;
  // Only a finished archive: while the worker runs it may be half written.
  if (m_workFolder.empty() || getTaskState() != ProgramTaskState_done) return result;
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(m_workFolder + m_name, error))) return result;
  std::string content;
  if (!readRegularFile(m_workFolder + m_name + ".zip", content)) return result;
  result.setArray(VariantType::RAW, content.data(), content.size());
  return result;
}

Variant UtilFlatcProviderTask::getResultMetadata() {
  Variant metadata;
  // The readType announced here has to agree with the RAW type that getResult sets.
  MetadataHelper::createMetadata(metadata, NodeClass_Variable, true, false, false, false, false,
                                 {{"readType", "types/datalayer/raw"}}, "Result of the task.", {});
  return metadata;
}

// Reads one type node synchronously and stores its bytes as a file for the compiler. A missing
// client or a failed read gives DL_INVALID_VALUE; each failure on the file itself gives
// DL_OUT_OF_MEMORY.
DlResult UtilFlatcProviderTask::readTypeIntoBfbsFile(const std::string& typeAddress, const std::string& filePath) {
  Variant value;
  if (m_client == nullptr || static_cast<int32_t>(m_client->readSync(typeAddress, &value, "")) < 0) return DL_INVALID_VALUE;
  const int fd = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return DL_OUT_OF_MEMORY;
  // A buffer with its size, a scalar with its own (an empty value writes
  // nothing).
  const char* data = static_cast<const char*>(value.getData());
  const size_t size = data != nullptr ? value.getSize() : 0;
  bool ok = true;
  size_t done = 0;
  while (done < size) {
    // write may take fewer bytes than offered, so the loop goes on from done until the whole value
    // is stored.
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a write error only at close, so its result decides too.
  if (::close(fd) != 0) ok = false;
  return ok ? DlResult(DL_OK) : DlResult(DL_OUT_OF_MEMORY);
}

// Adds the files one by one under paths relative to folder. The first failure ends the walk, yet
// the archive is still closed, so a file may exist at zipFile even when the result is false.
bool UtilFlatcProviderTask::zipFolder(const std::string& folder, const std::string& zipFile) {
  int zipError = 0;
  zip_t* archive = zip_open(zipFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zipError);
  if (archive == nullptr) return false;
  bool ok = true;
  std::error_code error;
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // The iterator does not descend into linked folders; a linked file counts
  // as the file it names.
  fs::recursive_directory_iterator walk(root, fs::directory_options::none, error);
  if (error) ok = false;
  for (; ok && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    if (error) {
      ok = false;
      break;
    }
    const fs::directory_entry& entry = *walk;
    // A dangling link names no file.
    const fs::file_status status = entry.status(error);
    if (error) {
      // Clearing the error keeps a skipped entry from being taken for a failed walk at the check
      // after the loop.
      error.clear();
      continue;
    }
    if (!fs::is_regular_file(status)) continue;
    const std::string path = entry.path().string();
    // Trailing slashes were cut from root, so exactly one separator follows it: with root
    // "/tmp/w/out", "/tmp/w/out/x/y.h" is stored as "x/y.h".
    const std::string relative = path.substr(root.size() + 1);
    std::string content;
    if (!readRegularFile(path, content, true)) {
      ok = false;
      break;
    }
    // libzip reads the buffer only at zip_close, when content is long gone, so each file gets a
    // heap copy. One byte is requested for an empty file because malloc(0) may return null.
    void* copy = std::malloc(content.empty() ? 1 : content.size());
    if (copy == nullptr) {
      ok = false;
      break;
    }
    if (!content.empty()) std::memcpy(copy, content.data(), content.size());
    // The last argument, 1, hands the copy to the source, which releases it with free; hence
    // malloc and not new. If no source is made, the copy still belongs to this function.
    zip_source_t* source = zip_source_buffer(archive, copy, content.size(), 1);
    if (source == nullptr) {
      std::free(copy);
      ok = false;
      break;
    }
    const zip_int64_t index = zip_file_add(archive, relative.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      // The archive takes over the source only when the add succeeds. Until then it is freed here,
      // and the copy goes with it.
      zip_source_free(source);
      ok = false;
      break;
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) != 0) {
      ok = false;
      break;
    }
  }
  // A failing increment turns the iterator into the end iterator, so the loop stops as if
  // finished; only the error code shows that files may be missing.
  if (error) ok = false;
  if (zip_close(archive) != 0) {
    // After a failed zip_close the archive is still open, so it has to be discarded to release it.
    zip_discard(archive);
    ok = false;
  }
  return ok;
}

// The worker's whole job. It reports progress 10 at the start, 50 once the schemas are stored, 90
// after compiling and 100 at the end. Each early return first sets a failed state or an error, so
// that the task does not stay unfinished and count against maxRunning.
void UtilFlatcProviderTask::runCompiler(std::vector<std::string> addresses, std::vector<std::string> options) {
  setState(ProgramTaskState_running, 10, "");
  // Held until the function returns, so a task can wait here while already reported as running. If
  // it is stopped meanwhile, it notices that only after getting the mutex.
  std::lock_guard<InheritRecursiveMutex> files(m_fileMtx);
  std::vector<std::string> inputs;
  for (const std::string& address : addresses) {
    if (m_stop.load(std::memory_order_relaxed)) {
      setState(ProgramTaskState_failed, 100, "");
      return;
    }
    const std::string file = m_workFolder + baseOf(address) + ".bfbs";
    inputs.push_back(file);
    // One schema that cannot be fetched or stored fails the whole task; the files written so far
    // go with the work folder.
    if (static_cast<int32_t>(readTypeIntoBfbsFile(address, file)) < 0) {
      setState(ProgramTaskState_failed, 100, "");
      return;
    }
  }
  setState(ProgramTaskState_running, 50, "");
  if (m_stop.load(std::memory_order_relaxed)) {
    setState(ProgramTaskState_failed, 100, "");
    return;
  }

  // The first "-o" leaves with its path; ours comes last, so it is the one
  // the compiler uses.
  const auto first = std::find(options.begin(), options.end(), "-o");
  // The min covers an "-o" at the very end with no path behind it: one element is erased instead
  // of two. For example, "--cpp -o x --gen-mutable" becomes "--cpp --gen-mutable", followed by our
  // "-o", the output folder and the input files.
  if (first != options.end()) options.erase(first, first + std::min<std::ptrdiff_t>(2, options.end() - first));
  const std::string output = m_workFolder + m_name;
  options.push_back("-o");
  options.push_back(output);
  options.insert(options.end(), inputs.begin(), inputs.end());

  Variant args;
  args.setValue(options);
  Variant messages;
  DlResult compiled = DL_FAILED;
  {
    Flatc flatc(args);
    compiled = flatc.compile(messages);
  }
  if (static_cast<int32_t>(compiled) < 0) {
    std::string text;
    const char* const* table = messages.getStringTable();
    // The messages become the error text, one per line. A value that holds no string table leaves
    // the text empty.
    for (size_t i = 0; table != nullptr && i < messages.getCount(); ++i) {
      text += table[i] != nullptr ? table[i] : "";
      text += "\n";
    }
    setError(kFlatcDiagnosis, 0, text);
    return;
  }
  for (const std::string& input : inputs) ::unlink(input.c_str());
  setState(ProgramTaskState_running, 90, "");

  std::error_code error;
  // symlink_status does not follow links, so a link in place of the output folder counts as
  // missing.
  if (fs::is_directory(fs::symlink_status(output, error))) {
    // The archive lies beside the output folder, not in it, so the walk does not meet the archive
    // being written.
    if (zipFolder(output, output + ".zip")) {
      setState(ProgramTaskState_done, 100, "");
    } else {
      setError(kFlatcDiagnosis, 0, "Compressing results to zip file failed");
    }
  } else {
    setError(kFlatcDiagnosis, 0, "Zip Compression of results failed, since missing folger: " + output);
  }
}

// ---- UtilFlatcProvider ----------------------------------------------------

const char* const UtilFlatcProvider::FLATC_NODE = "datalayer/flatbuffers/flatc";
const char* const UtilFlatcProvider::FLATC_TYPE_NODE = "types/datalayer/flatc-arguments";

UtilFlatcProvider::UtilFlatcProvider(IProvider* provider, IClient* client, FlatcLimits limits)
    : Program(provider, FLATC_NODE, FLATC_TYPE_NODE),
      m_provider(provider),
      m_client(client),
      m_workRoot(defaultWorkRoot()),
      m_limits(limits) {
  if (m_provider != nullptr) {
    Variant schema;
    // The value only refers to the schema, which is a static array and stays valid as long as the
    // library is loaded.
    schema.setNotOwned(VariantType::FLATBUFFERS, flatc_arguments_bfbs, flatc_arguments_bfbs_len);
    m_provider->registerType(FLATC_TYPE_NODE, schema);
  }
  m_description = "Program for flatc compiler";
}

UtilFlatcProvider::~UtilFlatcProvider() {
  // The workers finish (or stop at their next step) while client and
  // provider are still there.
  std::map<std::string, std::unique_ptr<Task>> tasks;
  {
    std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
    tasks.swap(m_tasks);
  }
  // Destroying the tasks joins their workers, which can take as long as a compile. The swap lets
  // that happen without holding m_mutex.
  tasks.clear();
  if (m_provider != nullptr) m_provider->unregisterType(FLATC_TYPE_NODE);
}

std::string UtilFlatcProvider::defaultWorkRoot() { return environmentWorkRoot(); }

// The name becomes both the output folder and the stem of the archive inside the work folder, so
// "a/b" or ".." would lead elsewhere.
bool UtilFlatcProvider::plainName(const std::string& name) {
  // Each task has a folder of its own: a name cut short at a zero byte
  // stays inside it.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// For example, "--cpp --root-type Foo" passes because "Foo" is skipped as an argument, while
// "--cpp Foo" is refused because "Foo" would be an input file.
DlResult UtilFlatcProvider::checkOptions(const std::vector<std::string>& options) {
  for (size_t i = 0; i < options.size(); ++i) {
    const std::string& option = options[i];
    if (pathOptions().count(option) != 0) return DL_TYPE_MISMATCH;
    if (option == "-o" || textOptions().count(option) != 0) {
      ++i;  // its argument; "-o" and its path are replaced by the task's folder
      continue;
    }
    // Anything else that is no option would be read as an input file.
    if (option.empty() || option[0] != '-') return DL_TYPE_MISMATCH;
  }
  return DL_OK;
}

DlResult UtilFlatcProvider::onCreate(const std::string& id, const Variant* parameters, Task** task) {
  if (parameters == nullptr || task == nullptr || parameters->getType() != VariantType::FLATBUFFERS) {
    return DL_TYPE_MISMATCH;
  }
  // This must come before GetFlatcArguments, which follows offsets in the buffer without checking
  // them.
  const bool verified = static_cast<int32_t>(parameters
                            ->verifyFlatbuffers([](flatbuffers::Verifier& verifier) {
                              return VerifyFlatcArgumentsBuffer(verifier);
                            })) >= 0;
  if (!verified) return DL_TYPE_MISMATCH;
  const FlatcArguments* arguments = GetFlatcArguments(parameters->getData());
  const std::string name(arguments->name()->data(), arguments->name()->size());
  if (!plainName(name)) return DL_TYPE_MISMATCH;
  std::vector<std::string> addresses;
  for (const auto* address : *arguments->addresses()) addresses.emplace_back(address->data(), address->size());
  std::vector<std::string> options;
  for (const auto* option : *arguments->options()) options.emplace_back(option->data(), option->size());
  if (static_cast<int32_t>(checkOptions(options)) < 0) return DL_TYPE_MISMATCH;
  // Called by Program::onCreate under m_mutex.
  size_t unfinished = 0;
  for (const auto& [known, kept] : m_tasks) {
    const ProgramTaskState state = kept->getTaskState();
    // Every state other than done and failed counts as unfinished, so a task still waiting for
    // m_fileMtx counts too.
    unfinished += state != ProgramTaskState_done && state != ProgramTaskState_failed ? 1 : 0;
  }
  // Finished tasks count towards maxTasks for as long as they are kept. With the defaults, a 17th
  // unfinished task is refused even if only 16 of the 256 places are taken.
  if (m_tasks.size() >= m_limits.maxTasks || unfinished >= m_limits.maxRunning) return DL_TOO_MANY_OPERATIONS;
  std::unique_ptr<UtilFlatcProviderTask> made(
      new UtilFlatcProviderTask(id, parameters, m_client, name, addresses, options, m_workRoot, m_start));
  // A started worker stays joinable even if it has already finished, so a fast task is not
  // mistaken for a failed start. On refusal the unique_ptr destroys the task; on success the
  // caller takes ownership through *task.
  if (!made->started()) return DL_RESOURCE_UNAVAILABLE;
  *task = made.release();
  return DL_OK;
}

}  // namespace v2_6_4

}  // namespace comm::datalayer

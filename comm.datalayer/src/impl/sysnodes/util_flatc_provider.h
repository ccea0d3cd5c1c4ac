#pragma once

// The schema compiler as a program node: a task fetches the binary schemas
// of the given type addresses, runs the compiler on them and offers the
// output as one zip archive at its result node.
//
// Every task works in a private folder of its own (mode 0700, a name
// nobody can guess), made below the work root and removed with the task, so
// tasks never share files, a link another user planted in a shared folder
// such as /tmp is never followed, and nothing outside that folder is read
// or written: the result name is one plain path component and options that
// name paths are refused at create.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/iclient.h"
#include "comm/datalayer/iprovider.h"
#include "inherit_recursive_mutex.h"
#include "program.h"

namespace comm::datalayer {

inline namespace v2_6_4 {

// Starts a worker thread; throws std::system_error as std::thread does.
using FlatcThreadStarter = std::function<std::thread(std::function<void()>)>;

class UtilFlatcProviderTask : public Task {
 public:
  // Its private folder is made below the work folder of the environment.
  UtilFlatcProviderTask(const std::string& id, const Variant* parameters, IClient* client, const std::string& name,
                        const std::vector<std::string>& addresses, const std::vector<std::string>& options);
  // Stops the worker at its next step, joins it and removes the folder.
  ~UtilFlatcProviderTask() override;

  std::string getResultNodeName() override;
  Variant getResult() override;
  Variant getResultMetadata() override;

  void runCompiler(std::vector<std::string> addresses, std::vector<std::string> options);
  DlResult readTypeIntoBfbsFile(const std::string& typeAddress, const std::string& filePath);
  // True when the archive holds every regular file below folder; a linked
  // file counts as the file it names.
  static bool zipFolder(const std::string& folder, const std::string& zipFile);

  // One compiler run at a time in the process.
  static InheritRecursiveMutex m_fileMtx;
  static const char* const FLATC_TASK_NAME;

 private:
  friend class UtilFlatcProvider;
  // workRoot: the folder the task's private folder is made in; start: the
  // worker's thread (empty: a std::thread).
  [[gnu::visibility("hidden")]] UtilFlatcProviderTask(const std::string& id, const Variant* parameters, IClient* client,
                                                     const std::string& name, const std::vector<std::string>& addresses,
                                                     const std::vector<std::string>& options,
                                                     const std::string& workRoot, const FlatcThreadStarter& start);
  // False when no worker could be started (no folder, no thread); the task
  // is then failed.
  bool started() const { return m_worker.joinable(); }

  IClient* m_client;
  std::string m_workFolder;  // the private folder, ends in "/"; empty when it could not be made
  std::string m_name;
  std::atomic<bool> m_stop{false};
  std::thread m_worker;
};

// What one peer could otherwise pile up: a thread per task and a folder
// per task kept.
struct FlatcLimits {
  uint32_t maxRunning = 16;  // tasks not finished
  uint32_t maxTasks = 256;   // all tasks kept
};

class UtilFlatcProvider : public Program {
 public:
  // The tasks' private folders lie below defaultWorkRoot().
  UtilFlatcProvider(IProvider* provider, IClient* client, FlatcLimits limits = FlatcLimits());
  ~UtilFlatcProvider() override;

  // The node handler stays the program's.
  using Program::onCreate;
  // DL_TOO_MANY_OPERATIONS at a bound, DL_RESOURCE_UNAVAILABLE when no
  // worker can be started.
  DlResult onCreate(const std::string& id, const Variant* parameters, Task** task) override;

  static const char* const FLATC_NODE;
  static const char* const FLATC_TYPE_NODE;

 private:
  // The tests replace the thread starter.
  friend class UtilFlatcProviderTestAccess;
  // How the workers' threads start; tests refuse them.
  void setThreadStarter(FlatcThreadStarter start) {
    std::lock_guard<InheritRecursiveMutex> lock(m_mutex);
    m_start = std::move(start);
  }

  // DL_OK, or DL_TYPE_MISMATCH for an option that names a path or a plain
  // argument (read as an input file).
  [[gnu::visibility("hidden")]] static DlResult checkOptions(const std::vector<std::string>& options);
  // "/tmp/" when SNAP_NAME is set (to any value), else "./", the working folder.
  [[gnu::visibility("hidden")]] static std::string defaultWorkRoot();
  // One plain path component: not empty, no "/", no NUL, neither "." nor "..".
  [[gnu::visibility("hidden")]] static bool plainName(const std::string& name);

  IProvider* m_provider;
  IClient* m_client;
  std::string m_workRoot;
  FlatcLimits m_limits;
  FlatcThreadStarter m_start;  // under m_mutex
};

}  // namespace v2_6_4

}  // namespace comm::datalayer

#pragma once
// Root of the component's provider tree: the fixed root nodes below "plc",
// one node set per PLC application kept in step with the runtime's events,
// the asynchronous worker, the PLC's dynamic scopes and the two services
// every node uses (error responses, generated metadata).

#include <atomic>
#include <functional>
#include <thread>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "comm/datalayer/idatalayer_factory.h"
#include "dl_common.h"
#include "plc/cmp/datalayer/symbol_records.h"

namespace plc::cmp::datalayer {

class ApplicationNode;
class AsyncWorker;
class PermissionManager;
class Mem;
class App;
namespace root {
class Admin;
class Sym;
}  // namespace root

enum class AsyncWorkerMsgType : uint32_t {
  Read = 0,
  Write = 1,
  Create = 2,
  Remove = 3,
  None = 4,
  DeleteApplication = 5,
  LoadApplication = 6,
};

// What clients may make the tree hold at once; a request beyond is refused
// with DL_TOO_MANY_OPERATIONS: requests waiting for the worker, and long
// commands running side by side (a thread each). Process-wide settings,
// read at every request.
struct PlcTreeLimits {
  std::atomic<uint32_t> maxQueuedRequests{64};
  std::atomic<uint32_t> maxCommandThreads{8};
};
PlcTreeLimits& plcTreeLimits();

// The threads of long commands (stop, reset): up to the bound side by side,
// tracked and joined, so none answers after the tree is gone.
class CommandThreads {
 public:
  enum class Start { Started, Full, Refused };
  CommandThreads() = default;
  ~CommandThreads() { joinAll(); }
  // Full at the bound; Refused after joinAll or when no thread can be made.
  // The task runs only when Started.
  Start start(std::function<void()> task);
  [[gnu::visibility("hidden")]] void joinAll() {
    std::vector<Entry> threads;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_closed = true;
      threads.swap(m_threads);
    }
    for (Entry& e : threads)
      if (e.thread.joinable()) e.thread.join();
  }

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex m_mutex;
  std::vector<Entry> m_threads;  // under m_mutex
  bool m_closed = false;         // under m_mutex
};

// Type addresses and schema files registered with the provider.
extern const std::vector<std::pair<std::string, std::string>> PLC_NODES_METADATA_DEFS;

class Concentrator : public comm::datalayer::IProviderNode {
 public:
  Concentrator(comm::datalayer::IDataLayerFactory4* factory, comm::datalayer::IProvider* provider);
  ~Concentrator() override;
  Concentrator(const Concentrator&) = delete;
  Concentrator& operator=(const Concentrator&) = delete;

  comm::datalayer::DlResult createRootNodes();
  comm::datalayer::DlResult checkForExistingApplications();

  // Runtime event thread.
  void notifyRegister(const std::string& name);
  void notifyUnregister(const std::string& name);
  void notifyCleanUpCache(const std::string& name);

  void getNamesOfApplications(std::vector<std::string>& names) const;
  void getNamesOfChildApplications(std::vector<std::string>& names, const std::string& parent) const;

  void setMessage(const AsyncWorkerMsgType& type, const comm::datalayer::v2_9_11::Address& address,
                  uint32_t ownSegments, const comm::datalayer::Variant* data, const ResponseCallback& callback,
                  const comm::datalayer::IProviderNode* node);
  // A node about to be destroyed: no queued request reaches it afterwards.
  [[gnu::visibility("hidden")]] void forgetNode(const comm::datalayer::IProviderNode* node);
  uint32_t addIdmUserHandle(const std::string& user, uint64_t handle);

  comm::datalayer::DlResult generateErrorResponse(const std::string& address, std::string& text, bool& isError,
                                                  const comm::datalayer::IProviderNode& node) const;
  void generatedMetadata(const MetadataSet& set, const AllowedOperations& operations,
                         std::vector<MetadataTypeReference> references, std::vector<MetadataExtension> extensions,
                         const ResponseCallback& callback) const;

  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  [[gnu::visibility("hidden")]] static std::string nodeAddressOf(const std::string& hierarchicName);

  CommandThreads& commandThreads() { return m_commands; }

  std::atomic<uint32_t> m_status{0};
  const std::string m_dlNamespace = PLC_ROOT_PATH;

 private:
  void onBasicRespond(const std::string& address, const ResponseCallback& callback);
  void fail(const char* what);

  CommandThreads m_commands;
  comm::datalayer::IDataLayerFactory4* m_factory;
  comm::datalayer::IProvider* m_provider;
  std::unique_ptr<PermissionManager> m_permissionManager;
  // Key: the owned node set; value: its hierarchic name. Changed on the
  // event thread, read on the provider's and worker's threads.
  mutable std::mutex m_registryMutex;
  std::map<ApplicationNode*, std::string> m_applications;
  std::unique_ptr<root::Admin> m_rootAdmin;
  std::unique_ptr<Mem> m_rootMem;
  std::unique_ptr<root::Sym> m_rootSym;
  std::unique_ptr<App> m_rootApp;
  std::unique_ptr<AsyncWorker> m_asyncWorker;
};

}  // namespace plc::cmp::datalayer

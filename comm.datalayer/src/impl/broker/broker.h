#pragma once

// The broker of a process: one thread "dl_broker" that owns the frontend
// (clients) and backend (providers) ROUTER sockets and routes every
// data-layer message between them.
//
// Lifecycle: constructed idle; start() binds every endpoint and returns once
// the thread runs; stop() ends the thread. The owner calls stop() before
// deleting it. start/stop/getBindNode may be called from any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/bind_node.h"
#include "broker_communication.h"
#include "broker_settings.h"
#include "comm/datalayer/dl_result.h"
#include <sys/types.h>

#include "zmq_message.h"

namespace comm::datalayer {

class ServerCurveMQ;
class DatalayerSystem;

// Test access to the broker's parts; declared in a test-only header.
struct BrokerTestAccess;
class TestBroker;

class Broker {
 public:
  // One socket the broker thread polls.
  struct SocketInfo {
    void* socket = nullptr;
    BindNode kind = BindNode::INTERNAL;
    std::string address;  // replaced by the address actually bound
    uint32_t port = 0;    // TCP: first port to try; IPC: endpoint file name
    std::function<bool(ZmqMessage&, void*)> handler;
  };

  // Creates no socket and starts nothing; basePath: the folder below which
  // the IPC endpoints lie.
  Broker(void* context, DatalayerSystem* system, std::string basePath);
  virtual ~Broker();
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  // DL_FAILED when running; DL_ALREADY_EXISTS when another broker holds the
  // base path; DL_PERMISSION_DENIED when a folder below the base path is not
  // the broker's own (another user's, or a link); DL_CREATION_FAILED when
  // the folders or the lock cannot be made.
  DlResult start();
  // Stops the internal provider in any case; DL_FAILED when not running.
  DlResult stop();
  std::string getBindNode(BindNode kind) const;
  // The secured servers' public key, as they give it; empty without them.
  std::string getServerPublicKey() const;
  // Switches the secured servers' token check and returns their result;
  // DL_UNSUPPORTED without them.
  DlResult setTokenCheck(bool on);

  static DlResult createDirTreeRecursive(const char* path);
  DlResult bindTo(SocketInfo& info);

 private:
  friend class DatalayerSystem;
  friend struct BrokerTestAccess;
  friend class TestBroker;

  // On that system's settings, without internal provider, with the given
  // secured servers (null: none). Defined by the tests alone.
  Broker(void* context, std::string basePath, DatalayerSystem* system, std::unique_ptr<ServerCurveMQ> servers);
  bool isRunning() const { return m_thread != nullptr; }
  // The pause around the start handshake: the system's (100 ms by default).
  [[gnu::visibility("hidden")]] uint32_t startPauseMs() const;
  BrokerCommunication& getCommunication() { return m_communication; }
  // Creates the folder or accepts it when it is a folder (not a link) of
  // this process's user; then gives it mode and group (-1: unchanged).
  // DL_PERMISSION_DENIED for another's folder or a link, DL_CREATION_FAILED
  // when it cannot be made.
  [[gnu::visibility("hidden")]] static DlResult ensureOwnFolder(const std::string& path, uint32_t mode, int64_t group = -1);
  void brokerThread();
  [[gnu::visibility("hidden")]] DlResult lockBasePath();
  // The folder opened as `folder` (-1 on failure), see ensureOwnFolder.
  [[gnu::visibility("hidden")]] static DlResult openOwnFolder(const std::string& path, uint32_t mode, int64_t group, int& folder);
  [[gnu::visibility("hidden")]] DlResult bindIpc(SocketInfo& info, const std::string& dir, int folder);
  [[gnu::visibility("hidden")]] uint32_t folderMode() const;
  [[gnu::visibility("hidden")]] gid_t endpointGroup() const;
  [[gnu::visibility("hidden")]] void unlockBasePath();

  std::unique_ptr<ServerCurveMQ> m_servers;  // null: none
  IProvider* m_internalProvider;             // not owned; null: none
  char m_controlAddress[32];
  void* m_context;
  void* m_frontend = nullptr;
  void* m_backend = nullptr;
  void* m_control = nullptr;  // caller side of the control pair
  std::string m_basePath;
  std::unique_ptr<std::thread> m_thread;
  BrokerCommunication m_communication;
  DatalayerSystem* m_system;  // not owned; null: none
  mutable std::mutex m_bindLock;
  std::map<BindNode, std::string> m_bindNodes;
  int m_lockFd = -1;
  // The ipc endpoints as bound (their private first names); broker thread only.
  std::vector<std::pair<void*, std::string>> m_ipcBound;
};

}  // namespace comm::datalayer

#pragma once
// The oscilloscope's data-layer provider: owns the node handlers, registers
// them with their schemas on one provider and waits until the broker lists
// every node.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/datalayer/iclient.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"

#ifndef OSCI_LOCAL
#define OSCI_LOCAL __attribute__((visibility("hidden")))
#endif

namespace comm::osci {

class IOsciComponent;
class IOsciInstancesMng;
class INodeBase;
class ProviderMgr;

class NodeSystemCfgCreator {
 public:
  virtual ~NodeSystemCfgCreator() = default;
  void addNodes(ProviderMgr* manager);
};

class NodeScopesCreator {
 public:
  virtual ~NodeScopesCreator() = default;
  void addNodes(ProviderMgr* manager);
};

struct NodeEntry {
  std::string address;
  INodeBase* node = nullptr;
};

inline constexpr const char* OSCI_PROVIDER_ENDPOINT = "inproc:///tmp/datalayer/backend";
inline constexpr const char* OSCI_CLIENT_ENDPOINT = "inproc:///tmp/datalayer/frontend";
inline constexpr const char* OSCI_NODE_LIST = "datalayer/nodes";
inline constexpr const char* OSCI_BFBS_DIR_DEFAULT = "./bfbs/common/oscilloscope/";
// The readiness wait: up to 200 reads of the node list, 50 ms apart.
inline constexpr uint32_t OSCI_READY_ROUNDS = 200;
inline constexpr uint32_t OSCI_READY_PAUSE_MS = 50;

class ProviderMgr {
 public:
  ProviderMgr() = default;
  virtual ~ProviderMgr();
  ProviderMgr(const ProviderMgr&) = delete;
  ProviderMgr& operator=(const ProviderMgr&) = delete;

  virtual void init(IOsciComponent* component, std::shared_ptr<IOsciInstancesMng> instMng);
  virtual void addNode(const std::string& address, INodeBase* node);
  virtual bool run();
  virtual bool stop();
  virtual bool registerTypes(const std::string& bfbsName, const std::string& address);

  bool checkForAllNodes(comm::datalayer::IClient* client, bool& allFound);
  bool waitForAllNodes(comm::datalayer::IDataLayerFactory* factory);
  std::shared_ptr<IOsciInstancesMng> getInstMngIf() { return m_instMng; }
  IOsciComponent* getOsciCmp() { return m_osciCmp; }

  // The access checks of the nodes, by the broker's own check of a request's
  // token; they stay inside the library.
  // Inside a handler call: whether the client of the request may read the
  // address. DL_OK, or DL_SEC_UNAUTHORIZED; a request without token passes,
  // as at the broker.
  OSCI_LOCAL comm::datalayer::DlResult mayRead(const std::string& address);
  // Inside a handler call: the scopes of the request's token, in the form
  // the broker's check takes; none for a request without token.
  OSCI_LOCAL std::optional<std::string> requesterScopes();
  // From any thread: whether a requester with these scopes may write the
  // address. DL_OK or DL_SEC_UNAUTHORIZED; no scopes (no token) pass.
  OSCI_LOCAL comm::datalayer::DlResult mayWrite(const std::string& address, const std::optional<std::string>& scopes);

 private:
  OSCI_LOCAL bool allowedOperations(const std::string& address, const std::string& scopes, bool write);

  NodeSystemCfgCreator m_nodeSystemCfgCreator;
  NodeScopesCreator m_nodeScopesCreator;
  std::vector<NodeEntry> m_nodeEntries;
  IOsciComponent* m_osciCmp = nullptr;
  comm::datalayer::IProvider* m_dlProvider = nullptr;
  // Asks the broker for the rights of a request's token; there while the
  // provider serves.
  std::atomic<comm::datalayer::IClient*> m_checkClient{nullptr};
  std::shared_ptr<IOsciInstancesMng> m_instMng;
};

}  // namespace comm::osci

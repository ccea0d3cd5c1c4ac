#pragma once
// The axis profile's data-layer provider: owns every node handler of
// "axisprofile/...", registers them and their schemas, publishes the
// scopes "scopes/motion" and waits until the broker lists the nodes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/axisprofile/component_interfaces.h"
#include "comm/datalayer/iprovider_node.h"

namespace comm::datalayer {
class IProvider;
class IClient;
class IDataLayerFactory;
}  // namespace comm::datalayer

namespace comm::axisprofile::provider {

class INodeBase : public comm::datalayer::IProviderNode {
 public:
  virtual const char* getBfbsName() = 0;
  virtual const char* getDescription() = 0;
  virtual const char* getDescriptionUrl() = 0;
};

class ProviderMgr;

// The system and admin nodes (the first in the node list).
class NodeSystemCreator {
 public:
  void addNodes(ProviderMgr* manager);
};

// The nodes of the profile subtree "axisprofile/profiles/...".
class NodeProfilesCreator {
 public:
  void addNodes(ProviderMgr* manager);
};

struct NodeEntry {
  std::string address;
  INodeBase* node = nullptr;
};

class ProviderMgr {
 public:
  ProviderMgr();
  virtual ~ProviderMgr();
  ProviderMgr(const ProviderMgr&) = delete;
  ProviderMgr& operator=(const ProviderMgr&) = delete;

  virtual void init(IAxisProfileComponent* component);
  virtual void addNode(const std::string& address, INodeBase* node);
  virtual IAxisProfileComponent* getAxisProfileCmp() const { return m_component; }
  virtual bool run();
  virtual bool stop();
  virtual bool registerTypes(const std::string& bfbsName, const std::string& address);
  virtual void registerScopes();
  virtual void unregisterScopes();

  // Held around every node request: the owner's lock over the profiles,
  // so that a request never overlaps a change from another thread.
  void setDispatchMutex(std::recursive_mutex* mutex) { m_dispatch = mutex; }
  // Worker threads of the backup nodes. A job runs on a thread of its own;
  // false when the workers are closed (the component is stopping).
  [[gnu::visibility("hidden")]] bool startWorker(const char* threadName, std::function<void()> job);
  // Refuses new jobs and waits for the running ones.
  [[gnu::visibility("hidden")]] void closeWorkers();
  [[gnu::visibility("hidden")]] void openWorkers();

 private:
  friend struct ProviderMgrTestAccess;

  bool waitForAllNodes(comm::datalayer::IDataLayerFactory* factory);
  bool checkForAllNodes(comm::datalayer::IClient* client, bool& found);
  [[gnu::visibility("hidden")]] void reapWorkers(bool all);

  NodeSystemCreator m_systemCreator;
  NodeProfilesCreator m_profilesCreator;
  std::vector<NodeEntry> m_nodes;
  std::vector<std::unique_ptr<comm::datalayer::IProviderNode>> m_registered;
  std::recursive_mutex* m_dispatch = nullptr;
  IAxisProfileComponent* m_component = nullptr;
  comm::datalayer::IProvider* m_provider = nullptr;
  // The wait for "datalayer/nodes": 200 rounds of 50 ms; tests shorten it.
  uint32_t m_waitRounds = 200;
  uint32_t m_waitPauseMs = 50;

  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex m_workerMutex;
  bool m_workersOpen = true;
  std::list<Worker> m_workers;
};

}  // namespace comm::axisprofile::provider

#pragma once
// The motion provider: the list of all motion nodes, the data-layer provider
// that serves them, their types, the motion scopes and the command types
// that other libraries register at run time.
//
// One lock guards the node list and the provider; command registrations of
// other threads may meet a stop or a second run, which would otherwise use
// a deleted provider. The wait until the broker lists every node runs
// without it.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/i_provider_mgr.h"

struct PersistenceHelperItf;

namespace comm::datalayer {
class IClient;
class IProvider;
}  // namespace comm::datalayer

namespace motion::core {
class MovKernelCmp;
}

namespace motion::core::provider_new {

class NodeCmdGeneric;

inline constexpr char PROVIDER_CONNECTION[] = "inproc:///tmp/datalayer/backend";
inline constexpr char CLIENT_CONNECTION[] = "inproc:///tmp/datalayer/frontend";
inline constexpr char SCOPES_ADDRESS[] = "scopes/motion";

class ProviderMgr : public IProviderMgr {
 public:
  struct NodeEntry {
    std::string address;
    INodeBase* node;
  };

  ProviderMgr() = default;
  ~ProviderMgr() override;
  ProviderMgr(const ProviderMgr&) = delete;
  ProviderMgr& operator=(const ProviderMgr&) = delete;

  void init(const std::string& rootPath) override;
  void addNode(const std::string& address, INodeBase* node) override;
  bool run() override;
  bool stop() override;
  bool registerTypes(const std::string& bfbsFile, const std::string& address) override;
  bool registerCmd(const std::string& bfbsFile, const cmd::CmdTypeID& type) override;
  void unregisterCmd(const cmd::CmdTypeID& type) override;
  bool registerCmdOption(const std::string& bfbsFile, const cmd::CmdTypeID& type) override;
  void unregisterCmdOption(const cmd::CmdTypeID& type) override;
  void registerScopes() override;
  void unregisterScopes() override;
  void addTestNodes() override {}

  bool waitForAllNodes(std::uint32_t timeoutMs);
  bool checkForAllNodes(comm::datalayer::IClient* client, bool& allAvailable);
  NodeCmdGeneric* getGenericCmdNode(const cmd::CmdTypeID& id);
  void freeAllNodesFromInternalData();

 private:
  // The kernel's options and the tests shorten the wait of `run`; tests
  // also look at the node list and the provider. Nothing of it is part of
  // the library's interface.
  friend class motion::core::MovKernelCmp;
  friend struct ProviderMgrTestAccess;

  bool registerCmdOrCmdOption(const std::string& bfbsFile, const cmd::CmdTypeID& id, bool option);
  void unregisterCmdOrCmdOption(const cmd::CmdTypeID& id, bool option);
  [[gnu::visibility("hidden")]] bool registerTypesLocked(const std::string& bfbsFile, const std::string& address);

  std::vector<NodeEntry> m_nodes;
  comm::datalayer::IProvider* m_provider = nullptr;
  std::string m_rootPath;
  mutable std::recursive_mutex m_mutex;
  // The wait of `run` until the broker lists every node, and its period.
  std::uint32_t m_waitTimeoutMs = 20000;
  std::uint32_t m_waitPeriodMs = 200;
};

class ProviderFactory {
 public:
  static IProviderMgr* createProviderMgr();
  static IBackupRestoreMgr* createBackupRestoreMgr(IMotionSys* motionSys, obj_manager::IObjectManager* objectManager,
                                                   comm::datalayer::IClient* client,
                                                   const PersistenceHelperItf* persistence);
};

}  // namespace motion::core::provider_new

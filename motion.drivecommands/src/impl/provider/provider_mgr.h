/*
 * Holds the owned nodes for the manager's whole life and at most one provider between run and
 * stop. Commands and command options are not supported here: registering one answers false,
 * unregistering does nothing.
 */
#pragma once
// The drive commands' own data-layer provider: every node of the library,
// registered on the local back end with its type, the motion scopes, and a
// wait until the broker lists every node.

#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/drivecmd/frame.h"

namespace comm::datalayer {
class IClient;
class IProvider;
}  // namespace comm::datalayer

namespace motion::drivecmd::provider {

inline constexpr const char* PROVIDER_ENDPOINT = "inproc:///tmp/datalayer/backend";
inline constexpr const char* CLIENT_ENDPOINT = "inproc:///tmp/datalayer/frontend";
inline constexpr const char* NODE_LIST = "datalayer/nodes";
inline constexpr const char* SCOPES_ADDRESS = "scopes/motion";
// Bounds the wait at the end of run, which blocks its caller for that long if a node never
// appears.
inline constexpr std::uint32_t ALL_NODES_TIMEOUT_MS = 10000;
inline constexpr std::uint32_t NODE_CHECK_PERIOD_MS = 200;

class ProviderMgr : public core::provider_new::IProviderMgr {
 public:
  // The address serves both for registering the node and for finding it in the broker's list, so
  // it has to match that list exactly.
  struct NodeEntry {
    std::string address;
    core::provider_new::INodeBase* node;
  };

  ProviderMgr();
  ~ProviderMgr() override;
  // Nodes and provider are held by raw owning pointers; a copy would delete them twice.
  ProviderMgr(const ProviderMgr&) = delete;
  ProviderMgr& operator=(const ProviderMgr&) = delete;

  void init(const std::string& rootPath) override;
  void addNode(const std::string& address, core::provider_new::INodeBase* node) override;
  bool run() override;
  bool stop() override;
  bool registerTypes(const std::string& bfbsFile, const std::string& address) override;
  bool registerCmd(const std::string&, const core::cmd::CmdTypeID&) override { return false; }
  void unregisterCmd(const core::cmd::CmdTypeID&) override {}
  bool registerCmdOption(const std::string&, const core::cmd::CmdTypeID&) override { return false; }
  void unregisterCmdOption(const core::cmd::CmdTypeID&) override {}
  void registerScopes() override;
  void unregisterScopes() override;

  bool checkForAllNodes(comm::datalayer::IClient* client, bool& all);
  bool waitForAllNodes(std::uint32_t timeoutMs);

 private:
  std::vector<NodeEntry> m_nodes;
  // Null while no provider exists; the methods that use it test for that first.
  comm::datalayer::IProvider* m_provider = nullptr;
  // Empty means that relative schema files are looked up from the working directory.
  std::string m_rootPath;
};

}  // namespace motion::drivecmd::provider

/*
 * Declares a manager whose nodes outlast its provider: they are collected at construction and
 * deleted at destruction, while run and stop may create and delete the provider repeatedly in
 * between.
 */
#pragma once
// The extension's own data-layer provider: collects the configuration and
// state nodes, registers them with their schema types and the motion access
// scopes, and waits until the broker lists every node.

#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/provider_new/i_provider_mgr.h"

namespace comm::datalayer {
// Forward declarations are enough because this header uses only pointers to these types; code that
// deletes them needs the full definitions.
class IClient;
class IProvider;
}  // namespace comm::datalayer

namespace motion::sync::provider {

class ProviderMgr : public motion::core::provider_new::IProviderMgr {
 public:
  static constexpr const char* PROVIDER_CONNECTION = "inproc:///tmp/datalayer/backend";
  static constexpr const char* CLIENT_CONNECTION = "inproc:///tmp/datalayer/frontend";
  static constexpr const char* NODE_LIST_ADDRESS = "datalayer/nodes";
  static constexpr const char* SCOPES_ADDRESS = "scopes/motion";
  static constexpr std::uint32_t WAIT_TIMEOUT_MS = 10000;
  static constexpr std::uint32_t WAIT_INTERVAL_MS = 200;

  // The pointer is raw but owned by the manager, which deletes it; it may be null until run
  // rejects it.
  struct NodeEntry {
    std::string address;
    motion::core::provider_new::INodeBase* node;
  };

  ProviderMgr();
  ~ProviderMgr() override;
  // A copy would hold the same node and provider pointers and delete them a second time.
  ProviderMgr(const ProviderMgr&) = delete;
  ProviderMgr& operator=(const ProviderMgr&) = delete;

  void init(const std::string& rootPath) override;
  void addNode(const std::string& address, motion::core::provider_new::INodeBase* node) override;
  bool run() override;
  // Always succeeds; the interface slot has no result.
  bool stop() override;
  bool registerTypes(const std::string& schemaFile, const std::string& address) override;
  bool registerCmd(const std::string& name, const motion::core::cmd::CmdTypeID& type) override;
  void unregisterCmd(const motion::core::cmd::CmdTypeID& type) override;
  bool registerCmdOption(const std::string& name, const motion::core::cmd::CmdTypeID& type) override;
  void unregisterCmdOption(const motion::core::cmd::CmdTypeID& type) override;
  void registerScopes() override;
  void unregisterScopes() override;

  // The caller keeps ownership of the client, which must not be null.
  bool checkForAllNodes(comm::datalayer::IClient* client, bool& allFound);
  bool waitForAllNodes(std::uint32_t timeoutMs);
  static bool getBfbsPath(const std::string& root, const std::string& fileName, std::string& path);

 private:
  friend struct ProviderMgrAccess;

  std::vector<NodeEntry> m_nodes;
  // Null before the first successful creation and after stop.
  comm::datalayer::IProvider* m_provider = nullptr;
  std::string m_rootPath;
};

}  // namespace motion::sync::provider

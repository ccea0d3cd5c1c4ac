#pragma once
// The signal nodes: the folder "motion/state/functions/somo/signals" and one
// boolean node per signal below it. They reach the store only through the
// kernel's system table, the same functions PLC programs call.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/iprovider_node.h"
#include "metadata_generated.h"
#include "motion/core/system/motion_sys.h"
#include "motion/somo/rt_signals.h"

namespace comm::datalayer {
class IClient;
class IDataLayerFactory;
class IProvider;
}  // namespace comm::datalayer

namespace motion::somo {

inline const std::string WILDCARD = "*";

// A node's metadata record.
struct MetaDataInfo {
  std::string description;
  std::string descriptionUrl;
  comm::datalayer::NodeClass nodeClass = comm::datalayer::NodeClass_Node;
  std::uint32_t operations = 0;  // bit 0 read, 1 write, 2 create, 3 delete
};

// Every answer of the signal nodes goes through these.
class ProviderHelper {
 public:
  using ResponseCallback = comm::datalayer::IProviderNode::ResponseCallback;
  // The error answer: a diagnosis with both codes and the formatted text
  // followed by the result's name; always true.
  static bool sendDlErrorResponse(const ResponseCallback& callback, comm::datalayer::DlResult result,
                                  std::uint32_t mainCode, std::uint32_t detailedCode, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  // The metadata answer of a node.
  static void createMetaData(const std::string& typeAddress, const MetaDataInfo& info,
                             const ResponseCallback& callback, const std::string& unit, bool browsable);
};

class ProviderMgr;

class NodeBase : public comm::datalayer::IProviderNode {
 public:
  explicit NodeBase(ProviderMgr& mgr) : m_mgr(mgr) {}
  void onCreate(const std::string&, const comm::datalayer::Variant*, const ResponseCallback& callback) override;
  void onRemove(const std::string&, const ResponseCallback& callback) override;
  void onBrowse(const std::string&, const ResponseCallback& callback) override;
  void onRead(const std::string&, const comm::datalayer::Variant*, const ResponseCallback& callback) override;
  void onWrite(const std::string&, const comm::datalayer::Variant*, const ResponseCallback& callback) override;
  void onMetadata(const std::string&, const ResponseCallback& callback) override;
  const MotionSysIfT* getMotionSysIF() const;
  const std::string& getDescription() const { return m_metaDataInfo.description; }
  const std::string& getDescriptionUrl() const { return m_metaDataInfo.descriptionUrl; }

 protected:
  MetaDataInfo m_metaDataInfo;

 private:
  ProviderMgr& m_mgr;
};

class NodeSignalsFolder : public NodeBase {
 public:
  explicit NodeSignalsFolder(ProviderMgr& mgr);
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeSignal : public NodeBase {
 public:
  explicit NodeSignal(ProviderMgr& mgr);
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static comm::datalayer::DlResult getSignalId(const std::string& address, std::uint32_t& id);
};

// The provider of the signal nodes: registers both nodes and the motion
// access scopes, starts, and waits until the broker lists both nodes.
class ProviderMgr {
 public:
  // Owns its node: a moved-from entry is empty.
  struct NodeEntry {
    std::string address;
    std::unique_ptr<NodeBase> node;
  };

  ProviderMgr(MotionSysIfT& sysIf, comm::datalayer::IDataLayerFactory& factory);
  // Withdraws the scopes and releases the provider before the nodes go.
  virtual ~ProviderMgr();
  ProviderMgr(const ProviderMgr&) = delete;
  ProviderMgr& operator=(const ProviderMgr&) = delete;
  // False when already running, or when the provider, a node, the start or
  // the wait for the nodes failed (the provider is then released).
  bool run();
  void registerScopes();
  void unregisterScopes();
  bool checkForAllNodes(comm::datalayer::IClient& client, bool& allFound);
  bool waitForAllNodes(std::uint32_t timeoutMs);
  const MotionSysIfT* getMotionSysIF() const { return &m_sysIf; }

 private:
  [[gnu::visibility("hidden")]] void cleanUp();

  MotionSysIfT& m_sysIf;
  comm::datalayer::IDataLayerFactory& m_factory;
  std::vector<NodeEntry> m_nodes;
  comm::datalayer::IProvider* m_provider = nullptr;
};

}  // namespace motion::somo

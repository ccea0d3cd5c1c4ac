#pragma once
// The signal nodes: the folder "motion/state/functions/somo/signals" and one
// boolean node per signal below it. They reach the store only through the
// kernel's system table, the same functions PLC programs call.

#include <atomic>
#include <memory>
#include <string>

#include "comm/datalayer/iprovider_node.h"
#include "motion/core/system/motion_sys.h"

namespace comm::datalayer {
class IDataLayerFactory;
class IProvider;
}  // namespace comm::datalayer

namespace motion::somo {

void sendDlErrorResponse(const comm::datalayer::IProviderNode::ResponseCallback& callback,
                         comm::datalayer::DlResult result, std::uint32_t mainCode, std::uint32_t detailedCode,
                         const std::string& text);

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

 private:
  ProviderMgr& m_mgr;
};

class NodeSignalsFolder : public NodeBase {
 public:
  using NodeBase::NodeBase;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeSignal : public NodeBase {
 public:
  using NodeBase::NodeBase;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static comm::datalayer::DlResult getSignalId(const std::string& address, std::uint32_t& id);
};

// Creates the provider of the signal nodes in run and deletes it in stop.
class ProviderMgr {
 public:
  ProviderMgr(const MotionSysIfT& sys, comm::datalayer::IDataLayerFactory& factory);
  ~ProviderMgr();
  bool run();
  void stop();
  const MotionSysIfT* getMotionSysIF() const { return &m_sys; }

 private:
  const MotionSysIfT& m_sys;
  comm::datalayer::IDataLayerFactory& m_factory;
  comm::datalayer::IProvider* m_provider = nullptr;
  NodeSignalsFolder m_folder;
  NodeSignal m_signal;
};

}  // namespace motion::somo

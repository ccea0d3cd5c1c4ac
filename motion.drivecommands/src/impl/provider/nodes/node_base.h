#pragma once
// Base of every data-layer node of the drive commands: metadata, the
// "not implemented" answers, and the resolution of axis, probe manager,
// probe and probe status from a request address. A resolver that fails has
// answered the request; the caller only stops.

#include <cstdarg>
#include <memory>
#include <string>

#include "cfg/probe.h"
#include "comm/datalayer/dl_result.h"
#include "motion/core/cmd/axs/axs_cmd_probe.h"
#include "motion/core/object_type.h"
#include "motion/core/provider_new/i_node_base.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/provider_new/provider_helper.h"

namespace motion::core {
class IObj;
}

namespace motion::drivecmd::provider {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using Callback = comm::datalayer::IProviderNode::ResponseCallback;
using core::provider_new::MetaDataInfo;

namespace uri_parts {
inline constexpr const char* PROBE = "/probe";
}
namespace node_tree {
inline constexpr const char* MOTION = "motion";
}

// Answers a request with a result and a diagnosis through the kernel's
// provider helper; without the helper the result alone.
[[gnu::visibility("hidden")]] void sendError(const Callback& callback, DlResult result, std::uint32_t main, std::uint32_t detail,
               const char* format, ...) __attribute__((format(printf, 5, 6)));
// The metadata answer through the provider helper.
[[gnu::visibility("hidden")]] void sendMetadata(const std::string& type, const MetaDataInfo& info, const Callback& callback, bool browse);
// "types/" and the pattern without its "/*" elements.
[[gnu::visibility("hidden")]] std::string typeAddressOf(const std::string& pattern);

class NodeBase : public core::provider_new::INodeBase {
 public:
  explicit NodeBase(core::provider_new::IProviderMgr& mgr) : m_mgr(mgr) {}
  ~NodeBase() override = default;

  void onCreate(const std::string& address, const Variant* data, const Callback& callback) override;
  void onRemove(const std::string& address, const Callback& callback) override;
  void onBrowse(const std::string& address, const Callback& callback) override;
  void onRead(const std::string& address, const Variant* data, const Callback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const Callback& callback) override;
  void onMetadata(const std::string& address, const Callback& callback) override;
  const std::string& getBfbsPath() const override { return m_info.bfbsPath; }
  const std::string& getNodeDescription() const override { return m_info.description; }
  const std::string& getDescriptionUrl() const override { return m_info.descriptionUrl; }
  core::provider_new::TypeInformation getTypeInformation() const override { return {}; }

  static DlResult getObjectByName(const std::string& name, core::IObj*& obj, core::ObjectType* type);
  static DlResult getObject(const std::string& address, core::IObj*& obj, std::string* name, core::ObjectType* type);
  static bool getUriPartName(const std::string& address, const std::string& element, std::string& value);
  static DlResult getAxisProbeCfgManagerByAddress(const std::string& address,
                                                  std::shared_ptr<probe::IProbeManager>& mgr,
                                                  const Callback& callback);
  static DlResult getAxisProbeCfgByAddress(const std::string& address, std::string& probeName,
                                           std::shared_ptr<probe::IProbe>& probe, const Callback& callback);
  static DlResult getAxisPrbStatusByAddress(const std::string& address, core::cmd::probe::ProbeStatus& status,
                                            const Callback& callback);

 protected:
  [[gnu::visibility("hidden")]] void notImplemented(const Callback& callback);
  core::provider_new::IProviderMgr& m_mgr;
  MetaDataInfo m_info;
};

class NodeCfgBase : public NodeBase {
 public:
  using NodeBase::NodeBase;
  // Makes every node of the probe configuration tree and hands it over.
  static void addNodes(core::provider_new::IProviderMgr& mgr);
};

}  // namespace motion::drivecmd::provider

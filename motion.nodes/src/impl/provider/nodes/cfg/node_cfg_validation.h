#pragma once
// A read-only node that runs one check of a kinematics configuration on
// every read and answers a Capability table: success, or a failure with
// one entry per finding. A failed check is a DL_OK answer.

#include <functional>
#include <memory>

#include "motion/core/diag_collector.h"
#include "provider/nodes/cfg/templates/node_cfg_common.h"

namespace motion::core::provider_new {

template <typename O>
class NodeCfgValidation;

template <>
class NodeCfgValidation<IObjKin> : public NodeCfgBase {
 public:
  using Validate = std::function<std::unique_ptr<IDiagCollector>(IObjKin&)>;
  NodeCfgValidation(IProviderMgr* providerMgr, Validate validate, const MetaDataInfo& info);
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  Validate m_validate;
};

}  // namespace motion::core::provider_new

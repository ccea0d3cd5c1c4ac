#pragma once
// Actions that configuration nodes run after a write, and the checks that
// the kinematics validation nodes run on a read.

#include <memory>
#include <string>

#include "motion/core/diag_collector.h"
#include "motion/core/provider_new/nodes/node_base.h"

namespace motion::core::provider_new {

struct NodeCfgHelper {
  // True: go on; never answers.
  static bool resetAllTimers(const std::string& address, bool value, const NodeBase::ResponseCallback& callback);
  // True: go on; false: answered "Object not found".
  static bool resetAxsMaxValues(const std::string& address, bool value, const NodeBase::ResponseCallback& callback);
  // Findings about the kinematics axes: each ACS index used by one axis only.
  static std::unique_ptr<IDiagCollector> validateKinAxsCfg(IObjKin& kinematics);
  // Findings about the joint transformations.
  static std::unique_ptr<IDiagCollector> validateKinJointTrafoCfg(IObjKin& kinematics);
};

inline constexpr std::uint32_t DETAIL_DIAG_VALIDATION_FAILED = 0x0C560214;

}  // namespace motion::core::provider_new

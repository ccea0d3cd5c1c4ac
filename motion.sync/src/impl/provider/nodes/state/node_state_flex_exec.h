/*
 * Gives a client single values of an axis' flex-profile motion, one node per value. The execution
 * information shares one class that is told at construction which value it serves, while the event
 * status and control words have a class each. Of these classes only the control class overrides
 * onWrite. The collection class overrides metadata alone, so every other request on it is left to
 * NodeStateBase.
 */
#pragma once
// Execution information and event-condition words of an axis' flex-profile
// motion; the control word is the one writable state node.

#include <cstdint>
#include <string>

#include "impl/provider/nodes/node_base.h"

namespace motion::sync::provider {

// Selects the value one NodeAxsStateFlexProfileExecution serves. The numbers follow the order in
// which NodeAxsStateFlexprofileObj::createFB passes active profile, active segment, wait flag and
// done flag to its execution table.
enum FlexProfileExecutionInfoType : std::uint32_t {
  ACTIVE_PROFILE = 0,
  ACTIVE_SEGMENT = 1,
  WAIT_FOR_SWITCH = 2,
  SINGLE_EXECUTION_DONE = 3,
};

class NodeAxsStateFlexProfileExecution : public NodeStateBase {
 public:
  NodeAxsStateFlexProfileExecution(IProviderMgr& providerMgr, const MetaDataInfo& info,
                                   FlexProfileExecutionInfoType type);
  ~NodeAxsStateFlexProfileExecution() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  // Has no setter, so a node keeps serving the value chosen at construction.
  FlexProfileExecutionInfoType m_type;
};

class NodeAxsStateFlexEventState : public NodeStateBase {
 public:
  explicit NodeAxsStateFlexEventState(IProviderMgr& providerMgr);
  ~NodeAxsStateFlexEventState() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeAxsStateFlexEventControl : public NodeStateBase {
 public:
  explicit NodeAxsStateFlexEventControl(IProviderMgr& providerMgr);
  ~NodeAxsStateFlexEventControl() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeAxsStateFlexprofileAllProfiles : public NodeStateBase {
 public:
  explicit NodeAxsStateFlexprofileAllProfiles(IProviderMgr& providerMgr);
  ~NodeAxsStateFlexprofileAllProfiles() override = default;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

}  // namespace motion::sync::provider

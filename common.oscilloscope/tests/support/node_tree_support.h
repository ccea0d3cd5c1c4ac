#pragma once
// The node tree as the tests need it without a way into the provider
// manager: the addresses its creators register, in their order, and node
// handlers of the tree's classes made for a given manager.

#include <memory>
#include <string>
#include <vector>

#include "comm/osci/provider_mgr.h"
#include "provider/nodes/node_base.h"
#include "provider/nodes/scopes/node_scopes.h"

namespace osci_test {

// Records every node the creators hand over.
class RecordingProviderMgr : public comm::osci::ProviderMgr {
 public:
  void addNode(const std::string& address, comm::osci::INodeBase* node) override {
    addresses.push_back(address);
    ProviderMgr::addNode(address, node);
  }
  std::vector<std::string> addresses;
};

inline std::vector<std::string> nodeAddresses() {
  RecordingProviderMgr recorder;
  recorder.init(nullptr, nullptr);
  return recorder.addresses;
}

// A handler of the class the tree registers at the per-instance `pattern`,
// for `manager`; null for another pattern.
inline std::unique_ptr<comm::osci::INodeBase> makeNode(const std::string& pattern, comm::osci::ProviderMgr* manager) {
  using namespace comm::osci;
  const std::string i = "oscilloscope/instances/*";
  if (pattern == i) return std::make_unique<NodeScopes>(manager);
  if (pattern == i + "/cfg/signalType") return std::make_unique<NodeScopesSignalType>(manager);
  if (pattern == i + "/cfg/buffer") return std::make_unique<NodeScopesBuffer>(manager);
  if (pattern == i + "/cfg/trigger") return std::make_unique<NodeScopesTrigger>(manager);
  if (pattern == i + "/cfg") return std::make_unique<NodeScopesConfig>(manager);
  if (pattern == i + "/cfg/channels/*") return std::make_unique<NodeScopesChannels>(manager);
  if (pattern == i + "/cfg/diagrams/*") return std::make_unique<NodeScopesDiagram>(manager);
  if (pattern == i + "/cfg/diagrams/*/views/*") return std::make_unique<NodeScopesDiagramView>(manager);
  if (pattern == i + "/cmd/start") return std::make_unique<NodeScopesCmdStart>(manager);
  if (pattern == i + "/cmd/trigger") return std::make_unique<NodeScopesCmdTrigger>(manager);
  if (pattern == i + "/cmd/stop") return std::make_unique<NodeScopesCmdStop>(manager);
  if (pattern == i + "/cmd/reset") return std::make_unique<NodeScopesCmdReset>(manager);
  if (pattern == i + "/cmd/disable") return std::make_unique<NodeScopesCmdDisable>(manager);
  if (pattern == i + "/cmd/recovery") return std::make_unique<NodeScopesCmdRecovery>(manager);
  if (pattern == i + "/state") return std::make_unique<NodeScopesState>(manager);
  if (pattern == i + "/state/diag-info") return std::make_unique<NodeScopesDiagnosis>(manager);
  if (pattern == i + "/state/opstate") return std::make_unique<NodeScopesOpstate>(manager);
  if (pattern == i + "/rec-values") return std::make_unique<NodeScopesOsciRecValues>(manager);
  if (pattern == i + "/rec-values/trigger-time") return std::make_unique<NodeScopesTime>(manager);
  if (pattern == i + "/rec-values/signals/*") return std::make_unique<NodeScopesRecChannels>(manager);
  if (pattern == i + "/rec-values/signals/*/*") return std::make_unique<NodeScopesRecSlice>(manager);
  if (pattern == i + "/recordcounter") return std::make_unique<NodeScopesRecCounter>(manager);
  if (pattern == i + "/rec-values/allsignals") return std::make_unique<NodeScopesAllSignals>(manager);
  return nullptr;
}

}  // namespace osci_test

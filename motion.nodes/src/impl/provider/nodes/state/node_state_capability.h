#pragma once
// Capability nodes: one entry of the capability table of the system, an
// axis or a kinematics as a Capability table with its reasons. The kernel's
// capability header declares node-name constants that clash with the
// shared address header, so no file includes both; the registries hand
// the addresses in.

#include <functional>
#include <string>

#include "motion/core/capability/capability_mgr.h"
#include "provider/nodes/state/node_state_nodes.h"

namespace motion::core::provider_new {

// One capability entry and its reason (null: none) as a Capability table.
[[gnu::visibility("hidden")]] void buildCapability(unsigned long value, const CapabilityError* reason,
                                                 comm::datalayer::Variant& out);

// One entry of a capability table as a Capability table.
// The generic registries' node: the generic getter and the extension's id
// in place of a fixed getter. Internal to the registries.
template <typename Node, typename Getter, typename Cap>
[[gnu::visibility("hidden")]] Node* genericCapabilityNode(IProviderMgr* mgr, Getter getter, Cap id,
                                                          const std::string& description);

template <typename Obj, typename Cap>
class NodeStateCapability : public NodeStateFb<Obj> {
 public:
  using Variant = comm::datalayer::Variant;
  using DlResult = comm::datalayer::DlResult;
  using ResponseCallback = NodeBase::ResponseCallback;
  using FixedGetter = std::function<const CapabilityError*(Obj&, unsigned long&)>;
  using GenericGetter = std::function<const CapabilityError*(Obj&, unsigned long&, Cap)>;

  NodeStateCapability(IProviderMgr* mgr, const FixedGetter& getter, const std::string& description)
      : NodeStateFb<Obj>(mgr), m_fixed(getter) {
    this->setInfo(description, "capability.bfbs");
  }

  DlResult createFB(const std::string&, Variant& out, const Variant*, Obj* source,
                    const ResponseCallback&) override {
    unsigned long value = 0;
    const CapabilityError* reason = m_fixed ? m_fixed(*source, value) : m_generic(*source, value, m_id);
    buildCapability(value, reason, out);
    return comm::datalayer::DL_OK;
  }

 private:
  // The generic registries set the generic getter, the id and the metadata.
  template <typename Node, typename Getter, typename C>
  friend Node* genericCapabilityNode(IProviderMgr* mgr, Getter getter, C id, const std::string& description);

  FixedGetter m_fixed;
  GenericGetter m_generic;
  Cap m_id{};
};

}  // namespace motion::core::provider_new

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

// The entry and its reason as one read of the object's complete table,
// which stays alive while the read is held. Without a capability manager
// the capability counts as present with value 1.
struct NodeStateCapabilityHelper {
  static CapabilityRead getSystemCapability(const ISystem& system, SysCapability id);
  static CapabilityRead getAxisCapability(const IObjAxs& axs, AxsCapability id);
  static CapabilityRead getKinCapability(const IObjKin& kin, KinCapability id);
};

void buildCapability(const CapabilityRead& read, comm::datalayer::Variant& out);

// One entry of a capability table as a Capability table.
template <typename Obj, typename Cap>
class NodeStateCapability : public NodeStateFb<Obj> {
 public:
  using Variant = comm::datalayer::Variant;
  using DlResult = comm::datalayer::DlResult;
  using ResponseCallback = NodeBase::ResponseCallback;
  using FixedGetter = std::function<CapabilityRead(Obj&)>;
  using GenericGetter = std::function<CapabilityRead(Obj&, Cap)>;

  NodeStateCapability(IProviderMgr* mgr, const FixedGetter& getter, const std::string& description)
      : NodeStateFb<Obj>(mgr), m_fixed(getter) {
    this->setInfo(description, "capability.bfbs");
  }
  NodeStateCapability(IProviderMgr* mgr, const GenericGetter& getter, Cap id, const std::string& description)
      : NodeStateFb<Obj>(mgr), m_generic(getter), m_id(id) {
    this->setInfo(description, "capability.bfbs");
  }

  DlResult createFB(const std::string&, Variant& out, const Variant*, Obj* source,
                    const ResponseCallback&) override {
    const CapabilityRead read = m_fixed ? m_fixed(*source) : m_generic(*source, m_id);
    buildCapability(read, out);
    return comm::datalayer::DL_OK;
  }

 private:
  FixedGetter m_fixed;
  GenericGetter m_generic;
  Cap m_id{};
};

}  // namespace motion::core::provider_new

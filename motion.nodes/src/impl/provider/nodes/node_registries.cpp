#include "provider/nodes/node_registries.h"

namespace motion::core::provider_new {

void NodeCmdBase::addNodes(IProviderMgr*) {}
void NodeStateBase::addNodes(IProviderMgr*) {}
void NodeStateBase::addExtDependendNodes(IProviderMgr*) {}

}  // namespace motion::core::provider_new

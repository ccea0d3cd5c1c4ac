/*
 * Gives NodeCmdBase an addNodes that registers nothing and ignores its manager.
 */
#include "provider/nodes/node_registries.h"

namespace motion::core::provider_new {

void NodeCmdBase::addNodes(IProviderMgr*) {}

}  // namespace motion::core::provider_new

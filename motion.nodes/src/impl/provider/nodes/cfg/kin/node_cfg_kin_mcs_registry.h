#pragma once
// The nodes of a kinematics' machine coordinate system configuration below
// motion/kin/*/cfg/coord-systems/mcs, in their fixed order.

namespace motion::core::provider_new {

class IProviderMgr;

void addKinMcsCfgNodes(IProviderMgr* manager);

}  // namespace motion::core::provider_new

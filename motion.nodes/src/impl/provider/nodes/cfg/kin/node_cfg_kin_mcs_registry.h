#pragma once
// The registrations of a kinematics' joint-transformation sets below
// motion/kin/*/cfg/coord-systems/mcs, in their fixed order.

namespace motion::core::provider_new {
class IProviderMgr;

void addKinMcsCfgNodes(IProviderMgr* manager);

}  // namespace motion::core::provider_new

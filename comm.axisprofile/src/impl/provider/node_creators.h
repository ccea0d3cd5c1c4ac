#pragma once
// Fill the provider manager's node list: the system and admin nodes first,
// then the nodes of the profile subtree.

namespace comm::axisprofile::provider {

class ProviderMgr;

struct NodeSystemCreator {
  static void addNodes(ProviderMgr* manager);
};

struct NodeProfilesCreator {
  static void addNodes(ProviderMgr* manager);
};

}  // namespace comm::axisprofile::provider

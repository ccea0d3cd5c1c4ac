#pragma once
// The two method nodes of collision avoidance: a client writes the guard
// parameters as a FlatBuffers value and gets the guard state as text.

#include <string>

#include "motion/collision_avoidance/node_base.h"

namespace motion::collision_avoidance {

class NodeCollisionAvoidance : public NodeBase {
 public:
  explicit NodeCollisionAvoidance(IProviderMgr* providerMgr);
  ~NodeCollisionAvoidance() override = default;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  // false: answered.
  bool unpackData(const comm::datalayer::Variant* data, const ResponseCallback& callback, std::string& objectName,
                  bool& react, CollisionGuardParams& params);
};

class NodeCollisionGuardState : public NodeBase {
 public:
  explicit NodeCollisionGuardState(IProviderMgr* providerMgr);
  ~NodeCollisionGuardState() override = default;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  // false: answered.
  bool unpackData(const comm::datalayer::Variant* data, const ResponseCallback& callback,
                  CollisionGuardParams& params);
};

}  // namespace motion::collision_avoidance

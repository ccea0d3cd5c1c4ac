#pragma once
// The two method nodes of collision avoidance: a client writes the guard
// parameters as a FlatBuffers value and gets the guard state as text.

#include <string>

#include "comm/datalayer/iprovider_node.h"
#include "motion/collision_avoidance/motion_collision_avoidance_if.h"

namespace motion::collision_avoidance {

inline constexpr const char* NODE_COLLISION_AVOIDANCE = "motion/collision-avoidance/collision-avoidance";
inline constexpr const char* NODE_COLLISION_GUARD_STATE = "motion/collision-avoidance/collision-guard-state";

// Answers of a failed request: a Diagnosis whose text ends in
// " ,DLResult: " and the result's name.
void sendDlErrorResponse(const comm::datalayer::IProviderNode::ResponseCallback& callback,
                         comm::datalayer::DlResult result, std::uint32_t mainCode, std::uint32_t detailedCode,
                         const char* text);
// The answer text of a state; "unknown error" beyond 6.
const char* stateAnswerText(std::uint32_t state);

class NodeBase : public comm::datalayer::IProviderNode {
 public:
  NodeBase(const char* description, const char* bfbsFile) : m_description(description), m_bfbs(bfbsFile) {}
  void onCreate(const std::string&, const comm::datalayer::Variant*, const ResponseCallback& callback) override;
  void onRemove(const std::string&, const ResponseCallback& callback) override;
  void onBrowse(const std::string&, const ResponseCallback& callback) override;
  void onRead(const std::string&, const comm::datalayer::Variant*, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  const std::string& getBfbsPath() const { return m_bfbs; }
  // "types/" and the address without its "/*" segments and trailing slash.
  static bool createTypeString(const std::string& address, std::string& typeAddress);

 protected:
  // The table from the holder; false: answered "Internal error".
  const MotionCollisionAvoidanceIfT* fillPointers(const ResponseCallback& callback) const;

 private:
  std::string m_description;
  std::string m_bfbs;
};

class NodeCollisionGuardState : public NodeBase {
 public:
  NodeCollisionGuardState() : NodeBase("Get Collision Guard State", "getCollisionGuardStateParams.bfbs") {}
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
};

class NodeCollisionAvoidance : public NodeBase {
 public:
  NodeCollisionAvoidance() : NodeBase("Collision avoidance", "collisionAvoidance.bfbs") {}
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
};

}  // namespace motion::collision_avoidance

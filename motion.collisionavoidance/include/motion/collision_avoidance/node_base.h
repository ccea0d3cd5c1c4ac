/*
 * Gives the collision-avoidance nodes a common set of request handlers and a shared way of
 * answering. A request arrives with an address, for some handlers a value, and a callback that
 * takes the answer. Helpers marked "false: answered" have already used that callback, so a handler
 * must then return without calling it again.
 */
#pragma once
// The base of the collision-avoidance nodes and the helpers every answer
// goes through.

#include <cstdint>
#include <string>
#include <vector>

#include "comm/datalayer/iprovider_node.h"
#include "getCollisionGuardStateParams_generated.h"
#include "metadata_generated.h"
#include "motion/collision_avoidance/motion_collision_avoidance_if.h"

namespace motion::collision_avoidance {

// A declaration is enough, as only pointers to the manager appear here; provider_mgr.h treats
// INodeBase the same way, so neither header includes the other.
class IProviderMgr;

// Describes one node for its metadata answer. The operation bits add up: a node that can be read
// and written has 1 + 2 = 3, one that can only be written has 2, and the default 0 sets none.
struct MetaDataInfo {
  std::string description;
  std::string descriptionUrl;
  std::string bfbsPath;
  comm::datalayer::NodeClass nodeClass = comm::datalayer::NodeClass_Node;
  // bit 0 read, bit 1 write, bit 2 create, bit 3 delete
  std::uint32_t operations = 0;
};

// Adds to the data layer's node the getters for schema path, description and type information, so
// that a holder of an INodeBase can ask for them without knowing the concrete node.
class INodeBase : public comm::datalayer::IProviderNode {
 public:
  ~INodeBase() override = default;
  virtual const std::string& getBfbsPath() const = 0;
  virtual const std::string& getDescription() const = 0;
  virtual const std::string& getDescriptionUrl() const = 0;
  virtual std::vector<std::string> getTypeInformation() const = 0;
};

class ProviderHelper {
 public:
  ProviderHelper() = delete;
  // Answers with the result and a Diagnosis whose text ends in
  // " ,DLResult: " and the result's name; always true.
  static bool sendDlErrorResponse(const comm::datalayer::IProviderNode::ResponseCallback& callback,
                                  comm::datalayer::DlResult result, std::uint32_t mainCode,
                                  std::uint32_t detailedCode, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  static void createMetaData(const std::string& typeAddress, const MetaDataInfo& info,
                             const comm::datalayer::IProviderNode::ResponseCallback& callback);
  // false: answered "incorrect fbState".
  static bool convertCollisionGuardState(fbtypes::CollisionGuardState fbState,
                                         core::collision_avoidance::CollisionGuardState& state,
                                         const comm::datalayer::IProviderNode::ResponseCallback& callback);
};

// Implements every handler and getter, so a concrete node overrides just what it treats
// differently; the two nodes in nodes.h replace onWrite and onMetadata and inherit the rest.
class NodeBase : public INodeBase {
 public:
  explicit NodeBase(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  const std::string& getBfbsPath() const override;
  const std::string& getDescription() const override;
  const std::string& getDescriptionUrl() const override;
  std::vector<std::string> getTypeInformation() const override;

  // false: answered "Internal error".
  bool fillPointers(const ResponseCallback& callback);
  // "types/" and the address without its "/*" segments and trailing slash.
  bool createTypeString(const std::string& address, std::string& typeAddress, const ResponseCallback& callback);

 protected:
  // Not owned: the manager deletes its nodes in its destructor, so a node must not delete the
  // manager in turn.
  IProviderMgr* m_providerMgr;
  // Starts as null, so a handler must not call through it until it has been filled.
  const MotionCollisionAvoidanceIfT* m_collisionAvoidanceIf = nullptr;
  MetaDataInfo m_metaDataInfo;
};

}  // namespace motion::collision_avoidance

/*
 * Declares a tree of data-layer handlers whose base answers requests as unsupported, so that a
 * derived node overrides just what it serves. One branch works on stored points: a handler checks
 * its service pointers, resolves the address to a collection, then reads, converts or edits it.
 * The other branch turns a create request into a motion command; its shared handler decodes the
 * data and answers errors, while two virtual methods choose the command slot. Members are filled
 * in the constructors, and the handlers keep request data in locals.
 */
#pragma once
// The robotics node handlers: the point collection of a kinematics, its
// single points, and the two move-to-point commands. Each request looks its
// collection up again; errors go out through the kernel provider helper.

#include <memory>
#include <string>

#include "comm/datalayer/iprovider_node.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/provider_new/provider_helper.h"
#include "motion/robotics/cmd/move_to_point.h"
#include "motion/robotics/provider/fb_helper.h"
#include "motion/robotics/point_collection/point_collection_manager.h"


namespace motion::robotics::provider {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using Callback = comm::datalayer::IProviderNode::ResponseCallback;
using motion::core::provider_new::MetaDataInfo;
using motion::core::provider_new::ProviderHelperT;

namespace uri_parts {
inline constexpr const char* WILDCARD = "/*";
// Passed to extractWildcardContentFromAddress to find the point name, so it has to stay the same
// segment that precedes the last '*' in KIN_CFG_POINT_WILDCARD.
inline constexpr const char* POINT_COLLECTION = "/points";
inline constexpr const char* MOVE_TO_POINT_DIRECT = "/move-to-point-direct";
inline constexpr const char* MOVE_TO_POINT_LINEAR = "/move-to-point-lin";
}  // namespace uri_parts
namespace kin_cmds {
// The '*' takes the place of the kinematics name, which the handler gets back from the concrete
// address through getKinName.
inline constexpr const char* CMD_MOVE_TO_POINT_DIRECT = "motion/kin/*/cmd/move-to-point-direct";
inline constexpr const char* CMD_MOVE_TO_POINT_LINEAR = "motion/kin/*/cmd/move-to-point-lin";
inline constexpr const char* TYPES_KIN_CMD_BASE = "types/motion/kin/cmd";
// The constructors of the two command nodes pass these type addresses to their base, which reports
// them in the metadata.
inline constexpr const char* TYPES_KIN_CMD_MOVE_TO_POINT_DIRECT = "types/motion/kin/cmd/move-to-point-direct";
inline constexpr const char* TYPES_KIN_CMD_MOVE_TO_POINT_LINEAR = "types/motion/kin/cmd/move-to-point-lin";
}  // namespace kin_cmds
namespace cfg {
inline constexpr const char* KIN_CFG_POINT_COLLECTION = "motion/kin/*/cfg/points";
inline constexpr const char* KIN_CFG_POINT_WILDCARD = "motion/kin/*/cfg/points/*";
inline constexpr const char* TYPES_KIN_CFG_BASE = "types/motion/kin/cfg";
// Reported by the collection node's metadata; the next address is the one for a single point.
inline constexpr const char* TYPES_KIN_CFG_POINT_COLLECTION = "types/motion/kin/cfg/points";
inline constexpr const char* TYPES_KIN_CFG_POINT_COLLECTION_POINT = "types/motion/kin/cfg/points/point";
}  // namespace cfg

// Fallback for the whole tree: an operation that a derived node does not override is answered with
// DL_UNSUPPORTED, so a client gets a reply either way.
class NodeBase : public comm::datalayer::IProviderNode {
 public:
  // The helper is borrowed, not owned, and has to outlive the node. Null is accepted here and
  // handled when a request comes in.
  explicit NodeBase(const ProviderHelperT* helper) : m_providerHelper(helper) {}
  ~NodeBase() override = default;
  void onCreate(const std::string& address, const Variant* data, const Callback& callback) override;
  void onRemove(const std::string& address, const Callback& callback) override;
  void onBrowse(const std::string& address, const Callback& callback) override;
  void onRead(const std::string& address, const Variant* data, const Callback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const Callback& callback) override;
  void onMetadata(const std::string& address, const Callback& callback) override;

 protected:
  // The operation name becomes the argument of the text, so "onWrite" is sent as "onWrite not
  // implemented".
  void handleUnsupported(const Callback& callback, const std::string& operation) const;
  // Response 1 of the helper; without a helper the result alone.
  [[gnu::visibility("hidden")]] void error(const Callback& callback, DlResult result, std::uint32_t main,
                                           std::uint32_t detail, const char* format,
                                           const std::string& argument) const;
  // Answers a failed conversion with response 2 carrying the collector's
  // diagnoses; true when it succeeded.
  [[gnu::visibility("hidden")]] bool conversionDone(const Callback& callback, DlResult result,
                                                    const DiagCollectorPtr& diag, std::uint32_t main,
                                                    const char* text) const;
  // May be null, and so may its single function pointers; handlers test both before calling
  // through it.
  const ProviderHelperT* m_providerHelper;
};

// Shared base of the point handlers. A handler first calls checkServicePointers, then findData,
// and stops when either returns false, because the callback has then already been answered.
class PointCollectionNodeBase : public NodeBase {
 public:
  // Null service pointers do not fail construction; they show up later as DL_INVALID_HANDLE on a
  // request.
  PointCollectionNodeBase(const std::string& description, std::int8_t nodeClass, std::uint32_t flags,
                          std::shared_ptr<const point_collection::IPointCollectionManager> mgr,
                          std::shared_ptr<const IFbHelper> fbHelper, const ProviderHelperT* helper);

 protected:
  // Has to run before findData, which uses the provider helper and the manager without testing
  // them again.
  bool checkServicePointers(const Callback& callback) const;
  // Pass null for units or pointName when the request does not need them; that step is then
  // skipped and cannot fail. On true the collection is set, and so is the unit helper if it was
  // asked for.
  bool findData(const Callback& callback, const std::string& address,
                std::shared_ptr<point_collection::PointCollection>& collection,
                std::unique_ptr<point_collection::IUnitCfgHelper>* units, std::string* pointName) const;

  // Filled once in the constructor and handed to the helper with each metadata request.
  MetaDataInfo m_metaDataInfo;
  std::shared_ptr<const point_collection::IPointCollectionManager> m_pointCollectionManager;
  std::shared_ptr<const IFbHelper> m_fbHelper;
};

// Serves reading of all points at once. Create, remove, browse and write stay with the base and
// are answered as unsupported.
class PointCollectionNode : public PointCollectionNodeBase {
 public:
  PointCollectionNode(const std::string& description, std::shared_ptr<const point_collection::IPointCollectionManager> mgr,
                      std::shared_ptr<const IFbHelper> fbHelper, const ProviderHelperT* helper);
  void onRead(const std::string& address, const Variant* data, const Callback& callback) override;
  void onMetadata(const std::string& address, const Callback& callback) override;
};

// Overrides the base's six operations. Remove, read and write need a point name in the address,
// while create and browse need just the kinematics.
class PointNode : public PointCollectionNodeBase {
 public:
  PointNode(const std::string& description, std::shared_ptr<const point_collection::IPointCollectionManager> mgr,
            std::shared_ptr<const IFbHelper> fbHelper, const ProviderHelperT* helper);
  void onCreate(const std::string& address, const Variant* data, const Callback& callback) override;
  void onRemove(const std::string& address, const Callback& callback) override;
  void onBrowse(const std::string& address, const Callback& callback) override;
  void onRead(const std::string& address, const Variant* data, const Callback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const Callback& callback) override;
  void onMetadata(const std::string& address, const Callback& callback) override;
};

// Template for both move commands: onCreate runs the same steps for either and leaves the slot
// test and the slot call to the derived class. A new command of this shape needs only those two
// overrides and a type address.
class CmdMoveToPointNodeBase : public NodeBase {
 public:
  // The type address is the one thing in the metadata, apart from the description, that differs
  // between the two commands.
  CmdMoveToPointNodeBase(const std::string& description, std::string typeAddress,
                         std::shared_ptr<const IFbHelper> fbHelper, const ProviderHelperT* helper);
  // A create request starts the motion command and answers with its id.
  void onCreate(const std::string& address, const Variant* data, const Callback& callback) override;
  void onMetadata(const std::string& address, const Callback& callback) override;
  // Whether the command's slot of the kinematics table is filled.
  virtual bool isMotionCmdAvailable(const MotionCmdIf2T& table) const = 0;
  // Calls that slot with the table's handle.
  virtual motion::core::MotionResult executeMotion(const MotionCmdIf2T& table,
                                                   const motion::core::dia::CmdSourceInfo& source,
                                                   const std::string& kinName, const std::string& pointName,
                                                   const motion::core::cmd::DynamicLimitsT& limits, bool buffered,
                                                   unsigned long& cmdId) const = 0;

 private:
  MetaDataInfo m_metaDataInfo;
  std::shared_ptr<const IFbHelper> m_fbHelper;
  // Used in the metadata for both type arguments of the helper call.
  std::string m_typeAddress;
};

// Slot 15.
class CmdMoveToPointLinNode : public CmdMoveToPointNodeBase {
 public:
  // The type address is fixed here so that it always goes with the slot this class calls.
  CmdMoveToPointLinNode(const std::string& description, std::shared_ptr<const IFbHelper> fbHelper,
                        const ProviderHelperT* helper)
      : CmdMoveToPointNodeBase(description, kin_cmds::TYPES_KIN_CMD_MOVE_TO_POINT_LINEAR, std::move(fbHelper),
                               helper) {}
  // Tests the inner table before the slot, since table.kin may itself be null.
  bool isMotionCmdAvailable(const MotionCmdIf2T& table) const override {
    return table.kin != nullptr && table.kin->kinMoveToPointLin != nullptr;
  }
  // Dereferences table.kin without a test, so isMotionCmdAvailable must have returned true for the
  // same table.
  motion::core::MotionResult executeMotion(const MotionCmdIf2T& table, const motion::core::dia::CmdSourceInfo& source,
                                           const std::string& kinName, const std::string& pointName,
                                           const motion::core::cmd::DynamicLimitsT& limits, bool buffered,
                                           unsigned long& cmdId) const override;
};

// Slot 16.
class CmdMoveToPointDirectNode : public CmdMoveToPointNodeBase {
 public:
  CmdMoveToPointDirectNode(const std::string& description, std::shared_ptr<const IFbHelper> fbHelper,
                           const ProviderHelperT* helper)
      : CmdMoveToPointNodeBase(description, kin_cmds::TYPES_KIN_CMD_MOVE_TO_POINT_DIRECT, std::move(fbHelper),
                               helper) {}
  // The slot tested here must be the one executeMotion calls; otherwise an empty slot could be
  // called.
  bool isMotionCmdAvailable(const MotionCmdIf2T& table) const override {
    return table.kin != nullptr && table.kin->kinMoveToPointDirect != nullptr;
  }
  // Same precondition as in the linear node: the availability test comes first.
  motion::core::MotionResult executeMotion(const MotionCmdIf2T& table, const motion::core::dia::CmdSourceInfo& source,
                                           const std::string& kinName, const std::string& pointName,
                                           const motion::core::cmd::DynamicLimitsT& limits, bool buffered,
                                           unsigned long& cmdId) const override;
};

}  // namespace motion::robotics::provider

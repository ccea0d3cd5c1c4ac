/*
 * Declares the option nodes for kinematics commands, a class per option, each on top of
 * NodeCmdBase. A request with a value enters through onCreate, and a query for the node's
 * description through onMetadata. The option's parameters are taken apart by a static unpackData,
 * which hands back the permanence type first and then the option's own values through reference
 * parameters. The classes declare no fields, so whatever belongs to a single request travels in
 * arguments and locals and not in the node.
 */
#pragma once
// The kinematics command option nodes below motion/kin/*/cmd/opt-*.

#include <cstdint>
#include <string>

#include "motion/core/cfg/feed_group.h"
#include "motion/core/job/job_records.h"
#include "provider/nodes/cmd/node_cmd_base.h"

namespace motion::core::provider_new {

// Field 0 of an option table: absent gives `absent`, "" and "Once" Once,
// "PermOn" PermOn, any other text PermOff.
[[gnu::visibility("hidden")]] cmd::CmdOptPermType decodePermType(const flatbuffers::String* text, cmd::CmdOptPermType absent);

// The plane leaves unpackData as a plain ActivePlane value, so the caller keeps no pointer into
// the request for this option.
class NodeCmdOptKinActivePlane : public NodeCmdBase {
 public:
  explicit NodeCmdOptKinActivePlane(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  // Being static, it has no node to store results in; the bool is the only sign of success in the
  // signature, so test it before using perm or plane.
  static bool unpackData(const Variant* data, const ResponseCallback& callback, cmd::CmdOptPermType& perm,
                         cmd::ActivePlane& plane);
};

// Mixes two kinds of result: the axis is a bare pointer to text, while the limits go into a struct
// that the caller supplies.
class NodeCmdOptKinAxsDynLim : public NodeCmdBase {
 public:
  explicit NodeCmdOptKinAxsDynLim(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, cmd::CmdOptPermType& perm,
                         const char*& axis, cmd::DynamicLimitsT& lim);
};

// Both distances are double references, so swapping dist1 and dist2 in a call still compiles; keep
// the order at each call.
class NodeCmdOptKinBlend : public NodeCmdBase {
 public:
  explicit NodeCmdOptKinBlend(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, cmd::CmdOptPermType& perm,
                         double& dist1, double& dist2);
};

// The only option here whose value has a cfg type and not a cmd type or a basic one, hence the
// include of feed_group.h.
class NodeCmdOptKinFeedGroup : public NodeCmdBase {
 public:
  explicit NodeCmdOptKinFeedGroup(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, cmd::CmdOptPermType& perm,
                         cfg::FeedGroup& group);
};

// Unlike the other options, this one declares an errorHandler of its own. That handler is static
// and gets the set name, callback and result codes as arguments, so it can run without access to a
// node.
class NodeCmdOptKinMCS : public NodeCmdBase {
 public:
  explicit NodeCmdOptKinMCS(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  // setName is a bare pointer that owns nothing. Code that needs the name beyond the life of the
  // text must copy it, for example into the std::string that errorHandler takes.
  static bool unpackData(const Variant* data, const ResponseCallback& callback, cmd::CmdOptPermType& perm,
                         const char*& setName);
  // The kernel refused an invalid set: answered with the diagnoses of the
  // set's last validation when there are any.
  static void errorHandler(const std::string& setName, const ResponseCallback& callback, DlResult dlResult,
                           MotionResult motionResult, std::uint32_t mainCode, std::uint32_t detailCode,
                           const std::string& text, IObj* object);
};

// Has the same unpackData signature as the MCS and tool length options, so the compiler won't
// notice if one is called in place of another.
class NodeCmdOptKinPCS : public NodeCmdBase {
 public:
  explicit NodeCmdOptKinPCS(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, cmd::CmdOptPermType& perm,
                         const char*& setName);
};

// Three doubles in a row come back here, in the order dist1, dist2, eps; the types give no help if
// they are mixed up.
class NodeCmdOptKinPolyTrans : public NodeCmdBase {
 public:
  explicit NodeCmdOptKinPolyTrans(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, cmd::CmdOptPermType& perm,
                         double& dist1, double& dist2, double& eps);
};

// The zone is handed back as text and not as a number, again through a pointer without ownership.
class NodeCmdOptKinSafeZone : public NodeCmdBase {
 public:
  explicit NodeCmdOptKinSafeZone(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, cmd::CmdOptPermType& perm,
                         const char*& zone);
};

// The result is the name of a set and not a length, despite the class name.
class NodeCmdOptKinToolLength : public NodeCmdBase {
 public:
  explicit NodeCmdOptKinToolLength(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, cmd::CmdOptPermType& perm,
                         const char*& setName);
};

}  // namespace motion::core::provider_new

/*
 * Each class serves one kind of command node: onCreate runs the command and onMetadata describes
 * its payload. Classes derived from NodeCmdBase act on the object named in the address, while the
 * two derived directly from NodeBase act on the whole motion system. Where several commands differ
 * only in the kernel function called, one class covers them, told apart by a stored operation or a
 * flag.
 */
#pragma once
// The small object commands (reset, interrupt, continue, overrides, error
// level, forcing 100 %, the continuous-motion option) and the system
// commands motion/cmd/opstate and motion/cmd/reset-all.

#include <cstdint>
#include <functional>
#include <string>

#include "provider/nodes/cmd/node_cmd_base.h"

namespace motion::core::provider_new {

// unpackData compares this number with the type in the received table, so the values must match
// those of the SysCmdReset schema.
enum class ResetAllType : std::uint8_t {
  AllWithError = 0,
};

// Serves commands without payload; the operation writes the command id through its last parameter.
class NodeCmdNoPara : public NodeCmdBase {
 public:
  using Operation = std::function<MotionResult(const bundle_if::MotionCmdBase&, const dia::CmdSourceInfo&,
                                               const char*, std::uint64_t&)>;
  NodeCmdNoPara(IProviderMgr* providerMgr, Operation operation, const MetaDataInfo& info);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  Operation m_operation;
};

// Unlike the operation of NodeCmdNoPara, this one takes a permanence and returns no command id.
class NodeCmdOptNoParam : public NodeCmdBase {
 public:
  using Operation = std::function<MotionResult(const bundle_if::MotionCmdBase&, const dia::CmdSourceInfo&,
                                               cmd::CmdOptPermType, const char*)>;
  NodeCmdOptNoParam(IProviderMgr* providerMgr, Operation operation, const std::string& description);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  // Static and free of node state: it reads the payload and writes perm only on success.
  static bool unpackData(const Variant* data, const ResponseCallback& callback, cmd::CmdOptPermType& perm);

 private:
  Operation m_operation;
};

class NodeCmdOverride : public NodeCmdBase {
 public:
  NodeCmdOverride(IProviderMgr* providerMgr, const MetaDataInfo& info, bool acceleration);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  // True selects the acceleration override, false the general one; fixed at construction.
  bool m_acceleration;
};

class NodeCmdForceOverride100 : public NodeCmdBase {
 public:
  NodeCmdForceOverride100(IProviderMgr* providerMgr, const MetaDataInfo& info, bool acceleration);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  // Chooses between the two forcing calls of the kernel in the same way.
  bool m_acceleration;
};

// Takes the level as text, not as a number.
class NodeCmdSetErrorLevel : public NodeCmdBase {
 public:
  NodeCmdSetErrorLevel(IProviderMgr* providerMgr, const MetaDataInfo& info);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeCmdMotionResetAll : public NodeBase {
 public:
  explicit NodeCmdMotionResetAll(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  // Returns false for a payload that cannot be read or a type other than AllWithError.
  static bool unpackData(const Variant* data, const ResponseCallback& callback, ResetAllType& type);
};

class NodeCmdMotionStateMachine : public NodeBase {
 public:
  explicit NodeCmdMotionStateMachine(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  // Runs on a worker thread, so it gets all it needs as arguments and touches no member.
  static void requestState(IMotionSys* motionSys, const std::string& state, const ResponseCallback& callback);
};

}  // namespace motion::core::provider_new

/*
 * Declares one node class per kind of axis command, with position and jog serving several command
 * types through a type given at construction. Each node unpacks a request in a static unpackData
 * and issues the command from onCreate, while onMetadata answers queries about the node.
 * Parameters live only for the length of a request; the fields declared here are fixed by the
 * constructor and merely select or describe the command.
 */
#pragma once
// The axis motion command nodes below motion/axs/*/cmd/: power, position,
// velocity, jog, torque, stop and abort.

#include <cstdint>
#include <string>

#include "motion/core/cmd/axs/axs_cmd_type.h"
#include "provider/nodes/cmd/node_cmd_base.h"

namespace motion::core::provider_new {

// Command types of the kernel's axis commands that these nodes issue.
enum class AxsCmdType : std::uint32_t {
  // These numbers are cast to the kernel's own AxsCmdType, so they must match it; renumbering here
  // would issue a different command.
  PosAbs = 1,
  PosAdd = 2,
  PosRel = 3,
  // Jog types go to NodeCmdAxsJog and the three above to NodeCmdAxsPosition. The constructors
  // don't check this, so whoever creates a node must pair them correctly.
  JogAbs = 11,
  JogRel = 12,
};

// Reads a plain bool value, whereas the other nodes here read a flatbuffers table.
class NodeCmdAxsPower : public NodeCmdBase {
 public:
  explicit NodeCmdAxsPower(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, bool& on);
};

// One instance serves one command type, so absolute, additive and relative positioning each need a
// node of their own.
class NodeCmdAxsPosition : public NodeCmdBase {
 public:
  NodeCmdAxsPosition(IProviderMgr* providerMgr, AxsCmdType type);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, double& pos, bool& buffered,
                         cmd::DynamicLimitsT& lim, cmd::axs::CmdPosAbsDir& dir);

 private:
  AxsCmdType m_type;
  // Composed at run time from the type, unlike the literal descriptions of the other nodes; as a
  // member it keeps the text alive as long as the node.
  std::string m_description;
};

// buffered and driveVelMode are separate choices that go to the kernel unchanged.
class NodeCmdAxsVelocity : public NodeCmdBase {
 public:
  explicit NodeCmdAxsVelocity(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, double& vel, bool& driveVelMode,
                         bool& buffered, cmd::DynamicLimitsT& lim);
};

// The direction is a parameter of the request and the command type a property of the node.
class NodeCmdAxsJog : public NodeCmdBase {
 public:
  NodeCmdAxsJog(IProviderMgr* providerMgr, AxsCmdType type);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, cmd::axs::CmdJogDir& dir,
                         double& incr, cmd::DynamicLimitsT& lim);

 private:
  AxsCmdType m_type;
};

// Takes dynamic limits in addition to the torque ramp, and refuses a request without them.
class NodeCmdAxsTorque : public NodeCmdBase {
 public:
  explicit NodeCmdAxsTorque(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, double& trq, double& ramp,
                         cmd::DynamicLimitsT& lim);
};

// Uses DynamicBreakLimitsT and not the DynamicLimitsT of the moving commands; just its dec and
// jerkDec are filled from the request.
class NodeCmdAxsStop : public NodeCmdBase {
 public:
  explicit NodeCmdAxsStop(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, bool& doStop,
                         cmd::DynamicBreakLimitsT& lim);
};

// Has the same break limits as stop, but no flag to go with them.
class NodeCmdAxsAbort : public NodeCmdBase {
 public:
  explicit NodeCmdAxsAbort(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, cmd::DynamicBreakLimitsT& lim);
};

}  // namespace motion::core::provider_new

#pragma once
// The kinematics command nodes below motion/kin/*/cmd/: moves, circles,
// contour, path smoothing, jog, abort and interrupt, group enable and
// disable, and the command options.

#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/cmd/kin/kin_cmd_type.h"
#include "motion/core/ipo/ivaj_zone.h"
#include "motion/core/provider_new/nodes/cmd/parameter_helper.h"
#include "provider/nodes/cmd/node_cmd_base.h"

namespace motion::core::provider_new {

using cmd::kin::KinCmdType;

// "ACS" 4, "MCS" 3, "WCS" 2, "PCS" 1, "CCS" 5, "TCS" 6, any other text 0;
// exact and case-sensitive: the kernel decides about UNDEF.
[[gnu::visibility("hidden")]] cmd::kin::CmdTargetCOS coordSysFromText(const char* text);

// Moves with a fixed target of 16 values.
class NodeCmdKinMove : public NodeCmdBase {
 public:
  NodeCmdKinMove(IProviderMgr* providerMgr, KinCmdType type);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, double (&pos)[16],
                         const char*& coordSys, bool& buffered, cmd::DynamicLimitsT& lim);

 private:
  KinCmdType m_type;
  std::string m_description;
};

class NodeCmdKinMoveDirect : public NodeCmdBase {
 public:
  NodeCmdKinMoveDirect(IProviderMgr* providerMgr, KinCmdType type);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, double (&pos)[16],
                         const char*& coordSys, bool& buffered);

 private:
  KinCmdType m_type;
  std::string m_description;
};

class NodeCmdKinMoveDirectAsync : public NodeCmdBase {
 public:
  NodeCmdKinMoveDirectAsync(IProviderMgr* providerMgr, KinCmdType type);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, double (&pos)[16],
                         const char*& coordSys, bool& buffered, cmd::DynamicLimitsT& lim);

 private:
  KinCmdType m_type;
  std::string m_description;
};

// Moves whose target is a list of (value, meaning) pairs.
class NodeCmdKinMoveEx : public NodeCmdBase {
 public:
  explicit NodeCmdKinMoveEx(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, std::vector<cmd::CmdKinPosePair>& pairs,
                         cmd::kin::CmdTargetCOS& cos, cmd::DynamicLimitsT& lim, bool& buffered);
};

class NodeCmdKinMoveDirectEx : public NodeCmdBase {
 public:
  explicit NodeCmdKinMoveDirectEx(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, std::vector<cmd::CmdKinPosePair>& pairs,
                         cmd::kin::CmdTargetCOS& cos, cmd::DynamicLimitsT& lim, bool& buffered);
};

class NodeCmdKinMoveDirectAsyncEx : public NodeCmdBase {
 public:
  explicit NodeCmdKinMoveDirectAsyncEx(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, std::vector<cmd::CmdKinPosePair>& pairs,
                         cmd::kin::CmdTargetCOS& cos, cmd::DynamicLimitsT& lim, bool& buffered);
};

class NodeCmdKinCircle : public NodeCmdBase {
 public:
  NodeCmdKinCircle(IProviderMgr* providerMgr, KinCmdType type);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  bool unpackData(const Variant* data, const ResponseCallback& callback, std::vector<cmd::CmdKinPosePair>& pairs,
                  std::vector<job::CircleDataPair>& circle, cmd::kin::CmdTargetCOS& cos,
                  cmd::DynamicLimitsT& lim) const;
  static bool unpack3dCircleData(const Variant* data, const ResponseCallback& callback,
                                 std::vector<cmd::CmdKinPosePair>& pairs, std::vector<job::CircleDataPair>& circle,
                                 cmd::kin::CmdTargetCOS& cos, cmd::DynamicLimitsT& lim);
  static bool unpack2dCircleData(const Variant* data, const ResponseCallback& callback,
                                 std::vector<cmd::CmdKinPosePair>& pairs, std::vector<job::CircleDataPair>& circle,
                                 cmd::kin::CmdTargetCOS& cos, cmd::DynamicLimitsT& lim);

 private:
  KinCmdType m_type;
  std::string m_description;
};

class NodeCmdKinContour : public NodeCmdBase {
 public:
  explicit NodeCmdKinContour(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, bool& isStart,
                         std::uint32_t& prepCmds);
};

class NodeCmdKinPathSmooth : public NodeCmdBase {
 public:
  explicit NodeCmdKinPathSmooth(IProviderMgr* providerMgr);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, bool& isStart, double& eps,
                         std::uint32_t& prepCmds);
};

class NodeCmdKinJog : public NodeCmdBase {
 public:
  NodeCmdKinJog(IProviderMgr* providerMgr, KinCmdType type);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, double (&dir)[16],
                         const char*& coordSys, double& incr, cmd::DynamicLimitsT& lim);

 private:
  KinCmdType m_type;
};

class NodeCmdKinAbort : public NodeCmdBase {
 public:
  enum class BrakeCmdType : std::uint32_t { Abort = 0, Interrupt = 1 };
  NodeCmdKinAbort(IProviderMgr* providerMgr, BrakeCmdType kind, const std::string& description);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static bool unpackData(const Variant* data, const ResponseCallback& callback, ipo::IVAJBrakeLimit& limit);

 private:
  BrakeCmdType m_kind;
};

class NodeCmdKinGroup : public NodeCmdBase {
 public:
  NodeCmdKinGroup(IProviderMgr* providerMgr, KinCmdType type, const MetaDataInfo& info);
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  KinCmdType m_type;
};

}  // namespace motion::core::provider_new

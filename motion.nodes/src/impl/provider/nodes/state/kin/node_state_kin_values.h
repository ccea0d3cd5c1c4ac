#pragma once
// The value state nodes of kinematics: positions in a coordinate system,
// actual and interpolated values, the active command's position and the
// commanded values.

#include <array>
#include <functional>

#include "motion/core/data/i_kin_data.h"
#include "provider/nodes/state/node_state_values.h"

namespace motion::core::provider_new {

using KinPosArray = std::array<double, 16>;

class NodeStateKinPos : public NodeStateBase {
 public:
  using DataGetter = std::function<KinPosArray(const data::IKinData&)>;
  // The kernel's read of the named kinematics' position in a coordinate
  // system: name, 16 outputs, system, SI values, whether the motion system
  // must be running.
  using CosGetter = std::function<MotionResult(const IMotionSys&, const char*, double*, cmd::kin::CmdTargetCOS,
                                               bool, bool)>;
  static constexpr MotionResult KIN_POS_COS_UNAVAILABLE = 0xF0100014u;

  NodeStateKinPos(IProviderMgr* mgr, const MetaDataInfo& info, const DataGetter& getter);
  NodeStateKinPos(IProviderMgr* mgr, const MetaDataInfo& info, cmd::kin::CmdTargetCOS cos, const CosGetter& getter);
  void onRead(const std::string& address, const Variant* input, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  cmd::kin::CmdTargetCOS m_cos;
  CosGetter m_getPosFromSys;
  DataGetter m_getPosFromData;
};

// The 16 coordinates in units (requested, or the configured ones of the
// coordinate system) as the two vectors of a position table.
[[gnu::visibility("hidden")]] bool kinPosVectors(NodeBaseUnits& node, const std::string& address, const KinPosArray& si, bool acs,
                   const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* requested,
                   flatbuffers::FlatBufferBuilder& builder, const NodeBase::ResponseCallback& callback,
                   flatbuffers::Offset<flatbuffers::Vector<double>>& values,
                   flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>>& units);

class NodeStateKinValuesActual : public NodeStateFb<data::IKinData> {
 public:
  explicit NodeStateKinValuesActual(IProviderMgr* mgr);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, data::IKinData* source,
                    const ResponseCallback& callback) override;
};

class NodeStateKinValuesIpo : public NodeStateFb<data::IKinData> {
 public:
  explicit NodeStateKinValuesIpo(IProviderMgr* mgr);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, data::IKinData* source,
                    const ResponseCallback& callback) override;
};

class NodeStateKinActCmdPos : public NodeStateBase {
 public:
  explicit NodeStateKinActCmdPos(IProviderMgr* mgr);
  void onRead(const std::string& address, const Variant* input, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  // The 16 coordinates in the kinematics' position units; on failure the
  // callback has been answered once.
  DlResult getActiveCmdPosScaled(const std::string& address, KinPosArray& out, const ResponseCallback& callback);
};

class NodeStateKinValuesCommanded : public NodeStateFb<data::IKinData> {
 public:
  explicit NodeStateKinValuesCommanded(IProviderMgr* mgr);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, data::IKinData* source,
                    const ResponseCallback& callback) override;

 private:
  NodeStateCmdSource m_cmdSource;
  NodeStateCommandedLimits<data::IKinData> m_limits;
  NodeStateKinActCmdPos m_actCmdPos;
};

// The findings of the last validation of one joint-transformation set; the
// last address element names the set.
class NodeStateKinJntTrafoSet : public NodeStateFb<IObjKin> {
 public:
  explicit NodeStateKinJntTrafoSet(IProviderMgr* mgr);
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, IObjKin* source,
                    const ResponseCallback& callback) override;
};

}  // namespace motion::core::provider_new

#pragma once
// The state node classes of the system (diagnosis, boot, operation state,
// capabilities), the PLCopen, command source and command state nodes that
// the axis and kinematics registries create, and the helpers behind derived
// state values.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "motion/core/provider_new/nodes/state/node_state_base.h"

namespace motion::core {
class IObjSlave;
class IObjFactory;
struct CapabilityError;
enum AxsCapability : std::uint32_t;
enum KinCapability : std::uint32_t;
enum SysCapability : std::uint32_t;
}
namespace motion::core::data {
class IKinSafeAreaData;
}
namespace motion::core::fbtypes {
struct CmdSource;
struct AxsStateSingleFilterData;
struct AxsStateSingleFilterParam;
struct KinStateJntTrafoDataSingle;
struct KinStateJntTrafoDataAllParam;
struct KinStateJntTrafoDataParam;
}
namespace motion::core::joint_trafo {
struct CfgAllParamDescription;
struct CfgParamDescription;
}
namespace motion::core::filter {
struct ParamDescription;
}

namespace motion::core::provider_new {

// Execution state and error state (0: none) of a kinematics' belt
// synchronisation.
struct BeltSyncCombineState {
  std::uint32_t execState = 0;
  std::uint32_t errState = 0;
};

struct NodeStateHelper {
  // Capability reads: the entry's value and the reason it is missing, null
  // when there is none. The reason lives until the calling thread reads a
  // capability again: the kernel replaces its table when it initialises
  // the object anew.
  static const CapabilityError* getSystemCapability(const ISystem& system, unsigned long& value, SysCapability id);
  static const CapabilityError* getAxisCapability(const IObjAxs& axs, unsigned long& value, AxsCapability id);
  static const CapabilityError* getKinCapability(const IObjKin& kin, unsigned long& value, KinCapability id);
  static const CapabilityError* getMaxAxesAllowed(const ISystem& system, unsigned long& value);
  static const CapabilityError* getMaxKinematicsAllowed(const ISystem& system, unsigned long& value);
  static const CapabilityError* getMaxAxesInCoordMotionAllowed(const ISystem& system, unsigned long& value);
  static const CapabilityError* getMaxAxisprofilesMotionAllowed(const ISystem& system, unsigned long& value);
  static const CapabilityError* getOpModeVelocitySupported(const IObjAxs& axs, unsigned long& value);
  static const CapabilityError* getOpModePositionSupported(const IObjAxs& axs, unsigned long& value);
  static const CapabilityError* getOpModeTorqueSupported(const IObjAxs& axs, unsigned long& value);
  static const CapabilityError* getOpModeCyclicSupported(const IObjAxs& axs, unsigned long& value);
  static const CapabilityError* getHomingSupported(const IObjAxs& axs, unsigned long& value);
  static const CapabilityError* getModuloSupported(const IObjAxs& axs, unsigned long& value);
  static const CapabilityError* getNonModuloSupported(const IObjAxs& axs, unsigned long& value);
  static const CapabilityError* getLinearSupported(const IObjAxs& axs, unsigned long& value);
  static const CapabilityError* getRotationalSupported(const IObjAxs& axs, unsigned long& value);
  static const CapabilityError* getActPosProvided(const IObjAxs& axs, unsigned long& value);
  static const CapabilityError* getActVelProvided(const IObjAxs& axs, unsigned long& value);
  static const CapabilityError* getActAccProvided(const IObjAxs& axs, unsigned long& value);
  static const CapabilityError* getActTrqProvided(const IObjAxs& axs, unsigned long& value);
  static const CapabilityError* getExtrapolatedActValuesProvided(const IObjAxs& axs, unsigned long& value);
  static const CapabilityError* getIpoValuesProvided(const IObjAxs& axs, unsigned long& value);
  static const CapabilityError* getDeviceErrorCodeProvided(const IObjAxs& axs, unsigned long& value);
  static const CapabilityError* getUnambiguousKinAxsCfg(const IObjKin& kin, unsigned long& value);
  static const CapabilityError* getUnambiguousJntTrafoCfg(const IObjKin& kin, unsigned long& value);
  static std::vector<std::string> getExecutionSequence(MotionSysIfT table);
  static std::vector<std::string> browseAxes(ISystem& system);
  static std::vector<std::string> browseKinematics(ISystem& system);
  static std::vector<std::string> browseSafeAreas(cfg::ISysCfg& cfg);
  static std::vector<std::string> browsePCSSets(cfg::ISysCfg& cfg);
  static std::vector<std::string> browsePCSGroups(cfg::ISysCfg& cfg);
  static std::vector<std::string> browseDataItems(ISystem& system);
  static std::vector<std::string> browseMCS(cfg::IKinCfg& cfg);

  static BeltSyncCombineState getCombinedKinBeltSyncState(data::IKinData& kin);
  static const char* beltSyncCombineStateToString(const BeltSyncCombineState& state);
  static double getEffectiveOverrideAxs(const data::IAxsData& axs);
  static double getEffectiveOverrideKin(const data::IKinData& kin);
  static double getEffectiveAccOverrideAxs(const data::IAxsData& axs);
  static double getEffectiveAccOverrideKin(const data::IKinData& kin);
  // No axis stop condition has a name: always empty.
  static std::vector<std::string> getOverrideStopConditionsAxs(const data::IAxsData& axs);
  static std::vector<std::string> getOverrideStopConditionsKin(const data::IKinData& kin);
  static std::string getLastViolatedSafeZoneName(data::IKinData& kin);
  static std::string getLastViolatedSafeZoneNameExec(data::IKinData& kin);
  static bool getBeltValueUserUnit(const std::string& address, UnitValueType type, Unit& unit, UnitObjType& objType);
  static bool scaleBeltValueToUserUnits(const std::string& address, UnitValueType type, double& value,
                                        bool unitFromAddress, const NodeBase::ResponseCallback& callback);

  // The object's braking distance (soft stop) in SI from the kernel system
  // behind the system table; 0.0 without the table or when the kernel
  // cannot compute it.
  static double getAxsBrakingDistance(const dia::IDia& dia);
  // Text of the command options of the object's active command, through
  // the system table; empty without the table, without an active command
  // or when the kernel knows no such object.
  static std::string getCmdOptActive(const dia::IDia& dia);
  // Text of the object's preselected command options, the same way; empty
  // for an object without command options.
  static std::string getCmdOptPreselected(const dia::IDia& dia);
  // Name of the object's first master; null when it has none.
  static const char* getFirstMasterName(IObjSlave& slave);
};

class NodeStateDiagInfo : public NodeStateFb<const dia::IDia> {
 public:
  explicit NodeStateDiagInfo(IProviderMgr* mgr);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, const dia::IDia* source,
                    const ResponseCallback& callback) override;
};

class NodeStateBootState : public NodeStateFb<const cfg::IBootMgr> {
 public:
  explicit NodeStateBootState(IProviderMgr* mgr);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, const cfg::IBootMgr* source,
                    const ResponseCallback& callback) override;
};

class NodeStateBootTimes : public NodeStateFb<const cfg::IBootMgr> {
 public:
  explicit NodeStateBootTimes(IProviderMgr* mgr);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, const cfg::IBootMgr* source,
                    const ResponseCallback& callback) override;
};

class NodeStateMotionStateMachine : public NodeBase {
 public:
  explicit NodeStateMotionStateMachine(IProviderMgr* mgr);
  void onRead(const std::string& address, const Variant* input, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeStatePLCopen : public NodeBase {
 public:
  NodeStatePLCopen(IProviderMgr* mgr, ObjectType type);
  void onRead(const std::string& address, const Variant* input, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  ObjectType m_type;
};

// The version records of the registered components: the kernel's own
// libraries and the bundles, as the kernel's data table lists them.
class NodeStateCompVersions : public NodeStateFb<const MotionDataIfT> {
 public:
  explicit NodeStateCompVersions(IProviderMgr* mgr);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, const MotionDataIfT* source,
                    const ResponseCallback& callback) override;
};

// Every data item of the kernel's data provider registry with its value.
class NodeStateDataProviders : public NodeStateFb<const ISystem> {
 public:
  explicit NodeStateDataProviders(IProviderMgr* mgr);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, const ISystem* source,
                    const ResponseCallback& callback) override;
};

const char* motionResultToText(std::uint32_t result);

class NodeStateCmdSource : public NodeStateFb<IObj> {
 public:
  explicit NodeStateCmdSource(IProviderMgr* mgr);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, IObj* source,
                    const ResponseCallback& callback) override;
  void buildFB(flatbuffers::FlatBufferBuilder& builder, const IObj& source);
  // The same table as a sub-table of another answer, not finished: a
  // finished buffer cannot take the table that holds it.
  [[gnu::visibility("hidden")]] flatbuffers::Offset<fbtypes::CmdSource> buildFB(flatbuffers::FlatBufferBuilder& builder, IObj* source);
};

class NodeStateCmdState : public NodeBase {
 public:
  explicit NodeStateCmdState(IProviderMgr* mgr);
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* input, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

const char* cmdStateToString(std::uint32_t state);

// Every supported unit, narrowed by an optional filter table.
class NodeStateAllUnits : public NodeStateBase {
 public:
  struct UnitData {
    std::string name;
    std::string abbreviation;
    std::string uri;
    std::string objType;
    std::string valueType;
    bool isDefault = false;
  };
  explicit NodeStateAllUnits(IProviderMgr* mgr);
  void onRead(const std::string& address, const Variant* input, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

[[gnu::visibility("hidden")]] const char* unitObjTypeToText(std::uint32_t type);
[[gnu::visibility("hidden")]] const char* unitValueTypeToText(std::uint32_t type);

// The joint transformations registered in the object factory.
class NodeStateJntTrafoData : public NodeBase {
 public:
  NodeStateJntTrafoData(IProviderMgr* mgr, bool all);
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* input, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  static bool readAllData(const IObjFactory& factory, Variant& out, const ResponseCallback& callback);
  static bool readSingleData(const IObjFactory& factory, const std::string& name, Variant& out,
                             const ResponseCallback& callback);
  // False when the factory has no such transformation.
  static bool createSingleJntTrafoFB(const IObjFactory& factory, flatbuffers::FlatBufferBuilder& builder,
                                     const std::string& name,
                                     flatbuffers::Offset<fbtypes::KinStateJntTrafoDataSingle>& offset);
  static flatbuffers::Offset<fbtypes::KinStateJntTrafoDataAllParam> createParameterFB(
      flatbuffers::FlatBufferBuilder& builder, const joint_trafo::CfgAllParamDescription& all);
  static flatbuffers::Offset<fbtypes::KinStateJntTrafoDataParam> buildSingleParamFB(
      flatbuffers::FlatBufferBuilder& builder, const joint_trafo::CfgParamDescription& param);
};

// The catalogue of the low-pass filters an axis may use (constant data).
class NodeStateFilterData : public NodeBase {
 public:
  NodeStateFilterData(IProviderMgr* mgr, bool all);
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* input, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  static std::vector<std::string> getAllFilterNames();
  static std::uint32_t getFilterType(const char* name);
  static void readAllData(Variant& out);
  static bool readSingleData(const std::string& name, Variant& out, const ResponseCallback& callback);
  static flatbuffers::Offset<fbtypes::AxsStateSingleFilterData> createSingleFilterDataFB(
      flatbuffers::FlatBufferBuilder& builder, const std::string& name);
  static flatbuffers::Offset<fbtypes::AxsStateSingleFilterParam> createSingleFilterParamFB(
      flatbuffers::FlatBufferBuilder& builder, const filter::ParamDescription& param);
};

// The capability registrations. The kernel's capability header declares
// node-name constants of its own that clash with the shared address
// header, so the addresses are handed in from the registry.
struct [[gnu::visibility("hidden")]] SysCapabilityAddresses {
  std::string maxAxes, maxKinematics, maxAxesCoordinated, maxAxisprofiles;
};
[[gnu::visibility("hidden")]] void addSystemCapabilityNodes(IProviderMgr* mgr, const SysCapabilityAddresses& addresses);
// The 16 kernel capabilities of axes at their addresses, in this order:
// velocity, position, torque and cyclic operation mode, homing, modulo,
// non-modulo, linear, rotational, actual position, velocity, acceleration
// and torque, extrapolated actual values, interpolated values, device error
// code.
[[gnu::visibility("hidden")]] void addAxisCapabilityNodes(IProviderMgr* mgr, const std::vector<std::string>& addresses);
// The unambiguous axis configuration and joint-transformation
// configuration of kinematics.
[[gnu::visibility("hidden")]] void addKinCapabilityNodes(IProviderMgr* mgr, const std::string& axisCfg, const std::string& jointTrafoCfg);
// Kind 0 system, 1 axes, 2 kinematics; `base` is the capability folder.
[[gnu::visibility("hidden")]] void addExtensionCapabilityNodes(IProviderMgr* mgr, int kind, const std::string& base);


}  // namespace motion::core::provider_new

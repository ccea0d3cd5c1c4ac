#pragma once

#include <shared_mutex>
// The value-table state nodes of axes and kinematics: actual, extrapolated,
// interpolated and commanded values, the commanded dynamic limits and the
// additional interpolation data, each converted into units.

#include <flatbuffers/flatbuffers.h>

#include <vector>

#include "motion/core/bundle_if/motion_sys_brake_dist.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/unit.h"
#include "motion/core/data/i_kin_data.h"
#include "provider/nodes/state/node_state_nodes.h"

namespace motion::core::fbtypes {
struct DynamicLimitsState;
struct AxsBrakingDistanceEx;
}
namespace motion::core {
class Obj;
class ObjAxs;
class ObjKin;
}

namespace motion::core::provider_new {

class NodeStateAxsValuesActual : public NodeStateFb<data::IAxsData> {
 public:
  explicit NodeStateAxsValuesActual(IProviderMgr* mgr);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, data::IAxsData* source,
                    const ResponseCallback& callback) override;
};

class NodeStateAxsValuesExtrapolatedActual : public NodeStateFb<data::IAxsData> {
 public:
  explicit NodeStateAxsValuesExtrapolatedActual(IProviderMgr* mgr);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, data::IAxsData* source,
                    const ResponseCallback& callback) override;
};

class NodeStateAxsValuesIpo : public NodeStateFb<data::IAxsData> {
 public:
  explicit NodeStateAxsValuesIpo(IProviderMgr* mgr);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, data::IAxsData* source,
                    const ResponseCallback& callback) override;
};

// Instances for IAxsData and IKinData.
template <typename T>
class NodeStateCommandedLimits : public NodeStateFb<T> {
 public:
  using Variant = comm::datalayer::Variant;
  using DlResult = comm::datalayer::DlResult;
  using ResponseCallback = NodeBase::ResponseCallback;
  explicit NodeStateCommandedLimits(IProviderMgr* mgr);
  // One table into `builder`, not finished; on a unit failure the callback
  // has been answered and the result is DL_SUBMODULE_FAILURE.
  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                   const fbtypes::DynamicLimitsState* request, T* source,
                   flatbuffers::Offset<fbtypes::DynamicLimitsState>& table, const ResponseCallback& callback);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, T* source,
                    const ResponseCallback& callback) override;
};

template <typename T>
class NodeStateIpoAddData : public NodeStateFb<T> {
 public:
  using Variant = comm::datalayer::Variant;
  using DlResult = comm::datalayer::DlResult;
  using ResponseCallback = NodeBase::ResponseCallback;
  explicit NodeStateIpoAddData(IProviderMgr* mgr);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, T* source,
                    const ResponseCallback& callback) override;
};

class NodeStateAxsValuesCommanded : public NodeStateFb<data::IAxsData> {
 public:
  explicit NodeStateAxsValuesCommanded(IProviderMgr* mgr);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, data::IAxsData* source,
                    const ResponseCallback& callback) override;

 private:
  NodeStateCmdSource m_cmdSource;
  NodeStateCommandedLimits<data::IAxsData> m_limits;
};

// The ten diagnosis-info values of an axis or a kinematics at the given
// addresses, in the order main code, detailed code, name, URI, command
// source, description, then the same of the first error (without name and
// URI).
[[gnu::visibility("hidden")]] void addObjectDiagInfoNodes(IProviderMgr* mgr, const std::vector<const char*>& addresses);
// The active and the preselected command-option texts of an axis or a
// kinematics.
[[gnu::visibility("hidden")]] void addObjectCmdOptNodes(IProviderMgr* mgr, const char* active, const char* preselected);

// The extremes the interpolated motion reached, in the axis limits table.
class NodeStateAxsMaxValues : public NodeStateFb<data::IAxsData> {
 public:
  explicit NodeStateAxsMaxValues(IProviderMgr* mgr);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, data::IAxsData* source,
                    const ResponseCallback& callback) override;
};

// One probe unit of an axis, chosen by the "/probe1" or "/probe2" segment.
class NodeStateAxsProbe : public NodeStateFb<data::IProbeValue> {
 public:
  NodeStateAxsProbe(IProviderMgr* mgr, const MetaDataInfo& info);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, data::IProbeValue* source,
                    const ResponseCallback& callback) override;
};
[[gnu::visibility("hidden")]] const char* probeStateToString(std::int32_t state);

// The braking distance the kernel computes for the axis' present motion,
// of the kinds a request allows.
class NodeStateAxsBrakingDistanceEx : public NodeStateFb<const IObjAxs> {
 public:
  explicit NodeStateAxsBrakingDistanceEx(IProviderMgr* mgr);
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, const IObjAxs* source,
                    const ResponseCallback& callback) override;

 private:
  // Each step answers its own failure and returns it.
  DlResult extractFB(const Variant* input, IObjAxs& axis, std::vector<BrakingDistanceType>& kinds, Unit& unit,
                     bool& wanted, const ResponseCallback& callback);
  static void extractDistanceTypes(const fbtypes::AxsBrakingDistanceEx* request,
                                   std::vector<BrakingDistanceType>& kinds);
  static DlResult extractDistanceUnit(const fbtypes::AxsBrakingDistanceEx* request, IObjAxs& axis, Unit& unit,
                                      bool& wanted, const ResponseCallback& callback);
  static DlResult calculateBrakingDistance(IObjAxs& axis, const std::vector<BrakingDistanceType>& kinds,
                                           bool wanted, Unit& unit, double& distance, BrakingDistanceType& used,
                                           const ResponseCallback& callback);
  static DlResult convertToUnit(IObjAxs& axis, Unit unit, double& distance, const ResponseCallback& callback);
};

// The gantry state of an axis as the kernel names it.
class NodeStateAxsGantryState : public NodeBase {
 public:
  explicit NodeStateAxsGantryState(IProviderMgr* mgr);
  void onRead(const std::string& address, const Variant* input, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

// The axes in the slots of a kinematics.
class NodeStateKinAxsProperties : public NodeStateFb<IObjMaster> {
 public:
  explicit NodeStateKinAxsProperties(IProviderMgr* mgr);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, IObjMaster* source,
                    const ResponseCallback& callback) override;
};

// The read guard of the object's command buffer (none for an object
// without one): while it is held, the buffer's garbage collection leaves
// finished frames and commands alone, so a kernel entry that walks the
// active frame from this thread finds them whole.
[[gnu::visibility("hidden")]] std::shared_lock<std::shared_mutex> commandReadGuard(IObj* object);

// A builder for an answer: 1024 bytes, every scalar written.
[[gnu::visibility("hidden")]] flatbuffers::FlatBufferBuilder stateAnswerBuilder();

}  // namespace motion::core::provider_new

/*
 * Handles the axis commands that couple an axis to a kinematics or a gantry, release it again, or
 * start and abort probing. Each onCreate passes an unpacking and a calling lambda to axisCreate,
 * which checks the node, unpacks, calls the kernel and hands the result to finish. Names are
 * passed as pointers into the request's buffer, so the kernel call has to happen while the request
 * is still alive. The probe settings are laid over defaults that onCreate fills in beforehand.
 */
#include "provider/nodes/cmd/node_cmd_axs_coupling.h"

#include "axsCmdAddToGantryData_generated.h"
#include "axsCmdAddToKinData_generated.h"
#include "axsCmdProbeData_generated.h"
#include "motion/core/bundle_if/motion_cmd.h"

namespace motion::core::provider_new {

namespace fbt = fbtypes;

namespace {

// An internal helper of this file, used by each constructor so that no metadata field is left
// unset among the three.
void setMeta(MetaDataInfo& info, const char* description, const char* bfbs) {
  info.description = description;
  info.descriptionUrl.clear();
  info.bfbsPath = bfbs;
}

// Name check and interfaces, the parameters, the kernel call, the answer.
template <typename Unpack, typename Call>
void axisCreate(NodeCmdBase& node, const std::string& address, const NodeBase::ResponseCallback& callback,
                Unpack&& unpack, Call&& call) {
  // Stops before the parameters are read if the node can't serve the address, so the later steps
  // can rely on a completed init.
  if (!node.init(&ProviderHelper::getAxisName, address, callback)) return;
  if (!unpack()) return;
  std::string name;
  ProviderHelper::getObjectName(address, name);
  std::uint64_t id = 0;
  // The command id comes back through the reference, and finish gets it together with the result,
  // whether the command was accepted or not.
  const MotionResult result = call(name, id);
  node.finish(result, callback, id, name, ObjectType::Axis, {});
}

// Exact texts, case included; any other text, or none given, is -1.
std::int32_t indexOfText(const flatbuffers::String* text, std::initializer_list<const char*> words) {
  std::int32_t i = 0;
  for (const char* w : words) {
    // The position in the list is the result, so the order of the words must follow the kernel's
    // enum: in {"probe1", "probe2"} the text "probe2" gives 1, and "Probe2" gives -1.
    if (text->str() == w) return i;
    ++i;
  }
  return -1;
}

// Shared by probe and probe abort. Both outputs are reset first, so a missing table or a missing
// text gives nullptr and undefine, not something left over from the caller.
void readBase(const fbt::AxsCmdProbeBaseData* base, const char*& triggerSrc, cmd::probe::ProbeIndex& index) {
  triggerSrc = nullptr;
  index = cmd::probe::undefine;
  if (base == nullptr) return;
  // Verified: the texts end inside the request's buffer.
  triggerSrc = base->triggerSrc() != nullptr ? base->triggerSrc()->c_str() : nullptr;
  // Absent and unknown differ: no text keeps undefine, while an unknown text is cast from -1.
  if (base->probeIndex() != nullptr) {
    index = static_cast<cmd::probe::ProbeIndex>(indexOfText(base->probeIndex(), {"probe1", "probe2"}));
  }
}

}  // namespace

NodeCmdAxsAddToKin::NodeCmdAxsAddToKin(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd axis add to kin", "axsCmdAddToKinData.bfbs");
}

// A missing kinematics name isn't refused here: kin becomes nullptr, unpacking succeeds, and the
// kernel call gets the pointer as it is.
bool NodeCmdAxsAddToKin::unpackData(const Variant* data, const ResponseCallback& callback, const char*& kin,
                                    bool& buffered) {
  const auto* table = readTable<fbt::AxsCmdAddToKinData>(data, callback);
  if (table == nullptr) return false;
  // Verified: the text ends inside the request's buffer.
  kin = table->kinName() != nullptr ? table->kinName()->c_str() : nullptr;
  buffered = table->buffered();
  return true;
}

void NodeCmdAxsAddToKin::onCreate(const std::string& address, const Variant* data,
                                  const ResponseCallback& callback) {
  // Points into data once unpacked, so it must not be kept in a member or used after onCreate
  // returns.
  const char* kin = nullptr;
  bool buffered = false;
  axisCreate(
      *this, address, callback, [&] { return unpackData(data, callback, kin, buffered); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->axsAddToKinCmd(m_cmdSource, name.c_str(), kin, buffered, id);
      });
}

void NodeCmdAxsAddToKin::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

// Needs no schema, since the command has no parameters beyond the axis in the address.
NodeCmdAxsRemoveFromKin::NodeCmdAxsRemoveFromKin(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "remove axis from kinematic", "");
}

void NodeCmdAxsRemoveFromKin::onCreate(const std::string& address, const Variant*,
                                       const ResponseCallback& callback) {
  // The request's data is ignored, and the unpack step always succeeds so that the shared path can
  // still be used.
  axisCreate(
      *this, address, callback, [] { return true; },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->axsRemoveFromKinCmd(m_cmdSource, name.c_str(), id);
      });
}

void NodeCmdAxsRemoveFromKin::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  // Uses the variant for nodes without data, in line with onCreate ignoring its value.
  if (!createNoDataTypeString(address, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

NodeCmdAxsAddToGantry::NodeCmdAxsAddToGantry(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd axis add to gantry", "axsCmdAddToGantryData.bfbs");
}

// Mirrors NodeCmdAxsAddToKin with the master axis in place of the kinematics. An absent master
// likewise goes on as nullptr, and the pointer is tied to the request's buffer in the same way.
bool NodeCmdAxsAddToGantry::unpackData(const Variant* data, const ResponseCallback& callback, const char*& master,
                                       bool& buffered) {
  const auto* table = readTable<fbt::AxsCmdAddToGantryData>(data, callback);
  if (table == nullptr) return false;
  master = table->masterName() != nullptr ? table->masterName()->c_str() : nullptr;
  buffered = table->buffered();
  return true;
}

void NodeCmdAxsAddToGantry::onCreate(const std::string& address, const Variant* data,
                                     const ResponseCallback& callback) {
  const char* master = nullptr;
  // Overwritten from the table before the kernel call, so the default that counts for an omitted
  // field is the one in the schema, not this one.
  bool buffered = false;
  axisCreate(
      *this, address, callback, [&] { return unpackData(data, callback, master, buffered); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->axsAddToGantryCmd(m_cmdSource, name.c_str(), master, buffered, id);
      });
}

void NodeCmdAxsAddToGantry::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

NodeCmdAxsRemoveFromGantry::NodeCmdAxsRemoveFromGantry(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "remove axis from gantry", "");
}

// Releasing takes the axis from the address alone; which gantry it belongs to is not part of the
// request.
void NodeCmdAxsRemoveFromGantry::onCreate(const std::string& address, const Variant*,
                                          const ResponseCallback& callback) {
  axisCreate(
      *this, address, callback, [] { return true; },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        return motionCmd()->axsRemoveFromGantryCmd(m_cmdSource, name.c_str(), id);
      });
}

void NodeCmdAxsRemoveFromGantry::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createNoDataTypeString(address, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

NodeCmdAxsProbe::NodeCmdAxsProbe(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd axis probe", "axsCmdProbeData.bfbs");
}

// Changes only what the request contains; everything else in probe keeps the value the caller put
// there. It must therefore get a fully initialized struct, and a missing table leaves that struct
// untouched.
void NodeCmdAxsProbe::checkAndSetCfgData(const fbt::ProbeCfgData* cfg, cmd::ProbeDataT& probe) {
  if (cfg == nullptr) return;
  // For the four texts, absent keeps the default, but an unknown text replaces it with -1. The
  // presence test is also needed because indexOfText reads the text at once.
  if (cfg->signalSelect() != nullptr)
    probe.measuringSignal = static_cast<cmd::probe::MeasuringSignalSel>(
        indexOfText(cfg->signalSelect(), {"encoder1", "encoder2", "finetime"}));
  if (cfg->shotType() != nullptr)
    probe.measuringType =
        static_cast<cmd::probe::MeasuringType>(indexOfText(cfg->shotType(), {"continuous", "singleShot"}));
  // Example: "negEdge" is third in the list and gives 2.
  if (cfg->evalEdge() != nullptr)
    probe.evaluateEdge = static_cast<cmd::probe::EvaluateEdgeType>(
        indexOfText(cfg->evalEdge(), {"disabled", "posEdge", "negEdge", "posNeg"}));
  // Assigned without a cast, so the field holds the bare index: "posToNeg" gives 3, an unknown
  // text -1.
  if (cfg->diffType() != nullptr)
    probe.edgeDiffMode =
        indexOfText(cfg->diffType(), {"disabled", "standard", "negToNeg", "posToNeg", "negToPos", "posToPos"});
  // Optional tells an omitted field from one sent as false, so an explicit false does overwrite
  // the default.
  auto flag = [](flatbuffers::Optional<bool> in, bool& out) {
    if (in.has_value()) out = *in;
  };
  // Likewise for numbers: a window start sent as 0.0 is written, an omitted one leaves the earlier
  // value.
  auto value = [](flatbuffers::Optional<double> in, double& out) {
    if (in.has_value()) out = *in;
  };
  // The window limits are copied even when the enable flag is off or missing, and start and end
  // aren't compared with each other here.
  flag(cfg->expWindowEnable(), probe.expectWindowActive);
  value(cfg->expWindowStart(), probe.expectWindowStart);
  value(cfg->expWindowEnd(), probe.expectWindowEnd);
  flag(cfg->markerFailureEnable(), probe.markerFailureActive);
  if (cfg->markerFailureMaxCount().has_value())
    probe.markerFailureMaxCount = static_cast<std::uint32_t>(*cfg->markerFailureMaxCount());
  flag(cfg->deadTimeEnable(), probe.deadTimeActive);
  value(cfg->deadTimePos(), probe.deadTimePositive);
  value(cfg->deadTimeNeg(), probe.deadTimeNegative);
  flag(cfg->levelMonitoring(), probe.levelMonitoring);
  // The names differ on the two sides: auxFlag in the request feeds baseConfigFlag in the kernel's
  // data.
  flag(cfg->auxFlag(), probe.baseConfigFlag);
}

// Succeeds as soon as the outer table can be read. Without baseData the trigger is nullptr and the
// index undefine; without cfgData the probe runs on the caller's defaults.
bool NodeCmdAxsProbe::unpackData(const Variant* data, const ResponseCallback& callback, const char*& triggerSrc,
                                 cmd::probe::ProbeIndex& index, cmd::ProbeDataT& probe) {
  const auto* table = readTable<fbt::AxsCmdProbeData>(data, callback);
  if (table == nullptr) return false;
  readBase(table->baseData(), triggerSrc, index);
  checkAndSetCfgData(table->cfgData(), probe);
  return true;
}

void NodeCmdAxsProbe::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  const char* trigger = nullptr;
  cmd::probe::ProbeIndex index = cmd::probe::undefine;
  // All zero but the single shot.
  cmd::ProbeDataT probe;
  // These defaults have to be in place before axisCreate, because unpackData writes only the
  // fields that were sent. A request without shotType therefore measures a single shot.
  probe.measuringSignal = cmd::probe::encoder1;
  probe.measuringType = cmd::probe::singleShot;
  probe.evaluateEdge = cmd::probe::disabled;
  probe.edgeDiffMode = cmd::probe::ed_disabled;
  axisCreate(
      *this, address, callback, [&] { return unpackData(data, callback, trigger, index, probe); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        // An undefined index passes to the kernel, which refuses it.
        return motionCmd()->axsProbeCmd(m_cmdSource, name.c_str(), trigger, index, probe, id);
      });
}

void NodeCmdAxsProbe::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, false)) return;
  // Calls createMetaData3 directly instead of answerMetadata, since the two extra arguments at the
  // end are given here.
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

// Its schema is the base data alone, the same table that the probe node carries inside a larger
// one.
NodeCmdAxsProbeAbort::NodeCmdAxsProbeAbort(IProviderMgr* providerMgr) : NodeCmdBase(providerMgr) {
  setMeta(m_metaDataInfo, "cmd axis probe abort", "axsCmdProbeBaseData.bfbs");
}

// Here the base table is the request's root, so it can't be null when readBase gets it; its two
// texts may still be absent.
bool NodeCmdAxsProbeAbort::unpackData(const Variant* data, const ResponseCallback& callback,
                                      const char*& triggerSrc, cmd::probe::ProbeIndex& index) {
  const auto* table = readTable<fbt::AxsCmdProbeBaseData>(data, callback);
  if (table == nullptr) return false;
  readBase(table, triggerSrc, index);
  return true;
}

void NodeCmdAxsProbeAbort::onCreate(const std::string& address, const Variant* data,
                                    const ResponseCallback& callback) {
  const char* trigger = nullptr;
  cmd::probe::ProbeIndex index = cmd::probe::undefine;
  axisCreate(
      *this, address, callback, [&] { return unpackData(data, callback, trigger, index); },
      [&](const std::string& name, std::uint64_t& id) {
        setSource(address);
        // A missing trigger or index is passed on and not refused here, as in the probe command.
        return motionCmd()->axsProbeAbortCmd(m_cmdSource, name.c_str(), trigger, index, id);
      });
}

void NodeCmdAxsProbeAbort::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, false)) return;
  // Answers in the same way as the probe node, so a change to the last two arguments probably
  // concerns both.
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

}  // namespace motion::core::provider_new

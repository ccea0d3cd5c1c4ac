// The nodes that read the kernel's axis and kinematics objects and the
// system core: PLCopen states and capabilities.

#include "capability_generated.h"
#include "compVersionInfos_generated.h"
#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/state/i_state_machine.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/system/system.h"
#include "provider/nodes/state/node_state_capability.h"
#include "provider/nodes/state/node_state_values.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;

namespace {
// ForceDefaults makes the builder write fields that equal their schema default. Without it, a
// count of 0 or a diagnosis code of 0 would be left out of the buffer, and a generic reader could
// not tell it from a field that was never set. The 1024 bytes are only the starting size; the
// builder grows when an answer needs more.
flatbuffers::FlatBufferBuilder answerBuilder() {
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  return builder;
}
}  // namespace

// The type fixed here decides later which objects onRead accepts and which of the two state
// enumerations it queries; it does not change after construction.
NodeStatePLCopen::NodeStatePLCopen(IProviderMgr* mgr, ObjectType type) : NodeBase(mgr), m_type(type) {
  m_metaDataInfo.description = type == ObjectType::Axis         ? "current PLCopen state of the requested axis"
                               : type == ObjectType::Kinematics ? "current PLCopen state of the requested kinematics"
                                                                : "current PLCopen state of the requested motion object";
  m_metaDataInfo.nodeClass = 3;
  m_metaDataInfo.flags = 1;
}

// Resolves the address to an object name and type, asks the motion system for the state by that
// name and answers with its text. When fillPointers fails, the method returns without calling the
// callback itself.
void NodeStatePLCopen::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!fillPointers(callback, true)) return;
  IObj* object = nullptr;
  std::string name;
  ObjectType type = ObjectType::Undefined;
  DlResult found = getObject(address, object, &name, &type);
  // Finding an object is not enough: a kinematics looked up through an axis node is found, but its
  // type differs from m_type, so it is rejected like an unknown address.
  if (static_cast<int32_t>(found) < 0 || object == nullptr || type != m_type) {
    // A lookup that succeeded but gave no object, or one of the wrong type, still carries a
    // non-negative code. It is replaced so that the error response never reports success; a
    // negative code from the lookup passes through unchanged.
    if (static_cast<int32_t>(found) >= 0) found = dl::DL_INVALID_ADDRESS;
    const char* kind = m_type == ObjectType::Axis ? "Axis" : m_type == ObjectType::Kinematics ? "Kinematics" : "Object";
    ProviderHelper::sendDlErrorResponse(callback, found, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                        "%s with address %s does not exist", kind, address.c_str());
    return;
  }
  // The kernel answers the object's own state only while it runs, else
  // "OUTDATED"; a state it cannot answer stays 0.
  std::string text;
  if (m_type == ObjectType::Axis) {
    auto state = static_cast<statemachine::PlcOpenStateAxis>(0);
    // The result code is dropped on purpose of the preset: a failed call or a null m_motionSys
    // both lead to the text of state 0, not to an error answer.
    if (m_motionSys != nullptr) (void)m_motionSys->getPlcOpenState(name.c_str(), state, false);
    const auto value = static_cast<std::int32_t>(state);
    // Only 0 to 13 are converted for axes. A value such as 14 leaves the text empty, and the read
    // still answers DL_OK with an empty string. A new axis state therefore needs this bound raised
    // as well as a text.
    if (value >= 0 && value <= 13) NodeStateBase::plcOpenAxsStateToString(state, text);
  } else {
    // Every type other than Axis takes this branch and is queried as a group, whose states have
    // their own enumeration and the smaller range 0 to 5.
    auto state = static_cast<statemachine::PlcOpenStateGroup>(0);
    if (m_motionSys != nullptr) (void)m_motionSys->getPlcOpenState(name.c_str(), state, false);
    const auto value = static_cast<std::int32_t>(state);
    if (value >= 0 && value <= 5) NodeStateBase::plcOpenKinStateToString(state, text);
  }
  Variant out;
  out.setValue(text);
  // The callback receives a pointer to a local variable, so the value is valid only during the
  // call; a receiver that needs it longer has to copy it.
  callback(dl::DL_OK, &out);
}

// Announces a plain string, which has to match what onRead puts into its answer. If the type
// address cannot be created, no metadata is built here.
void NodeStatePLCopen::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string typeAddress;
  if (!createBasicTypeString(address, dl::VariantType::STRING, typeAddress, callback, false)) return;
  ProviderHelper::createMetaData3(address, typeAddress, m_metaDataInfo, callback, "", true);
}

// ---- capabilities --------------------------------------------------------------

void buildCapability(unsigned long value32, const CapabilityError* reason, dl::Variant& out) {
  // Serialises one capability read. FlatBuffers forbids creating strings, vectors or other tables
  // while a table is under construction, so everything the table refers to is created first and
  // the table builder is opened last.
  auto builder = answerBuilder();
  const auto value = static_cast<std::uint32_t>(value32);
  // Without a reason the table holds just the count and two zero diagnosis codes; text, uri and
  // errors stay absent, so a reader has to expect them to be null.
  if (reason == nullptr) {
    fbt::CapabilityBuilder table(builder);
    table.add_count(value);
    table.add_mainDiag(0);
    table.add_detailDiag(0);
    builder.Finish(table.Finish());
  } else {
    const auto text = builder.CreateString(reason->description);
    const auto uri = builder.CreateString(reason->addInfo);
    std::vector<flatbuffers::Offset<fbt::Capability>> nested;
    // Goes one level deep: a reason with two nested errors gives two entries, and whatever those
    // errors nest themselves is not written.
    for (const CapabilityError& inner : reason->nested) {
      const auto innerText = builder.CreateString(inner.description);
      const auto innerUri = builder.CreateString(inner.addInfo);
      fbt::CapabilityBuilder entry(builder);
      entry.add_uri(innerUri);
      entry.add_text(innerText);
      entry.add_detailDiag(inner.detailedCode);
      entry.add_mainDiag(inner.mainCode);
      // A nested entry only explains the outer result, so its count is a fixed 0; the value that
      // was read stands in the outermost table alone.
      entry.add_count(0);
      nested.push_back(entry.Finish());
    }
    // A null offset stands for an empty list, which keeps the errors field out of the table
    // instead of storing a vector of length 0.
    const auto reasons = nested.empty() ? flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbt::Capability>>>()
                                        : builder.CreateVector(nested);
    fbt::CapabilityBuilder table(builder);
    if (!reasons.IsNull()) table.add_errors(reasons);
    table.add_uri(uri);
    table.add_text(text);
    table.add_detailDiag(reason->detailedCode);
    table.add_mainDiag(reason->mainCode);
    // The value is written even when there is a reason, so a reader must look at the diagnosis
    // codes too and not judge by the count alone.
    table.add_count(value);
    builder.Finish(table.Finish());
  }
  NodeStateBase::finishInto(builder, out);
}

namespace {
// The kernel hands a reason out with the table it belongs to; the calling
// thread holds that table until its next capability read, so the reason a
// getter returns stays valid while the caller builds its answer, even when
// the kernel publishes a new table meanwhile.
const CapabilityError* heldReason(const CapabilityRead& read, unsigned long& value) {
  // One slot per thread, shared by system, axis and kinematics reads alike. A second read of any
  // kind releases the first reason, so a caller that needs two at once must copy the first. A read
  // without an error empties the slot and yields null.
  thread_local std::shared_ptr<const CapabilityError> held;
  held = read.error;
  value = static_cast<unsigned long>(read.value);
  return held.get();
}
}  // namespace

const CapabilityError* NodeStateHelper::getSystemCapability(const ISystem& system, unsigned long& value,
                                                            SysCapability id) {
  const SysCapabilityMgr* mgr = system.getCapablityMgr();
  // Preset for a system without a capability manager: the caller then gets 1 and no reason. With a
  // manager, heldReason overwrites it.
  value = 1;
  if (mgr == nullptr) return nullptr;
  return heldReason(mgr->readTableElement(id), value);
}

const CapabilityError* NodeStateHelper::getAxisCapability(const IObjAxs& axs, unsigned long& value,
                                                          AxsCapability id) {
  const AxsCapabilityMgr* mgr = axs.getCapabilityMgr();
  // The same preset makes a yes/no capability read as yes when the axis has no capability manager.
  value = 1;
  if (mgr == nullptr) return nullptr;
  return heldReason(mgr->readTableElement(id), value);
}

const CapabilityError* NodeStateHelper::getKinCapability(const IObjKin& kin, unsigned long& value,
                                                         KinCapability id) {
  const KinCapabilityMgr* mgr = kin.getCapabilityMgr();
  value = 1;
  if (mgr == nullptr) return nullptr;
  return heldReason(mgr->readTableElement(id), value);
}

// The macros stamp out getters that differ only in the id they bind. Their uniform signature per
// object kind lets the registration functions below pass them around as plain function pointers.
#define MOV_SYS_CAPABILITY_GETTER(name, id)                                                  \
  const CapabilityError* NodeStateHelper::name(const ISystem& system, unsigned long& value) { \
    return getSystemCapability(system, value, id);                                           \
  }
#define MOV_AXS_CAPABILITY_GETTER(name, id)                                               \
  const CapabilityError* NodeStateHelper::name(const IObjAxs& axs, unsigned long& value) { \
    return getAxisCapability(axs, value, id);                                             \
  }
#define MOV_KIN_CAPABILITY_GETTER(name, id)                                               \
  const CapabilityError* NodeStateHelper::name(const IObjKin& kin, unsigned long& value) { \
    return getKinCapability(kin, value, id);                                              \
  }
MOV_SYS_CAPABILITY_GETTER(getMaxAxesAllowed, SYS_CAP_MAX_AXES)
MOV_SYS_CAPABILITY_GETTER(getMaxKinematicsAllowed, SYS_CAP_MAX_KINEMATICS)
MOV_SYS_CAPABILITY_GETTER(getMaxAxesInCoordMotionAllowed, SYS_CAP_MAX_AXES_COORDINATED)
MOV_SYS_CAPABILITY_GETTER(getMaxAxisprofilesMotionAllowed, SYS_CAP_MAX_AXISPROFILES)
MOV_AXS_CAPABILITY_GETTER(getOpModeVelocitySupported, AXS_CAP_OPMODE_VELOCITY)
MOV_AXS_CAPABILITY_GETTER(getOpModePositionSupported, AXS_CAP_OPMODE_POSITION)
MOV_AXS_CAPABILITY_GETTER(getOpModeTorqueSupported, AXS_CAP_OPMODE_TORQUE)
MOV_AXS_CAPABILITY_GETTER(getOpModeCyclicSupported, AXS_CAP_OPMODE_CYCLIC)
MOV_AXS_CAPABILITY_GETTER(getHomingSupported, AXS_CAP_HOMING)
MOV_AXS_CAPABILITY_GETTER(getModuloSupported, AXS_CAP_MODULO)
MOV_AXS_CAPABILITY_GETTER(getNonModuloSupported, AXS_CAP_NON_MODULO)
MOV_AXS_CAPABILITY_GETTER(getLinearSupported, AXS_CAP_LINEAR)
MOV_AXS_CAPABILITY_GETTER(getRotationalSupported, AXS_CAP_ROTATIONAL)
MOV_AXS_CAPABILITY_GETTER(getActPosProvided, AXS_CAP_ACTUAL_POSITION)
MOV_AXS_CAPABILITY_GETTER(getActVelProvided, AXS_CAP_ACTUAL_VELOCITY)
MOV_AXS_CAPABILITY_GETTER(getActAccProvided, AXS_CAP_ACTUAL_ACCELERATION)
MOV_AXS_CAPABILITY_GETTER(getActTrqProvided, AXS_CAP_ACTUAL_TORQUE)
MOV_AXS_CAPABILITY_GETTER(getExtrapolatedActValuesProvided, AXS_CAP_EXTRAPOLATED_ACTUAL)
MOV_AXS_CAPABILITY_GETTER(getIpoValuesProvided, AXS_CAP_INTERPOLATION)
MOV_AXS_CAPABILITY_GETTER(getDeviceErrorCodeProvided, AXS_CAP_DEVICE_ERROR_CODE)
MOV_KIN_CAPABILITY_GETTER(getUnambiguousKinAxsCfg, KIN_CAP_AXIS_CFG_UNAMBIGUOUS)
MOV_KIN_CAPABILITY_GETTER(getUnambiguousJntTrafoCfg, KIN_CAP_JOINT_TRAFO_CFG_UNAMBIGUOUS)
#undef MOV_SYS_CAPABILITY_GETTER
#undef MOV_AXS_CAPABILITY_GETTER
#undef MOV_KIN_CAPABILITY_GETTER

using SysCapNode = NodeStateCapability<const ISystem, SysCapability>;
using AxsCapNode = NodeStateCapability<const IObjAxs, AxsCapability>;
using KinCapNode = NodeStateCapability<const IObjKin, KinCapability>;

// Binds each address to a getter, not to a value, so nothing is read from the kernel during
// registration.
void addSystemCapabilityNodes(IProviderMgr* mgr, const SysCapabilityAddresses& a) {
  using H = NodeStateHelper;
  mgr->addNode(a.maxAxes, new SysCapNode(mgr, &H::getMaxAxesAllowed, "max. number of axes allowed"));
  mgr->addNode(a.maxKinematics, new SysCapNode(mgr, &H::getMaxKinematicsAllowed, "max. number of kinematics allowed"));
  mgr->addNode(a.maxAxesCoordinated, new SysCapNode(mgr, &H::getMaxAxesInCoordMotionAllowed,
                                                    "max. number of axes in coordinated motion allowed"));
  mgr->addNode(a.maxAxisprofiles, new SysCapNode(mgr, &H::getMaxAxisprofilesMotionAllowed,
                                                 "max. number of max axisprofiles allowed"));
}

void addAxisCapabilityNodes(IProviderMgr* mgr, const std::vector<std::string>& addresses) {
  using H = NodeStateHelper;
  struct Row {
    const CapabilityError* (*getter)(const IObjAxs&, unsigned long&);
    const char* description;
  };
  // The row order is a contract with the caller, because addresses are matched by index alone.
  // Inserting or swapping a row without changing the caller's list publishes a capability under
  // the wrong address, and nothing reports it.
  static const Row rows[] = {
      {&H::getOpModeVelocitySupported, "is the operation mode velocity available?"},
      {&H::getOpModePositionSupported, "is the operation mode position available?"},
      {&H::getOpModeTorqueSupported, "is the operation mode torque available?"},
      {&H::getOpModeCyclicSupported, "is the operation mode cyclic available?"},
      {&H::getHomingSupported, "does this axis support homing?"},
      {&H::getModuloSupported, "does this axis support/expect modulo?"},
      {&H::getNonModuloSupported, "does this axis support/expect non-modulo?"},
      {&H::getLinearSupported, "does this axis support/expect linear type?"},
      {&H::getRotationalSupported, "does this axis support/expect rotational type?"},
      {&H::getActPosProvided, "does this axis provide actual positions?"},
      {&H::getActVelProvided, "does this axis provide actual velocity?"},
      {&H::getActAccProvided, "does this axis provide actual acceleration?"},
      {&H::getActTrqProvided, "does this axis provide actual torque?"},
      {&H::getExtrapolatedActValuesProvided, "does this axis provide extrapolated actual values?"},
      {&H::getIpoValuesProvided, "does this axis provide interpolated values?"},
      {&H::getDeviceErrorCodeProvided, "Is the device error code mapped to this axis in the axis profile?"},
  };
  // Stops at the shorter of the two lists: 15 addresses register the first 15 rows, while 20
  // addresses register all 16 and ignore the last four.
  for (std::size_t i = 0; i < addresses.size() && i < sizeof rows / sizeof rows[0]; ++i) {
    mgr->addNode(addresses[i], new AxsCapNode(mgr, rows[i].getter, rows[i].description));
  }
}

void addKinCapabilityNodes(IProviderMgr* mgr, const std::string& axisCfg, const std::string& jointTrafoCfg) {
  mgr->addNode(axisCfg, new KinCapNode(mgr, &NodeStateHelper::getUnambiguousKinAxsCfg,
                                       "is the configuration of the kinematics axes unambiguous (and the fallback can "
                                       "be used)?"));
  mgr->addNode(jointTrafoCfg, new KinCapNode(mgr, &NodeStateHelper::getUnambiguousJntTrafoCfg,
                                             "is the configuration of the axis transformations unambiguous (and the "
                                             "fallback can be used)?"));
}

// Gives shared access to an object's command buffer for as long as the returned lock lives, so the
// caller must keep it in a named variable; a discarded temporary unlocks at once. A null object,
// one that is not an Obj, or one without a CmdBuffer gives a lock that owns no mutex.
std::shared_lock<std::shared_mutex> commandReadGuard(IObj* object) {
  auto* obj = dynamic_cast<Obj*>(object);
  auto* buffer = obj != nullptr ? dynamic_cast<cmd::CmdBuffer*>(obj->getCmdBuffer()) : nullptr;
  if (buffer == nullptr) return {};
  return buffer->readGuard();
}

template <typename Node, typename Getter, typename Cap>
Node* genericCapabilityNode(IProviderMgr* mgr, Getter getter, Cap id, const std::string& description) {
  // Extension ids are known only at run time, so no getter with a bound id exists for them. The
  // fixed getter is left value-initialised, and the generic getter is stored together with the id
  // it has to be called with.
  auto* node = new Node(mgr, typename Node::FixedGetter(), description);
  node->m_generic = getter;
  node->m_id = id;
  node->setInfo(description, "capability.bfbs");
  return node;
}

// Without a motion system or an extension manager nothing is registered and no error is raised.
// The lists are walked once, so extensions added later do not get nodes from this call. Any kind
// other than 0 and 1 is handled as kinematics.
void addExtensionCapabilityNodes(IProviderMgr* mgr, int kind, const std::string& base) {
  ISystem* system = ExtDepMgr::getInstance()->getMotionSystem();
  CapabilityExtMgr* ext = system != nullptr ? system->getCapablityExtMgr() : nullptr;
  if (ext == nullptr) return;
  if (kind == 0) {
    for (const ExtCapabilityInfo& e : ext->getExtSysCapabilities()) {
      // The separator is added here, so base must come without a trailing slash: "a/b" and the
      // name "c" give "a/b/c". The cast of the id is well defined even when no enumerator has that
      // number, because the enumeration has a fixed underlying type.
      mgr->addNode(base + "/" + e.name,
                   genericCapabilityNode<SysCapNode>(mgr, &NodeStateHelper::getSystemCapability,
                                                     static_cast<SysCapability>(e.capability), e.info));
    }
  } else if (kind == 1) {
    for (const ExtCapabilityInfo& e : ext->getExtAxsCapabilities()) {
      mgr->addNode(base + "/" + e.name,
                   genericCapabilityNode<AxsCapNode>(mgr, &NodeStateHelper::getAxisCapability,
                                                     static_cast<AxsCapability>(e.capability), e.info));
    }
  } else {
    for (const ExtCapabilityInfo& e : ext->getExtKinCapabilities()) {
      mgr->addNode(base + "/" + e.name,
                   genericCapabilityNode<KinCapNode>(mgr, &NodeStateHelper::getKinCapability,
                                                     static_cast<KinCapability>(e.capability), e.info));
    }
  }
}

// ---- component versions ---------------------------------------------------------

NodeStateCompVersions::NodeStateCompVersions(IProviderMgr* mgr) : NodeStateFb(mgr) {
  setInfo("version infos of all currently registered motion components", "compVersionInfos.bfbs");
}

// Collects the records, checks the optional request and then builds the list. On a mismatch the
// error has already been sent through the callback when the code is returned; on success the
// callback is not used here and the answer lies in out.
NodeStateBase::DlResult NodeStateCompVersions::createFB(const std::string&, Variant& out, const Variant* input,
                                                        const MotionDataIfT* source,
                                                        const ResponseCallback& callback) {
  std::vector<ComponentVersion2> records;
  // A failing call leaves the list empty.
  using Components2Fn = MotionResult (*)(void*, std::vector<ComponentVersion2>&);
  // Both the function table and its entry may be null, which yields an empty list. The cast
  // bypasses type checking, so Components2Fn must match the real signature exactly, including the
  // layout of ComponentVersion2 on both sides of the call.
  if (source->sys != nullptr && source->sys->getAllMotionComponents2 != nullptr) {
    (void)reinterpret_cast<Components2Fn>(source->sys->getAllMotionComponents2)(source->handle, records);
  }
  const fbt::CompVersionInfos* request = nullptr;
  // A missing input or one of type UNKNOWN counts as a plain read. Anything else must verify as a
  // CompVersionInfos table; its content does not narrow the result.
  if (input != nullptr && input->getType() != dl::VariantType::UNKNOWN &&
      (!verifyRequestTable(input, request) || request == nullptr)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                        "Invalid type given (expected flatbuffer for component versions)");
    return dl::DL_TYPE_MISMATCH;
  }
  auto builder = answerBuilder();
  std::vector<flatbuffers::Offset<fbt::ComponentVersionInfo>> infos;
  for (const ComponentVersion2& r : records) {
    // All strings and the string vector of a record are created before its table builder opens, as
    // nesting them is not allowed.
    const auto name = builder.CreateString(r.bundleName);
    const auto branch = builder.CreateString(r.branch);
    const auto version = builder.CreateString(r.versionText);
    const auto commit = builder.CreateString(r.commit);
    const auto extra = builder.CreateVectorOfStrings(r.extraInfos);
    const auto group = builder.CreateString(r.application);
    fbt::ComponentVersionInfoBuilder info(builder);
    info.add_name(name);
    info.add_major(static_cast<std::uint32_t>(r.major));
    info.add_minor(static_cast<std::uint32_t>(r.minor));
    info.add_patch(static_cast<std::uint32_t>(r.patch));
    info.add_build(static_cast<std::uint32_t>(r.build));
    info.add_branch(branch);
    info.add_version(version);
    info.add_commit(commit);
    // Keeps only the low byte, then stores it signed: 258 becomes 2, and 200 arrives as -56.
    info.add_componentType(static_cast<std::int8_t>(r.type & 0xFF));
    info.add_additionalInfos(extra);
    info.add_componentGroup(group);
    info.add_installed(r.active);
    infos.push_back(info.Finish());
  }
  // The vector is created even for no records, so the reader finds an empty list rather than a
  // missing field.
  const auto vector = builder.CreateVector(infos);
  builder.Finish(fbt::CreateCompVersionInfos(builder, vector));
  finishInto(builder, out);
  return dl::DL_OK;
}

}  // namespace motion::core::provider_new

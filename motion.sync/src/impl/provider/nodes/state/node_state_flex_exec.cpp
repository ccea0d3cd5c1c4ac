/*
 * Serves the flex profile execution values of an axis, its condition status and control words, and
 * the metadata of the profile collection. The execution values come from the profile object, while
 * the two words come straight from the axis' flex data and need no profile. Only the control word
 * can be written, and a write passes its checks on the value before the axis is looked up. Each
 * request resolves its address anew, and a failed lookup ends it.
 */
#include "impl/provider/nodes/state/node_state_flex_exec.h"

#include "motion/sync/axs_flex_data.h"
#include "motion/sync/debug_trace.h"

namespace motion::sync::provider {

namespace dc = diag_codes;

namespace {

// Main diagnosis code of the refusals in the control node's onWrite; objectFound reports under
// MAIN_NODE instead.
constexpr std::uint32_t MAIN_SYS_CFG = 0x090F0053;

// The event nodes' metadata answers a failed object lookup as their read.
bool objectFound(NodeBase& node, const std::string& address, const ResponseCallback& callback) {
  // The object itself is never used; only the result of the lookup decides. When this returns
  // false the callback has already been answered, so the caller must return without answering
  // again.
  motion::core::IObj* object = nullptr;
  const DlResult r = node.getObject(address, object);
  // Tested ahead of the general failure check so that a wrong address gets its own detail code and
  // a text that names it.
  if (r == static_cast<uint32_t>(DL_INVALID_ADDRESS)) {
    sendError(callback, r, dc::MAIN_NODE, dc::DETAIL_DEFAULT, "object not found at address %s", address.c_str());
    return false;
  }
  // Viewed as signed, a result with the top bit set is negative: 0x80000000 becomes -2147483648
  // and is refused, whereas 0 and other codes below 0x80000000 pass.
  if (static_cast<int32_t>(r) < 0) {
    sendError(callback, r, dc::MAIN_NODE, dc::DETAIL_INTERFACE, "%s", "Invalid data interface");
    return false;
  }
  return true;
}

}  // namespace

NodeAxsStateFlexProfileExecution::NodeAxsStateFlexProfileExecution(IProviderMgr& providerMgr,
                                                                   const MetaDataInfo& info,
                                                                   FlexProfileExecutionInfoType type)
    : NodeStateBase(providerMgr), m_type(type) {
  m_metaData.description = info.description;
  m_metaData.bfbsPath = info.bfbsPath;
  m_metaData.descriptionUrl.clear();
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ;
}

// Collects all four execution values from the profile and answers with the one chosen by m_type,
// which is fixed at construction. One class can thus serve several nodes that differ in type and
// metadata.
void NodeAxsStateFlexProfileExecution::onRead(const std::string& address, const Variant*,
                                              const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> profile;
  if (getFlexprofileObjByAddress(address, profile, callback) != DL_OK) return;
  std::string group;
  profile->getActiveGroup(group);
  // Preset so that the answer holds a defined number even if the call leaves the segment
  // untouched.
  std::uint32_t segment = 0;
  profile->getActiveSegment(segment);
  const bool waiting = profile->isWaitForSwitchPos();
  const bool done = profile->isDoneInSingleMode();
  Variant value;
  switch (m_type) {
    case ACTIVE_PROFILE:
      value.setValue(group);
      break;
    case ACTIVE_SEGMENT:
      value.setValue(segment);
      break;
    case WAIT_FOR_SWITCH:
      value.setValue(waiting);
      break;
    case SINGLE_EXECUTION_DONE:
      value.setValue(done);
      break;
    default:
      SYNC_TRACE_MSG("Wrong type of execution information is requested!");
      break;
  }
  callback(DL_OK, &value);
}

void NodeAxsStateFlexProfileExecution::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofile> profile;
  if (getFlexprofileObjByAddress(address, profile, callback) != DL_OK) return;
  // Must match the value type onRead stores for the same m_type. The tests are for equality, so
  // ACTIVE_SEGMENT reaches uint32 as the remaining case, and so would any enumerator added without
  // a branch of its own.
  const char* type = m_type == ACTIVE_PROFILE                                   ? "types/datalayer/string"
                     : m_type == WAIT_FOR_SWITCH || m_type == SINGLE_EXECUTION_DONE ? "types/datalayer/bool8"
                                                                                    : "types/datalayer/uint32";
  sendMetaData(type, m_metaData, callback, std::string(), false);
}

NodeAxsStateFlexEventState::NodeAxsStateFlexEventState(IProviderMgr& providerMgr) : NodeStateBase(providerMgr) {
  m_metaData.description = "cyclic flexprofile condition status";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ;
}

void NodeAxsStateFlexEventState::onRead(const std::string& address, const Variant*,
                                        const ResponseCallback& callback) {
  data::IAxsFlexData* flex = nullptr;
  if (getAxisFlexprofileDataByAddress(address, flex, callback) != DL_OK) return;
  Variant value;
  // The cast fixes the variant's type to the uint64 that onMetadata announces, independent of the
  // width the getter returns.
  value.setValue(static_cast<std::uint64_t>(flex->getFlexConditionStatus()));
  callback(DL_OK, &value);
}

void NodeAxsStateFlexEventState::onMetadata(const std::string& address, const ResponseCallback& callback) {
  // Checks only that an object exists at the address; unlike onRead, it does not fetch the flex
  // data.
  if (!objectFound(*this, address, callback)) return;
  sendMetaData("types/datalayer/uint64", m_metaData, callback, std::string(), false);
}

NodeAxsStateFlexEventControl::NodeAxsStateFlexEventControl(IProviderMgr& providerMgr) : NodeStateBase(providerMgr) {
  m_metaData.description = "cyclic flexprofile condition control";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  // The only node here that also announces OP_WRITE, matching its onWrite.
  m_metaData.flags = OP_READ | OP_WRITE;
}

void NodeAxsStateFlexEventControl::onRead(const std::string& address, const Variant*,
                                          const ResponseCallback& callback) {
  data::IAxsFlexData* flex = nullptr;
  if (getAxisFlexprofileDataByAddress(address, flex, callback) != DL_OK) return;
  Variant value;
  // Returns the control word as it stands in the flex data, so a client that wants to change
  // single bits can read it, alter it and write the whole word back.
  value.setValue(static_cast<std::uint64_t>(flex->getFlexConditionControl()));
  callback(DL_OK, &value);
}

void NodeAxsStateFlexEventControl::onWrite(const std::string& address, const Variant* data,
                                           const ResponseCallback& callback) {
  // Has to come first, because the type check below dereferences data.
  if (!hasValue(data)) {
    sendError(callback, comm::datalayer::DL_INVALID_HANDLE, MAIN_SYS_CFG, dc::DETAIL_DEFAULT,
              "Can not write address: %s", address.c_str());
    return;
  }
  // The type must match exactly and nothing is converted: a 5 sent as a 32-bit integer is refused
  // although it would fit.
  if (data->getType() != comm::datalayer::VariantType::UINT64) {
    sendError(callback, comm::datalayer::DL_TYPE_MISMATCH, MAIN_SYS_CFG, dc::DETAIL_DEFAULT, "%s",
              "Wrong type of data");
    return;
  }
  data::IAxsFlexData* flex = nullptr;
  // Looked up only after the value has been accepted, so a refused write never reaches the flex
  // data.
  if (getAxisFlexprofileDataByAddress(address, flex, callback) != DL_OK) return;
  // One atomic store; the flex step takes the word over in its next cycle.
  flex->setFlexConditionControl(static_cast<unsigned long>(data->getUint64()));
  // A successful write is confirmed without a value.
  callback(DL_OK, nullptr);
}

void NodeAxsStateFlexEventControl::onMetadata(const std::string& address, const ResponseCallback& callback) {
  if (!objectFound(*this, address, callback)) return;
  sendMetaData("types/datalayer/uint64", m_metaData, callback, std::string(), false);
}

NodeAxsStateFlexprofileAllProfiles::NodeAxsStateFlexprofileAllProfiles(IProviderMgr& providerMgr)
    : NodeStateBase(providerMgr) {
  m_metaData.description = "state information of all profiles of the axis flexprofile object";
  m_metaData.descriptionUrl.clear();
  m_metaData.bfbsPath.clear();
  m_metaData.nodeClass = NODE_CLASS_COLLECTION;
  // No operation is announced for the collection itself, in contrast to the value nodes above.
  m_metaData.flags = 0;
}

void NodeAxsStateFlexprofileAllProfiles::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::shared_ptr<IFlexprofileMgr> manager;
  // The manager is fetched only as a check that the axis has one; the metadata takes nothing from
  // it.
  if (getAxisFlexprofileManagerByAddress(address, manager, callback) != DL_OK) return;
  sendMetaData("types/datalayer/array-of-string", m_metaData, callback, std::string(), true);
}

}  // namespace motion::sync::provider

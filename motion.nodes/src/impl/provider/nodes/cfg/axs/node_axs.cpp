/*
 * Answers data layer requests for the axis collection and for single axes. Create, remove and
 * write check their input first, then let fillPointers provide m_motionSys, and only then call the
 * motion system. Read and write resolve the address to an object through getObject, while browse
 * asks the object manager for names. Refusals by the motion system are relayed to the client
 * through the same callback that carries successful answers.
 */
#include "provider/nodes/cfg/axs/node_axs.h"

#include <vector>

#include <algorithm>

#include "motion/core/motion_constants.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_category.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;

namespace {

constexpr std::uint8_t NODE_CLASS_COLLECTION = 4;
constexpr std::uint8_t NODE_CLASS_RESOURCE = 5;
// The operations are bits: 11 is 8 + 2 + 1, so it leaves out the create bit 4. The collection thus
// offers create alone, and an axis offers the rest.
constexpr std::uint32_t OPS_CREATE = 4;
constexpr std::uint32_t OPS_READ_WRITE_DELETE = 11;

// Failure is the sign bit, so 0xF0150002 is negative and fails. Other nonzero codes count as
// success, which onWrite relies on when it returns the rename result.
bool isMotionFailure(MotionResult result) { return static_cast<std::int32_t>(result) < 0; }

// The format must hold exactly one %s, which receives name. Callers with a fixed message pass "%s"
// as format and the message as name.
void answerInvalid(const NodeBase::ResponseCallback& callback, dl::DlResult result, const char* format,
                   const std::string& name) {
  ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_AXS_CFG, DETAIL_DIAG_DEFAULT, format, name.c_str());
}

}  // namespace

NodeAxs::NodeAxs(IProviderMgr* providerMgr) : NodeCfgBase(providerMgr) {
  // The description is used for each metadata answer, whereas onMetadata replaces class and flags
  // in its own copy.
  m_metaDataInfo.description = "name of the axis";
  m_metaDataInfo.nodeClass = NODE_CLASS_RESOURCE;
  m_metaDataInfo.flags = OPS_READ_WRITE_DELETE;
}

// The new name comes from the data, not from the address, which is ignored here.
void NodeAxs::onCreate(const std::string&, const Variant* data, const ResponseCallback& callback) {
  if (data == nullptr || data->getType() != dl::VariantType::STRING) {
    answerInvalid(callback, dl::DL_TYPE_MISMATCH, "%s", "type of data no string");
    return;
  }
  // Constructing a std::string from a null pointer is undefined, so null becomes an empty name and
  // goes through the same name check.
  const std::string name = data->getString() != nullptr ? data->getString() : "";
  if (!ProviderHelper::checkObjectName(name)) {
    answerInvalid(callback, dl::DL_INVALID_ADDRESS, "Invalid axis name: %s", name);
    return;
  }
  // On false the handler just returns; fillPointers was given the callback for the reply.
  if (!fillPointers(callback, true)) return;
  if (isMotionFailure(m_motionSys->createAxis(name.c_str()))) {
    relayMotionRefusal(m_motionSys, callback, "Can not create axis: %s", name.c_str());
    return;
  }
  callback(dl::DL_OK, nullptr);
}

void NodeAxs::onRemove(const std::string& address, const ResponseCallback& callback) {
  // The axis name is the last address segment: "motion/axs/X" gives "X", and an address without a
  // slash is taken whole. A trailing slash gives an empty name, which is refused below, as is a
  // wildcard, so that a pattern is not passed on as an axis name.
  const std::size_t slash = address.rfind('/');
  const std::string name = slash == std::string::npos ? address : address.substr(slash + 1);
  if (name.empty() || name.find('*') != std::string::npos) {
    answerInvalid(callback, dl::DL_INVALID_ADDRESS, "Can not remove axis: %s", name);
    return;
  }
  if (!fillPointers(callback, true)) return;
  if (isMotionFailure(m_motionSys->deleteAxis(name.c_str()))) {
    relayMotionRefusal(m_motionSys, callback, "Can not remove axis: %s", name.c_str());
    return;
  }
  callback(dl::DL_OK, nullptr);
}

void NodeAxs::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  IObj* object = nullptr;
  std::string oldName;
  // Besides the object, this delivers the current name, which the rename below needs as its
  // source.
  const DlResult found = getObject(address, object, &oldName);
  if (static_cast<int32_t>(found) < 0 || object == nullptr) {
    // A failed lookup keeps its own error code; a lookup that succeeds without an object is
    // reported as DL_INVALID_ADDRESS.
    ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_ADDRESS),
                                        MAIN_DIAG_AXS_CFG, DETAIL_AXS_ADDRESS, "%s", "Address invalid");
    return;
  }
  if (data == nullptr || data->getType() != dl::VariantType::STRING) {
    answerInvalid(callback, dl::DL_TYPE_MISMATCH, "%s", "type of data no string");
    return;
  }
  const std::string newName = data->getString() != nullptr ? data->getString() : "";
  if (!ProviderHelper::checkObjectName(newName)) {
    answerInvalid(callback, dl::DL_INVALID_VALUE, "Invalid new axis name: %s", newName);
    return;
  }
  if (!fillPointers(callback, true)) return;
  const MotionResult renamed = m_motionSys->renameMotionObject(oldName.c_str(), newName.c_str());
  if (isMotionFailure(renamed)) {
    relayMotionRefusal(m_motionSys, callback, "Can not rename axis: %s", newName.c_str());
    return;
  }
  Variant value;
  // The non-negative result code of the rename is the answer, so the client receives a number here
  // and not the new name.
  value.setValue(static_cast<std::uint32_t>(renamed));
  callback(dl::DL_OK, &value);
}

void NodeAxs::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  IObj* object = nullptr;
  std::string name;
  const DlResult found = getObject(address, object, &name);
  if (static_cast<int32_t>(found) < 0 || object == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_ADDRESS),
                                        MAIN_DIAG_AXS_CFG, DETAIL_AXS_ADDRESS, "%s", "Address invalid");
    return;
  }
  Variant value;
  // The value is the name found by getObject, so reading needs no access to the motion system.
  value.setValue(name);
  callback(dl::DL_OK, &value);
}

void NodeAxs::onBrowse(const std::string& address, const ResponseCallback& callback) {
  // The manager is fetched anew for each browse, so a pointer kept from an earlier request is not
  // relied on.
  m_objectManager = ExtDepMgr::getInstance()->getObjectManager();
  if (m_objectManager == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_AXS_CFG, DETAIL_AXS_REFUSED,
                                        "Can not browse address: %s", address.c_str());
    return;
  }
  std::vector<std::string> names;
  m_objectManager->getMotionObjectNames(names, ObjectType::Axis);
  // Sorting makes the answer independent of the order in which the manager lists its objects.
  std::sort(names.begin(), names.end());
  Variant value;
  value.setValue(names);
  callback(dl::DL_OK, &value);
}

// The record is copied per request: the collection and an axis answer
// different classes and operations at the same time.
void NodeAxs::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createBasicTypeString(address, dl::VariantType::STRING, type, callback, true)) return;
  MetaDataInfo info = m_metaDataInfo;
  // Only an exact match with the joined collection path counts as the collection; other addresses
  // are described as an axis.
  const bool collection = address == std::string(node_tree::MOTION) + node_tree::AXS;
  info.nodeClass = collection ? NODE_CLASS_COLLECTION : NODE_CLASS_RESOURCE;
  info.flags = collection ? OPS_CREATE : OPS_READ_WRITE_DELETE;
  ProviderHelper::createMetaData3(address, type, info, callback, "", true);
}

}  // namespace motion::core::provider_new

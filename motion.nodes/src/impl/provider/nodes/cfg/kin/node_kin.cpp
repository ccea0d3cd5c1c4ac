#include "provider/nodes/cfg/kin/node_kin.h"

#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_constants.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/system/motion_sys.h"
#include "provider/nodes/cfg/templates/node_cfg_common.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;

namespace {
constexpr std::uint32_t DETAIL_KERNEL_REFUSED = 0x0C570002;

bool isString(const NodeBase::Variant* data) {
  return data != nullptr && data->getType() == dl::VariantType::STRING;
}
}  // namespace

NodeKin::NodeKin(IProviderMgr* providerMgr) : NodeCfgBase(providerMgr) {
  m_metaDataInfo.description = "name of the kinematics";
  m_metaDataInfo.nodeClass = 5;
  m_metaDataInfo.flags = 11;
}

void NodeKin::answerRefusal(const ResponseCallback& callback, const char* fallback, const std::string& name) {
  const dia::IDia* diag = m_motionSys != nullptr ? m_motionSys->getDiagObj(nullptr) : nullptr;
  if (diag != nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_CONFIGURATION, diag->getMainDiagCode(),
                                        diag->getDetailedDiagCode(), "%s", diag->getDescription().c_str());
    return;
  }
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_CONFIGURATION, MAIN_DIAG_KIN_CFG,
                                      DETAIL_KERNEL_REFUSED, fallback, name.c_str());
}

void NodeKin::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (!isString(data)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                        "Wrong type of data");
    return;
  }
  const std::string name = variantText(*data);
  if (!ProviderHelper::checkObjectName(name)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                        "Invalid address: %s", address.c_str());
    return;
  }
  if (!fillPointers(callback, true)) return;
  if (static_cast<std::int32_t>(m_motionSys->createKinematic(name.c_str())) < 0) {
    answerRefusal(callback, "Can not create kinematic: %s", name);
    return;
  }
  callback(dl::DL_OK, nullptr);
}

void NodeKin::onRemove(const std::string& address, const ResponseCallback& callback) {
  const std::size_t slash = address.rfind('/');
  const std::string name = slash == std::string::npos ? address : address.substr(slash + 1);
  if (name.empty() || name.find('*') != std::string::npos) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                        "Can not remove kinematic: %s", name.c_str());
    return;
  }
  if (!fillPointers(callback, true)) return;
  if (static_cast<std::int32_t>(m_motionSys->deleteKinematic(name.c_str())) < 0) {
    answerRefusal(callback, "Can not remove kinematic: %s", name);
    return;
  }
  callback(dl::DL_OK, nullptr);
}

void NodeKin::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  IObj* object = nullptr;
  std::string oldName;
  const DlResult found = getObject(address, object, &oldName);
  if (static_cast<int32_t>(found) < 0) {
    ProviderHelper::sendDlErrorResponse(callback, found, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_OBJ_NOT_FOUND,
                                        "Address invalid");
    return;
  }
  if (!isString(data)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                        "type of data no string");
    return;
  }
  const std::string newName = variantText(*data);
  if (!ProviderHelper::checkObjectName(newName)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                        "Invalid new kinematics name: %s", newName.c_str());
    return;
  }
  if (!fillPointers(callback, true)) return;
  const MotionResult result = m_motionSys->renameMotionObject(oldName.c_str(), newName.c_str());
  if (static_cast<std::int32_t>(result) < 0) {
    answerRefusal(callback, "Can not rename kinematics: %s", newName);
    return;
  }
  Variant answer;
  answer.setValue(static_cast<std::uint32_t>(result));
  callback(dl::DL_OK, &answer);
}

void NodeKin::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  IObj* object = nullptr;
  std::string name;
  const DlResult found = getObject(address, object, &name);
  if (static_cast<int32_t>(found) < 0) {
    ProviderHelper::sendDlErrorResponse(callback, found, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_OBJ_NOT_FOUND,
                                        "Address invalid");
    return;
  }
  Variant answer;
  answer.setValue(name);
  callback(dl::DL_OK, &answer);
}

void NodeKin::onBrowse(const std::string& address, const ResponseCallback& callback) {
  m_objectManager = ExtDepMgr::getInstance()->getObjectManager();
  if (m_objectManager == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_KIN_CFG, DETAIL_KERNEL_REFUSED,
                                        "Can not browse address: %s", address.c_str());
    return;
  }
  std::vector<std::string> names;
  m_objectManager->getMotionObjectNames(names, ObjectType::Kinematics);
  Variant answer;
  answer.setValue(names);
  callback(dl::DL_OK, &answer);
}

void NodeKin::onMetadata(const std::string& address, const ResponseCallback& callback) {
  // The folder itself only creates; a kinematics is read, renamed, removed.
  const bool folder = address == std::string(node_tree::MOTION) + node_tree::KIN;
  m_metaDataInfo.nodeClass = folder ? 4 : 5;
  m_metaDataInfo.flags = folder ? 4 : 11;
  std::string type;
  if (!createBasicTypeString(address, dl::VariantType::STRING, type, callback, true)) return;
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

}  // namespace motion::core::provider_new

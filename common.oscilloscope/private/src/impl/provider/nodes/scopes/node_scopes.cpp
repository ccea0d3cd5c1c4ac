/*
 * Serves the list of instances and each single instance through one node class. Browse, create and
 * delete go to the instance manager, which is fetched anew from the provider manager on every
 * request, while read answers from the address alone. Each handler returns right after an error
 * answer, so that the callback is not called a second time for the same request.
 */
#include "provider/nodes/scopes/node_common.h"

#include "comm/osci/osci_node_tree.h"

namespace comm::osci {

NodeScopes::NodeScopes(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  // Node class and operations are start values: onMetadata sets both again before it answers.
  m_metaDataInfo = {"oscilloscopes", "url", nullptr,
                    dl::NodeClass_Resource, ProviderHelper::READ | ProviderHelper::CREATE | ProviderHelper::DELETE};
}

void NodeScopes::onBrowse(const std::string&, const ResponseCallback& callback) {
  if (m_providerMgr == nullptr)
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, "The provider manager handle is NULL");
  auto manager = m_providerMgr->getInstMngIf();
  if (!manager) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, "The instance manager handle is NULL");
  Variant names;
  names.setValue(manager->getInstances());
  callback(dl::DL_OK, &names);
}

void NodeScopes::onCreate(const std::string&, const Variant* data, const ResponseCallback& callback) {
  // getString is tested as well, since a std::string must not be built from a null pointer.
  if (data == nullptr || data->getType() != dl::VariantType::STRING || data->getString() == nullptr)
    return sendError(callback, dl::DL_TYPE_MISMATCH, DIAG_EXTRACT_FAILED, "type of data is not string");
  const std::string name = data->getString();
  if (!ProviderHelper::checkObjectName(name)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, DIAG_MAIN_NAME, 0x0C310401,
                                        "Invalid instance name: %s", name.c_str());
    return;
  }
  // A missing manager is folded into the same answer as a refused create, whereas onBrowse and
  // onRemove report a missing provider manager on its own.
  auto manager = m_providerMgr != nullptr ? m_providerMgr->getInstMngIf() : nullptr;
  if (!manager || manager->createInstance(name) != OSCI_OK)
    return sendError(callback, dl::DL_CREATION_FAILED, 0x0C310400, "Create instance failed");
  callback(dl::DL_OK, nullptr);
}

void NodeScopes::onRemove(const std::string& address, const ResponseCallback& callback) {
  std::string name;
  ProviderHelper::getScopeNameFromAddress(address, name);
  // The result of the address parser is not tested above, so an empty name stands for "no instance
  // in the address". A name such as "a*" stops here too and never reaches deleteInstance.
  if (name.empty() || name.find('*') != std::string::npos) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, DIAG_MAIN_REQUEST, DIAG_NO_INSTANCE,
                                        "Instance name: %s is empty or has wildcard",
                                        name.c_str());
    return;
  }
  if (m_providerMgr == nullptr)
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, "The provider manager handle is NULL");
  auto manager = m_providerMgr->getInstMngIf();
  if (!manager || manager->deleteInstance(name) != OSCI_OK) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_FAILED, DIAG_MAIN_REQUEST, DIAG_NO_INSTANCE,
                                        "Delete instance: %s failed", name.c_str());
    return;
  }
  callback(dl::DL_OK, nullptr);
}

void NodeScopes::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::string name;
  Variant value;
  // Without a name in the address the value stays unset, and the answer is still DL_OK.
  if (ProviderHelper::getScopeNameFromAddress(address, name)) value.setValue(name);
  callback(dl::DL_OK, &value);
}

void NodeScopes::onMetadata(const std::string& address, const ResponseCallback& callback) {
  // m_metaDataInfo is a member that the list and the single instances share. Both branches must
  // therefore set both fields, or an answer would carry what the previous request left there.
  if (address == NodeTree.instancesAddr) {
    m_metaDataInfo.nodeClass = dl::NodeClass_Collection;
    m_metaDataInfo.operations = ProviderHelper::CREATE;
  } else {
    m_metaDataInfo.nodeClass = dl::NodeClass_Resource;
    m_metaDataInfo.operations = ProviderHelper::READ | ProviderHelper::DELETE;
  }
  ProviderHelper::createMetaData("types/datalayer/string", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci

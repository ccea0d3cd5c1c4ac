#include "provider/nodes/scopes/node_common.h"

namespace comm::osci {

NodeScopesSignalType::NodeScopesSignalType(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"signal type", "url osci signal type", nullptr,
                    dl::NodeClass_Variable, ProviderHelper::READ | ProviderHelper::WRITE};
}

void NodeScopesSignalType::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<IOsciConfig> cfg;
  if (ProviderHelper::getScopeNameFromAddress(address, name)) cfg = getOsciInstCfgIf(name);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, "find oscillsocope instance/config failed");
  Variant value;
  value.setValue(cfg->getSignalType());
  callback(dl::DL_OK, &value);
}

void NodeScopesSignalType::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (!ProviderHelper::checkVariantType(data, dl::VariantType::STRING, callback)) return;
  // Only "Drive" or "Ordix CORE" is stored, whatever the text.
  const std::string kind = data->getString() != nullptr ? data->getString() : "";
  std::string name;
  if (!ProviderHelper::getScopeNameFromAddress(address, name))
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, "Instance not found: " + name);
  auto cfg = getOsciInstCfgIf(name);
  if (!cfg) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, "Config interface nullptr!");
  setEntity(getOsciInstanceIf(name), address);
  if (cfg->setSignalType(kind) != OSCI_OK)
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, "Set signal type failed!");
  callback(dl::DL_OK, nullptr);
}

void NodeScopesSignalType::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/datalayer/string", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci

#include "comm/osci/app_mgr.h"
#include "comm/osci/osci_component.h"
#include "provider/nodes/scopes/node_common.h"
#include "provider/nodes/scopes/node_scopes_storage.h"

namespace comm::osci {

namespace {
std::shared_ptr<IOsciStorage> storageOf(ProviderMgr* mgr) {
  IOsciComponent* component = mgr != nullptr ? mgr->getOsciCmp() : nullptr;
  AppMgr* app = component != nullptr ? component->getAppManager() : nullptr;
  return app != nullptr ? app->getStorageIf() : nullptr;
}
}  // namespace

NodeScopesStorage::NodeScopesStorage(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"storage configuration", "url", "oscilloscope_storage.bfbs", 3,
                    ProviderHelper::READ | ProviderHelper::WRITE};
}

void NodeScopesStorage::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  auto storage = storageOf(m_providerMgr);
  fbtypes::osciStorageFb record;
  if (!storage || storage->getStorageProps(record) != OSCI_OK)
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, "storage interface nullptr");
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) { return generateFlatbufferData(b, record); });
}

void NodeScopesStorage::onWrite(const std::string&, const Variant* data, const ResponseCallback& callback) {
  if (!ProviderHelper::checkVariantType(data, dl::VariantType::FLATBUFFERS, callback)) return;
  if (!verifyTable<fbtypes::storage>(data))
    return sendError(callback, dl::DL_TYPE_MISMATCH, DIAG_INVALID_TABLE, "check flatbuffer failed");
  fbtypes::osciStorageFb record;
  if (extractFlatbufferData(flatbuffers::GetRoot<fbtypes::storage>(data->getData()), record) != OSCI_OK)
    return sendError(callback, dl::DL_TYPE_MISMATCH, DIAG_EXTRACT_FAILED, "extract flatbuffer failed");
  auto storage = storageOf(m_providerMgr);
  if (!storage) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, "storage interface nullptr");
  if (!isInfluxRecordClean(record.influxDB))
    return sendError(callback, dl::DL_INVALID_VALUE, DIAG_FAILED, "control characters in the settings");
  // Both parts go through the state check of the first instance.
  if (storage->setInfluxDBProp(record.influxDB) != OSCI_OK || storage->setLocalStatus(record.localStatus) != OSCI_OK)
    return sendError(callback, dl::DL_INVALID_VALUE, DIAG_FAILED, "set storage configuration failed");
  callback(dl::DL_OK, nullptr);
}

void NodeScopesStorage::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/oscilloscope/storage", m_metaDataInfo, callback, "");
}

NodeScopesInfluxDB::NodeScopesInfluxDB(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"influxDB configuration", "url", "osci_influxDB.bfbs", 3,
                    ProviderHelper::READ | ProviderHelper::WRITE};
}

void NodeScopesInfluxDB::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  auto storage = storageOf(m_providerMgr);
  fbtypes::osciInfluxDBFb record;
  if (!storage || storage->getInfluxDBProp(record) != OSCI_OK)
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, "storage interface nullptr");
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) { return generateFlatbufferData(b, record); });
}

void NodeScopesInfluxDB::onWrite(const std::string&, const Variant* data, const ResponseCallback& callback) {
  if (!ProviderHelper::checkVariantType(data, dl::VariantType::FLATBUFFERS, callback)) return;
  if (!verifyTable<fbtypes::influxDB>(data))
    return sendError(callback, dl::DL_TYPE_MISMATCH, DIAG_INVALID_TABLE, "check flatbuffer failed");
  fbtypes::osciInfluxDBFb record;
  if (extractFlatbufferData(flatbuffers::GetRoot<fbtypes::influxDB>(data->getData()), record) != OSCI_OK)
    return sendError(callback, dl::DL_TYPE_MISMATCH, DIAG_EXTRACT_FAILED, "extract flatbuffer failed");
  auto storage = storageOf(m_providerMgr);
  if (!storage) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, "storage interface nullptr");
  if (!isInfluxRecordClean(record))
    return sendError(callback, dl::DL_INVALID_VALUE, DIAG_FAILED, "control characters in the settings");
  if (storage->setInfluxDBProp(record) != OSCI_OK)
    return sendError(callback, dl::DL_INVALID_VALUE, DIAG_FAILED, "set influxDB configuration failed");
  callback(dl::DL_OK, nullptr);
}

void NodeScopesInfluxDB::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/oscilloscope/storage/influxDB", m_metaDataInfo, callback, "");
}

NodeScopesLocalStorage::NodeScopesLocalStorage(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"local storage switch", "url", nullptr, 3, ProviderHelper::READ | ProviderHelper::WRITE};
}

void NodeScopesLocalStorage::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  auto storage = storageOf(m_providerMgr);
  bool status = false;
  if (!storage || storage->getLocalStatus(status) != OSCI_OK)
    return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, "storage interface nullptr");
  Variant value;
  value.setValue(status);
  callback(dl::DL_OK, &value);
}

void NodeScopesLocalStorage::onWrite(const std::string&, const Variant* data, const ResponseCallback& callback) {
  if (!ProviderHelper::checkVariantType(data, dl::VariantType::BOOL8, callback)) return;
  auto storage = storageOf(m_providerMgr);
  if (!storage) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_FAILED, "storage interface nullptr");
  if (storage->setLocalStatus(data->getBool8()) != OSCI_OK)
    return sendError(callback, dl::DL_INVALID_VALUE, DIAG_FAILED, "set local storage failed");
  callback(dl::DL_OK, nullptr);
}

void NodeScopesLocalStorage::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/datalayer/bool8", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci

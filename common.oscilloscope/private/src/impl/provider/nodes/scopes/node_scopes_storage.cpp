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

constexpr uint32_t DIAG_STORAGE = 0x0C310870;

// A stored token is shown as stored, never as itself; the shown form
// written back keeps the stored one.
constexpr const char* TOKEN_MASK = "***";

void maskToken(fbtypes::osciInfluxDBFb& record) {
  if (!record.token.empty()) record.token = TOKEN_MASK;
}

}  // namespace

NodeScopesStorage::NodeScopesStorage(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"oscilloscope storage node", "url", "oscilloscope_storage.bfbs",
                    dl::NodeClass_Variable, ProviderHelper::READ};
}

void NodeScopesStorage::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  auto storage = storageOf(m_providerMgr);
  if (!storage)
    return sendError(callback, dl::DL_INVALID_HANDLE, 0x0C310002, "no osci provider/instances manager");
  // Without its parts the storage object leaves the record as it is.
  fbtypes::osciStorageFb record;
  storage->getStorageProps(record);
  maskToken(record.influxDB);
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) { return generateFlatbufferData(b, record); });
}

void NodeScopesStorage::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/oscilloscope/storage", m_metaDataInfo, callback, "");
}

NodeScopesInfluxDB::NodeScopesInfluxDB(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"influxDB configuration", "url", "osci_influxDB.bfbs", dl::NodeClass_Variable,
                    ProviderHelper::READ | ProviderHelper::WRITE};
}

void NodeScopesInfluxDB::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  auto storage = storageOf(m_providerMgr);
  if (!storage) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, "invalid pointer");
  fbtypes::osciInfluxDBFb record;
  if (storage->getInfluxDBProp(record) != OSCI_OK)
    return sendError(callback, dl::DL_FAILED, DIAG_STORAGE, "Get oscilloscope influxDB properties failed ");
  maskToken(record);
  answerTable(callback, [&](flatbuffers::FlatBufferBuilder& b) { return generateFlatbufferData(b, record); });
}

void NodeScopesInfluxDB::onWrite(const std::string&, const Variant* data, const ResponseCallback& callback) {
  if (!ProviderHelper::checkVariantType(data, dl::VariantType::FLATBUFFERS, callback)) return;
  if (!verifyTable<fbtypes::influxDB>(data))
    return sendError(callback, dl::DL_TYPE_MISMATCH, DIAG_INVALID_TABLE, "check flatbuffer failed");
  fbtypes::osciInfluxDBFb record;
  if (extractFlatbufferData(flatbuffers::GetRoot<fbtypes::influxDB>(data->getData()), record) != OSCI_OK)
    return sendError(callback, dl::DL_TYPE_MISMATCH, DIAG_EXTRACT_FAILED,
                     "extract flatbuffer failed, invalid influxDB configuration value");
  auto storage = storageOf(m_providerMgr);
  if (!storage) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, "invalid pointer");
  // The shown form written back keeps the stored token only for the server
  // it was given for: with another host, organisation or bucket it would be
  // sent, in clear, to whoever the writer names.
  if (record.token == TOKEN_MASK) {
    fbtypes::osciInfluxDBFb stored;
    const bool sameServer = storage->getInfluxDBProp(stored) == OSCI_OK && stored.ipAddress == record.ipAddress &&
                            stored.organization == record.organization && stored.bucket == record.bucket;
    record.token = sameServer ? stored.token : std::string();
  }
  if (storage->setInfluxDBProp(record) != OSCI_OK)
    return sendError(callback, dl::DL_FAILED, DIAG_STORAGE, "Set oscilloscope influxDB properties failed ");
  callback(dl::DL_OK, nullptr);
}

void NodeScopesInfluxDB::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/oscilloscope/storage/influxDB", m_metaDataInfo, callback, "");
}

NodeScopesLocalStorage::NodeScopesLocalStorage(ProviderMgr* mgr) : NodeScopesBase(mgr) {
  m_metaDataInfo = {"local storage", "url osci local storage", nullptr,
                    dl::NodeClass_Variable, ProviderHelper::READ | ProviderHelper::WRITE};
}

void NodeScopesLocalStorage::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  auto storage = storageOf(m_providerMgr);
  if (!storage) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, "invalid pointer");
  bool status = false;
  if (storage->getLocalStatus(status) != OSCI_OK)
    return sendError(callback, dl::DL_FAILED, DIAG_STORAGE, "Get oscilloscope local storage failed ");
  Variant value;
  value.setValue(status);
  callback(dl::DL_OK, &value);
}

void NodeScopesLocalStorage::onWrite(const std::string&, const Variant* data, const ResponseCallback& callback) {
  if (!ProviderHelper::checkVariantType(data, dl::VariantType::BOOL8, callback)) return;
  auto storage = storageOf(m_providerMgr);
  if (!storage) return sendError(callback, dl::DL_INVALID_HANDLE, DIAG_NO_MANAGER, "invalid pointer");
  if (storage->setLocalStatus(data->getBool8()) != OSCI_OK)
    return sendError(callback, dl::DL_FAILED, DIAG_STORAGE, "Set oscilloscope local storage failed ");
  callback(dl::DL_OK, nullptr);
}

void NodeScopesLocalStorage::onMetadata(const std::string&, const ResponseCallback& callback) {
  ProviderHelper::createMetaData("types/datalayer/bool8", m_metaDataInfo, callback, "");
}

}  // namespace comm::osci

#include "provider/nodes/scopes/node_scopes_storage.h"

namespace comm::osci {

OsciResult NodeScopesInfluxDB::extractFlatbufferData(const fbtypes::influxDB* table, fbtypes::osciInfluxDBFb& record) {
  if (table == nullptr || table->ipAddress() == nullptr || table->organization() == nullptr ||
      table->token() == nullptr || table->bucket() == nullptr) {
    return ERR_FLATBUFFER_INVALID;
  }
  record.enable = table->enable();
  record.ipAddress = table->ipAddress()->str();
  record.organization = table->organization()->str();
  record.token = table->token()->str();
  record.bucket = table->bucket()->str();
  return OSCI_OK;
}

flatbuffers::Offset<fbtypes::influxDB> NodeScopesInfluxDB::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciInfluxDBFb& record) {
  return fbtypes::CreateinfluxDBDirect(builder, record.enable, record.ipAddress.c_str(), record.organization.c_str(),
                                       record.token.c_str(), record.bucket.c_str());
}

OsciResult NodeScopesStorage::extractFlatbufferData(const fbtypes::storage* table, fbtypes::osciStorageFb& record) {
  if (table == nullptr) return ERR_FLATBUFFER_INVALID;
  const OsciResult result = NodeScopesInfluxDB::extractFlatbufferData(table->influx(), record.influxDB);
  if (result != OSCI_OK) return result;
  record.localStatus = table->localStatus();
  return OSCI_OK;
}

flatbuffers::Offset<fbtypes::storage> NodeScopesStorage::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciStorageFb& record) {
  auto influx = NodeScopesInfluxDB::generateFlatbufferData(builder, record.influxDB);
  return fbtypes::Createstorage(builder, influx, record.localStatus);
}

}  // namespace comm::osci

#include "provider/nodes/scopes/node_scopes_storage.h"

namespace comm::osci {

OsciResult NodeScopesInfluxDB::extractFlatbufferData(const fbtypes::influxDB* table, fbtypes::osciInfluxDBFb& record) {
  // A false switch must be written too: a table without it is refused.
  if (table == nullptr || !hasField(table, fbtypes::influxDB::VT_ENABLE) || table->host() == nullptr ||
      table->org() == nullptr || table->token() == nullptr || table->bucket() == nullptr) {
    return ERR_FLATBUFFER_INVALID;
  }
  record.enable = table->enable();
  record.ipAddress = table->host()->str();
  record.organization = table->org()->str();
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
  if (table == nullptr || table->influxDB() == nullptr || !hasField(table, fbtypes::storage::VT_LOCAL))
    return ERR_FLATBUFFER_INVALID;
  record.localStatus = table->local();
  return NodeScopesInfluxDB::extractFlatbufferData(table->influxDB(), record.influxDB);
}

flatbuffers::Offset<fbtypes::storage> NodeScopesStorage::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const fbtypes::osciStorageFb& record) {
  auto influx = NodeScopesInfluxDB::generateFlatbufferData(builder, record.influxDB);
  return fbtypes::Createstorage(builder, influx, record.localStatus);
}

}  // namespace comm::osci

#pragma once
// Conversions between the storage tables and their plain records.

#include "comm/osci/osci_storage.h"
#include "oscilloscope_storage_generated.h"
#include "provider/nodes/scopes/node_scopes.h"

namespace comm::osci {

// The storage nodes: the whole storage table, its InfluxDB part and the
// local switch. Reads show a stored token masked; the storage file is
// written from the storage object, with the token itself.
class NodeScopesInfluxDB : public NodeScopesBase {
 public:
  explicit NodeScopesInfluxDB(ProviderMgr* mgr);
  OSCI_NODE_BFBS
  OSCI_NODE_TEXTS
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static OsciResult extractFlatbufferData(const fbtypes::influxDB* table, fbtypes::osciInfluxDBFb& record);
  static flatbuffers::Offset<fbtypes::influxDB> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                       const fbtypes::osciInfluxDBFb& record);
};

class NodeScopesStorage : public NodeScopesBase {
 public:
  explicit NodeScopesStorage(ProviderMgr* mgr);
  OSCI_NODE_BFBS
  OSCI_NODE_TEXTS
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static OsciResult extractFlatbufferData(const fbtypes::storage* table, fbtypes::osciStorageFb& record);
  static flatbuffers::Offset<fbtypes::storage> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                      const fbtypes::osciStorageFb& record);
};

class NodeScopesLocalStorage : public NodeScopesBase {
 public:
  explicit NodeScopesLocalStorage(ProviderMgr* mgr);
  OSCI_NODE_TEXTS
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

}  // namespace comm::osci

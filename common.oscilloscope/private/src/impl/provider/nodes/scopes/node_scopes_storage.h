#pragma once
// Conversions between the storage tables and their plain records.

#include "comm/osci/osci_storage.h"
#include "oscilloscope_storage_generated.h"

namespace comm::osci {

class NodeScopesInfluxDB {
 public:
  static OsciResult extractFlatbufferData(const fbtypes::influxDB* table, fbtypes::osciInfluxDBFb& record);
  static flatbuffers::Offset<fbtypes::influxDB> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                       const fbtypes::osciInfluxDBFb& record);
};

class NodeScopesStorage {
 public:
  static OsciResult extractFlatbufferData(const fbtypes::storage* table, fbtypes::osciStorageFb& record);
  static flatbuffers::Offset<fbtypes::storage> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                      const fbtypes::osciStorageFb& record);
};

}  // namespace comm::osci

#pragma once
// Key-value maps to and from FlatBuffers vectors of KVPCfgSingleItem tables.
// The buffers are read as they are: a receiver verifies a buffer from
// outside before it reaches these functions.

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/dl_result.h"
#include "kvpCfg_generated.h"
#include "motion/core/kv_pair/key_value_pair.h"

namespace motion::core::kv_pair {

using KvpItemVector = flatbuffers::Vector<flatbuffers::Offset<fbtypes::KVPCfgSingleItem>>;

class KVPCfgNodeHelper {
 public:
  static comm::datalayer::DlResult createFbsFromKVPMap(flatbuffers::FlatBufferBuilder& builder,
                                                       const KvpValueMap& map,
                                                       flatbuffers::Offset<KvpItemVector>& out);
  static comm::datalayer::DlResult readFbsToKVPMap(const KvpItemVector* items, KvpValueMap& map, bool clear);
};

comm::datalayer::DlResult createSingleUnion(flatbuffers::FlatBufferBuilder& builder, const KvpValueVariant& value,
                                            fbtypes::KVPCfgSingleItemValue& type, flatbuffers::Offset<void>& offset);
comm::datalayer::DlResult createSingleVariant(const fbtypes::KVPCfgSingleItem* item, KvpValueVariant& value);

}  // namespace motion::core::kv_pair

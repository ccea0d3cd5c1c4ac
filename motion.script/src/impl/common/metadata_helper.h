#pragma once
// The type address that a node's metadata names for a reference type.

#include <string>

#include "comm/datalayer/dl_result.h"

namespace comm::datalayer {

class IClient;

class MetadataHelper {
 public:
  static DlResult getMetadataAddressSync(IClient* client, const std::string& address, const std::string& type,
                                         std::string& target, const std::string& token);
};

}  // namespace comm::datalayer

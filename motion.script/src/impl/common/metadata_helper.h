#pragma once
// The type address that a node's metadata names for a reference type.

#include <string>

#include "comm/datalayer/dl_result.h"

namespace comm::datalayer {
class IClient;
}

namespace motion::script {

class MetadataHelper {
 public:
  static comm::datalayer::DlResult getMetadataAddressSync(comm::datalayer::IClient* client,
                                                          const std::string& address, const std::string& type,
                                                          std::string& target, const std::string& token);
};

}  // namespace motion::script

#pragma once
// The type address that a node's metadata names for a reference type.

#include <string>

#include "motion/script/export.h"
#include "comm/datalayer/dl_result.h"

namespace comm::datalayer {

class IClient;

class MOV_SCRIPT_EXPORT MetadataHelper {
 public:
  static DlResult getMetadataAddressSync(IClient* client, const std::string& address, const std::string& type,
                                         std::string& target, const std::string& token);
};

}  // namespace comm::datalayer

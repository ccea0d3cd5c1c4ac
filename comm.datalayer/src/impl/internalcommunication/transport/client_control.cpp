/*
 * Parses a connection string and rebuilds it in the form that may be shown; without a scheme the
 * result is empty, and a lone scheme word is returned as parsed.
 */
#include "client_control.h"

#include <memory>

#include "uri.h"

namespace comm::datalayer {

std::string maskConnectString(const std::string& connectionString) {
  auto record = std::make_unique<uri>();
  uriparse(connectionString.c_str(), record.get());
  if (record->scheme == nullptr) return "";
  if (record->host == nullptr && record->path == nullptr && record->user == nullptr && record->query == nullptr &&
      connectionString.find("://") == std::string::npos) {
    // A bare word ("intern") has nothing to hide.
    return record->scheme;
  }
  return uriGenerateForReader(*record);
}

}  // namespace comm::datalayer

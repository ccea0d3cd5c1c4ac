#include "comm/datalayer/servicetoken_helper.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace comm::datalayer {

namespace {

std::string serviceTokenPath() {
  const char* data = std::getenv("SNAP_DATA");
  const char* name = std::getenv("SNAP_NAME");
  if (data != nullptr && name != nullptr) {
    return std::string(data) + "/service-token/" + name + "/" + name + ".token";
  }
  return "resources/token.token";
}

}  // namespace

DlResult ServicetokenHelper::getServiceToken(std::string& token) {
  std::ifstream file(serviceTokenPath(), std::ios::binary);
  if (!file) return DL_INVALID_ADDRESS;
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The token goes into a request header as it stands: a control byte
  // there would end the header line and start another.
  for (const char c : content) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return DL_INVALID_ADDRESS;
  }
  token = std::move(content);
  return DL_OK;
}

}  // namespace comm::datalayer

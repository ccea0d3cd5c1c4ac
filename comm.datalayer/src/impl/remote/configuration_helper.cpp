#include "configuration_helper.h"

namespace comm::datalayer::remote {

std::string ConfigurationHelper::getForwardName(const std::string& basePath, const std::string& address) {
  const size_t start = basePath.size() + 1;
  if (start >= address.size()) return std::string();
  const size_t slash = address.find('/', start);
  return address.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
}

std::string ConfigurationHelper::getForwardAddress(const std::string& basePath, const std::string& address) {
  const size_t start = basePath.size() + 1;
  if (start >= address.size()) return std::string();
  const size_t slash = address.find('/', start);
  if (slash == std::string::npos) return std::string();
  return address.substr(slash + 1);
}

}  // namespace comm::datalayer::remote

#pragma once

// Where a local address below the forwarding base path splits into the name
// of a forward and the address on its remote data layer. Characters are
// counted, the base path itself is not compared.

#include <string>

namespace comm::datalayer::remote {

class ConfigurationHelper {
 public:
  // "devices/remotes/plc1/motion/axs" -> "plc1".
  static std::string getForwardName(const std::string& basePath, const std::string& address);
  // "devices/remotes/plc1/motion/axs" -> "motion/axs".
  static std::string getForwardAddress(const std::string& basePath, const std::string& address);
};

}  // namespace comm::datalayer::remote

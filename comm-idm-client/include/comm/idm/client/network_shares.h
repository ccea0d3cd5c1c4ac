#pragma once
// Mount tasks for network shares, posted to the device's storage service
// with an access token of the given identity-manager user.

#include <cstdint>
#include <string>

#include "comm/idm/client/idm_types.h"

namespace comm::idm::client {

struct NetworkSharesNfs {
  std::string user;
  std::string password;
  std::string server;
  std::string share;
  uint16_t port = 0;
  bool isVolatile = false;
};

struct NetworkSharesSmb {
  std::string user;
  std::string password;
  std::string server;
  std::string share;
  std::string domain;
  std::string shareUser;
  std::string sharePassword;
  bool isVolatile = false;
};

class COMM_IDM_CLIENT_EXPORT INetworkShares {
 public:
  virtual ~INetworkShares() = default;
  virtual IdmStatus mountNetworkShareNfs(const NetworkSharesNfs& nfs) = 0;
  virtual IdmStatus mountNetworkShareSmb(const NetworkSharesSmb& smb) = 0;
};

}  // namespace comm::idm::client

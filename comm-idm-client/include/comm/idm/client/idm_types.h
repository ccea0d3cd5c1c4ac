#pragma once
// Results and records of the identity-manager client.

#include <cstdint>
#include <string>
#include <vector>

#define COMM_IDM_CLIENT_EXPORT __attribute__((visibility("default")))
#define COMM_IDM_CLIENT_LOCAL __attribute__((visibility("hidden")))

namespace comm::idm::client {

enum IdmStatus : int32_t {
  IDM_OK = 0,
  IDM_ERROR = -1,
};

struct IdmMember {
  std::string name;
  uint32_t id = 0;
};

struct IdmUser {
  std::string name;
  uint32_t id = 0;
  std::vector<IdmMember> members;
};

struct IdmGroup {
  std::string name;
  uint32_t id = 0;
  std::vector<IdmMember> members;
};

struct IdmDataBase {
  std::vector<IdmGroup> groups;
  std::vector<IdmUser> users;
};

}  // namespace comm::idm::client

#pragma once
// The client's interfaces as other bundles use them. Their slot order is
// part of the contract: destructor, checkPassword, getIdmDataBase, then the
// three scope queries; the network shares are a separate interface.
// The classes keep default visibility so that their type information is
// one across the libraries of the process.

#include <string>
#include <vector>

#include "comm/idm/client/idm_types.h"

namespace comm::idm::client {

class COMM_IDM_CLIENT_EXPORT ICommIdmClientCm {
 public:
  virtual ~ICommIdmClientCm() = default;
  virtual IdmStatus checkPassword(const std::string& user, const std::string& password) = 0;
  virtual IdmStatus getIdmDataBase(IdmDataBase& db) = 0;
};

class COMM_IDM_CLIENT_EXPORT ICommIdmClient2Cm : public ICommIdmClientCm {
 public:
  ~ICommIdmClient2Cm() override = default;
  virtual IdmStatus getScopePlcAdminUsers(std::vector<IdmUser>& users) = 0;
  virtual IdmStatus getScopePlcAdminGroups(std::vector<IdmGroup>& groups) = 0;
  virtual IdmStatus getScopeDevAdminUsers(std::vector<IdmUser>& users) = 0;
};

}  // namespace comm::idm::client

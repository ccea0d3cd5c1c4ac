#pragma once

// datalayer/security/check-operations: which operations an access token
// allows on one address, by the broker's own scope check. A method: the
// question is the input of a read.

#include <string>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"

namespace comm::datalayer {

class TokenScopeCheck;

class CheckOperationProvider : public NodeBase {
 public:
  // Neither is owned; the scope check outlives this object.
  CheckOperationProvider(IProvider* provider, TokenScopeCheck* check);
  ~CheckOperationProvider() override;
  CheckOperationProvider(const CheckOperationProvider&) = delete;
  CheckOperationProvider& operator=(const CheckOperationProvider&) = delete;

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

 private:
  IProvider* m_provider;
  TokenScopeCheck* m_check;
};

}  // namespace comm::datalayer

#pragma once

// Test access to the token scope check: the scopes providers publish and
// the cover check of a scope against a token.

#include <string>
#include <vector>

#include "token_scope_check.h"

namespace comm::datalayer {

struct TokenScopeCheckTestAccess {
  static DlResult registerScopes(TokenScopeCheck& check, const ServerAddress& provider, ZmqMessage& message) {
    return check.registerScopes(provider, message);
  }
  static void providerGone(TokenScopeCheck& check, const ServerAddress& provider) { check.providerGone(provider); }
  static bool grantsNoMoreThan(const TokenScopeCheck& check, const ScopeT& scope, const Token* token) {
    return check.grantsNoMoreThan(scope, token);
  }
};

}  // namespace comm::datalayer

#pragma once

// The identity-manager wrapper of the REST handlers: the token check of a
// request against the identity manager's token-signing key.

#include <functional>
#include <memory>
#include <string>

#include "orvanet/jwtmanage/jwtmanage.h"
#include "orvanet/models/idm.h"

namespace orvanet::idmwrapper {

// `trace` receives the refused-scope traces; when empty they go to the
// identity-manager journal logger "web.identitymanager".
std::unique_ptr<models::IIdm> NewIdmWrapper(std::shared_ptr<jwtmanage::KeySource> keys,
                                            std::function<void(const std::string&)> trace = {});

}  // namespace orvanet::idmwrapper

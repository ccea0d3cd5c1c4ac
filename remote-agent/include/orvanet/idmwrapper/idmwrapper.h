#pragma once

// The identity-manager wrapper of the REST handlers: the token check of a
// request.

#include <memory>
#include <string>

#include "orvanet/jwtmanage/jwtmanage.h"
#include "orvanet/models/idm.h"

namespace orvanet::idmwrapper {

std::unique_ptr<models::IIdm> NewIdmWrapper();

}  // namespace orvanet::idmwrapper

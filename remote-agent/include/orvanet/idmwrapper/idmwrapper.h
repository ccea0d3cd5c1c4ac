#pragma once

// The identity-manager wrapper of the REST handlers.

#include <memory>

#include "orvanet/models/idm.h"

namespace orvanet::idmwrapper {

// Until the token check is wired, every request is refused (Forbidden).
std::unique_ptr<models::IIdm> NewIdmWrapper();

}  // namespace orvanet::idmwrapper

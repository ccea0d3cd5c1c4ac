#pragma once

// Where the device manager made from now on finds the local services, as
// a test sets it; the defaults until then.

#include "../../internal/localservices/local_services.h"

namespace agent_test {

void setLocalServices(orvanet::localservices::Settings settings);

}  // namespace agent_test

#pragma once

// The waits of a local proxy's transport towards the portal, for the local
// proxies a test makes from now on.

#include <chrono>

namespace local_proxy_test {

// Zero: the product's own waits.
void setPortalWaits(std::chrono::milliseconds wait);

}  // namespace local_proxy_test

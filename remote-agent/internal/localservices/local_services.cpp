#include "local_services.h"

namespace orvanet::localservices {

// Weak: a build for stand-ins replaces it.
__attribute__((weak)) Settings Get() { return {}; }

}  // namespace orvanet::localservices

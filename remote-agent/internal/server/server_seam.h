#pragma once

// What the agent's own tests set in the HTTP server; not part of its
// interface.

#include <functional>
#include <memory>
#include <string>

#include "orvanet/server/server.h"

namespace orvanet::server::seam {

// initializeServer with its messages to `log`, `onServeError` in place of
// the end of the process, and the given limits.
errors::Error initializeServer(const std::string& binding, Handler handler, LogLine log,
                               std::function<void(const std::string&)> onServeError, std::unique_ptr<Server>& out,
                               const ServerLimits& limits = {});

}  // namespace orvanet::server::seam

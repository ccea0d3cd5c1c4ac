#pragma once

// The agent's HTTP server on a TCP port or a UNIX socket, and the routing of
// the two API mount points and the static pages.

#include <functional>
#include <memory>
#include <string>

#include "orvanet/api/router.h"
#include "orvanet/errors/error.h"

namespace orvanet::server {

using Handler = std::function<api::Response(const models::Request&)>;
using LogLine = std::function<void(const std::string&)>;

inline constexpr size_t kMaxBodyBytes = 512 * 1024;

class Server {
 public:
  virtual ~Server() = default;
  // Stops accepting and waits for open requests to finish.
  virtual void Shutdown() = 0;
  // Port of a TCP binding (0 for a UNIX socket).
  virtual int Port() const = 0;
};

// Binding "http://host:port" or "unix:///path"; environment variables in it
// are expanded. `onServeError` runs when serving ends other than by Shutdown.
errors::Error initializeServer(const std::string& binding, Handler handler, LogLine log,
                               std::function<void(const std::string&)> onServeError, std::unique_ptr<Server>& out);

// Both API prefixes go to the router with the prefix removed, the rest
// below "/remote-agent" to the static pages of `staticDir`.
Handler NewRouting(const api::Router& router, std::string staticDir);

}  // namespace orvanet::server

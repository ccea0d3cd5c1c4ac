#pragma once

// The agent's HTTP server on a TCP port or a UNIX socket, and the routing of
// the two API mount points and the static pages.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "orvanet/api/router.h"
#include "orvanet/errors/error.h"

namespace orvanet::server {

using Handler = std::function<api::Response(const models::Request&)>;
using LogLine = std::function<void(const std::string&)>;

inline constexpr size_t kMaxBodyBytes = 512 * 1024;
// A request head (request line and headers) larger than this is refused.
inline constexpr size_t kMaxHeadBytes = 64 * 1024;
// A body up to this length is read beside the head; a longer one (or one of
// unknown length) by the request's own task.
inline constexpr size_t kMaxPolledBodyBytes = 16 * 1024;

// How long and how many connections the server keeps. A connection waits in
// one poller until its head (and a body of given length) is in, so slow or
// idle clients hold no task; a request whose body or answer is still on the
// way holds a task of its own, never one another request waits for.
struct ServerLimits {
  // From the connection's start (or the first byte of a later request) to
  // the end of the head; then 408 and close. A kept-alive connection waits
  // as long for the first byte of its next request, then is closed. Bodies
  // and answers have no time limit.
  std::chrono::milliseconds headerTimeout{3000};
  // Beyond these, a new connection is answered 503 and closed. A peer is
  // the client's address (TCP) or its user id (UNIX socket).
  size_t maxConnections = 512;
  size_t maxConnectionsPerPeer = 256;
  // Tasks kept waiting for requests (0: one per core but one, at least 8);
  // more are made while all are busy, at most one per open connection.
  size_t workers = 0;
};

class Server {
 public:
  virtual ~Server() = default;
  // Stops accepting and waits for open requests to finish.
  virtual void Shutdown() = 0;
  // Port of a TCP binding (0 for a UNIX socket).
  virtual int Port() const = 0;
};

// Binding "http://host:port" or "unix:///path"; environment variables in it
// are expanded. Its messages go to the standard log; when serving ends other
// than by Shutdown, the error is logged and the process ends with status 1.
errors::Error initializeServer(const std::string& binding, Handler handler, std::unique_ptr<Server>& out);

// Both API prefixes go to the router with the prefix removed, the rest
// below "/remote-agent" to the static pages of `staticDir`.
Handler NewRouting(const api::Router& router, std::string staticDir);

}  // namespace orvanet::server

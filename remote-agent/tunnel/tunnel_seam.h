#pragma once

// What the agent's own tests reach in the tunnel client; not part of its
// interface.

#include <functional>

#include "orvanet/tunnel/tunnel.h"

namespace orvanet::tunnel::seam {

struct Access {
  static std::function<void()>& dialed(WSTunnelClient& client) { return client.hooks_.dialed; }
  static std::function<void()>& stopping(WSTunnelClient& client) { return client.hooks_.stopping; }
  static Waits& waits(WSTunnelClient& client) { return client.waits_; }
};

}  // namespace orvanet::tunnel::seam

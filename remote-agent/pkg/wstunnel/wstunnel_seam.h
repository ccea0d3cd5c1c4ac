#pragma once

// What the agent's own tests reach in the tunnel wrapper; not part of its
// interface.

#include "orvanet/tunnel/tunnel.h"
#include "wstunnel_impl.h"

namespace orvanet::wstunnel::seam {

struct Access {
  // The wrapper's tunnel client, or none for another implementation.
  static tunnel::WSTunnelClient* client(WsTunnel& wrapper) {
    auto* impl = dynamic_cast<wsTunnelImpl*>(&wrapper);
    return impl ? impl->client_.get() : nullptr;
  }
};

}  // namespace orvanet::wstunnel::seam

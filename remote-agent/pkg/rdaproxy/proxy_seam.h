#pragma once

// What the agent's own tests change of an app's local proxy; not part of
// its interface.

#include "orvanet/openapi/http_client.h"

// Defined only by test programs: replaces the settings of the transport
// towards the portal that a local proxy being made takes (its waits for a
// connection and for the portal's answer).
extern "C" void orvanet_local_proxy_transport_seam(orvanet::openapi::HttpClientOptions* options)
    __attribute__((weak));

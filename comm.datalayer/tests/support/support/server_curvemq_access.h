#pragma once

// Test access to the secured servers: made from options of the test's own
// (time-outs, bounds, validation socket), with a clock of its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "server_curvemq.h"

namespace comm::datalayer {

struct ServerCurveMQTestAccess {
  // Made by the servers' own constructor; the options reach them through
  // the hook the library asks (defined in the test support).
  static std::unique_ptr<ServerCurveMQ> make(void* context, ServerCurveMQOptions options);
  // Peers in the table as the servers last reported it; any thread.
  static size_t clientCount(const ServerCurveMQ& servers);
  // Whether peers are told apart by their CurveZMQ key.
  static bool knowsPeerKeys(const ServerCurveMQ& servers) { return servers.m_zapBound.load(); }
  // Validations not yet decided, as last reported; any thread.
  static size_t validationsInFlight(const ServerCurveMQ& servers);
  // Time source of the checks in whole seconds, through the hook the
  // library asks (defined in the test support).
  static void setClock(const ServerCurveMQ& servers, std::function<int64_t()> clock);
  // Clock and reported sizes of servers that go: another object may take
  // their address.
  static void forget(const ServerCurveMQ* servers);
};

}  // namespace comm::datalayer

#pragma once
// What tests and benchmarks look at inside a client and the library does
// not offer: the broker's capabilities as the client took them, the
// request-id counter, set to reach its wrap, and a subscription manager of
// their own.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "client.h"

namespace comm::datalayer {

class ClientTestAccess {
 public:
  // A client with a subscription manager of the test's own in place of the
  // library's.
  static std::unique_ptr<Client> make(void* context, const std::string& connectionString, ControlComm* control,
                                      ClientOptions options, const ClientSubscriptionsFactory& subscriptions) {
    return std::unique_ptr<Client>(
        new Client(context, connectionString, nullptr, control, std::move(options), subscriptions));
  }
  static uint32_t bulkMax(const Client& client) { return client.m_bulkMax.load(); }
  static uint32_t maximumMessageSize(const Client& client) { return client.m_maxMessageSize.load(); }
  static bool multiRegister(const Client& client) { return client.m_multiRegister.load(); }
  static void setLastRequestId(Client& client, uint32_t id) {
    std::lock_guard<InheritRecursiveMutex> lock(client.m_requestLock);
    client.m_lastRequestId = id;
  }
};

}  // namespace comm::datalayer

#pragma once
// What tests and benchmarks look at inside a client and the library does
// not offer: the broker's capabilities as the client took them, the
// request-id counter, set to reach its wrap.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "client.h"

namespace comm::datalayer {

class ClientTestAccess {
 public:
  static uint32_t bulkMax(const Client& client) { return client.m_bulkMax.load(); }
  static uint32_t maximumMessageSize(const Client& client) { return client.m_maxMessageSize.load(); }
  static bool multiRegister(const Client& client) { return client.m_multiRegister.load(); }
  static void setLastRequestId(Client& client, uint32_t id) {
    std::lock_guard<InheritRecursiveMutex> lock(client.m_requestLock);
    client.m_lastRequestId = id;
  }
};

}  // namespace comm::datalayer

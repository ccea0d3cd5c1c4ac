#pragma once

// Message counters of one ZeroMQ connection, by direction and message type,
// with their byte counts, served read-only below a base address:
// <base>/<kind> and <base>/<kind>/<type> (uint32), <base>/<kind>/bytes
// (uint64). The broker has one for its frontend and backend, every
// provider one for its connection to the broker.
//
// Threads: count runs in the thread of the counted connection, the node
// requests in the thread of the provider the nodes live on; the counters
// are relaxed atomics, the counts carry no ordering with other data.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "zmq_message.h"

namespace comm::datalayer {

class StatsProvider : public NodeBase {
 public:
  enum SocketType : uint32_t { FRONTEND_IN = 0, FRONTEND_OUT = 1, BACKEND_IN = 2, BACKEND_OUT = 3 };

  // providerSide: only the backend kinds are browsed. A null provider
  // registers nothing.
  StatsProvider(IProvider* provider, std::string base, bool providerSide);
  ~StatsProvider() override;
  StatsProvider(const StatsProvider&) = delete;
  StatsProvider& operator=(const StatsProvider&) = delete;

  // Four names and a null pointer.
  static const char* const* enumNamesSocketType();

  // Out-of-range kinds and types change nothing.
  void count(SocketType socket, ZmqMessage::MessageTypes type, uint64_t bytes) noexcept {
    if (socket >= kSocketTypes || type >= kMessageTypes) return;
    addTo(m_messages[socket], 1);
    addTo(m_perType[socket][type], 1);
    addTo(m_bytes[socket], bytes);
  }

  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

 private:
  // Only the thread that owns the counted connection counts, so a plain load
  // and store does what a locked read-modify-write would; readers on other
  // threads see whole words.
  template <typename T>
  static void addTo(std::atomic<T>& counter, uint64_t amount) noexcept {
    counter.store(static_cast<T>(counter.load(std::memory_order_relaxed) + amount), std::memory_order_relaxed);
  }

  // The segments below the base; false when address does not lie there.
  [[gnu::visibility("hidden")]] bool segmentsOf(const std::string& address, std::vector<std::string>& segments) const;

  static constexpr uint32_t kSocketTypes = 4;
  static constexpr uint32_t kMessageTypes = ZmqMessage::MAX_TYPE + 1;

  IProvider* m_provider;
  std::string m_base;
  std::array<std::atomic<uint32_t>, kSocketTypes> m_messages{};
  std::array<std::array<std::atomic<uint32_t>, kMessageTypes>, kSocketTypes> m_perType{};
  std::array<std::atomic<uint64_t>, kSocketTypes> m_bytes{};
  bool m_providerSide;
};

}  // namespace comm::datalayer

#pragma once

// Bounds on the TCP connections of the broker's endpoints: per peer
// address, in all, and a reserve of descriptors kept free for the rest of
// the process. Every descriptor a TCP peer holds is one the ipc endpoints,
// files and threads of the host cannot have, and ZeroMQ ends the process
// when an ipc accept finds the table full.
//
// ZeroMQ accepts by itself; the guard learns of each connection from the
// socket monitor (accepted, disconnected, with the descriptor) in a thread
// of its own, and ends one beyond a bound with shutdown(): ZeroMQ then sees
// it close and releases it. A refused peer sees its connection end; its
// ZeroMQ socket retries later by itself.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace comm::datalayer {

struct ConnectionLimits {
  uint32_t maxConnections = 1024;       // all TCP endpoints together
  uint32_t maxPerAddress = 128;         // from one peer address
  uint32_t descriptorReserve = 64;      // at least; an eighth of the limit when that is more
};

class ConnectionGuard {
 public:
  ConnectionGuard(void* context, ConnectionLimits limits);
  ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  // Watches the connections of a socket; in the socket's own thread, before
  // start. reportEnds: every connection of it that ends is reported (TCP
  // or not), by its descriptor, to takeEnded.
  bool watch(void* socket, bool reportEnds = false);
  void start();
  void stop();

  // Socket that becomes readable when ended connections wait (a PAIR, for
  // the starting thread to poll and drain; null before start); and the
  // descriptors of the connections that ended since the last call.
  void* endedSocket() const { return m_endedIn; }
  std::vector<int> takeEnded();

  // Readable from any thread.
  size_t connections() const { return m_count.load(); }
  uint64_t refused() const { return m_refused.load(); }

  // Whether a new connection from a peer with `fromAddress` connections
  // already, `total` in all, on descriptor `fd` of a table of `limit`
  // entries, is refused.
  static bool refuses(const ConnectionLimits& limits, size_t fromAddress, size_t total, int fd, uint64_t limit);

 private:
  struct Event {
    uint16_t id = 0;
    int value = 0;
    bool report = false;
    std::string endpoint;
  };
  struct Connection {
    std::string address;
    bool counted = false;
  };
  void run();
  void handle(const std::vector<Event>& batch);
  void accepted(int fd, const std::string& endpoint);
  void disconnected(int fd);

  void* m_context;
  ConnectionLimits m_limits;
  std::vector<void*> m_monitors;  // guard thread once started
  std::vector<bool> m_reportEnds;  // per monitor
  void* m_wake = nullptr;         // caller side of the stop pair
  void* m_wakeInner = nullptr;    // guard thread side
  std::string m_wakeAddress;
  std::thread m_thread;
  std::map<int, Connection> m_connections;       // guard thread only
  std::map<std::string, size_t> m_perAddress;    // guard thread only
  void* m_endedIn = nullptr;   // starting thread's side
  void* m_endedOut = nullptr;  // guard thread's side
  std::mutex m_endedLock;
  std::vector<int> m_ended;  // under m_endedLock
  std::atomic<size_t> m_count{0};
  std::atomic<uint64_t> m_refused{0};
};

}  // namespace comm::datalayer

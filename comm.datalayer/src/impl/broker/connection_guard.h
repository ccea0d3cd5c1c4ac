#pragma once

// Bounds on the connections of the broker's endpoints (TCP per peer
// address and in all, ipc in all), and a reserve of descriptors kept free
// for the rest of the process. Every descriptor a peer holds is one the
// files and threads of the host cannot have, and ZeroMQ ends the process
// when an ipc accept finds the table full.
//
// A connection is pending until the broker admits a message of it (for TCP
// with a token check: one whose token passed); then it is a session.
// Pending ones are bounded apart from sessions: when their bound is
// reached the oldest pending one of the same kind (and address) is closed,
// so idle or tokenless connections never keep out a client that completes
// its handshake. A session beyond its bound stays pending and its message
// is refused with DL_TOO_MANY_OPERATIONS by the caller.
//
// ZeroMQ accepts by itself; the guard learns of each connection from the
// socket monitor (accepted, disconnected, with the descriptor) in a thread
// of its own, and ends one with shutdown(): ZeroMQ then sees it close and
// releases it. A refused peer sees its connection end; its ZeroMQ socket
// retries later by itself.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace comm::datalayer {

struct ConnectionLimits {
  uint32_t maxConnections = 1024;       // TCP sessions of all TCP endpoints together
  uint32_t maxPerAddress = 128;         // TCP sessions from one peer address
  uint32_t maxPending = 256;            // TCP connections not yet admitted, in all
  uint32_t maxPendingPerAddress = 32;   // and from one peer address
  uint32_t ipcMaxConnections = 4096;    // ipc sessions of all ipc endpoints together
  uint32_t ipcMaxPending = 256;         // ipc connections not yet admitted, in all
  uint32_t descriptorReserve = 64;      // at least; an eighth of the limit when that is more
};

class ConnectionGuard {
 public:
  [[gnu::visibility("hidden")]] ConnectionGuard(void* context, ConnectionLimits limits);
  [[gnu::visibility("hidden")]] ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  // Watches the connections of a socket; in the socket's own thread, before
  // start. reportEnds: every connection of it that ends is reported (TCP
  // or not), by its descriptor, to takeEnded.
  [[gnu::visibility("hidden")]] bool watch(void* socket, bool reportEnds = false);
  void start();
  void stop();

  // Socket that becomes readable when ended connections wait (a PAIR, for
  // the starting thread to poll and drain; null before start); and the
  // descriptors of the connections that ended since the last call.
  void* endedSocket() const { return m_endedIn; }
  [[gnu::visibility("hidden")]] std::vector<int> takeEnded();

  // Any thread: a message of the connection on `fd` was admitted. False
  // when it would be a session beyond the bounds (it stays pending);
  // true for a descriptor the guard does not count.
  [[gnu::visibility("hidden")]] bool admit(int fd);

  // Readable from any thread: TCP connections counted (pending and
  // sessions), ipc ones, and those closed at a bound.
  size_t connections() const { return m_count.load(); }
  size_t ipcConnections() const { return m_ipcCount.load(); }
  uint64_t refused() const { return m_refused.load(); }

  // Whether descriptor `fd` of a table of `limit` entries falls into the
  // reserve.
  [[gnu::visibility("hidden")]] static bool inReserve(const ConnectionLimits& limits, int fd, uint64_t limit);

 private:
  struct Event {
    uint16_t id = 0;
    int value = 0;
    bool report = false;
    std::string endpoint;
  };
  struct Connection {
    std::string address;  // TCP peer address; empty for ipc
    bool ipc = false;
    bool counted = false;
    bool session = false;
    uint64_t order = 0;  // of acceptance
  };
  struct Counts {
    size_t pending = 0;
    size_t sessions = 0;
  };
  void run();
  void handle(const std::vector<Event>& batch);
  void accepted(int fd, const std::string& endpoint);
  [[gnu::visibility("hidden")]] void disconnected(int fd);
  // Under m_lock: the counts of a connection leave the tables.
  [[gnu::visibility("hidden")]] void uncount(Connection& connection);
  // Under m_lock: closes the oldest pending connection of that kind (and
  // address unless empty); false when there is none.
  [[gnu::visibility("hidden")]] bool evictOldest(bool ipc, const std::string& address);
  [[gnu::visibility("hidden")]] void noteRefused(const char* what, const std::string& from);

  void* m_context;
  ConnectionLimits m_limits;
  std::vector<void*> m_monitors;  // guard thread once started
  std::vector<bool> m_reportEnds;  // per monitor
  void* m_wake = nullptr;         // caller side of the stop pair
  void* m_wakeInner = nullptr;    // guard thread side
  std::string m_wakeAddress;
  std::thread m_thread;
  std::mutex m_lock;
  std::map<int, Connection> m_connections;     // under m_lock
  std::map<std::string, Counts> m_perAddress;  // TCP; under m_lock
  Counts m_tcp;                                // under m_lock
  Counts m_ipc;                                // under m_lock
  uint64_t m_order = 0;                        // under m_lock
  void* m_endedIn = nullptr;   // starting thread's side
  void* m_endedOut = nullptr;  // guard thread's side
  std::mutex m_endedLock;
  std::vector<int> m_ended;  // under m_endedLock
  std::atomic<size_t> m_count{0};
  std::atomic<size_t> m_ipcCount{0};
  std::atomic<uint64_t> m_refused{0};
};

}  // namespace comm::datalayer

#pragma once

// Messages that a socket could not take at once (its peer's queue at the
// high-water mark), kept in order until the socket is writable again.
// Belongs to the one thread that sends on the socket; no lock of its own.
//
// A sender never waits on a slow peer and never loses a message silently:
// a message that cannot go now waits here, and only at the bound does the
// sender get DL_RESOURCE_UNAVAILABLE to report.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <memory>

#include "comm/datalayer/dl_result.h"
#include "zmq_message.h"

namespace comm::datalayer {

class OutgoingQueue {
 public:
  // Enough for the registrations of a large provider in one burst.
  static constexpr size_t kDefaultBound = 100000;

  explicit OutgoingQueue(size_t bound = kDefaultBound) : m_bound(bound) {}
  OutgoingQueue(const OutgoingQueue&) = delete;
  OutgoingQueue& operator=(const OutgoingQueue&) = delete;

  // Sends the message, or queues a copy of it behind those already waiting.
  // DL_OK: sent or queued (the message may be emptied). At the bound
  // DL_RESOURCE_UNAVAILABLE and the message stays as it was, so the caller
  // can answer it. A socket that cannot reach the peer at all
  // (DL_COMMUNICATION_ERROR) is not retried.
  // `first`: frames before it are not sent (as ZmqMessage::send).
  DlResult send(void* socket, ZmqMessage& message, uint64_t first = 0);
  // Queues a copy without trying the socket. DL_RESOURCE_UNAVAILABLE at
  // the bound.
  [[gnu::visibility("hidden")]] DlResult push(ZmqMessage& message, uint64_t first = 0);

  // Sends waiting messages while the socket takes them; a message the
  // socket cannot deliver at all is dropped. `done` learns of each message
  // that left the queue: its kind, the bytes sent and the send's result.
  // Returns the number still waiting.
  using Done = std::function<void(uint32_t kind, uint64_t bytes, DlResult result)>;
  size_t flush(void* socket, const Done& done = {});

  bool empty() const { return m_queue.empty(); }
  size_t size() const { return m_queue.size(); }
  size_t bound() const { return m_bound; }
  void setBound(size_t bound) { m_bound = bound; }
  void clear() { m_queue.clear(); }

 private:
  struct Entry {
    std::unique_ptr<ZmqMessage> message;
    uint64_t first = 0;
  };
  std::deque<Entry> m_queue;
  size_t m_bound;
};

// Outgoing queues of one thread per peer of its sockets: a ROUTER's peer is
// named by the identity frame a message leads with, a DEALER has one. A
// full peer never holds up the others. Sockets should refuse at once
// (ZMQ_ROUTER_MANDATORY, send time-out 0) for the queues to be used.
class PeerQueues {
 public:
  explicit PeerQueues(size_t bound = OutgoingQueue::kDefaultBound) : m_bound(bound) {}
  PeerQueues(const PeerQueues&) = delete;
  PeerQueues& operator=(const PeerQueues&) = delete;

  // Sends from frame `first` on; a ROUTER's peer is the frame at `first`,
  // or `identity` when given (sent ahead of the message). Results as
  // OutgoingQueue::send, the bound being per peer.
  DlResult send(void* socket, ZmqMessage& message, uint64_t first = 0, const zmq_msg_t* identity = nullptr);
  // Retries every waiting message; true when some still wait.
  bool flush(const OutgoingQueue::Done& done = {});
  bool waiting() const { return !m_queues.empty(); }
  [[gnu::visibility("hidden")]] size_t waitingMessages() const {
    size_t count = 0;
    for (const auto& entry : m_queues) count += entry.second->size();
    return count;
  }
  void setBound(size_t bound) { m_bound = bound; }
  size_t bound() const { return m_bound; }
  // Forgets what waits on a socket about to be closed.
  [[gnu::visibility("hidden")]] void forget(void* socket);
  // Messages its owner gave up on (the peer gone or at the bound), counted
  // by the owner; readable from any thread.
  void countDropped(bool notification) {
    (notification ? m_droppedNotifications : m_droppedAnswers).fetch_add(1, std::memory_order_relaxed);
  }
  uint64_t droppedNotifications() const { return m_droppedNotifications.load(std::memory_order_relaxed); }
  uint64_t droppedAnswers() const { return m_droppedAnswers.load(std::memory_order_relaxed); }

 private:
  struct Key {
    void* socket;
    std::string peer;
    bool operator<(const Key& other) const {
      return socket != other.socket ? socket < other.socket : peer < other.peer;
    }
  };
  [[gnu::visibility("hidden")]] static Key keyOf(void* socket, const ZmqMessage& message, uint64_t first, const zmq_msg_t* identity);

  std::map<Key, std::unique_ptr<OutgoingQueue>> m_queues;  // only peers with waiting messages
  size_t m_bound;
  std::atomic<uint64_t> m_droppedNotifications{0};
  std::atomic<uint64_t> m_droppedAnswers{0};
};

}  // namespace comm::datalayer

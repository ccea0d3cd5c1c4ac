/*
 * Sends ZeroMQ messages without waiting and holds back copies of those a socket refuses. A message
 * first tries the socket directly; on DL_WOULD_BLOCK it is queued, and later ones go behind it so
 * that their order holds until flush has emptied the queue. PeerQueues keeps one such queue per
 * socket and peer identity, and its map holds a queue only while messages wait in it.
 */
#include "outgoing_queue.h"
#include "message_readers.h"

#include <zmq.h>

namespace comm::datalayer {

DlResult OutgoingQueue::push(ZmqMessage& message, uint64_t first) {
  if (m_queue.size() >= m_bound) return DL_RESOURCE_UNAVAILABLE;
  // Frame copies share their buffers: no payload is copied.
  m_queue.push_back({std::make_unique<ZmqMessage>(message, false), first});
  return DL_OK;
}

DlResult OutgoingQueue::send(void* socket, ZmqMessage& message, uint64_t first) {
  // The direct try is allowed only with nothing waiting, or this message would overtake older
  // ones.
  if (m_queue.empty()) {
    const DlResult sent = message.send(socket, first);
    if (sent != DlResult(DL_WOULD_BLOCK)) return sent;
  }
  return push(message, first);
}

size_t OutgoingQueue::flush(void* socket, const Done& done) {
  while (!m_queue.empty()) {
    Entry& front = m_queue.front();
    // A sent message has lost its frames: the kind is read before.
    const uint32_t kind = front.message->getMessageType(0).type;
    const DlResult sent = front.message->send(socket, front.first);
    // Still no room: the front stays first for the next flush. Any other result, an error
    // included, takes it off.
    if (sent == DlResult(DL_WOULD_BLOCK)) break;
    if (done) done(kind, front.message->getBytesSent(), sent);
    m_queue.pop_front();
  }
  return m_queue.size();
}

PeerQueues::Key PeerQueues::keyOf(void* socket, const ZmqMessage& message, uint64_t first,
                                  const zmq_msg_t* identity) {
  Key key{socket, {}};
  // Without a leading identity frame the peer name stays empty: one queue for the socket.
  if (identity == nullptr && envelopeLength(message) > first) identity = message.getPart(first);
  if (identity != nullptr) {
    auto* frame = const_cast<zmq_msg_t*>(identity);
    key.peer.assign(static_cast<const char*>(zmq_msg_data(frame)), zmq_msg_size(frame));
  }
  return key;
}

DlResult PeerQueues::send(void* socket, ZmqMessage& message, uint64_t first, const zmq_msg_t* identity) {
  auto direct = [&] {
    return identity != nullptr ? message.send(socket, const_cast<zmq_msg_t*>(identity)) : message.send(socket, first);
  };
  OutgoingQueue* queue = nullptr;
  Key key;
  if (!m_queues.empty()) {
    key = keyOf(socket, message, first, identity);
    if (auto it = m_queues.find(key); it != m_queues.end()) queue = it->second.get();
  }
  if (queue == nullptr) {
    const DlResult sent = direct();
    if (sent != DlResult(DL_WOULD_BLOCK)) return sent;
    // Refused before a queue is made, so the map never gains an empty one.
    if (m_bound == 0) return DL_RESOURCE_UNAVAILABLE;
    if (m_queues.empty()) key = keyOf(socket, message, first, identity);
    // The queue takes the bound of this moment; a later setBound reaches only queues made after
    // it.
    queue = m_queues.emplace(key, std::make_unique<OutgoingQueue>(m_bound)).first->second.get();
  }
  if (identity == nullptr) return queue->push(message, first);
  // The identity goes along as the message's first frame.
  ZmqMessage withIdentity(message, false);
  prependIdentity(withIdentity, identity);
  return queue->push(withIdentity, 0);
}

bool PeerQueues::flush(const OutgoingQueue::Done& done) {
  for (auto it = m_queues.begin(); it != m_queues.end();) {
    if (it->second->flush(it->first.socket, done) == 0) {
      it = m_queues.erase(it);
    } else {
      ++it;
    }
  }
  return !m_queues.empty();
}

void PeerQueues::forget(void* socket) {
  for (auto it = m_queues.begin(); it != m_queues.end();) {
    it = it->first.socket == socket ? m_queues.erase(it) : std::next(it);
  }
}

}  // namespace comm::datalayer

// The hops of a data-layer read with plain ZeroMQ sockets, the baseline of
// the library's round trip: a client DEALER, a broker thread routing
// between two ROUTERs and a provider DEALER answering with a fixed value.
#pragma once

#include <zmq.h>

#include <atomic>
#include <string>
#include <thread>

namespace bench {

inline void setInt(void* socket, int option, int value) { zmq_setsockopt(socket, option, &value, sizeof value); }

// The same hops with plain sockets: a broker thread routing between two
// routers and a provider thread answering with `bytes`.
class RawTopology {
 public:
  // curve: both routers are CurveZMQ servers, both dealers their clients.
  RawTopology(const std::string& front, const std::string& back, size_t bytes, bool curve = false, int limitMs = 5000)
      : m_limitMs(limitMs), m_answer(bytes, 7) {
    m_context = zmq_ctx_new();
    m_frontend = zmq_socket(m_context, ZMQ_ROUTER);
    m_backend = zmq_socket(m_context, ZMQ_ROUTER);
    char serverPublic[41] = {};
    char serverSecret[41] = {};
    zmq_curve_keypair(serverPublic, serverSecret);
    for (void* s : {m_frontend, m_backend}) {
      setInt(s, ZMQ_RCVTIMEO, m_limitMs);
      setInt(s, ZMQ_LINGER, 0);
      if (curve) {
        setInt(s, ZMQ_CURVE_SERVER, 1);
        zmq_setsockopt(s, ZMQ_CURVE_SECRETKEY, serverSecret, 40);
      }
    }
    zmq_bind(m_frontend, front.c_str());
    zmq_bind(m_backend, back.c_str());
    auto dealer = [&] {
      void* socket = zmq_socket(m_context, ZMQ_DEALER);
      setInt(socket, ZMQ_LINGER, 0);
      setInt(socket, ZMQ_RCVTIMEO, m_limitMs);
      if (curve) {
        char ownPublic[41] = {};
        char ownSecret[41] = {};
        zmq_curve_keypair(ownPublic, ownSecret);
        zmq_setsockopt(socket, ZMQ_CURVE_SERVERKEY, serverPublic, 40);
        zmq_setsockopt(socket, ZMQ_CURVE_PUBLICKEY, ownPublic, 40);
        zmq_setsockopt(socket, ZMQ_CURVE_SECRETKEY, ownSecret, 40);
      }
      return socket;
    };
    m_provider = dealer();
    zmq_setsockopt(m_provider, ZMQ_ROUTING_ID, "prov", 4);
    zmq_connect(m_provider, back.c_str());
    m_client = dealer();
    zmq_connect(m_client, front.c_str());
    zmq_send(m_provider, "hello", 5, 0);  // the broker learns the provider
    char buffer[8];
    zmq_recv(m_backend, buffer, sizeof buffer, 0);
    zmq_recv(m_backend, buffer, sizeof buffer, 0);
    m_broker = std::thread([this] { route(); });
    m_serving = std::thread([this] { serve(); });
  }
  ~RawTopology() {
    m_stop.store(true);
    m_broker.join();
    m_serving.join();
    for (void* s : {m_client, m_provider, m_frontend, m_backend}) zmq_close(s);
    zmq_ctx_term(m_context);
  }

  // False when no answer came within the limit.
  bool roundTrip(const std::string& request) {
    zmq_send(m_client, request.data(), request.size(), 0);
    zmq_msg_t reply;
    zmq_msg_init(&reply);
    const bool answered = zmq_msg_recv(&reply, m_client, 0) >= 0;
    zmq_msg_close(&reply);
    return answered;
  }

 private:
  // Moves every frame of one message from `from` to `to`, after `prefix`.
  static void relay(void* from, void* to, const void* prefix, size_t prefixSize) {
    if (prefix != nullptr) zmq_send(to, prefix, prefixSize, ZMQ_SNDMORE);
    while (true) {
      zmq_msg_t frame;
      zmq_msg_init(&frame);
      zmq_msg_recv(&frame, from, 0);
      const bool more = zmq_msg_more(&frame) != 0;
      zmq_msg_send(&frame, to, more ? ZMQ_SNDMORE : 0);
      if (!more) break;
    }
  }

  void route() {
    zmq_pollitem_t items[2] = {{m_frontend, 0, ZMQ_POLLIN, 0}, {m_backend, 0, ZMQ_POLLIN, 0}};
    while (!m_stop.load()) {
      if (zmq_poll(items, 2, 20) <= 0) continue;
      if (items[0].revents & ZMQ_POLLIN) relay(m_frontend, m_backend, "prov", 4);
      if (items[1].revents & ZMQ_POLLIN) {
        char identity[16];
        zmq_recv(m_backend, identity, sizeof identity, 0);  // the provider's: dropped
        relay(m_backend, m_frontend, nullptr, 0);
      }
    }
  }

  void serve() {
    zmq_pollitem_t item{m_provider, 0, ZMQ_POLLIN, 0};
    while (!m_stop.load()) {
      if (zmq_poll(&item, 1, 20) <= 0) continue;
      zmq_msg_t client;
      zmq_msg_init(&client);
      zmq_msg_recv(&client, m_provider, 0);
      zmq_msg_t request;
      zmq_msg_init(&request);
      zmq_msg_recv(&request, m_provider, 0);
      zmq_msg_close(&request);
      zmq_msg_send(&client, m_provider, ZMQ_SNDMORE);
      zmq_send(m_provider, m_answer.data(), m_answer.size(), 0);
    }
  }

  int m_limitMs;
  void* m_context;
  void* m_frontend;
  void* m_backend;
  void* m_provider;
  void* m_client;
  std::string m_answer;
  std::atomic<bool> m_stop{false};
  std::thread m_broker;
  std::thread m_serving;
};

}  // namespace bench

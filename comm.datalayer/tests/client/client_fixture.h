#pragma once

// Fixtures of the client tests: a bare ROUTER socket that plays the broker
// by hand and the real broker thread on endpoints of its own; the provider
// played with the wire message is the shared raw provider.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zmq.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "broker.h"
#include "support/broker_env.h"
#include "support/environment.h"
#include "support/raw_provider.h"
#include "support/wait.h"
#include "client.h"
#include "comm/datalayer/variant.h"
#include "zmq_message.h"
#include "support/message_values.h"

namespace comm::datalayer::test {

using MessagePtr = std::unique_ptr<ZmqMessage>;

// Waits that keep the tests short; the defaults are covered by reading.
inline ClientOptions fastOptions() {
  ClientOptions options;
  options.idlePingMs = 30000;
  options.responseMs = 3000;
  options.reconnectMs = 50;
  options.readyWaitMs = 2000;
  options.disconnectPauseMs = 5;
  return options;
}

// A wait for a callback on the client thread.
class Signal {
 public:
  void notify() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_count;
    m_cond.notify_all();
  }
  bool waitFor(int count = 1, long timeoutMs = kWaitMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_count >= count; });
  }
  int count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  int m_count = 0;
};

// Records one answer given to a callback.
struct Answer {
  std::mutex mutex;
  DlResult result;
  Variant value;
  bool hasValue = false;
  Variant detail;
  bool hasDetail = false;
  std::thread::id thread;
  Signal done;

  IClient::ResponseCallback callback() {
    return [this](DlResult r, const Variant* v) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        result = r;
        hasValue = v != nullptr;
        if (v != nullptr) value = *v;
        thread = std::this_thread::get_id();
      }
      done.notify();
    };
  }
  IClient::ResponseDetailCallback detailCallback() {
    return [this](DlResult r, const Variant* v, const Variant* d) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        result = r;
        hasValue = v != nullptr;
        if (v != nullptr) value = *v;
        hasDetail = d != nullptr;
        if (d != nullptr) detail = *d;
        thread = std::this_thread::get_id();
      }
      done.notify();
    };
  }
  DlResult get() {
    std::lock_guard<std::mutex> lock(mutex);
    return result;
  }
};

// A ROUTER socket that stands in for the broker; the test answers by hand.
class FakeBroker {
 public:
  FakeBroker(void* context, const std::string& endpoint, const char* serverSecretKey = nullptr) {
    m_socket = zmq_socket(context, ZMQ_ROUTER);
    const int linger = 0;
    zmq_setsockopt(m_socket, ZMQ_LINGER, &linger, sizeof linger);
    if (serverSecretKey != nullptr) {
      const int server = 1;
      zmq_setsockopt(m_socket, ZMQ_CURVE_SERVER, &server, sizeof server);
      zmq_setsockopt(m_socket, ZMQ_CURVE_SECRETKEY, serverSecretKey, 40);
    }
    m_bound = zmq_bind(m_socket, endpoint.c_str()) == 0;
  }
  ~FakeBroker() { zmq_close(m_socket); }
  FakeBroker(const FakeBroker&) = delete;
  FakeBroker& operator=(const FakeBroker&) = delete;

  bool bound() const { return m_bound; }
  void* socket() const { return m_socket; }

  MessagePtr receive(long timeoutMs = kWaitMs) {
    zmq_pollitem_t item{m_socket, 0, ZMQ_POLLIN, 0};
    if (zmq_poll(&item, 1, timeoutMs) != 1) return nullptr;
    auto message = std::make_unique<ZmqMessage>(ZmqMessage::UNKNOWN, "", 0, Variant());
    message->recv(m_socket);
    return message;
  }
  // Next message that is not of the given kinds (those are answered DL_OK).
  MessagePtr receiveSkipping(std::initializer_list<uint32_t> answered, long timeoutMs = kWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      MessagePtr message = receive(timeoutMs);
      if (!message) return nullptr;
      const uint32_t kind = message->getMessageType(0).type;
      bool skip = false;
      for (uint32_t k : answered) skip = skip || k == kind;
      if (!skip) return message;
      message->setStatusCode(DL_OK, 0);
      send(*message);
    }
    return nullptr;
  }
  // The next request that is neither a ping nor a capabilities request.
  MessagePtr receiveRequest(long timeoutMs = kWaitMs) {
    return receiveSkipping({ZmqMessage::PING, ZmqMessage::CAPABILITIES}, timeoutMs);
  }
  void send(ZmqMessage& message) { message.send(m_socket, uint64_t{0}); }
  // Sends raw frames behind the envelope of a received message.
  void sendRaw(const ZmqMessage& envelopeOf, const std::vector<std::string>& frames) {
    for (uint64_t i = 0; i < envelopeLength(envelopeOf); ++i) {
      zmq_msg_t* part = envelopeOf.getPart(i);
      zmq_send(m_socket, zmq_msg_data(part), zmq_msg_size(part), ZMQ_SNDMORE);
    }
    for (size_t i = 0; i < frames.size(); ++i) {
      zmq_send(m_socket, frames[i].data(), frames[i].size(), i + 1 < frames.size() ? ZMQ_SNDMORE : 0);
    }
  }
  // Answers a capabilities request with the given values.
  void answerCapabilities(ZmqMessage& request, uint32_t bulkMax, uint32_t maximumMessageSize);

 private:
  void* m_socket;
  bool m_bound = false;
};

inline std::string stringOf(const Variant& value) {
  return value.getType() == VariantType::STRING && value.getString() != nullptr ? value.getString() : "<none>";
}

// Answers every entry with a string value "<address>@<tag>".
inline void answerAll(ZmqMessage& request, const std::string& tag, DlResult status = DL_OK) {
  for (uint64_t n = 0; n < request.getDataCount(); ++n) {
    Variant value;
    const char* address = addressText(request, n);
    value.setValue(std::string(address == nullptr ? "" : address) + "@" + tag);
    request.setData(&value, n);
    request.setStatusCode(status, n);
  }
}

// A JSON web token with the given payload (the signature is not looked at).
std::string makeJwt(const std::string& payloadJson);

}  // namespace comm::datalayer::test

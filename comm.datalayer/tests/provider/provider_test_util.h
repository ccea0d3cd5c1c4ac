#pragma once

// Helpers of the provider tests: a settable clock for the time-out passes,
// handlers that answer in the ways the dispatcher has to cope with, and
// request messages as the broker forwards them.

#include <zmq.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/node_base.h"
#include "support/fake_clock.h"
#include "timeout.h"
#include "comm/datalayer/variant.h"
#include "zmq_message.h"
#include "support/message_values.h"

namespace comm::datalayer::test {

inline std::string stringOf(const Variant& value) {
  return value.getType() == VariantType::STRING && value.getString() != nullptr ? value.getString() : "<none>";
}

// Answers every read at once with "<address>:<tag>", writes with the
// written value; counts calls.
class EchoNode : public NodeBase {
 public:
  explicit EchoNode(std::string tag = "echo") : m_tag(std::move(tag)) {}
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    ++reads;
    Variant value;
    value.setValue(address + ":" + m_tag);
    callback(DL_OK, &value);
  }
  void onWrite(const std::string&, const Variant* data, const ResponseCallback& callback) override {
    ++writes;
    callback(DL_OK, data);
  }
  void onBrowse(const std::string& address, const ResponseCallback& callback) override {
    Variant value;
    value.setValue(std::vector<std::string>{address + "-child"});
    callback(DL_OK, &value);
  }
  std::atomic<int> reads{0};
  std::atomic<int> writes{0};

 private:
  std::string m_tag;
};

// Keeps every callback; the test answers when it likes.
class LaterNode : public NodeBase {
 public:
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    std::lock_guard<std::mutex> lock(m_lock);
    addresses.push_back(address);
    callbacks.push_back(callback);
  }
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    onRead(address, nullptr, callback);
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(m_lock);
    return callbacks.size();
  }
  ResponseCallback take(size_t i) {
    std::lock_guard<std::mutex> lock(m_lock);
    return callbacks.at(i);
  }
  std::vector<std::string> addresses;
  std::vector<ResponseCallback> callbacks;

 private:
  std::mutex m_lock;
};

// A request as the broker hands it to a provider: behind a routing envelope.
inline std::unique_ptr<ZmqMessage> brokerRequest(ZmqMessage::MessageTypes kind, const std::string& address,
                                                 uint32_t requestId, const Variant* data = nullptr) {
  auto message = std::make_unique<ZmqMessage>(kind, address, requestId, Variant());
  if (data != nullptr) {
    message->setData(data, 0);
  }
  zmq_msg_t identity;
  zmq_msg_init_size(&identity, 5);
  std::memcpy(zmq_msg_data(&identity), "cli-1", 5);
  prependIdentity(*message, &identity);
  zmq_msg_close(&identity);
  return message;
}

}  // namespace comm::datalayer::test

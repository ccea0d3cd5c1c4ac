// The wire message as a peer sends it: the input is cut into frames (each
// a two-byte little-endian length and its bytes), sent over an in-process
// pair and received the way broker, client and provider receive. Every
// accessor runs on what was accepted; an accepted message sent on must be
// received again with the same layout.

#include <zmq.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "comm/datalayer/variant.h"
#include "message_readers.h"
#include "zmq_message.h"

using comm::datalayer::Variant;
using comm::datalayer::ZmqMessage;

namespace {

struct Pair {
  void* context = zmq_ctx_new();
  void* in = zmq_socket(context, ZMQ_PAIR);
  void* out = zmq_socket(context, ZMQ_PAIR);
  Pair() {
    zmq_bind(out, "inproc://fuzz-wire-message");
    zmq_connect(in, "inproc://fuzz-wire-message");
  }
};

Pair& pair() {
  static Pair p;
  return p;
}

void drain(void* socket) {
  zmq_msg_t part;
  zmq_msg_init(&part);
  while (zmq_msg_recv(&part, socket, ZMQ_DONTWAIT) >= 0) {
  }
  zmq_msg_close(&part);
}

void touch(ZmqMessage& message) {
  (void)validateMessage(message);
  (void)message.getProtocolVersion();
  (void)message.checkProtocolVersion();
  comm::datalayer::ValueView token;
  (void)tokenValue(message, token);
  const uint64_t count = message.getDataCount() < 64 ? message.getDataCount() : 64;
  for (uint64_t n = 0; n < count; ++n) {
    (void)message.getMessageType(n);
    (void)message.getRequestID(n);
    (void)message.getStatusCode(n);
    (void)message.getTimestamp(n);
    (void)addressText(message, n);
    Variant value;
    (void)messageValue(message, value, n);
    comm::datalayer::ValueView view;
    (void)dataValue(message, view, n);
    (void)message.getDetail(n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> frames;
  size_t at = 0;
  while (at + 2 <= size && frames.size() < 64) {
    const size_t length = data[at] | (size_t{data[at + 1]} << 8);
    at += 2;
    const size_t take = length <= size - at ? length : size - at;
    frames.emplace_back(data + at, data + at + take);
    at += take;
  }
  if (frames.empty()) return 0;

  Pair& p = pair();
  for (size_t i = 0; i < frames.size(); ++i) {
    zmq_send(p.in, frames[i].data(), frames[i].size(), i + 1 < frames.size() ? ZMQ_SNDMORE : 0);
  }
  ZmqMessage message(ZmqMessage::UNKNOWN, "", 0, Variant());
  const bool received = static_cast<int32_t>(message.recv(p.out)) >= 0;
  drain(p.out);
  if (!received) return 0;
  touch(message);
  if (static_cast<int32_t>(validateMessage(message)) < 0) return 0;

  // Round trip: what was accepted goes out and comes back alike.
  const uint64_t parts = partCount(message);
  const uint64_t entries = message.getDataCount();
  if (static_cast<int32_t>(message.send(p.in, uint64_t{0})) < 0) return 0;
  ZmqMessage again(ZmqMessage::UNKNOWN, "", 0, Variant());
  if (static_cast<int32_t>(again.recv(p.out)) < 0) std::abort();
  drain(p.out);
  if (partCount(again) != parts || again.getDataCount() != entries) std::abort();
  touch(again);
  return 0;
}

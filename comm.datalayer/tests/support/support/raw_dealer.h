#pragma once

// One raw DEALER peer that speaks the wire message by hand: a client or a
// provider played by the test, on any endpoint, with or without CurveZMQ.

#include <memory>
#include <string>
#include <vector>

#include "support/wait.h"
#include "zmq_message.h"

namespace comm::datalayer::test {

using MessagePtr = std::unique_ptr<ZmqMessage>;

struct DealerOptions {
  std::string identity;        // empty: ZeroMQ's
  int receiveQueue = 0;        // receive high-water mark; 0: ZeroMQ's
  std::string curveServerKey;  // non-empty: CurveZMQ with a fresh key pair of the peer
};

class RawDealer {
 public:
  RawDealer(void* context, const std::string& endpoint, const std::string& identity = "", int receiveQueue = 0);
  RawDealer(void* context, const std::string& endpoint, const DealerOptions& options);
  virtual ~RawDealer();
  RawDealer(const RawDealer&) = delete;
  RawDealer& operator=(const RawDealer&) = delete;

  void send(ZmqMessage& message);
  void sendRaw(const std::vector<std::string>& frames);
  // Null when nothing arrives in time.
  MessagePtr receive(long timeoutMs = kWaitMs);
  // The next message that is not an idle ping of the broker (those are
  // answered).
  MessagePtr receiveRequest(long timeoutMs = kWaitMs);
  void* socket() const { return m_socket; }

 private:
  void* m_socket;
};

}  // namespace comm::datalayer::test

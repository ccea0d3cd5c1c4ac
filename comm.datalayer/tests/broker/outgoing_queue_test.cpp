// Outgoing queues of a sender thread: what a peer cannot take now waits in
// order, a full peer does not hold up others, the bound is reported.

#include <gtest/gtest.h>
#include <zmq.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "outgoing_queue.h"
#include "support/environment.h"
#include "support/raw_dealer.h"
#include "support/message_values.h"

namespace comm::datalayer::test {
namespace {

// Only for options whose value is an int, since the size passed is that of an int.
void setInt(void* socket, int option, int value) { zmq_setsockopt(socket, option, &value, sizeof value); }

class OutgoingQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_context = zmq_ctx_new();
    m_endpoint = "inproc://" + uniqueName("outgoing");
    m_router = zmq_socket(m_context, ZMQ_ROUTER);
    // Mandatory routing makes a send to an unknown identity or a full peer fail instead of
    // dropping the message silently; with the zero send timeout the full case comes back at once
    // rather than blocking the test.
    setInt(m_router, ZMQ_ROUTER_MANDATORY, 1);
    setInt(m_router, ZMQ_SNDTIMEO, 0);
    // A small limit lets a few unread messages fill a peer's pipe, so the rest must wait in
    // PeerQueues.
    setInt(m_router, ZMQ_SNDHWM, 2);
    setInt(m_router, ZMQ_LINGER, 0);
    ASSERT_EQ(zmq_bind(m_router, m_endpoint.c_str()), 0);
  }
  void TearDown() override {
    // zmq_ctx_term blocks until the context's sockets are closed, so the peers go first, then the
    // router, then the context.
    m_peers.clear();
    zmq_close(m_router);
    zmq_ctx_term(m_context);
  }

  // A peer that reads nothing until asked to; the router learns it from its
  // hello.
  RawDealer& peer(const std::string& identity) {
    // Held by pointer so that a reference returned earlier stays valid when the vector grows for
    // the next peer.
    m_peers.push_back(std::make_unique<RawDealer>(m_context, m_endpoint, identity, 2));
    ZmqMessage hello(ZmqMessage::PING, "", 0, Variant());
    m_peers.back()->send(hello);
    ZmqMessage received(ZmqMessage::UNKNOWN, "", 0, Variant());
    // Taking in the hello lets the router tie the new pipe to its identity; before that a
    // mandatory send to this peer could fail as unreachable.
    EXPECT_TRUE(static_cast<int32_t>(received.recv(m_router)) >= 0);
    return *m_peers.back();
  }

  // A message to the peer: its identity leads.
  static std::unique_ptr<ZmqMessage> to(const std::string& identity, uint32_t id) {
    auto message = std::make_unique<ZmqMessage>(ZmqMessage::READ, "q/v", id, Variant());
    zmq_msg_t frame;
    zmq_msg_init_size(&frame, identity.size());
    std::memcpy(zmq_msg_data(&frame), identity.data(), identity.size());
    prependIdentity(*message, &frame);
    zmq_msg_close(&frame);
    return message;
  }

  // Reads while the queues are retried, as the broker thread does: its
  // poll lets the router learn that the peer has read.
  std::vector<uint32_t> readAll(RawDealer& peer, PeerQueues& queues) {
    std::vector<uint32_t> ids;
    while (true) {
      zmq_pollitem_t item{m_router, 0, ZMQ_POLLOUT, 0};
      zmq_poll(&item, 1, 1);
      queues.flush();
      // An empty receive ends the loop only when nothing waits any more: while messages are queued
      // it retries after 5 ms, and once the queues are empty it allows kSilenceMs for what is
      // still in the pipe.
      MessagePtr message = peer.receive(queues.waiting() ? 5 : kSilenceMs);
      if (message) {
        ids.push_back(message->getRequestID(0));
      } else if (!queues.waiting()) {
        return ids;
      }
    }
  }

  void* m_context = nullptr;
  void* m_router = nullptr;
  std::string m_endpoint;
  std::vector<std::unique_ptr<RawDealer>> m_peers;
};

TEST_F(OutgoingQueueTest, AFullPeerWaitsInOrderWithoutHoldingUpOthers) {
  RawDealer& slow = peer("slow");
  RawDealer& other = peer("other");
  PeerQueues queues(1000);
  constexpr uint32_t kMessages = 200;
  // DL_OK means accepted, not delivered: the pipe takes the first few and the others wait, well
  // below the bound of 1000.
  for (uint32_t id = 1; id <= kMessages; ++id) ASSERT_EQ(queues.send(m_router, *to("slow", id)), DL_OK);
  EXPECT_TRUE(queues.waiting());

  // Sent while the backlog of slow is still there, so its arrival shows that one peer's queue does
  // not block another's.
  ASSERT_EQ(queues.send(m_router, *to("other", 7)), DL_OK);
  MessagePtr passed = other.receive();
  ASSERT_TRUE(passed);
  EXPECT_EQ(passed->getRequestID(0), 7u);

  std::vector<uint32_t> expected;
  for (uint32_t id = 1; id <= kMessages; ++id) expected.push_back(id);
  EXPECT_EQ(readAll(slow, queues), expected);
  EXPECT_FALSE(queues.waiting());
}

TEST_F(OutgoingQueueTest, TheBoundIsReportedAndLeavesTheMessageToAnswer) {
  RawDealer& slow = peer("slow");
  constexpr size_t kBound = 5;
  PeerQueues queues(kBound);
  uint32_t accepted = 0;
  std::unique_ptr<ZmqMessage> refused;
  // Stops at the first refusal. If the pipe takes n messages, n + 5 are accepted and the refused
  // one has id n + 6, which is accepted + 1.
  for (uint32_t id = 1; id <= 100 && !refused; ++id) {
    auto message = to("slow", id);
    const DlResult rc = queues.send(m_router, *message);
    if (rc == DlResult(DL_OK)) {
      ++accepted;
    } else {
      EXPECT_EQ(rc, DlResult(DL_RESOURCE_UNAVAILABLE));
      refused = std::move(message);
    }
  }
  ASSERT_TRUE(refused);
  EXPECT_EQ(queues.waitingMessages(), kBound);
  // Refused whole: the sender can still answer it.
  EXPECT_EQ(refused->getRequestID(0), accepted + 1);
  EXPECT_EQ(std::string(refused->getAddressString(0)), "q/v");
  // Everything accepted arrives.
  EXPECT_EQ(readAll(slow, queues).size(), accepted);
}

TEST_F(OutgoingQueueTest, APeerThatIsGoneIsAnErrorNotAWait) {
  PeerQueues queues(10);
  // No peer has this identity, so waiting could not help: the failure is returned and nothing is
  // queued.
  EXPECT_EQ(queues.send(m_router, *to("nobody", 1)), DlResult(DL_COMMUNICATION_ERROR));
  EXPECT_FALSE(queues.waiting());
}

TEST_F(OutgoingQueueTest, ADealerWithoutPeerKeepsItsMessagesUntilOneConnects) {
  void* dealer = zmq_socket(m_context, ZMQ_DEALER);
  setInt(dealer, ZMQ_SNDTIMEO, 0);
  // Otherwise connecting would create a pipe at once, libzmq would buffer the three messages
  // itself and the queue would stay empty.
  setInt(dealer, ZMQ_IMMEDIATE, 1);  // no pipe before the peer is there
  setInt(dealer, ZMQ_LINGER, 0);
  setInt(dealer, ZMQ_RECONNECT_IVL, 10);
  TempDir dir;
  const std::string later = "ipc://" + dir.path() + "/later";
  ASSERT_EQ(zmq_connect(dealer, later.c_str()), 0);
  OutgoingQueue queue(100);
  for (uint32_t id = 1; id <= 3; ++id) {
    ZmqMessage message(ZmqMessage::REGISTER, "q/" + std::to_string(id), id, Variant());
    ASSERT_EQ(queue.send(dealer, message), DL_OK);
  }
  EXPECT_EQ(queue.size(), 3u);

  void* broker = zmq_socket(m_context, ZMQ_ROUTER);
  setInt(broker, ZMQ_LINGER, 0);
  ASSERT_EQ(zmq_bind(broker, later.c_str()), 0);
  std::vector<uint32_t> kinds;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  // The deadline turns a queue that does not empty into a failed expectation instead of a hang.
  while (!queue.empty() && std::chrono::steady_clock::now() < end) {
    zmq_pollitem_t item{dealer, 0, ZMQ_POLLOUT, 0};
    if (zmq_poll(&item, 1, 5) == 1) {
      // The callback runs once for each message leaving the queue, hence the three REGISTER kinds
      // expected below.
      queue.flush(dealer, [&](uint32_t kind, uint64_t, DlResult) { kinds.push_back(kind); });
    }
  }
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(kinds, std::vector<uint32_t>(3, ZmqMessage::REGISTER));
  for (uint32_t id = 1; id <= 3; ++id) {
    ZmqMessage received(ZmqMessage::UNKNOWN, "", 0, Variant());
    zmq_pollitem_t item{broker, 0, ZMQ_POLLIN, 0};
    ASSERT_EQ(zmq_poll(&item, 1, kWaitMs), 1);
    ASSERT_TRUE(static_cast<int32_t>(received.recv(broker)) >= 0);
    EXPECT_EQ(received.getRequestID(0), id);
  }
  // The fixture does not own these two sockets, so they are closed here, before TearDown
  // terminates the context.
  zmq_close(broker);
  zmq_close(dealer);
}

}  // namespace
}  // namespace comm::datalayer::test

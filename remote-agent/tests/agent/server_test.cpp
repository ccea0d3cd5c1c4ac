// The agent's HTTP server under slow, idle and many connections.

#include "orvanet/server/server.h"
#include "../../internal/server/server_seam.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace orvanet;

namespace {

using namespace std::chrono_literals;

// Generous: only a stalled server comes near it.
constexpr auto kPatience = 10s;
// More than the socket buffers of both ends hold.
constexpr size_t kBigAnswer = size_t{16} << 20;

class ServerTest : public ::testing::Test {
 protected:
  void start(const server::ServerLimits& limits) {
    auto handler = [this](const models::Request& request) {
      ++m_requests;
      api::Response answer;
      answer.status = 200;
      answer.headers.emplace_back("Content-Type", "text/plain");
      answer.body = request.path == "/big" ? std::string(kBigAnswer, 'g') : "ok:" + request.body;
      return answer;
    };
    ASSERT_FALSE(server::seam::initializeServer("http://127.0.0.1:0", handler, nullptr, nullptr, m_server, limits));
    m_port = m_server->Port();
  }
  void TearDown() override {
    // Peers first: the shutdown waits for every request they still hold.
    for (int fd : m_fds) ::close(fd);
    if (m_server) m_server->Shutdown();
  }

  // A connection from the given loopback address (all of 127/8 is local).
  // `receiveBuffer` (bytes) makes a peer that takes in little at a time.
  int connectFrom(const char* source, int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(m_port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote), 0);
    m_fds.push_back(fd);
    return fd;
  }
  static void sendText(int fd, const std::string& text) {
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  // What arrives until the server closes, or until `patience` passes or
  // `enough` bytes are in.
  static std::string receive(int fd, std::chrono::milliseconds patience = kPatience, size_t enough = SIZE_MAX) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + patience;
    while (text.size() < enough) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char chunk[4096];
      const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      text.append(chunk, static_cast<size_t>(got));
    }
    return text;
  }
  static std::string status(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

  std::unique_ptr<server::Server> m_server;
  int m_port = 0;
  std::atomic<int> m_requests{0};
  std::vector<int> m_fds;
};

const std::string kRequest = "GET /x HTTP/1.1\r\nHost: a\r\n\r\n";
const std::string kAnswerEnd = "\r\n\r\nok:";

TEST_F(ServerTest, NormalRequestIsAnsweredWhileTwoHundredSlowConnectionsAreOpen) {
  server::ServerLimits limits;
  limits.headerTimeout = 60s;  // the slow ones stay for the whole test
  start(limits);
  for (int i = 0; i < 200; ++i) sendText(connectFrom("127.0.0.1"), "GET /x HTTP/1.1\r\nHost: a\r\nX-Slow: ");
  httplib::Client client("127.0.0.1", m_port);
  client.set_read_timeout(kPatience);
  client.set_connection_timeout(kPatience);
  const auto answer = client.Get("/x");
  ASSERT_TRUE(answer) << "no answer within the patience";
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "ok:");
}

struct TimeoutCase {
  const char* name;
  std::string start;  // sent at once
  bool idleAfterwards;  // nothing more is sent; else one byte at a time
};

void PrintTo(const TimeoutCase& c, std::ostream* out) { *out << c.name; }

class ServerTimeouts : public ServerTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(ServerTimeouts, ASlowHeadIsAnswered408AndClosed) {
  server::ServerLimits limits;
  limits.headerTimeout = 300ms;
  start(limits);
  const int fd = connectFrom("127.0.0.1");
  sendText(fd, GetParam().start);
  std::atomic<bool> done{false};
  // A byte now and then keeps every single read short.
  std::thread dripper([&] {
    while (!done.load() && !GetParam().idleAfterwards) {
      if (::send(fd, "a", 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(50ms);
    }
  });
  const std::string answer = receive(fd);
  done = true;
  dripper.join();
  EXPECT_EQ(status(answer), "HTTP/1.1 408 Request Timeout");
  EXPECT_EQ(m_requests.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerTimeouts,
    ::testing::Values(TimeoutCase{"DrippedHead", "GET /x HTTP/1.1\r\nX-Slow: ", false},
                      TimeoutCase{"SilentHead", "GET /x HTTP/1.1\r\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The head's limit is the only one: a kept-alive connection that sends
// nothing more is closed once it has passed, without an answer, and a
// request sent before then is served.
TEST_F(ServerTest, AKeptAliveConnectionWaitsTheHeadsLimitForItsNextRequest) {
  server::ServerLimits limits;
  limits.headerTimeout = 1s;
  start(limits);
  const int fd = connectFrom("127.0.0.1");
  std::string answers;
  auto count = [&answers] {
    size_t n = 0;
    for (size_t pos = answers.find(kAnswerEnd); pos != std::string::npos; pos = answers.find(kAnswerEnd, pos + 1)) ++n;
    return n;
  };
  for (size_t round = 1; round <= 2; ++round) {
    sendText(fd, kRequest);
    while (count() < round) {
      const std::string more = receive(fd, kPatience, 1);
      if (more.empty()) break;
      answers += more;
    }
  }
  // What follows the second answer, up to the close.
  answers += receive(fd);
  ASSERT_EQ(count(), 2u) << answers;
  EXPECT_NE(answers.find("Keep-Alive: timeout=1,"), std::string::npos) << answers;  // as the server waits
  EXPECT_EQ(answers.substr(answers.size() - kAnswerEnd.size()), kAnswerEnd) << "nothing after the answers";
  // The server closed the connection; the receive did not merely give up.
  char rest = 0;
  EXPECT_EQ(::recv(fd, &rest, 1, MSG_DONTWAIT), 0) << "the head's limit did not end the connection";
  EXPECT_EQ(m_requests.load(), 2);
}

struct SlowBodyCase {
  const char* name;
  std::string head;
  std::vector<std::string> pieces;  // sent one by one with pauses
  std::string body;                 // what the handler gets
};

void PrintTo(const SlowBodyCase& c, std::ostream* out) { *out << c.name; }

SlowBodyCase lengthCase(const char* name, size_t length) {
  const std::string body(length, 'b');
  std::vector<std::string> pieces;
  for (size_t at = 0; at < length; at += length / 4 + 1) pieces.push_back(body.substr(at, length / 4 + 1));
  return {name, "PUT /x HTTP/1.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n", pieces, body};
}

class ServerSlowBodies : public ServerTest, public ::testing::WithParamInterface<SlowBodyCase> {};

// Only the head has a time limit: a body that takes many times as long is
// still read whole and answered.
TEST_P(ServerSlowBodies, ABodySlowerThanTheHeadTimeOutIsAnswered) {
  server::ServerLimits limits;
  limits.headerTimeout = 200ms;
  start(limits);
  const int fd = connectFrom("127.0.0.1");
  sendText(fd, GetParam().head);
  for (const std::string& piece : GetParam().pieces) {
    std::this_thread::sleep_for(300ms);
    sendText(fd, piece);
  }
  const std::string expected = "ok:" + GetParam().body;
  std::string all;
  while (all.find("\r\n\r\n" + expected) == std::string::npos) {
    const std::string more = receive(fd, kPatience, 1);
    if (more.empty()) break;
    all += more;
  }
  EXPECT_EQ(status(all), "HTTP/1.1 200 OK");
  EXPECT_NE(all.find("\r\n\r\n" + expected), std::string::npos) << all.substr(0, 200);
  EXPECT_EQ(m_requests.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerSlowBodies,
    ::testing::Values(lengthCase("ReadBesideTheHead", 2000),
                      lengthCase("ReadByTheRequestsTask", server::kMaxPolledBodyBytes * 4),
                      SlowBodyCase{"Chunked",
                                   "PUT /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
                                   {"3\r\nabc\r\n", "2\r\nde\r\n", "0\r\n\r\n"},
                                   "abcde"}),
    [](const auto& info) { return std::string(info.param.name); });

// Peers that send their bodies slowly or do not read their answers each
// hold a task of their own: with more of them than tasks are kept, another
// request is answered at once, and the slow ones are served in full.
TEST_F(ServerTest, SlowBodiesAndUnreadAnswersHoldNoTaskAnotherRequestNeeds) {
  server::ServerLimits limits;
  limits.workers = 2;
  start(limits);
  const size_t length = server::kMaxPolledBodyBytes * 4;
  std::vector<int> senders;
  for (int i = 0; i < 6; ++i) {
    senders.push_back(connectFrom("127.0.0.1"));
    sendText(senders.back(), "PUT /x HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(length) +
                                 "\r\n\r\n" + std::string(length / 2, 'b'));
  }
  std::vector<int> readers;
  for (int i = 0; i < 3; ++i) {
    readers.push_back(connectFrom("127.0.0.1", 4096));
    sendText(readers.back(), "GET /big HTTP/1.1\r\nHost: a\r\n\r\n");
  }
  // Every slow request has reached its handler or its body's read.
  for (int i = 0; i < 500 && m_requests.load() < 3; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(m_requests.load(), 3);

  httplib::Client client("127.0.0.1", m_port);
  client.set_read_timeout(kPatience);
  const auto answer = client.Get("/x");
  ASSERT_TRUE(answer) << "no answer beside the slow peers";
  EXPECT_EQ(answer->body, "ok:");

  for (int fd : senders) sendText(fd, std::string(length - length / 2, 'b'));
  for (int fd : senders) {
    const std::string got = receive(fd, kPatience, 64);
    EXPECT_EQ(status(got), "HTTP/1.1 200 OK");
  }
  for (int fd : readers) {
    const std::string got = receive(fd, kPatience, kBigAnswer);
    EXPECT_EQ(status(got), "HTTP/1.1 200 OK");
    const size_t bodyAt = got.find("\r\n\r\n");
    ASSERT_NE(bodyAt, std::string::npos);
    std::string rest = got.substr(bodyAt + 4);
    while (rest.size() < kBigAnswer) {
      const std::string more = receive(fd, kPatience, kBigAnswer - rest.size());
      if (more.empty()) break;
      rest += more;
    }
    EXPECT_EQ(rest.size(), kBigAnswer);
  }
  EXPECT_EQ(m_requests.load(), 3 + 1 + 6);
}

// Bytes of address space the process has mapped now.
size_t mappedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// A request for which no task can be started (no address space left for
// its stack) waits queued, the agent running on; the next task that can
// be made serves it and the request after it.
TEST_F(ServerTest, ARequestWithoutATaskToRunItWaitsForTheNextTask) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        server::ServerLimits limits;
        start(limits);
        const int first = connectFrom("127.0.0.1");
        const int second = connectFrom("127.0.0.1");
        rlimit original{};
        ::getrlimit(RLIMIT_AS, &original);
        // Room for the poller's small needs, none for a task's stack.
        rlimit tight = original;
        tight.rlim_cur = mappedBytes() + (2u << 20);
        if (::setrlimit(RLIMIT_AS, &tight) != 0) std::_Exit(3);
        sendText(first, kRequest);
        const bool waited = receive(first, 500ms).empty();
        if (::setrlimit(RLIMIT_AS, &original) != 0) std::_Exit(4);
        sendText(second, kRequest);
        const bool firstServed = receive(first, kPatience, 64).find("200 OK") != std::string::npos;
        const bool secondServed = receive(second, kPatience, 64).find("200 OK") != std::string::npos;
        std::_Exit(waited && firstServed && secondServed ? 0 : 10 + (waited ? 0 : 1) + (firstServed ? 0 : 2) +
                                                               (secondServed ? 0 : 4));
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ServerTest, ConnectionsBeyondThePeerOrTheTotalBoundAreAnswered503) {
  server::ServerLimits limits;
  limits.maxConnectionsPerPeer = 3;
  limits.maxConnections = 5;
  start(limits);
  // Kept-alive connections that were served count as open.
  std::vector<int> first;
  for (int i = 0; i < 3; ++i) {
    first.push_back(connectFrom("127.0.0.1"));
    sendText(first.back(), kRequest);
    EXPECT_NE(receive(first.back(), kPatience, 64).find("200 OK"), std::string::npos);
  }
  const int fourth = connectFrom("127.0.0.1");
  EXPECT_EQ(status(receive(fourth)), "HTTP/1.1 503 Service Unavailable");
  for (int i = 0; i < 2; ++i) {
    const int other = connectFrom("127.0.0.2");
    sendText(other, kRequest);
    EXPECT_NE(receive(other, kPatience, 64).find("200 OK"), std::string::npos);
  }
  EXPECT_EQ(status(receive(connectFrom("127.0.0.3"))), "HTTP/1.1 503 Service Unavailable");
  // A closed connection frees its place.
  ::shutdown(first[0], SHUT_RDWR);
  bool served = false;
  for (int attempt = 0; attempt < 100 && !served; ++attempt) {
    const int again = connectFrom("127.0.0.1");
    ::send(again, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
    served = receive(again, kPatience, 64).find("200 OK") != std::string::npos;
    if (!served) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(served);
}

TEST_F(ServerTest, PipelinedRequestsAndBodiesAreAnsweredInOrder) {
  start({});
  const int fd = connectFrom("127.0.0.1");
  sendText(fd, kRequest + "PUT /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc" + kRequest);
  std::string answers;
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < end) {
    const std::string more = receive(fd, 200ms, 1);
    answers += more;
    size_t bodies = 0;
    for (size_t pos = answers.find("ok:"); pos != std::string::npos; pos = answers.find("ok:", pos + 1)) ++bodies;
    if (bodies == 3 && answers.size() >= answers.rfind("ok:") + 3) break;
  }
  size_t count = 0;
  std::vector<std::string> bodies;
  for (size_t pos = answers.find(kAnswerEnd); pos != std::string::npos; pos = answers.find(kAnswerEnd, pos + 1)) {
    ++count;
    bodies.push_back(answers.substr(pos + kAnswerEnd.size(), 3));
  }
  ASSERT_EQ(count, 3u) << answers;
  EXPECT_EQ(bodies[1], "abc");
  EXPECT_EQ(m_requests.load(), 3);
}

TEST_F(ServerTest, AHeadBeyondItsBoundIsRefused) {
  start({});
  const int fd = connectFrom("127.0.0.1");
  std::string head = "GET /x HTTP/1.1\r\n";
  while (head.size() <= server::kMaxHeadBytes + 16) head += "X-Fill: " + std::string(100, 'f') + "\r\n";
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  EXPECT_EQ(status(receive(fd)), "HTTP/1.1 431 Request Header Fields Too Large");
  EXPECT_EQ(m_requests.load(), 0);
}

// A body is handed to the handler whole, so a peer could make the agent hold
// any amount: beyond the bound it is refused and never kept.
TEST_F(ServerTest, ABodyBeyondItsBoundIsRefusedUnread) {
  start({});
  const struct {
    size_t length;
    const char* status;
  } cases[] = {
      {server::kMaxBodyBytes, "HTTP/1.1 200 OK"},
      {server::kMaxBodyBytes + 1, "HTTP/1.1 413 Payload Too Large"},
  };
  int handled = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const int fd = connectFrom("127.0.0.1");
    sendText(fd, "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(c.length) + "\r\n\r\n");
    sendText(fd, std::string(c.length, 'b'));
    if (c.length <= server::kMaxBodyBytes) ++handled;
    EXPECT_EQ(status(receive(fd, kPatience, 64)), c.status);
    EXPECT_EQ(m_requests.load(), handled);
  }
}

// A binding whose host is left empty (an unset variable) listens on every
// address: IPv4 and IPv6 clients alike reach it.
TEST_F(ServerTest, ABindingWithoutAHostServesIpv4AndIpv6Clients) {
  const std::string variable = "ORVANET_SERVER_TEST_HOST_" + std::to_string(::getpid());
  ::unsetenv(variable.c_str());
  auto handler = [](const models::Request&) {
    api::Response answer;
    answer.status = 200;
    answer.headers.emplace_back("Content-Type", "text/plain");
    answer.body = "ok:";
    return answer;
  };
  ASSERT_FALSE(server::seam::initializeServer("http://${" + variable + "}:0", handler, nullptr, nullptr, m_server, {}));
  m_port = m_server->Port();
  const int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 loop6{};
  loop6.sin6_family = AF_INET6;
  loop6.sin6_addr = in6addr_loopback;
  const bool ipv6 = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&loop6), sizeof loop6) == 0;
  if (probe >= 0) ::close(probe);
  std::vector<std::string> hosts{"127.0.0.1"};
  if (ipv6) hosts.push_back("::1");
  for (const std::string& host : hosts) {
    SCOPED_TRACE(host);
    httplib::Client client(host, m_port);
    client.set_read_timeout(kPatience);
    client.set_connection_timeout(kPatience);
    const auto answer = client.Get("/x");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "ok:");
  }
}

}  // namespace

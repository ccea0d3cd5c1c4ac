// The agent's HTTP server under slow, idle and many connections.

#include "orvanet/server/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace orvanet;

namespace {

using namespace std::chrono_literals;

// Generous: only a stalled server comes near it.
constexpr auto kPatience = 10s;

class ServerTest : public ::testing::Test {
 protected:
  void start(const server::ServerLimits& limits) {
    auto handler = [this](const models::Request& request) {
      ++m_requests;
      api::Response answer;
      answer.status = 200;
      answer.headers.emplace_back("Content-Type", "text/plain");
      answer.body = "ok:" + request.body;
      return answer;
    };
    ASSERT_FALSE(server::initializeServer("http://127.0.0.1:0", handler, nullptr, nullptr, m_server, limits));
    m_port = m_server->Port();
  }
  void TearDown() override {
    if (m_server) m_server->Shutdown();
    for (int fd : m_fds) ::close(fd);
  }

  // A connection from the given loopback address (all of 127/8 is local).
  int connectFrom(const char* source) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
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

TEST_P(ServerTimeouts, ASlowHeadOrBodyIsAnswered408AndClosed) {
  server::ServerLimits limits;
  limits.headerTimeout = 300ms;
  limits.bodyTimeout = 300ms;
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
                      TimeoutCase{"SilentHead", "GET /x HTTP/1.1\r\n", true},
                      TimeoutCase{"DrippedBody", "PUT /x HTTP/1.1\r\nContent-Length: 10000\r\n\r\n", false},
                      TimeoutCase{"ShortBody", "PUT /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nab", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerTest, ALongBodyDrippedToTheHandlerTaskIsCutOffToo) {
  server::ServerLimits limits;
  limits.bodyTimeout = 300ms;
  limits.workers = 1;
  start(limits);
  const int fd = connectFrom("127.0.0.1");
  sendText(fd, "PUT /x HTTP/1.1\r\nContent-Length: 400000\r\n\r\n");
  std::atomic<bool> done{false};
  std::thread dripper([&] {
    while (!done.load() && ::send(fd, "a", 1, MSG_NOSIGNAL) == 1) std::this_thread::sleep_for(50ms);
  });
  const auto begin = std::chrono::steady_clock::now();
  const std::string answer = receive(fd);
  const auto took = std::chrono::steady_clock::now() - begin;
  done = true;
  dripper.join();
  EXPECT_LT(took, kPatience - 1s) << "the server did not end the connection";
  EXPECT_EQ(m_requests.load(), 0);
  // One answer, then the end: the rest of the body is never read as a head.
  size_t answers = 0;
  for (size_t pos = answer.find("HTTP/1.1 "); pos != std::string::npos; pos = answer.find("HTTP/1.1 ", pos + 1)) {
    ++answers;
  }
  EXPECT_EQ(answers, 1u) << answer;
  // The one handler task is free again.
  httplib::Client client("127.0.0.1", m_port);
  client.set_read_timeout(kPatience);
  const auto again = client.Get("/x");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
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

}  // namespace

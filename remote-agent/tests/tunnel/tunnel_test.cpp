#include <algorithm>
#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "../../tunnel/tunnel_seam.h"
#include "tunnel_fixture.h"

using namespace orvanet_test;
namespace tunnel = orvanet::tunnel;

TEST(TunnelSettings, CalcWsTimeoutClamps) {
  const std::pair<int, int> cases[] = {{-5, 3}, {0, 3}, {2, 3}, {3, 3}, {30, 30}, {600, 600}, {601, 600}};
  for (const auto& [in, out] : cases) EXPECT_EQ(tunnel::CalcWsTimeout(in), std::chrono::seconds(out)) << in;
}

// A token of five characters or fewer would stand whole in the log.
TEST(TunnelSettings, TokenIsLoggedByItsFirstFiveCharactersAndAShortOneNotAtAll) {
  const std::pair<const char*, const char*> cases[] = {
      {"urn:device-1234", "urn:d..."}, {"abcdef", "abcde..."}, {"abcde", "..."}, {"abc", "..."}, {"", "..."}};
  for (const auto& [token, shown] : cases) EXPECT_EQ(tunnel::maskToken(token), shown) << token;
}

TEST(TunnelSettings, StartRefusesBadSettings) {
  struct Case {
    const char* tunnel;
    const char* server;
    const char* token;
    const char* error;
  };
  const Case cases[] = {
      {"", "https://localhost", "t", "must specify tunnel server ws://hostname:port using -tunnel option"},
      {"http://portal", "https://localhost", "t", "remote tunnel (-tunnel option) must begin with ws:// or wss://"},
      {"wss://portal/", "ftp://localhost", "t", "local server (-server option) must begin with http:// or https://"},
      {"wss://portal", "https://localhost", "", "must specify rendez-vous token using -token option"},
      {"wss://portal", "", "t", "must specify internal server or server or regexp"},
  };
  for (const auto& c : cases) {
    tunnel::WSTunnelClient client;
    client.Tunnel = c.tunnel;
    client.Server = c.server;
    client.Token = c.token;
    const auto e = client.Start();
    EXPECT_EQ(e.message(), c.error) << c.tunnel << " " << c.server;
    EXPECT_FALSE(client.Connected());
  }
}

TEST(TunnelSettings, ConcoctedAnswersCarryTheReasonPhrase) {
  namespace http = boost::beast::http;
  const auto wire = [](const http::response<http::string_body>& answer) {
    std::ostringstream out;
    out << answer;
    return out.str();
  };
  const std::string forbidden = wire(tunnel::concoctResponse({http::verb::get, "/x", 11}, "no", 403));
  EXPECT_EQ(forbidden.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << forbidden;
  const std::string bad =
      wire(tunnel::concoctResponse({http::verb::get, "/x", 10}, "Cannot parse request URI", 400));
  EXPECT_EQ(bad.rfind("HTTP/1.0 400 Bad Request\r\n", 0), 0u) << bad;
  EXPECT_NE(bad.find("Content-Type: text/plain\r\n"), std::string::npos);
  EXPECT_NE(bad.find("Content-Length: 24\r\n"), std::string::npos);
  EXPECT_NE(bad.find("\r\nDate: "), std::string::npos);
}

TEST_F(TunnelFixture, RequestIsForwardedWithItsIdAndDeviceIdentity) {
  client.Tunnel = portal->url() + "/";  // one trailing slash is dropped
  startConnected();
  EXPECT_EQ(portal->lastDeviceId(), "device-7");
  EXPECT_EQ(portal->lastClientCommonName(), "urn:device-7");
  for (int i = 0; i < 50 && !client.Connected(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(client.Connected());

  Answer a;
  ASSERT_TRUE(get(-2, "/echo?a=1&b=%20", a));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "GET /echo?a=1&b=%20\nhost=127.0.0.1:" + std::to_string(local->port()) + "\nbody=");

  // The log never holds the token or the query's values.
  for (const auto& line : logs.lines()) {
    EXPECT_EQ(line.find("device-7"), std::string::npos) << line;
    EXPECT_EQ(line.find("a=1"), std::string::npos) << line;
  }
  EXPECT_TRUE(logs.contains("token=devic..."));
}

TEST_F(TunnelFixture, MadeUpAnswersAndLocalAnswersAsTheyAre) {
  startConnected();
  Answer a;
  ASSERT_TRUE(get(1, "/echo", a, "X-Host: other\r\n"));
  EXPECT_EQ(a.status, 403);
  EXPECT_EQ(a.body, "X-Host header disallowed by wstunnel cli (no -regexp option)");

  for (const char* target : {"@evil.example/x", "*", "http://evil.example/x"}) {
    ASSERT_TRUE(get(2, target, a)) << target;
    EXPECT_EQ(a.status, 400) << target;
    EXPECT_EQ(a.reason, "Bad Request");
    EXPECT_EQ(a.body, "Cannot parse request URI");
  }
  EXPECT_TRUE(local->targets().empty()) << "no refused request may reach the local server";
  const auto refusals = logs.lines();
  EXPECT_TRUE(std::any_of(refusals.begin(), refusals.end(), [](const std::string& l) {
    return l.find("WS   cannot parse requestURI") != std::string::npos &&
           l.find("request target not in origin form on the local server") != std::string::npos;
  }));

  // A path that begins with "//" names no other host: it goes to the local
  // server as it came, with the local server as Host.
  ASSERT_TRUE(get(6, "//evil.example/x", a));
  EXPECT_EQ(a.status, 404);
  ASSERT_EQ(local->targets().size(), 1u);
  EXPECT_EQ(local->targets()[0], "//evil.example/x");
  EXPECT_EQ(local->hosts()[0], "127.0.0.1:" + std::to_string(local->port()));

  ASSERT_TRUE(get(3, "/redirect", a));
  EXPECT_EQ(a.status, 302);
  EXPECT_EQ(a.location, "/echo");

  ASSERT_TRUE(get(4, "/chunked/5000", a));
  EXPECT_EQ(a.body, std::string(5000, 'c'));

  ASSERT_TRUE(get(5, "/size/300000", a));
  EXPECT_EQ(a.body.size(), 300000u);
}

// A local server that makes no URL is no reason to refuse the tunnel: each
// request is answered as one whose URL cannot be made.
TEST_F(TunnelFixture, ServerThatMakesNoUrlStartsAndAnswersItsRequests400) {
  client.Server = "http://bad host";
  startConnected();
  Answer a;
  ASSERT_TRUE(get(1, "/echo", a));
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, "Cannot parse request URI");
  EXPECT_TRUE(local->targets().empty());
  // The warning carries the parser's own reason.
  const auto lines = logs.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("WS   cannot parse requestURI") != std::string::npos &&
           l.find("invalid character in URL") != std::string::npos;
  }));
}

TEST_F(TunnelFixture, HopByHopHeadersAreNotForwarded) {
  startConnected();
  Answer a;
  ASSERT_TRUE(get(1, "/echo", a,
                  "Proxy-Authorization: Basic eA==\r\nTe: trailers\r\nKeep-Alive: 5\r\nConnection: keep-alive\r\n"
                  "X-Kept: 1\r\n"));
  const auto seen = local->headerNames();
  ASSERT_EQ(seen.size(), 1u);
  const std::set<std::string> names(seen[0].begin(), seen[0].end());
  EXPECT_TRUE(names.count("X-Kept"));
  for (const char* gone : {"Proxy-Authorization", "Te", "Keep-Alive", "Connection"}) EXPECT_FALSE(names.count(gone)) << gone;
  EXPECT_EQ(local->hosts()[0], "127.0.0.1:" + std::to_string(local->port()));
}

TEST_F(TunnelFixture, ForwardedRequestsLeaveTheirSecretsOutOfTheLog) {
  startConnected();
  Answer a;
  ASSERT_TRUE(get(1, "/echo?token=s3cr3t-query", a, "Authorization: Bearer s3cr3t-header\r\n"));
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(logs.contains("HTTP issuing request"));
  // Neither the query (a token may travel there) nor the request head.
  EXPECT_FALSE(logs.contains("s3cr3t-query"));
  EXPECT_FALSE(logs.contains("s3cr3t-header"));
}

TEST_F(TunnelFixture, RefusedLocalServerGives502WithTheErrorText) {
  client.Server = "https://127.0.0.1:" + std::to_string(platform::devservices::refusedPort());
  startConnected();
  Answer a;
  ASSERT_TRUE(get(7, "/x", a));
  EXPECT_EQ(a.status, 502);
  EXPECT_EQ(a.contentType, "text/plain");
  EXPECT_FALSE(a.body.empty());
  EXPECT_EQ(a.contentLength, std::to_string(a.body.size()));
}

TEST_F(TunnelFixture, BadStatusLineOfTheLocalServerGives502) {
  startConnected();
  Answer a;
  ASSERT_TRUE(get(1, "/badstatus", a));
  EXPECT_EQ(a.status, 502);
}

TEST_F(TunnelFixture, TunnelUrlEndingInTwoSlashesKeepsOne) {
  client.Tunnel = portal->url() + "//";
  ASSERT_FALSE(client.Start());
  ASSERT_TRUE(logs.waitFor("url=" + portal->url() + "//v1/openRemoteTunnel"));
  for (int i = 0; i < 300 && portal->refused() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(portal->refused(), 1) << "the portal knows only /v1/openRemoteTunnel";
  EXPECT_TRUE(logs.waitFor("info=\"403 Forbidden -- no device id\""));
}

TEST_F(TunnelFixture, EndlessBodyIsCutOffAndTheTunnelStaysUsable) {
  tunnel::seam::Access::waits(client).bodyBound = 300ms;
  startConnected();
  std::string message;
  ASSERT_TRUE(portal->sendRequest(1, "GET /endless HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(portal->receiveFor(1, message, 5s));
  EXPECT_EQ(message.compare(2, 15, "HTTP/1.1 200 OK"), 0);
  Answer a;
  ASSERT_TRUE(get(2, "/echo", a));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(portal->connections(), 1);
}

// A local server that takes the request and never answers would hold the
// request's thread and connection for as long as it lasts, one more for
// every such request: the wait for the answer ends at the body's bound.
TEST_F(TunnelFixture, SilentLocalServerIsAnswered502AtTheBound) {
  tunnel::seam::Access::waits(client).bodyBound = 300ms;
  startConnected();
  Answer a;
  ASSERT_TRUE(get(3, "/silent", a));
  EXPECT_EQ(a.status, 502);
  EXPECT_EQ(a.contentType, "text/plain");
  EXPECT_FALSE(a.body.empty());
  ASSERT_TRUE(get(4, "/echo", a));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(portal->connections(), 1);
}

TEST_F(TunnelFixture, ConcurrentRequestsAreAnsweredById) {
  startConnected();
  constexpr int kCount = 24;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(portal->sendRequest(static_cast<int16_t>(100 + i),
                                    "GET /echo?n=" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  for (int i = 0; i < kCount; ++i) {
    std::string message;
    ASSERT_TRUE(portal->receiveFor(static_cast<int16_t>(100 + i), message, 5s)) << i;
    Answer a;
    ASSERT_TRUE(parseAnswer(message, a));
    EXPECT_EQ(a.body.rfind("GET /echo?n=" + std::to_string(i) + "\n", 0), 0u) << a.body;
  }
}

TEST_F(TunnelFixture, RequestWithBodyKeepsIt) {
  startConnected();
  ASSERT_TRUE(portal->sendRequest(3, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"));
  std::string message;
  ASSERT_TRUE(portal->receiveFor(3, message, 5s));
  Answer a;
  ASSERT_TRUE(parseAnswer(message, a));
  EXPECT_NE(a.body.find("body=hello"), std::string::npos) << a.body;
}

TEST_F(TunnelFixture, BadMessagesFromThePortal) {
  startConnected();
  // Unparsable HTTP: logged, unanswered, the tunnel goes on.
  ASSERT_TRUE(portal->sendRequest(1, "NOT HTTP\r\n\r\n"));
  ASSERT_TRUE(logs.waitFor("WS   cannot read request body"));
  ASSERT_TRUE(portal->sendRequest(1, "GET /echo HTTP/1.1\r\nX: " + std::string(100000, 'h') + "\r\n\r\n"));
  Answer a;
  ASSERT_TRUE(get(2, "/echo", a));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(portal->connections(), 1);

  // A message shorter than its id ends the socket; the tunnel reconnects.
  ASSERT_TRUE(portal->send(std::string(1, '\x01')));
  ASSERT_TRUE(portal->waitConnections(2, 5s));
  ASSERT_TRUE(get(3, "/echo", a));
}

// A message whose rest never comes: the id is read first, so the warning
// names it; a message broken off inside its id warns of the id.
TEST_F(TunnelFixture, MessageBrokenOffAfterItsFirstPiece) {
  struct Case {
    std::string piece;
    std::string warning;
  };
  const Case cases[] = {
      {std::string("\x00\x07GET /echo", 11), R"(msg="WS   cannot read request message" id=7 err=)"},
      {std::string(1, '\x00'), R"(msg="WS   cannot read request ID" err=)"},
  };
  startConnected();
  int connections = 1;
  for (const auto& c : cases) {
    ASSERT_TRUE(portal->sendFirstPiece(c.piece)) << c.warning;
    portal->drop();
    EXPECT_TRUE(logs.waitFor(c.warning)) << c.warning;
    ASSERT_TRUE(portal->waitConnections(++connections, 5s)) << c.warning;
  }
  Answer a;
  ASSERT_TRUE(get(1, "/echo", a));
  EXPECT_EQ(a.status, 200);
}

TEST_F(TunnelFixture, TextMessageMakesTheTunnelReconnect) {
  startConnected();
  ASSERT_TRUE(portal->send("hello", false));
  ASSERT_TRUE(portal->waitConnections(2, 5s));
  EXPECT_TRUE(logs.contains("WS   invalid message type"));
  Answer a;
  ASSERT_TRUE(get(1, "/echo", a));
}

// A socket that ends soon after it opened: the wait between attempts runs
// out first, then the stop of that start pauses, then the new start dials.
TEST_F(TunnelFixture, ReconnectComesAfterTheAttemptWaitAndTheStopPause) {
  tunnel::seam::Access::waits(client).reconnect = 3s;
  tunnel::seam::Access::waits(client).stopClose = 300ms;
  // At the stop of the first start, no new dial has been made yet.
  std::atomic<int> connectionsAtTheStop{-1};
  logs.holdAt("WS: client tunnel closed", [&] { connectionsAtTheStop = portal->connections(); });
  startConnected();
  portal->drop();
  ASSERT_TRUE(logs.waitFor("WS   read message type"));  // the client saw the end
  // Past the stop's pause, well within the wait between attempts: that wait
  // holds both the stop and the new dial back.
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(logs.contains("WS: client tunnel closed")) << "the stop did not wait for the attempt wait";
  EXPECT_EQ(portal->connections(), 1) << "the new dial did not wait";
  ASSERT_TRUE(portal->waitConnections(2, 10s));
  EXPECT_EQ(connectionsAtTheStop.load(), 1) << "the stop came after the new dial";
  // Lines in order: the first ready, the stop, then the new opening.
  const auto lines = logs.lines();
  std::vector<size_t> opening, closed;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("WS   Opening") != std::string::npos) opening.push_back(i);
    if (lines[i].find("WS: client tunnel closed") != std::string::npos) closed.push_back(i);
  }
  ASSERT_EQ(opening.size(), 2u);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_LT(closed[0], opening[1]) << "the new start dialled before the stop's pause";
}

TEST_F(TunnelFixture, DroppedSocketMakesTheTunnelReconnect) {
  startConnected();
  portal->drop();
  ASSERT_TRUE(portal->waitConnections(2, 5s));
  Answer a;
  ASSERT_TRUE(get(1, "/echo", a));
}

TEST_F(TunnelFixture, SilentPortalIsLeftByTheWatchdog) {
  client.Timeout = 300ms;
  startConnected();
  portal->silence();
  ASSERT_TRUE(portal->waitConnections(2, 5s));
  EXPECT_TRUE(logs.contains("ping timeout, closing WS"));
  EXPECT_TRUE(logs.contains("Ping sent"));
}

// A stop that lands after the dial has ended and before the connection is
// taken up finds nothing to close: the client itself must give the socket up.
TEST_F(TunnelFixture, StopBetweenDialAndTakeUpGivesTheSocketUp) {
  std::promise<void> dialed;
  std::promise<void> stopping;
  auto stopped = stopping.get_future();
  std::atomic<bool> first{true};
  tunnel::seam::Access::stopping(client) = [&] { stopping.set_value(); };
  tunnel::seam::Access::dialed(client) = [&] {
    if (!first.exchange(false)) return;
    dialed.set_value();
    stopped.wait_for(5s);  // the stop has passed the dial
  };
  ASSERT_FALSE(client.Start());
  ASSERT_EQ(dialed.get_future().wait_for(5s), std::future_status::ready);
  std::thread stopper([&] { client.Stop(); });
  const bool closed = portal->waitClosed(5s);
  if (!closed) portal->drop();  // the socket was taken up: end it, so that the stop returns
  stopper.join();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(client.Connected());
  EXPECT_FALSE(logs.contains("WS   ready"));
  EXPECT_TRUE(logs.contains("WS: client tunnel closed"));
}

// Every request message is read with the watchdog paused, and every pong
// resumes it: each signal is logged, also when it changes nothing.
TEST_F(TunnelFixture, RequestsAndPongsPauseAndResumeTheWatchdog) {
  client.Timeout = 300ms;
  startConnected();
  ASSERT_TRUE(logs.waitFor("msg=\"Pong received\""));
  EXPECT_TRUE(logs.waitFor("msg=\"Ping resumed\""));
  EXPECT_FALSE(logs.contains("msg=\"Ping paused\""));
  Answer a;
  ASSERT_TRUE(get(1, "/echo", a));
  EXPECT_TRUE(logs.waitFor("msg=\"Ping paused\""));
}

// The request text carries the portal user's credentials: the debug line
// gives its length only.
TEST_F(TunnelFixture, TheRequestTextStaysOutOfTheLog) {
  startConnected();
  const std::string request = "GET /echo HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer s3cr3t-t0ken\r\n\r\n";
  ASSERT_TRUE(portal->sendRequest(2, request));
  std::string message;
  ASSERT_TRUE(portal->receiveFor(2, message, 5s));
  const auto lines = logs.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find("msg=\"WS   message\"") != std::string::npos &&
           l.find("len=" + std::to_string(request.size())) != std::string::npos;
  }));
  EXPECT_FALSE(logs.contains("s3cr3t-t0ken"));
}

TEST_F(TunnelFixture, WriteFailureMakesTheTunnelReconnect) {
  tunnel::seam::Access::waits(client).writeDeadline = 300ms;
  client.Timeout = 60s;
  startConnected();
  ASSERT_TRUE(portal->sendRequest(1, "GET /slow/30000000 HTTP/1.1\r\nHost: x\r\n\r\n"));
  portal->silence();  // nothing reads: the answer cannot be written
  ASSERT_TRUE(portal->waitConnections(2, 8s));
  // The body is sent while it arrives: the step that fails is its write.
  EXPECT_TRUE(logs.contains("msg=\"WS   cannot write response\""));
}

// A second start of a running client would put a second connection loop
// over the one client's state: it is refused, the one connection stays.
TEST_F(TunnelFixture, StartOfARunningClientIsRefused) {
  startConnected();
  const auto again = client.Start();
  ASSERT_TRUE(again);
  EXPECT_EQ(again.message(), "tunnel client already started");
  EXPECT_FALSE(portal->waitConnections(2, 300ms));
  EXPECT_TRUE(client.Connected());
}

TEST_F(TunnelFixture, StopTwiceIsLoggedAndHasNoFurtherEffect) {
  tunnel::WSTunnelClient never;
  never.Stop();
  EXPECT_TRUE(logs.contains("msg=\"Panic in Stop\" err=\"close of nil channel\""));
  startConnected();
  for (int i = 0; i < 300 && !client.Connected(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(client.Connected());
  client.Stop();
  EXPECT_FALSE(client.Connected());
  ASSERT_TRUE(portal->waitClosed(3s));
  // The stop closes the start; its connection loop ends without a word.
  const auto lines = logs.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("WS: client tunnel closed") != std::string::npos; }),
            1);
  EXPECT_FALSE(logs.contains("close of closed channel"));
  client.Stop();
  EXPECT_TRUE(logs.contains("lvl=error msg=\"Panic in Stop\" err=\"close of closed channel\""));
  // A stopped client starts again.
  ASSERT_FALSE(client.Start());
  ASSERT_TRUE(portal->waitConnections(2, 5s));
}

TEST_F(TunnelFixture, EventStreamIsRelayedLineByLineAndEndedByTheServer) {
  startConnected();
  ASSERT_TRUE(portal->sendRequest(5, "GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string message;
  ASSERT_TRUE(portal->receiveFor(5, message, 5s));
  ASSERT_GE(message.size(), 3u);
  EXPECT_EQ(message[2], '\x00');
  EXPECT_EQ(message.compare(3, 15, "HTTP/1.1 200 OK"), 0);
  EXPECT_EQ(message.substr(message.size() - 4), "\r\n\r\n");

  local->pushEvents("event: tick\ndata: 1\n\n");
  ASSERT_TRUE(portal->receiveFor(5, message, 5s));
  EXPECT_EQ(message.substr(2), std::string("\x00", 1) + "event: tick\ndata: 1\n");
  // Each line read is logged with its text.
  EXPECT_TRUE(logs.contains(R"(msg="SSEC    line read" line="data: 1\n")"));

  local->pushEvents(": comment\nretry: 100\nid: 7\n\n\n");
  ASSERT_TRUE(portal->receiveFor(5, message, 5s));
  EXPECT_EQ(message.substr(2), std::string("\x00", 1) + "id: 7\n");
  ASSERT_TRUE(portal->receiveFor(5, message, 5s));
  EXPECT_EQ(message.substr(2), std::string("\x00", 1));

  local->endEvents();
  ASSERT_TRUE(portal->receiveFor(5, message, 5s));
  EXPECT_EQ(message.substr(2), std::string("\x08", 1));
  // The id is free again: a request with it is forwarded.
  Answer a;
  ASSERT_TRUE(get(5, "/echo", a));
  EXPECT_EQ(a.status, 200);
}

// The portal may give the id of a closed stream to a new request as soon as
// the close has come. The writer is held after its "delete id" line, with
// the close written or not: a request with the id that the portal sends
// once it has the close must be a request, never a message for the closed
// stream (which would drop it unanswered).
TEST_F(TunnelFixture, IdOfAClosedStreamIsFreeOnceTheCloseArrives) {
  startConnected();
  ASSERT_TRUE(portal->sendRequest(5, "GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string message;
  ASSERT_TRUE(portal->receiveFor(5, message, 5s));
  ASSERT_TRUE(local->waitEventStreams(1, 3s));

  auto reached = std::make_shared<std::promise<void>>();
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  logs.holdAt(R"(msg="WS   ResponseMessageClose delete id from connections" id=5)", [reached, released] {
    reached->set_value();
    released.wait_for(5s);
  });
  local->endEvents();
  ASSERT_EQ(reached->get_future().wait_for(5s), std::future_status::ready);
  const std::string request = "GET /echo?again HTTP/1.1\r\nHost: x\r\n\r\n";
  // Is the close on the wire while the writer is held?
  const bool closeCame = portal->receiveFor(5, message, 300ms);
  if (closeCame) {
    ASSERT_TRUE(portal->sendRequest(5, request));
    std::this_thread::sleep_for(300ms);  // the request loop routes it meanwhile
  }
  release->set_value();
  if (!closeCame) {
    ASSERT_TRUE(portal->receiveFor(5, message, 5s));
    ASSERT_TRUE(portal->sendRequest(5, request));
  }
  EXPECT_EQ(message.substr(2), std::string("\x08", 1));
  EXPECT_FALSE(closeCame) << "the id leaves the table before its close is written";
  ASSERT_TRUE(portal->receiveFor(5, message, 5s)) << "the request with the freed id went unanswered";
  Answer a;
  ASSERT_TRUE(parseAnswer(message, a));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body.rfind("GET /echo?again\n", 0), 0u) << a.body;
  EXPECT_FALSE(logs.contains("SSEC   unsupported messagetype"));
}

// The stream is in the table before its head goes out: a close that the
// portal sends the moment it has the head reaches the stream, and is never
// taken for a request of a new connection.
TEST_F(TunnelFixture, CloseRightAfterTheHeadReachesTheStream) {
  startConnected();
  ASSERT_TRUE(portal->sendRequest(6, "GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string message;
  ASSERT_TRUE(portal->receiveFor(6, message, 5s));
  ASSERT_TRUE(portal->sendStream(6, 8, ""));
  for (int i = 0; i < 300 && local->closedEventStreams() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(local->closedEventStreams(), 1);
  EXPECT_TRUE(logs.waitFor("SSEC    close message received"));
  Answer a;
  ASSERT_TRUE(get(7, "/echo", a));
  EXPECT_EQ(a.status, 200);
}

TEST_F(TunnelFixture, EventStreamClosedByThePortalAndBadStreamMessages) {
  startConnected();
  ASSERT_TRUE(portal->sendRequest(6, "GET /events-upper HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string message;
  ASSERT_TRUE(portal->receiveFor(6, message, 5s));
  EXPECT_EQ(message[2], '\x00');
  ASSERT_TRUE(local->waitEventStreams(1, 3s));

  ASSERT_TRUE(portal->sendStream(6, 1, "x"));
  ASSERT_TRUE(logs.waitFor("SSEC   unsupported messagetype 1 received on client 6"));

  ASSERT_TRUE(portal->sendStream(6, 8, ""));
  for (int i = 0; i < 300 && local->closedEventStreams() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(local->closedEventStreams(), 1);
  EXPECT_FALSE(portal->receiveFor(6, message, 200ms)) << "no close message goes back";
  // A second close for the id is a request now, refused as HTTP.
  ASSERT_TRUE(portal->sendStream(6, 8, ""));
  Answer a;
  ASSERT_TRUE(get(7, "/echo", a));
  EXPECT_EQ(portal->connections(), 1);
}

TEST_F(TunnelFixture, EventStreamWithParametersIsAnOrdinaryAnswer) {
  tunnel::seam::Access::waits(client).bodyBound = 300ms;
  startConnected();
  ASSERT_TRUE(portal->sendRequest(8, "GET /events-charset HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string message;
  ASSERT_TRUE(portal->receiveFor(8, message, 5s));
  EXPECT_EQ(message.compare(2, 15, "HTTP/1.1 200 OK"), 0) << "no type byte";
}

TEST_F(TunnelFixture, CrLfEventStreamEndsAtItsFirstBlankLine) {
  startConnected();
  ASSERT_TRUE(portal->sendRequest(9, "GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string message;
  ASSERT_TRUE(portal->receiveFor(9, message, 5s));
  local->pushEvents("data: x\r\n\r\n");
  ASSERT_TRUE(logs.waitFor("SSEC    loop error"));
  EXPECT_TRUE(logs.contains(R"(msg="SSEC    loop error" id=9 len=2 line="\r\n")"));
  EXPECT_FALSE(portal->receiveFor(9, message, 200ms));
}

// A local stream without end (a line without LF, an event without its
// blank line) would be held whole; at the bound it ends with a close.
TEST_F(TunnelFixture, EventStreamBeyondTheBoundEndsTheStream) {
  const struct {
    const char* name;
    std::string events;
  } cases[] = {
      {"line", "data: " + std::string(5000, 'z')},
      {"event", [] {
         std::string e;
         for (int i = 0; i < 40; ++i) e += "data: " + std::string(100, 'y') + "\n";
         return e;
       }()},
  };
  client.limits.eventLineBytes = 1000;
  client.limits.pendingEventBytes = 2000;
  startConnected();
  int16_t id = 9;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(portal->sendRequest(id, "GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::string message;
    ASSERT_TRUE(portal->receiveFor(id, message, 5s));
    local->pushEvents(c.events);
    ASSERT_TRUE(portal->receiveFor(id, message, 5s));
    EXPECT_EQ(message.substr(2), std::string("\x08", 1));
    EXPECT_TRUE(logs.waitFor("msg=\"SSEC    close client\" id=" + std::to_string(id)));
    ++id;
  }
}

TEST_F(TunnelFixture, LongEventLinesAreCarriedWhole) {
  startConnected();
  ASSERT_TRUE(portal->sendRequest(9, "GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string message;
  ASSERT_TRUE(portal->receiveFor(9, message, 5s));
  const std::string data = "data: " + std::string(300000, 'q') + "\n";
  local->pushEvents(data + "\n");
  ASSERT_TRUE(portal->receiveFor(9, message, 5s));
  EXPECT_EQ(message.substr(2), std::string("\x00", 1) + data);
}

TEST_F(TunnelFixture, CarriedWebSocketBothWaysAndClosedByThePortal) {
  startConnected();
  ASSERT_TRUE(portal->sendRequest(
      11, "GET /ws HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"));
  ASSERT_TRUE(portal->sendStream(11, 1, "hello"));
  std::string message;
  ASSERT_TRUE(portal->receiveFor(11, message, 5s));
  EXPECT_EQ(message.substr(2), std::string("\x01", 1) + "hello");
  ASSERT_TRUE(portal->sendStream(11, 2, std::string("\x00\xff", 2)));
  ASSERT_TRUE(portal->receiveFor(11, message, 5s));
  EXPECT_EQ(message.substr(2), std::string("\x02\x00\xff", 3));

  ASSERT_TRUE(portal->sendStream(11, 8, ""));
  ASSERT_TRUE(portal->receiveFor(11, message, 5s));
  EXPECT_EQ(message.substr(2), std::string("\x08", 1));
  for (int i = 0; i < 300 && local->closedWebSockets() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(local->closedWebSockets(), 1);
  // The local socket is closed, without failure, before the close is told.
  ASSERT_TRUE(logs.waitFor("WSC   successfully closed"));
  std::vector<std::string> closing;
  for (const auto& line : logs.lines()) {
    for (const char* text : {"WSC   close connection between tunnelclient and server",
                             "WSC   error on closing websocket 1", "WS    close client", "WSC   successfully closed"}) {
      if (line.find(text) != std::string::npos) closing.push_back(text);
    }
  }
  const std::vector<std::string> expected{"WSC   close connection between tunnelclient and server",
                                          "WS    close client", "WSC   successfully closed"};
  auto at = closing.begin();
  for (const auto& text : expected) at = std::find(at, closing.end(), text);
  EXPECT_TRUE(at != closing.end());  // in this order, the reader's own close lines aside
  EXPECT_EQ(std::count(closing.begin(), closing.end(), "WSC   error on closing websocket 1"), 0);
  // The next incoming message is dropped and the tunnel reconnects.
  ASSERT_TRUE(portal->sendRequest(12, "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(portal->waitConnections(2, 5s));
  EXPECT_FALSE(portal->receiveFor(12, message, 100ms));
}

// A local URL that does not take the upgrade is a dial failure: logged on
// the process log, nothing sent to the portal.
TEST_F(TunnelFixture, UpgradeThatCannotBeDialledIsLoggedAndNotAnswered) {
  startConnected();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(portal->sendRequest(
      14, "GET /echo HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"));
  const bool established = logs.waitFor("WS   client connection cannot be established:");
  const std::string printed = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(established);
  EXPECT_NE(printed.find("error on dial: url: "), std::string::npos) << printed;
  EXPECT_NE(printed.find(" id: 14 err "), std::string::npos) << printed;
  std::string message;
  EXPECT_FALSE(portal->receiveFor(14, message, 100ms));
}

// The upgrade's query may carry the web application's token: the log names
// the target by its path, and that it has a query.
TEST_F(TunnelFixture, UpgradeTargetIsLoggedWithoutItsQuery) {
  startConnected();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(portal->sendRequest(
      17, "GET /echo?token=s3cr3t-upgrade HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"));
  const bool done = logs.waitFor("WS   client connection cannot be established:");
  const std::string printed = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(done);
  EXPECT_TRUE(logs.contains("WS   add new client connection"));
  EXPECT_TRUE(logs.contains("requestUri=/echo?..."));
  EXPECT_FALSE(logs.contains("s3cr3t-upgrade"));
  EXPECT_EQ(printed.find("s3cr3t-upgrade"), std::string::npos) << printed;
}

// The dial runs in the request loop: a local server that takes the
// connection and never answers the upgrade must not hold the tunnel.
TEST_F(TunnelFixture, UpgradeThatIsNeverAnsweredGivesUpAndTheTunnelServesOn) {
  tunnel::seam::Access::waits(client).localConnect = 300ms;
  startConnected();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(portal->sendRequest(
      15, "GET /silent HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"));
  const bool gaveUp = logs.waitFor("WS   client connection cannot be established:");
  const std::string printed = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(gaveUp);
  EXPECT_NE(printed.find(" id: 15 err "), std::string::npos) << printed;
  Answer a;
  ASSERT_TRUE(get(16, "/echo", a));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(portal->connections(), 1);
}

// An upgrade whose target would lead the dial to another host is refused
// as one that cannot be dialled: logged, nothing sent to the portal, no
// connection made; the tunnel serves on.
TEST_F(TunnelFixture, UpgradeToAnotherHostIsRefused) {
  startConnected();
  int16_t id = 13;
  for (const char* target : {"http://evil.example/ws", "@evil.example/ws"}) {
    SCOPED_TRACE(target);
    const size_t before = logs.lines().size();
    ASSERT_TRUE(portal->sendRequest(id, std::string("GET ") + target +
                                            " HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\n"
                                            "Upgrade: websocket\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                            "Sec-WebSocket-Version: 13\r\n\r\n"));
    bool refused = false;
    for (int i = 0; i < 500 && !refused; ++i) {
      const auto lines = logs.lines();
      for (size_t k = before; k < lines.size(); ++k) {
        if (lines[k].find("WS   client connection cannot be established:") != std::string::npos) refused = true;
      }
      if (!refused) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(refused);
    std::string message;
    EXPECT_FALSE(portal->receiveFor(id, message, 100ms));
    ++id;
  }
  EXPECT_TRUE(local->targets().empty());
  Answer a;
  ASSERT_TRUE(get(20, "/echo", a));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(portal->connections(), 1);
}

TEST_F(TunnelFixture, ProxyWithCredentialsCarriesTheTunnel) {
  platform::devservices::ConnectProxy proxy;
  ASSERT_TRUE(proxy.start());
  proxy.requireAuthorization("Basic dXNlcjpzM2NyZXQ=");
  std::string error;
  orvanet::openapi::Url url;
  ASSERT_TRUE(orvanet::openapi::Url::parse("http://user:s3cret@127.0.0.1:" + std::to_string(proxy.port()), url, error));
  client.Proxy = url;
  startConnected();
  EXPECT_EQ(proxy.connections(), 1);
  EXPECT_EQ(proxy.lastTarget(), "127.0.0.1:" + std::to_string(portal->port()));
  Answer a;
  ASSERT_TRUE(get(1, "/echo", a));
  for (const auto& line : logs.lines()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  EXPECT_TRUE(logs.contains("user=user"));
  client.Stop();
  proxy.stop();
}

TEST_F(TunnelFixture, ProxyRefusalFailsTheDialWithItsReasonAndIsRetried) {
  platform::devservices::ConnectProxy proxy;
  ASSERT_TRUE(proxy.start());
  proxy.refuseWith(407, "Proxy Authentication Required");
  std::string error;
  orvanet::openapi::Url url;
  ASSERT_TRUE(orvanet::openapi::Url::parse("http://127.0.0.1:" + std::to_string(proxy.port()), url, error));
  client.Proxy = url;
  ASSERT_FALSE(client.Start());
  ASSERT_TRUE(logs.waitFor("err=\"Proxy Authentication Required\""));
  for (int i = 0; i < 300 && proxy.connections() < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(proxy.connections(), 2);
  EXPECT_EQ(portal->connections(), 0);
  client.Stop();
  proxy.stop();
}

// ------------------------------------------------------------ wrapper

#include "orvanet/wstunnel/wstunnel.h"
#include "../../pkg/wstunnel/wstunnel_seam.h"

namespace {

void clearProxyEnvironment() {
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) ::unsetenv(name);
}

}  // namespace

TEST(TunnelWrapper, ProxyTextsAndTheEnvironment) {
  clearProxyEnvironment();
  auto w = orvanet::wstunnel::NewWsTunnel();
  auto client = [&]() -> orvanet::tunnel::WSTunnelClient& { return *orvanet::wstunnel::seam::Access::client(*w); };
  w->Init("dev", "wss://portal", "https://localhost:443", 30, "127.0.0.1:3128", nullptr);
  ASSERT_TRUE(client().Proxy.has_value());
  EXPECT_EQ(client().Proxy->scheme, "http");
  EXPECT_EQ(client().Proxy->host, "127.0.0.1:3128");
  EXPECT_EQ(client().Header, "com.velor.deviceportal.deviceId");
  EXPECT_EQ(client().Timeout, std::chrono::seconds(30));

  ::setenv("https_proxy", "http://10.1.1.1:8080", 1);
  w->Init("dev", "wss://portal", "https://localhost:443", 30, "", nullptr);
  ASSERT_TRUE(client().Proxy.has_value());
  EXPECT_EQ(client().Proxy->host, "10.1.1.1:8080");
  clearProxyEnvironment();

  // Parses in neither form: no proxy, and the tunnel is still usable.
  w->SetActive(true);
  w->Init("dev", "wss://portal", "https://localhost:443", 30, "bad proxy text", nullptr);
  EXPECT_FALSE(client().Proxy.has_value());
  EXPECT_FALSE(w->GetActive());

  // A password in a text that parses in neither form is not shown.
  orvanet::openapi::Url parsed;
  std::string error;
  EXPECT_FALSE(orvanet::wstunnel::proxyUrl("user:secret@bad host", parsed, error));
  EXPECT_EQ(error.find("secret"), std::string::npos) << error;
  EXPECT_NE(error.find("user:xxxxx@bad host"), std::string::npos) << error;

  w->ConnectWithAddress("ftp://localhost");
  EXPECT_FALSE(w->GetActive());
  w->SetURL("wss://portal/x");
  EXPECT_EQ(w->GetURL(), "wss://portal/x");
}

// Each proxy text as the tunnel takes it: as it stands when it parses with an
// http scheme, else with "http://" before it; a host is not asked for.
TEST(TunnelWrapper, ProxyTextTable) {
  clearProxyEnvironment();
  struct Row {
    const char* text;
    bool proxy;
    const char* scheme;
    const char* host;
    const char* userinfo;
  } rows[] = {
      {"127.0.0.1:3128", true, "http", "127.0.0.1:3128", ""},
      {"proxy.local:3128", true, "http", "proxy.local:3128", ""},
      {"https://proxy.local:8443", true, "https", "proxy.local:8443", ""},
      {"HTTP://u:p@proxy.local", true, "http", "proxy.local", "u:p"},
      {"socks5://proxy.local:1080", true, "http", "socks5:", ""},
      {"http:nohost", true, "http", "", ""},
      {"http://", true, "http", "", ""},
      {"bad proxy text", false, "", "", ""},
      {"proxy.local:port", false, "", "", ""},
  };
  auto w = orvanet::wstunnel::NewWsTunnel();
  for (const auto& row : rows) {
    w->Init("dev", "wss://portal", "https://localhost:443", 30, row.text, nullptr);
    const auto& proxy = orvanet::wstunnel::seam::Access::client(*w)->Proxy;
    ASSERT_EQ(proxy.has_value(), row.proxy) << row.text;
    if (!row.proxy) continue;
    EXPECT_EQ(proxy->scheme, row.scheme) << row.text;
    EXPECT_EQ(proxy->host, row.host) << row.text;
    EXPECT_EQ(proxy->userinfo, row.userinfo) << row.text;
  }
}

TEST_F(TunnelFixture, WrapperConnectsAndDisconnects) {
  clearProxyEnvironment();
  auto w = orvanet::wstunnel::NewWsTunnel();
  w->Init("device-7", portal->url(), "https://localhost:443", 30, "", portalTls);
  orvanet::wstunnel::seam::Access::client(*w)->LocalTls = trustLocal;
  tunnel::seam::Access::waits(*orvanet::wstunnel::seam::Access::client(*w)).stopClose = 10ms;
  w->ConnectWithAddress(local->origin());
  EXPECT_TRUE(w->GetActive());
  ASSERT_TRUE(portal->waitConnections(1, 5s));
  for (int i = 0; i < 100 && !w->IsConnected(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(w->IsConnected());
  Answer a;
  ASSERT_TRUE(get(1, "/echo", a));
  // Switched on again while it runs: still on, still the one connection.
  w->Connect();
  EXPECT_TRUE(w->GetActive());
  EXPECT_TRUE(w->IsConnected());
  ASSERT_TRUE(get(2, "/echo", a));
  EXPECT_FALSE(portal->waitConnections(2, 300ms));
  w->Disconnect();
  EXPECT_FALSE(w->GetActive());
  EXPECT_FALSE(w->IsConnected());
  EXPECT_FALSE(logs.contains("Panic in Stop"));
  w->Disconnect();
  auto panics = [&] {
    const auto lines = logs.lines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("Panic in Stop") != std::string::npos; });
  };
  const auto before = panics();
  // A stopped client replaced by a new Init, and the new one dropped
  // unstarted, go without a word.
  w->Init("device-7", portal->url(), "https://localhost:443", 30, "", portalTls);
  w.reset();
  EXPECT_EQ(panics(), before);
}

// A new Init of a wrapper whose tunnel runs ends that tunnel first: left
// running behind the new client, it could no longer be switched off and
// would keep the portal connected while remote access shows off.
TEST_F(TunnelFixture, InitOfARunningWrapperEndsItsTunnel) {
  clearProxyEnvironment();
  auto w = orvanet::wstunnel::NewWsTunnel();
  w->Init("device-8", portal->url(), "https://localhost:443", 30, "", portalTls);
  orvanet::wstunnel::seam::Access::client(*w)->LocalTls = trustLocal;
  tunnel::seam::Access::waits(*orvanet::wstunnel::seam::Access::client(*w)).stopClose = 10ms;
  w->ConnectWithAddress(local->origin());
  ASSERT_TRUE(portal->waitConnections(1, 5s));
  w->Init("device-8", portal->url(), "https://localhost:443", 30, "", portalTls);
  EXPECT_TRUE(portal->waitClosed(5s));
  EXPECT_FALSE(w->GetActive());
  EXPECT_FALSE(w->IsConnected());
  EXPECT_FALSE(portal->waitConnections(2, 300ms));  // the old loop dials no more
}

// ------------------------------------------------------------ trust from the store

#include <filesystem>

#include "orvanet/certificatestore/certificate_store.h"
#include "../../pkg/certificatestore/certificate_store_seam.h"

TEST_F(TunnelFixture, PortalTrustComesFromTheStoreAndFollowsItsCaFolder) {
  orvanet::certificatestore::certificateStoreImpl store(dir.path() + "/store", orvanet::utils::Os());
  auto tls = std::make_shared<orvanet::openapi::TlsSettings>(*portalTls);
  tls->caCertificates.clear();
  store.AddTlsConfig(tls);  // empty CA folder: no server is trusted
  client.TLSClientConfig = tls;
  ASSERT_FALSE(client.Start());
  ASSERT_TRUE(logs.waitFor("Error opening connection"));
  EXPECT_EQ(portal->connections(), 0);

  std::filesystem::copy_file(ca->caFile(), orvanet::certificatestore::seam::Access::pathCACerts(store) + "/portal-ca.pem");
  store.updateTlsConfigs();
  ASSERT_TRUE(portal->waitConnections(1, 5s)) << "the next attempt uses the new pool";
  Answer a;
  ASSERT_TRUE(get(1, "/echo", a));
}

#include "orvanet/services/rdaproxy/client/client.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "orvanet/services/rdaproxy/sseclient/sseclient.h"
#include "../pkg/services/rdaproxy/sseclient/sseclient_seam.h"
#include "platform/devservices/rda_proxy.h"
#include "test_support.h"

namespace rp = rdaproxyclient;
namespace sse = rdaproxysseclient;
namespace dev = platform::devservices;
using orvanet::openapi::ErrorCode;
using namespace std::chrono_literals;

namespace {

// A client made with its own reconnection numbers; later clients get the
// defaults again.
std::shared_ptr<sse::SSEClient> newClient(std::shared_ptr<rp::Configuration> cfg, const sse::SseOptions& options) {
  sse::seam::setOptions(options);
  auto made = sse::SSEClient::NewSSEClient(std::move(cfg));
  sse::seam::setOptions(sse::SseOptions());
  return made;
}

struct RdaProxyClient : ::testing::Test {
  orvanet_test::TempDir dir;
  dev::RdaProxy proxy;
  std::shared_ptr<rp::Configuration> cfg;
  std::shared_ptr<rp::APIClient> client;

  void SetUp() override {
    ::setenv("SNAP_COMMON", dir.path().c_str(), 1);
    const std::string socket = rp::SocketPath("plc");
    EXPECT_EQ(socket, dir.path() + "/rda-proxy-service/plc/statusAndCommands.sock");
    std::filesystem::create_directories(std::filesystem::path(socket).parent_path());
    ASSERT_TRUE(proxy.startUnix(socket));
    cfg = rp::NewConfiguration();
    cfg->HTTPClient = rp::NewSocketHttpClient(socket);
    client = rp::NewAPIClient(cfg);
  }
  const rp::Problem* problem(const rp::ApiError& e) {
    const auto* record = e.as<rp::GenericOpenAPIError>();
    return record == nullptr ? nullptr : std::any_cast<rp::Problem>(&record->Model());
  }
};

}  // namespace

TEST_F(RdaProxyClient, CommandsOverTheApplicationsSocket) {
  rp::CreateCommandOpts opts;
  opts.RequestBody = std::map<std::string, std::string>{
      {"target", "plc"}, {"id", "c 1/x"}, {"cmd", "saveProject"}, {"state", "ACCEPTED"}};
  auto created = client->CommandsApi.CreateCommand(nullptr, &opts);
  ASSERT_FALSE(created.error) << created.error.message();
  auto req = proxy.lastRequest();
  EXPECT_EQ(req.target, "/api/v1/commands");
  EXPECT_EQ(req.body, "{\"cmd\":\"saveProject\",\"id\":\"c 1/x\",\"state\":\"ACCEPTED\",\"target\":\"plc\"}\n");

  proxy.setCommandState("c 1/x", "SUCCESSFUL");
  auto got = client->CommandsApi.GetCommand(nullptr, "c 1/x");
  ASSERT_FALSE(got.error) << got.error.message();
  EXPECT_EQ(proxy.lastRequest().target, "/api/v1/commands/c+1%2Fx");
  EXPECT_EQ(got.value.State, "SUCCESSFUL");
  EXPECT_TRUE(orvanet::models::isFinalState(got.value.State));

  auto missing = client->CommandsApi.GetCommand(nullptr, "nope");
  ASSERT_NE(problem(missing.error), nullptr);

  client->CommandsApi.CreateCommand(nullptr, nullptr);
  req = proxy.lastRequest();
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.body, "");
  proxy.clearRequests();
  opts.RequestBody = 3;
  EXPECT_EQ(client->CommandsApi.CreateCommand(nullptr, &opts).error.code(), ErrorCode::InvalidArgument);
  EXPECT_EQ(proxy.requestCount(), 0u);
}

TEST_F(RdaProxyClient, StatusAndEventAnswers) {
  auto s = client->StateApi.GetStatus(nullptr);
  ASSERT_FALSE(s.error) << s.error.message();
  EXPECT_TRUE(s.value.empty());
  proxy.setStatus(nlohmann::json::parse(R"([{"categoryName":"cpu","properties":[{"name":"load","value":"3"}]}])"));
  s = client->StateApi.GetStatus(nullptr);
  ASSERT_EQ(s.value.size(), 1u);
  EXPECT_EQ(s.value[0].Properties.at(0).Value, "3");

  proxy.answerNext({501, R"({"type":"about:blank","title":"not implemented"})", "application/json", {}});
  auto e = client->EventsApi.GetEvents(nullptr);
  ASSERT_NE(problem(e.error), nullptr);
  proxy.answerNext({400, R"({"type":"about:blank","title":"bad"})", "application/json", {}});
  e = client->EventsApi.GetEvents(nullptr);
  EXPECT_EQ(e.error.message(), "400 Bad Request");
  EXPECT_EQ(problem(e.error), nullptr);
}

TEST(RdaProxyRecords, AuthenticationTravelsOnlyWhenSet) {
  rp::Command c;
  std::string error;
  ASSERT_TRUE(orvanet::json::unmarshal(R"({"id":"1","cmd":"x","target":"t","authentication":"CERTIFICATE_THEN_NONE"})",
                                       c, error));
  EXPECT_EQ(c.Authentication, "CERTIFICATE_THEN_NONE");
  c.Authentication.clear();
  std::string out;
  ASSERT_TRUE(orvanet::json::marshal(c, out, error));
  EXPECT_EQ(out, R"({"id":"1","cmd":"x","target":"t"})");
}

TEST(SseParser, EventsLinesAndTheBound) {
  sse::SseParser parser(64);
  std::vector<sse::StreamEvent> got;
  auto emit = [&](const sse::StreamEvent& e) { got.push_back(e); };
  const std::string text = ": comment\r\nid: 5\r\ndata: a\ndata:b\n\nevent: x\n\n\n";
  for (char c : text) ASSERT_TRUE(parser.feed(&c, 1, emit));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, "5");
  EXPECT_EQ(got[0].data, "a\nb");
  EXPECT_EQ(got[1].event, "x");
  EXPECT_EQ(parser.lastEventId(), "5");
  const std::string endless(100, 'd');
  EXPECT_FALSE(parser.feed(endless.data(), endless.size(), emit));
  // The bound holds the event's lines with their breaks, up to the blank
  // line that ends it.
  const std::pair<std::string, bool> bounded[] = {
      {"a: 123456\nb: 12\n\n", true},       // 16 bytes
      {"a: 1234567\nb: 12\n\n", false},     // 17
      {"a: 1234\r\nb: 12\r\n\r\n", true},  // 16
      {"a: 12345\r\nb: 12\r\n\r\n", false},  // 17
  };
  for (const auto& [event, fits] : bounded) {
    sse::SseParser small(16);
    EXPECT_EQ(small.feed(event.data(), event.size(), emit), fits) << event;
  }
}

TEST_F(RdaProxyClient, EventStreamDeliversCommandsAndStates) {
  sse::SseOptions options;
  options.initialInterval = 20ms;
  options.maxEventBytes = 512;
  auto stream = newClient(cfg, options);
  auto out = std::make_shared<sse::Channel<sse::Event>>();
  ASSERT_FALSE(stream->SubscribeEvents(out));
  auto first = proxy.lastRequest();
  EXPECT_EQ(first.target, "/api/v1/events");
  EXPECT_EQ(first.header("Accept"), "text/event-stream");
  EXPECT_EQ(first.header("Cache-Control"), "no-cache");
  EXPECT_EQ(first.headerCount("Last-Event-ID"), 0u);
  // The stream client keeps its own defaults: not the REST package's agent.
  EXPECT_NE(first.header("User-Agent"), cfg->UserAgent);

  proxy.pushEvent(R"({"id":"c1","cmd":"x","target":"t","state":"SUCCESSFUL"})", "7");
  auto ev = out->receiveFor(5s);
  ASSERT_TRUE(ev.has_value());
  ASSERT_TRUE(std::holds_alternative<rp::Command>(*ev));
  EXPECT_EQ(std::get<rp::Command>(*ev).State, "SUCCESSFUL");

  proxy.pushEvent("not json");
  proxy.pushEvent(R"({"categoryName":"cpu","properties":[{"name":"load","value":"3"}]})");
  ev = out->receiveFor(5s);
  ASSERT_TRUE(ev.has_value());
  ASSERT_TRUE(std::holds_alternative<rp::State>(*ev));
  EXPECT_EQ(std::get<rp::State>(*ev).CategoryName, "cpu");

  // An event over the bound breaks the stream; it is opened again with the
  // last id.
  proxy.pushEvent(std::string(1000, 'x'));
  bool reopened = false;
  for (int i = 0; i < 500 && !reopened; ++i) {
    for (const auto& r : proxy.requests()) reopened = reopened || r.header("Last-Event-ID") == "7";
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(reopened);
  for (int i = 0; i < 500 && proxy.streamsOpened() < 2; ++i) std::this_thread::sleep_for(10ms);
  proxy.pushEvent(R"({"id":"c2","cmd":"y","target":"t"})", "8");
  ev = out->receiveFor(5s);
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(std::get<rp::Command>(*ev).Id, "c2");

  std::thread stopper([&] { stream->Unsubscribe(); });
  bool closed = false;
  while (!closed) {
    out->receiveFor(100ms, &closed);
  }
  stopper.join();
  EXPECT_TRUE(out->closed());
}

// A second subscription while one runs is refused and leaves the first
// delivering; once that one has ended, a new one may start.
TEST_F(RdaProxyClient, ASecondSubscriptionWhileOneRunsIsRefused) {
  sse::SseOptions options;
  options.initialInterval = 20ms;
  auto stream = newClient(cfg, options);
  auto unsubscribe = [&](const std::shared_ptr<sse::Channel<sse::Event>>& out) {
    std::thread stopper([&] { stream->Unsubscribe(); });
    bool closed = false;
    while (!closed) out->receiveFor(100ms, &closed);
    stopper.join();
  };
  auto out = std::make_shared<sse::Channel<sse::Event>>();
  ASSERT_FALSE(stream->SubscribeEvents(out));
  auto second = std::make_shared<sse::Channel<sse::Event>>();
  EXPECT_TRUE(stream->SubscribeEvents(second));
  EXPECT_EQ(proxy.streamsOpened(), 1);
  proxy.pushEvent(R"({"id":"c1","cmd":"x","target":"t"})", "1");
  auto ev = out->receiveFor(5s);
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(std::get<rp::Command>(*ev).Id, "c1");
  unsubscribe(out);

  auto again = std::make_shared<sse::Channel<sse::Event>>();
  ASSERT_FALSE(stream->SubscribeEvents(again));
  for (int i = 0; i < 500 && proxy.streamsOpened() < 2; ++i) std::this_thread::sleep_for(10ms);
  proxy.pushEvent(R"({"id":"c2","cmd":"y","target":"t"})", "2");
  ev = again->receiveFor(5s);
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(std::get<rp::Command>(*ev).Id, "c2");
  unsubscribe(again);
}

// A stream without events stays open, whatever read time-out the
// configuration's client has for its REST answers: cut at each time-out, it
// would no longer be opened again once the reconnection rule gave up, and
// the events after that would be lost.
TEST_F(RdaProxyClient, AQuietStreamStaysOpen) {
  orvanet::openapi::HttpClientOptions settings;
  settings.unixSocket = rp::SocketPath("plc");
  settings.readTimeout = 100ms;
  cfg->HTTPClient = std::make_shared<orvanet::openapi::StandardHttpClient>(settings);
  sse::SseOptions options;
  options.initialInterval = 10ms;
  options.maxElapsed = 300ms;
  auto stream = newClient(cfg, options);
  auto out = std::make_shared<sse::Channel<sse::Event>>();
  ASSERT_FALSE(stream->SubscribeEvents(out));
  std::this_thread::sleep_for(600ms);  // quiet, several read time-outs long
  proxy.pushEvent(R"({"id":"c1","cmd":"x","target":"t"})", "1");
  auto ev = out->receiveFor(5s);
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(std::get<rp::Command>(*ev).Id, "c1");
  EXPECT_EQ(proxy.streamsOpened(), 1);  // never cut and opened again
  std::thread stopper([&] { stream->Unsubscribe(); });
  bool closed = false;
  while (!closed) out->receiveFor(100ms, &closed);
  stopper.join();
}

TEST_F(RdaProxyClient, SubscribeGivesUpOnARefusedStream) {
  proxy.setStreamStatus(500);
  sse::SseOptions options;
  options.initialInterval = 10ms;
  options.maxElapsed = 200ms;
  auto stream = newClient(cfg, options);
  auto out = std::make_shared<sse::Channel<sse::Event>>();
  const auto e = stream->SubscribeEvents(out);
  EXPECT_EQ(e.message(), "could not connect to stream: 500 Internal Server Error");
  EXPECT_GT(proxy.requestCount(), 1u);  // retried before giving up
}

// A proxy that takes the connection and never answers does not hold a REST
// call for ever: the application's socket client gives up after its read
// time-out (the pollers of the agent call these one after the other).
TEST_F(RdaProxyClient, ASilentProxyDoesNotHoldARestCall) {
  const std::string socket = dir.path() + "/silent.sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  EXPECT_EQ(rp::NewSocketHttpClient(socket)->options().readTimeout, 30s);  // the default bound
  orvanet::openapi::HttpClientOptions settings;
  settings.unixSocket = socket;
  settings.readTimeout = 200ms;
  auto silent = rp::NewConfiguration();
  silent->HTTPClient = std::make_shared<orvanet::openapi::StandardHttpClient>(settings);
  auto api = rp::NewAPIClient(silent);
  std::atomic<bool> returned{false};
  rp::ApiError error;
  std::thread call([&] {
    auto r = api->StateApi.GetStatus(nullptr);
    error = r.error;
    returned = true;
  });
  for (int i = 0; i < 1000 && !returned; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(returned.load());
  if (!returned) ::shutdown(listener, SHUT_RDWR);
  call.join();
  EXPECT_TRUE(error);
  ::close(listener);
}

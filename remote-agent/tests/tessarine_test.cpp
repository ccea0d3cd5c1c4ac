#include "orvanet/services/tessarine/client/client.h"

#include <gtest/gtest.h>

#include "platform/devservices/datalayer_rest.h"
#include "test_support.h"

namespace ts = tessarineclient;
namespace dev = platform::devservices;
using orvanet::openapi::ErrorCode;

namespace {

struct DatalayerClient : ::testing::Test {
  orvanet_test::TempDir dir;
  dev::TestCa ca{dir.path()};
  dev::DatalayerRest service{ca};
  std::shared_ptr<ts::APIClient> client;
  ts::Context ctx = ts::Context().withValue(ts::ContextAccessToken, std::string("tok"));
  const std::string base = "/automation/api/v2";

  void SetUp() override {
    ASSERT_TRUE(ca.ok());
    ASSERT_TRUE(service.start());
    service.setRequiredToken("tok");
    auto cfg = ts::NewConfiguration();
    cfg->Host = "127.0.0.1:" + std::to_string(service.port());
    cfg->Scheme = "https";
    cfg->HTTPClient = orvanet_test::httpsClient(ca);
    client = ts::NewAPIClient(cfg);
  }
  const ts::Problem* problem(const ts::ApiError& e) {
    const auto* record = e.as<ts::GenericOpenAPIError>();
    return record == nullptr ? nullptr : std::any_cast<ts::Problem>(&record->Model());
  }
};

}  // namespace

TEST_F(DatalayerClient, ReadNodeEscapesTheAddressIntoOneSegment) {
  auto r = client->GenericApi.ReadNode(&ctx, "scheduler/admin/state", nullptr);
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.value.Type, "object");
  EXPECT_EQ(r.value.Value["state"], "RUNNING");
  auto req = service.lastRequest();
  EXPECT_EQ(req.target, base + "/nodes/scheduler%2Fadmin%2Fstate");
  EXPECT_EQ(req.header("Accept"), "application/json");
  EXPECT_EQ(req.headerCount("Content-Type"), 0u);

  auto strict = client->GenericApi.ReadNode(&ctx, "scheduler/admin/info/strict-mode", nullptr);
  ASSERT_FALSE(strict.error) << strict.error.message();
  EXPECT_EQ(strict.value.Type, "bool8");
  EXPECT_TRUE(strict.value.Value.is_boolean() && strict.value.Value.get<bool>());
  EXPECT_TRUE(strict.value.Schema.empty());

  ts::ReadNodeOpts opts{std::string("metadata")};
  client->GenericApi.ReadNode(&ctx, "scheduler/admin/state", &opts);
  EXPECT_EQ(service.lastRequest().query, "type=metadata");

  struct Case {
    const char* address;
    std::string path;
  };
  const Case cases[] = {{"a b/c", base + "/nodes/a+b%2Fc"}, {"x+y", base + "/nodes/x%2By"}, {"", base + "/nodes/"}};
  for (const Case& c : cases) {
    client->GenericApi.ReadNode(&ctx, c.address, nullptr);
    EXPECT_EQ(service.lastRequest().target, c.path) << c.address;
  }
}

TEST_F(DatalayerClient, UpdateAndCreateNodeBodies) {
  ts::Data data;
  data.Type = "object";
  data.Value["state"] = "SERVICE";
  ts::UpdateNodeOpts opts;
  opts.Data = data;
  auto r = client->GenericApi.UpdateNode(&ctx, "scheduler/admin/state", &opts);
  ASSERT_FALSE(r.error) << r.error.message();
  auto req = service.lastRequest();
  EXPECT_EQ(req.method, "PUT");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.body, "{\"type\":\"object\",\"value\":{\"state\":\"SERVICE\"}}\n");
  EXPECT_EQ(service.node("scheduler/admin/state")["value"]["state"], "SERVICE");

  client->GenericApi.CreateNode(&ctx, "new/node", nullptr);
  req = service.lastRequest();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.body, "");

  service.clearRequests();
  ts::CreateNodeOpts wrong;
  wrong.Data = std::string("text");
  EXPECT_EQ(client->GenericApi.CreateNode(&ctx, "n", &wrong).error.message(), "data should be Data");
  wrong.Data = &data;  // a pointer to a record is not the record
  EXPECT_EQ(client->GenericApi.CreateNode(&ctx, "n", &wrong).error.message(), "data should be Data");
  EXPECT_EQ(service.requestCount(), 0u);

  auto del = client->GenericApi.DeleteNode(&ctx, "missing/node");
  ASSERT_NE(problem(del.error), nullptr);
  del = client->GenericApi.DeleteNode(&ctx, "scheduler/admin/state");
  EXPECT_FALSE(del.error);
  EXPECT_EQ(del.response->StatusCode, 204);
}

// A value read from a node goes back unchanged: an integer beyond what a
// 64-bit float holds exactly keeps every digit, a fraction stays one.
TEST_F(DatalayerClient, NumbersReadFromANodeAreWrittenBackUnchanged) {
  service.setNode("app/counter", {{"type", "object"},
                                  {"value", {{"count", 9007199254740993u}, {"ratio", 0.5}, {"neg", -3}}}});
  auto r = client->GenericApi.ReadNode(&ctx, "app/counter", nullptr);
  ASSERT_FALSE(r.error) << r.error.message();
  ts::UpdateNodeOpts opts;
  ts::Data data;
  data.Type = "object";
  for (const char* key : {"count", "neg", "ratio"}) data.Value[key] = r.value.Value[key];
  opts.Data = data;
  ASSERT_FALSE(client->GenericApi.UpdateNode(&ctx, "app/counter", &opts).error);
  EXPECT_EQ(service.lastRequest().body,
            "{\"type\":\"object\",\"value\":{\"count\":9007199254740993,\"neg\":-3,\"ratio\":0.5}}\n");
}

TEST_F(DatalayerClient, ServerSettingsAndRetain) {
  auto s = client->DatalayerApi.GetDatalayerServerSettings(&ctx);
  ASSERT_FALSE(s.error) << s.error.message();
  EXPECT_EQ(s.value.Value.ServerIdlePingTimeout, 30000);
  EXPECT_EQ(service.lastRequest().target, base + "/nodes/datalayer/server/settings");
  ts::PutDatalayerServerSettingsOpts opts;
  opts.ServerSettings = ts::ServerSettings{};
  client->DatalayerApi.PutDatalayerServerSettings(&ctx, &opts);
  EXPECT_EQ(service.lastRequest().body, "{\"type\":\"\",\"value\":{}}\n");
  opts.ServerSettings = ts::CommDatalayerServerSettings{};
  EXPECT_EQ(client->DatalayerApi.PutDatalayerServerSettings(&ctx, &opts).error.message(),
            "serverSettings should be ServerSettings");

  auto stats = client->RetainApi.GetRetainStats(&ctx);
  ASSERT_FALSE(stats.error) << stats.error.message();
  EXPECT_EQ(stats.value.Value.SyncCounter, 7);
  auto total = client->RetainApi.GetRetainStatsBiggestFree(&ctx);
  EXPECT_EQ(service.lastRequest().target, base + "/nodes/datalayer/retain/stats/biggest-free");
  EXPECT_EQ(total.value.Value, 1024);
  service.setNode("datalayer/retain/stats/total", {{"type", "uint32"}, {"value", 3000000000u}});
  total = client->RetainApi.GetRetainStatsTotal(&ctx);
  EXPECT_EQ(total.error.code(), ErrorCode::Decode);
  service.answerNext({404, R"({"type":"t","title":"gone"})", "application/json", {}});
  stats = client->RetainApi.GetRetainStats(&ctx);
  EXPECT_EQ(problem(stats.error), nullptr);

  ts::CreateRetainChunkOpts chunk;
  chunk.Memory = ts::Memory{"shared", "plc", 4096};
  auto m = client->RetainApi.CreateRetainChunk(&ctx, &chunk);
  ASSERT_FALSE(m.error) << m.error.message();
  EXPECT_EQ(m.value.SizeBytes, 4096);
  EXPECT_FALSE(client->RetainApi.DeleteRetainChunk(&ctx, "plc").error);
  chunk.Memory = 5;
  EXPECT_EQ(client->RetainApi.CreateRetainChunk(&ctx, &chunk).error.message(), "memory should be Memory");
}

TEST_F(DatalayerClient, WrongTokenIsRefused) {
  const ts::Context stale = ts::Context().withValue(ts::ContextAccessToken, std::string("old"));
  auto r = client->GenericApi.ReadNode(&stale, "scheduler/admin/state", nullptr);
  EXPECT_EQ(r.response->StatusCode, 401);
  ASSERT_NE(problem(r.error), nullptr);
}

TEST_F(DatalayerClient, SubscriptionPathsAndQueries) {
  client->SubscriptionApi.DeleteSubscription(&ctx, "my sub/1");
  auto req = service.lastRequest();
  EXPECT_EQ(req.method, "DELETE");
  EXPECT_EQ(req.target, base + "/events/my+sub%2F1");
  EXPECT_EQ(req.headerCount("Content-Type"), 0u);
  client->SubscriptionInformationApi.GetClientSubscriptionNodes(&ctx, "a/b", "s 1");
  EXPECT_EQ(service.lastRequest().target, base + "/nodes/datalayer/subscriptions/clients/a%2Fb/subscriptions/s+1/nodes");
  client->SubscriptionInformationApi.GetClientSubscription(&ctx, "{SubscriptionName}", "s");
  EXPECT_EQ(service.lastRequest().target,
            base + "/nodes/datalayer/subscriptions/clients/%7BSubscriptionName%7D/subscriptions/s");

  client->SubscriptionApi.EventsGet(&ctx, "", nullptr);
  req = service.lastRequest();
  EXPECT_EQ(req.query, "nodes=");
  EXPECT_EQ(req.header("Accept"), "application/json");
  ts::EventsGetOpts opts{0};
  client->SubscriptionApi.EventsGet(&ctx, "a/b", &opts);
  EXPECT_EQ(service.lastRequest().query, "nodes=a%2Fb&publishIntervalMs=0");
}

TEST_F(DatalayerClient, EventAnswers) {
  service.answerNext({200, R"([{"id":3,"event":"x"}])", "application/json", {}});
  auto r = client->SubscriptionApi.EventsGet(&ctx, "n", nullptr);
  ASSERT_FALSE(r.error) << r.error.message();
  ASSERT_EQ(r.value.size(), 1u);
  EXPECT_FLOAT_EQ(r.value[0].Id, 3.0f);
  EXPECT_EQ(r.value[0].Event, "x");
  service.answerNext({200, R"([{"id":"3","event":"x"}])", "application/json", {}});
  EXPECT_EQ(client->SubscriptionApi.EventsGet(&ctx, "n", nullptr).error.code(), ErrorCode::Decode);

  service.setEventStream("id: 7\ndata: {}\n\n");
  r = client->SubscriptionApi.EventsSubscriptionNameGet(&ctx, "s");
  EXPECT_EQ(r.error.message(), "undefined response type");
  EXPECT_EQ(r.error.as<ts::GenericOpenAPIError>()->Body(), "id: 7\ndata: {}\n\n");
  EXPECT_TRUE(r.value.empty());

  // Many events and long ones are read whole; only a stream past the
  // client's body bound ends the call, which would otherwise grow without end.
  std::string many;
  for (int i = 0; i < 100; ++i) many += "id: " + std::to_string(i) + "\r\ndata: " + std::string(1000, 'v') + "\r\n\r\n";
  service.setEventStream(many);
  r = client->SubscriptionApi.EventsSubscriptionNameGet(&ctx, "s");
  EXPECT_EQ(r.error.message(), "undefined response type");
  const std::string longEvent = "data: " + std::string(70000, 'v') + "\n\n";
  service.setEventStream(longEvent);
  r = client->SubscriptionApi.EventsGet(&ctx, "n", nullptr);
  EXPECT_EQ(r.error.message(), "undefined response type");
  EXPECT_EQ(r.error.as<ts::GenericOpenAPIError>()->Body(), longEvent);
  service.setEventStream("data: " + std::string(ts::Tag::rules.defaultMaxBody + 1, 'v') + "\n\n");
  r = client->SubscriptionApi.EventsGet(&ctx, "n", nullptr);
  EXPECT_EQ(r.error.code(), ErrorCode::BodyTooLarge) << r.error.message();
  EXPECT_EQ(r.response->StatusCode, 200);

  service.answerNext({404, R"({"type":"t","title":"x"})", "application/json", {}});
  EXPECT_EQ(problem(client->SubscriptionApi.EventsGet(&ctx, "n", nullptr).error), nullptr);
  service.answerNext({403, R"({"type":"t","title":"x"})", "application/json", {}});
  EXPECT_NE(problem(client->SubscriptionApi.EventsGet(&ctx, "n", nullptr).error), nullptr);
  service.answerNext({409, R"({"type":"t","title":"busy"})", "application/json", {}});
  EXPECT_NE(problem(client->SubscriptionApi.DeleteSubscription(&ctx, "s").error), nullptr);
  service.answerNext({409, R"({"type":"t","title":"busy"})", "application/json", {}});
  EXPECT_EQ(problem(client->SubscriptionApi.ChangeSubscription(&ctx, "s", nullptr).error), nullptr);
}

TEST_F(DatalayerClient, SubscriptionSettingsBodies) {
  auto s = client->SubscriptionApi.GetSubscriptionSettings(&ctx);
  ASSERT_FALSE(s.error) << s.error.message();
  EXPECT_EQ(s.value.Value.MaximumBufferSize, 100);
  client->SubscriptionApi.SetSubscriptionSettings(&ctx, nullptr);
  auto req = service.lastRequest();
  EXPECT_EQ(req.method, "PUT");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.body, "");
  ts::SetSubscriptionSettingsOpts opts;
  opts.SubscriptionSettings = ts::SubscriptionSettings{};
  client->SubscriptionApi.SetSubscriptionSettings(&ctx, &opts);
  EXPECT_EQ(service.lastRequest().body, "{\"type\":\"\",\"value\":{}}\n");
  opts.SubscriptionSettings = ts::Subscriptionsettings{};
  EXPECT_EQ(client->SubscriptionApi.SetSubscriptionSettings(&ctx, &opts).error.message(),
            "subscriptionSettings should be SubscriptionSettings");

  service.setNode("datalayer/subscriptions/clients/c/subscriptions/s/properties",
                  nlohmann::json::parse(R"({"type":"object","value":{"id":"s","publishInterval":100,
                    "rules":[{"rule_type":"Sampling","rule":{"samplingInterval":1000}}]}})"));
  auto p = client->SubscriptionInformationApi.GetClientSubscriptionProperties(&ctx, "c", "s");
  ASSERT_FALSE(p.error) << p.error.message();
  ASSERT_EQ(p.value.Value.Rules.size(), 1u);
  EXPECT_EQ(p.value.Value.Rules[0].RuleType, "Sampling");
}

TEST_F(DatalayerClient, TypeSchemas) {
  service.setType("types/x", nlohmann::json::parse(R"({"objects":[{"name":"X","fields":[{"name":"a",
      "type":{"base_type":"Int"},"default_integer":5}]}],"enums":[],"root_table":{"name":"X","fields":[]}})"));
  auto r = client->TypesApi.ReadTypeNode(&ctx, "types/x");
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(service.lastRequest().target, base + "/types/types%2Fx");
  EXPECT_EQ(service.lastRequest().header("Accept"), "application/json");
  EXPECT_EQ(r.value.Objects.at(0).Fields.at(0).DefaultInteger, 5);
  EXPECT_EQ(r.value.RootTable.Name, "X");

  service.setType("big", nlohmann::json::parse(R"({"objects":[{"name":"X","fields":[{"name":"a",
      "type":{},"default_integer":4294967296}]}],"enums":[]})"));
  EXPECT_EQ(client->TypesApi.ReadTypeNode(&ctx, "big").error.code(), ErrorCode::Decode);
  const std::string bfbs("\x10\x00\x00\x00" "BFBS", 8);
  service.answerNext({200, bfbs, "application/octet-stream", {}});
  r = client->TypesApi.ReadTypeNode(&ctx, "bin");
  EXPECT_EQ(r.error.message(), "undefined response type");
  EXPECT_EQ(r.error.as<ts::GenericOpenAPIError>()->Body(), bfbs);
}

TEST(DatalayerClientPrepare, MessagesEndWithAPeriod) {
  auto client = ts::NewAPIClient(ts::NewConfiguration());
  std::map<std::string, std::string> headers{{"Content-Type", "multipart/form-data"}};
  auto [request, e] = client->prepareRequest(nullptr, "http://h/x", "POST", orvanet::openapi::Body::text("x"),
                                             headers, {}, {{"f", {"v"}}}, "", "", "");
  EXPECT_FALSE(request.has_value());
  EXPECT_EQ(e.message(), "Cannot specify postBody and multipart form at the same time.");
}

// The InfluxDB export of an instance against a receiver on 127.0.0.1: the
// request line, header and body, the writer's answers and failures, and
// the export switched off after a failure.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <atomic>

#include "comm/osci/osci_storage.h"
#include "controller_fixture.h"
#include "export/influxdb.h"
#include "support/influx_receiver.h"

// The export's server and the writer's waits in this program: the
// receiver's port, and short waits so that a stalled receiver ends soon.
namespace {
std::atomic<int32_t> g_influxPort{8086};
}  // namespace
extern "C" int32_t sigscope_influx_port() { return g_influxPort.load(); }
extern "C" int32_t sigscope_influx_wait_ms() { return 300; }

namespace {

using namespace osci_test;
namespace dl = comm::datalayer;

// 2024-01-01 00:00:00 UTC in 100-ns units since 1601, and in ns since 1970.
constexpr uint64_t FILETIME_2024 = 133485408000000000ULL;
constexpr int64_t UNIX_NS_2024 = 1704067200000000000LL;

TEST(InfluxLine, LinesTimestampsAndEscapes) {
  influxdb_cpp::builder b;
  b.line("scope1", "motion/axs/Axis_1/state/values/actual/pos", 1.5, FILETIME_2024);
  EXPECT_EQ(b.text(), "\nscope1 motion/axs/Axis_1/state/values/actual/pos=1.50000 1704067200000000000");
  EXPECT_EQ(influxdb_cpp::builder::unixNanos(FILETIME_2024), UNIX_NS_2024);
  // The sub-millisecond part is dropped.
  EXPECT_EQ(influxdb_cpp::builder::unixNanos(FILETIME_2024 + 9999), UNIX_NS_2024);
  EXPECT_EQ(influxdb_cpp::builder::unixNanos(FILETIME_2024 + 10000), UNIX_NS_2024 + 1000000);
  const std::pair<std::string, std::string> fields[] = {
      {"a,b=c d", "a\\,b\\=c\\ d"}, {"x\ny", "x\\ny"}, {"back\\slash", "back\\\\slash"}};
  for (const auto& [in, out] : fields) {
    std::string escaped;
    influxdb_cpp::builder::escapeField(in, escaped);
    EXPECT_EQ(escaped, out) << in;
  }
  std::string measurement;
  influxdb_cpp::builder::escapeMeasurement("my scope,1=", measurement);
  EXPECT_EQ(measurement, "my\\ scope\\,1=");
  EXPECT_EQ(influxdb_cpp::detail::inner::percentEncode("o&r g=1?"), "o%26r%20g%3D1%3F");
}

// The writer against answers of every kind.
TEST(InfluxWriter, AnswersAndFailures) {
  InfluxReceiver receiver;
  influxdb_cpp::server_info si;
  si.host = "127.0.0.1";
  si.port = receiver.port();
  si.organization = "org";
  si.bucket = "b&1";
  si.token = "tok";
  struct Case {
    std::string answer;
    InfluxReceiver::Mode mode;
    int32_t result;
    std::string text;
  };
  const std::string big = "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n";
  const Case cases[] = {
      {"HTTP/1.1 204 No Content\r\n\r\n", InfluxReceiver::Mode::Answer, 0, ""},
      {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 5\r\n\r\nnoway", InfluxReceiver::Mode::Answer, 401, "noway"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n",
       InfluxReceiver::Mode::Answer, 0, "abc0123456789"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", InfluxReceiver::Mode::Answer, -8, ""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\n", InfluxReceiver::Mode::Answer,
       -8, ""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcXY", InfluxReceiver::Mode::Answer, -9, "abc"},
      {"HTTP/1.1 200 OK\r\n\rX", InfluxReceiver::Mode::Answer, -9, ""},
      {std::string("HTTP/1.1 200 OK\r\n\0", 18), InfluxReceiver::Mode::Answer, -10, ""},
      {std::string("HTTP/1.1 2\0", 11), InfluxReceiver::Mode::Answer, -7, ""},
      {std::string("HTTP/1.1 200 OK\r\nCont\0ent-Length: 1\r\n\r\nx", 40), InfluxReceiver::Mode::Answer, -7, ""},
      {std::string("HTTP/1.1 200 OK\r\nTrans\0fer-Encoding: chunked\r\n\r\n", 48), InfluxReceiver::Mode::Answer, -7,
       ""},
      {big, InfluxReceiver::Mode::Answer, -7, ""},
      {"garbage-without-space", InfluxReceiver::Mode::Answer, -7, ""},
      // No status code is no success, with or without a body.
      {"HTTP/1.1 OK\r\n\r\n", InfluxReceiver::Mode::Answer, -7, ""},
      {"HTTP/1.1 000 Zero\r\nContent-Length: 2\r\n\r\nok", InfluxReceiver::Mode::Answer, -7, "ok"},
      // A zero byte in the body is an answer that could not be read.
      {std::string("HTTP/1.1 204 No Content\r\nContent-Length: 3\r\n\r\na\0b", 49), InfluxReceiver::Mode::Answer, -7,
       "a"},
      {std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\na\0b\r\n0\r\n\r\n", 60),
       InfluxReceiver::Mode::Answer, -7, "a"},
      // Any status that fits is the answer; one that does not is unreadable.
      {"HTTP/1.1 2000000 Odd\r\n\r\n", InfluxReceiver::Mode::Answer, 2000000, ""},
      {"HTTP/1.1 99999999999 Odd\r\n\r\n", InfluxReceiver::Mode::Answer, -7, ""},
      {"", InfluxReceiver::Mode::CloseAtOnce, -7, ""},
      {"", InfluxReceiver::Mode::Stall, -7, ""},
  };
  size_t requests = 0;
  for (const Case& c : cases) {
    receiver.answer(c.answer, c.mode);
    std::string response = "stale";
    EXPECT_EQ(influxdb_cpp::detail::inner::http_request("POST", "write", "", "\nx f=1.00000 1", si, &response),
              c.result)
        << c.answer;
    EXPECT_EQ(response, c.text) << c.answer;
    ++requests;
  }
  ASSERT_TRUE(receiver.waitForRequests(requests));
  const auto first = receiver.requests().front();
  EXPECT_EQ(first.header,
            "POST /api/v2/write?org=org&bucket=b%261 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization:Token tok\r\n"
            "Content-Length: 14\r\n\r\n");
  EXPECT_EQ(first.body, "\nx f=1.00000 1");

  // No socket is opened for a host that is not a dotted IPv4 address.
  const size_t before = receiver.connections();
  for (const std::string host : {"localhost", "255.255.255.255", "1.2.3", ""}) {
    si.host = host;
    EXPECT_EQ(influxdb_cpp::detail::inner::http_request("POST", "write", "", "", si, nullptr), -1) << host;
  }
  EXPECT_EQ(receiver.connections(), before);
  // Nobody listening.
  si.host = "127.0.0.1";
  const int unused = receiver.port();
  si.port = unused == 65535 ? 65534 : unused + 1;
  EXPECT_EQ(influxdb_cpp::detail::inner::http_request("POST", "write", "", "", si, nullptr), -3);
}

class ExportTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    g_influxPort.store(receiver.port());
    storage = app->getStorageIf();
    ASSERT_NE(storage, nullptr);
  }
  void settings(const std::string& token, bool enable = true) {
    fbtypes::osciInfluxDBFb record;
    record.enable = enable;
    record.ipAddress = "127.0.0.1";
    record.organization = "org";
    record.token = token;
    record.bucket = "bk";
    ASSERT_EQ(storage->setInfluxDBProp(record), OSCI_OK);
  }
  bool enabled() {
    fbtypes::osciInfluxDBFb record;
    storage->getInfluxDBProp(record);
    return record.enable;
  }
  // A continuous instance whose completed record holds the values given.
  std::shared_ptr<OsciInstance> recorded(const std::vector<dl::Variant>& values) {
    auto instance = create("scope1");
    auto record = config(CONTINUE, 1000 * MS, 2 * MS);
    record.signalType = "Ordix CORE";
    EXPECT_EQ(instance->setInstCfgProp(record), OSCI_OK);
    OsciRecChannel channel("rt/a#v");
    std::vector<OsciRecValue> list;
    for (size_t i = 0; i < values.size(); ++i) list.push_back(recValue(FILETIME_2024 + i * MS, values[i]));
    OsciRecSlice slice;
    slice.setSliceVal(list);
    std::vector<OsciRecSlice> slices{slice};
    channel.setChnnSlices(slices);
    instance->appendDataToRecChannelMap("rt/a#v", channel);
    instance->cpRecMap2RecTwinsMap();
    return instance;
  }
  // One cyclic step of the running continuous instance: its export task.
  void exportStep(OsciInstance& instance) {
    ASSERT_EQ(instance.setInstOpstate(OSCI_STATE_CONTINUOUS), OSCI_OK);
    ASSERT_EQ(instance.executeCmdEventStaMch(OSCI_CMD_NO_EVENT), OSCI_OK);
  }
  std::shared_ptr<IOsciStorage> storage;
  InfluxReceiver receiver;
};

TEST_F(ExportTest, OneRequestPerExportWithEveryValue) {
  dl::Variant a, b, c, d;
  a.setValue(1.5);
  b.setValue(true);
  c.setValue(std::string("text"));
  d.setValue(int32_t{-3});
  auto instance = recorded({a, b, c, d});
  settings("secret-token");
  ASSERT_EQ(instance->sendInfluxDBdata(), OSCI_OK);
  ASSERT_TRUE(receiver.waitForRequests(1));
  const auto requests = receiver.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body,
            "\nscope1 rt/a#v=1.50000 1704067200000000000"
            "\nscope1 rt/a#v=1.00000 1704067200001000000"
            "\nscope1 rt/a#v=0.00000 1704067200002000000"
            "\nscope1 rt/a#v=-3.00000 1704067200003000000");
  EXPECT_NE(requests[0].header.find("Content-Length: " + std::to_string(requests[0].body.size()) + "\r\n"),
            std::string::npos);
  EXPECT_TRUE(enabled());
  EXPECT_FALSE(diag.log().has(0x100F000B, 0x0C310860));
}

TEST_F(ExportTest, FailuresSwitchTheExportOff) {
  auto instance = recorded({});
  // Off: nothing sent.
  settings("tok", false);
  EXPECT_EQ(instance->sendInfluxDBdata(), OSCI_OK);
  // Incomplete settings: no connection, switched off.
  settings("");
  EXPECT_EQ(instance->sendInfluxDBdata(), ERR_INFLUX_200);
  EXPECT_FALSE(enabled());
  EXPECT_TRUE(diag.log().has(0x100F000B, 0x0C310860));
  EXPECT_EQ(receiver.connections(), 0u);
  // An empty record still sends its empty body; a refusal switches off.
  receiver.answer("HTTP/1.1 401 Unauthorized\r\n\r\n");
  settings("tok");
  EXPECT_EQ(instance->sendInfluxDBdata(), ERR_INFLUX_201);
  EXPECT_FALSE(enabled());
  ASSERT_TRUE(receiver.waitForRequests(1));
  EXPECT_EQ(receiver.requests()[0].body, "");
  // An answer without a status code is a failed write, not a stored one.
  receiver.answer("HTTP/1.1 OK\r\n\r\n");
  settings("tok");
  EXPECT_EQ(instance->sendInfluxDBdata(), ERR_INFLUX_201);
  EXPECT_FALSE(enabled());
  EXPECT_TRUE(diag.log().has(0x100F000B, 0x0C310860));
  // A stalled receiver is ended by the receive time-out.
  receiver.answer("", InfluxReceiver::Mode::Stall);
  settings("tok");
  EXPECT_EQ(instance->sendInfluxDBdata(), ERR_INFLUX_201);
  EXPECT_FALSE(enabled());
}

// A single-shot record whose window a stop shortens to before every value
// of a channel hands nothing of that channel over, also not what an
// earlier completion test had prepared.
TEST_F(ExportTest, AChannelTheShortenedWindowLeavesEmptyIsNotExported) {
  auto instance = create("scope1");
  auto record = config(SINGLE_SHOT, 1000 * MS, 2 * MS);
  record.signalType = "Ordix CORE";
  ASSERT_EQ(instance->setInstCfgProp(record), OSCI_OK);
  settings("tok");
  const uint64_t trigger = FILETIME_2024;
  instance->setTriggerTime(trigger);
  instance->setStartTime(trigger - 10 * MS);
  instance->setRecordTime();
  dl::Variant v;
  v.setValue(1.0);
  std::vector<OsciRecValue> list;
  for (uint64_t i = 1; i <= 5; ++i) list.push_back(recValue(trigger + i * MS, v));
  OsciRecSlice slice;
  slice.setSliceVal(list);
  OsciRecChannel channel("rt/a#v");
  channel.addChnnSlices(slice);
  instance->appendDataToRecChannelMap("rt/a#v", channel);
  // Inside the window: not complete yet, the values wait for the export.
  EXPECT_EQ(instance->isRecordComplete(), ERR_OSCI_FAILED);
  // The early end: the window now ends at the trigger, before every value.
  ASSERT_TRUE(instance->updateRecordTime(trigger));
  EXPECT_EQ(instance->isRecordComplete(), OSCI_OK);
  ASSERT_EQ(instance->sendInfluxDBdata(), OSCI_OK);
  EXPECT_EQ(receiver.connections(), 0u);
}

// An export task started while an earlier one still waits for a slow
// server runs too: none of the steps' data is dropped.
TEST_F(ExportTest, EveryExportTaskSendsWhileAnEarlierOneStillRuns) {
  dl::Variant a;
  a.setValue(2.0);
  auto instance = recorded({a});
  receiver.answer("HTTP/1.1 204 No Content\r\n\r\n", InfluxReceiver::Mode::Stall);
  settings("tok");
  exportStep(*instance);
  ASSERT_TRUE(receiver.waitForRequests(1));
  exportStep(*instance);
  exportStep(*instance);
  EXPECT_GE(OsciInstanceProbe::exportsRunning(*instance), 2u);
  // The receiver serves one connection at a time; each stalled one ends
  // with the writer's receive time-out, then the next is taken.
  receiver.answer("HTTP/1.1 204 No Content\r\n\r\n");
  ASSERT_TRUE(receiver.waitForRequests(3, 10000));
  for (int i = 0; i < 1000 && OsciInstanceProbe::exportsRunning(*instance) > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(OsciInstanceProbe::exportsRunning(*instance), 0u);
  const auto requests = receiver.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) EXPECT_EQ(request.body, "\nscope1 rt/a#v=2.00000 1704067200000000000");
}

// Exports still waiting for a slow server when the component stops, or
// when their instance goes, end first: none of them uses the component,
// the instance or this library afterwards.
class ExportEndTest : public ExportTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ExportEndTest, StopAndTheInstancesEndWaitForEveryRunningExport) {
  const bool stopComponent = GetParam();
  dl::Variant a;
  a.setValue(2.0);
  settings("tok");
  receiver.answer("", InfluxReceiver::Mode::Stall);
  auto instance = recorded({a});
  for (int i = 0; i < 3; ++i) exportStep(*instance);
  ASSERT_TRUE(receiver.waitForRequests(1));
  EXPECT_GE(OsciInstanceProbe::exportsRunning(*instance), 1u);
  if (stopComponent) {
    passGate.release();
    EXPECT_EQ(cmp.stop(), 0);
    EXPECT_EQ(OsciInstanceProbe::exportsRunning(*instance), 0u);
  } else {
    // The manager's copy goes; the last one, here, waits in its end.
    std::weak_ptr<OsciInstance> watch = instance;
    // Back out of the running state the steps left, as a stop would.
    ASSERT_EQ(instance->setInstOpstate(OSCI_STATE_CONFIGURED), OSCI_OK);
    ASSERT_EQ(manager->deleteInstance("scope1"), OSCI_OK);
    instance.reset();
    EXPECT_TRUE(watch.expired());
  }
}

// The export task starts only from the command state machine inside the
// library: the instance offers no entry of its own to start one.
TEST(ExportEntry, TheInstanceExportsNoStartOfAnExport) {
  EXPECT_NE(dlsym(RTLD_DEFAULT, "_ZN4comm4osci12OsciInstance16sendInfluxDBdataEv"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN4comm4osci12OsciInstance11startExportEv"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(InstanceOrComponent, ExportEndTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ComponentStopped" : "InstanceDropped"; });

}  // namespace

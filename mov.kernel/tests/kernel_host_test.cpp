// The kernel bundle in the controller host, a child process with its own
// base directory and ports, next to the platform and axis-profile bundles:
// it starts once every required service is there and its tables reach a
// consumer under the ranges consumers ask for; without the axis profile it
// waits; SIGTERM stops it cleanly. Its provider serves the motion nodes.
// A required service withdrawn from the running host stops it, and its
// return starts it again.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "diagnosis_generated.h"
#include "metadata_generated.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "testing/free_port.h"
#include "testing/host_child.h"
#include "testing/build_path.h"
#include "testing/temp_folder.h"

namespace {

using testing_support::HostChild;

using testing_support::freeTcpPort;

class KernelHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SNAP_DATA");
    std::string pattern = testing_support::tempPattern("movkern_host_XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    delete client;
    client = nullptr;
    if (system) system->stop(false);
    system.reset();
    host.finish(true);
    std::filesystem::remove_all(dir);
  }
  bool startHost(const std::vector<std::string>& bundles, const std::map<std::string, std::string>& properties = {}) {
    std::string list;
    for (const std::string& b : bundles) list += (list.empty() ? "\"" : ", \"") + b + "\"";
    std::string values;
    for (const auto& [key, value] : properties) {
      values += (values.empty() ? "\"" : ", \"") + key + "\": \"" + value + "\"";
    }
    const std::string config = dir + "/host.json";
    std::ofstream(config) << R"({"properties": {)" << values << R"(}, "bundles": [)" << list << "]}";
    const std::vector<std::string> args = {"--config",        config,
                                           "--base-dir",      dir,
                                           "--frontend-port", std::to_string(freeTcpPort()),
                                           "--backend-port",  std::to_string(freeTcpPort()),
                                           "--no-token-check"};
    return host.start(testing_support::buildPath(HOST_PROGRAM), args) && host.readUntil("ready", 30000);
  }
  bool hasLine(const std::string& start, const std::string& part = "") const {
    for (const std::string& l : host.lines()) {
      if (l.rfind(start, 0) == 0 && l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  long count(const std::string& line) const {
    return std::count(host.lines().begin(), host.lines().end(), line);
  }
  // Waits until standard output holds the line `times` times.
  bool readCount(const std::string& line, long times, int timeoutMs = 30000) {
    return eventually(
        [&] {
          host.readUntil("\x01never", 20);
          return count(line) >= times;
        },
        timeoutMs);
  }
  std::string output() const {
    std::string all;
    for (const std::string& l : host.lines()) all += l + "\n";
    return all + host.errors();
  }
  // A client of the host's broker, through the base directory.
  bool connect() {
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.clientOptions.reconnectMs = 50;
    options.clientOptions.readyWaitMs = 2000;
    // A loaded machine can answer later than the default expiry; an expired
    // create may still have been carried out.
    options.clientOptions.responseMs = kAnswerMs;
    system = std::make_unique<comm::datalayer::DatalayerSystem>(dir, options);
    system->start(false);
    client = system->factory()->createClient("ipc://");
    return client != nullptr && eventually([&] { return client->isConnected(); });
  }
  // Whether the collection lists the name.
  bool listed(const std::string& collection, const std::string& name) {
    comm::datalayer::Variant list;
    if (static_cast<int32_t>(client->browseSync(collection, &list, "")) < 0) return false;
    const char* const* table = list.getStringTable();
    for (size_t i = 0; table != nullptr && i < list.getCount(); ++i) {
      if (name == table[i]) return true;
    }
    return false;
  }
  // Creates the object, again while the kernel refuses it (its start under
  // load); once an answer was lost, a refusal of the taken name means an
  // earlier request made it, which the listing shows.
  comm::datalayer::DlResult createObject(const std::string& collection, const std::string& name) {
    comm::datalayer::DlResult created = comm::datalayer::DL_FAILED;
    bool lost = false;
    eventually([&] {
      comm::datalayer::Variant value;
      value.setValue(name);
      created = client->createSync(collection, &value, "");
      if (created == static_cast<uint32_t>(comm::datalayer::DL_TIMEOUT)) lost = true;
      if (static_cast<int32_t>(created) < 0 && lost && listed(collection, name)) created = comm::datalayer::DL_OK;
      return static_cast<int32_t>(created) >= 0;
    });
    return created;
  }
  // The kernel's operating state, for the failure messages.
  std::string opState() {
    comm::datalayer::Variant v;
    return static_cast<int32_t>(client->readSync("motion/state/opstate", &v, "")) >= 0 && v.getType() == comm::datalayer::VariantType::STRING
               ? std::string(v.getString())
               : std::string("(unread)");
  }
  // Once every component is up, the system handler takes the system to its
  // target, and with it the kernel to Running, a moment after the kernel's
  // start; objects are made in Configuration, so wait for that switch first
  // and then ask for Configuration.
  bool settleInConfiguration() {
    if (!eventually([&] { return opState() == "Running"; })) return false;
    comm::datalayer::Variant request;
    request.setValue(std::string("Configuration"));
    if (static_cast<int32_t>(client->createSync("motion/cmd/opstate", &request, "")) < 0) return false;
    return eventually([&] { return opState() == "Configuration"; });
  }
  // The host with the platform, the axis profile and the kernel, once the
  // kernel has started, and a client of its broker.
  ::testing::AssertionResult startKernelWithClient();
  static constexpr std::uint32_t kAnswerMs = 15000;
  static bool eventually(const std::function<bool()>& condition, int timeoutMs = 30000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
  }
  std::string dir;
  HostChild host;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  comm::datalayer::IClient* client = nullptr;
};

const std::vector<std::string> PLATFORM = {testing_support::buildPath(DLSERVICE_BUNDLE), testing_support::buildPath(LOGSVC_BUNDLE), testing_support::buildPath(SCHED_BUNDLE), testing_support::buildPath(SYSHANDLER_BUNDLE)};
constexpr const char* KERNEL = "component com.velorkelvane.motion.kernel/mov.kernel ";

::testing::AssertionResult KernelHostTest::startKernelWithClient() {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  if (!startHost(bundles)) return ::testing::AssertionFailure() << host.errors();
  if (!host.readUntil(std::string(KERNEL) + "started", 30000)) return ::testing::AssertionFailure() << output();
  if (!connect()) return ::testing::AssertionFailure() << "no client";
  return ::testing::AssertionSuccess();
}

TEST_F(KernelHostTest, StartsWithItsServicesAndAConsumerFindsTheTables) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(CONSUMER_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(hasLine(std::string(KERNEL) + "started")) << output();
  EXPECT_TRUE(host.readUntil("motion consumer: cmd filled, cmd2 filled, data filled", 5000)) << host.errors();
  EXPECT_TRUE(hasLine("component com.velorkelvane.test.motionconsumer/motion.consumer started"));
  EXPECT_EQ(host.finish(true), 0) << host.errors();
  const auto& lines = host.lines();
  long kernelStopped = -1;
  long schedulerStopped = -1;
  for (long i = 0; i < static_cast<long>(lines.size()); ++i) {
    if (lines[i] == "bundle stopped com.velorkelvane.motion.kernel") kernelStopped = i;
    if (lines[i] == "bundle stopped com.velorkelvane.common.scheduler") schedulerStopped = i;
  }
  EXPECT_GE(kernelStopped, 0) << "stopped cleanly on SIGTERM";
  EXPECT_LT(kernelStopped, schedulerStopped) << "before the services it needs";
}

TEST_F(KernelHostTest, AfterTheStartItsProviderServesTheMotionNodes) {
  ASSERT_TRUE(startKernelWithClient());
  using comm::datalayer::Variant;
  // The types come from the bundle's bfbs folder.
  for (const char* type : {"types/motion/axs/cfg", "types/motion/kin/cfg"}) {
    Variant schema;
    EXPECT_TRUE(eventually([&] { return static_cast<int32_t>(client->readSync(type, &schema, "")) >= 0; })) << type;
  }
  Variant axes;
  EXPECT_TRUE(eventually([&] { return static_cast<int32_t>(client->browseSync("motion/axs", &axes, "")) >= 0; })) << output();
  EXPECT_EQ(axes.getCount(), 0u);
  Variant cfg;
  ASSERT_TRUE(static_cast<int32_t>(client->readSync("motion/cfg", &cfg, "")) >= 0) << output();
  EXPECT_EQ(cfg.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  EXPECT_GT(cfg.getSize(), 0u);
  Variant kinematics;
  EXPECT_TRUE(static_cast<int32_t>(client->browseSync("motion/kin", &kinematics, "")) >= 0) << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

// Objects made through the data layer are the kernel's own: an axis and a
// kinematics appear in the browse lists, answer their configuration, and go
// again; a second axis of the same name is refused.
TEST_F(KernelHostTest, AxesAndKinematicsAreCreatedThroughTheDataLayer) {
  ASSERT_TRUE(startKernelWithClient());
  using comm::datalayer::Variant;
  Variant none;
  ASSERT_TRUE(eventually([&] { return static_cast<int32_t>(client->browseSync("motion/axs", &none, "")) >= 0; })) << output();
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();

  struct Row {
    const char* collection;
    const char* name;
    const char* cfg;
  };
  for (const Row& row : {Row{"motion/axs", "Axis_1", "motion/axs/Axis_1/cfg"},
                         Row{"motion/kin", "Kin_1", "motion/kin/Kin_1/cfg"}}) {
    SCOPED_TRACE(row.collection);
    const comm::datalayer::DlResult created = createObject(row.collection, row.name);
    ASSERT_TRUE(static_cast<int32_t>(created) >= 0) << std::hex << static_cast<std::uint32_t>(created) << " in " << opState() << "\n"
                                     << output();
    // The new object joins the listing once the kernel has taken it in.
    Variant list;
    ASSERT_TRUE(eventually([&] { return static_cast<int32_t>(client->browseSync(row.collection, &list, "")) >= 0 && list.getCount() == 1u; }))
        << list.getCount() << " in " << opState() << "\n" << output();
    Variant cfg;
    EXPECT_TRUE(static_cast<int32_t>(client->readSync(row.cfg, &cfg, "")) >= 0) << output();
    EXPECT_EQ(cfg.getType(), comm::datalayer::VariantType::FLATBUFFERS);
    Variant again;
    again.setValue(std::string(row.name));
    EXPECT_FALSE(static_cast<int32_t>(client->createSync(row.collection, &again, "")) >= 0) << "the name is taken";
  }
  // Each object publishes the real-time data its configuration selects.
  const std::string active = "motion/axs/Axis_1/cfg/realtime/active-data";
  Variant selection;
  selection.setValue(std::vector<std::string>{"state/opstate/plcopen"});
  EXPECT_TRUE(static_cast<int32_t>(client->writeSync(active, &selection, "")) >= 0) << output();
  Variant selected;
  ASSERT_TRUE(static_cast<int32_t>(client->readSync(active, &selected, "")) >= 0) << output();
  ASSERT_EQ(selected.getCount(), 1u);
  EXPECT_STREQ(selected.getStringTable()[0], "state/opstate/plcopen");
  EXPECT_TRUE(static_cast<int32_t>(client->removeSync("motion/kin/Kin_1", "")) >= 0) << output();
  EXPECT_TRUE(static_cast<int32_t>(client->removeSync("motion/axs/Axis_1", "")) >= 0) << output();
  // The object's own nodes leave the broker's tree by messages of their own,
  // so its name may stay in the listing for a moment.
  Variant list;
  EXPECT_TRUE(eventually([&] { return static_cast<int32_t>(client->browseSync("motion/axs", &list, "")) >= 0 && list.getCount() == 0u; }))
      << list.getCount() << " in " << opState();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

// The state nodes of an axis and a kinematics as a client sees them through
// the broker of a booted host: what each answers at rest, the refusals of
// objects of the other kind, and the type address their metadata names.
TEST_F(KernelHostTest, TheStateNodesOfAnAxisAndAKinematicsAnswerAClient) {
  ASSERT_TRUE(startKernelWithClient());
  using comm::datalayer::Variant;
  using comm::datalayer::VariantType;
  namespace dl = comm::datalayer;
  Variant none;
  ASSERT_TRUE(eventually([&] { return static_cast<int32_t>(client->browseSync("motion/axs", &none, "")) >= 0; })) << output();
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();
  ASSERT_TRUE(static_cast<int32_t>(createObject("motion/axs", "Axis_1")) >= 0) << output();
  ASSERT_TRUE(static_cast<int32_t>(createObject("motion/kin", "Kin_1")) >= 0) << output();
  ASSERT_TRUE(eventually([&] { return listed("motion/axs", "Axis_1") && listed("motion/kin", "Kin_1"); }));

  struct Row {
    std::string address;
    dl::DlResult result;
    VariantType type;   // of a success
    std::string text;   // start of the diagnosis text of a failure, or the string answered
  };
  const std::string A = "motion/axs/Axis_1/state/";
  const std::string K = "motion/kin/Kin_1/state/";
  const VariantType FB = VariantType::FLATBUFFERS;
  // Each of these answers one table at rest.
  const std::vector<std::string> tables = {
      A + "values/actual", A + "values/extrapolated-actual", A + "values/ipo", A + "values/act-cmd",
      A + "values/act-cmd/lim", A + "values/maximum-value-monitoring", A + "values/braking-distance-ex",
      A + "functions/probe/probe1", A + "diag/exec-cmds", A + "diag/prep-cmds", A + "values/act-cmd/functions",
      K + "values/actual", K + "values/ipo", K + "values/act-cmd", K + "values/act-cmd/lim",
      K + "values/actual/pos", K + "values/actual/pos/acs", K + "values/ipo/pos", K + "values/ipo/pos/acs",
      K + "kin-axs", K + "diag/exec-cmds", K + "diag/pose-info-active", "motion/state/units"};
  std::vector<Row> rows;
  for (const std::string& address : tables) rows.push_back({address, dl::DL_OK, FB, ""});
  const std::vector<Row> others = {
      // An axis outside any gantry is no gantry member.
      {A + "functions/coupling/gantry/state", dl::DL_OK, VariantType::STRING, "NOT_GANTRY"},
      {K + "values/act-cmd/pos", dl::DL_OK, VariantType::ARRAY_FLOAT64, ""},
      {K + "values/coord-transform", dl::DL_TYPE_MISMATCH, FB, "Invalid data"},
      {K + "values/joint-poses", dl::DL_TYPE_MISMATCH, FB, "Invalid data"},
      // The object of the other kind.
      {"motion/axs/Kin_1/state/values/actual", dl::DL_INVALID_HANDLE, FB, "Object with address motion/axs/Kin_1/"},
      {"motion/kin/Axis_1/state/values/actual", dl::DL_INVALID_HANDLE, FB, "Object with address motion/kin/Axis_1/"},
      {"motion/kin/Axis_1/state/diag/pose-info-active", dl::DL_INVALID_HANDLE, FB,
       "Object with address motion/kin/Axis_1/"},
      // An object of the other kind is no source, the command lists' too.
      {"motion/kin/Axis_1/state/diag/exec-cmds", dl::DL_INVALID_ADDRESS, FB,
       "Object with address motion/kin/Axis_1/state/diag/exec-cmds does not exist"},
      {"motion/axs/nobody/state/values/actual", dl::DL_INVALID_ADDRESS, FB, "Object with address motion/axs/nobody/"},
  };
  rows.insert(rows.end(), others.begin(), others.end());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    Variant value;
    const dl::DlResult result = client->readSync(row.address, &value, "");
    EXPECT_EQ(static_cast<std::uint32_t>(result), static_cast<std::uint32_t>(row.result));
    if (row.result == dl::DL_OK) {
      EXPECT_EQ(value.getType(), row.type);
      if (row.type == VariantType::STRING) {
        EXPECT_EQ(std::string(value.getString()), row.text);
      }
      if (row.type == VariantType::ARRAY_FLOAT64) {
        EXPECT_EQ(value.getCount(), 16u);
      }
      continue;
    }
    ASSERT_EQ(value.getType(), FB);
    const auto* diagnosis = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
    const std::string text = diagnosis->dynamicDescription() != nullptr ? diagnosis->dynamicDescription()->str() : "";
    EXPECT_EQ(text.rfind(row.text, 0), 0u) << text;
  }

  // The metadata names the type address without the object's name.
  struct Meta {
    std::string address;
    std::string type;
  };
  for (const Meta& m : {Meta{A + "values/actual", "types/motion/axs/state/values/actual"},
                        Meta{A + "values/act-cmd/functions", "types/motion/axs/state/values/act-cmd/functions"},
                        Meta{K + "diag/exec-cmds", "types/motion/kin/state/diag/exec-cmds"},
                        Meta{"motion/state/units", "types/motion/state/units"}}) {
    SCOPED_TRACE(m.address);
    Variant metadata;
    ASSERT_TRUE(static_cast<int32_t>(client->metadataSync(m.address, &metadata, "")) >= 0);
    const auto* meta = dl::GetMetadata(metadata.getData());
    ASSERT_NE(meta->references(), nullptr);
    const auto* read = meta->references()->LookupByKey("readType");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->targetAddress()->str(), m.type);
  }
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

// A client requests global states by name: names are case-sensitive, only
// the machine's edges are taken ("Running" only through "Booting"), and
// "Booting" from "Configuration" boots the kernel into "Running".
TEST_F(KernelHostTest, AClientRequestsTheGlobalStatesByName) {
  ASSERT_TRUE(startKernelWithClient());
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();
  ASSERT_TRUE(static_cast<int32_t>(createObject("motion/axs", "Axis_1")) >= 0) << output();
  struct Row {
    const char* request;
    bool accepted;
    const char* after;
  };
  const Row rows[] = {
      {"running", false, "Configuration"},  {"Running", false, "Configuration"}, {"Booting", true, "Running"},
      {"Booting", false, "Running"},        {"Configuration", true, "Configuration"},
      {"Error", true, "Error"},             {"Running", false, "Error"},
  };
  for (const Row& row : rows) {
    comm::datalayer::Variant request;
    request.setValue(std::string(row.request));
    const comm::datalayer::DlResult r = client->createSync("motion/cmd/opstate", &request, "");
    EXPECT_EQ(static_cast<int32_t>(r) >= 0, row.accepted) << row.request << ": " << r.toString();
    EXPECT_TRUE(eventually([&] { return opState() == row.after; })) << row.request << ": " << opState();
  }
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

TEST_F(KernelHostTest, WithoutTheAxisProfileTheKernelWaitsAndProvidesNothing) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(CONSUMER_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(hasLine(KERNEL, "waiting for required services")) << output();
  EXPECT_TRUE(hasLine(KERNEL, "com.velorkelvane.comm.axisprofile.manager"));
  EXPECT_TRUE(hasLine("component com.velorkelvane.test.motionconsumer/motion.consumer ",
                      "waiting for required services"));
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

// The axis-profile services come from a test bundle that withdraws and
// returns them on the test's word. Withdrawn, the kernel stops: its tables
// leave the registry before its stop (the consumer that needs them stops),
// its nodes leave the data layer, and the stop leaves it in Configuration,
// no axis being powered. Returned, it starts again without a new init: the
// tables reach the consumer again, the nodes answer and objects can be made.
TEST_F(KernelHostTest, AWithdrawnRequiredServiceStopsTheKernelAndItsReturnStartsItAgain) {
  const std::string control = dir + "/axprof.control";
  ASSERT_EQ(mkfifo(control.c_str(), 0600), 0);
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_SWITCH_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(CONSUMER_BUNDLE));
  ASSERT_TRUE(startHost(bundles, {{"test.axprof.control", control}})) << host.errors();
  ASSERT_TRUE(host.readUntil(std::string(KERNEL) + "started", 30000)) << output();
  const std::string filled = "motion consumer: cmd filled, cmd2 filled, data filled";
  ASSERT_TRUE(readCount(filled, 1)) << output();
  ASSERT_TRUE(connect());
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();
  ASSERT_TRUE(static_cast<int32_t>(createObject("motion/axs", "Axis_1")) >= 0) << output();
  comm::datalayer::Variant axes;
  ASSERT_TRUE(eventually([&] { return static_cast<int32_t>(client->browseSync("motion/axs", &axes, "")) >= 0 && axes.getCount() == 1u; }))
      << output();

  auto say = [&](const char* word) {
    const int fd = open(control.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string line = std::string(word) + "\n";
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return written;
  };
  ASSERT_TRUE(say("withdraw"));
  ASSERT_TRUE(readCount("axis profile switch: withdrawn", 1)) << output();
  // The withdrawal returns once every consumer has handled it: the kernel
  // has stopped by now.
  EXPECT_EQ(count("motion consumer: stopped"), 1) << output();
  EXPECT_TRUE(eventually([&] {
    comm::datalayer::Variant v;
    return static_cast<int32_t>(client->readSync("motion/state/opstate", &v, "")) < 0;
  })) << "the kernel's nodes left with its stop\n" << output();

  ASSERT_TRUE(say("return"));
  ASSERT_TRUE(readCount("axis profile switch: returned", 1)) << output();
  ASSERT_TRUE(readCount(filled, 2)) << "the tables are registered again\n" << output();
  std::string state;
  EXPECT_TRUE(eventually([&] { return (state = opState()) != "(unread)"; })) << output();
  EXPECT_EQ(state, "Configuration") << output();
  // Running again: it takes new objects.
  EXPECT_TRUE(static_cast<int32_t>(createObject("motion/axs", "Axis_2")) >= 0) << output();
  EXPECT_TRUE(eventually([&] { return listed("motion/axs", "Axis_2"); })) << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
  EXPECT_EQ(count("motion consumer: stopped"), 2) << "and once more at the host's stop";
}

// The kernel's error traces and diagnoses reach the host's standard error
// once the trace service has taken the unit "mov.kernel", as the data
// layer's do: a trace at the level the service's settings give the unit, a
// diagnosis at its code's level whatever those settings say. A filter the
// kernel does not know is traced as an error when a client reads it; a
// second axis of a taken name is refused with an error diagnosis.
struct TraceLevelCase {
  const char* what;
  const char* traceConfig;  // null: the service's defaults
  bool tracePrinted;
};
void PrintTo(const TraceLevelCase& c, std::ostream* os) { *os << c.what; }

class KernelTraceLevelsTest : public KernelHostTest, public ::testing::WithParamInterface<TraceLevelCase> {};

TEST_P(KernelTraceLevelsTest, ErrorTracesAndDiagnosesReachStandardErrorAtTheirLevels) {
  const TraceLevelCase& c = GetParam();
  std::map<std::string, std::string> properties;
  if (c.traceConfig != nullptr) {
    const std::string trace = dir + "/trace.json";
    std::ofstream(trace) << c.traceConfig;
    properties["platform.trace.config"] = trace;
  }
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  ASSERT_TRUE(startHost(bundles, properties)) << host.errors();
  ASSERT_TRUE(host.readUntil(std::string(KERNEL) + "started", 30000)) << output();
  ASSERT_TRUE(connect());
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();

  using comm::datalayer::Variant;
  Variant filter;
  EXPECT_EQ(client->readSync("motion/state/filter/No_such_filter", &filter, ""), comm::datalayer::DL_INVALID_HANDLE);
  ASSERT_TRUE(static_cast<int32_t>(createObject("motion/axs", "Axis_1")) >= 0) << output();
  Variant again;
  again.setValue(std::string("Axis_1"));
  EXPECT_FALSE(static_cast<int32_t>(client->createSync("motion/axs", &again, "")) >= 0) << "the name is taken";

  // Each is written before its answer: once the diagnosis of the later
  // request is there, the trace of the earlier one would be too.
  const std::regex diagnosis(
      R"((^|\n)\S+ ERR mov\.kernel: AddInfo: .*\[0x090F0053 0x0C560205 .*motion/axs/Axis_1 Motion\])");
  const std::regex trace(R"((^|\n)\S+ ERR mov\.kernel: Invalid filter name No_such_filter( |\n))");
  EXPECT_TRUE(eventually([&] {
    host.readUntil("\x01never", 20);
    return std::regex_search(host.errors(), diagnosis);
  })) << host.errors();
  EXPECT_EQ(std::regex_search(host.errors(), trace), c.tracePrinted) << host.errors();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, KernelTraceLevelsTest,
    ::testing::Values(TraceLevelCase{"DefaultLevels", nullptr, true},
                      TraceLevelCase{"ErrorsOfTheUnitSwitchedOff", R"({"units": {"mov.kernel": {"warning": true}}})",
                                     false}),
    [](const ::testing::TestParamInfo<TraceLevelCase>& info) { return std::string(info.param.what); });

}  // namespace

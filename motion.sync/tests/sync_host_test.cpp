// The sync bundle in the controller host, a child process with its own base
// directory and ports, next to the kernel, axis-profile and platform
// bundles: it reaches the kernel once every required service is there;
// without the kernel it waits.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "axsActualValues_generated.h"
#include "axsCfgCalcPipeline_generated.h"
#include "axsCfgSingleFlexProfile_generated.h"
#include "axsStateCalcPipelineInputs_generated.h"
#include "axsStateCalcSinglePipeline_generated.h"
#include "axsStateFlexProfileObj_generated.h"
#include "axsCmdGearInPosData_generated.h"
#include "axsCmdGearInPosExData_generated.h"
#include "axsCmdSyncGenericGearInPosData_generated.h"
#include "axsCmdPosData_generated.h"
#include "comm/datalayer/datalayer_factory.h"
#include "diagnosis_generated.h"
#include "stateCalcSteps_generated.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/memory_itf.h"
#include "memory_map_generated.h"
#include "metadata_generated.h"
#include "nlohmann/json.hpp"
#include "sysCfgSinglePointTable_generated.h"
#include "impl/provider/provider_mgr.h"
#include "provider_mgr_access.h"
#include "testing/free_port.h"
#include "testing/host_child.h"
#include "testing/build_path.h"
#include "testing/temp_folder.h"

namespace {

using testing_support::HostChild;

using testing_support::freeTcpPort;


// The text of a refusal's diagnosis, for the failure message.
std::string refusal(const comm::datalayer::Variant& value) {
  // A refused request returns its diagnosis in the same variant that carried the request, so
  // callers pass that variant here after the call. The buffer is verified before the root is
  // taken, because GetRoot follows offsets without checking them. The bracketed texts tell a reply
  // that is no diagnosis from a diagnosis without a description.
  if (value.getType() != comm::datalayer::VariantType::FLATBUFFERS) return "(no diagnosis)";
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (!verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr)) return "(no diagnosis)";
  const auto* d = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(value.getData());
  return d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "(no text)";
}

// Gives each test a temporary folder, a host process and, after connect(), a data layer client.
// The usual order is startHost, wait for the sync component's line, connect, work, then
// host.finish with its exit code checked.
class SyncHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment belongs to the whole process and is inherited by children by default, so the
    // variable is removed before a host is started.
    unsetenv("SNAP_DATA");
    // mkdtemp replaces the six X in place, which is why the pattern is a mutable string and the
    // folder name is read back from it afterwards.
    std::string pattern = testing_support::tempPattern("sync_host_XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The client comes from the system's factory, so it goes first, then the system, then the
    // host. The folder is removed last, once the host that works in it has ended. Tests that never
    // called connect() have no system to stop.
    client.reset();
    if (system) system->stop(false);
    system.reset();
    host.finish(true);
    std::filesystem::remove_all(dir);
  }
  // Writes the host's configuration and starts it on two free ports. The bundles keep the order of
  // the argument, which TheKernelBundleStoppingFirstLeavesACleanShutdown depends on. False means
  // that the process did not start or did not print "ready" within 30 seconds.
  bool startHost(const std::vector<std::string>& bundles) {
    std::string list;
    // Builds the inside of a JSON array: the first entry gets no comma, so a and b become "a",
    // "b".
    for (const std::string& b : bundles) list += (list.empty() ? "\"" : ", \"") + b + "\"";
    const std::string config = dir + "/host.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the host is started on it.
    std::ofstream(config) << R"({"properties": {}, "bundles": [)" << list << "]}";
    const std::vector<std::string> args = {"--config",        config,
                                           "--base-dir",      dir,
                                           "--frontend-port", std::to_string(freeTcpPort()),
                                           "--backend-port",  std::to_string(freeTcpPort()),
                                           "--no-token-check"};
    return host.start(testing_support::buildPath(HOST_PROGRAM), args) && host.readUntil("ready", 30000);
  }
  // Searches the lines collected so far and does not wait. Use it after startHost or readUntil has
  // seen the output in question. The first text must begin the line, the second may stand anywhere
  // in it, and an empty second text matches every line.
  bool hasLine(const std::string& start, const std::string& part = "") const {
    for (const std::string& l : host.lines()) {
      if (l.rfind(start, 0) == 0 && l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // The host's output for failure messages. Googletest evaluates what is streamed into an
  // assertion only when the assertion fails, so a passing run does not build this text.
  std::string output() const {
    std::string all;
    for (const std::string& l : host.lines()) all += l + "\n";
    return all + host.errors();
  }
  // A client of the host's broker, without a broker of its own.
  void connect() {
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
    client.reset(system->factory()->createClient("ipc://"));
    // createClient returns before the connection is certain, hence the wait. Requests of a test
    // should follow this point.
    ASSERT_TRUE(eventually([&] { return client->isConnected(); }, kWaitMs));
  }
  std::set<std::string> listedNodes() {
    comm::datalayer::Variant list;
    std::set<std::string> out;
    // Results are judged by their sign throughout these tests: a code that is negative as a signed
    // 32-bit number is a failure. Here a failure gives an empty set, which a polling caller treats
    // as "not there yet".
    if (static_cast<int32_t>(client->readSync("datalayer/nodes", &list, "")) < 0) return out;
    const char* const* table = list.getStringTable();
    for (size_t i = 0; table != nullptr && i < list.getCount(); ++i) out.insert(table[i]);
    return out;
  }
  // Whether the collection lists the name.
  bool listed(const std::string& collection, const std::string& name) {
    comm::datalayer::Variant list;
    // A failed browse counts as not listed, so createNamed simply goes on trying.
    if (static_cast<int32_t>(client->browseSync(collection, &list, "")) < 0) return false;
    const char* const* table = list.getStringTable();
    for (size_t i = 0; table != nullptr && i < list.getCount(); ++i) {
      if (name == table[i]) return true;
    }
    return false;
  }
  // Creates the named entry, again while it is refused (the kernel's start
  // under load); once an answer was lost, a refusal of the taken name means
  // an earlier request made it, which the listing shows. The last refusal
  // stays in answer.
  comm::datalayer::DlResult createNamed(const std::string& collection, const std::string& name,
                                        comm::datalayer::Variant* answer = nullptr) {
    // Trace of a lost answer: the first request expires but is carried out, the second is refused
    // because the name is taken, and the listing then shows the name, so the result becomes DL_OK.
    // Without an earlier expiry a refusal stays a refusal and is tried again until kWaitMs has
    // passed.
    comm::datalayer::DlResult created = comm::datalayer::DL_FAILED;
    bool lost = false;
    eventually(
        [&] {
          // A new variant for every attempt, because the reply overwrites the request and a second
          // attempt must not send the refusal of the first.
          comm::datalayer::Variant value;
          value.setValue(name);
          created = client->createSync(collection, &value, "");
          // Copied before the listing is consulted, so the caller can still see the refusal even
          // where the result is turned into DL_OK.
          if (answer != nullptr) *answer = value;
          if (created == static_cast<uint32_t>(comm::datalayer::DL_TIMEOUT)) lost = true;
          // The flag stays set for all later attempts, because a request whose answer was lost may
          // take effect at any later moment.
          if (static_cast<int32_t>(created) < 0 && lost && listed(collection, name)) created = comm::datalayer::DL_OK;
          return static_cast<int32_t>(created) >= 0;
        },
        kWaitMs);
    return created;
  }
  // The kernel's operating state.
  std::string opState() {
    // The bracketed text equals no state name, so a failed read only makes a comparison false and
    // a surrounding wait continues.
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
    if (!eventually([&] { return opState() == "Running"; }, kWaitMs)) return false;
    comm::datalayer::Variant request;
    request.setValue(std::string("Configuration"));
    if (static_cast<int32_t>(client->createSync("motion/cmd/opstate", &request, "")) < 0) return false;
    // An accepted request does not yet mean that the state is reached, so the state itself is
    // polled.
    return eventually([&] { return opState() == "Configuration"; }, kWaitMs);
  }
  // Half of kWaitMs, so when a request expires after 15 seconds, createNamed still has time for
  // another attempt within its 30 seconds.
  static constexpr std::uint32_t kAnswerMs = 15000;
  // The longest wait for an event of the host; a passing run meets it early.
  static constexpr int kWaitMs = 30000;
  // Polls every 20 ms against the steady clock, which changes of the system time do not affect.
  // The predicate may run many times, so it must bear repetition, and its own run time is not cut
  // short: a blocking request inside it can exceed the limit.
  template <typename Pred>
  static bool eventually(Pred pred, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look after the deadline. It catches an event that came during the final sleep, and
    // it makes even a limit of 0 test the predicate once.
    return pred();
  }
  std::string dir;
  HostChild host;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  std::unique_ptr<comm::datalayer::IClient> client;
};

// The part common to all hosts here. Tests copy it and append further bundles, so it stays
// unchanged between them.
const std::vector<std::string> PLATFORM = {testing_support::buildPath(DLSERVICE_BUNDLE), testing_support::buildPath(LOGSVC_BUNDLE), testing_support::buildPath(SCHED_BUNDLE), testing_support::buildPath(SYSHANDLER_BUNDLE)};
// Ends with a blank, so a state word can be appended directly, as in SYNC followed by "started".
// It serves both as the start of a line in hasLine and as part of the text awaited by readUntil.
constexpr const char* SYNC = "component com.velorkelvane.motion.sync/motion::sync::bundle::MotionSyncBundle ";

// With every service there the component registers the extension, its
// configurations, commands and objects at the kernel and starts; the host
// stops it again cleanly.
TEST_F(SyncHostTest, WithItsServicesTheStartReachesTheKernel) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(SYNC_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(host.readUntil(std::string(SYNC) + "started", 5000)) << output();
  // With every service present this line must not have appeared at any moment of the start, not
  // merely have been overtaken by "started".
  EXPECT_FALSE(hasLine(SYNC, "waiting for required services")) << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

// The start registers every configuration and state node of the extension
// at the host's broker.
TEST_F(SyncHostTest, TheStartRegistersTheNodesAtTheBroker) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(SYNC_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  ASSERT_TRUE(host.readUntil(std::string(SYNC) + "started", 15000)) << output();
  connect();
  // A second provider manager inside the test process, used purely as the list of expected
  // addresses. A node added to the extension is thereby expected at the broker without a change
  // here.
  const motion::sync::provider::ProviderMgr reference;
  // With an empty list the loops below would pass without checking anything.
  ASSERT_FALSE(motion::sync::provider::ProviderMgrAccess::nodes(reference).empty());
  std::set<std::string> listed;
  // Fetches the listing again on every poll and leaves it in the outer variable. The loop after
  // the wait therefore works on the last listing and names each address that is still absent.
  const auto allListed = [&] {
    listed = listedNodes();
    for (const auto& e : motion::sync::provider::ProviderMgrAccess::nodes(reference)) {
      if (listed.count(e.address) == 0) return false;
    }
    return true;
  };
  EXPECT_TRUE(eventually(allListed, 8000)) << output();
  for (const auto& e : motion::sync::provider::ProviderMgrAccess::nodes(reference)) {
    EXPECT_EQ(listed.count(e.address), 1u) << e.address;
  }
  EXPECT_FALSE(hasLine(SYNC, "failed to run provider manager")) << output();
}

TEST_F(SyncHostTest, WithoutTheKernelItWaitsForItsTables) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(SYNC_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  // Looked up without waiting, so both lines must have been collected by the time the host
  // reported "ready".
  EXPECT_TRUE(hasLine(SYNC, "waiting for required services")) << output();
  EXPECT_TRUE(hasLine(SYNC, "com.velorkelvane.motion.cmd.c")) << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

// The host stops its bundles in reverse order: with the kernel listed after
// the extension, the kernel's bundle goes first while the extension still
// runs on its tables. The extension has to let go of the kernel when its
// required services leave, so the host still ends cleanly.
TEST_F(SyncHostTest, TheKernelBundleStoppingFirstLeavesACleanShutdown) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  // The sync bundle stands before the kernel here, the reverse of the other tests. As the host
  // stops from the end of the list, the kernel is the first to go.
  bundles.push_back(testing_support::buildPath(SYNC_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  ASSERT_TRUE(host.readUntil(std::string(SYNC) + "started", 15000)) << output();
  EXPECT_EQ(host.finish(true), 0) << output();
  const long kernelStopped = host.position("bundle stopped com.velorkelvane.motion.kernel");
  const long syncStopped = host.position("bundle stopped com.velorkelvane.motion.sync");
  // A position below zero stands for a line that was not found. Once the kernel's position is
  // known to be valid, the comparison below also fails if the sync bundle's line is absent.
  ASSERT_GE(kernelStopped, 0) << output();
  EXPECT_GT(syncStopped, kernelStopped) << output();
  EXPECT_EQ(host.errors().find("threw"), std::string::npos) << output();
}

// Helpers of the gear-in runs: a client of the host makes a master and a
// slave (kernel axes without an axis profile, each on the kernel's simple
// simulated drive), powers and moves them and reads their values.
class SyncHostGearTest : public SyncHostTest {
 protected:
  using Variant = comm::datalayer::Variant;
  using DlResult = comm::datalayer::DlResult;

  // Host up, client connected, both axes made in Configuration.
  void startWithAxes() {
    // The assertions in this helper leave only the helper itself, not the test that called it.
    // Callers therefore check HasFatalFailure right after it; without that they would go on with a
    // host or axes that do not exist.
    std::vector<std::string> bundles = PLATFORM;
    bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
    bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
    bundles.push_back(testing_support::buildPath(SYNC_BUNDLE));
    ASSERT_TRUE(startHost(bundles)) << host.errors();
    ASSERT_TRUE(host.readUntil(std::string(SYNC) + "started", kWaitMs)) << output();
    connect();
    Variant none;
    // The sync component's "started" line does not prove that the kernel's nodes already answer,
    // so the axis collection is polled until a browse succeeds.
    ASSERT_TRUE(eventually([&] { return static_cast<int32_t>(client->browseSync("motion/axs", &none, "")) >= 0; }, kWaitMs)) << output();
    // The axes can be created only after this, and bootAndPower must come later, because it leaves
    // Configuration again.
    ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();
    for (const char* name : {"Master", "Slave"}) {
      const DlResult created = createNamed("motion/axs", name);
      ASSERT_TRUE(static_cast<int32_t>(created) >= 0) << name << " " << std::hex << static_cast<std::uint32_t>(created) << output();
    }
  }
  // Boots to Running and powers both axes.
  void bootAndPower() {
    ASSERT_TRUE(static_cast<int32_t>(create("motion/cmd/opstate", text("Booting"))) >= 0) << output();
    // "Booting" is requested, but the kernel passes through it by itself, so the state to wait for
    // is "Running".
    ASSERT_TRUE(eventually([&] { return opState() == "Running"; }, kWaitMs)) << opState() << output();
    for (const char* axis : {"Master", "Slave"}) {
      Variant on;
      on.setValue(true);
      Variant answer;
      ASSERT_TRUE(static_cast<int32_t>(create(std::string("motion/axs/") + axis + "/cmd/power", on, &answer)) >= 0)
          << refusal(answer);
      const std::uint64_t id = idOf(answer);
      // Not fatal, so the second axis is still powered and reported when the first one does not
      // finish.
      EXPECT_TRUE(eventually([&] { return cmdState(axis, id) == "DONE"; }, kWaitMs))
          << axis << " " << cmdState(axis, id);
    }
  }
  // Takes the request by value because createSync writes its reply into the variant it is given.
  // The caller's request stays usable, and the reply is handed out only on demand: an id on
  // success, a diagnosis on refusal.
  DlResult create(const std::string& address, Variant value, Variant* answer = nullptr) {
    const DlResult r = client->createSync(address, &value, "");
    if (answer != nullptr) *answer = value;
    return r;
  }
  static Variant text(const char* s) {
    Variant v;
    v.setValue(std::string(s));
    return v;
  }
  // Each command answers its id; its state is read by that id.
  static std::uint64_t idOf(const Variant& v) {
    // 0 stands for a reply that carries no id. gearInAndFollow refuses it before it waits on the
    // command.
    return v.getType() == comm::datalayer::VariantType::UINT64 ? v.getUint64() : 0u;
  }
  std::string cmdState(const char* axis, std::uint64_t id) {
    Variant v;
    const std::string address = std::string("motion/axs/") + axis + "/state/cmd-state/" + std::to_string(id);
    // A state that cannot be read gives an empty text, which matches neither "DONE" nor "ACTIVE",
    // so waits go on and comparisons fail.
    return static_cast<int32_t>(client->readSync(address, &v, "")) >= 0 && v.getType() == comm::datalayer::VariantType::STRING
               ? std::string(v.getString())
               : std::string();
  }
  // Every failure gives NaN. Comparisons with NaN are false, so the waits on a distance below 1e-6
  // keep polling, and an unreadable position can never pass for a reached one.
  double actualPos(const char* axis) {
    Variant v;
    if (static_cast<int32_t>(client->readSync(std::string("motion/axs/") + axis + "/state/values/actual", &v, "")) < 0 ||
        v.getType() != comm::datalayer::VariantType::FLATBUFFERS) {
      return std::nan("");
    }
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v.getData()), v.getSize());
    if (!verifier.VerifyBuffer<motion::core::fbtypes::AxsActualValues>(nullptr)) return std::nan("");
    return flatbuffers::GetRoot<motion::core::fbtypes::AxsActualValues>(v.getData())->actualPos();
  }
  // Blocks until the move is done. The velocity of 5400 mm/min is 90 mm/s, so the 30 mm from 20 to
  // 50 need about a third of a second at full speed, far less than kWaitMs.
  bool moveMaster(double target) {
    namespace cfb = motion::core::fbtypes;
    flatbuffers::FlatBufferBuilder b;
    // mm/min and mm/s^2, the axis' default units.
    const auto limits = cfb::CreateDynamicLimits(b, 5400.0, 1800.0, 1800.0, 0.0, 0.0);
    b.Finish(cfb::CreateAxsCmdPosData(b, target, false, limits));
    Variant move;
    move.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    Variant reply;
    if (static_cast<int32_t>(create("motion/axs/Master/cmd/pos-abs", move, &reply)) < 0) {
      // The fatal assertions need a function that returns nothing, so the refusal is recorded this
      // way and false is returned for the caller to assert on. When the wait merely runs out,
      // false comes back without a recorded refusal.
      ADD_FAILURE() << refusal(reply);
      return false;
    }
    const std::uint64_t id = idOf(reply);
    return eventually([&] { return cmdState("Master", id) == "DONE"; }, kWaitMs);
  }
  static std::string pipelinesOf(const std::string& axis) {
    return "motion/axs/" + axis + "/cfg/functions/coupling/sync-motion/calculation-pipeline";
  }
  // A pipeline of one gear step on master 0: slave = master * num / den.
  void addGearPipeline(const std::string& axis, const std::string& name, const char* num, const char* den) {
    // Two requests are needed: the create makes an entry under the name, and the write further
    // down fills it with the step. It has to run while the kernel is in Configuration.
    Variant answer;
    ASSERT_TRUE(static_cast<int32_t>(createNamed(pipelinesOf(axis), name, &answer)) >= 0) << refusal(answer);
    namespace sfb = motion::sync::fbtypes;
    flatbuffers::FlatBufferBuilder b;
    // Flatbuffers are built from the inside out, since a table may refer only to what is already
    // in the buffer: first the parameters, then their list, the step, the list of steps and
    // finally the pipeline. Even the ratio values travel as text.
    std::vector<flatbuffers::Offset<sfb::AxsCfgCalcStepParam>> params;
    for (const auto& [param, value] : {std::pair{"RatioNumerator", num}, std::pair{"RatioDenominator", den},
                                       std::pair{"FineAdjust", "0"}}) {
      params.push_back(
          sfb::CreateAxsCfgCalcStepParam(b, b.CreateString(param), b.CreateString(value), b.CreateString("")));
    }
    const auto all = sfb::CreateAxsCfgCalcStepParamAll(b, b.CreateVector(params));
    const std::vector<std::string> inputs{"master_0"};
    // The step gets the id 1, and later tests address it by that id, as in ".../steps/1/type".
    const auto step =
        sfb::CreateAxsCfgCalcStep(b, 1, b.CreateString("GearIn_REF_POS"), b.CreateVectorOfStrings(inputs), all);
    const std::vector<flatbuffers::Offset<sfb::AxsCfgCalcStep>> steps{step};
    b.Finish(sfb::CreateAxsCfgCalcPipeline(b, b.CreateString(name),
                                           sfb::CreateAxsCfgCalcStepAll(b, b.CreateVector(steps))));
    Variant pipeline;
    pipeline.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    ASSERT_TRUE(static_cast<int32_t>(client->writeSync(pipelinesOf(axis) + "/" + name, &pipeline, "")) >= 0) << refusal(pipeline);
  }
  // The kernel's published data item names that contain part.
  std::set<std::string> dataItems(const std::string& part) {
    // An unreadable list gives an empty set, the same answer as a list without a match.
    Variant list;
    std::set<std::string> out;
    if (static_cast<int32_t>(client->readSync("motion/state/data-items-list", &list, "")) < 0) return out;
    const char* const* table = list.getStringTable();
    for (size_t i = 0; table != nullptr && i < list.getCount(); ++i) {
      if (std::string(table[i]).find(part) != std::string::npos) out.insert(table[i]);
    }
    return out;
  }
  void switchTo(const char* state) {
    ASSERT_TRUE(static_cast<int32_t>(create("motion/cmd/opstate", text(state))) >= 0) << output();
    // Booting is a passage and not a resting state: the kernel goes on to Running by itself. Other
    // states are awaited under their own name.
    const std::string reached = std::string(state) == "Booting" ? "Running" : state;
    ASSERT_TRUE(eventually([&] { return opState() == reached; }, kWaitMs)) << opState() << output();
  }
  // Writes one element of a real-time input array as the memory's user.
  bool writeRTInput(const std::string& address, std::size_t index, double value) {
    // Opens the memory, waits until its map can be read, and then retries the write until access
    // is granted. The index is not compared with the size of the array, so the caller has to name
    // an element that exists; the input memory gets its size at the boot.
    std::shared_ptr<comm::datalayer::IMemoryUser> user;
    if (system->factory()->openMemory(user, address) != DlResult(comm::datalayer::DL_OK) || !user) return false;
    Variant map;
    bool written = false;
    // Opening succeeds before the layout is necessarily available, so the map is polled. It is
    // also needed for the access itself, which must name the revision found in it.
    if (eventually([&] { return user->getMemoryMap(map) == DlResult(comm::datalayer::DL_OK); }, kWaitMs)) {
      flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(map.getData()), map.getSize());
      if (verifier.VerifyBuffer<comm::datalayer::MemoryMap>(nullptr)) {
        const auto* root = flatbuffers::GetRoot<comm::datalayer::MemoryMap>(map.getData());
        written = eventually(
            [&] {
              std::uint8_t* data = nullptr;
              const bool begun =
                  user->beginAccess(data, root->revision()) == DlResult(comm::datalayer::DL_OK) && data != nullptr;
              // Elements are doubles of 8 bytes, so index 10 lies at byte 80. memcpy makes no
              // assumption about the alignment of the mapped memory.
              if (begun) std::memcpy(data + 8 * index, &value, sizeof value);
              user->endAccess();
              return begun;
            },
            kWaitMs);
      }
    }
    // Reached on every path after a successful open, whether the map, its verification or the
    // access failed, so the memory is released in all these cases.
    system->factory()->closeMemory(user);
    return written;
  }
  // Commands the gear-in; the slave must reach `first` with the master at
  // 20 mm and `second` after the master's move to 50 mm, the command staying
  // ACTIVE.
  void gearInAndFollow(const std::string& node, const Variant& gearIn, double first, double second) {
    // The master stands still at 20 mm before the coupling starts, so the first expected value
    // tests the catching up alone. The second value, after the move to 50 mm, tests the following.
    ASSERT_TRUE(moveMaster(20.0)) << actualPos("Master");
    Variant answer;
    ASSERT_TRUE(static_cast<int32_t>(create(node, gearIn, &answer)) >= 0) << refusal(answer);
    const std::uint64_t gearId = idOf(answer);
    // An id of 0 would mean that the reply was no command id, and every later state read would go
    // to a wrong address.
    ASSERT_NE(gearId, 0u);
    // Fatal, because following the master means nothing until the slave has reached the first
    // position.
    ASSERT_TRUE(eventually([&] { return std::fabs(actualPos("Slave") - first) < 1e-6; }, kWaitMs))
        << actualPos("Slave") << " " << cmdState("Slave", gearId);
    ASSERT_TRUE(moveMaster(50.0)) << actualPos("Master");
    EXPECT_TRUE(eventually([&] { return std::fabs(actualPos("Slave") - second) < 1e-6; }, kWaitMs))
        << actualPos("Slave") << " with the master at " << actualPos("Master");
    // Rules out that the slave matched its expected value while the master stood somewhere else.
    EXPECT_NEAR(actualPos("Master"), 50.0, 1e-6);
    EXPECT_EQ(cmdState("Slave", gearId), "ACTIVE") << "the coupling stays until it is replaced or aborted";
  }
};

// The client writes a gear pipeline through the configuration nodes and
// commands the gear-in through the generic sync command node; the slave
// chases the standing master's image, then follows the master's move at the
// ratio.
TEST_F(SyncHostGearTest, AGearInFromADataLayerClientMakesTheSlaveFollow) {
  startWithAxes();
  if (HasFatalFailure()) return;
  // The slave's pipeline "half": slave = master * 1 / 2.
  ASSERT_NO_FATAL_FAILURE(addGearPipeline("Slave", "half", "1", "2"));
  // Comes after the pipeline was written, because objects are made in Configuration and this call
  // takes the kernel to Running.
  bootAndPower();
  if (HasFatalFailure()) return;
  Variant gearIn;
  {
    namespace sfb = motion::sync::fbtypes;
    flatbuffers::FlatBufferBuilder b;
    // Absolute on the shortest way, from the set-point.
    b.Finish(sfb::CreateAxsCmdSyncGenericGearInPosData(b, b.CreateString("Master"), b.CreateString("half"), 0, 2, 0,
                                                        false));
    gearIn.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  }
  // With the ratio 1 / 2 the master at 20 mm puts the slave at 10 mm, and 50 mm gives 25 mm.
  gearInAndFollow("motion/axs/Slave/cmd/sync-pos-cmd-generic", gearIn, 10.0, 25.0);
  EXPECT_EQ(host.finish(true), 0) << output();
}

// The built-in gear-in by position: its pipeline reads the offsets and the
// fine adjust from the slave's real-time inputs (indices 0 to 10 while the
// command names none), which the kernel made with the axis and sized at the
// boot. The client writes a fine adjust of 10 % into element 10 of
// "motion/axs/Slave/cmd-input/double"; the slave is then
// (master - master offset) * 3 / 2 * 1.1 plus the slave offset, in mm.
TEST_F(SyncHostGearTest, TheBuiltInGearInPosFollowsTheMasterByTheRatio) {
  startWithAxes();
  if (HasFatalFailure()) return;
  bootAndPower();
  if (HasFatalFailure()) return;
  // Must follow the boot, which gives the input memory its size, and precede the command, so the
  // fine adjust is already in place when the slave starts to chase the master.
  ASSERT_TRUE(writeRTInput("motion/axs/Slave/cmd-input/double", 10, 10.0)) << output();
  Variant gearIn;
  {
    namespace sfb = motion::sync::fbtypes;
    flatbuffers::FlatBufferBuilder b;
    // Master offset 2 mm, slave offset 5 mm and the ratio 3 / 2, as they enter the formula above.
    const auto params = sfb::CreateAxsCmdGearInPosParams(b, 2.0, 5.0, 3, 2, 0.0);
    b.Finish(sfb::CreateAxsCmdGearInPosData(b, b.CreateString("Master"), 0, 2, 0, params, false));
    gearIn.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  }
  // Worked out: 18 * 1.5 * 1.1 + 5 = 34.7 mm for the master at 20 mm, and 48 * 1.5 * 1.1 + 5 =
  // 84.2 mm at 50 mm.
  gearInAndFollow("motion/axs/Slave/cmd/gear-in-pos", gearIn, (20.0 - 2.0) * 1.5 * 1.1 + 5.0,
                  (50.0 - 2.0) * 1.5 * 1.1 + 5.0);
  EXPECT_EQ(host.finish(true), 0) << output();
}

// The gear-in with its real-time indices named: a fine adjust index of 1000
// reads element 0 of the system's "motion/cmd-input/double", which the
// bundle reaches through the kernel's extension handle alone. The slave's
// own element 10 holds another value, which must not be taken.
TEST_F(SyncHostGearTest, AFineAdjustFromTheSystemsInputsReachesTheGearIn) {
  startWithAxes();
  if (HasFatalFailure()) return;
  bootAndPower();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(writeRTInput("motion/axs/Slave/cmd-input/double", 10, 10.0)) << output();
  // The two arrays hold different values on purpose. Had the slave's own 10 % been taken, the
  // result would be 34.7 and 84.2 mm and the expectations below would fail.
  ASSERT_TRUE(writeRTInput("motion/cmd-input/double", 0, 20.0)) << output();
  Variant gearIn;
  {
    namespace sfb = motion::sync::fbtypes;
    flatbuffers::FlatBufferBuilder b;
    const auto params = sfb::CreateAxsCmdGearInPosParams(b, 2.0, 5.0, 3, 2, 0.0);
    // The builder is opened after the other parameters are finished, because flatbuffers does not
    // allow one table to be begun inside another. Fields that are not added keep the schema's
    // default, so the fine adjust is the one index named here.
    sfb::AxsCmdGearInPosDlParamsBuilder dl(b);
    dl.add_fineAdjustIdx(1000);
    const auto dlParams = dl.Finish();
    b.Finish(sfb::CreateAxsCmdGearInPosExData(b, b.CreateString("Master"), 0, 2, 0, params, dlParams, false));
    gearIn.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  }
  // With 20 % the factor is 1.5 * 1.2 = 1.8, which gives 18 * 1.8 + 5 = 37.4 mm and then 48 * 1.8
  // + 5 = 91.4 mm.
  gearInAndFollow("motion/axs/Slave/cmd/gear-in-pos-ex", gearIn, (20.0 - 2.0) * 1.5 * 1.2 + 5.0,
                  (50.0 - 2.0) * 1.5 * 1.2 + 5.0);
  EXPECT_EQ(host.finish(true), 0) << output();
}

// With the sync bundle loaded, the axis configuration carries its sync part
// in the axis' units: it is read, written back and saved.
TEST_F(SyncHostGearTest, TheAxisConfigurationWithItsSyncPartIsReadWrittenAndSaved) {
  startWithAxes();
  if (HasFatalFailure()) return;
  // Both the whole configuration and its functions part are tried, since each is a node of its own
  // that has to accept what it handed out.
  for (const char* address : {"motion/axs/Slave/cfg", "motion/axs/Slave/cfg/functions"}) {
    Variant cfg;
    const DlResult read = client->readSync(address, &cfg, "");
    ASSERT_TRUE(static_cast<int32_t>(read) >= 0) << address << " " << std::hex << static_cast<std::uint32_t>(read) << " "
                                  << refusal(cfg) << output();
    EXPECT_EQ(cfg.getType(), comm::datalayer::VariantType::FLATBUFFERS) << address;
    // Sends back exactly what the read delivered. The reply then replaces it in the same variant,
    // which is why the refusal is read from there.
    const DlResult written = client->writeSync(address, &cfg, "");
    EXPECT_TRUE(static_cast<int32_t>(written) >= 0) << address << " " << std::hex << static_cast<std::uint32_t>(written) << " "
                                     << refusal(cfg);
  }
  Variant none;
  // Saving comes last, so it runs on a configuration that has just been written back.
  const DlResult saved = client->createSync("motion/cfg/save-all", &none, "");
  EXPECT_TRUE(static_cast<int32_t>(saved) >= 0) << std::hex << static_cast<std::uint32_t>(saved) << " " << refusal(none) << output();
  EXPECT_EQ(host.finish(true), 0) << output();
}

// A client writing the axis' functions table with a negative sync limit:
// the sync part refuses it through the kernel with the provider helper's
// answer, and the limit stays as it was.
TEST_F(SyncHostGearTest, ANegativeLimitInTheAxisConfigurationIsRefusedWithTheResultName) {
  startWithAxes();
  if (HasFatalFailure()) return;
  const std::string velNeg = "motion/axs/Slave/cfg/functions/coupling/sync-motion/dyn-synchronisation/lim/vel-neg";
  // 1234.5 has an exact binary representation, so the search below may compare with ==. It is also
  // unusual enough to pick out this one limit among the other numbers of the table.
  const double marker = 1234.5;
  Variant value;
  value.setValue(marker);
  ASSERT_TRUE(static_cast<int32_t>(client->writeSync(velNeg, &value, "")) >= 0) << refusal(value);
  const std::string functions = "motion/axs/Slave/cfg/functions";
  Variant cfg;
  ASSERT_TRUE(static_cast<int32_t>(client->readSync(functions, &cfg, "")) >= 0) << refusal(cfg);
  ASSERT_EQ(cfg.getType(), comm::datalayer::VariantType::FLATBUFFERS);
  // Copied into a vector, because the bytes are changed before they are sent back.
  std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(cfg.getData()),
                                  static_cast<const std::uint8_t*>(cfg.getData()) + cfg.getSize());
  // The limit as the table carries it, in the axis' configured unit: the one
  // double of that value, turned negative in place.
  std::size_t found = 0;
  // Tries every byte offset, so no assumption about the position of the field is needed; memcpy
  // permits the unaligned reads. The condition keeps the last read inside the buffer and skips the
  // loop when fewer than 8 bytes exist.
  for (std::size_t i = 0; i + sizeof(double) <= bytes.size(); ++i) {
    double d = 0.0;
    std::memcpy(&d, bytes.data() + i, sizeof d);
    if (d == marker) {
      // Only the sign changes. The size of the buffer and all offsets stay as they were, so the
      // table remains well formed and the refusal is due to the value alone.
      const double negative = -marker;
      std::memcpy(bytes.data() + i, &negative, sizeof negative);
      ++found;
    }
  }
  // None found would mean that the table carries the limit in another form or unit. More than one
  // would mean that an unrelated number was changed too.
  ASSERT_EQ(found, 1u);
  Variant written;
  written.setFlatbuffers(bytes.data(), bytes.size());
  const DlResult r = client->writeSync(functions, &written, "");
  EXPECT_EQ(r, comm::datalayer::DL_INVALID_VALUE) << std::hex << static_cast<std::uint32_t>(r);
  EXPECT_NE(refusal(written).find("Negative values are not allowed ,DLResult: DL_INVALID_VALUE"), std::string::npos)
      << refusal(written);
  Variant back;
  ASSERT_TRUE(static_cast<int32_t>(client->readSync(velNeg, &back, "")) >= 0) << refusal(back);
  // Read through its own node, so it is the stored value that is compared and not the buffer that
  // was sent.
  EXPECT_EQ(back.getFloat64(), marker);
  EXPECT_EQ(host.finish(true), 0) << output();
}

// An empty value (type 29) is a value that is given: the sync-motion reads
// refuse it as they refuse any value that is not their table, and a profile
// write refuses it as a value of another type.
TEST_F(SyncHostGearTest, AnEmptyValueIsAGivenValueOfAnotherType) {
  startWithAxes();
  if (HasFatalFailure()) return;
  const std::string sync = "motion/axs/Slave/cfg/functions/coupling/sync-motion";
  struct Case {
    std::string address;
    // Selects the request: true writes the empty value, false passes it as the argument of a read.
    bool write;
    const char* text;
  };
  const Case cases[] = {
      {sync, false, "Invalid axis limit configuration data"},
      {sync + "/dyn-synchronisation", false, "Invalid axis limit configuration data"},
      {sync + "/dyn-synchronisation/lim", false, "Invalid axis limit configuration data"},
      {sync + "/dyn-synchronisation/sync-window-modulo-extended", false, "Invalid axis properties configuration request data."},
      {sync + "/flexprofile/profiles/P1", true, "Invalid single flexprofile parameter type in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Variant empty;
    // Sets the type explicitly. A variant left as constructed is the usual argument of a read and
    // is accepted, as the second read further down shows.
    empty.setType(comm::datalayer::VariantType::EMPTY);
    const DlResult r = c.write ? client->writeSync(c.address, &empty, "") : client->readSync(c.address, &empty, "");
    EXPECT_EQ(r, comm::datalayer::DL_TYPE_MISMATCH) << std::hex << static_cast<std::uint32_t>(r);
    EXPECT_NE(refusal(empty).find(c.text), std::string::npos) << refusal(empty);
    // The same address answers normally without an argument, so the refusal above comes from the
    // given value and not from a node that cannot be read.
    if (!c.write) {
      Variant table;
      EXPECT_TRUE(static_cast<int32_t>(client->readSync(c.address, &table, "")) >= 0) << refusal(table);
    }
  }
  EXPECT_EQ(host.finish(true), 0) << output();
}

// What a client meets at the method node, at a step parameter and at the
// axis' sync-motion state folder.
TEST_F(SyncHostGearTest, MethodParameterAndStateFolderAnswerAClient) {
  startWithAxes();
  if (HasFatalFailure()) return;
  namespace dl = comm::datalayer;
  namespace sfb = motion::sync::fbtypes;
  const std::string method = "motion/axs/Slave/cfg/functions/coupling/sync-motion/dyn-synchronisation/method";
  const std::string params = pipelinesOf("Slave") + "/P/steps/1/parameter/";
  addGearPipeline("Slave", "P", "1", "1");
  if (HasFatalFailure()) return;
  // Builds one parameter table of name, value and unit. The name inside it need not match the
  // address it is written to, which one of the rows below makes use of.
  auto param = [](const char* name, const char* value, const char* unit) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(sfb::CreateAxsCfgCalcStepParam(b, b.CreateString(name), b.CreateString(value), b.CreateString(unit)));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  };
  Variant one;
  one.setValue(std::int32_t{1});
  struct Write {
    std::string address;
    Variant value;
    DlResult result;
    std::string text;  // the start of the refusal
  };
  // The rows build on each other, because the reads after the loop see what the accepted writes
  // left: "12abc" is taken as 12 and "  2.5e3" as 2500. The two last rows carry a 7 and are
  // refused, so a numerator still reading 12 shows that they changed nothing. Method names are
  // compared with their case.
  const Write writes[] = {
      {method, text("ONE_STEP"), dl::DL_OK, ""},
      {method, text("one_step"), dl::DL_TYPE_MISMATCH, "Unknown enum value: one_step"},
      {method, one, dl::DL_TYPE_MISMATCH, "Invalid parameter, incorrect type in " + method},
      {params + "RatioNumerator", param("RatioNumerator", "12abc", ""), dl::DL_OK, ""},
      {params + "FineAdjust", param("FineAdjust", "  2.5e3", ""), dl::DL_OK, ""},
      // The table names the parameter; the address does not.
      {params + "FineAdjust", param("RatioDenominator", "4", ""), dl::DL_OK, ""},
      {params + "RatioNumerator", param("RatioNumerator", "7", "MM"), dl::DL_INVALID_VALUE,
       "Parse parameter error in P, reason:"},
      {params + "RatioNumerator", param("Nope", "7", ""), dl::DL_INVALID_VALUE,
       "Parse parameter error in P, reason:Can't find parameter:Nope"},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.address + " " + w.text);
    // The write puts its reply into the variant, so a copy is sent and the row keeps its value.
    Variant v = w.value;
    EXPECT_EQ(client->writeSync(w.address, &v, ""), w.result) << refusal(v);
    if (!w.text.empty()) {
      // Searching backwards from position 0 can match only at the start, so this is a test for a
      // prefix and the rest of the message may vary.
      EXPECT_EQ(refusal(v).rfind(w.text, 0), 0u) << refusal(v);
    }
  }
  Variant m;
  ASSERT_EQ(client->readSync(method, &m, ""), dl::DL_OK) << refusal(m);
  ASSERT_EQ(m.getType(), dl::VariantType::STRING);
  EXPECT_STREQ(m.getString(), "ONE_STEP");
  struct Read {
    const char* name;
    const char* value;
  };
  // The denominator 4 was written through the address of FineAdjust, yet FineAdjust still holds
  // its own 2500. That confirms that the name in the table decided where the value went.
  for (const Read& r : {Read{"RatioNumerator", "12"}, Read{"RatioDenominator", "4"}, Read{"FineAdjust", "2500.000000"}}) {
    SCOPED_TRACE(r.name);
    Variant v;
    ASSERT_EQ(client->readSync(params + r.name, &v, ""), dl::DL_OK) << refusal(v);
    ASSERT_EQ(v.getType(), dl::VariantType::FLATBUFFERS);
    const auto* t = flatbuffers::GetRoot<sfb::AxsCfgCalcStepParam>(v.getData());
    EXPECT_EQ(t->name()->str(), r.name);
    EXPECT_EQ(t->value()->str(), r.value);
    ASSERT_NE(t->unit(), nullptr);
    EXPECT_EQ(t->unit()->str(), "");
  }
  // Reading a parameter takes no argument, so even a plain text is refused, and with a different
  // code than the type mismatch of the method node.
  Variant argument = text("x");
  EXPECT_EQ(client->readSync(params + "RatioNumerator", &argument, ""), dl::DL_INVALID_VALUE);
  EXPECT_EQ(refusal(argument).rfind("An argument was specified while reading a step parameter", 0), 0u)
      << refusal(argument);
  Variant missing;
  // An unknown name gives an address error on reading, whereas writing a table with an unknown
  // name to a valid address gave DL_INVALID_VALUE.
  EXPECT_EQ(client->readSync(params + "Nope", &missing, ""), dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(refusal(missing).rfind("Can't find parameter Nope", 0), 0u) << refusal(missing);

  const std::string folder = "motion/axs/Slave/state/functions/coupling/sync-motion";
  Variant meta;
  // The folder is checked through its metadata: its class and its description.
  ASSERT_EQ(client->metadataSync(folder, &meta, ""), dl::DL_OK) << refusal(meta);
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(meta.getData()), meta.getSize());
  ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr));
  const auto* md = flatbuffers::GetRoot<dl::Metadata>(meta.getData());
  EXPECT_EQ(md->nodeClass(), dl::NodeClass_Folder);
  ASSERT_NE(md->description(), nullptr);
  EXPECT_EQ(md->description()->str(), "sync-motion state of an axis");
  const std::string unknown = "motion/axs/Nope/state/functions/coupling/sync-motion";
  Variant none;
  EXPECT_EQ(client->metadataSync(unknown, &none, ""), dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(refusal(none).rfind("object not found at address " + unknown, 0), 0u) << refusal(none);
  EXPECT_EQ(host.finish(true), 0) << output();
}

// A pipeline publishes its intermediate results under its axis' name, and
// keeps them there when the kernel validates the configuration on its way
// from Configuration through Booting.
TEST_F(SyncHostGearTest, IntermediateResultsKeepTheAxisNameThroughABoot) {
  startWithAxes();
  if (HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(addGearPipeline("Slave", "P5", "1", "2"));
  const std::string step = "motion/axs/Slave/state/functions/coupling/sync-motion/calculation-pipeline/P5/steps/1/";
  const std::set<std::string> expected = {step + "inputs[0]", step + "outputs[0]"};
  // std::includes needs both ranges sorted, which std::set guarantees. It asks whether the
  // expected items are among the published ones, so further items of the step would not disturb
  // it.
  const auto published = [&] {
    const std::set<std::string> items = dataItems("/P5/steps/1/");
    return std::includes(items.begin(), items.end(), expected.begin(), expected.end());
  };
  // The starting point before any boot. Without it, a failure in the loop could not be blamed on
  // the boot.
  ASSERT_TRUE(published()) << ::testing::PrintToString(dataItems("/P5/"));
  // Run twice, so the second boot starts from a Configuration that was itself entered from
  // Running.
  for (int cycle = 0; cycle < 2; ++cycle) {
    ASSERT_NO_FATAL_FAILURE(switchTo("Booting"));
    EXPECT_TRUE(published()) << cycle << " " << ::testing::PrintToString(dataItems("/P5/"));
    // No item may carry a literal star where the name of the axis belongs.
    EXPECT_TRUE(dataItems("motion/axs/*").empty()) << ::testing::PrintToString(dataItems("motion/axs/*"));
    ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  }
  EXPECT_EQ(host.finish(true), 0) << output();
}

// A stored pipeline that the load cannot take (a second one under a taken
// name, one without a name) is reported and stays in the stored file: the
// next save writes it back as it was stored.
TEST_F(SyncHostGearTest, AStoredPipelineTheLoadCannotTakeIsReportedAndSavedAgain) {
  startWithAxes();
  if (HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(addGearPipeline("Slave", "dup", "1", "2"));
  const auto saveAll = [&] {
    Variant none;
    const DlResult saved = client->createSync("motion/cfg/save-all", &none, "");
    ASSERT_TRUE(static_cast<int32_t>(saved) >= 0) << std::hex << static_cast<std::uint32_t>(saved) << " " << refusal(none) << output();
  };
  ASSERT_NO_FATAL_FAILURE(saveAll());
  std::string file;
  // Looks for the file by its name and parent folder anywhere below the base directory, so the
  // test does not depend on how the host arranges its folders above that.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.path().filename() == "Slave.json" && entry.path().parent_path().filename() == "Axis") file = entry.path();
  }
  ASSERT_FALSE(file.empty()) << output();
  const auto readFile = [&] {
    std::ifstream in(file);
    // Parsing with exceptions turned off: text that is no JSON gives a discarded value instead of
    // a throw.
    return nlohmann::json::parse(in, nullptr, false);
  };
  nlohmann::json stored = readFile();
  ASSERT_TRUE(stored["functions"]["calculationPipelines"].is_array()) << stored.dump(1);
  // A reference into the parsed document, so the entries appended through it are part of what is
  // written back to the file.
  nlohmann::json& pipelines = stored["functions"]["calculationPipelines"];
  ASSERT_EQ(pipelines.size(), 1u) << pipelines.dump(1);
  nlohmann::json second = pipelines[0];
  // The different step id makes the duplicate distinguishable from the first entry, both in the
  // saved file and in the published data items.
  second["steps"][0]["id"] = 7;
  nlohmann::json nameless = pipelines[0];
  nameless.erase("name");
  pipelines.push_back(second);
  pipelines.push_back(nameless);
  // A copy of all three entries in their order, taken before the host sees the file. It is the
  // yardstick for the file after the next save.
  const nlohmann::json expected = pipelines;
  // The temporary stream closes the file at the end of the statement, so the load below reads
  // complete contents.
  std::ofstream(file) << stored.dump(2);

  Variant none;
  const DlResult loaded = client->createSync("motion/cfg/load-all", &none, "");
  ASSERT_TRUE(static_cast<int32_t>(loaded) >= 0) << std::hex << static_cast<std::uint32_t>(loaded) << " " << refusal(none) << output();
  Variant names;
  ASSERT_TRUE(static_cast<int32_t>(client->browseSync(pipelinesOf("Slave"), &names, "")) >= 0);
  std::vector<std::string> listed;
  for (size_t i = 0; names.getStringTable() != nullptr && i < names.getCount(); ++i) {
    listed.push_back(names.getStringTable()[i]);
  }
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "dup"), 1) << ::testing::PrintToString(listed);
  // The loaded pipeline publishes under its axis' name.
  const std::string step = "motion/axs/Slave/state/functions/coupling/sync-motion/calculation-pipeline/dup/steps/1/";
  // Compared for equality, not inclusion: had the duplicate been taken, its step 7 would have
  // added items or replaced these.
  EXPECT_EQ(dataItems("/dup/"), (std::set<std::string>{step + "inputs[0]", step + "outputs[0]"}));

  ASSERT_NO_FATAL_FAILURE(saveAll());
  const nlohmann::json again = readFile();
  // JSON arrays compare in order, so the refused entries must come back unchanged and also behind
  // the loaded one.
  EXPECT_EQ(again["functions"]["calculationPipelines"], expected) << again.dump(1);
  EXPECT_EQ(host.finish(true), 0) << output();
  // The host's diagnosis log, on its standard error where no journal listens.
  const std::string all = output();
  // Searched after the host has ended, so the messages are complete. There is one for each refused
  // entry: the taken name and the missing one.
  for (const char* told : {"Pipeline dup already exists", "Name missing"}) {
    EXPECT_NE(all.find(told), std::string::npos) << told << "\n" << all;
  }
}


// What a client meets at the point tables, a step's type, a flex profile of
// the axis and the axis' flex-profile state; and a loaded table file whose
// name carries a wildcard character.
TEST_F(SyncHostGearTest, PointTablesStepTypeAndFlexProfilesAnswerAClient) {
  startWithAxes();
  if (HasFatalFailure()) return;
  namespace dl = comm::datalayer;
  namespace sfb = motion::sync::fbtypes;
  ASSERT_NO_FATAL_FAILURE(addGearPipeline("Slave", "P", "1", "1"));
  const std::string tables = "motion/cfg/functions/sync-motion/point-table/tables";
  // The table must exist before it can be written. Its three points return at the end of the test,
  // where the copied file has to deliver the same number.
  ASSERT_TRUE(static_cast<int32_t>(createNamed(tables, "T1")) >= 0) << output();
  {
    flatbuffers::FlatBufferBuilder b;
    const std::vector<double> pts{0, 1, 2};
    b.Finish(sfb::CreateSysCfgSinglePointTable(b, b.CreateString("T1"), b.CreateVector(pts)));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    ASSERT_EQ(client->writeSync(tables + "/T1", &v, ""), dl::DL_OK) << refusal(v);
  }
  const std::string sync = "motion/axs/Slave/cfg/functions/coupling/sync-motion";
  const std::string profiles = sync + "/flexprofile/profiles";
  {
    flatbuffers::FlatBufferBuilder b;
    // An empty table, so every field has its default. Unlike the point table, the profile is
    // written without an earlier create: the state row below lists the names 0 to 3, and 2 is one
    // of them.
    b.Finish(sfb::AxsCfgSingleFlexProfileBuilder(b).Finish());
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    ASSERT_EQ(client->writeSync(profiles + "/2", &v, ""), dl::DL_OK) << refusal(v);
  }
  const std::string state = "motion/axs/Slave/state/functions/coupling/sync-motion/flexprofile";
  auto readType = [](const Variant& meta) {
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(meta.getData()), meta.getSize());
    if (!verifier.VerifyBuffer<dl::Metadata>(nullptr)) return std::string("(no metadata)");
    const auto* md = flatbuffers::GetRoot<dl::Metadata>(meta.getData());
    // Walks the references of the metadata and returns the target of the one typed "readType".
    // Bracketed texts stand for metadata that fails verification and for metadata without such a
    // reference, so a failed row tells which of the two it met.
    for (flatbuffers::uoffset_t i = 0; md->references() != nullptr && i < md->references()->size(); ++i) {
      const auto* r = md->references()->Get(i);
      if (r->type() != nullptr && r->type()->str() == "readType" && r->targetAddress() != nullptr) return r->targetAddress()->str();
    }
    return std::string("(no read type)");
  };
  // One request and how to judge it: request fills or replaces the variant and returns the code,
  // seen turns the resulting variant into a text, and expected is the start of that text. This
  // lets reads, writes, browses and creates share one table.
  struct Case {
    std::string what;
    std::function<dl::DlResult(Variant&)> request;
    dl::DlResult result;
    std::function<std::string(const Variant&)> seen;  // what the answer shows
    std::string expected;
  };
  auto text = [](const Variant& v) {
    // This converter and its neighbours answer a bracketed text when the type is wrong, so a
    // failing row distinguishes a wrong type from a wrong value.
    return v.getType() == dl::VariantType::STRING ? std::string(v.getString()) : std::string("(no text)");
  };
  auto u64Text = [](const Variant& v) {
    return v.getType() == dl::VariantType::UINT64 ? std::to_string(v.getUint64()) : std::string("(no uint64)");
  };
  const std::string step = pipelinesOf("Slave") + "/P/steps/1";
  const std::string camIn = "motion/axs/Slave/state/functions/coupling/sync-motion/cam-in";
  const std::string run = "motion/axs/Slave/state/functions/coupling/sync-motion/calculation-pipeline/P/runCalculationPipeline";
  const std::string catalogue = "motion/state/calculation-steps/GearIn_REF_POS/parameter";
  const std::string pipelineState = "motion/axs/Slave/state/functions/coupling/sync-motion/calculation-pipeline/P";
  auto f64Text = [](const Variant& v) {
    if (v.getType() != dl::VariantType::FLOAT64) return std::string("(no float64)");
    char buf[64];
    // Six fixed decimals, so values that went through a unit conversion compare as text without
    // their last binary digits: 0.1 becomes "0.100000".
    std::snprintf(buf, sizeof buf, "%f", v.getFloat64());
    return std::string(buf);
  };
  auto i8Text = [](const Variant& v) {
    return v.getType() == dl::VariantType::INT8 ? std::to_string(v.getInt8()) : std::string("(no int8)");
  };
  auto strings = [](const Variant& v) {
    std::string all;
    for (size_t i = 0; v.getType() == dl::VariantType::ARRAY_STRING && i < v.getCount(); ++i) {
      // A comma follows every name, the last one included. An expected text ending in a comma
      // therefore cannot match a longer name that merely begins the same.
      all += std::string(v.getStringTable()[i]) + ",";
    }
    return all;
  };
  // The argument of a dry run: names of masters and given values. With no master and the value
  // 2.5, the pipeline's ratio 1 / 1 returns 2.5.
  auto runInputs = [](const std::vector<std::string>& masters, const std::vector<double>& values) {
    flatbuffers::FlatBufferBuilder b;
    const auto m = b.CreateVectorOfStrings(masters);
    const auto x = b.CreateVector(values);
    b.Finish(sfb::CreateAxsStateCalcPipelineInputs(b, m, 2, x));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  };
  auto typed = [](const Variant& v) {
    // Puts the type in front of the value, so an empty string still shows as "string:" and differs
    // from a boolean or any other type.
    if (v.getType() == dl::VariantType::STRING) return "string:" + std::string(v.getString());
    if (v.getType() == dl::VariantType::BOOL8) return std::string(v.getBool8() ? "bool8:1" : "bool8:0");
    return std::string("(neither string nor bool8)");
  };
  // The order of the rows matters. The flex profile state is read before the control word is
  // written, the two refused writes are followed by a read that finds the word unchanged, and the
  // extended window modulo is read after the row that sets it. The id 4294967297 is 2^32 + 1, so
  // cutting it to 32 bits leaves 1, the existing step.
  const Case cases[] = {
      {"step type", [&](Variant& v) { return client->readSync(step + "/type", &v, ""); }, dl::DL_OK, text,
       "GearIn_REF_POS"},
      {"step type metadata", [&](Variant& v) { return client->metadataSync(step + "/type", &v, ""); }, dl::DL_OK,
       readType, "types/datalayer/string"},
      {"step type write", [&](Variant& v) { v.setValue(std::string("Factor_REF_POS")); return client->writeSync(step + "/type", &v, ""); },
       dl::DL_UNSUPPORTED, refusal, "not implemented"},
      {"step id with letters", [&](Variant& v) { return client->readSync(pipelinesOf("Slave") + "/P/steps/1x/type", &v, ""); },
       dl::DL_INVALID_ADDRESS, refusal, "Could not get calculation step 1x"},
      {"step id cut to 32 bits", [&](Variant& v) { return client->readSync(pipelinesOf("Slave") + "/P/steps/4294967297/type", &v, ""); },
       dl::DL_OK, text, "GearIn_REF_POS"},
      {"point table type", [&](Variant& v) { return client->metadataSync(tables + "/T1", &v, ""); }, dl::DL_OK, readType,
       "types/motion/cfg/functions/sync-motion/point-table/tables"},
      {"absent profile", [&](Variant& v) { return client->readSync(profiles + "/7", &v, ""); }, dl::DL_INVALID_ADDRESS,
       refusal, "Could not find single flexprofile 7"},
      {"profile metadata", [&](Variant& v) { return client->metadataSync(profiles + "/2", &v, ""); }, dl::DL_OK, readType,
       "types/motion/axs/cfg/functions/coupling/sync-motion/flexprofile/profiles/singleprof"},
      {"profile 7", [&](Variant& v) {
         // The same empty table was accepted for profile 2, so the refusal comes from the name 7.
         flatbuffers::FlatBufferBuilder b;
         b.Finish(sfb::AxsCfgSingleFlexProfileBuilder(b).Finish());
         v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
         return client->writeSync(profiles + "/7", &v, "");
       }, dl::DL_INVALID_VALUE, refusal, "Failed to create/write single FlexProfile 7 in configuration"},
      {"state metadata", [&](Variant& v) { return client->metadataSync(state, &v, ""); }, dl::DL_OK, readType,
       "types/motion/axs/state/functions/coupling/sync-motion/flexprofile"},
      {"state read", [&](Variant& v) { return client->readSync(state, &v, ""); }, dl::DL_OK,
       [](const Variant& v) {
         // Condenses the state into names, active profile and control word, separated by bars.
         // "0123|0|0" thus means four profiles, profile 0 active and a control word of 0, which
         // holds because no row before this one writes that word.
         flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v.getData()), v.getSize());
         if (!verifier.VerifyBuffer<sfb::AxsStateFlexProfileObj>(nullptr)) return std::string("(no table)");
         const auto* t = flatbuffers::GetRoot<sfb::AxsStateFlexProfileObj>(v.getData());
         std::string out;
         for (const auto* p : *t->profiles()) out += p->name() != nullptr ? p->name()->str() : "?";
         return out + "|" + (t->executionInfo()->activeProfile() != nullptr ? t->executionInfo()->activeProfile()->str() : "?") +
                "|" + std::to_string(t->eventCondition()->control());
       },
       "0123|0|0"},
      {"state of no axis", [&](Variant& v) { return client->readSync("motion/axs/Nope/state/functions/coupling/sync-motion/flexprofile", &v, ""); },
       dl::DL_INVALID_ADDRESS, refusal, "object not found at address motion/axs/Nope"},
      {"control word written and read back", [&](Variant& v) {
         // All 64 bits set, 18446744073709551615 in decimal. A store that kept fewer bits or a
         // signed number would return something else.
         v.setValue(std::uint64_t{0xFFFFFFFFFFFFFFFFull});
         const dl::DlResult w = client->writeSync(state + "/event-condition/control", &v, "");
         // A failed write is returned at once, so its own code and diagnosis are judged and not
         // those of the read.
         if (w != dl::DL_OK) return w;
         return client->readSync(state + "/event-condition/control", &v, "");
       }, dl::DL_OK, u64Text, "18446744073709551615"},
      {"control word of another type", [&](Variant& v) {
         // The number would fit, but a signed type is refused: the node asks for the exact type
         // and does not convert.
         v.setValue(std::int64_t{7});
         return client->writeSync(state + "/event-condition/control", &v, "");
       }, dl::DL_TYPE_MISMATCH, refusal, "Wrong type of data"},
      {"control word as an empty value", [&](Variant& v) {
         v.setType(dl::VariantType::EMPTY);
         return client->writeSync(state + "/event-condition/control", &v, "");
       }, dl::DL_TYPE_MISMATCH, refusal, "Wrong type of data"},
      {"control word kept after the refusals", [&](Variant& v) {
         // Relies on the earlier write of all ones. Both refused writes, the 7 and the empty
         // value, must have left it untouched.
         return client->readSync(state + "/event-condition/control", &v, "");
       }, dl::DL_OK, u64Text, "18446744073709551615"},
      {"status word is read only", [&](Variant& v) {
         v.setValue(std::uint64_t{1});
         return client->writeSync(state + "/event-condition/state", &v, "");
       }, dl::DL_UNSUPPORTED, refusal, "not implemented"},
      {"active profile", [&](Variant& v) { return client->readSync(state + "/execution-info/active-profile", &v, ""); },
       dl::DL_OK, text, "0"},
      {"active segment type", [&](Variant& v) { return client->metadataSync(state + "/execution-info/active-segment", &v, ""); },
       dl::DL_OK, readType, "types/datalayer/uint32"},
      {"cam-in state type", [&](Variant& v) { return client->metadataSync(camIn, &v, ""); }, dl::DL_OK, readType,
       "types/motion/axs/state/functions/coupling/sync-motion/cam-in"},
      {"cam-in active point table", [&](Variant& v) { return client->readSync(camIn + "/execution-info/active-point-table", &v, ""); },
       dl::DL_OK, typed, "string:"},
      {"cam-in active point table type", [&](Variant& v) {
         return client->metadataSync(camIn + "/execution-info/active-point-table", &v, "");
       }, dl::DL_OK, readType, "types/datalayer/string"},
      {"cam-in waits for the gain switch", [&](Variant& v) {
         return client->readSync(camIn + "/execution-info/wait-for-switch-gain", &v, "");
       }, dl::DL_OK, typed, "bool8:0"},
      {"cam-in single execution type", [&](Variant& v) {
         return client->metadataSync(camIn + "/execution-info/single-execution-done", &v, "");
       }, dl::DL_OK, readType, "types/datalayer/bool8"},
      {"cam-in of no axis", [&](Variant& v) {
         return client->readSync("motion/axs/Nope/state/functions/coupling/sync-motion/cam-in/execution-info/wait-for-switch", &v, "");
       }, dl::DL_INVALID_ADDRESS, refusal, "object not found at address motion/axs/Nope"},
      {"all parameters type", [&](Variant& v) { return client->metadataSync(step + "/parameter", &v, ""); }, dl::DL_OK,
       readType, "types/motion/axs/cfg/functions/coupling/sync-motion/calculation-pipeline/steps/parameter/all"},
      {"event metadata of no axis", [&](Variant& v) {
         return client->metadataSync("motion/axs/Nope/state/functions/coupling/sync-motion/flexprofile/event-condition/state", &v, "");
       }, dl::DL_INVALID_ADDRESS, refusal, "object not found at address motion/axs/Nope"},
      {"dry run without argument", [&](Variant& v) { return client->readSync(run, &v, ""); }, dl::DL_OK, f64Text,
       "0.000000"},
      {"dry run with a text argument", [&](Variant& v) { v.setValue(std::string("x")); return client->readSync(run, &v, ""); },
       dl::DL_TYPE_MISMATCH, refusal, "Invalid type given (expected input flatbuffer for reading pipeline)"},
      {"dry run of a given master value", [&](Variant& v) { v = runInputs({}, {2.5}); return client->readSync(run, &v, ""); },
       dl::DL_OK, f64Text, "2.500000"},
      {"dry run of two masters", [&](Variant& v) { v = runInputs({"Master", "Master"}, {}); return client->readSync(run, &v, ""); },
       dl::DL_UNSUPPORTED, refusal, "multi-master input not yet supported"},
      {"single pipeline", [&](Variant& v) { return client->readSync(pipelineState, &v, ""); }, dl::DL_OK,
       [](const Variant& v) {
         // A name that is absent appears as "-". The validation part is reported only as present
         // or not, so its contents are not judged here.
         if (v.getType() != dl::VariantType::FLATBUFFERS) return std::string("(no flatbuffers)");
         const auto* t = flatbuffers::GetRoot<sfb::AxsStateCalcSinglePipeline>(v.getData());
         return "name=" + (t->name() != nullptr ? t->name()->str() : std::string("-")) +
                " state=" + std::to_string(static_cast<int>(t->state())) +
                " validation=" + std::to_string(t->validation() != nullptr) + " builtIn=" + std::to_string(t->isBuiltIn());
       },
       "name=P state=2 validation=1 builtIn=0"},
      {"single pipeline built-in flag", [&](Variant& v) { return client->readSync(pipelineState + "/is-built-in", &v, ""); },
       dl::DL_OK, typed, "bool8:0"},
      {"single pipeline with a text argument", [&](Variant& v) {
         // The pipeline node accepts the same kind of argument as the dry run and refuses a text
         // with the same message.
         v.setValue(std::string("x"));
         return client->readSync(pipelineState, &v, "");
       }, dl::DL_TYPE_MISMATCH, refusal, "Invalid type given (expected input flatbuffer for reading pipeline)"},
      {"step type parameters", [&](Variant& v) { return client->readSync(catalogue, &v, ""); }, dl::DL_OK,
       [](const Variant& v) {
         if (v.getType() != dl::VariantType::FLATBUFFERS) return std::string("(no flatbuffers)");
         const auto* t = flatbuffers::GetRoot<sfb::StateCalcStepParams>(v.getData());
         std::string all;
         // The names arrive in alphabetical order, although addGearPipeline writes the numerator
         // first, so the catalogue does not follow the order of a written pipeline.
         for (flatbuffers::uoffset_t i = 0; t->params() != nullptr && i < t->params()->size(); ++i) {
           all += t->params()->Get(i)->name()->str() + ",";
         }
         return all;
       },
       "FineAdjust,RatioDenominator,RatioNumerator,"},
      {"gear-in step description", [&](Variant& v) { return client->readSync("motion/state/calculation-steps/GearIn_REF_POS/description", &v, ""); },
       dl::DL_OK, text,
       "Multiplies the input by a gear ratio given as two integer values and adjusts by a given percentage value."},
      {"ramped offset step documentation", [&](Variant& v) { return client->readSync("motion/state/calculation-steps/FirstOrderIpoOffset_REF_VEL/docu-ref", &v, ""); },
       dl::DL_OK, text, "Ordix MOTION/Synchronized motion/Calculation steps/FirstOrderIpoOffset"},
      {"filtered offset step of a jerk", [&](Variant& v) { return client->readSync("motion/state/calculation-steps/FirstOrderFilteredOffset_REF_JRK/description", &v, ""); },
       dl::DL_OK, text,
       "Adds/subtracts a first order filtered offset to the input. Offset can be constant or real-time input."},
      {"step type parameter names", [&](Variant& v) { return client->browseSync(catalogue, &v, ""); }, dl::DL_OK, strings,
       "FineAdjust,RatioDenominator,RatioNumerator,"},
      {"one step type parameter", [&](Variant& v) { return client->readSync(catalogue + "/FineAdjust", &v, ""); },
       dl::DL_OK,
       [](const Variant& v) {
         if (v.getType() != dl::VariantType::FLATBUFFERS) return std::string("(no flatbuffers)");
         const auto* t = flatbuffers::GetRoot<sfb::StateCalcStepSingleParam>(v.getData());
         return (t->name() != nullptr ? t->name()->str() : std::string("-")) + " type=" +
                std::to_string(static_cast<int>(t->type()));
       },
       "FineAdjust type=1"},
      {"one step type parameter of no name", [&](Variant& v) { return client->readSync(catalogue + "/Nope", &v, ""); },
       dl::DL_INVALID_ADDRESS, refusal, "Invalid address"},
      {"dry run of no master", [&](Variant& v) { v = runInputs({"Nope"}, {}); return client->readSync(run, &v, ""); },
       dl::DL_INVALID_ADDRESS, refusal, "axis object not found: Nope"},
      {"step type parameter kind", [&](Variant& v) { return client->readSync(catalogue + "/FineAdjust/type", &v, ""); },
       dl::DL_OK, u64Text, "1"},
      {"step type parameter unit", [&](Variant& v) { return client->readSync(catalogue + "/FineAdjust/unit", &v, ""); },
       dl::DL_OK, i8Text, "9"},
      {"step type parameter kind metadata", [&](Variant& v) { return client->metadataSync(catalogue + "/FineAdjust/type", &v, ""); },
       dl::DL_OK, readType, "types/datalayer/int64"},
      {"step type parameter leaves", [&](Variant& v) { return client->browseSync(catalogue + "/FineAdjust", &v, ""); },
       dl::DL_OK, strings, "description,mandatory,type,unit,"},
      {"step type parameter of no name", [&](Variant& v) { return client->readSync(catalogue + "/Nope/type", &v, ""); },
       dl::DL_INVALID_ADDRESS, refusal, "Unknown parameter"},
      {"step type parameter leaf of no name", [&](Variant& v) { return client->readSync(catalogue + "/FineAdjust/nope", &v, ""); },
       dl::DL_INVALID_ADDRESS, refusal, "Could not extract uri part /parameter from address " + catalogue + "/FineAdjust/nope"},
      {"flex profile object of another type", [&](Variant& v) { v.setValue(std::string("x")); return client->writeSync(sync + "/flexprofile", &v, ""); },
       dl::DL_TYPE_MISMATCH, refusal, "Invalid flexprofile object parameter type in " + sync + "/flexprofile"},
      {"flex profile validation of no profile", [&](Variant& v) { v.setValue(std::string("7")); return client->createSync(sync + "/flexprofile/validate", &v, ""); },
       dl::DL_INVALID_VALUE, refusal, "Could not find single flexprofile 7"},
      {"flex profile validation of a number", [&](Variant& v) { v.setValue(std::int32_t{2}); return client->createSync(sync + "/flexprofile/validate", &v, ""); },
       dl::DL_TYPE_MISMATCH, refusal, "Invalid parameter type in " + sync + "/flexprofile/validate"},
      {"a limit read through its unit view", [&](Variant& v) {
         // 6000 mm/min is 100 mm/s, which the view in metres per second shows as 0.1.
         v.setValue(6000.0);  // mm/min, the axis' unit
         const dl::DlResult w = client->writeSync(sync + "/dyn-synchronisation/lim/vel-pos", &v, "");
         if (w != dl::DL_OK) return w;
         return client->readSync(sync + "/dyn-synchronisation/lim/vel-pos/m-per-s", &v, "");
       }, dl::DL_OK, f64Text, "0.100000"},
      {"the window modulo written once and read through its other views", [&](Variant& v) {
         // 90 mm, read through the view in metres, is 0.09. The next row reads the same value in
         // the axis' unit without writing it again.
         v.setValue(90.0);  // mm
         const dl::DlResult w = client->writeSync(sync + "/dyn-synchronisation/sync-window-modulo", &v, "");
         if (w != dl::DL_OK) return w;
         return client->readSync(sync + "/dyn-synchronisation/sync-window-modulo-extended/sync-pos-window-modulo/m", &v, "");
       }, dl::DL_OK, f64Text, "0.090000"},
      {"the window modulo's extended value", [&](Variant& v) {
         return client->readSync(sync + "/dyn-synchronisation/sync-window-modulo-extended/sync-pos-window-modulo", &v, "");
       }, dl::DL_OK, f64Text, "90.000000"},
      {"a create on the sync-motion node", [&](Variant& v) { v.setValue(std::string("x")); return client->createSync(sync, &v, ""); },
       dl::DL_UNSUPPORTED, refusal, "not implemented"},
      // A refused browse reaches the client without the diagnosis: the code alone.
      {"step type parameter leaves of no name", [&](Variant& v) { return client->browseSync(catalogue + "/Nope", &v, ""); },
       dl::DL_INVALID_ADDRESS, [](const Variant&) { return std::string(); }, ""},
      {"step type parameter metadata of no name and no leaf", [&](Variant& v) { return client->metadataSync(catalogue + "/Nope/nope", &v, ""); },
       dl::DL_INVALID_ADDRESS, refusal, "Unknown parameter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new variant for each row, so a reply cannot become the argument of the next request. Rows
    // that need an argument set it themselves.
    Variant v;
    EXPECT_EQ(c.request(v), c.result) << refusal(v);
    // Compares the start only, so a row may give the beginning of a long refusal. An empty
    // expected text matches any answer, which leaves such a row to be judged by its code alone.
    EXPECT_EQ(c.seen(v).rfind(c.expected, 0), 0u) << c.seen(v);
  }

  // A saved table file copied under a name with a wildcard character comes
  // back as a table of that name.
  Variant save;
  ASSERT_TRUE(static_cast<int32_t>(client->createSync("motion/cfg/save-all", &save, "")) >= 0) << refusal(save) << output();
  // Stays empty when no saved table is found. The assertion after the loop then stops the test
  // before the copy is tried.
  std::filesystem::path saved;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.path().filename() == "T1.json" && entry.path().parent_path().filename() == "Pointtables") saved = entry.path();
  }
  ASSERT_FALSE(saved.empty()) << output();
  // The content is that of T1, byte for byte. That the table appears as "B*bad" after the load
  // shows that its name is taken from the file and that the star is not treated as a pattern.
  std::filesystem::copy_file(saved, saved.parent_path() / "B*bad.json");
  Variant load;
  ASSERT_TRUE(static_cast<int32_t>(client->createSync("motion/cfg/load-all", &load, "")) >= 0) << refusal(load) << output();
  Variant names;
  ASSERT_EQ(client->browseSync(tables, &names, ""), dl::DL_OK);
  std::set<std::string> listed;
  for (size_t i = 0; names.getStringTable() != nullptr && i < names.getCount(); ++i) listed.insert(names.getStringTable()[i]);
  // Compared as a whole set, so the load must bring the copy, keep T1 and add nothing else.
  EXPECT_EQ(listed, (std::set<std::string>{"B*bad", "T1"}));
  Variant table;
  ASSERT_EQ(client->readSync(tables + "/B*bad", &table, ""), dl::DL_OK) << refusal(table);
  const auto* t = flatbuffers::GetRoot<sfb::SysCfgSinglePointTable>(table.getData());
  ASSERT_NE(t->points(), nullptr);
  // The three points written to T1 at the start, now read from the copy under the new name.
  EXPECT_EQ(t->points()->size(), 3u);
  EXPECT_EQ(host.finish(true), 0) << output();
}

}  // namespace

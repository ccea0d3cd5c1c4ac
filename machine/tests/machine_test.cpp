// The whole controller as `make run` starts it, end to end through a TCP
// client: the EtherCAT instance in OP on the simulated segment, both axis
// profiles and the motion kernel booted from the shipped configuration,
// both axes powered and moved and read back in the drives.

#include "machine_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "ecat_segment/segment.h"
#include "flatbuffers/flatbuffers.h"
#include "metadata_generated.h"
#include "provider_stat_generated.h"
#include "testing/build_path.h"

namespace machine_test {
namespace {

// A sanitizer slows every thread of the host several times over; the stop
// limit is the product's, scaled for such a build only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSanitizerSlowdown = 3.0;
#else
constexpr double kSanitizerSlowdown = 1.0;
#endif

// The shipped network information file is the one the segment's
// description makes: editing one without the other would leave the
// instance short of OP.
TEST(MachineFiles, TheNetworkInformationFileMatchesTheSegment) {
  ecat_segment::SegmentDescription description;
  std::string error;
  ASSERT_TRUE(ecat_segment::loadDescription(std::string(testing_support::buildPath(MACHINE_DIR)) + "/segment.json", description, error)) << error;
  std::ifstream shipped(std::string(testing_support::buildPath(MACHINE_DIR)) + "/activeConfiguration/comm.ethercat.master/config/m1/ethercat.xml");
  std::stringstream text;
  text << shipped.rdbuf();
  EXPECT_EQ(text.str(), ecat_segment::generateEni(description));
  EXPECT_EQ(description.slaves.size(), 2u);
}

class MachineTest : public MachineSteps {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(boot()); }

  // Byte offset of a variable in the instance's input memory.
  size_t inputOffset(const std::string& variable) {
    const Answer map = machine.read(std::string(INSTANCE) + "/realtime_data/input/map");
    if (!map.ok()) return SIZE_MAX;
    for (const Json& v : map.value["variables"]) {
      if (v["name"] == variable) return v["bitoffset"].get<size_t>() / 8;
    }
    return SIZE_MAX;
  }

  // Both drives' position actual values from one read of the input memory:
  // the same cycle for both.
  bool bothPositions(size_t first, size_t second, int32_t& p1, int32_t& p2) {
    const Answer data = machine.read(std::string(INSTANCE) + "/realtime_data/input/data");
    if (!data.ok() || !data.value["value"].is_array()) return false;
    const Json& bytes = data.value["value"];
    const auto at = [&](size_t offset) {
      uint32_t raw = 0;
      for (int i = 3; i >= 0; --i) raw = (raw << 8) | bytes[offset + static_cast<size_t>(i)].get<uint32_t>();
      return static_cast<int32_t>(raw);
    };
    if (first + 4 > bytes.size() || second + 4 > bytes.size()) return false;
    p1 = at(first);
    p2 = at(second);
    return true;
  }

  // An oscilloscope instance recording both drives' positions from the
  // input memory every cycle (2 ms, in units of 100 ns) for `ticks`.
  void makeScope(const std::string& name, uint64_t ticks) {
    ASSERT_TRUE(machine.create("oscilloscope/instances", "\"" + name + "\"").ok());
    const std::string base = "oscilloscope/instances/" + name + "/cfg/";
    for (const char* drive : {"Drive1", "Drive2"}) {
      const Answer channel = machine.create(
          base + "channels", std::string(R"({"name": ")") + drive + R"(", "source": ")" + INSTANCE +
                                 "/realtime_data/input#" + drive + R"(.Position actual value", "type": 0, "unit": "mm"})");
      ASSERT_TRUE(channel.ok()) << channel.text;
    }
    const Answer buffer = machine.write(base + "buffer", R"({"recordingTime": {"ticks": )" + std::to_string(ticks) +
                                                             R"(}, "bufferType": 0, "recordingInterval": {"ticks": 20000}})");
    ASSERT_TRUE(buffer.ok()) << buffer.text;
  }

  // The lines of the host's standard error from byte `from` on whose level
  // `level` matches ("ERR", or "ERR|WRN").
  std::string flaggedLines(size_t from, const std::string& level) {
    const std::regex flagged("^(\\S+ )?(" + level + ")[: ]");
    std::istringstream errors(machine.host().errors().substr(from));
    std::string lines;
    for (std::string line; std::getline(errors, line);) {
      if (std::regex_search(line, flagged)) lines += line + "\n";
    }
    return lines;
  }

  // `lines` without the traces of a healthy start: a memory user that asks
  // for its area before the owner made it warns and looks again; browsing a
  // configuration folder that the shipped configuration leaves out fails
  // with the persistence's error traces, which the motion and oscilloscope
  // loads take for an empty configuration; the EtherCAT master's callable
  // warns at the begin of each task-properties change and writes its end
  // as an error entry; the request thread of the PLC's IEC client finds its
  // queue empty when the client ends (the one made before the data layer
  // was there, and at the stop); the oscilloscope's first load of a stored
  // instance asks for it by name before it makes it.
  static std::string withoutHealthyTraces(const std::string& lines) {
    static const std::regex healthy(
        R"(\S+ WRN comm\.datalayer\.user: Memuser: could not find area \"[^"]+/realtime_data/(input|output)\" type .*\n)"
        R"(|\S+ ERR comm\.datalayer\.persistence: (Failed to browse directory |Browse directory |Browsing directory ))"
        R"('[^']*(/Kinematics|/Flexprofiles|/Probe|/Pointtables|oscilloscope/)'.*\n)"
        R"(|\S+ WRN comm\.ethercat\.master-instances\.[^:]+: Unexpected event phase: 1 \(.*\n)"
        R"(|\S+ ERR comm\.ethercat\.master-instances\.[^:]+: OnTaskPropertiesChange \(.*\n)"
        R"(|\S+ ERR plc\.nodes\.rt: No queue data available \(.*\n)"
        // A browse describes every symbol node; a folder has no type handle.
        R"(|\S+ ERR plc\.nodes\.rt: Failed to get type handle of symbol '[^']*' \(.*\n)"
        R"(|\S+ ERR common\.oscilloscope: get instance FAILED with name: \S+ \(.*\n)");
    return std::regex_replace(lines, healthy, "");
  }

  // Every node below `root`, the root included, depth first.
  void collect(const std::string& root, std::vector<std::string>& nodes) {
    nodes.push_back(root);
    for (const std::string& child : machine.browse(root)) collect(root + "/" + child, nodes);
  }

  // Time stamps and values of one recorded channel.
  void recorded(const std::string& scope, const std::string& channel, std::vector<uint64_t>& times,
                std::vector<int64_t>& values) {
    const Answer signal = machine.read("oscilloscope/instances/" + scope + "/rec-values/signals/" + channel);
    ASSERT_TRUE(signal.ok()) << signal.text;
    for (const Json& slice : signal.value["slices"]) {
      for (const Json& v : slice["values"]) {
        times.push_back(v["time"]["ticks"].get<uint64_t>());
        values.push_back(v["valueInt32"]["value"].get<int64_t>());
      }
    }
  }

};

// The timing nodes of a real-time memory, through the broker of the booted
// host: off until a client switches them on, the folder itself neither
// read nor written, a value without a switch refused.
TEST_F(MachineTest, TheTimingNodesOfTheInputMemoryAnswerAsTheirClientsExpect) {
  namespace dl = comm::datalayer;
  const std::string base = std::string(INSTANCE) + "/realtime_data/input/histogram";
  dl::IClient& client = machine.client();
  const auto active = [&] {
    dl::Variant value;
    const dl::DlResult result = client.readSync(base + "/active", &value, "");
    return static_cast<int32_t>(result) >= 0 && value.getType() == dl::VariantType::BOOL8 && value.getBool8();
  };
  EXPECT_FALSE(active());
  struct Row {
    const char* name;
    std::string address;
    std::function<void(dl::Variant&)> set;
    dl::DlResult result;
    bool activeAfter;
  };
  const std::vector<Row> rows{
      {"switch on", base + "/active", [](dl::Variant& v) { v.setValue(true); }, dl::DL_OK, true},
      {"a string", base + "/active", [](dl::Variant& v) { v.setValue(std::string("on")); }, dl::DL_TYPE_MISMATCH,
       false},
      {"0.5 restarts", base + "/active", [](dl::Variant& v) { v.setValue(0.5); }, dl::DL_OK, true},
      {"the values", base + "/values", [](dl::Variant& v) { v.setValue(true); }, dl::DL_UNSUPPORTED, true},
      {"the folder", base, [](dl::Variant& v) { v.setValue(true); }, dl::DL_UNSUPPORTED, true},
      {"the stats", base + "/stats", [](dl::Variant& v) { v.setValue(true); }, dl::DL_OK, true},
      {"0.0 switches off", base + "/active", [](dl::Variant& v) { v.setValue(0.0); }, dl::DL_OK, false},
  };
  for (const Row& row : rows) {
    dl::Variant value;
    row.set(value);
    EXPECT_EQ(client.writeSync(row.address, &value, ""), row.result) << row.name;
    EXPECT_EQ(active(), row.activeAfter) << row.name;
  }
  dl::Variant value;
  EXPECT_EQ(client.readSync(base, &value, ""), dl::DL_UNSUPPORTED);
  dl::Variant stats;
  ASSERT_EQ(client.readSync(base + "/stats", &stats, ""), dl::DL_OK);
  EXPECT_EQ(stats.getType(), dl::VariantType::FLATBUFFERS);
  dl::Variant histogram;
  ASSERT_EQ(client.readSync(base + "/values", &histogram, ""), dl::DL_OK);
  EXPECT_EQ(histogram.getType(), dl::VariantType::FLATBUFFERS);
  dl::Variant metadata;
  ASSERT_EQ(client.metadataSync(base, &metadata, ""), dl::DL_OK);
  ASSERT_EQ(metadata.getType(), dl::VariantType::FLATBUFFERS);
  const auto* folder = comm::datalayer::GetMetadata(metadata.getData());
  EXPECT_EQ(folder->nodeClass(), comm::datalayer::NodeClass_Folder);
  ASSERT_NE(folder->description(), nullptr);
  EXPECT_STREQ(folder->description()->c_str(), "RT Access times histogram");
}

TEST_F(MachineTest, BootsToOperatingAndBothAxesMove) {
  const auto begin = Clock::now();
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(power("X2"));
  std::printf("[bench] host start to \"ready\": %.0f ms; to both axes in STANDSTILL: %.0f ms\n", readyMs,
              readyMs + msSince(begin));
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X1", 100.0, 3000.0));
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X2", -40.0, 2000.0));
  EXPECT_EQ(drivePosition(1001), counts(100.0));
  EXPECT_EQ(drivePosition(1002), counts(-40.0));
  // A target beyond the axis' limit is taken, then fails before it moves
  // with its reason in the axis' diagnosis; the axis is reset and powered
  // again.
  const Answer beyond = moveTo("X1", 5000.0, 3000.0);
  EXPECT_TRUE(beyond.ok()) << beyond.text;
  const auto diagnosis = [&] { return machine.read("motion/axs/X1/state/diag-info").value.dump(); };
  EXPECT_TRUE(eventually([&] { return diagnosis().find("upper position limit") != std::string::npos; }, kEventCapMs))
      << diagnosis();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(position("X1"), 100.0);
  EXPECT_EQ(drivePosition(1001), counts(100.0));
  if (plcopen("X1") != "STANDSTILL") {
    ASSERT_TRUE(machine.create("motion/axs/X1/cmd/reset", R"({"type": "bool8", "value": true})").ok());
    ASSERT_TRUE(eventually([&] { return plcopen("X1") == "DISABLED" || plcopen("X1") == "STANDSTILL"; }, kEventCapMs))
        << plcopen("X1");
    ASSERT_NO_FATAL_FAILURE(power("X1"));
  }
  // Both at once.
  const Answer first = machine.create("motion/axs/X1/cmd/pos-abs", R"({"pos": 20.0, "buffered": false, "dynLim": {"vel": 3000.0, "acc": 1.0, "dec": 1.0}})");
  const Answer second = machine.create("motion/axs/X2/cmd/pos-abs", R"({"pos": 30.0, "buffered": false, "dynLim": {"vel": 3000.0, "acc": 1.0, "dec": 1.0}})");
  ASSERT_TRUE(first.ok() && second.ok()) << first.text << second.text;
  // The distance left counts down to the target during the move and reads 0 on it.
  const auto distLeft = [&] {
    const Answer a = machine.read("motion/axs/X1/state/values/actual");
    return a.ok() && a.value.contains("distLeft") ? a.value["distLeft"].get<double>() : std::nan("");
  };
  EXPECT_TRUE(eventually([&] { return distLeft() > 1.0 && distLeft() < 80.0; }, kEventCapMs)) << distLeft();
  EXPECT_TRUE(eventually([&] { return position("X1") == 20.0 && position("X2") == 30.0; }, kEventCapMs))
      << position("X1") << " " << position("X2");
  EXPECT_TRUE(eventually([&] { return distLeft() == 0.0; }, kEventCapMs)) << distLeft();
  EXPECT_EQ(drivePosition(1001), counts(20.0));
  EXPECT_EQ(drivePosition(1002), counts(30.0));
  double stopMs = 0;
  EXPECT_EQ(machine.stop(&stopMs), 0) << machine.output();
  std::printf("[bench] stop on SIGTERM: %.0f ms\n", stopMs);
}


// The second axis geared to the first: every sample of both drives taken
// in one cycle, through the data layer and by the oscilloscope from the
// input memory at the cycle rate, meets slave = ratio * master + offset
// within the travel of two cycles, and exactly at rest.
TEST_F(MachineTest, TheSecondAxisGearsToTheFirstAndTheOscilloscopeRecordsBoth) {
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(power("X2"));
  const size_t first = inputOffset("Drive1.Position actual value");
  const size_t second = inputOffset("Drive2.Position actual value");
  ASSERT_NE(first, SIZE_MAX);
  ASSERT_NE(second, SIZE_MAX);
  // The master away from the slave first: the slave keeps its place, so
  // the coupling carries an offset.
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X1", 10.0, 3000.0));
  // Ratio 2:1.
  const Answer gear = machine.create(
      "motion/axs/X2/cmd/gear-in-pos",
      R"({"masterName": "X1", "params": {"masterOffset": 0.0, "slaveOffset": 0.0, "ratioNum": 2, "ratioDen": 1}, "buffered": false})");
  ASSERT_TRUE(gear.ok()) << gear.text;
  ASSERT_TRUE(eventually([&] { return plcopen("X2") == "SYNCHRONIZED_MOTION"; }, kEventCapMs)) << plcopen("X2");
  int32_t p1 = 0;
  int32_t p2 = 0;
  ASSERT_TRUE(bothPositions(first, second, p1, p2));
  const int32_t offset = p2 - 2 * p1;
  std::printf("gear-in: master %d, slave %d, offset %d\n", p1, p2, offset);
  // While moving the slave's drive is at most the master's travel of two
  // cycles (3000 mm/min) times the ratio behind; at rest exactly on it.
  const int32_t lag = 2 * counts(2 * 0.002 * 3000.0 / 60.0) + 1;
  const auto follows = [offset, lag](int32_t master, int32_t slave) {
    return std::abs(slave - (2 * master + offset)) <= lag;
  };

  ASSERT_NO_FATAL_FAILURE(makeScope("gear", 30000000));
  ASSERT_TRUE(machine.create("oscilloscope/instances/gear/cmd/start", R"({"type": "bool8", "value": true})").ok());
  ASSERT_TRUE(machine.create("oscilloscope/instances/gear/cmd/trigger", R"({"type": "bool8", "value": true})").ok());
  const Answer move = moveTo("X1", 60.0, 3000.0);
  ASSERT_TRUE(move.ok()) << move.text;
  size_t samples = 0;
  size_t moving = 0;
  const auto end = Clock::now() + std::chrono::milliseconds(kEventCapMs);
  while (Clock::now() < end) {
    ASSERT_TRUE(bothPositions(first, second, p1, p2));
    ++samples;
    if (p1 != counts(10.0) && p1 != counts(60.0)) ++moving;
    EXPECT_TRUE(follows(p1, p2)) << "master " << p1 << ", slave " << p2;
    if (p1 == counts(60.0) && plcopen("X1") == "STANDSTILL") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(p1, counts(60.0));
  EXPECT_EQ(p2, counts(120.0) + offset) << "at rest the slave stands on ratio * master + offset";
  EXPECT_GT(moving, 3u) << samples << " samples";

  // The recording: three seconds at 2 ms, both channels on the same cycles.
  ASSERT_TRUE(eventually([&] { return machine.read("oscilloscope/instances/gear/state").value["opState"] == 5; }, kEventCapMs))
      << machine.read("oscilloscope/instances/gear/state").value.dump();
  std::vector<uint64_t> t1, t2;
  std::vector<int64_t> v1, v2;
  ASSERT_NO_FATAL_FAILURE(recorded("gear", "Drive1", t1, v1));
  ASSERT_NO_FATAL_FAILURE(recorded("gear", "Drive2", t2, v2));
  ASSERT_EQ(t1, t2);
  ASSERT_GE(t1.size(), 1400u);
  std::vector<uint64_t> gaps;
  for (size_t i = 1; i < t1.size(); ++i) gaps.push_back(t1[i] - t1[i - 1]);
  std::vector<uint64_t> sorted = gaps;
  std::sort(sorted.begin(), sorted.end());
  std::printf("[bench] oscilloscope: %zu samples, gaps min %.3f ms, median %.3f ms, max %.3f ms (cycle 2 ms)\n",
              t1.size(), sorted.front() / 1e4, sorted[sorted.size() / 2] / 1e4, sorted.back() / 1e4);
  EXPECT_NEAR(static_cast<double>(sorted[sorted.size() / 2]), 20000.0, 1000.0);
  size_t between = 0;
  for (size_t i = 0; i < v1.size(); ++i) {
    EXPECT_TRUE(follows(static_cast<int32_t>(v1[i]), static_cast<int32_t>(v2[i])))
        << "sample " << i << ": master " << v1[i] << ", slave " << v2[i];
    if (v1[i] != counts(10.0) && v1[i] != counts(60.0)) ++between;
  }
  EXPECT_GT(between, 100u) << "the recording missed the move";
}

// Homing by the drive on its current position: the axis takes the new
// reference, in the kernel and in the drive's position actual value.
TEST_F(MachineTest, DriveBasedHomingSetsTheReference) {
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X1", 30.0, 3000.0));
  const Answer homing = machine.create("motion/axs/X1/cmd/homing", R"({"buffered": true, "newRefPos": 12.5})");
  ASSERT_TRUE(homing.ok()) << homing.text;
  ASSERT_TRUE(eventually([&] { return machine.read("motion/axs/X1/state/values/homed").value["value"] == true; }, kEventCapMs))
      << machine.read("motion/axs/X1/state/diag-info").value.dump() << machine.output();
  EXPECT_EQ(plcopen("X1"), "STANDSTILL");
  EXPECT_TRUE(onTarget(position("X1"), 12.5)) << position("X1");
  EXPECT_EQ(drivePosition(1001), counts(12.5));
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X1", 40.0, 3000.0));
  EXPECT_EQ(drivePosition(1001), counts(40.0)) << "the new reference moved the drive";
}

// A PLC application loaded from the machine's folder, started, one symbol
// written and read.
TEST_F(MachineTest, APlcApplicationRunsAndItsSymbolsAreWrittenAndRead) {
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(loadMachineApp());
  const Answer start = machine.write("plc/app/Machine/admin/cmd/start", R"({"type": "bool8", "value": true})");
  ASSERT_TRUE(start.ok()) << start.text;
  const auto state = [&] {
    Variant value;
    if (static_cast<int32_t>(machine.client().readSync("plc/app/Machine/admin/state/runtime", &value, "")) < 0 ||
        value.getType() != VariantType::FLATBUFFERS) {
      return 0u;
    }
    // A table with the state as its first field; no schema served for it.
    const auto* bytes = static_cast<const uint8_t*>(value.getData());
    if (value.getSize() < 8 || flatbuffers::ReadScalar<flatbuffers::uoffset_t>(bytes) >= value.getSize()) return 0u;
    flatbuffers::Verifier verifier(bytes, value.getSize());
    const auto* root = flatbuffers::GetRoot<flatbuffers::Table>(bytes);
    if (!root->VerifyTableStart(verifier) || !root->VerifyField<uint32_t>(verifier, 4, 4)) return 0u;
    return root->GetField<uint32_t>(4, 0);
  };
  constexpr uint32_t RUN = 1;
  ASSERT_TRUE(eventually([&] { return state() == RUN; }, kEventCapMs)) << state();
  ASSERT_TRUE(machine.write("plc/app/Machine/sym/GVL/count", R"({"type": "int32", "value": 4711})").ok());
  EXPECT_EQ(machine.read("plc/app/Machine/sym/GVL/count").value["value"], 4711);
  ASSERT_TRUE(machine.write("plc/app/Machine/sym/GVL/target", R"({"type": "double", "value": 12.25})").ok());
  EXPECT_EQ(machine.read("plc/app/Machine/sym/GVL/target").value["value"], 12.25);
  // A value of the wrong type is refused and the symbol keeps its value.
  EXPECT_FALSE(machine.write("plc/app/Machine/sym/GVL/count", R"("text")").ok());
  EXPECT_EQ(machine.read("plc/app/Machine/sym/GVL/count").value["value"], 4711);
}


// Every property node of the PLC and of a loaded application read again
// and again: the host keeps serving, and on SIGTERM it ends cleanly and
// leaves no memory behind.
TEST_F(MachineTest, EveryPlcPropertyNodeAnswersEveryReadAndTheHostEndsCleanly) {
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(loadMachineApp());
  std::vector<std::string> nodes;
  collect("plc/admin/properties", nodes);
  collect("plc/app/Machine/admin/properties", nodes);
  ASSERT_TRUE(std::find(nodes.begin(), nodes.end(), "plc/admin/properties/installed-snap-name") != nodes.end())
      << nodes.size();
  for (int round = 0; round < 3; ++round) {
    for (const std::string& node : nodes) {
      Variant value;
      (void)machine.client().readSync(node, &value, "");
      ASSERT_TRUE(machine.host().alive()) << "read " << round + 1 << " of " << node << machine.output();
    }
  }
  const Answer name = machine.read("plc/admin/properties/installed-snap-name");
  EXPECT_TRUE(name.ok()) << name.text;
  std::vector<std::string> memories;
  for (const char* memory : {"input", "output"}) {
    const Answer info = machine.read(std::string(INSTANCE) + "/realtime_data/" + memory + "/info");
    ASSERT_TRUE(info.ok() && info.value["id"].is_string()) << info.text;
    memories.push_back(info.value["id"].get<std::string>());
  }
  ASSERT_EQ(machine.stop(), 0) << machine.output();
  for (const std::string& id : memories) {
    EXPECT_FALSE(std::filesystem::exists("/dev/shm" + id)) << id << " is still there";
  }
}

// Before the PLC's first start on a new folder there is no retain chunk
// yet, and its size read reports that as an error, once; a later start
// finds the chunk.
std::string withoutFirstRetainRead(const std::string& lines) {
  static const std::regex firstRetainRead(
      R"(\S+ ERR plc\.sysint\.rt: Failed to read node 'datalayer/retain/chunks/plc/admin/retain' )"
      R"(result = DL_INVALID_ADDRESS .*\n)");
  return std::regex_replace(lines, firstRetainRead, "", std::regex_constants::format_first_only);
}

// A healthy start reports no error and no warning: every line of the
// host's standard error until the machine runs is neither, also at a later
// start with a saved oscilloscope instance to load.
TEST_F(MachineTest, AHealthyStartPrintsNoErrorOrWarning) {
  const auto flaggedSince = [&](size_t from) {
    // The PLC's runtime and its settings come up beside the bus.
    EXPECT_TRUE(eventually([&] { return machine.read("plc/admin/properties/installed-snap-name").ok(); }, kEventCapMs));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    (void)machine.output();
    return flaggedLines(from, "ERR|WRN");
  };
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  EXPECT_EQ(withoutHealthyTraces(withoutFirstRetainRead(flaggedSince(0))), "") << "first start";

  ASSERT_NO_FATAL_FAILURE(makeScope("both", 50000000));
  const Answer saved =
      machine.create("oscilloscope/admin/cfg/save", R"({"configurationPath": "", "id": "quiet", "phase": "SAVE"})");
  ASSERT_TRUE(saved.ok()) << saved.text;
  ASSERT_EQ(machine.stop(), 0) << machine.output();
  const size_t from = machine.host().errors().size();
  ASSERT_TRUE(machine.start()) << machine.output();
  ASSERT_TRUE(machine.connect()) << machine.output();
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_TRUE(eventually([&] { return machine.browse("oscilloscope/instances") == std::vector<std::string>{"both"}; }, kEventCapMs));
  EXPECT_EQ(withoutHealthyTraces(flaggedSince(from)), "") << "later start";
}

// A healthy stop reports no error: with both axes powered and the PLC
// application running, the axes switched off before SIGTERM, the motion
// system leaves "Running" for "Configuration" and its extensions go;
// browsing the application's symbol folders on the way leaves no error
// either.
TEST_F(MachineTest, AHealthyStopAfterPoweringTheAxesOffPrintsNoError) {
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(power("X2"));
  ASSERT_NO_FATAL_FAILURE(loadMachineApp());
  ASSERT_TRUE(machine.write("plc/app/Machine/admin/cmd/start", R"({"type": "bool8", "value": true})").ok());
  EXPECT_EQ(machine.browse("plc/app/Machine/sym"), std::vector<std::string>{"GVL"});
  EXPECT_TRUE(machine.read("plc/app/Machine/sym/GVL").ok());
  ASSERT_EQ(plcopen("X1"), "STANDSTILL");
  ASSERT_EQ(plcopen("X2"), "STANDSTILL");
  for (const std::string axis : {"X1", "X2"}) {
    const Answer off = machine.create("motion/axs/" + axis + "/cmd/power", "false");
    ASSERT_TRUE(off.ok()) << off.text;
    ASSERT_TRUE(eventually([&] { return plcopen(axis) == "DISABLED"; }, kEventCapMs)) << axis << ": " << plcopen(axis);
  }
  (void)machine.output();
  const size_t from = machine.host().errors().size();
  ASSERT_EQ(machine.stop(), 0) << machine.output();
  (void)machine.output();
  EXPECT_EQ(withoutHealthyTraces(flaggedLines(from, "ERR")), "");
  EXPECT_EQ(withoutHealthyTraces(withoutFirstRetainRead(flaggedLines(0, "ERR"))), "") << "whole run";
}

// A stop with powered, standing axes switches none of them off: the motion
// system leaves "Running" for "Error", the question for the axes' power
// names the first powered axis as an error, and the host still stops.
TEST_F(MachineTest, AStopWithPoweredAxesNamesThemAsAnError) {
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(power("X2"));
  (void)machine.output();
  const size_t from = machine.host().errors().size();
  ASSERT_EQ(machine.stop(), 0) << machine.output();
  (void)machine.output();
  EXPECT_NE(flaggedLines(from, "ERR").find("axis X1 has still power"), std::string::npos)
      << machine.host().errors().substr(from);
}

// The motion, axis-profile and oscilloscope configurations saved, the host
// stopped by SIGTERM and started again on the same folder: everything is
// back as saved, the axes move again, and after the last stop nothing of
// the host is left running or mapped.
// Each boot takes a profile's device address from the bus device that bears
// its device name; a name that no device bears stops the boot with its
// diagnosis. Through the broker, as a configuring client sees it.
TEST_F(MachineTest, TheBootTakesEachDeviceAddressFromTheDeviceOfItsName) {
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  const auto address = [&](const std::string& profile) {
    const Answer a = machine.read("axisprofile/profiles/" + profile + "/cfg/device-address");
    return a.ok() && a.value.contains("value") ? a.value["value"].get<int64_t>() : int64_t{-1};
  };
  EXPECT_EQ(address("X1"), 1001);
  EXPECT_EQ(address("X2"), 1002);
  // Motion stays in Configuration until the end.
  ASSERT_TRUE(machine.create("motion/cmd/opstate", R"("Configuration")").ok());
  ASSERT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == "Configuration"; }, kEventCapMs));
  const auto toConfiguration = [&] {
    // A boot that failed has already fallen back to Configuration.
    ASSERT_TRUE(eventually([&] { return machine.text("axisprofile/system/opstate/actual") != "Booting"; }, kEventCapMs));
    if (machine.text("axisprofile/system/opstate/actual") == "Configuration") return;
    ASSERT_TRUE(machine.create("axisprofile/system/opstate/cmd", R"("Configuration")").ok());
    ASSERT_TRUE(
        eventually([&] { return machine.text("axisprofile/system/opstate/actual") == "Configuration"; }, kEventCapMs));
  };
  ASSERT_NO_FATAL_FAILURE(toConfiguration());
  const Answer cleared = machine.write("axisprofile/profiles/X2/cfg/device-address", R"({"type": "uint32", "value": 0})");
  ASSERT_TRUE(cleared.ok()) << cleared.text;
  EXPECT_EQ(address("X2"), 0);
  ASSERT_TRUE(machine.create("axisprofile/system/opstate/cmd", R"("Booting")").ok());
  ASSERT_TRUE(eventually([&] { return machine.text("axisprofile/system/opstate/actual") == "Running"; }, kEventCapMs))
      << machine.output();
  EXPECT_EQ(address("X2"), 1002) << "found by the name Drive2";

  ASSERT_NO_FATAL_FAILURE(toConfiguration());
  const Answer renamed = machine.write("axisprofile/profiles/X2/cfg/device-name", R"("Nowhere")");
  ASSERT_TRUE(renamed.ok()) << renamed.text;
  ASSERT_TRUE(machine.create("axisprofile/system/opstate/cmd", R"("Booting")").ok());
  EXPECT_TRUE(eventually(
      [&] {
        return machine.output().find("The device with name Nowhere does not exist, please check device configuration") !=
               std::string::npos;
      },
      kEventCapMs))
      << machine.output();
  ASSERT_TRUE(eventually([&] { return machine.text("axisprofile/system/opstate/actual") != "Booting"; }, kEventCapMs));
  EXPECT_EQ(machine.text("axisprofile/system/opstate/actual"), "Configuration");
  // Named again as the bus knows it, the profile boots.
  ASSERT_NO_FATAL_FAILURE(toConfiguration());
  ASSERT_TRUE(machine.write("axisprofile/profiles/X2/cfg/device-name", R"("Drive2")").ok());
  ASSERT_TRUE(machine.create("axisprofile/system/opstate/cmd", R"("Booting")").ok());
  ASSERT_TRUE(eventually([&] { return machine.text("axisprofile/system/opstate/actual") == "Running"; }, kEventCapMs))
      << machine.output();
  ASSERT_TRUE(machine.create("motion/cmd/opstate", R"("Booting")").ok());
  ASSERT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == "Running"; }, kEventCapMs));
}

TEST_F(MachineTest, SavedConfigurationsComeBackAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  // Changes made in "Configuration", then booted again.
  ASSERT_TRUE(machine.create("motion/cmd/opstate", R"("Configuration")").ok());
  ASSERT_TRUE(machine.create("axisprofile/system/opstate/cmd", R"("Configuration")").ok());
  ASSERT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == "Configuration"; }, kEventCapMs));
  ASSERT_TRUE(eventually([&] { return machine.text("axisprofile/system/opstate/actual") == "Configuration"; }, kEventCapMs));
  const Answer limit = machine.write("motion/axs/X1/cfg/lim/pos-max", "750.0");
  ASSERT_TRUE(limit.ok()) << limit.text;
  const Answer velocity = machine.write("motion/axs/X2/cfg/lim/vel-pos", "4500.0");
  ASSERT_TRUE(velocity.ok()) << velocity.text;
  const Answer mapping =
      machine.write("axisprofile/profiles/X1/cfg/input-mapping/diagcode", R"("Drive1.Following error actual value")");
  ASSERT_TRUE(mapping.ok()) << mapping.text;
  ASSERT_TRUE(machine.create("axisprofile/system/opstate/cmd", R"("Booting")").ok());
  ASSERT_TRUE(eventually([&] { return machine.text("axisprofile/system/opstate/actual") == "Running"; }, kEventCapMs));
  ASSERT_TRUE(machine.create("motion/cmd/opstate", R"("Booting")").ok());
  ASSERT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == "Running"; }, kEventCapMs));
  // The cycle's own 2 ms interval: after boot the oscilloscope checks it
  // against the cycle the scheduler tells it, not its 20 ms start value.
  ASSERT_NO_FATAL_FAILURE(makeScope("saved", 50000000));
  ASSERT_TRUE(machine.write("oscilloscope/instances/saved/cfg/buffer",
                            R"({"recordingTime": {"ticks": 50000000}, "bufferType": 0, "recordingInterval": {"ticks": 20000}})")
                  .ok());
  const std::string save = R"({"configurationPath": "", "id": "machine-test", "phase": "SAVE"})";
  for (const char* area : {"motion", "axisprofile", "oscilloscope"}) {
    const Answer saved = machine.create(std::string(area) + "/admin/cfg/save", save);
    EXPECT_TRUE(saved.ok()) << area << ": " << saved.text;
  }
  const Json scopeBefore = machine.read("oscilloscope/instances/saved/cfg").value;
  // The shared memories the host owns, to be gone after its stop.
  std::vector<std::string> memories;
  for (const char* memory : {"input", "output"}) {
    const Answer info = machine.read(std::string(INSTANCE) + "/realtime_data/" + memory + "/info");
    ASSERT_TRUE(info.ok() && info.value["id"].is_string()) << info.text;
    memories.push_back(info.value["id"].get<std::string>());
  }

  double stopMs = 0;
  ASSERT_EQ(machine.stop(&stopMs), 0) << machine.output();
  std::printf("[bench] stop on SIGTERM: %.0f ms\n", stopMs);
  // When the first motion extension stops, the kernel clears its objects and
  // frees them after its clear delay of 2 s; the rest of the stop is short.
  EXPECT_LT(stopMs, 4000.0 * kSanitizerSlowdown);
  for (const std::string& line : machine.host().lines()) {
    if (line.rfind("machine segment: ", 0) == 0 && line.find("gaps") != std::string::npos) {
      std::printf("[bench] %s\n", line.c_str());
    }
  }

  double readyMs = 0;
  ASSERT_TRUE(machine.start(&readyMs)) << machine.output();
  ASSERT_TRUE(machine.connect()) << machine.output();
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  EXPECT_EQ(machine.read("motion/axs/X1/cfg/lim/pos-max").value["value"], 750.0);
  EXPECT_EQ(machine.read("motion/axs/X2/cfg/lim/vel-pos").value["value"], 4500.0);
  EXPECT_EQ(machine.read("motion/axs/X1/cfg/lim/pos-max").value["value"], 750.0);
  EXPECT_EQ(machine.text("axisprofile/profiles/X1/cfg/input-mapping/diagcode"), "Drive1.Following error actual value");
  EXPECT_EQ(machine.text("axisprofile/profiles/X2/cfg/input-mapping/diagcode"), "Drive2.Error code");
  EXPECT_TRUE(eventually([&] { return machine.browse("oscilloscope/instances") == std::vector<std::string>{"saved"}; }, kEventCapMs))
      << machine.output();
  const Answer scopeAfter = machine.read("oscilloscope/instances/saved/cfg");
  // The channels come in the channels manager's map order, which carries no
  // meaning: the same channels, in whatever order.
  auto byName = [](Json cfg) {
    if (cfg.contains("channels") && cfg["channels"].is_array()) {
      std::sort(cfg["channels"].begin(), cfg["channels"].end(),
                [](const Json& a, const Json& b) { return a.value("name", "") < b.value("name", ""); });
    }
    return cfg;
  };
  EXPECT_EQ(byName(scopeAfter.value), byName(scopeBefore)) << scopeAfter.text;
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X1", 25.0, 3000.0));
  EXPECT_EQ(drivePosition(1001), counts(25.0));

  ASSERT_EQ(machine.stop(&stopMs), 0) << machine.output();
  for (const std::string& id : memories) {
    EXPECT_FALSE(std::filesystem::exists("/dev/shm" + id)) << id << " is still there";
  }
}

// Every provider of the booted host serves its own statistics node under
// its identity, read through the broker: the identity, and among its nodes
// the node itself; a write is refused.
TEST_F(MachineTest, EveryProviderAnswersItsStatisticsUnderItsIdentity) {
  namespace dl = comm::datalayer;
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  const std::vector<std::string> identities = machine.browse("datalayer/statistics/provider");
  ASSERT_GT(identities.size(), 1u);
  dl::IClient& client = machine.client();
  for (const std::string& identity : identities) {
    const std::string address = "datalayer/statistics/provider/" + identity + "/stats";
    dl::Variant value;
    ASSERT_EQ(client.readSync(address, &value, ""), dl::DL_OK) << address;
    ASSERT_EQ(value.getType(), dl::VariantType::FLATBUFFERS) << address;
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize());
    ASSERT_TRUE(dl::VerifyProviderStatBuffer(verifier)) << address;
    const dl::ProviderStat* stat = dl::GetProviderStat(value.getData());
    ASSERT_NE(stat->identity(), nullptr) << address;
    EXPECT_EQ(stat->identity()->str(), identity);
    ASSERT_NE(stat->nodes(), nullptr) << address;
    bool listed = false;
    for (const auto* node : *stat->nodes()) listed = listed || node->str() == address;
    EXPECT_TRUE(listed) << address;
    dl::Variant write;
    write.setValue(true);
    EXPECT_EQ(client.writeSync(address, &write, ""), dl::DL_UNSUPPORTED) << address;
  }
}

// Moves to whole and fractional targets, of both signs: each drive stands
// on the commanded count (0x6064 by SDO) and the axis reports the target.
// The axis profile's system nodes on the booted host: the booting state
// and time-out, the state names, and the state requests the component
// refuses or carries out, one row per request in order.
TEST_F(MachineTest, TheAxisProfileSystemNodesAnswerAsTheComponent) {
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  const Answer boot = machine.read("axisprofile/system/boot-state");
  ASSERT_TRUE(boot.ok()) << boot.text;
  EXPECT_EQ(boot.value["text"], "Booting finished");
  EXPECT_EQ(boot.value["currentStep"], 11);
  EXPECT_EQ(boot.value["numberOfSteps"], 11);
  const size_t profiles = machine.browse("axisprofile/profiles").size();
  ASSERT_GT(profiles, 0u);
  const Answer timeout = machine.read("axisprofile/system/boot-timeout");
  ASSERT_TRUE(timeout.ok()) << timeout.text;
  EXPECT_NEAR(timeout.value["value"].get<double>(), 223.0 + 0.8 * static_cast<double>(profiles), 1e-9);
  // The broker lists the names in its own order.
  std::vector<std::string> names = machine.browse("axisprofile/system/opstate/cmd");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Booting", "Configuration", "Error", "Running"}));

  ASSERT_TRUE(machine.create("motion/cmd/opstate", R"("Configuration")").ok());
  ASSERT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == "Configuration"; }, kEventCapMs));
  struct Row {
    const char* request;
    bool accepted;
    const char* reached;  // the state after the request
  };
  const Row rows[] = {
      {R"("Idle")", false, "Running"},              // no such state
      {R"("running")", false, "Running"},           // names are exact
      {R"("Running")", false, "Running"},           // the current state
      {R"("Configuration")", true, "Configuration"},
      {R"("Running")", false, "Configuration"},     // no edge from "Configuration"
      {R"("Configuration")", false, "Configuration"},
      {R"("Booting")", true, "Running"},            // the boot thread asks for "Running" itself
  };
  for (const Row& row : rows) {
    const Answer answer = machine.create("axisprofile/system/opstate/cmd", row.request);
    EXPECT_EQ(answer.ok(), row.accepted) << row.request << ": " << answer.text;
    EXPECT_TRUE(eventually([&] { return machine.text("axisprofile/system/opstate/actual") == row.reached; },
                           kEventCapMs))
        << row.request << ": " << machine.text("axisprofile/system/opstate/actual");
  }
  const Answer again = machine.read("axisprofile/system/boot-state");
  ASSERT_TRUE(again.ok()) << again.text;
  EXPECT_EQ(again.value["text"], "Booting finished");
  ASSERT_TRUE(machine.create("motion/cmd/opstate", R"("Booting")").ok());
  EXPECT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == "Running"; }, kEventCapMs));
}

TEST_F(MachineTest, MovesEndOnTheCommandedCount) {
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(power("X2"));
  // Under way the drive's velocity actual value (0x606C) is the commanded
  // velocity.
  ASSERT_TRUE(moveTo("X1", 150.0, 3000.0).ok());
  double fastest = 0.0;
  ASSERT_TRUE(eventually(
      [&] {
        const Answer a = machine.read("motion/axs/X1/state/values/actual");
        if (a.ok() && a.value["actualVel"].is_number()) fastest = std::max(fastest, a.value["actualVel"].get<double>());
        return plcopen("X1") == "STANDSTILL" && onTarget(position("X1"), 150.0);
      }, kEventCapMs, 10));
  EXPECT_NEAR(fastest, 3000.0, 30.0) << "mm/min";
  const struct {
    const char* axis;
    uint16_t station;
    double target;
  } moves[] = {{"X1", 1001, 7.0},    {"X1", 1001, 10.0},    {"X1", 1001, 0.1},     {"X1", 1001, 12.345},
               {"X1", 1001, 256.25}, {"X1", 1001, -0.001},  {"X2", 1002, 130.0},   {"X2", 1002, -40.7},
               {"X2", 1002, 9.999},  {"X2", 1002, -123.456}};
  for (const auto& m : moves) {
    SCOPED_TRACE(std::string(m.axis) + " to " + std::to_string(m.target));
    const Answer move = moveTo(m.axis, m.target, 6000.0);
    ASSERT_TRUE(move.ok()) << move.text;
    ASSERT_TRUE(eventually([&] { return onTarget(position(m.axis), m.target) && plcopen(m.axis) == "STANDSTILL"; }, kEventCapMs))
        << position(m.axis) << " " << plcopen(m.axis);
    EXPECT_EQ(drivePosition(m.station), counts(m.target));
  }
}

// The motion system booted again with both axes powered: both come back in
// STANDSTILL with their drives enabled, and both move.
TEST_F(MachineTest, AMotionRebootWithBothAxesPoweredKeepsBothEnabled) {
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(power("X2"));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("re-boot " + std::to_string(round + 1));
    ASSERT_TRUE(machine.create("motion/cmd/opstate", R"("Configuration")").ok());
    ASSERT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == "Configuration"; }, kEventCapMs));
    ASSERT_TRUE(machine.create("motion/cmd/opstate", R"("Booting")").ok());
    ASSERT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == "Running"; }, kEventCapMs))
        << machine.text("motion/state/opstate");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& [axis, station] : {std::pair<const char*, uint16_t>{"X1", 1001}, {"X2", 1002}}) {
      EXPECT_EQ(plcopen(axis), "STANDSTILL") << axis << " " << machine.read(std::string("motion/axs/") + axis +
                                                                             "/state/diag-info").value.dump();
      EXPECT_EQ(driveObject(station, 0x6041, 2) & 0x6F, 0x27) << axis;
    }
  }
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X1", 15.0, 3000.0));
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X2", -15.0, 3000.0));
  EXPECT_EQ(drivePosition(1001), counts(15.0));
  EXPECT_EQ(drivePosition(1002), counts(-15.0));
}

}  // namespace
}  // namespace machine_test

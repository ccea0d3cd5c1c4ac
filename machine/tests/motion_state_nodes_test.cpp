// The state nodes of an axis as a client sees them on the booted machine:
// its PLCopen state and the state of a command as the kernel answers them,
// its braking distance, the diagnosis table of an axis refused under a
// kinematics address, and the state tables that take a request table: a
// read without a value answers the table, a given value must be one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "diagnosis_generated.h"
#include "machine_steps.h"

namespace machine_test {
namespace {

class MotionStateNodesTest : public MachineSteps {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
  }
  void TearDown() override {
    if (machine.host().running()) {
      EXPECT_EQ(machine.stop(), 0) << machine.output();
    }
  }
};

TEST_F(MotionStateNodesTest, AnAxisStateAsTheKernelAnswersIt) {
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  const Answer move = moveTo("X1", 5.0, 3000.0);
  ASSERT_TRUE(move.ok()) << move.text;
  ASSERT_TRUE(move.value.contains("value")) << move.value.dump();
  const std::string id = std::to_string(move.value["value"].get<std::uint64_t>());
  const std::string state = "motion/axs/X1/state/cmd-state/" + id;
  ASSERT_TRUE(eventually([&] { return machine.text(state) == "DONE"; }, kEventCapMs)) << machine.text(state);
  ASSERT_TRUE(eventually([&] { return plcopen("X1") == "STANDSTILL"; }, kEventCapMs)) << plcopen("X1");

  const Answer braking = machine.read("motion/axs/X1/state/values/braking-distance");
  ASSERT_TRUE(braking.ok()) << braking.text;
  EXPECT_EQ(braking.value["value"].get<double>(), 0.0) << "at rest";
  EXPECT_TRUE(machine.read("motion/axs/X1/state/diag-info").ok());

  struct Case {
    std::string address;
    std::string result;
    std::string text;
  };
  const Case refused[] = {
      {"motion/axs/X1/state/cmd-state/abc", "DL_INVALID_ADDRESS", "invalid command ID: abc  ("},
      {"motion/axs/X9/state/cmd-state/1", "DL_INVALID_ADDRESS",
       "Object with address motion/axs/X9/state/cmd-state/1 does not exist"},
      {"motion/kin/X1/state/diag-info", "DL_INVALID_ADDRESS",
       "Object with address motion/kin/X1/state/diag-info does not exist"},
      {"motion/kin/X1/state/opstate/plcopen", "DL_INVALID_ADDRESS",
       "Kinematics with address motion/kin/X1/state/opstate/plcopen does not exist"},
  };
  for (const Case& c : refused) {
    const Answer a = machine.read(c.address);
    EXPECT_FALSE(a.ok()) << c.address;
    EXPECT_EQ(a.text.rfind(c.result, 0), 0u) << c.address << ": " << a.text;
    EXPECT_NE(a.text.find(c.text), std::string::npos) << c.address << ": " << a.text;
  }
}

// The catalogue, capability, command-state and data-item nodes as a
// client reads them: one row per address with what the answer must hold,
// then the refusals with their result and text.
TEST_F(MotionStateNodesTest, CataloguesCapabilitiesAndCommandStatesAsAClientReadsThem) {
  const Answer filters = machine.read("motion/state/filter");
  ASSERT_TRUE(filters.ok()) << filters.text;
  ASSERT_EQ(filters.value["filters"].size(), 8u) << filters.value.dump();
  EXPECT_EQ(filters.value["filters"][0]["name"], "All_pass");
  EXPECT_TRUE(filters.value["filters"][0].contains("type")) << "a type of 0 is written";
  const Answer one = machine.read("motion/state/filter/Low_pass_2nd_order_Butterworth");
  ASSERT_TRUE(one.ok()) << one.text;
  EXPECT_EQ(one.value["categories"].size(), 2u) << one.value.dump();
  EXPECT_EQ(one.value["param"]["name"], "cutoff_frequency");
  EXPECT_EQ(one.value["param"]["unit"], "Hz");

  const Answer trafos = machine.read("motion/state/jnt-trafo");
  ASSERT_TRUE(trafos.ok()) << trafos.text;
  EXPECT_TRUE(trafos.value.contains("jntTrafos")) << trafos.value.dump();

  // The system's maxima, each present: the axis limit of a host without
  // experimental features, kinematics without limit.
  const std::pair<const char*, std::uint64_t> maxima[] = {
      {"motion/state/capabilities/max-axes", 1000},
      {"motion/state/capabilities/max-kinematics", 0xFFFFFFFFu},
      {"motion/state/capabilities/max-axes-coordinated", 16},
      {"motion/state/capabilities/max-axisprofiles", 128},
  };
  for (const auto& [address, count] : maxima) {
    const Answer maximum = machine.read(address);
    ASSERT_TRUE(maximum.ok()) << address << ": " << maximum.text;
    EXPECT_EQ(maximum.value["count"], count) << address << ": " << maximum.value.dump();
    EXPECT_EQ(maximum.value["mainDiag"], 0) << address;
    EXPECT_FALSE(maximum.value.contains("text")) << address;
  }
  const Answer position = machine.read("motion/axs/X1/state/capabilities/opmode-position");
  ASSERT_TRUE(position.ok()) << position.text;
  EXPECT_EQ(position.value["count"], 1) << position.value.dump();

  const Answer items = machine.read("motion/state/data-items");
  EXPECT_TRUE(items.ok()) << items.text;
  // The real-time catalogue leads the names a real-time selection may take:
  // the motion system's four values and an axis' forty, in their order.
  struct Catalogue {
    std::string address;
    std::size_t size;
    std::vector<std::pair<std::size_t, std::string>> at;
  };
  const Catalogue catalogues[] = {
      {"motion/state/realtime/available-data",
       4,
       {{0, "state/diag-info/diag-main"}, {2, "state/opstate"}, {3, "state/diag/exec-time/max"}}},
      {"motion/axs/X1/state/realtime/available-data",
       40,
       {{0, "state/values/ipo/pos"},
        {19, "state/values/act-cmd/cmd-id"},
        {31, "state/diag/exec-time/max"},
        {37, "state/opstate/plcopen"},
        {39, "state/diag/cmds-in-prep-buffer"}}},
  };
  for (const Catalogue& c : catalogues) {
    const Answer a = machine.read(c.address);
    ASSERT_TRUE(a.ok()) << c.address << ": " << a.text;
    ASSERT_GE(a.value["value"].size(), c.size) << a.value.dump();
    for (const auto& [index, name] : c.at) {
      EXPECT_EQ(a.value["value"][index], name) << c.address << " #" << index;
    }
  }
  const Answer components = machine.read("motion/state/components");
  EXPECT_TRUE(components.ok()) << components.text;
  // A command id the axis never had: the kernel's state of it, as text.
  const std::string unknown = machine.text("motion/axs/X1/state/cmd-state/99999999");
  const std::vector<std::string> states{"CREATED", "INBUFFER", "PREPARED", "ACTIVE", "DONE", "ABORTED", "OUTDATED"};
  EXPECT_NE(std::find(states.begin(), states.end(), unknown), states.end()) << unknown;

  struct Case {
    std::string address;
    std::string result;
    std::string text;
  };
  const Case refused[] = {
      {"motion/state/filter/low_pass_1st_order", "DL_INVALID_HANDLE", "Invalid filter name low_pass_1st_order"},
      {"motion/state/filter/*", "DL_INVALID_HANDLE", "Invalid filter name *"},
      {"motion/state/jnt-trafo/NoSuchTrafo", "DL_INVALID_HANDLE", "Invalid joint trafo name NoSuchTrafo"},
      {"motion/axs/X9/state/opstate/plcopen", "DL_INVALID_ADDRESS",
       "Axis with address motion/axs/X9/state/opstate/plcopen does not exist"},
  };
  for (const Case& c : refused) {
    const Answer a = machine.read(c.address);
    EXPECT_FALSE(a.ok()) << c.address;
    EXPECT_EQ(a.text.rfind(c.result, 0), 0u) << c.address << ": " << a.text;
    EXPECT_NE(a.text.find(c.text), std::string::npos) << c.address << ": " << a.text;
  }
}

// The text of a refusal's diagnosis.
std::string refusalText(const Variant& value) {
  if (value.getType() != VariantType::FLATBUFFERS) return "no diagnosis";
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (!verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr)) return "no diagnosis";
  const auto* d = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(value.getData());
  return d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "";
}

TEST_F(MotionStateNodesTest, AGivenReadValueMustBeTheTableOfTheNode) {
  struct Node {
    std::string address;
    std::string refusal;
  };
  const Node nodes[] = {
      {"motion/state/diag-info", "Invalid type given (expected flatbuffer for diagnosis info)"},
      {"motion/state/boot-state", "Invalid type given (expected flatbuffer for boot state)"},
      {"motion/state/boot-times", "Invalid type given (expected flatbuffer for boot times)"},
      {"motion/state/components", "Invalid type given (expected flatbuffer for component versions)"},
      {"motion/axs/X1/state/diag-info", "Invalid type given (expected flatbuffer for diagnosis info)"},
      {"motion/axs/X1/state/values/act-cmd/src", "Invalid type given (expected flatbuffer for cmd source)"},
      {"motion/axs/X1/state/values/ipo-add",
       "Invalid type given (expected flatbuffer for additional ipo data)"},
  };
  Variant empty;
  empty.setType(VariantType::EMPTY);
  Variant number;
  number.setValue(std::int32_t{7});
  Variant noBytes;
  noBytes.setFlatbuffers(nullptr, 0);
  const std::pair<const char*, Variant> refused[] = {{"empty", empty}, {"int32", number}, {"no bytes", noBytes}};
  for (const Node& node : nodes) {
    SCOPED_TRACE(node.address);
    Variant table;
    ASSERT_EQ(machine.client().readSync(node.address, &table, ""), comm::datalayer::DL_OK) << refusalText(table);
    EXPECT_EQ(table.getType(), VariantType::FLATBUFFERS);
    Variant again = table;
    EXPECT_EQ(machine.client().readSync(node.address, &again, ""), comm::datalayer::DL_OK) << refusalText(again);
    for (const auto& [what, value] : refused) {
      SCOPED_TRACE(what);
      Variant answer = value;
      EXPECT_EQ(machine.client().readSync(node.address, &answer, ""), comm::datalayer::DL_TYPE_MISMATCH);
      EXPECT_EQ(refusalText(answer).rfind(node.refusal, 0), 0u) << refusalText(answer);
    }
  }
}

// The motion system's global state and boot as a client sees them: the
// booting state and times after the operating list, then one row per state
// request in order, with the kernel's answer and the state it leaves.
TEST_F(MotionStateNodesTest, TheGlobalStateFollowsEachRequestAsTheKernelAnswersIt) {
  const Answer boot = machine.read("motion/state/boot-state");
  ASSERT_TRUE(boot.ok()) << boot.text;
  EXPECT_EQ(boot.value["text"], "Booting finished");
  EXPECT_EQ(boot.value["actStep"], 14);
  EXPECT_EQ(boot.value["maxSteps"], 14);
  const Answer times = machine.read("motion/state/boot-times");
  ASSERT_TRUE(times.ok()) << times.text;
  EXPECT_FALSE(times.value["startTimeStamp"].get<std::string>().empty()) << times.value.dump();
  EXPECT_FALSE(times.value["endTimeStamp"].get<std::string>().empty()) << times.value.dump();
  EXPECT_GE(times.value["elapsedTime"].get<double>(), times.value["elapsedTimeOwnThread"].get<double>() - 1e-3);
  EXPECT_EQ(machine.read("motion/state/init-finished").value["value"], true);

  struct Request {
    std::string state;
    // Empty: carried out.
    std::string result;
    std::string after;
  };
  const Request requests[] = {
      // No edge leads back to "Booting" from "Running".
      {"Booting", "result: 0xf0100001", "Running"},
      // Names are matched as they stand.
      {"running", "result: 0xf010000c", "Running"},
      {"Nowhere", "result: 0xf010000c", "Running"},
      {"Configuration", "", "Configuration"},
      // "Running" is reached only through "Booting".
      {"Running", "result: 0xf0100001", "Configuration"},
      {"Booting", "", "Running"},
      {"Error", "", "Error"},
      {"Running", "result: 0xf0100001", "Error"},
  };
  for (const Request& r : requests) {
    SCOPED_TRACE(r.state);
    const Answer asked = machine.create("motion/cmd/opstate", "\"" + r.state + "\"");
    if (r.result.empty()) {
      EXPECT_TRUE(asked.ok()) << asked.text;
    } else {
      EXPECT_FALSE(asked.ok());
      EXPECT_NE(asked.text.find(r.result), std::string::npos) << asked.text;
    }
    EXPECT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == r.after; }, kEventCapMs))
        << machine.text("motion/state/opstate") << machine.output();
  }
  EXPECT_EQ(machine.browse("motion/axs"), (std::vector<std::string>{"X1", "X2"}));
  const Answer again = machine.read("motion/state/boot-state");
  EXPECT_EQ(again.value["text"], "Booting finished") << again.value.dump();
  EXPECT_EQ(again.value["actStep"], 14);
}

// The way out of "Error": the reset deletes every object and loads the saved
// configuration by writing the configuration nodes of the provider that
// serves this request, so the request must not hold that provider while it
// waits. The axes come back with the configuration they had.
TEST_F(MotionStateNodesTest, ConfigurationFromErrorBringsTheAxesBack) {
  const std::vector<std::string> axes{"X1", "X2"};
  std::vector<Json> before;
  for (const auto& axis : axes) {
    const Answer cfg = machine.read("motion/axs/" + axis + "/cfg");
    ASSERT_TRUE(cfg.ok()) << axis << ": " << cfg.text;
    before.push_back(cfg.value);
  }
  ASSERT_NO_FATAL_FAILURE(switchTo("Error"));

  const Answer asked = machine.create("motion/cmd/opstate", "\"Configuration\"");
  EXPECT_TRUE(asked.ok()) << asked.text << machine.output();
  EXPECT_EQ(machine.text("motion/state/opstate"), "Configuration") << machine.output();
  EXPECT_EQ(machine.browse("motion/axs"), axes);
  for (std::size_t i = 0; i < axes.size(); ++i) {
    const Answer cfg = machine.read("motion/axs/" + axes[i] + "/cfg");
    ASSERT_TRUE(cfg.ok()) << axes[i] << ": " << cfg.text;
    EXPECT_EQ(cfg.value, before[i]) << axes[i];
  }
  // The new axes take the profiles the deleted ones held: the boot right
  // after brings the system back to "Running".
  ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
  EXPECT_EQ(machine.browse("motion/axs"), axes);
}

}  // namespace
}  // namespace machine_test

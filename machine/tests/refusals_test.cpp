// Refusals as a client sees them on the booted machine: the creation,
// removal and renaming of axes, kinematics and other objects that the
// motion system or its nodes refuse name their cause (codes, the
// description the kernel gives and the texts of the codes in the kernel's
// diagnosis log), a command for an axis that does not exist names the
// address, and a refused command leaves its object in ERRORSTOP with the
// reason on its diagnosis node until its reset; an axis whose drive the
// bus switched off ends in ERRORSTOP with its reason.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "machine_steps.h"
#include "testing/build_path.h"

namespace machine_test {
namespace {

namespace dl = comm::datalayer;

constexpr std::uint32_t SYSTEM_CFG = 0x090F0053;
constexpr std::uint32_t NAME_TAKEN = 0x0C560205;
constexpr std::uint32_t NOT_FOUND = 0x0C560201;
constexpr std::uint32_t REFUSED_IN_STATE = 0x0C560203;
constexpr const char* SUFFIX = " ,DLResult: ";

std::string hex(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", code);
  return text;
}

// A refusal taken apart: its result, its codes and the description without
// the result name that the nodes append.
struct Refusal {
  dl::DlResult result{dl::DL_OK};
  std::uint32_t main = 0;
  std::uint32_t detail = 0;
  std::string description;
  std::string raw;
};

Refusal refusalOf(const Answer& a) {
  Refusal r;
  r.result = a.result;
  r.raw = a.text;
  const size_t space = a.text.find(' ');
  const Json d = space == std::string::npos ? Json() : Json::parse(a.text.substr(space + 1), nullptr, false);
  if (!d.is_object()) return r;
  r.main = d.value("mainDiagnosisCode", 0u);
  r.detail = d.value("detailedDiagnosisCode", 0u);
  r.description = d.value("dynamicDescription", "");
  const size_t suffix = r.description.rfind(SUFFIX);
  if (suffix != std::string::npos) r.description.resize(suffix);
  return r;
}

// The texts of the kernel's diagnosis codes, as its bundle ships them.
std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<std::string, std::string>> kernelTexts() {
  std::ifstream in(std::string(testing_support::buildPath(KERNEL_BUNDLE)) +
                   "/resources/diagnostics/mov_kernel_diagnostics_en-US.json");
  const Json file = Json::parse(in, nullptr, false);
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<std::string, std::string>> texts;
  if (!file.is_object()) return texts;
  for (const Json& main : file["mainDiagnostics"]) {
    const auto mainCode = static_cast<std::uint32_t>(std::stoul(main["number"].get<std::string>(), nullptr, 16));
    for (const Json& detail : main.value("detailedDiagnostics", Json::array())) {
      const auto detailCode = static_cast<std::uint32_t>(std::stoul(detail["number"].get<std::string>(), nullptr, 16));
      texts[{mainCode, detailCode}] = {main["text"], detail["text"]};
    }
  }
  return texts;
}

class RefusalsTest : public MachineSteps {
 public:
  enum Op { CREATE, REMOVE, RENAME };

 protected:
  void TearDown() override {
    if (machine.host().running()) {
      EXPECT_EQ(machine.stop(), 0) << machine.output();
    }
  }

  void up() {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
  }

  Answer send(Op op, const std::string& address, const std::string& value) {
    switch (op) {
      case CREATE: return machine.create(address, value);
      case REMOVE: return remove(address);
      case RENAME: return machine.write(address, value);
    }
    return {};
  }

  // The kernel's diagnosis log names the refusal's codes with their texts
  // and the object it is about.
  void expectLogged(std::uint32_t main, std::uint32_t detail, const std::string& entity) {
    const auto texts = kernelTexts();
    const auto text = texts.find({main, detail});
    ASSERT_NE(text, texts.end()) << "no text for " << hex(main) << " " << hex(detail);
    EXPECT_FALSE(text->second.first.empty());
    EXPECT_FALSE(text->second.second.empty());
    const std::string line = "[" + hex(main) + " " + hex(detail) + " " + text->second.first + " " +
                             text->second.second + " " + entity + " Motion]";
    EXPECT_TRUE(eventually([&] { return machine.output().find(line) != std::string::npos; }, kEventCapMs))
        << line << "\n"
        << machine.output();
  }

  Json diagnosis(const std::string& object) { return machine.read(object + "/state/diag-info").value; }
};

// One row of refusals: what the motion system refuses carries its codes
// and the description its operation gives (none where the code says it
// all), and its diagnosis log line carries the texts of the codes; what a
// configuration node refuses names the object in its own words.
struct Row {
  RefusalsTest::Op op;
  std::string address;
  std::string value;
  // 0: a node's own refusal, only its text is looked at.
  std::uint32_t detail;
  std::string description;
  std::string entity;
};

TEST_F(RefusalsTest, RefusedObjectsNameTheirCause) {
  ASSERT_NO_FATAL_FAILURE(up());
  const auto check = [&](const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.address + " " + row.value);
      const Refusal r = refusalOf(send(row.op, row.address, row.value));
      ASSERT_TRUE(static_cast<int32_t>(r.result) < 0) << r.raw;
      if (row.detail == 0) {
        EXPECT_NE(r.main, 0u) << r.raw;
        EXPECT_FALSE(r.description.empty()) << r.raw;
        continue;
      }
      EXPECT_EQ(r.result, dl::DL_INVALID_CONFIGURATION) << r.raw;
      EXPECT_EQ(r.main, SYSTEM_CFG) << r.raw;
      EXPECT_EQ(r.detail, row.detail) << r.raw;
      EXPECT_EQ(r.description, row.description) << r.raw;
      expectLogged(r.main, r.detail, row.entity);
    }
  };
  const std::string running = "current state: Running";
  check({
      {CREATE, "motion/axs", R"({"type": "string", "value": "X1"})", NAME_TAKEN, "", "motion/axs/X1"},
      {CREATE, "motion/axs", R"("X3")", REFUSED_IN_STATE, running, "motion/axs/X3"},
      {REMOVE, "motion/axs/X9", "", NOT_FOUND, "", "motion/axs/X9"},
      {REMOVE, "motion/axs/X2", "", REFUSED_IN_STATE, running, "motion/axs/X2"},
      {RENAME, "motion/axs/X2", R"("X7")", REFUSED_IN_STATE, running, "motion/X2"},
      {CREATE, "motion/kin", R"("K1")", REFUSED_IN_STATE, "", "motion/kin/K1"},
      {REMOVE, "motion/kin/K9", "", NOT_FOUND, "", "motion/kin/K9"},
  });

  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  ASSERT_TRUE(machine.create("motion/kin", R"("K1")").ok());
  ASSERT_TRUE(machine.create("motion/kin/K1/cfg/kin-axs", R"("X1")").ok());
  ASSERT_TRUE(eventually([&] { return machine.read("motion/kin/K1/cfg/points").ok(); }, kEventCapMs));
  ASSERT_TRUE(machine.create("motion/kin/K1/cfg/points", R"("P1")").ok());
  const std::string tables = "motion/cfg/functions/sync-motion/point-table/tables";
  ASSERT_TRUE(machine.create(tables, R"("cam1")").ok());
  check({
      {CREATE, "motion/kin", R"("K1")", NAME_TAKEN, "", "motion/kin/K1"},
      // The name of an object of the other kind.
      {CREATE, "motion/kin", R"("X1")", NAME_TAKEN, "", "motion/axs/X1"},
      {CREATE, "motion/axs", R"("K1")", NAME_TAKEN, "", "motion/kin/K1"},
      {RENAME, "motion/axs/X1", R"("X2")", NAME_TAKEN, "old name: X1; new name: X2", "motion/axs/X2"},
      {RENAME, "motion/kin/K1", R"("X1")", NAME_TAKEN, "old name: K1; new name: X1", "motion/axs/X1"},
      // Objects of the configuration.
      {CREATE, "motion/kin/K1/cfg/points", R"("P1")", 0, "", ""},
      {REMOVE, "motion/kin/K1/cfg/points/P9", "", 0, "", ""},
      {CREATE, tables, R"("cam1")", 0, "", ""},
      {REMOVE, tables + "/cam9", "", 0, "", ""},
      {CREATE, "motion/kin/K1/cfg/kin-axs", R"("X1")", 0, "", ""},
      {REMOVE, "motion/kin/K1/cfg/kin-axs/X9", "", 0, "", ""},
  });

  ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
  check({
      {REMOVE, "motion/kin/K1", "", REFUSED_IN_STATE, "", "motion/kin/K1"},
      {RENAME, "motion/kin/K1", R"("K7")", REFUSED_IN_STATE, running, "motion/K1"},
  });
  EXPECT_EQ(machine.browse("motion/axs"), (std::vector<std::string>{"X1", "X2"}));
  EXPECT_EQ(machine.browse("motion/kin"), std::vector<std::string>{"K1"});
}

// A command for an axis that does not exist: the client that follows the
// node's metadata to the command's type hears that the address names no
// object; with the type given, the kernel answers that the axis is unknown.
TEST_F(RefusalsTest, ACommandForAnAxisThatDoesNotExistNamesTheAddress) {
  ASSERT_NO_FATAL_FAILURE(up());
  const std::string address = "motion/axs/X9/cmd/pos-abs";
  const std::string move = R"({"pos": 1, "buffered": false, "dynLim": {"vel": 1, "acc": 1, "dec": 1}})";
  const Answer followed = machine.create(address, move);
  ASSERT_FALSE(followed.ok());
  EXPECT_NE(followed.text.find("DL_INVALID_ADDRESS"), std::string::npos) << followed.text;
  EXPECT_NE(followed.text.find("address " + address + " not found"), std::string::npos) << followed.text;
  EXPECT_EQ(followed.text.find("createType"), std::string::npos) << followed.text;

  for (const Answer& a : {machine.create(address, move, "types/motion/axs/cmd/pos-abs"),
                          machine.create("motion/axs/X9/cmd/power", "true")}) {
    const Refusal r = refusalOf(a);
    EXPECT_EQ(r.result, dl::DL_INVALID_ADDRESS) << r.raw;
    EXPECT_EQ(r.main, 0x090F2002u) << r.raw;
    EXPECT_EQ(r.detail, 0x0C560000u) << r.raw;
    EXPECT_EQ(r.description, "cmd returnValue: 0xf0100004") << r.raw;
  }
  // An address that is no command node of an axis at all.
  const Answer nothing = machine.read("motion/axs/X9/state/opstate/plcopen");
  EXPECT_FALSE(nothing.ok());
  EXPECT_NE(nothing.text.find("motion/axs/X9"), std::string::npos) << nothing.text;
}

// A command the axis' state refuses, a cam coupling through a table that
// does not exist and a kinematics move to a point that does not exist are
// refused and leave their object in ERRORSTOP (error level LIGHT) with the
// reason on its diagnosis node; a reset (value null) clears both, the axis
// back in STANDSTILL with its drive enabled again, the kinematics in
// STANDBY.
TEST_F(RefusalsTest, ARefusedCommandIsTheObjectsErrorstopUntilItsReset) {
  ASSERT_NO_FATAL_FAILURE(up());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  ASSERT_NO_FATAL_FAILURE(power("X2"));
  const auto errLevel = [&](const std::string& axis) { return machine.text("motion/axs/" + axis + "/state/err-level"); };
  const auto resetTo = [&](const std::string& object, const std::string& state, const std::function<std::string()>& read) {
    const Answer reset = machine.create(object + "/cmd/reset", "null");
    ASSERT_TRUE(reset.ok()) << reset.text;
    ASSERT_TRUE(eventually([&] { return read() == state; }, kEventCapMs)) << read() << " " << diagnosis(object).dump();
    const Json cleared = diagnosis(object);
    EXPECT_EQ(cleared.value("diagMain", 1u), 0u) << cleared.dump();
    EXPECT_EQ(cleared.value("diagDescr", "-"), "") << cleared.dump();
  };
  const struct Case {
    std::string axis;
    std::function<void()> before;
    std::string address;
    std::string value;
    std::string reason;
  } cases[] = {
      {"X1",
       [&] {
         ASSERT_TRUE(machine.create("motion/axs/X1/cmd/stop", R"({"doStop": true, "dec": 2, "jrkDec": 0})").ok());
         ASSERT_TRUE(eventually([&] { return plcopen("X1") == "STOPPED"; }, kEventCapMs)) << plcopen("X1");
       },
       "motion/axs/X1/cmd/pos-abs", R"({"pos": 5, "buffered": false, "dynLim": {"vel": 3000, "acc": 1, "dec": 1}})",
       "cmd: PosAbs, axsState: STOPPED"},
      {"X2", [] {}, "motion/axs/X2/cmd/cam-in",
       R"({"masterName": "X1", "params": {"pointTableName": "cam9", "gainFactor": 100}})", "Point table name: 'cam9'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    ASSERT_NO_FATAL_FAILURE(c.before());
    const Refusal r = refusalOf(machine.create(c.address, c.value));
    EXPECT_EQ(r.result, dl::DL_CREATION_FAILED) << r.raw;
    EXPECT_EQ(r.description, c.reason) << r.raw;
    const std::string object = "motion/axs/" + c.axis;
    ASSERT_TRUE(eventually([&] { return plcopen(c.axis) == "ERRORSTOP"; }, kEventCapMs)) << plcopen(c.axis);
    EXPECT_EQ(errLevel(c.axis), "LIGHT");
    const Json why = diagnosis(object);
    EXPECT_EQ(why.value("diagDescr", ""), c.reason) << why.dump();
    EXPECT_EQ(why.value("diagMain", 0u), r.main) << why.dump();
    EXPECT_EQ(why.value("diagDetail", 0u), r.detail) << why.dump();
    EXPECT_EQ(why.value("cmdSrc", ""), "key.datalayer|" + c.address + "|0") << why.dump();
    // In ERRORSTOP, with the axis at rest, only a reset is taken.
    const Refusal again = refusalOf(machine.create(
        object + "/cmd/pos-abs", R"({"pos": 1, "buffered": false, "dynLim": {"vel": 3000, "acc": 1, "dec": 1}})"));
    EXPECT_TRUE(static_cast<int32_t>(again.result) < 0) << again.raw;
    EXPECT_EQ(again.main, 0x090F2002u) << again.raw;
    EXPECT_EQ(again.detail, 0x0C570105u) << again.raw;
    EXPECT_EQ(again.description.rfind("only RESET command allowed in ERRORSTOP state, newCmd: PosAbs, vel: 0.00000 ", 0),
              0u)
        << again.raw;
    EXPECT_EQ(errLevel(c.axis), "LIGHT");
    ASSERT_NO_FATAL_FAILURE(resetTo(object, "STANDSTILL", [&] { return plcopen(c.axis); }));
    EXPECT_EQ(errLevel(c.axis), "NONE");
  }
  // The reset enabled the stopped drive again: the axis moves.
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X1", 5.0, 3000.0));

  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  ASSERT_TRUE(machine.create("motion/kin", R"("K1")").ok());
  ASSERT_TRUE(machine.create("motion/kin/K1/cfg/kin-axs", R"("X1")").ok());
  ASSERT_TRUE(machine.create("motion/kin/K1/cfg/kin-axs", R"("X2")").ok());
  ASSERT_TRUE(machine.write("motion/kin/K1/cfg/kin-axs/X2/meaning", R"("MAIN_AXIS_Y")").ok());
  ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
  for (const char* axis : {"X1", "X2"}) {
    ASSERT_TRUE(eventually([&] { return plcopen(axis) == "STANDSTILL"; }, kEventCapMs)) << axis << " " << plcopen(axis);
    const Answer add = machine.create(std::string("motion/axs/") + axis + "/cmd/add-to-kin", R"({"kinName": "K1", "buffered": false})");
    ASSERT_TRUE(add.ok()) << add.text;
  }
  // The group is enabled once it has taken up its axes.
  for (const char* axis : {"X1", "X2"}) {
    ASSERT_TRUE(eventually([&] { return plcopen(axis) == "COORDINATED_MOTION"; }, kEventCapMs)) << plcopen(axis);
  }
  const auto kinState = [&] { return machine.text("motion/kin/K1/state/opstate/plcopen"); };
  // ... which it reports a few cycles after the axes do: an enable given
  // before the kinematics has taken them up is discarded by the take-up
  // (it reads aborted), so it is given again until the group stands by; an
  // enable in STANDBY leaves it there.
  Answer enable;
  ASSERT_TRUE(eventually(
      [&] {
        enable = machine.create("motion/kin/K1/cmd/group-ena", "null");
        return enable.ok() && eventually([&] { return kinState() == "STANDBY"; }, 1000);
      },
      kEventCapMs, 100))
      << enable.text << " " << kinState();
  ASSERT_TRUE(eventually([&] { return kinState() == "STANDBY"; }, kEventCapMs)) << kinState();
  const std::string reason = "Point 'P9' not found for kinematic 'K1'";
  const Refusal r = refusalOf(machine.create(
      "motion/kin/K1/cmd/move-to-point-lin",
      R"({"pointName": "P9", "limits": {"vel": 3000, "acc": 1, "dec": 1, "jrkAcc": 0, "jrkDec": 0}, "buffered": false})"));
  EXPECT_EQ(r.result, dl::DL_CREATION_FAILED) << r.raw;
  EXPECT_EQ(r.description, reason) << r.raw;
  ASSERT_TRUE(eventually([&] { return kinState() == "ERRORSTOP"; }, kEventCapMs)) << kinState();
  EXPECT_EQ(diagnosis("motion/kin/K1").value("diagDescr", ""), reason) << diagnosis("motion/kin/K1").dump();
  ASSERT_NO_FATAL_FAILURE(resetTo("motion/kin/K1", "STANDBY", kinState));
  EXPECT_EQ(plcopen("X1"), "COORDINATED_MOTION");
}

// An encoder axis and a mover axis take only the commands of their
// category: the others are refused with the category's name, and neither
// the refusal nor anything else gives the encoder an error level.
TEST_F(RefusalsTest, AnEncoderAndAMoverTakeOnlyTheCommandsOfTheirCategory) {
  ASSERT_NO_FATAL_FAILURE(up());
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  for (const auto& [axis, category] : {std::pair<std::string, std::string>{"E1", "ENCODERAXS"}, {"M1", "MOVERAXS"}}) {
    ASSERT_TRUE(machine.create("motion/axs", "\"" + axis + "\"").ok()) << machine.output();
    const Answer set =
        machine.write("motion/axs/" + axis + "/cfg/properties/category", R"({"category": ")" + category + R"("})");
    ASSERT_TRUE(set.ok()) << set.text;
  }
  ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
  // The encoder runs as soon as the kernel does.
  ASSERT_TRUE(eventually([&] { return plcopen("E1") == "CONTINUOUS_MOTION"; }, kEventCapMs)) << plcopen("E1");
  const std::string move = R"({"pos": 1, "buffered": false, "dynLim": {"vel": 10, "acc": 1, "dec": 1}})";
  const std::string velocity =
      R"({"targetVel": 1.0, "driveVelMode": false, "buffered": false, "dynLim": {"vel": 10, "acc": 1, "dec": 1}})";
  const struct {
    std::string address, value, description;
  } rows[] = {
      {"motion/axs/E1/cmd/pos-abs", move, "command type: PosAbs; couldn't execute in category of ENCODERAXS."},
      {"motion/axs/E1/cmd/power", "true", "command type: Power; couldn't execute in category of ENCODERAXS."},
      {"motion/axs/M1/cmd/velocity", velocity, "command type: Velocity; couldn't execute in category of MOVERAXS."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.address);
    const Refusal r = refusalOf(machine.create(row.address, row.value));
    EXPECT_TRUE(static_cast<int32_t>(r.result) < 0) << r.raw;
    EXPECT_EQ(r.main, 0x090F2002u) << r.raw;
    EXPECT_EQ(r.detail, row.address.find("/E1/") != std::string::npos ? 0x0C550271u : 0x0C550700u) << r.raw;
    EXPECT_EQ(r.description, row.description) << r.raw;
  }
  EXPECT_EQ(plcopen("E1"), "CONTINUOUS_MOTION");
  EXPECT_EQ(machine.text("motion/axs/E1/state/err-level"), "NONE");
  EXPECT_EQ(plcopen("M1"), "DISABLED");
}

// The fieldbus recipe under a powered axis (bus INIT, the configuration
// written again, OP): the bus INIT switched its drive off. Its first move
// afterwards, at the latest, ends in ERRORSTOP with a diagnosis whose codes
// the kernel's diagnosis log names; a reset and power bring it back.
TEST_F(RefusalsTest, AnAxisWhoseDriveTheBusSwitchedOffEndsInErrorstopWithItsReason) {
  ASSERT_NO_FATAL_FAILURE(up());
  ASSERT_NO_FATAL_FAILURE(power("X1"));
  const std::string master = std::string(INSTANCE) + "/admin/fieldbus_status/master_state";
  const auto busIn = [&](const char* state) {
    ASSERT_TRUE(machine.write(master, std::string(R"({"request": {"state": ")") + state + R"("}})").ok());
    ASSERT_TRUE(eventually([&] { return machine.read(master).value["response"]["currentState"] == state; }, kEventCapMs))
        << machine.read(master).value.dump();
  };
  ASSERT_NO_FATAL_FAILURE(busIn("init"));
  const Answer configuration = machine.read(std::string(INSTANCE) + "/admin/fieldbus_config");
  ASSERT_TRUE(configuration.ok()) << configuration.text;
  const Answer written = machine.write(std::string(INSTANCE) + "/admin/fieldbus_config",
                                       Json{{"request", configuration.value["response"]}}.dump());
  ASSERT_TRUE(written.ok()) << written.text;
  ASSERT_NO_FATAL_FAILURE(busIn("op"));
  if (plcopen("X1") != "ERRORSTOP") (void)moveTo("X1", 10.0, 3000.0);
  ASSERT_TRUE(eventually([&] { return plcopen("X1") == "ERRORSTOP"; }, kEventCapMs)) << plcopen("X1");
  const Json why = diagnosis("motion/axs/X1");
  std::printf("after the bus recipe: %s\n", why.dump().c_str());
  ASSERT_NE(why.value("diagMain", 0u), 0u) << why.dump();
  expectLogged(why.value("diagMain", 0u), why.value("diagDetail", 0u), "motion/axs/X1");

  const Answer reset = machine.create("motion/axs/X1/cmd/reset", "null");
  ASSERT_TRUE(reset.ok()) << reset.text;
  ASSERT_TRUE(eventually([&] { return plcopen("X1") == "DISABLED"; }, kEventCapMs)) << plcopen("X1");
  ASSERT_NO_FATAL_FAILURE(power("X1")) << diagnosis("motion/axs/X1").dump() << machine.output();
  ASSERT_NO_FATAL_FAILURE(moveAndFollow("X1", 4.0, 3000.0));
}

}  // namespace
}  // namespace machine_test

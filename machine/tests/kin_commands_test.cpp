// Every command node of a kinematics on the booted machine, sent as a
// client sends it (through the broker, JSON by the node's type): the
// machine's two axes as the kinematics K1, each command followed by what it
// did as the state nodes tell it (the path's end in the coordinate system
// asked, the points of a circle, a blended corner, an option's effect on
// the next move, a jog, an asynchronous move), its command state and the
// kinematics' state; then for each command one refused request with its
// codes and text.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <thread>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "machine_steps.h"

namespace machine_test {
namespace {

namespace dl = comm::datalayer;

constexpr const char* K1 = "motion/kin/K1/";

// A refusal taken apart: its result, its codes and its description without
// the result name the nodes append.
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
  const size_t suffix = r.description.rfind(" ,DLResult: ");
  if (suffix != std::string::npos) r.description.resize(suffix);
  return r;
}

std::string num(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Dynamic limits of a path in the kinematics' units (mm/min, m/s^2).
std::string lim(double vel = 3000.0) {
  return R"({"vel": )" + num(vel) + R"(, "acc": 1.0, "dec": 1.0, "jrkAcc": 0.0, "jrkDec": 0.0})";
}
// The 16 values of a pose table: X, Y and zeros.
std::string vec(double x, double y) {
  std::string s = "[" + num(x) + ", " + num(y);
  for (int i = 2; i < 16; ++i) s += ", 0";
  return s + "]";
}
// Pose pairs of X and Y.
std::string pairsXY(double x, double y, const char* attr = "NONE", const char* mx = "X", const char* my = "Y") {
  return std::string(R"([{"value": )") + num(x) + R"(, "meaning": {"meaning": ")" + mx + R"(", "attributes": ")" + attr +
         R"("}}, {"value": )" + num(y) + R"(, "meaning": {"meaning": ")" + my + R"(", "attributes": ")" + attr + R"("}}])";
}
// Pose pairs of the first two axes (axis coordinates).
std::string pairsAxes(double a1, double a2) { return pairsXY(a1, a2, "NONE", "AX1", "AX2"); }

class KinCommandsTest : public MachineSteps {
 protected:
  // The address of the kinematics the helpers speak to.
  std::string kin = K1;
  void TearDown() override {
    if (machine.host().running()) {
      EXPECT_EQ(machine.stop(), 0) << machine.output();
    }
  }

  // A plain number below the kinematics' state.
  double value(const std::string& tail) {
    const Answer a = machine.read(kin + "state/" + tail);
    return a.ok() && a.value.contains("value") && a.value["value"].is_number() ? a.value["value"].get<double>()
                                                                                : std::nan("");
  }
  std::string signalNode(int id) {
    char name[8];
    std::snprintf(name, sizeof name, "%02d", id);
    return std::string("motion/state/functions/somo/signals/") + name;
  }
  bool signal(int id) {
    const Answer a = machine.read(signalNode(id));
    return a.ok() && a.value.value("value", false);
  }
  std::string kinState() { return machine.text(kin + "state/opstate/plcopen"); }
  std::string cmdState(std::uint64_t id) { return machine.text(kin + "state/cmd-state/" + std::to_string(id)); }
  Json kinDiag() { return machine.read(kin + "state/diag-info").value; }

  // The machine's axes X1 and X2 as X and Y of K1, powered, taken up and
  // the group enabled.
  void bringUp() {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
    ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
    ASSERT_TRUE(machine.create("motion/kin", R"("K1")").ok());
    for (const char* axis : {R"({"name": "X1", "meaning": "MAIN_AXIS_X"})", R"({"name": "X2", "meaning": "MAIN_AXIS_Y"})"}) {
      const Answer added = machine.create(kin + "cfg/kin-axs", axis);
      ASSERT_TRUE(added.ok()) << added.text;
    }
    // A product coordinate system turned by 90 degrees and shifted, and two
    // taught points.
    const Answer pcs = machine.create("motion/cfg/coord-systems/pcs/sets",
                                      R"({"name": "P1", "offset_xyz": [10.0, 20.0, 0.0], "offset_xyz_units": ["mm", "mm", "mm"],
                                          "orientation": [90.0, 0.0, 0.0], "orientation_units": ["deg", "deg", "deg"]})");
    ASSERT_TRUE(pcs.ok()) << pcs.text;
    ASSERT_TRUE(eventually([&] { return machine.read(kin + "cfg/points").ok(); }, kEventCapMs));
    for (const auto& [name, x, y] : {std::tuple{"T1", 40.0, 10.0}, std::tuple{"T2", 25.0, 15.0}}) {
      ASSERT_TRUE(machine.create(kin + "cfg/points", std::string("\"") + name + "\"").ok()) << name;
      const Answer taught = machine.write(kin + "cfg/points/" + name,
                                          std::string(R"({"name": ")") + name + R"(", "position": {"entries": [{"meaning": "X", "value": )" +
                                              num(x) + R"(}, {"meaning": "Y", "value": )" + num(y) + R"(}]}, "referenceSystem": "MCS"})");
      ASSERT_TRUE(taught.ok()) << taught.text;
    }
    // A tool of 2 mm in X and 3 mm in Y.
    const Answer tool = machine.create("motion/cfg/functions/tool-data/sets",
                                       R"({"name": "T1", "offset": [2.0, 3.0, 0.0], "offset_units": ["mm", "mm", "mm"],
                                           "orientation": [0.0, 0.0, 0.0], "orientation_units": ["deg", "deg", "deg"],
                                           "radius": 0.0, "radius_unit": "mm"})");
    ASSERT_TRUE(tool.ok()) << tool.text;
    // A safe zone of X from 40 to 60 mm, every Y, in PCS.
    const Answer zone = machine.create("motion/cfg/safe-areas", R"("Z1")");
    ASSERT_TRUE(zone.ok()) << zone.text;
    const Answer box = machine.write("motion/cfg/safe-areas/Z1",
                                     R"({"name": "Z1", "coord_system": "PCS", "type": 0, "box": [
                                           {"pos_min": 40.0, "pos_max": 60.0, "unit": "mm", "active": true},
                                           {"pos_min": -1000.0, "pos_max": 1000.0, "unit": "mm", "active": true},
                                           {"pos_min": 0.0, "pos_max": 0.0, "unit": "mm", "active": false}]})");
    ASSERT_TRUE(box.ok()) << box.text;
    // A virtual axis (no profile, no drive) that joins K1 in the join.
    ASSERT_TRUE(machine.create("motion/axs", R"("V1")").ok());
    ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
    for (const char* axis : {"X1", "X2"}) {
      ASSERT_NO_FATAL_FAILURE(power(axis));
      const Answer add =
          machine.create(std::string("motion/axs/") + axis + "/cmd/add-to-kin", R"({"kinName": "K1", "buffered": false})");
      ASSERT_TRUE(add.ok()) << add.text;
    }
    for (const char* axis : {"X1", "X2"}) {
      ASSERT_TRUE(eventually([&] { return plcopen(axis) == "COORDINATED_MOTION"; }, kEventCapMs)) << plcopen(axis);
    }
    ASSERT_NO_FATAL_FAILURE(power("V1"));
    // An enable before the group has taken up its axes is discarded by the
    // take-up: it is given again until the group stands by.
    Answer enable;
    ASSERT_TRUE(eventually(
        [&] {
          enable = machine.create(kin + "cmd/group-ena", "null");
          return enable.ok() && eventually([&] { return kinState() == "STANDBY"; }, 1000);
        },
        kEventCapMs, 100))
        << enable.text << " " << kinState();
  }

  // A command through its node; its id (0 for an option, which has none).
  std::uint64_t send(const std::string& node, const std::string& json) {
    const Answer a = machine.create(kin + "cmd/" + node, json);
    EXPECT_TRUE(a.ok()) << node << " " << json << ": " << a.text << " " << kinDiag().dump();
    if (!a.ok() || !a.value.contains("value") || !a.value["value"].is_number_unsigned()) return 0;
    return a.value["value"].get<std::uint64_t>();
  }

  // Waits for the command's state `want`; a kinematics in ERRORSTOP ends
  // the wait.
  bool reaches(std::uint64_t id, const std::string& want = "DONE", bool fromErrorstop = false) {
    return eventually([&] { return cmdState(id) == want || (!fromErrorstop && kinState() == "ERRORSTOP"); },
                      kEventCapMs) &&
           cmdState(id) == want;
  }

  // The interpolated (or actual) position in a coordinate system
  // ("", "acs", "mcs", "pcs", "wcs").
  std::vector<double> pos(const std::string& cos = "", const char* kind = "ipo") {
    const std::string address = kin + "state/values/" + kind + "/pos" + (cos.empty() ? "" : "/" + cos);
    Variant value;
    std::vector<double> p;
    if (static_cast<int32_t>(machine.client().readSync(address, &value, "")) < 0) return p;
    // A coordinate the kinematics does not form is a NaN, which JSON has no
    // word for: it is taken as NaN here.
    std::string text = machine::answerText(machine.client(), machine.converter(), address, "readType", value);
    for (size_t at = text.find("nan"); at != std::string::npos; at = text.find("nan", at)) {
      const bool negative = at > 0 && text[at - 1] == '-';
      text.replace(negative ? at - 1 : at, negative ? 4 : 3, "null");
    }
    const Json j = Json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("pos")) return p;
    for (const Json& v : j["pos"]) p.push_back(v.is_number() ? v.get<double>() : std::nan(""));
    return p;
  }
  void expectAt(const std::string& cos, double x, double y, double tolerance = 1e-6) {
    const std::vector<double> p = pos(cos);
    ASSERT_GE(p.size(), 2u) << cos << " " << machine.read(kin + "state/values/ipo/pos/" + cos).text;
    EXPECT_NEAR(p[0], x, tolerance) << cos;
    EXPECT_NEAR(p[1], y, tolerance) << cos;
  }
  void expectAt3(const std::string& cos, double x, double y, double z) {
    const std::vector<double> p = pos(cos);
    ASSERT_GE(p.size(), 3u) << cos;
    EXPECT_NEAR(p[0], x, 1e-6) << cos;
    EXPECT_NEAR(p[1], y, 1e-6) << cos;
    EXPECT_NEAR(p[2], z, 1e-6) << cos;
  }
  std::string where(const std::string& cos = "") {
    std::string s;
    for (double v : pos(cos)) s += num(v) + " ";
    return s;
  }
};

// One command and what it did.
struct Row {
  std::string node;
  std::string value;
  // The effect, read back through the nodes; the command's id (0 for an
  // option).
  std::function<void(std::uint64_t)> check;
};

constexpr double kRadius = 10.0;

TEST_F(KinCommandsTest, EveryCommandOfTheTwoAxisKinematicsDoesWhatItSays) {
  ASSERT_NO_FATAL_FAILURE(bringUp());
  const auto standby = [&] { EXPECT_EQ(kinState(), "STANDBY") << kinDiag().dump(); };
  // Done at (x, y) in PCS and the axes there too; the kinematics stands by.
  const auto doneAt = [&](double x, double y) {
    return [&, x, y](std::uint64_t id) {
      ASSERT_TRUE(reaches(id)) << cmdState(id) << " " << kinState() << " " << kinDiag().dump();
      expectAt("pcs", x, y);
      expectAt("acs", x, y);
      // The drives follow the commanded position a few cycles later.
      EXPECT_TRUE(eventually([&] { return std::fabs(position("X1") - x) < 1e-3 && std::fabs(position("X2") - y) < 1e-3; },
                             kEventCapMs))
          << position("X1") << " " << position("X2");
      standby();
    };
  };
  // The path samples while the command runs.
  std::vector<std::vector<double>> samples;
  const auto follow = [&](std::uint64_t id) {
    samples.clear();
    EXPECT_TRUE(eventually(
        [&] {
          const std::vector<double> p = pos("pcs");
          if (p.size() >= 2) samples.push_back(p);
          return cmdState(id) == "DONE" || kinState() == "ERRORSTOP";
        },
        kEventCapMs, 5))
        << cmdState(id);
    EXPECT_EQ(cmdState(id), "DONE") << kinState() << " " << kinDiag().dump();
  };
  // Every sample on the circle round (cx, cy), one near its top.
  const auto onCircle = [&](double cx, double cy, double topY) {
    double worst = 0.0;
    double highest = -1e9;
    for (const auto& p : samples) {
      worst = std::max(worst, std::fabs(std::hypot(p[0] - cx, p[1] - cy) - kRadius));
      highest = std::max(highest, p[1]);
    }
    EXPECT_GT(samples.size(), 5u);
    EXPECT_LT(worst, 1e-3) << "off the circle";
    EXPECT_NEAR(highest, topY, 0.5) << "through the top";
  };
  // A run of moves round the corner (x, y), sampled; `slowest` is the
  // smallest step between samples near the corner.
  double slowest = 0.0;
  const auto cornerRun = [&](double x, double y) {
    slowest = 1e9;
    std::vector<double> last;
    eventually(
        [&] {
          const std::vector<double> p = pos("pcs");
          if (p.size() >= 2 && !last.empty() && std::hypot(p[0] - x, p[1] - y) < 1.0) {
            slowest = std::min(slowest, std::hypot(p[0] - last[0], p[1] - last[1]));
          }
          if (p.size() >= 2) last = p;
          return p.size() >= 2 && p[1] > y + 2.0;
        },
        kEventCapMs, 5);
  };
  // The options in force as the kinematics lists them.
  const auto options = [&] { return machine.text(kin + "state/diag/cmd-opt-active"); };
  const auto optionListed = [&](const std::string& text) {
    EXPECT_TRUE(eventually([&] { return options().find(text) != std::string::npos; }, kEventCapMs)) << options();
  };
  const auto optionGone = [&](const std::string& text) {
    EXPECT_TRUE(eventually([&] { return options().find(text) == std::string::npos; }, kEventCapMs)) << options();
  };
  const auto nearestTo = [&](double x, double y) {
    double nearest = 1e9;
    for (const auto& p : samples) nearest = std::min(nearest, std::hypot(p[0] - x, p[1] - y));
    return nearest;
  };
  const std::string dyn = lim();
  // The asynchronous moves take shares of the axes' limits.
  const std::string shares = R"({"vel": 0.5, "acc": 0.5, "dec": 0.5, "jrkAcc": 0.0, "jrkDec": 0.0})";
  const auto move = [&](double x, double y, const char* cos = "PCS", const char* node = "move-abs") {
    return send(node, R"({"kinPos": )" + vec(x, y) + R"(, "coordSys": ")" + cos + R"(", "dynLim": )" + dyn +
                          R"(, "buffered": true})");
  };
  const std::string centre = R"([{"value": 20.0, "meaning": {"meaning": "CP_X", "attributes": "ABS_VALUE"}},
      {"value": 5.0, "meaning": {"meaning": "CP_Y", "attributes": "ABS_VALUE"}}])";

  std::uint64_t held = 0;  // a command a later row looks at
  std::vector<Row> rows = {
      {"move-abs", R"({"kinPos": )" + vec(10, 5) + R"(, "coordSys": "PCS", "dynLim": )" + dyn + R"(, "buffered": true})",
       doneAt(10, 5)},
      {"move-rel", R"({"kinPos": )" + vec(5, -2) + R"(, "coordSys": "PCS", "dynLim": )" + dyn + R"(, "buffered": true})",
       doneAt(15, 3)},
      {"move-ex", R"({"kinPos": )" + pairsXY(20, 5) + R"(, "coordSys": "PCS", "dynLim": )" + dyn + R"(, "buffered": true})",
       doneAt(20, 5)},
      {"move-direct-abs", R"({"kinPos": )" + vec(10, 5) + R"(, "coordSys": "ACS", "buffered": true})", doneAt(10, 5)},
      {"move-direct-rel", R"({"kinPos": )" + vec(2, 1) + R"(, "coordSys": "ACS", "buffered": true})", doneAt(12, 6)},
      {"move-direct-ex",
       R"({"kinPos": )" + pairsAxes(10, 5) + R"(, "coordSys": "ACS", "dynLim": )" + dyn + R"(, "buffered": true})",
       doneAt(10, 5)},
      {"move-direct-async-abs",
       R"({"kinPos": )" + vec(14, 5) + R"(, "coordSys": "ACS", "dynLim": )" + shares + R"(, "buffered": true})",
       doneAt(14, 5)},
      {"move-direct-async-rel",
       R"({"kinPos": )" + vec(-4, 0) + R"(, "coordSys": "ACS", "dynLim": )" + shares + R"(, "buffered": true})",
       doneAt(10, 5)},
      {"move-direct-async-ex",
       R"({"kinPos": )" + pairsAxes(12, 5) + R"(, "coordSys": "ACS", "dynLim": )" + shares + R"(, "buffered": true})",
       doneAt(12, 5)},
      // Not buffered: the command takes the axes over from where they stand
      // and the axes chase its path until they have caught up.
      {"move-abs", R"({"kinPos": )" + vec(16, 4) + R"(, "coordSys": "PCS", "dynLim": )" + dyn + R"(, "buffered": false})",
       doneAt(16, 4)},
      {"move-direct-async-abs",
       R"({"kinPos": )" + vec(12, 5) + R"(, "coordSys": "ACS", "dynLim": )" + shares + R"(, "buffered": false})",
       doneAt(12, 5)},
      {"move-abs", R"({"kinPos": )" + vec(10, 5) + R"(, "coordSys": "PCS", "dynLim": )" + dyn + R"(, "buffered": true})",
       doneAt(10, 5)},
      // Clockwise from the left of the centre over the top to its right.
      {"circle2d-cw",
       R"({"kinPos": )" + pairsXY(30, 5) + R"(, "cmdCircleData": )" + centre + R"(, "coordSys": "PCS", "dynLim": )" + dyn +
           "}",
       [&](std::uint64_t id) {
         follow(id);
         onCircle(20, 5, 15);
         doneAt(30, 5)(id);
       }},
      // Counter-clockwise back from the right of the centre over the top,
      // the centre by the radius: the right half first.
      {"circle2d-ccw",
       R"({"kinPos": )" + pairsXY(10, 5) +
           R"(, "cmdCircleData": [{"value": 10.0, "meaning": {"meaning": "RADIUS"}}], "coordSys": "PCS", "dynLim": )" +
           dyn + "}",
       [&](std::uint64_t id) {
         follow(id);
         onCircle(20, 5, 15);
         for (const auto& p : samples) {
           if (p[1] > 10.0) {
             EXPECT_GT(p[0], 20.0) << "the first sample above the centre's height is right of it";
             break;
           }
         }
         doneAt(10, 5)(id);
       }},
      // Through the top as intermediate point to the right.
      {"move-3D-circle",
       R"({"kinPos": )" + pairsXY(30, 5) +
           R"(, "cmdCircleData": [{"value": 20.0, "meaning": {"meaning": "IP_X"}}, {"value": 15.0, "meaning": {"meaning": "IP_Y"}}, {"value": 0.0, "meaning": {"meaning": "IP_Z"}}], "coordSys": "PCS", "dynLim": )" +
           dyn + "}",
       [&](std::uint64_t id) {
         follow(id);
         onCircle(20, 5, 15);
         doneAt(30, 5)(id);
       }},
      {"jog-incr", R"({"jogDir": [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], "coordSys": "PCS", "jogIncr": 5.0, "dynLim": )" +
                       dyn + "}",
       doneAt(35, 5)},
      // A jog on until it is aborted: it runs in Y only.
      {"jog-cont", R"({"jogDir": [0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], "coordSys": "PCS", "jogIncr": 0.0, "dynLim": )" +
                       dyn + "}",
       [&](std::uint64_t id) {
         held = id;
         ASSERT_TRUE(eventually([&] { const auto p = pos("pcs"); return p.size() >= 2 && p[1] > 8.0; }, kEventCapMs))
             << where("pcs") << " " << cmdState(id) << " " << kinDiag().dump();
         EXPECT_NE(cmdState(id), "DONE");
         EXPECT_NEAR(pos("pcs")[0], 35.0, 1e-6) << "the jog kept to its direction";
       }},
      {"abort", R"({"brakeLimit": 0})",
       [&](std::uint64_t id) {
         ASSERT_TRUE(reaches(id)) << cmdState(id) << " " << kinDiag().dump();
         EXPECT_EQ(cmdState(held), "ABORTED");
         const std::vector<double> a = pos("pcs");
         ASSERT_GE(a.size(), 2u);
         EXPECT_GT(a[1], 8.0);
         EXPECT_LT(a[1], 100.0);
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
         EXPECT_EQ(pos("pcs"), a) << "standing after the abort";
         standby();
       }},
      {"move-abs", R"({"kinPos": )" + vec(10, 5) + R"(, "coordSys": "PCS", "dynLim": )" + dyn + R"(, "buffered": true})",
       doneAt(10, 5)},
      // A long line, interrupted on its way and continued to its end.
      {"move-abs", R"({"kinPos": )" + vec(100, 5) + R"(, "coordSys": "PCS", "dynLim": )" + dyn + R"(, "buffered": true})",
       [&](std::uint64_t id) {
         held = id;
         ASSERT_TRUE(eventually([&] { const auto p = pos("pcs"); return p.size() >= 2 && p[0] > 20.0; }, kEventCapMs));
       }},
      {"interrupt", R"({"brakeLimit": 0})",
       [&](std::uint64_t) {
         std::vector<double> last;
         ASSERT_TRUE(eventually(
             [&] {
               const std::vector<double> p = pos("pcs");
               const bool still = !last.empty() && p == last;
               last = p;
               return still;
             },
             kEventCapMs, 100));
         EXPECT_GT(last[0], 20.0);
         EXPECT_LT(last[0], 100.0) << "held before the target";
         EXPECT_NE(cmdState(held), "DONE");
         EXPECT_EQ(kinState(), "MOVING") << "held, not ended";
         EXPECT_EQ(machine.read(kin + "state/interrupt").value.value("value", false), true)
             << machine.read(kin + "state/interrupt").value.dump();
       }},
      {"continue", "null",
       [&](std::uint64_t id) {
         if (id != 0) {
           EXPECT_TRUE(reaches(id)) << cmdState(id);
         }
         doneAt(100, 5)(held);
         EXPECT_EQ(machine.read(kin + "state/interrupt").value.value("value", true), false);
       }},
      // No override: a move stands; forced to 100 percent it runs to its
      // end.
      {"override", "0.0",
       [&](std::uint64_t) {
         EXPECT_TRUE(eventually([&] { return value("values/override") == 0.0; }, kEventCapMs)) << value("values/override");
         held = move(80, 5);
         std::this_thread::sleep_for(std::chrono::milliseconds(300));
         EXPECT_NEAR(pos("pcs")[0], 100.0, 1e-9) << "no override, no motion";
         EXPECT_NE(cmdState(held), "DONE");
       }},
      {"force-override-100-percent", "true",
       [&](std::uint64_t) {
         EXPECT_TRUE(eventually([&] { return value("values/effective-override") == 1.0; }, kEventCapMs))
             << value("values/effective-override");
         doneAt(80, 5)(held);
       }},
      {"force-override-100-percent", "false",
       [&](std::uint64_t) {
         EXPECT_TRUE(eventually([&] { return value("values/effective-override") == 0.0; }, kEventCapMs))
             << value("values/effective-override");
       }},
      {"override", "1.0",
       [&](std::uint64_t) {
         EXPECT_TRUE(eventually([&] { return value("values/effective-override") == 1.0; }, kEventCapMs));
         doneAt(10, 5)(move(10, 5));
       }},
      {"acc-override", "0.5",
       [&](std::uint64_t) {
         EXPECT_TRUE(eventually([&] { return value("values/acc-override") == 0.5; }, kEventCapMs)) << value("values/acc-override");
         EXPECT_EQ(value("values/effective-acc-override"), 0.5);
       }},
      {"force-acc-override-100-percent", "true",
       [&](std::uint64_t) {
         EXPECT_TRUE(eventually([&] { return value("values/effective-acc-override") == 1.0; }, kEventCapMs))
             << value("values/effective-acc-override");
         EXPECT_EQ(value("values/acc-override"), 0.5) << "the asked value stays";
       }},
      {"force-acc-override-100-percent", "false",
       [&](std::uint64_t) {
         EXPECT_TRUE(eventually([&] { return value("values/effective-acc-override") == 0.5; }, kEventCapMs));
         ASSERT_TRUE(machine.create(kin + "cmd/acc-override", "1.0").ok());
         doneAt(12, 5)(move(12, 5));
       }},
      // An error level of LIGHT stops the kinematics; the reset ends it.
      {"err-level", R"("LIGHT")",
       [&](std::uint64_t) {
         EXPECT_TRUE(eventually([&] { return machine.text(kin + "state/err-level") == "LIGHT"; }, kEventCapMs))
             << machine.text(kin + "state/err-level");
         EXPECT_TRUE(eventually([&] { return kinState() == "ERRORSTOP"; }, kEventCapMs)) << kinState();
       }},
      {"reset", "null",
       [&](std::uint64_t id) {
         EXPECT_TRUE(reaches(id, "DONE", true)) << cmdState(id);
         EXPECT_TRUE(eventually([&] { return kinState() == "STANDBY"; }, kEventCapMs)) << kinState();
         EXPECT_EQ(machine.text(kin + "state/err-level"), "NONE");
         doneAt(10, 5)(move(10, 5));
       }},
      // A contour of two lines round the corner (30, 5): its moves wait for
      // its end, then the path does not stop at the corner.
      {"contour", R"({"isStart": true, "prepCmds": 0})",
       [&](std::uint64_t id) {
         if (id != 0) {
           EXPECT_NE(cmdState(id), "ABORTED");
         }
         move(30, 5);
         held = move(30, 25);
         std::this_thread::sleep_for(std::chrono::milliseconds(200));
         expectAt("pcs", 10, 5);
       }},
      {"contour", R"({"isStart": false, "prepCmds": 0})",
       [&](std::uint64_t) {
         cornerRun(30, 5);
         follow(held);
         doneAt(30, 25)(held);
         EXPECT_GT(slowest, 0.0) << "the contour stopped at its corner";
         EXPECT_LT(slowest, 1e9) << "no sample near the corner";
       }},
      {"path-smooth", R"({"isStart": true, "eps": 0.5, "prepCmds": 0, "roundingType": 0})",
       [&](std::uint64_t) {
         move(10, 25);
         held = move(10, 5);
       }},
      {"path-smooth", R"({"isStart": false, "eps": 0.5, "prepCmds": 0, "roundingType": 0})",
       [&](std::uint64_t) {
         follow(held);
         doneAt(10, 5)(held);
         EXPECT_GT(nearestTo(10, 25), 0.05) << "the smoothed corner is rounded";
         EXPECT_LT(nearestTo(10, 25), 5.0);
       }},
      // Blending of the corner (30, 5) within 2 mm of it.
      {"opt-blend", R"({"permType": "PermOn", "dist1": 2.0, "dist2": 2.0})",
       [&](std::uint64_t) {
         // Both lines in one contour: the first is prepared with the second
         // in view whatever the timing of the requests.
         send("contour", R"({"isStart": true, "prepCmds": 0})");
         move(30, 5);
         held = move(30, 25);
         send("contour", R"({"isStart": false, "prepCmds": 0})");
         follow(held);
         doneAt(30, 25)(held);
         optionListed("blending(D1=0.002000,D2=0.002000)");
         EXPECT_GT(nearestTo(30, 5), 0.3) << "the corner was not blended";
         EXPECT_LT(nearestTo(30, 5), 2.0);
       }},
      {"opt-blend", R"({"permType": "PermOff", "dist1": 0.0, "dist2": 0.0})",
       [&](std::uint64_t) {
         held = move(10, 25);
         follow(held);
         doneAt(10, 25)(held);
         optionGone("blending");
       }},
      {"opt-poly-trans", R"({"permType": "PermOn", "dist1": 2.0, "dist2": 2.0, "eps": 0.0})",
       [&](std::uint64_t) {
         // Both lines in one contour, so that the first is prepared with
         // the second in view.
         send("contour", R"({"isStart": true, "prepCmds": 0})");
         move(10, 5);
         held = move(30, 5);
         send("contour", R"({"isStart": false, "prepCmds": 0})");
         follow(held);
         doneAt(30, 5)(held);
         optionListed("polyTrans(D1=0.002000,D2=0.002000)");
         EXPECT_GT(nearestTo(10, 5), 0.3) << "no transition at the corner";
         EXPECT_LT(nearestTo(10, 5), 2.0);
       }},
      {"opt-poly-trans", R"({"permType": "PermOff", "dist1": 0.0, "dist2": 0.0, "eps": 0.0})",
       [&](std::uint64_t) {
         doneAt(10, 5)(move(10, 5));
         optionGone("polyTrans");
       }},
      // Continuous motion: the two lines pass into each other without a
      // stop at (30, 5).
      {"opt-cont-motion", R"({"permType": "PermOn"})",
       [&](std::uint64_t) {
         send("contour", R"({"isStart": true, "prepCmds": 0})");
         move(30, 5);
         held = move(30, 25);
         send("contour", R"({"isStart": false, "prepCmds": 0})");
         cornerRun(30, 5);
         follow(held);
         doneAt(30, 25)(held);
         optionListed("contMotion()");
         EXPECT_GT(slowest, 0.0) << "stopped at the corner";
       }},
      {"opt-cont-motion", R"({"permType": "PermOff"})",
       [&](std::uint64_t) {
         doneAt(10, 5)(move(10, 5));
         optionGone("contMotion");
       }},
      // The path velocity of the next move refers to X only (feed group 1).
      {"opt-feed-group", R"({"permType": "PermOn", "feedGroup": 1})",
       [&](std::uint64_t) {
         doneAt(20, 15)(move(20, 15));
         optionListed("feedGroup(XYZ_O)");
       }},
      {"opt-feed-group", R"({"permType": "PermOn", "feedGroup": 0})",
       [&](std::uint64_t) {
         doneAt(10, 5)(move(10, 5));
         optionListed("feedGroup(XYZ)");
       }},
      // The circles of the plane XY.
      {"opt-active-plane", R"({"permType": "PermOn", "plane": 0})",
       [&](std::uint64_t) {
         held = send("circle2d-cw", R"({"kinPos": )" + pairsXY(30, 5) + R"(, "cmdCircleData": )" + centre +
                                        R"(, "coordSys": "PCS", "dynLim": )" + dyn + "}");
         follow(held);
         onCircle(20, 5, 15);
         doneAt(30, 5)(held);
         optionListed("activePlane(XY)");
       }},
      // X1 at a tenth of its velocity: the line along X takes longer.
      {"opt-axs-dyn-lim", R"({"axsName": "X1", "dynLim": {"vel": 300.0, "acc": 1.0, "dec": 1.0, "jrkAcc": 0.0, "jrkDec": 0.0}})",
       [&](std::uint64_t) {
         const auto begin = Clock::now();
         doneAt(10, 5)(move(10, 5));
         const double slow = msSince(begin);
         optionListed(R"(kinAxsDynLim("X1",0.005000,)");
         EXPECT_GT(slow, 3000.0) << "20 mm at 300 mm/min take 4 s";
       }},
      // The axis' own limits again.
      {"opt-axs-dyn-lim", R"({"axsName": "X1", "dynLim": {"vel": 6000.0, "acc": 2.0, "dec": 2.0, "jrkAcc": 0.0, "jrkDec": 0.0}})",
       [&](std::uint64_t) {
         doneAt(30, 5)(move(30, 5));
         optionListed(R"(kinAxsDynLim("X1",0.100000,)");
       }},
      // The product coordinate system P1 (turned by 90 degrees about Z and
      // shifted by (10, 20)): (10, 0) in it is (10, 30) for the axes.
      {"opt-pcs", R"({"permType": "PermOn", "setName": "P1"})",
       [&](std::uint64_t) {
         held = move(10, 0, "PCS");
         ASSERT_TRUE(reaches(held)) << cmdState(held) << " " << kinDiag().dump();
         expectAt("pcs", 10, 0);
         expectAt("acs", 10, 30);
         expectAt("mcs", 10, 30);
         optionListed("P1");
         standby();
       }},
      {"opt-pcs", R"({"permType": "PermOff", "setName": ""})",
       [&](std::uint64_t) {
         held = move(10, 5, "PCS");
         ASSERT_TRUE(reaches(held)) << cmdState(held) << " " << kinDiag().dump();
         expectAt("pcs", 10, 5);
         expectAt("acs", 10, 5);
         optionGone("P1");
       }},
      {"opt-tool-length", R"({"permType": "PermOn", "setName": "T1"})",
       [&](std::uint64_t) {
         held = move(20, 5, "PCS");
         ASSERT_TRUE(reaches(held)) << cmdState(held) << " " << kinDiag().dump();
         // The flange carries the tool: it stands at the tool centre point
         // plus the tool's offset.
         expectAt("pcs", 20, 5);
         expectAt("acs", 22, 8);
         expectAt("mcs", 22, 8);
         optionListed("setToolLengths(T1)");
         standby();
       }},
      {"opt-tool-length", R"({"permType": "PermOff", "setName": ""})",
       [&](std::uint64_t) {
         held = move(10, 5, "PCS");
         ASSERT_TRUE(reaches(held)) << cmdState(held) << " " << kinDiag().dump();
         expectAt("pcs", 10, 5);
         expectAt("acs", 10, 5);
         optionGone("setToolLengths");
       }},
      {"opt-pcs-tool", R"({"permType": "PermOn", "setName": "P1"})",
       [&](std::uint64_t) {
         held = move(10, 0, "PCS");
         ASSERT_TRUE(reaches(held)) << cmdState(held) << " " << kinDiag().dump();
         // P1 with the tool flag and no tool: the product system alone.
         expectAt("pcs", 10, 0);
         expectAt("acs", 10, 30);
         optionListed("setPCS(P1)");
         standby();
       }},
      {"opt-pcs-tool", R"({"permType": "PermOff", "setName": ""})",
       [&](std::uint64_t) {
         held = move(10, 5, "PCS");
         ASSERT_TRUE(reaches(held)) << cmdState(held) << " " << kinDiag().dump();
         expectAt("pcs", 10, 5);
         expectAt("acs", 10, 5);
         optionGone("setPCS");
       }},
      // The safe zone Z1 in force: a line outside it runs, one into it is
      // refused before it moves.
      {"opt-safe-area", R"({"permType": "PermOn", "safeZone": "Z1"})",
       [&](std::uint64_t) {
         doneAt(30, 5)(move(30, 5));
         held = move(50, 5);
         ASSERT_TRUE(eventually([&] { return kinState() == "ERRORSTOP"; }, kEventCapMs)) << cmdState(held);
         const Json d = kinDiag();
         EXPECT_EQ(d.value("diagMain", 0u), 0x090F2034u) << d.dump();
         EXPECT_EQ(d.value("diagDetail", 0u), 0x0C550332u) << d.dump();
         EXPECT_EQ(d.value("diagDescr", ""), "Safe zone: Z1") << d.dump();
         EXPECT_EQ(machine.text(kin + "state/functions/safe-areas/last-violated-safe-area"), "Z1");
         EXPECT_EQ(cmdState(held), "ABORTED");
         expectAt("pcs", 30, 5);
         ASSERT_TRUE(machine.create(kin + "cmd/reset", "null").ok());
         ASSERT_TRUE(eventually([&] { return kinState() == "STANDBY"; }, kEventCapMs)) << kinState();
       }},
      {"opt-safe-area", R"({"permType": "PermOff", "safeZone": "Z1"})",
       [&](std::uint64_t) {
         doneAt(50, 5)(move(50, 5));
         doneAt(10, 5)(move(10, 5));
       }},
      // Checked in the execution: the line into Z1 starts and is stopped
      // where it enters the zone.
      {"opt-safe-area-exec", R"({"permType": "PermOn", "safeZone": "Z1"})",
       [&](std::uint64_t) {
         held = move(50, 5);
         ASSERT_TRUE(eventually([&] { return kinState() == "ERRORSTOP"; }, kEventCapMs)) << cmdState(held) << where("pcs");
         const Json d = kinDiag();
         EXPECT_EQ(d.value("diagMain", 0u), 0x090F2037u) << d.dump();
         EXPECT_EQ(d.value("diagDetail", 0u), 0x0C550332u) << d.dump();
         EXPECT_EQ(d.value("diagDescr", ""), "Safe zone: Z1") << d.dump();
         EXPECT_EQ(machine.text(kin + "state/functions/safe-areas/last-violated-safe-area-in-execution"), "Z1");
         std::vector<double> last;
         ASSERT_TRUE(eventually(
             [&] {
               const std::vector<double> p = pos("pcs");
               const bool still = !last.empty() && p == last;
               last = p;
               return still;
             },
             kEventCapMs, 100));
         EXPECT_GT(last[0], 40.0) << "stopped once in the zone";
         EXPECT_LT(last[0], 45.0) << "braked at the zone's border";
         EXPECT_NE(cmdState(held), "DONE");
       }},
      // Off again (taken in ERRORSTOP); the reset ends the stop and the
      // kinematics leaves the zone.
      {"opt-safe-area-exec", R"({"permType": "PermOff", "safeZone": "Z1"})",
       [&](std::uint64_t) {
         ASSERT_TRUE(machine.create(kin + "cmd/reset", "null").ok());
         ASSERT_TRUE(eventually([&] { return kinState() == "STANDBY"; }, kEventCapMs)) << kinState() << kinDiag().dump();
         doneAt(10, 5)(move(10, 5));
         optionGone("safeZonesExec");
       }},
      // Linear and direct to the taught points.
      {"move-to-point-lin", R"({"pointName": "T1", "limits": )" + dyn + R"(, "buffered": true})",
       [&](std::uint64_t id) {
         follow(id);
         for (const auto& p : samples) EXPECT_NEAR(p[1], 5.0 + (p[0] - 10.0) * 5.0 / 30.0, 1e-3) << "on the line";
         doneAt(40, 10)(id);
       }},
      {"move-to-point-direct", R"({"pointName": "T2", "limits": )" + dyn + R"(, "buffered": true})", doneAt(25, 15)},
      {"wait-prepare", "{}", [&](std::uint64_t id) {
         if (id != 0) {
           EXPECT_TRUE(reaches(id)) << cmdState(id);
         }
         standby();
       }},
      {"group-dis", "null",
       [&](std::uint64_t id) {
         if (id != 0) {
           EXPECT_TRUE(reaches(id)) << cmdState(id);
         }
         EXPECT_TRUE(eventually([&] { return kinState() == "DISABLED"; }, kEventCapMs)) << kinState();
       }},
      {"group-ena", "null",
       [&](std::uint64_t id) {
         if (id != 0) {
           EXPECT_TRUE(reaches(id)) << cmdState(id);
         }
         EXPECT_TRUE(eventually([&] { return kinState() == "STANDBY"; }, kEventCapMs)) << kinState();
         doneAt(10, 5)(move(10, 5));
       }},
      {"set-signal", R"({"signalId": 5})",
       [&](std::uint64_t id) {
         if (id != 0) {
           EXPECT_TRUE(reaches(id)) << cmdState(id) << " " << kinDiag().dump();
         }
         EXPECT_TRUE(eventually([&] { return signal(5); }, kEventCapMs)) << machine.read(signalNode(5)).value.dump();
       }},
      {"reset-signal", R"({"signalId": 5})",
       [&](std::uint64_t id) {
         if (id != 0) {
           EXPECT_TRUE(reaches(id)) << cmdState(id) << " " << kinDiag().dump();
         }
         EXPECT_TRUE(eventually([&] { return !signal(5); }, kEventCapMs)) << machine.read(signalNode(5)).value.dump();
       }},
      // The next move waits for signal 6, which a client sets; the wait
      // takes it back.
      {"wait-for-signal", R"({"signalId": 6, "autoReset": true})",
       [&](std::uint64_t id) {
         held = move(20, 5);
         std::this_thread::sleep_for(std::chrono::milliseconds(300));
         expectAt("pcs", 10, 5);
         EXPECT_NE(cmdState(id), "DONE");
         ASSERT_TRUE(machine.write(signalNode(6), "true").ok());
         EXPECT_TRUE(reaches(id)) << cmdState(id);
         doneAt(20, 5)(held);
         EXPECT_FALSE(signal(6)) << "taken back by the wait";
         ASSERT_TRUE(machine.write(signalNode(7), "true").ok());
       }},
      // Signal 7 is set: the next move waits until a client resets it.
      {"wait-for-signal-reset", R"({"signalId": 7})",
       [&](std::uint64_t id) {
         held = move(10, 5);
         std::this_thread::sleep_for(std::chrono::milliseconds(300));
         expectAt("pcs", 20, 5);
         EXPECT_NE(cmdState(id), "DONE");
         ASSERT_TRUE(machine.write(signalNode(7), "false").ok());
         EXPECT_TRUE(reaches(id)) << cmdState(id);
         doneAt(10, 5)(held);
       }},
      // The next move sets signal 8.
      {"opt-set-signal", R"({"permType": "Once", "signalId": 8})",
       [&](std::uint64_t) {
         EXPECT_FALSE(signal(8));
         doneAt(20, 5)(move(20, 5));
         EXPECT_TRUE(eventually([&] { return signal(8); }, kEventCapMs)) << options();
       }},
      // Signal 9 once the path enters the sphere round (25, 5).
      {"opt-switch-on-path",
       R"({"permType": "Once", "mode": "ENTER_SPHERE", "signalId": 9, "action": "SET_SIGNAL", "targetPosition": [25.0, 5.0, 0.0], "radius": 1.0, "preTriggerTime": 0.0})",
       [&](std::uint64_t) {
         EXPECT_FALSE(signal(9));
         held = move(30, 5);
         bool early = false;
         double earlyAt = 0.0;
         eventually(
             [&] {
               // The signal before the position: the line runs up in X, so
               // a position read after a set signal is at least where the
               // path was when the signal was set. Read the other way round,
               // a slow read lets the path enter the sphere in between.
               const bool set = signal(9);
               const auto p = pos("pcs");
               if (set && !p.empty() && p[0] < 23.5 && !early) {
                 early = true;
                 earlyAt = p[0];
               }
               return cmdState(held) == "DONE";
             },
             kEventCapMs, 5);
         doneAt(30, 5)(held);
         EXPECT_TRUE(signal(9)) << options();
         EXPECT_FALSE(early) << "set before the sphere, at X " << earlyAt;
         // The virtual axis V1 is the other member of the join below; its
         // join waits for that of K1.
         const Answer axisJoin = machine.create("motion/axs/V1/cmd/join", R"({"group": ["K1", "V1"], "syncStartNextCmd": false})");
         ASSERT_TRUE(axisJoin.ok()) << axisJoin.text;
         held = axisJoin.value.value("value", std::uint64_t{0});
         std::this_thread::sleep_for(std::chrono::milliseconds(300));
         EXPECT_NE(machine.text("motion/axs/V1/state/cmd-state/" + std::to_string(held)), "DONE");
       }},
      {"join", R"({"group": ["K1", "V1"], "syncStartNextCmd": false})",
       [&](std::uint64_t id) {
         const std::string axisState = "motion/axs/V1/state/cmd-state/" + std::to_string(held);
         EXPECT_TRUE(reaches(id)) << cmdState(id) << " " << kinDiag().dump();
         EXPECT_TRUE(eventually([&] { return machine.text(axisState) == "DONE"; }, kEventCapMs)) << machine.text(axisState);
         standby();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.node + " " + row.value);
    const std::uint64_t id = send(row.node, row.value);
    if (HasFailure()) break;
    row.check(id);
    if (HasFailure()) break;
  }
}

// One refused request of a command: its answer's result, codes and text;
// a refusal found in the preparation leaves the kinematics in ERRORSTOP
// with the reason on its diagnosis (`prepared`), which a reset ends.
struct Refused {
  std::string node;
  std::string value;
  dl::DlResult result;
  std::uint32_t main;
  std::uint32_t detail;
  std::string description;
  bool prepared = false;
  // A command without values is refused for a kinematics that does not
  // exist.
  std::string kinematics = "K1";
};

TEST_F(KinCommandsTest, EveryCommandRefusesAnInvalidRequestWithItsCodeAndText) {
  ASSERT_NO_FATAL_FAILURE(bringUp());
  const std::string dyn = lim();
  const std::vector<Refused> rows = {
      {"move-abs", R"({"kinPos": [1, 2], "coordSys": "PCS", "dynLim": )" + dyn + "}", dl::DL_TYPE_MISMATCH, 0x090F2001, 0x0C570101, "require 16 double values in kinPos, but found 2"},
      {"move-rel", R"({"kinPos": )" + vec(1, 2) + R"(, "coordSys": "XCS", "dynLim": )" + dyn + "}", dl::DL_CREATION_FAILED, 0x090F2019, 0x0C550211, "target coord system UNDEF"},
      {"move-ex", R"({"kinPos": [], "coordSys": "PCS", "dynLim": )" + dyn + "}", dl::DL_CREATION_FAILED, 0x090F2011, 0x0C570101, "targetPose is nullptr"},
      {"move-direct-abs", R"({"kinPos": [1, 2, 3], "coordSys": "ACS"})", dl::DL_TYPE_MISMATCH, 0x090F2001, 0x0C570101, "require 16 double values in kinPos, but found 3"},
      {"move-direct-rel", R"({"kinPos": )" + vec(1, 2) + R"(, "coordSys": "TCS"})", dl::DL_OK, 0x090F2019, 0x0C550211, "TCS", true},
      {"move-direct-ex", R"({"kinPos": )" + pairsXY(10, 5) + R"(, "coordSys": "ACS", "dynLim": )" + dyn + "}", dl::DL_OK, 0x090F2019, 0x0C550236, "Position Axis: X", true},
      {"move-direct-async-abs", R"({"kinPos": )" + vec(1, 2) + R"(, "coordSys": "ACS", "dynLim": )" + dyn + "}", dl::DL_CREATION_FAILED, 0x090F2012, 0x0C560100, "error: vel=3000.000000 greater than 1.0"},
      {"move-direct-async-rel", R"({"kinPos": )" + vec(1, 2) + R"(, "coordSys": "ACS", "dynLim": {"vel": 0.5, "acc": -0.5, "dec": 0.5, "jrkAcc": 0.0, "jrkDec": 0.0}})", dl::DL_CREATION_FAILED, 0x090F2012, 0x0C560101, "error: acc=-0.500000 less than 0.0"},
      {"move-direct-async-ex", R"({"kinPos": )" + pairsAxes(1, 2) + R"(, "coordSys": "ACS", "dynLim": {"vel": 0.5, "acc": 0.5, "dec": 2.0, "jrkAcc": 0.0, "jrkDec": 0.0}})", dl::DL_CREATION_FAILED, 0x090F2012, 0x0C560102, "error: dec=2.000000 greater than 1.0"},
      {"circle2d-cw", R"({"kinPos": )" + pairsXY(30, 5) + R"(, "cmdCircleData": [{"value": 5.0, "meaning": {"meaning": "RADIUS"}}], "coordSys": "PCS", "dynLim": )" + dyn + "}", dl::DL_OK, 0x090F201F, 0x0C5604B5, "invalid value: 0.005000", true},
      {"circle2d-ccw", R"({"kinPos": )" + pairsXY(30, 5) + R"(, "cmdCircleData": [{"value": 10.0, "meaning": {"meaning": "RADIUS"}}, {"value": 20.0, "meaning": {"meaning": "CP_X", "attributes": "ABS_VALUE"}}], "coordSys": "PCS", "dynLim": )" + dyn + "}", dl::DL_OK, 0x090F201F, 0x0C5604B3, "Inconsistent meaning: CP_X", true},
      {"move-3D-circle", R"({"kinPos": )" + pairsXY(30, 5) + R"(, "cmdCircleData": [{"value": 20.0, "meaning": {"meaning": "IP_X"}}, {"value": 15.0, "meaning": {"meaning": "IP_Y"}}], "coordSys": "PCS", "dynLim": )" + dyn + "}", dl::DL_OK, 0x090F201F, 0x0C5604B3, "At least one parameter has not been written.", true},
      {"move-3D-circle", R"({"kinPos": )" + pairsXY(30, 5) + R"(, "cmdCircleData": [{"value": 30.0, "meaning": {"meaning": "IP_X"}}, {"value": 5.0, "meaning": {"meaning": "IP_Y"}}, {"value": 0.0, "meaning": {"meaning": "IP_Z"}}], "coordSys": "PCS", "dynLim": )" + dyn + "}", dl::DL_OK, 0x090F201F, 0x0C5604B4, "At least two commanded points are equal.", true},
      {"jog-incr", R"({"jogDir": [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], "coordSys": "PCS", "jogIncr": -5.0, "dynLim": )" + dyn + "}", dl::DL_CREATION_FAILED, 0x090F2012, 0x0C560105, "error: value less than 0 "},
      {"jog-cont", R"({"jogDir": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], "coordSys": "PCS", "jogIncr": 0.0, "dynLim": )" + dyn + "}", dl::DL_OK, 0x090F2013, 0x0C550142, "", true},
      {"abort", R"({"brakeLimit": 7})", dl::DL_INVALID_VALUE, 0x090F2001, 0x0C570101, "invalid brake limit"},
      {"interrupt", R"({"brakeLimit": -3})", dl::DL_INVALID_VALUE, 0x090F2001, 0x0C570101, "invalid brake limit"},
      {"continue", "null", dl::DL_INVALID_ADDRESS, 0x090F2011, 0x0C560050, "cmd returnValue: 0xf0100004", false, "K9"},
      {"override", "1.5", dl::DL_CREATION_FAILED, 0x090F2017, 0x0C550401, "value: 1.500, allowed [0; 1]"},
      {"acc-override", "-0.1", dl::DL_CREATION_FAILED, 0x090F2017, 0x0C550401, "value: -0.100, allowed [0.01; 1]"},
      {"force-override-100-percent", "1.0", dl::DL_TYPE_MISMATCH, 0x090F2001, 0x0C570101, "type of data not bool"},
      {"force-acc-override-100-percent", R"("yes")", dl::DL_TYPE_MISMATCH, 0x090F2001, 0x0C570101, "type of data not bool"},
      {"err-level", R"("BOGUS")", dl::DL_TYPE_MISMATCH, 0x090F2001, 0x0C570101, "Invalid string BOGUS for error level"},
      {"reset", "null", dl::DL_INVALID_ADDRESS, 0x090F2011, 0x0C560050, "cmd returnValue: 0xf0100004", false, "K9"},
      {"group-ena", "null", dl::DL_INVALID_ADDRESS, 0x090F2011, 0x0C560050, "cmd returnValue: 0xf0100004", false, "K9"},
      {"group-dis", "null", dl::DL_INVALID_ADDRESS, 0x090F2011, 0x0C560050, "cmd returnValue: 0xf0100004", false, "K9"},
      {"contour", "1.0", dl::DL_TYPE_MISMATCH, 0x090F2001, 0x0C570101, "type of data not flatbuffer"},
      {"path-smooth", R"({"isStart": true, "eps": -1.0, "prepCmds": 0, "roundingType": 0})", dl::DL_CREATION_FAILED, 0x090F2024, 0x0C570233, "PathSmooth enable call sub-command(option) PolyTrans failed"},
      {"opt-blend", R"({"permType": "PermOn", "dist1": -1.0, "dist2": 1.0})", dl::DL_CREATION_FAILED, 0x090F2012, 0x0C560108, "error: value less than 0 "},
      {"opt-poly-trans", R"({"permType": "Once", "dist1": 1.0, "dist2": 1.0, "eps": 0.0})", dl::DL_CREATION_FAILED, 0x090F2030, 0x0C570101, "PolyTrans: Unexpected perm type Once (PermOn/PermOff allowed)."},
      {"opt-cont-motion", "1.0", dl::DL_TYPE_MISMATCH, 0x090F2001, 0x0C570101, "type of data not flatbuffer"},
      {"opt-feed-group", R"({"permType": "PermOn", "feedGroup": 99})", dl::DL_INVALID_VALUE, 0x090F2001, 0x0C570101, "invalid feedGroup"},
      {"opt-active-plane", R"({"permType": "PermOn", "plane": 9})", dl::DL_INVALID_VALUE, 0x090F2001, 0x0C570101, "invalid active plane"},
      {"opt-axs-dyn-lim", R"({"axsName": "X9", "dynLim": )" + dyn + "}", dl::DL_CREATION_FAILED, 0x090F2002, 0x0C560000, "given kinAxis name is 'X9'"},
      {"opt-pcs", R"({"permType": "PermOn", "setName": "nobody"})", dl::DL_CREATION_FAILED, 0x090F2032, 0x0C5502E0, "Set or group not configured: nobody"},
      {"opt-pcs-tool", R"({"permType": "PermOn", "setName": "nobody"})", dl::DL_CREATION_FAILED, 0x090F2032, 0x0C5502E0, "Set or group not configured: nobody"},
      {"opt-mcs", R"({"permType": "PermOn", "setName": "nobody"})", dl::DL_CREATION_FAILED, 0x090F2033, 0x0C550310, "MCS transformation set nobody not found"},
      {"opt-tool-length", R"({"permType": "PermOn", "setName": "nobody"})", dl::DL_CREATION_FAILED, 0x090F2032, 0x0C5502E0, "Set or group not configured: nobody"},
      {"opt-safe-area", R"({"permType": "PermOn", "safeZone": "nobody"})", dl::DL_CREATION_FAILED, 0x090F2034, 0x0C550335, "Safe zone or work area nobody not found"},
      {"opt-safe-area-exec", R"({"permType": "PermOn", "safeZone": "nobody"})", dl::DL_CREATION_FAILED, 0x090F2037, 0x0C550335, "Safe zone/work area: 'nobody'"},
      {"opt-belt-sync", R"({"permType": "PermOn", "beltName": "nobody", "beltValue": 0.0})", dl::DL_CREATION_FAILED, 0x090F2036, 0x0C560201, "can't find axis object (belt) with name: \"nobody\" "},
      {"opt-set-signal", R"({"permType": "PermOn", "signalId": 100})", dl::DL_CREATION_FAILED, 0x090F2030, 0x0C5701B1, "duration PermOn not allowed for cmd option SetSignal"},
      {"opt-switch-on-path", R"({"permType": "Once", "mode": "ENTER_SPHERE", "signalId": 9, "action": "SET_SIGNAL", "targetPosition": [25.0, 5.0, 0.0], "radius": -1.0, "preTriggerTime": 0.0})", dl::DL_CREATION_FAILED, 0x090F2030, 0x0C5701B1, "invalid 'radius': should be >= 0"},
      {"move-to-point-lin", R"({"pointName": "P9", "limits": )" + dyn + R"(, "buffered": true})", dl::DL_CREATION_FAILED, 0x090F2023, 0x0C550411, "Point 'P9' not found for kinematic 'K1'"},
      {"move-to-point-direct", R"({"pointName": "", "limits": )" + dyn + R"(, "buffered": true})", dl::DL_CREATION_FAILED, 0x090F2023, 0x0C550411, "Point '' not found for kinematic 'K1'"},
      {"wait-prepare", "null", dl::DL_TYPE_MISMATCH, 0x090F2001, 0x0C570101, "marshalling failed for command WaitPrepare"},
      {"set-signal", R"({"signalId": 100})", dl::DL_CREATION_FAILED, 0x090F2011, 0x0C570103, "add command init failed, error: 4027645981"},
      {"reset-signal", R"({"signalId": -1})", dl::DL_CREATION_FAILED, 0x090F2011, 0x0C570103, "add command init failed, error: 4027645981"},
      {"wait-for-signal", R"({"signalId": 200, "autoReset": false})", dl::DL_CREATION_FAILED, 0x090F2011, 0x0C570103, "add command init failed, error: 4027645981"},
      {"wait-for-signal-reset", R"({"signalId": 300})", dl::DL_CREATION_FAILED, 0x090F2011, 0x0C570103, "add command init failed, error: 4027645981"},
      {"join", R"({"group": ["K1"], "syncStartNextCmd": false})", dl::DL_CREATION_FAILED, 0x090F2011, 0x0C570103, "add command init failed, error: 4027645981"},
  };
  for (const Refused& row : rows) {
    SCOPED_TRACE(row.node + " " + row.value);
    const Refusal r = refusalOf(machine.create("motion/kin/" + row.kinematics + "/cmd/" + row.node, row.value));
    if (row.prepared) {
      // Taken, and refused by its preparation: the reason is on the
      // kinematics' diagnosis.
      EXPECT_TRUE(static_cast<int32_t>(r.result) >= 0) << r.raw;
      ASSERT_TRUE(eventually([&] { return kinState() == "ERRORSTOP"; }, kEventCapMs)) << kinState();
      const Json d = kinDiag();
      EXPECT_EQ(d.value("diagMain", 0u), row.main) << d.dump();
      EXPECT_EQ(d.value("diagDetail", 0u), row.detail) << d.dump();
      EXPECT_EQ(d.value("diagDescr", "?"), row.description) << d.dump();
    } else {
      EXPECT_EQ(r.result, row.result) << r.raw;
      EXPECT_EQ(r.main, row.main) << r.raw;
      EXPECT_EQ(r.detail, row.detail) << r.raw;
      EXPECT_EQ(r.description, row.description) << r.raw;
    }
    // A refusal that stopped the kinematics names the same reason there;
    // a reset ends the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (kinState() == "ERRORSTOP") {
      EXPECT_EQ(kinDiag().value("diagDetail", 0u), row.detail) << kinDiag().dump();
      ASSERT_TRUE(machine.create(kin + "cmd/reset", "null").ok());
      ASSERT_TRUE(eventually([&] { return kinState() == "STANDBY"; }, kEventCapMs)) << kinState();
    }
    EXPECT_EQ(kinState(), "STANDBY");
  }
}

// Requests that only the state of the kinematics refuses: an option that
// excludes the active one, path smoothing against what it finds, and a jog
// while another command is active or while the kinematics moves.
TEST_F(KinCommandsTest, OptionsThatExcludeEachOtherAndJogsOutOfStandstillAreRefused) {
  ASSERT_NO_FATAL_FAILURE(bringUp());
  const std::string dyn = lim();
  const std::string jog =
      R"({"jogDir": [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], "coordSys": "PCS", "jogIncr": 5.0, "dynLim": )" +
      dyn + "}";
  struct Excluded {
    std::string active;
    std::string activeValue;
    std::string refused;
    std::string refusedValue;
    std::string description;
  };
  const std::vector<Excluded> options = {
      {"opt-poly-trans", R"({"permType": "PermOn", "dist1": 2.0, "dist2": 2.0, "eps": 0.0})", "opt-blend",
       R"({"permType": "PermOn", "dist1": 2.0, "dist2": 2.0})", "Blending not allowed with PolyTrans"},
      {"opt-blend", R"({"permType": "PermOn", "dist1": 2.0, "dist2": 2.0})", "opt-poly-trans",
       R"({"permType": "PermOn", "dist1": 2.0, "dist2": 2.0, "eps": 0.0})", "PolyTrans not allowed with Blending"},
  };
  for (const Excluded& row : options) {
    SCOPED_TRACE(row.active + " then " + row.refused);
    ASSERT_TRUE(machine.create(kin + "cmd/" + row.active, row.activeValue).ok());
    const Refusal r = refusalOf(machine.create(kin + "cmd/" + row.refused, row.refusedValue));
    EXPECT_FALSE(static_cast<int32_t>(r.result) >= 0) << r.raw;
    EXPECT_EQ(r.main, 0x090F2035u) << r.raw;
    EXPECT_EQ(r.detail, 0x0C570107u) << r.raw;
    EXPECT_EQ(r.description, row.description) << r.raw;
    // The refused option is not kept; switching the active one off leaves none.
    std::string off = row.activeValue;
    off.replace(off.find("PermOn"), 6, "PermOff");
    ASSERT_TRUE(machine.create(kin + "cmd/" + row.active, off).ok());
    // The refusal stops the kinematics a few cycles later: a reset ends it.
    if (eventually([&] { return kinState() == "ERRORSTOP"; }, 2000)) {
      ASSERT_TRUE(machine.create(kin + "cmd/reset", "null").ok());
    }
    ASSERT_TRUE(eventually([&] { return kinState() == "STANDBY"; }, kEventCapMs)) << kinState();
  }

  // A jog whose preparation finds the contour's standby command active.
  const std::uint64_t contour = send("contour", R"({"isStart": true, "prepCmds": 5})");
  ASSERT_TRUE(reaches(contour, "ACTIVE")) << cmdState(contour);
  EXPECT_TRUE(machine.create(kin + "cmd/jog-incr", jog).ok());
  ASSERT_TRUE(eventually([&] { return kinState() == "ERRORSTOP"; }, kEventCapMs)) << kinState();
  Json d = kinDiag();
  EXPECT_EQ(d.value("diagMain", 0u), 0x090F2013u) << d.dump();
  EXPECT_EQ(d.value("diagDetail", 0u), 0x0C550146u) << d.dump();
  EXPECT_EQ(d.value("diagDescr", "?"), "cmdState: ACTIVE") << d.dump();
  ASSERT_TRUE(machine.create(kin + "cmd/reset", "null").ok());
  ASSERT_TRUE(eventually([&] { return kinState() == "STANDBY"; }, kEventCapMs)) << kinState();

  // A jog whose preparation finds the kinematics moving.
  const std::uint64_t line =
      send("move-abs", R"({"kinPos": )" + vec(100, 5) + R"(, "coordSys": "PCS", "dynLim": )" + dyn + R"(, "buffered": true})");
  ASSERT_TRUE(eventually([&] { const auto p = pos("pcs"); return p.size() >= 2 && p[0] > 20.0; }, kEventCapMs))
      << where("pcs") << " " << cmdState(line);
  EXPECT_TRUE(machine.create(kin + "cmd/jog-incr", jog).ok());
  ASSERT_TRUE(eventually([&] { return kinState() == "ERRORSTOP"; }, kEventCapMs)) << kinState();
  d = kinDiag();
  EXPECT_EQ(d.value("diagMain", 0u), 0x090F2013u) << d.dump();
  EXPECT_EQ(d.value("diagDetail", 0u), 0x0C550120u) << d.dump();
  EXPECT_EQ(d.value("diagDescr", "?").rfind("kinV: ", 0), 0u) << d.dump();
  // The reset is refused while the kinematics still brakes.
  ASSERT_TRUE(eventually([&] { return machine.create(kin + "cmd/reset", "null").ok(); }, kEventCapMs, 100));
  ASSERT_TRUE(eventually([&] { return kinState() == "STANDBY"; }, kEventCapMs)) << kinState();

  // Path smoothing by the state it finds: off, on with its own options
  // and prepared commands, or in the way of a held ContMotion.
  struct SmoothState {
    const char* what;
    std::vector<std::pair<std::string, std::string>> before;
    std::string node;
    std::string value;
    std::uint32_t detail;
    std::string description;
  };
  const std::string smoothOn = R"({"isStart": true, "eps": 0.5, "prepCmds": 3, "roundingType": 0})";
  const std::vector<SmoothState> smoothRows = {
      {"end while off", {}, "path-smooth", R"({"isStart": false, "eps": 0.5, "prepCmds": 3, "roundingType": 0})",
       0x0C570231, ""},
      {"start again with other prepared commands", {{"path-smooth", smoothOn}}, "path-smooth",
       R"({"isStart": true, "eps": 0.5, "prepCmds": 4, "roundingType": 0})", 0x0C570235,
       "Command value:4, current value: 3"},
      {"its PolyTrans switched off", {{"path-smooth", smoothOn}}, "opt-poly-trans",
       R"({"permType": "PermOff", "dist1": 0.0, "dist2": 0.0, "eps": 0.0})", 0x0C570238, ""},
      {"its ContMotion asked for", {{"path-smooth", smoothOn}}, "opt-cont-motion", R"({"permType": "PermOn"})",
       0x0C570237, ""},
      {"start while ContMotion is held", {{"opt-cont-motion", R"({"permType": "PermOn"})"}}, "path-smooth", smoothOn,
       0x0C570232, "PathSmooth start not allowed when ContMotion active"},
  };
  for (const SmoothState& row : smoothRows) {
    SCOPED_TRACE(row.what);
    for (const auto& [node, value] : row.before) {
      ASSERT_TRUE(machine.create(kin + "cmd/" + node, value).ok()) << node;
    }
    const Refusal r = refusalOf(machine.create(kin + "cmd/" + row.node, row.value));
    EXPECT_FALSE(static_cast<int32_t>(r.result) >= 0) << r.raw;
    EXPECT_EQ(r.main, 0x090F2024u) << r.raw;
    EXPECT_EQ(r.detail, row.detail) << r.raw;
    EXPECT_EQ(r.description, row.description) << r.raw;
    // The refusal stops the kinematics; the reset ends path smoothing,
    // streaming and the options with it. A reset while the streaming
    // command was still active may leave the group disabled: it is enabled
    // again for the next row.
    ASSERT_TRUE(eventually([&] { return kinState() == "ERRORSTOP"; }, kEventCapMs)) << kinState();
    ASSERT_TRUE(eventually([&] { return machine.create(kin + "cmd/reset", "null").ok(); }, kEventCapMs, 100));
    ASSERT_TRUE(eventually([&] { return kinState() == "STANDBY" || kinState() == "DISABLED"; }, kEventCapMs))
        << kinState();
    ASSERT_TRUE(eventually(
        [&] {
          if (kinState() == "STANDBY") return true;
          return machine.create(kin + "cmd/group-ena", "null").ok() &&
                 eventually([&] { return kinState() == "STANDBY"; }, 1000);
        },
        kEventCapMs, 100))
        << kinState();
  }
}

// Commands that need the third coordinate, on a kinematics of three
// virtual axes (X, Y, Z): a 2D circle in the plane ZX, a 3D circle out of
// the plane XY and a tool along Z.
TEST_F(KinCommandsTest, ThreeVirtualAxesTakeTheCommandsThatNeedZ) {
  ASSERT_NO_FATAL_FAILURE(boot());
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  ASSERT_TRUE(machine.create("motion/kin", R"("K2")").ok());
  for (const auto& [axis, meaning] : {std::pair{"V2", "MAIN_AXIS_X"}, std::pair{"V3", "MAIN_AXIS_Y"}, std::pair{"V4", "MAIN_AXIS_Z"}}) {
    ASSERT_TRUE(machine.create("motion/axs", std::string("\"") + axis + "\"").ok()) << axis;
    const Answer added = machine.create("motion/kin/K2/cfg/kin-axs",
                                        std::string(R"({"name": ")") + axis + R"(", "meaning": ")" + meaning + R"("})");
    ASSERT_TRUE(added.ok()) << added.text;
  }
  const Answer tool = machine.create("motion/cfg/functions/tool-data/sets",
                                     R"({"name": "T2", "offset": [0.0, 0.0, 100.0], "offset_units": ["mm", "mm", "mm"],
                                         "orientation": [0.0, 0.0, 0.0], "orientation_units": ["deg", "deg", "deg"],
                                         "radius": 0.0, "radius_unit": "mm"})");
  ASSERT_TRUE(tool.ok()) << tool.text;
  ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
  kin = "motion/kin/K2/";
  // The capabilities the boot's consistency check evaluated for K2: three
  // axes of distinct meanings, and no joint transformation set for the
  // fallback.
  struct Capability {
    std::string node;
    std::uint64_t count;
    std::uint32_t detail;
    std::string text;
    std::string uri;
  };
  const Capability capabilities[] = {
      {"kin-axis-cfg-unambiguous", 1, 0, "", ""},
      {"joint-trafo-cfg-unambiguous", 0, 0x0C5602BC, "Axis transformation configuration ambiguous",
       "motion/kin/K2/cfg/coord-systems/mcs"},
  };
  for (const Capability& c : capabilities) {
    const Answer a = machine.read(kin + "state/capabilities/" + c.node);
    ASSERT_TRUE(a.ok()) << c.node << ": " << a.text;
    EXPECT_EQ(a.value.value("count", std::uint64_t{99}), c.count) << c.node << ": " << a.value.dump();
    EXPECT_EQ(a.value.value("detailDiag", std::uint32_t{0}), c.detail) << c.node << ": " << a.value.dump();
    EXPECT_EQ(a.value.value("text", std::string()), c.text) << c.node << ": " << a.value.dump();
    EXPECT_EQ(a.value.value("uri", std::string()), c.uri) << c.node << ": " << a.value.dump();
  }
  for (const char* axis : {"V2", "V3", "V4"}) {
    ASSERT_NO_FATAL_FAILURE(power(axis));
    const Answer add =
        machine.create(std::string("motion/axs/") + axis + "/cmd/add-to-kin", R"({"kinName": "K2", "buffered": false})");
    ASSERT_TRUE(add.ok()) << add.text;
  }
  // The group stands by only with every axis taken up, as in the first table.
  for (const char* axis : {"V2", "V3", "V4"}) {
    ASSERT_TRUE(eventually([&] { return plcopen(axis) == "COORDINATED_MOTION"; }, kEventCapMs)) << plcopen(axis);
  }
  Answer enable;
  ASSERT_TRUE(eventually(
      [&] {
        enable = machine.create(kin + "cmd/group-ena", "null");
        return enable.ok() && eventually([&] { return kinState() == "STANDBY"; }, 1000);
      },
      kEventCapMs, 100))
      << enable.text << " " << kinState();

  const std::string dyn = lim();
  const auto move = [&](double x, double y, double z) {
    std::string p = "[" + num(x) + ", " + num(y) + ", " + num(z);
    for (int i = 3; i < 16; ++i) p += ", 0";
    return send("move-abs", R"({"kinPos": )" + p + R"(], "coordSys": "PCS", "dynLim": )" + dyn + R"(, "buffered": true})");
  };
  const auto doneAt = [&](std::uint64_t id, double x, double y, double z) {
    ASSERT_TRUE(reaches(id)) << cmdState(id) << " " << kinState() << " " << kinDiag().dump();
    expectAt3("pcs", x, y, z);
    expectAt3("acs", x, y, z);
    EXPECT_TRUE(eventually([&] { return std::fabs(position("V4") - z) < 1e-3; }, kEventCapMs)) << position("V4");
    EXPECT_EQ(kinState(), "STANDBY");
  };
  // The samples of a circle: on the sphere of `radius` round the centre
  // and in the plane through it with the normal axis `normal` fixed.
  const auto follow = [&](std::uint64_t id, double cx, double cy, double cz, int normal, double normalValue) {
    double worst = 0.0;
    double offPlane = 0.0;
    size_t n = 0;
    EXPECT_TRUE(eventually(
        [&] {
          const std::vector<double> p = pos("pcs");
          if (p.size() >= 3) {
            ++n;
            worst = std::max(worst, std::fabs(std::sqrt((p[0] - cx) * (p[0] - cx) + (p[1] - cy) * (p[1] - cy) +
                                                         (p[2] - cz) * (p[2] - cz)) - kRadius));
            offPlane = std::max(offPlane, std::fabs(p[static_cast<size_t>(normal)] - normalValue));
          }
          return cmdState(id) == "DONE" || kinState() == "ERRORSTOP";
        },
        kEventCapMs, 5));
    EXPECT_GT(n, 5u);
    EXPECT_LT(worst, 1e-3) << "off the circle";
    EXPECT_LT(offPlane, 1e-6) << "out of its plane";
  };

  ASSERT_NO_FATAL_FAILURE(doneAt(move(10, 20, 30), 10, 20, 30));
  // The plane ZX: the circle round (10, 20, 40) from Z 30 to Z 50 keeps Y.
  const Answer zx = machine.create(kin + "cmd/opt-active-plane", R"({"permType": "PermOn", "plane": 2})");
  ASSERT_TRUE(zx.ok()) << zx.text;
  const std::uint64_t arc = send("circle2d-cw", R"({"kinPos": [{"value": 10.0, "meaning": {"meaning": "X"}}, {"value": 20.0, "meaning": {"meaning": "Y"}}, {"value": 50.0, "meaning": {"meaning": "Z"}}],
      "cmdCircleData": [{"value": 10.0, "meaning": {"meaning": "CP_X", "attributes": "ABS_VALUE"}}, {"value": 40.0, "meaning": {"meaning": "CP_Z", "attributes": "ABS_VALUE"}}],
      "coordSys": "PCS", "dynLim": )" + dyn + "}");
  follow(arc, 10, 20, 40, 1, 20);
  ASSERT_NO_FATAL_FAILURE(doneAt(arc, 10, 20, 50));
  EXPECT_NE(machine.text(kin + "state/diag/cmd-opt-active").find("activePlane(ZX)"), std::string::npos)
      << machine.text(kin + "state/diag/cmd-opt-active");
  ASSERT_TRUE(machine.create(kin + "cmd/opt-active-plane", R"({"permType": "PermOn", "plane": 0})").ok());

  // Through (20, 20, 60) to (30, 20, 50): the arc round (20, 20, 50) in the
  // plane Y = 20.
  const std::uint64_t arc3 = send("move-3D-circle", R"({"kinPos": [{"value": 30.0, "meaning": {"meaning": "X"}}, {"value": 20.0, "meaning": {"meaning": "Y"}}, {"value": 50.0, "meaning": {"meaning": "Z"}}],
      "cmdCircleData": [{"value": 20.0, "meaning": {"meaning": "IP_X"}}, {"value": 20.0, "meaning": {"meaning": "IP_Y"}}, {"value": 60.0, "meaning": {"meaning": "IP_Z"}}],
      "coordSys": "PCS", "dynLim": )" + dyn + "}");
  follow(arc3, 20, 20, 50, 1, 20);
  ASSERT_NO_FATAL_FAILURE(doneAt(arc3, 30, 20, 50));

  // A tool of 100 mm along Z: the flange stands 100 mm above the tool's
  // centre point.
  ASSERT_TRUE(machine.create(kin + "cmd/opt-tool-length", R"({"permType": "PermOn", "setName": "T2"})").ok());
  const std::uint64_t withTool = move(10, 20, 30);
  ASSERT_TRUE(reaches(withTool)) << cmdState(withTool) << " " << kinDiag().dump();
  expectAt3("pcs", 10, 20, 30);
  expectAt3("acs", 10, 20, 130);
  ASSERT_TRUE(machine.create(kin + "cmd/opt-tool-length", R"({"permType": "PermOff", "setName": ""})").ok());
  ASSERT_NO_FATAL_FAILURE(doneAt(move(10, 20, 30), 10, 20, 30));
}

}  // namespace
}  // namespace machine_test

// Kinematics commands that need more than the machine's two axes, sent as a
// client sends them (through the broker): a SCARA and a delta robot fitted to virtual axes
// through the nodes as a user configures it, with a line in machine
// coordinates and its joints; a move synchronised with a virtual belt; and
// the command nodes the extensions add to a kinematics.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <chrono>
#include <vector>

#include "machine_steps.h"

namespace machine_test {
namespace {

constexpr double kPi = 3.14159265358979323846;
// scaraForward uses these two lengths, and the SCARA test writes the same numbers to the nodes as
// l1 and l2. Change them together, or the flange computed from the joints no longer meets the
// target.
constexpr double kL1 = 300.0;  // mm
constexpr double kL2 = 250.0;  // mm

// Seventeen significant digits bring a double back unchanged from text, so a target sent as JSON
// is the number the test compares with later. The longest such text, sign and exponent included,
// fits well within the 40 characters.
std::string num(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}
// Builds the limits object that the move commands take as dynLim or limits. Only the velocity
// varies between callers; both jerks stay at zero.
std::string lim(double vel = 3000.0) {
  return R"({"vel": )" + num(vel) + R"(, "acc": 1.0, "dec": 1.0, "jrkAcc": 0.0, "jrkDec": 0.0})";
}
// Position array for the kinPos field: the three given values, then 13 zeros, 16 entries in all.
// vec(30, 60, 10) gives [30, 60, 10, 0, ...], so a caller sets the first three coordinates and
// leaves the others at zero.
std::string vec(double a, double b, double c) {
  std::string s = "[" + num(a) + ", " + num(b) + ", " + num(c);
  for (int i = 3; i < 16; ++i) s += ", 0";
  return s + "]";
}

// Fixture for driving one kinematics through its nodes. A test configures axes and kinematics,
// switches to Running, powers the axes and adds them to the kinematics, then calls enable. After
// that send returns a command's id, reaches follows that id to a state, and pos reads where the
// interpolator is.
class KinExtensionCommandsTest : public MachineSteps {
 protected:
  // Address prefix of the kinematics under test, with its trailing slash because the helpers
  // append to it directly. A test using another name must assign it before the first helper call;
  // gtest builds a new fixture for each test, so the change does not carry over.
  std::string kin = "motion/kin/R1/";
  void TearDown() override {
    // A test that fails before the host is up has nothing to stop, so only a running host is asked
    // for its exit code. A nonzero code fails the test even if its body passed.
    if (machine.host().running()) {
      EXPECT_EQ(machine.stop(), 0) << machine.output();
    }
  }
  std::string kinState() { return machine.text(kin + "state/opstate/plcopen"); }
  std::string cmdState(std::uint64_t id) { return machine.text(kin + "state/cmd-state/" + std::to_string(id)); }
  Json kinDiag() { return machine.read(kin + "state/diag-info").value; }

  // Creates a command node and returns the id under which cmdState finds the command. Zero stands
  // for a refused command or an answer without an unsigned number in "value". A refusal is
  // recorded as a nonfatal failure, so the test runs on and a caller that needs a real id has to
  // check for zero itself.
  std::uint64_t send(const std::string& node, const std::string& json) {
    const Answer a = machine.create(kin + "cmd/" + node, json);
    EXPECT_TRUE(a.ok()) << node << " " << json << ": " << a.text << " " << kinDiag().dump();
    if (!a.ok() || !a.value.contains("value") || !a.value["value"].is_number_unsigned()) return 0;
    return a.value["value"].get<std::uint64_t>();
  }
  bool reaches(std::uint64_t id, const std::string& want = "DONE") {
    // ERRORSTOP ends the wait as well, so a failed command does not use up the whole time cap. The
    // state is then read again to tell the two endings apart, which suits a state the command
    // stays in, such as DONE.
    return eventually([&] { return cmdState(id) == want || kinState() == "ERRORSTOP"; }, kEventCapMs) &&
           cmdState(id) == want;
  }
  // Reads an interpolator position in the named coordinate system, for example "acs", "mcs" or
  // "pcs". A failed read or an unexpected answer gives an empty vector, so callers check the size
  // or use at(), which throws on an empty vector.
  std::vector<double> pos(const std::string& cos) {
    const std::string address = kin + "state/values/ipo/pos/" + cos;
    Variant value;
    std::vector<double> p;
    if (static_cast<int32_t>(machine.client().readSync(address, &value, "")) < 0) return p;
    std::string text = machine::answerText(machine.client(), machine.converter(), address, "readType", value);
    // JSON has no NaN, and one such entry would make the whole answer unparsable. Each is turned
    // into null, taking a leading minus along: "[1.0,-nan]" becomes "[1.0,null]", where replacing
    // just the three letters would leave the invalid "-null".
    for (size_t at = text.find("nan"); at != std::string::npos; at = text.find("nan", at)) {
      const bool negative = at > 0 && text[at - 1] == '-';
      text.replace(negative ? at - 1 : at, negative ? 4 : 3, "null");
    }
    // With exceptions turned off, bad text gives a discarded value, which is not an object and so
    // ends in the empty result below.
    const Json j = Json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("pos")) return p;
    // A null goes back to NaN instead of being dropped, so the later coordinates keep their index.
    // EXPECT_NEAR fails on NaN, so such an entry cannot pass for a position.
    for (const Json& v : j["pos"]) p.push_back(v.is_number() ? v.get<double>() : std::nan(""));
    return p;
  }
  // Position as text for failure messages. It reads anew when the message is built, so during a
  // motion it can differ from the values that were compared.
  std::string where(const std::string& cos) {
    std::string s;
    for (double v : pos(cos)) s += num(v) + " ";
    return s;
  }
  // Once every axis has joined (a take-up after the enable would abort the
  // first command), the group enabled until it stands by.
  void enable(const std::vector<std::string>& axes) {
    // The assertions in here are fatal, but they only leave this function. Callers wrap the call
    // in ASSERT_NO_FATAL_FAILURE so that the test ends too.
    for (const std::string& axis : axes) {
      ASSERT_TRUE(eventually([&] { return plcopen(axis) == "COORDINATED_MOTION"; }, kEventCapMs)) << axis << " " << plcopen(axis);
    }
    Answer enabled;
    // The enable command is sent again as long as it is refused or STANDBY does not follow within
    // a second. The answer lives outside the lambda so that the message can show the last attempt.
    ASSERT_TRUE(eventually(
        [&] {
          enabled = machine.create(kin + "cmd/group-ena", "null");
          return enabled.ok() && eventually([&] { return kinState() == "STANDBY"; }, 1000);
        },
        kEventCapMs, 100))
        << enabled.text << " " << kinState() << " " << kinDiag().dump();
  }
};

// The flange of the SCARA (linear axis at the base) for its joints in
// degrees and millimetres.
std::vector<double> scaraForward(double rot1, double rot2, double lin1) {
  const double a = rot1 * kPi / 180.0;
  // The second joint is measured from the first arm, so the second arm's direction is the sum of
  // both angles. For joints 30, 60 and 10 the arms point to 30 and 90 degrees, and the flange is
  // at x = 259.8 + 0, y = 150 + 250 = 400, z = 10.
  const double b = (rot1 + rot2) * kPi / 180.0;
  return {kL1 * std::cos(a) + kL2 * std::cos(b), kL1 * std::sin(a) + kL2 * std::sin(b), lin1};
}

// A SCARA on three virtual axes, its joint transformation set written
// through the set's nodes; with the set as MCS a line in machine
// coordinates ends on its target and the joints are the transformation's.
TEST_F(KinExtensionCommandsTest, OptMcsMovesTheScaraInMachineCoordinates) {
  ASSERT_NO_FATAL_FAILURE(boot());
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  // Axes, kinematics and coordinate systems are set up in Configuration; powering, joining and
  // moving follow after the switch to Running. The other tests keep the same order.
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  ASSERT_TRUE(machine.create("motion/kin", R"("R1")").ok());
  // The row order matters: the assignment below maps Rot1, Rot2 and Lin1 to indices 0, 1 and 2,
  // and the checks at the end compare J1, J2 and J3 with those entries of the joint position.
  const struct {
    const char* name;
    const char* meaning;
    bool rotational;
  } axes[] = {{"J1", "MAIN_AXIS_X", true}, {"J2", "MAIN_AXIS_Y", true}, {"J3", "MAIN_AXIS_Z", false}};
  for (const auto& axis : axes) {
    ASSERT_TRUE(machine.create("motion/axs", std::string("\"") + axis.name + "\"").ok()) << axis.name;
    if (axis.rotational) {
      const Answer type =
          machine.write(std::string("motion/axs/") + axis.name + "/cfg/properties", R"({"axsType": "ROTATIONAL"})");
      ASSERT_TRUE(type.ok()) << type.text;
    }
    const Answer added = machine.create(kin + "cfg/kin-axs", std::string(R"({"name": ")") + axis.name +
                                                                 R"(", "meaning": ")" + axis.meaning + R"("})");
    ASSERT_TRUE(added.ok()) << added.text;
  }
  const std::string mcs = kin + "cfg/coord-systems/mcs";
  for (const auto& [address, value] : std::vector<std::pair<std::string, std::string>>{
           {mcs + "/S1/jnt-trafo", R"("Scara_LinearAxisBase")"},
           {mcs + "/S1/param/axis-assignment",
            R"({"assignments": [{"axisName": "Rot1", "acsIndex": 0}, {"axisName": "Rot2", "acsIndex": 1}, {"axisName": "Lin1", "acsIndex": 2}]})"},
           {mcs + "/S1/param/groups/geometry/l1", R"({"name": "l1", "value_double": 300.0, "unit": "mm"})"},
           {mcs + "/S1/param/groups/geometry/l2", R"({"name": "l2", "value_double": 250.0, "unit": "mm"})"},
       }) {
    // The list's first entry is the one that ends in jnt-trafo, so the set S1 is created once,
    // just before the first write to an address below it.
    if (address.find("/jnt-trafo") != std::string::npos) {
      const Answer created = machine.create(mcs, R"("S1")");
      ASSERT_TRUE(created.ok()) << created.text;
    }
    const Answer written = machine.write(address, value);
    ASSERT_TRUE(written.ok()) << address << ": " << written.text;
  }
  ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
  for (const auto& axis : axes) {
    ASSERT_NO_FATAL_FAILURE(power(axis.name));
    const Answer add = machine.create(std::string("motion/axs/") + axis.name + "/cmd/add-to-kin",
                                      R"({"kinName": "R1", "buffered": false})");
    ASSERT_TRUE(add.ok()) << add.text;
  }
  ASSERT_NO_FATAL_FAILURE(enable({"J1", "J2", "J3"}));

  // Out of the stretched arm first: the joints straight to 30, 60 degrees.
  const std::uint64_t bent = send("move-direct-abs", R"({"kinPos": )" + vec(30, 60, 10) +
                                                         R"(, "coordSys": "ACS", "buffered": true})");
  // With the second joint at zero the arm is stretched and the two elbow positions for a flange
  // point coincide. At 60 degrees the arm is clearly on the positive side, which the elbow check
  // after the line relies on.
  ASSERT_TRUE(reaches(bent)) << cmdState(bent) << " " << kinState() << " " << kinDiag().dump();
  const std::vector<double> joints0 = pos("acs");
  ASSERT_GE(joints0.size(), 3u);
  EXPECT_NEAR(joints0[0], 30.0, 1e-6) << where("acs");
  EXPECT_NEAR(joints0[1], 60.0, 1e-6) << where("acs");

  const Answer option = machine.create(kin + "cmd/opt-mcs", R"({"permType": "PermOn", "setName": "S1"})");
  ASSERT_TRUE(option.ok()) << option.text << " " << kinDiag().dump();
  // The target is sqrt(350² + 250²) = 430.1 mm from the base axis, within the arm's reach of 50 to
  // 550 mm. The second joint has to go from 60 to about 77.5 degrees, so the line takes real joint
  // motion.
  const std::vector<double> target = {350.0, 250.0, 40.0};
  const std::uint64_t line = send("move-abs", R"({"kinPos": )" + vec(target[0], target[1], target[2]) +
                                                  R"(, "coordSys": "MCS", "dynLim": )" + lim() + R"(, "buffered": true})");
  ASSERT_TRUE(reaches(line)) << cmdState(line) << " " << kinState() << " " << kinDiag().dump();
  const std::vector<double> end = pos("mcs");
  ASSERT_GE(end.size(), 3u) << where("mcs");
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(end[i], target[i], 1e-6) << where("mcs");
  const std::vector<double> joints = pos("acs");
  ASSERT_GE(joints.size(), 3u);
  // The reported machine position alone would not show a transformation that is wrong but
  // consistent with itself. The joints are therefore put through the test's own formula, which has
  // to give the target as well.
  const std::vector<double> flange = scaraForward(joints[0], joints[1], joints[2]);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(flange[i], target[i], 1e-6) << where("acs");
  // The elbow keeps its side.
  EXPECT_GT(joints[1], 0.0) << where("acs");
  // The joints above are interpolator values; here the axes themselves have to arrive at them.
  // Polling leaves room for axes that settle after the command reports DONE.
  EXPECT_TRUE(eventually([&] { return std::fabs(position("J1") - joints[0]) < 1e-3 &&
                                      std::fabs(position("J2") - joints[1]) < 1e-3 &&
                                      std::fabs(position("J3") - joints[2]) < 1e-3; },
                         kEventCapMs))
      << position("J1") << " " << position("J2") << " " << position("J3");
  EXPECT_EQ(kinState(), "STANDBY") << kinDiag().dump();
  // The option was sent before the line and must still name the set after the line is done.
  EXPECT_NE(machine.text(kin + "state/diag/cmd-opt-active").find("S1"), std::string::npos)
      << machine.text(kin + "state/diag/cmd-opt-active");
}

// The delta robot's upper arm k at the angle theta (degrees): its elbow.
std::vector<double> deltaElbow(int k, double theta) {
  // Taking the moving platform's radius off the fixed one shifts each arm inwards, so that the
  // lower arms can be treated as meeting in the platform's centre. The 200, 50 and 300 are the l1,
  // l4 and l2 written in the delta test.
  constexpr double kRadius = 200.0 - 50.0;  // fixed less moving platform radius
  constexpr double kUpper = 300.0;
  // The three arms stand 120 degrees apart, and k is also the index of the arm's joint in the axis
  // position.
  const double phi = (k == 0 ? 180.0 : k == 1 ? -60.0 : 60.0) * kPi / 180.0;
  const double t = theta * kPi / 180.0;
  const double r = kRadius + kUpper * std::cos(t);
  // A positive angle lowers the arm, hence the minus on z. For k = 0 and 30 degrees the radius is
  // 150 + 259.8 = 409.8, and the elbow is at (-409.8, 0, -150).
  return {r * std::cos(phi), r * std::sin(phi), -kUpper * std::sin(t)};
}

// A three-axis delta robot on three rotational virtual axes, its set
// written through the nodes; with the set as MCS a line in machine
// coordinates ends on its target, and every lower arm then has its length
// between its elbow (from the joints) and the platform.
TEST_F(KinExtensionCommandsTest, OptMcsMovesTheDeltaRobotInMachineCoordinates) {
  ASSERT_NO_FATAL_FAILURE(boot());
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  kin = "motion/kin/D1/";
  ASSERT_TRUE(machine.create("motion/kin", R"("D1")").ok());
  const char* const axes[][2] = {{"D1A", "MAIN_AXIS_X"}, {"D2A", "MAIN_AXIS_Y"}, {"D3A", "MAIN_AXIS_Z"}};
  for (const auto& axis : axes) {
    ASSERT_TRUE(machine.create("motion/axs", std::string("\"") + axis[0] + "\"").ok()) << axis[0];
    const Answer type =
        machine.write(std::string("motion/axs/") + axis[0] + "/cfg/properties", R"({"axsType": "ROTATIONAL"})");
    ASSERT_TRUE(type.ok()) << type.text;
    const Answer added = machine.create(kin + "cfg/kin-axs", std::string(R"({"name": ")") + axis[0] +
                                                                 R"(", "meaning": ")" + axis[1] + R"("})");
    ASSERT_TRUE(added.ok()) << added.text;
  }
  const std::string mcs = kin + "cfg/coord-systems/mcs";
  const Answer created = machine.create(mcs, R"("DELTA")");
  ASSERT_TRUE(created.ok()) << created.text;
  for (const auto& [address, value] : std::vector<std::pair<std::string, std::string>>{
           {mcs + "/DELTA/jnt-trafo", R"("Delta_ThreeAxisRotational")"},
           {mcs + "/DELTA/param/axis-assignment",
            R"({"assignments": [{"axisName": "Rot1", "acsIndex": 0}, {"axisName": "Rot2", "acsIndex": 1}, {"axisName": "Rot3", "acsIndex": 2}]})"},
           {mcs + "/DELTA/param/groups/geometry/l1", R"({"name": "l1", "value_double": 200.0, "unit": "mm"})"},
           {mcs + "/DELTA/param/groups/geometry/l2", R"({"name": "l2", "value_double": 300.0, "unit": "mm"})"},
           {mcs + "/DELTA/param/groups/geometry/l3", R"({"name": "l3", "value_double": 800.0, "unit": "mm"})"},
           {mcs + "/DELTA/param/groups/geometry/l4", R"({"name": "l4", "value_double": 50.0, "unit": "mm"})"},
       }) {
    const Answer written = machine.write(address, value);
    ASSERT_TRUE(written.ok()) << address << ": " << written.text;
  }
  ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
  for (const auto& axis : axes) {
    ASSERT_NO_FATAL_FAILURE(power(axis[0]));
    const Answer add = machine.create(std::string("motion/axs/") + axis[0] + "/cmd/add-to-kin",
                                      R"({"kinName": "D1", "buffered": false})");
    ASSERT_TRUE(add.ok()) << add.text;
  }
  ASSERT_NO_FATAL_FAILURE(enable({"D1A", "D2A", "D3A"}));
  // Every upper arm lowered by 30 degrees: the platform hangs in the middle.
  const std::uint64_t lowered = send("move-direct-abs", R"({"kinPos": )" + vec(30, 30, 30) + R"(, "coordSys": "ACS", "buffered": true})");
  ASSERT_TRUE(reaches(lowered)) << cmdState(lowered) << " " << kinState() << " " << kinDiag().dump();

  const Answer option = machine.create(kin + "cmd/opt-mcs", R"({"permType": "PermOn", "setName": "DELTA"})");
  ASSERT_TRUE(option.ok()) << option.text << " " << kinDiag().dump();
  // Equal joint angles put the platform on the centre line, so x and y must be zero. The height
  // follows from the 800 mm lower arm: -150 - sqrt(800² - 409.8²), about -837.1. The target is set
  // relative to the height read here instead of a fixed number.
  const std::vector<double> start = pos("mcs");
  ASSERT_GE(start.size(), 3u);
  EXPECT_NEAR(start[0], 0.0, 1e-6) << where("mcs");
  EXPECT_NEAR(start[1], 0.0, 1e-6) << where("mcs");
  const std::vector<double> target = {50.0, 30.0, start[2] - 40.0};
  const std::uint64_t line = send("move-abs", R"({"kinPos": )" + vec(target[0], target[1], target[2]) +
                                                  R"(, "coordSys": "MCS", "dynLim": )" + lim() + R"(, "buffered": true})");
  // The platform keeps to the straight from start to target.
  double off = 0.0;
  // The deviation starts at zero and would pass unmeasured, so the samples are counted and more
  // than five are required below.
  size_t samples = 0;
  EXPECT_TRUE(eventually(
      [&] {
        const std::vector<double> p = pos("mcs");
        if (p.size() >= 3) {
          double d[3], q[3];
          for (size_t i = 0; i < 3; ++i) d[i] = target[i] - start[i], q[i] = p[i] - start[i];
          const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
          // The length of the cross product of q and d, divided by the length of d, is the
          // distance from the line. With d = (50, 30, -40), the point q = (25, 15, -20) gives 0,
          // and q = (25, 15, -19) gives 58.3 / 70.7 = 0.82 mm.
          const double cx = q[1] * d[2] - q[2] * d[1], cy = q[2] * d[0] - q[0] * d[2], cz = q[0] * d[1] - q[1] * d[0];
          off = std::max(off, std::sqrt(cx * cx + cy * cy + cz * cz) / len);
          ++samples;
        }
        return cmdState(line) == "DONE" || kinState() == "ERRORSTOP";
      },
      kEventCapMs, 5));
  ASSERT_TRUE(reaches(line)) << cmdState(line) << " " << kinState() << " " << kinDiag().dump();
  EXPECT_GT(samples, 5u);
  EXPECT_LT(off, 1e-6) << "off the straight";
  const std::vector<double> end = pos("mcs");
  ASSERT_GE(end.size(), 3u) << where("mcs");
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(end[i], target[i], 1e-6) << where("mcs");
  const std::vector<double> joints = pos("acs");
  ASSERT_GE(joints.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    // The platform was just shown to be on the target, so the target serves as the lower end of
    // each arm. The 800 is the l3 written above.
    const std::vector<double> e = deltaElbow(k, joints[static_cast<size_t>(k)]);
    const double arm = std::sqrt((target[0] - e[0]) * (target[0] - e[0]) + (target[1] - e[1]) * (target[1] - e[1]) +
                                 (target[2] - e[2]) * (target[2] - e[2]));
    EXPECT_NEAR(arm, 800.0, 1e-6) << "arm " << k << ": " << where("acs");
    // The arm length squares the height difference and so says nothing about its sign; this check
    // does.
    EXPECT_GT(e[2], target[2]) << "the platform hangs below the elbows";
  }
  EXPECT_TRUE(eventually([&] { return std::fabs(position("D1A") - joints[0]) < 1e-3 &&
                                      std::fabs(position("D2A") - joints[1]) < 1e-3 &&
                                      std::fabs(position("D3A") - joints[2]) < 1e-3; },
                         kEventCapMs))
      << position("D1A") << " " << position("D2A") << " " << position("D3A");
  EXPECT_EQ(kinState(), "STANDBY") << kinDiag().dump();
}

// A belt axis (virtual, moving at a velocity), its belt coordinate system
// and the kinematics' belt configuration written through the nodes; a move
// carrying opt-belt-sync waits for the belt, synchronises and then follows
// it: the path's X grows as the belt's value does.
TEST_F(KinExtensionCommandsTest, OptBeltSyncFollowsTheBelt) {
  ASSERT_NO_FATAL_FAILURE(boot());
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  kin = "motion/kin/B1/";
  ASSERT_TRUE(machine.create("motion/kin", R"("B1")").ok());
  for (const auto& [axis, meaning] : {std::pair{"V2", "MAIN_AXIS_X"}, std::pair{"V3", "MAIN_AXIS_Y"}, std::pair{"V4", "MAIN_AXIS_Z"}}) {
    ASSERT_TRUE(machine.create("motion/axs", std::string("\"") + axis + "\"").ok()) << axis;
    const Answer added = machine.create(kin + "cfg/kin-axs",
                                        std::string(R"({"name": ")") + axis + R"(", "meaning": ")" + meaning + R"("})");
    ASSERT_TRUE(added.ok()) << added.text;
  }
  ASSERT_TRUE(machine.create("motion/axs", R"("BELT")").ok());
  // The flag tells how a value gets in: the two coordinate system sets are created as new entries,
  // while the belt and belt-sync settings are written to nodes that exist. With zero offsets and a
  // conversion factor of 1, X on the path can be compared directly with the belt's position.
  for (const auto& [address, value, create] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"motion/axs/BELT/cfg/functions/belt",
            R"({"isBeltAxis": true, "beltValConversionFactor": 1.0, "coordSysNameBeltDefault": "BCS", "nominatorUnit": "mm", "denominatorUnit": "mm"})", false},
           {"motion/cfg/coord-systems/belt-cs/sets",
            R"({"name": "BCS", "offset_xyz": [0.0, 0.0, 0.0], "offset_xyz_units": ["mm", "mm", "mm"], "orientation": [0.0, 0.0, 0.0], "orientation_units": ["deg", "deg", "deg"]})", true},
           {"motion/cfg/coord-systems/ccs/sets",
            R"({"name": "CAM", "offset_xyz": [0.0, 0.0, 0.0], "offset_xyz_units": ["mm", "mm", "mm"], "orientation": [0.0, 0.0, 0.0], "orientation_units": ["deg", "deg", "deg"]})", true},
           {kin + "cfg/functions/belt-sync",
            R"({"belts": [{"name": "BELT", "data": {"distToStartPlane": 0.0, "distToEndPlane": 5000.0, "syncLength": 5000.0, "dynLimFactor": 0.2, "coordSysNameCameraDefault": "CAM", "distToStartPlaneUnit": "mm", "distToEndPlaneUnit": "mm", "syncLengthUnit": "mm"}}]})", false},
       }) {
    const Answer a = create ? machine.create(address, value) : machine.write(address, value);
    ASSERT_TRUE(a.ok()) << address << ": " << a.text;
  }
  ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
  for (const char* axis : {"V2", "V3", "V4"}) {
    ASSERT_NO_FATAL_FAILURE(power(axis));
    const Answer add =
        machine.create(std::string("motion/axs/") + axis + "/cmd/add-to-kin", R"({"kinName": "B1", "buffered": false})");
    ASSERT_TRUE(add.ok()) << add.text;
  }
  // The belt is powered but not added to the kinematics, because it moves by its own command
  // further down.
  ASSERT_NO_FATAL_FAILURE(power("BELT"));
  ASSERT_NO_FATAL_FAILURE(enable({"V2", "V3", "V4"}));

  const Answer option =
      machine.create(kin + "cmd/opt-belt-sync", R"({"permType": "PermOn", "beltName": "BELT", "beltValue": 0.0})");
  ASSERT_TRUE(option.ok()) << option.text << " " << kinDiag().dump();
  // The target 30 mm before the start plane, on the belt.
  const std::uint64_t onBelt = send("move-abs", R"({"kinPos": )" + vec(-30, 20, 0) +
                                                    R"(, "coordSys": "PCS", "dynLim": )" + lim(6000) + R"(, "buffered": true})");
  ASSERT_NE(onBelt, 0u);
  // Time for a path that does not wait to give itself away: it would have left X = 0 by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NEAR(pos("pcs").at(0), 0.0, 1e-9) << "the path waits while the belt stands " << where("pcs");
  EXPECT_EQ(cmdState(onBelt), "ACTIVE") << kinDiag().dump();
  // The belt runs at 1200 mm/min.
  const Answer run = moveTo("BELT", 900.0, 1200.0);
  ASSERT_TRUE(run.ok()) << run.text;
  // Once synchronised, X keeps 30 mm behind the belt.
  ASSERT_TRUE(eventually([&] {
    const std::vector<double> p = pos("pcs");
    // X alone could match by chance, since a path still waiting at 0 fits a belt just passing 30.
    // Y at 20 shows that the path has really moved to the target's line.
    return kinState() == "ERRORSTOP" || (p.size() >= 2 && std::fabs(p[0] - (position("BELT") - 30.0)) < 0.5 && std::fabs(p[1] - 20.0) < 1e-6);
  }, kEventCapMs)) << where("pcs") << " belt " << position("BELT") << " " << kinDiag().dump();
  ASSERT_NE(kinState(), "ERRORSTOP") << kinDiag().dump();
  // X and the belt come from two requests: the belt is read before and
  // after X, and X + 30 lies between the two (the belt only moves forward),
  // however long the requests take.
  struct Sample {
    double beltBefore;
    double x;
    double beltAfter;
  };
  const auto sample = [&] {
    Sample s{};
    s.beltBefore = position("BELT");
    s.x = pos("pcs").at(0);
    s.beltAfter = position("BELT");
    return s;
  };
  // With the belt at 100.0 before and 100.4 after the read, X may be anywhere from 69.5 to 70.9.
  const auto expectBehindTheBelt = [](const Sample& s) {
    EXPECT_GE(s.x + 30.0, s.beltBefore - 0.5) << "the path follows the belt; belt " << s.beltBefore << ".." << s.beltAfter;
    EXPECT_LE(s.x + 30.0, s.beltAfter + 0.5) << "the path follows the belt; belt " << s.beltBefore << ".." << s.beltAfter;
  };
  const Sample first = sample();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Sample second = sample();
  // Half a second at 20 mm/s is about 10 mm, far above the 1 mm asked for. It also keeps the two
  // samples' belt ranges apart, so X has to grow between them.
  EXPECT_GT(second.beltBefore - first.beltAfter, 1.0);
  expectBehindTheBelt(first);
  expectBehindTheBelt(second);
  EXPECT_GT(second.x - first.x, 1.0) << "the path moves with the belt";
  EXPECT_EQ(cmdState(onBelt), "ACTIVE");
  EXPECT_NE(kinState(), "ERRORSTOP") << kinDiag().dump();
}

// The command nodes of a kinematics on the booted host: the core's and
// the two the robotics extension adds (collision avoidance and scripts add
// none); each added node moves to a taught point, and refuses an unknown
// one without stopping the kinematics.
TEST_F(KinExtensionCommandsTest, TheNodesTheExtensionsAddDoWhatTheySay) {
  ASSERT_NO_FATAL_FAILURE(boot());
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  kin = "motion/kin/P1/";
  ASSERT_TRUE(machine.create("motion/kin", R"("P1")").ok());
  for (const auto& [axis, meaning] : {std::pair{"V5", "MAIN_AXIS_X"}, std::pair{"V6", "MAIN_AXIS_Y"}}) {
    ASSERT_TRUE(machine.create("motion/axs", std::string("\"") + axis + "\"").ok()) << axis;
    const Answer added = machine.create(kin + "cfg/kin-axs",
                                        std::string(R"({"name": ")") + axis + R"(", "meaning": ")" + meaning + R"("})");
    ASSERT_TRUE(added.ok()) << added.text;
  }
  ASSERT_TRUE(eventually([&] { return machine.read(kin + "cfg/points").ok(); }, kEventCapMs));
  for (const auto& [name, x, y] : {std::tuple{"T1", 40.0, 10.0}, std::tuple{"T2", 25.0, 15.0}}) {
    ASSERT_TRUE(machine.create(kin + "cfg/points", std::string("\"") + name + "\"").ok()) << name;
    const Answer taught = machine.write(kin + "cfg/points/" + name,
                                        std::string(R"({"name": ")") + name + R"(", "position": {"entries": [{"meaning": "X", "value": )" +
                                            num(x) + R"(}, {"meaning": "Y", "value": )" + num(y) + R"(}]}, "referenceSystem": "MCS"})");
    ASSERT_TRUE(taught.ok()) << taught.text;
  }
  std::vector<std::string> nodes = machine.browse(kin + "cmd");
  // set_difference needs both ranges sorted alike. A name added to core must go in its byte order
  // place, where digits and capitals come before small letters: "move-3D-circle" stands before
  // "move-abs".
  std::sort(nodes.begin(), nodes.end());
  const std::vector<std::string> core = {
      "abort", "acc-override", "circle2d-ccw", "circle2d-cw", "continue", "contour", "err-level",
      "force-acc-override-100-percent", "force-override-100-percent", "group-dis", "group-ena", "interrupt",
      "jog-cont", "jog-incr", "join", "move-3D-circle", "move-abs", "move-direct-abs", "move-direct-async-abs",
      "move-direct-async-ex", "move-direct-async-rel", "move-direct-ex", "move-direct-rel", "move-ex", "move-rel",
      "opt-active-plane", "opt-axs-dyn-lim", "opt-belt-sync", "opt-blend", "opt-cont-motion", "opt-feed-group",
      "opt-mcs", "opt-pcs", "opt-pcs-tool", "opt-poly-trans", "opt-safe-area", "opt-safe-area-exec",
      "opt-set-signal", "opt-switch-on-path", "opt-tool-length", "override", "path-smooth", "reset",
      "reset-signal", "set-signal", "wait-for-signal", "wait-for-signal-reset", "wait-prepare"};
  std::vector<std::string> added;
  std::set_difference(nodes.begin(), nodes.end(), core.begin(), core.end(), std::back_inserter(added));
  EXPECT_EQ(added, (std::vector<std::string>{"move-to-point-direct", "move-to-point-lin"}))
      << testing::PrintToString(nodes);

  ASSERT_NO_FATAL_FAILURE(switchTo("Running"));
  for (const char* axis : {"V5", "V6"}) {
    ASSERT_NO_FATAL_FAILURE(power(axis));
    const Answer add =
        machine.create(std::string("motion/axs/") + axis + "/cmd/add-to-kin", R"({"kinName": "P1", "buffered": false})");
    ASSERT_TRUE(add.ok()) << add.text;
  }
  ASSERT_NO_FATAL_FAILURE(enable({"V5", "V6"}));
  // Running with its axes, the kinematics offers the same nodes.
  std::vector<std::string> running = machine.browse(kin + "cmd");
  std::sort(running.begin(), running.end());
  EXPECT_EQ(running, nodes);
  // The rows run in order, the second from where the first ended: (40, 10) to (25, 15). The axes
  // then travel 15 and 5 mm, and this difference makes their separate profiles leave the straight.
  // A point equal to the start would make the distance formula below divide by zero.
  const struct {
    std::string node;
    std::string point;
    double x, y;
  } rows[] = {{"move-to-point-lin", "T1", 40.0, 10.0}, {"move-to-point-direct", "T2", 25.0, 15.0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.node);
    // The line keeps to its straight; the direct move ends on the point.
    const std::vector<double> start = pos("mcs");
    ASSERT_GE(start.size(), 2u);
    const std::uint64_t id = send(row.node, R"({"pointName": ")" + row.point + R"(", "limits": )" + lim() + R"(, "buffered": true})");
    ASSERT_NE(id, 0u);
    double off = 0.0;
    EXPECT_TRUE(eventually(
        [&] {
          const std::vector<double> p = pos("mcs");
          if (p.size() >= 2) {
            const double dx = row.x - start[0], dy = row.y - start[1];
            // Distance from the straight in the plane. From (40, 10) to (25, 15), a position of
            // (35, 15) gives |-5 * 5 - 5 * -15| / 15.8 = 3.2 mm.
            off = std::max(off, std::fabs((p[0] - start[0]) * dy - (p[1] - start[1]) * dx) / std::hypot(dx, dy));
          }
          return cmdState(id) == "DONE" || kinState() == "ERRORSTOP";
        },
        kEventCapMs, 5));
    EXPECT_EQ(cmdState(id), "DONE") << kinDiag().dump();
    if (row.node == "move-to-point-lin") {
      EXPECT_LT(off, 1e-6) << "off the straight";
    } else {
      // Each axis runs its own profile to the point.
      EXPECT_GT(off, 1e-3) << "a direct move is planned per axis";
    }
    const std::vector<double> end = pos("mcs");
    ASSERT_GE(end.size(), 2u);
    EXPECT_NEAR(end[0], row.x, 1e-6) << where("mcs");
    EXPECT_NEAR(end[1], row.y, 1e-6) << where("mcs");
    EXPECT_EQ(kinState(), "STANDBY") << kinDiag().dump();
    // An unknown point: refused with its reason, which stops the
    // kinematics where it is with the same reason; a reset ends the stop.
    const Answer refused = machine.create(kin + "cmd/" + row.node, R"({"pointName": "P9", "limits": )" + lim() + R"(, "buffered": true})");
    EXPECT_EQ(refused.result, comm::datalayer::DL_CREATION_FAILED) << refused.text;
    EXPECT_NE(refused.text.find("Point 'P9' not found for kinematic 'P1'"), std::string::npos) << refused.text;
    // The refused command does put the kinematics in ERRORSTOP, so the reset below is needed
    // before the next row can move.
    ASSERT_TRUE(eventually([&] { return kinState() == "ERRORSTOP"; }, kEventCapMs)) << kinState();
    EXPECT_EQ(kinDiag().value("diagDescr", ""), "Point 'P9' not found for kinematic 'P1'") << kinDiag().dump();
    EXPECT_NEAR(pos("mcs").at(0), row.x, 1e-6);
    ASSERT_TRUE(machine.create(kin + "cmd/reset", "null").ok());
    ASSERT_TRUE(eventually([&] { return kinState() == "STANDBY"; }, kEventCapMs)) << kinState();
  }
}

}  // namespace
}  // namespace machine_test

// The configuration nodes of an axis as a client meets them on the booted
// machine: the axis collection, the whole configuration and each section,
// with the answers a refusal carries, in Running and in Configuration.

#include "config_node_rows.h"

#include <gtest/gtest.h>

#include "metadata_generated.h"

#include <cstdint>
#include <string>
#include <vector>

namespace machine_test {
namespace {

using comm::datalayer::DlResult;
namespace dl = comm::datalayer;

constexpr std::uint32_t AXS_CFG = 0x090F0051;
constexpr std::uint32_t DEFAULT_DETAIL = 0x0C570101;

class AxisConfigNodesTest : public ConfigNodeRows<AXS_CFG> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
  }

  void switchTo(const std::string& state) {
    const Answer asked = machine.create("motion/cmd/opstate", "\"" + state + "\"");
    ASSERT_TRUE(asked.ok()) << asked.text;
    ASSERT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == state; }, kEventCapMs))
        << machine.text("motion/state/opstate") << machine.output();
  }
};

constexpr const char* X1 = "motion/axs/X1";

TEST_F(AxisConfigNodesTest, SectionsAnswerAsTheirClientsExpect) {
  const std::string x1 = X1;
  const std::string cfg = x1 + "/cfg";
  const std::string fn = cfg + "/functions";
  EXPECT_EQ(machine.browse("motion/axs"), (std::vector<std::string>{"X1", "X2"}));
  // The collection creates; an axis is read, renamed and removed; a
  // section is read and written through its own type.
  const struct {
    std::string address;
    int nodeClass;
    bool read, write, create, remove;
    std::string readType;
    std::string description;
  } metas[] = {
      {"motion/axs", 4, false, false, true, false, "", "name of the axis"},
      {x1, 5, true, true, false, true, "types/datalayer/string", "name of the axis"},
      {cfg, 3, true, true, false, false, "types/motion/axs/cfg", "axis configuration"},
      {cfg + "/lim", 3, true, true, false, false, "types/motion/axs/cfg/lim", "axis limits"},
      {cfg + "/realtime-inputs", 3, true, true, false, false, "types/motion/axs/cfg/realtime-inputs",
       "configuration of real-time inputs"},
      {cfg + "/properties/category", 3, true, true, false, false, "types/motion/axs/cfg/properties/category",
       "axis category"},
      {cfg + "/axisprofile", 3, true, true, false, false, "types/datalayer/string",
       "name of the axis profile this motion object is configured to be connected to"},
      {fn, 3, true, true, false, false, "types/motion/axs/cfg/functions", "axis functions configuration"},
      {fn + "/coupling", 3, true, true, false, false, "types/motion/axs/cfg/functions/coupling",
       "axis functions coupling data"},
      {fn + "/coupling/gantry", 3, true, true, false, false, "types/motion/axs/cfg/functions/coupling/gantry",
       "axis gantry data"},
      {fn + "/belt", 3, true, true, false, false, "types/motion/axs/cfg/functions/belt",
       "configuration of the function 'belt axis'"},
      {fn + "/encoder", 3, true, true, false, false, "types/motion/axs/cfg/functions/encoder",
       "axis encoder properties"},
      {fn + "/filter", 3, true, true, false, false, "types/motion/axs/cfg/functions/filter", "all filter parameters"},
      {fn + "/extrapolation", 3, true, true, false, false, "types/motion/axs/cfg/functions/extrapolation",
       "axis extrapolation properties"},
      {fn + "/coupling/gantry/member", 3, true, true, false, false, "types/datalayer/bool8", "is axis part of a gantry?"},
      {fn + "/coupling/gantry/move-allowed", 3, true, true, false, false, "types/datalayer/bool8",
       "is gantry member allowed to move independent from master?"},
      {fn + "/coupling/gantry/multi-brake-dyn", 3, true, true, false, false, "types/datalayer/bool8",
       "is gantry multiple brake dynamic enabled?"},
      {fn + "/belt/is-belt-axis", 3, true, true, false, false, "types/datalayer/bool8",
       "flag to configure if the axis is a belt axis"},
      {fn + "/belt/belt-coord-sys-name-default", 3, true, true, false, false, "types/datalayer/string",
       "name of the default coordinate system of the belt"},
      {fn + "/maximum-value-monitoring", 3, true, true, false, false, "types/datalayer/bool8",
       "flag, if max value monitoring is active"},
      {fn + "/ignore-axisprofile", 3, true, true, false, false, "types/datalayer/bool8",
       "should profile for this axis be ignored in booting?"},
      {fn + "/open-loop", 3, true, true, false, false, "types/datalayer/bool8", "is open-loop allowed for this axis?"},
      {cfg + "/dev-err-reaction", 3, true, true, false, false, "types/motion/axs/cfg/dev-err-reaction",
       "axis device error reactions"},
      {cfg + "/dev-err-reaction/dev-not-following", 3, true, true, false, false,
       "types/motion/axs/cfg/dev-err-reaction/dev-not-following",
       "define reaction for case: axis device does not follow command values"},
      {cfg + "/dev-err-reaction/e-stop", 3, true, true, false, false, "types/motion/axs/cfg/dev-err-reaction/e-stop",
       "axis estop settings"},
      {cfg + "/dev-err-reaction/user-estop-lim", 3, true, true, false, false,
       "types/motion/axs/cfg/dev-err-reaction/user-estop-lim", "axis estop user set limits"},
      {fn + "/cyclic-status-data", 3, true, true, false, false, "types/motion/axs/cfg/functions/cyclic-status-data",
       "configuration of the axis function cyclic status data"},
      {fn + "/cyclic-status-data/windows", 3, true, true, false, false,
       "types/motion/axs/cfg/functions/cyclic-status-data/windows", "windows for cyclic state data of an axis"},
      {fn + "/safe-motion/drive-safe-limited-speed", 3, true, true, false, false,
       "types/motion/axs/cfg/functions/safe-motion/drive-safe-limited-speed",
       "configuration of the drive function 'safe limited speed' for an axis"},
      {fn + "/pos-mode", 3, true, true, false, false, "types/motion/axs/cfg/functions/pos-mode",
       "axis configuration parameters for position mode"},
      {fn + "/operation-mode-switch", 3, true, true, false, false, "types/motion/axs/cfg/functions/operation-mode-switch",
       "axis operation mode switch properties"},
      {cfg + "/properties", 3, true, true, false, false, "types/motion/axs/cfg/properties",
       "axis configuration properties"},
      {cfg + "/kin-properties", 3, true, true, false, false, "types/motion/axs/cfg/kin-properties",
       "configuration of kinematics properties for axis"},
  };
  for (const auto& m : metas) {
    SCOPED_TRACE(m.address);
    Variant value;
    ASSERT_TRUE(static_cast<int32_t>(machine.client().metadataSync(m.address, &value, "")) >= 0);
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr));
    const auto* meta = flatbuffers::GetRoot<dl::Metadata>(value.getData());
    EXPECT_EQ(static_cast<int>(meta->nodeClass()), m.nodeClass);
    EXPECT_EQ(meta->description()->str(), m.description);
    EXPECT_EQ(meta->descriptionUrl()->str(), "");
    ASSERT_NE(meta->operations(), nullptr);
    EXPECT_EQ(meta->operations()->read(), m.read);
    EXPECT_EQ(meta->operations()->write(), m.write);
    EXPECT_EQ(meta->operations()->create(), m.create);
    EXPECT_EQ(meta->operations()->delete_(), m.remove);
    std::string readType;
    for (size_t i = 0; meta->references() != nullptr && i < meta->references()->size(); ++i) {
      const auto* r = meta->references()->Get(i);
      if (r->type()->str() == "readType") readType = r->targetAddress()->str();
    }
    EXPECT_EQ(readType, m.readType);
  }
  Variant missing;
  EXPECT_EQ(machine.client().metadataSync("motion/axs/X9", &missing, ""), dl::DL_INVALID_ADDRESS);
  const Row running[] = {
      // The axis collection.
      {CREATE, "motion/axs", R"("1X")", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL, "Invalid axis name: 1X", ""},
      {CREATE, "motion/axs", R"("Abcdefghijklmnopq")", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL,
       "Invalid axis name: Abcdefghijklmnopq", ""},
      {READ, x1, "", dl::DL_OK, 0, "", R"({"value": "X1"})"},
      {READ, "motion/axs/X9", "", dl::DL_INVALID_ADDRESS, 0x0C560201, "Address invalid", ""},
      {WRITE, "motion/axs/X2", R"("9bad")", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Invalid new axis name: 9bad", ""},
      // Real-time inputs: each size on its own; an absent one becomes 0.
      {WRITE, cfg + "/realtime-inputs", R"({"double_array_size": 1001, "int64_array_size": 5})", dl::DL_INVALID_VALUE,
       DEFAULT_DETAIL, "Array size for type double too great for Axis X1 (received: 1001; limit: 1000).", ""},
      {READ, cfg + "/realtime-inputs", "", dl::DL_OK, 0, "", R"({"double_array_size": 20, "int64_array_size": 5})"},
      {WRITE, cfg + "/realtime-inputs", R"({"int64_array_size": 7})", dl::DL_OK, 0, "", ""},
      {READ, cfg + "/realtime-inputs", "", dl::DL_OK, 0, "", R"({"double_array_size": 0, "int64_array_size": 7})"},
      // Limits in the units a request names.
      {READ, cfg + "/lim", R"({"velPosUnit": "mm/s", "posMinUnit": "m"})", dl::DL_OK, 0, "",
       R"({"velPos": 100.0, "velPosUnit": "mm/s", "posMin": -1.0, "posMinUnit": "m", "velNegUnit": "mm/min"})"},
      {READ, cfg + "/lim", R"({"velPosUnit": "bogus"})", dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL,
       "unsupported unit bogus given", ""},
      // The whole configuration: a request selects, a wrong object type applies nothing.
      {READ, cfg, R"({"lim": {"velPosUnit": "mm/s"}})", dl::DL_OK, 0, "", R"({"lim": {"velPos": 100.0}})"},
      {WRITE, cfg, R"({"objectType": "Kinematics", "realtimeInputs": {"double_array_size": 3}})", dl::DL_TYPE_MISMATCH,
       DEFAULT_DETAIL, "Invalid object type string Kinematics.", ""},
      {READ, cfg + "/realtime-inputs", "", dl::DL_OK, 0, "", R"({"double_array_size": 0})"},
      // Category and axis profile stay while Running, unless written unchanged.
      {WRITE, cfg + "/properties/category", R"({"category": "ENCODERAXS"})", dl::DL_SUBMODULE_FAILURE, 0x0C560203,
       "Axis category cannot be set in running state", ""},
      {WRITE, cfg + "/properties/category", R"({"category": "DRIVEAXS"})", dl::DL_OK, 0, "", ""},
      {WRITE, cfg + "/axisprofile", R"("other")", dl::DL_SUBMODULE_FAILURE, 0x0C560203,
       "Axisprofile cannot be set in running state", ""},
      {WRITE, cfg + "/axisprofile", R"("X1")", dl::DL_OK, 0, "", ""},
      // Properties.
      {WRITE, cfg + "/properties", R"({"axsType": "UNDEFINED"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Axis type missing.", ""},
      {WRITE, cfg + "/properties", R"({"axsType": "ROTATIONAL"})", dl::DL_INVALID_VALUE, 0x0C56024C,
       "Axis type can be changed only in configuration mode.", ""},
      // The filter takes a cut-off frequency in hertz, then from its unit;
      // a unit alone applies 0 in that unit.
      {WRITE, fn + "/filter", R"({"cutoffFrequencyUnit": "Hz"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Can't set value Filter cutoff frequency=0.000000 Hz", ""},
      {WRITE, fn + "/filter", R"({"cutoffFrequency": 100.0, "cutoffFrequencyUnit": "Hz"})", dl::DL_OK, 0, "", ""},
      {READ, fn + "/filter", "", dl::DL_OK, 0, "", R"({"cutoffFrequency": 100.0, "cutoffFrequencyUnit": "Hz"})"},
      {WRITE, fn + "/filter", R"({"cutoffFrequency": 1e6})", dl::DL_INVALID_VALUE, 0x0C550293,
       "The cutoff frequency should in range of 0.000 and ", ""},
      // The encoder's filter fields are the axis filter's; a feed constant
      // unit alone applies 0 in that unit.
      {READ, fn + "/encoder", "", dl::DL_OK, 0, "", R"({"cutoffFrequency": 100.0})"},
      {WRITE, fn + "/encoder", R"({"feedConst": 5.0, "feedConstUnit": "mm"})", dl::DL_OK, 0, "", ""},
      {READ, fn + "/encoder", "", dl::DL_OK, 0, "", R"({"feedConst": 5.0, "feedConstUnit": "mm"})"},
      {WRITE, fn + "/encoder", R"({"feedConstUnit": "mm"})", dl::DL_OK, 0, "", ""},
      {READ, fn + "/encoder", "", dl::DL_OK, 0, "", R"({"feedConst": 0.0})"},
      {WRITE, fn + "/encoder", R"({"feedConst": 10.0, "feedConstUnit": "mm"})", dl::DL_OK, 0, "", ""},
      // Extrapolation and operation mode switch times in the unit given.
      {WRITE, fn + "/extrapolation", R"({"extrapolationTime": 2.0, "extrapolationTimeUnit": "ms"})", dl::DL_OK, 0, "",
       ""},
      {READ, fn + "/extrapolation", R"({"extrapolationTime": 0, "extrapolationTimeUnit": "ms"})", dl::DL_OK, 0, "",
       R"({"extrapolationTime": 2.0, "extrapolationTimeUnit": "ms"})"},
      {WRITE, fn + "/operation-mode-switch", R"({"extrapolationTime": 4.0, "extrapolationTimeUnit": "ms"})", dl::DL_OK,
       0, "", ""},
      {READ, fn + "/operation-mode-switch", "", dl::DL_OK, 0, "", R"({"extrapolationTime": 0.004})"},
      {WRITE, fn + "/pos-mode", R"({"shortestWayWindow": 1.0, "shortestWayWindowUnit": "Nm"})",
       dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL, "Invalid unit", ""},
      // Belt: the nominator unit is needed for the factor.
      {WRITE, fn + "/belt", R"({"isBeltAxis": false})", dl::DL_INVALID_CONFIGURATION, DEFAULT_DETAIL,
       "Cannot write beltValConversionFactor because of missing nominator unit. Address: " + fn + "/belt", ""},
      {WRITE, fn + "/belt", R"({"beltValConversionFactor": 0.5, "nominatorUnit": "mm", "denominatorUnit": "m"})",
       dl::DL_INVALID_OPERATION_MODE, 0x0C5602A0,
       "Writing of axis belt configuration (beltValConversionFactor) is only allowed in state SETUP and SERVICE", ""},
      // Safe limited speed, cyclic status data and its windows.
      {WRITE, fn + "/safe-motion/drive-safe-limited-speed", R"({"enable": true})", dl::DL_INVALID_VALUE,
       DEFAULT_DETAIL, "Can't set value velSLS=0.000000 mm/min", ""},
      {READ, fn + "/safe-motion/drive-safe-limited-speed", "", dl::DL_OK, 0, "", R"({"enable": true})"},
      {WRITE, fn + "/cyclic-status-data", R"({"remanent": true})", dl::DL_OK, 0, "", ""},
      {READ, fn + "/cyclic-status-data", R"({"remanent": false})", dl::DL_OK, 0, "", R"({"remanent": true})"},
      {WRITE, fn + "/cyclic-status-data/windows", R"({"inPos": 0.5, "inPosUnit": "mm", "standstill": 5.0,
          "inVel": 5.0, "inTrq": 1.0})", dl::DL_OK, 0, "", ""},
      {READ, fn + "/cyclic-status-data/windows", R"({"inPosUnit": "m"})", dl::DL_OK, 0, "",
       R"({"inPos": 0.0005, "inPosUnit": "m", "standstill": 5.0})"},
      // Functions: its own flags whatever the request names.
      {WRITE, fn, R"({"openLoop": true})", dl::DL_OK, 0, "", ""},
      {READ, fn, R"({"belt": {}})", dl::DL_OK, 0, "", R"({"openLoop": true, "belt": {"isBeltAxis": false}})"},
      {WRITE, fn + "/coupling/gantry", R"({"moveAllowed": true})", dl::DL_OK, 0, "", ""},
      {READ, fn + "/coupling", R"({"gantry": {"member": false}})", dl::DL_OK, 0, "",
       R"({"gantry": {"moveAllowed": true}})"},
      // Device error reactions.
      {WRITE, cfg + "/dev-err-reaction/dev-not-following", R"({"reaction": -1})", dl::DL_INVALID_CONFIGURATION,
       DEFAULT_DETAIL, "Invalid reaction for case: axis device does not follow command values", ""},
      {WRITE, cfg + "/dev-err-reaction/e-stop", R"({"noErr": 1, "deviceLightErr": 7})", dl::DL_INVALID_CONFIGURATION,
       DEFAULT_DETAIL, "Invalid E-Stop type setttings on DevErrType of DEVICE_LIGHT_ERR.", ""},
      {READ, cfg + "/dev-err-reaction/e-stop", "", dl::DL_OK, 0, "", R"({"noErr": 1, "deviceLightErr": 0})"},
      {WRITE, cfg + "/dev-err-reaction/user-estop-lim", R"({"jrkDec": 1.0})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Can't set value dec=0.000000 m/s^2", ""},
      {READ, cfg + "/dev-err-reaction", R"({"userEstopLim": {"jrkDecUnit": "m/s^3"}})", dl::DL_OK, 0, "",
       R"({"userEstopLim": {"jrkDec": 1.0, "dec": 2.0}})"},
      {WRITE, cfg + "/kin-properties", R"({"accReserve": -0.5})", dl::DL_OK, 0, "", ""},
      {READ, cfg + "/kin-properties", "", dl::DL_OK, 0, "", R"({"accReserve": -0.5, "jrkReserve": 1.0})"},
      // A factor that is not finite is refused; the other factor of the write is applied.
      {WRITE, cfg + "/kin-properties", R"({"accReserve": nan, "jrkReserve": 0.5})", dl::DL_SUBMODULE_FAILURE,
       DEFAULT_DETAIL, "Invalid value nan for accReserve given (is not a number)", ""},
      {WRITE, cfg + "/kin-properties", R"({"accReserve": 0.3, "jrkReserve": -inf})", dl::DL_SUBMODULE_FAILURE,
       DEFAULT_DETAIL, "Invalid value -inf for jrkReserve given (is infinite)", ""},
      {WRITE, cfg, R"({"kinProperties": {"jrkReserve": inf}})", dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL,
       "Invalid value inf for jrkReserve given (is infinite)", ""},
      // A negative jerk reserve too: its root at a curve is fatal in the cycle.
      {WRITE, cfg + "/kin-properties", R"({"jrkReserve": -0.5})", dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL,
       "Invalid value -0.500000 for jrkReserve given (is negative)", ""},
      {WRITE, cfg, R"({"kinProperties": {"accReserve": 0.3, "jrkReserve": -0.5}})", dl::DL_SUBMODULE_FAILURE,
       DEFAULT_DETAIL, "Invalid value -0.500000 for jrkReserve given (is negative)", ""},
      {READ, cfg + "/kin-properties", "", dl::DL_OK, 0, "", R"({"accReserve": 0.3, "jrkReserve": 0.5})"},
  };
  for (const Row& row : running) ASSERT_NO_FATAL_FAILURE(run(row));

  // Requests that change X2 alone, and the refusals of each node's own
  // checks; a read afterwards shows what stayed.
  const std::string x2 = "motion/axs/X2";
  const std::string cfg2 = x2 + "/cfg";
  const std::string fn2 = cfg2 + "/functions";
  const std::string err2 = cfg2 + "/dev-err-reaction";
  constexpr std::uint32_t SYS_CFG = 0x090F0053;
  const Row sections[] = {
      // The axis collection: a name must be a string; the motion system
      // refuses objects while Running.
      {CREATE, "motion/axs", R"({"type": "uint32", "value": 5})", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "type of data no string", ""},
      {CREATE, "motion/axs", R"("")", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL, "Invalid axis name: ", ""},
      {REMOVE, "motion/axs/*", "", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL, "Can not remove axis: *", ""},
      {WRITE, x2, "5.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "type of data no string", ""},
      {WRITE, "motion/axs/X9", R"("X8")", dl::DL_INVALID_ADDRESS, 0x0C560201, "Address invalid", ""},
      {CREATE, "motion/axs", R"("X3")", dl::DL_INVALID_CONFIGURATION, 0x0C560203, "current state: Running", "",
       SYS_CFG},
      {REMOVE, x2, "", dl::DL_INVALID_CONFIGURATION, 0x0C560203, "current state: Running", "", SYS_CFG},
      {WRITE, x2, R"("X5")", dl::DL_INVALID_CONFIGURATION, 0x0C560203, "current state: Running", "", SYS_CFG},
      {BROWSE, "motion/axs", "", dl::DL_OK, 0, "", R"(["X1", "X2"])"},
      // The whole configuration.
      {READ, cfg, "", dl::DL_OK, 0, "",
       R"({"objectType": "Axis", "lim": {}, "functions": {}, "properties": {}, "units": {}, "kinProperties": {},
           "devErrReaction": {"devNotFollowing": {"reaction": 4}}, "realtimeInputs": {"double_array_size": 0}})"},
      {READ, cfg, R"({"realtimeInputs": {}})", dl::DL_OK, 0, "", R"({"realtimeInputs": {"int64_array_size": 7}})",
       AXS_CFG, {{"objectType", 0}, {"lim", 2}, {"functions", 3}, {"properties", 4}, {"units", 5}, {"devErrReaction", 7}}},
      {READ, cfg, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis configuration request data", ""},
      {WRITE, cfg2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis configuration data", ""},
      {WRITE, cfg2, R"({"objectType": "Axis", "realtimeInputs": {"double_array_size": 30, "int64_array_size": 2}})",
       dl::DL_OK, 0, "", ""},
      {READ, cfg2 + "/realtime-inputs", "", dl::DL_OK, 0, "", R"({"double_array_size": 30, "int64_array_size": 2})"},
      // A refused limit does not keep the real-time inputs from being applied.
      {WRITE, cfg2, R"({"lim": {"posMinUnit": "bogus"}, "realtimeInputs": {"double_array_size": 40}})",
       dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL, "Unsupported unit bogus given", ""},
      {READ, cfg2 + "/realtime-inputs", "", dl::DL_OK, 0, "", R"({"double_array_size": 40, "int64_array_size": 0})"},
      // Real-time inputs.
      {WRITE, cfg2 + "/realtime-inputs", R"({"double_array_size": 1000, "int64_array_size": 1000})", dl::DL_OK, 0,
       "", ""},
      {WRITE, cfg2 + "/realtime-inputs", R"({"double_array_size": 1001, "int64_array_size": 1001})",
       dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Array size for type double too great for Axis X2 (received: 1001; limit: 1000).", ""},
      {READ, cfg2 + "/realtime-inputs", "", dl::DL_OK, 0, "", R"({"double_array_size": 1000, "int64_array_size": 1000})"},
      {WRITE, cfg2 + "/realtime-inputs", "{}", dl::DL_OK, 0, "", ""},
      {READ, cfg2 + "/realtime-inputs", "", dl::DL_OK, 0, "", R"({"double_array_size": 0, "int64_array_size": 0})"},
      {READ, cfg2 + "/realtime-inputs", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration request data for real-time inputs of Axis X2.", ""},
      {WRITE, cfg2 + "/realtime-inputs", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration data for real-time inputs of Axis X2.", ""},
      // Limits: every value is tried, the first refusal answers.
      {READ, cfg2 + "/lim", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis limit configuration data", ""},
      {WRITE, cfg2 + "/lim", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis limit data.", ""},
      {WRITE, cfg2 + "/lim", R"({"posMin": -2000, "posMinUnit": "m", "posMax": 900, "posMaxUnit": "mm",
          "velPos": 100, "velPosUnit": "mm/s", "velNeg": 100, "velNegUnit": "mm/s", "acc": 1, "accUnit": "m/s^2",
          "dec": 1, "decUnit": "m/s^2", "jrkAcc": 0, "jrkAccUnit": "m/s^3", "jrkDec": 0, "jrkDecUnit": "m/s^3",
          "trqPos": 0, "trqPosUnit": "Nm", "trqNeg": 0, "trqNegUnit": "Nm"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Can't set value posMin=-2000.000000 m", ""},
      {READ, cfg2 + "/lim", R"({"posMaxUnit": "mm", "velNegUnit": "mm/s"})", dl::DL_OK, 0, "",
       R"({"posMax": 900.0, "posMaxUnit": "mm", "velNeg": 100.0, "velNegUnit": "mm/s", "jrkAcc": 0.0})"},
      {WRITE, cfg2 + "/lim", R"({"posMin": -2000, "posMinUnit": "mm", "posMax": 900, "posMaxUnit": "mm",
          "velPos": 100, "velPosUnit": "mm/s", "velNeg": 100, "velNegUnit": "mm/s", "acc": 1, "accUnit": "m/s^2",
          "dec": 1, "decUnit": "m/s^2", "jrkAcc": 0, "jrkAccUnit": "m/s^3", "jrkDec": 0, "jrkDecUnit": "m/s^3",
          "trqPos": 0, "trqPosUnit": "Nm", "trqNeg": 0, "trqNegUnit": "Nm"})", dl::DL_OK, 0, "", ""},
      {READ, cfg2 + "/lim", R"({"posMinUnit": "mm"})", dl::DL_OK, 0, "", R"({"posMin": -2000.0, "posMinUnit": "mm"})"},
      // Category.
      {READ, cfg + "/properties/category", "", dl::DL_OK, 0, "", R"({"category": "DRIVEAXS"})"},
      {WRITE, cfg + "/properties/category", R"("ENCODERAXS")", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid data type: String expected", ""},
      {WRITE, cfg + "/properties/category", "{}", dl::DL_OK, 0, "", ""},
      // Axis profile name.
      {WRITE, cfg + "/axisprofile", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid data type: String expected",
       ""},
      {READ, "motion/axs/X9/cfg/axisprofile", "", dl::DL_INVALID_ADDRESS, DEFAULT_DETAIL, "Object not found", ""},
      {WRITE, "motion/axs/X9/cfg/axisprofile", R"("X9")", dl::DL_INVALID_ADDRESS, 0x0C560201, "", "", SYS_CFG},
      // Functions: the members a request names and the three flags.
      {READ, fn, "", dl::DL_OK, 0, "",
       R"({"coupling": {}, "posMode": {}, "extrapolation": {}, "encoder": {}, "driveSafeLimitedSpeed": {},
           "cyclicStatusData": {}, "operationModeSwitch": {}, "belt": {}, "filter": {}, "openLoop": true})"},
      {READ, fn, R"({"filter": {}})", dl::DL_OK, 0, "", R"({"filter": {}})", AXS_CFG,
       {{"coupling", 0}, {"posMode", 2}, {"extrapolation", 3}, {"encoder", 4}, {"driveSafeLimitedSpeed", 5},
        {"cyclicStatusData", 6}, {"operationModeSwitch", 7}, {"belt", 11}}},
      {READ, fn, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis function configuration request data.", ""},
      {WRITE, fn2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis function configuration data.", ""},
      {WRITE, fn2, R"({"ignoreAxisProfile": true})", dl::DL_OK, 0, "", ""},
      {READ, fn2 + "/ignore-axisprofile", "", dl::DL_OK, 0, "", R"({"value": true})"},
      {WRITE, fn2, R"({"ignoreAxisProfile": false})", dl::DL_OK, 0, "", ""},
      {READ, fn2 + "/ignore-axisprofile", "", dl::DL_OK, 0, "", R"({"value": false})"},
      // The encoder goes before the extrapolation and its failure ends the write.
      {WRITE, fn2, R"({"encoder": {"resolution": 0}, "extrapolation": {"extrapolationTime": 3.0,
          "extrapolationTimeUnit": "ms"}})", dl::DL_FAILED, DEFAULT_DETAIL, "Can not write configuration", "", SYS_CFG},
      {READ, fn2 + "/extrapolation", R"({"extrapolationTime": 0, "extrapolationTimeUnit": "ms"})", dl::DL_OK, 0, "",
       R"({"extrapolationTime": 0.0})"},
      // Coupling and gantry.
      {READ, fn2 + "/coupling", "", dl::DL_OK, 0, "", R"({"gantry": {}})"},
      {READ, fn2 + "/coupling", R"({"syncMotion": {}})", dl::DL_OK, 0, "", "", AXS_CFG, {{"gantry", 0}}},
      {READ, fn2 + "/coupling", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid axis coupling configuration request data.", ""},
      {WRITE, fn2 + "/coupling", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis coupling configuration data.",
       ""},
      {WRITE, fn2 + "/coupling/gantry", "{}", dl::DL_OK, 0, "", ""},
      {READ, fn + "/coupling/gantry", R"({"member": true})", dl::DL_OK, 0, "", R"({"member": false})", AXS_CFG,
       {{"moveAllowed", 1}, {"multiBrakeDyn", 2}}},
      {READ, fn2 + "/coupling/gantry", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid gantry configuration request data.", ""},
      {WRITE, fn2 + "/coupling/gantry", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid gantry configuration data.",
       ""},
      // Belt: units of the factor.
      {READ, fn2 + "/belt", R"({"nominatorUnit": "mm", "denominatorUnit": "m"})", dl::DL_OK, 0, "",
       R"({"beltValConversionFactor": 1.0, "isBeltAxis": false, "coordSysNameBeltDefault": ""})"},
      {READ, fn2 + "/belt", "", dl::DL_OK, 0, "", R"({"nominatorUnit": "mm", "denominatorUnit": "mm"})"},
      {READ, fn2 + "/belt", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid belt axis configuration request data for Axis X2.", ""},
      {WRITE, fn2 + "/belt", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid belt axis configuration data for Axis X2.", ""},
      {WRITE, fn2 + "/belt", R"({"beltValConversionFactor": 1.0, "nominatorUnit": "deg"})",
       dl::DL_INVALID_CONFIGURATION, DEFAULT_DETAIL,
       "Unknown/unsupported unit as conversion nominator given: deg; Expected: linear position unit", ""},
      {WRITE, fn2 + "/belt", R"({"beltValConversionFactor": 1.0, "nominatorUnit": "mm", "denominatorUnit": "deg"})",
       dl::DL_INVALID_CONFIGURATION, DEFAULT_DETAIL,
       "Unknown/unsupported unit as conversion denominator given: deg; Expected: linear position unit for linear axis",
       ""},
      {WRITE, fn2 + "/belt/belt-coord-sys-name-default", R"("")", dl::DL_OK, 0, "", ""},
      {WRITE, fn2 + "/belt/belt-coord-sys-name-default", R"("Belt1")", dl::DL_INVALID_OPERATION_MODE, DEFAULT_DETAIL,
       "Write failed", "", SYS_CFG},
      {READ, fn2 + "/belt/belt-coord-sys-name-default", "", dl::DL_OK, 0, "", R"({"value": ""})"},
      // Encoder: a request selects the fields answered; a refused setter
      // leaves the frame's answer.
      {READ, fn2 + "/encoder", R"({"resolution": 0})", dl::DL_OK, 0, "", R"({"resolution": 1048576})", AXS_CFG,
       {{"feedConst", 3}, {"cutoffFrequency", 5}, {"inputRevLoadGear", 1}}},
      {WRITE, fn2 + "/encoder", R"({"resolution": 0, "inputRevLoadGear": 4})", dl::DL_FAILED, DEFAULT_DETAIL,
       "Can not write configuration", "", SYS_CFG},
      {READ, fn2 + "/encoder", R"({"inputRevLoadGear": 0, "resolution": 0})", dl::DL_OK, 0, "",
       R"({"inputRevLoadGear": 4, "resolution": 1048576})"},
      {WRITE, fn2 + "/encoder", R"({"filterType": 8})", dl::DL_FAILED, DEFAULT_DETAIL, "Can not write configuration",
       "", SYS_CFG},
      {READ, fn2 + "/encoder", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid encoder axis configuration request data.", ""},
      {WRITE, fn2 + "/encoder", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid encoder axis configuration data.",
       ""},
      {WRITE, fn2 + "/encoder", "{}", dl::DL_OK, 0, "", ""},
      // Filter: the type stays applied when the frequency is refused.
      {WRITE, fn2 + "/filter", R"({"filterType": "LOW_PASS_ORDER_2_BUTTERWORTH", "cutoffFrequency": 0})",
       dl::DL_INVALID_VALUE, 0x0C550293, "The cutoff frequency should in range of 0.000 and ", ""},
      {READ, fn2 + "/filter", R"({"filterType": "NONE"})", dl::DL_OK, 0, "",
       R"({"filterType": "LOW_PASS_ORDER_2_BUTTERWORTH"})", AXS_CFG, {{"cutoffFrequency", 1}, {"cutoffFrequencyUnit", 2}}},
      {WRITE, fn2 + "/filter", R"({"filterType": "NONE"})", dl::DL_OK, 0, "", ""},
      {READ, fn2 + "/filter", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid filter configuration request data.",
       ""},
      {WRITE, fn2 + "/filter", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid filter configuration data.", ""},
      {WRITE, fn2 + "/filter", "{}", dl::DL_OK, 0, "", ""},
      // Extrapolation: the flag stays applied when the time is refused.
      {WRITE, fn2 + "/extrapolation", R"({"extrapolateActual": true, "extrapolationTime": nan})",
       dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL, "Invalid value nan for extrapolation time given (is not a number)", ""},
      {READ, fn2 + "/extrapolation", R"({"extrapolateActual": false})", dl::DL_OK, 0, "",
       R"({"extrapolateActual": true})", AXS_CFG, {{"extrapolationTime", 1}, {"extrapolationTimeUnit", 2}}},
      {WRITE, fn2 + "/extrapolation", R"({"extrapolationTimeUnit": "ms"})", dl::DL_OK, 0, "", ""},
      {READ, fn2 + "/extrapolation", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid axis properties configuration request data.", ""},
      {WRITE, fn2 + "/extrapolation", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid axis extrapolation configuration data.", ""},
      // Device error reactions: a refused e-stop type stops the sections after it.
      {READ, err2, R"({"eStop": {}})", dl::DL_OK, 0, "", R"({"eStop": {"noErr": 0, "deviceFatalErr": 0}})", AXS_CFG,
       {{"userEstopLim", 0}, {"devNotFollowing", 2}}},
      {READ, err2, R"({"userEstopLim": {"decUnit": "bogus"}})", dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL,
       "unsupported unit bogus given", ""},
      {READ, err2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis limit configuration data", ""},
      {WRITE, err2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis device error reaction data.", ""},
      {WRITE, err2, R"({"eStop": {"deviceLightErr": 5, "deviceCriticalErr": 1}, "devNotFollowing": {"reaction": 1}})",
       dl::DL_INVALID_CONFIGURATION, DEFAULT_DETAIL, "Invalid E-Stop type setttings on DevErrType of DEVICE_LIGHT_ERR.",
       ""},
      {READ, err2 + "/e-stop", "", dl::DL_OK, 0, "", R"({"deviceCriticalErr": 1, "deviceLightErr": 0})"},
      {READ, err2 + "/dev-not-following", "", dl::DL_OK, 0, "", R"({"reaction": 4})"},
      // The reaction to a device that does not follow.
      {WRITE, err2 + "/dev-not-following", R"({"reaction": 1})", dl::DL_OK, 0, "", ""},
      {WRITE, err2 + "/dev-not-following", R"({"reaction": 5})", dl::DL_INVALID_CONFIGURATION, DEFAULT_DETAIL,
       "Invalid reaction for case: axis device does not follow command values", ""},
      {WRITE, err2 + "/dev-not-following", "{}", dl::DL_OK, 0, "", ""},
      {READ, err2 + "/dev-not-following", "", dl::DL_OK, 0, "", R"({"reaction": 1})"},
      {READ, err2 + "/dev-not-following", "{}", dl::DL_OK, 0, "", "", AXS_CFG, {{"reaction", 0}}},
      {READ, err2 + "/dev-not-following", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid request data for reaction if axis device does not follow command values", ""},
      {WRITE, err2 + "/dev-not-following", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid write data for reaction if axis device does not follow command values", ""},
      // E-stop settings: -1 leaves a class, the first refusal in field order answers.
      {WRITE, err2 + "/e-stop", R"({"noDeviceErrInfo": -2, "deviceFieldbusErr": 7})", dl::DL_INVALID_CONFIGURATION,
       DEFAULT_DETAIL, "Invalid E-Stop type setttings on DevErrType of NO_DEVICE_ERR_INFO.", ""},
      {WRITE, err2 + "/e-stop", R"({"noErr": -1, "noDeviceErrInfo": -1, "deviceLightErr": -1, "deviceFieldbusErr": -1,
          "deviceCriticalErr": -1, "deviceFatalErr": -1})", dl::DL_OK, 0, "", ""},
      {WRITE, err2 + "/e-stop", R"({"deviceFieldbusErr": 2})", dl::DL_OK, 0, "", ""},
      {READ, err2 + "/e-stop", R"({"noErr": 0, "deviceFieldbusErr": 0})", dl::DL_OK, 0, "",
       R"({"noErr": 0, "deviceFieldbusErr": 2})", AXS_CFG,
       {{"noDeviceErrInfo", 1}, {"deviceLightErr", 2}, {"deviceCriticalErr", 4}, {"deviceFatalErr", 5}}},
      {READ, err2 + "/e-stop", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid axis E-Stop type setting request data.", ""},
      {WRITE, err2 + "/e-stop", "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis E-Stop type settings data.",
       ""},
  };
  for (const Row& row : sections) ASSERT_NO_FATAL_FAILURE(run(row));

  // The sections of X2 with units or plain factors: what a write applies
  // of a table, what a request selects, and each node's own refusals.
  const std::string estop2 = err2 + "/user-estop-lim";
  const std::string csd2 = fn2 + "/cyclic-status-data";
  const std::string win2 = csd2 + "/windows";
  const std::string sls2 = fn2 + "/safe-motion/drive-safe-limited-speed";
  const std::string pos2 = fn2 + "/pos-mode";
  const std::string oms2 = fn2 + "/operation-mode-switch";
  const std::string prop2 = cfg2 + "/properties";
  const std::string kinp2 = cfg2 + "/kin-properties";
  const Row units[] = {
      // User e-stop limits: both values always written, each on its own.
      {READ, estop2, "", dl::DL_OK, 0, "", R"({"dec": 2.0, "decUnit": "m/s^2", "jrkDec": 0.0, "jrkDecUnit": "m/s^3"})"},
      {READ, estop2, R"({"decUnit": "mm/s^2"})", dl::DL_OK, 0, "",
       R"({"dec": 2000.0, "decUnit": "mm/s^2", "jrkDecUnit": "m/s^3"})"},
      {READ, estop2, R"({"jrkDecUnit": "bogus"})", dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL,
       "unsupported unit bogus given", ""},
      {WRITE, estop2, R"({"dec": 3.0, "jrkDec": 4.0})", dl::DL_OK, 0, "", ""},
      {WRITE, estop2, R"({"dec": 5.0})", dl::DL_OK, 0, "", ""},
      {READ, estop2, "", dl::DL_OK, 0, "", R"({"dec": 5.0, "jrkDec": 0.0})"},
      {WRITE, estop2, R"({"jrkDec": 6.0})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Can't set value dec=0.000000 m/s^2",
       ""},
      {READ, estop2, "", dl::DL_OK, 0, "", R"({"dec": 5.0, "jrkDec": 6.0})"},
      {WRITE, estop2, R"({"dec": 0.005, "decUnit": "mm/s^2", "jrkDec": 1.0})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Can't set value dec=0.005000 mm/s^2", ""},
      {WRITE, estop2, R"({"dec": 0.01, "decUnit": "mm/s^2", "jrkDec": 0.0})", dl::DL_OK, 0, "", ""},
      {READ, estop2, R"({"decUnit": "mm/s^2"})", dl::DL_OK, 0, "", R"({"dec": 0.01, "jrkDec": 0.0})"},
      {WRITE, estop2, R"({"dec": 3.0, "jrkDec": -1.0})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Can't set value jrkDec=-1.000000 m/s^3", ""},
      {WRITE, estop2, R"({"dec": 4.0, "decUnit": "bogus", "jrkDec": 2.0})", dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL,
       "Unsupported unit bogus given", ""},
      {READ, estop2, "", dl::DL_OK, 0, "", R"({"dec": 3.0, "jrkDec": 2.0})"},
      {READ, estop2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis limit configuration data", ""},
      {WRITE, estop2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis limit data.", ""},
      // Cyclic status data: a request selects; an absent part stays.
      {READ, csd2, "", dl::DL_OK, 0, "", R"({"remanent": false, "windows": {"inTrq": 10.0, "inTrqUnit": "Nm"}})"},
      {WRITE, csd2, R"({"remanent": true})", dl::DL_OK, 0, "", ""},
      {READ, csd2, R"({"remanent": false})", dl::DL_OK, 0, "", R"({"remanent": true})", AXS_CFG, {{"windows", 0}}},
      {READ, csd2, R"({"windows": {"inTrqUnit": "kNm"}})", dl::DL_OK, 0, "",
       R"({"remanent": false, "windows": {"inTrq": 0.01, "inTrqUnit": "kNm"}})"},
      {READ, csd2, "{}", dl::DL_OK, 0, "", R"({"remanent": false})", AXS_CFG, {{"windows", 0}}},
      {WRITE, csd2, R"({"windows": {"inTrq": 2.0}})", dl::DL_OK, 0, "", ""},
      {READ, win2, "", dl::DL_OK, 0, "", R"({"standstill": 0.0, "inVel": 0.0, "inPos": 0.0, "inTrq": 2.0})"},
      {READ, csd2, R"({"remanent": true})", dl::DL_OK, 0, "", R"({"remanent": true})"},
      {WRITE, csd2, R"({"remanent": false})", dl::DL_OK, 0, "", ""},
      {READ, csd2, R"({"remanent": true})", dl::DL_OK, 0, "", R"({"remanent": false})"},
      {WRITE, csd2, R"({"windows": {"inTrq": nan, "inPos": 1.0, "inPosUnit": "m"}})", dl::DL_SUBMODULE_FAILURE,
       DEFAULT_DETAIL, "Invalid value nan for inTrq given (is not a number)", ""},
      {READ, win2, R"({"inPosUnit": "m"})", dl::DL_OK, 0, "", R"({"inPos": 1.0, "inPosUnit": "m", "inTrq": 2.0})"},
      {READ, csd2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration request data for cyclic status data of Axis X2.", ""},
      {WRITE, csd2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration data for cyclic status data of Axis X2.", ""},
      // Its windows: an absent window is 0, a refused one leaves the others.
      {WRITE, win2, R"({"inTrq": 3.0})", dl::DL_OK, 0, "", ""},
      {READ, win2, R"({"inPosUnit": "m"})", dl::DL_OK, 0, "", R"({"inPos": 0.0, "standstill": 0.0, "inTrq": 3.0})"},
      {WRITE, win2, R"({"inPos": 1.0, "inPosUnit": "m"})", dl::DL_OK, 0, "", ""},
      {READ, win2, R"({"inPosUnit": "m"})", dl::DL_OK, 0, "", R"({"inPos": 1.0, "inPosUnit": "m", "inTrq": 0.0})"},
      {WRITE, win2, R"({"standstill": nan, "inPos": -1.0, "inPosUnit": "m", "inTrq": 4.0})", dl::DL_SUBMODULE_FAILURE,
       DEFAULT_DETAIL, "Invalid value nan for standstill given (is not a number)", ""},
      {READ, win2, R"({"inPosUnit": "m"})", dl::DL_OK, 0, "", R"({"inPos": -1.0, "inTrq": 4.0})"},
      {READ, win2, R"({"inPosUnit": "bogus"})", dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL,
       "unsupported unit bogus given", ""},
      {READ, win2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis limit configuration data", ""},
      {WRITE, win2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid windows for cyclic state data of an axis.",
       ""},
      // Drive safe-limited speed: the switch is applied whatever the limit gives.
      {READ, sls2, R"({"velSLSUnit": "m/s"})", dl::DL_OK, 0, "",
       R"({"velSLS": 0.001, "velSLSUnit": "m/s", "enable": false})"},
      {WRITE, sls2, R"({"enable": true})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL, "Can't set value velSLS=0.000000 ",
       ""},
      {WRITE, sls2, R"({"velSLS": 1e-9, "velSLSUnit": "m/s"})", dl::DL_OK, 0, "", ""},
      {WRITE, sls2, R"({"velSLS": 5e-10, "velSLSUnit": "m/s"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Can't set value velSLS=0.000000 m/s", ""},
      {READ, sls2, R"({"velSLSUnit": "m/s"})", dl::DL_OK, 0, "", R"({"velSLS": 1e-9, "enable": true})"},
      {WRITE, sls2, R"({"velSLS": 2.0, "velSLSUnit": "bogus", "enable": false})", dl::DL_SUBMODULE_FAILURE,
       DEFAULT_DETAIL, "Unsupported unit bogus given", ""},
      {READ, sls2, R"({"velSLSUnit": "m/s"})", dl::DL_OK, 0, "", R"({"velSLS": 1e-9, "enable": false})"},
      {READ, sls2, R"({"velSLSUnit": "bogus"})", dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL,
       "unsupported unit bogus given", ""},
      {READ, sls2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration request data for safe limited speed of Axis X2.", ""},
      {WRITE, sls2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid configuration data for safe limited speed of Axis X2.", ""},
      // Position mode: an absent window is 0; a request without it reads nothing.
      {WRITE, pos2, R"({"shortestWayWindow": -2.0, "shortestWayWindowUnit": "m"})", dl::DL_OK, 0, "", ""},
      {READ, pos2, R"({"shortestWayWindow": 0, "shortestWayWindowUnit": "m"})", dl::DL_OK, 0, "",
       R"({"shortestWayWindow": -2.0, "shortestWayWindowUnit": "m"})"},
      {READ, pos2, R"({"shortestWayWindowUnit": "m"})", dl::DL_OK, 0, "", "", AXS_CFG,
       {{"shortestWayWindow", 0}, {"shortestWayWindowUnit", 1}}},
      {WRITE, pos2, "{}", dl::DL_OK, 0, "", ""},
      {READ, pos2, "", dl::DL_OK, 0, "", R"({"shortestWayWindow": 0.0})"},
      {WRITE, pos2, R"({"shortestWayWindow": inf})", dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL,
       "Invalid value inf for shortestWayWindow given (is infinite)", ""},
      {READ, pos2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis properties configuration request data.",
       ""},
      {WRITE, pos2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis position mode configuration data.", ""},
      // Operation mode switch: an absent time changes nothing.
      {WRITE, oms2, R"({"extrapolationTime": 4.0, "extrapolationTimeUnit": "ms"})", dl::DL_OK, 0, "", ""},
      {WRITE, oms2, R"({"extrapolationTimeUnit": "s"})", dl::DL_OK, 0, "", ""},
      {READ, oms2, R"({"extrapolationTime": 0, "extrapolationTimeUnit": "ms"})", dl::DL_OK, 0, "",
       R"({"extrapolationTime": 4.0, "extrapolationTimeUnit": "ms"})"},
      {READ, oms2, R"({"extrapolationTimeUnit": "ms"})", dl::DL_OK, 0, "", "", AXS_CFG,
       {{"extrapolationTime", 0}, {"extrapolationTimeUnit", 1}}},
      {WRITE, oms2, R"({"extrapolationTime": 1.0, "extrapolationTimeUnit": "mm"})", dl::DL_SUBMODULE_FAILURE,
       DEFAULT_DETAIL, "Invalid unit", ""},
      {WRITE, oms2, R"({"extrapolationTime": -1.0, "extrapolationTimeUnit": "s"})", dl::DL_OK, 0, "", ""},
      {READ, oms2, R"({"extrapolationTime": 0, "extrapolationTimeUnit": "s"})", dl::DL_OK, 0, "",
       R"({"extrapolationTime": -1.0})"},
      {READ, oms2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid axis operation-mode-switch configuration request data.", ""},
      {WRITE, oms2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis operation-mode-switch configuration data.",
       ""},
      // Properties: a request selects; an invalid type stops the write.
      {READ, prop2, "", dl::DL_OK, 0, "",
       R"({"axsType": "LINEAR", "modulo": false, "category": {"category": "DRIVEAXS"}})"},
      {READ, prop2, R"({"modulo": true})", dl::DL_OK, 0, "", R"({"modulo": false})", AXS_CFG,
       {{"axsType", 0}, {"moduloValue", 2}, {"moduloValueUnit", 3}, {"category", 4}}},
      {READ, prop2, R"({"moduloValueUnit": "m"})", dl::DL_OK, 0, "", "", AXS_CFG,
       {{"axsType", 0}, {"modulo", 1}, {"moduloValue", 2}, {"moduloValueUnit", 3}, {"category", 4}}},
      {WRITE, prop2, "{}", dl::DL_OK, 0, "", ""},
      {WRITE, prop2, R"({"axsType": "linear", "modulo": true})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Axis type missing.", ""},
      {WRITE, prop2, R"({"axsType": "ROTATIONAL", "modulo": true, "moduloValue": 0.5, "moduloValueUnit": "m"})",
       dl::DL_INVALID_VALUE, 0x0C56024C, "Axis type can be changed only in configuration mode.", ""},
      {READ, prop2, R"({"axsType": "", "modulo": false, "moduloValue": 0, "moduloValueUnit": "m"})", dl::DL_OK, 0, "",
       R"({"axsType": "LINEAR", "modulo": true, "moduloValue": 0.5, "moduloValueUnit": "m"})"},
      {WRITE, prop2, R"({"axsType": "LINEAR", "modulo": false})", dl::DL_OK, 0, "", ""},
      {WRITE, prop2, R"({"moduloValue": 0.0, "moduloValueUnit": "m"})", dl::DL_INVALID_VALUE, DEFAULT_DETAIL,
       "Can't set value moduloValue=0.000000 m", ""},
      {WRITE, prop2, R"({"moduloValue": 1.0, "moduloValueUnit": "deg"})", dl::DL_SUBMODULE_FAILURE, DEFAULT_DETAIL,
       "Invalid unit", ""},
      {READ, prop2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis properties configuration request data.",
       ""},
      {WRITE, prop2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL, "Invalid axis properties configuration data.", ""},
      // Kinematics properties: plain factors, each field on its own.
      {READ, kinp2, "", dl::DL_OK, 0, "", R"({"accReserve": 0.2, "jrkReserve": 1.0})"},
      {READ, kinp2, R"({"accReserve": 5})", dl::DL_OK, 0, "", R"({"accReserve": 0.2})", AXS_CFG, {{"jrkReserve", 1}}},
      {READ, kinp2, "{}", dl::DL_OK, 0, "", "", AXS_CFG, {{"accReserve", 0}, {"jrkReserve", 1}}},
      {WRITE, kinp2, R"({"jrkReserve": 0.5})", dl::DL_OK, 0, "", ""},
      {WRITE, kinp2, R"({"accReserve": 0})", dl::DL_OK, 0, "", ""},
      {READ, kinp2, "", dl::DL_OK, 0, "", R"({"accReserve": 0.0, "jrkReserve": 0.5})"},
      {READ, kinp2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid axis properties configuration request data for axis X2.", ""},
      {WRITE, kinp2, "1.0", dl::DL_TYPE_MISMATCH, DEFAULT_DETAIL,
       "Invalid axis properties configuration data for axis X2.", ""},
  };
  for (const Row& row : units) ASSERT_NO_FATAL_FAILURE(run(row));

  // An empty value (no data) is a value that is given: the sections refuse
  // it as request data, and every node refuses it as written data.
  const struct {
    bool write;
    std::string address;
    DlResult result;
    std::string text;
  } empties[] = {
      {false, cfg2, dl::DL_TYPE_MISMATCH, "Invalid axis configuration request data"},
      {false, cfg2 + "/realtime-inputs", dl::DL_TYPE_MISMATCH,
       "Invalid configuration request data for real-time inputs of Axis X2."},
      {false, cfg2 + "/lim", dl::DL_TYPE_MISMATCH, "Invalid axis limit configuration data"},
      {false, fn2, dl::DL_TYPE_MISMATCH, "Invalid axis function configuration request data."},
      {false, fn2 + "/coupling", dl::DL_TYPE_MISMATCH, "Invalid axis coupling configuration request data."},
      {false, fn2 + "/coupling/gantry", dl::DL_TYPE_MISMATCH, "Invalid gantry configuration request data."},
      {false, fn2 + "/belt", dl::DL_TYPE_MISMATCH, "Invalid belt axis configuration request data for Axis X2."},
      {false, fn2 + "/encoder", dl::DL_TYPE_MISMATCH, "Invalid encoder axis configuration request data."},
      {false, fn2 + "/filter", dl::DL_TYPE_MISMATCH, "Invalid filter configuration request data."},
      {false, fn2 + "/extrapolation", dl::DL_TYPE_MISMATCH, "Invalid axis properties configuration request data."},
      {false, err2, dl::DL_TYPE_MISMATCH, "Invalid axis limit configuration data"},
      {false, err2 + "/dev-not-following", dl::DL_TYPE_MISMATCH,
       "Invalid request data for reaction if axis device does not follow command values"},
      {false, err2 + "/e-stop", dl::DL_TYPE_MISMATCH, "Invalid axis E-Stop type setting request data."},
      {false, estop2, dl::DL_TYPE_MISMATCH, "Invalid axis limit configuration data"},
      {false, csd2, dl::DL_TYPE_MISMATCH, "Invalid configuration request data for cyclic status data of Axis X2."},
      {false, win2, dl::DL_TYPE_MISMATCH, "Invalid axis limit configuration data"},
      {false, sls2, dl::DL_TYPE_MISMATCH, "Invalid configuration request data for safe limited speed of Axis X2."},
      {false, pos2, dl::DL_TYPE_MISMATCH, "Invalid axis properties configuration request data."},
      {false, oms2, dl::DL_TYPE_MISMATCH, "Invalid axis operation-mode-switch configuration request data."},
      {false, prop2, dl::DL_TYPE_MISMATCH, "Invalid axis properties configuration request data."},
      {false, kinp2, dl::DL_TYPE_MISMATCH, "Invalid axis properties configuration request data for axis X2."},
      {true, "motion/axs", dl::DL_TYPE_MISMATCH, "type of data no string"},
      {true, x2, dl::DL_TYPE_MISMATCH, "type of data no string"},
      {true, cfg2, dl::DL_TYPE_MISMATCH, "Invalid axis configuration data"},
      {true, cfg2 + "/realtime-inputs", dl::DL_TYPE_MISMATCH, "Invalid configuration data for real-time inputs of Axis X2."},
      {true, cfg2 + "/lim", dl::DL_TYPE_MISMATCH, "Invalid axis limit data."},
      {true, cfg2 + "/properties/category", dl::DL_TYPE_MISMATCH, "Invalid data type: String expected"},
      {true, cfg2 + "/axisprofile", dl::DL_TYPE_MISMATCH, "Invalid data type: String expected"},
      {true, fn2, dl::DL_TYPE_MISMATCH, "Invalid axis function configuration data."},
      {true, fn2 + "/coupling", dl::DL_TYPE_MISMATCH, "Invalid axis coupling configuration data."},
      {true, fn2 + "/coupling/gantry", dl::DL_TYPE_MISMATCH, "Invalid gantry configuration data."},
      {true, fn2 + "/belt", dl::DL_TYPE_MISMATCH, "Invalid belt axis configuration data for Axis X2."},
      {true, fn2 + "/encoder", dl::DL_TYPE_MISMATCH, "Invalid encoder axis configuration data."},
      {true, fn2 + "/filter", dl::DL_TYPE_MISMATCH, "Invalid filter configuration data."},
      {true, fn2 + "/extrapolation", dl::DL_TYPE_MISMATCH, "Invalid axis extrapolation configuration data."},
      {true, err2, dl::DL_TYPE_MISMATCH, "Invalid axis device error reaction data."},
      {true, err2 + "/dev-not-following", dl::DL_TYPE_MISMATCH,
       "Invalid write data for reaction if axis device does not follow command values"},
      {true, err2 + "/e-stop", dl::DL_TYPE_MISMATCH, "Invalid axis E-Stop type settings data."},
      {true, estop2, dl::DL_TYPE_MISMATCH, "Invalid axis limit data."},
      {true, csd2, dl::DL_TYPE_MISMATCH, "Invalid configuration data for cyclic status data of Axis X2."},
      {true, win2, dl::DL_TYPE_MISMATCH, "Invalid windows for cyclic state data of an axis."},
      {true, sls2, dl::DL_TYPE_MISMATCH, "Invalid configuration data for safe limited speed of Axis X2."},
      {true, pos2, dl::DL_TYPE_MISMATCH, "Invalid axis position mode configuration data."},
      {true, oms2, dl::DL_TYPE_MISMATCH, "Invalid axis operation-mode-switch configuration data."},
      {true, prop2, dl::DL_TYPE_MISMATCH, "Invalid axis properties configuration data."},
      {true, kinp2, dl::DL_TYPE_MISMATCH, "Invalid axis properties configuration data for axis X2."},
  };
  for (const auto& e : empties) {
    SCOPED_TRACE(e.address + (e.write ? " write" : " read"));
    Variant value;
    ASSERT_TRUE(static_cast<int32_t>(value.setType(comm::datalayer::VariantType::EMPTY)) >= 0);
    const DlResult got = e.write ? (e.address == "motion/axs" ? machine.client().createSync(e.address, &value, "")
                                                               : machine.client().writeSync(e.address, &value, ""))
                                 : machine.client().readSync(e.address, &value, "");
    ASSERT_EQ(got, e.result);
    ASSERT_EQ(value.getType(), comm::datalayer::VariantType::FLATBUFFERS);
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Diagnosis>(nullptr));
    const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
    EXPECT_EQ(d->mainDiagnosisCode(), AXS_CFG);
    EXPECT_EQ(d->detailedDiagnosisCode(), DEFAULT_DETAIL);
    ASSERT_NE(d->dynamicDescription(), nullptr);
    EXPECT_EQ(d->dynamicDescription()->str().rfind(e.text, 0), 0u) << d->dynamicDescription()->str();
  }

  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  const Row configuration[] = {
      {WRITE, cfg + "/axisprofile", R"("other")", dl::DL_OK, 0, "", ""},
      {READ, cfg + "/axisprofile", "", dl::DL_OK, 0, "", R"({"value": "other"})"},
      {WRITE, cfg + "/properties/category", R"({"category": "ENCODERAXS"})", dl::DL_OK, 0, "", ""},
      {READ, cfg + "/properties", R"({"category": {}})", dl::DL_OK, 0, "", R"({"category": {"category": "ENCODERAXS"}})"},
      // The new axis keeps the configuration of the one it replaced.
      {READ, cfg + "/axisprofile", "", dl::DL_OK, 0, "", R"({"value": "other"})"},
      {WRITE, fn + "/belt", R"({"beltValConversionFactor": 0.5, "nominatorUnit": "mm", "denominatorUnit": "m"})",
       dl::DL_OK, 0, "", ""},
      {READ, fn + "/belt", R"({"nominatorUnit": "mm", "denominatorUnit": "m"})", dl::DL_OK, 0, "",
       R"({"beltValConversionFactor": 0.5, "nominatorUnit": "mm", "denominatorUnit": "m"})"},
      {READ, fn + "/belt", "", dl::DL_OK, 0, "", R"({"beltValConversionFactor": 0.0005, "denominatorUnit": "mm"})"},
  };
  for (const Row& row : configuration) ASSERT_NO_FATAL_FAILURE(run(row));

  // Axes come and go and are renamed in Configuration.
  const Row objects[] = {
      {CREATE, "motion/axs", R"("X3")", dl::DL_OK, 0, "", ""},
      // The motion system's own diagnosis of a refusal.
      {CREATE, "motion/axs", R"("X1")", dl::DL_INVALID_CONFIGURATION, 0x0C560205, "", "", SYS_CFG},
      {WRITE, "motion/axs/X3", R"("X2")", dl::DL_INVALID_CONFIGURATION, 0x0C560205, "old name: X3; new name: X2", "",
       SYS_CFG},
      {BROWSE, "motion/axs", "", dl::DL_OK, 0, "", R"(["X1", "X2", "X3"])"},
      {WRITE, "motion/axs/X3", R"("X4")", dl::DL_OK, 0, "", R"({"type": "uint32", "value": 1048576})"},
      {READ, "motion/axs/X4", "", dl::DL_OK, 0, "", R"({"value": "X4"})"},
      {READ, "motion/axs/X3", "", dl::DL_INVALID_ADDRESS, 0x0C560201, "Address invalid", ""},
      {REMOVE, "motion/axs/X4", "", dl::DL_OK, 0, "", ""},
      {REMOVE, "motion/axs/X4", "", dl::DL_INVALID_CONFIGURATION, 0x0C560201, "", "", SYS_CFG},
      {BROWSE, "motion/axs", "", dl::DL_OK, 0, "", R"(["X1", "X2"])"},
      {WRITE, cfg + "/axisprofile", R"("")", dl::DL_OK, 0, "", ""},
      {READ, cfg + "/axisprofile", "", dl::DL_OK, 0, "", R"({"value": ""})"},
      // The limits of a whole table go to the axis that its category switch made.
      {WRITE, cfg, R"({"properties": {"category": {"category": "DRIVEAXS"}}, "lim": {"posMin": -900,
          "posMinUnit": "mm", "posMax": 800, "posMaxUnit": "mm", "velPos": 100, "velPosUnit": "mm/s", "velNeg": 100,
          "velNegUnit": "mm/s", "acc": 1, "accUnit": "m/s^2", "dec": 1, "decUnit": "m/s^2", "jrkAcc": 0,
          "jrkAccUnit": "m/s^3", "jrkDec": 0, "jrkDecUnit": "m/s^3", "trqPos": 0, "trqPosUnit": "Nm", "trqNeg": 0,
          "trqNegUnit": "Nm"}})", dl::DL_OK, 0, "", ""},
      {READ, cfg + "/properties/category", "", dl::DL_OK, 0, "", R"({"category": "DRIVEAXS"})"},
      {READ, cfg + "/lim", R"({"posMaxUnit": "mm"})", dl::DL_OK, 0, "", R"({"posMax": 800.0})"},
  };
  for (const Row& row : objects) ASSERT_NO_FATAL_FAILURE(run(row));
}

}  // namespace
}  // namespace machine_test

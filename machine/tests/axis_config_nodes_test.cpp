// The configuration nodes of an axis as a client meets them on the booted
// machine: the axis collection, the whole configuration and each section,
// with the answers a refusal carries, in Running and in Configuration.

#include "machine_steps.h"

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

class AxisConfigNodesTest : public MachineSteps {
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

  enum Op { CREATE, WRITE, READ };
  struct Row {
    Op op;
    std::string address;
    std::string value;   // written, or the read's request data
    DlResult result;
    std::uint32_t detail;  // of a refusal
    std::string text;      // of a refusal, its start
    std::string expect;    // fields a read answers (a JSON object's subset)
  };

  void run(const Row& row) {
    SCOPED_TRACE(row.address + " " + row.value);
    Answer a;
    switch (row.op) {
      case CREATE: a = machine.create(row.address, row.value); break;
      case WRITE: a = machine.write(row.address, row.value); break;
      case READ: a = machine.read(row.address, row.value); break;
    }
    ASSERT_EQ(a.result, row.result) << a.text << " " << a.value.dump();
    if (a.result.isFailed()) {
      const size_t brace = a.text.find('{');
      ASSERT_NE(brace, std::string::npos) << a.text;
      const Json d = Json::parse(a.text.substr(brace), nullptr, false);
      EXPECT_EQ(d.value("mainDiagnosisCode", 0u), AXS_CFG) << a.text;
      EXPECT_EQ(d.value("detailedDiagnosisCode", 0u), row.detail) << a.text;
      EXPECT_EQ(d.value("dynamicDescription", std::string()).rfind(row.text, 0), 0u) << a.text;
    } else if (!row.expect.empty()) {
      const Json want = Json::parse(row.expect);
      EXPECT_TRUE(jsonContains(a.value, want)) << a.value.dump() << " lacks " << want.dump();
    }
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
  } metas[] = {
      {"motion/axs", 4, false, false, true, false, ""},
      {x1, 5, true, true, false, true, "types/datalayer/string"},
      {cfg + "/lim", 3, true, true, false, false, "types/motion/axs/cfg/lim"},
      {cfg + "/axisprofile", 3, true, true, false, false, "types/datalayer/string"},
      {fn + "/filter", 3, true, true, false, false, "types/motion/axs/cfg/functions/filter"},
  };
  for (const auto& m : metas) {
    SCOPED_TRACE(m.address);
    Variant value;
    ASSERT_TRUE(machine.client().metadataSync(m.address, &value).isSuccess());
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr));
    const auto* meta = flatbuffers::GetRoot<dl::Metadata>(value.getData());
    EXPECT_EQ(static_cast<int>(meta->nodeClass()), m.nodeClass);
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
  EXPECT_EQ(machine.client().metadataSync("motion/axs/X9", &missing), dl::DL_INVALID_ADDRESS);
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
      // A factor that is not finite refuses the whole write.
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
      {READ, cfg + "/kin-properties", "", dl::DL_OK, 0, "", R"({"accReserve": -0.5, "jrkReserve": 1.0})"},
  };
  for (const Row& row : running) ASSERT_NO_FATAL_FAILURE(run(row));

  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  const Row configuration[] = {
      {WRITE, cfg + "/axisprofile", R"("other")", dl::DL_OK, 0, "", ""},
      {READ, cfg + "/axisprofile", "", dl::DL_OK, 0, "", R"({"value": "other"})"},
      {WRITE, cfg + "/properties/category", R"({"category": "ENCODERAXS"})", dl::DL_OK, 0, "", ""},
      {READ, cfg + "/properties", R"({"category": {}})", dl::DL_OK, 0, "", R"({"category": {"category": "ENCODERAXS"}})"},
      {WRITE, fn + "/belt", R"({"beltValConversionFactor": 0.5, "nominatorUnit": "mm", "denominatorUnit": "m"})",
       dl::DL_OK, 0, "", ""},
      {READ, fn + "/belt", R"({"nominatorUnit": "mm", "denominatorUnit": "m"})", dl::DL_OK, 0, "",
       R"({"beltValConversionFactor": 0.5, "nominatorUnit": "mm", "denominatorUnit": "m"})"},
      {READ, fn + "/belt", "", dl::DL_OK, 0, "", R"({"beltValConversionFactor": 0.0005, "denominatorUnit": "mm"})"},
  };
  for (const Row& row : configuration) ASSERT_NO_FATAL_FAILURE(run(row));
}

}  // namespace
}  // namespace machine_test

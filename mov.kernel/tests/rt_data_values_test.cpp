// Real-time values of a real axis: converted into the units the axis is
// configured with, and the command type read from the command active in
// the cycle the record is copied.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cfg/rt/rt_data.h"
#include "motion/core/cfg/rt/rt_data_mgr.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/data_mgr/data_provider_mgr.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/system/cycle_timing.h"
#include "motion/core/testing/timing_feed.h"
#include "recording_dia.h"
#include "rt_memory_doubles.h"
#include "test_axs_cmd.h"
#include "testing/fp_guard.h"
#include "testing/axis_with_factory.h"

using namespace motion::core;
using namespace motion::core::cfg::rt;
namespace dl = comm::datalayer;

namespace {

constexpr MotionResult OK = 0x140000;

template <typename Base>
struct AxisRecordT : Base {
  void fpSetUp() override {
    axis = std::make_unique<testing_support::AxisWithFactory<ObjAxs>>("X", &stm, &factory, nullptr);
    ASSERT_EQ(axis->init({}, nullptr, nullptr, nullptr), OK);
    ASSERT_TRUE(mgr.init(&memory, &objects, &providers));
    ASSERT_TRUE(record.init(axis.get(), &mgr));
  }
  void fpTearDown() override {
    record.clearRTData();
    axis.reset();
  }
  template <typename T>
  T at(std::uint32_t offset) const {
    T value{};
    std::memcpy(&value, memory.memory->bytes.data() + offset, sizeof(T));
    return value;
  }

  rtdouble::FactoryDouble memory;
  data_mgr::DataProviderMgr providers;
  kernel_test::FixedStateMachine stm;
  obj_manager::ObjectManager objects{&stm};
  RTDataMgr mgr;
  kernel_test::TestAxsFactory factory;  // outlives the axis
  std::unique_ptr<ObjAxs> axis;
  RTData<IObj> record;
};

struct UnitCase {
  const char* what;
  bool rotational;
  UnitValueType valueType;
  Unit unit;
  const char* name;
  double si;        // the value the axis holds
  double expected;  // what the memory shows
};

using AxisRecord = AxisRecordT<testing_support::FpCleanTest>;
class AxisUnits : public AxisRecordT<testing_support::FpCleanTestWithParam<UnitCase>> {};

TEST_P(AxisUnits, ValuesAreWrittenInTheUnitsOfTheAxis) {
  const UnitCase& c = GetParam();
  if (c.rotational) {
    ASSERT_TRUE(this->axis->getAxsCfg()->setAxisType(cfg::AXS_TYPE_ROTATIONAL));
  }
  ASSERT_TRUE(this->axis->getAxsCfg()->getUnitCfg()->setUnit(c.valueType, c.unit)) << c.what;
  auto& a = *this->axis;
  a.getData()->setIpoPos(c.si);
  a.getData()->setIpoVel(c.si);
  a.getData()->getVelOverrideData().setOverrideValueUser(c.si);
  ASSERT_TRUE(this->record.setRTData({c.name, "state/diag/exec-tick"}));
  ASSERT_TRUE(this->record.copy());
  EXPECT_NEAR(this->template at<double>(0), c.expected, 1e-9 * std::fabs(c.expected) + 1e-12) << c.what;
  EXPECT_EQ(this->template at<std::uint64_t>(8), a.getExecTick()) << "integers are never scaled";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AxisUnits,
    ::testing::Values(UnitCase{"position in mm", false, UnitValueType::POSITION, UNIT_MM, "state/values/ipo/pos", 0.25,
                               250.0},
                      UnitCase{"velocity in mm/min", false, UnitValueType::VELOCITY, UNIT_MM_PER_MIN,
                               "state/values/ipo/vel", 0.5, 30000.0},
                      UnitCase{"rotational position in rad", true, UnitValueType::POSITION, UNIT_RAD,
                               "state/values/ipo/pos", 180.0, std::numbers::pi},
                      UnitCase{"an override has no unit", false, UnitValueType::POSITION, UNIT_MM,
                               "state/values/override", 0.5, 0.5}));

// The unit of an axis value and the kind of axis it applies to; another
// object type leaves both outputs as the caller set them.
TEST_F(AxisRecord, TheUnitOfAValueComesFromTheAxisConfiguration) {
  ASSERT_TRUE(axis->getAxsCfg()->getUnitCfg()->setUnit(UnitValueType::VELOCITY, UNIT_MM_PER_MIN));
  Unit unit = static_cast<Unit>(0);
  UnitObjType kind = static_cast<UnitObjType>(0);
  RTDataHelper::getUnitFromObj(axis.get(), ObjectType::Axis, UnitValueType::VELOCITY, unit, kind);
  EXPECT_EQ(unit, UNIT_MM_PER_MIN);
  EXPECT_EQ(kind, UNIT_OBJ_LINEAR);
  ASSERT_TRUE(axis->getAxsCfg()->setAxisType(cfg::AXS_TYPE_ROTATIONAL));
  RTDataHelper::getUnitFromObj(axis.get(), ObjectType::Axis, UnitValueType::VELOCITY, unit, kind);
  EXPECT_EQ(kind, UNIT_OBJ_ROTATIONAL);
  unit = UNIT_NONE;
  kind = UNIT_OBJ_ANY;
  RTDataHelper::getUnitFromObj(axis.get(), ObjectType::Undefined, UnitValueType::VELOCITY, unit, kind);
  EXPECT_EQ(unit, UNIT_NONE);
  EXPECT_EQ(kind, UNIT_OBJ_ANY);
}

TEST_F(AxisRecord, TheCommandTypeFollowsTheCommandActiveInTheCycle) {
  ASSERT_TRUE(record.setRTData({"state/cmd-type", "state/interrupt", "state/opstate/plcopen"}));
  ASSERT_EQ(memory.memory->bytes.size(), 4u + 1 + 4) << "a boolean takes one byte";
  ASSERT_TRUE(record.copy());
  EXPECT_EQ(at<std::uint32_t>(0), static_cast<std::uint32_t>(AXS_CMD_DUMMY)) << "the dummy command after init";
  EXPECT_EQ(at<std::uint32_t>(5), static_cast<std::uint32_t>(axis->getStm()->getState()));

  // A severe error switches the E-stop command in with the next cycle.
  axis->setErrLevel(ErrLevel::SEVERE, true);
  ASSERT_EQ(axis->prepareForRunning(), OK);
  axis->determineState();
  axis->execute();
  ASSERT_NE(axis->getActiveCommand(), nullptr);
  ASSERT_TRUE(record.copy());
  EXPECT_EQ(at<std::uint32_t>(0), static_cast<std::uint32_t>(AXS_CMD_ESTOP));
}

// The longest execution time of the axis in its cycle is published from
// the axis' own timing; the three catalogues list it where they place it.
TEST_F(AxisRecord, TheLongestExecutionTimeIsTheAxisTiming) {
  auto* timing = dynamic_cast<CycleTiming*>(axis->getTiming());
  ASSERT_NE(timing, nullptr);
  ASSERT_TRUE(record.setRTData({"state/diag/exec-time/max"}));
  ASSERT_EQ(memory.memory->bytes.size(), 8u);
  ASSERT_TRUE(record.copy());
  EXPECT_EQ(at<std::uint64_t>(0), 0u);
  ASSERT_TRUE(motion::core::testing::measureUs(*timing, 57));
  ASSERT_TRUE(motion::core::testing::measureUs(*timing, 12));
  ASSERT_TRUE(record.copy());
  EXPECT_EQ(at<std::uint64_t>(0), 57u);

  const auto nameAt = [&](ObjectType type, std::size_t index) {
    const auto& list = mgr.getAllowedRTData(type);
    return index < list.size() ? list[index].name : std::string();
  };
  EXPECT_EQ(mgr.getAllowedRTData(ObjectType::Axis).size(), 40u);
  EXPECT_EQ(nameAt(ObjectType::Axis, 31), "state/diag/exec-time/max");
  EXPECT_EQ(nameAt(ObjectType::Axis, 32), "state/diag/invalid-at-telegrams");
  EXPECT_EQ(mgr.getAllowedRTData(ObjectType::Kinematics).size(), 32u);
  EXPECT_EQ(nameAt(ObjectType::Kinematics, 24), "state/diag/exec-time/max");
  EXPECT_EQ(mgr.getAllowedRTData(ObjectType::Undefined).size(), 4u);
  EXPECT_EQ(nameAt(ObjectType::Undefined, 3), "state/diag/exec-time/max");
  EXPECT_TRUE(mgr.getAllowedRTData(static_cast<ObjectType>(3)).empty()) << "no catalogue for other kinds";
}

// A container whose object has no source of its kind (a kinematics value
// bound to an axis) writes zeros of its size instead of calling a getter on
// nothing, and one that was never bound computes no unit factor.
TEST_F(AxisRecord, AContainerWithoutItsSourceWritesZeros) {
  const auto written = [](IRTDataContainer& c) {
    std::vector<unsigned char> bytes(c.getSize() + 1, 0xAB);
    c.copyData(bytes.data());
    return bytes;
  };
  const auto zerosThenGuard = [](std::size_t size) {
    std::vector<unsigned char> bytes(size + 1, 0);
    bytes.back() = 0xAB;
    return bytes;
  };
  const auto prototype = [&](const char* name) -> const IRTDataContainer* {
    for (const auto& entry : mgr.getAllowedRTData(ObjectType::Kinematics)) {
      if (entry.name == name) return entry.prototype;
    }
    return nullptr;
  };
  struct Case {
    const char* name;
    std::uint32_t size;
  };
  const Case cases[] = {{"state/values/ipo/vel", 8u}, {"state/values/ipo/pos", 128u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IRTDataContainer* proto = prototype(c.name);
    ASSERT_NE(proto, nullptr);
    std::unique_ptr<IRTDataContainer> container(proto->clone());
    ASSERT_EQ(container->getSize(), c.size);
    container->setUnitConvFctr(&objects, ObjectType::Kinematics);
    EXPECT_EQ(written(*container), zerosThenGuard(c.size)) << "unbound";
    EXPECT_FALSE(container->setDataObj(static_cast<IObj*>(nullptr)));
    EXPECT_FALSE(container->setDataObj(static_cast<ISystem*>(nullptr))) << "an object's container takes no system";
    ASSERT_TRUE(container->setDataObj(static_cast<IObj*>(axis.get())));
    container->setUnitConvFctr(&objects, ObjectType::Kinematics);
    EXPECT_EQ(written(*container), zerosThenGuard(c.size)) << "bound to an axis";
    std::unique_ptr<IRTDataContainer> copy(container->clone());
    EXPECT_EQ(written(*copy), zerosThenGuard(c.size)) << "its clone";
  }
}

// An external value writes what the provider manager's read delivers: the
// last value of a withdrawn provider, also through a clone; a read of the
// wrong kind delivers nothing and writes zero.
TEST_F(AxisRecord, AnExternalValueWritesWhatTheReadDelivers) {
  ASSERT_EQ(providers.registerProviderFct(
                "motion/axs/X/ext", data_mgr::ProviderFctDouble([](double& v) {
                  v = 2.5;
                  return data_mgr::DPM_OK;
                }),
                UNIT_NONE, false),
            data_mgr::DPM_OK);
  const void* handle = nullptr;
  ASSERT_EQ(providers.getReadHandle("motion/axs/X/ext", handle), data_mgr::DPM_OK);
  const auto read = [](IRTDataContainer& c) {
    unsigned char bytes[8];
    std::memset(bytes, 0xAB, sizeof(bytes));
    c.copyData(bytes);
    return std::vector<unsigned char>(bytes, bytes + 8);
  };
  const auto asDouble = [](const std::vector<unsigned char>& b) {
    double v = 0.0;
    std::memcpy(&v, b.data(), sizeof(v));
    return v;
  };
  RTExternalDataContainer<data_mgr::IDataProviderMgr, IObj> dbl(&providers, handle, 0);
  EXPECT_EQ(dbl.getDlType(), "types/datalayer/float64");
  EXPECT_EQ(dbl.getSize(), 8u);
  EXPECT_EQ(asDouble(read(dbl)), 2.5);
  ASSERT_EQ(providers.unregisterProviderFct("motion/axs/X/ext"), data_mgr::DPM_OK);
  std::unique_ptr<IRTDataContainer> copy(dbl.clone());
  EXPECT_EQ(asDouble(read(*copy)), 2.5) << "the last value of a withdrawn provider";

  RTExternalDataContainer<data_mgr::IDataProviderMgr, IObj> wrongKind(&providers, handle, 1);
  EXPECT_EQ(wrongKind.getDlType(), "types/datalayer/uint64");
  ASSERT_EQ(providers.registerProviderFct(
                "motion/axs/X/ext", data_mgr::ProviderFctDouble([](double& v) {
                  v = 4.0;
                  return data_mgr::DPM_OK;
                }),
                UNIT_NONE, false),
            data_mgr::DPM_OK);
  EXPECT_EQ(read(wrongKind), std::vector<unsigned char>(8, 0)) << "a read that delivers nothing writes zero";
}

}  // namespace

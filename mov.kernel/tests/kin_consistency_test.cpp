// The transformation part of a kinematics' consistency check: every set's
// transformation must exist, a set whose parameters its transformation
// refuses is marked invalid with the transformation's findings, the
// fallback is set up, and a consistent kinematics publishes its
// interpolated positions by coordinate system.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/cfg/coord_systems.h"
#include "motion/core/cfg/rt/rt_data_mgr.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/data/kin_joint_trafo_data.h"
#include "motion/core/job/job_env.h"
#include "motion/core/data_mgr/data_provider_mgr.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"
#include "motion/core/testing/obj_kin_test_access.h"
#include "motion/core/state/obj_stm_kin.h"
#include "motion/core/unit_helper.h"
#include "motion/core/unit_helper_obj.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/jobs/obj_register.h"
#include "recording_dia.h"
#include "rt_memory_doubles.h"
#include "recording_jdh.h"
#include "trace_recorder.h"
#include "test_axs_cmd.h"
#include "test_joint_trafo.h"
#include "testing/axis_with_factory.h"

using namespace motion::core;
using kernel_test::axis;
using kernel_test::TestTrafo;

namespace {

constexpr MotionResult OK = 0x140000;

class GlobalState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return state::STATE_CONFIGURATION; }
  const char* getStateName(motion::core::state::StateIDType) const override { return "Configuration"; }
};

// The job library's objects in the factory the commands build from: the
// kinematics' resting command takes its job data handler when it is made
// and its job lists and objects when it is bound before running.
struct JobLibrary {
  explicit JobLibrary(IObjFactory* factory) {
    registered = motion::jobs::ObjRegister::registerAllObj(factory);
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(factory);
  }
  ~JobLibrary() { motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr); }
  MotionResult registered = 0;
};

class KinConsistency : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, index] : {std::pair<const char*, std::uint32_t>{"X", 0}, {"Y", 1}}) {
      axes[name] = std::make_unique<testing_support::AxisWithFactory<ObjAxs>>(name, &stm, &axsCommands, nullptr);
      objects.map[name] = axes[name].get();
      ASSERT_TRUE(kin->getKinCfg()->addKinAxs(name, index, 1));
    }
    ASSERT_TRUE(axes["Y"]->getAxsCfg()->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_MM));
    ASSERT_EQ(jobs.registered, 0x150000u);
    ASSERT_EQ(kin->init({}, nullptr, nullptr, nullptr), OK);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(&objects);
    auto* trafo = new TestTrafo("xy", joint_trafo::BASE,
                                {axis("x", joint_trafo::AXIS_TYPE_LINEAR), axis("y", joint_trafo::AXIS_TYPE_LINEAR)},
                                joint_trafo::CapabilityValue{cmd::OriCap::NO_ORI});
    trafo->validateResult = validateResult;
    trafo->validateDetail = validateDetail;
    std::unique_ptr<IAmCreatable> owned(trafo);
    ASSERT_EQ(factory->registerObj(owned, ObjFactoryType::JOINT_TRANSFORMATION), result::OBJ_FACTORY_OK);
  }
  void TearDown() override { motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr); }
  void addSet(const std::string& name, const std::string& trafo) {
    cfg::MCSSet set;
    set.jntTrafo = trafo;
    set.axisAssignment = {{"x", 0}, {"y", 1}};
    ASSERT_EQ(kin->getKinCfg()->getMcsInterface()->addJntTrafoSet(name, set), cfg::MCS_OK);
  }
  bool setValid(const std::string& name) {
    cfg::MCSSet set;
    EXPECT_EQ(kin->getKinCfg()->getMcsInterface()->getJntTrafoSet(name, set), cfg::MCS_OK);
    return set.valid;
  }
  double read(const std::string& name, Unit& unit) {
    const void* handle = nullptr;
    EXPECT_EQ(providers.getReadHandle(name, handle), data_mgr::DPM_OK) << name;
    double v = 0.0;
    EXPECT_EQ(providers.readNRT(handle, v, &unit), data_mgr::DPM_OK) << name;
    return v;
  }

  joint_trafo::JntTrafoResult validateResult = joint_trafo::JNT_TRAFO_OK;
  std::uint32_t validateDetail = 0;
  GlobalState stm;
  data_mgr::DataProviderMgr providers;
  std::unique_ptr<IObjFactory> factory{getObjFactory()};
  JobLibrary jobs{factory.get()};
  kernel_test::Objects objects;
  kernel_test::TestAxsFactory axsCommands;
  std::map<std::string, std::unique_ptr<ObjAxs>> axes;
  // Non-buffered commands stay with their owner, the test: they outlive the
  // kinematics that may still hold them.
  std::vector<std::unique_ptr<kernel_test::TestKinCmd>> owned;
  std::unique_ptr<ObjKin> kin = std::make_unique<ObjKin>("K", &stm, nullptr, nullptr, nullptr, nullptr, &providers);
};

// An axis the kinematics holds as a fallback slave, without being coupled
// to it, writes its positions into the fallback record every cycle.
TEST_F(KinConsistency, AFallbackAxisWritesItsPositionsForTheKinematics) {
  addSet("s", "xy");
  EXPECT_FALSE(kin->checkConsistency());
  ASSERT_TRUE(kin->getMaster()->isFallbackSlaveAssigned(1));
  ObjAxs& y = *axes["Y"];
  ASSERT_FALSE(y.getSlave()->hasMaster());
  y.getData()->setActualPos(0.125);
  y.getData()->setIpoPos(0.25);
  EXPECT_EQ(y.updateMasterData(), OK);
  const IObjMaster::SlaveWriteData* wd = nullptr;
  ASSERT_EQ(kin->getMaster()->getWriteData(1, wd), OK);
  ASSERT_NE(wd, nullptr);
  EXPECT_DOUBLE_EQ(wd->getActualPos(), 0.125);
  EXPECT_DOUBLE_EQ(wd->getIpoPos(), 0.25);
  EXPECT_EQ(wd->getErrLevel(), ErrLevel::NONE);
}

TEST_F(KinConsistency, AConsistentKinematicsSetsUpItsFallbackAndPublishesItsPositions) {
  addSet("s", "xy");
  EXPECT_FALSE(kin->checkConsistency());
  EXPECT_TRUE(setValid("s"));
  EXPECT_TRUE(kin->getMaster()->isFallbackSlaveAssigned(0));
  EXPECT_TRUE(kin->getMaster()->isFallbackSlaveAssigned(1));
  ASSERT_NE(kin->getData()->getJointTrafoData()->getBaseTrafo(), nullptr);

  const double joints[16] = {0.25, 0.5};
  kin->getData()->setIpoPos(joints);
  Unit unit = UNIT_NONE;
  EXPECT_DOUBLE_EQ(read("motion/kin/K/state/values/ipo/pos/acs[1]", unit), 500.0) << "read in the axis' unit";
  EXPECT_EQ(unit, UNIT_MM) << "joint units come from the axes";
  (void)read("motion/kin/K/state/values/ipo/pos/acs[0]", unit);
  EXPECT_EQ(unit, axes["X"]->getAxsCfg()->getUnitCfg()->getUnit(UnitValueType::POSITION));
  const double mcs[16] = {1.0, 2.0, 3.0};
  kin->getData()->setIpoMcsPos(mcs);
  const double read2 = read("motion/kin/K/state/values/ipo/pos/mcs[2]", unit);
  EXPECT_EQ(unit, kin->getKinCfg()->getKinUnitCfg()->getPosUnit(2));
  double expected = 0.0;
  ASSERT_TRUE(UnitHelper::convertFromSI(UNIT_OBJ_LINEAR, UnitValueType::POSITION, 3.0, unit, expected));
  EXPECT_DOUBLE_EQ(read2, expected);
  for (const char* array : {"wcs", "pcs"}) {
    const void* handle = nullptr;
    EXPECT_EQ(providers.getReadHandle(std::string("motion/kin/K/state/values/ipo/pos/") + array + "[15]", handle),
              data_mgr::DPM_OK)
        << array;
  }
}

// The published position array takes one factor per coordinate, found once
// from the units of the kinematics and its axes: a joint of an axis in mm
// is written in mm, its neighbour in the unit of its own axis.
TEST_F(KinConsistency, ThePositionArrayIsWrittenWithOneFactorPerCoordinate) {
  const double joints[16] = {0.25, 0.5};
  kin->getData()->setIpoPos(joints);
  rtdouble::FactoryDouble memory;
  cfg::RTDataMgr mgr;
  ASSERT_TRUE(mgr.init(&memory, &objects, &providers));
  const cfg::IRTDataContainer* proto = nullptr;
  for (const auto& entry : mgr.getAllowedRTData(ObjectType::Kinematics)) {
    if (entry.name == "state/values/ipo/pos") proto = entry.prototype;
  }
  ASSERT_NE(proto, nullptr);
  std::unique_ptr<cfg::IRTDataContainer> pos(proto->clone());
  ASSERT_EQ(pos->getSize(), 128u);
  ASSERT_EQ(pos->getDlType(), "types/datalayer/array-of-float64");
  ASSERT_TRUE(pos->setDataObj(static_cast<IObj*>(kin.get())));
  const auto written = [&pos] {
    unsigned char bytes[130];
    std::memset(bytes, 0xAB, sizeof(bytes));
    pos->copyData(bytes + 1);  // the slot need not be aligned
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[129], 0xAB) << "exactly 128 bytes";
    std::array<double, 16> out{};
    std::memcpy(out.data(), bytes + 1, sizeof(out));
    return out;
  };
  EXPECT_DOUBLE_EQ(written()[1], 0.5) << "no factor before the selection computes it";

  pos->setUnitConvFctr(&objects, ObjectType::Kinematics);
  const std::array<double, 16> ipo = kin->getData()->getIpoPos();
  double expected[16] = {};
  std::string error;
  ASSERT_TRUE(UnitHelperObject::kinPosFromSI(*kin->getKinCfg(), &objects, ipo.data(), expected, true, error, nullptr));
  const std::array<double, 16> out = written();
  EXPECT_DOUBLE_EQ(out[1], 500.0);
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_DOUBLE_EQ(out[i], expected[i]) << i;
  }
}

TEST_F(KinConsistency, AnUnknownTransformationMakesTheKinematicsInconsistent) {
  addSet("s", "nowhere");
  EXPECT_TRUE(kin->checkConsistency());
  EXPECT_EQ(kin->getDiagnosis()->getFirstErrorDetailedDiagCode(), 0x0C560258u);
  const void* handle = nullptr;
  EXPECT_NE(providers.getReadHandle("motion/kin/K/state/values/ipo/pos/mcs[0]", handle), data_mgr::DPM_OK)
      << "an inconsistent kinematics publishes no positions";
}

// The group's PLCopen state is a data provider of the kinematics from its
// construction on, and it follows the object to its new name.
TEST_F(KinConsistency, ThePlcOpenGroupStateIsProvidedUnderTheObjectsAddress) {
  const auto readState = [&](const std::string& name) {
    const void* handle = nullptr;
    EXPECT_EQ(providers.getReadHandle(name, handle), data_mgr::DPM_OK) << name;
    std::uint64_t v = 99;
    EXPECT_EQ(providers.read(handle, v), data_mgr::DPM_OK) << name;
    return v;
  };
  auto* stm = dynamic_cast<statemachine::kin::ObjStmKinPlcOpen*>(kin->getStm());
  ASSERT_NE(stm, nullptr);
  for (const auto state : {statemachine::PlcOpenStateGroup::STANDBY, statemachine::PlcOpenStateGroup::MOVING,
                           statemachine::PlcOpenStateGroup::ERRORSTOP, statemachine::PlcOpenStateGroup::DISABLED}) {
    stm->setState(state);
    EXPECT_EQ(readState("motion/kin/K/state/opstate/plcopen"), static_cast<std::uint64_t>(state))
        << statemachine::toString(state);
  }
  stm->setState(statemachine::PlcOpenStateGroup::STANDBY);
  ASSERT_EQ(kin->renameObject("K2"), OK);
  EXPECT_EQ(readState("motion/kin/K2/state/opstate/plcopen"), 1u);
  const void* handle = nullptr;
  EXPECT_NE(providers.getReadHandle("motion/kin/K/state/opstate/plcopen", handle), data_mgr::DPM_OK)
      << "nothing stays under the old name";
}

// Each step of the group state machine says in one message what happened,
// with the kinematics' name and tick; the stop overlay's start and its
// forced end included.
TEST_F(KinConsistency, TheGroupStateMachineTracesEachStep) {
  using motion::core::DebugTrace;
  using statemachine::PlcOpenCmdGroup;
  using statemachine::PlcOpenStateGroup;
  auto* sm = dynamic_cast<statemachine::kin::ObjStmKinPlcOpen*>(kin->getStm());
  ASSERT_NE(sm, nullptr);
  const std::string tick = std::to_string(kin->getExecTick());
  const std::string event = "Kinematics K: State machine transition event '";
  const std::string forced = "Kinematics K: State machine was forced to change state at tick time " + tick + ". ";
  struct Step {
    const char* what;
    std::function<void()> call;
    PlcOpenStateGroup reported;
    std::string text;
  };
  const Step steps[] = {
      {"forced", [&] { sm->setState(PlcOpenStateGroup::STANDBY); }, PlcOpenStateGroup::STANDBY,
       forced + "Previous state=DISABLED. New state=STANDBY."},
      {"motion", [&] { sm->iNewCmd(PlcOpenCmdGroup::MOTION); }, PlcOpenStateGroup::MOVING,
       event + "MOTION_CMD_START'. Tick time=" + tick + " successful.  Previous state=STANDBY. New state=MOVING"},
      {"stop", [&] { sm->iNewCmd(PlcOpenCmdGroup::STOP); }, PlcOpenStateGroup::STOPPING,
       event + "STOP_CMD_START'. Tick time=" + tick + " successful.  Previous state=MOVING. New state=STOPPING"},
      {"end of stop", [&] { sm->iCmdDoneCmd(PlcOpenCmdGroup::STOP); }, PlcOpenStateGroup::STANDBY,
       forced + "Previous state=MOVING. New state=STANDBY."},
      {"disable", [&] { sm->iNewCmd(PlcOpenCmdGroup::DISABLE); }, PlcOpenStateGroup::DISABLED,
       event + "DISABLE_START'. Tick time=" + tick + " successful.  Previous state=STANDBY. New state=DISABLED"},
      {"refused abort", [&] { sm->iNewCmd(PlcOpenCmdGroup::ABORT); }, PlcOpenStateGroup::DISABLED,
       event + "ABORT_CMD_START'. Tick time=" + tick + " failed.  Previous state=DISABLED. New state=DISABLED"},
  };
  for (const Step& st : steps) {
    movtest::TraceRecorder trace;
    DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
    DebugTrace::setGTrace(&trace);
    st.call();
    DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
    EXPECT_EQ(sm->getState(), st.reported) << st.what;
    std::vector<movtest::TraceRecorder::Line> said;
    for (const auto& line : trace.lines()) {
      if (line.text.find("State machine") != std::string::npos) said.push_back(line);
    }
    ASSERT_EQ(said.size(), 1u) << st.what;
    EXPECT_EQ(said[0].text, st.text) << st.what;
    EXPECT_EQ(said[0].code, movtest::MSG) << st.what;
  }
}

// The object's state text is the data's PLCopen group state in the state
// machine's words; a value outside the states has none.
TEST_F(KinConsistency, TheStateTextIsTheGroupStateOfTheData) {
  auto* data = dynamic_cast<data::KinData*>(kin->getData());
  ASSERT_NE(data, nullptr);
  struct Case {
    statemachine::PlcOpenStateGroup state;
    const char* text;
  };
  for (const Case c : {Case{statemachine::PlcOpenStateGroup::DISABLED, "DISABLED"},
                       Case{statemachine::PlcOpenStateGroup::MOVING, "MOVING"},
                       Case{statemachine::PlcOpenStateGroup::OUTDATED, "OUTDATED"},
                       Case{static_cast<statemachine::PlcOpenStateGroup>(6), ""}}) {
    data->setPLCOpenState(c.state);
    EXPECT_EQ(kin->getStateString(), c.text) << static_cast<int>(c.state);
  }
}

// Each run starts with every configured safe zone and work area checked,
// whatever a client switched off before; zones no longer configured drop
// out of the set.
TEST_F(KinConsistency, EveryRunStartsWithTheConfiguredSafeZonesChecked) {
  std::vector<std::string> configured = {"A", "B"};
  ObjKinTestAccess::setSafeZoneNames(*kin, [&configured] { return configured; });
  data::IKinSafeAreaData* area = kin->getData()->getKinSafeAreaData();
  ASSERT_NE(area, nullptr);
  // A zone table that knows no zone: only the configured names are taken.
  cfg::SafeZones none(nullptr);
  const auto configuredZone = [&](const std::string& name) { return area->setSafeCheckEnabled(name, true, &none); };
  const struct Row {
    const char* name;
    std::vector<std::string> configured;
    const char* disabledBefore;
    std::vector<std::string> inSet;
    std::vector<std::string> notInSet;
  } rows[] = {
      {"first run", {"A", "B"}, "A", {"A", "B"}, {}},
      {"again", {"A", "B"}, "B", {"A", "B"}, {}},
      {"B removed", {"A"}, "A", {"A"}, {"B"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    configured = row.configured;
    ASSERT_TRUE(area->setSafeCheckEnabled(row.disabledBefore, false, nullptr));
    ASSERT_EQ(kin->prepareForRunning(), OK);
    for (const std::string& name : row.inSet) {
      const std::atomic<bool>* flag = area->getSafeCheckEnabledRef(name.c_str());
      ASSERT_NE(flag, nullptr) << name;
      EXPECT_TRUE(flag->load()) << name;
      EXPECT_TRUE(configuredZone(name)) << name;
    }
    for (const std::string& name : row.notInSet) EXPECT_FALSE(configuredZone(name)) << name;
  }
}

// A command that ends while the path still moves raises SEVERE and stops
// the path: without that the error reaction would wait for a velocity no
// command brings down any more.
TEST_F(KinConsistency, AFaultyEndLeavesThePathAtRestSoTheErrorReactionEnds) {
  kin->getData()->setIpoVel(0.5);
  kin->getData()->setIpoAcc(2.0);
  kin->getData()->setIpoJrk(-3.0);
  kin->setErrLevel(ErrLevel::SEVERE, false);
  EXPECT_FALSE(kin->errorReactionFinished()) << "still moving";
  static_cast<Obj*>(kin.get())->clearIpoVel();
  EXPECT_EQ(kin->getData()->getIpoVel(), 0.0);
  EXPECT_EQ(kin->getData()->getIpoAcc(), 0.0);
  EXPECT_EQ(kin->getData()->getIpoJrk(), 0.0);
  EXPECT_TRUE(kin->errorReactionFinished());
}

// The preparation buffer takes commands while it holds fewer than its
// maximum (100 unless configured); a reset still passes a full buffer.
TEST_F(KinConsistency, AFullPreparationBufferRefusesCommandsButNotAReset) {
  const dia::CmdSourceInfo source{};
  std::uint64_t id = 0;
  // With the default maximum of 100 the 100th buffered command is refused.
  for (int i = 0; i < 99; ++i) {
    ASSERT_EQ(kin->addCommand(source, new kernel_test::TestKinCmd(5, true), id), OK) << i;
  }
  auto extra = std::make_unique<kernel_test::TestKinCmd>(5, true);
  EXPECT_EQ(kin->addCommand(source, extra.get(), id), 0xF014000Fu);
  EXPECT_EQ(extra->getFrame(), nullptr) << "a refused command never reaches the buffer";
  EXPECT_EQ(kin->getNumberOfPrepBufferCmds(), 99u);
  auto* reset = owned.emplace_back(std::make_unique<kernel_test::TestKinCmd>(5, false)).get();
  reset->reset = true;
  EXPECT_EQ(kin->addCommand(source, reset, id), OK) << kin->getDiagnosis()->getDescription();
}

// A command gets the kinematics' data, configuration and state machine in
// its job data; one that cannot be published does not stop the others nor
// the command, whose own jobs report what they cannot read.
TEST_F(KinConsistency, EveryObjectDataEntryIsOfferedEvenWhenOneIsRefused) {
  const unsigned long kinIds[] = {job::ObjKinDataDatum::getMyID(), job::ObjKinCfgDatum::getMyID(),
                                  job::ObjKinStmDatum::getMyID()};
  for (const unsigned long refused : kinIds) {
    SCOPED_TRACE(refused);
    kernel_test::RecordingJdh handler;
    handler.refused = refused;
    kernel_test::TestKinCmd command(5, true);
    command.jdh = &handler;
    EXPECT_EQ(kin->registerInterfaceOutputs(&command), OBJ_OK);
    ASSERT_GE(handler.offered.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(handler.offered[i], kinIds[i]);
      EXPECT_EQ(handler.publishers[i], "ObjKin::addCommand()");
    }
    EXPECT_EQ(handler.offered[3], job::IObjDatum::getMyID()) << "then the object itself";
  }
}

class KinRefusedSet : public KinConsistency {
 protected:
  void SetUp() override {
    validateResult = joint_trafo::JNT_TRAFO_OUT_OF_RANGE;
    validateDetail = 0x0C550320;
    KinConsistency::SetUp();
  }
};

TEST_F(KinRefusedSet, ASetTheTransformationRefusesIsMarkedInvalidNotInconsistent) {
  addSet("s", "xy");
  EXPECT_FALSE(kin->checkConsistency());
  EXPECT_FALSE(setValid("s"));
  EXPECT_EQ(kin->getDiagnosis()->getFirstErrorDetailedDiagCode(), 0x0C550320u);
  EXPECT_EQ(kin->getDiagnosis()->getFirstErrorMainDiagCode(), 0x090F0052u) << "a finding without main code";
  // The fallback takes no invalid set.
  EXPECT_EQ(kin->getData()->getJointTrafoData()->getBaseTrafo(), nullptr);
}

// A transformation whose validation leaves the findings a test gives it.
class FindingsTrafo : public TestTrafo {
 public:
  using TestTrafo::TestTrafo;
  joint_trafo::JntTrafoResult validateCfg(const joint_trafo::ParamValues&, IDiagCollector& diag) const override {
    for (const SentFinding& f : findings) {
      diag.addDiagnosis(f.main, f.detail, f.uri, "%s", f.text);
    }
    return validateResult;
  }
  struct SentFinding {
    std::uint32_t main;
    std::uint32_t detail;
    const char* uri;
    const char* text;
  };
  std::vector<SentFinding> findings;
};

// The check of one set: a name that no node can carry ends it, a refused
// validation sends each of the transformation's findings under the set's
// parameters, or one of its own when the transformation left none.
TEST_F(KinConsistency, TheSetCheckSendsWhatMakesTheSetInvalid) {
  using Finding = FindingsTrafo::SentFinding;
  const std::string set = "motion/kin/K/cfg/coord-systems/mcs/s";
  static const joint_trafo::JntTrafoResult refused = joint_trafo::JNT_TRAFO_OUT_OF_RANGE;
  const struct {
    const char* what;
    const char* group;
    const char* param;
    joint_trafo::JntTrafoResult validate;
    std::vector<Finding> findings;
    bool valid;
    std::uint64_t sent;
    std::uint32_t main;
    std::uint32_t detail;
    std::string uri;
    std::string text;
  } cases[] = {
      {"a group name no node can carry", "bad group", "len", joint_trafo::JNT_TRAFO_OK, {}, false, 1, 0x090F0052,
       0x0C560263, set + "/jnt-trafo", "transformation: xy, parameter group: bad group"},
      {"a parameter name no node can carry", "geo", "bad name", joint_trafo::JNT_TRAFO_OK, {}, false, 1, 0x090F0052,
       0x0C560264, set + "/jnt-trafo", "transformation: xy, parameter group: geo, parameter: bad name"},
      {"the same without a group", "", "bad name", joint_trafo::JNT_TRAFO_OK, {}, false, 1, 0x090F0052, 0x0C560264,
       set + "/jnt-trafo", "transformation: xy, parameter: bad name"},
      {"a refusal without findings", "geo", "len", refused, {}, false, 1, 0x090F0052, 0x0C560264, set + "/param",
       "transformation: xy"},
      {"each finding with its own main code, else the configuration's", "geo", "len", refused,
       {{0, 0x0C550320, "/geo/len", "too short"}, {0x090F2000, 0x0C550321, "/geo/width", "too wide"}}, false, 2,
       0x090F2000, 0x0C550321, set + "/param/geo/width", "too wide"},
      {"a finding alone", "geo", "len", refused, {{0, 0x0C550320, "/geo/len", "too short"}}, false, 1, 0x090F0052,
       0x0C550320, set + "/param/geo/len", "too short"},
      {"an accepted set", "geo", "len", joint_trafo::JNT_TRAFO_OK, {{0, 0x0C550320, "/geo/len", "kept"}}, true, 0, 0,
       0, "", ""},
  };
  for (const auto& c : cases) {
    FindingsTrafo trafo("xy", joint_trafo::BASE, {}, joint_trafo::CapabilityValue{cmd::OriCap::NO_ORI});
    joint_trafo::CfgParamDescription param;
    param.group = c.group;
    param.name = c.param;
    trafo.parameters().parameters.push_back(param);
    trafo.validateResult = c.validate;
    trafo.findings = c.findings;
    cfg::MCSSet data;
    data.jntTrafo = "xy";
    dia::IDia* dia = kin->getDiagnosis();
    const std::uint64_t before = dia->getDiagCount();
    EXPECT_EQ(kin->checkJointTrafoSet("s", data, trafo), c.valid) << c.what;
    EXPECT_EQ(dia->getDiagCount() - before, c.sent) << c.what;
    if (c.sent == 0) {
      continue;
    }
    EXPECT_EQ(dia->getMainDiagCode(), c.main) << c.what;
    EXPECT_EQ(dia->getDetailedDiagCode(), c.detail) << c.what;
    EXPECT_EQ(dia->getObjUri(), c.uri) << c.what;
    EXPECT_EQ(dia->getDescription(), c.text) << c.what;
  }
}

TEST_F(KinConsistency, PositionUnitsMustBeOfTheKindOfTheirCoordinate) {
  addSet("s", "xy");
  // A rotational joint at a coordinate whose unit is linear.
  axes["R"] = std::make_unique<testing_support::AxisWithFactory<ObjAxs>>("R", &stm, &axsCommands, nullptr);
  objects.map["R"] = axes["R"].get();
  ASSERT_TRUE(axes["R"]->getAxsCfg()->setAxisType(cfg::AXS_TYPE_ROTATIONAL));
  ASSERT_TRUE(kin->getKinCfg()->addKinAxs("R", 6, 1));
  ASSERT_TRUE(kin->getKinCfg()->getKinUnitCfg()->setPosUnit(6, UNIT_MM));
  EXPECT_TRUE(kin->checkConsistency());
  const Unit rotational = axes["R"]->getAxsCfg()->getUnitCfg()->getUnit(UnitValueType::POSITION);
  EXPECT_EQ(kin->getDiagnosis()->getFirstErrorDetailedDiagCode(), 0x0C560257u);
  EXPECT_EQ(kin->getDiagnosis()->getFirstErrorDescription(),
            std::string("Position unit of kinematics axis with index 6 must be linear; unit is ") +
                UnitHelper::unitToNameString(rotational) + " (" + UnitHelper::unitToString(rotational) + ")");
}

TEST_F(KinConsistency, AJointWhoseAxisCannotBeFoundMakesItInconsistent) {
  ASSERT_TRUE(kin->getKinCfg()->addKinAxs("Ghost", 2, 1));
  // The unit helper alone passes over the missing axis: taken as the only
  // check, the kinematics would run with no axis following coordinate 2.
  Unit units[KIN_POS_COORDS]{};
  std::string error;
  EXPECT_TRUE(UnitHelperObject::getKinPosUnits(*kin->getKinCfg(), &objects, units, true, error)) << error;
  EXPECT_TRUE(kin->checkConsistency());
  EXPECT_EQ(kin->getDiagnosis()->getFirstErrorDetailedDiagCode(), 0x0C560257u);
  EXPECT_EQ(kin->getDiagnosis()->getFirstErrorDescription(), "Axis Ghost of kinematics K not found");
}

}  // namespace

namespace {

// What the job and command libraries find by cross-cast of the objects
// they are handed: the kinematics' axis places through its master (here
// its fall-back axes), enable flag and cycle share, its data's active transformations, and an
// axis' drive.
TEST_F(KinConsistency, TheLibrariesViewsOfTheObjectsAnswerFromTheKernel) {
  addSet("s", "xy");
  ASSERT_FALSE(kin->checkConsistency());
  IObj* obj = kin.get();
  IObjMaster* places = obj->getMaster();
  IObjMaster* master = obj->getMaster();
  IObjKin* asKin = obj->toIObjKin();
  ASSERT_NE(master, nullptr);
  ASSERT_NE(asKin, nullptr);
  ASSERT_NE(obj->getCmdOptHandler(), nullptr);
  for (std::uint32_t slot : {0u, 1u}) {
    EXPECT_TRUE(places->isFallbackSlaveAssigned(slot)) << slot;
  }
  EXPECT_FALSE(places->isFallbackSlaveAssigned(2));
  EXPECT_FALSE(places->isSlaveAssigned(16)) << "past the last place";
  EXPECT_EQ(master->getSlaveName(16), "");
  asKin->setEnable(true);
  EXPECT_TRUE(kin->isEnabled());
  kin->setCycleTime(0.004);
  EXPECT_DOUBLE_EQ(obj->getCycleTime(), 0.004);

  auto* data = dynamic_cast<data::KinData*>(kin->getData());
  ASSERT_NE(data, nullptr);
  auto* active = dynamic_cast<job::IJobKinActiveJointTrafos*>(kin->getData());
  ASSERT_NE(active, nullptr);
  const auto trafo = kin->getData()->getJointTrafoData()->getBaseTrafo();
  ASSERT_NE(trafo, nullptr);
  const auto held = data->getActiveJointTrafoData();  // a reader's copy
  (void)data->swapActiveJointTrafo(0, trafo);
  EXPECT_EQ(data->getActiveJointTrafoData().trafo[0], trafo);
  EXPECT_EQ(data->swapActiveJointTrafo(3, nullptr), nullptr) << "no fourth entry";
  EXPECT_EQ(data->getActiveJointTrafoData().trafo[0], trafo);
  active->releaseActiveJointTrafo(0);
  EXPECT_EQ(data->getActiveJointTrafoData().trafo[0], nullptr);
  EXPECT_EQ(held.trafo[1], data->getActiveJointTrafoData().trafo[1]) << "other entries untouched";

  // The jobs reach an axis' drive and capabilities through its interface.
  IObjAxs* axis = axes["X"]->toIObjAxs();
  ASSERT_NE(axis, nullptr);
  ASSERT_NE(axis->getAxisProfileAdapter(), nullptr);
  ASSERT_NE(axis->getCapabilityMgr(), nullptr);
  EXPECT_FALSE(axis->getCapabilityMgr()->readTableElement(static_cast<AxsCapability>(300)).present())
      << "no such capability";

}

}  // namespace

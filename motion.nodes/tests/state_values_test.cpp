// The axis and kinematics state registries through a real data layer on the
// kernel's system core: value tables in configured and requested units,
// commanded values with their sub-tables, kinematics positions per
// coordinate system, and the refusals of requests, objects and values the
// kernel cannot give.

#include <atomic>
#include "../../mov.kernel/tests/motion_data_access.h"
#include <cmath>
#include <thread>
#include <deque>
#include <limits>
#include <shared_mutex>

#include "motion/core/testing/write_seams.h"
#include "axsActualValues_generated.h"
#include "axsCfgLimits_generated.h"
#include "axsBrakingDistanceEx_generated.h"
#include "axsCmdValues_generated.h"
#include "axsExtrapolatedActualValues_generated.h"
#include "axsIpoValues_generated.h"
#include "diagnosis_generated.h"
#include "dynamicLimitsState_generated.h"
#include "ipoAddData_generated.h"
#include "kinActualValues_generated.h"
#include "kinAxsAll_generated.h"
#include "kinCmdValues_generated.h"
#include "kinCoordTransform_generated.h"
#include "metadata_generated.h"
#include "kinIpoValues_generated.h"
#include "kinPosValues_generated.h"
#include "kinStateJointPoses_generated.h"
#include "probeActualValues_generated.h"
#include "stateMCSSet_generated.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_mcs.h"
#include "motion/core/data/probe_value.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/obj.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"
#include "motion/core/system/cycle_timing.h"
#include "motion/core/testing/timing_feed.h"
#include "comm/datalayer/compliance_checker.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "nodes_fixture.h"
#include "state_axis_seam.h"
#include "state_kin_seam.h"

namespace motion::core::cmd {
// What the tests read of a buffer beyond its interface.
struct CmdBufferTestAccess {
  // Whether a reader holds the gate: another thread cannot take it for
  // itself (the garbage collection's try) while one does.
  static bool readerHolds(CmdBuffer& b) {
    bool taken = false;
    std::thread other([&] {
      std::unique_lock<std::shared_mutex> gate(b.m_readGate, std::try_to_lock);
      taken = gate.owns_lock();
    });
    other.join();
    return !taken;
  }
};
}  // namespace motion::core::cmd

#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "provider/nodes/state/kin/node_state_kin_joint_poses.h"
#include "provider/nodes/state/kin/node_state_kin_values.h"

namespace nodes_test {
namespace {

namespace fbt = motion::core::fbtypes;
using COS = cmd::kin::CmdTargetCOS;

template <typename T>
const T* table(const dl::Variant& value) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (value.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<T>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<T>(value.getData());
}

std::string diagnosisText(const dl::Variant& value) {
  const auto* d = table<dl::Diagnosis>(value);
  return d != nullptr && d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "?";
}

template <typename T>
bool present(const T* t, flatbuffers::voffset_t vt) {
  return reinterpret_cast<const flatbuffers::Table*>(t)->GetOptionalFieldOffset(vt) != 0;
}

std::string str(const flatbuffers::String* s) { return s != nullptr ? s->str() : "<none>"; }

template <typename NativeT>
dl::Variant request(const NativeT& native) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(NativeT::TableType::Pack(b, &native));
  dl::Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

class StateValuesTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    useRealAxes(kernel->motionSys);
    useRealKinematics(kernel->motionSys);
    copyModuleSchemas(bundle);
    ASSERT_EQ(kernel->motionSys.createAxis("ax1"), 0x100000u);
    ASSERT_EQ(kernel->motionSys.createKinematic("k1"), 0x100000u);
    provider = std::make_unique<TestProviderMgr>(&state);
    provider->init(bundle);
    setWaitTiming(*provider, 5000, 10);
    ASSERT_TRUE(provider->run());
    ASSERT_TRUE(static_cast<int32_t>(readEventually("motion/state/opstate").result) >= 0);
    auto* units = axisCfg()->getUnitCfg();
    ASSERT_TRUE(units->setUnit(UnitValueType::POSITION, UNIT_MM));
    ASSERT_TRUE(units->setUnit(UnitValueType::VELOCITY, UNIT_MM_PER_S));
    ASSERT_TRUE(units->setUnit(UnitValueType::ACCELERATION, UNIT_MM_PER_S2));
    ASSERT_TRUE(units->setUnit(UnitValueType::JERK, UNIT_MM_PER_S3));
    ASSERT_TRUE(units->setUnit(UnitValueType::TIME, UNIT_MS));
  }
  void TearDown() override {
    pn::ExtDepMgr::getInstance()->setMotionDataIF(nullptr);
    NodesTest::TearDown();
  }
  // The kernel's own data table, which answers the interpolated positions
  // per coordinate system.
  void useKernelDataTable() {
    ASSERT_EQ(motionData.init(&kernel->system), 0x100000u);
    pn::ExtDepMgr::getInstance()->setMotionDataIF(motion::core::test_access::motionDataIf(motionData));
  }

  IObj* object(const char* name) { return kernel->motionSys.getMotionObject(name); }
  cfg::IAxsCfg* axisCfg() { return object("ax1")->toIObjAxs()->getAxsCfg(); }
  data::IAxsData* axis() { return object("ax1")->toIObjAxs()->getData(); }
  data::IKinData* kin() { return object("k1")->toIObjKin()->getData(); }

  const dl::Variant& keep(Answer a) {
    kept.push_back(std::move(a));
    return kept.back().value;
  }
  Answer readWith(const std::string& address, dl::Variant argument) {
    Answer a;
    a.value = std::move(argument);
    a.result = client->readSync(address, &a.value, "");
    return a;
  }
  template <typename T>
  const T* readTable(const std::string& address, dl::Variant argument = dl::Variant()) {
    Answer a = readWith(address, std::move(argument));
    EXPECT_EQ(a.result, dl::DL_OK) << address << ": " << diagnosisText(a.value);
    return a.result == dl::DL_OK ? table<T>(keep(std::move(a))) : nullptr;
  }
  std::deque<Answer> kept;
  motion::core::MotionSys motionData;
};

const std::string AXS = "motion/axs/ax1/state/";
const std::string KIN = "motion/kin/k1/state/";

// ---- axis value tables --------------------------------------------------------

TEST_F(StateValuesTest, AxisValueTablesInTheConfiguredUnitsWithTheirTexts) {
  data::ActualAxsDataT actual;
  actual.pos = 0.125;
  actual.distLeft = 0.0;
  actual.vel = 0.01;
  actual.acc = 0.5;
  actual.trq = 2.0;
  axis()->setActualData(actual);
  data::IpoAxsDataT ipo;
  ipo.pos = 0.2;
  ipo.vel = -0.02;
  ipo.acc = 1.0;
  ipo.jrk = 10.0;
  ipo.trq = 3.5;
  axis()->setIpoData(ipo);
  data::ExtrapolatedActualAxsDataT ex;
  ex.pos = 0.3;
  ex.vel = 0.03;
  ex.acc = 0.0;
  axis()->setExtrapolatedActualData(ex);

  const auto* a = readTable<fbt::AxsActualValues>(AXS + "values/actual");
  ASSERT_NE(a, nullptr);
  EXPECT_DOUBLE_EQ(a->actualPos(), 125.0);
  EXPECT_DOUBLE_EQ(a->actualVel(), 10.0);
  EXPECT_DOUBLE_EQ(a->actualAcc(), 500.0);
  EXPECT_DOUBLE_EQ(a->actualTorque(), 2.0);
  EXPECT_TRUE(present(a, fbt::AxsActualValues::VT_DISTLEFT)) << "a value of 0 is still written";
  EXPECT_EQ(str(a->actualPosUnit()), "mm");
  EXPECT_EQ(str(a->actualVelUnit()), "mm/s");
  EXPECT_EQ(str(a->distLeftUnit()), "mm");
  EXPECT_NE(str(a->actualTorqueUnit()), "<none>");

  const auto* i = readTable<fbt::AxsIpoValues>(AXS + "values/ipo");
  ASSERT_NE(i, nullptr);
  EXPECT_DOUBLE_EQ(i->ipoPos(), 200.0);
  EXPECT_DOUBLE_EQ(i->ipoVel(), -20.0);
  EXPECT_DOUBLE_EQ(i->ipoJerk(), 10000.0);
  // The torque sits behind the units: value at id 9, its unit at id 8.
  EXPECT_EQ(fbt::AxsIpoValues::VT_IPOTORQUE, 4 + 2 * 9);
  EXPECT_EQ(fbt::AxsIpoValues::VT_IPOTORQUEUNIT, 4 + 2 * 8);
  EXPECT_DOUBLE_EQ(i->ipoTorque(), 3.5);
  EXPECT_EQ(str(i->ipoTorqueUnit()), str(a->actualTorqueUnit()));

  const auto* e = readTable<fbt::AxsExtrapolatedActualValues>(AXS + "values/extrapolated-actual");
  ASSERT_NE(e, nullptr);
  EXPECT_DOUBLE_EQ(e->extrapolatedPos(), 300.0);
  EXPECT_TRUE(present(e, fbt::AxsExtrapolatedActualValues::VT_EXTRAPOLATEDACC));
  EXPECT_EQ(str(e->extrapolatedAccUnit()), "mm/s^2");
}

TEST_F(StateValuesTest, ARequestedUnitChangesOnlyItsOwnValue) {
  data::ActualAxsDataT actual;
  actual.pos = 0.125;
  actual.vel = 0.01;
  axis()->setActualData(actual);
  fbt::AxsActualValuesT req;
  req.actualVelUnit = "m/min";
  const auto* a = readTable<fbt::AxsActualValues>(AXS + "values/actual", request(req));
  ASSERT_NE(a, nullptr);
  EXPECT_DOUBLE_EQ(a->actualVel(), 0.6);
  EXPECT_EQ(str(a->actualVelUnit()), "m/min");
  EXPECT_DOUBLE_EQ(a->actualPos(), 125.0);
  EXPECT_EQ(str(a->actualPosUnit()), "mm");
  // A request without unit fields is a read without request.
  req = fbt::AxsActualValuesT();
  req.actualPos = 99.0;
  a = readTable<fbt::AxsActualValues>(AXS + "values/actual", request(req));
  ASSERT_NE(a, nullptr);
  EXPECT_DOUBLE_EQ(a->actualPos(), 125.0);
  EXPECT_EQ(str(a->actualVelUnit()), "mm/s");

  axis()->setIpoAdditionalData({0.01, 0.02, 1.5, 0.25});
  fbt::IpoAddDataT add;
  add.timeFromStartUnit = "s";
  const auto* d = readTable<fbt::IpoAddData>(AXS + "values/ipo-add", request(add));
  ASSERT_NE(d, nullptr);
  EXPECT_DOUBLE_EQ(d->distFromStart(), 10.0);
  EXPECT_DOUBLE_EQ(d->timeFromStart(), 1.5);
  EXPECT_EQ(str(d->timeFromStartUnit()), "s");
  EXPECT_DOUBLE_EQ(d->timeToTarget(), 250.0);
  EXPECT_EQ(str(d->timeToTargetUnit()), "ms");
}

TEST_F(StateValuesTest, ALostEncoderValueIsPublishedAsItIs) {
  useKernelDataTable();
  data::ActualAxsDataT actual;
  actual.pos = std::numeric_limits<double>::quiet_NaN();
  actual.vel = std::numeric_limits<double>::infinity();
  axis()->setActualData(actual);
  const auto* a = readTable<fbt::AxsActualValues>(AXS + "values/actual");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(std::isnan(a->actualPos()));
  EXPECT_FALSE(std::isfinite(a->actualVel()));
  EXPECT_TRUE(std::isfinite(a->actualAcc()));

  // The same in a kinematics position for a coordinate that is no number;
  // the kernel's system interface answers it as 0. An infinite coordinate
  // has no value in a unit: the conversion refuses the whole position.
  std::array<double, 16> pos{};
  pos[0] = std::numeric_limits<double>::quiet_NaN();
  pos[2] = 0.25;
  kin()->setIpoPos(pos.data());
  for (const char* tail : {"values/ipo/pos", "values/ipo/pos/acs"}) {
    const auto* k = readTable<fbt::KinPosValues>(KIN + tail);
    ASSERT_NE(k, nullptr) << tail;
    ASSERT_GE(k->pos()->size(), 3u) << tail;
    if (std::string(tail) == "values/ipo/pos") {
      EXPECT_TRUE(std::isnan(k->pos()->Get(0))) << tail;
    } else {
      EXPECT_EQ(k->pos()->Get(0), 0.0) << tail;
    }
    EXPECT_EQ(k->pos()->Get(1), 0.0) << tail;
    EXPECT_DOUBLE_EQ(k->pos()->Get(2), 250.0) << tail;  // in mm
  }
  pos[1] = -std::numeric_limits<double>::infinity();
  kin()->setIpoPos(pos.data());
  for (const char* tail : {"values/ipo/pos", "values/ipo/pos/acs"}) {
    const Answer a = readWith(KIN + tail, dl::Variant());
    EXPECT_EQ(a.result, dl::DL_SUBMODULE_FAILURE) << tail << ": " << diagnosisText(a.value);
  }
}

// ---- commanded values and limits ----------------------------------------------

class StateCommandedTest : public StateValuesTest {
 protected:
  void SetUp() override {
    StateValuesTest::SetUp();
    if (HasFatalFailure()) return;
    data::ActiveAxsCmdDataT cmd;
    cmd.pos = 0.4;
    cmd.vel = 0.05;
    cmd.trq = 1.0;
    cmd.limits.vel = 0.1;
    cmd.limits.acc = 2.0;
    cmd.limits.dec = 3.0;
    cmd.limits.jerkAcc = 20.0;
    cmd.limits.jerkDec = 30.0;
    axis()->setActiveCmdData(cmd);
  }
};

TEST_F(StateCommandedTest, ALimitsTableAloneAndInsideTheCommandedValues) {
  const auto* lim = readTable<fbt::DynamicLimitsState>(AXS + "values/act-cmd/lim");
  ASSERT_NE(lim, nullptr);
  EXPECT_DOUBLE_EQ(lim->vel(), 100.0);
  EXPECT_DOUBLE_EQ(lim->dec(), 3000.0);
  EXPECT_DOUBLE_EQ(lim->jrkDec(), 30000.0);
  EXPECT_EQ(str(lim->decUnit()), "mm/s^2");

  const auto* all = readTable<fbt::AxsCmdValues>(AXS + "values/act-cmd");
  ASSERT_NE(all, nullptr);
  EXPECT_DOUBLE_EQ(all->cmdPos(), 400.0);
  EXPECT_DOUBLE_EQ(all->cmdVel(), 50.0);
  EXPECT_EQ(str(all->cmdPosUnit()), "mm");
  ASSERT_NE(all->lim(), nullptr);
  EXPECT_DOUBLE_EQ(all->lim()->acc(), 2000.0);
  ASSERT_NE(all->src(), nullptr);
  EXPECT_NE(str(all->src()->type()), "<none>");
  EXPECT_TRUE(present(all, fbt::AxsCmdValues::VT_CMDID));

  struct Case {
    const char* what;
    fbt::AxsCmdValuesT request;
    bool lim, src;
  };
  std::vector<Case> cases(3);
  cases[0] = {"only a velocity unit", {}, false, false};
  cases[0].request.cmdVelUnit = "m/s";
  cases[1] = {"a limits table naming units", {}, true, false};
  cases[1].request.lim = std::make_unique<fbt::DynamicLimitsStateT>();
  cases[1].request.lim->velUnit = "m/min";
  cases[2] = {"an empty source table", {}, false, true};
  cases[2].request.src = std::make_unique<fbt::CmdSourceT>();
  for (const Case& c : cases) {
    const auto* t = readTable<fbt::AxsCmdValues>(AXS + "values/act-cmd", request(c.request));
    ASSERT_NE(t, nullptr) << c.what;
    EXPECT_EQ(t->lim() != nullptr, c.lim) << c.what;
    EXPECT_EQ(t->src() != nullptr, c.src) << c.what;
    if (c.src) {
      EXPECT_NE(str(t->src()->type()), "<none>") << "the full source table";
    }
  }
  const auto* t = readTable<fbt::AxsCmdValues>(AXS + "values/act-cmd", request(cases[0].request));
  ASSERT_NE(t, nullptr);
  EXPECT_DOUBLE_EQ(t->cmdVel(), 0.05);
  EXPECT_DOUBLE_EQ(t->cmdPos(), 400.0);
  t = readTable<fbt::AxsCmdValues>(AXS + "values/act-cmd", request(cases[1].request));
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->lim(), nullptr);
  EXPECT_DOUBLE_EQ(t->lim()->vel(), 6.0);
  EXPECT_EQ(str(t->lim()->velUnit()), "m/min");
  EXPECT_DOUBLE_EQ(t->cmdVel(), 50.0) << "the limits' units leave the command's own alone";
}

TEST_F(StateCommandedTest, RequestsThatAreRefused) {
  dl::Variant text;
  text.setValue("mm");
  dl::Variant shortBuffer;
  const std::uint8_t bytes[8] = {4, 0, 0, 0, 0, 0, 0, 0};
  shortBuffer.setFlatbuffers(bytes, sizeof bytes);
  fbt::DynamicLimitsStateT jerkAsVelocity;
  jerkAsVelocity.jrkAccUnit = "mm/s";
  fbt::AxsActualValuesT unknown;
  unknown.actualPosUnit = "furlong";
  fbt::IpoAddDataT rotational;
  rotational.distToTargetUnit = "deg";
  struct Case {
    std::string address;
    const dl::Variant* argument;
    dl::DlResult result;
    std::string text;
  };
  const dl::Variant limReq = request(jerkAsVelocity);
  const dl::Variant unknownReq = request(unknown);
  const dl::Variant rotReq = request(rotational);
  const Case cases[] = {
      {"values/actual", &text, dl::DL_TYPE_MISMATCH, "Invalid type given (expected flatbuffer for axis actual values)"},
      {"values/actual", &shortBuffer, dl::DL_TYPE_MISMATCH,
       "Invalid type given (expected flatbuffer for axis actual values)"},
      {"values/extrapolated-actual", &text, dl::DL_TYPE_MISMATCH,
       "Invalid type given (expected flatbuffer for extrapolated axis actual values)"},
      {"values/ipo", &text, dl::DL_TYPE_MISMATCH, "Invalid type given (expected flatbuffer for axis ipo values)"},
      {"values/act-cmd", &text, dl::DL_TYPE_MISMATCH, "Invalid type given (expected flatbuffer for axis cmd values)"},
      {"values/act-cmd/lim", &text, dl::DL_TYPE_MISMATCH,
       "Invalid type given (expected flatbuffer for commanded limits)"},
      {"values/ipo-add", &shortBuffer, dl::DL_TYPE_MISMATCH,
       "Invalid type given (expected flatbuffer for additional ipo data)"},
      {"values/act-cmd/lim", &limReq, dl::DL_SUBMODULE_FAILURE, "given"},
      {"values/actual", &unknownReq, dl::DL_SUBMODULE_FAILURE, "unsupported unit furlong given"},
      {"values/ipo-add", &rotReq, dl::DL_SUBMODULE_FAILURE, "given"},
  };
  for (const Case& c : cases) {
    Answer a = readWith(AXS + c.address, *c.argument);
    EXPECT_EQ(a.result, c.result) << c.address;
    EXPECT_NE(diagnosisText(a.value).find(c.text), std::string::npos) << c.address << ": " << diagnosisText(a.value);
  }
}

// ---- objects that are not there or of the other kind --------------------------

// What a client learns of the limits and position nodes before it reads
// them: read-only variables described as their tables, typed by their
// pattern without the object.
TEST_F(StateValuesTest, LimitsAndPositionNodesDescribeThemselvesToAClient) {
  struct Case {
    std::string address;
    const char* description;
    const char* type;
  };
  const Case cases[] = {
      {AXS + "values/act-cmd/lim", "dynamic limits", "types/motion/axs/state/values/act-cmd/lim"},
      {KIN + "values/act-cmd/lim", "dynamic limits", "types/motion/kin/state/values/act-cmd/lim"},
      {KIN + "values/ipo/pos", "interpolated kinematics position in axis coordinate system",
       "types/motion/kin/state/values/ipo/pos"},
      {KIN + "values/ipo/pos/pcs", "interpolated kinematics position in product coordinate system",
       "types/motion/kin/state/values/ipo/pos/pcs"},
      {KIN + "values/actual/pos/acs", "actual kinematics position in axis coordinate system",
       "types/motion/kin/state/values/actual/pos/acs"},
      {KIN + "values/actual/pos/mcs", "actual kinematics position in machine coordinate system",
       "types/motion/kin/state/values/actual/pos/mcs"},
      {KIN + "values/actual/pos/wcs", "actual kinematics position in world coordinate system",
       "types/motion/kin/state/values/actual/pos/wcs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Answer a;
    a.result = client->metadataSync(c.address, &a.value, "");
    ASSERT_EQ(a.result, dl::DL_OK) << diagnosisText(a.value);
    const auto* md = table<dl::Metadata>(keep(std::move(a)));
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->nodeClass(), dl::NodeClass_Variable);
    EXPECT_TRUE(md->operations()->read());
    EXPECT_FALSE(md->operations()->write());
    EXPECT_FALSE(md->operations()->create());
    EXPECT_EQ(md->description()->str(), c.description);
    EXPECT_EQ(md->descriptionUrl()->str(), "");
    ASSERT_NE(md->references(), nullptr);
    const auto* ref = md->references()->LookupByKey("readType");
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->targetAddress()->str(), c.type);
  }
}

TEST_F(StateValuesTest, UnknownObjectsAndObjectsOfTheOtherKindAreRefused) {
  const char* axisTails[] = {"values/actual", "values/ipo", "values/extrapolated-actual", "values/act-cmd",
                             "values/act-cmd/lim", "values/ipo-add", "values/act-cmd/cmd-id", "err-level",
                             "diag/exec-tick", "diag-info/obj-name", "values/actual/pos", "idle",
                             "values/braking-distance", "values/braking-distance-ex",
                             "values/maximum-value-monitoring", "functions/probe/probe1", "diag-info",
                             "values/braking-distance/m"};
  const char* kinTails[] = {"values/actual", "values/ipo", "values/act-cmd", "values/act-cmd/lim",
                            "values/ipo-add", "values/act-cmd/cmd-id", "err-level", "idle",
                            "diag-info/obj-name", "values/ipo/vel", "diag-info"};
  auto refused = [this](const std::string& address) {
    Answer a = read(address);
    EXPECT_TRUE(static_cast<int32_t>(a.result) < 0) << address;
    EXPECT_EQ(diagnosisText(a.value).rfind("Object with address " + address + " does not exist", 0), 0u)
        << address << ": " << diagnosisText(a.value);
  };
  for (const char* t : axisTails) {
    refused("motion/axs/nope/state/" + std::string(t));
    refused("motion/axs/k1/state/" + std::string(t));
  }
  for (const char* t : kinTails) {
    refused("motion/kin/nope/state/" + std::string(t));
    refused("motion/kin/ax1/state/" + std::string(t));
  }
  // The position nodes name the kinematics in their own words.
  Answer a = read("motion/kin/ax1/state/values/ipo/pos");
  EXPECT_TRUE(static_cast<int32_t>(a.result) < 0);
  EXPECT_EQ(diagnosisText(a.value).rfind("Kinematics with address", 0), 0u) << diagnosisText(a.value);
  useKernelDataTable();
  a = read("motion/kin/ax1/state/values/ipo/pos/mcs");
  EXPECT_EQ(a.result, dl::DL_INVALID_HANDLE);
  EXPECT_EQ(diagnosisText(a.value).rfind("Kinematics ax1 does not exist", 0), 0u) << diagnosisText(a.value);
  // The kinematics' limits node named with an axis: an invalid handle, with
  // the state node's codes.
  a = read("motion/kin/ax1/state/values/act-cmd/lim");
  EXPECT_EQ(a.result, dl::DL_INVALID_HANDLE);
  const auto* d = table<dl::Diagnosis>(a.value);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->mainDiagnosisCode(), 0x090F2040u);
  EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C570101u);
}

// Through the kernel's system interface: a kinematics without an active
// command that carries a machine coordinate system job has 16 zeros for an
// actual position outside its axis system; a name of no kinematics is the
// kernel's refusal.
TEST_F(StateValuesTest, PositionsThroughTheKernelsSystemInterface) {
  for (const char* tail : {"values/actual/pos/mcs", "values/actual/pos/pcs"}) {
    const Answer a = read(KIN + tail);
    ASSERT_EQ(a.result, dl::DL_OK) << tail << ": " << diagnosisText(a.value);
    const auto* t = table<fbt::KinPosValues>(a.value);
    ASSERT_NE(t, nullptr) << tail;
    ASSERT_EQ(t->pos()->size(), 16u) << tail;
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(t->pos()->Get(i), 0.0) << tail << " " << i;
  }
  const Answer none = read("motion/kin/nokin/state/values/ipo/pos/mcs");
  EXPECT_EQ(none.result, dl::DL_INVALID_HANDLE);
  const auto* d = table<dl::Diagnosis>(none.value);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->mainDiagnosisCode(), 0x090F2040u);
  EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C570101u);
  EXPECT_EQ(diagnosisText(none.value).rfind("Kinematics nokin does not exist", 0), 0u) << diagnosisText(none.value);
}

TEST_F(StateValuesTest, SingleValuesOfTheRegistries) {
  axis()->setHomed(true);
  axis()->setIpoPos(0.5);
  auto number = [this](const std::string& address) {
    Answer a = read(address);
    EXPECT_EQ(a.result, dl::DL_OK) << address << ": " << diagnosisText(a.value);
    double v = std::numeric_limits<double>::quiet_NaN();
    a.value.convertToFloat(v);
    return v;
  };
  EXPECT_DOUBLE_EQ(number(AXS + "values/ipo/pos"), 500.0);
  EXPECT_DOUBLE_EQ(number(AXS + "values/ipo/pos/m"), 0.5);
  Answer homed = read(AXS + "values/homed");
  ASSERT_EQ(homed.result, dl::DL_OK);
  EXPECT_EQ(homed.value.getType(), dl::VariantType::BOOL8);
  Answer level = read(AXS + "err-level");
  ASSERT_EQ(level.result, dl::DL_OK);
  EXPECT_EQ(level.value.getType(), dl::VariantType::STRING);
  Answer name = read(AXS + "diag-info/obj-name");
  ASSERT_EQ(name.result, dl::DL_OK);
  EXPECT_EQ(std::string(static_cast<const char*>(name.value.getData())), "ax1");
  Answer master = read(AXS + "functions/coupling/master-axis");
  ASSERT_EQ(master.result, dl::DL_OK) << "no master is the empty text, not an error";
  EXPECT_EQ(std::string(static_cast<const char*>(master.value.getData())), "");
  EXPECT_EQ(read(AXS + "capabilities/homing").result, dl::DL_OK);
  EXPECT_EQ(read(KIN + "capabilities/kin-axis-cfg-unambiguous").result, dl::DL_OK);
  kin()->setActiveCmdCOS(static_cast<COS>(0));
  Answer cos = read(KIN + "values/act-cmd/target-coord-system");
  ASSERT_EQ(cos.result, dl::DL_OK);
  EXPECT_EQ(std::string(static_cast<const char*>(cos.value.getData())), "UNDEF");
}

// Idle is the kernel objects' own answer, and an axis that moves is not.
TEST_F(StateValuesTest, IdleIsTheAnswerOfTheKernelObjects) {
  auto idle = [this](const std::string& address) {
    Answer a = read(address);
    EXPECT_EQ(a.result, dl::DL_OK) << address << ": " << diagnosisText(a.value);
    EXPECT_EQ(a.value.getType(), dl::VariantType::BOOL8) << address;
    return a.result == dl::DL_OK && *static_cast<const std::uint8_t*>(a.value.getData()) != 0;
  };
  auto* ax1 = dynamic_cast<ObjAxs*>(object("ax1"));
  auto* k1 = dynamic_cast<ObjKin*>(object("k1"));
  ASSERT_NE(ax1, nullptr);
  ASSERT_NE(k1, nullptr);
  EXPECT_EQ(idle(AXS + "idle"), ax1->axisStopped());
  EXPECT_EQ(idle(KIN + "idle"), k1->kinStopped());
  axis()->setIpoVel(0.2);
  EXPECT_FALSE(ax1->axisStopped());
  EXPECT_FALSE(idle(AXS + "idle"));
  axis()->setIpoVel(0.0);
  EXPECT_EQ(idle(AXS + "idle"), ax1->axisStopped());
}

// ---- kinematics ----------------------------------------------------------------

std::array<double, 16> coords(double first) {
  std::array<double, 16> out{};
  for (std::size_t i = 0; i < 3; ++i) out[i] = first + 0.001 * static_cast<double>(i);
  return out;
}

TEST_F(StateValuesTest, KinematicsPositionsInEachCoordinateSystemTheKernelKeeps) {
  useKernelDataTable();
  const auto acs = coords(0.1), mcs = coords(0.2), wcs = coords(0.3), pcs = coords(0.4);
  kin()->setIpoPos(acs.data());
  kin()->setIpoMcsPos(mcs.data());
  kin()->setIpoWcsPos(wcs.data());
  kin()->setIpoPcsPos(pcs.data());
  const auto* ref = readTable<fbt::KinPosValues>(KIN + "values/ipo/pos/pcs");
  ASSERT_NE(ref, nullptr);
  ASSERT_NE(ref->units(), nullptr);
  ASSERT_EQ(ref->units()->size(), 16u);
  const std::string unit = ref->units()->Get(0)->str();
  double scale = 1.0;
  if (unit == "mm") scale = 1000.0;
  struct Case {
    const char* tail;
    const std::array<double, 16>* si;
  };
  const Case cases[] = {{"values/ipo/pos/mcs", &mcs}, {"values/ipo/pos/wcs", &wcs}, {"values/ipo/pos/pcs", &pcs}};
  for (const Case& c : cases) {
    const auto* p = readTable<fbt::KinPosValues>(KIN + c.tail);
    ASSERT_NE(p, nullptr) << c.tail;
    ASSERT_EQ(p->pos()->size(), 16u);
    EXPECT_NEAR(p->pos()->Get(1), (*c.si)[1] * scale, 1e-9) << c.tail << " in " << unit;
  }
  // Axis coordinates straight from the cyclic data and through the
  // coordinate-system node answer the same.
  const auto* direct = readTable<fbt::KinPosValues>(KIN + "values/ipo/pos");
  const auto* viaCos = readTable<fbt::KinPosValues>(KIN + "values/ipo/pos/acs");
  ASSERT_NE(direct, nullptr);
  ASSERT_NE(viaCos, nullptr);
  for (flatbuffers::uoffset_t i = 0; i < 16; ++i) {
    EXPECT_DOUBLE_EQ(direct->pos()->Get(i), viaCos->pos()->Get(i));
    EXPECT_EQ(direct->units()->Get(i)->str(), viaCos->units()->Get(i)->str());
  }
  // Sixteen named units convert; any other count is refused.
  fbt::KinPosValuesT req;
  req.units.assign(16, "m");
  const auto* inM = readTable<fbt::KinPosValues>(KIN + "values/ipo/pos/mcs", request(req));
  ASSERT_NE(inM, nullptr);
  EXPECT_DOUBLE_EQ(inM->pos()->Get(0), 0.2);
  req.units.assign(6, "m");
  Answer six = readWith(KIN + "values/ipo/pos/mcs", request(req));
  EXPECT_EQ(six.result, dl::DL_INVALID_VALUE);
  EXPECT_NE(diagnosisText(six.value).find("required 16, found 6"), std::string::npos) << diagnosisText(six.value);
  req.units.assign(16, "m");
  req.units[3] = "m/s";
  Answer velocity = readWith(KIN + "values/ipo/pos/mcs", request(req));
  EXPECT_EQ(velocity.result, dl::DL_INVALID_VALUE);
  EXPECT_NE(diagnosisText(velocity.value).find("requested kinematics position 3 given, required position unit"),
            std::string::npos)
      << diagnosisText(velocity.value);
}

TEST_F(StateValuesTest, KinematicsValueTablesWithPathValues) {
  data::ActualKinDataT actual;
  actual.pos[0] = 0.25;
  actual.vel = 0.1;
  actual.acc = 0.0;
  actual.jrk = 5.0;
  kin()->setActualData(actual);
  const auto* a = readTable<fbt::KinActualValues>(KIN + "values/actual");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->pos(), nullptr);
  EXPECT_EQ(a->pos()->size(), 16u);
  ASSERT_NE(a->posUnits(), nullptr);
  EXPECT_EQ(a->posUnits()->size(), 16u);
  EXPECT_TRUE(present(a, fbt::KinActualValues::VT_ACC));
  EXPECT_NE(str(a->velUnit()), "<none>");
  fbt::KinActualValuesT req;
  req.accUnit = "m/s^2";
  req.posUnits.assign(6, "mm");
  Answer six = readWith(KIN + "values/actual", request(req));
  EXPECT_EQ(six.result, dl::DL_INVALID_VALUE);
  req.posUnits.assign(16, "mm");
  const auto* mm = readTable<fbt::KinActualValues>(KIN + "values/actual", request(req));
  ASSERT_NE(mm, nullptr);
  EXPECT_DOUBLE_EQ(mm->pos()->Get(0), 250.0);
  EXPECT_EQ(str(mm->accUnit()), "m/s^2");
  dl::Variant number;
  number.setValue(std::int32_t{3});
  Answer wrong = readWith(KIN + "values/ipo", number);
  EXPECT_EQ(wrong.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagnosisText(wrong.value).rfind("Invalid type given (expected flatbuffer for kinematics ipo values)", 0),
            0u);
}

TEST_F(StateValuesTest, KinematicsCommandedValuesAndActiveCommandPosition) {
  data::ActiveKinCmdDataT cmd;
  cmd.pos[0] = 0.5;
  cmd.pos[1] = -0.25;
  cmd.cos = COS::PCS;
  cmd.limits.vel = 0.2;
  kin()->setActiveCmdData(cmd);
  Answer pos = read(KIN + "values/act-cmd/pos");
  ASSERT_EQ(pos.result, dl::DL_OK) << diagnosisText(pos.value);
  ASSERT_EQ(pos.value.getType(), dl::VariantType::ARRAY_FLOAT64);
  ASSERT_EQ(pos.value.getCount(), 16u);
  Answer pcs = read(KIN + "values/act-cmd/pos/pcs");
  ASSERT_EQ(pcs.result, dl::DL_OK);
  EXPECT_EQ(std::memcmp(pos.value.getData(), pcs.value.getData(), 16 * sizeof(double)), 0)
      << "the command's own system is not transformed";
  // The kernel has no command with a machine coordinate system job to
  // transform with: refused, never published as if transformed.
  Answer acs = read(KIN + "values/act-cmd/pos/acs");
  EXPECT_EQ(acs.result, dl::DL_FAILED);
  EXPECT_NE(diagnosisText(acs.value).find("the kernel did not transform it from PCS"), std::string::npos)
      << diagnosisText(acs.value);

  const auto* all = readTable<fbt::KinCmdValues>(KIN + "values/act-cmd");
  ASSERT_NE(all, nullptr);
  ASSERT_NE(all->pos(), nullptr);
  EXPECT_EQ(all->pos()->size(), 16u);
  EXPECT_DOUBLE_EQ(all->pos()->Get(0), static_cast<const double*>(pos.value.getData())[0]);
  EXPECT_EQ(str(all->targetCoordSystem()), "PCS");
  ASSERT_NE(all->lim(), nullptr);
  ASSERT_NE(all->src(), nullptr);
  fbt::KinCmdValuesT onlyLim;
  onlyLim.lim = std::make_unique<fbt::DynamicLimitsStateT>();
  const auto* some = readTable<fbt::KinCmdValues>(KIN + "values/act-cmd", request(onlyLim));
  ASSERT_NE(some, nullptr);
  EXPECT_NE(some->lim(), nullptr);
  EXPECT_EQ(some->pos(), nullptr);
  EXPECT_EQ(some->src(), nullptr);
  EXPECT_EQ(some->targetCoordSystem(), nullptr);
  EXPECT_TRUE(present(some, fbt::KinCmdValues::VT_CMDID));
  // The command in axis coordinates cannot be asked for in PCS: refused by
  // the position, and so by the commanded values.
  cmd.cos = COS::ACS;
  kin()->setActiveCmdData(cmd);
  EXPECT_EQ(read(KIN + "values/act-cmd/pos/pcs").result, dl::DL_FAILED);
  EXPECT_EQ(read(KIN + "values/act-cmd/pos/acs").result, dl::DL_OK);
}

// The active command's target is converted as the kernel keeps it: a
// coordinate that is no number stays no number, an infinite one has no
// value in a unit and the converter refuses the whole position, by the
// position node and the commanded values alike.
TEST_F(StateValuesTest, ActiveCommandPositionWithACoordinateThatIsNoNumber) {
  struct Case {
    const char* what;
    double value;
    dl::DlResult answer;
  } cases[] = {
      {"no number", std::numeric_limits<double>::quiet_NaN(), dl::DL_OK},
      {"infinite", std::numeric_limits<double>::infinity(), dl::DL_FAILED},
  };
  for (const Case& c : cases) {
    data::ActiveKinCmdDataT cmd;
    cmd.pos[0] = 0.5;
    cmd.pos[1] = c.value;
    cmd.cos = COS::PCS;
    kin()->setActiveCmdData(cmd);
    for (const char* tail : {"values/act-cmd/pos", "values/act-cmd/pos/pcs", "values/act-cmd"}) {
      const Answer a = read(KIN + tail);
      EXPECT_EQ(a.result, c.answer) << c.what << ": " << tail;
      if (c.answer != dl::DL_OK) {
        EXPECT_EQ(a.value.getType(), dl::VariantType::UNKNOWN) << c.what << ": " << tail;
      } else if (a.value.getType() == dl::VariantType::ARRAY_FLOAT64) {
        EXPECT_TRUE(std::isnan(static_cast<const double*>(a.value.getData())[1])) << tail;
        EXPECT_DOUBLE_EQ(static_cast<const double*>(a.value.getData())[0], 500.0) << tail;  // in mm
      }
    }
  }
}

// Two axes on one coordinate with different units: the active command's
// position cannot be converted, which is answered DL_FAILED without a value,
// by the position node and the commanded values alike.
TEST_F(StateValuesTest, ActiveCommandPositionThatCannotBeConvertedFailsWithoutValue) {
  ASSERT_EQ(kernel->motionSys.createAxis("ax2"), 0x100000u);
  object("ax2")->toIObjAxs()->getAxsCfg()->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_CM);
  auto* kinCfg = object("k1")->toIObjKin()->getKinCfg();
  ASSERT_TRUE(kinCfg->addKinAxs("ax1", 0, 0));
  ASSERT_TRUE(kinCfg->addKinAxs("ax2", 0, 0));
  data::ActiveKinCmdDataT cmd;
  cmd.pos[0] = 0.5;
  cmd.cos = COS::ACS;
  kin()->setActiveCmdData(cmd);
  for (const char* tail : {"values/act-cmd/pos", "values/act-cmd/pos/acs", "values/act-cmd"}) {
    const Answer a = read(KIN + tail);
    EXPECT_EQ(a.result, dl::DL_FAILED) << tail << ": " << diagnosisText(a.value);
    EXPECT_NE(a.value.getType(), dl::VariantType::ARRAY_FLOAT64) << tail;
  }
}

// The same configuration in the tables of axis coordinates: each coordinate
// takes the unit of the axis configured for it, so two axes with different
// units on one index refuse the table with the converter's text.
TEST_F(StateValuesTest, AxisCoordinatesOfAxesWithDifferentUnitsOnOneIndexAreRefused) {
  auto* kinCfg = object("k1")->toIObjKin()->getKinCfg();
  ASSERT_TRUE(kinCfg->addKinAxs("ax1", 0, 0));
  for (const char* tail : {"values/actual", "values/ipo", "values/ipo/pos", "values/actual/pos"}) {
    const Answer a = read(KIN + tail);
    EXPECT_EQ(a.result, dl::DL_OK) << tail << ": " << diagnosisText(a.value);
  }
  const auto* one = readTable<fbt::KinActualValues>(KIN + "values/actual");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->posUnits()->Get(0)->str(), "mm") << "the unit of the axis configured for index 0";
  ASSERT_EQ(kernel->motionSys.createAxis("ax2"), 0x100000u);
  object("ax2")->toIObjAxs()->getAxsCfg()->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_CM);
  ASSERT_TRUE(kinCfg->addKinAxs("ax2", 0, 0));
  for (const char* tail : {"values/actual", "values/ipo", "values/ipo/pos", "values/actual/pos"}) {
    const Answer a = read(KIN + tail);
    EXPECT_EQ(a.result, dl::DL_SUBMODULE_FAILURE) << tail;
    EXPECT_EQ(diagnosisText(a.value).rfind("Invalid kinematics axes configuration at index 0. Axis ax1 position unit "
                                           "'mm' is not equal to axis ax2 position unit 'cm'",
                                           0),
              0u)
        << tail << ": " << diagnosisText(a.value);
  }
}

}  // namespace
}  // namespace nodes_test

namespace nodes_test {
namespace {

TEST_F(StateValuesTest, AxisCoordinatesTakeTheUnitOfTheAxisInTheirSlot) {
  useKernelDataTable();
  ASSERT_EQ(kernel->motionSys.createAxis("ax2"), 0x100000u);
  ASSERT_TRUE(object("ax2")->toIObjAxs()->getAxsCfg()->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_UM));
  ASSERT_TRUE(assignKinAxes(object("k1"), {object("ax1"), object("ax2")}));
  std::array<double, 16> acs{};
  acs[0] = 0.5;
  acs[1] = 0.5;
  acs[2] = 0.5;
  kin()->setIpoPos(acs.data());
  const auto* p = readTable<fbt::KinPosValues>(KIN + "values/ipo/pos");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->units()->Get(0)->str(), "mm");
  EXPECT_DOUBLE_EQ(p->pos()->Get(0), 500.0);
  EXPECT_EQ(p->units()->Get(1)->str(), "um");
  EXPECT_DOUBLE_EQ(p->pos()->Get(1), 500000.0);
  // A slot without axis: the kinematics' own position unit, as in MCS.
  const auto* mcs = readTable<fbt::KinPosValues>(KIN + "values/ipo/pos/mcs");
  ASSERT_NE(mcs, nullptr);
  EXPECT_EQ(p->units()->Get(2)->str(), mcs->units()->Get(2)->str());
}

// A slot without axis whose own unit is not the default: the axis
// coordinates take the slot's own unit, as the unit conversion does.
TEST_F(StateValuesTest, ASlotWithoutAxisTakesTheSlotsOwnUnitInAxisCoordinates) {
  ASSERT_TRUE(assignKinAxes(object("k1"), {object("ax1")}));
  cfg::IKinCfg* kc = object("k1")->toIObjKin()->getKinCfg();
  ASSERT_TRUE(kc->getKinUnitCfg()->setPosUnit(2, UNIT_UM));
  ASSERT_TRUE(kc->getKinUnitCfg()->setPosUnit(3, UNIT_DEG));
  std::array<double, 16> acs{};
  acs[0] = 0.5;
  acs[2] = 0.25;
  acs[3] = M_PI;
  kin()->setIpoPos(acs.data());
  const auto* p = readTable<fbt::KinPosValues>(KIN + "values/ipo/pos");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->units()->size(), 16u);
  EXPECT_EQ(p->units()->Get(0)->str(), "mm") << "the unit of ax1";
  EXPECT_DOUBLE_EQ(p->pos()->Get(0), 500.0);
  EXPECT_EQ(p->units()->Get(2)->str(), "um") << "the slot's own unit";
  EXPECT_DOUBLE_EQ(p->pos()->Get(2), 250000.0);
  EXPECT_EQ(p->units()->Get(3)->str(), "deg");
  // The rotational base unit is the degree: a value in "deg" stands as
  // the kernel holds it.
  EXPECT_DOUBLE_EQ(p->pos()->Get(3), M_PI);
}

}  // namespace
}  // namespace nodes_test

namespace nodes_test {
namespace {

TEST_F(StateValuesTest, ProbeRecordsWithATornCopyMarkedInvalid) {
  auto* probe = dynamic_cast<data::ProbeValue*>(axis()->getProbeValue(cmd::probe::probe1));
  ASSERT_NE(probe, nullptr);
  data::ActualProbeValueT record;
  record.values[0] = 0.01;
  record.values[1] = 0.03;
  record.values[2] = 0.02;
  record.info[0] = 1;
  record.info[1] = 2;
  record.info[2] = 3;
  record.info[3] = 4;
  record.info[4] = 2;
  probe->setValue(record);
  const auto* p = readTable<fbt::ProbeActualValues>(AXS + "functions/probe/probe1");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->valid());
  EXPECT_DOUBLE_EQ(p->edge2Value(), 30.0);
  EXPECT_DOUBLE_EQ(p->edgeDiff(), 20.0);
  EXPECT_EQ(p->edge2Cnt(), 3u);
  EXPECT_EQ(p->expectWindowCnt(), 4u);
  EXPECT_EQ(str(p->state()), "active");
  EXPECT_EQ(str(p->edgeDiffUnit()), "mm");
  // A read placed inside an update.
  motion::core::testing::atNextProbeWrite(
      [&](const auto&, std::uint16_t) { p = readTable<fbt::ProbeActualValues>(AXS + "functions/probe/probe1"); });
  probe->setValue(record);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->valid());
  EXPECT_TRUE(present(p, fbt::ProbeActualValues::VT_VALID));
  // Only the difference in the unit a request names.
  fbt::ProbeActualValuesT req;
  req.edgeDiffUnit = "um";
  p = readTable<fbt::ProbeActualValues>(AXS + "functions/probe/probe1", request(req));
  ASSERT_NE(p, nullptr);
  EXPECT_DOUBLE_EQ(p->edgeDiff(), 20000.0);
  EXPECT_DOUBLE_EQ(p->edge1Value(), 10.0);
  // A unit type that is no value type: the values in SI, no unit texts.
  probe->setUnitType(static_cast<UnitValueType>(9));
  p = readTable<fbt::ProbeActualValues>(AXS + "functions/probe/probe1", request(req));
  ASSERT_NE(p, nullptr);
  EXPECT_DOUBLE_EQ(p->edgeDiff(), 0.02);
  EXPECT_DOUBLE_EQ(p->edge1Value(), 0.01);
  EXPECT_EQ(p->edge1Unit(), nullptr);
  EXPECT_EQ(p->edge2Unit(), nullptr);
  EXPECT_EQ(p->edgeDiffUnit(), nullptr);
  EXPECT_EQ(str(p->state()), "active");
  probe->setUnitType(UnitValueType::POSITION);
  // The other probe was never written: idle, zero, every field there.
  p = readTable<fbt::ProbeActualValues>(AXS + "functions/probe/probe2");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(str(p->state()), "idle");
  EXPECT_TRUE(present(p, fbt::ProbeActualValues::VT_EDGE1CNT));
  EXPECT_DOUBLE_EQ(p->edge1Value(), 0.0);
  // The read resolves the probe before it looks at the request: an object
  // without probes is answered as such, whatever is asked.
  dl::Variant number;
  number.setValue(std::int32_t{3});
  const Answer noProbe = readWith("motion/axs/k1/state/functions/probe/probe1", number);
  EXPECT_TRUE(static_cast<int32_t>(noProbe.result) < 0);
  EXPECT_EQ(diagnosisText(noProbe.value).rfind("Object with address motion/axs/k1/state/functions/probe/probe1", 0), 0u)
      << diagnosisText(noProbe.value);
}

TEST_F(StateValuesTest, MaximumValuesFillEveryFieldOfTheLimitsTable) {
  const auto* m = readTable<fbt::AxsCfgLimits>(AXS + "values/maximum-value-monitoring");
  ASSERT_NE(m, nullptr);
  for (flatbuffers::voffset_t id = 0; id < 20; ++id) {
    EXPECT_TRUE(present(m, static_cast<flatbuffers::voffset_t>(4 + 2 * id))) << "field " << id;
  }
  EXPECT_EQ(str(m->posMaxUnit()), "mm");
  EXPECT_EQ(str(m->jrkDecUnit()), "mm/s^3");
  fbt::AxsCfgLimitsT req;
  req.velNegUnit = "m/s";
  m = readTable<fbt::AxsCfgLimits>(AXS + "values/maximum-value-monitoring", request(req));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(str(m->velNegUnit()), "m/s");
  EXPECT_EQ(str(m->velPosUnit()), "mm/s");
}

}  // namespace
}  // namespace nodes_test

namespace nodes_test {
namespace {

// A client learns of the braking-distance node that it is a read-only
// method that is not browsed, typed by its pattern without the object.
TEST_F(StateValuesTest, BrakingDistanceNodeDescribesItselfAsAMethod) {
  Answer a;
  a.result = client->metadataSync(AXS + "values/braking-distance-ex", &a.value, "");
  ASSERT_EQ(a.result, dl::DL_OK) << diagnosisText(a.value);
  const auto* md = table<dl::Metadata>(keep(std::move(a)));
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(md->nodeClass(), dl::NodeClass_Method);
  EXPECT_TRUE(md->operations()->read());
  EXPECT_FALSE(md->operations()->write());
  EXPECT_FALSE(md->operations()->create());
  EXPECT_FALSE(md->operations()->delete_());
  EXPECT_FALSE(md->operations()->browse());
  EXPECT_EQ(md->description()->str(), "breaking distance (distance and distance type) of current axis");
  EXPECT_EQ(md->descriptionUrl()->str(), "");
  ASSERT_NE(md->references(), nullptr);
  ASSERT_EQ(md->references()->size(), 1u);
  const auto* ref = md->references()->LookupByKey("readType");
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->targetAddress()->str(), "types/motion/axs/state/values/braking-distance-ex");
}

TEST_F(StateValuesTest, BrakingDistanceByKindAndUnit) {
  const auto* d = readTable<fbt::AxsBrakingDistanceEx>(AXS + "values/braking-distance-ex");
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->selectedTypes(), nullptr);
  ASSERT_EQ(d->selectedTypes()->size(), 2u);
  EXPECT_EQ(d->selectedTypes()->Get(0), 2);
  EXPECT_EQ(d->selectedTypes()->Get(1), 1);
  EXPECT_EQ(str(d->distanceUnit()), "mm");
  EXPECT_DOUBLE_EQ(d->distance(), 0.0) << "at standstill";
  EXPECT_TRUE(present(d, fbt::AxsBrakingDistanceEx::VT_DISTANCETYPE));

  fbt::AxsBrakingDistanceExT req;
  req.selectedTypes = {1};
  req.distanceUnit = "m";
  d = readTable<fbt::AxsBrakingDistanceEx>(AXS + "values/braking-distance-ex", request(req));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->distanceType(), 1);
  EXPECT_EQ(str(d->distanceUnit()), "m");

  struct Case {
    std::vector<std::uint8_t> kinds;
    std::string unit;
    dl::DlResult result;
    std::string text;
  };
  const Case cases[] = {
      {{3}, "", dl::DL_SUBMODULE_FAILURE, "Could not calculate braking distance! Result: 0x"},
      {{}, "mm-per-s", dl::DL_INVALID_VALUE, "unsupported unit mm-per-s"},
      {{}, "furlong", dl::DL_INVALID_VALUE, "unsupported unit furlong"},
  };
  for (const Case& c : cases) {
    fbt::AxsBrakingDistanceExT r;
    r.selectedTypes = c.kinds;
    r.distanceUnit = c.unit;
    Answer a = readWith(AXS + "values/braking-distance-ex", request(r));
    EXPECT_EQ(a.result, c.result) << c.unit;
    EXPECT_EQ(diagnosisText(a.value).rfind(c.text, 0), 0u) << diagnosisText(a.value);
  }
  dl::Variant text;
  text.setValue("x");
  Answer wrong = readWith(AXS + "values/braking-distance-ex", text);
  EXPECT_EQ(wrong.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagnosisText(wrong.value).rfind("Invalid type given (expected flatbuffer for breaking distance" +
                                                 std::string(43, ' ') + "(distance and distance type) of current axis)",
                                             0),
            0u);
  // Without the kernel's system table the kernel cannot be asked.
  auto* deps = pn::ExtDepMgr::getInstance();
  const MotionSysIfT* kernelTable = deps->getMotionSysIF();
  deps->setMotionSysIF(nullptr);
  Answer noSystem = read(AXS + "values/braking-distance-ex");
  deps->setMotionSysIF(kernelTable);
  EXPECT_EQ(noSystem.result, dl::DL_INVALID_HANDLE);
  const auto* missing = table<dl::Diagnosis>(noSystem.value);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->mainDiagnosisCode(), 0x090F2040u);
  EXPECT_EQ(missing->detailedDiagnosisCode(), 0x0C560270u);
  // The single value in the configured and in a named unit: the kernel's
  // soft-stop distance, 0 while the kernel has not handed its table over.
  Answer single = read(AXS + "values/braking-distance/m");
  EXPECT_EQ(single.result, dl::DL_OK) << diagnosisText(single.value);
  EXPECT_EQ(single.value.getFloat64(), 0.0);
  useKernelDataTable();
  double soft = -1.0;
  ASSERT_EQ(motionData.getBrakingDistance("ax1", soft, true), 0x00100000u);
  for (const auto& [tail, scale] : {std::pair<std::string, double>{"values/braking-distance", 1000.0},
                                    {"values/braking-distance/m", 1.0}}) {
    Answer a = read(AXS + tail);
    ASSERT_EQ(a.result, dl::DL_OK) << tail << ": " << diagnosisText(a.value);
    EXPECT_DOUBLE_EQ(a.value.getFloat64(), soft * scale) << tail;
  }
}

}  // namespace
}  // namespace nodes_test

namespace nodes_test {
namespace {

TEST_F(StateValuesTest, GantryStateOfAnAxisOutsideAnyGantry) {
  Answer a = read(AXS + "functions/coupling/gantry/state");
  ASSERT_EQ(a.result, dl::DL_OK);
  EXPECT_STREQ(static_cast<const char*>(a.value.getData()), "NOT_GANTRY");
  // A member without master or slaves.
  ASSERT_TRUE(axisCfg()->setGantryMember(true));
  a = read(AXS + "functions/coupling/gantry/state");
  ASSERT_EQ(a.result, dl::DL_OK);
  EXPECT_STREQ(static_cast<const char*>(a.value.getData()), "UNCONNECTED");
  EXPECT_EQ(read("motion/axs/k1/state/functions/coupling/gantry/state").result, dl::DL_INVALID_VALUE);
  EXPECT_TRUE(static_cast<int32_t>(read("motion/axs/nope/state/functions/coupling/gantry/state").result) < 0);
}

TEST_F(StateValuesTest, KinematicsAxesBySlotSortedByMeaning) {
  ASSERT_EQ(kernel->motionSys.createAxis("ax2"), 0x100000u);
  ASSERT_EQ(kernel->motionSys.createAxis("ax3"), 0x100000u);
  ASSERT_TRUE(assignKinAxes(object("k1"), {object("ax1"), object("ax2"), object("ax3")}));
  auto names = [](const fbt::KinAxsAll* all) {
    std::vector<std::string> out;
    if (all == nullptr || all->kinAxs() == nullptr) return out;
    for (const auto* e : *all->kinAxs()) out.push_back(str(e->meaning()) + "=" + str(e->name()));
    return out;
  };
  EXPECT_EQ(names(readTable<fbt::KinAxsAll>(KIN + "kin-axs")),
            (std::vector<std::string>{"MAIN_AXIS_X=ax1", "MAIN_AXIS_Y=ax2", "MAIN_AXIS_Z=ax3"}));

  auto ask = [](std::vector<std::pair<std::string, int>> entries) {
    fbt::KinAxsAllT req;
    for (const auto& [meaning, index] : entries) {
      auto e = std::make_unique<fbt::KinAxsSingleT>();
      e->meaning = meaning;
      if (index >= 0) e->acsIndex = static_cast<std::uint8_t>(index);
      req.kinAxs.push_back(std::move(e));
    }
    return request(req);
  };
  EXPECT_EQ(names(readTable<fbt::KinAxsAll>(KIN + "kin-axs", ask({{"MAIN_AXIS_Y", -1}}))),
            (std::vector<std::string>{"MAIN_AXIS_Y=ax2"}));
  EXPECT_EQ(names(readTable<fbt::KinAxsAll>(KIN + "kin-axs", ask({{"", 2}}))),
            (std::vector<std::string>{"MAIN_AXIS_Z=ax3"}));
  EXPECT_EQ(names(readTable<fbt::KinAxsAll>(KIN + "kin-axs", ask({{"FREE_AXIS_9", -1}}))),
            std::vector<std::string>{});
  flatbuffers::FlatBufferBuilder empty;
  const auto none = empty.CreateVector(std::vector<flatbuffers::Offset<fbt::KinAxsSingle>>{});
  fbt::KinAxsAllBuilder emptyTable(empty);
  emptyTable.add_kinAxs(none);
  empty.Finish(emptyTable.Finish());
  dl::Variant emptyList;
  emptyList.setFlatbuffers(empty.GetBufferPointer(), empty.GetSize());
  EXPECT_EQ(names(readTable<fbt::KinAxsAll>(KIN + "kin-axs", emptyList)).size(), 3u) << "an empty list selects all";
  // An entry with neither meaning nor ACS index (the schema's key left out)
  // names slot 0.
  flatbuffers::FlatBufferBuilder bare;
  const flatbuffers::Offset<fbt::KinAxsSingle> entry(bare.EndTable(bare.StartTable()));
  const auto one = bare.CreateVector(std::vector<flatbuffers::Offset<fbt::KinAxsSingle>>{entry});
  fbt::KinAxsAllBuilder bareTable(bare);
  bareTable.add_kinAxs(one);
  bare.Finish(bareTable.Finish());
  dl::Variant bareEntry;
  bareEntry.setFlatbuffers(bare.GetBufferPointer(), bare.GetSize());
  EXPECT_EQ(names(readTable<fbt::KinAxsAll>(KIN + "kin-axs", bareEntry)),
            (std::vector<std::string>{"MAIN_AXIS_X=ax1"}));

  struct Case {
    dl::Variant argument;
    dl::DlResult result;
    std::string text;
  };
  Case cases[] = {
      {ask({{"", 16}}), dl::DL_INVALID_VALUE, "Invalid acsIndex 16 requested"},
      {ask({{"main_axis_x", -1}}), dl::DL_INVALID_VALUE, "Invalid meaning main_axis_x requested"},
      {request(fbt::KinAxsAllT()), dl::DL_TYPE_MISMATCH,  // no list at all
       "Invalid type given (expected flatbuffer for kinematics axes)"},
  };
  for (Case& c : cases) {
    Answer a = readWith(KIN + "kin-axs", std::move(c.argument));
    EXPECT_EQ(a.result, c.result) << c.text;
    EXPECT_EQ(diagnosisText(a.value).rfind(c.text, 0), 0u) << diagnosisText(a.value);
  }
}

}  // namespace
}  // namespace nodes_test

namespace nodes_test {
namespace {

TEST_F(StateValuesTest, JointTransformationSetStateOfAValidAndAnInvalidSet) {
  cfg::IMcs* mcs = object("k1")->toIObjKin()->getKinCfg()->getMcsInterface();
  ASSERT_NE(mcs, nullptr);
  // The validation looks the transformation up in the object factory.
  auto& jobs = motion::jobs::ExtDepMgr::getInstance();
  auto* before = jobs.getObjFactory();
  jobs.setObjFactory(kernel->system.getObjFactory());
  cfg::MCSSet bad;
  bad.jntTrafo = "no-such-transformation";
  mcs->addJntTrafoSet("bad", bad);
  mcs->setJntTrafoSet("bad", bad);
  const auto* unknown = readTable<fbt::StateMCSSet>(KIN + "coord-systems/mcs/none");
  ASSERT_NE(unknown, nullptr);
  EXPECT_TRUE(unknown->valid()) << "a set without validation record";
  ASSERT_NE(unknown->diagnoses(), nullptr);
  EXPECT_EQ(unknown->diagnoses()->size(), 0u);
  const auto findings = mcs->getDiagnosesFromLastValidation("bad");
  const auto* state = readTable<fbt::StateMCSSet>(KIN + "coord-systems/mcs/bad");
  ASSERT_NE(state, nullptr);
  const std::size_t expected = findings ? findings->getAllDiag().size() : 0;
  EXPECT_GT(expected, 0u) << "the unknown transformation is a finding";
  EXPECT_EQ(state->valid(), expected == 0);
  ASSERT_EQ(state->diagnoses()->size(), expected);
  if (expected > 0) {
    const auto* d = state->diagnoses()->Get(0);
    EXPECT_NE(d->mainDiagCode(), 0u);
    EXPECT_EQ(str(d->description()), findings->getAllDiag()[0].text);
  }
  // Browsing a set lists the sets of the kinematics (asked of the node: the
  // broker lists children of its own).
  pn::NodeStateKinJntTrafoSet node(provider.get());
  std::vector<std::string> sets;
  node.onBrowse(KIN + "coord-systems/mcs/bad", [&](dl::DlResult r, const dl::Variant* v) {
    EXPECT_EQ(r, dl::DL_OK);
    if (v == nullptr || v->getType() != dl::VariantType::ARRAY_STRING) return;
    for (std::size_t i = 0; i < v->getCount(); ++i) sets.emplace_back(v->getStringTable()[i]);
  });
  EXPECT_EQ(sets, mcs->getJntTrafoSetNames());
  EXPECT_NE(std::find(sets.begin(), sets.end(), "bad"), sets.end());
  EXPECT_TRUE(static_cast<int32_t>(read("motion/kin/ax1/state/coord-systems/mcs/bad").result) < 0);
  jobs.setObjFactory(before);
}

// Through the broker: a set's address is matched only through the set
// node's wildcard registration, so the broker asks the node whether the set
// exists and lists what is registered below it (nothing); the sets are
// listed at the collection's address.
TEST_F(StateValuesTest, BrowseOfASetThroughTheBrokerListsWhatIsRegisteredBelowIt) {
  cfg::IMcs* mcs = object("k1")->toIObjKin()->getKinCfg()->getMcsInterface();
  ASSERT_NE(mcs, nullptr);
  cfg::MCSSet set;
  mcs->addJntTrafoSet("s1", set);
  mcs->addJntTrafoSet("s2", set);
  dl::Variant names;
  ASSERT_EQ(client->browseSync(KIN + "coord-systems/mcs/s1", &names, ""), dl::DL_OK);
  ASSERT_EQ(names.getType(), dl::VariantType::ARRAY_STRING);
  EXPECT_EQ(names.getCount(), 0u);
}

}  // namespace
}  // namespace nodes_test

namespace nodes_test {
namespace {

// Reads of every value node of the registries while another thread keeps
// writing the kernel's records: every answer is a whole table or value.
TEST_F(StateValuesTest, ReadsWhileTheRecordsChangeStayWhole) {
  useKernelDataTable();
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    double x = 0.0;
    while (!stop.load()) {
      x += 0.001;
      data::ActualAxsDataT a;
      a.pos = x;
      a.vel = -x;
      axis()->setActualData(a);
      data::IpoAxsDataT i;
      i.pos = x;
      axis()->setIpoData(i);
      data::ActiveAxsCmdDataT c;
      c.pos = x;
      c.limits.vel = x;
      axis()->setActiveCmdData(c);
      data::ActualKinDataT k;
      k.pos[0] = x;
      kin()->setActualData(k);
      data::ActiveKinCmdDataT kc;
      kc.pos[0] = x;
      kc.cos = COS::PCS;
      kin()->setActiveCmdData(kc);
      if (auto* probe = axis()->getProbeValue(cmd::probe::probe1)) {
        data::ActualProbeValueT r;
        r.values[0] = x;
        probe->setValue(r);
      }
    }
  });
  const std::string addresses[] = {
      AXS + "values/actual", AXS + "values/ipo", AXS + "values/extrapolated-actual", AXS + "values/act-cmd",
      AXS + "values/act-cmd/lim", AXS + "values/ipo-add", AXS + "values/maximum-value-monitoring",
      AXS + "functions/probe/probe1", AXS + "values/braking-distance-ex", AXS + "values/actual/pos",
      KIN + "values/actual", KIN + "values/ipo", KIN + "values/act-cmd", KIN + "values/act-cmd/pos",
      KIN + "values/ipo/pos/mcs", KIN + "kin-axs", KIN + "coord-systems/mcs/none"};
  for (int round = 0; round < 10; ++round) {
    for (const auto& address : addresses) {
      Answer a = read(address);
      EXPECT_EQ(a.result, dl::DL_OK) << address << ": " << diagnosisText(a.value);
    }
  }
  const auto* v = readTable<fbt::AxsActualValues>(AXS + "values/actual");
  stop = true;
  writer.join();
  ASSERT_NE(v, nullptr);
  EXPECT_DOUBLE_EQ(v->actualVel(), -v->actualPos()) << "one copy of the record";
}

// The cyclic data's position nodes take the kernel's copy of the 16
// coordinates: a pointer into the record the cycle writes would let one
// answer mix the coordinates of two cycles.
TEST_F(StateValuesTest, KinematicsPositionsReadWhileTheCycleWritesThemAreOfOneCycle) {
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    double x = 0.0;
    while (!stop.load()) {
      x += 0.001;
      std::array<double, 16> pos;
      pos.fill(x);
      kin()->setIpoPos(pos.data());
      kin()->setActualPos(pos.data());
    }
  });
  int compared = 0;
  for (int round = 0; round < 100; ++round) {
    for (const char* tail : {"values/ipo/pos", "values/actual/pos"}) {
      const Answer a = read(KIN + tail);
      ASSERT_EQ(a.result, dl::DL_OK) << tail << ": " << diagnosisText(a.value);
      const auto* k = flatbuffers::GetRoot<fbt::KinPosValues>(a.value.getData());
      ASSERT_TRUE(k != nullptr && k->pos() != nullptr && k->units() != nullptr) << tail;
      ASSERT_EQ(k->pos()->size(), 16u) << tail;
      ASSERT_EQ(k->units()->size(), 16u) << tail;
      // Coordinates shown in the same unit show the same written value.
      for (flatbuffers::uoffset_t i = 1; i < 16; ++i) {
        if (k->units()->Get(i)->str() != k->units()->Get(0)->str()) continue;
        EXPECT_EQ(k->pos()->Get(i), k->pos()->Get(0)) << tail << " coordinate " << i;
        ++compared;
      }
    }
  }
  stop = true;
  writer.join();
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace nodes_test

namespace nodes_test {
namespace {

TEST_F(StateValuesTest, TheServedStateTreesPassTheComplianceChecker) {
  useKernelDataTable();
  // The pose information of a kinematics without an active command is
  // refused, and so is what the unassigned kinematics cannot transform.
  const std::vector<std::string> refused = {"/coord-transform", "/actual/pos/acs", "/actual/pos/mcs",
                                            "/actual/pos/wcs",  "/actual/pos/pcs", "/act-cmd/pos/acs",
                                            "/joint-poses",     "/diag/pose-info-active"};
  {
    const Answer acs = read(KIN + "values/actual/pos/acs");
    EXPECT_EQ(acs.result, dl::DL_INVALID_HANDLE) << diagnosisText(acs.value);
  }
  dl::initRules();
  dl::ComplianceChecker checker(dlSystem.get());
  std::vector<std::string> errors;
  checker.setLogCallback([&](dl::ComplianceChecker::Target target, const std::string& address, const std::string& t) {
    if (target != dl::ComplianceChecker::Error) return;
    const bool byDesign = t.find("read returns failure") != std::string::npos &&
                          std::any_of(refused.begin(), refused.end(),
                                      [&](const std::string& r) { return address.find(r) != std::string::npos; });
    if (!byDesign) errors.push_back(address + ": " + t);
  });
  checker.check("inproc:///tmp/datalayer/frontend", "motion/axs/ax1/state");
  checker.check("inproc:///tmp/datalayer/frontend", "motion/kin/k1/state");
  EXPECT_GT(checker.getPathCount(), 100u);
  for (const auto& e : errors) ADD_FAILURE() << e;
}

}  // namespace
}  // namespace nodes_test

namespace nodes_test {
namespace {

// Each object's exec-time nodes read that object's own statistic; an object
// of the other kind under the address is refused.
TEST_F(StateValuesTest, ExecTimeOfEachObjectIsItsOwn) {
  auto* axisTiming = dynamic_cast<CycleTiming*>(kernel->motionSys.getMotionObject("ax1")->getTiming());
  auto* kinTiming = dynamic_cast<CycleTiming*>(kernel->motionSys.getMotionObject("k1")->getTiming());
  ASSERT_NE(axisTiming, nullptr);
  ASSERT_NE(kinTiming, nullptr);
  for (std::uint64_t us : {30u, 10u}) ASSERT_TRUE(motion::core::testing::measureUs(*axisTiming, us));
  ASSERT_TRUE(motion::core::testing::measureUs(*kinTiming, 500));
  struct Row {
    std::string address;
    std::uint64_t max, scale, counted;
    double avg;
  };
  for (const Row& r : {Row{AXS, 30, 10, 2, 20.0}, Row{KIN, 500, 40, 1, 500.0}}) {
    const Answer max = read(r.address + "diag/exec-time/max");
    ASSERT_EQ(max.result, dl::DL_OK) << r.address << diagnosisText(max.value);
    EXPECT_EQ(max.value.getType(), dl::VariantType::UINT64);
    EXPECT_EQ(max.value.getUint64(), r.max) << r.address;
    EXPECT_DOUBLE_EQ(read(r.address + "diag/exec-time/avg").value.getFloat64(), r.avg) << r.address;
    EXPECT_EQ(read(r.address + "diag/exec-time/histogram/scale").value.getUint64(), r.scale);
    const Answer values = read(r.address + "diag/exec-time/histogram/values");
    ASSERT_EQ(values.value.getType(), dl::VariantType::ARRAY_UINT64) << r.address;
    const auto* v = static_cast<const std::uint64_t*>(values.value.getData());
    std::uint64_t counted = 0;
    for (std::size_t i = 0; i < values.value.getCount(); ++i) counted += v[i];
    EXPECT_EQ(counted, r.counted) << r.address;
  }
  for (const char* wrong : {"motion/axs/k1/state/diag/exec-time/max", "motion/kin/ax1/state/diag/exec-time/avg",
                            "motion/axs/nope/state/diag/exec-time/histogram/values"}) {
    const Answer a = read(wrong);
    EXPECT_TRUE(static_cast<int32_t>(a.result) < 0) << wrong;
    EXPECT_NE(diagnosisText(a.value).find("does not exist"), std::string::npos) << wrong << diagnosisText(a.value);
  }
}

}  // namespace
}  // namespace nodes_test

namespace nodes_test {
namespace {

// The kernel's joint-pose entry as a test fills it: what it was asked and
// what it answers.
struct JointPosesKernel {
  std::string name;
  std::array<double, 16> given{};
  std::uint32_t inputType = 99;
  std::uint8_t si = 99;
  MotionResult result = 0x00100000u;
  std::uint32_t layout[6] = {};
  std::uint32_t count = 0;  // poses handed out; the layout may claim more
  std::array<double, 16> used{};
  int calls = 0;
};
MovResult jointPoses(void* handle, const char* name, double* pos, std::int32_t acsInput,
                     MovPoseExtern** poses, std::uint32_t* count, std::uint32_t* layout, std::uint8_t si) {
  auto& k = *static_cast<JointPosesKernel*>(handle);
  ++k.calls;
  k.name = name;
  std::copy(pos, pos + 16, k.given.begin());
  k.inputType = static_cast<std::uint32_t>(acsInput);
  k.si = si;
  if ((k.result & 0x80000000u) != 0 || k.result == 0x00100001u) return k.result;
  std::copy(k.used.begin(), k.used.end(), pos);
  std::copy(k.layout, k.layout + 6, layout);
  *poses = new MovPoseExtern[k.count];
  for (std::uint32_t i = 0; i < k.count; ++i) {
    const double b = 100.0 * i;
    (*poses)[i] = MovPoseExtern{b, b + 1, b + 2, b + 3, b + 4, b + 5};
  }
  *count = k.count;
  return k.result;
}

// The kernel's system as the joint poses node asks it; the objects are the
// real kernel's.
struct JointPosesSys : motion::core::MotionSys {
  JointPosesKernel* k = nullptr;
  motion::core::IMotionSys* real = nullptr;
  // The kinematics' command buffer and the calls made while a reader held
  // its gate.
  motion::core::cmd::CmdBuffer* buffer = nullptr;
  int guarded = 0;
  MotionResult kinJointPoses(const char* name, double* pos, std::int32_t acsInput, motion::core::cmd::PoseExtern*& poses,
                             std::uint32_t& count, std::uint32_t* dims, bool si) override {
    if (buffer != nullptr && motion::core::cmd::CmdBufferTestAccess::readerHolds(*buffer)) ++guarded;
    return jointPoses(k, name, pos, acsInput, &poses, &count, dims, si ? 1 : 0);
  }
  motion::core::IObj* getMotionObject(const char* name) override { return real->getMotionObject(name); }
};

class JointPosesTest : public StateValuesTest {
 protected:
  void SetUp() override {
    StateValuesTest::SetUp();
    kernelTable = pn::ExtDepMgr::getInstance()->getMotionSysIF();
    sys.k = &fake;
    sys.real = &kernel->motionSys;
    sysTable.words[0] = static_cast<motion::core::IMotionSys*>(&sys);
    pn::ExtDepMgr::getInstance()->setMotionSysIF(&sysTable);
  }
  void TearDown() override {
    pn::ExtDepMgr::getInstance()->setMotionSysIF(kernelTable);
    StateValuesTest::TearDown();
  }
  static dl::Variant ask(std::uint8_t type, std::vector<double> pos = {}, std::vector<std::string> units = {}) {
    fbt::KinStateJointPosesT native;
    native.acsInputType = type;
    if (!pos.empty() || !units.empty()) {
      native.inPosACS = std::make_unique<fbt::KinPosValuesT>();
      native.inPosACS->pos = std::move(pos);
      native.inPosACS->units = std::move(units);
    }
    return request(native);
  }
  // A given position with an empty list of unit names (the object API
  // leaves an empty list out).
  static dl::Variant askNoUnitNames(const std::vector<double>& pos) {
    flatbuffers::FlatBufferBuilder b;
    const auto values = b.CreateVector(pos);
    const auto units = b.CreateVector(std::vector<flatbuffers::Offset<flatbuffers::String>>{});
    const auto given = fbt::CreateKinPosValues(b, values, units);
    b.Finish(fbt::CreateKinStateJointPoses(b, given, 2));
    dl::Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  }

  JointPosesKernel fake;
  JointPosesSys sys;
  MotionSysIfT sysTable{};
  const MotionSysIfT* kernelTable = nullptr;
};

const std::string POSES = KIN + "values/joint-poses";

TEST_F(JointPosesTest, PosesArrangedByPointOfWorkChainAndPoseInTheKernelsOrder) {
  // Point of work 0: three chains of four poses; 1: none; 2: one chain of two.
  fake.layout[0] = 3;
  fake.layout[1] = 4;
  fake.layout[4] = 1;
  fake.layout[5] = 2;
  fake.count = 14;
  for (std::size_t i = 0; i < 16; ++i) fake.used[i] = 0.5 * static_cast<double>(i);
  const auto* t = readTable<fbt::KinStateJointPoses>(POSES, ask(0));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(fake.name, "k1");
  EXPECT_EQ(fake.inputType, 0u);
  ASSERT_NE(t->jointPoses(), nullptr);
  ASSERT_EQ(t->jointPoses()->size(), 2u) << "a point of work without chains is left out";
  std::uint32_t next = 0;
  const std::uint32_t expected[2][2] = {{3, 4}, {1, 2}};
  for (std::uint32_t w = 0; w < 2; ++w) {
    const auto* chains = t->jointPoses()->Get(w)->chains();
    ASSERT_NE(chains, nullptr);
    ASSERT_EQ(chains->size(), expected[w][0]) << w;
    for (const auto* chain : *chains) {
      ASSERT_EQ(chain->poses()->size(), expected[w][1]) << w;
      for (const auto* pose : *chain->poses()) {
        ASSERT_EQ(pose->pose()->size(), 6u);
        EXPECT_EQ(pose->pose()->Get(0), 100.0 * next) << "pose " << next;
        EXPECT_EQ(pose->pose()->Get(5), 100.0 * next + 5.0) << "pose " << next;
        ++next;
      }
    }
  }
  EXPECT_EQ(next, 14u);
  // The position the kernel used, with the unit of each coordinate.
  ASSERT_NE(t->inPosACS(), nullptr);
  ASSERT_EQ(t->inPosACS()->pos()->size(), 16u);
  EXPECT_EQ(t->inPosACS()->pos()->Get(3), 1.5);
  ASSERT_EQ(t->inPosACS()->units()->size(), 16u);
  ASSERT_NE(t->poseUnits(), nullptr);
  EXPECT_EQ(t->poseUnits()->size(), 6u);
  EXPECT_FALSE(present(t, fbt::KinStateJointPoses::VT_ACSINPUTTYPE)) << "input type 0 is not written";
}

TEST_F(JointPosesTest, GivenPositionsInTheirNamedUnitsReachTheKernelInSI) {
  fake.count = 0;
  std::vector<double> pos(16, 0.0);
  pos[0] = 250.0;
  pos[1] = M_PI / 2.0;
  std::vector<std::string> units(16, "mm");
  units[1] = "rad";  // rotary positions are in degrees in SI here
  const auto* t = readTable<fbt::KinStateJointPoses>(POSES, ask(2, pos, units));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(fake.inputType, 2u);
  EXPECT_EQ(fake.si, 1u);
  EXPECT_DOUBLE_EQ(fake.given[0], 0.25);
  EXPECT_NEAR(fake.given[1], 90.0, 1e-9);
  EXPECT_EQ(t->acsInputType(), 2u);

  // An empty list of unit names: the values go as they stand, in the
  // kinematics' units.
  fake.si = 1;
  fake.given[0] = 0.0;
  ASSERT_NE(readTable<fbt::KinStateJointPoses>(POSES, askNoUnitNames(pos)), nullptr);
  EXPECT_EQ(fake.si, 0u);
  EXPECT_DOUBLE_EQ(fake.given[0], 250.0);
  // Any other type than 1 or 2 is the interpolated position.
  readTable<fbt::KinStateJointPoses>(POSES, ask(7));
  EXPECT_EQ(fake.inputType, 0u);
}

TEST_F(JointPosesTest, RequestsRefusedBeforeTheKernelIsAsked) {
  dl::Variant eleven;
  const std::uint8_t bytes[11] = {12};
  eleven.setFlatbuffers(bytes, sizeof bytes);
  struct Case {
    const char* what;
    dl::Variant value;
    dl::DlResult result;
    std::string text;
  } cases[] = {
      {"no data", dl::Variant(), dl::DL_TYPE_MISMATCH, "Invalid data"},
      {"11 bytes", eleven, dl::DL_TYPE_MISMATCH, "Invalid data"},
      {"15 values", ask(2, std::vector<double>(15, 0.0)), dl::DL_TYPE_MISMATCH,
       "require 16 double values in inPosACS, but found 15"},
      {"3 unit names", ask(2, std::vector<double>(16, 0.0), {"mm", "mm", "mm"}), dl::DL_TYPE_MISMATCH,
       "require 16 values in unitsACS, but found 3"},
      {"no list of unit names", ask(2, std::vector<double>(16, 0.0)), dl::DL_TYPE_MISMATCH,
       "unitsACS missing in inPosACS"},
      {"a unit of another kind", ask(2, std::vector<double>(16, 0.0), std::vector<std::string>(16, "mm/s")),
       dl::DL_TYPE_MISMATCH, "invalid unit mm/s for requested kinematics position 0 given, required position unit"},
  };
  for (auto& c : cases) {
    const Answer a = readWith(POSES, c.value);
    EXPECT_EQ(a.result, c.result) << c.what;
    EXPECT_EQ(diagnosisText(a.value).rfind(c.text, 0), 0u) << c.what << ": " << diagnosisText(a.value);
  }
  EXPECT_EQ(fake.calls, 0);
}

// The kernel computes the poses through the active command's frames, while
// the node holds the command buffer's read gate.
TEST_F(JointPosesTest, TheKernelComputesUnderTheBuffersReadGate) {
  auto* obj = dynamic_cast<Obj*>(object("k1"));
  ASSERT_NE(obj, nullptr);
  sys.buffer = dynamic_cast<cmd::CmdBuffer*>(obj->getCmdBuffer());
  ASSERT_NE(sys.buffer, nullptr);
  fake.result = 0x00100001u;
  readWith("motion/kin/k1/state/values/joint-poses", ask(0));
  EXPECT_EQ(sys.guarded, 1);
  EXPECT_FALSE(cmd::CmdBufferTestAccess::readerHolds(*sys.buffer)) << "released after the read";
  sys.buffer = nullptr;
}

TEST_F(JointPosesTest, KernelAnswersThatAreNoPoses) {
  struct Case {
    const char* what;
    std::string kin;
    MotionResult result;
    std::uint32_t layout0, count;
    dl::DlResult answer;
    std::string text;
  } cases[] = {
      {"no active command with an MCS job", "k1", 0x00100001u, 0, 0, dl::DL_OK_NO_CONTENT, ""},
      {"kernel failure, no diagnosis", "k1", 0xF0100017u, 0, 0, dl::DL_CREATION_FAILED, "cmd returnValue: 0xf0100017"},
      {"no such kinematics", "nope", 0xF0100004u, 0, 0, dl::DL_INVALID_ADDRESS, "cmd returnValue: 0xf0100004"},
      {"a layout beyond the poses handed over", "k1", 0x00100000u, 2, 3, dl::DL_CREATION_FAILED,
       "cmd returnValue: 0xf0100006"},
  };
  for (const auto& c : cases) {
    fake.result = c.result;
    fake.layout[0] = c.layout0;
    fake.layout[1] = 2;
    fake.count = c.count;
    const Answer a = readWith("motion/kin/" + c.kin + "/state/values/joint-poses", ask(0));
    EXPECT_EQ(a.result, c.answer) << c.what;
    if (!c.text.empty()) {
      EXPECT_EQ(diagnosisText(a.value).rfind(c.text, 0), 0u) << c.what << ": " << diagnosisText(a.value);
    }
  }
}

TEST_F(JointPosesTest, AKernelFailureAnswersTheKinematicsDiagnosisUnchanged) {
  object("k1")->getDiagnosis()->setNewDiag(0x090F0052u, 0x0C560253u, __FILE__, __func__, __LINE__, "%s",
                                           "transformation at 100% of its reach");
  fake.result = 0xF0100018u;
  const Answer a = readWith(POSES, ask(1));
  EXPECT_EQ(a.result, dl::DL_CREATION_FAILED);
  EXPECT_EQ(diagnosisText(a.value).rfind("transformation at 100% of its reach", 0), 0u) << diagnosisText(a.value);
  const auto* d = table<dl::Diagnosis>(a.value);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->mainDiagnosisCode(), 0x090F0052u);
  EXPECT_EQ(fake.inputType, 1u);
}

// The position the poses were computed for names the units a position in
// axis coordinates takes everywhere: the axes' units, the rest the
// kinematics' own.
TEST_F(JointPosesTest, TheUsedPositionNamesTheUnitsOfTheAxisPosition) {
  ASSERT_EQ(kernel->motionSys.createAxis("ax2"), 0x100000u);
  ASSERT_TRUE(object("ax2")->toIObjAxs()->getAxsCfg()->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_UM));
  ASSERT_TRUE(assignKinAxes(object("k1"), {object("ax1"), object("ax2")}));
  ASSERT_TRUE(object("k1")->toIObjKin()->getKinCfg()->getKinUnitCfg()->setPosUnit(3, UNIT_DEG));
  fake.count = 0;
  const auto* t = readTable<fbt::KinStateJointPoses>(POSES, ask(1));
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->inPosACS(), nullptr);
  const auto* used = t->inPosACS()->units();
  ASSERT_NE(used, nullptr);
  const auto* acs = readTable<fbt::KinPosValues>(KIN + "values/ipo/pos");
  ASSERT_NE(acs, nullptr);
  ASSERT_EQ(used->size(), 16u);
  ASSERT_EQ(acs->units()->size(), 16u);
  for (flatbuffers::uoffset_t i = 0; i < 16; ++i) {
    EXPECT_EQ(used->Get(i)->str(), acs->units()->Get(i)->str()) << i;
  }
  EXPECT_EQ(used->Get(0)->str(), "mm");
  EXPECT_EQ(used->Get(1)->str(), "um");
  EXPECT_EQ(used->Get(3)->str(), "deg");
}

TEST_F(JointPosesTest, NoKernelSystemIsAMissingInterfaceWhateverIsAsked) {
  pn::ExtDepMgr::getInstance()->setMotionSysIF(nullptr);
  // A bad request too: the interfaces come first.
  for (auto value : {ask(0), ask(2, std::vector<double>(16, 0.0)), dl::Variant()}) {
    const Answer a = readWith(POSES, value);
    EXPECT_EQ(a.result, dl::DL_INVALID_HANDLE);
    const auto* d = table<dl::Diagnosis>(a.value);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->mainDiagnosisCode(), 0x090F2040u);
    EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C560270u);
  }
  EXPECT_EQ(fake.calls, 0);
}

}  // namespace
}  // namespace nodes_test

namespace nodes_test {
namespace {

// The kernel's position and transformation entries as a test fills them:
// what they were asked and what they answer.
struct PositionKernel {
  std::string name;
  std::int32_t from = 0, to = 0;  // the transformation's systems; `to` alone for a position
  MotionResult result = 0x00100000u;
  std::array<double, 16> answer{};  // written unless the result is 0x00100001 or a failure
  int calls = 0;
};
MotionResult answerPosition(PositionKernel& k, double* pos) {
  ++k.calls;
  if ((k.result & 0x80000000u) == 0 && k.result != 0x00100001u) std::copy(k.answer.begin(), k.answer.end(), pos);
  return k.result;
}
MotionResult coordTransform(void* handle, const char* name, double* pos, std::int32_t from, std::int32_t to) {
  auto& k = *static_cast<PositionKernel*>(handle);
  k.name = name;
  k.from = from;
  k.to = to;
  return answerPosition(k, pos);
}

// The kernel's system as the position and transformation nodes ask it:
// what it was asked, with the flags.
struct TransformSys : motion::core::MotionSys {
  PositionKernel* k = nullptr;
  motion::core::IMotionSys* real = nullptr;
  // The kinematics' command buffer and the calls made while a reader held
  // its gate.
  motion::core::cmd::CmdBuffer* buffer = nullptr;
  mutable int guarded = 0;
  void noteGuard() const {
    if (buffer != nullptr && motion::core::cmd::CmdBufferTestAccess::readerHolds(*buffer)) ++guarded;
  }
  bool si = false;
  mutable bool posSi = false;
  mutable bool posRt = true;
  MotionResult kinCoordTransform(const char* name, double* pos, std::int32_t from, std::int32_t to,
                                 bool raw) override {
    si = raw;
    noteGuard();
    return coordTransform(k, name, pos, from, to);
  }
  MotionResult getKinActPos(const char* name, double* pos, cmd::kin::CmdTargetCOS cos, bool raw,
                            bool rt) const override {
    noteGuard();
    k->name = name;
    k->to = static_cast<std::int32_t>(cos);
    posSi = raw;
    posRt = rt;
    return answerPosition(*k, pos);
  }
  MotionResult getKinIpoPos(const char* name, double* pos, cmd::kin::CmdTargetCOS cos, bool raw,
                            bool rt) const override {
    return getKinActPos(name, pos, cos, raw, rt);
  }
  motion::core::IObj* getMotionObject(const char* name) override { return real->getMotionObject(name); }
};

class KernelPositionTest : public StateValuesTest {
 protected:
  void SetUp() override {
    StateValuesTest::SetUp();
    kinTable.kinCoordTransform = reinterpret_cast<void*>(&coordTransform);
    dataTable.handle = &fake;
    dataTable.kin = &kinTable;
    pn::ExtDepMgr::getInstance()->setMotionDataIF(&dataTable);
    for (std::size_t i = 0; i < 16; ++i) fake.answer[i] = 10.0 + static_cast<double>(i);
    kernelTable = pn::ExtDepMgr::getInstance()->getMotionSysIF();
    sys.k = &fake;
    sys.real = &kernel->motionSys;
    sysTable.words[0] = static_cast<motion::core::IMotionSys*>(&sys);
    pn::ExtDepMgr::getInstance()->setMotionSysIF(&sysTable);
  }
  void TearDown() override {
    pn::ExtDepMgr::getInstance()->setMotionDataIF(nullptr);
    pn::ExtDepMgr::getInstance()->setMotionSysIF(kernelTable);
    StateValuesTest::TearDown();
  }
  static dl::Variant transformRequest(const char* from, const char* to) {
    fbt::KinCoordTransformT native;
    native.inPos = std::vector<double>(16, 1.5);
    if (from != nullptr) native.inCoordSys = from;
    if (to != nullptr) native.outCoordSys = to;
    return request(native);
  }

  PositionKernel fake;
  MotionDataIfKinT kinTable{};
  MotionDataIfT dataTable{};
  TransformSys sys;
  MotionSysIfT sysTable{};
  const MotionSysIfT* kernelTable = nullptr;
};

// The kernel's system interface answers the actual position in SI units,
// without asking for a running motion system; the node publishes it in the
// configured units, or 16 zeros while there is nothing to transform with.
TEST_F(KernelPositionTest, ActualPositionsInTheOtherSystemsByTheKernelsAnswer) {
  struct Case {
    const char* cos;
    std::int32_t asked;
    MotionResult result;
    dl::DlResult answer;
    const char* text;
  } cases[] = {
      {"mcs", 3, 0x00100000u, dl::DL_OK, ""},
      {"wcs", 2, 0x00100000u, dl::DL_OK, ""},
      {"pcs", 1, 0x00100000u, dl::DL_OK, ""},
      {"mcs", 3, 0x00100001u, dl::DL_OK, ""},
      {"wcs", 2, 0xF0100014u, dl::DL_RESOURCE_UNAVAILABLE, "Coordinate system WCS currently not available"},
      {"pcs", 1, 0xF0100004u, dl::DL_INVALID_HANDLE, "Kinematics k1 does not exist"},
  };
  for (const Case& c : cases) {
    fake.result = c.result;
    fake.to = 0;
    const Answer a = readWith(KIN + "values/actual/pos/" + c.cos, dl::Variant());
    EXPECT_EQ(a.result, c.answer) << c.cos << " " << std::hex << c.result;
    EXPECT_EQ(fake.name, "k1");
    EXPECT_EQ(fake.to, c.asked) << c.cos;
    EXPECT_TRUE(sys.posSi) << c.cos;
    EXPECT_FALSE(sys.posRt) << c.cos;
    if (c.answer != dl::DL_OK) {
      EXPECT_EQ(diagnosisText(a.value).rfind(c.text, 0), 0u) << c.cos << ": " << diagnosisText(a.value);
      continue;
    }
    const auto* t = table<fbt::KinPosValues>(a.value);
    ASSERT_NE(t, nullptr) << c.cos;
    ASSERT_EQ(t->pos()->size(), 16u);
    ASSERT_EQ(t->units()->size(), 16u);
    for (std::uint32_t i = 0; i < 16; ++i) {
      // SI from the kernel, published in the configured unit.
      const double factor = t->units()->Get(i)->str() == "mm" ? 1000.0 : 1.0;
      const double expected = c.result == 0x00100001u ? 0.0 : fake.answer[i] * factor;
      EXPECT_NEAR(t->pos()->Get(i), expected, 1e-9) << c.cos << " " << i << " " << t->units()->Get(i)->str();
    }
  }
  // A lost encoder behind the transformation: a coordinate that is no
  // number is published as it is; an infinite one has no value in a unit,
  // and the conversion refuses the position.
  fake.result = 0x00100000u;
  fake.answer[0] = std::numeric_limits<double>::quiet_NaN();
  const Answer lost = readWith(KIN + "values/actual/pos/mcs", dl::Variant());
  ASSERT_EQ(lost.result, dl::DL_OK) << diagnosisText(lost.value);
  const auto* t = table<fbt::KinPosValues>(lost.value);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(std::isnan(t->pos()->Get(0)));
  EXPECT_NEAR(t->pos()->Get(2), fake.answer[2] * (t->units()->Get(2)->str() == "mm" ? 1000.0 : 1.0), 1e-9);
  fake.answer[1] = std::numeric_limits<double>::infinity();
  const Answer infinite = readWith(KIN + "values/actual/pos/mcs", dl::Variant());
  EXPECT_EQ(infinite.result, dl::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(diagnosisText(infinite.value).rfind("Value out of range in kinematics position (index 1)", 0), 0u)
      << diagnosisText(infinite.value);
  fake.answer[1] = 0.0;
  // The axis coordinates go through the kernel as well; the node of the
  // plain address reads the kinematics' own cycle data.
  fake.calls = 0;
  fake.to = 0;
  EXPECT_EQ(readWith(KIN + "values/actual/pos/acs", dl::Variant()).result, dl::DL_OK);
  EXPECT_EQ(fake.calls, 1);
  EXPECT_EQ(fake.to, 4);
  fake.calls = 0;
  EXPECT_EQ(readWith(KIN + "values/actual/pos", dl::Variant()).result, dl::DL_OK);
  EXPECT_EQ(fake.calls, 0);
}

// The kernel's entries walk the kinematics' active frames from the
// provider thread: each runs while the node holds the command buffer's read
// gate, so the preparation thread frees no frame meanwhile.
TEST_F(KernelPositionTest, TheKernelWalksTheActiveFramesUnderTheBuffersReadGate) {
  auto* obj = dynamic_cast<Obj*>(object("k1"));
  ASSERT_NE(obj, nullptr);
  sys.buffer = dynamic_cast<cmd::CmdBuffer*>(obj->getCmdBuffer());
  ASSERT_NE(sys.buffer, nullptr);
  ASSERT_FALSE(cmd::CmdBufferTestAccess::readerHolds(*sys.buffer)) << "free between reads";
  data::ActiveKinCmdDataT command;
  command.cos = COS::PCS;
  kin()->setActiveCmdData(command);
  struct Case {
    const char* tail;
    dl::Variant argument;
  } cases[] = {
      {"values/actual/pos/mcs", dl::Variant()},
      {"values/ipo/pos/wcs", dl::Variant()},
      {"values/coord-transform", transformRequest("WCS", "MCS")},
      {"values/act-cmd/pos/acs", dl::Variant()},
  };
  for (const Case& c : cases) {
    fake.result = 0x00100000u;
    fake.calls = 0;
    sys.guarded = 0;
    readWith(KIN + c.tail, c.argument);
    EXPECT_EQ(fake.calls, 1) << c.tail;
    EXPECT_EQ(sys.guarded, 1) << c.tail;
    EXPECT_FALSE(cmd::CmdBufferTestAccess::readerHolds(*sys.buffer)) << c.tail << ": released after the read";
  }
  sys.buffer = nullptr;
}

TEST_F(KernelPositionTest, CoordTransformPassesTheSystemsAndMapsTheKernelsAnswer) {
  struct Case {
    const char* from;
    const char* to;
    std::int32_t fromAsked, toAsked;
    MotionResult result;
    dl::DlResult answer;
  } cases[] = {
      {nullptr, nullptr, 1, 4, 0x00100000u, dl::DL_OK},  // PCS to ACS when left out
      {"WCS", "MCS", 2, 3, 0x00100000u, dl::DL_OK},
      {"CCS", "TCS", 5, 6, 0x00100000u, dl::DL_OK},  // accepted though the refusal texts name four
      {"ACS", "", 4, 4, 0x00100000u, dl::DL_OK},
      {"MCS", "WCS", 3, 2, 0x00100001u, dl::DL_OK_NO_CONTENT},
      {"MCS", "WCS", 3, 2, 0xF0100001u, dl::DL_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    fake.result = c.result;
    const Answer a = readWith(KIN + "values/coord-transform", transformRequest(c.from, c.to));
    const std::string what = std::string(c.from != nullptr ? c.from : "-") + " to " + (c.to != nullptr ? c.to : "-");
    EXPECT_EQ(a.result, c.answer) << what << ": " << diagnosisText(a.value);
    EXPECT_EQ(fake.from, c.fromAsked) << what;
    EXPECT_EQ(fake.to, c.toAsked) << what;
    if (c.answer == static_cast<uint32_t>(dl::DL_INVALID_HANDLE)) {
      EXPECT_EQ(diagnosisText(a.value).rfind("Kinematics k1 does not exist", 0), 0u) << diagnosisText(a.value);
    }
    if (c.answer != dl::DL_OK) continue;
    const auto* t = table<fbt::KinCoordTransform>(a.value);
    ASSERT_NE(t, nullptr) << what;
    ASSERT_EQ(t->inPos()->size(), 16u);
    ASSERT_EQ(t->outPos()->size(), 16u);
    EXPECT_EQ(t->inPos()->Get(3), 1.5) << "the inputs as given";
    EXPECT_EQ(t->outPos()->Get(3), 13.0) << "the kernel's result";
    EXPECT_EQ(str(t->inCoordSys()), c.from != nullptr ? c.from : "PCS");
    EXPECT_EQ(str(t->outCoordSys()), c.to != nullptr && *c.to != '\0' ? c.to : "ACS");
  }
  // The active command's position in another system than its own goes
  // through the kernel's system, in SI; what the kernel does not transform
  // is refused.
  auto* deps = pn::ExtDepMgr::getInstance();
  data::ActiveKinCmdDataT cmd;
  cmd.pos[0] = 0.5;
  cmd.cos = COS::PCS;
  kin()->setActiveCmdData(cmd);
  fake.result = 0x00100000u;
  fake.calls = 0;
  const Answer moved = read(KIN + "values/act-cmd/pos/acs");
  ASSERT_EQ(moved.result, dl::DL_OK) << diagnosisText(moved.value);
  EXPECT_EQ(fake.from, 1);
  EXPECT_EQ(fake.to, 4);
  EXPECT_TRUE(sys.si) << "SI in, SI out";
  ASSERT_EQ(moved.value.getCount(), 16u);
  // Slot 3 has no axis, so its unit is a choice of the conversions; the
  // command's own value there is 0, the kernel's 13 (exact values are
  // checked on real axes in the kernel kinematics test).
  EXPECT_GT(static_cast<const double*>(moved.value.getData())[3], 1.0) << "the kernel's result";
  EXPECT_EQ(read(KIN + "values/act-cmd/pos/pcs").result, dl::DL_OK);
  EXPECT_EQ(fake.calls, 1) << "the command's own system is not transformed";
  for (MotionResult kernel : {0x00100001u, 0xF0100001u}) {
    fake.result = kernel;
    const Answer refused = read(KIN + "values/act-cmd/pos/acs");
    EXPECT_EQ(refused.result, dl::DL_FAILED) << std::hex << kernel;
    EXPECT_NE(diagnosisText(refused.value).find("the kernel did not transform it from PCS"), std::string::npos)
        << diagnosisText(refused.value);
  }
  // A system table without its handle has no kernel to ask: answered as a
  // missing interface, nothing computed.
  sysTable.words[0] = nullptr;
  fake.calls = 0;
  const Answer noHandle = readWith(KIN + "values/coord-transform", transformRequest("WCS", "ACS"));
  EXPECT_EQ(noHandle.result, dl::DL_INVALID_HANDLE);
  const auto* missing = table<dl::Diagnosis>(noHandle.value);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->mainDiagnosisCode(), 0x090F2040u);
  EXPECT_EQ(missing->detailedDiagnosisCode(), 0x0C560270u);
  EXPECT_EQ(fake.calls, 0);
  sysTable.words[0] = static_cast<motion::core::IMotionSys*>(&sys);
  // Before the kernel has handed over its system table the reads fail, and
  // nothing is computed, whatever is asked.
  deps->setMotionSysIF(nullptr);
  EXPECT_EQ(read(KIN + "values/act-cmd/pos/acs").result, dl::DL_UNSUPPORTED);
  fake.calls = 0;
  const Answer a = readWith(KIN + "values/coord-transform", transformRequest("WCS", "ACS"));
  EXPECT_EQ(a.result, dl::DL_INVALID_HANDLE);
  const auto* d = table<dl::Diagnosis>(a.value);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C560270u);
  EXPECT_EQ(fake.calls, 0);
}

}  // namespace
}  // namespace nodes_test

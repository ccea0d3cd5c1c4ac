// The probe command end to end on the kernel's axis: the parameter checks
// in the caller's thread, the configuration steps through the probe table
// of the axis profile, the evaluation of latched edges and the result in
// the axis' probe value. The drive's probe unit is a small table of its own
// behind the simulated drive's profile.

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "kernel_axis_fixture.h"
#include "motion/core/data/probe_value.h"

namespace {

using namespace kernel_e2e;
using namespace motion::core::cmd::probe;

// The drive's probe unit: records the configuration calls, answers busy a
// number of times, latches what the test sets.
struct ProbeUnit {
  std::vector<std::string> calls;
  int busyAnswers = 0;  // per configuration call
  int busyLeft = 0;
  std::int32_t fail = 0;
  comm::axisprofile::ProbeExtConfig ext{};
  comm::axisprofile::ProbeBaseConfig base{};
  bool levelFlag = false;
  comm::axisprofile::ProbeActualValues values[2]{};
  comm::axisprofile::IAxisProfileProbeC table{};

  std::int32_t answer(const std::string& call) {
    if (busyLeft > 0) {
      --busyLeft;
      return 1;
    }
    calls.push_back(call);
    busyLeft = busyAnswers;
    return fail;
  }
};
ProbeUnit* g_unit = nullptr;

comm::axisprofile::AxisProfileResultC statusCtrl(void*, int32_t index, bool enable) {
  return g_unit->answer(std::string(enable ? "enable" : "disable") + std::to_string(index));
}
comm::axisprofile::AxisProfileResultC baseConfig(void*, int32_t index, comm::axisprofile::ProbeBaseConfig c, bool) {
  g_unit->base = c;
  return g_unit->answer("base" + std::to_string(index));
}
comm::axisprofile::AxisProfileResultC extConfig(void*, int32_t index, comm::axisprofile::ProbeExtConfig c, bool flag) {
  g_unit->ext = c;
  g_unit->levelFlag = flag;
  return g_unit->answer("ext" + std::to_string(index));
}
comm::axisprofile::AxisProfileResultC actual(void*, int32_t index, comm::axisprofile::ProbeActualValues* v) {
  *v = g_unit->values[index];
  return 0;
}
const comm::axisprofile::IAxisProfileProbeC* probeTable(void*) { return &g_unit->table; }

class ProbeE2E : public KernelAxisFixture {
 protected:
  ProbeE2E() { withObjectManager = true; }
  void configure() override {
    unit.table.probeStatusCtrl = statusCtrl;
    unit.table.probeBaseConfig = baseConfig;
    unit.table.probeExtConfig = extConfig;
    unit.table.getProbeActualValuesRT = actual;
    g_unit = &unit;
    drive.profile.getProbeInterfaceC = probeTable;
  }
  void fpTearDown() override {
    KernelAxisFixture::fpTearDown();
    g_unit = nullptr;
  }
  static AxsCmdProbeDataT record(ProbeIndex index = probe1) {
    AxsCmdProbeDataT r;
    r.probeIndex = index;
    r.probeData.measuringSignal = encoder1;
    r.probeData.measuringType = singleShot;
    r.probeData.evaluateEdge = posEdge;
    return r;
  }
  // The request's result; the command is added when it was accepted.
  CmdResult request(const AxsCmdProbeDataT& r, std::uint64_t* id = nullptr) {
    IAxsCmd* c = factory->createCommand(AxsCmdType::AXS_CMD_PROBE, axis, true);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return ERR_CREATE_COMMAND;
    AxsCmdProbeDatum datum(r);
    const CmdResult result = c->toICmd()->setCmdValues(&datum, src, axis, true);
    if (result != STS_OK) {
      factory->deleteCommand(c);
      return result;
    }
    std::uint64_t added = 0;
    EXPECT_EQ(axis->addCommand(src, c->toICmd(), added), OK) << axis->getDiagnosis()->getDescription();
    if (id != nullptr) *id = added;
    return result;
  }
  data::ActualProbeValueT value(ProbeIndex index) {
    data::ActualProbeValueT v;
    EXPECT_TRUE(axis->getData()->getProbeValue(index)->getValue(v));
    EXPECT_TRUE(v.valid);
    return v;
  }
  ProbeUnit unit;
};

struct Refusal {
  const char* name;
  CmdResult result;
  std::uint32_t detailed;
};

class ProbeRefused : public ProbeE2E, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ProbeRefused, InTheCallersThreadWithItsDiagnosis) {
  const std::string what = GetParam().name;
  AxsCmdProbeDataT r = record();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (what == "index") r.probeIndex = static_cast<ProbeIndex>(5);
  if (what == "measuring type") r.probeData.measuringType = static_cast<MeasuringType>(7);
  if (what == "edge") r.probeData.evaluateEdge = static_cast<EvaluateEdgeType>(9);
  if (what == "signal") r.probeData.measuringSignal = static_cast<MeasuringSignalSel>(4);
  if (what == "window start above end" || what == "window NaN") {
    r.probeData.expectWindowActive = true;
    r.probeData.expectWindowStart = what == "window NaN" ? nan : 0.5;
    r.probeData.expectWindowEnd = 0.2;
  }
  if (what == "level monitoring on probe 2") {
    r.probeIndex = probe2;
    r.probeData.levelMonitoring = true;
  }
  if (what == "unknown trigger") std::snprintf(r.triggerSrc, sizeof r.triggerSrc, "nobody");
  if (what == "drive without probe") drive.profile.getProbeInterfaceC = nullptr;
  // A table that lacks an entry the command calls would be called through null.
  if (what == "probe table without its reading") unit.table.getProbeActualValuesRT = nullptr;
  EXPECT_EQ(request(r), GetParam().result);
  EXPECT_EQ(axis->getDiagnosis()->getMainDiagCode(), 0x090F2064u);
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), GetParam().detailed) << axis->getDiagnosis()->getDescription();
  EXPECT_TRUE(unit.calls.empty()) << "the drive was not touched";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeRefused,
    ::testing::Values(Refusal{"index", ERR_INVALID_PARAMS, 0x0C560482u},
                      Refusal{"measuring type", ERR_INVALID_PARAMS, 0x0C560483u},
                      Refusal{"edge", ERR_INVALID_PARAMS, 0x0C560485u},
                      Refusal{"signal", ERR_INVALID_PARAMS, 0x0C560486u},
                      Refusal{"window start above end", ERR_INVALID_PARAMS, 0x0C560484u},
                      Refusal{"window NaN", ERR_INVALID_PARAMS, 0x0C560484u},
                      Refusal{"level monitoring on probe 2", ERR_INVALID_PARAMS, 0x0C560480u},
                      Refusal{"unknown trigger", ERR_INVALID_PARAMS, 0x0C560481u},
                      Refusal{"drive without probe", ERR_DEVICE_PROFILE, 0x0C560487u},
                      Refusal{"probe table without its reading", ERR_DEVICE_PROFILE, 0x0C560487u}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(ProbeE2E, ConfiguresTheDriveThenMeasuresASingleEdge) {
  powerOn();
  unit.busyAnswers = 2;  // each call answers busy twice first
  AxsCmdProbeDataT r = record();
  r.probeData.expectWindowActive = true;
  r.probeData.expectWindowStart = 0.1;
  r.probeData.expectWindowEnd = 0.1;  // equal bounds pass
  r.probeData.deadTimeActive = true;
  r.probeData.deadTimePositive = 250.0;  // microseconds
  r.probeData.deadTimeNegative = 40.0;
  r.probeData.levelMonitoring = true;
  std::uint64_t id = 0;
  recorder.clear();
  const auto traces = DebugTrace::getTraceEnablingState();
  DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  ASSERT_EQ(request(r, &id), STS_OK);
  DebugTrace::setTraceEnablingState(traces);
  EXPECT_TRUE(recorder.contains("Expect window calculate in drive, from "));
  cycle();
  EXPECT_EQ(value(probe1).info[4], static_cast<std::uint32_t>(config));
  for (int i = 0; i < 20 && unit.calls.size() < 4; ++i) cycle();
  ASSERT_EQ(unit.calls, (std::vector<std::string>{"disable0", "base0", "ext0", "enable0"}));
  EXPECT_NEAR(unit.ext.positiveDeadTime, 250e-6, 1e-15);
  EXPECT_NEAR(unit.ext.negativeDeadTime, 40e-6, 1e-15);
  EXPECT_EQ(unit.ext.expectationWindow, 1);
  EXPECT_TRUE(unit.levelFlag) << "level monitoring passed on probe 1";
  EXPECT_EQ(unit.base.positiveEdge, 1);
  EXPECT_EQ(unit.base.negativeEdge, 0);
  cycle();
  EXPECT_EQ(value(probe1).info[4], static_cast<std::uint32_t>(active));

  unit.busyAnswers = 0;
  unit.busyLeft = 0;
  unit.values[0].positiveLatchCount = 1;
  unit.values[0].positiveEdgeValue = 0.123;
  cycle();
  data::ActualProbeValueT v = value(probe1);
  EXPECT_EQ(v.values[0], 0.123);
  EXPECT_EQ(v.info[1], 1u);
  cycle();  // single shot: switched off
  v = value(probe1);
  EXPECT_EQ(v.info[4], static_cast<std::uint32_t>(idle));
  EXPECT_EQ(unit.calls.back(), "disable0");
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
}

// The dead times go to the drive as their conversion gives them: one that
// is no number is the drive profile's to judge, not a refusal of the request.
TEST_F(ProbeE2E, ADeadTimeThatIsNoNumberReachesTheDriveAsConverted) {
  powerOn();
  AxsCmdProbeDataT r = record();
  r.probeData.deadTimeActive = true;
  r.probeData.deadTimePositive = std::numeric_limits<double>::quiet_NaN();
  r.probeData.deadTimeNegative = 40.0;  // microseconds
  ASSERT_EQ(request(r), STS_OK) << axis->getDiagnosis()->getDescription();
  for (int i = 0; i < 20 && unit.calls.size() < 4; ++i) cycle();
  ASSERT_EQ(unit.calls, (std::vector<std::string>{"disable0", "base0", "ext0", "enable0"}));
  EXPECT_TRUE(std::isnan(unit.ext.positiveDeadTime));
  EXPECT_NEAR(unit.ext.negativeDeadTime, 40e-6, 1e-15);
}

// In the standard difference mode the drive forms the difference; one that
// is no finite number is passed over (an infinite one, kept, would make the
// next comparison an invalid operation), a finite one is taken.
TEST_F(ProbeE2E, ADrivesDifferenceThatIsNoFiniteNumberIsPassedOver) {
  powerOn();
  AxsCmdProbeDataT r = record();
  r.probeData.measuringType = continuous;
  r.probeData.edgeDiffMode = 1;  // standard
  ASSERT_EQ(request(r), STS_OK);
  for (int i = 0; i < 10; ++i) cycle();
  ASSERT_EQ(value(probe1).info[4], static_cast<std::uint32_t>(active));
  const double given[] = {std::numeric_limits<double>::infinity(), std::nan(""), 0.25,
                          -std::numeric_limits<double>::infinity()};
  const double kept[] = {0.0, 0.0, 0.25, 0.25};
  const std::uint32_t counted[] = {0, 0, 1, 1};
  for (std::size_t k = 0; k < 4; ++k) {
    unit.values[0].positiveDifference = given[k];
    cycle();
    const data::ActualProbeValueT v = value(probe1);
    EXPECT_EQ(v.values[2], kept[k]) << k;
    EXPECT_EQ(v.info[0], counted[k]) << k;
  }
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);
}

// Edge differences the command forms itself, by position: a positive edge
// at 0.1, a negative one at 0.2, a positive one at 0.5. A kind of edge not
// seen before counts as 0.
TEST_F(ProbeE2E, EdgeDifferencesByPositionFollowTheirMode) {
  const struct {
    std::int32_t mode;
    double diff;
    std::uint32_t count;
  } rows[] = {{0, 0.0, 0}, {2, 0.2, 1}, {3, 0.1, 1}, {4, 0.3, 2}, {5, 0.4, 2}};
  powerOn();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    unit.values[0] = comm::axisprofile::ProbeActualValues{};
    AxsCmdProbeDataT r = record();
    r.probeData.measuringType = continuous;
    r.probeData.evaluateEdge = posNeg;
    r.probeData.edgeDiffMode = row.mode;
    ASSERT_EQ(request(r), STS_OK);  // replaces the probe of the row before
    for (int i = 0; i < 10; ++i) cycle();
    ASSERT_EQ(value(probe1).info[4], static_cast<std::uint32_t>(active));
    unit.values[0].positiveLatchCount = 1;
    unit.values[0].positiveEdgeValue = 0.1;
    cycle();
    unit.values[0].negativeLatchCount = 1;
    unit.values[0].negativeEdgeValue = 0.2;
    cycle();
    unit.values[0].positiveLatchCount = 2;
    unit.values[0].positiveEdgeValue = 0.5;
    cycle();
    const data::ActualProbeValueT v = value(probe1);
    EXPECT_NEAR(v.values[2], row.diff, 1e-12);
    EXPECT_EQ(v.info[0], row.count);
    EXPECT_EQ(v.info[1], 2u);
    EXPECT_EQ(v.info[2], 1u);
  }
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
}

TEST_F(ProbeE2E, ProbeOneAndTwoRunInTheirOwnSlots) {
  powerOn();
  AxsCmdProbeDataT r1 = record(probe1);
  r1.probeData.measuringType = continuous;
  AxsCmdProbeDataT r2 = record(probe2);
  r2.probeData.measuringType = continuous;
  r2.probeData.evaluateEdge = negEdge;
  ASSERT_EQ(request(r1), STS_OK);
  ASSERT_EQ(request(r2), STS_OK);
  for (int i = 0; i < 10; ++i) cycle();
  unit.values[0].positiveLatchCount = 1;
  unit.values[0].positiveEdgeValue = 0.01;
  unit.values[1].negativeLatchCount = 1;
  unit.values[1].negativeEdgeValue = 0.02;
  cycle();
  unit.values[0].positiveLatchCount = 2;
  unit.values[0].positiveEdgeValue = 0.03;
  cycle();
  EXPECT_EQ(value(probe1).values[0], 0.03);
  EXPECT_EQ(value(probe1).info[1], 2u);
  EXPECT_EQ(value(probe2).values[1], 0.02);
  EXPECT_EQ(value(probe2).info[2], 1u);
  EXPECT_EQ(value(probe1).info[4], static_cast<std::uint32_t>(active)) << "continuous goes on";
  EXPECT_EQ(value(probe2).info[4], static_cast<std::uint32_t>(active));
}

// By time the command watches only the drive's latch counters: an edge takes
// the interpolated position of two cycles before, the window is the
// command's own (the drive's stays off), and edges latched while the
// position is outside it are not taken.
TEST_F(ProbeE2E, ByTimeTheWindowIsTheCommandsAndEdgesTakeTheInterpolatedPosition) {
  const struct {
    const char* name;
    double start, end;  // window, user units around the standing position
    std::uint32_t edges;
  } rows[] = {{"inside", -1e6, 1e6, 1}, {"outside", 1e5, 2e5, 0}};
  powerOn();
  std::uint16_t latched = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    AxsCmdProbeDataT r = record();
    r.probeData.measuringSignal = finetime;
    r.probeData.measuringType = continuous;
    r.probeData.evaluateEdge = posNeg;
    r.probeData.expectWindowActive = true;
    r.probeData.expectWindowStart = row.start;
    r.probeData.expectWindowEnd = row.end;
    const double standing = axis->getData()->getIpoPos();
    ASSERT_EQ(request(r), STS_OK) << axis->getDiagnosis()->getDescription();
    for (int i = 0; i < 10; ++i) cycle();
    EXPECT_EQ(unit.ext.expectationWindow, 0) << "the drive's window is off";
    EXPECT_EQ(unit.ext.measuredSignal, 2);
    ASSERT_EQ(value(probe1).info[4], static_cast<std::uint32_t>(active));
    // A positive and a negative edge in one cycle; the drive's own values are not used.
    ++latched;
    unit.values[0].positiveLatchCount = latched;
    unit.values[0].negativeLatchCount = latched;
    unit.values[0].positiveEdgeValue = 7.0;
    unit.values[0].negativeEdgeValue = 8.0;
    cycle();
    const data::ActualProbeValueT v = value(probe1);
    EXPECT_EQ(v.info[1], row.edges);
    EXPECT_EQ(v.info[2], row.edges);
    EXPECT_EQ(v.values[0], row.edges != 0 ? standing : 0.0);
    EXPECT_EQ(v.values[1], row.edges != 0 ? standing : 0.0);
    EXPECT_EQ(v.info[3], 0u) << "the window was never left";
    EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
  }
}

TEST_F(ProbeE2E, ADriveThatStaysBusyFailsTheConfigurationInBoundedTime) {
  powerOn();
  unit.busyAnswers = 1 << 30;
  ASSERT_EQ(request(record()), STS_OK);
  int cycles = 0;
  for (; cycles < 6000 && axis->getErrLevel()->load() == ErrLevel::UNDEFINED; ++cycles) cycle();
  EXPECT_NE(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);
  EXPECT_LE(cycles, 5001);
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C560488u);
}

class ProbeThreads : public ProbeE2E {};

TEST_F(ProbeThreads, ReadersOnAnotherThreadNeverSeeHalfARecord) {
  powerOn();
  AxsCmdProbeDataT r = record();
  r.probeData.measuringType = continuous;
  r.probeData.evaluateEdge = posNeg;
  ASSERT_EQ(request(r), STS_OK);
  for (int i = 0; i < 10; ++i) cycle();
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<int> consistent{0};
  const data::IProbeValue* pv = axis->getData()->getProbeValue(probe1);
  std::thread reader([&] {
    while (!stop.load()) {
      data::ActualProbeValueT v;
      if (!pv->getValue(v) || !v.valid) continue;  // a copy taken during a write says so
      // Every cycle writes count k with both edge values k / 1000.
      if (v.info[1] != v.info[2] || v.values[0] != v.values[1] ||
          std::fabs(v.values[0] - v.info[1] / 1000.0) > 1e-12) {
        ++torn;
      } else {
        ++consistent;
      }
    }
  });
  for (std::uint16_t k = 1; k < 2000; ++k) {
    unit.values[0].positiveLatchCount = k;
    unit.values[0].negativeLatchCount = k;
    unit.values[0].positiveEdgeValue = k / 1000.0;
    unit.values[0].negativeEdgeValue = k / 1000.0;
    cycle();
  }
  // The last record stands still: the reader must see it whole.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (consistent.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  stop.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(consistent.load(), 0);
}

}  // namespace

namespace {

using namespace kernel_e2e;

class ProbeAbortE2E : public ProbeE2E {
 protected:
  CmdResult abort(ProbeIndex index) {
    IAxsCmd* c = factory->createCommand(AxsCmdType::AXS_CMD_PROBE_ABORT, axis, true);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return ERR_CREATE_COMMAND;
    AxsCmdProbeDatum datum(record(index));
    const CmdResult r = c->toICmd()->setCmdValues(&datum, src, axis, true);
    if (r != STS_OK) {
      factory->deleteCommand(c);
      return r;
    }
    std::uint64_t id = 0;
    EXPECT_EQ(axis->addCommand(src, c->toICmd(), id), OK) << axis->getDiagnosis()->getDescription();
    return r;
  }
};

TEST_F(ProbeAbortE2E, ReplacesARunningProbeAndLeavesTheOtherAlone) {
  powerOn();
  AxsCmdProbeDataT r1 = record(probe1);
  r1.probeData.measuringType = continuous;
  AxsCmdProbeDataT r2 = record(probe2);
  r2.probeData.measuringType = continuous;
  ASSERT_EQ(request(r1), STS_OK);
  ASSERT_EQ(request(r2), STS_OK);
  for (int i = 0; i < 10; ++i) cycle();
  unit.values[1].positiveLatchCount = 1;
  unit.values[1].positiveEdgeValue = 0.04;
  cycle();
  ASSERT_EQ(value(probe2).info[4], static_cast<std::uint32_t>(active));
  unit.busyLeft = 1;  // the drive's first answer to the disable: busy
  ASSERT_EQ(abort(probe2), STS_OK);
  cycle();  // the probe leaves its slot: config; the drive is busy
  EXPECT_EQ(value(probe2).info[4], static_cast<std::uint32_t>(config));
  for (int i = 0; i < 5; ++i) cycle();
  const data::ActualProbeValueT v = value(probe2);
  EXPECT_EQ(v.info[4], static_cast<std::uint32_t>(idle));
  EXPECT_EQ(v.values[0], 0.04) << "the measured values stay";
  EXPECT_EQ(unit.calls.back(), "disable1");
  EXPECT_EQ(value(probe1).info[4], static_cast<std::uint32_t>(active)) << "probe 1 goes on";
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
}

// Every axis of the kernel owns an axis-profile adapter from its start, and
// the abort tells a drive axis by its adapter alone: an axis whose adapter
// has no profile is a drive axis without its drive's table.
TEST_F(ProbeAbortE2E, AnAxisWhoseAdapterHasNoProfileIsRefusedWithoutTouchingADrive) {
  ASSERT_NE(axis->getAxisProfileAdapter(), nullptr);
  axis->getAxisProfileAdapter()->unregisterAxisProfile();
  IAxsCmd* c = factory->createCommand(AxsCmdType::AXS_CMD_PROBE_ABORT, axis, true);
  ASSERT_NE(c, nullptr);
  AxsCmdProbeDatum datum(record(probe1));
  EXPECT_EQ(c->toICmd()->setCmdValues(&datum, src, axis, true), ERR_INVALID_POINTER);
  EXPECT_NE(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C560481u) << "no axis-type refusal";
  // A wrong record: its trace names the abort's own source.
  AxsCmdPowerDatum wrong(AxsCmdPowerDataT{true});
  EXPECT_EQ(c->toICmd()->setCmdValues(&wrong, src, axis, true), ERR_WRONG_DATA_ID);
  const auto lines = recorder.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().file, "axs_cmd_probe_abort");
  factory->deleteCommand(c);
  EXPECT_TRUE(unit.calls.empty());
}

// The probe's own traces name its source as the abort's do.
TEST_F(ProbeAbortE2E, TheProbesTracesNameItsSource) {
  IAxsCmd* c = factory->createCommand(AxsCmdType::AXS_CMD_PROBE, axis, true);
  ASSERT_NE(c, nullptr);
  recorder.clear();
  AxsCmdPowerDatum wrong(AxsCmdPowerDataT{true});
  EXPECT_EQ(c->toICmd()->setCmdValues(&wrong, src, axis, true), ERR_WRONG_DATA_ID);
  const auto lines = recorder.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().file, "axs_cmd_probe");
  factory->deleteCommand(c);
}

// A drive that fails the disable: the abort still ends itself, the probe's
// status is error and the failure is the axis' diagnosis.
TEST_F(ProbeAbortE2E, ADriveFailingTheDisableLeavesTheStatusError) {
  powerOn();
  data::ActualProbeValueT running;
  running.info[4] = static_cast<std::uint32_t>(active);
  axis->getData()->getProbeValue(probe1)->setValue(running);
  unit.fail = 5;
  ASSERT_EQ(abort(probe1), STS_OK);
  for (int i = 0; i < 3; ++i) cycle();
  ASSERT_EQ(unit.calls.size(), 1u) << "the disable is asked once";
  EXPECT_EQ(unit.calls[0], "disable0");
  EXPECT_EQ(value(probe1).info[4], static_cast<std::uint32_t>(error));
  EXPECT_EQ(axis->getActiveAdditionalExecCmdFromSlot(1), nullptr) << "the abort ended itself";
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C560488u);
  EXPECT_EQ(axis->getDiagnosis()->getDescription(), "Device get an error during process, Result 5");
}

// Requests the abort cannot serve are refused by their codes, without a
// drive call: no axis to abort on, and a drive whose probe table lacks the
// switch the abort needs.
TEST_F(ProbeAbortE2E, AnAbortWithoutAnAxisOrAProbeSwitchIsRefused) {
  IAxsCmd* c = factory->createCommand(AxsCmdType::AXS_CMD_PROBE_ABORT, axis, true);
  ASSERT_NE(c, nullptr);
  AxsCmdProbeDatum datum(record(probe1));
  EXPECT_EQ(c->toICmd()->setCmdValues(&datum, src, nullptr, true), ERR_INVALID_POINTER) << "no object";
  unit.table.probeStatusCtrl = nullptr;
  axis->getDiagnosis()->clear();
  EXPECT_EQ(c->toICmd()->setCmdValues(&datum, src, axis, true), ERR_DEVICE_PROFILE) << "no probe switch";
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C560487u);
  factory->deleteCommand(c);
  EXPECT_TRUE(unit.calls.empty());
}

TEST_F(ProbeAbortE2E, AnAbortOfAnIdleProbeDoesNotTouchTheDrive) {
  powerOn();
  data::ActualProbeValueT idleValue;
  idleValue.info[4] = static_cast<std::uint32_t>(idle);
  axis->getData()->getProbeValue(probe1)->setValue(idleValue);
  ASSERT_EQ(abort(probe1), STS_OK);
  for (int i = 0; i < 3; ++i) cycle();
  EXPECT_TRUE(unit.calls.empty());
  EXPECT_EQ(axis->getActiveAdditionalExecCmdFromSlot(1), nullptr) << "the abort ended itself and left its slot";
  AxsCmdProbeDataT bad = record(static_cast<ProbeIndex>(-1));
  IAxsCmd* c = factory->createCommand(AxsCmdType::AXS_CMD_PROBE_ABORT, axis, true);
  AxsCmdProbeDatum datum(bad);
  EXPECT_EQ(c->toICmd()->setCmdValues(&datum, src, axis, true), ERR_INVALID_PARAMS);
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C560482u);
  factory->deleteCommand(c);
}

}  // namespace

namespace {

// A settings record a client makes and fills only in part: all zero but the
// single shot, so that no edge is evaluated that the client did not ask for.
TEST(ProbeSettingsRecord, IsAllZeroButTheSingleShot) {
  const motion::core::cmd::ProbeDataT settings;
  EXPECT_EQ(settings.measuringSignal, encoder1);
  EXPECT_EQ(settings.measuringType, singleShot);
  EXPECT_EQ(settings.evaluateEdge, disabled);
  EXPECT_EQ(settings.edgeDiffMode, 0);
  EXPECT_FALSE(settings.expectWindowActive);
  EXPECT_EQ(settings.expectWindowStart, 0.0);
  EXPECT_EQ(settings.expectWindowEnd, 0.0);
  EXPECT_FALSE(settings.markerFailureActive);
  EXPECT_EQ(settings.markerFailureMaxCount, 0u);
  EXPECT_FALSE(settings.deadTimeActive);
  EXPECT_EQ(settings.deadTimePositive, 0.0);
  EXPECT_EQ(settings.deadTimeNegative, 0.0);
  EXPECT_FALSE(settings.levelMonitoring);
  EXPECT_FALSE(settings.baseConfigFlag);
}

}  // namespace

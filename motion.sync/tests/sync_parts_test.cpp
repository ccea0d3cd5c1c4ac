// The parts the sync job objects are built of: parameter records and their
// containers, the motion histories, the sync state machine and the
// synchronizers' rules, each checked without a running kernel.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "cmd/sync_cmd_generic.h"
#include "cmd/sync_common_commands.h"
#include "sync_cmd_access.h"
#include "motion/sync/sync_axs_cfg.h"
#include "cmd/sync_cmd_params.h"
#include "journal_double.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/sync/debug_trace.h"
#include "job/dynamic_synchronizer.h"
#include "job/history.h"
#include "history_access.h"
#include "synchronizer_access.h"
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/core/unit.h"
#include "motion/core/unit_helper.h"
#include "motion/sync/frame.h"
#include "motion/sync/unit_helper.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/modulo/modulo.h"
#include "state/sync_statemachine.h"
#include "sync_fixture.h"
#include "testing/fp_guard.h"

namespace sync_test {
namespace {

using namespace motion::sync;
using namespace motion::sync::chasing;
using testing_support::FpCleanTest;

// Puts the modulo and interpolation helpers into the kernel's factory and installs the kernel.
// Fixtures call it before every test, so it has to stand being called repeatedly.
void installHelpers() {
  // The initializer of a function-local static runs once per process, so the two helpers are
  // registered a single time however many tests call in. install below is outside it and runs on
  // each call.
  static bool done = [] {
    std::unique_ptr<motion::core::IAmCreatable> lin(new motion::core::modulo::Linearize());
    Kernel::get().factory->registerObj(lin, motion::core::ObjFactoryType::HELPER);
    std::unique_ptr<motion::core::IAmCreatable> ipo(new motion::core::ipo::IpoFactoryT());
    Kernel::get().factory->registerObj(ipo, motion::core::ObjFactoryType::HELPER);
    return true;
  }();
  (void)done;
  Kernel::get().install();
}

// ---- records ----

TEST(SyncRecords, DefaultsAsTheCommandsStartWith) {
  const GearInPosParamT g;
  EXPECT_EQ(g.params.ratioNum, 1);
  EXPECT_EQ(g.params.ratioDen, 1);
  EXPECT_EQ(g.params.fineAdjust, 0.0);
  // Reads the index structure as a plain array of 32-bit integers, so that a newly added index is
  // checked without naming it. This holds only while the structure has no member of another type.
  const auto* idx = reinterpret_cast<const std::int32_t*>(&g.dlParams);
  for (std::size_t i = 0; i < sizeof(g.dlParams) / sizeof(std::int32_t); ++i) EXPECT_EQ(idx[i], -1) << i;
  // Pins the number of indices at 11. Adding or removing one fails here, which is the reminder to
  // look at every place that fills or traces them.
  EXPECT_EQ(sizeof(g.dlParams) / sizeof(std::int32_t), 11u);
  const CamInParamT c;
  EXPECT_EQ(c.params.gainFactor, 1.0);
  EXPECT_EQ(c.params.profileEntry, 1);
  EXPECT_EQ(sizeof(c.dlParams) / sizeof(std::int32_t), 16u);
  const FlexProfileParamT f;
  EXPECT_EQ(f.params.profileEntry, 1);
  EXPECT_EQ(f.params.groupExecutionMode, 0);
  EXPECT_EQ(f.params.slaveAdjust, 0.0);
  const SyncCmdParameterT j;
  // The job record starts as SYNC_ABSOLUTE, whereas a gear-in request without a mode field is
  // marshalled as SYNC_RELATIVE. The two defaults differ, so the mode has to be carried over
  // explicitly.
  EXPECT_EQ(j.syncMode, cmd::SYNC_ABSOLUTE);
  EXPECT_EQ(j.contextValues, nullptr);
}

TEST(SyncRecords, JobDataRecordIdIsNamedOnce) {
  DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  motion::sync::test::JournalDouble journal;
  motion::core::job::JobDataIDMgr ids;
  SyncCommonCommands::registerDataTypes(ids);
  EXPECT_STREQ(ids.getName(SyncCmdContainer::getMyID()), "SyncCmdContainer");
  EXPECT_EQ(journal.count("SyncCmdContainer was already registered"), 0u);
  // A second registration is harmless: it is logged once and the name found for the id stays the
  // same.
  SyncCommonCommands::registerDataTypes(ids);
  EXPECT_EQ(journal.count("SyncCmdContainer was already registered"), 1u);
  EXPECT_STREQ(ids.getName(SyncCmdContainer::getMyID()), "SyncCmdContainer");
}

TEST(SyncRecords, JobDataCopiesShareThePipeline) {
  auto pipeline = std::make_shared<CalculationPipeline>(true);
  auto a = std::make_unique<SyncCmdParameterT>();
  a->pipeline = pipeline;
  a->masters[0].name = "master";
  SyncCmdParameterT b;
  b = *a;
  EXPECT_EQ(b.pipeline.get(), pipeline.get());
  // Three owners: the local pointer, the record a and its copy b. A deep copy of the pipeline
  // would leave the count at 2.
  EXPECT_EQ(pipeline.use_count(), 3);
  a.reset();
  EXPECT_EQ(pipeline.use_count(), 2);
  // The master name is read after the source record is destroyed, so the copy must not depend on
  // a's storage.
  EXPECT_EQ(b.masters[0].name, "master");
}

// A container holds the record as given: set replaces every field, the
// strings included; the texts stay the caller's.
TEST(SyncRecords, ContainersHoldTheRecordAsGiven) {
  const std::string text = "table_1";
  CamInParamT rec;
  rec.masterName = "master";
  rec.params.pointTableName = text.c_str();
  rec.params.gainFactor = 2.5;
  CamInParam container;
  container.set(rec);
  EXPECT_EQ(container.get().masterName, "master");
  // Both sides are character pointers, so this compares addresses: the container keeps the
  // caller's pointer and makes no copy. The caller's string has to live as long as the pointer is
  // used.
  EXPECT_EQ(container.get().params.pointTableName, text.c_str());
  EXPECT_EQ(container.get().params.gainFactor, 2.5);
  // get and getRef lead to the same record, so a change made through the one is visible through
  // the other.
  EXPECT_EQ(&container.getRef(), &container.get());

  const std::string group = "group_2";
  FlexProfileParamT f;
  f.masterName = "m";
  f.params.profileGroup = group.c_str();
  FlexProfileParam fc;
  fc.set(f);
  EXPECT_EQ(fc.get().params.profileGroup, group.c_str());
  // Setting a default record over a filled one must leave nothing behind: the group turns null and
  // the master name empty. Fields are replaced, not merged.
  fc.set(FlexProfileParamT{});
  EXPECT_EQ(fc.get().params.profileGroup, nullptr);
  EXPECT_EQ(fc.get().masterName, "");
  EXPECT_EQ(&fc.getRef(), &fc.get());
}

TEST(SyncRecords, EnumerationTexts) {
  EXPECT_STREQ(cmd::toString(cmd::SYNC_ACTUAL_EXTRAPOLATED), "SYNC_ACTUAL_EXTRAPOLATED");
  // A number without an enumerator gives a fixed text instead of a null pointer, so the result can
  // be printed for unchecked input such as the mode -1 of a request.
  EXPECT_STREQ(cmd::toString(static_cast<cmd::SyncMode>(4)), "UNKNOWN");
  EXPECT_STREQ(cmd::toString(static_cast<cmd::DynSyncDirection>(-1)), "UNKNOWN");
  // The old structure is filled by position, with 7.0 last for the angle offset. The conversion
  // has to carry that value by field, and slaveAdjust, which the old structure lacks, becomes 0.0.
  const cmd::FlexProfileParameters old{1.0, 2.0, 3, 4, 5.0, 1, "g", 1, 6.0, true, false, 7.0};
  const cmd::FlexProfileParameters2 p = cmd::toFlexProfileParameters2(old);
  EXPECT_EQ(p.angleOffset, 7.0);
  EXPECT_EQ(p.slaveAdjust, 0.0);
  EXPECT_STREQ(p.profileGroup, "g");
}

extern "C" {
std::size_t sync_cmd_c_gear_in_pos_size(void);
std::size_t sync_cmd_c_cam_in_dl_size(void);
std::size_t sync_cmd_c_flex2_slave_adjust_offset(void);
int sync_cmd_c_entries_present(void);
}

// The C argument structures have the same layout in C as in C++.
TEST(SyncRecords, CArgumentStructuresMatchTheirCLayout) {
  // Both sides must agree on size and offsets, or a C caller would fill a structure whose fields
  // the C++ commands read at other places. A change to one of these structures has to keep it
  // valid C.
  EXPECT_EQ(sync_cmd_c_gear_in_pos_size(), sizeof(cmd::GearInPosParameters));
  EXPECT_EQ(sync_cmd_c_cam_in_dl_size(), sizeof(cmd::CamInDlParameters));
  EXPECT_EQ(sync_cmd_c_flex2_slave_adjust_offset(), offsetof(cmd::FlexProfileParameters2, slaveAdjust));
  EXPECT_EQ(sync_cmd_c_entries_present(), 1);
}

// ---- histories ----

class Histories : public FpCleanTest {
 protected:
  // The modulo tests need the registered helper, because a history initialised with a modulus is
  // expected to hold a linearizer.
  void fpSetUp() override { installHelpers(); }
};

TEST_F(Histories, RingReadsAndReset) {
  PosHistory h;
  for (double x : {1.0, 2.0, 3.0, 4.0, 5.0}) h.write(x);
  EXPECT_EQ(h.read(0), 5.0);
  // Ages count backwards from 0, the newest sample. After 1 to 5 are written, age -3 is 2.0: the
  // oldest value has dropped out of the ages that are read here.
  EXPECT_EQ(h.read(-3), 2.0);
  h.reset();
  h.write(5.0);
  EXPECT_EQ(h.read(0), 5.0);
  // After the reset the earlier samples read as 0.0. A history must therefore be refilled before
  // differences are taken from it, or the first one spans the jump from zero.
  EXPECT_EQ(h.read(-1), 0.0);
  VelHistoryHelper v;
  for (double x : {1.0, 2.0, 4.0, 7.0}) v.write(x);
  double vel = 0, acc = 0, jerk = 0;
  // Velocities 2, 4, 7 at 0.5 s apart: velocity is the newest, 7; acceleration is (7 - 4) / 0.5 =
  // 6; jerk is the second difference (7 - 8 + 2) / 0.25 = 4.
  v.getDynamics(vel, acc, jerk, 0.5);
  EXPECT_EQ(vel, 7.0);
  EXPECT_DOUBLE_EQ(acc, 3.0 / 0.5);
  EXPECT_DOUBLE_EQ(jerk, (7.0 - 8.0 + 2.0) / 0.25);
}

TEST_F(Histories, DynamicsIntoATrajectoryRecordAreTheOneSidedOnes) {
  PosHistory h;
  for (double x : {1.0, 2.0, 4.0, 8.0}) h.write(x);
  const double T = 0.5;
  double pos = 0, vel = 0, acc = 0, jerk = 0;
  // The last argument false asks for one-sided differences. With samples 4 and 8 at 0.5 s the
  // velocity is 4 / 0.5 = 8, and the overload that fills a trajectory record has to agree with it
  // in every derivative.
  h.getDynamics(pos, vel, acc, jerk, T, false);
  motion::core::ipo::TrajectoryParam p;
  h.getDynamics(p, T);
  EXPECT_EQ(p.pos, 8.0);
  EXPECT_DOUBLE_EQ(p.vel, 4.0 / T) << "one-sided: newest minus the one before";
  EXPECT_DOUBLE_EQ(p.vel, vel);
  EXPECT_DOUBLE_EQ(p.acc, acc);
  EXPECT_DOUBLE_EQ(p.jrk, jerk);
}

// The cycle's sample lookup without the virtual read: the same sample for
// every ring position and age, in both histories.
TEST_F(Histories, SampleLookupIsTheRingRead) {
  PosHistory p;
  VelHistoryHelper v;
  // Each round reads before it writes, so round 0 covers a ring never written to, and the later
  // rounds move the write position right round the ring more than once.
  for (int written = 0; written < 11; ++written) {
    for (int k = 0; k > -4; --k) {
      const double a = p.read(k), b = HistoryAccess::sampleAt(p, k);
      // The bytes are compared because an ordinary comparison would take -0.0 for 0.0 and would
      // fail on a NaN that is in fact the same sample.
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << written << " " << k;
    }
    // The velocity history is checked for ages 0 to -2, one fewer than the position history, as it
    // starts one derivative further on.
    for (int k = 0; k > -3; --k) {
      const double a = v.read(k), b = HistoryAccess::sampleAt(v, k);
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << written << " " << k;
    }
    // Samples that tell the ages apart, negative zero and NaN among them.
    const double x = written == 3 ? -0.0 : written == 7 ? std::nan("") : 1.5 * written - 4.0;
    p.write(x);
    // The negated value gives the two histories different contents, so a lookup that went to the
    // wrong one would show.
    v.write(-x);
  }
}

TEST_F(Histories, EqualSamplesHaveNoDynamics) {
  PosHistory h;
  for (int i = 0; i < 4; ++i) h.write(12.5);
  // The derivatives start at 1, so the zeros expected below must have been written by the call.
  double p = 0, v = 1, a = 1, j = 1;
  h.getDynamics(p, v, a, j, 0.001, false);
  EXPECT_EQ(p, 12.5);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(j, 0.0);
}

TEST_F(Histories, ModuloWrapIsUnwrapped) {
  PosHistory h;
  h.init(360.0, 0.001, 0);
  ASSERT_TRUE(HistoryAccess::hasLinearizer(h));
  // The samples cross the wrap at 360. Unwrapped they are 358, 359.5, 361, 362.5, with a constant
  // step of 1.5. Taken as they stand, the step from 359.5 to 1.0 would be -358.5 and give a huge
  // velocity.
  for (double x : {358.0, 359.5, 1.0, 2.5}) h.write(x);
  double p = 0, v = 0, a = 0, j = 0;
  h.getEulerDynamics(p, v, a, j, false);
  EXPECT_NEAR(v, 1.5, 1e-12);
  EXPECT_NEAR(a, 0.0, 1e-12);
  EXPECT_NEAR(j, 0.0, 1e-12);
  // With true the velocity spans two steps without being halved: 362.5 - 359.5 = 3.0, twice the
  // one-sided 1.5.
  h.getEulerDynamics(p, v, a, j, true);
  EXPECT_NEAR(v, 3.0, 1e-12);
}

// The cycle probes a candidate set-point without copying the history:
// bit for bit what a copy with the sample written gives, wrap included.
TEST_F(Histories, ProbeGivesWhatAWrittenCopyGives) {
  struct Case {
    double modulo;
    std::vector<double> samples;
    double probe;
    bool central;
  };
  // The cases cover plain motion, a standstill whose derivatives are all zero, the two-sided
  // differences, and wraps in both directions: upwards from 359.9 to 1.2 and downwards from 1.0 to
  // 359.0.
  const Case cases[] = {
      {0.0, {1.0, 2.0, 4.0, 7.0}, 11.5, false},
      {0.0, {3.0, 3.0, 3.0, 3.0}, 3.0, false},
      {0.0, {0.1, -0.2, 0.4, 0.8}, 1.3, true},
      {360.0, {357.0, 358.5, 359.9, 1.2}, 2.6, false},
      {360.0, {1.0, 359.0, 357.0, 355.0}, 353.0, true},
  };
  for (const Case& c : cases) {
    PosHistory h;
    // A modulus of 0.0 stands for a linear axis here, so init is skipped and the history stays
    // without a wrap.
    if (c.modulo > 0.0) h.init(c.modulo, 0.001, 0);
    for (double x : c.samples) h.write(x);
    // The copy is the reference: it takes the candidate as a real sample, while h only gets the
    // probe and must not change.
    PosHistory copy(h);
    copy.write(c.probe);
    double p0 = 0, v0 = 0, a0 = 0, j0 = 0, p1 = 0, v1 = 0, a1 = 0, j1 = 0;
    copy.getDynamics(p0, v0, a0, j0, 0.001, c.central);
    HistoryAccess::probeDynamics(h, c.probe, p1, v1, a1, j1, 0.001, c.central);
    // No tolerance is allowed. The probe stands in for a written sample, so even a rounding
    // difference would let the checked dynamics differ from those of the next cycle.
    EXPECT_EQ(p1, p0) << c.probe;
    EXPECT_EQ(v1, v0) << c.probe;
    EXPECT_EQ(a1, a0) << c.probe;
    EXPECT_EQ(j1, j0) << c.probe;
    EXPECT_EQ(h.read(0), c.samples.back()) << "the history stays as it was";
  }
}

TEST_F(Histories, BackwardTaylorSamples) {
  const double T = 0.002;
  double p1 = 0, p2 = 0, p3 = 0;
  // The three outputs are the positions one, two and three cycles back. At rest all of them equal
  // the current position.
  PosHistory::getPositions(7.0, 0.0, 0.0, 0.0, p1, p2, p3, T);
  EXPECT_EQ(p1, 7.0);
  EXPECT_EQ(p3, 7.0);
  // At 10 units per second and 2 ms a cycle, each step back is 0.02: 6.98, 6.96, 6.94.
  PosHistory::getPositions(7.0, 10.0, 0.0, 0.0, p1, p2, p3, T);
  EXPECT_NEAR(p1, 7.0 - 10.0 * T, 1e-12);
  EXPECT_NEAR(p2, 7.0 - 20.0 * T, 1e-12);
  EXPECT_NEAR(p3, 7.0 - 30.0 * T, 1e-12);
  // A constant-jerk body: the samples are the closed form backwards.
  const double x = 1.0, v = 2.0, a = 3.0, jk = 4.0;
  PosHistory::getPositions(x, v, a, jk, p1, p2, p3, T);
  // Time runs backwards, so t is -0.006 and the velocity and jerk terms change sign while the
  // acceleration term does not: 1 - 0.012 + 0.000054 - 0.000000144 = 0.988053856.
  const double t = -3 * T;
  EXPECT_NEAR(p3, x + v * t + a * t * t / 2 + jk * t * t * t / 6, 1e-15);
  double w1 = 0, w2 = 0;
  VelHistoryHelper::getVelocities(v, a, jk, w1, w2, T);
  // The same series one derivative lower, two cycles back: 2 - 0.012 + 0.000032 = 1.988032.
  EXPECT_NEAR(w2, v - 2 * a * T + jk * 4 * T * T / 2, 1e-15);
  // Regenerated past and derived dynamics agree (the start has no jump).
  PosHistory h;
  // Oldest first, since the last write becomes age 0. In the opposite order the body would seem to
  // move backwards.
  h.write(p3);
  h.write(p2);
  h.write(p1);
  h.write(x);
  double pp = 0, vv = 0, aa = 0, jj = 0;
  h.getDynamics(pp, vv, aa, jj, T, false);
  // The tolerance is wide on purpose. A one-sided difference gives the mean velocity of the last
  // cycle, about v - a * T / 2 = 1.997, not the velocity at its end.
  EXPECT_NEAR(vv, v, 1e-2);
  EXPECT_NEAR(aa, a, 1e-1);
}

// ---- state machine ----

class StateMachine : public FpCleanTest {
 protected:
  // The machine works on the axis and its configuration through pointers. Its state is kept in the
  // axis data, which is why the tests can set and read it there.
  void fpSetUp() override { sm.init(&cfg, &axis); }
  // Forces the start state into the axis data and then sends one event, so any state can be tested
  // without the events that lead to it.
  SyncStateResult event(SyncMotionStateValue from, SyncCmdState e) {
    axis.data.setSyncMotionState(from);
    return sm.setState(e);
  }
  std::uint32_t state() const { return axis.data.getSyncMotionState(); }
  // The order of these members matters: cfg is built from the address of axis, so axis has to be
  // constructed first and destroyed after it.
  TestAxis axis{"slave"};
  SyncAxsCfg cfg{&axis};
  SyncStatemachine sm;
};

TEST_F(StateMachine, TransitionTable) {
  using S = SyncMotionStateValue;
  struct Row {
    S from;
    SyncCmdState e;
    S to;
    SyncStateResult r;
  };
  // Chasing may start from every state but SYNC_ERROR, which none of the tested events leaves, not
  // even STOP. A limit exceeded is tolerated during the initial chase. An unknown state is refused
  // and left as it is, while an unknown event in a known state leads to SYNC_ERROR.
  const Row rows[] = {
      {NO_SYNC_MOTION, STOP, NO_SYNC_MOTION, SYNC_STATE_OK},
      {NO_SYNC_MOTION, IN_SYNC, SYNCHRONIZED, SYNC_STATE_OK},
      {NO_SYNC_MOTION, START_CHASING, INITIAL_DYN_SYNCHRONIZING, SYNC_STATE_OK},
      {NO_SYNC_MOTION, CHASING, SYNC_ERROR, SYNC_STATE_FAILED},
      {NO_SYNC_MOTION, CHASING_DONE, SYNC_ERROR, SYNC_STATE_FAILED},
      {NO_SYNC_MOTION, LIMIT_EXCEEDED, SYNC_ERROR, SYNC_STATE_FAILED},
      {NO_SYNC_MOTION, CHASING_FAILED, SYNC_ERROR, SYNC_STATE_CHASING_FAILED},
      {NO_SYNC_MOTION, PIPELINE_FAILED, SYNC_ERROR, SYNC_STATE_PIPELINE_FAILED},
      {SYNCHRONIZED, STOP, NO_SYNC_MOTION, SYNC_STATE_OK},
      {SYNCHRONIZED, IN_SYNC, SYNCHRONIZED, SYNC_STATE_OK},
      {SYNCHRONIZED, START_CHASING, INITIAL_DYN_SYNCHRONIZING, SYNC_STATE_OK},
      {SYNCHRONIZED, CHASING, SYNC_ERROR, SYNC_STATE_FAILED},
      {SYNCHRONIZED, AXIS_ERROR, SYNC_ERROR, SYNC_STATE_FAILED},
      {INITIAL_DYN_SYNCHRONIZING, CHASING, INITIAL_DYN_SYNCHRONIZING, SYNC_STATE_OK},
      {INITIAL_DYN_SYNCHRONIZING, CHASING_DONE, SYNCHRONIZED, SYNC_STATE_OK},
      {INITIAL_DYN_SYNCHRONIZING, LIMIT_EXCEEDED, INITIAL_DYN_SYNCHRONIZING, SYNC_STATE_OK},
      {INITIAL_DYN_SYNCHRONIZING, START_CHASING, INITIAL_DYN_SYNCHRONIZING, SYNC_STATE_OK},
      {INITIAL_DYN_SYNCHRONIZING, STOP, NO_SYNC_MOTION, SYNC_STATE_OK},
      {DYN_SYNCHRONIZING, START_CHASING, INITIAL_DYN_SYNCHRONIZING, SYNC_STATE_OK},
      {DYN_SYNCHRONIZING, CHASING_DONE, SYNCHRONIZED, SYNC_STATE_OK},
      {DYN_SYNCHRONIZING, CHASING_FAILED, SYNC_ERROR, SYNC_STATE_CHASING_FAILED},
      {SYNC_ERROR, STOP, SYNC_ERROR, SYNC_STATE_FAILED},
      {SYNC_ERROR, IN_SYNC, SYNC_ERROR, SYNC_STATE_FAILED},
      {static_cast<S>(9), IN_SYNC, static_cast<S>(9), SYNC_STATE_FAILED},
      {SYNCHRONIZED, static_cast<SyncCmdState>(42), SYNC_ERROR, SYNC_STATE_FAILED},
  };
  // Rows are independent, as event sets the start state each time; a row that ends in SYNC_ERROR
  // does not spoil the next.
  for (const Row& r : rows) {
    EXPECT_EQ(event(r.from, r.e), r.r) << r.from << " event " << r.e;
    EXPECT_EQ(state(), static_cast<std::uint32_t>(r.to)) << r.from << " event " << r.e;
  }
}

TEST_F(StateMachine, SlaveCannotFollowReactions) {
  // main and detail are the codes of the diagnosis to be sent; a main of 0 marks a case in which
  // none may be sent.
  struct Case {
    SlaveCantFollowErrorReaction reaction;
    SlaveCantFollowMessageType type;
    SyncMotionStateValue after;
    SyncStateResult first;
    std::uint32_t main;
    std::uint32_t detail;
  };
  const Case cases[] = {
      {CREATE_ERROR, NONE, SYNC_ERROR, SYNC_STATE_LIMIT_EXCEEDED, 0, 0},
      {TRY_TO_RESYNC, WARNING, DYN_SYNCHRONIZING, SYNC_STATE_OK, 0x090E0500u, 0x0C550530u},
      {KEEP_SYNCHRONIZED, MESSAGE, SYNCHRONIZED, SYNC_STATE_OK, 0x090A0500u, 0x0C550531u},
  };
  for (const Case& c : cases) {
    axis.dia.sent.clear();
    // Without a command frame the diagnosis carries an empty source.
    axis.dia.setCmdSourceInfo(motion::core::dia::CmdSourceType::PLC, "task", 7);
    // The configuration is changed after init and still takes effect, so the machine has to look
    // the reaction up when the limit event arrives.
    cfg.setSlaveCantFollowErrorReaction(c.reaction);
    cfg.setSlaveCantFollowMessageType(c.type);
    axis.data.setSyncMotionState(SYNCHRONIZED);
    EXPECT_EQ(sm.setState(LIMIT_EXCEEDED), c.first) << c.reaction;
    EXPECT_EQ(state(), static_cast<std::uint32_t>(c.after)) << c.reaction;
    // With CREATE_ERROR the machine only returns SYNC_STATE_LIMIT_EXCEEDED and enters SYNC_ERROR.
    // It sends no diagnosis of its own, so reporting is left to the caller that gets the result.
    if (c.main == 0) {
      EXPECT_TRUE(axis.dia.sent.empty());
      continue;
    }
    ASSERT_EQ(axis.dia.sent.size(), 1u);
    EXPECT_EQ(axis.dia.sent[0].main, c.main);
    EXPECT_EQ(axis.dia.sent[0].detail, c.detail);
    std::uint32_t main = 0, detail = 0;
    std::string name, uri, description;
    motion::core::dia::CmdSourceInfoInternal source;
    axis.dia.getDiagInfo(main, detail, name, uri, source, description);
    // The PLC source set above must not show up here: a source left over from an earlier command
    // would blame the wrong task.
    EXPECT_EQ(source.type, motion::core::dia::CmdSourceType::NOT_INIT) << c.reaction;
    EXPECT_EQ(source.number, 0u) << c.reaction;
    EXPECT_STREQ(source.name, "") << c.reaction;
  }
}

// Ten cycles over the limit while synchronised: one warning; after a state
// change and back the warning comes again.
TEST_F(StateMachine, WarningOncePerStayInSync) {
  cfg.setSlaveCantFollowErrorReaction(KEEP_SYNCHRONIZED);
  cfg.setSlaveCantFollowMessageType(WARNING);
  axis.data.setSyncMotionState(SYNCHRONIZED);
  // The limit event may come in every cycle. Without the memory of having warned, each cycle would
  // send another diagnosis.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(sm.setState(LIMIT_EXCEEDED), SYNC_STATE_OK);
  EXPECT_EQ(axis.dia.sent.size(), 1u);
  // These two events lead out of SYNCHRONIZED and back into it, which arms the warning again; the
  // next limit event is the second diagnosis.
  EXPECT_EQ(sm.setState(START_CHASING), SYNC_STATE_OK);
  EXPECT_EQ(sm.setState(CHASING_DONE), SYNC_STATE_OK);
  EXPECT_EQ(sm.setState(LIMIT_EXCEEDED), SYNC_STATE_OK);
  EXPECT_EQ(axis.dia.sent.size(), 2u);
  cfg.setSlaveCantFollowErrorReaction(TRY_TO_RESYNC);
  EXPECT_EQ(sm.setState(LIMIT_EXCEEDED), SYNC_STATE_OK);
  EXPECT_EQ(state(), static_cast<std::uint32_t>(DYN_SYNCHRONIZING));
  // A further limit event while resynchronising changes nothing and is no failure, so a slave that
  // still lags keeps chasing.
  EXPECT_EQ(sm.setState(LIMIT_EXCEEDED), SYNC_STATE_OK);
  EXPECT_EQ(state(), static_cast<std::uint32_t>(DYN_SYNCHRONIZING));
}

// ---- synchronizers ----

class Synchronizers : public FpCleanTest {
 protected:
  void fpSetUp() override { installHelpers(); }
};

TEST_F(Synchronizers, DirectionRuleOnModuloSlave) {
  // expect is the unwrapped target the chase heads for, so it may lie outside 0 to 360; after is
  // the direction in force once the rule has been applied.
  struct Case {
    cmd::DynSyncDirection dir;
    double slave, target, window;
    double expect;
    cmd::DynSyncDirection after;
  };
  // From 350 to 10, POSITIVE makes the target 370, 20 ahead, while NEGATIVE keeps 10, 340 back.
  // The shortest way also picks 370. For targets far off, 1090 is three turns of 360 plus 10,
  // which leaves 10.
  const Case cases[] = {
      {cmd::POSITIVE, 350.0, 10.0, 0.0, 370.0, cmd::POSITIVE},
      {cmd::NEGATIVE, 350.0, 10.0, 0.0, 10.0, cmd::NEGATIVE},
      {cmd::SHORTEST_WAY, 350.0, 10.0, 0.0, 370.0, cmd::SHORTEST_WAY},
      {cmd::NEGATIVE, 10.0, 350.0, 0.0, -10.0, cmd::NEGATIVE},
      {cmd::POSITIVE, 10.0, 350.0, 0.0, 350.0, cmd::POSITIVE},
      // More than a turn away: whole turns go first.
      {cmd::POSITIVE, 0.0, 1090.0, 0.0, 10.0, cmd::POSITIVE},
      {cmd::NEGATIVE, 0.0, -1090.0, 0.0, -10.0, cmd::NEGATIVE},
      // Inside the window the shortest way wins.
      {cmd::NEGATIVE, 350.0, 10.0, 25.0, 370.0, cmd::SHORTEST_WAY},
  };
  for (const Case& c : cases) {
    PosDynamicSynchronizerModulo s;
    ASSERT_TRUE(s.checkDynamicObjects());
    s.setDirection(c.dir);
    // A window of 25 covers the 20 degrees between 350 and 370, so NEGATIVE gives way and
    // SHORTEST_WAY is stored. With a window of 0 the requested direction stands.
    s.setSyncWindow(c.window);
    SynchronizerAccess::setChasingState(s, c.target, c.slave, 360.0);
    // Uses the direction, the window and the chase state set just above, and rewrites both the
    // target and, inside the window, the direction.
    s.optimizeTurnsAndApplyDynSyncDirection();
    EXPECT_NEAR(SynchronizerAccess::linTarget(s), c.expect, 1e-9) << cmd::toString(c.dir) << " " << c.slave << "->" << c.target;
    EXPECT_EQ(SynchronizerAccess::direction(s), c.after);
  }
}

TEST_F(Synchronizers, OneStepDirectionCorrection) {
  using O = OneStepSynchronizer;
  // Speeding up from 0 to 10 at 100 takes 10 / 100 = 0.1 s and covers 10 * 0.1 / 2 = 0.5, so a
  // start at 5.0 ends at 5.5.
  const auto [s, t] = O::jogOrder2(5.0, 0.0, 10.0, 100.0);
  EXPECT_DOUBLE_EQ(t, 0.1);
  EXPECT_DOUBLE_EQ(s, 5.5);
  // Slave at rest at 0, master at 100 moving 10/s, acceleration 100.
  O pos;
  // The result is a pair: the direction to use and the number of whole turns to take off the
  // distance. The master is ahead by less than a turn, so a positive chase needs no correction.
  const auto [posDir, posTurns] = pos.calculateDirectionCorrection(0.0, 0.0, 100.0, 10.0, 100.0, cmd::POSITIVE, 360.0, 0.0);
  EXPECT_TRUE(SynchronizerAccess::dirDetermined(pos));
  EXPECT_EQ(posDir, cmd::POSITIVE);
  EXPECT_EQ(posTurns, 0);
  O neg;
  // The master is ahead but the slave may only go backwards, so one turn comes off: about 100
  // becomes about -260.
  EXPECT_EQ(neg.calculateDirectionCorrection(0.0, 0.0, 100.0, 10.0, 100.0, cmd::NEGATIVE, 360.0, 0.0).second, 1);
  O win;
  // A window of 150 is wider than the gap of about 100, so the negative direction is dropped for
  // the shortest way.
  EXPECT_EQ(win.calculateDirectionCorrection(0.0, 0.0, 100.0, 10.0, 100.0, cmd::NEGATIVE, 360.0, 150.0).first,
            cmd::SHORTEST_WAY);
  // A zero acceleration limit never divides by zero.
  O zero;
  // The time to reach the master's velocity cannot be computed from a zero acceleration. The call
  // then gives no turns and leaves the direction undetermined, which a caller can tell from a real
  // result of 0 turns.
  EXPECT_EQ(zero.calculateDirectionCorrection(0.0, 0.0, 100.0, 10.0, 0.0, cmd::POSITIVE, 360.0, 0.0).second, 0);
  EXPECT_FALSE(SynchronizerAccess::dirDetermined(zero));
  // An unbounded acceleration reaches the master velocity at once: the gap
  // is the distance itself, and the direction is determined.
  O unbounded;
  // With a gap of 400 one whole turn comes off and 40 remains. Infinity has to pass through the
  // calculation without producing a NaN.
  EXPECT_EQ(unbounded
                .calculateDirectionCorrection(0.0, 0.0, 400.0, 10.0, std::numeric_limits<double>::infinity(),
                                              cmd::POSITIVE, 360.0, 0.0)
                .second,
            1);
  EXPECT_TRUE(SynchronizerAccess::dirDetermined(unbounded));
  // A distance of 1000 holds two whole turns of 360. Turns already counted, given last, come off
  // that number: 2 - 2 = 0. For -1000 with one counted, one is left and takes the sign of the
  // distance. 300 is less than a turn.
  EXPECT_EQ(O::detectMultiTurns(1000.0, 10.0, 360.0, 0), 2);
  EXPECT_EQ(O::detectMultiTurns(1000.0, 10.0, 360.0, 2), 0);
  EXPECT_EQ(O::detectMultiTurns(-1000.0, 10.0, 360.0, 1), -1);
  EXPECT_EQ(O::detectMultiTurns(300.0, 10.0, 360.0, 0), 0);
}

// The slave history of a modulo axis holds wrapped positions, so the past
// the job generates for it is wrapped as well: a slave and a target that
// cross the wrap together (slave at 0.05 moving 10/s, its sample one cycle
// back at -0.05, the target continued to 360.01) need no extra turn. Left
// unwrapped, the sample one cycle back would send the one-step chase a
// whole turn ahead.
TEST_F(Synchronizers, GeneratedSlavePastOfAModuloAxisIsWrapped) {
  using O = OneStepSynchronizer;
  O wrapped;
  // Slave and master have the same velocity, so only the distance counts: 360.01 - 359.95 = 0.06,
  // far less than a turn.
  EXPECT_EQ(wrapped.calculateDirectionCorrection(359.95, 10.0, 360.01, 10.0, 100.0, cmd::POSITIVE, 360.0, 0.0).second, 0);
  O unwrapped;
  // The same physical position, but now the distance is 360.01 + 0.05 = 360.06, just over a turn,
  // and one turn is counted.
  EXPECT_EQ(unwrapped.calculateDirectionCorrection(-0.05, 10.0, 360.01, 10.0, 100.0, cmd::POSITIVE, 360.0, 0.0).second,
            1)
      << "the fault the wrapping avoids";
  double p1 = 0.0, p2 = 0.0, p3 = 0.0;
  // One cycle of 10 ms back at 10 per second: 0.05 - 0.1 = -0.05. getPositions does not wrap, so
  // its caller has to apply wrapModulo, which gives 359.95.
  PosHistory::getPositions(0.05, 10.0, 0.0, 0.0, p1, p2, p3, 0.01);
  EXPECT_NEAR(p1, -0.05, 1e-12);
  EXPECT_NEAR(wrapModulo(p1, 360.0), 359.95, 1e-9);
}

// A kernel that did not hand its modulo helper over must not make the cycle
// call through a null table: the wrap gives what the helper gives.
TEST_F(Synchronizers, AModuloWrapWithoutTheKernelsModuloHelperWrapsAsTheHelper) {
  Frame& frame = Frame::getInstance();
  // Kept so that it can be put back at the end: the frame is a single instance shared by the
  // process, and later code would otherwise run without the helper.
  const motion::core::IAmCreatable* helper = frame.getModulo();
  ASSERT_NE(helper, nullptr);
  // Covers the edges of the wrap: a small negative value, zero, the modulus itself, a value just
  // below it, whole negative turns, several turns up and a value already in range.
  const double values[] = {-0.05, 0.0, 360.0, 725.0, 360.0 - 1e-11, -720.0, 12.5};
  std::vector<double> withHelper;
  // The reference results are taken while the helper is still installed; after the next statement
  // wrapModulo has to manage without it.
  for (double v : values) withHelper.push_back(wrapModulo(v, 360.0));
  frame.setModuloHelper(nullptr);
  for (std::size_t i = 0; i < std::size(values); ++i) {
    EXPECT_NEAR(wrapModulo(values[i], 360.0), withHelper[i], 1e-12) << values[i];
  }
  PosDynamicSynchronizerModulo chase;
  ASSERT_TRUE(chase.checkDynamicObjects());
  motion::core::cfg::AxsLimT axisLim;
  axisLim.velPos = axisLim.velNeg = 100.0;
  // The chase is set up and run while the helper is missing, so its own wrapping is covered too,
  // not just the free function. The position it returns must still lie in the half-open range from
  // 0 to 360.
  chase.setInitialStateToChase(360.0, 0.002, {10.0, 0.0, 0.0, 0.0}, {100.0, 100.0, 1000.0, 1000.0, 0.0, 0.0}, axisLim,
                               10.0, 10.0);
  double pos = 10.0, vel = 0.0, acc = 0.0, jerk = 0.0;
  EXPECT_FALSE(motion::core::isMotionFailure(chase.execute(pos, vel, acc, jerk)));
  EXPECT_TRUE(pos >= 0.0 && pos < 360.0) << pos;
  frame.setModuloHelper(helper);
}

// A slave at rest chasing a master at constant velocity: within the limits
// every cycle, synchronised in the end, the velocity synchronizer only at
// its fourth synchronous report.
TEST_F(Synchronizers, ChaseStaysWithinLimitsUntilSynchronous) {
  const double T = 0.001;
  // The limits of the command are half those of the axis, so a synchronizer that followed the axis
  // limits instead would break the bounds checked below.
  AxisDynamicLimits dyn{50.0, 50.0, 500.0, 500.0, 0.0, 0.0};
  motion::core::cfg::AxsLimT axis;
  axis.velPos = axis.velNeg = 100.0;
  axis.acc = axis.dec = 1000.0;
  for (int kind = 0; kind < 3; ++kind) {
    std::unique_ptr<IDynamicSynchronizer> s;
    if (kind == 0) s = std::make_unique<VelDynamicSynchronizer>();
    if (kind == 1) s = std::make_unique<PosDynamicSynchronizerModulo>();
    if (kind == 2) s = std::make_unique<OneStepSynchronizer>();
    ASSERT_TRUE(s->checkDynamicObjects());
    s->setInitialStateToChase(0.0, T, motion::core::ipo::TrajectoryParam{0.0, 0.0, 0.0, 0.0}, dyn, axis, 0.0, 5.0);
    double lastPos = 0.0, lastVel = 0.0;
    int syncAt = -1;
    // The cap of 5000 cycles, 5 s of motion, turns a chase that never ends into a failed check
    // instead of a hanging test.
    for (int i = 1; i <= 5000 && syncAt < 0; ++i) {
      // The variables go in as the master's set-point for this cycle and come back as the slave's.
      // They are therefore built anew in every cycle and never carried over.
      double p = 5.0 + 10.0 * i * T, v = 10.0, a = 0.0, j = 0.0;
      const ChasingResult r = s->execute(p, v, a, j);
      ASSERT_TRUE(r == CHASING_RUNNING || r == CHASING_SYNCHRONIZED) << kind << " cycle " << i << " " << std::hex << r;
      // The velocity limit of the chase counts on top of the master's velocity, so the slave may
      // move at 10 + 50 = 60. The acceleration bound below has no such share: 500 at 1 ms allows a
      // velocity change of 0.5 a cycle.
      EXPECT_LE(std::fabs(p - lastPos) / T, 10.0 + dyn.velPos + 1e-6) << kind << " cycle " << i;
      EXPECT_LE(std::fabs(v - lastVel) / T, dyn.acc + 1e-6) << kind << " cycle " << i;
      lastPos = p;
      lastVel = v;
      if (r == CHASING_SYNCHRONIZED) syncAt = i;
    }
    ASSERT_GT(syncAt, 0) << kind;
    // The first kind matches the velocity only and may keep a position offset to the master; the
    // other two must also have reached the master's position.
    if (kind != 0) {
      EXPECT_NEAR(lastPos, 5.0 + 10.0 * syncAt * T, 1e-6) << kind;
    }
    EXPECT_NEAR(lastVel, 10.0, 1e-6) << kind;
  }
}

// ---- real-time values ----

class RealTimeValues : public FpCleanTest {};

// The cycle's test of a real-time value, one quiet comparison of its
// magnitude, answers as the finiteness test with both bounds did, and a
// NaN raises no flag (the fixture fails on one).
TEST_F(RealTimeValues, UsableTestAnswersAsFinitenessAndBounds) {
  using L = std::numeric_limits<double>;
  // The neighbours of 1e15 on either side pin the bound: the value itself and the next one inwards
  // are usable, the next one outwards is not. The smallest denormals count as usable like zero.
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           1e15,
                           -1e15,
                           std::nextafter(1e15, 2e15),
                           std::nextafter(-1e15, -2e15),
                           std::nextafter(1e15, 0.0),
                           2e15,
                           -2e15,
                           L::denorm_min(),
                           -L::denorm_min(),
                           L::max(),
                           L::lowest(),
                           L::infinity(),
                           -L::infinity(),
                           L::quiet_NaN(),
                           -L::quiet_NaN(),
                           std::nan("7")};
  for (double v : values) {
    // The finiteness test has to come first. It ends the expression for a NaN before the ordered
    // comparisons, which would raise the invalid flag and fail the fixture.
    const bool before = std::isfinite(v) && v >= -1e15 && v <= 1e15;
    EXPECT_EQ(isUsableRTValue(v), before) << v;
  }
}

// ---- unit factors ----

// Every unit's factor is the one the kernel's unit functions give (its
// SI conversion of 1.0, 1 for a unit they know nothing of); without the
// table every factor is 1.
TEST(UnitFactors, FactorsAreTheTablesOwn) {
  motion::core::UnitHelperT units;
  // The frame keeps the bare address of this local helper, so it has to be cleared again before
  // the test returns.
  Frame::getInstance().setUnitHelper(&units);
  // The loop runs one past UNIT_NONE on purpose, to include a number the unit functions do not
  // know.
  for (std::uint32_t u = 0; u <= motion::core::UNIT_NONE + 1; ++u) {
    const auto unit = static_cast<Unit>(u);
    motion::core::UnitObjType objType{};
    motion::core::UnitValueType valueType{};
    double expected = 1.0;
    if (units.getUnitData(unit, objType, valueType) &&
        !units.convertToSI1(objType, valueType, 1.0, unit, expected)) {
      // A conversion that fails may have written to expected already, so the factor is set back to
      // 1.0 instead of being trusted.
      expected = 1.0;
    }
    EXPECT_EQ(UnitHelper::findFactor(unit), expected) << u;
  }
  EXPECT_EQ(UnitHelper::findFactor(motion::core::UNIT_MM), 0.001);
  // Clears the pointer to the local helper and at the same time sets up the last check: without a
  // table even millimetres give 1.0.
  Frame::getInstance().setUnitHelper(nullptr);
  EXPECT_EQ(UnitHelper::findFactor(motion::core::UNIT_MM), 1.0);
}

// ---- the pipeline check of the profile commands ----

// The command takes a pipeline of its slave that is valid, whether a run
// holds it or not, and that feeds one master at most; every refusal leaves
// the pipeline it had.
class CommonCommandPipelineCheck : public FpCleanTest {
 protected:
  void fpSetUp() override { Kernel::get().install(); }
  // Builds a pipeline through the full edit sequence: lock, add steps, release. The state is read
  // after the release, since that is when a pipeline is found valid or not. Meant for one master
  // or three.
  std::shared_ptr<CalculationPipeline> valid(std::vector<std::uint32_t> masters) {
    auto p = std::make_shared<CalculationPipeline>(false);
    EXPECT_TRUE(p->lockForEdit());
    if (masters.size() == 1) {
      EXPECT_EQ(p->addCalcStep(makeStep("GearIn_REF_POS"), nullptr, masters), result::OK);
    } else {
      // The sum step takes the three masters and is number 1; the gear step, number 2, takes {1},
      // the sum's result, as its input. The pipeline is valid, yet it needs more masters than a
      // profile command has.
      EXPECT_EQ(p->addCalcStep(makeStep("Sum3_REF_POS"), masters, 1), result::OK);
      EXPECT_EQ(p->addCalcStep(makeStep("GearIn_REF_POS"), {1}, 2), result::OK);
    }
    p->releaseAfterEdit("");
    EXPECT_EQ(p->getState(), PIPELINE_VALID);
    return p;
  }
  TestAxis axis{"Axis_1"};
};

TEST_F(CommonCommandPipelineCheck, ValidPipelinesWithOneMasterAreTaken) {
  SyncAxsCfg cfg(&axis);
  CalculationPipelineMgr& mgr = cfg.getPipelineMgr();
  ASSERT_TRUE(mgr.addPipeline("one", valid({master(0)})));
  auto running = valid({master(0)});
  // The run lock is held during all cases, to show that a pipeline in use is still accepted; it is
  // given back at the end of the test.
  ASSERT_EQ(running->lockForRun(), result::OK);
  ASSERT_TRUE(mgr.addPipeline("running", running));
  ASSERT_TRUE(mgr.addPipeline("three", valid({master(0), master(1), master(2)})));
  auto editing = std::make_shared<CalculationPipeline>(false);
  // Left locked on purpose: this pipeline stays in editing while the command looks at it.
  ASSERT_TRUE(editing->lockForEdit());
  ASSERT_TRUE(mgr.addPipeline("editing", editing));
  auto broken = std::make_shared<CalculationPipeline>(false);
  ASSERT_TRUE(broken->lockForEdit());
  ASSERT_EQ(broken->addCalcStep(makeStep("Factor_REF_POS"), nullptr, {master(1)}), result::OK);
  // The step was added without complaint; only the state after the release shows that the pipeline
  // cannot be used.
  broken->releaseAfterEdit("");
  ASSERT_EQ(broken->getState(), PIPELINE_NOT_VALID);
  ASSERT_TRUE(mgr.addPipeline("broken", broken));

  SyncCmdFlex command(false, *Kernel::get().factory);
  // Gives the command its configuration directly, so checkPipeline can be called without a job or
  // a running kernel.
  SyncCommonCommandsAccess::bindSyncCfg(command, &cfg);
  const motion::core::dia::CmdSourceInfo src{};
  // Without a place to send a diagnosis the check gives up before it looks at the name. Even the
  // valid pipeline one is not taken, and the name stays at its default.
  EXPECT_EQ(command.checkPipeline(nullptr, src, "one"), motion::core::cmd::ERR_INVALID_POINTER);
  EXPECT_TRUE(axis.dia.sent.empty());
  struct Case {
    const char* name;
    motion::core::cmd::CmdResult result;
    std::uint32_t detail;
    const char* text;
  };
  // Order matters, as accepted names carry over to the refused cases that follow. The last name is
  // made of printf conversions and has to come back unchanged in the diagnosis: used as a format
  // string, it would read arguments that do not exist.
  const Case cases[] = {
      {"one", motion::core::cmd::STS_OK, 0, nullptr},
      {"missing", motion::core::cmd::ERR_INVALID_PARAMS, 0x0C550521u, "missing"},
      {"running", motion::core::cmd::STS_OK, 0, nullptr},
      {"editing", motion::core::cmd::ERR_INVALID_PARAMS, 0x0C550522u, "editing"},
      {"broken", motion::core::cmd::ERR_INVALID_PARAMS, 0x0C550522u, "broken"},
      {"three", motion::core::cmd::ERR_INVALID_MASTER, 0x0C550516u, "Pipeline requires at least 3 master inputs"},
      {"%s%n", motion::core::cmd::ERR_INVALID_PARAMS, 0x0C550521u, "%s%n"},
  };
  // The name in force, beginning with the command's own default. It changes only on acceptance, so
  // after missing it is still one, and after editing it is running.
  std::string taken = "flexprofile";
  for (const Case& c : cases) {
    axis.dia.sent.clear();
    const auto before = SyncCommonCommandsAccess::pipeline(command);
    EXPECT_EQ(command.checkPipeline(&axis.dia, src, c.name), c.result) << c.name;
    if (c.text == nullptr) {
      taken = c.name;
      EXPECT_TRUE(axis.dia.sent.empty()) << c.name;
      // The command holds the very object the manager holds, not a copy of it.
      EXPECT_EQ(SyncCommonCommandsAccess::pipeline(command), mgr.findPipeline(c.name)) << c.name;
    } else {
      ASSERT_EQ(axis.dia.sent.size(), 1u) << c.name;
      EXPECT_EQ(axis.dia.sent[0].main, 0x090F2505u) << "the flex profile's main code";
      EXPECT_EQ(axis.dia.sent[0].detail, c.detail) << c.name;
      EXPECT_EQ(axis.dia.sent[0].text, c.text) << c.name;
      // A refusal must not clear the pipeline taken before, so the pointer is compared with the
      // one read ahead of the call.
      EXPECT_EQ(SyncCommonCommandsAccess::pipeline(command), before) << c.name;
    }
    // The name is compared in both outcomes, in the stored field and through the public getter, so
    // that name and pipeline cannot drift apart.
    EXPECT_EQ(SyncCommonCommandsAccess::pipelineName(command), taken) << c.name;
    EXPECT_EQ(std::string(command.getPipelineName()), taken) << c.name;
  }
  running->releaseAfterRun();
}

}  // namespace
}  // namespace sync_test

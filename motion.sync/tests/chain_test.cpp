// Hand-built pipelines over the registered step prototypes against their
// closed form: master offset, gear 3:2, fine adjust, factor, slave offset,
// a zero constant summed in and two type changes, with masters at constant
// velocity, plain and modulo 360, in absolute and incremental runs and in
// the four sync modes.

#include <gtest/gtest.h>

#include <cmath>

#include "motion/sync/calc_pipeline_helper.h"
#include "coupled_axes_seam.h"
#include "sync_fixture.h"
#include "testing/fp_guard.h"

using namespace motion::sync;
using sync_test::Kernel;
using sync_test::makeStep;
using sync_test::master;
using sync_test::setParams;

namespace {

// Cycle time, multiplied by a velocity to get the way per cycle: 250 * 0.002 = 0.5.
constexpr double T = 0.002;
constexpr double MASTER_OFFSET = 12.5;
constexpr double FINE = 1.5;
constexpr double FACTOR = 0.8;
constexpr double SLAVE_OFFSET = -7.25;

// FINE is a percentage, so the total slope is 0.8 * 1.5 * 1.015 = 1.218. For m = -40 this gives
// 1.218 * -27.5 - 7.25 = -40.745. The zero constant and the two type changes add nothing, so they
// do not appear here.
double closedForm(double m) { return FACTOR * (3.0 / 2.0) * (m + MASTER_OFFSET) * (1.0 + FINE / 100.0) + SLAVE_OFFSET; }

// A master at constant velocity, its position optionally wrapped at 360:
// the kernel's axis, read by its sync slave through the slave part.
class ConstantVelocityMaster {
 public:
  ConstantVelocityMaster(double start, double vel, bool modulo) : m_start(start), m_vel(vel), m_modulo(modulo) {
    // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_NE(m_axes.slave(), nullptr) << "the slave is coupled";
    at(0);
  }
  // The master's set-point of that cycle.
  void at(long cycle) {
    m_cycle = cycle;
    const double unwrapped = unwrappedAt(cycle);
    // fmod keeps the sign of its input, so -40 would stay -40 and not become 320. The modulo cases
    // start at 300 and move upwards, which keeps the wrapped position between 0 and 360.
    m_axes.setMaster(m_modulo ? std::fmod(unwrapped, 360.0) : unwrapped, m_vel, 0.0);
  }
  motion::core::IObj* slave() { return m_axes.slave(); }
  // Computed from the cycle number instead of summed up, so the reference gathers no rounding
  // error over 10,000 cycles.
  double unwrappedAt(long cycle) const { return m_start + m_vel * T * static_cast<double>(cycle); }

 private:
  synctest::CoupledAxes m_axes;
  long m_cycle = 0;
  double m_start;
  double m_vel;
  bool m_modulo;
};

class ChainTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    Kernel::get().install();
    ASSERT_TRUE(pipe.lockForEdit());
    add("Offset_REF_POS", {master(0)}, 1, {{"Offset", MASTER_OFFSET}, {"ArithmeticOperator", std::int64_t{0}}});
    add("GearIn_REF_POS", {1}, 2, {{"RatioNumerator", std::int64_t{3}}, {"RatioDenominator", std::int64_t{2}}, {"FineAdjust", 0.0}});
    add("FineAdjust_REF_POS", {2}, 3, {{"FineAdjust", FINE}});
    add("Factor_REF_POS", {3}, 4, {{"Factor", FACTOR}});
    add("Offset_REF_POS", {4}, 5, {{"Offset", SLAVE_OFFSET}, {"ArithmeticOperator", std::int64_t{0}}});
    add("Const_REF_POS", {}, 6, {{"Const", 0.0}});
    add("Sum2_REF_POS", {5, 6}, 7, {});
    add("TypeChange_REF_POS_REF_VEL", {7}, 8, {});
    add("TypeChange_REF_VEL_REF_POS", {8}, 9, {});
    pipe.releaseAfterEdit("");
    ASSERT_EQ(pipe.getState(), PIPELINE_VALID) << (pipe.getLastErrors().getAllDiag().empty() ? "" : pipe.getLastErrors().getAllDiag().back().m_text);
    // Sized after the release, once the pipeline is complete. The context is built on this
    // storage, so the vector must not be resized afterwards without making the context anew.
    entries.assign(pipe.getContextContainerCnt(), Context::Entry{0.0, NO_UNIT});
    ctx = makeContext(entries.data());
    ASSERT_TRUE(pipe.determineUnitsForContext(entries.data()));
  }
  // A failed ASSERT in here leaves only this helper. The set-up goes on with the next step, but
  // the failure is recorded and the state check after the release catches an incomplete chain.
  void add(const char* type, std::vector<std::uint32_t> inputs, std::uint32_t id,
           std::vector<std::pair<std::string, ParamVariant>> params) {
    auto step = makeStep(type);
    ASSERT_NE(step, nullptr) << type;
    if (!params.empty()) {
      ASSERT_EQ(setParams(*step, params), result::OK) << type;
    }
    // An empty list means "nothing connected" and is widened to the step's number of inputs, each
    // marked as not set.
    if (inputs.empty()) inputs.assign(step->getInputs().size(), INPUT_NOT_SET);
    ASSERT_EQ(pipe.addCalcStep(std::move(step), inputs, id), result::OK) << type;
  }
  // The pipeline has to know about the wrap to take the jump at 360 as a small step: from 359.94
  // to 0.12 the master has moved by 0.18, not by -359.82.
  void useModuloMaster(bool modulo) {
    InputMasterData& m = pipe.getInputMasterData().at(0);
    m.m_modulo = modulo;
    m.m_moduloValue = 360.0;
    m.m_cycleTime = T;
  }
  // The last context entry is the output of step 9, the end of the chain.
  double result() const { return entries.back().m_value; }

  CalculationPipeline pipe{false};
  std::vector<Context::Entry> entries;
  Context ctx{};
};

TEST_F(ChainTest, AbsoluteRunsMatchTheClosedForm) {
  // Moves 0.5 per cycle from -40 to 59.5, so the 200 cycles include the change of sign at cycle
  // 80.
  ConstantVelocityMaster m(-40.0, 250.0, false);
  for (long k = 0; k < 200; ++k) {
    m.at(k);
    ASSERT_EQ(CalcPipelineHelper::fillContextForCmd(pipe, m.slave(), ctx, 0.0, false, SYNC_SOURCE_0), result::OK);
    ASSERT_EQ(pipe.lockForRun(), result::OK);
    ASSERT_EQ(pipe.runAbs(ctx), result::OK);
    pipe.releaseAfterRun();
    EXPECT_NEAR(result(), closedForm(m.unwrappedAt(k)), 1e-9) << k;
  }
}

struct ModeCase {
  const char* name;
  SyncMode mode;
  bool moduloMaster;
};
// GoogleTest picks this up to show a case by its name instead of its raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ChainModeTest : public ChainTest, public ::testing::WithParamInterface<ModeCase> {};

// 10,000 incremental cycles after the first evaluation of a command; the
// result stays on the closed form of the unwrapped master position.
TEST_P(ChainModeTest, IncrementalRunsDoNotDrift) {
  const ModeCase& c = GetParam();
  useModuloMaster(c.moduloMaster);
  const double slaveRef = 3.0;
  const bool relative = c.mode == SYNC_RELATIVE || c.mode == SYNC_RELATIVE_KEEP_STATE;
  const bool keepState = c.mode == SYNC_RELATIVE_KEEP_STATE || c.mode == SYNC_ABSOLUTE_KEEP_STATE;
  // The master moves 0.18 per cycle, so the modulo variant first wraps at cycle 334 and five times
  // in all over the 10,000 cycles.
  ConstantVelocityMaster m(300.0, 90.0, c.moduloMaster);
  ctx.m_relative = relative;
  // Keep-state modes continue from the pipeline's kept output: an earlier
  // command left it at cycle -1.
  m.at(-1);
  ASSERT_EQ(CalcPipelineHelper::fillContextForCmd(pipe, m.slave(), ctx, 0.0, false, SYNC_SOURCE_0), result::OK);
  // The preparing run is absolute in every mode, so that the kept output lies on the closed form
  // at cycle -1. The flag is restored right after it for the command under test.
  ctx.m_relative = false;
  ASSERT_EQ(pipe.lockForRun(), result::OK);
  ASSERT_EQ(pipe.runAbs(ctx), result::OK);
  ctx.m_relative = relative;
  const double base = closedForm(m.unwrappedAt(-1));
  ASSERT_NEAR(result(), c.moduloMaster ? closedForm(std::fmod(m.unwrappedAt(-1), 360.0)) : base, 1e-9);
  // First evaluation of the new command.
  m.at(0);
  ASSERT_EQ(CalcPipelineHelper::fillContextForCmd(pipe, m.slave(), ctx, slaveRef, keepState, SYNC_SOURCE_0), result::OK);
  if (keepState) {
    ASSERT_EQ(pipe.runDelta(ctx, true), result::OK);
  } else {
    ASSERT_EQ(pipe.runAbs(ctx), result::OK);
  }
  // The absolute start of an absolute mode sees the wrapped master.
  const double start = (!keepState && c.moduloMaster) ? closedForm(std::fmod(m.unwrappedAt(0), 360.0))
                                                      : closedForm(m.unwrappedAt(0));
  // Relative modes start at the slave's reference and add the way since cycle 0: 3.0 at k = 0,
  // then 3.0 + 0.18 * 1.218 = 3.21924 at k = 1. Absolute modes start at 1.218 * 312.5 - 7.25 =
  // 373.375.
  auto expected = [&](long k) {
    const double absolute = start + (closedForm(m.unwrappedAt(k)) - closedForm(m.unwrappedAt(0)));
    return relative ? absolute - start + slaveRef : absolute;
  };
  EXPECT_NEAR(result(), expected(0), 1e-9);
  double worst = 0.0;
  for (long k = 1; k <= 10000; ++k) {
    m.at(k);
    ASSERT_EQ(CalcPipelineHelper::fillContextForCmd(pipe, m.slave(), ctx, slaveRef, true, SYNC_SOURCE_0), result::OK);
    ASSERT_EQ(pipe.runDelta(ctx, false), result::OK);
    // Only the largest deviation is kept and checked once after the loop, so a drift gives one
    // failure and not thousands.
    worst = std::max(worst, std::fabs(result() - expected(k)));
  }
  pipe.releaseAfterRun();
  EXPECT_LT(worst, 1e-9);
  (void)base;
}

INSTANTIATE_TEST_SUITE_P(Modes, ChainModeTest,
                         ::testing::Values(ModeCase{"Relative", SYNC_RELATIVE, false},
                                           ModeCase{"RelativeKeepState", SYNC_RELATIVE_KEEP_STATE, false},
                                           ModeCase{"Absolute", SYNC_ABSOLUTE, false},
                                           ModeCase{"AbsoluteKeepState", SYNC_ABSOLUTE_KEEP_STATE, false},
                                           ModeCase{"RelativeModuloMaster", SYNC_RELATIVE, true},
                                           ModeCase{"RelativeKeepStateModuloMaster", SYNC_RELATIVE_KEEP_STATE, true},
                                           ModeCase{"AbsoluteModuloMaster", SYNC_ABSOLUTE, true},
                                           ModeCase{"AbsoluteKeepStateModuloMaster", SYNC_ABSOLUTE_KEEP_STATE, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChainTest, ChangedOffsetsEnterIncrementalRunsOnce) {
  // With the master at rest, a change of the result can only come from the edited offset.
  ConstantVelocityMaster m(0.0, 0.0, false);  // master at rest
  ASSERT_EQ(CalcPipelineHelper::fillContextForCmd(pipe, m.slave(), ctx, 0.0, false, SYNC_SOURCE_0), result::OK);
  ASSERT_EQ(pipe.lockForRun(), result::OK);
  ASSERT_EQ(pipe.runAbs(ctx), result::OK);
  const double before = result();
  pipe.releaseAfterRun();
  // Step 5 is the slave offset; change it to +5 under the edit lock.
  ASSERT_TRUE(pipe.lockForEdit());
  ASSERT_EQ(setParams(*pipe.getCalcStep(5), {{"Offset", SLAVE_OFFSET + 5.0}, {"ArithmeticOperator", std::int64_t{0}}}), result::OK);
  pipe.releaseAfterEdit("");
  ASSERT_EQ(pipe.lockForRun(), result::OK);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(CalcPipelineHelper::fillContextForCmd(pipe, m.slave(), ctx, 0.0, true, SYNC_SOURCE_0), result::OK);
    ASSERT_EQ(pipe.runDelta(ctx, false), result::OK);
    // The result goes from 7.975 to 12.975 and stays there for all three cycles. Adding the change
    // in each cycle would give 17.975 in the second. It also shows that the kept output survives
    // the edit lock, as no absolute run follows the edit.
    EXPECT_DOUBLE_EQ(result(), before + 5.0) << k;
  }
  pipe.releaseAfterRun();
}

}  // namespace

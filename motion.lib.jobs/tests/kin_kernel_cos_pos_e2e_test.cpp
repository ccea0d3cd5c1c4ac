// The machine, world and product positions a kernel kinematics publishes
// each cycle of a joint-space move, against the straightforward method: the
// axes' interpolated pose carried through the active command's forward
// chain step by step (machine, world, product) with fresh copies and each
// flat form made from a cleared array. Equal bit for bit, over seeded whole
// moves of six axes (three Cartesian ones and three modulo additional
// axes), with a product frame and a tool set and without, and no
// floating-point flag raised. The product positions of the modulo axes are
// also checked against their configuration read at that moment.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "kin_kernel_fixture.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/generic_cmd_option_factory.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/helper/kin_basic_helper.h"
#include "motion/core/modulo/modulo.h"

namespace {

using namespace kernel_e2e;
using namespace motion::core::cmd::kin;
using Flat = std::array<double, 16>;

constexpr double kModulo = 0.25;  // of axes 4 to 6, crossed by the moves
constexpr int kFirstAdd = 6;      // their slots

struct Frames {
  const char* name;
  bool set;
};

class CosPosE2E : public KinKernelFixture, public ::testing::WithParamInterface<Frames> {
 protected:
  void fpSetUp() override {
    axisCount = 6;
    IGenericCmdOptionFactory* f = nullptr;
    ASSERT_EQ(CmdFactories::getInstance().createGenericCmdOptionFactory(
                  env.factory(), [](const CmdTypeID&, const std::string&, bool) { return STS_OK; }, f),
              STS_OK);
    options.reset(f);
    ASSERT_EQ(options->registerCoreCmdOpt(), STS_OK);
    kinOptFactory = f;
    KinKernelFixture::fpSetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(kin->getCmdOptHandler()->prepareAllEternalCmdOptBeforeRunning(), STS_OK);
  }
  void configureAxis(ObjAxs* a, int index) override {
    cfg::IAxsCfg* c = a->getAxsCfg();
    cfg::AxsLimT l = c->getLim();
    l.jerkAcc = l.jerkDec = 100.0;
    ASSERT_TRUE(c->setLim(l));
    if (index >= 3) {
      ASSERT_TRUE(c->setAxisModulo(true));
      ASSERT_TRUE(c->setAxisModuloValue(kModulo));
    }
  }
  // Axes 4 to 6 are additional axes of the kinematics.
  void configureKin() override {
    for (int i = 3; i < 6; ++i) {
      ASSERT_TRUE(kin->getKinCfg()->setKinAxsMeaning("ax" + std::to_string(i + 1),
                                                     static_cast<cfg::KinAxsMeaning>(kFirstAdd + i - 3)));
    }
  }
  void permOn(const char* name, const IContainer* data) {
    ICmdOption* raw = nullptr;
    std::string error;
    ASSERT_EQ(options->createCmdOption(CmdTypeID{ObjectType::Kinematics, name}, raw, error), STS_OK) << error;
    std::unique_ptr<ICmdOption> option(raw);
    ASSERT_EQ(option->setDuration(CmdOptPermType::PermOn), STS_OK) << name;
    ASSERT_EQ(option->setParameter(data, kin, kin->getDiagnosis()), STS_OK) << kin->getDiagnosis()->getDescription();
    option->createActivationString();
    ASSERT_EQ(kin->getCmdOptHandler()->insertOption(name, option), STS_OK) << name;
  }
  // A product frame turned about a skew axis and shifted, and a tool with
  // lengths and a turn of its own.
  void setFrames() {
    OptionPCST pcs;
    pcs.oriCap = OriCap::ORI_3D;
    pcs.orientation = Eigen::Quaterniond(Eigen::AngleAxisd(0.3, Eigen::Vector3d(1.0, 2.0, -0.5).normalized()));
    pcs.position = Eigen::Vector3d(0.011, -0.023, 0.0047);
    const OptPCSDatum pcsData(pcs);
    permOn("PCS", &pcsData);
    if (HasFatalFailure()) return;
    OptionTLCT tool;
    tool.oriCap = OriCap::ORI_3D;
    tool.orientation = Eigen::Quaterniond(Eigen::AngleAxisd(-0.2, Eigen::Vector3d(0.0, 1.0, 1.0).normalized()));
    tool.lengths = Eigen::Vector3d(0.002, -0.001, 0.05);
    const OptTLCDatum toolData(tool);
    permOn("ToolLengths", &toolData);
  }
  // Adds a joint-space move to the targets; its command, kept while it runs.
  IKinCmd* addMove(KinCmdType type, const std::array<double, 6>& target, std::uint64_t& id) {
    KinCmdMoveDataT r;
    for (double& v : r.targetPos) v = 0.0;
    for (int k = 0; k < 3; ++k) r.targetPos[k] = target[k];
    for (int k = 3; k < 6; ++k) r.targetPos[kFirstAdd + k - 3] = target[k];
    r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(CmdTargetCOS::ACS));
    r.lim = DynamicLimitsT{0.5, 1.0, 1.0, 1.0, 1.0, 0, 0};
    const KinCmdMoveDirectDatum direct(toDirectRecord(r));
    const KinCmdMoveDirectAsyncDatum async(r);
    const bool isAsync = type == KinCmdType::MOVE_DIRECT_ASYNC_ABS;
    IKinCmd* c = kinFactory->createCommand(type, true);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return nullptr;
    EXPECT_EQ(c->toICmd()->setCmdValues(isAsync ? static_cast<const IContainer*>(&async) : &direct, src, kin, true),
              STS_OK);
    id = 0;
    EXPECT_EQ(kin->addCommand(src, c->toICmd(), id), OK) << kin->getDiagnosis()->getDescription();
    return id != 0 ? c : nullptr;
  }
  // The three positions as the straightforward method forms them from the
  // axes' interpolated pose; false when a step fails.
  static bool expected(IKinCmd* c, const Flat& acs, OriCap ori, Flat out[3]) {
    KinPose pose;
    pose.addAxes = acs;
    const CoordSys chain[4] = {CoordSys::ACS, CoordSys::MCS, CoordSys::WCS, CoordSys::PCS};
    for (int s = 0; s < 3; ++s) {
      const KinPose in = pose;
      KinPose next;
      if (c->runFwdTrafoJobList(in, next, chain[s], chain[s + 1]) != 0) return false;
      pose = next;
      out[s].fill(0.0);
      job::KinBasicHelper::patchPose2(out[s].data(), pose, PosCap::POS_3D, ori, orientation::EulerConvention::XYZ_E,
                                         nullptr);
    }
    return true;
  }
  std::unique_ptr<IGenericCmdOptionFactory> options;
};

bool sameBits(const Flat& a, const Flat& b) { return std::memcmp(a.data(), b.data(), sizeof(Flat)) == 0; }

std::string text(const Flat& f) {
  std::string s;
  for (double v : f) s += std::to_string(v) + " ";
  return s;
}

TEST_P(CosPosE2E, PositionsEqualTheStraightforwardChainBitForBitEveryCycle) {
  powerAndEnable();
  if (HasFatalFailure()) return;
  if (GetParam().set) {
    setFrames();
    if (HasFatalFailure()) return;
  }
  std::mt19937_64 rng(0x5EEDC05u);
  std::uniform_real_distribution<double> linear(-0.03, 0.03);
  std::uniform_real_distribution<double> turn(-0.4, 0.4);
  const KinCmdType types[] = {KinCmdType::MOVE_DIRECT_ASYNC_ABS, KinCmdType::MOVE_DIRECT_ABS};
  int compared = 0;
  int oriCycles = 0;
  int wrapped = 0;
  for (int m = 0; m < 8; ++m) {
    const KinCmdType type = types[m % 2];
    SCOPED_TRACE("move " + std::to_string(m) + (m % 2 == 0 ? " asynchronous" : " direct"));
    std::array<double, 6> target{};
    for (int k = 0; k < 6; ++k) target[k] = k < 3 ? linear(rng) : turn(rng);
    std::uint64_t id = 0;
    IKinCmd* c = addMove(type, target, id);
    ASSERT_NE(c, nullptr);
    int cycles = 0;
    for (; cycles < 20000 && kin->getCmdState(id) != CmdState::DONE; ++cycles) {
      kinCycle();
      if (kin->getCmdState(id) != CmdState::ACTIVE) continue;
      const Flat acs = kin->getData()->getIpoPos();
      const Flat got[3] = {kin->getData()->getIpoMcsPos(), kin->getData()->getIpoWcsPos(),
                           kin->getData()->getIpoPcsPos()};
      // The orientation's angles are in the flat form when the chain forms one.
      const bool withOri = got[0][3] != 0.0 || got[0][4] != 0.0 || got[0][5] != 0.0;
      Flat want[3];
      ASSERT_TRUE(expected(c, acs, withOri ? OriCap::ORI_3D : OriCap::NO_ORI, want)) << "cycle " << cycles;
      const char* names[3] = {"MCS", "WCS", "PCS"};
      for (int s = 0; s < 3; ++s) {
        ASSERT_TRUE(sameBits(got[s], want[s])) << names[s] << " in cycle " << cycles << "\n got  " << text(got[s])
                                               << "\n want " << text(want[s]);
      }
      const std::vector<ObjAxs*> all = axes();
      for (int k = 3; k < 6; ++k) {
        const int slot = kFirstAdd + k - 3;
        const double value = all[static_cast<std::size_t>(k)]->getAxsCfg()->getAxisModuloValue();
        ASSERT_EQ(got[2][slot], modulo::Modulo::calcModulo(acs[slot], value))
            << "slot " << slot << " in cycle " << cycles;
        wrapped += std::fabs(acs[slot]) >= kModulo ? 1 : 0;
      }
      oriCycles += withOri ? 1 : 0;
      ++compared;
    }
    ASSERT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
    EXPECT_GT(cycles, 10);
  }
  EXPECT_GT(compared, 500);
  // The product position of the tool differs from the machine one only
  // with frames set.
  const Flat mcs = kin->getData()->getIpoMcsPos();
  const Flat pcs = kin->getData()->getIpoPcsPos();
  EXPECT_EQ(std::memcmp(mcs.data(), pcs.data(), 3 * sizeof(double)) != 0, GetParam().set)
      << text(mcs) << "\n" << text(pcs);
  EXPECT_GT(wrapped, 100) << "the moves cross the modulo range";
  RecordProperty("cyclesWithOrientation", oriCycles);
  RecordProperty("cyclesBeyondModulo", wrapped);
}

INSTANTIATE_TEST_SUITE_P(Frames, CosPosE2E,
                         ::testing::Values(Frames{"none", false}, Frames{"productFrameAndTool", true}),
                         [](const ::testing::TestParamInfo<Frames>& i) { return std::string(i.param.name); });

}  // namespace

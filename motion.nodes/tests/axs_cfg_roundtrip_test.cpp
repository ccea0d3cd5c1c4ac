// The axis configuration nodes on axes that are the kernel's own objects
// (with a cycle time and a category of their own): cut-off frequencies at
// their bound, a category switch inside a whole-axis write, and a backup
// round trip of the whole axis table through the real nodes and files, and
// a configuration the file format cannot hold.

#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

#include "axsCfg_generated.h"
#include "diagnosis_generated.h"
#include "motion/core/diag_collector.h"
#include "motion/core/obj.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_save_load.h"
#include "axs_cycle_axis.h"
#include "nodes_fixture.h"
#include "testing/build_path.h"

namespace nodes_test {
namespace {

namespace fbt = motion::core::fbtypes;
namespace fs = std::filesystem;

std::string diagText(const dl::Variant& value) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (value.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return "";
  const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  return d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "";
}

dl::Variant table(flatbuffers::FlatBufferBuilder& fbb) {
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

class AxsRoundTripTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    useCycleAxes(kernel->motionSys);
    for (const auto& file : fs::directory_iterator(testing_support::buildPath(MOV_NODES_MODULE_BFBS_DIR))) {
      fs::copy_file(file.path(), bundle + "/bfbs/" + file.path().filename().string(),
                    fs::copy_options::overwrite_existing);
    }
    ASSERT_EQ(kernel->motionSys.createAxis("A1"), 0x100000u);
    ASSERT_NE(dynamic_cast<CycleAxis*>(kernel->motionSys.getMotionObject("A1")), nullptr);
    startBackupRestore();
    axsProvider = std::make_unique<AxsProviderMgr>(&state);
    axsProvider->init(bundle);
    setWaitTiming(*axsProvider, 5000, 10);
    ASSERT_TRUE(axsProvider->run());
  }
  void TearDown() override {
    pn::SaveLoadWorkers::instance().waitAll();
    pn::ExtDepMgr::getInstance()->setBackupRestoreMgr(nullptr);
    if (axsProvider) axsProvider->stop();
    axsProvider.reset();
    NodesTest::TearDown();
  }
  CycleAxis* axis(const char* name = "A1") {
    return dynamic_cast<CycleAxis*>(kernel->motionSys.getMotionObject(name));
  }
  cfg::IAxsCfg& axs(const char* name = "A1") { return *axis(name)->getAxsCfg(); }

  std::unique_ptr<AxsProviderMgr> axsProvider;
  const std::string base = "motion/axs/A1/cfg";
};

flatbuffers::FlatBufferBuilder cutoffTable(bool encoder, std::optional<double> value, const char* unit) {
  flatbuffers::FlatBufferBuilder fbb;
  flatbuffers::Offset<flatbuffers::String> u;
  if (unit != nullptr) u = fbb.CreateString(unit);
  if (encoder) {
    fbt::AxsCfgEncoderBuilder b(fbb);
    if (value) b.add_cutoffFrequency(*value);
    if (unit != nullptr) b.add_cutoffFrequencyUnit(u);
    fbb.Finish(b.Finish());
  } else {
    fbt::AxsCfgFilterBuilder b(fbb);
    if (value) b.add_cutoffFrequency(*value);
    if (unit != nullptr) b.add_cutoffFrequencyUnit(u);
    fbb.Finish(b.Finish());
  }
  return fbb;
}

TEST_F(AxsRoundTripTest, CutoffFrequenciesAreBoundByHalfTheSamplingRate) {
  struct Case {
    std::optional<double> value;
    const char* unit;
    bool accepted;
    const char* text = "The cutoff frequency should in range of 0.000 and 500.000.";
    double stored = 100.0;  // after a refusal
  };
  // Cycle time 0.001 s: the bound is 500 Hz. A value with a unit is taken
  // in hertz first, then once more from its unit; a unit alone applies 0
  // in that unit.
  const std::vector<Case> cases = {
      {500.0, nullptr, true},
      {500.001, nullptr, false},
      {500.0, "Hz", true},
      {500.001, "Hz", false},
      {1e-7, nullptr, false},
      // The value in hertz is set before its unit is found to name none.
      {10.0, "rpm-ish", false, "Unsupported unit rpm-ish given", 10.0},
      {std::nullopt, "Hz", false, "Can't set value Filter cutoff frequency=0.000000 Hz"},
  };
  for (bool encoder : {false, true}) {
    const std::string address = base + (encoder ? "/functions/encoder" : "/functions/filter");
    for (const auto& c : cases) {
      // A known value first, to see what a refusal keeps.
      auto start = cutoffTable(encoder, 100.0, nullptr);
      ASSERT_EQ(write(address, table(start)).result, dl::DL_OK) << address;
      auto fbb = cutoffTable(encoder, c.value, c.unit);
      const Answer a = write(address, table(fbb));
      const double expected = c.accepted && c.value ? *c.value : c.stored;
      EXPECT_EQ(static_cast<int32_t>(a.result) >= 0, c.accepted) << address << " " << c.value.value_or(-1) << diagText(a.value);
      EXPECT_EQ(axs().getAxsFilterCfg()->getCutoffFrequency(), expected) << address << " " << c.value.value_or(-1);
      if (encoder) {
        EXPECT_EQ(axs().getAxsEncoderCfg()->getCutoffFrequency(), expected);
      }
      if (!c.accepted) {
        EXPECT_EQ(diagText(a.value).rfind(c.text, 0), 0u) << diagText(a.value);
      }
    }
  }
}

TEST_F(AxsRoundTripTest, ACategorySwitchAppliesTheLaterSectionsToTheNewAxis) {
  CycleAxis* before = axis();
  ASSERT_EQ(before->category(), 1u);
  flatbuffers::FlatBufferBuilder fbb;
  const auto category = fbt::CreateAxsCfgCategory(fbb, fbt::CategoryOfAxis_ENCODERAXS);
  fbt::AxsCfgPropertiesBuilder pb(fbb);
  pb.add_category(category);
  const auto properties = pb.Finish();
  // Every limit as read, the acceleration changed.
  const Answer limits = read(base + "/lim");
  ASSERT_EQ(limits.result, dl::DL_OK);
  auto limT = std::unique_ptr<fbt::AxsCfgLimitsT>(fbt::GetAxsCfgLimits(limits.value.getData())->UnPack());
  limT->acc = 12.5;
  const auto lim = fbt::AxsCfgLimits::Pack(fbb, limT.get());
  fbt::AxsCfgBuilder b(fbb);
  b.add_properties(properties);
  b.add_lim(lim);
  fbb.Finish(b.Finish());
  const Answer a = write(base, table(fbb));
  ASSERT_EQ(a.result, dl::DL_OK) << diagText(a.value);
  CycleAxis* after = axis();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->category(), 2u);
  const Answer limitsAfter = read(base + "/lim");
  ASSERT_EQ(limitsAfter.result, dl::DL_OK);
  EXPECT_DOUBLE_EQ(fbt::GetAxsCfgLimits(limitsAfter.value.getData())->acc(), 12.5) << "the limits reach the new axis";
  const Answer r = read(base + "/properties/category");
  ASSERT_EQ(r.result, dl::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fbt::AxsCfgCategory>(r.value.getData())->category(), fbt::CategoryOfAxis_ENCODERAXS);
}

TEST_F(AxsRoundTripTest, AnAxisSavedAndLoadedReadsAsBeforeAndAnUnknownUnitIsOneEntry) {
  // Values away from the defaults in every kind of section.
  ASSERT_TRUE(axs().setLimVelPos(0.75));
  ASSERT_TRUE(axs().setAxisProfileName("P7"));
  ASSERT_TRUE(axs().getAxsEncoderCfg()->setResolution(4096));
  ASSERT_TRUE(axs().getErrHandleCfg()->setEstopType(cfg::DEVICE_LIGHT_ERR, 1));
  ASSERT_TRUE(axs().setGantryMember(true));
  ASSERT_TRUE(axs().getAxsFilterCfg()->setCutoffFrequency(120.0));
  ASSERT_TRUE(axs().setWindowInPosForCSDCfg(0.002));
  ASSERT_TRUE(axs().getFlatItems().setItem(cfg::AxsCfgFlatItemsEnum::RT_INPUTS_INT64_SIZE, std::uint32_t{6}));
  const Answer before = read(base);
  ASSERT_EQ(before.result, dl::DL_OK) << diagText(before.value);
  ASSERT_EQ(backup->saveMotionCfg(""), cfg::BR_OK);
  const std::string file = root + "/motion/Axis/A1.json";
  ASSERT_TRUE(fs::exists(file));

  ASSERT_TRUE(axs().setLimVelPos(0.25));
  ASSERT_TRUE(axs().setAxisProfileName("other"));
  ASSERT_TRUE(axs().getAxsEncoderCfg()->setResolution(77));
  ASSERT_TRUE(axs().getErrHandleCfg()->setEstopType(cfg::DEVICE_LIGHT_ERR, 0));
  ASSERT_TRUE(axs().setGantryMember(false));
  ASSERT_TRUE(axs().getAxsFilterCfg()->setCutoffFrequency(30.0));
  std::unique_ptr<IDiagCollector> diag(createDiagCollectorObject());
  EXPECT_EQ(backup->loadMotionCfg("", *diag), cfg::BR_OK);
  EXPECT_TRUE(diag->getAllDiag().empty());
  const Answer after = read(base);
  ASSERT_EQ(after.result, dl::DL_OK);
  ASSERT_EQ(after.value.getSize(), before.value.getSize());
  EXPECT_EQ(std::memcmp(after.value.getData(), before.value.getData(), before.value.getSize()), 0)
      << "every section reads as saved";

  // One unit edited by hand to a name that no unit has.
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  std::string json = text.str();
  const std::size_t at = json.find("\"posMinUnit\"");
  ASSERT_NE(at, std::string::npos) << json.substr(0, 400);
  const std::size_t open = json.find('"', json.find(':', at) + 1);
  const std::size_t close = json.find('"', open + 1);
  json.replace(open + 1, close - open - 1, "furlong");
  { std::ofstream(file, std::ios::trunc) << json; }
  ASSERT_TRUE(axs().setLimVelPos(0.25));
  diag->clear();
  backup->loadMotionCfg("", *diag);
  EXPECT_EQ(diag->getAllDiag().size(), 1u);
  EXPECT_DOUBLE_EQ(axs().getLimVelPos(), 0.75) << "the other values load";
}

// A reserve factor that is not a finite number cannot be written to the
// saved file (its text form is no number of the file format): with one in
// the configuration, the axis cannot be saved at all. This is why the
// kinematics-properties node refuses such factors.
TEST_F(AxsRoundTripTest, AnAxisWithANonFiniteReserveFactorCannotBeSaved) {
  using E = cfg::AxsCfgFlatItemsEnum;
  const double inf = std::numeric_limits<double>::infinity();
  for (const E item : {E::RESERVE_ACC_FACTOR, E::RESERVE_JRK_FACTOR}) {
    for (const double value : {inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
      ASSERT_TRUE(axs().getFlatItems().setItem(item, value));
      EXPECT_EQ(backup->saveMotionCfg(""), cfg::BR_PERSISTENCE_FAILED) << static_cast<int>(item) << " " << value;
      ASSERT_TRUE(axs().getFlatItems().setItem(item, 0.5));
    }
  }
  EXPECT_EQ(backup->saveMotionCfg(""), cfg::BR_OK) << "finite factors save";
}

}  // namespace
}  // namespace nodes_test

// The build of all safe zones as the whole system configuration uses it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "motion/core/cmd/cmd_types.h"
#include "diagnosis_generated.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_all_safezones.h"

namespace {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;
namespace pn = motion::core::provider_new;
namespace cfg = motion::core::cfg;

std::string diagnosisText(const dl::Variant& value) {
  const auto* d = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(value.getData());
  return d != nullptr && d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : std::string();
}

// A zone listed but gone before its box is read fails the build of all
// zones. The failure is answered only through the callback it is given, and
// a read of the whole configuration whose builder fails with DL_FAILED gets
// no other answer: the build must be given the request's callback, an empty
// one would leave the read unanswered.
class VanishedZone : public cfg::ISafeZones {
 public:
  bool getDirtyFlag() const override { return false; }
  void clearDirtyFlag() override {}
  bool addSafeZone(const std::string&, const cfg::SafeZone&) override { return false; }
  bool getSafeZone(const std::string&, cfg::SafeZone&) const override { return false; }
  bool setSafeZone(const std::string&, const cfg::SafeZone&) override { return false; }
  bool removeSafeZone(const std::string&) override { return false; }
  void remAllSafeZones() override {}
  std::vector<std::string> getSafeZoneNames() const override { return {"Z"}; }
  std::shared_ptr<const cfg::SafeZoneBoxEntry> getSafeZoneBox(const std::string&) const override { return nullptr; }
  bool setSafeZoneBox(const std::string&, const cfg::SafeZoneBoxEntry*) override { return false; }
  motion::core::cmd::kin::CmdTargetCOS getSafeZoneCOS(const std::string&) const override { return motion::core::cmd::kin::CmdTargetCOS::UNDEF; }
  bool setSafeZoneCOS(const std::string&, motion::core::cmd::kin::CmdTargetCOS) override { return false; }
  cfg::SafeZoneType getSafeZoneType(const std::string&) const override { return cfg::SafeZoneType{}; }
  bool setSafeZoneType(const std::string&, cfg::SafeZoneType) override { return false; }
};

TEST(SysCfgZonesBuild, AZoneThatCannotBeBuiltIsAnsweredOnlyThroughTheGivenCallback) {
  VanishedZone zones;
  flatbuffers::FlatBufferBuilder builder;
  flatbuffers::Offset<fbt::SysCfgSafeAreaAll> offset;
  const auto silent = pn::NodeCfgSysAllSafeZones::buildFB(builder, &zones, {}, offset);
  EXPECT_EQ(silent, dl::DL_FAILED) << "with an empty callback nobody hears of the failure";
  std::vector<std::pair<dl::DlResult, std::string>> answers;
  const auto failed = pn::NodeCfgSysAllSafeZones::buildFB(
      builder, &zones,
      [&](dl::DlResult r, const dl::Variant* v) { answers.emplace_back(r, v != nullptr ? diagnosisText(*v) : ""); },
      offset);
  EXPECT_EQ(failed, dl::DL_FAILED);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].first, dl::DL_INVALID_VALUE);
  EXPECT_NE(answers[0].second.find("Invalid safe zone or work area name Z"), std::string::npos) << answers[0].second;
}

}  // namespace

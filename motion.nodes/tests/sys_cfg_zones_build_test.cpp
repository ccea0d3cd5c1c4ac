// The build of all safe zones as the whole system configuration uses it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "motion/core/cmd/cmd_types.h"
#include "diagnosis_generated.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_all_safezones.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_pcs_set.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_tool_data.h"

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

TEST(SysCfgCsSetAccessors, ReachNoEntryBeyondTheirGroup) {
  // The accessors are the library's own: a caller that asks for more
  // values than a group holds, or hands fewer units, must not reach past
  // the group's entries.
  cfg::SysCfg config(nullptr);
  cfg::PCSSet record = pn::sys_cfg::defaultRecord<cfg::PCSSet>();
  for (int i = 0; i < 3; ++i) record.offsetXyz[i] = {0.001 * (i + 1), motion::core::UNIT_MM};
  for (int i = 0; i < 10; ++i) record.addOffset[i] = {0.001 * (i + 1), motion::core::UNIT_MM};
  ASSERT_TRUE(config.getPcsInterface()->addPCSSet("P1", record));
  const std::string set = std::string("motion/cfg/coord-systems/pcs/sets/P1/");
  using Set = pn::NodeCfgSysPcsSet;
  struct Getter {
    const char* field;
    dl::DlResult (*get)(cfg::ISysCfg&, const std::string&, double*, std::uint8_t);
    std::size_t held;
  };
  for (const Getter& g : {Getter{"offset-xyz", &Set::getOffsetXyz, 3}, Getter{"orientation", &Set::getRotationZyz, 3},
                          Getter{"offset-aux", &Set::getAddOffset, 10}}) {
    SCOPED_TRACE(g.field);
    std::vector<double> out(g.held + 4, -1.0);
    EXPECT_EQ(g.get(config, set + g.field, out.data(), static_cast<std::uint8_t>(out.size())), dl::DL_OK);
    for (std::size_t i = g.held; i < out.size(); ++i) EXPECT_EQ(out[i], -1.0) << i;
  }
  struct UnitSetter {
    const char* field;
    dl::DlResult (*set)(cfg::ISysCfg&, const std::string&, const std::vector<std::string>&);
    std::size_t given;
  };
  for (const UnitSetter& u : {UnitSetter{"offset-xyz-units", &Set::setOffsetXyzUnits, 2},
                              UnitSetter{"orientation-units", &Set::setRotationZyzUnits, 0},
                              UnitSetter{"offset-aux-units", &Set::setAddOffsetUnits, 9}}) {
    SCOPED_TRACE(u.field);
    EXPECT_EQ(u.set(config, set + u.field, std::vector<std::string>(u.given, "m")), dl::DL_INVALID_VALUE);
  }
  cfg::PCSSet held{};
  ASSERT_TRUE(config.getPcsInterface()->getPCSSet("P1", held));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(held.offsetXyz[i].unit, motion::core::UNIT_MM) << i;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(held.addOffset[i].unit, motion::core::UNIT_MM) << i;
}

TEST(SysCfgZonesReplace, ARefusedElementIsAnsweredOnceTheZonesHeldBeforeAreBack) {
  // The answer may reach a caller that looks at the zones at once: by then
  // the zones held before the write must be back, not the few added before
  // the refused element.
  cfg::SysCfg config(nullptr);
  cfg::ISafeZones* zones = config.getSafeZones();
  cfg::SafeZone zone{};
  for (auto& entry : zone.box) entry = {0.0, 1.0, motion::core::UNIT_MM, false};
  zone.cos = static_cast<motion::core::cmd::kin::CmdTargetCOS>(3);  // MCS
  for (const char* name : {"Z1", "Z2", "Z3"}) ASSERT_TRUE(zones->addSafeZone(name, zone)) << name;
  const std::vector<std::string> before = zones->getSafeZoneNames();

  flatbuffers::FlatBufferBuilder built;
  flatbuffers::Offset<fbt::SysCfgSafeAreaAll> offset;
  ASSERT_EQ(pn::NodeCfgSysAllSafeZones::buildFB(built, zones, {}, offset), dl::DL_OK);
  built.Finish(offset);
  std::unique_ptr<fbt::SysCfgSafeAreaAllT> value(
      flatbuffers::GetRoot<fbt::SysCfgSafeAreaAll>(built.GetBufferPointer())->UnPack());
  ASSERT_EQ(value->safe_areas.size(), 3u);
  value->safe_areas[0]->name = "N1";
  value->safe_areas[1]->name = "N2";
  value->safe_areas[1]->box[0]->unit = "xyz";
  flatbuffers::FlatBufferBuilder request;
  request.ForceDefaults(true);  // every box field is required, also a default
  request.Finish(fbt::SysCfgSafeAreaAll::Pack(request, value.get()));

  std::vector<std::vector<std::string>> seen;
  std::vector<std::string> texts;
  const auto result = pn::NodeCfgSysAllSafeZones::extractFB(
      flatbuffers::GetRoot<fbt::SysCfgSafeAreaAll>(request.GetBufferPointer()), zones,
      [&](dl::DlResult, const dl::Variant* v) {
        seen.push_back(zones->getSafeZoneNames());
        texts.push_back(v != nullptr ? diagnosisText(*v) : "");
      });
  EXPECT_EQ(result, dl::DL_FAILED);
  ASSERT_EQ(seen.size(), 1u) << "answered once";
  EXPECT_EQ(seen[0], before) << "the zones at the time of the answer";
  EXPECT_NE(texts[0].find("Invalid unit in the safe zone or work area configuration data. Zone N2, Idx: 0"),
            std::string::npos)
      << texts[0];
  EXPECT_EQ(zones->getSafeZoneNames(), before);
  // An empty callback stays silent and still puts the zones back.
  EXPECT_EQ(pn::NodeCfgSysAllSafeZones::extractFB(
                flatbuffers::GetRoot<fbt::SysCfgSafeAreaAll>(request.GetBufferPointer()), zones, {}),
            dl::DL_FAILED);
  EXPECT_EQ(zones->getSafeZoneNames(), before);
}

TEST(SysCfgToolDataReplace, ARefusedElementIsAnsweredOnceTheSetsHeldBeforeAreBack) {
  // As for the zones: whoever looks at the tool data on the answer finds
  // the sets and groups held before the write, whichever way the element
  // was refused.
  struct Case {
    const char* what;
    void (*spoil)(fbt::SysCfgToolDataAllT&);
    dl::DlResult code;
    const char* text;
  };
  const Case cases[] = {
      // The converter returns this one unanswered: the write's frame answers.
      {"an unknown unit", [](fbt::SysCfgToolDataAllT& v) { v.sets[1]->radius_unit = "xyz"; }, dl::DL_INVALID_VALUE,
       nullptr},
      {"a set named twice", [](fbt::SysCfgToolDataAllT& v) { v.sets[1]->name = "N1"; }, dl::DL_ALREADY_EXISTS,
       "Tool data set 'N1' already exists as group."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cfg::SysCfg config(nullptr);
    cfg::IToolData* tools = config.getToolDataInterface();
    fbt::SysCfgToolDataAllT first;
    for (const char* name : {"T1", "T2", "T3"}) {
      first.sets.push_back(std::make_unique<fbt::SysCfgToolDataSetT>());
      first.sets.back()->name = name;
      first.sets.back()->offset_units = {"mm", "mm", "mm"};
      first.sets.back()->orientation_units = {"deg", "deg", "deg"};
      first.sets.back()->radius_unit = "mm";
    }
    first.groups.push_back(std::make_unique<fbt::SysCfgToolDataGroupT>());
    first.groups.back()->name = "G1";
    first.groups.back()->sets = {"T1", "T3"};
    flatbuffers::FlatBufferBuilder filled;
    filled.Finish(fbt::SysCfgToolDataAll::Pack(filled, &first));
    ASSERT_EQ(pn::NodeCfgSysToolData::extractFB(flatbuffers::GetRoot<fbt::SysCfgToolDataAll>(filled.GetBufferPointer()),
                                                &config, {}),
              dl::DL_OK);
    const auto held = [tools] { return std::make_pair(tools->getToolDataSetNames(), tools->getToolDataGroupNames()); };
    const auto before = held();

    flatbuffers::FlatBufferBuilder built;
    built.Finish(pn::NodeCfgSysToolData::buildFB(built, &config));
    std::unique_ptr<fbt::SysCfgToolDataAllT> value(
        flatbuffers::GetRoot<fbt::SysCfgToolDataAll>(built.GetBufferPointer())->UnPack());
    ASSERT_EQ(value->sets.size(), 3u);
    value->sets[0]->name = "N1";
    c.spoil(*value);
    flatbuffers::FlatBufferBuilder request;
    request.Finish(fbt::SysCfgToolDataAll::Pack(request, value.get()));

    std::vector<decltype(held())> seen;
    std::vector<std::pair<dl::DlResult, std::string>> answers;
    const auto result = pn::NodeCfgSysToolData::extractFB(
        flatbuffers::GetRoot<fbt::SysCfgToolDataAll>(request.GetBufferPointer()), &config,
        [&](dl::DlResult r, const dl::Variant* v) {
          seen.push_back(held());
          answers.emplace_back(r, v != nullptr ? diagnosisText(*v) : "");
        });
    EXPECT_EQ(held(), before);
    if (c.text == nullptr) {
      EXPECT_EQ(result, c.code);
      EXPECT_TRUE(answers.empty());
      continue;
    }
    EXPECT_EQ(result, dl::DL_FAILED);
    ASSERT_EQ(answers.size(), 1u) << "answered once";
    EXPECT_EQ(answers[0].first, c.code);
    EXPECT_NE(answers[0].second.find(c.text), std::string::npos) << answers[0].second;
    EXPECT_EQ(seen[0], before) << "the tool data at the time of the answer";
  }
}

}  // namespace

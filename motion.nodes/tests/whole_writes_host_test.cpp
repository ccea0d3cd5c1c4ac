// Whole writes of a collection through a client of a booted host's broker:
// the elements are taken in table order, the first one refused is the one
// answered, and the content stored before the write stays.

#include <tuple>

#include "cfg_host_fixture.h"

#include "kinCfgJntTrafoAllSets_generated.h"
#include "sysCfgSafeAreaAll_generated.h"
#include "sysCfg_generated.h"

namespace {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;

class WholeWritesHostTest : public cfg_host_test::CfgHostTest {};

dl::Variant finished(flatbuffers::FlatBufferBuilder& fbb) {
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

// A whole system configuration that carries only PCS sets.
dl::Variant pcsSets(const std::vector<fbt::SysCfgPcsSetT>& sets) {
  fbt::SysCfgT all;
  all.pcs = std::make_unique<fbt::SysCfgPcsAllT>();
  for (const auto& s : sets) all.pcs->sets.push_back(std::make_unique<fbt::SysCfgPcsSetT>(s));
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(fbt::SysCfg::Pack(fbb, &all));
  return finished(fbb);
}

fbt::SysCfgPcsSetT pcsSet(const char* name, double x, const char* unit) {
  fbt::SysCfgPcsSetT s;
  s.name = name;
  s.offset_xyz = {x, 0.0, 0.0};
  s.offset_xyz_units = {unit, "mm", "mm"};
  return s;
}

// Sets of the machine coordinate system; a set given an assignment entry
// without an axis name is refused by its content.
dl::Variant mcsSets(const std::vector<std::pair<const char*, const char*>>& sets, bool unnamedAssignment) {
  fbt::KinCfgJntTrafoAllSetsT all;
  for (const auto& [name, trafo] : sets) {
    auto set = std::make_unique<fbt::KinCfgJntTrafoSetT>();
    set->name = name;
    set->jnt_trafo = trafo;
    if (unnamedAssignment && all.sets.empty()) {
      set->param = std::make_unique<fbt::KinCfgJntTrafoAllParamT>();
      set->param->axisAssignment = std::make_unique<fbt::KinCfgJntTrafoAxisAssignmentT>();
      set->param->axisAssignment->assignments.push_back(std::make_unique<fbt::KinCfgJntTrafoSingleAxisAssignmentT>());
    }
    all.sets.push_back(std::move(set));
  }
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(fbt::KinCfgJntTrafoAllSets::Pack(fbb, &all));
  return finished(fbb);
}

// Cartesian zones of three active entries from `min` to 10 in `unit`.
dl::Variant zones(const std::vector<std::tuple<const char*, double, const char*>>& list) {
  fbt::SysCfgSafeAreaAllT all;
  for (const auto& [name, min, unit] : list) {
    auto zone = std::make_unique<fbt::SysCfgSafeAreaT>();
    zone->name = name;
    zone->coord_system = "MCS";
    for (int i = 0; i < 3; ++i) {
      auto entry = std::make_unique<fbt::SysCfgSafeAreaBoxT>();
      entry->pos_min = min;
      entry->pos_max = 10.0;
      entry->unit = unit;
      entry->active = true;
      zone->box.push_back(std::move(entry));
    }
    all.safe_areas.push_back(std::move(zone));
  }
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(true);
  fbb.Finish(fbt::SysCfgSafeAreaAll::Pack(fbb, &all));
  return finished(fbb);
}

std::vector<std::string> names(const dl::Variant& list) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.getCount(); ++i) out.emplace_back(list.getStringTable()[i]);
  return out;
}

TEST_F(WholeWritesHostTest, TheFirstRefusedElementIsAnsweredAndTheStoredOnesStay) {
  ASSERT_TRUE(startHost()) << output();
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();
  ASSERT_TRUE(create("motion/kin", "K1")) << output();
  const std::string mcs = "motion/kin/K1/cfg/coord-systems/mcs";
  ASSERT_TRUE(create(mcs + "/S1", "S1") && listed(mcs, "S1")) << output();
  const std::string pcs = "motion/cfg/coord-systems/pcs/sets";
  dl::Variant stored = pcsSets({pcsSet("P0", 1.0, "mm")});
  ASSERT_EQ(client->writeSync("motion/cfg", &stored, ""), dl::DL_OK);
  const std::string areas = "motion/cfg/safe-areas";
  ASSERT_TRUE(create(areas, "Old") && listed(areas, "Old")) << output();

  struct Case {
    const char* what;
    std::string address;
    dl::Variant value;
    dl::DlResult result;
    const char* text;
    std::string listing;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"a set beyond the limit before a set with an unknown unit", "motion/cfg",
       pcsSets({pcsSet("P1", 2e12, "m"), pcsSet("P2", 1.0, "xyz")}), dl::DL_ALREADY_EXISTS,
       "Pcs set 'P1' already exists as group.", pcs, {"P0"}},
      {"a name given twice before a set beyond the limit", "motion/cfg",
       pcsSets({pcsSet("P1", 1.0, "mm"), pcsSet("P1", 1.0, "mm"), pcsSet("P2", 2e12, "m")}), dl::DL_ALREADY_EXISTS,
       "Pcs set 'P1' already exists as group.", pcs, {"P0"}},
      {"a refused set content before an unknown transformation", mcs,
       mcsSets({{"x", ""}, {"y", "NoSuchTrafo"}}, true), dl::DL_INVALID_VALUE,
       "Axis name missing in assignment 0", mcs, {"S1"}},
      {"an unknown transformation before a name given twice", mcs,
       mcsSets({{"x", "NoSuchTrafo"}, {"y", ""}, {"y", ""}}, false), dl::DL_INVALID_VALUE,
       "Unknown joint transformation name: NoSuchTrafo", mcs, {"S1"}},
      {"a name given twice before an unknown transformation", mcs,
       mcsSets({{"x", ""}, {"x", ""}, {"y", "NoSuchTrafo"}}, false), dl::DL_SUBMODULE_FAILURE,
       "Parameter can be changed only in state CONFIG", mcs, {"S1"}},
      {"a zone the kernel refuses before a zone with an unsuitable unit", areas,
       zones({{"Z0", 20.0, "mm"}, {"Z1", 0.0, "deg"}}), dl::DL_INVALID_VALUE, "Invalid configuration for zone Z0",
       areas, {"Old"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dl::Variant answer = c.value;
    EXPECT_EQ(client->writeSync(c.address, &answer, ""), c.result);
    const std::vector<std::string> lines = testing_support::diagnosisLines(answer);
    EXPECT_NE(lines.empty() ? std::string::npos : lines[0].find(c.text), std::string::npos)
        << (lines.empty() ? "no diagnosis" : lines[0]);
    dl::Variant list;
    ASSERT_EQ(client->browseSync(c.listing, &list, ""), dl::DL_OK);
    EXPECT_EQ(names(list), c.kept);
  }
}

}  // namespace

/*
 * Checks the system configuration as the owner of its parts: PCS sets and groups, tool data,
 * camera and belt transformations, safe zones, the UI text and an optional extension. The tests
 * write through the part interfaces and then look at three things: the stored values, the dirty
 * flags and the diagnostics the recording object caught. A refused write must leave both the
 * stored data and the flag as they were. Parts handed out by getters must keep their values after
 * their set is replaced, removed or reset, which is tried first in plain order and then with a
 * writer and a reader running against each other.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <type_traits>
#include <vector>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cfg/sys_cfg.h"
#include "overlap.h"
#include "recording_dia.h"
#include "testing/fp_guard.h"

using namespace motion::core;
using namespace motion::core::cfg;
using kernel_test::RecordingDia;

namespace {

class SysCfgTest : public testing_support::FpCleanTest {
 protected:
  // Must stay declared before cfg, which is given its address: members are built in order of
  // declaration and destroyed in reverse, so dia exists for the whole life of cfg.
  RecordingDia dia{"motion", ObjectType::Undefined};
  SysCfg cfg{&dia};
  IPcs& pcs() { return *cfg.getPcsInterface(); }
};

TEST_F(SysCfgTest, CombinedDirtyFlagAndReset) {
  EXPECT_TRUE(cfg.getDirtyFlag());  // flat items start dirty
  cfg.clearDirtyFlag();
  EXPECT_FALSE(cfg.getDirtyFlag());
  // Tool data and both transformation parts do not count towards the combined flag, so it has to
  // stay false after these three additions. PCS sets and safe zones do count, as the steps below
  // show.
  ASSERT_TRUE(cfg.getToolDataInterface()->addToolDataSet("t", ToolDataSet{}));
  ASSERT_TRUE(cfg.getCcsInterface()->addTrafoSet("c", AffCrdTrafoSet{}));
  ASSERT_TRUE(cfg.getBeltCsInterface()->addTrafoSet("c", AffCrdTrafoSet{}));  // independent of the CCS
  EXPECT_FALSE(cfg.getDirtyFlag());
  ASSERT_TRUE(pcs().addPCSSet("p", PCSSet{}));
  EXPECT_TRUE(cfg.getDirtyFlag());
  cfg.clearDirtyFlag();
  SafeZone zone;
  zone.cos = motion::core::cmd::kin::CmdTargetCOS::PCS;
  ASSERT_TRUE(cfg.getSafeZones()->addSafeZone("z", zone));
  EXPECT_TRUE(cfg.getDirtyFlag());

  // With no extension set there is nothing to ask, so even a null system gives true.
  EXPECT_TRUE(cfg.validate(nullptr));
  ASSERT_TRUE(cfg.setUIData("layout"));
  cfg.clearDirtyFlag();
  // A reset counts as a change: it empties the parts and the UI text and raises the flag that was
  // cleared just before.
  cfg.reset();
  EXPECT_TRUE(cfg.getDirtyFlag());
  EXPECT_EQ(cfg.getUIData(), "");
  EXPECT_TRUE(pcs().getPCSSetNames().empty());
  EXPECT_TRUE(cfg.getToolDataInterface()->getToolDataSetNames().empty());
  EXPECT_TRUE(cfg.getCcsInterface()->getTrafoSetNames().empty());
  EXPECT_TRUE(cfg.getBeltCsInterface()->getTrafoSetNames().empty());
  EXPECT_TRUE(cfg.getSafeZones()->getSafeZoneNames().empty());
  EXPECT_EQ(cfg.getExtCfg(), nullptr);
}

// An extension configuration that records what the system asks of it.
struct RecordingExtCfg : IExtCfg {
  // Log and flag belong to the test and are held by reference, so they can still be read after the
  // configuration has destroyed this object.
  RecordingExtCfg(std::vector<std::string>& calls, bool& destroyed) : calls(calls), destroyed(destroyed) {}
  ~RecordingExtCfg() override { destroyed = true; }
  bool getDirtyFlag() const override {
    calls.push_back("dirty");
    return dirty;
  }
  void clearDirtyFlag() override {
    calls.push_back("clear");
    dirty = false;
  }
  IExtCfgBase* get(std::uint64_t) override { return nullptr; }
  const IExtCfgBase* get(std::uint64_t) const override { return nullptr; }
  // The answer is fixed to false and nothing is logged, so a call that went to this overload by
  // mistake would fail the test that expects true.
  bool validate(IObj*, dia::IDia*) override { return false; }
  bool validate(ISystem* system, dia::IDia* d) override {
    calls.push_back("validate");
    validatedWith = system;
    validatedDia = d;
    return valid;
  }
  IExtCfg& operator=(const IExtCfg&) override { return *this; }
  std::vector<std::string>& calls;
  bool& destroyed;
  bool dirty = false;
  // Starts false so that the extension's answer can be told from the true that is given when no
  // extension is set.
  bool valid = false;
  ISystem* validatedWith = nullptr;
  dia::IDia* validatedDia = nullptr;
};

TEST_F(SysCfgTest, TheExtensionConfigurationIsAskedOwnedAndKeptOverAReset) {
  std::vector<std::string> calls;
  bool destroyed = false;
  auto owned = std::make_unique<RecordingExtCfg>(calls, destroyed);
  // Kept only for looking at the object; ownership moves on in the next lines.
  RecordingExtCfg* ext = owned.get();
  // setExtCfg takes the caller's pointer by reference and empties it, so the argument has to be a
  // named pointer of exactly the interface type.
  std::unique_ptr<IExtCfg> given = std::move(owned);
  cfg.setExtCfg(given);
  EXPECT_EQ(given, nullptr) << "taken out of the caller's pointer";
  ASSERT_EQ(cfg.getExtCfg(), ext);

  // Asked first, even while the flat items alone answer true.
  EXPECT_TRUE(cfg.getDirtyFlag());
  // Exactly one entry: the extension was asked once, although the flat items are dirty from the
  // start and would have settled the answer.
  EXPECT_EQ(calls, std::vector<std::string>{"dirty"});
  cfg.clearDirtyFlag();
  EXPECT_EQ(calls.back(), "clear");
  EXPECT_FALSE(cfg.getDirtyFlag());
  ext->dirty = true;
  EXPECT_TRUE(cfg.getDirtyFlag()) << "the extension's own flag counts";
  cfg.clearDirtyFlag();
  EXPECT_FALSE(ext->dirty);

  // Just a non-null address to recognise again. There is no system behind it, so it may be
  // compared but never dereferenced.
  auto* system = reinterpret_cast<ISystem*>(&calls);
  EXPECT_FALSE(cfg.validate(system)) << "the extension's answer";
  EXPECT_EQ(ext->validatedWith, system);
  EXPECT_EQ(ext->validatedDia, &dia);
  ext->valid = true;
  EXPECT_TRUE(cfg.validate(system));

  cfg.reset();
  EXPECT_EQ(cfg.getExtCfg(), ext) << "a reset keeps the extension configuration";
  EXPECT_FALSE(destroyed);

  // Handing in an empty pointer is the way to remove an extension; the old one is destroyed in the
  // same call.
  std::unique_ptr<IExtCfg> none;
  cfg.setExtCfg(none);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(cfg.getExtCfg(), nullptr);
  EXPECT_TRUE(cfg.validate(system)) << "none set: true";
}

TEST_F(SysCfgTest, PcsSetsAndGroups) {
  ASSERT_TRUE(pcs().addPCSSet("b", PCSSet{}));
  ASSERT_TRUE(pcs().addPCSSet("a", PCSSet{}));
  ASSERT_TRUE(pcs().addPCSSet("B", PCSSet{}));
  // Names come back sorted by character code and not in order of insertion, so upper case precedes
  // lower case.
  EXPECT_EQ(pcs().getPCSSetNames(), (std::vector<std::string>{"B", "a", "b"}));
  EXPECT_FALSE(pcs().addPCSGroup("a", {}));  // a set has that name
  // Members are not checked when a group is added: a set that doesn't exist and a name given twice
  // are both kept.
  ASSERT_TRUE(pcs().addPCSGroup("g1", {"a", "missing", "a"}));
  ASSERT_TRUE(pcs().addPCSGroup("g2", {"a"}));
  EXPECT_FALSE(pcs().addPCSSet("g1", PCSSet{}));  // a group has that name
  // Removing a set also takes its name out of the groups, one occurrence in each: g1 goes from a,
  // missing, a to missing, a, while g2 becomes empty but still exists.
  ASSERT_TRUE(pcs().removePCSSet("a"));
  std::vector<std::string> members;
  ASSERT_TRUE(pcs().getPCSGroup("g1", members));
  EXPECT_EQ(members, (std::vector<std::string>{"missing", "a"}));
  // The vector still holds the members of g1 here, so finding it empty also shows that the call
  // replaces the contents and does not append.
  ASSERT_TRUE(pcs().getPCSGroup("g2", members));
  EXPECT_TRUE(members.empty());
  EXPECT_FALSE(pcs().setPCSrel("nope", true));
  // An unknown set reads as false, the same answer as a set whose flag is off.
  EXPECT_FALSE(pcs().getPCSrel("nope"));
  pcs().clearDirtyFlag();
  // Removing the groups alone does not raise the PCS dirty flag; removing all PCS data does.
  pcs().remAllPCSGroups();
  EXPECT_FALSE(pcs().getDirtyFlag());
  pcs().remAllPCSData();
  EXPECT_TRUE(pcs().getDirtyFlag());
}

TEST_F(SysCfgTest, SetsAreValidatedWholeAndPartsLeaveTheSetUnchanged) {
  // One violation in each of three parts: a value out of range, a length unit on a rotation and an
  // unknown unit. Validation must not stop at the first, hence three messages.
  PCSSet bad;
  bad.offsetXyz[0].value = 2e9;
  bad.rotationZyz[2].unit = UNIT_MM;
  bad.addOffset[4].unit = static_cast<Unit>(5);  // not in the unit table
  EXPECT_FALSE(pcs().addPCSSet("p", bad));
  EXPECT_EQ(dia.sent.size(), 3u);  // every violation at once
  EXPECT_TRUE(pcs().getPCSSetNames().empty());

  PCSSet good;
  good.addOffset[0] = {0.5, UNIT_DEG};  // linear and rotational mixed
  ASSERT_TRUE(pcs().addPCSSet("p", good));
  // The first entry is fine and the last is not. If entries were written one at a time, the 7.0
  // would already be stored when the unit at index 9 is refused; the 0.5 read back shows that
  // nothing was.
  PCSEntry aux[10] = {};
  aux[9].unit = static_cast<Unit>(5);
  aux[0].value = 7.0;
  EXPECT_FALSE(pcs().setPCSAddOffset("p", aux));
  auto stored = pcs().getPCSAddOffset("p");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored.get()[0].value, 0.5);
  EXPECT_EQ(stored.get()[0].unit, UNIT_DEG);

  // A part handed out stays valid after its set is replaced and removed.
  PCSSet other;
  other.addOffset[0].value = 9.0;
  ASSERT_TRUE(pcs().setPCSSet("p", other));
  ASSERT_TRUE(pcs().removePCSSet("p"));
  EXPECT_EQ(stored.get()[0].value, 0.5);
  EXPECT_FALSE(pcs().getPCSAddOffset("p"));
}

// A part setter given no entries refuses and leaves the stored part whole:
// reading entries that are not there would crash the writer.
TEST_F(SysCfgTest, PartSettersWithoutEntriesRefuseAndKeepTheSet) {
  // Each part gets a value other than zero at some index, so a setter that cleared the part would
  // be noticed as well as one that crashed.
  PCSSet set;
  set.offsetXyz[0].value = 0.25;
  set.rotationZyz[1] = {30.0, UNIT_DEG};
  set.addOffset[9].value = 0.5;
  ASSERT_TRUE(pcs().addPCSSet("p", set));
  IToolData& tool = *cfg.getToolDataInterface();
  ToolDataSet t;
  t.offsetXyz[2].value = 0.125;
  t.rotationZyz[0] = {45.0, UNIT_DEG};
  ASSERT_TRUE(tool.addToolDataSet("t", t));
  ISafeZones& zones = *cfg.getSafeZones();
  SafeZone zone;
  zone.cos = motion::core::cmd::kin::CmdTargetCOS::PCS;
  zone.box[0] = {-0.5, 0.5, UNIT_MM, true};
  ASSERT_TRUE(zones.addSafeZone("z", zone));
  IAffCrdTrafoSets& ccs = *cfg.getCcsInterface();
  AffCrdTrafoSet c;
  c.offsetXyz[1].value = 0.75;
  c.rotationZyz[2] = {60.0, UNIT_DEG};
  c.addOffset[9].value = 0.375;
  ASSERT_TRUE(ccs.addTrafoSet("c", c));
  // Cleared part by part, because the combined flag says nothing about tool data or the
  // transformation sets.
  pcs().clearDirtyFlag();
  tool.clearDirtyFlag();
  zones.clearDirtyFlag();
  ccs.clearDirtyFlag();
  // Pairs each setter with a reader of the value that must survive. The lambdas run in the loop
  // below, after the flags were cleared, so a refused write that raised a flag would be seen at
  // the end.
  const struct {
    const char* what;
    std::function<bool()> set;
    std::function<double()> kept;
    double expected;
  } cases[] = {
      {"pcs offset", [&] { return pcs().setPCSOffsetXyz("p", nullptr); },
       [&] { return pcs().getPCSOffsetXyz("p").get()[0].value; }, 0.25},
      {"pcs rotation", [&] { return pcs().setPCSRotationZyz("p", nullptr); },
       [&] { return pcs().getPCSRotationZyz("p").get()[1].value; }, 30.0},
      {"pcs aux", [&] { return pcs().setPCSAddOffset("p", nullptr); },
       [&] { return pcs().getPCSAddOffset("p").get()[9].value; }, 0.5},
      {"tool offset", [&] { return tool.setToolDataOffsetXyz("t", nullptr); },
       [&] { return tool.getToolDataOffsetXyz("t").get()[2].value; }, 0.125},
      {"tool rotation", [&] { return tool.setToolDataRotationZyz("t", nullptr); },
       [&] { return tool.getToolDataRotationZyz("t").get()[0].value; }, 45.0},
      {"safe zone box", [&] { return zones.setSafeZoneBox("z", nullptr); },
       [&] { return zones.getSafeZoneBox("z").get()[0].max; }, 0.5},
      {"ccs offset", [&] { return ccs.setTrafoOffsetXyz("c", nullptr); },
       [&] { return ccs.getTrafoOffsetXyz("c").get()[1].value; }, 0.75},
      {"ccs rotation", [&] { return ccs.setTrafoRotationZyz("c", nullptr); },
       [&] { return ccs.getTrafoRotationZyz("c").get()[2].value; }, 60.0},
      {"ccs aux", [&] { return ccs.setTrafoAddOffset("c", nullptr); },
       [&] { return ccs.getTrafoAddOffset("c").get()[9].value; }, 0.375},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.set()) << c.what;
    EXPECT_EQ(c.kept(), c.expected) << c.what;
  }
  EXPECT_FALSE(pcs().getDirtyFlag());
  EXPECT_FALSE(tool.getDirtyFlag());
  EXPECT_FALSE(zones.getDirtyFlag());
  EXPECT_FALSE(ccs.getDirtyFlag());
}

TEST_F(SysCfgTest, ToolDataDifferences) {
  IToolData& tool = *cfg.getToolDataInterface();
  // An unknown set gives UNDEF and no separate sign of failure.
  EXPECT_EQ(tool.getToolDataEdgeOri("missing"), ToolDataEdgeOri::UNDEF);
  ASSERT_TRUE(tool.addToolDataSet("t", ToolDataSet{}));
  // The edge orientation is stored without a range check, so 42 is accepted and read back as it
  // is. The radius below is checked.
  EXPECT_TRUE(tool.setToolDataEdgeOri("t", static_cast<ToolDataEdgeOri>(42)));
  EXPECT_EQ(tool.getToolDataEdgeOri("t"), static_cast<ToolDataEdgeOri>(42));
  // A radius needs a length unit. The message path names the set and the offending element, which
  // lets a user find the entry.
  EXPECT_FALSE(tool.setToolDataRadius("t", ToolDataEntry{0.1, UNIT_DEG}));
  EXPECT_EQ(dia.last().uri, "motion/cfg/functions/tool-data/sets/t/radius-units[0]");
  EXPECT_TRUE(tool.setToolDataRadius("t", ToolDataEntry{0.1, UNIT_MM}));
  EXPECT_EQ(tool.getToolDataRadius("t")->value, 0.1);
}

TEST_F(SysCfgTest, SafeZones) {
  ISafeZones& zones = *cfg.getSafeZones();
  SafeZone acs;
  acs.cos = motion::core::cmd::kin::CmdTargetCOS::ACS;
  // Fills all the limits, which is valid for ACS. The same box is refused for PCS below, where
  // only the first three entries may be active.
  for (auto& b : acs.box) b = {0.0, 1.0, UNIT_MM, true};
  EXPECT_TRUE(zones.addSafeZone("Acs", acs));
  SafeZone pcsZone = acs;
  pcsZone.cos = motion::core::cmd::kin::CmdTargetCOS::PCS;
  EXPECT_FALSE(zones.addSafeZone("pcs", pcsZone));  // fourth entry active
  SafeZone inverted;
  inverted.cos = motion::core::cmd::kin::CmdTargetCOS::PCS;
  inverted.box[0] = {1.0, 0.5, UNIT_MM, true};
  EXPECT_FALSE(zones.addSafeZone("inv", inverted));
  // The limits are still 1.0 and 0.5, the wrong way round; switching the entry off is enough for
  // the zone to be accepted.
  inverted.box[0].active = false;
  EXPECT_TRUE(zones.addSafeZone("inv", inverted));
  SafeZoneBoxEntry box[SAFE_ZONE_BOX_ENTRIES] = {};
  box[0] = {2.0, 1.0, UNIT_MM, true};
  EXPECT_FALSE(zones.setSafeZoneBox("inv", box));
  // The refused box had its first entry active, so an inactive one here proves that the stored box
  // was kept.
  EXPECT_FALSE(zones.getSafeZoneBox("inv").get()[0].active);
  // UNDEF is refused for the coordinate system and the kind, which leaves it free to mean an
  // unknown zone when read.
  EXPECT_FALSE(zones.setSafeZoneCOS("inv", motion::core::cmd::kin::CmdTargetCOS::UNDEF));
  EXPECT_TRUE(zones.setSafeZoneCOS("inv", motion::core::cmd::kin::CmdTargetCOS::TCS));
  EXPECT_FALSE(zones.setSafeZoneType("inv", SafeZoneType::UNDEF));
  EXPECT_EQ(zones.getSafeZoneType("unknown"), SafeZoneType::UNDEF);
  EXPECT_EQ(zones.getSafeZoneCOS("unknown"), motion::core::cmd::kin::CmdTargetCOS::UNDEF);
  EXPECT_EQ(zones.getSafeZoneNames(), (std::vector<std::string>{"Acs", "inv"}));
}

// An active entry needs min below max; an inactive one is not looked at.
// The coordinate system and the kind are stored without a new check: an
// ACS zone with 16 limits stays stored as a TCS zone.
TEST_F(SysCfgTest, SafeZoneEdgesOfTheValidation) {
  ISafeZones& zones = *cfg.getSafeZones();
  SafeZone flat;
  flat.cos = motion::core::cmd::kin::CmdTargetCOS::PCS;
  // The comparison is strict: 0.25 to 0.25 is a zone without extent and is refused.
  flat.box[1] = {0.25, 0.25, UNIT_MM, true};
  EXPECT_FALSE(zones.addSafeZone("flat", flat)) << "min equal to max";
  flat.box[1].active = false;
  EXPECT_TRUE(zones.addSafeZone("flat", flat));

  SafeZone acs;
  acs.cos = motion::core::cmd::kin::CmdTargetCOS::ACS;
  for (auto& b : acs.box) b = {0.0, 1.0, UNIT_MM, true};
  ASSERT_TRUE(zones.addSafeZone("acs", acs));
  zones.clearDirtyFlag();
  // Accepted although 16 active limits would not pass for a new TCS zone. The change counts as a
  // write and raises the flag.
  EXPECT_TRUE(zones.setSafeZoneCOS("acs", motion::core::cmd::kin::CmdTargetCOS::TCS));
  EXPECT_TRUE(zones.getDirtyFlag());
  EXPECT_EQ(zones.getSafeZoneCOS("acs"), motion::core::cmd::kin::CmdTargetCOS::TCS);
  EXPECT_TRUE(zones.setSafeZoneType("acs", SafeZoneType::WORK_AREA));
  EXPECT_EQ(zones.getSafeZoneType("acs"), SafeZoneType::WORK_AREA);
  EXPECT_FALSE(zones.setSafeZoneCOS("missing", motion::core::cmd::kin::CmdTargetCOS::TCS));
  EXPECT_FALSE(zones.setSafeZoneType("missing", SafeZoneType::WORK_AREA));
  // The whole zone is checked again with its next box: 16 limits are too many for TCS.
  EXPECT_FALSE(zones.setSafeZoneBox("acs", acs.box));
  SafeZone kept;
  // After the refused box the zone must be exactly as before, with the new coordinate system and
  // the sixteenth limit still active.
  ASSERT_TRUE(zones.getSafeZone("acs", kept));
  EXPECT_EQ(kept.cos, motion::core::cmd::kin::CmdTargetCOS::TCS);
  EXPECT_TRUE(kept.box[15].active);
}

TEST_F(SysCfgTest, AffineSets) {
  IAffCrdTrafoSets& ccs = *cfg.getCcsInterface();
  ASSERT_TRUE(ccs.addTrafoSet("c", AffCrdTrafoSet{}));
  EXPECT_FALSE(ccs.addTrafoSet("c", AffCrdTrafoSet{}));
  // Only the first unit is wrong, so the index in the expected path has to be 0.
  AffCrdTrafoEntry rot[3] = {{0.0, UNIT_MM}, {0.0, UNIT_DEG}, {0.0, UNIT_DEG}};
  EXPECT_FALSE(ccs.setTrafoRotationZyz("c", rot));
  EXPECT_EQ(dia.last().uri, "motion/cfg/coord-systems/ccs/sets/c/orientation-units[0]");
  AffCrdTrafoEntry off[3] = {{2e9, UNIT_MM}, {0.0, UNIT_MM}, {0.0, UNIT_MM}};
  // The offset is written only if the set was added first. The path checked next shows that it was
  // the offset that got refused and not the new set.
  EXPECT_FALSE(cfg.getBeltCsInterface()->addTrafoSet("b", AffCrdTrafoSet{}) &&
               cfg.getBeltCsInterface()->setTrafoOffsetXyz("b", off));
  EXPECT_EQ(dia.last().uri, "motion/cfg/coord-systems/belt-cs/sets/b/offset-xyz[0]");
}

// The interface hands out the camera and the belt part as the members they
// are, each the configuration's own and naming its own path.
TEST_F(SysCfgTest, CoordinateSystemPartsAreHandedOutAsTheirMembers) {
  // Goes through the interface on purpose: the assertions below check at compile time what the
  // interface itself declares as return types.
  ISysCfg& sys = cfg;
  static_assert(std::is_same_v<decltype(sys.getCcsInterface()), CCS*>);
  static_assert(std::is_same_v<decltype(sys.getBeltCsInterface()), BeltCS*>);
  CCS* ccs = sys.getCcsInterface();
  BeltCS* belt = sys.getBeltCsInterface();
  ASSERT_NE(ccs, nullptr);
  ASSERT_NE(belt, nullptr);
  EXPECT_EQ(ccs, cfg.getCcsInterface());
  // The two pointers have different types, so their addresses are compared as void pointers.
  EXPECT_NE(static_cast<void*>(ccs), static_cast<void*>(belt));
  const AffCrdTrafoEntry rot[3] = {{0.0, UNIT_MM}, {0.0, UNIT_DEG}, {0.0, UNIT_DEG}};
  ASSERT_TRUE(ccs->addTrafoSet("s", AffCrdTrafoSet{}));
  ASSERT_TRUE(belt->addTrafoSet("s", AffCrdTrafoSet{}));
  // The same wrong rotation goes to the belt first and then to the camera part. Since the last
  // message has to change its path in between, a part that reported under the other's name would
  // be caught.
  EXPECT_FALSE(belt->setTrafoRotationZyz("s", rot));
  EXPECT_EQ(dia.last().uri, "motion/cfg/coord-systems/belt-cs/sets/s/orientation-units[0]");
  EXPECT_FALSE(ccs->setTrafoRotationZyz("s", rot));
  EXPECT_EQ(dia.last().uri, "motion/cfg/coord-systems/ccs/sets/s/orientation-units[0]");
}

// A node reads the parts of a zone or set while the configuration's reset or
// a write replaces it in another thread (the restore at boot, a node write):
// the entries handed out stay those read, also after the zone or set is
// gone.
TEST_F(SysCfgTest, PartsHandedOutOutliveTheZoneOrSetTheyBelongTo) {
  ISafeZones& zones = *cfg.getSafeZones();
  SafeZone zone;
  zone.cos = motion::core::cmd::kin::CmdTargetCOS::PCS;
  zone.box[0] = {-0.5, 0.5, UNIT_MM, true};
  ASSERT_TRUE(zones.addSafeZone("Z", zone));
  // Taken before any change; these handles are what the rest of the test is about.
  const auto box = zones.getSafeZoneBox("Z");
  ASSERT_TRUE(box);
  IAffCrdTrafoSets& ccs = *cfg.getCcsInterface();
  AffCrdTrafoSet set;
  set.offsetXyz[0].value = 0.25;
  set.rotationZyz[2].value = 30.0;
  set.addOffset[9] = {0.125, UNIT_MM};
  ASSERT_TRUE(ccs.addTrafoSet("c", set));
  const auto offset = ccs.getTrafoOffsetXyz("c");
  const auto rotation = ccs.getTrafoRotationZyz("c");
  const auto aux = ccs.getTrafoAddOffset("c");
  ASSERT_TRUE(offset && rotation && aux);

  // This new box is also what the writer below stores in each round, which is why the reader there
  // expects a maximum of 0.25 and not 0.5.
  zone.box[0] = {-0.25, 0.25, UNIT_MM, true};
  ASSERT_TRUE(zones.setSafeZone("Z", zone));
  ASSERT_TRUE(ccs.setTrafoSet("c", AffCrdTrafoSet{}));
  cfg.reset();
  // Asking again after the reset gives an empty handle, while the handles taken earlier still show
  // the old values.
  EXPECT_FALSE(zones.getSafeZoneBox("Z"));
  EXPECT_FALSE(ccs.getTrafoOffsetXyz("c"));
  EXPECT_EQ(box.get()[0].max, 0.5);
  EXPECT_EQ(offset.get()[0].value, 0.25);
  EXPECT_EQ(rotation.get()[2].value, 30.0);
  EXPECT_EQ(aux.get()[9].value, 0.125);

  constexpr int kRounds = 3000;
  kernel_test::overlap(
      [&] {
        for (int i = 0; i < kRounds; ++i) {
          // Adding a name twice is refused, so these additions succeed only because the reset at
          // the end of the previous round emptied the parts.
          ASSERT_TRUE(ccs.addTrafoSet("c", set));
          ASSERT_TRUE(zones.addSafeZone("Z", zone));
          cfg.reset();
        }
      },
      [&] {
        // An empty handle is normal here, as the reset may just have removed the set. A handle
        // that isn't empty must show the full stored value. Inside a lambda, a failed ASSERT ends
        // that call only.
        if (const auto held = ccs.getTrafoAddOffset("c")) {
          ASSERT_EQ(held.get()[9].value, 0.125);
        }
        if (const auto held = zones.getSafeZoneBox("Z")) {
          ASSERT_EQ(held.get()[0].max, 0.25);
        }
      });
}

// A command thread reads a PCS or tool part it was handed while a
// configuration node replaces or removes the set: the part keeps the values
// it was handed instead of pointing into a freed set.
TEST_F(SysCfgTest, PcsAndToolPartsHandedOutOutliveTheirSet) {
  IToolData& tool = *cfg.getToolDataInterface();
  PCSSet p;
  p.offsetXyz[2].value = 0.25;
  p.rotationZyz[1] = {30.0, UNIT_DEG};
  p.addOffset[9].value = 0.5;
  ToolDataSet t;
  t.offsetXyz[1].value = 0.125;
  t.rotationZyz[2] = {45.0, UNIT_DEG};
  t.radius[0].value = 0.0625;
  ASSERT_TRUE(pcs().addPCSSet("p", p));
  ASSERT_TRUE(tool.addToolDataSet("t", t));
  // Each handle is taken while this table is built and kept in its lambda, so the sets are read
  // before the change and the values only after it.
  const struct {
    const char* what;
    std::function<double()> read;  // the part taken, read after the change
    double expected;
  } cases[] = {
      {"pcs offset", [part = pcs().getPCSOffsetXyz("p")] { return part.get()[2].value; }, 0.25},
      {"pcs rotation", [part = pcs().getPCSRotationZyz("p")] { return part.get()[1].value; }, 30.0},
      {"pcs aux", [part = pcs().getPCSAddOffset("p")] { return part.get()[9].value; }, 0.5},
      {"tool offset", [part = tool.getToolDataOffsetXyz("t")] { return part.get()[1].value; }, 0.125},
      {"tool rotation", [part = tool.getToolDataRotationZyz("t")] { return part.get()[2].value; }, 45.0},
      {"tool radius", [part = tool.getToolDataRadius("t")] { return part->value; }, 0.0625},
  };
  // Replaced first and then removed, so that neither of the two steps may touch the entries
  // already handed out.
  ASSERT_TRUE(pcs().setPCSSet("p", PCSSet{}));
  ASSERT_TRUE(tool.setToolDataSet("t", ToolDataSet{}));
  ASSERT_TRUE(pcs().removePCSSet("p"));
  ASSERT_TRUE(tool.removeToolDataSet("t"));
  for (const auto& c : cases) {
    EXPECT_EQ(c.read(), c.expected) << c.what;
  }

  kernel_test::overlap(
      [&] {
        for (int i = 0; i < 3000; ++i) {
          ASSERT_TRUE(pcs().addPCSSet("p", p));
          ASSERT_TRUE(tool.addToolDataSet("t", t));
          ASSERT_TRUE(pcs().setPCSSet("p", PCSSet{}));
          cfg.reset();
        }
      },
      [&] {
        if (const auto held = pcs().getPCSAddOffset("p")) {
          // Both values are right: the writer stores 0.5 and then replaces the set with a default
          // one, whose value is 0.0. The tool set is never replaced in the loop, so its radius has
          // a single valid value.
          const double v = held.get()[9].value;
          ASSERT_TRUE(v == 0.5 || v == 0.0) << v;
        }
        if (const auto held = tool.getToolDataRadius("t")) {
          ASSERT_EQ(held->value, 0.0625);
        }
      });
}

// Removing a set also changes the groups, so both kinds of data are touched in one call while
// another thread writes the groups themselves. If two paths took the locks in opposite order, the
// threads could block each other and the test would hang instead of failing a check.
TEST_F(SysCfgTest, SetsAndGroupsFromSeveralThreadsKeepOneLockOrder) {
  std::atomic<bool> stop{false};
  std::thread groups([&] {
    // Answers are ignored: names repeat every 7 rounds and the group to be removed may be gone
    // already.
    for (int i = 0; !stop.load(); ++i) {
      pcs().addPCSGroup("g" + std::to_string(i % 7), {"s1", "s2"});
      pcs().removePCSGroup("g" + std::to_string((i + 3) % 7));
      pcs().remAllPCSGroups();
    }
  });
  std::thread readers([&] {
    std::vector<std::string> members;
    while (!stop.load()) {
      if (auto part = pcs().getPCSOffsetXyz("s1")) {
        EXPECT_EQ(part.get()[0].unit, UNIT_MM);
      }
      pcs().getPCSGroup("g1", members);
    }
  });
  // The set removed is the next in the cycle: round 0 adds s0 and removes s1, round 1 adds s1 and
  // removes s2. So s1 keeps coming and going under the reader.
  for (int i = 0; i < 2000; ++i) {
    pcs().addPCSSet("s" + std::to_string(i % 3), PCSSet{});
    pcs().setPCSSet("s1", PCSSet{});
    pcs().removePCSSet("s" + std::to_string((i + 1) % 3));
  }
  // Both threads loop until this is set, so it has to come before the joins.
  stop = true;
  groups.join();
  readers.join();
}

// A user interface stores its text while another reads it: the reader gets
// one of the texts whole, never one being replaced under it.
TEST_F(SysCfgTest, TheUIDataIsReadWholeWhileItIsReplaced) {
  // Different letters and lengths, so a mixture of the two texts can't equal either of them.
  const std::string a(200, 'a');
  const std::string b(300, 'b');
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop.load(); ++i) {
      cfg.setUIData(i % 2 == 0 ? a : b);
    }
  });
  for (int i = 0; i < 20000; ++i) {
    const std::string text = cfg.getUIData();
    // Empty is allowed because the reader may come before the writer's first text.
    EXPECT_TRUE(text.empty() || text == a || text == b) << text.size();
  }
  stop = true;
  writer.join();
}

}  // namespace

namespace {

// A node read of the UI text while a node write replaces it: the reader
// gets one whole text or the other, never a torn or freed one.
TEST_F(SysCfgTest, UiDataReadWhileReplacedIsOneWholeText) {
  const std::string shortText = "{\"ui\":1}";
  // 65536 characters against 8, so each replacement changes the size of the text a great deal.
  const std::string longText(1 << 16, 'x');
  // Stored before the writer starts, so unlike in the test above an empty text counts as wrong
  // here.
  ASSERT_TRUE(cfg.setUIData(shortText));
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      cfg.setUIData(i % 2 == 0 ? longText : shortText);
    }
    // The writer sets the end after its 2000 rounds, so the reader goes on for as long as texts
    // are being replaced.
    stop.store(true);
  });
  int bad = 0;
  while (!stop.load()) {
    const std::string seen = cfg.getUIData();
    if (seen != shortText && seen != longText) ++bad;
  }
  writer.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace

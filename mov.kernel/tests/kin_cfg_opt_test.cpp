// Kinematics command options that name a set of the configuration (PCS,
// tool data, MCS sets, safe zones), through the command table on a kernel
// kinematics with its own option handler and the built-in options.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/cfg/coord_systems.h"
#include "motion/core/cmd_buffer/cmd_opt_handler.h"
#include "cmd_opt_handler_access.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_mcs.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/debug_trace.h"
#include "motion/core/obj_kin.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "system_fixture.h"
#include "test_joint_trafo.h"
#include "trace_recorder.h"

namespace {

using namespace motion::core;
using namespace motion::core::bundle_if;

constexpr MotionResult OK = 0x100000;
// A refused command answers this one value whatever the cause (only kinAxsDynLim gives another
// here), so the tests tell the causes apart by the codes and the text of the diagnosis in the
// trace.
constexpr MotionResult INVALID = 0xF010000C;

// Boots a whole kernel for each test, with one kinematics "K" in Running. A test sends commands
// through the function tables and judges them in three ways: by the result, by the lines the
// recorder caught, and by the option that the handler of "K" then holds.
class KinCfgOpt : public ::testing::Test {
 protected:
  void SetUp() override {
    // Goes in before the kernel exists, so that lines written while it is built and booted are
    // caught too. They stay in the recorder until a test calls trace.clear().
    DebugTrace::setGTrace(&trace);
    kernel = std::make_unique<systest::Kernel>();
    ASSERT_TRUE(kernel->initAndInstall());
    // These managers are singletons that outlive the fixture. Each pointer set here leads into
    // this test's kernel and has to be taken back in TearDown, or the next user of the singleton
    // would find a destroyed object.
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(kernel->system.getObjFactory());
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    auto& commands = motion::commands::ExtDepMgr::getInstance();
    commands.setObjectManager(kernel->system.getObjectManager());
    commands.setPcs(sysCfg()->getPcsInterface());
    commands.setToolData(sysCfg()->getToolDataInterface());
    ASSERT_EQ(motionCmd.init(&kernel->system), CMD_OK);
    ASSERT_TRUE(kernel->boot());
    // Only a kinematics with axes passes the check on the way to Running.
    ASSERT_EQ(kernel->motionSys.createKinematic("K", {"X", "Y", "Z"}), SYS_OK);
    // Has to come after createKinematic, because kinCfg() looks "K" up by name, and before the
    // request for Booting, because the boot checks the transformation sets added here.
    configure();
    ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
    ASSERT_TRUE(kernel->waitState("Running"));
  }
  void TearDown() override {
    // The kernel goes first, while the singletons still lead to its managers, so its shutdown can
    // use them. Only then are the pointers cleared.
    kernel.reset();
    auto& commands = motion::commands::ExtDepMgr::getInstance();
    commands.setPcs(nullptr);
    commands.setToolData(nullptr);
    commands.setObjectManager(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    // The recorder is a member and dies with the fixture, so the global trace must be led away
    // from it. Being last, this still lets the recorder catch what the kernel writes while it is
    // destroyed.
    DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
  }

  // A set that passes the unit check: the additional offsets get a linear unit, and the rest keeps
  // the defaults of PCSSet. Whether it may stand alone or first in a group depends on the relative
  // flag only.
  static cfg::PCSSet pcs(bool relative) {
    cfg::PCSSet s;
    s.offsetXyz[0].value = 0.1;
    for (auto& e : s.addOffset) e.unit = UNIT_MM;
    s.relative = relative;
    return s;
  }
  // Limits only the first axis, symmetrically: zone(1, 0.5) spans -0.5 to 0.5 mm. The other axes
  // keep their defaults and turn up as inactive limits in the option. The number for the
  // coordinate system decides the list the zone lands in: 1 gives pcsZones, 4 gives acsZones, 5
  // none of the four.
  static cfg::SafeZone zone(std::int32_t cos, double max) {
    cfg::SafeZone z;
    z.cos = static_cast<cmd::kin::CmdTargetCOS>(cos);
    z.box[0] = {-max, max, UNIT_MM, true};
    return z;
  }
  // The configuration the tests share; sets of a kinematics go in before Running.
  void configure() {
    cfg::IPcs* p = sysCfg()->getPcsInterface();
    ASSERT_TRUE(p->addPCSSet("abs", pcs(false)));
    ASSERT_TRUE(p->addPCSSet("rel1", pcs(true)));
    ASSERT_TRUE(p->addPCSSet("rel2", pcs(true)));
    // Starts from a set that is accepted and changes a single unit, so the refusal can only come
    // from AddOffset[0].
    cfg::PCSSet rotAdd = pcs(false);
    rotAdd.addOffset[0].unit = UNIT_DEG;
    ASSERT_TRUE(p->addPCSSet("rotAdd", rotAdd));
    ASSERT_TRUE(p->addPCSGroup("chain", {"abs", "rel1", "rel2"}));
    // The first member of a group has to be absolute and those after it relative. Here the second
    // "abs" breaks the rule, while "chain" keeps it.
    ASSERT_TRUE(p->addPCSGroup("twoAbs", {"abs", "abs", "rel2"}));
    ASSERT_TRUE(p->addPCSGroup("empty", {}));
    // Adding a group does not resolve its members: one that contains itself, and below one with an
    // unknown member, are both taken. The fault shows only when a command names the group.
    ASSERT_TRUE(p->addPCSGroup("loop", {"loop"}));
    ASSERT_TRUE(p->addPCSGroup("holes", {"abs", "nobody"}));

    cfg::IToolData* t = sysCfg()->getToolDataInterface();
    ASSERT_TRUE(t->addToolDataSet("tool", cfg::ToolDataSet{}));
    // Inches in a length and in a radius are another linear unit than the millimetres of the
    // kinematics. The option must accept them, since it checks the kind of unit and not the unit
    // itself.
    cfg::ToolDataSet inch;
    inch.offsetXyz[2] = {4.0, UNIT_IN};
    inch.radius[0] = {0.5, UNIT_IN};
    ASSERT_TRUE(t->addToolDataSet("inchTool", inch));
    // The first member exists and the second does not, so a refusal shows that the check goes on
    // past a good first member.
    ASSERT_TRUE(t->addToolDataGroup("tools", {"tool", "nobody"}));
    ASSERT_TRUE(t->addToolDataGroup("noTools", {}));
    ASSERT_TRUE(t->addToolDataGroup("toolLoop", {"toolLoop"}));

    cfg::ISafeZones* z = sysCfg()->getSafeZones();
    ASSERT_TRUE(z->addSafeZone("Z", zone(1, 0.5)));
    ASSERT_TRUE(z->addSafeZone("W", zone(4, 1.0)));
    ASSERT_TRUE(z->addSafeZone("C", zone(5, 1.0)));

    // One transformation of each point of work, one the configuration check
    // refuses, one of a point of work no option has; a set for each. A set
    // naming a transformation that is not installed would stop the boot: the
    // transformation is taken out in Running instead.
    registerTrafo("base", joint_trafo::BASE);
    registerTrafo("ori", joint_trafo::ORIENTATION);
    registerTrafo("add", joint_trafo::ADDITIONAL);
    // The values 0, 1 and 2 each have an MCS option. 3 lies just beyond them, so the set can be
    // configured and booted, but the command finds no option to put it in.
    registerTrafo("pow3", static_cast<joint_trafo::JntTrafoType>(3));
    registerTrafo("refuser", joint_trafo::BASE, 0x0C550320);
    registerTrafo("gone", joint_trafo::BASE);
    for (const char* t : {"base", "ori", "add", "pow3", "refuser", "gone"}) {
      cfg::MCSSet set;
      set.jntTrafo = t;
      // Both joints are assigned but only "y" has an offset. The accepted cases later expect
      // exactly {"y": 0.25} in the record, so a joint without an offset must not be filled in with
      // a zero.
      set.axisAssignment = {{"x", 0}, {"y", 1}};
      set.axisOffsets = {{"y", 0.25}};
      ASSERT_EQ(kinCfg()->getMcsInterface()->addJntTrafoSet(std::string("set-") + t, set), cfg::MCS_OK) << t;
    }
    // Uses the accepted transformation "base", so the boot finds nothing wrong with the set. A
    // test can then mark it invalid by hand and see the diagnosis without a parameter named in it.
    cfg::MCSSet again;
    again.jntTrafo = "base";
    again.axisAssignment = {{"x", 0}, {"y", 1}};
    ASSERT_EQ(kinCfg()->getMcsInterface()->addJntTrafoSet("set-unchecked", again), cfg::MCS_OK);
  }
  // Builds a transformation with two linear joints, x and y, and registers it under the given id.
  // With a refusal of 0 it keeps the validation result TestTrafo starts with; any other number
  // becomes the detail of a failed validation.
  void registerTrafo(const char* id, joint_trafo::JntTrafoType type, std::uint32_t refusal = 0) {
    auto* trafo = new kernel_test::TestTrafo(
        id, type,
        {kernel_test::axis("x", joint_trafo::AXIS_TYPE_LINEAR), kernel_test::axis("y", joint_trafo::AXIS_TYPE_LINEAR)},
        joint_trafo::CapabilityValue{cmd::OriCap::NO_ORI});
    if (refusal != 0) {
      trafo->validateResult = joint_trafo::JNT_TRAFO_OUT_OF_RANGE;
      trafo->validateDetail = refusal;
    }
    // The raw pointer is used only before this line. registerObj gets the owning pointer by
    // reference and may take the object out of it, so the validation results have to be set
    // beforehand.
    std::unique_ptr<IAmCreatable> owned(trafo);
    ASSERT_EQ(kernel->system.getObjFactory()->registerObj(owned, ObjFactoryType::JOINT_TRANSFORMATION),
              result::OBJ_FACTORY_OK)
        << id;
  }

  cfg::ISysCfg* sysCfg() { return kernel->system.getCfg(); }
  IObj* kin() { return kernel->motionSys.getMotionObject("K"); }
  cfg::IKinCfg* kinCfg() { return kin()->toIObjKin()->getKinCfg(); }
  cmd::ICmdOptHandler* handler() { return static_cast<IObj*>(kin())->getCmdOptHandler(); }
  MotionCmdIfT* table() { return motionCmd.getMotionCmdIf(); }
  void* h() { return table()->handle; }
  // True if one single line holds both the codes and the text; an empty text matches any line with
  // the codes. %X prints no leading zeros, so 0x090F2012 is searched as "main=0x90F2012", and the
  // comma after the detail keeps a longer number from matching. Older lines count too unless the
  // trace was cleared.
  bool sentDiag(std::uint32_t main, std::uint32_t detail, const std::string& text = "") const {
    char head[96];
    std::snprintf(head, sizeof head, "Diagnosis sent: main=0x%X, detail=0x%X,", main, detail);
    for (const auto& l : trace.lines()) {
      if (l.text.find(head) != std::string::npos && l.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Without the kernel's own handler class this gives default counters. Two readings are then
  // equal, and a check that the version was raised fails instead of crashing.
  cmd::kin::COSChangeCounter cosCounter() {
    auto* own = dynamic_cast<cmd::CmdOptHandler*>(handler());
    return own != nullptr ? cmd::CmdOptHandlerTestAccess::cosCounter(*own) : cmd::kin::COSChangeCounter{};
  }
  // The record of the option in force, null for none. The coordinate-system
  // options keep it to themselves: getDataOfOption answers 0xF011001A.
  template <typename Option>
  auto recordInForce(const char* opt) -> const std::decay_t<decltype(cmd::CmdOptionTestAccess::active(std::declval<const Option&>()))>* {
    // Goes from the handler to the option in force under this name, and from there to the typed
    // option that holds the record. A step that finds nothing, or an option of another type, ends
    // in null. The pointer leads into the option itself, so fetch it again after a command that
    // may replace or remove the option.
    auto* own = dynamic_cast<cmd::CmdOptHandler*>(handler());
    const auto* option = own != nullptr ? dynamic_cast<const cmd::CmdOption*>(cmd::CmdOptHandlerTestAccess::inForce(*own, opt)) : nullptr;
    const auto* kept =
        option != nullptr ? dynamic_cast<const Option*>(cmd::CmdOptionTestAccess::generic(*option)) : nullptr;
    return kept != nullptr ? &cmd::CmdOptionTestAccess::active(*kept) : nullptr;
  }
  // The transformation and set of each active MCS option, "-" for none.
  std::vector<std::string> activeMcs() {
    // The order is fixed as base, orientation, additional, so element 0 is always the base option.
    // With only "set-base" active the result would be {"base/set-base", "-", "-"}.
    std::vector<std::string> out;
    for (const char* opt : {"MCSBase", "MCSOri", "MCSAdd"}) {
      const cmd::OptMCSDatum* datum = recordInForce<cmd::CmdOptionMCS>(opt);
      if (datum == nullptr) {
        out.emplace_back("-");
        continue;
      }
      out.push_back(datum->get().jntTrafoName + "/" + datum->get().mcsSetName);
    }
    return out;
  }
  // Counts since the last trace.clear(). A test that expects exactly one diagnosis per refusal has
  // to clear before each command.
  int diagCount() const {
    int n = 0;
    for (const auto& l : trace.lines()) n += l.text.find("Diagnosis sent: main=") != std::string::npos ? 1 : 0;
    return n;
  }
  bool hasTrace(const std::string& text) const {
    for (const auto& l : trace.lines()) {
      if (l.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The zone names of the active safe-zone option by list, or empty.
  std::vector<std::vector<std::string>> activeZones() {
    // Keeps two states apart: no option in force gives no lists at all, while an option in force
    // gives four lists in the order PCS, WCS, MCS, ACS, even if they are empty. That is how a test
    // sees that the option itself is gone.
    const IContainer* data = nullptr;
    if (handler()->getDataOfOption("SafeZones", data) != cmd::STS_OK || data == nullptr) return {};
    const auto& z = static_cast<const cmd::OptSafeZonesDatum*>(data)->get();
    std::vector<std::vector<std::string>> out;
    for (const auto* list : {&z.pcsZones, &z.wcsZones, &z.mcsZones, &z.acsZones}) {
      out.emplace_back();
      for (const auto& single : *list) out.back().push_back(single.name);
    }
    return out;
  }

  // Declared before the kernel, because members are destroyed in reverse order: the recorder and
  // the command tables outlive the kernel.
  movtest::TraceRecorder trace;
  MotionCmd motionCmd;
  std::unique_ptr<systest::Kernel> kernel;
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 7, "test"};
};

// The options given by value: their traces, the distance checks with their
// tolerance, and the texts of the refused feed group and plane.
TEST_F(KinCfgOpt, OptionsByValueTraceAndCheckTheirArguments) {
  MotionCmdIf2KinOptT* opt = motionCmd.getMotionCmdIf2()->kinOpt;
  // A distance that is not a number needs a check of its own, as comparisons with NaN are false
  // and a plain lower bound such as d < 0 would let it through.
  EXPECT_EQ(opt->kinPolyTrans(h(), &src, 1, "K", 0.0, 0.0, std::nan(""), 0), INVALID);
  EXPECT_TRUE(sentDiag(0x090F2012, 0x0C56010A));
  EXPECT_EQ(kin()->getErrLevel()->load(), ErrLevel::LIGHT);
  // Clears the level so that a later check for LIGHT can only be met by a new refusal and not by
  // this one.
  kin()->setErrLevel(ErrLevel::UNDEFINED, true);
  // The fourth argument is the duration: 0 is Once, 1 PermOn, 2 PermOff. The "received" line
  // prints the arguments as they came, the "created" line what the option holds. Here mode 0 comes
  // in and mode 1 is kept.
  ASSERT_EQ(opt->kinPolyTrans(h(), &src, 1, "K", 0.0, 0.0, 0.5, 0), OK);
  EXPECT_TRUE(hasTrace("new kin cmdOpt PolyTrans for K (PermOn, d1=0.000000, d2=0.000000, eps=0.500000, mode=0) received"));
  EXPECT_TRUE(hasTrace("new kin cmdOpt PolyTrans for K (PermOn, d1=0.000000, d2=0.000000, eps=0.500000, mode=1) created"));
  ASSERT_EQ(opt->kinContMotion(h(), &src, 1, "K"), OK);
  EXPECT_TRUE(hasTrace("new kin cmdOpt ContMotion for K (PermOn) received"));
  EXPECT_TRUE(hasTrace("new kin cmdOpt ContMotion for K (PermOn) created"));
  ASSERT_EQ(opt->kinFeedGroup(h(), &src, 0, "K", 3), OK);
  EXPECT_TRUE(hasTrace("new kin cmdOpt FeedGroup for K (Once, feedGroup=3) received"));
  EXPECT_TRUE(hasTrace("new kin cmdOpt feedGroup for K (feedGroup: FeedGroup XYZ_O_A) created"));
  // 3 is the last feed group accepted, so 4 is the first number beyond the range. The text prints
  // it as "undef" and lists what is allowed.
  EXPECT_EQ(opt->kinFeedGroup(h(), &src, 0, "K", 4), INVALID);
  EXPECT_TRUE(sentDiag(0x090F2030, 0x0C570101,
                       "FeedGroup: Unexpected feedGroup FeedGroup undef ( FG_XYZ/FG_XYZ_O/FG_XYZ_A/FG_XYZ_O_A allowed )."));
  ASSERT_EQ(opt->kinActivePlane(h(), &src, 1, "K", 1), OK);
  EXPECT_TRUE(hasTrace("new kin cmdOpt activePlane for K (plane: YZ) created"));
  EXPECT_EQ(opt->kinActivePlane(h(), &src, 1, "K", 3), INVALID);
  EXPECT_TRUE(sentDiag(0x090F2030, 0x0C570101, "ActivePlane: Unexpected plane UNDEF ( XY/YZ/ZX allowed )."));
  // The library takes no Blending with PolyTrans.
  ASSERT_EQ(opt->kinPolyTrans(h(), &src, 2, "K", 0.0, 0.0, 0.0, 0), OK);
  kin()->setErrLevel(ErrLevel::UNDEFINED, true);
  // The two negative distances enclose the tolerance: -1e-7 is taken as zero would be, -1e-5 is
  // refused. The trace has six decimals, so the accepted value reads -0.000000, and its sign shows
  // that it was not replaced by a plain 0.
  ASSERT_EQ(opt->kinBlend(h(), &src, 0, "K", -1e-7, 2.0), OK) << kin()->getDiagnosis()->getDescription();
  EXPECT_TRUE(hasTrace("new kin cmdOpt Blending for K (Once, d1=-0.000000, d2=2.000000) received"));
  EXPECT_TRUE(hasTrace("new kin cmdOpt Blending for K (Once, d1=-0.000000, d2=2.000000) created"));
  EXPECT_EQ(opt->kinBlend(h(), &src, 1, "K", -1e-5, 2.0), INVALID);
  EXPECT_TRUE(sentDiag(0x090F2012, 0x0C560108));
  EXPECT_EQ(kin()->getErrLevel()->load(), ErrLevel::LIGHT);
  // A permanence beyond the three is refused where the option takes it.
  EXPECT_EQ(opt->kinBlend(h(), &src, 3, "K", 1.0, 1.0), INVALID);
  // The arguments are traced before the duration is checked, so a refused command leaves a
  // "received" line as well. The number 3 has no name, which leaves the place before the comma
  // empty.
  EXPECT_TRUE(hasTrace("new kin cmdOpt Blending for K (, d1=1.000000, d2=1.000000) received"));
  EXPECT_TRUE(sentDiag(0x090F2030, 0x0C5701B1, "duration  not allowed for cmd option Blend"));
  // Both names of a KinAxsDynLim are checked before anything else.
  const MovDynamicLimits lim{1, 1, 1, 0, 0, 0, 0};
  // Needed for the negative check below: hasTrace searches everything kept so far, and only an
  // empty recorder lets a missing line speak for this command.
  trace.clear();
  EXPECT_EQ(opt->kinAxsDynLim(h(), &src, 1, "K", "nobody", &lim), 0xF0100004u);
  EXPECT_FALSE(hasTrace("KinAxsDynLim for K")) << "refused before the trace";
}

TEST_F(KinCfgOpt, PcsChecksUnitsAndTheRelativeChain) {
  struct Case {
    const char* set;
    MotionResult expected;
    std::uint32_t main;
    std::uint32_t detail;
    const char* text;
  };
  // Two kinds of refusal: 0x0C5701B1 for a set that exists but does not fit, 0x0C5502E0 for a name
  // that cannot be resolved. For "holes" the text names the missing member and not the group.
  // "chain" is the last accepted entry, and the checks after the loop rely on that.
  const Case cases[] = {
      {"abs", OK, 0, 0, ""},
      {"chain", OK, 0, 0, ""},
      {"twoAbs", INVALID, 0x090F2030, 0x0C5701B1, "PCS set abs as part of group twoAbs must be relative"},
      {"rel1", INVALID, 0x090F2030, 0x0C5701B1, "PCS set rel1  must be absolute"},
      {"rotAdd", INVALID, 0x090F2030, 0x0C5701B1,
       "Invalid unit type in PCS set rotAdd, AddOffset[0] : required linear unit, configured rotational unit"},
      {"nobody", INVALID, 0x090F2032, 0x0C5502E0, "Set or group not configured: nobody"},
      {"holes", INVALID, 0x090F2032, 0x0C5502E0, "Set or group not configured: nobody"},
      {"loop", INVALID, 0x090F2032, 0x0C5502E0, "Set or group not configured: loop"},
      // Passes both checks of the kernel; the data generation refuses it.
      {"empty", INVALID, 0x090F2032, 0x0C5502E0, "Group is empty. No set available."},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty trace and a cleared level, so the single diagnosis and the
    // LIGHT below belong to this case alone.
    trace.clear();
    kin()->setErrLevel(ErrLevel::UNDEFINED, true);
    EXPECT_EQ(table()->kinPCS(h(), &src, 1, "K", c.set), c.expected) << c.set;
    if (c.expected != OK) {
      EXPECT_EQ(kin()->getErrLevel()->load(), ErrLevel::LIGHT) << c.set;
    } else {
      EXPECT_TRUE(hasTrace(std::string("new kin cmdOpt PCS for K (PermOn, set=") + c.set + ") created")) << c.set;
    }
    if (c.main != 0) {
      EXPECT_TRUE(sentDiag(c.main, c.detail, c.text)) << c.set;
      EXPECT_EQ(diagCount(), 1) << c.set << ": one diagnosis per refusal";
    }
  }
  const IContainer* data = nullptr;
  // ERR_OPTION means in force but kept private; ERR_OPTION_NOT_ACTIVE, expected after the PermOff
  // below, means there is no such option. The two must not be mixed up when an option is tested
  // for being active.
  EXPECT_EQ(handler()->getDataOfOption("PCS", data), cmd::ERR_OPTION) << "active, its record not handed out";
  EXPECT_EQ(data, nullptr);
  ASSERT_NE(recordInForce<cmd::CmdOptionPCS>("PCS"), nullptr);
  // Refers to the record inside the option, so it may be read only until the PermOff below takes
  // the option out.
  const cmd::OptionPCST& chain = recordInForce<cmd::CmdOptionPCS>("PCS")->get();
  EXPECT_EQ(chain.name, "chain") << "refusals keep the active option";
  EXPECT_FALSE(chain.isToolFrame);
  const std::uint64_t pcsBefore = cosCounter().pcs;
  EXPECT_EQ(table()->kinPCS(h(), &src, 2, "K", nullptr), OK) << "PermOff needs no name";
  EXPECT_EQ(handler()->getDataOfOption("PCS", data), cmd::ERR_OPTION_NOT_ACTIVE);
  EXPECT_GT(cosCounter().pcs, pcsBefore) << "the version is raised for PermOff too";
  // The tool frame variant is an option under its own name with the same type of record; only
  // isToolFrame tells the two apart.
  EXPECT_EQ(table()->kinPCSTool(h(), &src, 1, "K", "abs"), OK);
  ASSERT_NE(recordInForce<cmd::CmdOptionPCS>("PCSTool"), nullptr);
  EXPECT_TRUE(recordInForce<cmd::CmdOptionPCS>("PCSTool")->get().isToolFrame);
  // Only PermOff can do without a name. Switching on has to know which set to use.
  EXPECT_EQ(table()->kinPCS(h(), &src, 1, "K", nullptr), INVALID);
}

TEST_F(KinCfgOpt, ToolLengthsCheckTheSetsOwnUnitKinds) {
  struct Case {
    const char* set;
    MotionResult expected;
    const char* text;
  };
  const Case cases[] = {
      {"tool", OK, nullptr},
      {"inchTool", OK, nullptr},  // inch entries with a millimetre kinematics
      {"tools", INVALID, "Set or group not configured: nobody"},
      {"toolLoop", INVALID, "Set or group not configured: toolLoop"},
      {"noTools", INVALID, "Group is empty. No set available."},
  };
  for (const Case& c : cases) {
    trace.clear();
    kin()->setErrLevel(ErrLevel::UNDEFINED, true);
    EXPECT_EQ(motionCmd.getMotionCmdIf2()->kinOpt->kinToolLengths(h(), &src, 1, "K", c.set), c.expected) << c.set;
    if (c.text != nullptr) {
      // Either pair of codes will do, as the text already tells the causes apart. A null text
      // marks an accepted case, for which nothing is searched.
      EXPECT_TRUE(sentDiag(0x090F2030, 0x0C5701B1, c.text) || sentDiag(0x090F2032, 0x0C5502E0, c.text)) << c.set;
      EXPECT_EQ(diagCount(), 1) << c.set;
      EXPECT_EQ(kin()->getErrLevel()->load(), ErrLevel::LIGHT) << c.set;
    }
  }
  // "inchTool" is the last accepted case and three refusals follow it, so finding it here shows
  // that a refused command does not touch the option in force.
  ASSERT_NE(recordInForce<cmd::CmdOptionToolLengths>("ToolLengths"), nullptr);
  EXPECT_EQ(recordInForce<cmd::CmdOptionToolLengths>("ToolLengths")->get().name, "inchTool")
      << "refusals keep the active option";
}

// A rotational radius never reaches the option: the configuration refuses
// it when a set is added and when its radius is changed, and the option
// keeps working with the set as it was.
TEST_F(KinCfgOpt, ARotationalToolRadiusIsRefusedBeforeTheOptionSeesIt) {
  cfg::IToolData* t = sysCfg()->getToolDataInterface();
  cfg::ToolDataSet rotational;
  rotational.radius[0] = {1.0, UNIT_DEG};
  // The set is refused as a whole: nothing is stored under the name, which is why the command
  // further down reports an unknown set and no wrong unit.
  EXPECT_FALSE(t->addToolDataSet("rotRadius", rotational));
  cfg::ToolDataSet stored;
  EXPECT_FALSE(t->getToolDataSet("rotRadius", stored));
  // A refused change leaves the stored radius at 0.5 inch, value and unit alike. The option
  // command at the end then accepts the set unchanged.
  EXPECT_FALSE(t->setToolDataRadius("inchTool", cfg::ToolDataEntry{1.0, UNIT_DEG}));
  ASSERT_TRUE(t->getToolDataSet("inchTool", stored));
  EXPECT_EQ(stored.radius[0].unit, UNIT_IN);
  EXPECT_EQ(stored.radius[0].value, 0.5);
  auto* kinOpt = motionCmd.getMotionCmdIf2()->kinOpt;
  EXPECT_EQ(kinOpt->kinToolLengths(h(), &src, 1, "K", "rotRadius"), INVALID);
  EXPECT_TRUE(sentDiag(0x090F2032, 0x0C5502E0, "Set or group not configured: rotRadius"));
  EXPECT_EQ(kinOpt->kinToolLengths(h(), &src, 1, "K", "inchTool"), OK);
}

TEST_F(KinCfgOpt, McsNeedsAValidSetWithAnInstalledTransformation) {
  EXPECT_EQ(table()->kinMCS(h(), &src, 2, "K", nullptr), OK) << "PermOff without a set changes nothing";
  // Marked invalid in Running: its last validation found nothing to name.
  kinCfg()->getMcsInterface()->setJntTrafoSetValid("set-unchecked", false);
  // The transformation leaves the factory after the boot checked its set.
  ASSERT_EQ(kernel->system.getObjFactory()->unregisterObj("gone", ObjFactoryType::JOINT_TRANSFORMATION),
            result::OBJ_FACTORY_OK);
  {
    cfg::MCSSet set;
    ASSERT_EQ(kinCfg()->getMcsInterface()->getJntTrafoSet("set-gone", set), cfg::MCS_OK);
    ASSERT_TRUE(set.valid) << "checked at the boot";
  }

  // The kinematics starts with a base option of its own.
  const std::vector<std::string> baseBefore = activeMcs();

  struct Case {
    const char* set;
    std::int32_t perm;
    std::uint32_t detail;  // 0: accepted
    const char* text;
  };
  // Every row expects INVALID; a detail of 0 only skips the search for a diagnosis. PermOff is
  // refused for an unknown or invalid set as well, because the set's transformation decides which
  // of the three options to take out. For "set-refuser" the command sends 0x0C550316 and not the
  // detail 0x0C550320 that the transformation gave.
  const Case refused[] = {
      {"", 1, 0, ""},
      {"nobody", 1, 0x0C550310, "MCS transformation set nobody not found"},
      {"nobody", 2, 0x0C550310, "MCS transformation set nobody not found"},
      {"set-refuser", 1, 0x0C550316, "MCS set set-refuser; Parameter motion/kin/K/cfg/coord-systems/mcs/set-refuser/param/geometry/length"},
      {"set-refuser", 2, 0x0C550316, "MCS set set-refuser; Parameter motion/kin/K/cfg/coord-systems/mcs/set-refuser/param/geometry/length"},
      {"set-unchecked", 1, 0x0C550316, "MCS set set-unchecked"},
      {"set-gone", 1, 0x0C550311, "Axis transformation gone (configured in the MCS set set-gone) is not installed"},
      {"set-pow3", 1, 0x0C550311, "Joint trafo pow3 (in the MCS set set-pow3) has an invalid point-of-work (3)"},
  };
  for (const Case& c : refused) {
    kin()->setErrLevel(ErrLevel::UNDEFINED, true);
    EXPECT_EQ(table()->kinMCS(h(), &src, c.perm, "K", c.set), INVALID) << c.set;
    EXPECT_EQ(kin()->getErrLevel()->load(), ErrLevel::LIGHT) << c.set;
    if (c.detail != 0) {
      EXPECT_TRUE(sentDiag(0x090F2033, c.detail, c.text)) << c.set;
    }
    // Compares with the state before the loop and not with an empty one, since a base option is
    // already in force. A refusal may neither remove nor replace it.
    EXPECT_EQ(activeMcs(), baseBefore) << c.set << ": the active options stay";
  }

  // Each point of work has its own option, with the set's transformation.
  kin()->setErrLevel(ErrLevel::UNDEFINED, true);
  struct Accepted {
    const char* set;
    const char* option;
    const char* trafo;
    std::uint32_t type;
  };
  // The type numbers 0, 1 and 2 go with MCSBase, MCSOri and MCSAdd. The three are switched on one
  // after the other and stay active together, which the PermOff at the end depends on.
  const Accepted accepted[] = {
      {"set-base", "MCSBase", "base", 0},
      {"set-ori", "MCSOri", "ori", 1},
      {"set-add", "MCSAdd", "add", 2},
  };
  for (const Accepted& a : accepted) {
    // Read before each command, because the check is for a rise and not for a fixed count.
    const std::uint64_t before = cosCounter().mcs;
    ASSERT_EQ(table()->kinMCS(h(), &src, 1, "K", a.set), OK) << a.set << kin()->getDiagnosis()->getDescription();
    EXPECT_GT(cosCounter().mcs, before) << a.set;
    const IContainer* data = nullptr;
    EXPECT_EQ(handler()->getDataOfOption(a.option, data), cmd::ERR_OPTION) << a.set;
    ASSERT_NE(recordInForce<cmd::CmdOptionMCS>(a.option), nullptr) << a.set;
    const cmd::OptionMCST& r = recordInForce<cmd::CmdOptionMCS>(a.option)->get();
    EXPECT_EQ(r.jntTrafoName, a.trafo);
    EXPECT_EQ(r.mcsSetName, a.set);
    EXPECT_EQ(r.jntTrafoType, a.type);
    // The job shifts each joint by these offsets.
    EXPECT_EQ(r.axisOffsets, (std::map<std::string, double>{{"y", 0.25}})) << a.set;
    EXPECT_TRUE(hasTrace(std::string("new kin cmdOpt MCS for K (PermOn, trafo=") + a.trafo + ") created")) << a.set;
  }
  EXPECT_EQ(kin()->getErrLevel()->load(), ErrLevel::UNDEFINED);
  // Switching off takes out the option of the set's point of work only.
  const std::uint64_t before = cosCounter().mcs;
  // The set has the orientation as its point of work, so only MCSOri goes. MCSAdd and the base
  // option must still be there afterwards.
  ASSERT_EQ(table()->kinMCS(h(), &src, 2, "K", "set-ori"), OK);
  EXPECT_GT(cosCounter().mcs, before) << "raised for PermOff too";
  const IContainer* data = nullptr;
  EXPECT_EQ(handler()->getDataOfOption("MCSOri", data), cmd::ERR_OPTION_NOT_ACTIVE);
  EXPECT_NE(recordInForce<cmd::CmdOptionMCS>("MCSAdd"), nullptr);
  EXPECT_EQ(activeMcs()[0], "base/set-base");
}

TEST_F(KinCfgOpt, SafeAreaKeepsEachZoneOnceAndDropsTheOptionWithTheLast) {
  using Lists = std::vector<std::vector<std::string>>;
  EXPECT_EQ(table()->kinSafeArea(h(), &src, 2, "K", nullptr), OK) << "PermOff without a zone changes nothing";
  EXPECT_EQ(table()->kinSafeArea(h(), &src, 1, "K", "Z"), OK);
  // The same zone a second time replaces its entry, so the list holds "Z" once and a single
  // PermOff is enough to remove it.
  EXPECT_EQ(table()->kinSafeArea(h(), &src, 1, "K", "Z"), OK);
  EXPECT_EQ(activeZones(), (Lists{{"Z"}, {}, {}, {}})) << "the old entry is taken out first";
  EXPECT_EQ(table()->kinSafeArea(h(), &src, 1, "K", "W"), OK);
  EXPECT_EQ(table()->kinSafeArea(h(), &src, 1, "K", "C"), OK) << "a CCS zone is not checked by the path";
  EXPECT_EQ(activeZones(), (Lists{{"Z"}, {}, {}, {"W"}}));
  {
    const IContainer* data = nullptr;
    ASSERT_EQ(handler()->getDataOfOption("SafeZones", data), cmd::STS_OK);
    // Entry 0 of the zone's box becomes limit 0 with the values unchanged, -0.5 and 0.5. Entry 1
    // was never set in zone() and has to stay inactive.
    const auto& z = static_cast<const cmd::OptSafeZonesDatum*>(data)->get().pcsZones.front();
    EXPECT_DOUBLE_EQ(z.limits[0].min, -0.5);
    EXPECT_DOUBLE_EQ(z.limits[0].max, 0.5);
    EXPECT_TRUE(z.limits[0].active);
    EXPECT_FALSE(z.limits[1].active);
  }
  // Refusals leave the option as it was.
  EXPECT_EQ(table()->kinSafeArea(h(), &src, 0, "K", "W"), INVALID) << "Once is not allowed";
  EXPECT_TRUE(sentDiag(0x090F2030, 0x0C5701B1, "duration Once (0) not allowed. Zone to activate W"));
  EXPECT_EQ(table()->kinSafeArea(h(), &src, 1, "K", "nobody"), INVALID);
  EXPECT_TRUE(sentDiag(0x090F2034, 0x0C550335, "Safe zone or work area nobody not found"));
  EXPECT_EQ(table()->kinSafeArea(h(), &src, 1, "K", ""), INVALID);
  EXPECT_EQ(activeZones(), (Lists{{"Z"}, {}, {}, {"W"}}));

  // "C" was accepted earlier but is in none of the four lists, so taking it out finds nothing.
  // That is still a success and leaves the other zones alone.
  EXPECT_EQ(table()->kinSafeArea(h(), &src, 2, "K", "C"), OK) << "a zone that is not active";
  EXPECT_EQ(activeZones(), (Lists{{"Z"}, {}, {}, {"W"}}));
  EXPECT_EQ(table()->kinSafeArea(h(), &src, 2, "K", "Z"), OK);
  // The PCS list is empty now but the option lives on for "W", so four lists come back. After "W"
  // goes there is no option, and the result is Lists{} without any list.
  EXPECT_EQ(activeZones(), (Lists{{}, {}, {}, {"W"}}));
  EXPECT_EQ(table()->kinSafeArea(h(), &src, 2, "K", "W"), OK);
  EXPECT_EQ(activeZones(), Lists{}) << "the last zone takes the option with it";
}

// The option checks the kernel's option commands are described by stay in
// its export table, private ones too.
TEST(KinCfgOptExports, NamedChecksAreInTheKernelsExportTable) {
  // The mangled names carry the parameter types and, with _ZNK, the const of the method. Changing
  // a signature changes the symbol, and its entry here must then be changed with it. Neighbouring
  // string pieces are joined into one name.
  static const struct {
    const char* name;
    const char* symbol;
  } cases[] = {
      {"MotionCmdKinOpt::addSafeZoneToContainer",
       "_ZN6motion4core9bundle_if15MotionCmdKinOpt22addSafeZoneToContainerERKNS0_3cfg8SafeZoneERKNSt7__c"
       "xx1112basic_stringIcSt11char_traitsIcESaIcEEERNS0_3job15OptionSafeZonesE"},
      {"MotionCmdKinOpt::searchAndDeleteSafeZoneName",
       "_ZN6motion4core9bundle_if15MotionCmdKinOpt27searchAndDeleteSafeZoneNameERNS0_3job15OptionSafeZon"
       "esERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"},
      {"MotionCmdKinOpt::createPCSOption",
       "_ZNK6motion4core9bundle_if15MotionCmdKinOpt15createPCSOptionERKNS0_3dia13CmdSourceInfoENS0_3cmd1"
       "4CmdOptPermTypeEPKcSA_b"},
      {"MotionCmdKinOpt::validatePCSUnits",
       "_ZNK6motion4core9bundle_if15MotionCmdKinOpt16validatePCSUnitsERKNS0_3dia13CmdSourceInfoEPNS0_4IO"
       "bjEPKcRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEi"},
      {"MotionCmdKinOpt::validatePCSRelative",
       "_ZNK6motion4core9bundle_if15MotionCmdKinOpt19validatePCSRelativeERKNS0_3dia13CmdSourceInfoEPNS0_"
       "4IObjERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"},
      {"MotionCmdKinOpt::validateToolDataUnits",
       "_ZNK6motion4core9bundle_if15MotionCmdKinOpt21validateToolDataUnitsERKNS0_3dia13CmdSourceInfoEPNS"
       "0_4IObjERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEi"},
      {"MotionCmdKinOpt::createToolLengthsOption",
       "_ZNK6motion4core9bundle_if15MotionCmdKinOpt23createToolLengthsOptionERKNS0_3dia13CmdSourceInfoEN"
       "S0_3cmd14CmdOptPermTypeEPKcSA_"},
      {"MotionCmdKinOpt::validatePCSRelativeSingle",
       "_ZNK6motion4core9bundle_if15MotionCmdKinOpt25validatePCSRelativeSingleERKNS0_3dia13CmdSourceInfo"
       "EPNS0_4IObjERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEbSG_"},
  };
  for (const auto& c : cases) {
    // RTLD_DEFAULT searches the libraries loaded into the test process, so no path to the kernel
    // library is needed. Only symbols in a dynamic symbol table are found, which is why a method
    // that is merely linked in does not pass.
    EXPECT_NE(dlsym(RTLD_DEFAULT, c.symbol), nullptr) << c.name << " is not exported";
  }
}

}  // namespace

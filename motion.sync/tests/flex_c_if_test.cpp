// The flex-profile and cam-in functions of the axis data table, as C
// callers use them: lookups, selectors, buffers, and a group configured
// from the C record.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/data/ext_data_mgr.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/sync/axs_flex_data.h"
#include "motion/sync/sync_sys_c_if.h"
#include "sync_fixture.h"
#include "testing/fp_guard.h"

namespace motion::sync {
namespace {

using sync_test::Kernel;

// Object registry the fixture installs in the kernel, a plain list of names and objects. It does
// not own the objects, so whatever is listed must outlive it. The object type is ignored in both
// lookups, and adding, removing, renaming and replacing answer with fixed error codes.
class Objects : public motion::core::obj_manager::IObjectManager {
 public:
  motion::core::IObj* findObject(const char* name, motion::core::ObjectType) const override {
    // A std::string must not be compared with a null char pointer, so a null name is answered
    // before the loop.
    if (name == nullptr) return nullptr;
    // The comparison is by content, not by pointer, and the first entry wins if a name is listed
    // twice.
    for (auto& [n, o] : objects)
      if (n == name) return o;
    return nullptr;
  }
  // Names are appended in list order; whatever the caller's vector already holds stays in front.
  void getMotionObjectNames(std::vector<std::string>& names, motion::core::ObjectType) const override {
    for (auto& [n, o] : objects) names.push_back(n);
  }
  std::vector<std::pair<std::string, motion::core::IObj*>> objects;
  // The rest of the registry is not used here.
  ::motion::core::MotionResult addObject(const char*, ::motion::core::IObj*, bool) override { return 0xF0500003u; }
  ::motion::core::MotionResult removeObject(const char*) override { return 0xF0500001u; }
  const char* getObjectName(const ::motion::core::IObj*) const override { return nullptr; }
  ::motion::core::MotionResult renameObject(const char*, const char*) override { return 0xF0500001u; }
  // Returns a reference to an empty member, which stays valid as long as this registry does.
  const ::motion::core::obj_manager::ObjectMap& getMotionObjectMap() const override { return m_noObjects; }
  const ::motion::core::obj_manager::KinematicsVector& getKinematicsVector() const override { return m_noKinematics; }
  void clearRTMemoryForAllObjects() const override {}
  ::motion::core::MotionResult replaceObject(::motion::core::IObj*, ::motion::core::IObj*) override { return 0xF0500001u; }
  void clearAllObjects() override {}
  ::motion::core::obj_manager::ObjectMap m_noObjects;
  ::motion::core::obj_manager::KinematicsVector m_noKinematics;
};

// Gives "X1" a flex configuration and flex data, while "Bare" gets neither, so a test can tell an
// axis without the extension from an unknown one.
class FlexCInterfaceTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    Kernel::get().install();
    std::vector<motion::core::cfg::ExtCfg::Part> parts(1);
    auto cfg = std::make_unique<SyncFlexCfg>(&m_axis);
    // The raw pointer has to be taken before the move, as the unique_ptr is null afterwards.
    m_flexCfg = cfg.get();
    parts[0].part = std::move(cfg);
    std::unique_ptr<motion::core::cfg::IExtCfg> ext = std::make_unique<motion::core::cfg::ExtCfg>(std::move(parts));
    m_axis.cfg.setExtCfg(ext);
    std::vector<std::unique_ptr<motion::core::data::IExtDataPart>> dataParts;
    dataParts.push_back(std::make_unique<data::AxsFlexData>());
    // The cast back from the interface is valid because the element was just created as
    // AxsFlexData. It must come before dataParts is moved into the extension data.
    m_flexData = static_cast<data::AxsFlexData*>(dataParts[0].get());
    std::unique_ptr<motion::core::data::IExtData> extData =
        std::make_unique<motion::core::data::ExtData>(std::move(dataParts));
    m_axis.data.setExtData(extData);
    // Configuration and data part each sit at index 0 of their vector, and both handles are set to
    // that index. A part added in front would need other handles.
    Frame::getInstance().setExtCfgHandleFlex(0);
    Frame::getInstance().setExtDataHandleFlex(0);
    m_objects.objects = {{"X1", &m_axis}, {"Bare", &m_bare}};
    Kernel::get().ext.objManager = &m_objects;
  }
  // The kernel outlives the fixture, and m_objects dies with it, so the pointer is taken back
  // before it can dangle.
  void fpTearDown() override { Kernel::get().ext.objManager = nullptr; }

  sync_test::TestAxis m_axis{"X1"};
  sync_test::TestAxis m_bare{"Bare"};
  // Declared after the two axes, so it is destroyed before the objects it points to.
  Objects m_objects;
  // This pointer and the next refer into the extensions handed to m_axis and own nothing.
  SyncFlexCfg* m_flexCfg = nullptr;
  data::AxsFlexData* m_flexData = nullptr;
};

// Each way of missing an axis has its own code: no name, an unknown name, and an axis without flex
// data. The word keeps its 7 through all of them, so a failed read writes nothing.
TEST_F(FlexCInterfaceTest, AxisLookupsAnswerBeforeAnythingIsTouched) {
  std::uint64_t word = 7;
  struct Case {
    const char* axis;
    std::uint32_t code;
  };
  for (const Case& c : {Case{nullptr, 0xF010000Cu}, Case{"Nobody", 0xF010000Du}, Case{"Bare", 0xF010000Eu}}) {
    EXPECT_EQ(MOV_KERNEL_GetFlexProfileEventConditionStatus(nullptr, c.axis, &word), c.code);
    EXPECT_EQ(MOV_KERNEL_SetFlexProfileEventConditionControl(nullptr, c.axis, 5), c.code);
  }
  EXPECT_EQ(word, 7u);
  // Profiles are found through the extension configuration, which "Bare" lacks.
  EXPECT_EQ(MOV_KERNEL_AxsFlexprofileValidate(nullptr, "Bare", "0"), 0xF010000Du);
  std::int32_t state = -1;
  EXPECT_EQ(MOV_KERNEL_GetFlexProfileState(nullptr, nullptr, 0, &state), 0xF010000Cu);
  // With the motion interface gone, even the known axis "X1" fails, with a code different from the
  // lookup errors. Frame is shared by the whole process, so the kernel is installed again before
  // the test ends.
  Frame::getInstance().setMotionExtIF(nullptr);
  EXPECT_EQ(MOV_KERNEL_GetFlexProfileState(nullptr, "X1", 0, &state), 0xF0100001u);
  Kernel::get().install();
}

TEST_F(FlexCInterfaceTest, ConditionWordsAndStates) {
  // The value needs 37 bits; cut to 32 it would read back as 0x34567890.
  ASSERT_EQ(MOV_KERNEL_SetFlexProfileEventConditionControl(nullptr, "X1", 0x1234567890ull), 0x00100000u);
  std::uint64_t word = 0;
  ASSERT_EQ(MOV_KERNEL_GetFlexProfileEventConditionControl(nullptr, "X1", &word), 0x00100000u);
  EXPECT_EQ(word, 0x1234567890ull);
  // The status word is set on the data object directly, to a value unlike the control word, so a
  // getter reading the wrong one would show.
  m_flexData->setFlexConditionStatus(42);
  ASSERT_EQ(MOV_KERNEL_GetFlexProfileEventConditionStatus(nullptr, "X1", &word), 0x00100000u);
  EXPECT_EQ(word, 42u);
  EXPECT_EQ(MOV_KERNEL_GetFlexProfileEventConditionStatus(nullptr, "X1", nullptr), 0xF010000Cu);

  std::int32_t state = -1;
  // The two state functions have different selector limits: here 1 is the last accepted and 2 is
  // refused, while the cam-in function below still takes 2 and refuses 3. A refused selector
  // leaves the output at -1.
  EXPECT_EQ(MOV_KERNEL_GetFlexProfileState(nullptr, "X1", 2, &state), 0xF010000Cu);
  EXPECT_EQ(state, -1);
  ASSERT_EQ(MOV_KERNEL_GetFlexProfileState(nullptr, "X1", 1, &state), 0x00100000u);
  EXPECT_EQ(state, 0);
  // Selector 2 of the cam-in state reports this flag, as 1 when set.
  m_flexData->setWaitForSwitchPosGain(true);
  ASSERT_EQ(MOV_KERNEL_GetCamInState(nullptr, "X1", 2, &state), 0x00100000u);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(MOV_KERNEL_GetCamInState(nullptr, "X1", 3, &state), 0xF010000Cu);

  // Moves the gain off its default first, so the 360.0 after the reset shows it was restored;
  // 360.0 corresponds to a normalized gain of 1. The reset also clears the wait flag set above.
  m_flexData->setCamInNormalizedGainFactor(0.5);
  m_flexData->reset(nullptr);
  EXPECT_EQ(m_flexData->getCamInGainFactor(), 360.0);
  EXPECT_FALSE(m_flexData->getWaitForSwitchPosGain());
}

TEST_F(FlexCInterfaceTest, NamesAreCutToTheCallersBuffer) {
  // Before any run the library's current group is "0".
  char big[8];
  // Filled with a non-zero byte so the string comparison only works if the call writes the
  // terminator itself.
  std::memset(big, 'z', sizeof big);
  ASSERT_EQ(MOV_KERNEL_GetFlexProfileActiveProfileName(nullptr, "X1", sizeof big, big), 0x00100000u);
  EXPECT_STREQ(big, "0");
  // A size of 1 has room for the terminator alone: "0" is cut to an empty string and the call
  // still succeeds. A size of 0 cannot even hold that and is refused.
  char one[1] = {'z'};
  ASSERT_EQ(MOV_KERNEL_GetFlexProfileActiveProfileName(nullptr, "X1", 1, one), 0x00100000u);
  EXPECT_EQ(one[0], '\0');
  char untouched[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(MOV_KERNEL_GetFlexProfileActiveProfileName(nullptr, "X1", 0, untouched), 0xF010000Cu);
  EXPECT_EQ(untouched[0], 'a');
  EXPECT_EQ(MOV_KERNEL_GetCamInActivePointTable(nullptr, "X1", 8, nullptr), 0xF010000Cu);
  // The cam-in profile is not running: no point table.
  ASSERT_EQ(MOV_KERNEL_GetCamInActivePointTable(nullptr, "X1", sizeof big, big), 0x00100000u);
  // The buffer still held "0" from the first call, so the empty string was really written.
  EXPECT_STREQ(big, "");
}

// Builds a group that rises by 90 over 180 of master and falls by 90 over the next 180, so the
// slave is back at its start after 360.
data::FlexProfileCfg twoSegments(const char* name) {
  data::FlexProfileCfg cfg;
  cfg.name = name;
  data::FlexProfileCfgSegment s;
  s.values[0] = 90.0;    // gain
  s.values[1] = 180.0;   // range
  s.values[13] = 0.5;    // lambda
  s.law = 1;
  s.master = 1;
  s.pointTableName = "";
  s.segmentText = "first";
  // Stores a copy, so s can be reused: the second segment keeps range, lambda, law and master and
  // changes only gain and text.
  cfg.segments.push_back(s);
  s.values[0] = -90.0;
  s.segmentText = nullptr;  // a missing text is empty, not the one before
  cfg.segments.push_back(s);
  cfg.masterAxisRefVel = 2.0;
  return cfg;
}

// Follows one group from the C record to the stored C++ group, then through validation. The state
// goes from UNVALIDATED after configuring to VALID after validating.
TEST_F(FlexCInterfaceTest, AGroupConfiguredFromCIsValidatedAndReadBack) {
  data::FlexProfileCfg cfg = twoSegments("1");
  cfg.masterPosUnit = "not a unit";  // not checked
  data::FlexProfileCfgEvent e;
  e.segment = 1;
  e.type = 5;
  e.flag = 1;
  e.value = 12.5;
  e.eventText = "ev";
  cfg.events.push_back(e);
  // The unit text is accepted because the test leaves checkUnits at its default; with the check
  // on, a bad text refuses the whole record.
  ASSERT_EQ(MOV_KERNEL_AxsFlexprofileConfig(nullptr, "X1", &cfg), 0x00100000u);
  data::FlexProfileAccess state = data::INVALID;
  ASSERT_EQ(MOV_KERNEL_GetFlexProfileAccessState(nullptr, "X1", "1", &state), 0x00100000u);
  EXPECT_EQ(state, data::UNVALIDATED);

  std::shared_ptr<IFlexprofile> basic = m_flexCfg->getFlexprofileMgr()->findProfile(FLEXPROFILE_BASIC);
  FlexprofileGroupData group;
  DiagDataRT diag;
  // Reads the group from the profile object itself, so the conversion is checked without relying
  // on another C function.
  ASSERT_EQ(basic->getGroup("1", group, "", diag), flex_result::OK);
  ASSERT_EQ(group.segments.size(), 2u);
  EXPECT_EQ(group.segmentAddData[0].segmentText, "first");
  EXPECT_EQ(group.segmentAddData[1].segmentText, "");
  EXPECT_EQ(group.units.masterPosUnit, 23u);  // defaults kept
  ASSERT_EQ(group.events.size(), 1u);
  EXPECT_EQ(group.events[0].eTrigger, 4u);  // type 5 arrives as 4 ...
  EXPECT_EQ(group.events[0].uMaster, 0u);   // ... with flag 0
  EXPECT_EQ(group.events[0].dValue, 12.5);
  EXPECT_EQ(group.masterAxisRefVel, 2.0);

  // Event and additional data are emptied together so neither list keeps an entry without its
  // partner. The validation below therefore covers the segments only.
  group.events.clear();
  group.eventAddData.clear();
  DiagCollector collector;
  ASSERT_EQ(basic->setGroup("1", group, "", collector), flex_result::OK);
  EXPECT_EQ(MOV_KERNEL_AxsFlexprofileValidate(nullptr, "X1", "1"), 0x00100000u);
  ASSERT_EQ(MOV_KERNEL_GetFlexProfileAccessState(nullptr, "X1", "1", &state), 0x00100000u);
  EXPECT_EQ(state, data::VALID);
  EXPECT_EQ(MOV_KERNEL_AxsFlexprofileValidate(nullptr, "X1", "7"), 0xF010000Cu);
  EXPECT_EQ(MOV_KERNEL_GetFlexProfileAccessState(nullptr, "X1", "7", &state), 0xF010000Cu);
}

TEST_F(FlexCInterfaceTest, CheckedUnitsMustAllBeUnitTexts) {
  // Stores a reference velocity of 2.0 first; the refused record carries 9.0, so a partly applied
  // configuration would be seen.
  data::FlexProfileCfg good = twoSegments("2");
  ASSERT_EQ(MOV_KERNEL_AxsFlexprofileConfig(nullptr, "X1", &good), 0x00100000u);

  data::FlexProfileCfg cfg = twoSegments("2");
  cfg.masterAxisRefVel = 9.0;
  cfg.checkUnits = true;
  cfg.masterPosUnit = "deg";
  cfg.masterVelUnit = "rpm";
  cfg.slavePosUnit = "deg";
  cfg.slaveVelUnit = "deg/s";
  cfg.slaveAccUnit = "deg/s^2";
  cfg.slaveJerkUnit = "furlong";
  EXPECT_EQ(MOV_KERNEL_AxsFlexprofileConfig(nullptr, "X1", &cfg), 0xF010000Cu);
  std::shared_ptr<IFlexprofile> basic = m_flexCfg->getFlexprofileMgr()->findProfile(FLEXPROFILE_BASIC);
  // Starts at 0, so a read that delivers nothing cannot pass for the expected 2.0.
  double refVel = 0;
  DiagDataRT diag;
  basic->getMasterAxisRefVel("2", refVel, "", diag);
  EXPECT_EQ(refVel, 2.0);  // the previous content stays

  // Only this text changes, which shows that the one bad unit among six caused the refusal.
  cfg.slaveJerkUnit = "deg/s^3";
  EXPECT_EQ(MOV_KERNEL_AxsFlexprofileConfig(nullptr, "X1", &cfg), 0x00100000u);
  FlexprofileGroupUnitsData units;
  basic->getGroupUnitData("2", units, "", diag);
  EXPECT_EQ(units.masterVelUnit, 72u);
  EXPECT_TRUE(units.checkUnits);
  EXPECT_EQ(MOV_KERNEL_AxsFlexprofileConfig(nullptr, "X1", nullptr), 0xF010000Cu);
}

// A missing group name or output pointer would be read or written through
// a null pointer: each is refused as an invalid argument and nothing is
// touched.
TEST_F(FlexCInterfaceTest, NullGroupNamesAndOutputsAreRefused) {
  data::FlexProfileCfg good = twoSegments("1");
  // An unknown group is refused with the same code as a null argument, so the group must exist for
  // the refusals below to come from the nulls.
  ASSERT_EQ(MOV_KERNEL_AxsFlexprofileConfig(nullptr, "X1", &good), 0x00100000u);
  // A freshly configured group is UNVALIDATED, so this start value would change if the refused
  // call wrote its output.
  MovFlexProfileAccess state = data::LOCKED_FOR_EDIT;
  EXPECT_EQ(MOV_KERNEL_GetFlexProfileAccessState(nullptr, "X1", nullptr, &state), 0xF010000Cu);
  EXPECT_EQ(state, data::LOCKED_FOR_EDIT);
  EXPECT_EQ(MOV_KERNEL_GetFlexProfileAccessState(nullptr, "X1", "1", nullptr), 0xF010000Cu);
  EXPECT_EQ(MOV_KERNEL_AxsFlexprofileValidate(nullptr, "X1", nullptr), 0xF010000Cu);
  EXPECT_EQ(MOV_KERNEL_GetFlexProfileActiveSegment(nullptr, "X1", nullptr), 0xF010000Cu);
  EXPECT_EQ(MOV_KERNEL_GetFlexProfileState(nullptr, "X1", 0, nullptr), 0xF010000Cu);
  // Selector 2 is answered when the pointer is valid, so this refusal is due to the null output.
  EXPECT_EQ(MOV_KERNEL_GetCamInState(nullptr, "X1", 2, nullptr), 0xF010000Cu);
  EXPECT_EQ(MOV_KERNEL_GetCamInState(nullptr, "X1", 0, nullptr), 0xF010000Cu);
  EXPECT_EQ(MOV_KERNEL_GetFlexProfileEventConditionControl(nullptr, "X1", nullptr), 0xF010000Cu);
  // The group is untouched by the refusals.
  EXPECT_EQ(MOV_KERNEL_AxsFlexprofileValidate(nullptr, "X1", "1"), 0x00100000u);
}

TEST_F(FlexCInterfaceTest, TheCamInProfileGetsItsCamSegmentWithTheConfiguration) {
  std::shared_ptr<IFlexprofile> camIn = m_flexCfg->getFlexprofileMgr()->findProfile(FLEXPROFILE_CAM_IN);
  ASSERT_TRUE(camIn);
  // No test code fills these groups; all four must already hold their segment. The vectors are new
  // in each pass, so nothing from the group before is counted.
  for (const char* name : {"0", "1", "2", "3"}) {
    std::vector<::FML_SegmentDescriptor> segments;
    std::vector<FlexprofileSegmentAddData> add;
    DiagDataRT diag;
    ASSERT_EQ(camIn->getGroupSegments(name, segments, add, "", diag), flex_result::OK);
    // Asserted rather than expected, because the lines below index the first element.
    ASSERT_EQ(segments.size(), 1u) << name;
    EXPECT_EQ(segments[0].eLawType, 1u);
    EXPECT_EQ(add[0].law, 8u);
  }
}

}  // namespace
}  // namespace motion::sync

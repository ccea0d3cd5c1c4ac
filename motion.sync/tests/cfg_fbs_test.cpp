// The FlatBuffers form of the axis sync configuration inside a coupling
// table: round trip, defaults, templates and refused values.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "axs_cfg_sync_motion_generated.h"
#include "diagnosis_generated.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/provider_new/provider_helper.h"
#include "motion/core/unit_helper.h"
#include "motion/sync/sync_axs_cfg.h"
#include "sync_fixture.h"
#include "testing/fp_guard.h"

using namespace motion::sync;
namespace fb = motion::sync::fbtypes;

namespace {

// Collects what the code under test reports through its reply function. Besides recording, the
// callback checks that the result is DL_INVALID_VALUE and that the main and detailed diagnosis
// codes are the two fixed values, so a test needs to look only at the text and the number of
// calls.
struct Reply {
  int calls = 0;
  std::string text;
  // The returned callback captures this object by pointer, so the Reply has to outlive each call
  // that is handed the function. A call counts even when one of the checks in it fails, because
  // the counter is raised first. The text holds the last reply only and is an empty string when
  // the diagnosis carries no description.
  SyncAxsCfg::ReplyFct fct() {
    return [this](comm::datalayer::DlResult r, const comm::datalayer::Variant* v) {
      ++calls;
      EXPECT_EQ(r, comm::datalayer::DL_INVALID_VALUE);
      ASSERT_NE(v, nullptr);
      const auto* d = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(v->getData());
      EXPECT_EQ(d->mainDiagnosisCode(), 0x090F0051u);
      EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C570101u);
      text = d->dynamicDescription() ? d->dynamicDescription()->str() : "";
    };
  }
};

// Gives the tests a way from an object to bytes and back: write() serialises a configuration,
// table() verifies the bytes and gives the type-erased root that extractFBS takes, and sync()
// gives typed access to the same bytes for checking single fields.
class CfgFbsTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override { sync_test::Kernel::get().install(); }
  // A coupling table holding cfg's form in slot 1.
  std::vector<std::uint8_t> write(const SyncAxsCfg& cfg, const void* templ = nullptr, const std::string& address = "") {
    // The offset starts as null and stays so when the template asks for nothing; the finished
    // table then has no sync part, and sync() returns null for it.
    flatbuffers::FlatBufferBuilder b;
    flatbuffers::Offset<void> out;
    EXPECT_EQ(SyncAxsCfg::createFBS(address, "", b, templ, out, &cfg, reply.fct()), comm::datalayer::DL_OK);
    // FlatBuffers does not allow a string or another table to be built while a table is open, so
    // the sync part and this name must both be complete before the coupling table's builder
    // starts.
    const auto name = b.CreateString("kernel");
    // The open table's builder object, as the kernel's coupling node hands it.
    fb::AxsCfgCouplingSlotsBuilder main(b);
    main.add_kernelSlot0(name);
    SyncAxsCfg::addFBStoMain(&main, out);
    b.Finish(main.Finish());
    // The bytes are copied out because the builder, which owns the buffer, ends with this
    // function.
    return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
  }
  // Pointers from here and from sync() point into the vector, so it has to live as long as they
  // are used. The verifier gets no file identifier, and a failed check is reported without
  // stopping the test.
  const void* table(const std::vector<std::uint8_t>& buf) {
    flatbuffers::Verifier v(buf.data(), buf.size());
    EXPECT_TRUE(v.VerifyBuffer<fb::AxsCfgCouplingSlots>(nullptr));
    return flatbuffers::GetRoot<flatbuffers::Table>(buf.data());
  }
  const fb::AxsCfgSyncMotion* sync(const std::vector<std::uint8_t>& buf) {
    return flatbuffers::GetRoot<fb::AxsCfgCouplingSlots>(buf.data())->syncMotion();
  }
  sync_test::TestAxis axis{"Axis_1"};
  Reply reply;
};

// With an empty address no axis units apply, so the numbers pass unchanged in both directions and
// can be compared exactly. The first limit, velNeg, travels as velMin and the second, velPos, as
// velMax.
TEST_F(CfgFbsTest, RoundTripWithAnEmptyAddressKeepsSIValues) {
  SyncAxsCfg cfg(&axis);
  cfg.setDynSyncLim({1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
  cfg.setDynSynchronisationSyncWinModulo(7.5);
  // This value and the two below differ from what a new object holds, so a field lost on the way
  // would show up in the object read back.
  cfg.setDynSynchronisationMethod(ONE_STEP);
  cfg.setSlaveCantFollowErrorReaction(CREATE_ERROR);
  cfg.setSlaveCantFollowMessageType(MESSAGE);
  const auto buf = write(cfg);
  const auto* s = sync(buf);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->dynSynchronisation()->lim()->velMin(), 1.0);
  EXPECT_EQ(s->dynSynchronisation()->lim()->velMax(), 2.0);
  SyncAxsCfg back(&axis);
  EXPECT_EQ(SyncAxsCfg::extractFBS("", "", table(buf), &back, reply.fct()), comm::datalayer::DL_OK);
  const auto l = back.getDynSyncLim();
  EXPECT_EQ(l.velNeg, 1.0);
  EXPECT_EQ(l.jerkDec, 6.0);
  EXPECT_EQ(back.getDynSynchronisationSyncWinModulo(), 7.5);
  EXPECT_EQ(back.getDynSynchronisationMethod(), ONE_STEP);
  EXPECT_EQ(back.getSlaveCantFollowErrorReaction(), CREATE_ERROR);
  EXPECT_EQ(back.getSlaveCantFollowMessageType(), MESSAGE);
  EXPECT_EQ(reply.calls, 0);
}

TEST_F(CfgFbsTest, DefaultsOfTheTableDifferFromTheObject) {
  SyncAxsCfg cfg(&axis);
  cfg.setSlaveCantFollowErrorReaction(KEEP_SYNCHRONIZED);
  const auto buf = write(cfg);
  const auto* exceeded = sync(buf)->errorReaction()->slaveLimitsExceeded();
  ASSERT_NE(exceeded, nullptr);
  // FlatBuffers leaves out a scalar that equals its schema default, and the accessor would then
  // return that default anyway. Only CheckField tells an absent field from a stored one; the cast
  // is needed because generated tables inherit Table privately.
  EXPECT_FALSE(reinterpret_cast<const flatbuffers::Table*>(exceeded)->CheckField(fb::AxsCfgErrReactionSlaveLimExceeded::VT_REACTION));
  EXPECT_FALSE(reinterpret_cast<const flatbuffers::Table*>(exceeded)->CheckField(fb::AxsCfgErrReactionSlaveLimExceeded::VT_MESSAGETYPE));
  // A new object starts with TRY_TO_RESYNC; the table without fields means
  // KEEP_SYNCHRONIZED and WARNING.
  SyncAxsCfg back(&axis);
  EXPECT_EQ(back.getSlaveCantFollowErrorReaction(), TRY_TO_RESYNC);
  // Set to something other than WARNING so that the check below proves the absent field overwrites
  // the object's value and does not just leave it.
  back.setSlaveCantFollowMessageType(NONE);
  EXPECT_EQ(SyncAxsCfg::extractFBS("", "", table(buf), &back, reply.fct()), comm::datalayer::DL_OK);
  EXPECT_EQ(back.getSlaveCantFollowErrorReaction(), KEEP_SYNCHRONIZED);
  EXPECT_EQ(back.getSlaveCantFollowMessageType(), WARNING);
}

TEST_F(CfgFbsTest, TemplateDecidesWhatIsBuilt) {
  SyncAxsCfg cfg(&axis);
  // A template holding only dynSynchronisation.
  flatbuffers::FlatBufferBuilder t;
  // The table is empty on purpose: its presence in the template selects the part, and the values
  // written come from the configuration.
  const auto dyn = fb::CreateAxsCfgDynSynchronisation(t);
  const auto sm = fb::CreateAxsCfgSyncMotion(t, 0, dyn);
  t.Finish(fb::CreateAxsCfgCouplingSlots(t, 0, sm));
  // The template points into the builder's buffer, so the builder has to stay alive and unchanged
  // until write() is done.
  const auto* templ = flatbuffers::GetRoot<flatbuffers::Table>(t.GetBufferPointer());
  const auto buf = write(cfg, templ);
  EXPECT_EQ(sync(buf)->errorReaction(), nullptr);
  EXPECT_NE(sync(buf)->dynSynchronisation(), nullptr);
  // A template without slot 1: nothing built.
  flatbuffers::FlatBufferBuilder e;
  e.Finish(fb::CreateAxsCfgCouplingSlots(e, e.CreateString("x")));
  // write() expects DL_OK here too: a template that leaves out the sync part is a valid request
  // with an empty result.
  const auto none = write(cfg, flatbuffers::GetRoot<flatbuffers::Table>(e.GetBufferPointer()));
  EXPECT_EQ(sync(none), nullptr);
}

// What the registration functions cannot follow: no configuration, no
// reply function, no diagnosis object. Each answers without reading it.
TEST_F(CfgFbsTest, AMissingConfigurationReplyOrDiagnosisIsNotFollowed) {
  flatbuffers::FlatBufferBuilder b;
  flatbuffers::Offset<void> out;
  // Without a template everything is asked for, so the missing configuration is needed and the
  // call is refused. This refusal shows only in the result and the null offset; the reply function
  // is not called.
  EXPECT_EQ(SyncAxsCfg::createFBS("", "", b, nullptr, out, nullptr, reply.fct()), comm::datalayer::DL_INVALID_VALUE);
  EXPECT_TRUE(out.IsNull());
  EXPECT_EQ(reply.calls, 0);
  {
    // A template without the sync part asks for nothing: no configuration is read.
    flatbuffers::FlatBufferBuilder t;
    t.Finish(fb::CreateAxsCfgCouplingSlots(t, t.CreateString("kernel")));
    std::vector<std::uint8_t> templ(t.GetBufferPointer(), t.GetBufferPointer() + t.GetSize());
    EXPECT_EQ(SyncAxsCfg::createFBS("", "", b, table(templ), out, nullptr, reply.fct()), comm::datalayer::DL_OK);
    EXPECT_TRUE(out.IsNull());
  }
  // The fifth value is velMin; -2.0 is refused when read, which gives extractFBS a reason to
  // reply.
  const auto lim = fb::CreateAxsCfgDynSynchronisationLim(b, 0, 0, 0, 0, -2.0, 0);
  fb::AxsCfgDynSynchronisationBuilder db(b);
  db.add_lim(lim);
  const auto dyn = db.Finish();
  b.Finish(fb::CreateAxsCfgCouplingSlots(b, 0, fb::CreateAxsCfgSyncMotion(b, 0, dyn)));
  std::vector<std::uint8_t> buf(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  SyncAxsCfg cfg(&axis);
  // The reply function is empty here, so the refusal has to come back as the result alone, without
  // a call through it. The limit keeps the 0.0 of a new object.
  EXPECT_EQ(SyncAxsCfg::extractFBS("", "", table(buf), &cfg, SyncAxsCfg::ReplyFct()), comm::datalayer::DL_INVALID_VALUE);
  EXPECT_EQ(cfg.getDynSyncLimVelNeg(), 0.0);
  // Validation needs a configuration but not a diagnosis object: a missing configuration gives
  // false, while a valid one passes with no place to report to. The axis's own diagnosis stays
  // empty after both calls.
  EXPECT_FALSE(SyncAxsCfg::validateCfg(&axis, nullptr, &axis.dia));
  EXPECT_TRUE(SyncAxsCfg::validateCfg(&axis, &cfg, nullptr));
  EXPECT_TRUE(axis.dia.sent.empty());
}

// Each case builds a table by hand and reads it into an object preset with window 9.0 and velNeg
// 8.0. Those two numbers in the last columns therefore mean that the value was not touched.
TEST_F(CfgFbsTest, ExtractChoosesWindowsAndRefusesBadValues) {
  // ext and plain say whether the extended and the plain window field are present at all; their
  // values count only then. With both present, 5.0 extended and 3.0 plain, the window becomes 5.0.
  struct Case {
    const char* name;
    double velMin;
    bool ext;
    double extValue;
    bool plain;
    double plainValue;
    comm::datalayer::DlResult result;
    const char* text;
    double window;  // afterwards
    double velNeg;  // afterwards
  };
  // A NaN compares false with everything, so a plain test for less than zero would let it through.
  // It has to be refused with the same text as a negative number.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"ExtendedWins", 1.0, true, 5.0, true, 3.0, comm::datalayer::DL_OK, "", 5.0, 1.0},
      {"PlainOnly", 1.0, false, 0, true, 3.0, comm::datalayer::DL_OK, "", 3.0, 1.0},
      {"NoWindowKeepsIt", 1.0, false, 0, false, 0, comm::datalayer::DL_OK, "", 9.0, 1.0},
      {"NegativeVelocity", -2.0, false, 0, false, 0, comm::datalayer::DL_INVALID_VALUE,
       "Negative values are not allowed ,DLResult: DL_INVALID_VALUE", 9.0, 8.0},
      {"NotANumber", nan, false, 0, false, 0, comm::datalayer::DL_INVALID_VALUE,
       "Negative values are not allowed ,DLResult: DL_INVALID_VALUE", 9.0, 8.0},
      // The limits before the refused window stay taken.
      {"NegativeWindow", 1.0, true, -1.0, false, 0, comm::datalayer::DL_INVALID_VALUE,
       "Negative values are not allowed ,DLResult: DL_INVALID_VALUE", 9.0, 1.0},
  };
  for (const Case& c : cases) {
    flatbuffers::FlatBufferBuilder b;
    const auto lim = fb::CreateAxsCfgDynSynchronisationLim(b, 0, 0, 0, 0, c.velMin, 0);
    // Built before the enclosing table is opened, as nested tables must be. Without the extended
    // window the offset is 0, and the field is not added below.
    const auto ext = c.ext ? fb::CreateAxsCfgDynSynchronisationSyncWinMod(b, c.extValue) : 0;
    fb::AxsCfgDynSynchronisationBuilder db(b);
    db.add_lim(lim);
    if (c.plain) {
      // Forcing defaults makes the builder store the field whatever its value, so presence depends
      // on the plain flag alone. It is switched off again right after, so that it affects just
      // this field.
      b.ForceDefaults(true);
      db.add_syncWindowModulo(c.plainValue);
      b.ForceDefaults(false);
    }
    if (c.ext) db.add_syncWindowModuloExtended(ext);
    const auto dyn = db.Finish();
    b.Finish(fb::CreateAxsCfgCouplingSlots(b, 0, fb::CreateAxsCfgSyncMotion(b, 0, dyn)));
    std::vector<std::uint8_t> buf(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
    SyncAxsCfg cfg(&axis);
    cfg.setDynSynchronisationSyncWinModulo(9.0);
    cfg.setDynSyncLimVelNeg(8.0);
    // The reply object is shared by the cases; without clearing, a refused case that sent no reply
    // would pass on the text of the one before it.
    reply.text.clear();
    EXPECT_EQ(SyncAxsCfg::extractFBS("", "", table(buf), &cfg, reply.fct()), c.result) << c.name;
    EXPECT_EQ(reply.text, c.text) << c.name;
    EXPECT_EQ(cfg.getDynSynchronisationSyncWinModulo(), c.window) << c.name;
    EXPECT_EQ(cfg.getDynSyncLimVelNeg(), c.velNeg) << c.name;
  }
}

// Reading is not all or nothing. The reaction and the acceptable limits are taken, the refused
// limit keeps its old value, and what follows the limits is not read any more.
TEST_F(CfgFbsTest, ExtractKeepsWhatItTookBeforeARefusal) {
  flatbuffers::FlatBufferBuilder b;
  const auto exceeded = fb::CreateAxsCfgErrReactionSlaveLimExceeded(b, fb::SlaveCantFollowErrorReaction_CREATE_ERROR,
                                                                    fb::SlaveCantFollowMessageType_MESSAGE);
  const auto reaction = fb::CreateAxsCfgErrReaction(b, exceeded);
  // Here acc is 3.0, velMin is -2.0 and velMax is 4.0, so one bad limit stands among good ones.
  // After the call acc and velPos hold 3.0 and 4.0, and velNeg still holds the preset 8.0.
  const auto lim = fb::CreateAxsCfgDynSynchronisationLim(b, 3.0, 0, 0, 0, -2.0, 4.0);
  const auto dyn = fb::CreateAxsCfgDynSynchronisation(b, lim, 0.0, 0, fb::DynSynchronisationMethod_ONE_STEP);
  b.Finish(fb::CreateAxsCfgCouplingSlots(b, 0, fb::CreateAxsCfgSyncMotion(b, reaction, dyn)));
  std::vector<std::uint8_t> buf(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  SyncAxsCfg cfg(&axis);
  cfg.setDynSyncLimVelNeg(8.0);
  reply.text.clear();
  EXPECT_EQ(SyncAxsCfg::extractFBS("", "", table(buf), &cfg, reply.fct()), comm::datalayer::DL_INVALID_VALUE);
  EXPECT_EQ(reply.text, "Negative values are not allowed ,DLResult: DL_INVALID_VALUE");
  EXPECT_EQ(cfg.getSlaveCantFollowErrorReaction(), SlaveCantFollowErrorReaction::CREATE_ERROR);
  EXPECT_EQ(cfg.getSlaveCantFollowMessageType(), SlaveCantFollowMessageType::MESSAGE);
  EXPECT_EQ(cfg.getDynSyncLimAcc(), 3.0);
  EXPECT_EQ(cfg.getDynSyncLimVelPos(), 4.0);
  EXPECT_EQ(cfg.getDynSyncLimVelNeg(), 8.0);
  // The method comes after the refusal and is not taken.
  EXPECT_EQ(cfg.getDynSynchronisationMethod(), DynSynchronisationMethod::TWO_STEP);
}

// The axis an address names, with its configured units, in the kernel's
// object manager; the provider helper finds the name in the address.
class CfgFbsUnitsTest : public CfgFbsTest {
 protected:
  // A registry of one object: it answers to the name Axis_1 whatever type is asked for, and
  // returns null for other names and for a null name.
  class Objects : public motion::core::obj_manager::IObjectManager {
   public:
    motion::core::IObj* findObject(const char* name, motion::core::ObjectType) const override {
      return name != nullptr && std::string_view(name) == "Axis_1" ? axis : nullptr;
    }
    void getMotionObjectNames(std::vector<std::string>& names, motion::core::ObjectType) const override {
      names.push_back("Axis_1");
    }
    // Not owned. Tests may point it at another axis, and the lookup still goes by the fixed name
    // and not by the name of that object.
    motion::core::IObj* axis = nullptr;
    // The rest of the registry is not used here.
    ::motion::core::MotionResult addObject(const char*, ::motion::core::IObj*, bool) override { return 0xF0500003u; }
    ::motion::core::MotionResult removeObject(const char*) override { return 0xF0500001u; }
    const char* getObjectName(const ::motion::core::IObj*) const override { return nullptr; }
    ::motion::core::MotionResult renameObject(const char*, const char*) override { return 0xF0500001u; }
    const ::motion::core::obj_manager::ObjectMap& getMotionObjectMap() const override { return m_noObjects; }
    const ::motion::core::obj_manager::KinematicsVector& getKinematicsVector() const override { return m_noKinematics; }
    void clearRTMemoryForAllObjects() const override {}
    ::motion::core::MotionResult replaceObject(::motion::core::IObj*, ::motion::core::IObj*) override { return 0xF0500001u; }
    void clearAllObjects() override {}
    ::motion::core::obj_manager::ObjectMap m_noObjects;
    ::motion::core::obj_manager::KinematicsVector m_noKinematics;
};
  // An abbreviation that is not known fails the test but does not stop it, and the result is then
  // whatever the conversion left, starting from UNIT_NONE.
  static motion::core::Unit unitOf(const char* abbreviation) {
    motion::core::Unit u = motion::core::UNIT_NONE;
    EXPECT_TRUE(motion::core::UnitHelper::stringToEnum(abbreviation, u)) << abbreviation;
    return u;
  }
  void fpSetUp() override {
    // The kernel and its factory are shared by the tests of the process, so the helper is
    // registered once, through the initialiser of a static, and not again for each test.
    static const bool once = [] {
      std::unique_ptr<motion::core::IAmCreatable> helper(new motion::core::provider_new::ProviderHelperT());
      sync_test::Kernel::get().factory->registerObj(helper, motion::core::ObjFactoryType::HELPER);
      return true;
    }();
    (void)once;
    CfgFbsTest::fpSetUp();
    objects.axis = &axis;
    sync_test::Kernel::get().ext.objManager = &objects;
    auto* units = axis.cfg.getUnitCfg();
    ASSERT_NE(units, nullptr);
    using motion::core::UnitValueType;
    // Position and velocity differ from SI by a factor of 1000, while acceleration and jerk are
    // already SI. A test can thus see both a converted and an unchanged value.
    ASSERT_TRUE(units->setUnit(UnitValueType::POSITION, unitOf("mm")));
    ASSERT_TRUE(units->setUnit(UnitValueType::VELOCITY, unitOf("mm/s")));
    ASSERT_TRUE(units->setUnit(UnitValueType::ACCELERATION, unitOf("m/s^2")));
    ASSERT_TRUE(units->setUnit(UnitValueType::JERK, unitOf("m/s^3")));
  }
  // The registry is a member of the fixture and ends with it, while the kernel lives on; the
  // pointer is cleared so that it does not dangle into the next test.
  void fpTearDown() override { sync_test::Kernel::get().ext.objManager = nullptr; }
  Objects objects;
};

// The object holds SI values and the table holds the axis's units: 0.1 m/s is written as 100 mm/s
// and a window of 0.36 m as 360 mm, while 3.0 m/s^2 stays 3.0. Tolerances allow for rounding in
// the conversion.
TEST_F(CfgFbsUnitsTest, ValuesOfANamedAxisAreGivenInItsUnitsAndTakenInSI) {
  const std::string address = "motion/axs/Axis_1/cfg/functions/coupling";
  SyncAxsCfg cfg(&axis);
  ASSERT_TRUE(cfg.setDynSyncLim({0.1, 0.2, 3.0, 4.0, 5.0, 6.0}));
  ASSERT_TRUE(cfg.setDynSynchronisationSyncWinModulo(0.36));
  const auto buf = write(cfg, nullptr, address);
  EXPECT_EQ(reply.calls, 0) << reply.text;
  const auto* dyn = sync(buf)->dynSynchronisation();
  ASSERT_NE(dyn, nullptr);
  EXPECT_NEAR(dyn->lim()->velMin(), 100.0, 1e-9);
  EXPECT_NEAR(dyn->lim()->velMax(), 200.0, 1e-9);
  EXPECT_NEAR(dyn->lim()->acc(), 3.0, 1e-12);
  EXPECT_EQ(dyn->lim()->velMinUnit()->str(), "mm/s");
  EXPECT_EQ(dyn->lim()->accUnit()->str(), "m/s^2");
  // The plain window field carries the converted number too, but the unit stands only in the
  // extended one.
  EXPECT_NEAR(dyn->syncWindowModulo(), 360.0, 1e-9);
  EXPECT_EQ(dyn->syncWindowModuloExtended()->unit()->str(), "mm");
  // Read back through the same address: the SI values again.
  SyncAxsCfg back(&axis);
  EXPECT_EQ(SyncAxsCfg::extractFBS(address, "", table(buf), &back, reply.fct()), comm::datalayer::DL_OK);
  const auto l = back.getDynSyncLim();
  EXPECT_NEAR(l.velNeg, 0.1, 1e-12);
  EXPECT_NEAR(l.velPos, 0.2, 1e-12);
  EXPECT_NEAR(l.jerkDec, 6.0, 1e-12);
  EXPECT_NEAR(back.getDynSynchronisationSyncWinModulo(), 0.36, 1e-12);
  EXPECT_EQ(reply.calls, 0);
}

TEST_F(CfgFbsUnitsTest, AddressesOfNoKnownAxisAreRefusedAndChangeNothing) {
  SyncAxsCfg cfg(&axis);
  flatbuffers::FlatBufferBuilder b;
  flatbuffers::Offset<void> out;
  // The lookup of the name fails, so no units can be found for the limits. The call is refused
  // with a reply instead of writing SI numbers as if they were the axis's units.
  EXPECT_EQ(SyncAxsCfg::createFBS("motion/axs/Nobody/cfg/functions/coupling", "", b, nullptr, out, &cfg, reply.fct()),
            comm::datalayer::DL_INVALID_VALUE);
  EXPECT_EQ(reply.text, "Limits conversion from SI units failed ,DLResult: DL_INVALID_VALUE");
  // A table for an unknown axis: its reaction, read first, is taken, its
  // limits are not.
  const auto buf = write(SyncAxsCfg(&axis));
  // Preset to differ from the TRY_TO_RESYNC in the table, so that the check below shows the
  // reaction was really read before the conversion failed.
  cfg.setSlaveCantFollowErrorReaction(CREATE_ERROR);
  cfg.setDynSyncLimVelNeg(8.0);
  EXPECT_EQ(SyncAxsCfg::extractFBS("motion/axs/Nobody/cfg", "", table(buf), &cfg, reply.fct()),
            comm::datalayer::DL_INVALID_VALUE);
  EXPECT_EQ(reply.text, "Conversion to SI units failed ,DLResult: DL_INVALID_VALUE");
  EXPECT_EQ(cfg.getSlaveCantFollowErrorReaction(), TRY_TO_RESYNC);
  EXPECT_EQ(cfg.getDynSyncLimVelNeg(), 8.0);
  // Null tables and configurations change nothing.
  EXPECT_EQ(SyncAxsCfg::extractFBS("", "", nullptr, &cfg, reply.fct()), comm::datalayer::DL_OK);
  // A null builder has to be accepted without being touched; the call passes by not crashing.
  SyncAxsCfg::addFBStoMain(nullptr, out);
}

// The axis configuration an address names: the kernel's object, or null for
// an axis without one; a name no object has leaves the result as it was.
TEST_F(CfgFbsUnitsTest, TheAddressGivesTheAxisConfigurationItNames) {
  motion::core::cfg::IAxsCfg* cfg = nullptr;
  EXPECT_TRUE(SyncAxsCfg::getAxsCfgByAddress("motion/axs/Axis_1/cfg", cfg));
  EXPECT_EQ(cfg, &axis.cfg);
  // An empty address names no axis yet counts as success, and the pointer found before is still
  // there.
  EXPECT_TRUE(SyncAxsCfg::getAxsCfgByAddress("", cfg));
  EXPECT_EQ(cfg, &axis.cfg);
  EXPECT_FALSE(SyncAxsCfg::getAxsCfgByAddress("motion/axs/Nobody/cfg", cfg));
  EXPECT_EQ(cfg, &axis.cfg);
  // An axis that is found but has no configuration. Unlike with an unknown name, the failing call
  // does change the result: it overwrites the earlier pointer with null.
  class Bare : public sync_test::TestAxis {
   public:
    using TestAxis::TestAxis;
    motion::core::cfg::IAxsCfg* getAxsCfg() override { return nullptr; }
  };
  Bare bare("Axis_1");
  objects.axis = &bare;
  EXPECT_FALSE(SyncAxsCfg::getAxsCfgByAddress("motion/axs/Axis_1/cfg", cfg));
  EXPECT_EQ(cfg, nullptr);
  // The bare axis is local to this test, so the registry is pointed back at the fixture's axis
  // before it goes out of scope.
  objects.axis = &axis;
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>

#include "motion/flexprofile/factory.h"
#include "motion/flexprofile/laws.h"
#include "motion/flexprofile/profile.h"
#include "motion/flexprofile/segment.h"
#include "motion/flexprofile/segment_event.h"
#include "profile_fixture.h"
#include "test_cam_data.h"
#include "testing/fp_guard.h"
#include "testing/temp_folder.h"

namespace motion::flexprofile {
namespace {

FML_SegmentDescriptor* descriptor(FML_SegmentLawType type, uint32_t mode = 0, double gain = 2.0,
                                  double range = 4.0) {
  auto* d = new FML_SegmentDescriptor{};
  d->dGain = gain;
  d->dRange = range;
  d->dLambda = 0.5;
  d->eStepMode = mode;
  d->eLawType = type;
  return d;
}

using SegmentTest = testing_support::FpCleanTest;

TEST_F(SegmentTest, LawTypesMakeTheirLaws) {
  struct Case {
    FML_SegmentLawType type;
    const std::type_info& law;
    unsigned camId;
  };
  const Case cases[] = {
      {0x0000, typeid(LawRRsinBestehorn), 0}, {0x0001, typeid(LawTableCam), 1}, {0xA105, typeid(LawTableLin), 5},
      {0x3200, typeid(LawURmodTrapez), 0},   {0x3300, typeid(LawURharmonic), 0}, {0x10100, typeid(LawRRpoly5), 0},
      {0x7200, typeid(LawIntJrk), 0},        {0xA200, typeid(LawTableSpline), 0}, {0x8400, typeid(LawScaledCam), 0},
  };
  testing::TestCamData cams;
  for (const Case& c : cases) {
    Segment sut;
    ASSERT_EQ(sut.setLaw(c.type, nullptr, &cams), K_FML_S_OK) << std::hex << c.type;
    ASSERT_NE(ProfileAccess::law(sut), nullptr);
    EXPECT_EQ(typeid(*ProfileAccess::law(sut)), c.law) << std::hex << c.type;
    unsigned id = 99;
    ProfileAccess::law(sut)->getCamID(&id);
    EXPECT_EQ(id, c.camId);
  }
  for (FML_SegmentLawType bad : {0x0501u, 0x4600u, 0x4700u, 0x9900u, 0x1500u}) {
    Segment sut;
    EXPECT_EQ(sut.setLaw(bad, nullptr, nullptr), K_FML_E_INVALID_MOTION_LAW) << std::hex << bad;
    EXPECT_EQ(ProfileAccess::law(sut), nullptr);
  }
}

TEST_F(SegmentTest, ReinitKeepsTheLawOfTheSameTypeAndReplacesAnother) {
  Segment sut;
  ASSERT_EQ(sut.reinit(descriptor(0x0100), nullptr), K_FML_S_OK);
  Law* first = ProfileAccess::law(sut);
  ASSERT_EQ(sut.reinit(descriptor(0x0100), nullptr), K_FML_S_OK);
  EXPECT_EQ(ProfileAccess::law(sut), first);
  ASSERT_EQ(sut.reinit(descriptor(0x0900), nullptr), K_FML_S_OK);
  EXPECT_EQ(typeid(*ProfileAccess::law(sut)), typeid(LawRRpoly7));
  double g = 0.0, r = 0.0;
  sut.getGain(&g);
  sut.getRange(&r);
  EXPECT_EQ(g, 2.0);
  EXPECT_EQ(r, 4.0);
}

// A value that is not finite would be refused by the law's setter while the
// step took the descriptor and reported success: the step refuses it first
// and keeps its law, its values and its descriptor.
TEST_F(SegmentTest, ADescriptorValueThatIsNotFiniteIsRefusedAndNothingChanges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double FML_SegmentDescriptor::*field;
    double value;
  };
  const Case cases[] = {
      {"gain", &FML_SegmentDescriptor::dGain, nan},
      {"range", &FML_SegmentDescriptor::dRange, inf},
      {"left velocity", &FML_SegmentDescriptor::dVelLeft, -inf},
      {"velocity limit", &FML_SegmentDescriptor::dVelLimit, nan},
      {"lambda", &FML_SegmentDescriptor::dLambda, nan},
  };
  for (const Case& c : cases) {
    Segment sut;
    FML_SegmentDescriptor* first = descriptor(0x0100);
    ASSERT_EQ(sut.reinit(first, nullptr), K_FML_S_OK);
    Law* law = ProfileAccess::law(sut);
    std::unique_ptr<FML_SegmentDescriptor> bad(descriptor(0x0900));
    (*bad).*c.field = c.value;
    EXPECT_EQ(sut.reinit(bad.get(), nullptr), K_FML_E_INVALIDARG) << c.what;
    EXPECT_EQ(ProfileAccess::law(sut), law) << c.what;
    EXPECT_EQ(sut.getDescriptor(), first) << c.what;
    double g = 0.0;
    sut.getGain(&g);
    EXPECT_EQ(g, 2.0) << c.what;
  }
}

// A step without a law (or without a descriptor) has nothing to work on:
// its law operations answer a failure instead of reaching through null, and
// a target that is no number is refused before it reaches the cycle's maths.
TEST_F(SegmentTest, AStepWithoutALawRefusesItsLawOperations) {
  Segment empty;
  double v = 7.0;
  EXPECT_EQ(empty.reinit(nullptr, nullptr), K_FML_E_INVALIDARG);
  EXPECT_EQ(empty.setGain(1.0), K_FML_E_FAIL);
  EXPECT_EQ(empty.getGain(&v), K_FML_E_FAIL);
  EXPECT_EQ(empty.setGainD(10000.0), K_FML_E_FAIL);
  EXPECT_EQ(empty.setRange(1.0), K_FML_E_FAIL);
  EXPECT_EQ(empty.getRange(&v), K_FML_E_FAIL);
  EXPECT_EQ(empty.setRangeD(10000.0), K_FML_E_FAIL);
  EXPECT_EQ(empty.setStartPosXd(10000.0), K_FML_E_FAIL);
  EXPECT_EQ(empty.setStartPosY(1.0), K_FML_E_FAIL);
  EXPECT_EQ(empty.setStartPosYd(10000.0), K_FML_E_FAIL);
  EXPECT_EQ(empty.changeCamTable(0x0001), K_FML_E_FAIL);
  EXPECT_FALSE(empty.isPosInRangeD(0.0));
  EXPECT_EQ(empty.setTargetPosX(NAN), K_FML_E_INVALIDARG);
  EXPECT_EQ(empty.setTargetPosY(INFINITY), K_FML_E_INVALIDARG);
  ASSERT_EQ(empty.setTargetPosX(1.5), K_FML_S_OK);
  EXPECT_EQ(empty.setTargetPosX(NAN), K_FML_E_INVALIDARG);
  empty.getTargetPosXd(&v);
  EXPECT_EQ(v, 15000.0);  // kept
}

// A value the law refuses while it takes the descriptor (here a point of its
// table that is no number) fails the step's set-up: the step does not take
// the descriptor and report success with a law that lacks the value.
TEST_F(SegmentTest, AValueTheLawRefusesFailsTheSetUp) {
  Segment sut;
  FML_SegmentDescriptor* first = descriptor(0xA100);
  double good[] = {0.0, 0.0, 1.0, 2.0};
  first->pdPointTable = good;
  first->uNumPoints = 4;
  ASSERT_EQ(sut.reinit(first, nullptr), K_FML_S_OK);
  double bad[] = {0.0, 0.0, NAN, 2.0};
  std::unique_ptr<FML_SegmentDescriptor> d(descriptor(0xA100));
  d->pdPointTable = bad;
  d->uNumPoints = 4;
  EXPECT_EQ(sut.reinit(d.get(), nullptr), K_FML_E_INVALIDARG);
  EXPECT_EQ(sut.getDescriptor(), first);
}

TEST_F(SegmentTest, StepModeFourUsesTargetPositions) {
  Segment sut;
  ASSERT_EQ(sut.reinit(descriptor(0x0100, 4, 7.5, 2.25), nullptr), K_FML_S_OK);
  double g = 0.0, r = 0.0, tx = 0.0, ty = 0.0;
  sut.getGain(&g);
  sut.getRange(&r);
  sut.getTargetPosXd(&tx);
  sut.getTargetPosYd(&ty);
  EXPECT_EQ(g, 1.0);
  EXPECT_EQ(r, 1.0);
  EXPECT_EQ(ty, 75000.0);
  EXPECT_EQ(tx, 22500.0);
  FML_SegmentDescriptor* bad = descriptor(0x0100, 5);
  EXPECT_EQ(sut.reinit(bad, nullptr), K_FML_E_INVALID_STEPMODE);
  delete bad;  // not taken
  // On a new step the law is made before the step mode is refused, and stays.
  Segment fresh;
  FML_SegmentDescriptor* mode5 = descriptor(0x0100, 5);
  EXPECT_EQ(fresh.reinit(mode5, nullptr), K_FML_E_INVALID_STEPMODE);
  delete mode5;
  ASSERT_NE(ProfileAccess::law(fresh), nullptr);
  EXPECT_EQ(typeid(*ProfileAccess::law(fresh)), typeid(LawRRpoly5));
  EXPECT_EQ(fresh.getDescriptor(), nullptr);
  FML_SegmentDescriptor* nan = descriptor(0x0100, 0, NAN);
  EXPECT_EQ(sut.reinit(nan, nullptr), K_FML_E_INVALIDARG);
  delete nan;
  sut.getGain(&g);
  EXPECT_EQ(g, 1.0);  // configuration kept
}

TEST_F(SegmentTest, TenThousandthsForms) {
  Segment sut;
  ASSERT_EQ(sut.reinit(descriptor(0x0100), nullptr), K_FML_S_OK);
  sut.setGainD(12345.0);
  double g = 0.0;
  sut.getGain(&g);
  EXPECT_DOUBLE_EQ(g, 1.2345);
  sut.setGain(1.23456);
  sut.getGainD(&g);
  EXPECT_EQ(g, 12345.0);
  sut.setStartPosY(0.12345);
  double y = 0.0;
  sut.getStartPosYd(&y);
  EXPECT_DOUBLE_EQ(y, 1234.5);
  sut.setTargetPosY(0.12345);
  sut.getTargetPosYd(&y);
  EXPECT_EQ(y, 1234.0);
  sut.setStartPosXd(10000.0);
  sut.setRange(2.0);
  EXPECT_TRUE(sut.isPosInRangeD(10000.0));
  EXPECT_TRUE(sut.isPosInRangeD(29999.0));
  EXPECT_FALSE(sut.isPosInRangeD(30000.0));
  EXPECT_FALSE(sut.isPosInRange(NAN));
}

TEST_F(SegmentTest, FileTableSurvivesADescriptorWithoutTable) {
  std::string pattern = testing_support::tempPattern("segment-XXXXXX");
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string path = std::string(pattern) + "/t.csv";
  std::ofstream(path) << "0,0\n0.5,1\n1,2\n1.5,4\n";
  Segment sut;
  FML_SegmentDescriptor* d = descriptor(0xA100);
  std::string name = path;
  d->pcFileName = name.data();
  ASSERT_EQ(sut.reinit(d, nullptr), K_FML_S_OK);
  auto* table = static_cast<LawTable*>(ProfileAccess::law(sut));
  EXPECT_DOUBLE_EQ(table->calculateNF(0, 1.0 / 3.0), 0.25);  // 0, 1, 2, 4 over 4
  FML_SegmentValidStatus s = 9;
  table->checkValid(&s);
  EXPECT_EQ(s, K_FML_VALID);
  Segment missing;
  FML_SegmentDescriptor* m = descriptor(0xA000);
  std::string nowhere = std::string(pattern) + "/none.csv";
  m->pcFileName = nowhere.data();
  EXPECT_EQ(missing.reinit(m, nullptr), K_FML_E_FAIL);
  EXPECT_EQ(ProfileAccess::law(missing), nullptr);
  delete m;
  std::filesystem::remove_all(pattern);
}

TEST_F(SegmentTest, CamTableStepsRunStopAndChangeTables) {
  testing::TestCamData cams;
  cams.addTable(0, {0, 100000000});
  cams.addTable(1, {0, 50000000});
  Segment sut;
  ASSERT_EQ(sut.reinit(descriptor(0x0001), &cams), K_FML_S_OK);
  EXPECT_EQ(sut.onRun(), K_FML_S_OK);
  EXPECT_EQ(cams.usage(0), 1);
  EXPECT_EQ(sut.onRun(), K_FML_S_OK);  // 0x00A10002 answered as success
  EXPECT_EQ(sut.onStop(), K_FML_S_OK);
  EXPECT_EQ(cams.usage(0), 0);
  EXPECT_EQ(sut.changeCamTable(0x0002), K_FML_S_OK);
  EXPECT_EQ(sut.changeCamTable(0x0100), K_FML_E_INVALID_MOTION_LAW);
  EXPECT_EQ(sut.changeCamTable(0x0000), K_FML_S_OK);  // cam number 0: no table behind it
  unsigned id = 9;
  ProfileAccess::law(sut)->getCamID(&id);
  EXPECT_EQ(id, 0u);
  FML_SegmentValidStatus status = K_FML_VALID;
  ProfileAccess::law(sut)->checkValid(&status);
  EXPECT_EQ(status, K_FML_INVALID_TABLE);
  EXPECT_EQ(sut.changeCamTable(0x0002), K_FML_S_OK);
  EXPECT_EQ(sut.onRun(), K_FML_S_OK);
  EXPECT_EQ(cams.usage(1), 1);
  cams.setUsage(0, -1);
  Segment blocked;
  blocked.reinit(descriptor(0x0001), &cams);
  EXPECT_EQ(blocked.onRun(), K_FML_E_CAMTABLE_ALREADY_IN_USE);
  Segment empty;
  EXPECT_EQ(empty.onRun(), K_FML_S_OK);
}

TEST_F(SegmentTest, FactoryMakesItsShareOfTheLawTypes) {
  for (FML_SegmentLawType type : {0x0000u, 0x4600u, 0x4700u, 0x7000u, 0x3700u, 0x8400u, 0x3000u}) {
    ILaw* law = Factory::createLaw(type);
    EXPECT_NE(law, nullptr) << std::hex << type;
    Factory::deleteLaw(law);
  }
  EXPECT_EQ(typeid(*std::unique_ptr<ILaw>(Factory::createLaw(0x4600))), typeid(LawPoly4Type2));
  for (FML_SegmentLawType type : {0x3100u, 0x3200u, 0x3300u, 0x3600u, 0x7100u, 0x7200u, 0xA000u, 0xA200u, 0x0001u,
                                  0x9900u, 0x10100u}) {
    EXPECT_EQ(Factory::createLaw(type), nullptr) << std::hex << type;
  }
  Factory::deleteLaw(nullptr);
  IGear* gear = Factory::createGear();
  ASSERT_NE(gear, nullptr);
  Factory::deleteGear(gear);
  Factory::deleteGear(nullptr);
}

// --- events ---------------------------------------------------------------------------------

std::unique_ptr<SegmentEvent> event(uint32_t trigger, double value, uint32_t master = 0) {
  // The classes the profile makes per trigger kind.
  std::unique_ptr<SegmentEvent> e;
  switch (trigger) {
    case 1: e = std::make_unique<SegmentEvtAbsSlave>(); break;
    case 2: e = std::make_unique<SegmentEvtRelSlave>(); break;
    case 3: e = std::make_unique<SegmentEvtAbsMaster>(); break;
    case 4: e = std::make_unique<SegmentEvtRelMaster>(); break;
    default: e = std::make_unique<SegmentEvent>(); break;
  }
  FML_EventDescriptor d{};
  d.eTrigger = trigger;
  d.dValue = value;
  d.uMaster = master;
  e->init(&d);
  return e;
}

bool step(SegmentEvent& e, double master, double masterDelta, double slave = 0.0, double slaveDelta = 0.0) {
  const double mp[2] = {master, master};
  const double md[2] = {masterDelta, masterDelta};
  bool fired = false;
  EXPECT_EQ(e.process(fired, mp, md, &slave, &slaveDelta), K_FML_S_OK);
  return fired;
}

using EventTest = testing_support::FpCleanTest;

TEST_F(EventTest, AbsoluteMasterAcrossTheModuloWrap) {
  auto e = event(3, 10.0);
  e->setMasterModulo(0, 360.0);
  const double start[2] = {355.0, 355.0};
  e->reset(start, start, start);
  EXPECT_FALSE(step(*e, 5.0, 10.0));
  EXPECT_TRUE(step(*e, 15.0, 10.0));
  auto low = event(3, 2.0);
  low->setMasterModulo(0, 360.0);
  low->reset(start, start, start);
  EXPECT_TRUE(step(*low, 5.0, 10.0));
  auto back = event(3, 2.0);
  back->setMasterModulo(0, 360.0);
  const double five[2] = {5.0, 5.0};
  back->reset(five, five, five);
  EXPECT_TRUE(step(*back, 355.0, -10.0));
  auto plain = event(3, 10.0);
  plain->setMasterModuloMode(0, false);
  plain->reset(start, start, start);
  EXPECT_TRUE(step(*plain, 5.0, -350.0));
}

TEST_F(EventTest, RelativeMasterReportsTheFraction) {
  auto e = event(4, 3.0);
  EXPECT_FALSE(step(*e, 0.0, 1.0));
  EXPECT_FALSE(step(*e, 0.0, 1.0));
  EXPECT_TRUE(step(*e, 0.0, 2.0));
  double f = 0.0;
  e->getDetails(&f);
  EXPECT_DOUBLE_EQ(f, 0.5);
  auto back = event(4, -3.0);
  EXPECT_FALSE(step(*back, 0.0, -2.0));
  EXPECT_TRUE(step(*back, 0.0, -2.0));
  back->getDetails(&f);
  EXPECT_DOUBLE_EQ(f, 0.5);
  EXPECT_FALSE(step(*back, 0.0, 0.0));  // only in a cycle in which the master moved
}

TEST_F(EventTest, RelativeSlaveAndTheBaseEvent) {
  auto zero = event(2, 0.0);
  EXPECT_TRUE(step(*zero, 0.0, 0.0, 0.0, 0.0));
  auto slave = event(2, 1.5);
  EXPECT_FALSE(step(*slave, 0.0, 0.0, 0.0, 1.0));
  EXPECT_TRUE(step(*slave, 0.0, 0.0, 0.0, 1.0));
  auto none = event(0, 1.0);
  EXPECT_FALSE(step(*none, 1e6, 1e6, 1e6, 1e6));
  double d = 0.0;
  EXPECT_EQ(none->getDetails(&d), K_FML_S_OK);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(none->getDetails(nullptr), K_FML_E_INVALIDARG);
  EXPECT_EQ(none->setMasterModulo(2, 360.0), K_FML_E_INVALIDARG);
  Profile profile;
  FML_EventDescriptor unknown{};
  unknown.eTrigger = 5;
  EXPECT_EQ(profile.addEvent(0, &unknown), K_FML_E_EVTCHECK_TRIGGER_INVALID);
  EXPECT_EQ(profile.numEvents(0), 0u);
  bool locked = true;
  none->lock();
  none->isLocked(&locked);
  EXPECT_TRUE(locked);
  none->unlock();
  none->isLocked(&locked);
  EXPECT_FALSE(locked);
}

TEST_F(EventTest, AbsoluteSlaveForwardsAndBackwards) {
  auto e = event(1, 50.0);
  const double zero[2] = {0.0, 0.0};
  double s = 40.0;
  e->reset(zero, zero, &s);
  EXPECT_TRUE(step(*e, 0.0, 0.0, 55.0, 15.0));
  EXPECT_FALSE(step(*e, 0.0, 0.0, 60.0, 5.0));
  EXPECT_TRUE(step(*e, 0.0, 0.0, 45.0, -15.0));
}

TEST_F(EventTest, MasterEventsWithAMasterBeyondTheTwoReadMasterZero) {
  // The positions come in arrays of two; a descriptor naming another master
  // must not read past them (it follows master 0).
  struct Case {
    uint32_t trigger;
    double value;
  };
  const Case cases[] = {{3, 10.0}, {4, 3.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    auto e = event(c.trigger, c.value, 7);
    e->setMasterModuloMode(0, false);
    const double start[2] = {0.0, 100.0};
    e->reset(start, start, start);
    const double pos[2] = {12.0, 100.0};
    const double delta[2] = {12.0, 0.0};
    double slave = 0.0;
    bool fired = false;
    EXPECT_EQ(e->process(fired, pos, delta, &slave, &slave), K_FML_S_OK);
    EXPECT_TRUE(fired);
  }
}

TEST_F(EventTest, InitWithoutADescriptorIsRefusedAndKeepsTheCopy) {
  // init copies through the pointer it is given; a null one must not be read.
  auto e = event(3, 10.0, 1);
  EXPECT_EQ(e->init(nullptr), K_FML_E_INVALIDARG);
  FML_EventDescriptor* held = nullptr;
  ASSERT_EQ(e->getDescriptor(&held), K_FML_S_OK);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->eTrigger, 3u);
  EXPECT_EQ(held->dValue, 10.0);
  EXPECT_EQ(held->uMaster, 1u);
  SegmentEvent fresh;
  EXPECT_EQ(fresh.init(nullptr), K_FML_E_INVALIDARG);
  EXPECT_EQ(fresh.getSegNr(), 0u);
}

TEST_F(EventTest, DetailsWithoutAPlaceToWriteAreRefusedByEveryKind) {
  // The relative master kind answers its own fraction; a null out is
  // refused there as in the base, not written through.
  for (uint32_t trigger : {0u, 1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(trigger);
    auto e = event(trigger, 3.0);
    EXPECT_EQ(e->getDetails(nullptr), K_FML_E_INVALIDARG);
    double d = -1.0;
    EXPECT_EQ(e->getDetails(&d), K_FML_S_OK);
    EXPECT_EQ(d, 1.0);
  }
}

TEST_F(EventTest, RelativeMasterWithoutATriggerPointNeverFires) {
  // A trigger value that is neither above, below nor equal to zero.
  auto e = event(4, std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(step(*e, 0.0, 1.0));
  EXPECT_FALSE(step(*e, 0.0, -5.0));
  double f = 0.0;
  ASSERT_EQ(e->getDetails(&f), K_FML_S_OK);
  EXPECT_EQ(f, 1.0);
}

}  // namespace
}  // namespace motion::flexprofile

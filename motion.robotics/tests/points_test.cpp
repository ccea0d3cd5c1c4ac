// Point collections: the name rule, the operations with their dirty flag,
// the bound on points, and the points file through the persistence table.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/persistence_helper_itf.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/dia/dia.h"
#include "motion/core/diag_collector.h"
#include "motion/core/i_obj.h"
#include "motion/core/provider_new/provider_helper.h"
#include "motion/core/unit_helper.h"
#include "motion/robotics/frame.h"
#include "motion/robotics/point_collection/point_collection_manager.h"
#include "motion/robotics/provider/fb_helper.h"
#include "cmdKinMoveToPointData_generated.h"
#include "pointCollection_generated.h"
#include "testing/fp_guard.h"

// Exercises the robot point store from several sides: the collection with its dirty flag, the
// process-wide Frame that hands out helpers, the conversion between points and flatbuffers, and
// saving and loading through a table of persistence callbacks. The fixtures put their helpers into
// the Frame before a test and take them out afterwards, because the tested code looks them up
// there. The persistence tests add an extension handle and a file table held in a map, so a load
// runs from the phase parameter through the file lookup and the flatbuffer reader into the
// collection. The point bound is static state too, so tests that lower it restore it on leaving
// their scope.
const motion::core::IAmCreatable* kernelParameterHelper();

namespace {

using namespace motion::robotics::point_collection;
using motion::core::cmd::Meaning;
namespace core = motion::core;
using motion::robotics::Frame;

// A coordinate in its base unit, metre or degree.
double baseValue(const LengthOrAngle& v) {
  // Far outside any real position, so a conversion that fails and leaves out untouched cannot pass
  // for a coordinate in the caller's comparison.
  double out = -1.0e300;
  // The target unit has to match the kind of value, since toUnit refuses a unit of the other kind.
  const bool angle = v.getType() == motion::core::UNIT_OBJ_ROTATIONAL;
  EXPECT_TRUE(v.toUnit(angle ? motion::core::UNIT_DEG : motion::core::UNIT_M, out));
  return out;
}

// Publishes the addresses of its own members in the process-wide Frame. The teardown has to
// withdraw them, or the next test would find pointers into a destroyed fixture.
class WithHelpers : public testing_support::FpCleanTest {
 protected:
  // The conversion and persistence fixtures override this hook and call it themselves; without
  // that call their tests would run with no helpers in the Frame.
  void fpSetUp() override {
    Frame::getInstance().setProviderHelper(&providerHelper);
    Frame::getInstance().setUnitHelper(&unitHelper);
    // This helper is a function-local static, so unlike the two members it outlives the fixture.
    Frame::getInstance().setParameterHelper(kernelParameterHelper());
  }
  void fpTearDown() override {
    Frame::getInstance().setProviderHelper(nullptr);
    Frame::getInstance().setUnitHelper(nullptr);
    Frame::getInstance().setParameterHelper(nullptr);
  }
  // Builds a point with a single X coordinate in metres. Coordinates are keyed by meaning, so a
  // test adds more of them by emplacing under another meaning.
  static PointData at(double xMetre, ReferenceSystem ref = ReferenceSystem::ACS) {
    PointData d;
    d.position.emplace(Meaning::X, LengthOrAngle(xMetre, core::UNIT_OBJ_LINEAR));
    d.referenceSystem = ref;
    return d;
  }
  core::provider_new::ProviderHelperT providerHelper;
  core::UnitHelperT unitHelper;
};

using RoboticsPointNames = WithHelpers;

TEST_F(RoboticsPointNames, FollowTheRule) {
  // The length limit is tested from both sides, 64 characters accepted and 65 refused, and the
  // first character apart from the rest: p_1-a passes while _p and -p fail. C3 84 is a complete
  // two-byte UTF-8 letter and may lead a name; 85 alone is a continuation byte with nothing before
  // it and is refused.
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"", false},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"_p", false},
      {"-p", false},
      {"p_1-a", true},
      {"p 1", false},
      {"p.1", false},
      {"\xC3\x84pfel", true},
      {"\x85p", false},
      {"../p", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PointCollection::isValidPointName(c.name), c.valid) << c.name;
  }
  // The rule is evaluated with the Frame's provider helper. When that is missing the answer must
  // be a refusal, even for a name that breaks no rule.
  Frame::getInstance().setProviderHelper(nullptr);
  EXPECT_FALSE(PointCollection::isValidPointName("P1")) << "no helper, no valid name";
}

using RoboticsPoints = WithHelpers;

TEST_F(RoboticsPoints, OperationsAndTheDirtyFlag) {
  PointCollectionConfig part;
  // The flag belongs to the part, the points to the collection. Changes made through this shared
  // pointer have to show up in the part's flag.
  std::shared_ptr<PointCollection> c = part.getPointCollection();
  EXPECT_FALSE(part.getDirtyFlag());
  ASSERT_EQ(c->addPoint("P1", at(1.0)), STS_OK);
  EXPECT_TRUE(part.getDirtyFlag());
  // Lowered here so that the check after the refused duplicate and the rename onto itself shows
  // that neither of them raised it.
  part.clearDirtyFlag();
  EXPECT_EQ(c->addPoint("P1", at(2.0)), E_POINT_ALREADY_EXISTS);
  // Starts at 9, so the 1.0 read back must come from the collection; 2.0 would mean the refused
  // addition had overwritten the point.
  PointData out = at(9.0);
  ASSERT_EQ(c->getPointData("P1", out), STS_OK);
  EXPECT_DOUBLE_EQ(baseValue(out.position.at(Meaning::X)), 1.0) << "the first point's data stays";
  EXPECT_EQ(c->renamePoint("P1", "P1"), STS_OK);
  EXPECT_FALSE(part.getDirtyFlag()) << "renaming onto its own name changes nothing";
  ASSERT_EQ(c->addPoint("P2", at(2.0)), STS_OK);
  EXPECT_EQ(c->renamePoint("P1", "P2"), E_POINT_ALREADY_EXISTS);
  // Two faults at once: Q does not exist and the new name contains a space. The name rule answers
  // first; with the valid name R in the next call the missing point is reported.
  EXPECT_EQ(c->renamePoint("Q", "bad name"), E_INVALID_POINT_NAME);
  EXPECT_EQ(c->renamePoint("Q", "R"), E_POINT_NOT_FOUND);
  // P2 first gets X and Y, then a point with X alone. A size of 1 afterwards shows that an update
  // replaces the whole coordinate map, since merging would leave 2.
  PointData xyz = at(1.0);
  xyz.position.emplace(Meaning::Y, LengthOrAngle(2.0, core::UNIT_OBJ_LINEAR));
  ASSERT_EQ(c->updatePointData("P2", xyz), STS_OK);
  ASSERT_EQ(c->updatePointData("P2", at(5.0)), STS_OK);
  ASSERT_EQ(c->getPointData("P2", out), STS_OK);
  EXPECT_EQ(out.position.size(), 1u) << "coordinates absent from the new data disappear";
  // A failed lookup must not touch the caller's object, so the marker 7.0 has to survive.
  PointData untouched = at(7.0);
  EXPECT_EQ(c->getPointData("missing", untouched), E_POINT_NOT_FOUND);
  EXPECT_DOUBLE_EQ(baseValue(untouched.position.at(Meaning::X)), 7.0);
  c->deleteAllPoints();
  part.clearDirtyFlag();
  // This second clearing finds no points and a lowered flag, so it alone can have raised the flag
  // checked next.
  c->deleteAllPoints();
  EXPECT_TRUE(part.getDirtyFlag()) << "even an empty collection's clearing counts as a change";
}

TEST_F(RoboticsPoints, TheBoundRefusesAnAdditionAndChangesNothing) {
  // The bound is shared by all collections of the process. Restoring it in a destructor also
  // covers the early return of a failed ASSERT, which would otherwise leave later tests with a
  // bound of 2.
  struct Restore {
    ~Restore() { PointCollection::maxPoints() = DEFAULT_MAX_POINTS; }
  } restore;
  EXPECT_EQ(PointCollection::maxPoints().load(), 10000u) << "the default";
  PointCollection::maxPoints() = 2;
  PointCollectionConfig part;
  auto c = part.getPointCollection();
  ASSERT_EQ(c->addPoint("A", at(1.0)), STS_OK);
  ASSERT_EQ(c->addPoint("B", at(2.0)), STS_OK);
  part.clearDirtyFlag();
  EXPECT_EQ(c->addPoint("C", at(3.0)), E_POINT_LIMIT_REACHED);
  // With A and B stored the collection is full, yet A is answered as a duplicate and not as one
  // too many: the existing name is checked before the bound.
  EXPECT_EQ(c->addPoint("A", at(3.0)), E_POINT_ALREADY_EXISTS) << "a name taken stays the first answer";
  EXPECT_FALSE(c->hasPoint("C"));
  EXPECT_FALSE(part.getDirtyFlag());
  EXPECT_EQ(c->getAllPoints().size(), 2u);
  // Deleting A takes the count from 2 to 1, so the C refused before now fits. The bound applies to
  // the points stored, not to the additions made so far.
  ASSERT_EQ(c->deletePoint("A"), STS_OK);
  EXPECT_EQ(c->addPoint("C", at(3.0)), STS_OK);
}

TEST_F(RoboticsPoints, ACollectionHeldLongerThanItsPartStaysUsable) {
  // Declared outside the block, so the part is destroyed while the collection lives on. The
  // addition below must still have something valid to notify; a plain reference back to the part
  // would dangle here.
  std::shared_ptr<PointCollection> held;
  {
    PointCollectionConfig part;
    held = part.getPointCollection();
  }
  EXPECT_EQ(held->addPoint("P1", at(1.0)), STS_OK) << "the change notification outlives the part";
}

// Nodes change the points on the provider's thread while the kernel reads and
// clears the part's flag on its own: every change made after the last
// clearing is seen (the sanitizer presets show a plain flag).
TEST_F(RoboticsPoints, TheFlagIsSetAndClearedFromTwoThreads) {
  PointCollectionConfig part;
  const std::shared_ptr<PointCollection> c = part.getPointCollection();
  constexpr int kPoints = 2000;
  // Both are atomic because two threads touch them, so the test's own bookkeeping adds no race to
  // what a sanitizer sees.
  std::atomic<bool> done{false};
  std::atomic<long> seen{0};
  // Plays the kernel: polls the flag and clears it. Many additions may fall between two polls, so
  // seen counts clearings, not changes, and can end far below 2000; the test asks just for more
  // than zero.
  std::thread kernel([&] {
    while (!done.load()) {
      if (part.getDirtyFlag()) {
        part.clearDirtyFlag();
        ++seen;
      }
    }
  });
  for (int i = 0; i < kPoints; ++i) ASSERT_EQ(c->addPoint("P" + std::to_string(i), at(1.0)), STS_OK);
  // The adds may all be over before the reader runs once: the last change is
  // still to be seen and cleared.
  while (part.getDirtyFlag()) std::this_thread::yield();
  // Must come after the wait above. With the reader already stopped nobody would clear the flag,
  // and that loop would never end.
  done.store(true);
  kernel.join();
  EXPECT_GT(seen.load(), 0);
  EXPECT_EQ(c->getAllPointNames().size(), static_cast<std::size_t>(kPoints));
  // With the second thread joined, the flag is tried once more from a single thread, this time
  // raised by a deletion.
  part.clearDirtyFlag();
  ASSERT_EQ(c->deletePoint("P0"), STS_OK);
  EXPECT_TRUE(part.getDirtyFlag());
}

// The bundle thread replaces the frame's point-collection manager and helpers
// in start and stop while the provider thread and command preparation take
// them: each reader gets a whole manager it can go on using, or none.
TEST_F(RoboticsPoints, TheFramesManagerAndHelpersAreReplacedWhileOthersReadThem) {
  Frame& frame = Frame::getInstance();
  // The fixture's teardown does not reset the modulo pointer, so the test remembers the value it
  // found and puts it back at the end.
  const motion::core::IAmCreatable* const moduloBefore = frame.getModulo();
  constexpr int kRounds = 5000;
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!done.load()) {
      // The reader's own shared_ptr keeps the manager alive even if the writer replaces it a
      // moment later, so the cast below works on a live object.
      std::shared_ptr<IPointCollectionManager> mgr = frame.getPointCollectionManager();
      // Null is a legal answer while the manager is taken out. Bad is a pointer that is set but
      // does not lead to a PointCollectionManager.
      if (mgr && dynamic_cast<PointCollectionManager*>(mgr.get()) == nullptr) ++bad;
      const motion::core::IAmCreatable* modulo = frame.getModulo();
      // The writer stores either the unit helper's address or null, so another address counts as
      // bad.
      if (modulo != nullptr && modulo != &unitHelper) ++bad;
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    // The manager is null in every third round, the modulo in every second, so the writer passes
    // through all combinations: at i = 0 both are set, at 1 the modulo is null, at 2 the manager,
    // at 5 both.
    frame.setPointCollectionManager(i % 3 == 2 ? nullptr : std::make_shared<PointCollectionManager>());
    frame.setModulo(i % 2 == 0 ? &unitHelper : nullptr);
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  frame.setPointCollectionManager(nullptr);
  frame.setModulo(moduloBefore);
}

TEST_F(RoboticsPoints, AssignmentAddsAndKeepsOwnData) {
  PointCollectionConfig source;
  PointCollectionConfig target;
  // B exists on both sides with different values, 2.0 here and 20.0 in the target, which shows
  // whose data wins. A and C exist on one side each, which makes the expected total 3.
  source.getPointCollection()->addPoint("A", at(1.0));
  source.getPointCollection()->addPoint("B", at(2.0));
  target.getPointCollection()->addPoint("B", at(20.0));
  target.getPointCollection()->addPoint("C", at(3.0));
  // The target's flag is still up from its own additions. Lowering the source's makes the two
  // differ, so the check after the assignment can tell a copied flag from one left alone.
  source.clearDirtyFlag();
  // The cast selects the assignment that takes the configuration base class.
  target = static_cast<const core::cfg::IExtCfgBase&>(source);
  PointData b;
  ASSERT_EQ(target.getPointCollection()->getPointData("B", b), STS_OK);
  EXPECT_DOUBLE_EQ(baseValue(b.position.at(Meaning::X)), 20.0);
  EXPECT_EQ(target.getPointCollection()->getAllPoints().size(), 3u);
  EXPECT_FALSE(target.getDirtyFlag()) << "the flag follows the source";

  // Onto itself every point exists already: nothing changes, the flag stays.
  target.setDirtyFlag();
  // Source and target are now one object. An assignment that emptied the target before copying, or
  // that reset the flag, would show in the checks below.
  target = static_cast<const core::cfg::IExtCfgBase&>(target);
  EXPECT_EQ(target.getPointCollection()->getAllPoints().size(), 3u);
  ASSERT_EQ(target.getPointCollection()->getPointData("B", b), STS_OK);
  EXPECT_DOUBLE_EQ(baseValue(b.position.at(Meaning::X)), 20.0);
  EXPECT_TRUE(target.getDirtyFlag());
}

TEST_F(RoboticsPoints, LengthOrAngleConvertsPositionUnitsOnly) {
  // The kind of value follows from the unit given: 5 mm becomes a linear value of 0.005 m, and 90
  // deg further down a rotational one.
  auto mm = LengthOrAngle::create(5.0, core::UNIT_MM);
  ASSERT_TRUE(mm.has_value());
  EXPECT_NEAR(baseValue(*mm), 0.005, 1e-15);
  EXPECT_EQ(mm->getType(), core::UNIT_OBJ_LINEAR);
  double out = -1.0;
  EXPECT_TRUE(mm->toUnit(core::UNIT_M, out));
  EXPECT_NEAR(out, 0.005, 1e-15);
  // Set back to a marker, so the refused conversion can be shown to leave the output as it was.
  out = -1.0;
  EXPECT_FALSE(mm->toUnit(core::UNIT_DEG, out));
  EXPECT_EQ(out, -1.0);
  auto deg = LengthOrAngle::create(90.0, core::UNIT_DEG);
  ASSERT_TRUE(deg.has_value());
  EXPECT_EQ(deg->getType(), core::UNIT_OBJ_ROTATIONAL);
  // A velocity is neither a length nor an angle, so no value is created at all.
  EXPECT_FALSE(LengthOrAngle::create(1.0, core::UNIT_MM_PER_S).has_value());
}

// A units helper with fixed answers: X in mm, AX1 in deg, nothing else.
class FixedUnits : public IUnitCfgHelper {
 public:
  // False says that the kinematics has no unit for this meaning. An entry that names no unit
  // either cannot be resolved then, which the NoCfg case below relies on with meaning 1.
  bool getUnit(const Meaning& m, core::Unit& u) const override {
    if (m == Meaning::X) u = core::UNIT_MM;
    else if (m == Meaning::AX1) u = core::UNIT_DEG;
    else return false;
    return true;
  }
  bool getPosUnit(core::Unit& u) const override { u = core::UNIT_MM; return true; }
  bool getOriUnit(core::Unit& u) const override { u = core::UNIT_DEG; return true; }
};

namespace rp = motion::robotics::provider;
namespace fbt = motion::robotics::fbtypes;
using comm::datalayer::DlResult;

class RoboticsPointConversion : public WithHelpers {
 protected:
  void fpSetUp() override {
    WithHelpers::fpSetUp();
    // A new collector for each test, so the exact lists compared in the tests hold nothing from an
    // earlier one.
    diag = std::make_unique<core::DiagCollector>();
  }
  struct Entry {
    // A plain int, so that tests can write numbers the schema's enum does not have, such as 60 or
    // -3.
    int meaning;
    double value;
    const char* unit;  // null: absent
  };
  // Adds one point to the builder without finishing the buffer, so a test can put several into one
  // list or finish on a single one. The reader accepts the default ref 2; tests pass 4 to get an
  // unknown reference system.
  static flatbuffers::Offset<fbt::Point> point(flatbuffers::FlatBufferBuilder& b, const char* name,
                                               const std::vector<Entry>& entries, int ref = 2) {
    // The entries are completed and their offsets collected before the vector is made, because
    // flatbuffers does not allow one object to be built while another is still open.
    std::vector<flatbuffers::Offset<fbt::PositionEntry>> e;
    for (const Entry& x : entries) {
      e.push_back(fbt::CreatePositionEntryDirect(b, static_cast<core::fbtypes::Meaning>(x.meaning), x.value, x.unit));
    }
    // In the given order: the reader must not rely on a sorted vector.
    return fbt::CreatePointDirect(b, name, fbt::CreatePosition(b, b.CreateVector(e)),
                                  static_cast<fbt::ReferenceSystem>(ref));
  }
  // The builder must be finished before this call, since pointer and size describe the finished
  // buffer.
  static comm::datalayer::Variant value(flatbuffers::FlatBufferBuilder& b) {
    comm::datalayer::Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  }
  // Joins name and text of each diagnosis in one string, so a single comparison covers number,
  // order and wording.
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& d : diag->getAllDiag()) t.push_back(d.uri + ": " + d.text);
    return t;
  }
  FixedUnits units;
  rp::DiagCollectorPtr diag;
  const rp::FbHelper fb;
};

TEST_F(RoboticsPointConversion, RoundTripKeepsBaseValuesSortedByName) {
  // The points go in as B, A, AB and are expected back as A, AB, B, so the writer has to sort
  // them.
  rp::PointList in;
  PointData a = at(0.25);
  a.position.emplace(Meaning::AX1, LengthOrAngle(90.0, core::UNIT_OBJ_ROTATIONAL));
  a.userText1 = "pick";
  in.emplace_back("B", a);
  in.emplace_back("A", at(1.0, ReferenceSystem::MCS));
  in.emplace_back("AB", PointData{});
  comm::datalayer::Variant v;
  ASSERT_EQ(fb.toFlatbuffer(in, units, v, diag), comm::datalayer::DL_OK);
  const auto* table = fbt::GetPointCollection(v.getData());
  ASSERT_EQ(table->points()->size(), 3u);
  EXPECT_EQ(table->points()->Get(0)->name()->str(), "A");
  EXPECT_EQ(table->points()->Get(1)->name()->str(), "AB") << "the shorter name first";
  EXPECT_EQ(table->points()->Get(2)->name()->str(), "B");
  const fbt::Point* empty = table->points()->Get(1);
  ASSERT_NE(empty->position(), nullptr);
  ASSERT_NE(empty->position()->entries(), nullptr);
  EXPECT_EQ(empty->position()->entries()->size(), 0u) << "a point without coordinates has an empty vector";
  ASSERT_NE(empty->userText1(), nullptr) << "the texts are always written";
  rp::PointList out;
  ASSERT_EQ(fb.fromFlatbuffer(v, units, out, diag), comm::datalayer::DL_OK);
  ASSERT_EQ(out.size(), 3u);
  // After sorting, out[0] is A with MCS and out[2] is B with its two coordinates. X has the unit
  // mm here, so 0.25 m travels as 250 mm and is scaled back, which is why a tolerance is used.
  EXPECT_EQ(out[0].second.referenceSystem, ReferenceSystem::MCS);
  EXPECT_NEAR(baseValue(out[2].second.position.at(Meaning::X)), 0.25, 1e-12);
  EXPECT_NEAR(baseValue(out[2].second.position.at(Meaning::AX1)), 90.0, 1e-12);
  EXPECT_EQ(out[2].second.userText1, "pick");
  EXPECT_TRUE(diag->getAllDiag().empty());

  // An empty list must still write a points vector of length zero instead of leaving the field
  // null.
  ASSERT_EQ(fb.toFlatbuffer(rp::PointList{}, units, v, diag), comm::datalayer::DL_OK);
  ASSERT_NE(fbt::GetPointCollection(v.getData())->points(), nullptr);
  // Filled with three points first, so the empty result shows that reading replaces the list and
  // does not append to it.
  out = in;
  EXPECT_EQ(fb.fromFlatbuffer(v, units, out, diag), comm::datalayer::DL_OK);
  EXPECT_TRUE(out.empty());
}

// A list of three points whose second is bad: the others are returned and
// each bad part of the second is reported under its name.
TEST_F(RoboticsPointConversion, ABadPointIsLeftOutAndEachOfItsFaultsReported) {
  flatbuffers::FlatBufferBuilder b;
  // P2 carries five faults: an unknown unit, a known unit that is no position unit, the meanings
  // 60 and -3, and reference system 4. P3 holds what is tolerated: an empty unit, X given twice,
  // and meaning 3, which is AX1, with no unit at all.
  std::vector<flatbuffers::Offset<fbt::Point>> pts{
      point(b, "P1", {{0, 1.0, "m"}}),
      point(b, "P2", {{0, 1.0, "parsec"}, {1, 2.0, "mm/s"}, {60, 1.0, "m"}, {-3, 1.0, "m"}}, 4),
      point(b, "P3", {{0, 7.0, ""}, {0, 9.0, "m"}, {3, 45.0, nullptr}}),
  };
  b.Finish(fbt::CreatePointCollection(b, b.CreateVector(pts)));
  rp::PointList out;
  ASSERT_EQ(fb.fromFlatbuffer(value(b), units, out, diag), comm::datalayer::DL_OK_WITH_ERRORS);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].first, "P1");
  EXPECT_EQ(out[1].first, "P3");
  // 7.0 with the helper's mm gives 0.007 m. The later X entry of 9 m is dropped silently, as the
  // expected diagnoses below name P2 alone.
  EXPECT_NEAR(baseValue(out[1].second.position.at(Meaning::X)), 0.007, 1e-15)
      << "the first entry of a meaning is kept, an empty unit is the kinematics' mm";
  // An absent unit is treated like an empty one: the helper gives deg for AX1, so 45.0 stays 45.0.
  EXPECT_NEAR(baseValue(out[1].second.position.at(Meaning::AX1)), 45.0, 1e-12);
  const std::vector<std::string> expected = {
      "P2: unknown unit: parsec", "P2: unsupported unit: mm/s", "P2: encountered Meaning undefined",
      "P2: encountered Meaning undefined", "P2: unknown ReferenceSystem enum value: 4"};
  // The order is that of the checks: the entries as they stand in the buffer, then the reference
  // system. Reading a point therefore goes on after its first fault.
  EXPECT_EQ(texts(), expected);
  // The detail code goes with the kind of fault: the two unit faults share one, the two undefined
  // meanings another, and the reference system has its own. The main code is the same for all
  // five.
  const struct {
    std::uint32_t detail;
  } details[] = {{0x0C560236u}, {0x0C560236u}, {0x0C560270u}, {0x0C560270u}, {0x0C550410u}};
  ASSERT_EQ(diag->getAllDiag().size(), std::size(details));
  for (std::size_t i = 0; i < std::size(details); ++i) {
    EXPECT_EQ(diag->getAllDiag()[i].mainCode, 0x090E0005u) << i;
    EXPECT_EQ(diag->getAllDiag()[i].detailedCode, details[i].detail) << i;
  }

  // The same without a collector: the same result, nothing recorded.
  const rp::DiagCollectorPtr none;
  out.clear();
  EXPECT_EQ(fb.fromFlatbuffer(value(b), units, out, none), comm::datalayer::DL_OK_WITH_ERRORS);
  EXPECT_EQ(out.size(), 2u);
}

TEST_F(RoboticsPointConversion, ASinglePointFailsWithItsCodeAndLeavesTheOutputAlone) {
  // One fault per row. NoCfg asks for the unit of meaning 1, which the helper does not know, and
  // is answered as a submodule failure; the other three are faults in the data itself and give an
  // invalid value.
  const struct {
    const char* name;
    std::vector<Entry> entries;
    int ref;
    DlResult result;
    std::string text;
  } cases[] = {
      {"Ref", {}, 4, comm::datalayer::DL_INVALID_VALUE, "Ref: unknown ReferenceSystem enum value: 4"},
      {"Unit", {{0, 1.0, "lightyear"}}, 2, comm::datalayer::DL_INVALID_VALUE, "Unit: unknown unit: lightyear"},
      {"NoCfg", {{1, 1.0, ""}}, 2, comm::datalayer::DL_SUBMODULE_FAILURE, "NoCfg: internal error"},
      {"Undef", {{55, 1.0, "m"}}, 2, comm::datalayer::DL_INVALID_VALUE, "Undef: encountered Meaning undefined"},
  };
  for (const auto& c : cases) {
    // The rows share one collector. Without emptying it, the exact comparison below would also
    // find the line of the row before.
    diag->clear();
    flatbuffers::FlatBufferBuilder b;
    b.Finish(point(b, c.name, c.entries, c.ref));
    // A single point is all or nothing, unlike a list, which leaves out the bad ones and returns
    // the rest: on failure the pair must still say Kept.
    std::pair<std::string, PointData> out{"Kept", at(3.0)};
    EXPECT_EQ(fb.fromFlatbuffer(value(b), units, out, diag), c.result) << c.name;
    EXPECT_EQ(out.first, "Kept") << c.name;
    EXPECT_EQ(texts(), std::vector<std::string>{c.text}) << c.name;
  }
  // Without the kernel's parameter helper both diagnoses are added.
  Frame::getInstance().setParameterHelper(nullptr);
  diag->clear();
  flatbuffers::FlatBufferBuilder b;
  b.Finish(point(b, "NoHelper", {{0, 1.0, "m"}}));
  std::pair<std::string, PointData> out;
  // One entry gives two diagnoses here: the missing helper is reported as an internal error, then
  // the unchecked meaning as undefined. The overall result is that of the second, an invalid
  // value.
  EXPECT_EQ(fb.fromFlatbuffer(value(b), units, out, diag), comm::datalayer::DL_INVALID_VALUE);
  const std::vector<std::string> both = {"NoHelper: internal error", "NoHelper: encountered Meaning undefined"};
  EXPECT_EQ(texts(), both);
  EXPECT_EQ(diag->getAllDiag()[0].detailedCode, 0x0C560270u);
}

TEST_F(RoboticsPointConversion, EveryReadRefusesWhatIsNoPointValueWithoutADiagnosis) {
  comm::datalayer::Variant text;
  text.setValue(std::string("P1"));
  // The string above is refused by its variant type. These bytes are labelled as a flatbuffer, so
  // the reader has to check the content itself to refuse them.
  const char junk[] = "not a flatbuffer";
  comm::datalayer::Variant garbage;
  garbage.setFlatbuffers(junk, sizeof junk);
  for (const comm::datalayer::Variant* in : {&text, &garbage}) {
    // All three outputs are filled beforehand, so a read that cleared or partly wrote its target
    // before refusing would be noticed.
    rp::PointList list = {{"Kept", at(1.0)}};
    std::pair<std::string, PointData> one{"Kept", at(1.0)};
    motion::robotics::cmd::CmdKinMoveToPointData move;
    move.pointName = "Kept";
    EXPECT_EQ(fb.fromFlatbuffer(*in, units, list, diag), comm::datalayer::DL_TYPE_MISMATCH);
    EXPECT_EQ(fb.fromFlatbuffer(*in, units, one, diag), comm::datalayer::DL_TYPE_MISMATCH);
    EXPECT_EQ(fb.fromFlatbuffer(*in, move, diag), comm::datalayer::DL_TYPE_MISMATCH);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(one.first, "Kept");
    EXPECT_EQ(move.pointName, "Kept");
  }
  // A wrong type is answered by the return code alone: three reads of two inputs leave the
  // collector empty.
  EXPECT_TRUE(diag->getAllDiag().empty());
}

TEST_F(RoboticsPointConversion, MoveToPointDataTakesTheDefaultsAndNeedsItsLimits) {
  motion::robotics::cmd::CmdKinMoveToPointData data;
  {
    flatbuffers::FlatBufferBuilder b;
    // Finished without a single field, so reading it yields the schema's defaults: 1.0 for
    // velocity, acceleration and deceleration, 0.0 for both jerks. The buffered flag is left out
    // below in the same way and reads as true.
    motion::core::fbtypes::DynamicLimitsBuilder limits(b);
    const auto l = limits.Finish();
    const auto name = b.CreateString("Home");
    // Started after the limits and the name are complete, since a table builder must not be open
    // while other objects are written.
    fbt::CmdKinMoveToPointDataBuilder t(b);
    t.add_pointName(name);
    t.add_limits(l);
    b.Finish(t.Finish());
    ASSERT_EQ(fb.fromFlatbuffer(value(b), data, diag), comm::datalayer::DL_OK);
  }
  EXPECT_EQ(data.pointName, "Home");
  EXPECT_EQ(data.limits.vel, 1.0);
  EXPECT_EQ(data.limits.acc, 1.0);
  EXPECT_EQ(data.limits.dec, 1.0);
  EXPECT_EQ(data.limits.jerkAcc, 0.0);
  EXPECT_EQ(data.limits.jerkDec, 0.0);
  EXPECT_TRUE(data.buffered);
  flatbuffers::FlatBufferBuilder b;
  // The offset 0 leaves the limits out altogether. That differs from the empty table above: an
  // empty table means defaults, an absent one is an error.
  b.Finish(fbt::CreateCmdKinMoveToPointDataDirect(b, "Other", 0, false));
  EXPECT_EQ(fb.fromFlatbuffer(value(b), data, diag), comm::datalayer::DL_INVALID_VALUE);
  // Still the name from the successful read above, so the missing limits must be noticed before
  // the output is written.
  EXPECT_EQ(data.pointName, "Home") << "unchanged";
  ASSERT_EQ(diag->getAllDiag().size(), 1u);
  EXPECT_EQ(diag->getAllDiag()[0].mainCode, 0x090F2011u);
  EXPECT_EQ(diag->getAllDiag()[0].detailedCode, 0x0C570101u);
  EXPECT_EQ(diag->getAllDiag()[0].text, "Access of dynamic limits failed");
}

// Units the kinematics does not give: angles in degrees, lengths in metres.
class NoUnits : public IUnitCfgHelper {
 public:
  bool getUnit(const Meaning&, core::Unit&) const override { return false; }
  bool getPosUnit(core::Unit&) const override { return false; }
  bool getOriUnit(core::Unit&) const override { return false; }
};

TEST_F(RoboticsPointConversion, WritingFallsBackToDegreeAndMetre) {
  NoUnits none;
  PointData d = at(0.5);
  d.position.emplace(Meaning::AX1, LengthOrAngle(30.0, core::UNIT_OBJ_ROTATIONAL));
  comm::datalayer::Variant v;
  ASSERT_EQ(fb.toFlatbuffer(std::make_pair(std::string("P"), d), none, v, diag), comm::datalayer::DL_OK);
  const auto* entries = fbt::GetPoint(v.getData())->position()->entries();
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ(entries->Get(0)->unit()->str(), "m");
  // Metre and degree are the base units, so no factor is applied and the values can be compared
  // exactly.
  EXPECT_EQ(entries->Get(0)->value(), 0.5);
  EXPECT_EQ(entries->Get(1)->unit()->str(), "deg");
  EXPECT_EQ(entries->Get(1)->value(), 30.0);

  PointData bad;
  // The cast forces a number into the enum that no enumerator has, so the writer's own check is
  // reached.
  bad.referenceSystem = static_cast<ReferenceSystem>(9);
  comm::datalayer::Variant before;
  before.setValue(std::string("before"));
  EXPECT_EQ(fb.toFlatbuffer(std::make_pair(std::string("Q"), bad), none, before, diag),
            comm::datalayer::DL_INVALID_VALUE);
  EXPECT_EQ(before.getType(), comm::datalayer::VariantType::STRING) << "a failed write leaves the output alone";
  ASSERT_EQ(diag->getAllDiag().size(), 1u);
  EXPECT_EQ(diag->getAllDiag()[0].text, "unknown ReferenceSystem enum value: 9");
}

TEST(RoboticsResultHelper, MapsResultsAndAnyOtherToSubmoduleFailure) {
  // Both enums are fed the same number but give it a different meaning, so each row lists two
  // answers: 2 is an invalid value for a collection and an invalid address for the manager. 7 ends
  // in the general failure on both sides, 4 on the manager's side alone.
  const struct {
    std::uint32_t value;
    DlResult collection;
    DlResult manager;
  } cases[] = {
      {0, comm::datalayer::DL_OK, comm::datalayer::DL_OK},
      {1, comm::datalayer::DL_INVALID_ADDRESS, comm::datalayer::DL_INVALID_HANDLE},
      {2, comm::datalayer::DL_INVALID_VALUE, comm::datalayer::DL_INVALID_ADDRESS},
      {3, comm::datalayer::DL_ALREADY_EXISTS, comm::datalayer::DL_INVALID_HANDLE},
      // A full collection is refused as a full resource.
      {4, comm::datalayer::DL_TOO_MANY_OPERATIONS, comm::datalayer::DL_SUBMODULE_FAILURE},
      {7, comm::datalayer::DL_SUBMODULE_FAILURE, comm::datalayer::DL_SUBMODULE_FAILURE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rp::ResultHelper::toDlResult(static_cast<PointCollectionResult>(c.value)), c.collection) << c.value;
    EXPECT_EQ(rp::ResultHelper::toDlResult(static_cast<IPointCollectionManager::Result>(c.value)), c.manager) << c.value;
  }
}

// A persistence table over a map of files; saving a node address stores
// what the test put under that address.
struct FakePersistence {
  // The callbacks below capture nothing and ignore their handle, so they find the instance through
  // this static pointer. Keep one instance alive at a time: a second would take over the callbacks
  // of the first.
  static FakePersistence*& self() {
    static FakePersistence* s = nullptr;
    return s;
  }
  std::map<std::string, comm::datalayer::Variant> files;
  std::map<std::string, comm::datalayer::Variant> nodes;
  // A path listed here still counts as existing but cannot be loaded, which lets a test tell a
  // failed load from a missing file.
  std::set<std::string> failLoad;
  // One line per save request, holding address and path, so a test checks both in one comparison.
  // A save does not change files.
  std::vector<std::string> saved;
  std::string root;
  // Starts with no callbacks set; the constructor fills in those that most tests need. A test that
  // drives the code into another one has to assign it first, as the root folder test does with
  // PST_getRootPath.
  PersistenceHelperItf table{};
  FakePersistence() {
    self() = this;
    table.handle = this;
    table.PST_fileExists = [](PST_HANDLE, const std::string* p) { return self()->files.count(*p) != 0; };
    // With every folder reported as present, a save has no need to create one.
    table.PST_directoryExists = [](PST_HANDLE, const std::string*) { return true; };
    table.PST_loadDataType = [](PST_HANDLE, const std::string* p, comm::datalayer::Variant* v,
                                comm::datalayer::Variant*) -> DLR_RESULT {
      auto it = self()->files.find(*p);
      if (it == self()->files.end() || self()->failLoad.count(*p) != 0) return DL_FAILED;
      *v = it->second;
      return DL_OK;
    };
    table.PST_saveDataaddress = [](PST_HANDLE, const std::string* a, const std::string* p) -> DLR_RESULT {
      self()->saved.push_back(*a + " -> " + *p);
      return DL_OK;
    };
  }
  ~FakePersistence() { self() = nullptr; }
};

// A kinematics object as the kernel hands it to load and save.
class NamedKin : public core::IObj {
 public:
  // The diagnosis is the one place where this object keeps its name, so load and save have to take
  // the name for the file path from there.
  explicit NamedKin(const std::string& name) { m_dia.init(name, core::ObjectType::Kinematics); }
  core::ObjectType getObjectType() const override { return core::ObjectType::Kinematics; }
  core::IObjAxs* toIObjAxs() override { return nullptr; }
  core::IObjKin* toIObjKin() override { return nullptr; }
  core::dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<core::ErrLevel>* getErrLevel() const override {
    // Static, so the returned pointer stays valid. The level reads NONE throughout, as setErrLevel
    // below changes nothing and says so with false.
    static const std::atomic<core::ErrLevel> level{core::ErrLevel::NONE};
    return &level;
  }
  bool setErrLevel(core::ErrLevel, bool) override { return false; }
  core::dia::Dia m_dia;
};

// The kernel's extension handle as far as the load and save functions use
// it: the extension configuration manager that reads their parameter.
class CfgOnlyExt : public core::IMotionExt {
 public:
  core::job::SectionManager* getSectionMgr() const override { return nullptr; }
  void* getJobDataMgr() const override { return nullptr; }
  core::IObjFactory* getObjFactory() const override { return nullptr; }
  core::cmd::IGenericCmdFactory* getGenericCmdFactory() const override { return nullptr; }
  core::cmd::IGenericCmdOptionFactory* getGenericCmdOptionFactory() const override { return nullptr; }
  core::obj_manager::IObjectManager* getObjManager() const override { return nullptr; }
  core::cfg::IExtCfgMgr* getExtCfgMgr() const override { return &cfgs; }
  core::data::IExtDataMgr* getExtDataMgr() const override { return nullptr; }
  core::data_mgr::IDataProviderMgr* getDataProviderMgr() const override { return nullptr; }
  core::SdkInterfaceImpl* getSdkInterface() const override { return nullptr; }
  core::MotionResult init(core::ISystem*) override { return 0; }
  // Mutable because the const getter above has to hand out a pointer to a non-const manager.
  mutable core::cfg::ExtCfgMgr cfgs;
};

class RoboticsPointPersistence : public WithHelpers {
 protected:
  void fpSetUp() override {
    Frame::getInstance().setMotionExtIF(&ext);
    WithHelpers::fpSetUp();
    Frame::getInstance().setPersistenceHelper(&pst.table);
  }
  // Undoes the setup in reverse order, so the Frame holds no pointer to ext or pst once the
  // members are destroyed.
  void fpTearDown() override {
    Frame::getInstance().setPersistenceHelper(nullptr);
    WithHelpers::fpTearDown();
    Frame::getInstance().setMotionExtIF(nullptr);
  }
  CfgOnlyExt ext;
  // Builds the parameter as load and save receive it; just the phase differs between tests.
  // Reading it back needs the configuration manager in ext, building it does not, as the function
  // called is static.
  static comm::datalayer::Variant phase(const char* p) {
    return core::cfg::ExtCfgMgr::createPersistenceDataS("/cfg", "id", p);
  }
  FakePersistence pst;
};

TEST_F(RoboticsPointPersistence, OnlyTheSavePhaseWritesAndItNamesTheKinematicsFile) {
  PointCollectionConfig part;
  NamedKin kin("Robot1");
  // In the phases where it has nothing to write, saveFct answers with success and not with an
  // error, so the empty list of saves is what shows that it did nothing.
  for (const char* p : {"PREPARE", "VALIDATE", "ACTIVATE", "QUERY"}) {
    EXPECT_EQ(PointCollectionManager::saveFct(&part, kin, kin.m_dia, phase(p)), result::BR_OK) << p;
  }
  EXPECT_TRUE(pst.saved.empty());
  // Lower case here, upper case in the tests below: the phase is matched without regard to case.
  EXPECT_EQ(PointCollectionManager::saveFct(&part, kin, kin.m_dia, phase("save")), result::BR_OK);
  ASSERT_EQ(pst.saved.size(), 1u);
  // The kinematics' name goes into both sides, but the folder before it differs: kin in the node
  // address, Kinematics in the file path.
  EXPECT_EQ(pst.saved[0], "motion/kin/Robot1/cfg/points -> motion/Kinematics/Robot1/Points/points.json");
}

// The points folder is made here below the persistence root: a name that
// would make it climb out of the root is refused there with the folder's
// own failure, and nothing is created. Every other name, dots and
// separators included, is the persistence service's to judge.
TEST_F(RoboticsPointPersistence, APointsFolderOutsideTheRootIsNotCreated) {
  // Process id and test name keep test processes that run at the same time out of each other's
  // folder.
  const std::filesystem::path base = std::filesystem::temp_directory_path() /
      ("robotics-points-" + std::to_string(::getpid()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Leftovers of an aborted run under the same name would let the directory checks below pass on
  // old content.
  std::filesystem::remove_all(base);
  ASSERT_TRUE(std::filesystem::create_directories(base / "root"));
  pst.root = (base / "root").string() + "/";
  // A folder reported as absent makes the save create it itself, and for that it needs the root
  // path.
  pst.table.PST_directoryExists = [](PST_HANDLE, const std::string*) { return false; };
  pst.table.PST_getRootPath = [](PST_HANDLE, std::string* r) -> DLR_RESULT {
    *r = FakePersistence::self()->root;
    return DL_OK;
  };
  struct Case {
    const char* name;
    motion::core::cfg::BackupRestoreResult save;
    // Null stands for a refusal: no folder may appear and no save may be requested.
    const char* createdBelowRoot;
  };
  // The name is placed between motion/Kinematics and Points. With .. that resolves to
  // motion/Points, still below the root. In the last row the four parent steps take back a,
  // Kinematics, motion and the root folder itself, so the path would end in out beside the root.
  // In x..y the dots are part of a name and climb nowhere.
  const Case cases[] = {
      {"..", result::BR_OK, "motion/Points"},
      {".", result::BR_OK, "motion/Kinematics/Points"},
      {"a/b", result::BR_OK, "motion/Kinematics/a/b/Points"},
      {"x..y", result::BR_OK, "motion/Kinematics/x..y/Points"},
      {"a/../../../../out", result::BR_E_FOLDER, nullptr},
  };
  for (const Case& c : cases) {
    pst.saved.clear();
    PointCollectionConfig part;
    part.getPointCollection()->addPoint("Kept", at(1.0));
    NamedKin kin(c.name);
    EXPECT_EQ(PointCollectionManager::saveFct(&part, kin, kin.m_dia, phase("SAVE")), c.save) << c.name;
    EXPECT_TRUE(part.getPointCollection()->hasPoint("Kept")) << c.name << ": a save changes no point";
    if (c.createdBelowRoot != nullptr) {
      EXPECT_TRUE(std::filesystem::is_directory(base / "root" / c.createdBelowRoot)) << c.name;
      EXPECT_EQ(pst.saved.size(), 1u) << c.name;
    } else {
      EXPECT_TRUE(pst.saved.empty()) << c.name;
      EXPECT_FALSE(std::filesystem::exists(base / "out")) << c.name;
    }
    // A load replaces the points whatever follows; the file is the
    // persistence service's to find, and here there is none.
    EXPECT_EQ(PointCollectionManager::loadFct(&part, kin, kin.m_dia, phase("LOAD")), result::BR_NOTHING_RESTORED)
        << c.name;
    EXPECT_FALSE(part.getPointCollection()->hasPoint("Kept")) << c.name;
  }
  std::filesystem::remove_all(base);
}

// Without the kernel's extension configuration manager the parameter cannot
// be read: both refuse with the kernel's code and leave the points alone.
TEST_F(RoboticsPointPersistence, WithoutTheConfigurationManagerTheParameterIsUnreadable) {
  PointCollectionConfig part;
  ASSERT_EQ(part.getPointCollection()->addPoint("Kept", at(1.0)), STS_OK);
  // Withdrawn after the fixture has installed it. The persistence table stays in place, so the
  // refusals below come from the unreadable parameter alone.
  Frame::getInstance().setMotionExtIF(nullptr);
  NamedKin kin("Robot1");
  EXPECT_EQ(PointCollectionManager::saveFct(&part, kin, kin.m_dia, phase("SAVE")), result::BR_E_INVALID_PATH);
  // This refusal comes before the collection is emptied, so Kept survives; a load that gets past
  // the parameter clears the points even if it restores nothing.
  EXPECT_EQ(PointCollectionManager::loadFct(&part, kin, kin.m_dia, phase("LOAD")), result::BR_E_INVALID_PATH);
  EXPECT_TRUE(part.getPointCollection()->hasPoint("Kept"));
  EXPECT_TRUE(pst.saved.empty());
}

TEST_F(RoboticsPointPersistence, LoadRestoresGoodPointsAndReportsTheRest) {
  // Loading converts through the kinematics' units; without a kinematics
  // configuration every entry names its unit.
  flatbuffers::FlatBufferBuilder b;
  namespace fbt = motion::robotics::fbtypes;
  // Makes a position with one X coordinate. Used as an argument below it is complete before the
  // point's own table is started, as flatbuffers requires.
  auto entry = [&](double v, const char* unit) {
    std::vector<flatbuffers::Offset<fbt::PositionEntry>> e{fbt::CreatePositionEntryDirect(b, motion::core::fbtypes::Meaning_X, v, unit)};
    return fbt::CreatePositionDirect(b, &e);
  };
  // With the two appended below, the file holds six points, of which Good and Twice are expected
  // to be restored.
  std::vector<flatbuffers::Offset<fbt::Point>> pts{
      fbt::CreatePointDirect(b, "Good", entry(5.0, "mm"), fbt::ReferenceSystem_ACS),
      fbt::CreatePointDirect(b, "BadUnit", entry(5.0, "parsec"), fbt::ReferenceSystem_ACS),
      fbt::CreatePointDirect(b, "_broken", entry(1.0, "m"), fbt::ReferenceSystem_ACS),
      fbt::CreatePointDirect(b, "BadRef", entry(1.0, "m"), static_cast<fbt::ReferenceSystem>(7)),
  };
  {
    // One meaning twice, and one beyond the last.
    std::vector<flatbuffers::Offset<fbt::PositionEntry>> twice{
        fbt::CreatePositionEntryDirect(b, motion::core::fbtypes::Meaning_X, 1.0, "m"),
        fbt::CreatePositionEntryDirect(b, motion::core::fbtypes::Meaning_X, 2.0, "m")};
    pts.push_back(fbt::CreatePointDirect(b, "Twice", fbt::CreatePosition(b, b.CreateVector(twice)),
                                         fbt::ReferenceSystem_ACS));
    std::vector<flatbuffers::Offset<fbt::PositionEntry>> beyond{
        fbt::CreatePositionEntryDirect(b, static_cast<motion::core::fbtypes::Meaning>(60), 1.0, "m")};
    pts.push_back(fbt::CreatePointDirect(b, "Beyond", fbt::CreatePositionDirect(b, &beyond), fbt::ReferenceSystem_ACS));
  }
  b.Finish(fbt::CreatePointCollectionDirect(b, &pts));
  comm::datalayer::Variant file;
  file.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  // The load finds the file under exactly this string, which contains the name given to the
  // NamedKin below.
  pst.files["motion/Kinematics/Robot1/Points/points.json"] = file;

  PointCollectionConfig part;
  part.getPointCollection()->addPoint("Old", at(1.0));
  NamedKin kin("Robot1");
  EXPECT_EQ(PointCollectionManager::loadFct(&part, kin, kin.m_dia, phase("LOAD")), result::BR_OK);
  auto c = part.getPointCollection();
  EXPECT_FALSE(c->hasPoint("Old")) << "loading replaces the points";
  PointData good;
  ASSERT_EQ(c->getPointData("Good", good), STS_OK);
  EXPECT_NEAR(baseValue(good.position.at(Meaning::X)), 0.005, 1e-15);
  EXPECT_FALSE(c->hasPoint("BadUnit"));
  EXPECT_FALSE(c->hasPoint("_broken"));
  for (const char* refused : {"BadRef", "Beyond"}) EXPECT_FALSE(c->hasPoint(refused)) << refused;
  PointData twice;
  ASSERT_EQ(c->getPointData("Twice", twice), STS_OK) << "a repeated meaning keeps its first entry";
  EXPECT_EQ(baseValue(twice.position.at(Meaning::X)), 1.0);
  // BadRef and Beyond stand after _broken in the file, yet the name is reported last. The whole
  // file is converted first, which finds bad units, meanings and reference systems; names are
  // judged afterwards, when the points are added to the collection.
  EXPECT_EQ(kin.m_dia.getDetailedDiagCode(), 0x0C560410u) << "the broken name is the last refusal";

  // The same part with another kinematics, whose path matches no file. Good and Twice are still in
  // the collection at this point, so finding it empty afterwards shows that a load clears before
  // it knows whether there is a file.
  NamedKin other("Robot2");
  EXPECT_EQ(PointCollectionManager::loadFct(&part, other, other.m_dia, phase("LOAD")), result::BR_NOTHING_RESTORED);
  EXPECT_TRUE(part.getPointCollection()->getAllPoints().empty()) << "a missing file leaves the collection empty";
}

// A file with more points than the collection takes: the points up to the
// bound are restored, and the rest is reported once, not once per point.
TEST_F(RoboticsPointPersistence, AFileBeyondTheBoundIsReportedOnce) {
  struct Restore {
    ~Restore() { PointCollection::maxPoints() = DEFAULT_MAX_POINTS; }
  } restore;
  PointCollection::maxPoints() = 2;
  flatbuffers::FlatBufferBuilder b;
  namespace fbt = motion::robotics::fbtypes;
  std::vector<flatbuffers::Offset<fbt::Point>> pts;
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    std::vector<flatbuffers::Offset<fbt::PositionEntry>> e{
        fbt::CreatePositionEntryDirect(b, motion::core::fbtypes::Meaning_X, 1.0, "m")};
    pts.push_back(fbt::CreatePointDirect(b, name, fbt::CreatePositionDirect(b, &e), fbt::ReferenceSystem_ACS));
  }
  b.Finish(fbt::CreatePointCollectionDirect(b, &pts));
  comm::datalayer::Variant file;
  file.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  pst.files["motion/Kinematics/Robot1/Points/points.json"] = file;
  PointCollectionConfig part;
  NamedKin kin("Robot1");
  // Two of five points restored still counts as a successful load; the loss shows in the
  // kinematics' diagnosis alone.
  EXPECT_EQ(PointCollectionManager::loadFct(&part, kin, kin.m_dia, phase("LOAD")), result::BR_OK);
  EXPECT_EQ(part.getPointCollection()->getAllPoints().size(), 2u);
  EXPECT_EQ(kin.m_dia.getDetailedDiagCode(), 0x0C560410u);
  // C and not E: the refusals of D and E must not replace the first one. The 4 in the text is the
  // collection's result for a reached bound, the same number the result table above maps to too
  // many operations.
  EXPECT_EQ(kin.m_dia.getDescription(), "C, Detail: Error 4 restoring point [Robot1]")
      << "the first point beyond the bound is the last one reported";
}

TEST_F(RoboticsPointPersistence, EveryLoadThatRestoresNothingLeavesTheCollectionEmpty) {
  const char junk[] = "{ not a point collection";
  // The variant is labelled as a flatbuffer but its bytes are none, so the file loads without
  // error and the failure comes from the conversion.
  comm::datalayer::Variant junkFile;
  junkFile.setFlatbuffers(junk, sizeof junk);
  const std::string path = "motion/Kinematics/R/Points/points.json";
  // The rows stop the load at different stages: no service, no file, a file that cannot be loaded,
  // content that cannot be converted. In the last row the file is there, so the missing service
  // must be what is reported.
  const struct {
    const char* what;
    bool withPersistence;
    bool fileThere;
    bool loadFails;
    motion::core::cfg::BackupRestoreResult result;
  } cases[] = {
      {"content not convertible", true, true, false, result::BR_E_CONVERT},
      {"file not loadable", true, true, true, result::BR_E_LOAD},
      {"file missing", true, false, false, result::BR_NOTHING_RESTORED},
      {"no persistence service", false, true, false, result::BR_E_NO_PERSISTENCE},
  };
  for (const auto& c : cases) {
    // The rows share the fixture's table, so files and failures set for the previous row are
    // removed first.
    pst.files.clear();
    pst.failLoad.clear();
    if (c.fileThere) pst.files[path] = junkFile;
    if (c.loadFails) pst.failLoad.insert(path);
    Frame::getInstance().setPersistenceHelper(c.withPersistence ? &pst.table : nullptr);
    PointCollectionConfig part;
    part.getPointCollection()->addPoint("Held", at(1.0));
    NamedKin kin("R");
    EXPECT_EQ(PointCollectionManager::loadFct(&part, kin, kin.m_dia, phase("LOAD")), c.result) << c.what;
    // Held must be gone in each row, even without a persistence service, so the collection has to
    // be emptied before any of these failures ends the load.
    EXPECT_TRUE(part.getPointCollection()->getAllPoints().empty()) << c.what;
    if (c.loadFails) {
      EXPECT_EQ(kin.m_dia.getMainDiagCode(), 0x090F0054u) << c.what;
      EXPECT_EQ(kin.m_dia.getDetailedDiagCode(), 0x0C560224u) << c.what;
    }
  }
  // The last row leaves the Frame without a persistence helper, so the table is put back.
  Frame::getInstance().setPersistenceHelper(&pst.table);
}

TEST_F(RoboticsPointPersistence, LoadBeyondTheBoundRestoresUpToIt) {
  struct Restore {
    ~Restore() { PointCollection::maxPoints() = DEFAULT_MAX_POINTS; }
  } restore;
  PointCollection::maxPoints() = 2;
  flatbuffers::FlatBufferBuilder b;
  namespace fbt = motion::robotics::fbtypes;
  std::vector<flatbuffers::Offset<fbt::Point>> pts;
  // The offset 0 leaves the position out. Such points are restored all the same, so a missing
  // position is no fault and the bound alone decides how many are kept.
  for (const char* n : {"A", "B", "C", "D", "E"}) pts.push_back(fbt::CreatePointDirect(b, n, 0, fbt::ReferenceSystem_ACS));
  b.Finish(fbt::CreatePointCollectionDirect(b, &pts));
  comm::datalayer::Variant file;
  file.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  pst.files["motion/Kinematics/R/Points/points.json"] = file;
  PointCollectionConfig part;
  NamedKin kin("R");
  EXPECT_EQ(PointCollectionManager::loadFct(&part, kin, kin.m_dia, phase("LOAD")), result::BR_OK);
  EXPECT_EQ(part.getPointCollection()->getAllPoints().size(), 2u);
  EXPECT_EQ(kin.m_dia.getMainDiagCode(), 0x090E0005u) << "the points beyond the bound are reported";
}

}  // namespace

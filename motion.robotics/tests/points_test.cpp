// Point collections: the name rule, the operations with their dirty flag,
// the bound on points, and the points file through the persistence table.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "comm/datalayer/persistence_helper_itf.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/dia/dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/provider_new/provider_helper.h"
#include "motion/core/unit_helper.h"
#include "motion/robotics/frame.h"
#include "motion/robotics/point_collection/point_collection_manager.h"
#include "motion/robotics/provider/fb_helper.h"
#include "pointCollection_generated.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::robotics::point_collection;
using motion::core::cmd::Meaning;
namespace core = motion::core;
using motion::robotics::Frame;

class WithHelpers : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    Frame::getInstance().setProviderHelper(&providerHelper);
    Frame::getInstance().setUnitHelper(&unitHelper);
  }
  void fpTearDown() override {
    Frame::getInstance().setProviderHelper(nullptr);
    Frame::getInstance().setUnitHelper(nullptr);
  }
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
    EXPECT_EQ(PointCollection::pointNameRule(c.name), c.valid) << c.name;
  }
  Frame::getInstance().setProviderHelper(nullptr);
  EXPECT_FALSE(PointCollection::isValidPointName("P1")) << "no helper, no valid name";
}

using RoboticsPoints = WithHelpers;

TEST_F(RoboticsPoints, OperationsAndTheDirtyFlag) {
  PointCollectionConfig part;
  std::shared_ptr<PointCollection> c = part.getPointCollection();
  EXPECT_FALSE(part.getDirtyFlag());
  ASSERT_EQ(c->addPoint("P1", at(1.0)), STS_OK);
  EXPECT_TRUE(part.getDirtyFlag());
  part.clearDirtyFlag();
  EXPECT_EQ(c->addPoint("P1", at(2.0)), E_POINT_ALREADY_EXISTS);
  PointData out = at(9.0);
  ASSERT_EQ(c->getPointData("P1", out), STS_OK);
  EXPECT_DOUBLE_EQ(out.position.at(Meaning::X).getValue(), 1.0) << "the first point's data stays";
  EXPECT_EQ(c->renamePoint("P1", "P1"), STS_OK);
  EXPECT_FALSE(part.getDirtyFlag()) << "renaming onto its own name changes nothing";
  ASSERT_EQ(c->addPoint("P2", at(2.0)), STS_OK);
  EXPECT_EQ(c->renamePoint("P1", "P2"), E_POINT_ALREADY_EXISTS);
  EXPECT_EQ(c->renamePoint("Q", "bad name"), E_INVALID_POINT_NAME);
  EXPECT_EQ(c->renamePoint("Q", "R"), E_POINT_NOT_FOUND);
  PointData xyz = at(1.0);
  xyz.position.emplace(Meaning::Y, LengthOrAngle(2.0, core::UNIT_OBJ_LINEAR));
  ASSERT_EQ(c->updatePointData("P2", xyz), STS_OK);
  ASSERT_EQ(c->updatePointData("P2", at(5.0)), STS_OK);
  ASSERT_EQ(c->getPointData("P2", out), STS_OK);
  EXPECT_EQ(out.position.size(), 1u) << "coordinates absent from the new data disappear";
  PointData untouched = at(7.0);
  EXPECT_EQ(c->getPointData("missing", untouched), E_POINT_NOT_FOUND);
  EXPECT_DOUBLE_EQ(untouched.position.at(Meaning::X).getValue(), 7.0);
  c->deleteAllPoints();
  part.clearDirtyFlag();
  c->deleteAllPoints();
  EXPECT_TRUE(part.getDirtyFlag()) << "even an empty collection's clearing counts as a change";
}

TEST_F(RoboticsPoints, TheBoundRefusesAnAdditionAndChangesNothing) {
  PointCollectionConfig part(2);
  auto c = part.getPointCollection();
  ASSERT_EQ(c->addPoint("A", at(1.0)), STS_OK);
  ASSERT_EQ(c->addPoint("B", at(2.0)), STS_OK);
  part.clearDirtyFlag();
  EXPECT_EQ(c->addPoint("C", at(3.0)), E_POINT_LIMIT_REACHED);
  EXPECT_FALSE(c->hasPoint("C"));
  EXPECT_FALSE(part.getDirtyFlag());
  EXPECT_EQ(c->getAllPoints().size(), 2u);
}

TEST_F(RoboticsPoints, ACollectionHeldLongerThanItsPartStaysUsable) {
  std::shared_ptr<PointCollection> held;
  {
    PointCollectionConfig part;
    held = part.getPointCollection();
  }
  EXPECT_EQ(held->addPoint("P1", at(1.0)), STS_OK) << "the change notification outlives the part";
}

TEST_F(RoboticsPoints, AssignmentAddsAndKeepsOwnData) {
  PointCollectionConfig source;
  PointCollectionConfig target;
  source.getPointCollection()->addPoint("A", at(1.0));
  source.getPointCollection()->addPoint("B", at(2.0));
  target.getPointCollection()->addPoint("B", at(20.0));
  target.getPointCollection()->addPoint("C", at(3.0));
  source.clearDirtyFlag();
  target = static_cast<const core::cfg::IExtCfgBase&>(source);
  PointData b;
  ASSERT_EQ(target.getPointCollection()->getPointData("B", b), STS_OK);
  EXPECT_DOUBLE_EQ(b.position.at(Meaning::X).getValue(), 20.0);
  EXPECT_EQ(target.getPointCollection()->getAllPoints().size(), 3u);
  EXPECT_FALSE(target.getDirtyFlag()) << "the flag follows the source";
}

TEST_F(RoboticsPoints, LengthOrAngleConvertsPositionUnitsOnly) {
  auto mm = LengthOrAngle::create(5.0, core::UNIT_MM);
  ASSERT_TRUE(mm.has_value());
  EXPECT_NEAR(mm->getValue(), 0.005, 1e-15);
  EXPECT_EQ(mm->getType(), core::UNIT_OBJ_LINEAR);
  double out = -1.0;
  EXPECT_TRUE(mm->toUnit(core::UNIT_M, out));
  EXPECT_NEAR(out, 0.005, 1e-15);
  out = -1.0;
  EXPECT_FALSE(mm->toUnit(core::UNIT_DEG, out));
  EXPECT_EQ(out, -1.0);
  auto deg = LengthOrAngle::create(90.0, core::UNIT_DEG);
  ASSERT_TRUE(deg.has_value());
  EXPECT_EQ(deg->getType(), core::UNIT_OBJ_ROTATIONAL);
  EXPECT_FALSE(LengthOrAngle::create(1.0, core::UNIT_MM_PER_S).has_value());
}

// A units helper with fixed answers: X in mm, AX1 in deg, nothing else.
class FixedUnits : public IUnitCfgHelper {
 public:
  bool getUnit(const Meaning& m, core::Unit& u) const override {
    if (m == Meaning::X) u = core::UNIT_MM;
    else if (m == Meaning::AX1) u = core::UNIT_DEG;
    else return false;
    return true;
  }
  bool getPosUnit(core::Unit& u) const override { u = core::UNIT_MM; return true; }
  bool getOriUnit(core::Unit& u) const override { u = core::UNIT_DEG; return true; }
};

using RoboticsPointConversion = WithHelpers;

TEST_F(RoboticsPointConversion, RoundTripKeepsBaseValuesAndRefusesBadPoints) {
  FixedUnits units;
  motion::robotics::provider::PointList in;
  PointData a = at(0.25);
  a.position.emplace(Meaning::AX1, LengthOrAngle(90.0, core::UNIT_OBJ_ROTATIONAL));
  a.userText1 = "pick";
  in.emplace_back("B", a);
  in.emplace_back("A", at(1.0, ReferenceSystem::MCS));
  comm::datalayer::Variant value;
  std::vector<motion::robotics::provider::ConversionDiag> diags;
  ASSERT_EQ(motion::robotics::provider::FbHelper::toFlatbuffer(in, units, value, diags), comm::datalayer::DL_OK);
  motion::robotics::provider::PointList out;
  ASSERT_EQ(motion::robotics::provider::FbHelper::fromFlatbuffer(value, units, out, diags), comm::datalayer::DL_OK);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].first, "A") << "sorted by name";
  EXPECT_EQ(out[0].second.referenceSystem, ReferenceSystem::MCS);
  EXPECT_NEAR(out[1].second.position.at(Meaning::X).getValue(), 0.25, 1e-12);
  EXPECT_NEAR(out[1].second.position.at(Meaning::AX1).getValue(), 90.0, 1e-12);
  EXPECT_EQ(out[1].second.userText1, "pick");

  const char garbage[] = "not a flatbuffer";
  comm::datalayer::Variant bad;
  bad.setFlatbuffers(garbage, sizeof garbage);
  out = in;
  EXPECT_EQ(motion::robotics::provider::FbHelper::fromFlatbuffer(bad, units, out, diags),
            comm::datalayer::DL_TYPE_MISMATCH);
  EXPECT_EQ(out.size(), 2u) << "a refused buffer leaves the list alone";
}

// A persistence table over a map of files; saving a node address stores
// what the test put under that address.
struct FakePersistence {
  static FakePersistence*& self() {
    static FakePersistence* s = nullptr;
    return s;
  }
  std::map<std::string, comm::datalayer::Variant> files;
  std::map<std::string, comm::datalayer::Variant> nodes;
  std::vector<std::string> saved;
  std::string root;
  PersistenceHelperItf table{};
  FakePersistence() {
    self() = this;
    table.handle = this;
    table.PST_fileExists = [](PST_HANDLE, const std::string* p) { return self()->files.count(*p) != 0; };
    table.PST_directoryExists = [](PST_HANDLE, const std::string*) { return true; };
    table.PST_loadDataType = [](PST_HANDLE, const std::string* p, comm::datalayer::Variant* v,
                                comm::datalayer::Variant*) -> DLR_RESULT {
      auto it = self()->files.find(*p);
      if (it == self()->files.end()) return DL_FAILED;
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
  explicit NamedKin(const std::string& name) { m_dia.init(name, core::ObjectType::Kinematics); }
  core::ObjectType getObjectType() const override { return core::ObjectType::Kinematics; }
  core::IObjAxs* toIObjAxs() override { return nullptr; }
  core::IObjKin* toIObjKin() override { return nullptr; }
  core::dia::IDia* getDiagnosis() override { return &m_dia; }
  core::ErrLevel getErrLevel() const override { return core::ErrLevel::NONE; }
  void setErrLevel(core::ErrLevel, bool) override {}
  core::dia::Dia m_dia;
};

class RoboticsPointPersistence : public WithHelpers {
 protected:
  void fpSetUp() override {
    WithHelpers::fpSetUp();
    Frame::getInstance().setPersistenceHelper(&pst.table);
  }
  void fpTearDown() override {
    Frame::getInstance().setPersistenceHelper(nullptr);
    WithHelpers::fpTearDown();
  }
  static comm::datalayer::Variant phase(const char* p) {
    return core::cfg::ExtCfgMgr::createPersistenceDataS("/cfg", "id", p);
  }
  FakePersistence pst;
};

TEST_F(RoboticsPointPersistence, OnlyTheSavePhaseWritesAndItNamesTheKinematicsFile) {
  PointCollectionConfig part;
  NamedKin kin("Robot1");
  for (const char* p : {"PREPARE", "VALIDATE", "ACTIVATE", "QUERY"}) {
    EXPECT_EQ(PointCollectionManager::saveFct(&part, kin, kin.m_dia, phase(p)), result::BR_OK) << p;
  }
  EXPECT_TRUE(pst.saved.empty());
  EXPECT_EQ(PointCollectionManager::saveFct(&part, kin, kin.m_dia, phase("save")), result::BR_OK);
  ASSERT_EQ(pst.saved.size(), 1u);
  EXPECT_EQ(pst.saved[0], "motion/kin/Robot1/cfg/points -> motion/Kinematics/Robot1/Points/points.json");
}

TEST_F(RoboticsPointPersistence, AKinematicsNameThatLeavesTheFolderIsRefused) {
  for (const char* name : {"a/b", "..", "x..y", "a\\b"}) {
    PointCollectionConfig part;
    part.getPointCollection()->addPoint("Kept", at(1.0));
    NamedKin kin(name);
    EXPECT_EQ(PointCollectionManager::saveFct(&part, kin, kin.m_dia, phase("SAVE")), result::BR_E_INVALID_PATH)
        << name;
    EXPECT_EQ(PointCollectionManager::loadFct(&part, kin, kin.m_dia, phase("LOAD")), result::BR_E_INVALID_PATH)
        << name;
    EXPECT_TRUE(part.getPointCollection()->hasPoint("Kept")) << name << ": nothing changed";
  }
  EXPECT_TRUE(pst.saved.empty());
}

TEST_F(RoboticsPointPersistence, LoadRestoresGoodPointsAndReportsTheRest) {
  // Loading converts through the kinematics' units; without a kinematics
  // configuration every entry names its unit.
  flatbuffers::FlatBufferBuilder b;
  namespace fbt = motion::robotics::fbtypes;
  auto entry = [&](double v, const char* unit) {
    std::vector<flatbuffers::Offset<fbt::PositionEntry>> e{fbt::CreatePositionEntryDirect(b, motion::core::fbtypes::Meaning_X, v, unit)};
    return fbt::CreatePositionDirect(b, &e);
  };
  std::vector<flatbuffers::Offset<fbt::Point>> pts{
      fbt::CreatePointDirect(b, "Good", entry(5.0, "mm"), fbt::ReferenceSystem_ACS),
      fbt::CreatePointDirect(b, "BadUnit", entry(5.0, "parsec"), fbt::ReferenceSystem_ACS),
      fbt::CreatePointDirect(b, "_broken", entry(1.0, "m"), fbt::ReferenceSystem_ACS),
      fbt::CreatePointDirect(b, "Inf", entry(std::numeric_limits<double>::infinity(), "m"), fbt::ReferenceSystem_ACS),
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
  pst.files["motion/Kinematics/Robot1/Points/points.json"] = file;

  PointCollectionConfig part;
  part.getPointCollection()->addPoint("Old", at(1.0));
  NamedKin kin("Robot1");
  EXPECT_EQ(PointCollectionManager::loadFct(&part, kin, kin.m_dia, phase("LOAD")), result::BR_OK);
  auto c = part.getPointCollection();
  EXPECT_FALSE(c->hasPoint("Old")) << "loading replaces the points";
  PointData good;
  ASSERT_EQ(c->getPointData("Good", good), STS_OK);
  EXPECT_NEAR(good.position.at(Meaning::X).getValue(), 0.005, 1e-15);
  EXPECT_FALSE(c->hasPoint("BadUnit"));
  EXPECT_FALSE(c->hasPoint("_broken"));
  for (const char* refused : {"Inf", "BadRef", "Twice", "Beyond"}) EXPECT_FALSE(c->hasPoint(refused)) << refused;
  EXPECT_EQ(kin.m_dia.getDetailedDiagCode(), 0x0C560410u) << "the broken name is the last refusal";

  NamedKin other("Robot2");
  EXPECT_EQ(PointCollectionManager::loadFct(&part, other, other.m_dia, phase("LOAD")), result::BR_NOTHING_RESTORED);
  EXPECT_TRUE(part.getPointCollection()->getAllPoints().empty()) << "a missing file leaves the collection empty";
}

TEST_F(RoboticsPointPersistence, AFileRefusedAsAWholeKeepsThePointsHeld) {
  const char junk[] = "{ not a point collection";
  comm::datalayer::Variant file;
  file.setFlatbuffers(junk, sizeof junk);
  pst.files["motion/Kinematics/R/Points/points.json"] = file;
  PointCollectionConfig part;
  part.getPointCollection()->addPoint("Kept", at(1.0));
  NamedKin kin("R");
  EXPECT_EQ(PointCollectionManager::loadFct(&part, kin, kin.m_dia, phase("LOAD")), result::BR_E_CONVERT);
  EXPECT_TRUE(part.getPointCollection()->hasPoint("Kept"));
  EXPECT_EQ(kin.m_dia.getMainDiagCode(), 0x090F0053u) << "the conversion's diagnosis is sent";
  pst.files.clear();
  EXPECT_EQ(PointCollectionManager::loadFct(&part, kin, kin.m_dia, phase("LOAD")), result::BR_NOTHING_RESTORED);
  EXPECT_FALSE(part.getPointCollection()->hasPoint("Kept")) << "a missing file means no points";
}

TEST_F(RoboticsPointPersistence, LoadBeyondTheBoundRestoresUpToIt) {
  flatbuffers::FlatBufferBuilder b;
  namespace fbt = motion::robotics::fbtypes;
  std::vector<flatbuffers::Offset<fbt::Point>> pts;
  for (const char* n : {"A", "B", "C"}) pts.push_back(fbt::CreatePointDirect(b, n, 0, fbt::ReferenceSystem_ACS));
  b.Finish(fbt::CreatePointCollectionDirect(b, &pts));
  comm::datalayer::Variant file;
  file.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  pst.files["motion/Kinematics/R/Points/points.json"] = file;
  PointCollectionConfig part(2);
  NamedKin kin("R");
  EXPECT_EQ(PointCollectionManager::loadFct(&part, kin, kin.m_dia, phase("LOAD")), result::BR_OK);
  EXPECT_EQ(part.getPointCollection()->getAllPoints().size(), 2u);
  EXPECT_EQ(kin.m_dia.getMainDiagCode(), 0x090E0005u) << "the point beyond the bound is reported";
}

}  // namespace

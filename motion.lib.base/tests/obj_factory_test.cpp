#include "motion/core/obj_factory.h"

#include <gtest/gtest.h>

#include "testing/fp_guard.h"

#include <memory>

#include "motion/core/diag_collector.h"
#include "motion/core/extrapolate.h"
#include "motion/core/filter/low_pass_filter.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/unit_helper.h"

using namespace motion::core;

namespace {

// Counts live instances so that ownership can be checked.
class Probe : public IAmCreatable {
public:
  explicit Probe(const char* id, int* live, bool failCreate = false) : m_id(id), m_live(live), m_failCreate(failCreate) {
    ++*m_live;
  }
  ~Probe() override { --*m_live; }
  IAmCreatable* createNew() const override { return m_failCreate ? nullptr : new Probe(m_id, m_live); }
  const char* getID() const override { return m_id; }
  int m_state = 0;

private:
  const char* m_id;
  int* m_live;
  bool m_failCreate;
};

constexpr auto HELPER = ObjFactoryType::HELPER;
constexpr auto JOINT = ObjFactoryType::JOINT_TRANSFORMATION;

class MovBaseObjFactoryTest : public ::testing::Test {
protected:
  std::unique_ptr<IObjFactory> sut{getObjFactory()};
  int live = 0;

  MotionResult add(const char* id, ObjFactoryType type, bool failCreate = false) {
    std::unique_ptr<IAmCreatable> obj(new Probe(id, &live, failCreate));
    return sut->registerObj(obj, type);
  }
};

TEST_F(MovBaseObjFactoryTest, BrowseOfFreshFactoryOrUnknownCategoryIsEmpty) {
  EXPECT_TRUE(sut->browseObj(HELPER).empty());
  ASSERT_EQ(add("A", JOINT), result::OBJ_FACTORY_OK);
  EXPECT_TRUE(sut->browseObj(static_cast<ObjFactoryType>(42)).empty());
}

TEST_F(MovBaseObjFactoryTest, RegisterInCategoryFiveCreatesEmptyLowerCategories) {
  ASSERT_EQ(add("A", HELPER), result::OBJ_FACTORY_OK);
  EXPECT_TRUE(sut->browseObj(JOINT).empty());
  const IAmCreatable* out = reinterpret_cast<const IAmCreatable*>(this);
  EXPECT_EQ(sut->getConstObj("A", JOINT, out), result::OBJ_FACTORY_E_NOT_FOUND);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(sut->getConstObj("A", HELPER, out), result::OBJ_FACTORY_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out->getID(), "A");
}

TEST_F(MovBaseObjFactoryTest, DuplicateRegistrationIsRefusedAndCallerKeepsObject) {
  ASSERT_EQ(add("A", HELPER), result::OBJ_FACTORY_OK);
  std::unique_ptr<IAmCreatable> second(new Probe("A", &live));
  IAmCreatable* raw = second.get();
  EXPECT_EQ(sut->registerObj(second, HELPER), result::OBJ_FACTORY_E_ALREADY_REGISTERED);
  EXPECT_EQ(second.get(), raw);
  EXPECT_EQ(live, 2);
  // The same ID text in another category is an independent entry.
  EXPECT_EQ(sut->registerObj(second, JOINT), result::OBJ_FACTORY_OK);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(sut->unregisterObj("A", JOINT), result::OBJ_FACTORY_OK);
  const IAmCreatable* out = nullptr;
  EXPECT_EQ(sut->getConstObj("A", HELPER, out), result::OBJ_FACTORY_OK);
}

TEST_F(MovBaseObjFactoryTest, CreateObjReturnsNewInstanceEachCallAndKeepsPrototype) {
  ASSERT_EQ(add("P", HELPER), result::OBJ_FACTORY_OK);
  IAmCreatable* a = nullptr;
  IAmCreatable* b = nullptr;
  ASSERT_EQ(sut->createObj("P", HELPER, a), result::OBJ_FACTORY_OK);
  ASSERT_EQ(sut->createObj("P", HELPER, b), result::OBJ_FACTORY_OK);
  EXPECT_NE(a, b);
  const IAmCreatable* proto = nullptr;
  ASSERT_EQ(sut->getConstObj("P", HELPER, proto), result::OBJ_FACTORY_OK);
  EXPECT_NE(proto, a);
  EXPECT_NE(proto, b);
  EXPECT_EQ(live, 3);
  delete a;
  delete b;
  EXPECT_EQ(live, 1);
}

TEST_F(MovBaseObjFactoryTest, CreateObjWithFailingPrototypeAnswersCreateFailed) {
  ASSERT_EQ(add("F", HELPER, true), result::OBJ_FACTORY_OK);
  IAmCreatable* out = reinterpret_cast<IAmCreatable*>(this);
  EXPECT_EQ(sut->createObj("F", HELPER, out), result::OBJ_FACTORY_E_CREATE_FAILED);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<IAmCreatable*>(this);
  EXPECT_EQ(sut->createObj("missing", HELPER, out), result::OBJ_FACTORY_E_NOT_FOUND);
  EXPECT_EQ(out, nullptr);
}

TEST_F(MovBaseObjFactoryTest, UnregisterDeletesObjectAndSecondUnregisterFails) {
  ASSERT_EQ(add("A", HELPER), result::OBJ_FACTORY_OK);
  EXPECT_EQ(sut->unregisterObj("A", HELPER), result::OBJ_FACTORY_OK);
  EXPECT_EQ(live, 0);
  const IAmCreatable* out = nullptr;
  EXPECT_EQ(sut->getConstObj("A", HELPER, out), result::OBJ_FACTORY_E_NOT_FOUND);
  EXPECT_EQ(sut->unregisterObj("A", HELPER), result::OBJ_FACTORY_E_NOT_FOUND);
  EXPECT_EQ(sut->unregisterObj("A", static_cast<ObjFactoryType>(99)), result::OBJ_FACTORY_E_NOT_FOUND);
}

TEST_F(MovBaseObjFactoryTest, ClearDeletesEverythingAndFactoryStaysUsable) {
  ASSERT_EQ(add("A", HELPER), result::OBJ_FACTORY_OK);
  ASSERT_EQ(add("B", JOINT), result::OBJ_FACTORY_OK);
  EXPECT_EQ(sut->clear(), result::OBJ_FACTORY_OK);
  EXPECT_EQ(live, 0);
  const IAmCreatable* out = nullptr;
  EXPECT_EQ(sut->getConstObj("A", HELPER, out), result::OBJ_FACTORY_E_NOT_FOUND);
  EXPECT_EQ(sut->getConstObj("B", JOINT, out), result::OBJ_FACTORY_E_NOT_FOUND);
  EXPECT_TRUE(sut->browseObj(HELPER).empty());
  EXPECT_EQ(add("A", HELPER), result::OBJ_FACTORY_OK);
}

TEST_F(MovBaseObjFactoryTest, DestructionDeletesRegisteredObjects) {
  ASSERT_EQ(add("A", HELPER), result::OBJ_FACTORY_OK);
  ASSERT_EQ(add("B", HELPER), result::OBJ_FACTORY_OK);
  sut.reset();
  EXPECT_EQ(live, 0);
}

TEST_F(MovBaseObjFactoryTest, BrowseListsIdsInAscendingByteOrder) {
  std::unique_ptr<IAmCreatable> unit(new UnitHelperT());
  std::unique_ptr<IAmCreatable> diag(new DiagCollector());
  ASSERT_EQ(sut->registerObj(unit, HELPER), result::OBJ_FACTORY_OK);
  ASSERT_EQ(sut->registerObj(diag, HELPER), result::OBJ_FACTORY_OK);
  ASSERT_EQ(add("motion::core::B", HELPER), result::OBJ_FACTORY_OK);
  ASSERT_EQ(add("motion::core::Bz", HELPER), result::OBJ_FACTORY_OK);
  const std::vector<std::string> expected = {"motion::core::B", "motion::core::Bz", "motion::core::DiagCollector",
                                             "motion::core::UnitHelperT"};
  EXPECT_EQ(sut->browseObj(HELPER), expected);
}

TEST_F(MovBaseObjFactoryTest, NullIdAndEmptyObjectAreRefused) {
  std::unique_ptr<IAmCreatable> empty;
  EXPECT_EQ(sut->registerObj(empty, HELPER), result::OBJ_FACTORY_E_NOT_FOUND);
  const IAmCreatable* out = nullptr;
  EXPECT_EQ(sut->getConstObj(nullptr, HELPER, out), result::OBJ_FACTORY_E_NOT_FOUND);
  EXPECT_EQ(sut->unregisterObj(nullptr, HELPER), result::OBJ_FACTORY_E_NOT_FOUND);
}

// The library's own creatables: ID text and a fresh object from createNew.
struct CreatableCase {
  const char* id;
  IAmCreatable* (*make)();
};

std::ostream& operator<<(std::ostream& os, const CreatableCase& c) { return os << c.id; }

class MovBaseLibraryCreatableTest : public ::testing::TestWithParam<CreatableCase> {};

TEST_P(MovBaseLibraryCreatableTest, CreateNewGivesObjectOfSameId) {
  std::unique_ptr<IAmCreatable> obj(GetParam().make());
  ASSERT_NE(obj, nullptr);
  EXPECT_STREQ(obj->getID(), GetParam().id);
  std::unique_ptr<IAmCreatable> copy(obj->createNew());
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->getID(), GetParam().id);
  EXPECT_NE(copy.get(), obj.get());
}

INSTANTIATE_TEST_SUITE_P(
    All, MovBaseLibraryCreatableTest,
    ::testing::Values(
        CreatableCase{"motion::core::UnitHelperT", [] { return static_cast<IAmCreatable*>(new UnitHelperT()); }},
        CreatableCase{"motion::core::modulo::ModuloT", [] { return static_cast<IAmCreatable*>(new modulo::ModuloT()); }},
        CreatableCase{"motion::core::modulo::Linearize",
                      [] { return static_cast<IAmCreatable*>(new modulo::Linearize()); }},
        CreatableCase{"motion::core::filter::FilterFactoryT",
                      [] { return static_cast<IAmCreatable*>(new filter::FilterFactoryT()); }},
        CreatableCase{"motion::core::Extrapolate", [] { return static_cast<IAmCreatable*>(createExtrapolateObject()); }},
        CreatableCase{"motion::core::ExtrapolatePosOnly",
                      [] { return static_cast<IAmCreatable*>(createExtrapolatePosOnlyObject()); }},
        CreatableCase{"motion::core::DiagCollector",
                      [] { return static_cast<IAmCreatable*>(createDiagCollectorObject()); }}));

class MovBaseFunctionTableTest : public testing_support::FpCleanTest {};

TEST_F(MovBaseFunctionTableTest, TablesFetchedFromFactoryCallTheLibraryFunctions) {
  std::unique_ptr<IObjFactory> factory(getObjFactory());
  std::unique_ptr<IAmCreatable> unit(new UnitHelperT());
  std::unique_ptr<IAmCreatable> mod(new modulo::ModuloT());
  std::unique_ptr<IAmCreatable> flt(new filter::FilterFactoryT());
  ASSERT_EQ(factory->registerObj(unit, ObjFactoryType::HELPER), result::OBJ_FACTORY_OK);
  ASSERT_EQ(factory->registerObj(mod, ObjFactoryType::HELPER), result::OBJ_FACTORY_OK);
  ASSERT_EQ(factory->registerObj(flt, ObjFactoryType::HELPER), result::OBJ_FACTORY_OK);

  const IAmCreatable* obj = nullptr;
  ASSERT_EQ(factory->getConstObj("motion::core::UnitHelperT", ObjFactoryType::HELPER, obj), result::OBJ_FACTORY_OK);
  const auto* units = dynamic_cast<const UnitHelperT*>(obj);
  ASSERT_NE(units, nullptr);
  double si = 0.0;
  EXPECT_TRUE(units->convertToSI1(UNIT_OBJ_LINEAR, UnitValueType::POSITION, 5.0, UNIT_MM, si));
  EXPECT_DOUBLE_EQ(si, 0.005);
  EXPECT_STREQ(units->unitToString(UNIT_RPM), "rpm");
  EXPECT_TRUE(units->convertFromSI2(UNIT_OBJ_LINEAR, UnitValueType::VELOCITY, 1.0, std::string("mm-per-s"), si));
  EXPECT_DOUBLE_EQ(si, 1000.0);

  ASSERT_EQ(factory->getConstObj("motion::core::modulo::ModuloT", ObjFactoryType::HELPER, obj),
            result::OBJ_FACTORY_OK);
  const auto* mt = dynamic_cast<const modulo::ModuloT*>(obj);
  ASSERT_NE(mt, nullptr);
  EXPECT_DOUBLE_EQ(mt->calcModulo(-1.0, 360.0), 359.0);
  EXPECT_DOUBLE_EQ(mt->calcShortestWay(350.0, 10.0, 360.0), 370.0);

  ASSERT_EQ(factory->getConstObj("motion::core::filter::FilterFactoryT", ObjFactoryType::HELPER, obj),
            result::OBJ_FACTORY_OK);
  const auto* ff = dynamic_cast<const filter::FilterFactoryT*>(obj);
  ASSERT_NE(ff, nullptr);
  std::unique_ptr<filter::LowPassBase> lp(ff->getLowPassFilterInteral(filter::LOW_PASS_ORDER_2));
  ASSERT_NE(lp, nullptr);
  EXPECT_EQ(ff->getLowPassFilterInteral(static_cast<filter::LowPassFilterType>(8)), nullptr);
}

}  // namespace

// Interpolator factory and registration of the library's objects.

#include <memory>
#include <string>
#include <vector>

#include "math_trace_test.h"
#include "motion/core/ipo/chasing_ipo_alpha.h"
#include "motion/core/ipo/chasing_one_step.h"
#include "motion/core/ipo/chasing_pos_two_step.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/ipo/ipo_ivaj.h"
#include "motion/core/ipo/ipo_stop.h"
#include "motion/core/ipo/ipo_va.h"
#include "motion/core/ipo/ipo_vaj.h"

using namespace motion::core;
using namespace motion::core::ipo;

namespace {

class IvajFactoryTest : public MathTraceTest {};

// Nine IDs, while the registration test expects ten objects, so the tenth is covered there by the
// count alone and not by a lookup.
const char* const kRegisteredIds[] = {
    "motion::core::PositionT",
    "motion::core::ipo::IpoFactoryT",
    "motion::core::safe_zones::IntersectionAABoxT",
    "motion::core::ipo::Segm2Der3Ph",
    "motion::core::ipo::TrajSVAJ7Ph",
    "motion::core::spline::PolynomialD5",
    "motion::core::UnitHelperT",
    "motion::core::modulo::ModuloT",
    "motion::core::modulo::Linearize",
};

// Passes everything to a real factory, but refuses one ID text.
class RefusingFactory final : public IObjFactory {
public:
  RefusingFactory(std::string refused, MotionResult code) : m_refused(std::move(refused)), m_code(code) {}
  MotionResult registerObj(std::unique_ptr<IAmCreatable>& obj, ObjFactoryType type) override {
    // A refused object is neither moved from nor passed on, so it stays with the caller. The null
    // test comes first because getID() is called through the pointer; an empty pointer goes on to
    // the real factory, whose answer is returned.
    if (obj && m_refused == obj->getID()) return m_code;
    return m_real->registerObj(obj, type);
  }
  MotionResult createObj(const char* id, ObjFactoryType t, IAmCreatable*& out) const override {
    return m_real->createObj(id, t, out);
  }
  MotionResult clear() override { return m_real->clear(); }
  MotionResult getConstObj(const char* id, ObjFactoryType t, const IAmCreatable*& out) const override {
    return m_real->getConstObj(id, t, out);
  }
  std::vector<std::string> browseObj(ObjFactoryType t) const override { return m_real->browseObj(t); }
  MotionResult unregisterObj(const char* id, ObjFactoryType t) override { return m_real->unregisterObj(id, t); }

private:
  // Takes ownership of a factory of its own, so what one test registers here is counted apart from
  // the factories the other tests obtain.
  std::unique_ptr<IObjFactory> m_real{getObjFactory()};
  std::string m_refused;
  MotionResult m_code;
};

// Also true for a class derived from T, and false for null, since dynamic_cast of a null pointer
// gives null.
template <class T>
bool isA(const IIpo* p) {
  return dynamic_cast<const T*>(p) != nullptr;
}

}  // namespace

TEST_F(IvajFactoryTest, GetIpoCreatesEachKindAndNullOtherwise) {
  std::unique_ptr<IIpo> ipo[9];
  for (int k = 0; k < 9; ++k) {
    ipo[k].reset(getIpo(k));
    // Stops the test on a missing kind, because the loop over toIVAJ() below dereferences all nine
    // pointers.
    ASSERT_NE(ipo[k], nullptr) << "kind " << k;
  }
  EXPECT_TRUE(isA<IpoVA>(ipo[0].get()));
  EXPECT_TRUE(isA<IpoVAJ>(ipo[1].get()));
  EXPECT_TRUE(isA<IpoStop>(ipo[2].get()));
  EXPECT_TRUE(isA<IpoIVAJ>(ipo[3].get()));
  EXPECT_TRUE(isA<ChasingIpoAlpha>(ipo[4].get()));
  EXPECT_TRUE(isA<IpoAJ>(ipo[5].get()));
  EXPECT_TRUE(isA<ChasingVel1StepIpo>(ipo[6].get()));
  EXPECT_TRUE(isA<ChasingPos2StepIpo>(ipo[7].get()));
  EXPECT_TRUE(isA<ChasingIpoOneStep>(ipo[8].get()));
  // Kind 3 must give a non-null toIVAJ() and the other eight null; comparing two booleans checks
  // both directions in one pass.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(ipo[k]->toIVAJ() != nullptr, k == 3) << "kind " << k;
  // 9 and -1 are the first values on either side of the valid range 0 to 8.
  EXPECT_EQ(getIpo(9), nullptr);
  EXPECT_EQ(getIpo(-1), nullptr);
}

TEST_F(IvajFactoryTest, CreateNewOfPointToPointKindsGivesSameClassAndChasingGivesNull) {
  for (int k : {0, 1, 2, 3, 5}) {
    std::unique_ptr<IIpo> proto(getIpo(k));
    std::unique_ptr<IIpo> made(proto->createNew());
    ASSERT_NE(made, nullptr) << "kind " << k;
    // typeid of the dereferenced pointers compares the dynamic classes exactly, so a base or
    // derived class would not pass here as it could with isA.
    EXPECT_EQ(typeid(*made), typeid(*proto)) << "kind " << k;
  }
  for (int k : {4, 6, 7, 8}) {
    std::unique_ptr<IIpo> proto(getIpo(k));
    EXPECT_EQ(proto->createNew(), nullptr) << "kind " << k;
  }
}

TEST_F(IvajFactoryTest, TwoStopInterpolatorsAreDistinctWithZeroTotalTime) {
  std::unique_ptr<IIpo> a(getIpo(2));
  std::unique_ptr<IIpo> b(getIpo(2));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Both objects are alive at this point, so differing addresses prove that getIpo does not hand
  // out one shared instance.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->getTotalTime(), 0.0);
  EXPECT_EQ(b->getTotalTime(), 0.0);
}

TEST_F(IvajFactoryTest, IpoFactoryTCarriesGetIpo) {
  IpoFactoryT sut;
  EXPECT_STREQ(sut.getID(), "motion::core::ipo::IpoFactoryT");
  std::unique_ptr<IIpo> ipo(sut.m_getIpo(3));
  EXPECT_NE(ipo->toIVAJ(), nullptr);
  std::unique_ptr<IAmCreatable> copy(sut.createNew());
  EXPECT_NE(dynamic_cast<IpoFactoryT*>(copy.get()), nullptr);
}

TEST_F(IvajFactoryTest, RegisterAllObjRegistersTenObjectsAndAgainChangesNothing) {
  std::unique_ptr<IObjFactory> factory(getObjFactory());
  EXPECT_EQ(motion::math::ObjRegister::registerAllObj(factory.get()), 0x00150000u);
  const std::vector<std::string> ids = factory->browseObj(ObjFactoryType::HELPER);
  EXPECT_EQ(ids.size(), 10u);
  for (const char* id : kRegisteredIds) {
    const IAmCreatable* obj = nullptr;
    EXPECT_EQ(factory->getConstObj(id, ObjFactoryType::HELPER, obj), 0x00150000u) << id;
  }
  const IAmCreatable* ipoFactory = nullptr;
  ASSERT_EQ(factory->getConstObj("motion::core::ipo::IpoFactoryT", ObjFactoryType::HELPER, ipoFactory), 0x00150000u);
  // The static_cast is unchecked and relies on the ID looked up above belonging to an IpoFactoryT;
  // the ASSERT before it keeps a failed lookup from being dereferenced.
  std::unique_ptr<IIpo> ipo(static_cast<const IpoFactoryT*>(ipoFactory)->m_getIpo(1));
  EXPECT_NE(ipo, nullptr);

  // Drops the traces of the first registration, so the zero count below speaks for the repeated
  // one alone: it must succeed silently and leave the ten objects as they are.
  m_trace.clear();
  EXPECT_EQ(motion::math::ObjRegister::registerAllObj(factory.get()), 0x00150000u);
  EXPECT_EQ(factory->browseObj(ObjFactoryType::HELPER).size(), 10u);
  EXPECT_EQ(m_trace.count(), 0u);
}

TEST_F(IvajFactoryTest, RefusedThirdObjectIsTracedAndItsCodeReturnedWhileTheOthersRegister) {
  constexpr MotionResult kRefusal = 0xF0150001u;
  RefusingFactory factory("motion::core::safe_zones::IntersectionAABoxT", kRefusal);
  EXPECT_EQ(motion::math::ObjRegister::registerAllObj(&factory), kRefusal);
  // Ten objects less the refused one: registration carries on after a failure, yet still returns
  // the refusal code and not the success of the later objects.
  EXPECT_EQ(factory.browseObj(ObjFactoryType::HELPER).size(), 9u);
  ASSERT_EQ(m_trace.count(), 1u);
  EXPECT_TRUE(m_trace.contains("Could not register object IAmCreatable (motion::core::safe_zones::IntersectionAABoxT)"));
}

TEST_F(IvajFactoryTest, RegisterAllObjWithoutFactoryFails) {
  EXPECT_TRUE(ipoFailed(motion::math::ObjRegister::registerAllObj(nullptr)));
}

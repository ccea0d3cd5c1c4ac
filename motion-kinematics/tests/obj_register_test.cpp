// Registration of the joint transformations in the object factory.

#include <memory>

#include <gtest/gtest.h>

#include "motion/core/joint_trafo/capability_helper.h"
#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/kinematics/obj_register.h"

namespace motion::kinematics {
namespace {

using core::ObjFactoryType;
using namespace core::joint_trafo;

// Registers the joint transformations in an object factory, then looks them up, lists them and
// creates one by its ID. The factory hands out two kinds of pointer: getConstObj() gives the
// registered object, which the test does not delete, and createObj() a new one that the caller
// owns. Registration may be repeated without replacing what is there. A last test covers the
// lookup of a capability in a map.
TEST(ObjRegisterTest, RegisteringTwiceSucceedsAndKeepsSixTransformations) {
  std::unique_ptr<core::IObjFactory> factory(getObjFactory());
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(ObjRegister::registerAllObj(factory.get()), 0x150000u);
  core::IAmCreatable const* first = nullptr;
  ASSERT_EQ(factory->getConstObj("Scara_LinearAxisBase", ObjFactoryType::JOINT_TRANSFORMATION, first), 0x150000u);
  EXPECT_EQ(ObjRegister::registerAllObj(factory.get()), 0x150000u);
  std::vector<std::string> const ids = factory->browseObj(ObjFactoryType::JOINT_TRANSFORMATION);
  // The list is compared in alphabetical order of the IDs.
  std::vector<std::string> const expected{"Cartesian_XY",  "Cartesian_XYZ",        "Cartesian_XZ",
                                          "Cartesian_YZ", "Scara_LinearAxisBase", "Scara_LinearAxisFlange"};
  EXPECT_EQ(ids, expected);
  core::IAmCreatable const* again = nullptr;
  ASSERT_EQ(factory->getConstObj("Scara_LinearAxisBase", ObjFactoryType::JOINT_TRANSFORMATION, again), 0x150000u);
  // The same address shows that the second registration kept the first object, so pointers
  // obtained earlier remain valid.
  EXPECT_EQ(first, again);
  EXPECT_EQ(ObjRegister::registerAllObj(nullptr), 0xF0150001u);
}

TEST(ObjRegisterTest, FactoryCreatesWorkingInstanceByID) {
  std::unique_ptr<core::IObjFactory> factory(getObjFactory());
  ASSERT_EQ(ObjRegister::registerAllObj(factory.get()), 0x150000u);
  core::IAmCreatable* made = nullptr;
  ASSERT_EQ(factory->createObj("Cartesian_XZ", ObjFactoryType::JOINT_TRANSFORMATION, made), 0x150000u);
  // Takes ownership before the checks, so a failing assertion does not leak the object.
  std::unique_ptr<core::IAmCreatable> owner(made);
  auto* trafo = dynamic_cast<IJointTrafo*>(made);
  ASSERT_NE(trafo, nullptr);
  EXPECT_STREQ(trafo->getID(), "Cartesian_XZ");
}

TEST(CapabilityHelperTest, FindCapabilityCopiesValueOrLeavesOutputAlone) {
  // A stored 0 must count as found; testing the value instead of the key would take it for
  // missing.
  CapabilityMap caps{{VALUE_4, std::uint64_t{0}}, {POS_CAP_FWD, core::cmd::PosCap::POS_ZX}};
  CapabilityValue v = true;
  EXPECT_EQ(CapabilityHelper::findCapability(caps, KIN_CHAINS, v), 0xF0170040u);
  // v still holds the bool set above, so a failed lookup did not touch it.
  EXPECT_TRUE(std::get<bool>(v));
  EXPECT_EQ(CapabilityHelper::findCapability(caps, VALUE_4, v), 0x170000u);
  // The output changes its type with the capability found, so callers have to check which
  // alternative it holds.
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(v));
  EXPECT_EQ(std::get<std::uint64_t>(v), 0u);
  EXPECT_EQ(CapabilityHelper::findCapability(caps, POS_CAP_FWD, v), 0x170000u);
  EXPECT_EQ(std::get<core::cmd::PosCap>(v), core::cmd::PosCap::POS_ZX);
}

}  // namespace
}  // namespace motion::kinematics

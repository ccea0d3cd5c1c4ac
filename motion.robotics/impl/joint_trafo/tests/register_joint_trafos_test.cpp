/*
 * Checks that registration fills the object factory with thirteen transformation prototypes, and
 * that the descriptive tables belong to the class and not to the instance. The factory is filled,
 * then browsed, and the ids it lists are used to create the objects, so listing and creation are
 * tested against each other. The table checks need no factory: they read static members and
 * compare addresses and sizes.
 */
#include "motion/robotics/joint_trafo/register_joint_trafos.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/robotics/joint_trafo/six_axis_robot_spherical_wrist.h"
#include "motion/robotics/joint_trafo/three_axis_delta_revolute_joints.h"
#include "motion/robotics/joint_trafo/three_axis_flex_stamper.h"
#include "motion/robotics/joint_trafo/two_axis_delta_revolute_joints.h"
#include "motion/robotics/joint_trafo/two_axis_delta_slide.h"
#include "motion/robotics/joint_trafo/two_axis_parallelogram.h"

namespace motion::robotics::joint_trafo {
namespace {

using motion::core::ObjFactoryType;

TEST(RegisterJointTrafos, EveryPrototypeCreatableById) {
  std::unique_ptr<motion::core::IObjFactory> factory(getObjFactory());
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(registerJointTrafos(factory.get()), motion::core::result::OBJ_FACTORY_OK);
  auto const ids = factory->browseObj(ObjFactoryType::JOINT_TRANSFORMATION);
  // The comparison covers the order too. The ids are expected sorted by character, so
  // MountedXRotation comes before MountedXYRotation because R sorts before Y; a new transformation
  // has to be entered at its sorted place.
  std::vector<std::string> const expected{
      "Delta_ThreeAxisRotational",     "Delta_TwoAxisRotational",       "Delta_TwoAxisSlide",
      "FlexStamper_ThreeAxis",
      "Orientation_MountedXRotation",  "Orientation_MountedXYRotation", "Orientation_MountedYRotation",
      "Orientation_MountedYXRotation", "Orientation_MountedZRotation",  "Orientation_MountedZXRotation",
      "Orientation_MountedZYRotation", "Parallelogram_TwoAxis",         "SixAxisRobot_SphericalWrist"};
  EXPECT_EQ(ids, expected);
  for (std::string const& id : ids) {
    motion::core::IAmCreatable* obj = nullptr;
    ASSERT_EQ(factory->createObj(id.c_str(), ObjFactoryType::JOINT_TRANSFORMATION, obj),
              motion::core::result::OBJ_FACTORY_OK);
    // Takes ownership before the cast is checked, since a failing ASSERT leaves the function and
    // would leak obj.
    std::unique_ptr<motion::core::IAmCreatable> owned(obj);
    auto* trafo = dynamic_cast<motion::core::joint_trafo::IJointTrafo*>(obj);
    ASSERT_NE(trafo, nullptr);
    EXPECT_EQ(std::string(trafo->getID()), id);
  }
  // A second registration keeps the first prototypes and is no failure.
  EXPECT_EQ(registerJointTrafos(factory.get()), motion::core::result::OBJ_FACTORY_OK);
  EXPECT_EQ(registerJointTrafos(nullptr), motion::core::result::OBJ_FACTORY_E_FAILED);
}

// The descriptions are the class's own tables, built at load: every
// instance hands out the same ones, and the full description holds copies
// of the parameter and axis lists.
template <typename T>
void expectClassTables(std::size_t params, std::size_t axes) {
  T a;
  std::unique_ptr<motion::core::joint_trafo::IJointTrafo> b(a.createNew());
  // A failing ASSERT leaves only this helper; the calling test goes on with the next class.
  ASSERT_NE(b, nullptr);
  // Addresses are compared because a copy held by the instance would have equal contents.
  EXPECT_EQ(&a.getTrafoDescription(), &T::s_trafoDescription);
  EXPECT_EQ(&b->getTrafoDescription(), &T::s_trafoDescription);
  EXPECT_EQ(&b->getParameterDescription(), &T::s_allParamDescription);
  EXPECT_EQ(&b->getCapabilities(), &T::s_allCapabilities);
  EXPECT_EQ(T::s_paramDescription.size(), params);
  EXPECT_EQ(T::s_allParamDescription.parameters.size(), params);
  EXPECT_EQ(T::s_allParamDescription.requiredAxes.size(), axes);
  EXPECT_EQ(T::s_allCapabilities.size(), 7u);
  for (std::size_t i = 0; i < params; ++i) {
    EXPECT_EQ(T::s_allParamDescription.parameters[i].name, T::s_paramDescription[i].name);
    // Same name but another address: the full description keeps its own copy, so a change to one
    // list does not reach the other.
    EXPECT_NE(&T::s_allParamDescription.parameters[i], &T::s_paramDescription[i]);
  }
  EXPECT_EQ(T::GROUP_GEOMETRY, "geometry");
}

TEST(RegisterJointTrafos, DescriptionsAreSharedClassTables) {
  expectClassTables<SixAxisRobotSphericalWrist>(24, 6);
  expectClassTables<ThreeAxisDeltaRevoluteJoints>(4, 3);
  expectClassTables<ThreeAxisFlexStamper>(8, 3);
  expectClassTables<TwoAxisDeltaRevoluteJoints>(4, 2);
  expectClassTables<TwoAxisDeltaSlide>(3, 2);
  expectClassTables<TwoAxisParallelogram>(6, 2);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(ThreeAxisDeltaRevoluteJoints::s_allParamDescription.requiredAxes[i].name,
              ThreeAxisDeltaRevoluteJoints::s_requiredAxes[i].name);
  }
  EXPECT_EQ(SixAxisRobotSphericalWrist::GROUP_COUPLING, "axes_coupling");
  // Fixes places in the table: index 18 by name and index 23, the last of 24, by group. Inserting
  // a parameter before them shifts these indices.
  EXPECT_EQ(SixAxisRobotSphericalWrist::s_paramDescription[18].name, SixAxisRobotSphericalWrist::CROT5ROT4_ROT5);
  EXPECT_EQ(SixAxisRobotSphericalWrist::s_paramDescription[23].group, SixAxisRobotSphericalWrist::GROUP_COUPLING);
}

}  // namespace
}  // namespace motion::robotics::joint_trafo

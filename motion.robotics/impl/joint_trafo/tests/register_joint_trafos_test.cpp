#include "motion/robotics/joint_trafo/register_joint_trafos.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "motion/core/joint_trafo/i_joint_trafo.h"

namespace motion::robotics::joint_trafo {
namespace {

using motion::core::ObjFactoryType;

TEST(RegisterJointTrafos, EveryPrototypeCreatableById) {
  std::unique_ptr<motion::core::IObjFactory> factory(getObjFactory());
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(registerJointTrafos(factory.get()), motion::core::result::OBJ_FACTORY_OK);
  auto const ids = factory->browseObj(ObjFactoryType::JOINT_TRANSFORMATION);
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
    std::unique_ptr<motion::core::IAmCreatable> owned(obj);
    auto* trafo = dynamic_cast<motion::core::joint_trafo::IJointTrafo*>(obj);
    ASSERT_NE(trafo, nullptr);
    EXPECT_EQ(std::string(trafo->getID()), id);
  }
  // A second registration keeps the first prototypes and is no failure.
  EXPECT_EQ(registerJointTrafos(factory.get()), motion::core::result::OBJ_FACTORY_OK);
  EXPECT_EQ(registerJointTrafos(nullptr), motion::core::result::OBJ_FACTORY_E_FAILED);
}

}  // namespace
}  // namespace motion::robotics::joint_trafo

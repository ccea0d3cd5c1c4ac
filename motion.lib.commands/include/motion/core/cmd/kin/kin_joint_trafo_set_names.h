#pragma once
// The names of the joint-transformation sets a kinematics runs with; a
// header of its own so that the kernel's joint-transformation data can
// implement it without the command classes.

#include <string>

namespace motion::core::cmd::kin {

// Base and orientation set; the kinematics' joint-transformation data
// implement it. Without it the kinematics has no set, and its dummy no MCS job.
class IKinJointTrafoSetNames {
 public:
  virtual ~IKinJointTrafoSetNames() = default;
  virtual std::string getBaseTrafoMCSsetName() const = 0;
  virtual std::string getOriTrafoMCSsetName() const = 0;
};

}  // namespace motion::core::cmd::kin

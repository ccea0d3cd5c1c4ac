#pragma once
// The kinematics data the kernel creates: a joint transformation that a
// move command sets up anew is kept as the active one of its point of work,
// so later commands take it over. On a class of its own over KinData, so a
// test data deriving from KinData may still answer the store itself.

#include <cstdint>
#include <memory>

#include "motion/core/data/kin_data.h"
#include "motion/core/job/geometry/job_obj_mcs.h"

namespace motion::core::data {

class [[gnu::visibility("hidden")]] KinDataWithTrafoStore : public KinData, public job::IJobKinActiveJointTrafoStore {
 public:
  using KinData::KinData;
  // Points of work above 2 are ignored. The entry replaced is released here,
  // in the caller's thread; readers keep the one they hold.
  void storeActiveJointTrafo(std::uint32_t pointOfWork, std::shared_ptr<joint_trafo::IJointTrafo> trafo) override {
    (void)swapActiveJointTrafo(pointOfWork, std::move(trafo));
  }
};

}  // namespace motion::core::data

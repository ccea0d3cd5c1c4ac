#pragma once
// An axis-profile manager that knows no profile: it stands for the service
// being there, where a test's connector hands out the drives.

#include <memory>
#include <string>

#include "comm/axisprofile/component_interfaces.h"

namespace systest {

class ProfileManagerDouble : public comm::axisprofile::IAxisProfileManager {
 public:
  comm::axisprofile::AxisProfileResult createAxisProfile(comm::axisprofile::AxisProfileType,
                                                         const std::string&) override {
    return comm::axisprofile::APR_NOT_SUPPORTED;
  }
  comm::axisprofile::AxisProfileResult deleteAxisProfile(const std::string&) override {
    return comm::axisprofile::APR_NOT_FOUND;
  }
  comm::axisprofile::AxisProfileResult connectAxisProfile(
      const std::string&, std::shared_ptr<const comm::axisprofile::IAxisProfileC>& out) override {
    out.reset();
    return comm::axisprofile::APR_NOT_FOUND;
  }
  bool profileExists(const std::string&) override { return false; }
  uint32_t getConfiguredProfileNumber() override { return 0; }
};

}  // namespace systest

#pragma once
// An axis-profile manager whose profiles are a test's drives: `lookup`
// hands out the table of a profile name; without one it knows no profile.
// The connections asked for are counted.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "comm/axisprofile/component_interfaces.h"

namespace systest {

class ProfileManagerDouble : public comm::axisprofile::IAxisProfileManager {
 public:
  using Lookup =
      std::function<bool(const std::string& name, std::shared_ptr<const comm::axisprofile::IAxisProfileC>& out)>;

  explicit ProfileManagerDouble(Lookup lookup = {}) : m_lookup(std::move(lookup)) {}
  comm::axisprofile::AxisProfileResult createAxisProfile(comm::axisprofile::AxisProfileType,
                                                         const std::string&) override {
    return comm::axisprofile::APR_NOT_SUPPORTED;
  }
  comm::axisprofile::AxisProfileResult deleteAxisProfile(const std::string&) override {
    return comm::axisprofile::APR_NOT_FOUND;
  }
  comm::axisprofile::AxisProfileResult connectAxisProfile(
      const std::string& name, std::shared_ptr<const comm::axisprofile::IAxisProfileC>& out) override {
    connects.fetch_add(1);
    out.reset();
    if (m_lookup && m_lookup(name, out)) return comm::axisprofile::APR_OK;
    out.reset();
    return comm::axisprofile::APR_NOT_FOUND;
  }
  bool profileExists(const std::string& name) override {
    std::shared_ptr<const comm::axisprofile::IAxisProfileC> table;
    return m_lookup && m_lookup(name, table);
  }
  uint32_t getConfiguredProfileNumber() override { return 0; }
  void setLookup(Lookup lookup) { m_lookup = std::move(lookup); }

  std::atomic<int> connects{0};

 private:
  Lookup m_lookup;
};

}  // namespace systest

// Per-test base directory with a configuration file, and a clean runtime.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "plcrt/sim.h"

namespace plcrt::testing {

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes the configuration file (ini text) and returns its path.
  std::string writeConfig(const std::string& ini);
  std::string writeFile(const std::string& name, const std::string& text);
  std::string readFile(const std::string& name) const;
  std::string fixture(const std::string& name) const;
  std::string base;
};

}  // namespace plcrt::testing

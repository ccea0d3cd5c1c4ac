// Where a local address splits into forward name and remote address.

#include "configuration_helper.h"

#include <gtest/gtest.h>

namespace comm::datalayer::remote {
namespace {

struct SplitCase {
  std::string address;
  std::string name;
  std::string remote;
};

class ForwardAddressSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ForwardAddressSplit, NameAndRemoteAddress) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(ConfigurationHelper::getForwardName("devices/remotes", c.address), c.name) << c.address;
  EXPECT_EQ(ConfigurationHelper::getForwardAddress("devices/remotes", c.address), c.remote) << c.address;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForwardAddressSplit,
    ::testing::Values(SplitCase{"devices/remotes/plc1/motion/axs", "plc1", "motion/axs"},
                      SplitCase{"devices/remotes/plc1", "plc1", ""}, SplitCase{"devices/remotes/plc1/", "plc1", ""},
                      SplitCase{"devices/remotes", "", ""}, SplitCase{"devices/remotes/", "", ""},
                      SplitCase{"devices/remotes//motion", "", "motion"},
                      SplitCase{"devices/remotes/a/", "a", ""},
                      SplitCase{"devices/remotes/a/b/", "a", "b/"},
                      SplitCase{"devices/remotes//x", "", "x"}, SplitCase{"", "", ""},
                      // Characters are counted, not compared.
                      SplitCase{"XXXXXXX/XXXXXXX/n/rest", "n", "rest"},
                      SplitCase{"devices/remotesQplc/a", "plc", "a"}));

}  // namespace
}  // namespace comm::datalayer::remote

// The PLC's start on the booted machine with and without an identity
// manager, through a TCP client: without one the PLC's start waits for it
// up to its bound, then the PLC's data-layer component comes up and serves
// the applications as it does with one.

#include "machine_steps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace machine_test {
namespace {

constexpr const char* NODES_COMPONENT = "component com.velorkelvane.plc.nodes/plc.nodes ";

class PlcStartTest : public MachineSteps {
 protected:
  // The line the host printed for the PLC's data-layer component at
  // "ready".
  std::string nodesAtReady() {
    for (const std::string& line : machine.host().lines()) {
      if (line == "ready") break;
      if (line.rfind(NODES_COMPONENT, 0) == 0) return line.substr(std::string(NODES_COMPONENT).size());
    }
    return "(none)";
  }

  // Once the machine runs (no application starts before), its
  // application loaded, started, and one symbol written and read; then the
  // host stopped without a refused load on the way.
  void servesTheApplications() {
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
    ASSERT_TRUE(eventually([&] { return machine.read("plc/app").ok(); }, kEventCapMs)) << machine.output();
    ASSERT_NO_FATAL_FAILURE(loadMachineApp());
    const Answer start = machine.write("plc/app/Machine/admin/cmd/start", R"({"type": "bool8", "value": true})");
    ASSERT_TRUE(start.ok()) << start.text;
    EXPECT_EQ(machine.browse("plc/app/Machine/sym"), std::vector<std::string>{"GVL"});
    ASSERT_TRUE(machine.write("plc/app/Machine/sym/GVL/count", R"({"type": "int32", "value": 4711})").ok());
    EXPECT_EQ(machine.read("plc/app/Machine/sym/GVL/count").value["value"], 4711);
    EXPECT_EQ(machine.stop(), 0) << machine.output();
    const std::string output = machine.output();
    for (const char* refused : {"Could not import function", "plc.nodes/plc.nodes failed", "Get applications failed"}) {
      EXPECT_EQ(output.find(refused), std::string::npos) << refused << "\n" << output;
    }
  }
};

// With an identity manager the PLC runs before "ready", and so does its
// data-layer component.
TEST_F(PlcStartTest, WithAnIdentityManagerTheApplicationsAreServedFromReadyOn) {
  ASSERT_NO_FATAL_FAILURE(boot());
  EXPECT_EQ(nodesAtReady(), "started") << machine.output();
  ASSERT_NO_FATAL_FAILURE(servesTheApplications());
  EXPECT_EQ(machine.output().find("identity manager is not available"), std::string::npos);
}

// Without one the PLC's start waits for it, up to the bound (60 s on a
// clock that only the wait's pauses move), and the host's start waits with
// it: at "ready" the PLC runs without the identity manager, its data-layer
// component has started, and it serves the applications as with an
// identity manager.
TEST_F(PlcStartTest, WithoutAnIdentityManagerThePlcStartsAfterItsWaitAndServesTheApplications) {
  ASSERT_NO_FATAL_FAILURE(boot([&] {
    ASSERT_TRUE(machine.leaveOutIdentityManager());
    const char* preload = std::getenv("LD_PRELOAD");
    const std::string hooks = std::string(testing_support::buildPath(IDENTITY_CLOCK_HOOK)) +
                              (preload != nullptr && *preload != '\0' ? ":" + std::string(preload) : "");
    setenv("LD_PRELOAD", hooks.c_str(), 1);
  }));
  EXPECT_EQ(nodesAtReady(), "started") << machine.output();
  EXPECT_NE(machine.output().find("identity manager is not available, waiting time = 60 seconds"), std::string::npos)
      << machine.output();
  ASSERT_NO_FATAL_FAILURE(servesTheApplications());
}

}  // namespace
}  // namespace machine_test

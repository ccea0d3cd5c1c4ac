// The drive-command bundle in the controller host, a child process with its
// own base directory and ports, next to the kernel, axis-profile and
// platform bundles: it starts once every required service is there and
// registers with the kernel; without the kernel it waits.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "axsActualValues_generated.h"
#include "axsCmdHomingData_generated.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "diagnosis_generated.h"
#include "testing/free_port.h"
#include "testing/host_child.h"
#include "testing/build_path.h"
#include "testing/temp_folder.h"

namespace {

using testing_support::HostChild;

using testing_support::freeTcpPort;

class DriveCmdHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SNAP_DATA");
    std::string pattern = testing_support::tempPattern("drvcmd_host_XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    client.reset();
    if (system) system->stop(false);
    system.reset();
    host.finish(true);
    std::filesystem::remove_all(dir);
  }
  bool startHost(const std::vector<std::string>& bundles) {
    std::string list;
    for (const std::string& b : bundles) list += (list.empty() ? "\"" : ", \"") + b + "\"";
    const std::string config = dir + "/host.json";
    std::ofstream(config) << R"({"properties": {}, "bundles": [)" << list << "]}";
    const std::vector<std::string> args = {"--config",        config,
                                           "--base-dir",      dir,
                                           "--frontend-port", std::to_string(freeTcpPort()),
                                           "--backend-port",  std::to_string(freeTcpPort()),
                                           "--no-token-check"};
    return host.start(testing_support::buildPath(HOST_PROGRAM), args) && host.readUntil("ready");
  }
  bool hasLine(const std::string& start, const std::string& part = "") const {
    for (const std::string& l : host.lines()) {
      if (l.rfind(start, 0) == 0 && l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::string output() const {
    std::string all;
    for (const std::string& l : host.lines()) all += l + "\n";
    return all + host.errors();
  }
  // A client of the host's broker, without a broker of its own.
  bool connect() {
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.clientOptions.reconnectMs = 50;
    options.clientOptions.readyWaitMs = 2000;
    system = std::make_unique<comm::datalayer::DatalayerSystem>(dir, options);
    system->start(false);
    client.reset(system->factory()->createClient("ipc://"));
    return client != nullptr && eventually([&] { return client->isConnected(); }, 5000);
  }
  template <typename Pred>
  static bool eventually(Pred pred, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
  }
  std::string dir;
  HostChild host;
  std::unique_ptr<comm::datalayer::DatalayerSystem> system;
  std::unique_ptr<comm::datalayer::IClient> client;
};

// The text of a refusal's diagnosis, for the failure message.
std::string refusal(const comm::datalayer::Variant& value) {
  if (value.getType() != comm::datalayer::VariantType::FLATBUFFERS) return "(no diagnosis)";
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (!verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr)) return "(no diagnosis)";
  const auto* d = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(value.getData());
  return d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "(no text)";
}

const std::vector<std::string> PLATFORM = {testing_support::buildPath(DLSERVICE_BUNDLE), testing_support::buildPath(LOGSVC_BUNDLE), testing_support::buildPath(SCHED_BUNDLE), testing_support::buildPath(SYSHANDLER_BUNDLE)};
constexpr const char* DRVCMD = "component com.velorkelvane.motion.drivecommands/motion.drivecommands ";

// With every required service there the framework starts the component,
// which registers with the kernel and runs the frame's steps, the helper
// step included: the command library registers the helpers it looks up.
TEST_F(DriveCmdHostTest, WithItsServicesTheStartReachesTheKernel) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(DRVCMD_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(host.readUntil(std::string(DRVCMD) + "started", 5000)) << output();
  EXPECT_FALSE(hasLine(DRVCMD, "failed")) << output();
  EXPECT_FALSE(hasLine(DRVCMD, "waiting for required services")) << "all ten dependencies were met";
  EXPECT_TRUE(host.errors().find("call of 'motion.drivecommands: Activator::init'...") != std::string::npos ||
              hasLine("call of 'motion.drivecommands: Activator::init'..."))
      << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

TEST_F(DriveCmdHostTest, WithoutTheKernelItWaitsForItsTables) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(DRVCMD_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(hasLine(DRVCMD, "waiting for required services")) << output();
  EXPECT_TRUE(hasLine(DRVCMD, "com.velorkelvane.motion.cmd.c")) << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

// A data-layer client homes an axis of the kernel's own (no axis profile:
// the kernel's simple simulated drive) through the command node the
// extension's registration made: the axis takes the new reference.
TEST_F(DriveCmdHostTest, AClientHomesAnAxisThroughTheCommandNode) {
  using comm::datalayer::DlResult;
  using comm::datalayer::Variant;
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(DRVCMD_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  ASSERT_TRUE(host.readUntil(std::string(DRVCMD) + "started", 15000)) << output();
  ASSERT_TRUE(connect());
  const auto create = [&](const std::string& address, Variant value, Variant* answer = nullptr) {
    const DlResult r = client->createSync(address, &value, "");
    if (answer != nullptr) *answer = value;
    return r;
  };
  const auto text = [](const char* s) {
    Variant v;
    v.setValue(std::string(s));
    return v;
  };
  const auto readText = [&](const std::string& address) {
    Variant v;
    return static_cast<int32_t>(client->readSync(address, &v, "")) >= 0 && v.getType() == comm::datalayer::VariantType::STRING
               ? std::string(v.getString())
               : std::string();
  };
  const auto opstate = [&] { return readText("motion/state/opstate"); };
  // The system handler switches the host to OPERATING on its own, which
  // boots the kernel to "Running". An axis made before that boot is over
  // and the request for "Booting" after it would meet the boot under way,
  // which refuses the request: wait for the host's own boot to end first.
  ASSERT_TRUE(eventually([&] { return readText("system/state") == "OPERATING" && opstate() == "Running"; },
                         // A loaded machine may still be booting the kernel for a while.
                         30000))
      << readText("system/state") << " " << opstate() << "\n"
      << output();
  // Axes are made in "Configuration" only.
  ASSERT_TRUE(static_cast<int32_t>(create("motion/cmd/opstate", text("Configuration"))) >= 0) << opstate();
  ASSERT_TRUE(eventually([&] { return static_cast<int32_t>(create("motion/axs", text("X1"))) >= 0; }, 10000))
      << opstate() << "\n"
      << output();
  Variant booting;
  ASSERT_TRUE(static_cast<int32_t>(create("motion/cmd/opstate", text("Booting"), &booting)) >= 0)
      << opstate() << ": " << refusal(booting) << "\n"
      << output();
  ASSERT_TRUE(eventually(
      [&] {
        Variant v;
        return static_cast<int32_t>(client->readSync("motion/state/opstate", &v, "")) >= 0 &&
               v.getType() == comm::datalayer::VariantType::STRING && std::string(v.getString()) == "Running";
      },
      8000));
  const auto cmdState = [&](std::uint64_t id) {
    Variant v;
    return static_cast<int32_t>(client->readSync("motion/axs/X1/state/cmd-state/" + std::to_string(id), &v, "")) >= 0 &&
                   v.getType() == comm::datalayer::VariantType::STRING
               ? std::string(v.getString())
               : std::string();
  };
  const auto idOf = [](const Variant& v) {
    return v.getType() == comm::datalayer::VariantType::UINT64 ? v.getUint64() : 0u;
  };
  Variant on;
  on.setValue(true);
  Variant answer;
  ASSERT_TRUE(static_cast<int32_t>(create("motion/axs/X1/cmd/power", on, &answer)) >= 0) << refusal(answer);
  const std::uint64_t power = idOf(answer);
  ASSERT_TRUE(eventually([&] { return cmdState(power) == "DONE"; }, 5000)) << cmdState(power);

  const auto homing = [](bool buffered, double position) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(motion::drivecmd::fbs::CreateAxsCmdHomingData(b, buffered, position));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  };
  ASSERT_TRUE(static_cast<int32_t>(create("motion/axs/X1/cmd/homing", homing(true, 12.5), &answer)) >= 0) << refusal(answer);
  const std::uint64_t id = idOf(answer);
  ASSERT_GT(id, power);
  EXPECT_TRUE(eventually([&] { return cmdState(id) == "DONE"; }, 5000)) << cmdState(id);
  const auto actualPos = [&]() {
    Variant v;
    if (static_cast<int32_t>(client->readSync("motion/axs/X1/state/values/actual", &v, "")) < 0 ||
        v.getType() != comm::datalayer::VariantType::FLATBUFFERS) {
      return std::nan("");
    }
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v.getData()), v.getSize());
    if (!verifier.VerifyBuffer<motion::core::fbtypes::AxsActualValues>(nullptr)) return std::nan("");
    return flatbuffers::GetRoot<motion::core::fbtypes::AxsActualValues>(v.getData())->actualPos();
  };
  // The simulated drive follows the new position a few cycles later.
  EXPECT_TRUE(eventually([&] { return std::fabs(actualPos() - 12.5) < 1e-9; }, 3000)) << actualPos();
  Variant homed;
  ASSERT_TRUE(static_cast<int32_t>(client->readSync("motion/axs/X1/state/values/homed", &homed, "")) >= 0);
  EXPECT_EQ(homed.getType(), comm::datalayer::VariantType::BOOL8);
  EXPECT_TRUE(homed.getType() == comm::datalayer::VariantType::BOOL8 && homed.getBool8());
  // Registered for buffered use only: refused, no id.
  answer = Variant();
  EXPECT_TRUE(static_cast<int32_t>(create("motion/axs/X1/cmd/homing", homing(false, 20.0), &answer)) < 0);
  EXPECT_EQ(idOf(answer), 0u);
  EXPECT_EQ(host.finish(true), 0) << output();
}

}  // namespace

/*
 * Builds the whole stack from the bottom up in SetUp, each layer receiving pointers or tables from
 * those made before it, and takes it down with the component first and the kernel near the end.
 * Derived fixtures step in through two virtual hooks that SetUp calls at fixed points, and add
 * their own parts after the base SetUp. Tests then use send, which passes a request to the manager
 * and returns its answer, and compare that with what the kernel's own objects report. The trace
 * target and the dependency manager are process-wide, so only one such fixture can be alive at a
 * time.
 */
#pragma once
// A running kernel with real axes over the simulated drive, the data layer
// with its in-process broker, the script manager stand-in with the
// instances "A" and "B", and the script component started on all of them.
// Requests go through the stand-in only.

#include <gtest/gtest.h>
#include "../../mov.kernel/tests/motion_data_access.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "manager/req_helper.h"
#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/script/script_cmp.h"
#include "motion_cmd_fixture.h"
#include "platform/scriptmgr/script_manager.h"
#include "real_axis_seam.h"
#include "real_kin_seam.h"
#include "script_test_support.h"
#include "testing/build_path.h"
#include "motion/core/testing/motion_extension_test_access.h"

namespace scripttest {

using platform::scriptmgr::Answer;
using platform::scriptmgr::ScriptManager;

class ScriptKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace motion::core;
    // Set before the kernel exists, so the recorder is already the target while the kernel is
    // being made. TearDown switches back to the buffered trace, since the recorder is a member and
    // dies with the fixture.
    DebugTrace::setGTrace(&kernelTrace);
    kernel = std::make_unique<systest::Kernel>();
    // The makers for axes and kinematics must be known before createAxis and createKinematic run
    // further down.
    systest::TestObjects::use(kernel->motionSys,
                              [](ISystem* sys, const char* name, std::uint32_t) { return realaxis::make(sys, name); });
    systest::useKinematics(kernel->motionSys, [](ISystem* sys, const char* name) { return realkin::make(sys, name); });
    beforeInstall();
    ASSERT_TRUE(kernel->initAndInstall());
    // A singleton that gets pointers into this kernel; TearDown sets both to null so that none is
    // left dangling for the next test.
    auto& jobs = motion::jobs::ExtDepMgr::getInstance();
    jobs.setObjFactory(kernel->system.getObjFactory());
    jobs.setObjectManager(kernel->system.getObjectManager());
    // These interfaces answer 0x100000 on success, whereas init and start of the script component
    // answer 0.
    ASSERT_EQ(motionCmd.init(&kernel->system), 0x100000u);
    ASSERT_EQ(motionData.init(&kernel->system), 0x100000u);
    ASSERT_EQ(kernelExt.init(&kernel->system), 0x100000u);
    ASSERT_TRUE(kernel->boot());
    for (const char* axis : {"AX1", "AX2", "AX3"}) ASSERT_EQ(kernel->motionSys.createAxis(axis), SYS_OK);
    for (const char* kin : kinematics()) ASSERT_EQ(kernel->motionSys.createKinematic(kin), SYS_OK) << kin;
    ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
    // The state change is only requested above; the tests rely on a running kernel, so SetUp waits
    // until it is reached.
    ASSERT_TRUE(kernel->waitState("Running"));

    // The process id keeps parallel test processes apart, the clock value keeps apart the tests
    // that run one after another in the same process.
    tempDir = std::filesystem::path(::testing::TempDir()) /
           ("script_" + std::to_string(::getpid()) + "_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(tempDir);
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.brokerStartDelayMs = 0;
    dl = std::make_unique<comm::datalayer::DatalayerSystem>(tempDir.string(), options);
    dl->start(true);
    ASSERT_NE(dl->factory(), nullptr);

    schema = std::make_unique<scripttest::RegistrationSchemaFolder>(
        tempDir / "schema", std::filesystem::path(testing_support::buildPath(SCRIPT_REGISTRATION_BFBS_DIR)));
    // The cache is reached through a static call and so is not tied to one fixture; clearing it
    // keeps entries of an earlier test out of this one.
    motion::script::ReqHelper::clearCache();
    mgr = std::make_unique<ScriptManager>(platform::scriptmgr::Options{4, 4096});
    // Both instances exist before the component starts, and requests name one of them.
    mgr->addInstance("A");
    mgr->addInstance("B");
    cmp = std::make_unique<motion::script::ScriptCmp>();
    cmp->setBundleName("motion.script");
    cmp->setBundlePath(testing_support::buildPath(SCRIPT_BUNDLE_DIR));
    cmp->setDataLayer(dl->factory());
    cmp->setFlatbufferJson(dl->jsonConverter());
    cmp->setMotionCmdIf(motionCmd.getMotionCmdIf2());
    cmp->setMotionSysIf(kernel->motionSys.getMotionSysIf2());
    cmp->setMotionDataIf(motion::core::test_access::motionDataIf(motionData));
    cmp->setMotionExt(motion::core::MotionExtensionTestAccess::table(kernelExt));
    cmp->setScriptMgrIf(mgr->table());
    // All interfaces have to be set before init. The component borrows them, so what lies behind
    // them must live until its deinit.
    ASSERT_EQ(cmp->init(), 0);
    ASSERT_EQ(cmp->start(), 0);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at a failed ASSERT, and then the later members are
    // still null.
    if (cmp) {
      cmp->stop();
      cmp->deinit();
    }
    cmp.reset();
    mgr.reset();
    schema.reset();
    // Detaches the extension from the system before the kernel that owns this system is destroyed.
    kernelExt.init(nullptr);
    if (dl) dl->stop(false);
    dl.reset();
    kernel.reset();
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    realaxis::releaseAll();
    motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
    // With an error code the removal does not throw, so a folder that cannot be deleted does not
    // fail the test.
    std::error_code ec;
    std::filesystem::remove_all(tempDir, ec);
  }

  // Runs on the made kernel before it installs itself.
  virtual void beforeInstall() {}
  // Kinematics the kernel makes next to the axes before it boots.
  virtual std::vector<const char*> kinematics() const { return {}; }

  Answer send(const std::string& instance, std::uint32_t id, const Variant& value) {
    return mgr->request(instance, id, value);
  }
  // An ASSERT here returns only from attach, not from the caller. The message reads the error
  // table only if there is one, because a failed answer need not carry it.
  void attach(const std::string& instance, const std::vector<std::string>& objects) {
    const Answer a = send(instance, 0x22001, names(objects));
    ASSERT_EQ(a.result, 0u) << (readError(a.response) ? readError(a.response)->description : "");
  }
  // The pointer is borrowed from the kernel and becomes invalid when TearDown resets it.
  motion::core::IObj* object(const char* name) { return kernel->motionSys.getMotionObject(name); }

  movtest::TraceRecorder kernelTrace;
  motion::core::bundle_if::MotionCmd motionCmd;
  motion::core::MotionSys motionData;
  motion::core::MotionExtension kernelExt;
  std::unique_ptr<systest::Kernel> kernel;
  std::filesystem::path tempDir;
  std::unique_ptr<scripttest::RegistrationSchemaFolder> schema;
  std::unique_ptr<comm::datalayer::DatalayerSystem> dl;
  std::unique_ptr<ScriptManager> mgr;
  std::unique_ptr<motion::script::ScriptCmp> cmp;
};

}  // namespace scripttest

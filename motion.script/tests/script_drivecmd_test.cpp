// Entries of the drive-command extension on a running kernel: with the
// extension started its calls go through; once it stopped the requests
// answer the error table again.

#include <fstream>
#include <mutex>
#include <set>

#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/obj_factory.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/drivecmd/drive_cmds_cmp.h"
#include "script_kernel_fixture.h"
#include "motion/core/testing/motion_extension_test_access.h"

namespace scripttest {
namespace {

using namespace motion::core;

// Helpers the kernel does not register yet; the extension's frame needs
// them found.
class StandInHelper : public IAmCreatable {
 public:
  // The id is taken by value and moved in, so each helper owns its text and the pointer from getID
  // stays valid as long as the helper lives.
  explicit StandInHelper(std::string id) : m_id(std::move(id)) {}
  // Hands out a new heap object that carries the same id, so a copy answers getID exactly as the
  // registered helper does.
  IAmCreatable* createNew() const override { return new StandInHelper(m_id); }
  const char* getID() const override { return m_id.c_str(); }

 private:
  std::string m_id;
};

// A provider manager that accepts everything and keeps nothing. The bool methods answer true, so a
// caller that checks them carries on, while nodes and command registrations are dropped.
class NoNodes : public provider_new::IProviderMgr {
 public:
  void init(const std::string&) override {}
  void addNode(const std::string&, provider_new::INodeBase*) override {}
  bool run() override { return true; }
  bool stop() override { return true; }
  bool registerCmd(const std::string&, const cmd::CmdTypeID&) override { return true; }
  void unregisterCmd(const cmd::CmdTypeID&) override {}
  bool registerCmdOption(const std::string&, const cmd::CmdTypeID&) override { return true; }
  void unregisterCmdOption(const cmd::CmdTypeID&) override {}
};

// The test environment with one answer replaced: getProviderMgr returns the address of the member
// below. That pointer is good only while this object lives, which is why the fixture destroys the
// environment last.
class EnvWithProvider : public systest::TestEnv {
 public:
  using TestEnv::TestEnv;
  provider_new::IProviderMgr* getProviderMgr() override { return &nodes; }
  NoNodes nodes;
};

// The index goes into the table unchecked, so a test can also send one that has to be refused: 0
// is used for the normal case, 5 for the undefined one.
Variant probeEx(std::int8_t index) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(fb::Createcmd_AxsProbeEx(b, base(b, "AX1"), index));
  return finish(b);
}

class ScriptDriveCmdRequests : public ScriptKernelTest {
 protected:
  // The base SetUp calls this between making the kernel and installing it, so the environment is
  // in place when the installation runs. The kernel gets a raw pointer; env keeps the ownership.
  void beforeInstall() override {
    env = std::make_unique<EnvWithProvider>(&kernel->motionSys);
    kernel->system.setMovKernelCmp(env.get());
  }
  void SetUp() override {
    ScriptKernelTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function. Without this check the
    // lines below would run on a kernel that may be half built.
    if (HasFatalFailure()) return;
    // This is the manager in motion::commands, not the one in motion::jobs that the base fixture
    // fills. It is a singleton, so the pointer would outlive the kernel if TearDown did not clear
    // it.
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    for (const char* id : {"motion::core::UnitHelperCmdT", "motion::core::PositionT",
                           "motion::core::provider_new::ProviderHelperT"}) {
      std::unique_ptr<IAmCreatable> helper = std::make_unique<StandInHelper>(id);
      kernel->system.getObjFactory()->registerObj(helper, ObjFactoryType::HELPER);
    }
    std::filesystem::create_directories(tempDir / "drv" / "bfbs");
    // Each file holds just the word "schema" and no compiled schema; the first one becomes
    // drv/bfbs/axsCmdHomingData.bfbs. The temporary stream closes at the end of the statement, so
    // the files are complete before the component gets the path.
    for (const char* f : {"axsCmdHomingData", "cmdBufferType", "axsCmdProbeExData", "axsCmdSetAbsPosData",
                          "axsCmdFixedstopData", "axsCmdCtrlBasedHoming", "axsCmdCtrlBasedHomingGantry"}) {
      std::ofstream(tempDir / "drv" / "bfbs" / (std::string(f) + ".bfbs")) << "schema";
    }
    // Only made and wired here. The test calls init and start itself, because it first needs the
    // answer from before the start.
    drive = std::make_unique<motion::drivecmd::DriveCmdsCmp>();
    drive->setBundleName("motion.drivecommands");
    drive->setBundlePath((tempDir / "drv").string().c_str());
    drive->setMotionExtIF(motion::core::MotionExtensionTestAccess::table(kernelExt));
    drive->setMotionCmdIF(motionCmd.getMotionCmdIf());
    drive->setMotionCmdIF(motionCmd.getMotionCmdIf2());
    attach("A", {"AX1"});
  }
  // The order matters: the component goes while the kernel and its tables still exist, then the
  // base takes the kernel down, and the environment follows because the kernel was given its
  // address. After a complete test the stop here is a second one; after a failed assertion it may
  // be the first. drive is null if SetUp ended early.
  void TearDown() override {
    if (drive) drive->stop();
    drive.reset();
    ScriptKernelTest::TearDown();
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    env.reset();
  }
  std::unique_ptr<EnvWithProvider> env;
  std::unique_ptr<motion::drivecmd::DriveCmdsCmp> drive;
};

TEST_F(ScriptDriveCmdRequests, ExtendedProbeGoesThroughWhileTheExtensionRuns) {
  // Recognises the error by its description, since the result code 0xF0000002 is shared with
  // refusals that come from the running extension.
  auto notRunning = [](const Answer& a) {
    const auto e = readError(a.response);
    return e.has_value() && e->description.find("drive commands not running") != std::string::npos;
  };
  EXPECT_TRUE(notRunning(send("A", 0x20213, probeEx(0))));

  ASSERT_EQ(drive->init(), 0);
  ASSERT_EQ(drive->start(), 0);
  // Looks into the same table the script component was given in SetUp, so an empty slot shows up
  // here and not as an unclear answer further down.
  ASSERT_NE(motionCmd.getMotionCmdIf2()->axs->axsProbeCmdEx, nullptr);
  // The extension answers: a command id, or its refusal with the axis'
  // diagnosis as it stands, never the empty-entry error.
  for (std::uint32_t id : {0x20213u, 0x20214u}) {
    const Answer a = send("A", id, probeEx(0));
    EXPECT_FALSE(notRunning(a)) << std::hex << id;
    // Both outcomes are valid because they depend on the state of the axis, but each has its own
    // form: a UINT64 id, or an error table that matches the diagnosis.
    if (a.result == 0) {
      EXPECT_EQ(a.response.getType(), VariantType::UINT64) << std::hex << id;
    } else {
      EXPECT_EQ(a.result, 0xF0000002u) << std::hex << id;
      ASSERT_TRUE(readError(a.response).has_value()) << std::hex << id;
      const auto error = readError(a.response);
      // Fetched right after the request, before the next pass can change the diagnosis of the
      // axis.
      const motion::core::dia::IDia* dia = object("AX1")->getDiagnosis();
      EXPECT_EQ(error->main, dia->getMainDiagCode()) << std::hex << id << ": " << error->description;
      EXPECT_EQ(error->detailed, dia->getDetailedDiagCode()) << std::hex << id << ": " << error->description;
    }
  }
  // An undefined probe unit is the extension's to refuse.
  const Answer undefined = send("A", 0x20213, probeEx(5));
  // Two checks are needed: the result shows that the request was refused, the missing "not
  // running" text that the refusal did not come from the stopped state.
  EXPECT_FALSE(notRunning(undefined));
  EXPECT_EQ(undefined.result, 0xF0000002u);

  // The same request as at the beginning, so stop has to bring back the very answer seen before
  // the start.
  ASSERT_EQ(drive->stop(), 0);
  EXPECT_TRUE(notRunning(send("A", 0x20213, probeEx(0))));
}

}  // namespace
}  // namespace scripttest

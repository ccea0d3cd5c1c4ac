// Axis commands end to end: a PLC task of the runtime stand-in (step mode)
// calls ml_axspower and ml_axsposabs through the motion library, which
// reaches a real kernel axis over the simulated drive through the kernel's
// command table; the commands land in the axis' buffer with the ids the
// axis gave, and the kernel's refusal comes back in the record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <filesystem>
#include <fstream>
#include <string>

#include "motion/jobs/ext_dep_mgr.h"
#include "motion_cmd_fixture.h"
#include "plc/cmp/motion/cmd_helper.h"
#include "plc/cmp/motion/frame.h"
#include "plc/runtime/plc_app.h"
#include "plcrt/sim.h"
#include "real_axis_seam.h"
#include "testing/build_path.h"

namespace plc::cmp::motion::test {
namespace {

using plcrt::Sim;
namespace core = ::motion::core;

// Each call block takes 16 bytes, the record's address and then the BOOL result at 8. The records
// follow from 64 on, far enough apart for a move record, whose last output ends at byte 160; the
// last one ends at 736, inside the 768-byte array.
constexpr size_t POWER_CALL = 0, MOVE_CALL = 16, BAD_CALL = 32, NAN_CALL = 48;
constexpr size_t POWER_REC = 64, MOVE_REC = 192, BAD_REC = 384, NAN_REC = 576;

// Set-up goes from the kernel to the axis, then to the tables in Frame, and last to the runtime
// and the library, so a task cannot run before there is something to call. A fatal failure on the
// way still leads to TearDown, which therefore has to cope with a set-up that is only half done.
class PlcAxisE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::motion::core::DebugTrace::setGTrace(&trace);
    kernel = std::make_unique<systest::Kernel>();
    // Must come before createAxis, which is to get its object from realaxis::make.
    systest::TestObjects::use(kernel->motionSys,
                              [](core::ISystem* s, const char* name, std::uint32_t) { return realaxis::make(s, name); });
    ASSERT_TRUE(kernel->initAndInstall());
    auto& jobs = ::motion::jobs::ExtDepMgr::getInstance();
    jobs.setObjFactory(kernel->system.getObjFactory());
    jobs.setObjectManager(kernel->system.getObjectManager());
    ASSERT_EQ(motionCmd.init(&kernel->system), core::bundle_if::CMD_OK);
    ASSERT_TRUE(kernel->boot());
    ASSERT_EQ(kernel->motionSys.createAxis("Real"), core::SYS_OK);
    axis = kernel->motionSys.getMotionObject("Real");
    ASSERT_NE(axis, nullptr);
    ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), core::SYS_OK);
    // The request only starts the change of state; the tables are handed over once the kernel
    // runs.
    ASSERT_TRUE(kernel->waitState("Running"));
    Frame* f = Frame::getInstance();
    f->setCmdIF(motionCmd.getMotionCmdIf2());
    f->setSysIF(kernel->motionSys.getMotionSysIf2());

    // mkdtemp writes the unique name over the X's, so this has to be a writable array and not a
    // literal.
    char tmpl[] = "/tmp/plc_motion_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base = tmpl;
    Sim::reset();
    Sim::setMode(plcrt::Mode::Step);
    Sim::setFileRoot(base);
    std::ofstream(base + "/plc.cfg") << "";
    ASSERT_EQ(Sim::start(base + "/plc.cfg"), ERR_OK);
    RTS_RESULT r = ERR_FAILED;
    component = CMLoadComponent3("TARN_Motion", testing_support::buildPath(PLC_MOTION_LIBRARY), 0, &r);
    ASSERT_EQ(r, ERR_OK) << Sim::lastLoadError();
    ASSERT_EQ(CMInitComponent(component), ERR_OK);
  }
  void TearDown() override {
    Frame* f = Frame::getInstance();
    // Withdrawn before the kernel is destroyed, since Frame would otherwise keep pointers into it.
    f->setCmdIF(nullptr);
    f->setSysIF(nullptr);
    // No hook means that the runtime was not brought up, as after an early failure in SetUp.
    if (CMGetCurrentHook() != 0) PlcExitAsync();
    Sim::reset();
    kernel.reset();
    ::motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    ::motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    // Comes after kernel.reset(), when there is no kernel left that could use the axes.
    realaxis::releaseAll();
    ::motion::core::DebugTrace::setGTrace(::motion::core::DebugTrace::getBufferedTrace());
    // With an error code, remove_all reports a failure there and does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
  }
  // Looked up among the registered functions, so the test needs no copy of the number. An unknown
  // name fails the test but lets it go on with 0.
  RTS_UI32 signature(const std::string& name) {
    for (const auto& a : Sim::apis())
      if (a.name == name) return a.signature;
    ADD_FAILURE() << name << " not registered";
    return 0;
  }
  // One entry of a task body, as JSON: the runtime calls the named function with the 16-byte block
  // at offset.
  std::string call(const char* name, size_t offset) {
    return std::string(R"({"name": ")") + name + R"(", "signature": )" + std::to_string(signature(name)) +
           R"(, "version": 50725120, "offset": )" + std::to_string(offset) + R"(, "size": 16})";
  }
  // Points into the application's memory and is null until the test has downloaded it; get, put
  // and linkCall need it set.
  uint8_t* bytes = nullptr;
  template <typename T>
  T get(size_t at) const {
    T v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  }
  template <typename T>
  void put(size_t at, T v) {
    std::memcpy(bytes + at, &v, sizeof v);
  }
  // Stores the absolute address of the record, so it can be done only after the download has fixed
  // where the memory lies.
  void linkCall(size_t callAt, size_t recAt) { put<uint64_t>(callAt, reinterpret_cast<uint64_t>(bytes + recAt)); }

  movtest::TraceRecorder trace;
  core::bundle_if::MotionCmd motionCmd;
  std::unique_ptr<systest::Kernel> kernel;
  core::IObj* axis = nullptr;
  std::string base;
  RTS_HANDLE component = RTS_INVALID_HANDLE;
};

TEST_F(PlcAxisE2eTest, ATaskPowersAndMovesARealAxisAndGetsTheKernelsRefusal) {
  std::string why;
  // The four calls run in the order of the body. The array is the area's first symbol, at offset
  // 0, so offsets in the area and in bytes are the same.
  const std::string app = std::string(R"({"name": "AxisApp",
    "areas": [{"name": "memory", "segment": 16, "size": 832}],
    "types": [{"name": "MEM", "class": "array", "element": "BYTE", "ranges": [[0, 767]]}],
    "symbols": [{"path": "GVL.mem", "type": "MEM", "offset": 0}],
    "tasks": [{"name": "Main", "kind": "cyclic", "interval": 1000, "body": [)") +
                          call("ml_axspower", POWER_CALL) + ", " + call("ml_axsposabs", MOVE_CALL) + ", " +
                          call("ml_axsposabs", BAD_CALL) + ", " + call("ml_axsposabs", NAN_CALL) + "]}]}";
  ASSERT_EQ(Sim::downloadText(app, "axis.app", &why), ERR_OK) << why;
  void* mem = nullptr;
  size_t size = 0;
  ASSERT_EQ(Sim::variableAddress("AxisApp.GVL.mem", &mem, &size), ERR_OK);
  bytes = static_cast<uint8_t*>(mem);
  linkCall(POWER_CALL, POWER_REC);
  linkCall(MOVE_CALL, MOVE_REC);
  linkCall(BAD_CALL, BAD_REC);
  linkCall(NAN_CALL, NAN_REC);
  // Each record starts with the object's name at 0 and the name of the command's source at 16.
  for (size_t rec : {POWER_REC, MOVE_REC, BAD_REC, NAN_REC}) {
    std::strcpy(reinterpret_cast<char*>(bytes + rec), "Real");
    std::strcpy(reinterpret_cast<char*>(bytes + rec + 16), "MainTask");
  }
  // The outputs sit at different places: a power record has its id at 88, the flag at 96 and the
  // diagnosis at 104. In a move record five limits fill 96 to 135, which puts the same three at
  // 136, 144 and 152.
  put<uint8_t>(POWER_REC + 80, 1);
  const double limits[5] = {0.1, 1.0, 1.0, 0.0, 0.0};
  // Differs from limits in the first number alone, so the refusal of the second move can be put
  // down to the -1.0.
  const double refused[5] = {-1.0, 1.0, 1.0, 0.0, 0.0};
  put<double>(MOVE_REC + 80, 0.05);
  put<uint8_t>(MOVE_REC + 88, 1);  // buffered: after the power command
  std::memcpy(bytes + MOVE_REC + 96, limits, sizeof limits);
  put<double>(BAD_REC + 80, 0.05);
  put<uint8_t>(BAD_REC + 88, 1);
  std::memcpy(bytes + BAD_REC + 96, refused, sizeof refused);
  // A target that is no number: the kernel judges it, not the library.
  put<double>(NAN_REC + 80, std::numeric_limits<double>::quiet_NaN());
  put<uint8_t>(NAN_REC + 88, 1);
  std::memcpy(bytes + NAN_REC + 96, limits, sizeof limits);

  RTS_RESULT r = ERR_OK;
  ASSERT_EQ(AppStartApplication(AppFindApplicationByName("AxisApp", &r)), ERR_OK);
  // One cycle runs all four calls, so the results below belong to the same pass.
  ASSERT_EQ(Sim::step(1), ERR_OK);

  const uint64_t power = get<uint64_t>(POWER_REC + 88);
  EXPECT_EQ(bytes[POWER_CALL + 8], 1) << "power: the BOOL result";
  EXPECT_EQ(get<uint8_t>(POWER_REC + 96), 0) << std::hex << get<uint64_t>(POWER_REC + 104);
  EXPECT_NE(power, NO_CMD_ID);
  // 0xFFFFFFFF stands for an id the axis does not know.
  EXPECT_NE(realaxis::cmdState(axis, power), 0xFFFFFFFFu) << "the axis knows the power command";

  const uint64_t move = get<uint64_t>(MOVE_REC + 136);
  EXPECT_EQ(bytes[MOVE_CALL + 8], 1) << "move: the BOOL result";
  EXPECT_EQ(get<uint8_t>(MOVE_REC + 144), 0) << std::hex << get<uint64_t>(MOVE_REC + 152);
  EXPECT_GT(move, power) << "ids rise in the order the task called";
  EXPECT_NE(realaxis::cmdState(axis, move), 0xFFFFFFFFu) << "the axis knows the move";

  EXPECT_EQ(bytes[BAD_CALL + 8], 0) << "refused: the BOOL result";
  EXPECT_EQ(get<uint64_t>(BAD_REC + 136), NO_CMD_ID);
  EXPECT_EQ(get<uint8_t>(BAD_REC + 144), 1);
  EXPECT_NE(get<uint64_t>(BAD_REC + 152), 0u) << "a diagnosis for the refusal";
  EXPECT_EQ(bytes[NAN_CALL + 8], 0) << "a NaN target: the BOOL result";
  EXPECT_EQ(get<uint64_t>(NAN_REC + 136), NO_CMD_ID);
  EXPECT_EQ(get<uint8_t>(NAN_REC + 144), 1);
  // The upper halves alone are compared: both refusals must agree there, while the lower half may
  // differ.
  EXPECT_EQ(get<uint64_t>(NAN_REC + 152) >> 32, get<uint64_t>(BAD_REC + 152) >> 32)
      << std::hex << get<uint64_t>(NAN_REC + 152) << ": the kernel's limit diagnosis for the axis";
  EXPECT_NE(get<uint64_t>(NAN_REC + 152), DIAG_BAD_RECORD);

  // The kernel table withdrawn between two cycles: the next cycle's calls
  // take the null-pointer reaction and the axis sees nothing new.
  const uint64_t before = realaxis::prepBufferCount(axis);
  // The records keep their inputs, so the next cycle repeats the same calls and just the missing
  // table is new.
  Frame::getInstance()->setCmdIF(nullptr);
  ASSERT_EQ(Sim::step(1), ERR_OK);
  // This move succeeded in the first cycle, with an id and no error, so these values can only come
  // from the second.
  EXPECT_EQ(get<uint64_t>(MOVE_REC + 152), DIAG_NULLPTR);
  EXPECT_EQ(get<uint64_t>(MOVE_REC + 136), NO_CMD_ID);
  // An unchanged count shows that none of the four calls reached the axis.
  EXPECT_EQ(realaxis::prepBufferCount(axis), before);
}

}  // namespace
}  // namespace plc::cmp::motion::test

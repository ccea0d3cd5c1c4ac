// The motion library on the running kernel component: its own tables
// handed to the frame, an axis of the kernel, commands and readers through
// the ml_* functions, and the application events setting the error level.
#include <gtest/gtest.h>

#include "kernel_cmp_options.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "../src/impl/motion/ml_functions.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/mov_kernel_cmp.h"
#include "motion/core/testing/obj_creator.h"
#include "plc/cmp/motion/cmd_helper.h"
#include "plc/cmp/motion/frame.h"

namespace plc::cmp::motion::test {
namespace {

using namespace std::chrono_literals;

::motion::core::testing::SystemOptions quickOptions() {
  ::motion::core::testing::SystemOptions options;
  // The times set here all lie well below the 3000 ms that waitFor allows by default, which leaves
  // a state change room to finish within one wait.
  options.stateLockTimeout = 200ms;
  options.objectTiming.garbageDelay = 5ms;
  options.objectTiming.clearDelay = 1ms;
  options.objectTiming.clearTimeout = 500ms;
  options.objectTiming.pollStep = 1ms;
  options.stopPause = 0ms;
  auto boot = std::make_shared<::motion::core::BootTiming>();
  boot->pollPause = 200us;
  boot->configEntryDelay = 1ms;
  options.bootTiming = boot;
  return options;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
  // A steady clock keeps the limit independent of changes to the system time.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  // Asks once more after the deadline, so a condition that came true during the last sleep still
  // counts.
  return done();
}

// A record and the call block pointing to it; byte 8 of the block takes the result. The name has
// 16 bytes with its terminator, since the source text is written at 16 right after it. A copy
// would keep pointing at the first record's bytes.
struct Rec {
  alignas(8) uint8_t bytes[512] = {};
  alignas(8) uint8_t call[16] = {};
  explicit Rec(const char* name) {
    uint8_t* p = bytes;
    std::memcpy(call, &p, 8);
    std::strcpy(reinterpret_cast<char*>(bytes), name);
    std::strcpy(reinterpret_cast<char*>(bytes + 16), "e2e");
  }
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
};

// Builds no objects at all.
class NoObjects : public ::motion::core::testing::IMotionObjCreator {
 public:
  ::motion::core::IObj* createAxis(::motion::core::ISystem*, const char*, std::uint32_t) override { return nullptr; }
  ::motion::core::IObj* createKinematic(::motion::core::ISystem*, const char*) override { return nullptr; }
};

// Starts a real kernel for each test and hands its tables to the frame singleton, then undoes both
// in reverse order.
class MotionKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A kernel without objects: the tests show what it answers without them.
    ::motion::core::MovKernelCmp::setNewMovKernelCmpCreator([] {
      auto* kernel = new ::motion::core::MovKernelCmp();
      // Options and object creator are set before the kernel is returned, so they are in place
      // when createAndRunMovKernelCmp goes on with it.
      systest::setCmpOptions(kernel, quickOptions());
      ::motion::core::testing::setObjCreator(*kernel, std::make_shared<NoObjects>());
      return kernel;
    });
    cmp = ::motion::core::MovKernelCmp::createAndRunMovKernelCmp(nullptr, nullptr, nullptr, nullptr, true);
    // A failure here skips the test body but not TearDown, which is why TearDown checks cmp for
    // null.
    ASSERT_NE(cmp, nullptr);
    sys = cmp->getSysIFClass();
    ASSERT_TRUE(waitFor([&] { return std::string(sys->getMotionState()) == "Configuration"; }));
    // The downcast holds because the creator registered above builds exactly this type.
    auto* kernel = static_cast<::motion::core::MovKernelCmp*>(cmp);
    Frame* f = Frame::getInstance();
    f->setCmdIF(kernel->getCmdIF2());
    f->setDataIF(kernel->getDataIF());
    f->setSysIF(kernel->getSysIF2());
  }
  void TearDown() override {
    // The frame outlives the test, so the tables are withdrawn before the kernel that owns them is
    // deleted; otherwise the frame would keep dangling pointers.
    Frame* f = Frame::getInstance();
    f->setCmdIF(nullptr);
    f->setDataIF(nullptr);
    f->setSysIF(nullptr);
    // The empty creator removes the one set in SetUp, so it does not carry over to kernels made
    // later in the process.
    if (cmp != nullptr) ::motion::core::MovKernelCmp::shutdownAndDeleteMovKernelCmp(cmp);
    ::motion::core::MovKernelCmp::setNewMovKernelCmpCreator({});
  }
  ::motion::core::IMovKernelCmpInternal* cmp = nullptr;
  ::motion::core::MotionSys* sys = nullptr;
};

// What the kernel answers without any objects of its own.
TEST_F(MotionKernelTest, TheKernelsRefusalsReachTheRecords) {
  const double limits[5] = {0.1, 1.0, 1.0, 0.0, 0.0};
  // The real-time reader outside "Running".
  Rec rt("X1");
  ml_axsgetactvaluesrt(rt.call);
  EXPECT_EQ(rt.call[8], 0);
  // The constructor left the 'e' of the source text in this byte, so the 1 must come from the
  // reader.
  EXPECT_EQ(rt.get<uint8_t>(16), 1);
  EXPECT_EQ(rt.get<uint64_t>(24), DIAG_STATE) << std::hex << rt.get<uint64_t>(24);

  // A command for an axis the kernel does not know.
  Rec unknown("Nobody");
  unknown.put<double>(80, 0.05);
  // Five doubles take 40 bytes, from 96 to 135, and the command id follows at 136.
  std::memcpy(unknown.bytes + 96, limits, sizeof limits);
  ml_axsposabs(unknown.call);
  EXPECT_EQ(unknown.call[8], 0);
  EXPECT_EQ(unknown.get<uint64_t>(136), NO_CMD_ID);
  EXPECT_EQ(unknown.get<uint8_t>(144), 1);
  EXPECT_EQ(unknown.get<uint64_t>(152), DIAG_NO_DIAG_AXIS) << std::hex << unknown.get<uint64_t>(152);

  // A kinematics command for an unknown kinematics.
  Rec kin("NoKin");
  // The coordinate system name stands behind 16 target values of 8 bytes: 80 + 128 = 208.
  std::strcpy(reinterpret_cast<char*>(kin.bytes + 208), "PCS");
  std::memcpy(kin.bytes + 232, limits, sizeof limits);
  ml_kinmovelinabs(kin.call);
  EXPECT_EQ(kin.call[8], 0);
  EXPECT_EQ(kin.get<uint64_t>(272), NO_CMD_ID);
  EXPECT_EQ(kin.get<uint64_t>(288), DIAG_NO_DIAG_KIN) << std::hex << kin.get<uint64_t>(288);

  // Withdrawn by the bundle: the next call takes the null reaction.
  Frame::getInstance()->setCmdIF(nullptr);
  Rec gone("Nobody");
  std::memcpy(gone.bytes + 96, limits, sizeof limits);
  ml_axsposabs(gone.call);
  EXPECT_EQ(gone.get<uint64_t>(152), DIAG_NULLPTR);
}

TEST_F(MotionKernelTest, TheOlderFunctionsReadAndRequestTheSystemState) {
  char state[81];
  // The buffer starts without a terminator, so the comparison passes only if the function ends its
  // text itself.
  std::memset(state, 'x', sizeof state);
  ml_readstate(state);
  EXPECT_STREQ(state, "Configuration");

  alignas(8) uint8_t create[24] = {};
  std::strcpy(reinterpret_cast<char*>(create), "X1");
  ml_createaxis(create);
  int32_t created = 0;
  std::memcpy(&created, create + 16, 4);
  EXPECT_EQ(created, -1) << "this kernel builds no axes";

  alignas(8) uint8_t request[88] = {};
  std::strcpy(reinterpret_cast<char*>(request), "Booting");
  ml_reqstate(request);
  int32_t requested = -2;
  std::memcpy(&requested, request + 84, 4);
  EXPECT_EQ(requested, 0);
  // The request is answered with 0 before the state is reached, so the state is polled; "Booting"
  // is requested and "Running" is awaited.
  EXPECT_TRUE(waitFor([&] {
    ml_readstate(state);
    return std::string(state) == "Running";
  })) << state;

  Frame::getInstance()->setSysIF(nullptr);
  ml_readstate(state);
  EXPECT_STREQ(state, "");
  // The same record is used again, so the 0 from the first request must be replaced by -1.
  ml_reqstate(request);
  std::memcpy(&requested, request + 84, 4);
  EXPECT_EQ(requested, -1);
}


// The kernel's own data-provider entries take the library's texts and
// containers as they are.
TEST_F(MotionKernelTest, DataProviderBrowseAndReadHandleOnTheKernelsEntries) {
  // The record needs 272 + 100 * 151 = 15372 bytes; 2048 words give 16384 and keep it aligned to
  // 8.
  std::vector<uint64_t> words(2048, 0);
  auto* bytes = reinterpret_cast<uint8_t*>(words.data());
  alignas(8) uint8_t call[16] = {};
  std::memcpy(call, &bytes, 8);
  // Without a terminator in the entries, a length of at most 150 below proves that the function
  // ended each of the 100 texts within its 151 bytes.
  std::memset(bytes + 272, 'x', 151 * 100);
  ml_browsedataprovider(call);
  EXPECT_EQ(call[8], 1);
  EXPECT_EQ(bytes[256], 0);
  for (size_t i = 0; i < 100; ++i)
    EXPECT_LE(std::strlen(reinterpret_cast<const char*>(bytes + 272 + 151 * i)), 150u) << "entry " << i;

  std::vector<uint64_t> handleWords(32, 0);
  auto* rec = reinterpret_cast<uint8_t*>(handleWords.data());
  std::strcpy(reinterpret_cast<char*>(rec), "no/such/provider");
  // A handle left from earlier use must be cleared when the lookup fails.
  const uint64_t stale = 5;
  std::memcpy(rec + 168, &stale, 8);
  std::memcpy(call, &rec, 8);
  ml_getdataproviderreadhandle(call);
  EXPECT_EQ(call[8], 0);
  EXPECT_EQ(rec[152], 1);
  uint64_t diag = 0, handle = 1;
  std::memcpy(&diag, rec + 160, 8);
  std::memcpy(&handle, rec + 168, 8);
  // Either of two diagnoses is accepted, while the error flag and the zero handle are required in
  // both cases.
  EXPECT_TRUE(diag == 0x090F00710C560291ull || diag == 0x090F00710C560292ull) << std::hex << diag;
  EXPECT_EQ(handle, 0u);
}

}  // namespace
}  // namespace plc::cmp::motion::test

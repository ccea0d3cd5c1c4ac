// Readers keyed by a signal number or a data provider's read handle, and
// the two settings that follow the reader pattern.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "../src/impl/motion/ml_functions.h"
#include "fake_kernel.h"
#include "plc/cmp/motion/cmd_helper.h"

namespace plc::cmp::motion::test {
namespace {

// A data record together with the block a C entry receives: call holds the address of bytes in its
// first eight bytes and the BOOL result in byte 8. A copied ARec still points to the bytes of its
// source, so call has to be set again after a copy.
struct ARec {
  alignas(8) uint8_t bytes[128] = {};
  alignas(8) uint8_t call[16] = {};
  ARec() {
    uint8_t* p = bytes;
    std::memcpy(call, &p, sizeof p);
    // Neither 0 nor 1, so an entry that forgets to write its result is noticed.
    call[8] = 0xEE;
  }
  template <typename T>
  void put(size_t at, T v) {
    std::memcpy(bytes + at, &v, sizeof v);
  }
  template <typename T>
  T get(size_t at) const {
    T v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  }
  uint8_t result() const { return call[8]; }
};

// The fakes are plain functions behind C pointers and cannot capture, so their answer and what
// they were given go through globals. 0x00100000 is the success code.
MotionResult g_answer = 0x00100000u;
const void* g_handle = nullptr;
int32_t g_number = -1;
double g_size = 0;
// -1 can never come from the uint8_t argument, so it shows that the fake was not called.
int g_enable = -1;

// Writes 7 so that the test can see the reader bring a nonzero signal down to 1.
MotionResult getSignal(void*, int32_t n, uint8_t* v) {
  g_number = n;
  *v = 7;
  return g_answer;
}
// 0x10005 has a bit above the low 16; the reader is expected to give 5.
MotionResult type(void*, const void* h, uint32_t* t) {
  g_handle = h;
  *t = 0x10005;
  return g_answer;
}
MotionResult dbl(void*, const void* h, double* v) {
  g_handle = h;
  *v = 2.5;
  return g_answer;
}
// 1 shifted by 40 does not fit into 32 bits, so a value cut on its way would show.
MotionResult integer(void*, const void* h, uint64_t* v) {
  g_handle = h;
  *v = 1ull << 40;
  return g_answer;
}
MotionResult rtState(void*, const char*, uint8_t e) {
  g_enable = e;
  return g_answer;
}
MotionResult checkSize(void*, const char*, double s) {
  g_size = s;
  return g_answer;
}

class AuxFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel = std::make_unique<FakeKernel>();
    // ext stands for the extension group, hung in at head[4]; the signal getter is expected in its
    // third entry.
    ext[2] = reinterpret_cast<void*>(&getSignal);
    kernel->sys.head[4] = ext;
    dataSys.getDataProviderType = &type;
    dataSys.readDataProviderDouble = &dbl;
    dataSys.readDataProviderInt = &integer;
    kernel->data.sys = &dataSys;
    kernel->dataAxs.setRTStateProviderEnabled = reinterpret_cast<void*>(&rtState);
    kernel->dataKin.setSafeAreaInExecutionAddCoordCheckSize = reinterpret_cast<void*>(&checkSize);
    kernel->install();
    g_answer = 0x00100000u;
  }
  // The answer is global, so a refusal left by one test would otherwise reach whatever runs next.
  void TearDown() override { g_answer = 0x00100000u; }
  std::unique_ptr<FakeKernel> kernel;
  MotionDataIfSysT dataSys{};
  void* ext[3] = {};
};

TEST_F(AuxFunctionsTest, HandleAndNumberReadersWriteTheirValueOrTheirOwnCodes) {
  using Fn = void (*)(void*);
  struct Case {
    const char* what;
    Fn fn;
    uint32_t result;
    uint64_t diag;  // 0 for success
  };
  // The same kernel code has a different diagnosis per reader: 0xF010000E ends in 0270 for the
  // signal and in 0295 for the double. The 64 bits are the two halves given to diagCode, so
  // 0x090F0071 and 0x0C560295 make 0x090F00710C560295.
  const Case cases[] = {
      {"signal", &ml_getsignal, 0x00100000u, 0},
      {"signal, invalid parameter", &ml_getsignal, 0xF010000Cu, 0x090F20010C570101ull},
      {"signal, extension not ready", &ml_getsignal, 0xF010000Eu, 0x090F20010C560270ull},
      {"type", &ml_getdataprovidertype, 0x00100000u, 0},
      {"type, refused", &ml_getdataprovidertype, 0xF0100001u, 0x090F00710C560293ull},
      {"double, not ready", &ml_readdataproviderdouble, 0xF010000Eu, 0x090F00710C560295ull},
      {"double", &ml_readdataproviderdouble, 0x00100000u, 0},
      {"int", &ml_readdataproviderint, 0x00100000u, 0},
      {"int, refused", &ml_readdataproviderint, 0xF0100004u, 0x090F00710C560294ull},
  };
  // Just its address matters: the fakes store the handle and do not follow it.
  static int handleTarget;
  for (const Case& c : cases) {
    g_answer = c.result;
    ARec rec;
    rec.put<const void*>(0, &handleTarget);
    // The signal reader takes a number where the others take a handle, so this overwrites the low
    // half of the pointer just stored.
    if (c.fn == &ml_getsignal) rec.put<int32_t>(0, 42);
    c.fn(rec.call);
    EXPECT_EQ(rec.result(), c.diag == 0 ? 1 : 0) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(8), c.diag == 0 ? 0 : 1) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(16), c.diag) << c.what;
    // Values are compared on success alone; after a refusal the flag, the result and the diagnosis
    // are what counts.
    if (c.diag != 0) continue;
    if (c.fn == &ml_getsignal) {
      EXPECT_EQ(g_number, 42);
      EXPECT_EQ(rec.get<uint8_t>(24), 1) << "the signal as 0 or 1";
    } else {
      EXPECT_EQ(g_handle, &handleTarget) << c.what;
    }
    if (c.fn == &ml_getdataprovidertype) {
      EXPECT_EQ(rec.get<int16_t>(24), 5) << "16 bits of the type";
    }
    if (c.fn == &ml_readdataproviderdouble) {
      EXPECT_EQ(rec.get<double>(24), 2.5);
    }
    if (c.fn == &ml_readdataproviderint) {
      EXPECT_EQ(rec.get<uint64_t>(24), 1ull << 40);
    }
  }
  // With both tables gone, each of the four readers must give the null-pointer diagnosis instead
  // of a code of its own.
  kernel->data.sys = nullptr;
  kernel->sys.head[4] = nullptr;
  for (Fn fn : {&ml_getsignal, &ml_getdataprovidertype, &ml_readdataproviderdouble, &ml_readdataproviderint}) {
    ARec rec;
    fn(rec.call);
    EXPECT_EQ(rec.get<uint64_t>(16), DIAG_NULLPTR);
    EXPECT_EQ(rec.result(), 0);
  }
}

TEST_F(AuxFunctionsTest, SettingsPassTheirValueAndReportLikeReaders) {
  ARec on;
  std::strcpy(reinterpret_cast<char*>(on.bytes), "X1");
  // A BOOL byte that is nonzero but not 1; the kernel must still be given 1.
  on.put<uint8_t>(16, 0x40);
  ml_axssetrtstateenabled(on.call);
  EXPECT_EQ(g_enable, 1);
  EXPECT_EQ(on.result(), 1);

  ARec size;
  std::strcpy(reinterpret_cast<char*>(size.bytes), "Robot");
  size.put<double>(16, 0.75);
  ml_kinsetsafeareainexecutionaddchecksize(size.call);
  EXPECT_EQ(g_size, 0.75);
  EXPECT_EQ(size.result(), 1);

  g_answer = 0xF0100001u;
  // The copy brings the inputs along, but its call block still leads to size.bytes until the
  // address is replaced below.
  ARec refused = size;
  uint8_t* p = refused.bytes;
  std::memcpy(refused.call, &p, sizeof p);
  ml_kinsetsafeareainexecutionaddchecksize(refused.call);
  EXPECT_EQ(refused.get<uint8_t>(24), 1);
  EXPECT_EQ(refused.get<uint64_t>(32), DIAG_NO_DIAG_KIN);

  g_size = 0;
  ARec nan = size;
  p = nan.bytes;
  std::memcpy(nan.call, &p, sizeof p);
  nan.put<double>(16, std::numeric_limits<double>::quiet_NaN());
  g_answer = 0x00100000u;
  ml_kinsetsafeareainexecutionaddchecksize(nan.call);
  EXPECT_TRUE(std::isnan(g_size)) << "a value that is no number is the kernel's to judge";
  EXPECT_EQ(nan.result(), 1);
}

MotionResult actPos(void*, const char*, double* p) {
  *p = 12.25;
  return g_answer;
}

// These readers have no separate record: the name is in bytes 0 to 15 of the call block and the
// position at 16.
TEST_F(AuxFunctionsTest, OlderActualPositionReadersAnswerZeroOnEveryFailure) {
  using Fn = void (*)(void*);
  kernel->dataAxs.getAxisActPos = &actPos;
  kernel->dataAxs.getAxisActPosRT = &actPos;
  struct Case {
    const char* what;
    uint32_t result;
    bool slot;
    bool terminated;
    double expect;
  };
  const Case cases[] = {
      {"read", 0x00100000u, true, true, 12.25},
      {"refused", 0xF010000Bu, true, true, 0.0},
      {"no slot", 0x00100000u, false, true, 0.0},
      {"name unterminated", 0x00100000u, true, false, 0.0},
  };
  for (Fn fn : {&ml_axisactpos, &ml_axisactposrt}) {
    for (const Case& c : cases) {
      g_answer = c.result;
      // Both slots change together, so one case table serves both readers.
      kernel->dataAxs.getAxisActPos = c.slot ? &actPos : nullptr;
      kernel->dataAxs.getAxisActPosRT = c.slot ? &actPos : nullptr;
      alignas(8) uint8_t call[24] = {};
      // Sixteen letters leave the name field without a terminator, which the reader must refuse.
      std::memset(call, c.terminated ? 0 : 'A', 16);
      if (c.terminated) std::strcpy(reinterpret_cast<char*>(call), "X1");
      // Differs from both 12.25 and 0, so a position that was not written fails the comparison.
      const double before = -1;
      std::memcpy(call + 16, &before, 8);
      fn(call);
      double position;
      std::memcpy(&position, call + 16, 8);
      EXPECT_EQ(position, c.expect) << c.what;
    }
  }
}

}  // namespace
}  // namespace plc::cmp::motion::test

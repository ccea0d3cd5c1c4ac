// The active command's source and an object's last diagnosis code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../src/impl/motion/ml_functions.h"
#include "fake_kernel.h"
#include "plc/cmp/motion/cmd_helper.h"

namespace plc::cmp::motion::test {
namespace {

// Checks the functions that report a command's source, an object's last diagnosis and a braking
// distance, and those that configure kinematics, against fake kernel slots. A test fills a raw
// byte record at fixed offsets, calls the function and reads the outputs back at theirs; most
// functions get the record through a 16-byte call block that holds its address and takes the
// result. The fakes answer with g_answer and leave what they received in globals, so a case sets
// those before the call and inspects them after it. SetUp gives a test a fresh FakeKernel and the
// success answer.
struct SRec {
  // The furthest bytes touched here are the 60 filled from offset 53, ending at 112, so 128 is
  // enough. get and str check no bounds; larger offsets need a larger array.
  alignas(8) uint8_t bytes[128] = {};
  alignas(8) uint8_t call[16] = {};
  SRec() {
    uint8_t* p = bytes;
    // The call block keeps the address of this object's own bytes. A copy of an SRec would still
    // point into the one it was copied from, so use it in place.
    std::memcpy(call, &p, sizeof p);
    // 0xEE is neither 0 nor 1, so a function that leaves its result unwritten fails whichever
    // value the test expects.
    call[8] = 0xEE;
    std::strcpy(reinterpret_cast<char*>(bytes), "X1");
  }
  template <typename T>
  T get(size_t at) const {
    T v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  }
  std::string str(size_t at) const { return reinterpret_cast<const char*>(bytes + at); }
  uint8_t result() const { return call[8]; }
};

MotionResult g_answer = 0x00100000u;
uint32_t g_type = 0;
std::string g_sourceName;
int32_t g_size = 0;
bool g_idAsked = true;

MotionResult actCmd(void*, const char*, uint64_t* id, int32_t size, char* name, uint32_t* type, uint64_t* number) {
  g_idAsked = id != nullptr;
  g_size = size;
  // A kernel that fills the whole buffer without an end.
  std::memset(name, 0, static_cast<size_t>(size));
  // With 80 characters and a size of 51 this copies 51 bytes and leaves no terminator, so the
  // function under test has to end the name itself. A 12-character name is ended by the zeros set
  // before.
  std::memcpy(name, g_sourceName.data(), std::min<size_t>(g_sourceName.size(), static_cast<size_t>(size)));
  *type = g_type;
  *number = 1234567890123ull;
  return g_answer;
}

uint32_t g_main = 0, g_detailed = 0;
std::string g_asked;
MotionResult lastDiag(void*, const char* name, uint32_t& mainCode, uint32_t& detailed, std::string& uri,
                      std::string&, std::string&) {
  g_asked = name;
  mainCode = g_main;
  detailed = g_detailed;
  uri = "discarded";
  return g_answer;
}

class SourceAndDiagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel = std::make_unique<FakeKernel>();
    kernel->dataCmd.getActCmdData = &actCmd;
    // Tests change slots after install and expect the functions to see it, so a slot is looked up
    // at call time. This table is untyped: the compiler does not check lastDiag against the
    // signature its caller uses.
    kernel->sysDiag[2] = reinterpret_cast<void*>(&lastDiag);
    kernel->install();
    g_answer = 0x00100000u;
  }
  // The answer is a global, so a refusal set by a test's last case would otherwise outlive that
  // test.
  void TearDown() override { g_answer = 0x00100000u; }
  std::unique_ptr<FakeKernel> kernel;
};

TEST_F(SourceAndDiagTest, SourceTypeBecomesItsTextAndTheNameStaysWithinItsString) {
  struct Case {
    uint32_t type;
    const char* text;
  };
  // Types 7 and 0xFFFFFFFF still give result 1: a source without a text of its own reads ERROR but
  // is not a failed call.
  const Case cases[] = {{0, "NOT_INIT"}, {2, "key.plc"}, {3, "key.datalayer"},
                        {6, "mov.kernel"}, {7, "ERROR"},  {0xFFFFFFFFu, "ERROR"}};
  for (const Case& c : cases) {
    g_type = c.type;
    g_sourceName = "PlcTask.Main";
    SRec rec;
    ml_getactcmdsrc(rec.call);
    EXPECT_EQ(rec.result(), 1) << c.type;
    EXPECT_EQ(rec.str(32), c.text) << c.type;
    EXPECT_EQ(rec.str(53), "PlcTask.Main") << c.type;
    EXPECT_EQ(rec.get<uint64_t>(104), 1234567890123ull) << c.type;
  }
  EXPECT_FALSE(g_idAsked);
  EXPECT_EQ(g_size, 51);

  g_sourceName = std::string(80, 'N');
  SRec longName;
  // Stale non-zero bytes cover the name field, so the zero expected at 103 (53 + 50) must have
  // been written by the function.
  std::memset(longName.bytes + 53, 0x7E, 60);
  ml_getactcmdsrc(longName.call);
  EXPECT_EQ(longName.str(53), std::string(50, 'N')) << "cut to its STRING(50)";
  EXPECT_EQ(longName.get<uint8_t>(103), 0);

  g_answer = 0xF010000Bu;
  SRec refused;
  ml_getactcmdsrc(refused.call);
  EXPECT_EQ(refused.result(), 0);
  EXPECT_EQ(refused.get<uint8_t>(16), 1);
  EXPECT_EQ(refused.get<uint64_t>(24), DIAG_STATE);
}

TEST_F(SourceAndDiagTest, LastDiagnosisJoinsBothCodesOrAnswersZero) {
  struct Case {
    const char* what;
    bool slot;
    uint32_t answer;
    uint64_t code;
    uint64_t diag;
  };
  const Case cases[] = {
      {"read", true, 0x00100000u, 0x090F30010C551234ull, 0},
      {"refused, unknown object", true, 0xF0100001u, 0, DIAG_NO_DIAG_OTHER},
      {"refused, state", true, 0xF010000Bu, 0, DIAG_STATE},
      // Nothing asked: the code stays as the program left it.
      {"no slot", false, 0x00100000u, 0xABABABABABABABABull, DIAG_NULLPTR},
  };
  for (const Case& c : cases) {
    kernel->sysDiag[2] = c.slot ? reinterpret_cast<void*>(&lastDiag) : nullptr;
    g_answer = c.answer;
    g_main = 0x090F3001u;
    g_detailed = 0x0C551234u;
    g_asked.clear();
    SRec rec;
    // 0xAB tells a code written as 0 after a refusal from one left alone when the slot is missing.
    // On success 0x090F3001 fills the upper half of the code and 0x0C551234 the lower.
    std::memset(rec.bytes + 32, 0xAB, 8);
    ml_getlastdiagcode(rec.call);
    EXPECT_EQ(rec.result(), c.diag == 0 ? 1 : 0) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(16), c.diag == 0 ? 0 : 1) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(24), c.diag) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(32), c.code) << c.what;
    EXPECT_EQ(g_asked, c.slot ? "X1" : "") << c.what;
  }
}

}  // namespace
}  // namespace plc::cmp::motion::test

namespace plc::cmp::motion::test {
namespace {

std::string g_kin, g_cfgAxis;
uint32_t g_meaning = 0, g_direction = 0;
int g_cfgCalls = 0;
MotionResult createKin(void*, const char* name) {
  ++g_cfgCalls;
  g_kin = name;
  return g_answer;
}
MotionResult cfgKinAxs(void*, const char* kin, const char* axis, uint32_t meaning, uint32_t direction) {
  ++g_cfgCalls;
  g_kin = kin;
  g_cfgAxis = axis;
  g_meaning = meaning;
  g_direction = direction;
  return g_answer;
}

TEST_F(SourceAndDiagTest, KinematicsConfigurationAnswersZeroOrMinusOneAndChecksItsTexts) {
  void* cfg[8] = {};
  cfg[5] = reinterpret_cast<void*>(&createKin);
  cfg[7] = reinterpret_cast<void*>(&cfgKinAxs);
  kernel->sys.head[1] = cfg;
  struct Case {
    const char* what;
    bool create;  // else cfg
    bool slot;
    bool textsEnded;
    uint32_t answer;
    int32_t result;
  };
  const Case cases[] = {
      {"create", true, true, true, 0x00100000u, 0},
      {"create refused", true, true, true, 0xF0100001u, -1},
      {"create, no slot", true, false, true, 0x00100000u, -1},
      {"create, name without end", true, true, false, 0x00100000u, -1},
      {"cfg", false, true, true, 0x00100000u, 0},
      {"cfg refused", false, true, true, 0xF010000Cu, -1},
      {"cfg, no slot", false, false, true, 0x00100000u, -1},
      {"cfg, axis name without end", false, true, false, 0x00100000u, -1},
  };
  for (const Case& c : cases) {
    cfg[5] = c.slot ? reinterpret_cast<void*>(&createKin) : nullptr;
    cfg[7] = c.slot ? reinterpret_cast<void*>(&cfgKinAxs) : nullptr;
    g_answer = c.answer;
    g_cfgCalls = 0;
    // These two functions take the parameter block itself, with no call block. Create has its name
    // at 0 and its INT result at 16; cfg has texts at 0 and 16, meaning at 32, direction at 36 and
    // its result at 40.
    alignas(8) uint8_t p[48] = {};
    std::strcpy(reinterpret_cast<char*>(p), "Robot");
    std::strcpy(reinterpret_cast<char*>(p + 16), "X2");
    // Sixteen letters fill the whole text field. The bytes after it are non-zero (the preset
    // result, or the meaning 3), so an unchecked read would run on past the field.
    if (!c.textsEnded) std::memset(c.create ? p : p + 16, 'Q', 16);
    const int32_t meaning = 3, direction = -1;
    std::memcpy(p + 32, &meaning, 4);
    std::memcpy(p + 36, &direction, 4);
    std::memset(p + (c.create ? 16 : 40), 0x55, 4);
    if (c.create)
      ml_createkinematic(p);
    else
      ml_cfgkinaxs(p);
    int32_t result = 0;
    std::memcpy(&result, p + (c.create ? 16 : 40), 4);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(g_cfgCalls, c.slot && c.textsEnded ? 1 : 0) << c.what;
    // Without a call, g_kin and g_cfgAxis may still hold an earlier case's values.
    if (g_cfgCalls == 0) continue;
    EXPECT_EQ(g_kin, "Robot") << c.what;
    if (!c.create) {
      EXPECT_EQ(g_cfgAxis, "X2") << c.what;
      EXPECT_EQ(g_meaning, 3u) << c.what;
      EXPECT_EQ(g_direction, 0xFFFFFFFFu) << c.what;
    }
  }
}

}  // namespace
}  // namespace plc::cmp::motion::test

namespace plc::cmp::motion::test {
namespace {

std::vector<uint32_t> g_types;
uint32_t g_used = 0;
MotionResult brakeEx(void*, const char*, const uint32_t* types, uint32_t count, double* d, uint32_t* used) {
  g_types.assign(types, types + count);
  EXPECT_EQ(*used, 0u) << "used type preset to 0";
  *d = 0.375;
  *used = g_used;
  return g_answer;
}

TEST_F(SourceAndDiagTest, BrakingDistanceExPassesOnlyKnownKindsUpToTheEnd) {
  kernel->dataAxs.getBrakingDistanceEx = &brakeEx;
  struct Case {
    const char* what;
    std::vector<int16_t> in;
    std::vector<uint32_t> passed;
    uint32_t answer;
    uint32_t used;
    uint64_t diag;
  };
  // In the first case 7 is skipped and 0 ends the list, so the last 1 is dropped and {2, 1} is
  // passed. Eight entries fill bytes 16 to 31 with no 0; reading has to stop there, before the
  // error flag at 32.
  const Case cases[] = {
      {"unknown kinds skipped", {2, 7, 1, 0, 1}, {2, 1}, 0x00100000u, 1, 0},
      {"eight entries, no end", {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 1, 2, 1, 2, 1, 2}, 0x00100000u, 2, 0},
      {"negative kinds skipped", {-1, 2}, {2}, 0x00100000u, 2, 0},
      {"undefined kind answered", {1}, {1}, 0x00100000u, 3, 0x090F20010C560270ull},
      {"refused", {1}, {1}, 0xF010000Bu, 1, DIAG_STATE},
  };
  for (const Case& c : cases) {
    g_answer = c.answer;
    g_used = c.used;
    g_types.clear();
    SRec rec;
    for (size_t i = 0; i < c.in.size(); ++i) std::memcpy(rec.bytes + 16 + 2 * i, &c.in[i], 2);
    std::memset(rec.bytes + 56, 0x11, 2);
    ml_axsgetbrakingdistanceex(rec.call);
    EXPECT_EQ(g_types, c.passed) << c.what;
    EXPECT_EQ(rec.result(), c.diag == 0 ? 1 : 0) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(32), c.diag == 0 ? 0 : 1) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(40), c.diag) << c.what;
    // The distance is what the kernel left, whatever the outcome.
    EXPECT_EQ(rec.get<double>(48), 0.375) << c.what;
    // The used kind is stored as answered, even on a refusal; an undefined kind such as 3 in an
    // accepted answer is replaced by 0.
    if (c.diag == 0 || c.answer != 0x00100000u) {
      EXPECT_EQ(rec.get<int16_t>(56), static_cast<int16_t>(c.used)) << c.what;
    } else {
      EXPECT_EQ(rec.get<int16_t>(56), 0) << c.what;
    }
  }
  // A kernel that refuses without touching the distance leaves the
  // program's value in it.
  kernel->dataAxs.getBrakingDistanceEx = [](void*, const char*, const uint32_t*, uint32_t, double*,
                                            uint32_t*) -> MotionResult { return 0xF010000Bu; };
  SRec kept;
  const int16_t kind = 1;
  const double distance = 7.25;
  std::memcpy(kept.bytes + 16, &kind, sizeof kind);
  std::memcpy(kept.bytes + 48, &distance, sizeof distance);
  ml_axsgetbrakingdistanceex(kept.call);
  EXPECT_EQ(kept.get<uint64_t>(40), DIAG_STATE);
  EXPECT_EQ(kept.get<double>(48), 7.25);
}

}  // namespace
}  // namespace plc::cmp::motion::test

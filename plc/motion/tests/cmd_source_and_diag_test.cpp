// The active command's source and an object's last diagnosis code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "../src/impl/motion/ml_functions.h"
#include "fake_kernel.h"
#include "plc/cmp/motion/cmd_helper.h"

namespace plc::cmp::motion::test {
namespace {

struct SRec {
  alignas(8) uint8_t bytes[128] = {};
  alignas(8) uint8_t call[16] = {};
  SRec() {
    uint8_t* p = bytes;
    std::memcpy(call, &p, sizeof p);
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
    kernel->sysDiag[2] = reinterpret_cast<void*>(&lastDiag);
    kernel->install();
    g_answer = 0x00100000u;
  }
  void TearDown() override { g_answer = 0x00100000u; }
  std::unique_ptr<FakeKernel> kernel;
};

TEST_F(SourceAndDiagTest, SourceTypeBecomesItsTextAndTheNameStaysWithinItsString) {
  struct Case {
    uint32_t type;
    const char* text;
  };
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
      {"no slot", false, 0x00100000u, 0, DIAG_NULLPTR},
  };
  for (const Case& c : cases) {
    kernel->sysDiag[2] = c.slot ? reinterpret_cast<void*>(&lastDiag) : nullptr;
    g_answer = c.answer;
    g_main = 0x090F3001u;
    g_detailed = 0x0C551234u;
    g_asked.clear();
    SRec rec;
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

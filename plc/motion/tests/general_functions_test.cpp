// Override, force-to-100 %, wait-prepare and join commands of the general
// group, and the acceleration override reader.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../src/impl/motion/ml_functions.h"
#include "fake_kernel.h"
#include "plc/cmp/motion/cmd_helper.h"

namespace plc::cmp::motion::test {
namespace {

// Calls the ml_* functions on hand-laid byte records and compares what arrives at the slots with
// what is written back. A record is filled at fixed offsets, the function gets the call block that
// points to it, and the slot functions below note their arguments in g_o before answer() counts
// the call in the fake and returns the result the test has set. The expectations then read g_o and
// the record, so g_o has to be reset before a call whose arguments are checked.
struct ORec {
  alignas(8) uint8_t bytes[700];
  alignas(8) uint8_t call[16];
  ORec() {
    std::memset(bytes, 0, sizeof bytes);
    uint8_t* p = bytes;
    // The call block starts with the address of bytes, so a record must not be copied: the copy
    // would still point at the first one's bytes.
    std::memcpy(call, &p, sizeof p);
    // The function's result goes to byte 8; 0xEE is neither 0 nor 1, so a result left unwritten
    // fails either expectation.
    call[8] = 0xEE;
    text(0, "Obj");
    text(16, "PlcSrc");
  }
  void text(size_t at, const char* s) { std::strcpy(reinterpret_cast<char*>(bytes + at), s); }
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

// Slots are plain function pointers without state of their own, hence the global. A flag of -1
// tells a slot that takes no flag from one that was given 0.
struct OSeen {
  std::string slot, name;
  double value = 0;
  int flag = -1;
  std::vector<std::string> members;
} g_o;

// The call is recorded before the result is looked at, so refused calls count too. The id is
// written only on success: with nextId at 41 the caller gets 41 and the next success 42.
MotionResult answer(void* h, const char* slot, const char* name, uint64_t* id) {
  auto& k = *static_cast<FakeKernel*>(h);
  g_o.slot = slot;
  g_o.name = name;
  Call c;
  c.slot = slot;
  k.record(c);
  const MotionResult r = k.result.load();
  if (r == 0x00100000u && id != nullptr) *id = k.nextId.fetch_add(1);
  return r;
}
MotionResult accOverride(void* h, const MovCmdSourceInfo*, const char* n, double v, uint64_t* id) {
  g_o.value = v;
  return answer(h, "setAccOverride", n, id);
}
// N selects nothing but the slot name that is noted, so a test can tell which of the two slots was
// reached.
template <int N>
MotionResult force(void* h, const MovCmdSourceInfo*, const char* n, uint8_t f, uint64_t* id) {
  g_o.flag = f;
  return answer(h, N == 0 ? "forceOverrideTo100Percent" : "forceAccOverrideTo100Percent", n, id);
}
MotionResult waitPrepare(void* h, const MovCmdSourceInfo*, const char* n, uint64_t* id) {
  return answer(h, "waitPrepareCmd", n, id);
}
MotionResult join(void* h, const MovCmdSourceInfo*, const char* n, const std::vector<std::string>& group, bool s,
                  uint64_t* id) {
  g_o.members = group;
  g_o.flag = s ? 1 : 0;
  return answer(h, "joinCmd", n, id);
}
MotionResult getAcc(void* h, const char* n, double* v) {
  // The value is left untouched on a refusal, and the null id tells answer() that a reader hands
  // out no command id.
  if (static_cast<FakeKernel*>(h)->result.load() == 0x00100000u) *v = 0.625;
  return answer(h, "getAccOverride", n, nullptr);
}

class GeneralFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel = std::make_unique<FakeKernel>();
    kernel->general.setAccOverride = &accOverride;
    kernel->general.forceOverrideTo100Percent = &force<0>;
    kernel->general.forceAccOverrideTo100Percent = &force<1>;
    // These two slots are untyped pointers, so the compiler does not check the signatures of
    // waitPrepare and join; a changed parameter list would go unnoticed until the call.
    kernel->general.waitPrepareCmd = reinterpret_cast<void*>(&waitPrepare);
    kernel->general.joinCmd = reinterpret_cast<void*>(&join);
    kernel->dataCmd.getAccOverride = &getAcc;
    kernel->install();
  }
  std::unique_ptr<FakeKernel> kernel;
};

using Fn = void (*)(void*);

TEST_F(GeneralFunctionsTest, CommandsReachTheirSlotAndWriteTheCommandId) {
  struct Case {
    const char* what;
    Fn fn;
    // Offset of the command id; the error flag follows at r + 8 and the diagnosis at r + 16.
    size_t r;
    const char* slot;
    void (*fill)(ORec&);
    double value;
    int flag;
  };
  // The value 0x80 for the first force command shows that a nonzero byte other than 1 also reaches
  // the slot as flag 1.
  const Case cases[] = {
      {"ml_setaccoverride", &ml_setaccoverride, 88, "setAccOverride", [](ORec& r) { r.put<double>(80, 0.5); }, 0.5,
       -1},
      {"ml_forceoverride100", &ml_forceoverride100, 88, "forceOverrideTo100Percent",
       [](ORec& r) { r.put<uint8_t>(80, 0x80); }, 0, 1},
      {"ml_forceaccoverride100", &ml_forceaccoverride100, 88, "forceAccOverrideTo100Percent", [](ORec&) {}, 0, 0},
      {"ml_waitprepare", &ml_waitprepare, 80, "waitPrepareCmd", [](ORec&) {}, 0, -1},
  };
  for (const Case& c : cases) {
    ORec rec;
    c.fill(rec);
    g_o = OSeen{};
    // Read before the call, because the slot advances nextId when it hands the id out.
    const uint64_t expected = kernel->nextId.load();
    c.fn(rec.call);
    EXPECT_EQ(g_o.slot, c.slot) << c.what;
    EXPECT_EQ(g_o.name, "Obj") << c.what;
    EXPECT_EQ(g_o.value, c.value) << c.what;
    EXPECT_EQ(g_o.flag, c.flag) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r), expected) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 0) << c.what;
    EXPECT_EQ(rec.result(), 1) << c.what;
  }
  // A kernel refusal asks the object's last diagnosis as for an axis.
  kernel->result = 0xF0100001u;
  ORec refused;
  ml_waitprepare(refused.call);
  EXPECT_EQ(refused.get<uint64_t>(80), NO_CMD_ID);
  EXPECT_EQ(refused.get<uint64_t>(96), DIAG_NO_DIAG_AXIS);
  // Without the extensions' slots.
  kernel->general.waitPrepareCmd = nullptr;
  kernel->general.joinCmd = nullptr;
  for (Fn fn : {&ml_waitprepare, &ml_joincmd}) {
    ORec rec;
    fn(rec.call);
    EXPECT_EQ(rec.result(), 0);
    EXPECT_EQ(rec.get<uint64_t>(fn == &ml_waitprepare ? 96 : 616), DIAG_NULLPTR);
  }
}

TEST_F(GeneralFunctionsTest, JoinPassesTheGroupUpToItsFirstEmptyEntry) {
  struct Case {
    const char* what;
    int filled;     // entries 0..filled-1 hold names
    int gapAt;      // entry left empty, names behind it; -1 for none
    size_t expect;  // members passed
  };
  const Case cases[] = {
      {"two then a gap", 6, 2, 2},
      {"all 32", 32, -1, 32},
      {"empty group", 0, -1, 0},
  };
  for (const Case& c : cases) {
    ORec rec;
    // With six names and the gap at entry 2, A0, A1, A3, A4 and A5 are set, but the slot must get
    // just A0 and A1.
    for (int i = 0; i < c.filled; ++i)
      if (i != c.gapAt) rec.text(80 + 16 * i, ("A" + std::to_string(i)).c_str());
    // The flag lies directly behind the 32 names of 16 bytes: 80 + 32 * 16 = 592.
    rec.put<uint8_t>(592, 1);
    g_o = OSeen{};
    ml_joincmd(rec.call);
    ASSERT_EQ(g_o.members.size(), c.expect) << c.what;
    // Calling back() on an empty vector is undefined, so the empty group skips this check.
    if (c.expect > 0) {
      EXPECT_EQ(g_o.members.back(), "A" + std::to_string(c.expect - 1)) << c.what;
    }
    EXPECT_EQ(g_o.flag, 1) << c.what;
    EXPECT_EQ(rec.result(), 1) << c.what;
  }
  // The first two results have a diagnosis of their own; the third falls back to the one used for
  // an axis.
  const struct {
    uint32_t result;
    uint64_t diag;
  } refusals[] = {{0xF0100004u, 0x090F20010C560201ull}, {0xF010000Eu, 0x090F20010C560270ull},
                  {0xF0100001u, DIAG_NO_DIAG_AXIS}};
  for (const auto& r : refusals) {
    kernel->result = r.result;
    ORec rec;
    ml_joincmd(rec.call);
    EXPECT_EQ(rec.get<uint64_t>(600), NO_CMD_ID);
    EXPECT_EQ(rec.get<uint8_t>(608), 1);
    EXPECT_EQ(rec.get<uint64_t>(616), r.diag);
  }
  kernel->result = 0x00100000u;
  ORec unterminated;
  unterminated.text(80, "A0");
  // Sixteen letters fill entry 1 without room for a terminator, so the record is refused although
  // entry 0 is well formed.
  std::memset(unterminated.bytes + 96, 'B', 16);
  const size_t before = kernel->callCount();
  ml_joincmd(unterminated.call);
  EXPECT_EQ(unterminated.get<uint64_t>(616), DIAG_BAD_RECORD);
  EXPECT_EQ(kernel->callCount(), before);
}

TEST_F(GeneralFunctionsTest, AccelerationOverrideReaderWritesTheValueOrTheDiagnosis) {
  ORec ok;
  ml_getaccoverride(ok.call);
  EXPECT_EQ(ok.get<double>(32), 0.625);
  // The constructor put the source text at 16, so this byte was 'P' before the call and the reader
  // must have cleared it.
  EXPECT_EQ(ok.get<uint8_t>(16), 0);
  EXPECT_EQ(ok.result(), 1);
  kernel->result = 0xF0100004u;
  ORec refused;
  ml_getaccoverride(refused.call);
  EXPECT_EQ(refused.get<uint8_t>(16), 1);
  EXPECT_EQ(refused.get<uint64_t>(24), DIAG_NO_DIAG_OTHER);
  EXPECT_EQ(refused.result(), 0);
  ORec nan;
  nan.put<double>(80, std::numeric_limits<double>::quiet_NaN());
  kernel->result = 0xF0100004u;
  const size_t calls = kernel->callCount();
  ml_setaccoverride(nan.call);
  EXPECT_EQ(kernel->callCount(), calls + 1) << "a value that is no number is the kernel's to judge";
  EXPECT_EQ(nan.get<uint64_t>(104), DIAG_NO_DIAG_AXIS);
}

}  // namespace
}  // namespace plc::cmp::motion::test

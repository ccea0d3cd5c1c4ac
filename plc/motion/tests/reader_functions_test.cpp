// The value and state readers of axes, kinematics and motion objects: where
// each writes the kernel's values, the coordinate system it passes, and the
// outputs on a refusal, an absent slot and an unterminated input.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../src/impl/motion/ml_functions.h"
#include "fake_kernel.h"
#include "plc/cmp/motion/cmd_helper.h"

namespace plc::cmp::motion::test {
namespace {

// Zeroed byte records go to the ml_ readers, and the bytes that come back are compared with what
// fake kernel slots handed out. A table row pairs a reader with the slot it needs and the offsets
// of its outputs, and the tests loop over these rows. The fixture fills the slots and installs the
// fake kernel before a reader is called. The fakes note the object name and the coordinate system
// in globals and answer with g_result, which a test sets to choose success or refusal. Those
// globals outlive a test, so they are reset before they are checked.
struct RRec {
  alignas(8) uint8_t bytes[256];
  alignas(8) uint8_t call[16];
  RRec() {
    std::memset(bytes, 0, sizeof bytes);
    uint8_t* p = bytes;
    // The call block opens with the address of the data record, and the reader's result goes to
    // the byte after it, at offset 8.
    std::memcpy(call, &p, sizeof p);
    // 0xEE is neither 0 nor 1, so a reader that left the result alone would fail the success
    // checks and the refusal checks alike.
    call[8] = 0xEE;
    std::strcpy(reinterpret_cast<char*>(bytes), "Obj");
  }
  template <typename T>
  T get(size_t at) const {
    T v;
    // Copying bytes needs no alignment at the offset and forms no typed pointer into the array.
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  }
  uint8_t result() const { return call[8]; }
};

// The fakes hand out 1, 2, 3, ... in the order of their outputs.
int32_t g_cos = -1;
std::string g_name;
MotionResult g_result = 0x00100000u;
MotionResult d1(void*, const char* n, double* a) {
  g_name = n;
  *a = 1;
  return g_result;
}
MotionResult d3(void*, const char* n, double* a, double* b, double* c) {
  g_name = n;
  *a = 1, *b = 2, *c = 3;
  return g_result;
}
MotionResult d4(void*, const char* n, double* a, double* b, double* c, double* d) {
  g_name = n;
  *a = 1, *b = 2, *c = 3, *d = 4;
  return g_result;
}
// No other fake writes g_cos, so a value other than -1 shows that a position slot was called with
// a coordinate system.
MotionResult pos16(void*, const char* n, double* p, int32_t cos) {
  g_name = n;
  g_cos = cos;
  for (int i = 0; i < 16; ++i) p[i] = i + 1;
  return g_result;
}
// The numbering runs on after the array: the sixteenth position is 16, expected at 32 + 8 * 15 =
// 152, and the three single values 17, 18 and 19 follow at 160, 168 and 176.
MotionResult ipo16(void*, const char* n, double* p, double* v, double* a, double* j) {
  g_name = n;
  for (int i = 0; i < 16; ++i) p[i] = i + 1;
  *v = 17, *a = 18, *j = 19;
  return g_result;
}
MotionResult state(void*, const char* n, int32_t* s) {
  g_name = n;
  *s = 2;
  return g_result;
}
MotionResult actCmd(void*, const char* n, uint64_t* id, int32_t, char*, uint32_t*, uint64_t*) {
  g_name = n;
  *id = 77;
  return g_result;
}
// 5 is true but not 1, so the idle check can tell a normalised flag from a copied byte.
uint8_t stopped(void*, const char* n) {
  g_name = n;
  return 5;
}

using Fn = void (*)(void*);
// The error flag is one byte at offset error, and the diagnosis is eight bytes at error + 8. Rows
// with a coordinate system keep its text in bytes 16 to 31, which moves error from 16 to 32 and
// the first double from 32 to 48.
struct ReaderCase {
  const char* what;
  Fn fn;
  std::function<void(FakeKernel&)> fill;
  size_t error;  // diagnosis 8 after
  // Pairs of record offset and expected value. A crossed row such as {40, 1}, {32, 2} says that
  // the kernel's first output belongs in the second double of the record.
  std::vector<std::pair<size_t, double>> doubles;
  uint64_t fallback;  // the diagnosis of an unknown object
  const char* cos = nullptr;
};

const std::vector<ReaderCase>& readerCases() {
  // For the slots declared as void*. Slots with a real function type are assigned directly, so the
  // compiler checks the signature of their fake.
  auto v = [](auto f) { return reinterpret_cast<void*>(f); };
  static const std::vector<ReaderCase> cases = {
      {"ml_axsgetipovalues", &ml_axsgetipovalues, [](FakeKernel& k) { k.dataAxs.getAxisIpoValues = &d4; }, 16,
       {{32, 1}, {40, 2}, {48, 3}, {56, 4}}, DIAG_NO_DIAG_AXIS},
      {"ml_axsgetipovaluesrt", &ml_axsgetipovaluesrt, [](FakeKernel& k) { k.dataAxs.getAxisIpoValuesRT = &d4; }, 16,
       {{56, 4}}, DIAG_NO_DIAG_AXIS},
      {"ml_axsgetipoadddata crossed pairs", &ml_axsgetipoadddata,
       [v](FakeKernel& k) { k.dataAxs.getAxsAdditionalIpoData = v(&d4); }, 16, {{40, 1}, {32, 2}, {56, 3}, {48, 4}},
       DIAG_NO_DIAG_AXIS},
      {"ml_axsgetbrakingdistance", &ml_axsgetbrakingdistance,
       [](FakeKernel& k) { k.dataAxs.getBrakingDistance = &d1; }, 16, {{32, 1}}, DIAG_NO_DIAG_AXIS},
      {"ml_axsgetbeltvaluert", &ml_axsgetbeltvaluert, [v](FakeKernel& k) { k.dataAxs.getAxisBeltValueRT = v(&d1); },
       16, {{32, 1}}, DIAG_NO_DIAG_AXIS},
      {"ml_axsgetextrapolatedactvalues", &ml_axsgetextrapolatedactvalues,
       [v](FakeKernel& k) { k.dataAxs.getAxisExtrapolatedActValues = v(&d3); }, 16, {{32, 1}, {48, 3}},
       DIAG_NO_DIAG_AXIS},
      {"ml_axsgetextrapolatedactvaluesrt", &ml_axsgetextrapolatedactvaluesrt,
       [v](FakeKernel& k) { k.dataAxs.getAxisExtrapolatedActValuesRT = v(&d3); }, 16, {{40, 2}}, DIAG_NO_DIAG_AXIS},
      {"ml_axsgetfilteredactvaluesrt", &ml_axsgetfilteredactvaluesrt,
       [v](FakeKernel& k) { k.dataAxs.getAxisFilteredActValuesRT = v(&d3); }, 16, {{48, 3}}, DIAG_NO_DIAG_AXIS},
      {"ml_kingetactpos MCS", &ml_kingetactpos, [v](FakeKernel& k) { k.dataKin.getKinActPos = v(&pos16); }, 32,
       {{48, 1}, {48 + 8 * 15, 16}}, DIAG_NO_DIAG_KIN, "MCS"},
      {"ml_kingetactposrt", &ml_kingetactposrt, [v](FakeKernel& k) { k.dataKin.getKinActPosRT = v(&pos16); }, 32,
       {{48, 1}}, DIAG_NO_DIAG_KIN, "ACS"},
      {"ml_kingetipopos lower case", &ml_kingetipopos, [v](FakeKernel& k) { k.dataKin.getKinIpoPos = v(&pos16); }, 32,
       {{56, 2}}, DIAG_NO_DIAG_KIN, "wcs"},
      {"ml_kingetipoposrt", &ml_kingetipoposrt, [v](FakeKernel& k) { k.dataKin.getKinIpoPosRT = v(&pos16); }, 32,
       {{48, 1}}, DIAG_NO_DIAG_KIN, "TCS"},
      {"ml_kingetipovalues", &ml_kingetipovalues, [v](FakeKernel& k) { k.dataKin.getKinematicIpoValues = v(&ipo16); },
       16, {{32, 1}, {152, 16}, {160, 17}, {168, 18}, {176, 19}}, DIAG_NO_DIAG_KIN},
      {"ml_kingetipovaluesrt", &ml_kingetipovaluesrt,
       [v](FakeKernel& k) { k.dataKin.getKinematicIpoValuesRT = v(&ipo16); }, 16, {{176, 19}}, DIAG_NO_DIAG_KIN},
      {"ml_kingetipoadddata crossed pairs", &ml_kingetipoadddata,
       [v](FakeKernel& k) { k.dataKin.getKinAdditionalIpoData = v(&d4); }, 16, {{40, 1}, {32, 2}, {56, 3}, {48, 4}},
       DIAG_NO_DIAG_KIN},
      {"ml_kingetplcopenstatert", &ml_kingetplcopenstatert,
       [](FakeKernel& k) { k.dataKin.getKinPlcOpenStateRT = &state; }, 16, {}, DIAG_NO_DIAG_KIN},
      {"ml_getactcmdid", &ml_getactcmdid, [](FakeKernel& k) { k.dataCmd.getActCmdData = &actCmd; }, 16, {},
       DIAG_NO_DIAG_OTHER},
  };
  return cases;
}

class ReaderFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel = std::make_unique<FakeKernel>();
    for (const auto& c : readerCases()) c.fill(*kernel);
    // ml_isobjectidle has no row in the table, so its slot is filled here by hand.
    kernel->dataCmd.motionObjectStopped = &stopped;
    kernel->install();
    g_result = 0x00100000u;
  }
  void TearDown() override { g_result = 0x00100000u; }
  static RRec record(const ReaderCase& c) {
    RRec r;
    if (c.cos != nullptr) std::strcpy(reinterpret_cast<char*>(r.bytes + 16), c.cos);
    return r;
  }
  std::unique_ptr<FakeKernel> kernel;
};

TEST_F(ReaderFunctionsTest, ReadersWriteTheKernelsValuesWhereTheRecordHoldsThem) {
  for (const ReaderCase& c : readerCases()) {
    RRec rec = record(c);
    g_name.clear();
    g_cos = -1;
    c.fn(rec.call);
    EXPECT_EQ(g_name, "Obj") << c.what;
    EXPECT_EQ(rec.result(), 1) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.error), 0) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.error + 8), 0u) << c.what;
    for (const auto& [at, value] : c.doubles) EXPECT_EQ(rec.get<double>(at), value) << c.what << " at " << at;
    if (c.cos != nullptr) {
      // The expected number comes from the same text through cosNumber, so the lower case row must
      // give what cosNumber makes of "wcs".
      EXPECT_EQ(g_cos, cosNumber(c.cos)) << c.what;
    }
  }
  RRec st;
  ml_kingetplcopenstatert(st.call);
  EXPECT_STREQ(reinterpret_cast<const char*>(st.bytes + 32), "MOVING");
  RRec id;
  ml_getactcmdid(id.call);
  EXPECT_EQ(id.get<uint64_t>(32), 77u);
  RRec idle;
  ml_isobjectidle(idle.call);
  EXPECT_EQ(idle.get<uint8_t>(32), 1) << "the kernel's bool as 0 or 1";
  EXPECT_EQ(idle.result(), 1);
  // The last row reset g_cos, and neither its reader nor the three calls after it pass a
  // coordinate system.
  EXPECT_EQ(g_cos, -1);
}

TEST_F(ReaderFunctionsTest, RefusalsAbsentSlotsAndUnterminatedInputsSetTheErrorOutput) {
  // A refusal without a code of its own asks the fallback of the object kind.
  g_result = 0xF0100001u;
  for (const ReaderCase& c : readerCases()) {
    RRec rec = record(c);
    c.fn(rec.call);
    EXPECT_EQ(rec.result(), 0) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.error), 1) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.error + 8), c.fallback) << c.what;
    // The fakes write their outputs even when they refuse, and a refusal must not wipe them from
    // the record.
    for (const auto& [at, value] : c.doubles)
      EXPECT_EQ(rec.get<double>(at), value) << c.what << " at " << at << ": what the kernel left";
  }
  // An output the refusing kernel leaves alone keeps what the program had in it.
  RRec kept;
  const double before = 42.5;
  std::memcpy(kept.bytes + 32, &before, sizeof before);
  // This slot refuses without touching its outputs. The 42.5 put at offset 32 beforehand must
  // survive, so the reader may neither clear the output first nor copy back a local it never
  // filled.
  kernel->dataAxs.getAxisIpoValues = [](void*, const char*, double*, double*, double*, double*) -> MotionResult {
    return 0xF0100001u;
  };
  ml_axsgetipovalues(kept.call);
  EXPECT_EQ(kept.get<double>(32), 42.5);
  kernel->dataAxs.getAxisIpoValues = &d4;
  RRec st;
  std::memset(st.bytes + 32, 'x', 20);
  ml_kingetplcopenstatert(st.call);
  EXPECT_EQ(st.bytes[32], 0) << "the state text is emptied";

  // The kernel would accept again, so the failures that follow can come from the empty slots
  // alone.
  g_result = 0x00100000u;
  kernel = std::make_unique<FakeKernel>();
  kernel->install();
  kernel->dataKin = MotionDataIfKinT{};
  kernel->dataAxs = MotionDataIfAxsT{};
  kernel->dataCmd = MotionDataIfCmdT{};
  for (const ReaderCase& c : readerCases()) {
    RRec rec = record(c);
    g_name.clear();
    c.fn(rec.call);
    EXPECT_EQ(rec.result(), 0) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.error + 8), DIAG_NULLPTR) << c.what;
    EXPECT_TRUE(g_name.empty()) << c.what;
  }
  // Without the slot nothing was read: a state text is not emptied.
  RRec untouched;
  std::memset(untouched.bytes + 32, 'x', 20);
  ml_kingetplcopenstatert(untouched.call);
  EXPECT_EQ(untouched.get<uint64_t>(24), DIAG_NULLPTR);
  EXPECT_EQ(untouched.bytes[32], 'x') << "the state text stays";

  // Builds a fresh kernel with its slots filled, so that an empty g_name below is due to the
  // record and not to a missing slot.
  SetUp();
  for (Fn fn : {&ml_kingetactpos, &ml_kingetipoposrt}) {
    RRec rec;
    // Fills the whole 16 byte field, leaving no terminating zero in it. The diagnosis is then read
    // at 40, which is error 32 plus 8.
    std::memset(rec.bytes + 16, 'C', 16);
    g_name.clear();
    fn(rec.call);
    EXPECT_EQ(rec.get<uint64_t>(40), DIAG_BAD_RECORD);
    EXPECT_TRUE(g_name.empty()) << "an unterminated coordinate system reaches no kernel";
  }
}

}  // namespace
}  // namespace plc::cmp::motion::test

// The synchronisation commands on the synchronised-motion extension's axis
// slots: the parameter records they build, the real-time index records,
// success judged by the result's sign, the gear-in failure texts, and
// records that must not reach the extension.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "../src/impl/motion/ml_functions.h"
#include "../src/impl/motion/ml_sync.h"
#include "fake_kernel.h"
#include "plc/cmp/motion/cmd_helper.h"
#include "plc/cmp/motion/debug_trace.h"
#include "trace_sink.h"

namespace plc::cmp::motion::test {
namespace {

using namespace plc::cmp::motion::sync;

// Each synchronisation command gets a record filled at fixed byte offsets, and fake axis slots
// copy the parameters they are handed into g_seen. A row of syncCases() ties together the
// function, the code that fills its record, the code that checks g_seen and the expected log text,
// so one loop covers the whole family. All fakes finish in answer(), which returns the result set
// in the fake kernel and draws a command ID if it counts as success. The fixture installs the
// kernel and attaches the trace sink before a test and removes both after it.
struct SRec {
  alignas(8) uint8_t bytes[1024];
  alignas(8) uint8_t call[16];
  SRec() {
    std::memset(bytes, 0, sizeof bytes);
    uint8_t* p = bytes;
    std::memcpy(call, &p, sizeof p);
    call[8] = 0xEE;
    text(0, "Slave");
    text(16, "PlcSrc");
    text(80, "Master");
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
  // Common block, INT inputs of -1 and index entries 1000 + i.
  void common() {
    put<int16_t>(96, -1);
    put<int16_t>(98, 2);
    put<int16_t>(100, 3);
    put<double>(104, 1.5);
    put<double>(112, -2.5);
    put<int32_t>(120, 3);
    put<int32_t>(124, -7);
    put<double>(128, 0.125);
  }
  // Consecutive numbers make a swapped or shifted entry visible, since each one tells its original
  // place.
  void indices(size_t at, int count) {
    for (int i = 0; i < count; ++i) put<uint32_t>(at + 4 * i, 1000u + i);
  }
  uint8_t result() const { return call[8]; }
};

struct SLines : ITraceSink {
  void logRealTime(uint32_t, const char*, const char* file, const char*, int, const char* text) override {
    std::lock_guard lock(mutex);
    lines.push_back(std::string(file) + ": " + text);
  }
  // Searches the lines gathered since the list was last cleared, so a text has to be specific
  // enough not to match the line of an earlier command.
  bool has(const std::string& part) {
    std::lock_guard lock(mutex);
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

// What the extension's slot was handed.
struct Seen {
  std::string slot, slave, master, source, text;
  int32_t sourceKind = 99, mode = 99, direction = 99;
  uint8_t buffered = 9;
  CouplingParams coupling{};
  CamInParams cam{};
  FlexProfileParams2 flex{};
  GearVelParams vel{};
  std::vector<uint32_t> indices;
} g_seen;

// Reads info without a null test, so the commands have to pass a source.
MotionResult answer(void* h, const char* slot, const MovCmdSourceInfo* info, const char* slave, const char* master,
                    uint64_t* id) {
  auto& k = *static_cast<FakeKernel*>(h);
  g_seen.slot = slot;
  g_seen.slave = slave;
  g_seen.master = master;
  g_seen.source = info->name;
  Call c;
  c.slot = slot;
  const MotionResult r = k.result.load();
  // Success is judged by the sign bit: 0x00100001 still draws an ID, 0xF0100004 does not. On a
  // refusal the fake leaves the ID output alone, so the NO_CMD_ID expected there has to come from
  // the command.
  if ((r & 0x80000000u) == 0) *id = k.nextId.fetch_add(1);
  k.record(c);
  return r;
}
template <typename I>
void keep(const I* i) {
  // The length comes from the array inside the index record, so the comparison also checks how
  // many entries that type has: 11 for gear-in by position, 9 by velocity and 16 for profiles.
  g_seen.indices.assign(i->entries, i->entries + sizeof i->entries / 4);
}

MotionResult gearPos(void* h, const MovCmdSourceInfo* info, const char* s, const char* m, int32_t src, int32_t mode,
                     int32_t dir, const CouplingParams* p, uint8_t b, uint64_t* id) {
  g_seen.sourceKind = src, g_seen.mode = mode, g_seen.direction = dir, g_seen.coupling = *p, g_seen.buffered = b;
  return answer(h, "axsGearInPosCmd", info, s, m, id);
}
MotionResult gearPosEx(void* h, const MovCmdSourceInfo* info, const char* s, const char* m, int32_t src,
                       int32_t mode, int32_t dir, const CouplingParams* p, const GearPosIndices* i, uint8_t b,
                       uint64_t* id) {
  g_seen.sourceKind = src, g_seen.mode = mode, g_seen.direction = dir, g_seen.coupling = *p, g_seen.buffered = b;
  keep(i);
  return answer(h, "axsGearInPosCmdEx", info, s, m, id);
}
MotionResult gearVel(void* h, const MovCmdSourceInfo* info, const char* s, const char* m, int32_t src,
                     const GearVelParams* p, uint8_t b, uint64_t* id) {
  g_seen.sourceKind = src, g_seen.vel = *p, g_seen.buffered = b;
  return answer(h, "axsGearInVelCmd", info, s, m, id);
}
MotionResult gearVelEx(void* h, const MovCmdSourceInfo* info, const char* s, const char* m, int32_t src,
                       const GearVelParams* p, const GearVelIndices* i, uint8_t b, uint64_t* id) {
  g_seen.sourceKind = src, g_seen.vel = *p, g_seen.buffered = b;
  keep(i);
  return answer(h, "axsGearInVelCmdEx", info, s, m, id);
}
MotionResult camIn(void* h, const MovCmdSourceInfo* info, const char* s, const char* m, int32_t src, int32_t dir,
                   const CamInParams* p, uint64_t* id) {
  // The text is also copied into a string during the call, so checking it does not depend on how
  // long the command keeps its parameter record.
  g_seen.sourceKind = src, g_seen.direction = dir, g_seen.cam = *p, g_seen.text = p->text;
  return answer(h, "axsCamInCmd", info, s, m, id);
}
MotionResult camInEx(void* h, const MovCmdSourceInfo* info, const char* s, const char* m, int32_t src, int32_t dir,
                     const CamInParams* p, const ProfileIndices* i, uint64_t* id) {
  g_seen.sourceKind = src, g_seen.direction = dir, g_seen.cam = *p, g_seen.text = p->text;
  keep(i);
  return answer(h, "axsCamInCmdEx", info, s, m, id);
}
MotionResult flex(void* h, const MovCmdSourceInfo* info, const char* s, const char* m, int32_t src, int32_t dir,
                  const FlexProfileParams* p, uint8_t b, uint64_t* id) {
  // The shorter parameter record goes into the base part of the longer one, so checkFlex() finds
  // the common fields in one place for all four profile commands.
  g_seen.sourceKind = src, g_seen.direction = dir, g_seen.flex.base = *p, g_seen.text = p->text, g_seen.buffered = b;
  return answer(h, "axsFlexprofileCmd", info, s, m, id);
}
MotionResult flex2(void* h, const MovCmdSourceInfo* info, const char* s, const char* m, int32_t src, int32_t dir,
                   const FlexProfileParams2* p, uint8_t b, uint64_t* id) {
  g_seen.sourceKind = src, g_seen.direction = dir, g_seen.flex = *p, g_seen.text = p->base.text, g_seen.buffered = b;
  return answer(h, "axsFlexprofileCmd2", info, s, m, id);
}
MotionResult flexEx(void* h, const MovCmdSourceInfo* info, const char* s, const char* m, int32_t src, int32_t dir,
                    const FlexProfileParams* p, const ProfileIndices* i, uint8_t b, uint64_t* id) {
  g_seen.sourceKind = src, g_seen.direction = dir, g_seen.flex.base = *p, g_seen.text = p->text, g_seen.buffered = b;
  keep(i);
  return answer(h, "axsFlexprofileCmdEx", info, s, m, id);
}
MotionResult flexEx2(void* h, const MovCmdSourceInfo* info, const char* s, const char* m, int32_t src, int32_t dir,
                     const FlexProfileParams2* p, const ProfileIndices* i, uint8_t b, uint64_t* id) {
  g_seen.sourceKind = src, g_seen.direction = dir, g_seen.flex = *p, g_seen.text = p->base.text, g_seen.buffered = b;
  keep(i);
  return answer(h, "axsFlexprofileCmdEx2", info, s, m, id);
}

using Fn = void (*)(void*);

// r is the offset of the command ID; the error flag follows at r + 8 and the diagnosis at r + 16.
// The check runs after the call and reads g_seen, and trace is a piece of the log line to look
// for.
struct SyncCase {
  const char* what;
  Fn fn;
  size_t r;
  bool gearIn;
  std::function<void(SRec&)> fill;
  std::function<void()> check;
  const char* trace;
};

void checkCoupling(const CouplingParams& p) {
  EXPECT_EQ(p.masterOffset, 1.5);
  EXPECT_EQ(p.slaveOffset, -2.5);
  EXPECT_EQ(p.ratioNum, 3);
  EXPECT_EQ(p.ratioDen, -7);
  EXPECT_EQ(p.fineAdjust, 0.125);
}
void fillCam(SRec& r) {
  r.common();
  r.put<double>(136, 4.0);
  r.put<double>(144, 5.0);
  r.put<int16_t>(152, -2);
  r.put<int16_t>(154, 7);
  // The longest text the field takes: 51 characters and the terminating zero fill bytes 156 to
  // 207, right up to the double at 208.
  r.text(156, "CamTable_51_characters_long_xxxxxxxxxxxxxxxxxxxxxxx");
  r.put<double>(208, 6.0);
  // 0x20 is true but not 1, and the parameter record has to hold 1.
  r.put<uint8_t>(216, 0x20);
  r.put<uint8_t>(217, 0);
  r.put<double>(224, 8.0);
  r.put<uint8_t>(232, 1);
}
void checkCam() {
  checkCoupling(g_seen.cam.coupling);
  // The record holds a 16 bit -1. Widened without its sign it would arrive as 65535.
  EXPECT_EQ(g_seen.sourceKind, -1) << "INT widened with its sign";
  EXPECT_EQ(g_seen.direction, 2);
  EXPECT_EQ(g_seen.cam.value1, 4.0);
  EXPECT_EQ(g_seen.cam.angleAdjust, 5.0);
  EXPECT_EQ(g_seen.cam.int1, -2);
  EXPECT_EQ(g_seen.cam.int2, 7);
  EXPECT_EQ(g_seen.text.size(), 51u);
  EXPECT_EQ(g_seen.cam.value2, 6.0);
  EXPECT_EQ(g_seen.cam.flag1, 1);
  EXPECT_EQ(g_seen.cam.flag2, 0);
  EXPECT_EQ(g_seen.cam.value3, 8.0);
  EXPECT_EQ(g_seen.cam.flag3, 1);
}
void fillFlex(SRec& r, bool two) {
  r.common();
  r.put<int16_t>(136, -3);
  r.text(138, "Profile");
  r.put<int16_t>(190, 9);
  r.put<double>(192, 2.0);
  r.put<uint8_t>(200, 1);
  r.put<uint8_t>(201, 4);
  r.put<double>(208, 0.75);
  // Written only for the longer record. In the shorter one offset 216 already belongs to the
  // buffered flag or to the first index entry. The extra 8 bytes also move what follows, for
  // example the command ID from 224 to 232.
  if (two) r.put<double>(216, -0.5);
}
void checkFlex(bool two) {
  checkCoupling(g_seen.flex.base.coupling);
  EXPECT_EQ(g_seen.flex.base.int1, -3);
  EXPECT_EQ(g_seen.text, "Profile");
  EXPECT_EQ(g_seen.flex.base.int2, 9);
  EXPECT_EQ(g_seen.flex.base.value1, 2.0);
  EXPECT_EQ(g_seen.flex.base.flag2, 1);
  EXPECT_EQ(g_seen.flex.base.angleAdjust, 0.75);
  if (two) {
    EXPECT_EQ(g_seen.flex.slaveAdjust, -0.5);
  }
}
std::vector<uint32_t> ascending(int n) {
  std::vector<uint32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(1000u + i);
  return v;
}
// Does not use common(), because this record has one offset instead of two and no mode or
// direction, so its ratio already starts at 112.
void fillVel(SRec& r) {
  r.put<int16_t>(96, 1);
  r.put<double>(104, 3.5);
  r.put<int32_t>(112, 2);
  r.put<int32_t>(116, 5);
  r.put<double>(120, 0.25);
}
void checkVel() {
  EXPECT_EQ(g_seen.sourceKind, 1);
  EXPECT_EQ(g_seen.vel.slaveVelOffset, 3.5);
  EXPECT_EQ(g_seen.vel.ratioNum, 2);
  EXPECT_EQ(g_seen.vel.ratioDen, 5);
  EXPECT_EQ(g_seen.vel.fineAdjust, 0.25);
}

// Index blocks take 4 bytes an entry, which fixes the offsets after them. For gear-in by position
// 11 entries from 136 end at 180, where the buffered flag lies, and the command ID follows at the
// next multiple of 8, at 184.
const std::vector<SyncCase>& syncCases() {
  static const std::vector<SyncCase> cases = {
      {"ml_axscamin", &ml_axscamin, 240, false, fillCam, checkCam,
       "axs_camin: create plc axis cmd AxsCamInCmd( Axis= Slave, Master= Master, Ratio N/D= 3 : -7 )"},
      {"ml_axscaminex", &ml_axscaminex, 304, false,
       [](SRec& r) {
         fillCam(r);
         r.indices(240, 16);
       },
       [] {
         checkCam();
         EXPECT_EQ(g_seen.indices, ascending(16));
       },
       "AxsCamInCmdEx( Axis= Slave"},
      {"ml_axsflexprofile", &ml_axsflexprofile, 224, false,
       [](SRec& r) {
         fillFlex(r, false);
         r.put<uint8_t>(216, 1);
       },
       [] {
         checkFlex(false);
         EXPECT_EQ(g_seen.buffered, 1);
       },
       "AxsFlexProfileCmd( Axis= Slave, Master= Master, Ratio N/D= 3 : -7 )"},
      {"ml_axsflexprofile2", &ml_axsflexprofile2, 232, false,
       [](SRec& r) {
         fillFlex(r, true);
         r.put<uint8_t>(224, 1);
       },
       [] {
         checkFlex(true);
         EXPECT_EQ(g_seen.buffered, 1);
       },
       "AxsFlexProfileCmd2("},
      {"ml_axsflexprofileex", &ml_axsflexprofileex, 288, false,
       [](SRec& r) {
         fillFlex(r, false);
         // 16 entries of 4 bytes run from 216 to 279, so the buffered flag comes at 280.
         r.indices(216, 16);
         r.put<uint8_t>(280, 1);
       },
       [] {
         checkFlex(false);
         EXPECT_EQ(g_seen.indices, ascending(16));
         EXPECT_EQ(g_seen.buffered, 1);
       },
       "AxsFlexProfileCmdEx("},
      {"ml_axsflexprofileex2", &ml_axsflexprofileex2, 296, false,
       [](SRec& r) {
         fillFlex(r, true);
         r.indices(224, 16);
         r.put<uint8_t>(288, 1);
       },
       [] {
         checkFlex(true);
         EXPECT_EQ(g_seen.indices, ascending(16));
         EXPECT_EQ(g_seen.buffered, 1);
       },
       "AxsFlexProfileCmdEx2("},
      {"ml_axsgearinpos", &ml_axsgearinpos, 144, true,
       [](SRec& r) {
         r.common();
         r.put<uint8_t>(136, 1);
       },
       [] {
         checkCoupling(g_seen.coupling);
         EXPECT_EQ(g_seen.sourceKind, -1);
         EXPECT_EQ(g_seen.mode, 2);
         EXPECT_EQ(g_seen.direction, 3);
         EXPECT_EQ(g_seen.buffered, 1);
       },
       "axs_gearinpos: create plc axis cmd GearInPos( Axis= Slave, Master= Master, Ratio N/D= 3 : -7 )"},
      {"ml_axsgearinposex", &ml_axsgearinposex, 184, true,
       [](SRec& r) {
         r.common();
         r.indices(136, 11);
         r.put<uint8_t>(180, 1);
       },
       [] {
         checkCoupling(g_seen.coupling);
         EXPECT_EQ(g_seen.indices, ascending(11));
         EXPECT_EQ(g_seen.buffered, 1);
       },
       "GearInPosEx("},
      {"ml_axsgearinvel", &ml_axsgearinvel, 136, true,
       [](SRec& r) {
         fillVel(r);
         r.put<uint8_t>(128, 1);
       },
       [] {
         checkVel();
         EXPECT_EQ(g_seen.buffered, 1);
       },
       "GearInVel( Axis= Slave, Master= Master, Ratio Num/Denom= 2 : 5 )"},
      {"ml_axsgearinvelex", &ml_axsgearinvelex, 168, true,
       [](SRec& r) {
         fillVel(r);
         r.indices(128, 9);
         r.put<uint8_t>(164, 1);
       },
       [] {
         checkVel();
         // The fine adjustment's index (record 148) goes last.
         EXPECT_EQ(g_seen.indices, (std::vector<uint32_t>{1000, 1001, 1002, 1003, 1004, 1006, 1007, 1008, 1005}));
         EXPECT_EQ(g_seen.buffered, 1);
       },
       "GearInVelEx("},
  };
  return cases;
}

class SyncFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel = std::make_unique<FakeKernel>();
    fill(*kernel);
    kernel->install();
    auto& on = DebugTrace::getEnableStates();
    on.messages = on.warnings = on.errors = true;
    attachTraceSink(&lines);
  }
  void TearDown() override {
    // The sink goes first, so nothing the kernel does while it is destroyed can still write to the
    // fixture's list.
    detachTraceSink();
    kernel.reset();
  }
  // Static and separate from SetUp(), so that a test can fill further kernels of its own. The
  // casts drop the function types, so each fake has to match the signature its slot is called
  // with.
  static void fill(FakeKernel& k) {
    auto slot = [](auto fn) { return reinterpret_cast<void*>(fn); };
    k.axs.axsGearInPosCmd = slot(&gearPos);
    k.axs.axsGearInPosCmdEx = slot(&gearPosEx);
    k.axs.axsGearInVelCmd = slot(&gearVel);
    k.axs.axsGearInVelCmdEx = slot(&gearVelEx);
    k.axs.axsCamInCmd = slot(&camIn);
    k.axs.axsCamInCmdEx = slot(&camInEx);
    k.axs.axsFlexprofileCmd = slot(&flex);
    k.axs.axsFlexprofileCmd2 = slot(&flex2);
    k.axs.axsFlexprofileCmdEx = slot(&flexEx);
    k.axs.axsFlexprofileCmdEx2 = slot(&flexEx2);
  }
  std::unique_ptr<FakeKernel> kernel;
  SLines lines;
};

TEST_F(SyncFunctionsTest, CommandsBuildTheExtensionsParameterRecordsAndWriteTheCommandId) {
  for (const SyncCase& c : syncCases()) {
    SRec rec;
    c.fill(rec);
    // The three outputs start at 7, 1 and 9, none of which is expected after success, so each has
    // to be written by the call.
    rec.put<uint64_t>(c.r, 7);
    rec.put<uint8_t>(c.r + 8, 1);
    rec.put<uint64_t>(c.r + 16, 9);
    // Cleared for each row, so a value left by the command before cannot satisfy this one's check.
    g_seen = Seen{};
    // Taken before the call, since the fake hands out this number and then counts up.
    const uint64_t expected = kernel->nextId.load();
    c.fn(rec.call);
    EXPECT_EQ(g_seen.slave, "Slave") << c.what;
    EXPECT_EQ(g_seen.master, "Master") << c.what;
    EXPECT_EQ(g_seen.source, "PlcSrc") << c.what;
    c.check();
    EXPECT_EQ(rec.get<uint64_t>(c.r), expected) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 0) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r + 16), 0u) << c.what;
    EXPECT_EQ(rec.result(), 1) << c.what;
    // The log is not cleared between rows. The opening bracket in the texts keeps the variants
    // apart: "AxsFlexProfileCmd2(" does not match a line with "AxsFlexProfileCmdEx2(".
    EXPECT_TRUE(lines.has(c.trace)) << c.what << ": " << c.trace;
  }
}

TEST_F(SyncFunctionsTest, SuccessIsJudgedByTheSignAndFailuresGiveTheSlavesDiagnosis) {
  // The two numbers form one 64 bit diagnosis with the first in the upper half, which gives the
  // 0x090F55550C556666 expected below.
  kernel->dia("Slave").setNewDiag(0x090F5555u, 0x0C556666u, "f", "fn", 1, "%s", "");
  struct Outcome {
    uint32_t result;
    bool ok;
  };
  // The values sit on both sides of the sign bit: 0x7FFFFFFF is the largest that counts as success
  // and 0x80000000 the smallest that fails. A comparison with 0x00100000 alone would reject the
  // second and third.
  const Outcome outcomes[] = {{0x00100000u, true}, {0x00100001u, true}, {0x7FFFFFFFu, true},
                              {0xF0100004u, false}, {0x80000000u, false}};
  for (const Outcome& o : outcomes) {
    kernel->result = o.result;
    for (const SyncCase& c : syncCases()) {
      SRec rec;
      c.fill(rec);
      c.fn(rec.call);
      EXPECT_EQ(rec.result(), o.ok ? 1 : 0) << c.what << std::hex << " " << o.result;
      EXPECT_EQ(rec.get<uint8_t>(c.r + 8), o.ok ? 0 : 1) << c.what << std::hex << " " << o.result;
      // The slave's diagnosis is expected for both failing results. The signal commands differ
      // here, as 0xF0100004 gives them a fixed code.
      EXPECT_EQ(rec.get<uint64_t>(c.r + 16), o.ok ? 0u : 0x090F55550C556666ull) << c.what;
      if (!o.ok) {
        EXPECT_EQ(rec.get<uint64_t>(c.r), NO_CMD_ID) << c.what;
      }
    }
  }
}

TEST_F(SyncFunctionsTest, GearInFailuresTraceTheResultsText) {
  // Codes with a text of their own are mixed with others that fall back to "unknown error", among
  // them 0xF010001A, which directly follows one that has a text.
  const struct {
    uint32_t result;
    const char* text;
  } cases[] = {
      {0xF0100005u, "unknown error"},
      {0xF0100004u, "requested motion object does not exist"},
      {0xF0000001u, "unknown error"},
      {0xF0100019u, "incorrect kinematic configuration"},
      {0xF0100011u, "not supported by the requested motion object"},
      {0xF010001Au, "unknown error"},
  };
  for (const auto& c : cases) {
    kernel->result = c.result;
    // Emptied for each code, so the line that is found must come from this call.
    lines.lines.clear();
    SRec rec;
    rec.common();
    ml_axsgearinpos(rec.call);
    char expected[160];
    // %08X prints eight digits with capital letters, and the comparison is exact in that respect
    // too.
    std::snprintf(expected, sizeof expected, "axs_gearinpos:   --> failed!, error code: 0x%08X, error message: %s",
                  c.result, c.text);
    EXPECT_TRUE(lines.has(expected)) << expected;
  }
  lines.lines.clear();
  SRec cam;
  fillCam(cam);
  ml_axscamin(cam.call);
  // The kernel still answers with the last code of the table, which is why 0xF010001A is expected
  // here. Cam-in writes the code without a message text.
  EXPECT_TRUE(lines.has("axs_camin:   --> failed! error is 0xF010001A")) << "cam-in keeps the short form";
}

TEST_F(SyncFunctionsTest, WithoutTheExtensionsSlotsEveryFunctionTakesTheNullReaction) {
  // Three stages of absence: the axis group with empty slots, no axis group, and no kernel handle
  // although the slots are filled.
  const std::function<void(FakeKernel&)> absences[] = {
      [](FakeKernel& k) { k.axs = MotionCmdIf2AxsT{}; },
      [](FakeKernel& k) { k.cmd.axs = nullptr; },
      [](FakeKernel& k) { k.cmd.handle = nullptr; },
  };
  for (const auto& absent : absences) {
    // Starts from a complete kernel each time, so exactly one thing is absent in a round.
    kernel = std::make_unique<FakeKernel>();
    fill(*kernel);
    kernel->install();
    absent(*kernel);
    for (const SyncCase& c : syncCases()) {
      SRec rec;
      c.fill(rec);
      c.fn(rec.call);
      // The record held 0 here, so the command has to write the "no command" value even though it
      // could not call anything.
      EXPECT_EQ(rec.get<uint64_t>(c.r), NO_CMD_ID) << c.what;
      EXPECT_EQ(rec.get<uint64_t>(c.r + 16), DIAG_NULLPTR) << c.what;
      EXPECT_EQ(rec.result(), 0) << c.what;
    }
    EXPECT_EQ(kernel->callCount(), 0u);
  }
}

TEST_F(SyncFunctionsTest, RecordsThatCannotBePassedOnNeverReachTheExtension) {
  // The lambdas below use this constant without capturing it. That works because it is constexpr
  // and put() takes its value by copy.
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    Fn fn;
    size_t r;
    std::function<void(SRec&)> fill;
  } cases[] = {
      {"master unterminated", &ml_axsgearinpos, 144,
       [](SRec& r) {
         r.common();
         // Covers the 16 bytes of the master name up to the INT at 96. That holds -1, two nonzero
         // bytes, so a reader looking for the end would run on into the numbers.
         std::memset(r.bytes + 80, 'M', 16);
       }},
      {"master offset NaN", &ml_axsgearinposex, 184,
       [](SRec& r) {
         r.common();
         r.put<double>(104, NaN);
       }},
      {"fine adjustment infinite", &ml_axsgearinvel, 136,
       [](SRec& r) { r.put<double>(120, std::numeric_limits<double>::infinity()); }},
      {"cam text unterminated", &ml_axscamin, 240,
       [](SRec& r) {
         fillCam(r);
         // 52 characters, one more than fits with a terminating zero, so the field is full to its
         // last byte.
         std::memset(r.bytes + 156, 'C', 52);
       }},
      {"cam angle NaN", &ml_axscaminex, 304,
       [](SRec& r) {
         fillCam(r);
         r.put<double>(144, NaN);
       }},
      {"profile text unterminated", &ml_axsflexprofileex, 288,
       [](SRec& r) {
         fillFlex(r, false);
         std::memset(r.bytes + 138, 'P', 52);
       }},
      {"slave adjustment NaN", &ml_axsflexprofile2, 232,
       [](SRec& r) {
         fillFlex(r, true);
         r.put<double>(216, NaN);
       }},
  };
  for (const auto& c : cases) {
    SRec rec;
    c.fill(rec);
    c.fn(rec.call);
    EXPECT_EQ(rec.get<uint64_t>(c.r), NO_CMD_ID) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 1) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r + 16), DIAG_BAD_RECORD) << c.what;
    EXPECT_EQ(rec.result(), 0) << c.what;
  }
  // Counted over all rows, and the fakes record a call before they return, so one call that got
  // through would show here.
  EXPECT_EQ(kernel->callCount(), 0u);
}

}  // namespace
}  // namespace plc::cmp::motion::test

// Motion signals: the immediate set and reset through the system table, the
// signal commands and the command option through the general group, and
// their diagnosis codes by the extension's answer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <tuple>
#include <string>
#include <vector>

#include "../src/impl/motion/ml_functions.h"
#include "../src/impl/motion/ml_signal.h"
#include "fake_kernel.h"
#include "plc/cmp/motion/cmd_helper.h"
#include "plc/cmp/motion/debug_trace.h"
#include "trace_sink.h"

namespace plc::cmp::motion::test {
namespace {

// Signal functions are called with hand-built records while fake slots, all ending in note(), keep
// what arrived in g_s and count the call in the fake kernel. The immediate set and reset go
// through a small function table hung into the system interface, and the commands and the option
// through the general group. The kernel's result decides whether a call succeeds, so a test sets
// it before calling and then reads command ID, error, diagnosis and result back from the record.
// Tests of the log lines also attach a local trace sink, which has to be detached before it goes
// out of scope.
struct GRec {
  alignas(8) uint8_t bytes[256];
  alignas(8) uint8_t call[16];
  GRec() {
    std::memset(bytes, 0, sizeof bytes);
    uint8_t* p = bytes;
    std::memcpy(call, &p, sizeof p);
    // Neither 0 nor 1, so a result that was not written shows up in both kinds of check.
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

struct GSeen {
  std::string slot, name, source;
  uint32_t signal = 0;
  // Stays -1 unless waitCmd runs, which stores the 0 or 1 it was passed.
  int autoReset = -1;
} g_s;

// The handle is the FakeKernel itself. Name and source may be null, as they are for the immediate
// functions, and are then kept as empty strings. The call is recorded whatever the result, so
// callCount() also counts refused calls.
MotionResult note(void* h, const char* slot, const MovCmdSourceInfo* info, const char* name, uint32_t signal,
                  uint64_t* id) {
  auto& k = *static_cast<FakeKernel*>(h);
  g_s.slot = slot;
  g_s.name = name != nullptr ? name : "";
  g_s.source = info != nullptr ? info->name : "";
  g_s.signal = signal;
  Call c;
  c.slot = slot;
  k.record(c);
  const MotionResult r = k.result.load();
  // An ID is drawn on this exact success value alone; a refused call uses up no number and leaves
  // the output as it was.
  if (r == 0x00100000u && id != nullptr) *id = k.nextId.fetch_add(1);
  return r;
}
// N picks the slot name, so three slots of one signature share a body and can still be told apart
// in g_s.slot.
template <int N>
MotionResult signalCmd(void* h, const MovCmdSourceInfo* info, const char* name, uint32_t s, uint64_t* id) {
  static const char* const slots[] = {"setSignalCmd", "resetSignalCmd", "waitForSignalResetCmd"};
  return note(h, slots[N], info, name, s, id);
}
MotionResult waitCmd(void* h, const MovCmdSourceInfo* info, const char* name, uint32_t s, uint8_t a, uint64_t* id) {
  g_s.autoReset = a;
  return note(h, "waitForSignalCmd", info, name, s, id);
}
MotionResult cmdOpt(void* h, const MovCmdSourceInfo* info, const char* name, uint32_t s) {
  return note(h, "setSignalCmdOpt", info, name, s, nullptr);
}
template <int N>
MotionResult immediate(void* h, uint32_t s) {
  return note(h, N == 0 ? "resetSignal" : "setSignal", nullptr, nullptr, s, nullptr);
}

using Fn = void (*)(void*);
// The diagnosis lies 8 bytes after err. For a command the signal is at 80, the ID at 88, the error
// at 96 and the diagnosis at 104. The option has no ID, so its error moves up to 88. The immediate
// functions hold just the signal at 0, the error at 8 and the diagnosis at 16.
struct SigCase {
  const char* what;
  Fn fn;
  const char* slot;
  bool head;   // record with object name and source
  size_t err;  // error output; the command ID, where there is one, 8 before
  bool hasId;
};
// Tests pick rows by index: kCases[4] has to stay the wait command, and the table of log lines
// refers to rows 0 to 6.
const SigCase kCases[] = {
    {"ml_setsignal", &ml_setsignal, "setSignal", false, 8, false},
    {"ml_resetsignal", &ml_resetsignal, "resetSignal", false, 8, false},
    {"ml_setsignalcmd", &ml_setsignalcmd, "setSignalCmd", true, 96, true},
    {"ml_resetsignalcmd", &ml_resetsignalcmd, "resetSignalCmd", true, 96, true},
    {"ml_waitforsignalcmd", &ml_waitforsignalcmd, "waitForSignalCmd", true, 96, true},
    {"ml_waitforsignalresetcmd", &ml_waitforsignalresetcmd, "waitForSignalResetCmd", true, 96, true},
    {"ml_setsignalcmdopt", &ml_setsignalcmdopt, "setSignalCmdOpt", true, 88, false},
};

class SignalFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel = std::make_unique<FakeKernel>();
    fill(*kernel);
    kernel->install();
  }
  void fill(FakeKernel& k) {
    // The extension's table holds reset first and set second, the reverse of the order in kCases.
    ext[0] = reinterpret_cast<void*>(&immediate<0>);
    ext[1] = reinterpret_cast<void*>(&immediate<1>);
    // The kernel gets a pointer to the fixture's own array, which therefore has to live as long as
    // the kernel is used.
    k.sys.head[4] = ext;
    k.general.setSignalCmd = reinterpret_cast<void*>(&signalCmd<0>);
    k.general.resetSignalCmd = reinterpret_cast<void*>(&signalCmd<1>);
    k.general.waitForSignalResetCmd = reinterpret_cast<void*>(&signalCmd<2>);
    k.general.waitForSignalCmd = reinterpret_cast<void*>(&waitCmd);
    k.general.setSignalCmdOpt = reinterpret_cast<void*>(&cmdOpt);
  }
  static GRec record(const SigCase& c) {
    GRec r;
    if (c.head) {
      std::strcpy(reinterpret_cast<char*>(r.bytes), "Robot");
      std::strcpy(reinterpret_cast<char*>(r.bytes + 16), "PlcSrc");
      r.put<uint32_t>(80, 42);
      // 0x11 is true but not 1, so the wait command has to normalise it before passing it on.
      r.put<uint8_t>(84, 0x11);
    } else {
      r.put<uint32_t>(0, 42);
    }
    return r;
  }
  std::unique_ptr<FakeKernel> kernel;
  void* ext[3] = {};
};

TEST_F(SignalFunctionsTest, EachFunctionReachesItsSlotWithTheSignal) {
  for (const SigCase& c : kCases) {
    GRec rec = record(c);
    // Starts the error output at 1, so the later check for 0 proves that success clears it.
    rec.put<uint8_t>(c.err, 1);
    g_s = GSeen{};
    // Read before the call, because the fake hands out the current number and then counts up.
    const uint64_t expected = kernel->nextId.load();
    c.fn(rec.call);
    EXPECT_EQ(g_s.slot, c.slot) << c.what;
    EXPECT_EQ(g_s.signal, 42u) << c.what;
    if (c.head) {
      EXPECT_EQ(g_s.name, "Robot") << c.what;
      EXPECT_EQ(g_s.source, "PlcSrc") << c.what;
    }
    if (c.hasId) {
      EXPECT_EQ(rec.get<uint64_t>(c.err - 8), expected) << c.what;
    }
    EXPECT_EQ(rec.get<uint8_t>(c.err), 0) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.err + 8), 0u) << c.what;
    EXPECT_EQ(rec.result(), 1) << c.what;
  }
  GRec wait = record(kCases[4]);
  ml_waitforsignalcmd(wait.call);
  EXPECT_EQ(g_s.autoReset, 1) << "auto reset passed as 1";
}

TEST_F(SignalFunctionsTest, RefusalsMapToTheirDiagnosisCodes) {
  // The object's diagnosis packs both numbers into 64 bits, the first in the upper half:
  // 0x090F7777 and 0x0C558888 become 0x090F77770C558888.
  kernel->dia("Robot").setNewDiag(0x090F7777u, 0x0C558888u, "f", "fn", 1, "%s", "");
  struct Row {
    uint32_t result;
    uint64_t command;    // the command functions and the option
    uint64_t immediate;  // set and reset at once
  };
  // In the first two rows the command gets a code of its own although Robot has a diagnosis ready;
  // in the last two it gets Robot's. The immediate functions name no object, so Robot's diagnosis
  // appears in none of their codes.
  const Row rows[] = {
      {0xF0100004u, 0x090F20010C560201ull, 0x090F20010C560270ull},
      {0xF010000Eu, 0x090F20010C560270ull, 0x090F20010C560270ull},
      {0xF010000Cu, 0x090F77770C558888ull, 0x090F20010C570101ull},
      {0xF0100001u, 0x090F77770C558888ull, 0x090F20010C560270ull},
  };
  for (const Row& row : rows) {
    kernel->result = row.result;
    for (const SigCase& c : kCases) {
      GRec rec = record(c);
      c.fn(rec.call);
      EXPECT_EQ(rec.get<uint8_t>(c.err), 1) << c.what << std::hex << row.result;
      // Records with an object name take the command column, the others the immediate one.
      EXPECT_EQ(rec.get<uint64_t>(c.err + 8), c.head ? row.command : row.immediate) << c.what << std::hex << row.result;
      if (c.hasId) {
        EXPECT_EQ(rec.get<uint64_t>(c.err - 8), NO_CMD_ID) << c.what;
      }
      EXPECT_EQ(rec.result(), 0) << c.what;
    }
  }
}

// An object name or source text that fills its field without an end is
// not read past the record: the command is refused and the kernel is not
// asked.
TEST_F(SignalFunctionsTest, UnterminatedTextsAreRefusedWithoutAKernelCall) {
  struct Lines : ITraceSink {
    void logRealTime(uint32_t, const char*, const char* file, const char*, int, const char* text) override {
      std::lock_guard lock(mutex);
      lines.push_back(std::string(file) + ": " + text);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
  } trace;
  auto& on = DebugTrace::getEnableStates();
  // With all three trace kinds on, any line written during the refusals would reach the sink.
  on.messages = on.warnings = on.errors = true;
  attachTraceSink(&trace);
  for (const size_t at : {size_t{0}, size_t{16}}) {
    for (const SigCase& c : kCases) {
      if (!c.head) continue;
      GRec rec = record(c);
      // Fills the field to its last byte: 16 bytes for the name at 0, or 64 for the source at 16,
      // which ends where the signal begins at 80.
      std::memset(rec.bytes + at, 'R', at == 0 ? 16 : 64);
      c.fn(rec.call);
      EXPECT_EQ(rec.get<uint8_t>(c.err), 1) << c.what << " " << at;
      EXPECT_EQ(rec.get<uint64_t>(c.err + 8), DIAG_BAD_RECORD) << c.what << " " << at;
      if (c.hasId) {
        EXPECT_EQ(rec.get<uint64_t>(c.err - 8), NO_CMD_ID) << c.what;
      }
      EXPECT_EQ(rec.result(), 0) << c.what;
    }
  }
  EXPECT_EQ(kernel->callCount(), 0u);
  detachTraceSink();
  // The record's diagnosis is the whole answer.
  std::lock_guard lock(trace.mutex);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(trace.lines.empty()) << trace.lines.front();
}

TEST_F(SignalFunctionsTest, WithoutTheSignalsExtensionEveryFunctionTakesTheNullReaction) {
  // Three ways for a slot to be out of reach: empty tables, no interfaces in the Frame, and null
  // handles next to filled tables. The expected answer is the same for all three.
  const std::function<void(FakeKernel&)> absences[] = {
      [](FakeKernel& k) {
        k.general = MotionCmdIf2GeneralT{};
        k.sys.head[4] = nullptr;
      },
      [](FakeKernel&) {
        Frame::getInstance()->setCmdIF(nullptr);
        Frame::getInstance()->setSysIF(nullptr);
      },
      [](FakeKernel& k) {
        k.cmd.handle = nullptr;
        k.sys.head[0] = nullptr;
      },
  };
  for (const auto& absent : absences) {
    // A new kernel for each round, since the entry before has taken parts out of the last one or
    // out of the Frame.
    kernel = std::make_unique<FakeKernel>();
    fill(*kernel);
    kernel->install();
    absent(*kernel);
    for (const SigCase& c : kCases) {
      GRec rec = record(c);
      c.fn(rec.call);
      EXPECT_EQ(rec.get<uint8_t>(c.err), 1) << c.what;
      EXPECT_EQ(rec.get<uint64_t>(c.err + 8), DIAG_NULLPTR) << c.what;
      EXPECT_EQ(rec.result(), 0) << c.what;
    }
    EXPECT_EQ(kernel->callCount(), 0u);
  }
}

// A refusal whose diagnosis the kernel cannot give (no diagnosis group):
// the diagnosis is taken first, with its null reaction, and the failure
// trace follows it, for the option as for the commands.
TEST_F(SignalFunctionsTest, TheFailureTraceFollowsTheDiagnosisOfTheRefusal) {
  struct Lines : ITraceSink {
    void logRealTime(uint32_t, const char*, const char* file, const char*, int, const char* text) override {
      std::lock_guard lock(mutex);
      lines.push_back(std::string(file) + ": " + text);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
  } trace;
  auto& on = DebugTrace::getEnableStates();
  on.messages = on.warnings = on.errors = true;
  attachTraceSink(&trace);
  // This result makes a command ask for the object's own diagnosis, which the next line makes
  // impossible.
  kernel->result = 0xF0100001u;
  kernel->sys.head[3] = nullptr;
  for (const SigCase& c : kCases) {
    if (!c.head) continue;
    {
      // The inner block gives the lock back before the function runs. The sink takes the same
      // mutex, which is not recursive, so holding it across the call would block.
      std::lock_guard lock(trace.mutex);
      trace.lines.clear();
    }
    GRec rec = record(c);
    c.fn(rec.call);
    EXPECT_EQ(rec.get<uint64_t>(c.err + 8), DIAG_NULLPTR) << c.what;
    std::lock_guard lock(trace.mutex);
    // Finds the first line ending in the text, since each line starts with a file name. Without a
    // match it returns the number of lines, which the ASSERT_LT checks catch. It reads the list
    // without locking, so the caller has to hold the mutex.
    auto at = [&](const std::string& tail) {
      for (size_t i = 0; i < trace.lines.size(); ++i) {
        const std::string& l = trace.lines[i];
        // The length is compared first, because the subtraction would wrap around for a line
        // shorter than the tail.
        if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0) return i;
      }
      return trace.lines.size();
    };
    const size_t nullReaction = at("Nullptr occurred!");
    const size_t failed = at("  --> failed! error is 0xF0100001");
    ASSERT_LT(nullReaction, trace.lines.size()) << c.what;
    ASSERT_LT(failed, trace.lines.size()) << c.what;
    EXPECT_LT(nullReaction, failed) << c.what;
  }
  detachTraceSink();
}

// What a log reader sees of each function: the create line before the call
// and the success line after it, message traces, the failure line an error
// trace and only while error traces are on; the immediate functions write
// the failure line alone. Each record names the function's own file.
TEST_F(SignalFunctionsTest, EachFunctionWritesItsLinesUnderItsFile) {
  struct Line {
    uint32_t code;
    std::string file, function, text;
  };
  struct Lines : ITraceSink {
    void logRealTime(uint32_t code, const char*, const char* file, const char* function, int,
                     const char* text) override {
      std::lock_guard lock(mutex);
      lines.push_back({code, file, function, text});
    }
    std::mutex mutex;
    std::vector<Line> lines;
  } trace;
  struct Row {
    const SigCase* c;
    const char* file;
    const char* create;  // null: no create line
    bool withId;
  };
  // The texts are compared whole, spaces included: the line for the signal reset wait has no space
  // before its closing bracket, the other create lines do.
  const Row rows[] = {
      {&kCases[0], "set_signal", nullptr, false},
      {&kCases[1], "reset_signal", nullptr, false},
      {&kCases[2], "set_signal_cmd", "create plc setSignal cmd ( Object= Robot, signalId = 42 ).", true},
      {&kCases[3], "reset_signal_cmd", "create plc resetSignal cmd ( Object= Robot, signalId = 42 ).", true},
      {&kCases[4], "wait_for_signal_cmd",
       "create plc waitForSignal cmd ( Object= Robot, signalId = 42, autoReset = true ).", true},
      {&kCases[5], "wait_for_signal_reset_cmd", "create plc waitForSignalReset cmd ( Object= Robot, signalId = 42).",
       true},
      {&kCases[6], "set_signal_cmd_opt", "create plc setSignal cmd option ( Object= Robot, signalId = 42 ).", false},
  };
  auto& on = DebugTrace::getEnableStates();
  // The switches are shared by the whole process, so their values are kept here and put back at
  // the end.
  const bool was[3] = {on.messages.load(), on.warnings.load(), on.errors.load()};
  attachTraceSink(&trace);
  // Clears the log, makes one call and returns a copy of the lines with the eight bytes before the
  // error output. Those are the command ID only in rows with withId; elsewhere they hold the
  // signal input, and the value is not used.
  auto run = [&](const Row& row) {
    {
      std::lock_guard lock(trace.mutex);
      trace.lines.clear();
    }
    GRec rec = record(*row.c);
    row.c->fn(rec.call);
    std::lock_guard lock(trace.mutex);
    return std::make_pair(rec.get<uint64_t>(row.c->err - 8), trace.lines);
  };
  for (const Row& row : rows) {
    on.messages = on.warnings = on.errors = true;
    kernel->result = 0x00100000u;
    auto [id, lines] = run(row);
    std::vector<std::string> expected;
    if (row.create != nullptr) {
      expected.push_back(row.create);
      expected.push_back(row.withId ? "  --> success! cmdID is " + std::to_string(id) : "  --> success!");
    }
    std::vector<std::string> texts;
    // The immediate functions write nothing on success, so for them this loop does not run and
    // both lists are empty.
    for (const Line& l : lines) {
      texts.push_back(l.text);
      EXPECT_EQ(l.code, TRACE_MESSAGE) << row.c->what << ": " << l.text;
      EXPECT_EQ(l.file, row.file) << row.c->what << ": " << l.text;
      EXPECT_EQ(l.function, row.c->what) << l.text;
    }
    EXPECT_EQ(texts, expected) << row.c->what << " succeeding";

    kernel->result = 0xF0100004u;
    std::tie(id, lines) = run(row);
    expected.clear();
    if (row.create != nullptr) expected.push_back(row.create);
    expected.push_back("  --> failed! error is 0xF0100004");
    texts.clear();
    for (const Line& l : lines) texts.push_back(l.text);
    EXPECT_EQ(texts, expected) << row.c->what << " refused";
    ASSERT_FALSE(lines.empty()) << row.c->what;
    // The failure line comes last, and it alone carries the error code, as the create line before
    // it is a message.
    EXPECT_EQ(lines.back().code, TRACE_ERROR) << row.c->what;
    EXPECT_EQ(lines.back().file, row.file) << row.c->what;

    on.errors = false;
    std::tie(id, lines) = run(row);
    // Drops the failure line from the expectation. What remains is the create line, or nothing for
    // the immediate functions.
    expected.pop_back();
    texts.clear();
    for (const Line& l : lines) texts.push_back(l.text);
    EXPECT_EQ(texts, expected) << row.c->what << " refused, error traces off";
  }
  // Auto reset off reads "false" and is passed as 0.
  on.messages = true;
  kernel->result = 0x00100000u;
  {
    std::lock_guard lock(trace.mutex);
    trace.lines.clear();
  }
  GRec wait = record(kCases[4]);
  wait.put<uint8_t>(84, 0);
  ml_waitforsignalcmd(wait.call);
  EXPECT_EQ(g_s.autoReset, 0);
  {
    std::lock_guard lock(trace.mutex);
    // Stops the test before front() is called on an empty list.
    ASSERT_FALSE(trace.lines.empty());
    EXPECT_EQ(trace.lines.front().text,
              "create plc waitForSignal cmd ( Object= Robot, signalId = 42, autoReset = false ).");
  }
  detachTraceSink();
  on.messages = was[0];
  on.warnings = was[1];
  on.errors = was[2];
}

// Without its data record a function has nowhere to write but the result,
// and asks nothing.
TEST_F(SignalFunctionsTest, WithoutADataRecordOnlyTheResultTells) {
  for (const SigCase& c : kCases) {
    alignas(8) uint8_t call[16] = {};
    // The record address is null here, and the result starts at 1 so that the 0 has to be written
    // by the function.
    call[8] = 1;
    c.fn(call);
    EXPECT_EQ(call[8], 0) << c.what;
    // Even the call block may be missing; the function then has to return without writing
    // anything.
    c.fn(nullptr);
  }
  EXPECT_EQ(kernel->callCount(), 0u);
}

// The signal functions are what the library shows; the mapping of a
// refused signal command to its diagnosis stays inside it.
TEST(SignalExports, OnlyTheFunctionsLeaveTheLibrary) {
  // Looks the name up among the symbols visible to the whole process. This first lookup also shows
  // that the search works, which gives the null in the next one its meaning.
  EXPECT_NE(dlsym(RTLD_DEFAULT, "ml_setsignalcmd"), nullptr);
  // The mangled name depends on namespace and parameter types, so it has to follow when the
  // function is moved or its signature changes; an outdated name would be null whatever the
  // library exports.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN3plc3cmp6motion6signal7refusalEjPKc"), nullptr);
}

}  // namespace
}  // namespace plc::cmp::motion::test

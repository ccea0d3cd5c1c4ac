/*
 * Tests the capability managers, which evaluate what an axis, a kinematics or the system can do
 * into a table that is then read entry by entry. The axis and kinematics tests set the fields of a
 * fake source, evaluate it through CapabilityTestAccess and compare the entries read back,
 * including the codes and texts of missing ones. Extension checks are registered with a
 * CapabilityExtMgr, which gives out their numbers, and they run after the built-in rules. Tests
 * that change a source or a registration evaluate again before they read. Two tests evaluate while
 * a second thread registers or reads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <functional>
#include <string>
#include <thread>

#include "motion/core/capability/capability_mgr.h"
#include "motion/core/debug_trace.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/testing/capability_test_access.h"

using namespace motion::core;

namespace {
// Answers the evaluation's questions about an axis from plain fields. The defaults describe a
// connected drive with a readable position format, so a test sets just what its case is about. The
// counters show whether the profile was consulted and how many diagnoses were sent. They are not
// synchronized, so only one thread at a time may evaluate the same object.
class FakeAxis : public IAxsCapabilitySource {
 public:
  std::string category = "DRIVEAXS";
  bool adapter = true;
  bool connected = true;
  bool velocityMode = false;
  bool extrapolate = true;
  std::int32_t posFormat = 0;
  bool posFormatReadable = true;
  std::int32_t scaling = 2;
  std::int32_t errCode = 0;
  std::uint32_t velocityResult = 0;  // 0: supported
  int diagnoses = 0;
  int asked = 0;  // questions to the profile

  std::string getName() const override { return "ax1"; }
  std::string getCategory() const override { return category; }
  IObjAxs* getAxs() override { return nullptr; }
  bool extrapolationEnabled() const override { return extrapolate; }
  bool velocityModeSelected() const override { return false; }
  bool hasProfileAdapter() const override { return adapter; }
  bool profileConnected() const override { return connected; }
  std::int32_t deviceErrorCode() const override { return errCode; }
  std::string modelNodeAddress() const override { return "motion/axs/ax1/cfg/properties/modulo"; }
  // Refuses mode 2 when velocityResult is not 0 and velocityMode is left false; other questions
  // are accepted and leave both outputs untouched. With velocityResult 2 the evaluation receives
  // result 2 and the text, which reappear in the trace line and in the description of the velocity
  // entry.
  bool opModeSupported(std::uint32_t mode, std::uint32_t& result, std::string& addInfo) override {
    ++asked;
    if (mode == 2 && velocityMode == false && velocityResult != 0) {
      result = velocityResult;
      addInfo = "drive has no velocity mode";
      return false;
    }
    return true;
  }
  bool functionSupported(std::uint32_t, std::uint32_t&, std::string&) override {
    ++asked;
    return true;
  }
  bool getDevicePosFormat(std::int32_t& format, std::uint32_t&) override {
    ++asked;
    // The format is written even when the read is reported as failed, so a caller has to go by the
    // return value and not by the number.
    format = posFormat;
    return posFormatReadable;
  }
  std::int32_t getScalingType(bool) override {
    ++asked;
    return scaling;
  }
  bool actualDataSupported(std::uint32_t kind, std::uint32_t& result, std::string& addInfo) override {
    ++asked;
    // The actual torque entry depends on kind 3. Refusing it regardless of the fields gives the
    // tables a missing entry whose text comes from the profile instead of from the category's own
    // rules.
    if (kind == 3) {
      result = 4;
      addInfo = "no torque";
      return false;
    }
    return true;
  }
  void sendDiagnosis(std::uint32_t, std::uint32_t, const std::string&, const std::string&) override { ++diagnoses; }
};
}  // namespace

TEST(Capability, DriveWithoutVelocityMode) {
  FakeAxis ax;
  ax.velocityResult = 2;
  AxsCapabilityMgr mgr;
  // Before the first evaluation an entry is neither present nor missing, which evaluated() tells
  // apart from a capability that was checked and found missing.
  EXPECT_FALSE(mgr.readTableElement(AXS_CAP_OPMODE_VELOCITY).evaluated());
  ASSERT_TRUE(CapabilityTestAccess::init(mgr, ax, false));
  const CapabilityRead vel = mgr.readTableElement(AXS_CAP_OPMODE_VELOCITY);
  // This has to be an ASSERT: the next lines follow the error pointer, which is there for a
  // missing capability but need not be for a present one.
  ASSERT_FALSE(vel.present());
  EXPECT_EQ(vel.error->detailedCode, 0x0C550174u);
  EXPECT_EQ(vel.error->description, "drive has no velocity mode");
  EXPECT_TRUE(mgr.readTableElement(AXS_CAP_OPMODE_POSITION).present());
  EXPECT_EQ(mgr.readTableElement(AXS_CAP_OPMODE_POSITION).value, 1u);
  // The fake's default position format 0 makes non-modulo present and modulo missing.
  EXPECT_TRUE(mgr.readTableElement(AXS_CAP_NON_MODULO).present());
  const CapabilityRead mod = mgr.readTableElement(AXS_CAP_MODULO);
  ASSERT_FALSE(mod.present());
  EXPECT_EQ(mod.error->description, "Device is configured for NON-MODULO");
  // The default scaling type 2 does not count as rotary, so the rotational entry is missing.
  EXPECT_FALSE(mgr.readTableElement(AXS_CAP_ROTATIONAL).present());
  const CapabilityRead torque = mgr.readTableElement(AXS_CAP_ACTUAL_TORQUE);
  ASSERT_FALSE(torque.present());
  EXPECT_EQ(torque.error->mainCode, 0x090A0023u);
  EXPECT_EQ(torque.error->detailedCode, 0x0C550240u);
  EXPECT_TRUE(mgr.readTableElement(AXS_CAP_EXTRAPOLATED_ACTUAL).present());
  // Other kinds and numbers past the table read the default record.
  EXPECT_FALSE(mgr.readTableElement(KIN_CAP_AXIS_CFG_UNAMBIGUOUS).evaluated());
  EXPECT_FALSE(mgr.readTableElement(static_cast<AxsCapability>(300)).evaluated());
}

namespace {
struct Entry {
  std::uint32_t capability;
  bool present;
  std::uint32_t mainCode;  // of a missing one
  std::uint32_t detailedCode;
  const char* description;
};

// Compares the listed entries with the table. A present one must read value 1; a missing one must
// read 0 and carry the expected codes and text, so the last three columns of a present entry are
// not looked at. A failed ASSERT leaves only this helper, and the calling test goes on.
void expectTable(const AxsCapabilityMgr& mgr, const std::vector<Entry>& entries, const char* what) {
  for (const Entry& e : entries) {
    const CapabilityRead r = mgr.readTableElement(static_cast<AxsCapability>(e.capability));
    // An entry that was not evaluated is not present either, so without this check it could pass
    // for a missing one.
    ASSERT_TRUE(r.evaluated()) << what << " " << e.capability;
    EXPECT_EQ(r.present(), e.present) << what << " " << e.capability;
    if (e.present) {
      EXPECT_EQ(r.value, 1u) << what << " " << e.capability;
    } else if (r.error != nullptr) {
      EXPECT_EQ(r.value, 0u) << what << " " << e.capability;
      EXPECT_EQ(r.error->mainCode, e.mainCode) << what << " " << e.capability;
      EXPECT_EQ(r.error->detailedCode, e.detailedCode) << what << " " << e.capability;
      EXPECT_EQ(r.error->description, e.description) << what << " " << e.capability;
    }
  }
}
}  // namespace

// Every kernel capability of a mover, of an encoder and of a drive whose
// profile is not asked, with the codes and texts of a missing one.
TEST(Capability, TheRulesOfEachCategoryFillAllSixteenEntries) {
  {
    // A mover's table follows from its category: modulo and non-modulo (5 and 4) are both present
    // although the fake reports format 0, and the torque text is the mover's own, not the "no
    // torque" of the fake.
    FakeAxis ax;
    ax.category = "MOVERAXS";
    AxsCapabilityMgr mgr;
    ASSERT_TRUE(CapabilityTestAccess::init(mgr, ax, false));
    expectTable(mgr,
                {{0, false, 0x090A0021, 0x0C550247, "OpMode Velocity is not supported by mover axis"},
                 {1, true, 0, 0, ""},
                 {2, false, 0x090A0023, 0x0C550247, "OpMode Torque is not supported by mover axis"},
                 {3, false, 0x090F2063, 0x0C550247, "Homing is not supported by mover axis"},
                 {4, true, 0, 0, ""},
                 {5, true, 0, 0, ""},
                 {6, true, 0, 0, ""},
                 {7, false, 0x090F0051, 0x0C550246, "Rotation axis type is not supported by mover axis"},
                 {8, true, 0, 0, ""},
                 {9, false, 0x090A0021, 0x0C550246, "Actual velocity is not supported by mover axis"},
                 {10, false, 0x090A0022, 0x0C550246, "Actual acceleration is not supported by mover axis"},
                 {11, true, 0, 0, ""},
                 {12, true, 0, 0, ""},
                 {13, false, 0x090A0023, 0x0C550246, "Actual torque is not supported by mover axis"},
                 {14, true, 0, 0, ""},
                 {15, false, 0x090A0021, 0x0C550247, "OpMode cyclic not supported by mover axis"}},
                "mover");
  }
  {
    // An encoder is judged by a mixture. The operating modes are missing by category, and
    // rotational (7) is present in spite of scaling type 2, but the torque entry carries "no
    // torque", so that answer did come from the profile.
    FakeAxis ax;
    ax.category = "ENCODERAXS";
    AxsCapabilityMgr mgr;
    ASSERT_TRUE(CapabilityTestAccess::init(mgr, ax, false));
    expectTable(mgr,
                {{0, false, 0x090F0081, 0x0C550361, "OpMode Velocity does not supported in encoder axis"},
                 {1, false, 0x090F0081, 0x0C550360, "OpMode Position does not supported in encoder axis"},
                 {2, false, 0x090F0081, 0x0C550362, "OpMode Torque not supported in encoder axis"},
                 {3, true, 0, 0, ""},
                 {4, true, 0, 0, ""},
                 {5, true, 0, 0, ""},
                 {6, true, 0, 0, ""},
                 {7, true, 0, 0, ""},
                 {8, true, 0, 0, ""},
                 {9, true, 0, 0, ""},
                 {10, true, 0, 0, ""},
                 {11, true, 0, 0, ""},
                 {12, false, 0x090F0081, 0x0C550273, "Interpolation not supported in encoder axis"},
                 {13, false, 0x090A0023, 0x0C550240, "no torque"},
                 {14, false, 0x090F0081, 0x0C550272, "Device error code does not supported in encoder axis"},
                 {15, false, 0x090F0081, 0x0C550361, "OpMode cyclic not supported in encoder axis"}},
                "encoder");
  }
  {
    // Told to ignore the profile: nothing is asked, all is assumed but the
    // torque of a virtual axis.
    FakeAxis ax;
    // Each of these three values would make an entry missing if the profile were asked: velocity,
    // non-modulo and linear. All of them being present, together with the count of 0, shows that
    // the answers were not used.
    ax.velocityResult = 2;
    ax.posFormat = 1;
    ax.scaling = 0;
    AxsCapabilityMgr mgr;
    ASSERT_TRUE(CapabilityTestAccess::init(mgr, ax, true));
    EXPECT_EQ(ax.asked, 0);
    std::vector<Entry> all;
    for (std::uint32_t c = 0; c < AXS_CAP_KERNEL_COUNT; ++c) all.push_back({c, true, 0, 0, ""});
    // The loop adds the numbers in order from 0, so the index equals the capability number.
    all[13] = {13, false, 0x090A0023, 0x0C550246, "Actual torque is not supported for virtual axis"};
    expectTable(mgr, all, "profile ignored");
  }
}

// The device's position format decides modulo and non-modulo, 2 both.
TEST(Capability, ThePositionFormatOfTheDevice) {
  struct Case {
    std::int32_t format;
    bool nonModulo, modulo;
    const char* text;  // of the missing one
  };
  // One text per row is enough: formats 0 and 1 leave one entry missing, 2 leaves none, and for 5
  // both entries are missing with the same text.
  for (const Case& c : {Case{0, true, false, "Device is configured for NON-MODULO"},
                        Case{1, false, true, "Device is configured for MODULO"}, Case{2, true, true, ""},
                        Case{5, false, false, "Device is configured for UNKNOWN"}}) {
    FakeAxis ax;
    ax.posFormat = c.format;
    AxsCapabilityMgr mgr;
    ASSERT_TRUE(CapabilityTestAccess::init(mgr, ax, false));
    // The text is given to both entries, but the present one's is not compared. The temporary
    // string lives until the call has returned, so its pointer is valid throughout.
    expectTable(mgr, {{4, c.nonModulo, 0x090F0051, 0x0C56024B, c.text}, {5, c.modulo, 0x090F0051, 0x0C56024B, c.text}},
                std::to_string(c.format).c_str());
  }
}

namespace {
// The kernel's traces of a test, formatted, with their main code (kind).
class Traces : public common::log::trace::ILogRealTime3 {
 public:
  // Installs itself as the global trace and turns on all three enabling flags. The previous trace
  // and state are read in the initializers, before the body replaces them, so that the destructor
  // can put them back.
  Traces() : m_previous(DebugTrace::getGTrace()), m_state(DebugTrace::getTraceEnablingState()) {
    DebugTrace::setGTrace(this);
    DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  }
  // Restoring here keeps the global pointer from referring to a destroyed object and gives later
  // tests the state they would have had without this one. Nested objects have to be destroyed in
  // reverse order for that, as scopes do.
  ~Traces() override {
    DebugTrace::setGTrace(m_previous);
    DebugTrace::setTraceEnablingState(m_state);
  }
  common::log::trace::CommonResult logRealTime(std::uint32_t code, const common::log::trace::LogParameters* p,
                                               ...) override {
    va_list args;
    va_start(args, p);
    // The result is kept in a variable because va_end must run in the function that called
    // va_start, before it returns.
    const auto r = logRealTimeVaList(code, p, args);
    va_end(args);
    return r;
  }
  common::log::trace::CommonResult logRealTimeVaList(std::uint32_t code, const common::log::trace::LogParameters* p,
                                                     va_list args) override {
    std::string text;
    // The class type is checked first because the cast is valid only for the extended parameters.
    // Other calls, and those without a format, are still recorded, with their code and an empty
    // text.
    if (p != nullptr && p->classType == common::log::trace::LogParametersExtended::CLASS_TYPE) {
      const auto* ext = static_cast<const common::log::trace::LogParametersExtended*>(p);
      if (ext->format != nullptr) {
        // A longer line is cut to 511 characters and the terminator. As kindOf compares whole
        // texts, an expected line has to fit in that length.
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, ext->format, args);
        text = buffer;
      }
    }
    // Formatting works on local variables, so the lock is needed only for the list, which several
    // tracing threads may extend.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back({code, text});
    return common::log::COMMON_RESULT_OK;
  }
  // The main code of the first line with that text, 0 without one.
  std::uint32_t kindOf(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [code, line] : m_lines) {
      if (line == text) return code;
    }
    return 0;
  }

 private:
  common::log::trace::ILogRealTime3* m_previous;
  common::log::trace::EnablingState m_state;
  // Mutable because kindOf is const and still has to lock.
  mutable std::mutex m_mutex;
  std::vector<std::pair<std::uint32_t, std::string>> m_lines;
};
}  // namespace

TEST(Capability, TracesOfTheEvaluationAndTheRegistration) {
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* text;
    std::uint32_t kind;
  };
  // Each row builds its own objects, so the rows do not depend on each other. The result of init
  // is dropped in them because only the trace matters here; other tests check the result.
  const Case cases[] = {
      {"no velocity mode",
       [] {
         FakeAxis ax;
         ax.velocityResult = 2;
         AxsCapabilityMgr mgr;
         (void)CapabilityTestAccess::init(mgr, ax, false);
       },
       "Axis ax1 does not support opMode velocity; result 2; addInfo \"drive has no velocity mode\"",
       TRACE_MESSAGE_MAIN_CODE},
      {"modulo device, non-modulo asked",
       [] {
         FakeAxis ax;
         // The device's format appears twice in the line, as the word MODULO and as the number 1
         // in parentheses. The refused side, NON-MODULO, comes first.
         ax.posFormat = 1;
         AxsCapabilityMgr mgr;
         (void)CapabilityTestAccess::init(mgr, ax, false);
       },
       "Axis ax1 not supports/expectes NON-MODULO; device is configured for MODULO (1)", TRACE_MESSAGE_MAIN_CODE},
      {"rotary device, linear asked",
       [] {
         FakeAxis ax;
         // Scaling type 0 is reported as ROTARY, which makes linear the side that is not
         // supported.
         ax.scaling = 0;
         AxsCapabilityMgr mgr;
         (void)CapabilityTestAccess::init(mgr, ax, false);
       },
       "Axis ax1 not supports/expectes linear; device is configured for ROTARY (0) in position mode",
       TRACE_MESSAGE_MAIN_CODE},
      {"unreadable position format",
       [] {
         FakeAxis ax;
         // The expected line ends with a blank after "is", since no profile name follows; the
         // comparison is exact, so the blank must stay.
         ax.posFormatReadable = false;
         AxsCapabilityMgr mgr;
         (void)CapabilityTestAccess::init(mgr, ax, false);
       },
       "fail to get position data format from device address: 0 , corresponding profile is ", TRACE_ERROR_MAIN_CODE},
      {"unknown category",
       [] {
         FakeAxis ax;
         ax.category = "PLCAXS";
         AxsCapabilityMgr mgr;
         (void)CapabilityTestAccess::init(mgr, ax, false);
       },
       "Unexpected axis category: PLCAXS in axis capability check, not available or not implemented",
       TRACE_ERROR_MAIN_CODE},
      {"registration past 255",
       [] {
         CapabilityExtMgr ext;
         AxsCapability number{};
         const auto check = [](std::uint32_t, IObjAxs*, std::uint64_t&, CapabilityError&) { return true; };
         // All registrations use the same name, which is accepted: the list is limited by its
         // numbers, not by distinct names. The loop ends with the first refusal, whose trace names
         // 256, one past the last number given out.
         while (ext.registerCheckCB({"c", ""}, check, number)) {
         }
         EXPECT_EQ(number, 255u) << "the refused registration gives out no number";
       },
       "Too many registered capabilities (256)", TRACE_ERROR_MAIN_CODE},
  };
  for (const Case& c : cases) {
    // Created anew for each row, so a line of an earlier row cannot satisfy this one. It has to
    // exist before the run and outlive it to catch the lines.
    Traces traces;
    c.run();
    EXPECT_EQ(traces.kindOf(c.text), c.kind) << c.what;
  }
}

TEST(Capability, UnreadablePositionFormatFailsWithDiagnosis) {
  FakeAxis ax;
  ax.posFormatReadable = false;
  AxsCapabilityMgr mgr;
  // The fake still writes format 0 when the read fails, but the evaluation goes by the failure and
  // reports it, instead of settling for non-modulo.
  EXPECT_FALSE(CapabilityTestAccess::init(mgr, ax, false));
  EXPECT_EQ(ax.diagnoses, 2);  // non-modulo and modulo
  // The profile is not asked when told to ignore it.
  EXPECT_TRUE(CapabilityTestAccess::init(mgr, ax, true));
  // The position format is still unreadable here, so the success of the second evaluation rests on
  // the profile being left out. The torque entry then has the text for a virtual axis, not the
  // fake's.
  EXPECT_FALSE(mgr.readTableElement(AXS_CAP_ACTUAL_TORQUE).present());
  EXPECT_EQ(mgr.readTableElement(AXS_CAP_ACTUAL_TORQUE).error->description,
            "Actual torque is not supported for virtual axis");
}

TEST(Capability, EncoderMoverAndUnknownCategory) {
  FakeAxis ax;
  ax.category = "ENCODERAXS";
  // Without a profile adapter an encoder can still be evaluated, and its actual velocity counts as
  // present.
  ax.adapter = false;
  AxsCapabilityMgr mgr;
  ASSERT_TRUE(CapabilityTestAccess::init(mgr, ax, false));
  EXPECT_EQ(mgr.readTableElement(AXS_CAP_OPMODE_POSITION).error->detailedCode, 0x0C550360u);
  EXPECT_TRUE(mgr.readTableElement(AXS_CAP_ACTUAL_VELOCITY).present());
  // The same manager is evaluated again for another category, and the new results replace the old
  // ones: homing, present for an encoder, is missing for a mover, and the device error code goes
  // the other way.
  ax.category = "MOVERAXS";
  // Affects the extrapolated actual values alone among the entries read here; with the default
  // true they are present for a mover.
  ax.extrapolate = false;
  ASSERT_TRUE(CapabilityTestAccess::init(mgr, ax, false));
  EXPECT_EQ(mgr.readTableElement(AXS_CAP_HOMING).error->mainCode, 0x090F2063u);
  EXPECT_TRUE(mgr.readTableElement(AXS_CAP_DEVICE_ERROR_CODE).present());
  EXPECT_EQ(mgr.readTableElement(AXS_CAP_EXTRAPOLATED_ACTUAL).error->detailedCode, 0x0C550249u);
  // A category without rules of its own makes the evaluation fail.
  ax.category = "PLCAXS";
  EXPECT_FALSE(CapabilityTestAccess::init(mgr, ax, false));
}

TEST(Capability, ExtensionCapabilitiesAreEvaluatedAfterTheBuiltInOnes) {
  CapabilityExtMgr ext;
  // Both are filled in by the registration and are the only key for reading the entries later, so
  // they must not be used before it has succeeded.
  AxsCapability first{}, second{};
  std::vector<std::uint32_t> called;
  ASSERT_TRUE(ext.registerCheckCB({"brake-test", "info"},
                                  [&](std::uint32_t cap, IObjAxs*, std::uint64_t& value, CapabilityError&) {
                                    called.push_back(cap);
                                    // A value other than 0 makes the capability present, and it is
                                    // handed out unchanged, so an extension can report a count
                                    // such as 3 where the built-in axis entries read 1.
                                    value = 3;
                                    return true;
                                  },
                                  first));
  ASSERT_TRUE(ext.registerCheckCB({"clamp", ""},
                                  [&](std::uint32_t cap, IObjAxs*, std::uint64_t& value, CapabilityError& e) {
                                    called.push_back(cap);
                                    // Returning true with value 0 means that the check was carried
                                    // out and the capability is missing. The description set here
                                    // then becomes the entry's error text.
                                    value = 0;
                                    e.description = "no clamp";
                                    return true;
                                  },
                                  second));
  // The numbers follow the kernel's last one (16).
  EXPECT_EQ(first, 17u);
  EXPECT_EQ(second, 18u);
  FakeAxis ax;
  // The manager reads the registrations through this pointer at every evaluation, so the extension
  // manager has to outlive the evaluations.
  AxsCapabilityMgr mgr(&ext);
  ASSERT_TRUE(CapabilityTestAccess::init(mgr, ax, false));
  // The checks run once each, in the order of registration, and get their own number, so one
  // function could serve several capabilities.
  EXPECT_EQ(called, (std::vector<std::uint32_t>{17, 18}));
  EXPECT_EQ(mgr.readTableElement(first).value, 3u);
  EXPECT_EQ(mgr.readTableElement(second).error->description, "no clamp");
  EXPECT_TRUE(ext.unregisterCheckCB("clamp", ObjectType::Axis));
  EXPECT_TRUE(ext.unregisterCheckCB("clamp", ObjectType::Axis)) << "the record is still listed";
  EXPECT_FALSE(ext.unregisterCheckCB("unknown", ObjectType::Axis));
  EXPECT_FALSE(ext.unregisterCheckCB("clamp", ObjectType::Kinematics)) << "another kind's list";
  // Evaluated again, the entry of the emptied check changes from missing to not evaluated. The
  // error text of the earlier run is not kept as if it were still true.
  ASSERT_TRUE(CapabilityTestAccess::init(mgr, ax, false));
  EXPECT_FALSE(mgr.readTableElement(second).evaluated());
  // Unregistering does not shorten the list, so the numbers of the other extensions do not shift
  // and 18 is not given out a second time.
  ASSERT_EQ(ext.getExtAxsCapabilities().size(), 2u);
  EXPECT_EQ(ext.getExtAxsCapabilities()[1].capability, 18u);
  // The registered checks keep both texts and the number; an unregistered one has no function.
  const std::vector<ExtAxsCapabilityInfoInternal> checks = ext.getExtAxsCapabilitiesInternal();
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].dl.name, "brake-test");
  EXPECT_EQ(checks[0].dl.info, "info");
  EXPECT_TRUE(checks[0].check);
  EXPECT_EQ(checks[1].capability, 18u);
  EXPECT_FALSE(checks[1].check);
  EXPECT_TRUE(ext.getExtSysCapabilitiesInternal().empty());
}

// An extension registered while an axis evaluates: the manager reads the
// registrations through the extension manager, whose list it copies under
// the lock, so every evaluation sees a whole prefix of them (reading the
// list itself while a registration grows it would read freed storage), and
// registrations made after the axis was created are evaluated for it too.
TEST(Capability, RegistrationsDuringEvaluationsAreSeenWhole) {
  CapabilityExtMgr ext;
  FakeAxis ax;
  AxsCapabilityMgr mgr(&ext);
  // Must stay within the 239 numbers available to axis extensions, or the registrations would be
  // refused.
  constexpr int kChecks = 200;
  std::atomic<int> registered{0};
  std::thread registrar([&] {
    for (int i = 0; i < kChecks; ++i) {
      AxsCapability number{};
      ASSERT_TRUE(ext.registerCheckCB({"c" + std::to_string(i), ""},
                                      [](std::uint32_t, IObjAxs*, std::uint64_t& value, CapabilityError&) {
                                        value = 1;
                                        return true;
                                      },
                                      number));
      // Published only after the registration has returned, so a reader that sees n knows that at
      // least n checks are in the list.
      registered.store(i + 1);
    }
  });
  while (registered.load() < kChecks) {
    // Read before the evaluation on purpose. Checks registered while it runs may or may not be
    // included, so only those known to be listed beforehand are expected in the table.
    const int before = registered.load();
    ASSERT_TRUE(CapabilityTestAccess::init(mgr, ax, false));
    for (int i = 0; i < before; ++i) {
      // The check with index i has number 17 + i, from 17 for the first to 216 for the last.
      ASSERT_EQ(mgr.readTableElement(static_cast<AxsCapability>(17 + i)).value, 1u) << i;
    }
  }
  registrar.join();
  // The loop can end without an evaluation that covers the last registrations. After the join all
  // 200 are listed, so this one has to reach number 216, which is 16 + 200.
  ASSERT_TRUE(CapabilityTestAccess::init(mgr, ax, false));
  EXPECT_EQ(mgr.readTableElement(static_cast<AxsCapability>(16 + kChecks)).value, 1u);
}

// Unregistration looks in the list of the type it is given: 1 the axes', 2
// the kinematics', any other value the system's. It empties the first check
// of that name there; the record stays listed under its number.
TEST(Capability, UnregistrationTakesTheListOfItsType) {
  struct Row {
    const char* what;
    ObjectType type;
    bool axs, kin, sys;  // which check is emptied
  };
  const Row rows[] = {
      {"axis", ObjectType::Axis, true, false, false},
      {"kinematics", ObjectType::Kinematics, false, true, false},
      {"undefined", ObjectType::Undefined, false, false, true},
      {"another number", static_cast<ObjectType>(7), false, false, true},
  };
  for (const Row& r : rows) {
    // A new manager for each row, because an emptied check stays in its list and would spoil the
    // next row.
    CapabilityExtMgr ext;
    AxsCapability a{};
    KinCapability k{};
    // The twin is registered under the same name in the same list, to show that unregistration
    // stops at the first match.
    SysCapability s{}, twin{};
    // The same name is used for all three kinds. The object pointer in the callback and the type
    // of the number passed last choose the overload, and with it the list.
    ASSERT_TRUE(ext.registerCheckCB({"probe", ""}, [](std::uint32_t, IObjAxs*, std::uint64_t&, CapabilityError&) { return true; }, a));
    ASSERT_TRUE(ext.registerCheckCB({"probe", ""}, [](std::uint32_t, IObjKin*, std::uint64_t&, CapabilityError&) { return true; }, k));
    ASSERT_TRUE(ext.registerCheckCB({"probe", ""}, [](std::uint32_t, ISystem*, std::uint64_t&, CapabilityError&) { return true; }, s));
    ASSERT_TRUE(ext.registerCheckCB({"probe", ""}, [](std::uint32_t, ISystem*, std::uint64_t&, CapabilityError&) { return true; }, twin));
    EXPECT_TRUE(ext.unregisterCheckCB("probe", r.type)) << r.what;
    // An unknown name is refused for each type, also for the values that fall to the system's
    // list.
    EXPECT_FALSE(ext.unregisterCheckCB("absent", r.type)) << r.what;
    const auto axs = ext.getExtAxsCapabilitiesInternal();
    const auto kin = ext.getExtKinCapabilitiesInternal();
    const auto sys = ext.getExtSysCapabilitiesInternal();
    ASSERT_EQ(axs.size(), 1u);
    ASSERT_EQ(kin.size(), 1u);
    ASSERT_EQ(sys.size(), 2u);
    // An emptied check is an empty function, which converts to false. Comparing with the row's
    // flag also shows that the other two lists were left alone.
    EXPECT_EQ(!axs[0].check, r.axs) << r.what;
    EXPECT_EQ(!kin[0].check, r.kin) << r.what;
    EXPECT_EQ(!sys[0].check, r.sys) << r.what;
    EXPECT_TRUE(sys[1].check) << r.what << ": only the first of that name";
    // The system's extension numbers start at 518, and both are still listed even in the rows that
    // empty the first check.
    EXPECT_EQ(ext.getExtSysCapabilities().at(0).capability, 518u) << r.what;
    EXPECT_EQ(ext.getExtSysCapabilities().at(1).capability, 519u) << r.what;
  }
}

TEST(Capability, TheTableTakesExtensionNumbersUpTo255OfItsKind) {
  CapabilityExtMgr ext;
  AxsCapability number{};
  int registered = 0;
  const auto check = [](std::uint32_t, IObjAxs*, std::uint64_t&, CapabilityError&) { return true; };
  // The refused call leaves the number alone, so after the loop it still holds that of the last
  // accepted registration.
  while (ext.registerCheckCB({"c" + std::to_string(registered), ""}, check, number)) {
    ++registered;
  }
  // The numbers 17 to 255 inclusive make 255 - 17 + 1 = 239 registrations.
  EXPECT_EQ(registered, 239) << "17 to 255";
  EXPECT_EQ(number, 255u);
}

TEST(Capability, SystemCapabilities) {
  CapabilityExtMgr ext;
  SysCapability extra{};
  ASSERT_TRUE(ext.registerCheckCB({"sys-ext", ""},
                                  [](std::uint32_t, ISystem*, std::uint64_t&, CapabilityError&) { return false; },
                                  extra));
  EXPECT_EQ(extra, 518u);
  SysCapabilityMgr mgr;
  // Unlike the axis manager, which gets the extension manager in its constructor, the system
  // manager is given it separately, before the evaluation.
  mgr.setExternalCallbacks(&ext);
  // The flag is handed back as it came, whichever way.
  for (const bool given : {false, true}) {
    // Passed by reference, so a local copy is needed to see whether the call changes it; both
    // values are tried because one alone could match by chance.
    bool flag = given;
    EXPECT_FALSE(mgr.init(nullptr, flag));  // the extension could not evaluate
    EXPECT_EQ(flag, given);
  }
  struct Case {
    const char* name;
    SysCapability capability;
    std::uint64_t value;
  };
  // These entries are read after an evaluation that reported failure: the extension's failure does
  // not take the kernel's own results away. The 1000 relies on the global axis limit having that
  // value when the test runs.
  const Case cases[] = {
      {"max axes: the kernel's axis limit", SYS_CAP_MAX_AXES, 1000},
      {"max kinematics: not limited", SYS_CAP_MAX_KINEMATICS, 0xFFFFFFFFu},
      {"max coordinated axes", SYS_CAP_MAX_AXES_COORDINATED, 16},
      {"max axis profiles", SYS_CAP_MAX_AXISPROFILES, 128},
  };
  for (const Case& c : cases) {
    const CapabilityRead read = mgr.readTableElement(c.capability);
    EXPECT_TRUE(read.present()) << c.name;
    EXPECT_EQ(read.value, c.value) << c.name;
  }
  // The check returned false, so its entry is left unevaluated rather than marked as missing.
  EXPECT_FALSE(mgr.readTableElement(extra).evaluated());
  // Both numbers lie below the first extension number, 518, and belong to the system's range
  // without having an evaluated entry.
  EXPECT_FALSE(mgr.readTableElement(static_cast<SysCapability>(512)).evaluated());
  EXPECT_FALSE(mgr.readTableElement(static_cast<SysCapability>(517)).evaluated());
}

// The maximum number of axes follows the limit the object manager applies
// (the boot sets it from the experimental features), at the next evaluation.
TEST(Capability, TheMaxAxesCapabilityIsTheKernelsAxisLimit) {
  SysCapabilityMgr mgr;
  bool flag = false;
  // The limit 0 is read as present with value 0, whereas an extension check that gives 0 reports
  // its capability as missing. A reader of this entry must therefore use the value and not take
  // present() for "more than none".
  for (const std::uint32_t limit : {64u, 0u, 2000u, 1000u}) {
    MotionLimits::get().setMaxNumberOfAxes(limit);
    // The new limit reaches the table through this evaluation, so it has to follow the setter. No
    // system object is needed for it.
    ASSERT_TRUE(mgr.init(nullptr, flag));
    // Set to a number that is not among the limits, so that a read which leaves the variable alone
    // is noticed, also for the limit 0.
    std::uint64_t value = 7;
    EXPECT_TRUE(mgr.readTableElement(SYS_CAP_MAX_AXES, value).present()) << limit;
    EXPECT_EQ(value, limit);
  }
  // The limits are global to the process, and other tests in this program expect 1000.
  MotionLimits::get().setMaxNumberOfAxes(1000);
}

// The managers evaluate the kernel's own objects only: without one nothing
// can be evaluated and the table stays as it was.
TEST(Capability, WithoutAKernelObjectNothingIsEvaluated) {
  AxsCapabilityMgr axs;
  KinCapabilityMgr kin;
  EXPECT_FALSE(axs.init(nullptr, false));
  // Ignoring the profile does not help: the missing object is what makes the evaluation fail, not
  // an unanswered question.
  EXPECT_FALSE(axs.init(nullptr, true));
  EXPECT_FALSE(kin.init(nullptr));
  EXPECT_FALSE(axs.readTableElement(AXS_CAP_HOMING).evaluated());
  EXPECT_FALSE(kin.readTableElement(KIN_CAP_AXIS_CFG_UNAMBIGUOUS).evaluated());
}

// The forms with a value hand out the entry's value; reads of another kind
// or beyond the kind's numbers give the default record and 0.
TEST(Capability, ReadsWithAValueHandOutTheEntry) {
  SysCapabilityMgr sys;
  bool flag = false;
  ASSERT_TRUE(sys.init(nullptr, flag));
  // Not evaluated on purpose; the number 300 lies past its table in any case.
  AxsCapabilityMgr axs;
  struct Case {
    const char* name;
    std::function<CapabilityRead(std::uint64_t&)> read;
    std::uint64_t value;
    bool evaluated;
  };
  const Case cases[] = {
      {"system max axes", [&](std::uint64_t& v) { return sys.readTableElement(SYS_CAP_MAX_AXES, v); }, 1000, true},
      {"system max kinematics", [&](std::uint64_t& v) { return sys.readTableElement(SYS_CAP_MAX_KINEMATICS, v); },
       0xFFFFFFFFu, true},
      {"axis read of a system manager", [&](std::uint64_t& v) { return sys.readTableElement(AXS_CAP_HOMING, v); }, 0,
       false},
      {"kinematics read of a system manager",
       [&](std::uint64_t& v) { return sys.readTableElement(KIN_CAP_AXIS_CFG_UNAMBIGUOUS, v); }, 0, false},
      {"axis number 300", [&](std::uint64_t& v) { return axs.readTableElement(static_cast<AxsCapability>(300), v); }, 0,
       false},
  };
  for (const Case& c : cases) {
    // Filled with a number that no row expects, so a read that gives the default record has to
    // write the 0 itself instead of leaving the caller's variable as it was.
    std::uint64_t value = 77;
    const CapabilityRead read = c.read(value);
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(read.value, c.value) << c.name;
    EXPECT_EQ(read.evaluated(), c.evaluated) << c.name;
  }
}

TEST(Capability, ReadersNeverSeeAHalfEvaluatedTable) {
  FakeAxis ax;
  AxsCapabilityMgr mgr;
  // The first evaluation has to be finished before the reader starts, or the reader would rightly
  // find unevaluated entries and count them.
  ASSERT_TRUE(CapabilityTestAccess::init(mgr, ax, false));
  std::atomic<bool> stop{false};
  std::atomic<int> unevaluated{0};
  std::thread reader([&] {
    // The reader touches only the manager. The fake axis, with its plain counters, is used by the
    // main thread alone.
    while (!stop.load()) {
      for (std::uint32_t c = 0; c < AXS_CAP_KERNEL_COUNT; ++c) {
        const CapabilityRead r = mgr.readTableElement(static_cast<AxsCapability>(c));
        if (!r.evaluated()) unevaluated.fetch_add(1);
      }
    }
  });
  // Evaluating again must not expose a cleared or partly filled table. If the entries were reset
  // in place, the reader could meet one between the reset and its new result.
  for (int i = 0; i < 500; ++i) CapabilityTestAccess::init(mgr, ax, false);
  stop = true;
  // The join comes before the count is read, so that no read is still under way, and before the
  // manager that the reader uses is destroyed.
  reader.join();
  EXPECT_EQ(unevaluated.load(), 0);
}

namespace {
// Supplies a kinematics evaluation with collected diagnoses and the fallback setting. By default
// there are no diagnoses and the fallback is on, which makes both built-in capabilities present.
class FakeKin : public IKinCapabilitySource {
 public:
  std::vector<CollectedDiagnosis> axes;
  bool fallback = true;
  std::string getName() const override { return "robot"; }
  IObjKin* getKin() override { return nullptr; }
  std::vector<CollectedDiagnosis> getCheckErrorsAxes() const override { return axes; }
  std::vector<CollectedDiagnosis> getCheckErrorsJointTrafo() const override { return {}; }
  bool jointTrafoFallbackEnabled() const override { return fallback; }
  // The asterisk stands for the name of the kinematics: with "robot" the pattern turns into
  // "motion/kin/robot/cfg/kin-axs", the text found in the entry's addInfo.
  std::string axisCfgAddressPattern() const override { return "motion/kin/*/cfg/kin-axs"; }
  std::string mcsAddressPattern() const override { return "motion/kin/*/cfg/coord-systems/mcs"; }
  std::string fallbackSettingAddressPattern() const override { return "motion/kin/*/cfg/fallback"; }
};
}  // namespace

TEST(Capability, KinematicsFromCollectedDiagnoses) {
  FakeKin kin;
  KinCapabilityMgr mgr;
  ASSERT_TRUE(CapabilityTestAccess::init(mgr, kin));
  EXPECT_TRUE(mgr.readTableElement(KIN_CAP_AXIS_CFG_UNAMBIGUOUS).present());
  EXPECT_TRUE(mgr.readTableElement(KIN_CAP_JOINT_TRAFO_CFG_UNAMBIGUOUS).present());
  // Two diagnoses of the axes lead to one error with its own detailed code, 0x0C5602BB, and both
  // are kept as nested errors in the order given.
  kin.axes = {{0x090F0052, 0x0C560001, "two axes with meaning X", "motion/kin/robot/cfg/kin-axs/a1"},
              {0x090F0052, 0x0C560002, "axis missing", "motion/kin/robot/cfg/kin-axs/a2"}};
  // The joint transformation reports no diagnoses, yet with the fallback off its entry is missing
  // and points to the address of the fallback setting.
  kin.fallback = false;
  // The changed fields take effect only through this second evaluation.
  ASSERT_TRUE(CapabilityTestAccess::init(mgr, kin));
  const CapabilityRead axes = mgr.readTableElement(KIN_CAP_AXIS_CFG_UNAMBIGUOUS);
  ASSERT_FALSE(axes.present());
  EXPECT_EQ(axes.error->detailedCode, 0x0C5602BBu);
  EXPECT_EQ(axes.error->addInfo, "motion/kin/robot/cfg/kin-axs");
  ASSERT_EQ(axes.error->nested.size(), 2u);
  EXPECT_EQ(axes.error->nested[1].description, "axis missing");
  const CapabilityRead trafo = mgr.readTableElement(KIN_CAP_JOINT_TRAFO_CFG_UNAMBIGUOUS);
  EXPECT_EQ(trafo.error->detailedCode, 0x0C5602BDu);
  EXPECT_EQ(trafo.error->addInfo, "motion/kin/robot/cfg/fallback");
  EXPECT_FALSE(mgr.readTableElement(AXS_CAP_HOMING).evaluated());
}

// A kinematics manager evaluates the list of extension checks it was handed,
// after its own, in registration order; a check that could not evaluate
// fails the evaluation and the checks after it leave their entries as they
// were; a manager handed no list has the kernel's two only.
TEST(Capability, KinematicsEvaluateTheExtensionChecksHandedOver) {
  CapabilityExtMgr ext;
  std::vector<std::uint32_t> called;
  // Makes a check that reports the given count and result. Both are captured by value because the
  // check outlives this call; the list of calls is shared by reference and records the order in
  // which the checks run.
  const auto check = [&](std::uint64_t count, bool evaluates) {
    return ExtCapabilityCheck<IObjKin>(
        [&called, count, evaluates](std::uint32_t cap, IObjKin*, std::uint64_t& value, CapabilityError& e) {
          called.push_back(cap);
          value = count;
          // Written in each case, also when the capability is present, to show that the evaluation
          // keeps the text only for a missing one.
          e.description = "missing " + std::to_string(cap);
          return evaluates;
        });
  };
  KinCapability present{}, missing{}, failing{}, after{};
  ASSERT_TRUE(ext.registerCheckCB({"present", ""}, check(2, true), present));
  ASSERT_TRUE(ext.registerCheckCB({"missing", ""}, check(0, true), missing));
  EXPECT_EQ(present, 259u) << "the numbers follow the kernel's last one (258)";
  EXPECT_EQ(missing, 260u);
  FakeKin kin;
  KinCapabilityMgr mgr;
  // A copy of the registrations as they are now. The manager is handed this list and not the
  // extension manager, so later registrations do not reach it by themselves.
  const std::vector<ExtKinCapabilityInfoInternal> first = ext.getExtKinCapabilitiesInternal();
  mgr.setExternalCallbacks(&first);
  ASSERT_TRUE(CapabilityTestAccess::init(mgr, kin));
  EXPECT_EQ(called, (std::vector<std::uint32_t>{259, 260}));
  EXPECT_TRUE(mgr.readTableElement(KIN_CAP_AXIS_CFG_UNAMBIGUOUS).present());
  EXPECT_EQ(mgr.readTableElement(present).value, 2u);
  // The check did write a description, but with value 2 the capability is present and the entry
  // carries no error.
  EXPECT_EQ(mgr.readTableElement(present).error, nullptr);
  ASSERT_TRUE(mgr.readTableElement(missing).evaluated());
  EXPECT_EQ(mgr.readTableElement(missing).error->description, "missing 260");

  ASSERT_TRUE(ext.registerCheckCB({"failing", ""}, check(1, false), failing));
  ASSERT_TRUE(ext.registerCheckCB({"after", ""}, check(1, true), after));
  // The first list was copied before the two new checks were registered, so a new copy has to be
  // made and handed over.
  const std::vector<ExtKinCapabilityInfoInternal> second = ext.getExtKinCapabilitiesInternal();
  mgr.setExternalCallbacks(&second);
  called.clear();
  EXPECT_FALSE(CapabilityTestAccess::init(mgr, kin));
  EXPECT_EQ(called, (std::vector<std::uint32_t>{259, 260, 261, 262})) << "the later checks still run";
  // The entry of a check that ran before the failing one is still readable although the evaluation
  // as a whole failed.
  EXPECT_EQ(mgr.readTableElement(present).value, 2u);
  EXPECT_FALSE(mgr.readTableElement(failing).evaluated());
  // This check ran and returned true with value 1, but it comes after the failing one, so its
  // result does not enter the table.
  EXPECT_FALSE(mgr.readTableElement(after).evaluated());

  // Taking the list away has its effect at the next evaluation: no extension check is called, and
  // the entry that read 2 before becomes unevaluated.
  mgr.setExternalCallbacks(nullptr);
  called.clear();
  ASSERT_TRUE(CapabilityTestAccess::init(mgr, kin));
  EXPECT_TRUE(called.empty());
  EXPECT_TRUE(mgr.readTableElement(KIN_CAP_JOINT_TRAFO_CFG_UNAMBIGUOUS).present());
  EXPECT_FALSE(mgr.readTableElement(present).evaluated());
}

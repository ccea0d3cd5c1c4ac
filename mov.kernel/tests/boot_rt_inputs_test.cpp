// The operating list sizes every object's real-time input arrays to its
// configured sizes before the objects run.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "motion/core/cfg/kin_cfg.h"
#include "motion/core/data/axs_data.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/data/rt_inputs.h"
#include "system_fixture.h"
#include "trace_recorder.h"

using namespace systest;

namespace {

using RequestFn = MotionResult (*)(void*, const char*);

// An input array that only keeps its size; a refusing one answers the
// data layer's failure as a real memory would when it cannot be created.
class SizedInputs : public data::IRTInputs {
 public:
  explicit SizedInputs(bool refuse) : m_refuse(refuse) {}
  MotionResult updateSize(uint64_t size) override {
    // Counts refused calls too, so the number tells how often the boot asked, not how often it
    // succeeded. A refusal leaves the size as it was.
    ++resizes;
    if (m_refuse) {
      return data::RT_INPUTS_DL_FAILED;
    }
    m_size = size;
    return data::RT_INPUTS_OK;
  }
  uint64_t getArraySize() const override { return m_size; }
  // No values are stored, so both readers answer with an error and leave the output argument
  // untouched.
  MotionResult get(uint64_t, double&) override { return data::RT_INPUTS_WRONG_KIND; }
  MotionResult get(uint64_t, int64_t&) override { return data::RT_INPUTS_WRONG_KIND; }
  MotionResult changeAddress(const std::string&) override { return data::RT_INPUTS_OK; }
  MotionResult lockDataLayerRTMemory() override { return data::RT_INPUTS_OK; }
  MotionResult unlockDataLayerRTMemory() override { return data::RT_INPUTS_OK; }
  int resizes = 0;

 private:
  bool m_refuse;
  uint64_t m_size = 0;
};

// How an object of the test gets its arrays, by object name.
enum class Inputs { Both, None, Refused };
// The prefix decides: "BareX" and "BareK" get no arrays, "RefusedX" gets arrays that cannot be
// sized, and other names such as "X" or "T12" get working ones. A new test object must be named
// with this in mind.
Inputs inputsFor(const std::string& name) {
  if (name.rfind("Bare", 0) == 0) return Inputs::None;
  if (name.rfind("Refused", 0) == 0) return Inputs::Refused;
  return Inputs::Both;
}

template <typename Data>
void giveInputs(Data& data, Inputs inputs) {
  // Leaving early keeps the data without arrays, which is the state the boot has to report as
  // missing.
  if (inputs == Inputs::None) {
    return;
  }
  // The setters are given named pointers without a move, which a unique_ptr allows only by
  // reference. So the pointers are declared with the interface type and not with that of
  // SizedInputs.
  std::unique_ptr<data::IRTInputs> d = std::make_unique<SizedInputs>(inputs == Inputs::Refused);
  std::unique_ptr<data::IRTInputs> i = std::make_unique<SizedInputs>(inputs == Inputs::Refused);
  data.setRTInputsDouble(d);
  data.setRTInputsInt64(i);
}

// Hands out its own data instead of that of the base class, so the boot sizes the very arrays that
// the test reads back through data(). The arrays are set in the constructor and are there before
// the object can take part in a boot.
class InputAxis : public TestAxis {
 public:
  InputAxis(const std::string& name, state::IStateMachine* stm, std::uint32_t category)
      : TestAxis(name, stm, category) {
    giveInputs(m_data, inputsFor(name));
  }
  data::IAxsData* getData() override { return &m_data; }
  data::AxsData& data() { return m_data; }

 private:
  // Must stay above m_data, which is constructed from it.
  std::atomic<ErrLevel> m_errForData{ErrLevel::UNDEFINED};
  data::AxsData m_data{m_errForData};
};

// Like InputAxis, but with a configuration of its own as well, so a test can set the sizes through
// cfg() and the boot reads them through getKinCfg(). The base is built first, which the call of
// getDiagnosis() for m_cfg relies on.
class InputKin : public TestKin {
 public:
  InputKin(const std::string& name, state::IStateMachine* stm) : TestKin(name), m_cfg(getDiagnosis(), stm) {
    giveInputs(m_data, inputsFor(name));
  }
  data::IKinData* getData() override { return &m_data; }
  cfg::IKinCfg* getKinCfg() override { return &m_cfg; }
  data::KinData& data() { return m_data; }
  cfg::KinCfg& cfg() { return m_cfg; }

 private:
  cfg::KinCfg m_cfg;
  std::atomic<ErrLevel> m_errForData{ErrLevel::UNDEFINED};
  data::KinData m_data{m_errForData};
};

// A missing array and an array of size 0 both give 0 here. Where the difference matters a test
// needs a second check, such as the resize count.
uint64_t sizeOf(const data::IRTInputs* inputs) { return inputs != nullptr ? inputs->getArraySize() : 0; }

class BootRTInputsTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    // The creators are exchanged after the base has been set up and before a test calls make(), so
    // the objects a test creates are the ones with observable arrays.
    objects = std::make_shared<FnObjCreator>(
        [](ISystem* sys, const char* name, std::uint32_t category) -> IObj* {
          return new InputAxis(name, sys->getStateMachine(), category);
        },
        [](ISystem* sys, const char* name) -> IObj* { return new InputKin(name, sys->getStateMachine()); });
    DebugTrace::setTraceEnablingState(::common::log::trace::EnablingState(true, true, true));
    DebugTrace::setGTrace(&m_trace);
  }
  void TearDown() override {
    // The base goes first while the recorder is still connected. After that the global pointer is
    // taken off the recorder, which ends with this fixture.
    KernelTest::TearDown();
    DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
  }

  // Boots to "Configuration", lets `configure` set up the objects, then
  // boots to "Running" and gives the error traces of that boot.
  template <typename Fn>
  std::string bootToRunning(Kernel& k, Fn configure) {
    EXPECT_TRUE(k.initAndInstall());
    EXPECT_TRUE(k.boot());
    configure(k);
    // Drops what the first boot and the configuration traced, so the returned text belongs to the
    // second boot.
    m_trace.clear();
    EXPECT_EQ(k.word<RequestFn>(24)(k.handle(), "Booting"), SYS_OK);
    // The boot before the configuration was the first, so this one is complete when the count
    // reaches two.
    EXPECT_TRUE(k.waitBoots(2));
    EXPECT_TRUE(k.waitState("Running"));
    std::string text;
    // The lines are joined without looking at their code, so a caller can also search the text for
    // a diagnosis.
    for (const auto& line : m_trace.lines()) {
      text += line.text + "\n";
    }
    return text;
  }
  movtest::TraceRecorder m_trace;
};

// An axis that names a profile but ignores it boots as a virtual axis, with
// a warning on its diagnosis that names the profile.
TEST_F(BootRTInputsTest, AnIgnoredAxisProfileIsReportedWhileTheConsistencyIsChecked) {
  Kernel& k = make();
  const std::string text = bootToRunning(k, [](Kernel& kk) {
    ASSERT_EQ(kk.motionSys.createAxis("X"), SYS_OK);
    auto& cfg = dynamic_cast<InputAxis*>(kk.motionSys.getMotionObject("X"))->cfg();
    // Both settings are needed: the name gives the warning something to report, and the flag makes
    // the boot pass over the profile.
    ASSERT_TRUE(cfg.setAxisProfileName("Prof"));
    cfg.getFlatItems().setItem(cfg::AxsCfgFlatItemsEnum::IGNORE_AXIS_PROFILE, true);
  });
  EXPECT_NE(text.find("Diagnosis sent: main=0x90E0004, detail=0xC56024E, "
                      "uri=motion/axs/X/cfg/functions/ignore-axisprofile, addInfo=Axis profile \"Prof\" is ignored"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("checkAxisType of object X"), std::string::npos) << "a virtual axis";
}

TEST_F(BootRTInputsTest, ArraysTakeTheConfiguredSizesOfTheirObject) {
  Kernel& k = make();
  const std::string err = bootToRunning(k, [](Kernel& kk) {
    ASSERT_EQ(kk.motionSys.createAxis("X"), SYS_OK);
    ASSERT_EQ(kk.motionSys.createAxis("Y"), SYS_OK);
    ASSERT_EQ(kk.motionSys.createKinematic("K"), SYS_OK);
    // Y and K keep their defaults.
    auto& items = dynamic_cast<InputAxis*>(kk.motionSys.getMotionObject("X"))->cfg().getFlatItems();
    items.setItem(cfg::AxsCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE, std::uint32_t{11});
    items.setItem(cfg::AxsCfgFlatItemsEnum::RT_INPUTS_INT64_SIZE, std::uint32_t{1000});
  });

  struct Case {
    const char* object;
    uint64_t doubles;
    uint64_t int64s;
  };
  // X shows that the two sizes are taken separately, 11 and 1000, and are not swapped. Y was left
  // alone and shows the defaults of 20 doubles and no integers.
  for (const Case& c : std::vector<Case>{{"X", 11, 1000}, {"Y", 20, 0}}) {
    auto* axis = dynamic_cast<InputAxis*>(k.motionSys.getMotionObject(c.object));
    ASSERT_NE(axis, nullptr) << c.object;
    EXPECT_EQ(sizeOf(axis->data().getRTInputsDouble()), c.doubles) << c.object;
    EXPECT_EQ(sizeOf(axis->data().getRTInputsInt64()), c.int64s) << c.object;
  }
  auto* kin = dynamic_cast<InputKin*>(k.motionSys.getMotionObject("K"));
  ASSERT_NE(kin, nullptr);
  EXPECT_EQ(sizeOf(kin->data().getRTInputsDouble()), 0u) << "a kinematics has no double inputs by default";
  // A size of 0 could also mean that the boot never came to this array. The one counted resize
  // shows that it was asked for size 0. The cast holds because an object named "K" gets
  // SizedInputs.
  EXPECT_EQ(static_cast<SizedInputs*>(kin->data().getRTInputsDouble())->resizes, 1);
  EXPECT_EQ(err.find("for Axis"), std::string::npos) << err;
  EXPECT_EQ(err.find("for Kinematics"), std::string::npos) << err;
  // The system's own arrays exist; without a data layer they cannot be sized.
  EXPECT_EQ(err.find("No real-time memory instanciated for system "), std::string::npos) << err;
  EXPECT_NE(err.find("Can't allocate datalayer real-time memory for system ; error: 0xf0190002"), std::string::npos)
      << err;
}

TEST_F(BootRTInputsTest, KinematicsArraysFollowTheirConfigurationAndAReBootResizes) {
  Kernel& k = make();
  bootToRunning(k, [](Kernel& kk) {
    ASSERT_EQ(kk.motionSys.createKinematic("K"), SYS_OK);
    auto& items = dynamic_cast<InputKin*>(kk.motionSys.getMotionObject("K"))->cfg().getFlatItems();
    items.setItem(cfg::KinCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE, std::uint32_t{7});
    items.setItem(cfg::KinCfgFlatItemsEnum::RT_INPUTS_INT64_SIZE, std::uint32_t{3});
  });
  auto* kin = dynamic_cast<InputKin*>(k.motionSys.getMotionObject("K"));
  ASSERT_NE(kin, nullptr);
  EXPECT_EQ(sizeOf(kin->data().getRTInputsDouble()), 7u);
  EXPECT_EQ(sizeOf(kin->data().getRTInputsInt64()), 3u);

  // A changed size takes effect at the next boot.
  ASSERT_EQ(k.word<RequestFn>(24)(k.handle(), "Configuration"), SYS_OK);
  // The size is changed only after the state has been reached, so the following boot finds the new
  // value.
  ASSERT_TRUE(k.waitState("Configuration"));
  kin->cfg().getFlatItems().setItem(cfg::KinCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE, std::uint32_t{2});
  ASSERT_EQ(k.word<RequestFn>(24)(k.handle(), "Booting"), SYS_OK);
  // Two boots lie behind the test by now, so the third is the one that applies the change. The
  // size falls from 7 to 2, which shows that arrays can shrink as well as grow.
  ASSERT_TRUE(k.waitBoots(3));
  ASSERT_TRUE(k.waitState("Running"));
  EXPECT_EQ(sizeOf(kin->data().getRTInputsDouble()), 2u);
}

TEST_F(BootRTInputsTest, MissingOrRefusedArraysAreTracedAndTheBootGoesOn) {
  Kernel& k = make();
  const std::string err = bootToRunning(k, [](Kernel& kk) {
    // X is created after the two axes that fail, so its size at the end tells whether the boot
    // went on past them.
    for (const char* name : {"BareX", "RefusedX", "X"}) {
      ASSERT_EQ(kk.motionSys.createAxis(name), SYS_OK) << name;
    }
    for (const char* name : {"BareK", "RefusedK"}) {
      ASSERT_EQ(kk.motionSys.createKinematic(name), SYS_OK) << name;
    }
  });

  for (const char* trace : {"No real-time memory instanciated for Axis BareX",
                            "No real-time memory instanciated for Kinematics BareK",
                            "Can't allocate datalayer real-time memory for Axis RefusedX; error: 0xf0190004",
                            "Can't allocate datalayer real-time memory for Kinematics RefusedK; error: 0xf0190004"}) {
    // The texts name the kind and the object, so each of the four failures is tied to its own
    // object and a missing trace can be told from the others.
    EXPECT_NE(err.find(trace), std::string::npos) << trace << "\n" << err;
  }
  auto* axis = dynamic_cast<InputAxis*>(k.motionSys.getMotionObject("X"));
  ASSERT_NE(axis, nullptr);
  EXPECT_EQ(sizeOf(axis->data().getRTInputsDouble()), 20u) << "the objects after a failing one are sized too";
}

// A client may create axes from its own thread while the boot walks the
// objects to size their arrays: the walk and the change take turns.
TEST_F(BootRTInputsTest, AxesCreatedWhileTheBootSizesTheArrays) {
  Kernel& k = make();
  ASSERT_TRUE(k.initAndInstall());
  ASSERT_TRUE(k.boot());
  // These fifty axes exist before the second boot and give its walk something to do while the
  // client adds more.
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(k.motionSys.createAxis(("A" + std::to_string(i)).c_str()), SYS_OK);
  }
  std::atomic<bool> go{false};
  std::atomic<int> created{0};
  std::atomic<bool> finished{false};
  std::thread client([&] {
    while (!go.load()) {
      std::this_thread::yield();
    }
    // Until "Running" refuses new objects.
    for (int i = 0; i < 400; ++i) {
      // The first refusal ends the client. The bound of 400 ends it as well if the boot takes
      // longer than that.
      if (k.motionSys.createAxis(("T" + std::to_string(i)).c_str()) != SYS_OK) {
        break;
      }
      ++created;
    }
    // Set on both ways out of the loop. Without it the main thread would wait for ever if the very
    // first creation were refused.
    finished.store(true);
  });
  go.store(true);
  // The boot starts once the client is creating, so the two overlap even
  // when the client's thread is scheduled late.
  while (created.load() == 0 && !finished.load()) {
    std::this_thread::yield();
  }
  EXPECT_EQ(k.word<RequestFn>(24)(k.handle(), "Booting"), SYS_OK);
  EXPECT_TRUE(k.waitBoots(2));
  EXPECT_TRUE(k.waitState("Running"));
  // After the join the count is final and no more axes are added, so the checks below look at a
  // settled set of objects.
  client.join();
  EXPECT_GT(created.load(), 0);
  // Only the axes made before the boot are checked. Each must have the default 20 doubles, so none
  // was passed over while the set of objects was growing.
  for (int i = 0; i < 50; ++i) {
    auto* axis = dynamic_cast<InputAxis*>(k.motionSys.getMotionObject(("A" + std::to_string(i)).c_str()));
    ASSERT_NE(axis, nullptr) << i;
    EXPECT_EQ(sizeOf(axis->data().getRTInputsDouble()), 20u) << i;
  }
}

}  // namespace

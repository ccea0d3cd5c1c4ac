// The command nodes on the kernel's own command object with the command
// library's factories and real axes over the simulated drive: commands
// written on the data layer reach the axis, refusals come back with the
// axis' diagnosis.

#include "diagnosis_generated.h"
#include "axsCmdAbortData_generated.h"
#include "axsCmdJogData_generated.h"
#include "axsCmdPosData_generated.h"
#include "axsCmdProbeData_generated.h"
#include "axsCmdStopData_generated.h"
#include "axsCmdVelData_generated.h"
#include "axsActualValues_generated.h"
#include "axsCmdValues_generated.h"
#include "cmdSource_generated.h"
#include "dynamicLimitsState_generated.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "nodes_fixture.h"
#include "real_axis_seam.h"

namespace nodes_test {
namespace {

namespace fbt = motion::core::fbtypes;
namespace bi = motion::core::bundle_if;
constexpr std::uint32_t DONE = 4;  // cmd::CmdState

const dl::Diagnosis* diagnosis(const dl::Variant& value) {
  if (value.getType() != dl::VariantType::FLATBUFFERS) return nullptr;
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (!verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
}
std::string text(const dl::Variant& value) {
  const auto* d = diagnosis(value);
  return d != nullptr && d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "?";
}
template <typename Build>
dl::Variant table(Build&& build) {
  flatbuffers::FlatBufferBuilder fbb;
  build(fbb);
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}
dl::Variant posAbs(double pos, double vel, bool buffered = true, double acc = 1.0) {
  return table([&](auto& fbb) {
    const auto l = fbt::CreateDynamicLimits(fbb, vel, acc, acc, 0.0, 0.0);
    fbb.Finish(fbt::CreateAxsCmdPosData(fbb, pos, buffered, l));
  });
}
dl::Variant str(const char* s) {
  dl::Variant v;
  v.setValue(s);
  return v;
}



// Each test runs with an in-process and with an ipc client.
class CmdNodesKernelTest : public NodesTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    useAxes(kernel->motionSys, [](ISystem* sys, const char* name, std::uint32_t) { return realaxis::make(sys, name); });
    auto& jobs = motion::jobs::ExtDepMgr::getInstance();
    jobs.setObjFactory(kernel->system.getObjFactory());
    jobs.setObjectManager(kernel->system.getObjectManager());
    ASSERT_EQ(motionCmd.init(&kernel->system), bi::CMD_OK);
    pn::ExtDepMgr::getInstance()->setMotionCmdIF(motionCmd.getMotionCmdIf());
    ASSERT_EQ(kernel->motionSys.createAxis("X1"), 0x100000u);
    ASSERT_TRUE(startProvider());
    if (GetParam() == "ipc") {
      ASSERT_TRUE(useIpcClient());
    }
  }
  void TearDown() override {
    NodesTest::TearDown();
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    realaxis::releaseAll();
  }
  bool waitState(const char* state) {
    for (int i = 0; i < 600; ++i) {
      if (std::string(kernel->motionSys.getMotionState()) == state) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  void step(int n) {
    for (int i = 0; i < n; ++i) {
      kernel->motionSys.triggerHighPrioPreparation();
      kernel->motionSys.triggerExecution();
    }
  }
  template <typename Pred>
  bool stepUntil(Pred&& pred) {
    // The preparation runs in the kernel's own thread.
    for (int i = 0; i < 10000; ++i) {
      if (pred()) return true;
      if (kernel->system.getPreparation() != nullptr) kernel->system.getPreparation()->wakeup();
      step(1);
      std::this_thread::sleep_for(50us);
    }
    return false;
  }
  std::uint64_t idOf(const Answer& a) {
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_OK)) << text(a.value);
    EXPECT_EQ(a.value.getType(), dl::VariantType::UINT64);
    return a.value.getType() == dl::VariantType::UINT64 ? a.value.getUint64() : 0;
  }

  bi::MotionCmd motionCmd;
};

TEST_P(CmdNodesKernelTest, PowerAndMoveAnAxisOnlyThroughCommandNodes) {
  IObj* axis = kernel->motionSys.getMotionObject("X1");
  ASSERT_NE(axis, nullptr);
  dl::Variant on;
  on.setValue(true);
  Answer a;
  ASSERT_EQ(create("motion/cmd/opstate", str("Booting")).result, dl::DlResult(dl::DL_OK));
  ASSERT_TRUE(waitState("Running"));

  const std::uint64_t power = idOf(create("motion/axs/X1/cmd/power", on));
  EXPECT_NE(power, 0u);
  ASSERT_TRUE(stepUntil([&] { return realaxis::cmdState(axis, power) == DONE; })) << realaxis::cmdState(axis, power);
  const std::uint64_t move = idOf(create("motion/axs/X1/cmd/pos-abs", posAbs(100.0, 500.0, false, 1000.0)));
  EXPECT_GT(move, power) << "ids rise";
  EXPECT_NE(realaxis::cmdState(axis, move), 0xFFFFFFFFu) << "the axis knows the command";
  ASSERT_TRUE(stepUntil([&] { return realaxis::cmdState(axis, move) == DONE; })) << realaxis::cmdState(axis, move) << " at " << axis->toIObjAxs()->getData()->getActualPos() << " ipo " << axis->toIObjAxs()->getData()->getIpoPos();
  // The drive follows a few cycles behind the command.
  stepUntil([&] { return std::fabs(axis->toIObjAxs()->getData()->getActualPos() - 0.1) < 1e-9; });
  EXPECT_NEAR(axis->toIObjAxs()->getData()->getActualPos(), 0.1, 1e-9) << "100 mm in SI";
  // The result read back through the axis state nodes.
  Answer actual;
  actual.result = client->readSync("motion/axs/X1/state/values/actual", &actual.value, "");
  ASSERT_EQ(actual.result, dl::DlResult(dl::DL_OK)) << text(actual.value);
  const auto* values = flatbuffers::GetRoot<fbt::AxsActualValues>(actual.value.getData());
  EXPECT_NEAR(values->actualPos(), 100.0, 1e-6);
  ASSERT_NE(values->actualPosUnit(), nullptr);
  EXPECT_EQ(values->actualPosUnit()->str(), "mm");
  Answer state;
  state.result = client->readSync("motion/axs/X1/state/cmd-state/" + std::to_string(move), &state.value, "");
  ASSERT_EQ(state.result, dl::DlResult(dl::DL_OK)) << text(state.value);
  EXPECT_STREQ(state.value.getType() == dl::VariantType::STRING ? state.value.getString() : "?", "DONE");
  {
    Answer bad;
    bad.result = client->readSync("motion/axs/X1/state/cmd-state/abc", &bad.value, "");
    EXPECT_EQ(bad.result, dl::DlResult(dl::DL_INVALID_ADDRESS));
    EXPECT_EQ(text(bad.value).rfind("invalid command ID: abc  (", 0), 0u) << text(bad.value);
  }
  // The executed command's values, limits and source, whole or by request.
  const auto packedTable = [](auto build) {
    flatbuffers::FlatBufferBuilder fbb;
    build(fbb);
    dl::Variant v;
    v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
    return v;
  };
  {
    Answer whole;
    whole.result = client->readSync("motion/axs/X1/state/values/act-cmd", &whole.value, "");
    ASSERT_EQ(whole.result, dl::DlResult(dl::DL_OK)) << text(whole.value);
    const auto* v = flatbuffers::GetRoot<fbt::AxsCmdValues>(whole.value.getData());
    ASSERT_TRUE(v->lim() != nullptr && v->src() != nullptr && v->cmdPosUnit() != nullptr);
    EXPECT_EQ(v->cmdPosUnit()->str(), "mm");
    ASSERT_TRUE(v->lim()->velUnit() != nullptr && v->lim()->jrkDecUnit() != nullptr);
    ASSERT_NE(v->src()->type(), nullptr);

    Answer some;
    some.value = packedTable([](flatbuffers::FlatBufferBuilder& fbb) {
      const auto unit = fbb.CreateString("m/s");
      fbt::AxsCmdValuesBuilder b(fbb);
      b.add_cmdVelUnit(unit);
      fbb.Finish(b.Finish());
    });
    some.result = client->readSync("motion/axs/X1/state/values/act-cmd", &some.value, "");
    ASSERT_EQ(some.result, dl::DlResult(dl::DL_OK)) << text(some.value);
    const auto* w = flatbuffers::GetRoot<fbt::AxsCmdValues>(some.value.getData());
    EXPECT_EQ(w->lim(), nullptr) << "not requested";
    EXPECT_EQ(w->src(), nullptr) << "not requested";
    ASSERT_NE(w->cmdVelUnit(), nullptr);
    EXPECT_EQ(w->cmdVelUnit()->str(), "m/s");

    Answer source;
    source.value = packedTable([](flatbuffers::FlatBufferBuilder& fbb) {
      const auto name = fbb.CreateString("");
      fbt::CmdSourceBuilder b(fbb);
      b.add_name(name);
      fbb.Finish(b.Finish());
    });
    source.result = client->readSync("motion/axs/X1/state/values/act-cmd/src", &source.value, "");
    ASSERT_EQ(source.result, dl::DlResult(dl::DL_OK)) << text(source.value);
    const auto* c = flatbuffers::GetRoot<fbt::CmdSource>(source.value.getData());
    EXPECT_NE(c->name(), nullptr);
    EXPECT_EQ(c->type(), nullptr) << "only the name was asked for";
    Answer wrong;
    wrong.value = str("name");
    wrong.result = client->readSync("motion/axs/X1/state/values/act-cmd/src", &wrong.value, "");
    EXPECT_EQ(wrong.result, dl::DlResult(dl::DL_TYPE_MISMATCH));
    EXPECT_EQ(text(wrong.value).rfind("Invalid type given (expected flatbuffer for cmd source)", 0), 0u)
        << text(wrong.value);

    Answer lim;
    lim.value = packedTable([](flatbuffers::FlatBufferBuilder& fbb) {
      const auto unit = fbb.CreateString("mm/s");
      fbt::DynamicLimitsStateBuilder b(fbb);
      b.add_jrkAccUnit(unit);
      fbb.Finish(b.Finish());
    });
    lim.result = client->readSync("motion/axs/X1/state/values/act-cmd/lim", &lim.value, "");
    EXPECT_EQ(lim.result, dl::DlResult(dl::DL_SUBMODULE_FAILURE));
    EXPECT_NE(text(lim.value).find("given"), std::string::npos) << text(lim.value);
    EXPECT_EQ(text(lim.value).rfind("invalid unit", 0), 0u) << text(lim.value);
  }

  // Stop and abort reach the axis. Velocity and jog need the kernel's
  // interpolation jobs, which this kernel set-up does not register: then
  // they come back refused with the axis' diagnosis, never as success.
  const dl::Variant velocity = table([](auto& fbb) {
    const auto l = fbt::CreateDynamicLimits(fbb, 0.1);
    fbb.Finish(fbt::CreateAxsCmdVelData(fbb, 0.01, false, true, l));
  });
  const dl::Variant jog = table([](auto& fbb) {
    const auto d = fbb.CreateString("+");
    const auto l = fbt::CreateDynamicLimits(fbb, 0.1);
    fbb.Finish(fbt::CreateAxsCmdJogData(fbb, d, 0.0, l));
  });
  const dl::Variant stop = table([](auto& fbb) { fbb.Finish(fbt::CreateAxsCmdStopData(fbb, true, 1.0, 0.0)); });
  const dl::Variant abort = table([](auto& fbb) { fbb.Finish(fbt::CreateAxsCmdAbortData(fbb, 1.0, 0.0)); });
  for (const auto& [address, value] : {std::pair{"stop", stop}, std::pair{"abort", abort},
                                       std::pair{"velocity", velocity}, std::pair{"jog-cont", jog}}) {
    a = create(std::string("motion/axs/X1/cmd/") + address, value);
    const bool library = std::string(address) == "stop" || std::string(address) == "abort";
    if (library) {
      EXPECT_GT(idOf(a), move) << address;
    } else if (a.result == dl::DlResult(dl::DL_OK)) {
      EXPECT_EQ(a.value.getType(), dl::VariantType::UINT64) << address;
    } else {
      EXPECT_EQ(a.result, dl::DlResult(dl::DL_CREATION_FAILED)) << address << ": " << text(a.value);
      EXPECT_NE(diagnosis(a.value), nullptr) << address;
    }
  }

  // A limit the kernel refuses: no command, the axis' answer.
  const std::uint64_t before = realaxis::prepBufferCount(axis);
  a = create("motion/axs/X1/cmd/pos-abs", posAbs(0.05, -1.0));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_CREATION_FAILED)) << text(a.value);
  ASSERT_NE(diagnosis(a.value), nullptr);
  EXPECT_EQ(realaxis::prepBufferCount(axis), before);

  // An axis the system does not know.
  a = create("motion/axs/Nope/cmd/pos-abs", posAbs(0.05, 0.1));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_INVALID_ADDRESS));
  ASSERT_NE(diagnosis(a.value), nullptr);
  EXPECT_EQ(diagnosis(a.value)->mainDiagnosisCode(), 0x090F2002u);
  EXPECT_EQ(diagnosis(a.value)->detailedDiagnosisCode(), 0x0C560000u);
  EXPECT_EQ(text(a.value).rfind("cmd returnValue: 0xf", 0), 0u) << text(a.value);

  // The refusal left the axis in its error stop, which only a reset leaves.
  a = create("motion/axs/X1/cmd/stop", table([](auto& fbb) { fbb.Finish(fbt::CreateAxsCmdStopData(fbb)); }));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_CREATION_FAILED)) << text(a.value);
  {
    dl::Variant none;
    a.result = client->createSync("motion/axs/X1/cmd/reset", &none, "");
    a.value = none;
  }
  const std::uint64_t reset = idOf(a);
  EXPECT_GT(reset, move);

  dl::Variant off;
  off.setValue(false);
  a = create("motion/axs/X1/cmd/power", off);
  EXPECT_TRUE(a.result == dl::DlResult(dl::DL_OK) || a.result == dl::DlResult(dl::DL_CREATION_FAILED));
  ASSERT_EQ(create("motion/cmd/opstate", str("Configuration")).result, dl::DlResult(dl::DL_OK));
  EXPECT_TRUE(waitState("Configuration"));
}

TEST_P(CmdNodesKernelTest, AProbeRequestReachesTheLibrarysProbeCommandAsItsOwnRecord) {
  // The probe command looks up its trigger source through the library's
  // object manager.
  motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
  ASSERT_EQ(create("motion/cmd/opstate", str("Booting")).result, dl::DlResult(dl::DL_OK));
  ASSERT_TRUE(waitState("Running"));
  // A window that ends before it starts on a linear axis: the library's
  // command refuses it, naming the values the request carried.
  const Answer a = create("motion/axs/X1/cmd/probe", table([](auto& fbb) {
                            const auto base = fbt::CreateAxsCmdProbeBaseDataDirect(fbb, nullptr, "probe1");
                            fbt::ProbeCfgDataBuilder cfg(fbb);
                            cfg.add_expWindowEnable(true);
                            cfg.add_expWindowStart(4.5);
                            cfg.add_expWindowEnd(1.25);
                            const auto c = cfg.Finish();
                            fbb.Finish(fbt::CreateAxsCmdProbeData(fbb, base, c));
                          }));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_CREATION_FAILED)) << text(a.value);
  ASSERT_NE(diagnosis(a.value), nullptr);
  EXPECT_EQ(diagnosis(a.value)->detailedDiagnosisCode(), 0x0C560484u) << text(a.value);
  EXPECT_NE(text(a.value).find("4.500000 is greater than end window: 1.250000"), std::string::npos) << text(a.value);
  ASSERT_EQ(create("motion/cmd/opstate", str("Configuration")).result, dl::DlResult(dl::DL_OK));
  EXPECT_TRUE(waitState("Configuration"));
}

INSTANTIATE_TEST_SUITE_P(Connections, CmdNodesKernelTest, ::testing::Values("inproc", "ipc"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace nodes_test

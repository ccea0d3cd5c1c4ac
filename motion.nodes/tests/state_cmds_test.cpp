// The commands an axis executes and prepares, read through the data layer
// from the kernel's real axis and its command buffer, also while another
// thread adds, prepares, executes and collects commands.

#include <algorithm>
#include <atomic>
#include "../../mov.kernel/tests/motion_data_access.h"
#include "../../motion.lib.commands/tests/frame_double.h"
#include <deque>
#include <memory>
#include <shared_mutex>
#include <thread>

#include "allActCmdJobObjects_generated.h"
#include "allDebugCmdInfo_generated.h"
#include "diagnosis_generated.h"
#include "kinStatePoseInfo_generated.h"
#include "metadata_generated.h"
#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/obj_axs.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "nodes_fixture.h"
#include "provider/nodes/state/node_state_active_cmds.h"
#include "state_axis_seam.h"
#include "state_kin_seam.h"
#include "test_axs_cmd.h"

namespace motion::core::cmd {
// What the tests read of a buffer beyond its interface.
struct CmdBufferTestAccess {
  // Whether a reader holds the gate: another thread cannot take it for
  // itself (the garbage collection's try) while one does.
  static bool readerHolds(CmdBuffer& b) {
    bool taken = false;
    std::thread other([&] {
      std::unique_lock<std::shared_mutex> gate(b.m_readGate, std::try_to_lock);
      taken = gate.owns_lock();
    });
    other.join();
    return !taken;
  }
};
}  // namespace motion::core::cmd

namespace nodes_test {
namespace {

namespace fbt = motion::core::fbtypes;

std::string diagnosisText(const dl::Variant& value) {
  if (value.getType() != dl::VariantType::FLATBUFFERS) return "?";
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (!verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return "?";
  const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  return d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "?";
}

const std::string EXEC = "motion/axs/ax1/state/diag/exec-cmds";
const std::string PREP = "motion/axs/ax1/state/diag/prep-cmds";
const std::string JOBS = "motion/axs/ax1/state/values/act-cmd/functions";

class StateCmdsTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    useRealAxes(kernel->motionSys);
    useRealKinematics(kernel->motionSys);
    copyModuleSchemas(bundle);
    ASSERT_EQ(kernel->motionSys.createAxis("ax1"), 0x100000u);
    ASSERT_EQ(kernel->motionSys.createKinematic("k1"), 0x100000u);
    ASSERT_TRUE(startProvider());
    ASSERT_TRUE(static_cast<int32_t>(readEventually("motion/state/opstate").result) >= 0);
  }
  IObj* axis() { return kernel->motionSys.getMotionObject("ax1"); }

  // The answer's table, kept alive with its value.
  const fbt::allDebugCmdInfo* info(const std::string& address, dl::Variant argument = dl::Variant()) {
    Answer a;
    a.value = std::move(argument);
    a.result = client->readSync(address, &a.value, "");
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_OK)) << address;
    if (a.result != dl::DlResult(dl::DL_OK)) return nullptr;
    kept.push_back(std::move(a));
    const dl::Variant& v = kept.back().value;
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v.getData()), v.getSize());
    EXPECT_TRUE(verifier.VerifyBuffer<fbt::allDebugCmdInfo>(nullptr));
    return flatbuffers::GetRoot<fbt::allDebugCmdInfo>(v.getData());
  }
  static std::vector<std::uint64_t> ids(const flatbuffers::Vector<flatbuffers::Offset<fbt::debugCmdInfo>>* list) {
    std::vector<std::uint64_t> out;
    if (list != nullptr) {
      for (const auto* c : *list) out.push_back(c->cmdId());
    }
    return out;
  }
  std::deque<Answer> kept;
};

TEST_F(StateCmdsTest, BeforeAnyCommandOnlyTheAxisStartFrameIsListed) {
  const auto* exec = info(EXEC);
  ASSERT_NE(exec, nullptr);
  ASSERT_NE(exec->mainCmds(), nullptr);
  // A new axis runs the kernel's done dummy command until the first comes.
  ASSERT_EQ(exec->mainCmds()->size(), 1u);
  EXPECT_EQ(exec->mainCmds()->Get(0)->cmdType()->str(), "Dummy");
  EXPECT_EQ(exec->mainCmds()->Get(0)->cmdState()->str(), "DONE");
  ASSERT_NE(exec->addCmds(), nullptr);
  EXPECT_EQ(exec->addCmds()->size(), 0u);
  const auto* prep = info(PREP);
  ASSERT_NE(prep, nullptr);
  ASSERT_NE(prep->mainCmds(), nullptr);
  EXPECT_EQ(prep->addCmds(), nullptr) << "the prep-cmds node never writes the additional commands";
}

TEST_F(StateCmdsTest, TheActiveCommandWithTheFramesBehindItAndTheOneInPreparationWithTheNewer) {
  std::vector<std::uint64_t> queued;
  for (int i = 0; i < 12; ++i) {
    const std::uint64_t id = addTypedCommand(axis(), 1, 1000);
    ASSERT_NE(id, 0u);
    queued.push_back(id);
  }
  // Five prepared: the sixth is the one in preparation.
  for (int i = 0; i < 5; ++i) prepareObject(axis());
  executeObject(axis());
  ASSERT_TRUE(hasActiveCommand(axis())) << "the first command runs";

  const auto* exec = info(EXEC);
  ASSERT_NE(exec, nullptr);
  // The active command's job objects by the axis' command type names.
  Answer jobs = read(JOBS);
  ASSERT_EQ(jobs.result, dl::DlResult(dl::DL_OK));
  const auto* all = flatbuffers::GetRoot<fbt::allActCmdJobObjects>(jobs.value.getData());
  ASSERT_NE(all->cmds(), nullptr);
  ASSERT_EQ(all->cmds()->size(), 1u) << "no additional commands";
  EXPECT_EQ(all->cmds()->Get(0)->cmdName()->str(), "PosAbs");
  ASSERT_NE(all->cmds()->Get(0)->jobObjects(), nullptr);

  // The active frame, then its older neighbours (getNext): the frames the
  // axis ran before it, never the queued ones.
  const auto execIds = ids(exec->mainCmds());
  ASSERT_FALSE(execIds.empty());
  EXPECT_LE(execIds.size(), 10u);
  EXPECT_EQ(execIds.front(), queued.front());
  for (std::size_t i = 1; i < execIds.size(); ++i) EXPECT_LT(execIds[i], execIds[i - 1]) << i;
  const auto* active = exec->mainCmds()->Get(0);
  EXPECT_EQ(active->cmdType()->str(), "PosAbs");
  EXPECT_EQ(active->cmdState()->str(), "ACTIVE");
  EXPECT_EQ(active->prepLevel()->str(), "Unprepared");
  ASSERT_NE(active->jobObjects(), nullptr);
  EXPECT_EQ(active->jobObjects()->size(), 0u);

  // The frame in preparation, then its newer neighbours (getPrev), in
  // queue order up to the newest.
  const auto* prep = info(PREP);
  ASSERT_NE(prep, nullptr);
  const auto prepIds = ids(prep->mainCmds());
  ASSERT_FALSE(prepIds.empty());
  EXPECT_LE(prepIds.size(), 10u);
  const auto from = std::find(queued.begin(), queued.end(), prepIds.front());
  ASSERT_NE(from, queued.end()) << "a queued command is in preparation";
  EXPECT_GT(prepIds.front(), queued.front()) << "the first runs already";
  EXPECT_EQ(prepIds, std::vector<std::uint64_t>(from, queued.end()));

  // An argument selects the lists; the prep-cmds node has no additional ones.
  flatbuffers::FlatBufferBuilder fbb;
  const auto none = fbb.CreateVector(std::vector<flatbuffers::Offset<fbt::debugCmdInfo>>{});
  fbb.Finish(fbt::CreateallDebugCmdInfo(fbb, 0, none));
  dl::Variant onlyAdd;
  onlyAdd.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  const auto* selected = info(EXEC, onlyAdd);
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->mainCmds(), nullptr);
  EXPECT_NE(selected->addCmds(), nullptr);
  selected = info(PREP, onlyAdd);
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->mainCmds(), nullptr);
  EXPECT_EQ(selected->addCmds(), nullptr);
}

TEST_F(StateCmdsTest, ArgumentsThatAreNoTableAndUnknownObjectsAreRefused) {
  dl::Variant text;
  text.setValue("all");
  const std::uint8_t eight[8] = {};
  dl::Variant shortBuffer;
  shortBuffer.setFlatbuffers(eight, sizeof(eight));
  // An empty value is a value given, and no table either.
  dl::Variant empty;
  empty.setType(dl::VariantType::EMPTY);
  for (const dl::Variant& argument : {text, shortBuffer, empty}) {
    Answer a;
    a.value = argument;
    a.result = client->readSync(EXEC, &a.value, "");
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_TYPE_MISMATCH));
    EXPECT_EQ(diagnosisText(a.value),
              "Invalid type given (expected flatbuffer for active cmd info) ,DLResult: DL_TYPE_MISMATCH");
  }
  for (const char* address : {"motion/axs/nobody/state/diag/exec-cmds", "motion/kin/nobody/state/diag/prep-cmds",
                              "motion/kin/nobody/state/values/act-cmd/functions"}) {
    const Answer a = read(address);
    EXPECT_TRUE(static_cast<int32_t>(a.result) < 0) << address;
    EXPECT_EQ(diagnosisText(a.value).rfind("Object with address " + std::string(address) + " does not exist", 0),
              0u)
        << address << ": " << diagnosisText(a.value);
  }
  // An object of the other kind is no source of the address's collection:
  // answered as a missing object.
  for (const char* address : {"motion/axs/k1/state/diag/prep-cmds", "motion/kin/ax1/state/diag/exec-cmds"}) {
    const Answer a = read(address);
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_INVALID_ADDRESS)) << address;
    EXPECT_EQ(diagnosisText(a.value).rfind("Object with address " + std::string(address) + " does not exist", 0),
              0u)
        << address << ": " << diagnosisText(a.value);
  }
  // The active jobs answer for the object the address names, in either
  // collection: the answer is that object's own.
  const Answer other = read("motion/axs/k1/state/values/act-cmd/functions");
  const Answer own = read("motion/kin/k1/state/values/act-cmd/functions");
  EXPECT_EQ(other.result, own.result) << diagnosisText(other.value);
  ASSERT_EQ(other.value.getSize(), own.value.getSize());
  if (own.result == dl::DlResult(dl::DL_OK)) {
    EXPECT_EQ(std::memcmp(other.value.getData(), own.value.getData(), own.value.getSize()), 0);
  }
}

// The option texts of the active commands of an axis and a kinematics,
// read through the kernel's data table.
// A command that notes, each time a reader asks for its job texts, whether
// that reader holds the read gate of the command's buffer.
class GateNotingCmd : public kernel_test::TestAxsCmd {
 public:
  GateNotingCmd(motion::core::cmd::CmdBuffer* buffer, std::atomic<int>* asked, std::atomic<int>* guarded)
      : TestAxsCmd(1, true), m_buffer(buffer), m_asked(asked), m_guarded(guarded) {}
  std::vector<std::string> getJobObjectStrings() const override {
    ++*m_asked;
    if (motion::core::cmd::CmdBufferTestAccess::readerHolds(*m_buffer)) ++*m_guarded;
    return {"job"};
  }

 private:
  motion::core::cmd::CmdBuffer* m_buffer;
  std::atomic<int>* m_asked;
  std::atomic<int>* m_guarded;
};

// The preparation thread frees finished commands and their frames; the
// nodes read the commands only while they hold the buffer's read gate.
TEST_F(StateCmdsTest, TheCommandsAreReadUnderTheBuffersReadGate) {
  auto* a = dynamic_cast<motion::core::ObjAxs*>(axis());
  ASSERT_NE(a, nullptr);
  auto* buffer = dynamic_cast<motion::core::cmd::CmdBuffer*>(a->getCmdBuffer());
  ASSERT_NE(buffer, nullptr);
  std::atomic<int> asked{0};
  std::atomic<int> guarded{0};
  auto* command = new GateNotingCmd(buffer, &asked, &guarded);
  command->cycles = 1000;
  motion::core::dia::CmdSourceInfo source{};
  source.type = motion::core::dia::CmdSourceType::DATALAYER;
  source.name = "test";
  std::uint64_t id = 0;
  if (a->addCommand(source, static_cast<motion::core::cmd::ICmd*>(command), id) != motion::core::OBJ_OK) {
    delete command;  // a refused command stays the caller's
    FAIL() << "command refused";
  }
  prepareObject(axis());
  executeObject(axis());
  ASSERT_TRUE(hasActiveCommand(axis()));
  for (const std::string& address : {EXEC, JOBS}) {
    asked = 0;
    guarded = 0;
    const Answer answer = read(address);
    EXPECT_EQ(answer.result, dl::DlResult(dl::DL_OK)) << address;
    EXPECT_GT(asked.load(), 0) << address;
    EXPECT_EQ(guarded.load(), asked.load()) << address;
  }
  EXPECT_FALSE(motion::core::cmd::CmdBufferTestAccess::readerHolds(*buffer)) << "released after the reads";
}

TEST_F(StateCmdsTest, TheActiveCommandsOptionTextsComeFromTheKernel) {
  motion::core::MotionSys kernelData;
  ASSERT_EQ(kernelData.init(&kernel->system), 0x100000u);
  struct Release {
    ~Release() { motion::core::provider_new::ExtDepMgr::getInstance()->setMotionDataIF(nullptr); }
  } release;
  motion::core::provider_new::ExtDepMgr::getInstance()->setMotionDataIF(motion::core::test_access::motionDataIf(kernelData));
  IObj* kin = kernel->motionSys.getMotionObject("k1");
  ASSERT_NE(addTypedCommand(axis(), 1, 1000), 0u);
  ASSERT_NE(addKinCommand(kin, -1), 0u);
  for (IObj* o : {axis(), kin}) {
    prepareObject(o);
    executeObject(o);
    ASSERT_TRUE(hasActiveCommand(o));
  }
  const std::string AXS_ACTIVE = "motion/axs/ax1/state/diag/cmd-opt-active";
  const std::string KIN_ACTIVE = "motion/kin/k1/state/diag/cmd-opt-active";
  for (const std::string& address : {AXS_ACTIVE, KIN_ACTIVE}) {
    const Answer a = read(address);
    ASSERT_EQ(a.result, dl::DlResult(dl::DL_OK)) << address << ": " << diagnosisText(a.value);
    EXPECT_STREQ(a.value.getString(), "") << address << ": no options yet";
  }
  ASSERT_TRUE(setActiveCmdOptText(axis(), "Blend=0.5"));
  ASSERT_TRUE(setActiveCmdOptText(kin, "Feed=2;Blend=1"));
  struct Case {
    std::string address;
    const char* text;
  };
  for (const Case& c : {Case{AXS_ACTIVE, "Blend=0.5"}, Case{KIN_ACTIVE, "Feed=2;Blend=1"},
                        Case{"motion/axs/ax1/state/diag/cmd-opt-preselected", ""},
                        Case{"motion/kin/k1/state/diag/cmd-opt-preselected", ""}}) {
    const Answer a = read(c.address);
    ASSERT_EQ(a.result, dl::DlResult(dl::DL_OK)) << c.address << ": " << diagnosisText(a.value);
    EXPECT_STREQ(a.value.getString(), c.text) << c.address;
  }
}

// Runs the kinematics' cycle until the command `id` is the active one.
static bool runUntilActive(IObj* kin, std::uint64_t id) {
  for (int i = 0; i < 40; ++i) {
    prepareObject(kin);
    executeObject(kin);
    motion::core::cmd::ICmdFrame* active = kin->getActiveCommand();
    if (active != nullptr && active->getId() == id) return true;
  }
  return false;
}

// The pose information of the geometry the kinematics' active command or
// one of the four frames behind it (getNext, the ones run before) published.
TEST_F(StateCmdsTest, PoseInformationOfTheActiveCommandsGeometry) {
  const std::string POSE = "motion/kin/k1/state/diag/pose-info-active";
  IObj* kin = kernel->motionSys.getMotionObject("k1");
  Answer a = read(POSE);
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_SUBMODULE_FAILURE));
  EXPECT_EQ(diagnosisText(a.value), "No active command found ,DLResult: DL_SUBMODULE_FAILURE");

  // Found on the third frame: the active one and the one before it carry
  // none, the one run first does.
  ASSERT_NE(addKinCommand(kin, 4, 1), 0u);
  ASSERT_NE(addKinCommand(kin, -1, 1), 0u);
  const std::uint64_t last = addKinCommand(kin, -1);
  ASSERT_NE(last, 0u);
  ASSERT_TRUE(runUntilActive(kin, last));
  a = read(POSE);
  ASSERT_EQ(a.result, dl::DlResult(dl::DL_OK)) << diagnosisText(a.value);
  const auto* info = flatbuffers::GetRoot<fbt::KinStatePoseInfo>(a.value.getData());
  ASSERT_NE(info->axisInfo(), nullptr);
  ASSERT_EQ(info->axisInfo()->size(), 16u);
  EXPECT_EQ(info->axisInfo()->Get(0)->str(), "LIN_AXIS");
  EXPECT_EQ(info->axisInfo()->Get(1)->str(), "ROT_AXIS");
  EXPECT_EQ(info->axisInfo()->Get(2)->str(), "Unknown axis info");
  EXPECT_EQ(info->axisInfo()->Get(3)->str(), "NOT_ASSIGNED");
  EXPECT_EQ(info->posCapability()->str(), "POS_3D");
  EXPECT_EQ(info->oriCapability()->str(), "ORI_3D");
  EXPECT_EQ(info->coordSystem()->str(), "WCS");

  // An argument selects the fields.
  flatbuffers::FlatBufferBuilder fbb;
  const auto cs = fbb.CreateString("");
  fbb.Finish(fbt::CreateKinStatePoseInfo(fbb, 0, 0, 0, cs));
  a.value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  a.result = client->readSync(POSE, &a.value, "");
  ASSERT_EQ(a.result, dl::DlResult(dl::DL_OK));
  info = flatbuffers::GetRoot<fbt::KinStatePoseInfo>(a.value.getData());
  EXPECT_EQ(info->axisInfo(), nullptr);
  EXPECT_EQ(info->posCapability(), nullptr);
  ASSERT_NE(info->coordSystem(), nullptr);
  EXPECT_EQ(info->coordSystem()->str(), "WCS");
  dl::Variant wrong;
  wrong.setValue(1.0);
  a.value = wrong;
  a.result = client->readSync(POSE, &a.value, "");
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_TYPE_MISMATCH));
  EXPECT_EQ(diagnosisText(a.value),
            "Invalid type given (expected flatbuffer for kinematics position info) ,DLResult: DL_TYPE_MISMATCH");
  EXPECT_TRUE(static_cast<int32_t>(read("motion/axs/ax1/state/diag/pose-info-active").result) < 0);
  // An axis named where a kinematics belongs.
  const Answer axis = read("motion/kin/ax1/state/diag/pose-info-active");
  EXPECT_EQ(axis.result, dl::DlResult(dl::DL_INVALID_HANDLE));
  EXPECT_EQ(diagnosisText(axis.value)
                .rfind("Object with address motion/kin/ax1/state/diag/pose-info-active does not exist", 0),
            0u)
      << diagnosisText(axis.value);
}

TEST_F(StateCmdsTest, PoseInformationOnlyOnTheSixthFrameIsNotLookedAt) {
  const std::string POSE = "motion/kin/k1/state/diag/pose-info-active";
  IObj* kin = kernel->motionSys.getMotionObject("k1");
  ASSERT_NE(addKinCommand(kin, 3, 1), 0u);
  for (int i = 0; i < 4; ++i) ASSERT_NE(addKinCommand(kin, -1, 1), 0u);
  const std::uint64_t last = addKinCommand(kin, -1);
  ASSERT_NE(last, 0u);
  ASSERT_TRUE(runUntilActive(kin, last));
  const Answer a = read(POSE);
  ASSERT_EQ(a.result, dl::DlResult(dl::DL_OK)) << diagnosisText(a.value);
  const auto* info = flatbuffers::GetRoot<fbt::KinStatePoseInfo>(a.value.getData());
  EXPECT_EQ(info->axisInfo(), nullptr) << "the empty table";
  EXPECT_EQ(info->coordSystem(), nullptr);
}

// The frames queued after the active one are not looked at, whatever
// geometry they carry: five frames from the active one towards the older.
TEST_F(StateCmdsTest, PoseInformationOfAQueuedCommandIsNotLookedAt) {
  const std::string POSE = "motion/kin/k1/state/diag/pose-info-active";
  IObj* kin = kernel->motionSys.getMotionObject("k1");
  for (int i = 0; i < 4; ++i) ASSERT_NE(addKinCommand(kin, -1, 1), 0u);
  const std::uint64_t active = addKinCommand(kin, -1);
  ASSERT_NE(active, 0u);
  ASSERT_NE(addKinCommand(kin, 4), 0u);
  ASSERT_TRUE(runUntilActive(kin, active));
  const Answer a = read(POSE);
  ASSERT_EQ(a.result, dl::DlResult(dl::DL_OK)) << diagnosisText(a.value);
  const auto* info = flatbuffers::GetRoot<fbt::KinStatePoseInfo>(a.value.getData());
  EXPECT_EQ(info->coordSystem(), nullptr) << "the empty table";
}

// The walk ends at the first geometry datum it finds; one that holds no
// geometry is answered as none found (the empty table), never read through,
// and the geometry of a frame behind it is not looked at.
TEST_F(StateCmdsTest, PoseInformationOfADatumWithoutGeometryIsTheEmptyTable) {
  const std::string POSE = "motion/kin/k1/state/diag/pose-info-active";
  IObj* kin = kernel->motionSys.getMotionObject("k1");
  ASSERT_NE(addKinCommand(kin, 4, 1), 0u);
  const std::uint64_t active = addKinCommandWithEmptyGeometryDatum(kin);
  ASSERT_NE(active, 0u);
  ASSERT_TRUE(runUntilActive(kin, active));
  ASSERT_NE(kin->getActiveCommand()->getNext(), nullptr) << "the frame with geometry is behind the active one";
  flatbuffers::FlatBufferBuilder fbb;
  const auto cs = fbb.CreateString("");
  fbb.Finish(fbt::CreateKinStatePoseInfo(fbb, 0, 0, 0, cs));
  dl::Variant table;
  table.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  dl::Variant number;
  number.setValue(1.0);
  const std::vector<const dl::Variant*> arguments{nullptr, &table, &number};
  for (const dl::Variant* argument : arguments) {
    Answer a;
    if (argument != nullptr) a.value = *argument;
    a.result = client->readSync(POSE, &a.value, "");
    ASSERT_EQ(a.result, dl::DlResult(dl::DL_OK)) << diagnosisText(a.value);
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(a.value.getData()), a.value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<fbt::KinStatePoseInfo>(nullptr));
    const auto* info = flatbuffers::GetRoot<fbt::KinStatePoseInfo>(a.value.getData());
    EXPECT_EQ(info->axisInfo(), nullptr) << "the empty table";
    EXPECT_EQ(info->posCapability(), nullptr);
    EXPECT_EQ(info->oriCapability(), nullptr);
    EXPECT_EQ(info->coordSystem(), nullptr);
  }
}

// Without an active command the read is refused before its argument is
// looked at: a table and a value of another type alike.
TEST_F(StateCmdsTest, PoseInformationWithoutAnActiveCommandIsRefusedWhateverTheArgument) {
  const std::string POSE = "motion/kin/k1/state/diag/pose-info-active";
  flatbuffers::FlatBufferBuilder fbb;
  const auto cs = fbb.CreateString("");
  fbb.Finish(fbt::CreateKinStatePoseInfo(fbb, 0, 0, 0, cs));
  dl::Variant table;
  table.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  dl::Variant number;
  number.setValue(1.0);
  for (const dl::Variant& argument : {table, number}) {
    Answer a;
    a.value = argument;
    a.result = client->readSync(POSE, &a.value, "");
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_SUBMODULE_FAILURE));
    EXPECT_EQ(diagnosisText(a.value), "No active command found ,DLResult: DL_SUBMODULE_FAILURE");
  }
}

// A kinematics command that notes whether the reader of its job data holds
// its buffer's read gate.
class GateNotingKinCmd : public kernel_test::TestKinCmd {
 public:
  GateNotingKinCmd(motion::core::cmd::CmdBuffer* buffer, std::atomic<int>* asked, std::atomic<int>* guarded,
                   motion::core::job::IJobDataHandler* handler)
      : TestKinCmd(2, true), m_buffer(buffer), m_asked(asked), m_guarded(guarded) {
    jdh = handler;
  }
  motion::core::job::IJobDataHandler* getJobDataHandler() const override {
    ++*m_asked;
    if (motion::core::cmd::CmdBufferTestAccess::readerHolds(*m_buffer)) ++*m_guarded;
    return jdh;
  }

 private:
  motion::core::cmd::CmdBuffer* m_buffer;
  std::atomic<int>* m_asked;
  std::atomic<int>* m_guarded;
};

// The preparation thread frees finished commands with their job data; the
// pose walk reads them only while it holds the kinematics' read gate.
TEST_F(StateCmdsTest, ThePoseInformationIsReadUnderTheBuffersReadGate) {
  IObj* kin = kernel->motionSys.getMotionObject("k1");
  auto* object = dynamic_cast<motion::core::Obj*>(kin);
  ASSERT_NE(object, nullptr);
  auto* buffer = dynamic_cast<motion::core::cmd::CmdBuffer*>(object->getCmdBuffer());
  ASSERT_NE(buffer, nullptr);
  static motion::core::job::JobDataHandler noGeometry;  // outlives the kernel's commands
  static std::atomic<int> asked{0};
  static std::atomic<int> guarded{0};
  // Four run before it, each with job data: the walk looks at five frames.
  for (int i = 0; i < 4; ++i) ASSERT_NE(addKinCommand(kin, -1, 1), 0u);
  auto* command = new GateNotingKinCmd(buffer, &asked, &guarded, &noGeometry);
  command->cycles = 1000;
  motion::core::dia::CmdSourceInfo source{};
  source.type = motion::core::dia::CmdSourceType::DATALAYER;
  source.name = "test";
  std::uint64_t id = 0;
  if (kin->addCommand(source, static_cast<motion::core::cmd::ICmd*>(command), id) != motion::core::OBJ_OK) {
    delete command;  // a refused command stays the caller's
    FAIL() << "command refused";
  }
  ASSERT_TRUE(runUntilActive(kin, id));
  asked = 0;
  guarded = 0;
  const Answer a = read("motion/kin/k1/state/diag/pose-info-active");
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_OK)) << diagnosisText(a.value);
  EXPECT_GT(asked.load(), 0);
  EXPECT_EQ(guarded.load(), asked.load());
  EXPECT_FALSE(motion::core::cmd::CmdBufferTestAccess::readerHolds(*buffer)) << "released after the read";
}

// The texts of the geometry's codes as a client reads them; a code without
// an entry in its column gives that column's "Unknown ..." text.
struct PoseTexts {
  const char* name;
  std::vector<std::uint8_t> axisCodes;  // the first ones; the rest 0
  std::uint8_t pos, ori, cos;
  std::vector<std::string> axes;  // the texts of the first ones; the rest NOT_ASSIGNED
  const char* posText;
  const char* oriText;
  const char* cosText;
};
void PrintTo(const PoseTexts& c, std::ostream* os) { *os << c.name; }

class PoseInfoTexts : public StateCmdsTest, public ::testing::WithParamInterface<PoseTexts> {};

TEST_P(PoseInfoTexts, EachCodeReadsAsItsColumnsText) {
  namespace cmd = motion::core::cmd;
  const PoseTexts& c = GetParam();
  cmd::KinPoseInfo pose;
  for (std::size_t i = 0; i < c.axisCodes.size(); ++i) pose.axisInfo[i] = static_cast<cmd::AxisInfo>(c.axisCodes[i]);
  pose.posCap = static_cast<cmd::PosCap>(c.pos);
  pose.oriCap = static_cast<cmd::OriCap>(c.ori);
  pose.coordSys = static_cast<cmd::CoordSys>(c.cos);
  IObj* kin = kernel->motionSys.getMotionObject("k1");
  ASSERT_NE(addKinCommand(kin, pose), 0u);
  for (int i = 0; i < 2; ++i) prepareObject(kin);
  executeObject(kin);
  ASSERT_TRUE(hasActiveCommand(kin));
  const Answer a = read("motion/kin/k1/state/diag/pose-info-active");
  ASSERT_EQ(a.result, dl::DlResult(dl::DL_OK)) << diagnosisText(a.value);
  const auto* info = flatbuffers::GetRoot<fbt::KinStatePoseInfo>(a.value.getData());
  ASSERT_NE(info->axisInfo(), nullptr);
  ASSERT_EQ(info->axisInfo()->size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(info->axisInfo()->Get(i)->str(), i < c.axes.size() ? c.axes[i] : "NOT_ASSIGNED") << i;
  }
  ASSERT_NE(info->posCapability(), nullptr);
  EXPECT_EQ(info->posCapability()->str(), c.posText);
  ASSERT_NE(info->oriCapability(), nullptr);
  EXPECT_EQ(info->oriCapability()->str(), c.oriText);
  ASSERT_NE(info->coordSystem(), nullptr);
  EXPECT_EQ(info->coordSystem()->str(), c.cosText);
}

const PoseTexts kPoseTexts[] = {
    {"AxisCodesAndTheLastOfEachColumn",
     {0, 1, 2, 3, 4, 5, 6, 255},
     8,
     9,
     9,
     {"NOT_ASSIGNED", "LIN_AXIS", "ROT_AXIS", "TRAFO_MEMBER", "TRAFO_META_HINT", "TRAFO_META_TARGET",
      "Unknown axis info", "Unknown axis info"},
     "Unknown position capability",
     "ORI_1A_Z",
     "TCS"},
    {"FirstCodesAndUnknownOrientationAndSystem", {}, 0, 10, 10, {}, "NO_POS", "Unknown orientation capability",
     "Unknown coordinate system"},
    {"MiddleCodes", {}, 5, 6, 5, {}, "POS_ZX", "ORI_2A", "MCSF"},
};
INSTANTIATE_TEST_SUITE_P(Codes, PoseInfoTexts, ::testing::ValuesIn(kPoseTexts),
                         [](const ::testing::TestParamInfo<PoseTexts>& i) { return std::string(i.param.name); });

TEST(ActiveCmdInfoNames, CommandTypeAndStateTexts) {
  using N = pn::NodeStateActiveCmdInfo;
  const struct {
    std::uint32_t type;
    const char* name;
  } axes[] = {{0, "undef"}, {1, "PosAbs"}, {20, "Torque"}, {25, "undef"}, {36, "StandStill"}, {37, "undef"},
              {40, ""}};
  for (const auto& k : axes) {
    std::unique_ptr<motion::core::cmd::ICmd> command(newTestAxsCommand(k.type));
    EXPECT_STREQ(N::getCmdTypeName(command.get()), k.name) << k.type;
  }
  EXPECT_STREQ(N::getCmdTypeName(nullptr), "Unknown");
  // The state names as a command's record carries them.
  const struct {
    std::uint32_t state;
    const char* name;
  } states[] = {{0, "CREATED"}, {3, "ACTIVE"}, {6, "OUTDATED"}, {7, ""}};
  N node(nullptr, false);
  for (const auto& s : states) {
    std::unique_ptr<motion::core::cmd::ICmd> command(newTestAxsCommand(1));
    cmdtest::FrameDouble frame(5, command.get());
    command->setFrame(&frame);
    frame.setCmdState(static_cast<motion::core::cmd::CmdState>(s.state));
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(node.singleCmdData(fbb, command.get()));
    const auto* record = flatbuffers::GetRoot<fbt::debugCmdInfo>(fbb.GetBufferPointer());
    ASSERT_NE(record->cmdState(), nullptr) << s.state;
    EXPECT_STREQ(record->cmdState()->c_str(), s.name) << s.state;
    EXPECT_EQ(record->cmdId(), 5u);
  }
}

// The kinematics view is asked first; a command with neither view is
// "Unknown".
TEST(ActiveCmdInfoNames, KinematicsCommandTypesAndACommandWithoutAView) {
  using N = pn::NodeStateActiveCmdInfo;
  const struct {
    std::uint32_t type;
    const char* name;
  } kins[] = {{0, "undef"}, {1, "Dummy"}, {21, "KinCmdCircle2D_CW"}, {27, "KinCmdPathSmooth"}, {28, "undef"},
              {29, ""},     {40, ""}};
  for (const auto& k : kins) {
    kernel_test::TestKinCmd command(k.type);
    EXPECT_STREQ(N::getCmdTypeName(&command), k.name) << k.type;
  }
  kernel_test::TestCmd plain;
  EXPECT_STREQ(N::getCmdTypeName(&plain), "Unknown");
}

// What a client learns of the command nodes, and that a preparation node
// answers only its main list, whatever the argument asks.
TEST_F(StateCmdsTest, TheNodesDescribeThemselvesAndThePreparationNodeHasNoAdditionalList) {
  const struct {
    std::string address;
    const char* description;
    const char* type;
  } nodes[] = {
      {EXEC, "shows a list of all active commands with debug informations", "types/motion/axs/state/diag/exec-cmds"},
      {PREP, "shows a list of the commands in preparation with debug informations",
       "types/motion/axs/state/diag/prep-cmds"},
      {"motion/kin/k1/state/diag/exec-cmds", "shows a list of all active commands with debug informations",
       "types/motion/kin/state/diag/exec-cmds"},
      {"motion/kin/k1/state/diag/prep-cmds", "shows a list of the commands in preparation with debug informations",
       "types/motion/kin/state/diag/prep-cmds"},
      {"motion/kin/k1/state/diag/pose-info-active", "kinematics position information of active command",
       "types/motion/kin/state/diag/pose-info-active"},
  };
  for (const auto& n : nodes) {
    const Answer meta = metadata(n.address);
    ASSERT_EQ(meta.result, dl::DlResult(dl::DL_OK)) << n.address;
    const auto* m = flatbuffers::GetRoot<dl::Metadata>(meta.value.getData());
    EXPECT_EQ(m->nodeClass(), dl::NodeClass_Variable) << n.address;
    ASSERT_NE(m->operations(), nullptr);
    EXPECT_TRUE(m->operations()->read()) << n.address;
    EXPECT_FALSE(m->operations()->write()) << n.address;
    EXPECT_EQ(m->description()->str(), n.description);
    EXPECT_EQ(m->descriptionUrl()->str(), "");
    std::string readType;
    if (m->references() != nullptr) {
      for (const auto* r : *m->references()) {
        if (r->type()->str() == "readType") readType = r->targetAddress()->str();
      }
    }
    EXPECT_EQ(readType, n.type) << n.address;
  }
  flatbuffers::FlatBufferBuilder fbb;
  const auto none = fbb.CreateVector(std::vector<flatbuffers::Offset<fbt::debugCmdInfo>>{});
  fbb.Finish(fbt::CreateallDebugCmdInfo(fbb, none, none));
  dl::Variant both;
  both.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  const auto* prep = info(PREP, both);
  ASSERT_NE(prep, nullptr);
  EXPECT_NE(prep->mainCmds(), nullptr);
  EXPECT_EQ(prep->addCmds(), nullptr);
  const auto* exec = info(EXEC, both);
  ASSERT_NE(exec, nullptr);
  EXPECT_NE(exec->mainCmds(), nullptr);
  EXPECT_NE(exec->addCmds(), nullptr);
  // An argument with neither field: a table without fields.
  flatbuffers::FlatBufferBuilder empty;
  empty.Finish(fbt::allDebugCmdInfoBuilder(empty).Finish());
  dl::Variant neither;
  neither.setFlatbuffers(empty.GetBufferPointer(), empty.GetSize());
  const auto* bare = info(EXEC, neither);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->mainCmds(), nullptr);
  EXPECT_EQ(bare->addCmds(), nullptr);
}

// An object that is not the kernel's own answers its commands through the
// object interface alone: the lists hold its active, prepared and
// additional commands.
class InterfaceOnlyObject : public motion::core::IObj {
 public:
  motion::core::cmd::ICmdFrame* getActiveCommand() const override { return active; }
  motion::core::cmd::ICmdFrame* getPrepareCommand() const override { return prepared; }
  std::vector<motion::core::cmd::ICmdFrame*> getActiveAdditionalExecCmds() const override {
    return {nullptr, additional, nullptr, nullptr, nullptr};
  }
  motion::core::ObjectType getObjectType() const override { return motion::core::ObjectType::Axis; }
  const std::atomic<motion::core::ErrLevel>* getErrLevel() const override { return &level; }
  bool setErrLevel(motion::core::ErrLevel, bool) override { return false; }
  motion::core::dia::IDia* getDiagnosis() override { return nullptr; }
  motion::core::IObjAxs* toIObjAxs() override { return nullptr; }
  motion::core::IObjKin* toIObjKin() override { return nullptr; }

  motion::core::cmd::ICmdFrame* active = nullptr;
  motion::core::cmd::ICmdFrame* prepared = nullptr;
  motion::core::cmd::ICmdFrame* additional = nullptr;
  std::atomic<motion::core::ErrLevel> level{motion::core::ErrLevel::UNDEFINED};
};

TEST(ActiveCmdInfoLists, ComeFromTheObjectInterface) {
  struct Framed {
    explicit Framed(std::uint32_t type, std::uint64_t id) : command(newTestAxsCommand(type)), frame(id, command.get()) {
      command->setFrame(&frame);
    }
    std::unique_ptr<motion::core::cmd::ICmd> command;
    cmdtest::FrameDouble frame;
  };
  Framed active(1, 7), prepared(3, 8), additional(20, 9);
  InterfaceOnlyObject object;
  object.active = &active.frame;
  object.prepared = &prepared.frame;
  object.additional = &additional.frame;
  const struct {
    bool prep;
    std::vector<std::uint64_t> main;
    std::vector<std::uint64_t> add;
  } cases[] = {{false, {7}, {9}}, {true, {8}, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prep ? "prep-cmds" : "exec-cmds");
    pn::NodeStateActiveCmdInfo node(nullptr, c.prep);
    flatbuffers::FlatBufferBuilder fbb;
    node.buildFB(fbb, &object);
    const auto* table = flatbuffers::GetRoot<fbt::allDebugCmdInfo>(fbb.GetBufferPointer());
    std::vector<std::uint64_t> main, add;
    ASSERT_NE(table->mainCmds(), nullptr);
    for (const auto* e : *table->mainCmds()) main.push_back(e->cmdId());
    if (table->addCmds() != nullptr) {
      for (const auto* e : *table->addCmds()) add.push_back(e->cmdId());
    }
    EXPECT_EQ(main, c.main);
    EXPECT_EQ(add, c.add);
    EXPECT_EQ(table->addCmds() == nullptr, c.prep);
  }
}

// The lists follow the frames' links from the active frame (getNext, at
// most ten frames) and from the one in preparation (getPrev); a frame
// without a command counts but adds nothing.
TEST(ActiveCmdInfoLists, FollowTheFramesLinksUpToTenFrames) {
  struct Framed {
    explicit Framed(std::uint64_t id, bool withCommand = true)
        : command(withCommand ? newTestAxsCommand(1) : nullptr), frame(id, command.get()) {
      if (command) command->setFrame(&frame);
    }
    std::unique_ptr<motion::core::cmd::ICmd> command;
    cmdtest::FrameDouble frame;
  };
  // A queue of ids 1..30, oldest first; frame 20 is active, 24 in preparation.
  std::vector<std::unique_ptr<Framed>> queue;
  for (std::uint64_t id = 1; id <= 30; ++id) queue.push_back(std::make_unique<Framed>(id, id != 15));
  for (std::size_t i = 0; i < queue.size(); ++i) {
    if (i > 0) queue[i]->frame.setNext(&queue[i - 1]->frame);
    if (i + 1 < queue.size()) queue[i]->frame.setPrev(&queue[i + 1]->frame);
  }
  InterfaceOnlyObject object;
  object.active = &queue[19]->frame;
  object.prepared = &queue[23]->frame;
  const struct {
    bool prep;
    std::vector<std::uint64_t> main;
  } cases[] = {{false, {20, 19, 18, 17, 16, 14, 13, 12, 11}}, {true, {24, 25, 26, 27, 28, 29, 30}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prep ? "prep-cmds" : "exec-cmds");
    pn::NodeStateActiveCmdInfo node(nullptr, c.prep);
    flatbuffers::FlatBufferBuilder fbb;
    node.buildFB(fbb, &object);
    const auto* table = flatbuffers::GetRoot<fbt::allDebugCmdInfo>(fbb.GetBufferPointer());
    ASSERT_NE(table->mainCmds(), nullptr);
    std::vector<std::uint64_t> main;
    for (const auto* e : *table->mainCmds()) main.push_back(e->cmdId());
    EXPECT_EQ(main, c.main);
  }
  // Twelve frames behind the active one: the active and the next nine.
  object.active = &queue[29]->frame;
  pn::NodeStateActiveCmdInfo node(nullptr, false);
  flatbuffers::FlatBufferBuilder fbb;
  node.buildFB(fbb, &object);
  const auto* table = flatbuffers::GetRoot<fbt::allDebugCmdInfo>(fbb.GetBufferPointer());
  std::vector<std::uint64_t> main;
  for (const auto* e : *table->mainCmds()) main.push_back(e->cmdId());
  EXPECT_EQ(main, (std::vector<std::uint64_t>{30, 29, 28, 27, 26, 25, 24, 23, 22, 21}));
}

// A kinematics seen through its interface alone, over the object double.
class InterfaceOnlyKin : public motion::core::IObjKin {
 public:
  motion::core::data::IKinData* getData() override { return nullptr; }
  motion::core::cfg::IKinCfg* getKinCfg() override { return nullptr; }
  motion::core::IObj* toIObj() override { return &object; }
  InterfaceOnlyObject object;
};

// The pose walk looks at the active frame and the four along getNext; a
// frame it looks at without a command or without job data is answered as
// no active command, one beyond the fifth is not looked at.
TEST(PoseInfoWalk, AFrameWithoutCommandOrJobDataIsAnsweredAndTheSixthIsNotLookedAt) {
  namespace job = motion::core::job;
  struct Framed {
    explicit Framed(std::uint64_t id) : command(1), frame(id, &command) { command.setFrame(&frame); }
    kernel_test::TestKinCmd command;
    cmdtest::FrameDouble frame;
  };
  job::JobDataHandler noGeometry;  // publishes nothing
  const struct {
    const char* name;
    std::size_t broken;  // the frame (0 the active one) without job data
    bool withCommand;    // whether that frame keeps its command
    comm::datalayer::DlResult result;
  } cases[] = {{"second frame without job data", 1, true, dl::DL_SUBMODULE_FAILURE},
               {"second frame without command", 1, false, dl::DL_SUBMODULE_FAILURE},
               {"fifth frame without job data", 4, true, dl::DL_SUBMODULE_FAILURE},
               {"sixth frame without command", 5, false, dl::DL_OK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<Framed>> frames;
    for (std::uint64_t id = 10; id > 4; --id) frames.push_back(std::make_unique<Framed>(id));
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) frames[i]->frame.setNext(&frames[i + 1]->frame);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      if (i != c.broken) frames[i]->command.jdh = &noGeometry;
    }
    if (!c.withCommand) frames[c.broken]->frame.setCommand(nullptr);
    InterfaceOnlyKin kin;
    kin.object.active = &frames[0]->frame;
    pn::NodeStateKinPoseInfo node(nullptr);
    int answers = 0;
    comm::datalayer::DlResult answered = dl::DL_OK;
    std::string text;
    const motion::core::NamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata>* datum = nullptr;
    const auto result = node.getGeoBaseReadPtr(datum, &kin, [&](comm::datalayer::DlResult r, const dl::Variant* v) {
      ++answers;
      answered = r;
      if (v != nullptr) text = diagnosisText(*v);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(datum, nullptr);
    if (c.result == dl::DL_OK) {
      EXPECT_EQ(answers, 0) << "nothing answered: the empty table follows";
    } else {
      EXPECT_EQ(answers, 1);
      EXPECT_EQ(answered, c.result);
      EXPECT_EQ(text.rfind("No active command found", 0), 0u) << text;
    }
  }
}

// The walk hands back the first datum a frame's job data deliver, as they
// hold it, whatever is in it; the frames behind it are not asked.
TEST(PoseInfoWalk, TheFirstDatumFoundIsHandedBackAsTheJobDataHoldIt) {
  namespace job = motion::core::job;
  using Datum = motion::core::NamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata>;
  struct Framed {
    explicit Framed(std::uint64_t id) : command(1), frame(id, &command) { command.setFrame(&frame); }
    kernel_test::TestKinCmd command;
    cmdtest::FrameDouble frame;
  };
  job::JobDataHandler noGeometry;
  job::JobDataHandler withDatum;
  job::JobNamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata> published{nullptr};
  ASSERT_FALSE(isMotionFailure(
      withDatum.registerPublish(Datum::getMyID(), &job::SectionNameList::g_cmdData, "test", &published)));
  std::vector<std::unique_ptr<Framed>> frames;
  for (std::uint64_t id = 10; id > 7; --id) frames.push_back(std::make_unique<Framed>(id));
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) frames[i]->frame.setNext(&frames[i + 1]->frame);
  frames[0]->command.jdh = &noGeometry;
  frames[1]->command.jdh = &withDatum;
  frames[2]->frame.setCommand(nullptr);  // answered, were it looked at
  InterfaceOnlyKin kin;
  kin.object.active = &frames[0]->frame;
  pn::NodeStateKinPoseInfo node(nullptr);
  int answers = 0;
  const Datum* datum = nullptr;
  const auto result = node.getGeoBaseReadPtr(datum, &kin, [&](comm::datalayer::DlResult, const dl::Variant*) {
    ++answers;
  });
  EXPECT_EQ(result, dl::DlResult(dl::DL_OK));
  EXPECT_EQ(datum, &published);
  EXPECT_EQ(answers, 0);
}

// Reads walk the frames while the object's threads add, run and collect
// commands; the buffer's read guard keeps every frame and command alive
// for the walk (AddressSanitizer shows a walk into a freed one).
TEST_F(StateCmdsTest, ReadsWhileCommandsComeGoAndAreCollected) {
  std::atomic<bool> stop{false};
  std::thread kernelSide([&] {
    while (!stop.load()) {
      for (int i = 0; i < 4; ++i) (void)addTypedCommand(axis(), 1 + (i % 3), 1 + i);
      for (int i = 0; i < 8; ++i) {
        prepareObject(axis());
        executeObject(axis());
      }
    }
  });
  int answered = 0;
  for (int round = 0; round < 150; ++round) {
    for (const std::string& address : {EXEC, PREP, JOBS}) {
      const Answer a = read(address);
      // Between two commands an object may have none active.
      const bool ok = a.result == dl::DlResult(dl::DL_OK) ||
                      (address == JOBS && a.result == dl::DlResult(dl::DL_NOT_INITIALIZED));
      EXPECT_TRUE(ok) << address << ": " << a.result.toString();
      if (ok) ++answered;
    }
  }
  stop = true;
  kernelSide.join();
  EXPECT_EQ(answered, 450);
}

// The kernel's actual position in the axis system reads the active frame's
// command from the provider's thread while the kinematics' threads run and
// collect commands; the read holds the buffer's guard for it
// (AddressSanitizer shows a read of a collected frame without it).
TEST_F(StateCmdsTest, ActualPositionsWhileKinematicsCommandsComeGoAndAreCollected) {
  IObj* kin = kernel->motionSys.getMotionObject("k1");
  ASSERT_NE(kin, nullptr);
  std::atomic<bool> stop{false};
  std::thread kernelSide([&] {
    while (!stop.load()) {
      for (int i = 0; i < 4; ++i) (void)addKinCommand(kin, -1);
      for (int i = 0; i < 8; ++i) {
        prepareObject(kin);
        executeObject(kin);
      }
    }
  });
  int answered = 0;
  for (int round = 0; round < 300; ++round) {
    const Answer a = read("motion/kin/k1/state/values/actual/pos/acs");
    // A test command carries no transformation: the kernel refuses it.
    const bool ok = a.result == dl::DlResult(dl::DL_OK) || a.result == dl::DlResult(dl::DL_INVALID_HANDLE);
    EXPECT_TRUE(ok) << a.result.toString();
    if (ok) ++answered;
  }
  stop = true;
  kernelSide.join();
  EXPECT_EQ(answered, 300);
}

}  // namespace
}  // namespace nodes_test

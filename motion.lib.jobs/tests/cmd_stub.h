#pragma once
// A command that answers every operation with its neutral value; test
// commands derive from it and override what a test looks at.

#include <string>
#include <vector>

#include "motion/core/cmd/i_cmd.h"

namespace jobs_test {

// Each method is marked override, so a changed signature in ICmd stops the build here instead of
// leaving a stub that is no longer called.
class CmdStub : public motion::core::cmd::ICmd {
 public:
  using CmdResult = motion::core::cmd::CmdResult;
  using CmdState = motion::core::cmd::CmdState;
  using ICmdFrame = motion::core::cmd::ICmdFrame;
  using IContainer = motion::core::cmd::IContainer;
  using IObj = motion::core::IObj;
  static constexpr std::uint32_t CMD_NO_SLOT_ID = motion::core::cmd::CMD_NO_SLOT_ID;
  CmdResult init(const motion::core::dia::CmdSourceInfo&) override { return 0; }
  CmdResult prepare(std::uint32_t) override { return 0; }
  CmdResult execute() override { return 0; }
  CmdResult executeRecursive() override { return 0; }
  CmdResult checkObjectState() override { return 0; }
  // Stays CREATED even after setCmdStateDone() or setCmdStateAborted(), which return 0 without
  // recording anything.
  CmdState getState() const override { return CmdState::CREATED; }
  CmdResult setCmdStateInBuffer() override { return 0; }
  CmdResult setCmdStateDone() override { return 0; }
  CmdResult setCmdStateAborted() override { return 0; }
  CmdResult mayBeDeleted() const override { return 0; }
  ICmdFrame* getFrame() const override { return nullptr; }
  void setFrame(ICmdFrame*) override {}
  bool isBuffered() const override { return false; }
  CmdResult isAllowed() override { return 0; }
  CmdResult setCmdValues(const IContainer*, const motion::core::dia::CmdSourceInfo&, IObj*, bool) override {
    return 0;
  }
  // A look-ahead that hands out this pointer passes the null on, so a command used as a follower
  // has to override it.
  motion::core::job::IJobDataHandler* getJobDataHandler() const override { return nullptr; }
  CmdResult registerObjInterfaces() override { return 0; }
  // The pointer is neither stored nor deleted, so ownership stays with the caller and
  // getJobObjectVec() remains empty.
  CmdResult addJob(motion::core::job::IJobObject*) override { return 0; }
  bool isResetCmd() const override { return false; }
  bool isAbortCmd() const override { return false; }
  void setRecursiveCall() override {}
  bool isRecursiveCall() const override { return false; }
  std::vector<std::string> getJobObjectStrings() const override { return {}; }
  motion::core::job::IJobObject* getJobObject(const char*) const override { return nullptr; }
  const char* getPreparationLevel() const override { return nullptr; }
  std::uint32_t getPrepLevel() const override { return 0; }
  // Override the const and non-const forms together; otherwise the answer depends on the constness
  // of the caller's pointer, and the overridden form hides the other in the derived class.
  motion::core::cmd::axs::IAxsCmd* toIAxsCmd() override { return nullptr; }
  const motion::core::cmd::axs::IAxsCmd* toIAxsCmd() const override { return nullptr; }
  motion::core::cmd::kin::IKinCmd* toIKinCmd() override { return nullptr; }
  const motion::core::cmd::kin::IKinCmd* toIKinCmd() const override { return nullptr; }
  CmdResult onCmdExit() override { return 0; }
  CmdResult onCmdActivate() override { return 0; }
  bool isAdditional() const override { return false; }
  CmdResult additionalExecute() override { return 0; }
  // Null, not an empty string: constructing a std::string from it is undefined behaviour.
  const char* getCmdName() const override { return nullptr; }
  std::uint64_t getUniqueTypeId() const override { return 0; }
  std::string getCmdOptString() const override { return {}; }
  void setCmdOptString(const std::string&) override {}
  const std::vector<motion::core::job::IJobObject*>& getJobObjectVec() const override {
    // The method returns a reference, so the empty vector must outlive the call; one constant
    // instance serves all stubs.
    static const std::vector<motion::core::job::IJobObject*> none;
    return none;
  }
  void onCmdStateChanged(const ICmdFrame&, CmdState) override {}
  CmdResult setPrepLevel(std::uint32_t, std::int32_t) override { return 0; }
  std::uint32_t getCmdSlotID() const override { return CMD_NO_SLOT_ID; }
  motion::core::job::IJobObject* getJobObjectWithIndex(const char*, std::uint32_t) const override { return nullptr; }
  CmdResult preExecute() override { return 0; }
  CmdResult setCmdStatePrepared() override { return 0; }
};

}  // namespace jobs_test

/*
 * Implements the command interface with counters, preset results and optional closures. The
 * command keeps no state of its own: state changes go to the attached frame and are read back from
 * it, so setFrame() has to come before any call whose state matters. prepare(), execute() and
 * additionalExecute() hand over to a closure if one is set and otherwise fall back to a simple
 * default. Derived doubles add their type and scripts on top of this.
 */
#pragma once
// A command double for the kernel's tests: its preparation and execution
// are scripted per test; it counts its live instances so a test sees
// leaks and early deletions.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"

namespace kernel_test {

using motion::core::cmd::CmdResult;
using motion::core::cmd::CmdState;
using motion::core::cmd::ICmd;
using motion::core::cmd::ICmdFrame;

inline std::atomic<int>& liveTestCmds() {
  // A static inside an inline function is one object for the whole program, so all test sources
  // share the count. It is atomic so that commands may be created and destroyed on different
  // threads.
  static std::atomic<int> n{0};
  return n;
}

class TestCmd : public ICmd {
 public:
  explicit TestCmd(bool buffered = true, std::string name = "TestCmd")
      : deletable(buffered), m_buffered(buffered), m_name(std::move(name)) {
    liveTestCmds().fetch_add(1);
  }
  ~TestCmd() override { liveTestCmds().fetch_sub(1); }

  // Scripts; the defaults prepare at once and run for `cycles` cycles.
  std::function<CmdResult(TestCmd&, std::uint32_t)> onPrepare;
  // A script replaces the whole default, so it must set the state itself; otherwise the command
  // stays in the state it had.
  std::function<CmdResult(TestCmd&)> onExecute;
  std::function<CmdResult(TestCmd&)> onAdditional;
  int cycles = 1;
  int executed = 0;
  int prepared = 0;
  int activated = 0;
  int exited = 0;
  bool reset = false;
  CmdResult initResult = 0x110000;
  CmdResult allowedResult = 0x110000;
  CmdResult inBufferResult = 0x110000;
  // Any value other than CMD_NO_SLOT_ID turns the command into an additional one and also lets
  // mayBeDeleted() agree, even if deletable is false.
  std::uint32_t slot = motion::core::cmd::CMD_NO_SLOT_ID;
  std::uint32_t prepLevel = 0xFFFFFFFFu;
  motion::core::job::IJobDataHandler* jdh = nullptr;
  CmdResult interfacesResult = 0x110000;
  int interfacesRead = 0;
  std::string optString;

  void setState(CmdState s) {
    // Without a frame the change is dropped silently, and getState() answers OUTDATED.
    if (m_frame != nullptr) m_frame->setCmdState(s);
  }

  CmdResult setCmdValues(const motion::core::cmd::IContainer* data, const motion::core::dia::CmdSourceInfo&,
                         motion::core::IObj*, bool) override {
    // Only the id is kept, so a test can tell which data arrived last without the container having
    // to stay alive.
    lastValuesId = data != nullptr ? data->getID() : 0;
    return 0x110000;
  }
  // The data id of the last values given, 0 for none.
  std::uint64_t lastValuesId = 0;
  // Pooled non-buffered commands stay with their factory; the rest the buffer frees.
  bool deletable;
  CmdResult mayBeDeleted() const override {
    // The condition groups as (deletable || slot differs) ? yes : no, so either one is enough.
    return deletable || slot != motion::core::cmd::CMD_NO_SLOT_ID ? 0x110000 : 0xF0110004;
  }
  ICmdFrame* getFrame() const override { return m_frame; }
  // The frame is only borrowed; the destructor leaves it alone.
  void setFrame(ICmdFrame* frame) override { m_frame = frame; }
  std::uint32_t getPrepLevel() const override { return prepLevel; }
  motion::core::job::IJobDataHandler* getJobDataHandler() const override { return jdh; }
  motion::core::job::IJobObject* getJobObjectWithIndex(const char*, std::uint32_t) const override { return nullptr; }
  std::string getCmdOptString() const override { return optString; }
  bool isBuffered() const override { return m_buffered; }
  const char* getCmdName() const override { return m_name.c_str(); }
  motion::core::cmd::axs::IAxsCmd* toIAxsCmd() override { return nullptr; }
  const motion::core::cmd::axs::IAxsCmd* toIAxsCmd() const override { return nullptr; }
  motion::core::cmd::kin::IKinCmd* toIKinCmd() override { return nullptr; }
  const motion::core::cmd::kin::IKinCmd* toIKinCmd() const override { return nullptr; }
  // The job side of a command; the kernel's tests hold no job objects.
  CmdResult executeRecursive() override { return 0xF0110005; }
  CmdResult addJob(motion::core::job::IJobObject* object) override {
    // The pointers are stored as given and never freed here.
    m_jobObjects.push_back(object);
    return 0x110000;
  }
  void setRecursiveCall() override { m_recursive = true; }
  bool isRecursiveCall() const override { return m_recursive; }
  std::vector<std::string> getJobObjectStrings() const override { return {}; }
  motion::core::job::IJobObject* getJobObject(const char*) const override { return nullptr; }
  const char* getPreparationLevel() const override { return nullptr; }
  const std::vector<motion::core::job::IJobObject*>& getJobObjectVec() const override { return m_jobObjects; }
  CmdResult setPrepLevel(std::uint32_t level, std::int32_t) override {
    prepLevel = level;
    return 0x110000;
  }

  CmdResult init(const motion::core::dia::CmdSourceInfo&) override { return initResult; }
  CmdResult prepare(std::uint32_t level) override {
    // Counted before the script runs, so failed preparations are included. A script also has to
    // set prepLevel itself if the level matters.
    ++prepared;
    if (onPrepare) return onPrepare(*this, level);
    prepLevel = level;
    setState(CmdState::PREPARED);
    return 0x110000;
  }
  CmdResult execute() override {
    ++executed;
    if (onExecute) return onExecute(*this);
    // With cycles = 3 the calls give ACTIVE, ACTIVE, DONE. A value of 1 or less finishes in the
    // first call, and since executed is not reset, later calls stay DONE.
    setState(executed >= cycles ? CmdState::DONE : CmdState::ACTIVE);
    return 0x110000;
  }
  CmdResult checkObjectState() override { return 0x110000; }
  CmdState getState() const override { return m_frame != nullptr ? m_frame->getCmdState() : CmdState::OUTDATED; }
  CmdResult setCmdStateInBuffer() override {
    // The preset refusal comes first and leaves the state untouched. After that only a command in
    // CREATED may enter the buffer, so a missing frame, which reads as OUTDATED, gives 0xF011000B.
    if (inBufferResult != 0x110000) return inBufferResult;
    if (getState() != CmdState::CREATED) return 0xF011000B;
    setState(CmdState::INBUFFER);
    return 0x110000;
  }
  CmdResult setCmdStateDone() override {
    setState(CmdState::DONE);
    return 0x110000;
  }
  CmdResult setCmdStateAborted() override {
    setState(CmdState::ABORTED);
    return 0x110000;
  }
  CmdResult isAllowed() override { return allowedResult; }
  CmdResult registerObjInterfaces() override {
    ++interfacesRead;
    return interfacesResult;
  }
  bool isResetCmd() const override { return reset; }
  bool isAbortCmd() const override { return false; }
  CmdResult onCmdExit() override {
    ++exited;
    return 0x110000;
  }
  CmdResult onCmdActivate() override {
    ++activated;
    // Activation already shows ACTIVE before the first execute(), and it does not touch the
    // executed counter.
    setState(CmdState::ACTIVE);
    return 0x110000;
  }
  bool isAdditional() const override { return slot != motion::core::cmd::CMD_NO_SLOT_ID; }
  // Without a script this succeeds and changes no state.
  CmdResult additionalExecute() override { return onAdditional ? onAdditional(*this) : 0x110000; }
  motion::core::cmd::CmdUniqueTypeId getUniqueTypeId() const override { return typeId; }
  void setCmdOptString(const std::string& text) override { optString = text; }
  void onCmdStateChanged(const ICmdFrame&, CmdState) override { ++stateChanges; }
  std::uint32_t getCmdSlotID() const override { return slot; }
  CmdResult preExecute() override { return 0x110000; }
  CmdResult setCmdStatePrepared() override {
    setState(CmdState::PREPARED);
    return 0x110000;
  }

  // Every double starts with the same id; a test that needs distinct command types must set it.
  motion::core::cmd::CmdUniqueTypeId typeId = 1;
  std::atomic<int> stateChanges{0};

 private:
  bool m_buffered;
  std::string m_name;
  ICmdFrame* m_frame = nullptr;
  std::vector<motion::core::job::IJobObject*> m_jobObjects;
  bool m_recursive = false;
};

}  // namespace kernel_test

// A test bundle that needs the kernel's two command tables and its data
// table in the version ranges consumers ask for, and says on standard
// output what it got and when it lost them.

#include <cstdio>
#include <memory>

#include "fw/dm/dm_activator.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_data_if_c.h"

namespace {

// Keeps bare pointers to tables it does not own. Each stays null until its setter runs, so start()
// tests for null before it looks inside.
class Consumer {
 public:
  void setCmd(const MotionCmdIfT* t) { m_cmd = t; }
  void setCmd2(const MotionCmdIf2T* t) { m_cmd2 = t; }
  void setData(const MotionDataIfT* t) { m_data = t; }
  int start() {
    // A table counts as filled only if the sampled function pointers inside it are set too, so one
    // that was handed over with those entries null prints "empty". For cmd2 and data the nested
    // group is tested before its member, as a null group must not be followed.
    std::printf("motion consumer: cmd %s, cmd2 %s, data %s\n",
                m_cmd != nullptr && m_cmd->handle != nullptr && m_cmd->axsPosCmd != nullptr ? "filled" : "empty",
                m_cmd2 != nullptr && m_cmd2->axs != nullptr && m_cmd2->axs->axsPosCmdEx != nullptr ? "filled"
                                                                                                    : "empty",
                m_data != nullptr && m_data->sys != nullptr && m_data->sys->allAxesHaveNoPower != nullptr
                    ? "filled"
                    : "empty");
    // Output to a pipe or file is buffered in blocks, so without the flush a process reading it
    // could see this line late or, after a crash, not at all.
    std::fflush(stdout);
    return 0;
  }
  int stop() {
    std::printf("motion consumer: stopped\n");
    std::fflush(stdout);
    return 0;
  }

 private:
  const MotionCmdIfT* m_cmd = nullptr;
  const MotionCmdIf2T* m_cmd2 = nullptr;
  const MotionDataIfT* m_data = nullptr;
};

class Activator : public fw::dm::DmActivator {
 public:
  using DmActivator::DmActivator;
  void init() override {
    auto& c = m_manager.addComponent(std::make_unique<Consumer>(), "motion.consumer");
    using Step = int (Consumer::*)();
    // Step{} is a null member pointer: the first and last lifecycle callbacks stay unset.
    c.setLifecycleCallbacks(Step{}, &Consumer::start, &Consumer::stop, Step{});
    // The range includes its lower bound and excludes its upper one: 3.0.0 matches, 4.0.0 does
    // not.
    c.addTableDependency<MotionCmdIfT>("com.velorkelvane.motion.cmd.c")
        .setVersionRange("[3.0.0,4.0.0)")
        .setRequired(true)
        .onSet(&Consumer::setCmd);
    c.addTableDependency<MotionCmdIf2T>("com.velorkelvane.motion.cmd2.c")
        .setVersionRange("[1.10.0,2.0.0)")
        .setRequired(true)
        .onSet(&Consumer::setCmd2);
    c.addTableDependency<MotionDataIfT>("com.velorkelvane.motion.data.c")
        .setVersionRange("[1.11.0,2.0.0)")
        .setRequired(true)
        .onSet(&Consumer::setData);
  }
};

}  // namespace

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) { return new Activator(manager); }

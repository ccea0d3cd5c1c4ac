#pragma once
// Commands in a buffer for the zone tests: frames linked to their older and
// newer neighbours, each command with its own job-data handler that holds
// its zone manager.

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "cmd_stub.h"
#include "motion/core/ipo/ivaj/zone_manager.h"
#include "motion/core/job/job_data_handler.h"
#include "test_access.h"

namespace jobs_test {

using namespace motion::core;

class LinkedFrame : public cmd::ICmdFrame {
 public:
  cmd::ICmd* getCommand() override { return command; }
  std::uint64_t getId() const override { return id; }
  cmd::ICmdFrame* getNext() override { return older; }
  cmd::ICmdFrame* getPrev() override { return newer; }
  dia::CmdSourceInfoInternal getSourceInfo() const override { return {}; }
  cmd::CmdState getCmdState() const override { return state.load(std::memory_order_acquire); }
  bool getCmdFrameFlag(motion::core::cmd::CmdFrameFlags) const override { return false; }
  void setSourceInfo(dia::CmdSourceType, const char*, std::uint32_t) override {}
  void setCmdState(cmd::CmdState s) override { state.store(s, std::memory_order_release); }
  void setCmdFrameFlag(motion::core::cmd::CmdFrameFlags, bool) override {}
  std::uint64_t getSubId() const override { return 0; }
  std::uint64_t getOtherParentCmdId() const override { return 0; }
  void setSubId(std::uint64_t) override {}
  void setOtherParentCmdId(std::uint64_t) override {}
  cmd::ICmd* command = nullptr;
  cmd::ICmdFrame* older = nullptr;
  cmd::ICmdFrame* newer = nullptr;
  std::uint64_t id = 1;
  std::atomic<cmd::CmdState> state{cmd::CmdState::INBUFFER};
};

// A command whose job data hold its zone manager, published in CMD_DATA.
class ZoneCmd : public CmdStub {
 public:
  ZoneCmd() {
    frame.command = this;
    publishJobData(handler, job::SectionNameList::g_cmdData, "test", managerDatum);
  }
  cmd::ICmdFrame* getFrame() const override { return &frame; }
  job::IJobDataHandler* getJobDataHandler() const override { return &handler; }
  mutable LinkedFrame frame;
  mutable job::JobDataHandler handler;
  job::ZoneManager manager;
  job::ZoneMgrJD managerDatum{&manager};
};

// Links commands oldest first: cmds[i+1] follows cmds[i].
inline void linkBuffer(const std::vector<ZoneCmd*>& cmds) {
  for (std::size_t i = 0; i + 1 < cmds.size(); ++i) {
    cmds[i]->frame.newer = &cmds[i + 1]->frame;
    cmds[i + 1]->frame.older = &cmds[i]->frame;
  }
  for (std::size_t i = 0; i < cmds.size(); ++i) cmds[i]->frame.id = i + 1;
}

// Zones of a manager in order, checked for a gapless cover of [0, length]
// with indices equal to positions; the first fault as text, empty when none.
inline std::string coverFault(job::ZoneManager& m, double length, double tol = 1e-12) {
  double at = 0.0;
  for (std::uint64_t i = 0; i < job::TestAccess::size(m); ++i) {
    const ipo::Zone* z = m.getZoneOfCmd(i);
    if (z == nullptr) return "missing zone " + std::to_string(i);
    if (z->index != i) return "index " + std::to_string(z->index) + " at " + std::to_string(i);
    if (z->owner != &m) return "foreign owner at " + std::to_string(i);
    if (std::fabs(z->limits.wayStart - at) > tol) return "gap or overlap before zone " + std::to_string(i);
    if (std::fabs(z->limits.dWay - (z->limits.wayEnd - z->limits.wayStart)) > tol)
      return "length of zone " + std::to_string(i);
    at = z->limits.wayEnd;
  }
  if (std::fabs(at - length) > tol) return "cover ends at " + std::to_string(at);
  return {};
}

}  // namespace jobs_test

#pragma once
// Lets the jobs of a command reach the commands that follow it in the
// object's buffer: makes sure the next n are prepared as far as the own
// command and hands over their job-data handlers.

#include <atomic>
#include <cstdint>
#include <vector>

#include "motion/core/cmd/i_cmd.h"

namespace motion::core {

class IObj;

inline constexpr std::uint32_t LA_OK = 0;
inline constexpr std::uint32_t LA_CMDS_HANDED_OVER = 0x102;
inline constexpr std::uint32_t LA_END_FRAME = 0x104;
inline constexpr std::uint32_t LA_STREAMING = 0x10B;
inline constexpr std::uint32_t LA_ERR_NOT_PREPARED = 0xF000000B;
inline constexpr std::uint32_t LA_ERR_NO_CMD = 0xF000000C;

class LookAhead {
 public:
  explicit LookAhead(IObj* obj) : m_obj(obj) {}
  virtual ~LookAhead() = default;
  LookAhead(const LookAhead&) = delete;
  LookAhead& operator=(const LookAhead&) = delete;

  virtual void init(cmd::ICmd* owner);
  virtual std::uint32_t requireCmds(std::uint64_t count, cmd::ICmd* cmd);
  virtual std::uint32_t getNextData(job::IJobDataHandler*& out, cmd::ICmd* cmd);
  virtual std::uint32_t getData(std::vector<job::IJobDataHandler*>& out, std::uint64_t count, cmd::ICmd* cmd);
  virtual std::uint32_t requireAndGetNextData(job::IJobDataHandler*& out, cmd::ICmd* cmd);
  virtual std::uint32_t requireAndGetData(std::vector<job::IJobDataHandler*>& out, std::uint64_t count,
                                          cmd::ICmd* cmd);
  virtual std::uint64_t getPrepCnt() const { return m_prepCnt; }
  virtual cmd::ICmd* getNewestCmd() const { return m_newest; }
  // The kinematics' streaming flag: the command interface's thread writes
  // it while the preparation reads it here.
  virtual void setStreaming(const std::atomic<bool>* flag) { m_streaming = flag; }

 private:
  // The command after c (towards later commands), its frame, or null.
  [[gnu::visibility("hidden")]] static cmd::ICmdFrame* frameAfter(cmd::ICmd* c);
  [[gnu::visibility("hidden")]] bool preparedEnough(cmd::ICmdFrame* f, std::uint32_t level) const;
  [[gnu::visibility("hidden")]] void handOver(std::vector<cmd::ICmd*>& list, std::uint32_t level);

  IObj* m_obj;
  cmd::ICmd* m_owner = nullptr;
  std::uint64_t m_prepCnt = 0;
  cmd::ICmd* m_newest = nullptr;
  const std::atomic<bool>* m_streaming = nullptr;
};

}  // namespace motion::core

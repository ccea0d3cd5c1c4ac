/*
 * Walks the commands that follow a given command, or the owner if none is given, and either passes
 * the unprepared ones to the object or collects the data handlers of the prepared ones.
 * requireCmds counts the prepared run at the start of the window in m_prepCnt, and
 * requireAndGetData then fetches exactly that many through getData. The level asked for is the
 * owner's, or 0 without an owner. A frame flagged PRE_WAIT_ACTIVE ends each walk.
 */
#include "motion/core/look_ahead.h"

#include <algorithm>

#include "motion/core/i_obj.h"

namespace motion::core {

void LookAhead::init(cmd::ICmd* owner) {
  m_owner = owner;
  m_prepCnt = 0;
  m_newest = nullptr;
}

cmd::ICmdFrame* LookAhead::frameAfter(cmd::ICmd* c) {
  if (c == nullptr || c->getFrame() == nullptr) {
    return nullptr;
  }
  return c->getFrame()->getPrev();
}

bool LookAhead::preparedEnough(cmd::ICmdFrame* f, std::uint32_t level) const {
  // A state above 1 counts as prepared, whatever level the command reports.
  if (static_cast<std::uint32_t>(f->getCmdState()) > 1u) {
    return true;
  }
  cmd::ICmd* c = f->getCommand();
  if (c == nullptr) {
    return false;
  }
  const std::uint32_t l = c->getPrepLevel();
  // 0xFFFFFFFF must be excluded first: compared as an unsigned number it would satisfy any level.
  return l != 0xFFFFFFFFu && l >= level;
}

void LookAhead::handOver(std::vector<cmd::ICmd*>& list, std::uint32_t level) {
  // The walk collected the nearest command first; the object receives the farthest first.
  std::reverse(list.begin(), list.end());
  if (m_obj != nullptr) {
    (void)m_obj->addToPrepareList(list, level);
  }
}

std::uint32_t LookAhead::requireCmds(std::uint64_t count, cmd::ICmd* cmd) {
  const std::uint32_t level = m_owner != nullptr ? m_owner->getPrepLevel() : 0;
  m_prepCnt = 0;
  m_newest = nullptr;
  if (count == 0) {
    return LA_OK;
  }
  std::vector<cmd::ICmd*> list;
  list.reserve(count);
  cmd::ICmd* current = cmd != nullptr ? cmd : m_owner;
  for (std::uint64_t i = 0; i < count; ++i) {
    cmd::ICmdFrame* f = frameAfter(current);
    if (f == nullptr || f->getCommand() == nullptr) {
      if (!list.empty()) {
        handOver(list, level);
        return LA_CMDS_HANDED_OVER;
      }
      const bool streaming = m_streaming != nullptr && m_streaming->load(std::memory_order_acquire);
      return streaming ? LA_STREAMING : LA_ERR_NO_CMD;
    }
    if (f->getCmdFrameFlag(cmd::CmdFrameFlags::PRE_WAIT_ACTIVE)) {
      if (!list.empty()) {
        handOver(list, level);
        return LA_CMDS_HANDED_OVER;
      }
      return LA_END_FRAME;
    }
    current = f->getCommand();
    if (preparedEnough(f, level)) {
      // Only the unbroken prepared run counts. For prepared, unprepared, prepared, m_prepCnt ends
      // at 1 and just the second command is listed.
      if (list.empty()) {
        m_newest = current;
        ++m_prepCnt;
      }
    } else {
      list.push_back(current);
    }
  }
  if (list.empty()) {
    return LA_OK;
  }
  handOver(list, level);
  return LA_CMDS_HANDED_OVER;
}

std::uint32_t LookAhead::getNextData(job::IJobDataHandler*& out, cmd::ICmd* cmd) {
  const std::uint32_t level = m_owner != nullptr ? m_owner->getPrepLevel() : 0;
  cmd::ICmdFrame* f = frameAfter(cmd != nullptr ? cmd : m_owner);
  if (f == nullptr || f->getCommand() == nullptr) {
    return LA_ERR_NO_CMD;
  }
  if (f->getCmdFrameFlag(cmd::CmdFrameFlags::PRE_WAIT_ACTIVE)) {
    return LA_END_FRAME;
  }
  if (!preparedEnough(f, level)) {
    return LA_ERR_NOT_PREPARED;
  }
  out = f->getCommand()->getJobDataHandler();
  return LA_OK;
}

std::uint32_t LookAhead::getData(std::vector<job::IJobDataHandler*>& out, std::uint64_t count, cmd::ICmd* cmd) {
  out.clear();
  out.reserve(count);
  const std::uint32_t level = m_owner != nullptr ? m_owner->getPrepLevel() : 0;
  cmd::ICmd* current = cmd != nullptr ? cmd : m_owner;
  for (std::uint64_t i = 0; i < count; ++i) {
    cmd::ICmdFrame* f = frameAfter(current);
    if (f == nullptr || f->getCommand() == nullptr) {
      return LA_ERR_NO_CMD;
    }
    if (f->getCmdFrameFlag(cmd::CmdFrameFlags::PRE_WAIT_ACTIVE)) {
      return LA_END_FRAME;
    }
    if (!preparedEnough(f, level)) {
      return LA_ERR_NOT_PREPARED;
    }
    current = f->getCommand();
    out.push_back(current->getJobDataHandler());
  }
  return LA_OK;
}

std::uint32_t LookAhead::requireAndGetNextData(job::IJobDataHandler*& out, cmd::ICmd* cmd) {
  out = nullptr;
  const std::uint32_t r = requireCmds(1, cmd);
  return r != LA_OK ? r : getNextData(out, cmd);
}

std::uint32_t LookAhead::requireAndGetData(std::vector<job::IJobDataHandler*>& out, std::uint64_t count,
                                           cmd::ICmd* cmd) {
  const std::uint32_t r = requireCmds(count, cmd);
  // Prepared commands are delivered even if others had to be handed over: with a count of 3 and
  // only the first prepared, out gets one handler and the caller still sees LA_CMDS_HANDED_OVER.
  if (m_prepCnt > 0) {
    const std::uint32_t g = getData(out, m_prepCnt, cmd);
    return g != LA_OK ? g : r;
  }
  out.clear();
  return r;
}

}  // namespace motion::core

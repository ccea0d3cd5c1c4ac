#include "motion/core/cmd/cmd_trace.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "motion/core/cmd/i_cmd.h"

namespace motion::core::cmd {

namespace {
const char* present(const char* text) { return (text != nullptr && text[0] != '\0') ? text : nullptr; }
const char* orUnknown(const char* text) { return text != nullptr ? text : "UNKNWON"; }
}  // namespace

CmdResult CmdTrace::init(const char* name, bool buffered) {
  std::snprintf(m_prefix, PREFIX_SIZE, "%s; %s", name != nullptr ? name : "", buffered ? "buffered" : "non-buffered");
  return STS_OK;
}

CmdResult CmdTrace::init(const char* name) {
  std::snprintf(m_prefix, PREFIX_SIZE, "%s", name != nullptr ? name : "");
  m_oneShot = 1;
  return STS_OK;
}

void CmdTrace::resetTraceData() {
  m_frame = nullptr;
  m_kinName = nullptr;
  m_axsName = nullptr;
}

void CmdTrace::append(const char* text) {
  const std::size_t len = std::strlen(m_msg);
  const std::size_t room = (MSG_SIZE - 1) - len;
  std::size_t n = std::strlen(text);
  if (n > room) {
    n = room;
  }
  std::memcpy(m_msg + len, text, n);
  m_msg[len + n] = '\0';
}

bool CmdTrace::addNewInfoToTraceMsg(const char* text, const char* label) {
  if (text == nullptr) {
    return false;
  }
  if (m_msg[0] != '\0') {
    append("; ");
  }
  if (label != nullptr) {
    append(label);
  }
  append(text);
  return true;
}

bool CmdTrace::addMotionObjectNamesToTraceMsg(CmdResult result) {
  bool kin = false;
  bool axs = false;
  switch (result) {
    case STS_OK:
    case ERR_INVALID_MASTER:
    case ERR_OBJECT:
      kin = axs = true;
      break;
    case ERR_INVALID_AXS_STATE:
    case ERR_DEVICE_PROFILE:
    case ERR_CREATE_COMMAND:
      axs = true;
      break;
    case ERR_INVALID_KIN_STATE:
      kin = true;
      break;
    default:
      break;
  }
  if (kin) {
    addNewInfoToTraceMsg(m_kinName, "Kin=");
  }
  if (axs) {
    addNewInfoToTraceMsg(m_axsName, "Axs=");
  }
  if (m_oneShot != 0) {
    m_axsName = nullptr;
  }
  return m_oneShot != 0;
}

int CmdTrace::convertCmdResultToText(CmdResult result, char* buffer, std::size_t size, const char* a,
                                     const char* b, const char* c) {
  switch (result) {
    case ERR_NOT_IMPLEMENTED:
      return std::snprintf(buffer, size, "Unimplemented case reached");
    case ERR_JOB_REGISTER:
      return std::snprintf(buffer, size, "Job Input/Output registration failed");
    case ERR_JOB_ADD:
      return std::snprintf(buffer, size, "Adding job to joblist failed");
    case ERR_JOB_PREP_FAILED:
      return std::snprintf(buffer, size, "Running preparation joblist failed, failing job: %s", orUnknown(a));
    case ERR_JOB_EXEC_FAILED:
      return std::snprintf(buffer, size, "Running execution joblist failed, failing job: %s", orUnknown(a));
    case ERR_INVALID_CMD_STATE:
      if (a != nullptr && b != nullptr) {
        return std::snprintf(buffer, size, "CmdState transition failed: %s -> %s", a, b);
      }
      if (a != nullptr && c != nullptr) {
        return std::snprintf(buffer, size, "Invalid CmdState (Act: %s Exp: %s)", a, c);
      }
      return std::snprintf(buffer, size, "Invalid CmdState");
    case ERR_INVALID_AXS_STATE:
      return a != nullptr ? std::snprintf(buffer, size, "Invalid AxsState: %s", a)
                          : std::snprintf(buffer, size, "Invalid AxsState");
    case ERR_INVALID_KIN_STATE:
      return a != nullptr ? std::snprintf(buffer, size, "Invalid KinState: %s", a)
                          : std::snprintf(buffer, size, "Invalid KinState");
    case ERR_WRONG_DATA_ID:
      return std::snprintf(buffer, size, "Wrong command data (IContainer) ID");
    case ERR_OUT_OF_MEMORY:
      return std::snprintf(buffer, size, "Out of memory");
    case ERR_INVALID_POINTER:
      return a != nullptr ? std::snprintf(buffer, size, "%s is nullptr", a)
                          : std::snprintf(buffer, size, "Nullptr detected");
    case ERR_INVALID_MASTER:
      return std::snprintf(buffer, size, "Invalid master");
    case ERR_DEVICE_PROFILE:
      return std::snprintf(buffer, size, "AxisProfile request failed");
    case ERR_OBJECT:
      return a != nullptr ? std::snprintf(buffer, size, "%s returned error", a)
                          : std::snprintf(buffer, size, "MotionObject returned error");
    case ERR_CREATE_COMMAND:
      return a != nullptr ? std::snprintf(buffer, size, "Could not create command %s", a)
                          : std::snprintf(buffer, size, "Could not create command");
    case ERR_IPO:
      return a != nullptr ? std::snprintf(buffer, size, "%s returned error", a)
                          : std::snprintf(buffer, size, "Interpolator returned error");
    default:
      return std::snprintf(buffer, size, "Unspecified error");
  }
}

const char* CmdTrace::createTraceMsg(CmdResult result, const char* a, const char* b, const char* c) {
  m_msg[0] = '\0';
  append(m_prefix);
  if (m_frame != nullptr) {
    char id[32];
    std::snprintf(id, sizeof(id), "%" PRIu64, m_frame->getId());
    addNewInfoToTraceMsg(id, "ID=");
  }
  a = present(a);
  b = present(b);
  c = present(c);
  addMotionObjectNamesToTraceMsg(result);
  if (isCmdFailure(result)) {
    char text[MSG_SIZE];
    convertCmdResultToText(result, text, sizeof(text), a, b, c);
    addNewInfoToTraceMsg(text, nullptr);
  }
  return m_msg;
}

}  // namespace motion::core::cmd

/*
 * Builds the text that starts a profile's trace lines and turns result codes into words. Each
 * object keeps a constant part with name, type and address; createTraceMsg copies it into a buffer
 * of the calling thread, appends the error text or message and returns that buffer. The returned
 * pointer therefore holds its text until the same thread builds the next message, even through
 * another object. Texts that do not fit are cut, with a warning if that trace level is on.
 */
#include "comm/axisprofile/profile_trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "comm/axisprofile/debug_trace.h"

namespace comm::axisprofile {

namespace {
// One message buffer per thread and trace object would need a map; one per
// thread is enough since a text is used before the thread traces again.
thread_local char t_message[ProfileTrace::TEXT_SIZE];

void appendCut(char* buffer, const char* text) {
  // Room is worked out from the text already present, with one byte kept for the terminator that
  // strncat adds. A full buffer stays as it is, so several appends in a row need no length check
  // by the caller.
  const size_t used = std::strlen(buffer);
  if (used + 1 >= ProfileTrace::TEXT_SIZE) return;
  std::strncat(buffer, text, ProfileTrace::TEXT_SIZE - used - 1);
}
}  // namespace

ProfileTrace::ProfileTrace() { m_constant[0] = '\0'; }

ProfileTrace::ProfileTrace(const ProfileTrace& other) : m_constantLength(other.m_constantLength) {
  std::memcpy(m_constant, other.m_constant, TEXT_SIZE);
}

ProfileTrace& ProfileTrace::operator=(const ProfileTrace& other) {
  // memcpy must not be given overlapping memory, so self-assignment is skipped.
  if (this != &other) {
    std::memcpy(m_constant, other.m_constant, TEXT_SIZE);
    m_constantLength = other.m_constantLength;
  }
  return *this;
}

AxisProfileResult ProfileTrace::setConstantProfileData(const std::string& name, AxisProfileType type) {
  const char* typeText = type == APR_TYPE_SOE   ? "SoE"
                         : type == APR_TYPE_COE ? "CoE"
                                                : AprTypeStrings.at(0).c_str();
  std::memset(m_constant, 0, TEXT_SIZE);
  std::snprintf(m_constant, TEXT_SIZE, "Name: %s; Type: %s; Addr: %d", name.c_str(), typeText, 0);
  // Measured from the buffer and not taken from snprintf, which returns the uncut length when a
  // long name is truncated.
  m_constantLength = std::strlen(m_constant);
  return APR_OK;
}

AxisProfileResult ProfileTrace::updateDeviceAddress(uint32_t address) {
  std::string text(m_constant);
  if (text.size() < 6) return APR_FAILED;
  // Searches from the end because the profile name comes earlier and may itself contain this
  // label. With address 1001, "...; Addr: 0" becomes "...; Addr: 1001". If a long name has pushed
  // the label out of the buffer, the call fails and the text stays unchanged.
  const size_t at = text.rfind("Addr: ");
  if (at == std::string::npos) return APR_FAILED;
  text = text.substr(0, at) + "Addr: " + std::to_string(address);
  std::memset(m_constant, 0, TEXT_SIZE);
  std::memcpy(m_constant, text.c_str(), std::min(text.size(), TEXT_SIZE - 1));
  m_constantLength = std::strlen(m_constant);
  return APR_OK;
}

char* ProfileTrace::buffer() {
  // Starts a new message: whatever this thread built before is lost, including text that an
  // earlier returned pointer still refers to.
  std::memset(t_message, 0, TEXT_SIZE);
  std::memcpy(t_message, m_constant, std::min<size_t>(std::strlen(m_constant), TEXT_SIZE - 1));
  return t_message;
}

bool ProfileTrace::addNewInfoToTraceMsg(const char* text, const char* prefix) {
  if (text == nullptr) return false;
  if (t_message[0] != '\0') appendCut(t_message, "; ");
  if (prefix != nullptr) appendCut(t_message, prefix);
  appendCut(t_message, text);
  return true;
}

const char* ProfileTrace::finish(size_t extraLength) {
  if (extraLength + m_constantLength > TEXT_SIZE && traceEnabled(TRACE_WARNING)) {
    traceWrite(TRACE_WARNING, __FILE__, "createTraceMsg", __LINE__,
                      "Following trace message is too long (will be truncated after %d characters)",
                      static_cast<int>(TEXT_SIZE));
  }
  return t_message;
}

const char* ProfileTrace::createTraceMsg(AxisProfileResult result, const char* value, const char* text2,
                                         const char* text3) {
  buffer();
  // An empty value counts as no value, which selects the wording without a placeholder.
  if (value != nullptr && value[0] == '\0') value = nullptr;
  // A result that is not an error adds nothing, so the caller gets the bare constant part to use
  // as a prefix.
  if (result >= 0) return t_message;
  char resultText[TEXT_SIZE];
  convertAprResultToText(result, resultText, TEXT_SIZE, value, text2, text3);
  addNewInfoToTraceMsg(resultText, nullptr);
  return finish(std::strlen(resultText));
}

const char* ProfileTrace::createTraceMsg(const char* message) {
  buffer();
  if (message == nullptr || message[0] == '\0') return t_message;
  addNewInfoToTraceMsg(message, nullptr);
  return finish(std::strlen(message));
}

void ProfileTrace::convertAprResultToText(AxisProfileResult result, char* out, size_t size, const char* value,
                                          const char*, const char*) {
  if (out == nullptr || size == 0) return;
  const char* with = nullptr;
  const char* without = "Unspecified error";
  // Error codes are negative as signed numbers; the cast lets them be compared with the unsigned
  // hex labels.
  switch (static_cast<uint32_t>(result)) {
    case 0xF0000001: with = "Null-Pointer: %s"; without = "Null-Pointer"; break;
    case 0xF000000A: without = "Another command is already processed"; break;
    case 0xF000000B: with = "Invalid argument: %s"; without = "Invalid argument"; break;
    case 0xF000000F: with = "Wrong device state. Operation '%s' failed"; without = "Wrong device state"; break;
    case 0xF0000017: without = "Error occurred in the switch statemachine"; break;
    case 0xF0000018: with = "Command information not found on %s"; without = "Command information not found"; break;
    case 0xF0000050: with = "Command %s is locked"; without = "Command locked"; break;
    case 0xF0000500: with = "Datalayer Error: %s"; without = "Datalayer Error"; break;
    case 0xF0000601:
      with = "Datalayer RT MemMap Var '%s' not found";
      without = "Datalayer RT MemMap Var not found";
      break;
    case 0xF0000700: with = "Fieldbus Error: %s"; without = "Fieldbus Error"; break;
    case 0xF0000702: with = "Could not read fieldbus value %s"; without = "Read fieldbus value failed"; break;
    default: break;
  }
  // Value "x" with 0xF000000B gives "Invalid argument: x", without a value just "Invalid
  // argument". Codes that have no "with" text ignore the value. A new "with" text must contain
  // exactly one %s, since it is used as the format.
  if (value != nullptr && value[0] != '\0' && with != nullptr) {
    std::snprintf(out, size, with, value);
  } else {
    std::snprintf(out, size, "%s", without);
  }
}

}  // namespace comm::axisprofile

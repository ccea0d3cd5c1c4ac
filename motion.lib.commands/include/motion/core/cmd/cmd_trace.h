#pragma once
// Texts of a command's trace messages: prefix, frame id, object names and
// the text of a failure code, built in fixed buffers (no allocation, so the
// cycle may trace). One trace belongs to one command and has no lock.

#include <cstddef>
#include <cstdint>

#include "motion/core/cmd/cmd_result.h"

namespace motion::core::cmd {

class ICmdFrame;

class CmdTrace {
 public:

  CmdTrace() = default;
  ~CmdTrace() = default;

  // Prefix "<name>; buffered" or "<name>; non-buffered".
  CmdResult init(const char* name, bool buffered);
  // Prefix "<name>"; the axis name then lasts for one message only.
  CmdResult init(const char* name);

  void setAxsName(const char* name) { m_axsName = name; }
  void setKinName(const char* name) { m_kinName = name; }
  void setCmdFrame(const ICmdFrame* frame) { m_frame = frame; }
  void resetTraceData();

  // The message for a result; valid until the next call. Empty texts count as absent.
  const char* createTraceMsg(CmdResult result, const char* a = nullptr, const char* b = nullptr,
                             const char* c = nullptr);
  // The text of a code into a caller's buffer (snprintf rules); the length snprintf answers.
  static int convertCmdResultToText(CmdResult result, char* buffer, std::size_t size, const char* a = nullptr,
                                    const char* b = nullptr, const char* c = nullptr);

  bool addNewInfoToTraceMsg(const char* text, const char* label);
  bool addMotionObjectNamesToTraceMsg(CmdResult result);

 private:
  static constexpr std::size_t MSG_SIZE = 256;    // 255 characters and the NUL
  static constexpr std::size_t PREFIX_SIZE = 64;  // 63 characters and the NUL

  [[gnu::visibility("hidden")]] void append(const char* text);

  char m_msg[MSG_SIZE] = {};
  char m_prefix[PREFIX_SIZE] = {};
  const ICmdFrame* m_frame = nullptr;
  const char* m_kinName = nullptr;
  const char* m_axsName = nullptr;
  std::uint8_t m_oneShot = 0;
};

}  // namespace motion::core::cmd

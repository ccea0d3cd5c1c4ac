/*
 * Switches kernel tracing on and off and writes marks into the trace through two files, one taking
 * "1" or "0", the other the texts. on opens both and off closes them; in between the descriptors
 * stay open, so record needs just one write. Without an open marker file record returns KT_NOT_ON.
 */
#include "motion/core/kerneltrace/kernel_trace.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace motion::core::kerneltrace {

namespace {
constexpr int KT_OK = 0;
constexpr int KT_OPEN_FAILED = 1;
constexpr int KT_NOT_ON = 2;
constexpr int KT_WRITE_INCOMPLETE = 3;
}  // namespace

KernelTrace& KernelTrace::getInstance() {
  static KernelTrace instance;
  return instance;
}

// Closes the files only: the tracer stays as the last on or off left it.
KernelTrace::~KernelTrace() {
  if (m_enableFd >= 0) {
    ::close(m_enableFd);
  }
  if (m_markerFd >= 0) {
    ::close(m_markerFd);
  }
}

// Only the pointers are kept, so the texts must outlive their use. Files already open stay in use
// until off.
void KernelTrace::setTestPath(const char* enablePath, const char* markerPath) {
  m_enablePath = enablePath;
  m_markerPath = markerPath;
}

int KernelTrace::on() {
  m_time = 0;
  // A repeated call reuses open files and only writes "1" again.
  if (m_enableFd < 0) {
    m_enableFd = ::open(m_enablePath, O_WRONLY | O_CLOEXEC);
    if (m_enableFd < 0) {
      return KT_OPEN_FAILED;
    }
  }
  if (m_markerFd < 0) {
    m_markerFd = ::open(m_markerPath, O_WRONLY | O_CLOEXEC);
    if (m_markerFd < 0) {
      ::close(m_enableFd);
      // Resets the descriptor so that a later on opens the file again instead of writing to a
      // closed one.
      m_enableFd = -1;
      return KT_OPEN_FAILED;
    }
  }
  return ::write(m_enableFd, "1", 1) == 1 ? KT_OK : KT_WRITE_INCOMPLETE;
}

int KernelTrace::off() {
  if (m_enableFd >= 0) {
    if (::write(m_enableFd, "0", 1) != 1) {
      // Switched off by closing anyway.
    }
    ::close(m_enableFd);
    m_enableFd = -1;
  }
  if (m_markerFd >= 0) {
    ::close(m_markerFd);
    m_markerFd = -1;
  }
  return KT_OK;
}

int KernelTrace::record(const char* text) {
  if (m_markerFd < 0) {
    return KT_NOT_ON;
  }
  if (text == nullptr || text[0] == '\0') {
    return KT_OK;
  }
  const size_t length = std::strlen(text);
  return ::write(m_markerFd, text, length) == static_cast<ssize_t>(length) ? KT_OK : KT_WRITE_INCOMPLETE;
}

int KernelTrace::record(const char* text, uint32_t number) {
  if (m_markerFd < 0) {
    return KT_NOT_ON;
  }
  // Text, "_" and the number go out in one write whatever the text's length.
  char suffix[16];
  // The longest suffix, "_4294967295", has 11 characters and fits with its terminator.
  const int suffixLength = std::snprintf(suffix, sizeof suffix, "_%u", number);
  const size_t textLength = text != nullptr ? std::strlen(text) : 0;
  // iovec has no const pointer, but writev only reads the text; "cycle" and 7 go out as "cycle_7".
  iovec parts[2] = {{const_cast<char*>(text != nullptr ? text : ""), textLength},
                    {suffix, static_cast<size_t>(suffixLength)}};
  const ssize_t expected = static_cast<ssize_t>(textLength) + suffixLength;
  return ::writev(m_markerFd, parts, 2) == expected ? KT_OK : KT_WRITE_INCOMPLETE;
}

}  // namespace motion::core::kerneltrace

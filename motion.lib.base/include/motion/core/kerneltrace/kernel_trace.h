#pragma once
// Switches the Linux function tracer on and off and writes markers into the
// kernel trace, for timing analysis of real-time code. No lock: callers
// serialise on, off and record. Results: 0 done, 1 opening a file failed,
// 2 not switched on, 3 a write was incomplete.

#include <cstdint>

namespace motion::core::kerneltrace {

class KernelTrace {
 public:
  static KernelTrace& getInstance();

  virtual ~KernelTrace();
  KernelTrace(const KernelTrace&) = delete;
  KernelTrace& operator=(const KernelTrace&) = delete;

  int on();
  int off();
  int record(const char* text);
  int record(const char* text, uint32_t number);
  void setTime(uint64_t value) { m_time = value; }
  uint64_t getTime() const { return m_time; }
  // For tests on ordinary files; takes effect at the next on(). The texts
  // are borrowed and must outlive their use.
  void setTestPath(const char* enablePath, const char* markerPath);

 private:
  KernelTrace() = default;

  uint64_t m_time = 0;
  int m_enableFd = -1;
  int m_markerFd = -1;
  const char* m_enablePath = "/sys/kernel/debug/tracing/tracing_on";
  const char* m_markerPath = "/sys/kernel/debug/tracing/trace_marker";
};

}  // namespace motion::core::kerneltrace

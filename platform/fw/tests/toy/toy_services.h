#pragma once
// Services the toy bundles of the tests provide and require.

#include <cstdio>
#include <string>

namespace toy {

class IGreeter {
 public:
  virtual ~IGreeter() = default;
  virtual int greet() = 0;
};

// One registration of an IGreeter2 serves consumers of IGreeter too.
class IGreeter2 : public IGreeter {
 public:
  virtual int greet2() = 0;
};

class ITrace {
 public:
  virtual ~ITrace() = default;
  virtual int traceId() = 0;
};

class ISystemState {
 public:
  virtual ~ISystemState() = default;
  virtual int state() = 0;
};

class IConsumer {
 public:
  virtual ~IConsumer() = default;
  virtual int consumed() = 0;
};

struct CounterTable {
  void* handle;
  int (*count)(void* handle);
};

}  // namespace toy

// The test program defines it to record the toys' calls; elsewhere (the
// host) the toys write their records to standard output.
extern "C" void toyRecord(const char* line) __attribute__((weak));

namespace toy {

inline void record(const std::string& line) {
  if (toyRecord != nullptr) {
    toyRecord(line.c_str());
    return;
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace toy

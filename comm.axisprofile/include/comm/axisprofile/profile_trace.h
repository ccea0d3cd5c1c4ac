#pragma once
// The trace prefix of one profile ("Name: ..; Type: ..; Addr: ..") and the
// texts of the result codes. Each calling thread formats into a buffer of
// its own, so the configuration thread and the cyclic callables of one
// profile cannot overwrite each other's text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "comm/axisprofile/axisprofile_types.h"

namespace comm::axisprofile {

class ProfileTrace {
 public:
  static constexpr size_t TEXT_SIZE = 64;  // 63 characters and the zero

  ProfileTrace();
  virtual ~ProfileTrace() = default;
  ProfileTrace(const ProfileTrace& other);
  ProfileTrace& operator=(const ProfileTrace& other);

  virtual AxisProfileResult setConstantProfileData(const std::string& name, AxisProfileType type);
  virtual AxisProfileResult updateDeviceAddress(uint32_t address);
  // The text returned stays valid until this thread's next createTraceMsg.
  virtual const char* createTraceMsg(AxisProfileResult result, const char* value = nullptr,
                                     const char* text2 = nullptr, const char* text3 = nullptr);
  virtual const char* createTraceMsg(const char* message);

  bool addNewInfoToTraceMsg(const char* text, const char* prefix);
  void convertAprResultToText(AxisProfileResult result, char* buffer, size_t size, const char* value,
                              const char* text2 = nullptr, const char* text3 = nullptr);

 private:
  [[gnu::visibility("hidden")]] char* buffer();
  [[gnu::visibility("hidden")]] const char* finish(size_t extraLength);

  char m_constant[TEXT_SIZE];
  uint64_t m_constantLength = 0;
};

}  // namespace comm::axisprofile

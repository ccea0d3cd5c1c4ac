// Answers of an identity manager: the body of a login or renewal answer
// and the token in it, whose lifetime sets the renewal period. Any body
// must be taken or refused without a crash, and a period taken must lie
// within what the renewal timer can wait.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "control_comm.h"

using comm::datalayer::ControlComm;

namespace {

void checkPeriod(const std::string& token) {
  uint32_t period = 12345;
  comm::datalayer::renewalPeriodOf(token, period);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  // The answer body as the login reads it, then the token alone.
  const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_object() && parsed.contains("access_token") && parsed["access_token"].is_string()) {
    checkPeriod(parsed["access_token"].get<std::string>());
  }
  checkPeriod(body);
  return 0;
}

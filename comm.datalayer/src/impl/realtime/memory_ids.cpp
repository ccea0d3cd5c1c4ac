// The shared-memory object and N that a user's memory id names.

#include <cstdint>
#include <string>

#include "memory_ntel.h"
#include "memory_trigger.h"
#include "shared_memory.h"

namespace comm::datalayer {

namespace {
// "<object>|<N>" with N from the smallest the memory kind takes up to 65535.
bool parseMemoryId(const std::string& id, uint32_t smallest, std::string& object, uint16_t& n) {
  const size_t bar = id.find('|');
  if (bar == std::string::npos) return false;
  object = id.substr(0, bar);
  const std::string digits = id.substr(bar + 1);
  if (digits.empty() || digits.size() > 5) return false;
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value < smallest || value > 65535) return false;
  n = static_cast<uint16_t>(value);
  return shm::isValidName(object);
}
}  // namespace

bool MemoryUserTrigger::parseId(const std::string& id, std::string& object, uint16_t& n) {
  return parseMemoryId(id, 1, object, n);
}

bool MemoryUserInputNTelBuf::parseId(const std::string& id, std::string& object, uint16_t& n) {
  return parseMemoryId(id, 3, object, n);
}

}  // namespace comm::datalayer

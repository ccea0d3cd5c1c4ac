/*
 * Accepts a shared-memory name only as the known prefix plus an identifier of lowercase hex digits
 * with dashes at four fixed places.
 */
#include "shared_memory.h"

#include <cstring>
#include <string>

namespace comm::datalayer {

bool shm::isValidName(const std::string& name) {
  const size_t prefix = std::strlen(kNamePrefix);
  // The exact length is settled first, so the indexing below stays inside the string.
  if (name.size() != prefix + kIdentifierLength || name.compare(0, prefix, kNamePrefix) != 0) return false;
  for (size_t i = 0; i < kIdentifierLength; ++i) {
    const char c = name[prefix + i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace comm::datalayer

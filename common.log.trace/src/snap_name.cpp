/*
 * Keeps the SNAP_NAME environment value read at construction; without the variable the default
 * stays, while an empty value replaces it.
 */
#include "common/log/snap_name.h"

#include <cstdlib>

#include "common/log/constants.h"

namespace common::log {

SnapName::SnapName() : m_snapName(SNAP_NAME_DEFAULT) { setSnapName(); }

void SnapName::setSnapName() {
  const char* value = std::getenv("SNAP_NAME");
  if (value != nullptr) {
    m_snapName = value;
  }
}

}  // namespace common::log

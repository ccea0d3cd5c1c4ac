#pragma once

// Files of keys and certificates the stand-ins write: made with the mode
// given (keys 0600, certificates 0644) whatever the umask, never through a
// link.

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace platform::idm {

// Created or emptied for writing; null on failure.
FILE* createPemFile(const std::string& path, mode_t mode);

}  // namespace platform::idm

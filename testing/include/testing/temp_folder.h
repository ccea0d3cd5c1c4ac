#pragma once
// Test folders go below the temporary folder the run hands the test
// (TMPDIR, a folder of the run under CTest), else below /tmp: a run can
// then tell what its tests left behind.

#include <cstdlib>
#include <string>

namespace testing_support {

// "<temporary folder>/<name>"; for mkdtemp and mkstemp the name ends in
// XXXXXX.
inline std::string tempPattern(const char* name) {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder != nullptr && folder[0] == '/' ? folder : "/tmp";
  if (path.back() != '/') path += '/';
  return path + name;
}

}  // namespace testing_support

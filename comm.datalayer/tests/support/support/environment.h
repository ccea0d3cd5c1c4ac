#pragma once

// What keeps parallel tests apart: names, folders and ports of their own.

#include <cstdint>
#include <string>

namespace comm::datalayer::test {

// prefix, the process id and a counter: unique across parallel tests.
std::string uniqueName(const std::string& prefix);

// A TCP port on the loopback interface that was free a moment ago.
uint32_t freeTcpPort();

// A fresh folder below the temporary directory (its real path), removed
// with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "dltest");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace comm::datalayer::test

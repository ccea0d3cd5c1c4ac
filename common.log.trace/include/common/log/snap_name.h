#pragma once
// The name of the application the component runs in ("SNAP_NAME").

#include <string>

namespace common::log {

class SnapName {
 public:
  // Reads the environment once.
  SnapName();
  virtual ~SnapName() = default;

  // Takes the value of "SNAP_NAME" whenever it exists, also when empty.
  void setSnapName();
  const char* getSnapName() const { return m_snapName.c_str(); }

 private:
  std::string m_snapName;
};

}  // namespace common::log

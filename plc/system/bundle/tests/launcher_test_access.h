#pragma once
// What the launcher's tests set and read
// beyond the launcher's own operations.

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "launcher.h"

namespace plc::system::test {

struct LauncherTestAccess {
  static constexpr int START_STOP_FAILED = Launcher::START_STOP_FAILED;

  // The values start() reads from the environment and the persistence service.
  static void setSnapData(Launcher& l, const std::string& value) { l.m_snapData = value; }
  static void setSnapCommon(Launcher& l, const std::string& value) { l.m_snapCommon = value; }
  static void setRootPath(Launcher& l, const std::string& value) { l.m_rootPath = value; }
  static std::string runtimeDataPath(const Launcher& l) { return l.runtimeDataPath(); }
  static const std::string& activePlcCfgFile(const Launcher& l) { return l.m_activePlcCfgFile; }

  static void setInterfaceNamesSource(Launcher& l, std::function<void(std::vector<std::string>&)> source) {
    l.m_interfaceNames = std::move(source);
  }
};

}  // namespace plc::system::test

#pragma once
// Temporary folders, bundle layouts and the record of the toys' calls.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fw/dm/dm_activator.h"
#include "platform/fw/framework.h"

namespace fw::test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fw_test_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

// <parent>/<name>/ with a copy of `library` and a manifest of `headers`
// (the library's file name is added unless `headers` names one).
inline std::string layoutBundle(const std::string& parent, const std::string& name, const std::string& library,
                                const std::string& headers) {
  const std::filesystem::path root = std::filesystem::path(parent) / name;
  std::filesystem::create_directories(root / "bfbs");
  std::filesystem::create_directories(root / "resources");
  const std::string file = std::filesystem::path(library).filename().string();
  std::filesystem::copy_file(library, root / file, std::filesystem::copy_options::overwrite_existing);
  std::string manifest = headers;
  if (manifest.find("Bundle-Library:") == std::string::npos) manifest += "Bundle-Library: " + file + "\n";
  writeFile((root / "bundle.manifest").string(), manifest);
  return root.string();
}

// What the toys recorded, in order.
std::vector<std::string> recorded();
void clearRecord();

inline bool eventually(const std::function<bool()>& condition, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// An in-process bundle whose activator runs `declare` in init.
class LambdaActivator : public dm::DmActivator {
 public:
  LambdaActivator(dm::DependencyManager& manager, std::function<void(dm::DependencyManager&)> declare)
      : DmActivator(manager), m_declare(std::move(declare)) {}
  void init() override { m_declare(m_manager); }

 private:
  std::function<void(dm::DependencyManager&)> m_declare;
};

inline BundleDefinition inProcessBundle(std::function<void(dm::DependencyManager&)> declare,
                                        const std::string& root = "", Manifest manifest = {}) {
  BundleDefinition definition;
  definition.root = root;
  definition.manifest = std::move(manifest);
  definition.activatorFactory = [declare](dm::DependencyManager& manager) {
    return new LambdaActivator(manager, declare);
  };
  return definition;
}

inline const ComponentInfo* findComponent(const std::vector<ComponentInfo>& all, const std::string& name) {
  for (const ComponentInfo& info : all) {
    if (info.name == name) return &info;
  }
  return nullptr;
}

}  // namespace fw::test

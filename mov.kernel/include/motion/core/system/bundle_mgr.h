#pragma once
// One record per extension bundle that registered with the kernel: its
// version, its kind and whether it is registered now. Removing an active
// extension clears the whole motion system.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace motion::core {

struct ComponentVersionAdd {
  std::string bundleName;
  std::string application;
  std::int32_t major = 0;
  std::int32_t minor = 0;
  std::int32_t patch = 0;
  std::int32_t build = 0;
  std::string branch;
  std::string versionText;
  std::string commit;
  std::vector<std::string> extraInfos;
};

struct ComponentVersion2 : ComponentVersionAdd {
  std::int32_t type = 4;  // 0 kernel, 1 motion library, 2 own extension, 3 other bundle, 4 other component
  bool active = false;
};

// One installed component in the first list form.
struct ComponentVersion {
  std::string name;
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  std::uint32_t build = 0;
  std::string branch;
  std::string versionText;
  std::string commit;
  std::int32_t type = 4;
  std::vector<std::string> extraInfos;
};

// The libraries and components built into the kernel, in list order.
[[gnu::visibility("hidden")]] std::vector<ComponentVersion2> builtInComponents();

extern const std::vector<std::string> KELVANE_BUNDLES;

class ISystem;

class BundleMgr {
 public:
  // The system that owns the manager; it clears itself when an active
  // extension goes.
  explicit BundleMgr(ISystem* system) : m_system(system) {}
  virtual ~BundleMgr() = default;
  virtual std::vector<ComponentVersion2> getBundleVersions() const;
  virtual bool addBundle(const ComponentVersionAdd& version);
  virtual bool removeBundle(const char* name);

  bool allBundlesAreActive() const;
  static std::int32_t getBundleType(const std::string& name);
  static std::string getBundleVersionString(const ComponentVersionAdd& version);

 private:
  static void copyData(const ComponentVersionAdd& version, const std::string& versionString,
                       ComponentVersion2& stored);
  [[gnu::visibility("hidden")]] bool allActiveLocked() const;

  ISystem* m_system;
  mutable std::recursive_mutex m_lock;
  std::vector<ComponentVersion2> m_bundles;
};

}  // namespace motion::core

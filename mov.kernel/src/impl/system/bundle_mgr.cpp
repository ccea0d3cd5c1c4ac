/*
 * Keeps the list of installed bundles, each record carrying its version and an active flag, behind
 * one mutex. Adding and removing both find the record by bundleName. Removal clears the flag but
 * leaves the record, so a later add of the same name refreshes that record in place instead of
 * appending a second one. Adding a name whose record is still active is refused.
 */
#include "motion/core/system/bundle_mgr.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "motion/core/debug_trace.h"
#include "motion/core/i_system.h"

namespace motion::core {

const std::vector<std::string> KELVANE_BUNDLES = {
    "com.velorkelvane.motion.drivecommands", "com.velorkelvane.motion.robotics",
    "com.velorkelvane.motion.somo_release",  "com.velorkelvane.motion.somo_debug",
    "com.velorkelvane.motion.script",        "com.velorkelvane.motion.sync"};

// Builds the records afresh on each call. The fixed versionText is the text
// getBundleVersionString() would form from the same fields: 1, 0, 0, branch "release" and build 0
// give "1.0.0-release.0".
std::vector<ComponentVersion2> builtInComponents() {
  static const std::pair<const char*, std::int32_t> LIST[] = {
      {"motion.lib.base", 1},     {"motion.lib.common", 1},   {"motion.lib.math", 1},
      {"motion.lib.kinematics", 1}, {"motion.lib.jobs", 1},   {"motion.lib.commands", 1},
      {"zozari.vuz.idudaroz", 1}, {"mov.kernel", 0},          {"comm.axisprofile", 4}};
  std::vector<ComponentVersion2> out;
  out.reserve(std::size(LIST));
  for (const auto& [name, type] : LIST) {
    ComponentVersion2 c;
    c.bundleName = name;
    c.application = "app.motion";
    c.major = 1;
    c.minor = 0;
    c.patch = 0;
    c.build = 0;
    c.branch = "release";
    c.versionText = "1.0.0-release.0";
    c.type = type;
    c.active = true;
    out.push_back(std::move(c));
  }
  return out;
}

// The name must match a list entry exactly, including case. The result decides in removeBundle()
// whether the whole system is cleaned up.
std::int32_t BundleMgr::getBundleType(const std::string& name) {
  return std::find(KELVANE_BUNDLES.begin(), KELVANE_BUNDLES.end(), name) != KELVANE_BUNDLES.end() ? 2 : 3;
}

std::string BundleMgr::getBundleVersionString(const ComponentVersionAdd& v) {
  if (!v.versionText.empty()) {
    return v.versionText;
  }
  std::string text = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (v.branch == "master") {
    return text;
  }
  if (!v.branch.empty()) {
    text += "-" + v.branch;
  }
  return text + "." + std::to_string(v.build);
}

void BundleMgr::copyData(const ComponentVersionAdd& version, const std::string& versionString,
                         ComponentVersion2& stored) {
  // The assignment replaces just the ComponentVersionAdd part of the record. It has to come first:
  // it also overwrites versionText, and the type below is derived from the bundleName it has just
  // copied.
  static_cast<ComponentVersionAdd&>(stored) = version;
  stored.versionText = versionString;
  stored.active = false;
  stored.type = getBundleType(stored.bundleName);
}

// The caller must hold m_lock. An empty list counts as all active.
bool BundleMgr::allActiveLocked() const {
  return std::all_of(m_bundles.begin(), m_bundles.end(), [](const ComponentVersion2& b) { return b.active; });
}

bool BundleMgr::allBundlesAreActive() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return allActiveLocked();
}

std::vector<ComponentVersion2> BundleMgr::getBundleVersions() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_bundles;
}

bool BundleMgr::addBundle(const ComponentVersionAdd& version) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const std::string versionString = getBundleVersionString(version);
  auto it = std::find_if(m_bundles.begin(), m_bundles.end(),
                         [&](const ComponentVersion2& b) { return b.bundleName == version.bundleName; });
  if (it == m_bundles.end()) {
    MOV_TRACE_MSG("Bundle %s is added (new installed version: %s)", version.bundleName.c_str(),
                  versionString.c_str());
    ComponentVersion2 record;
    copyData(version, versionString, record);
    record.active = true;
    m_bundles.push_back(record);
    return true;
  }
  if (it->active) {
    MOV_TRACE_ERR("Bundle %s already added (existing version: %s; new version: %s)", version.bundleName.c_str(),
                  it->versionText.c_str(), versionString.c_str());
    return false;
  }
  MOV_TRACE_MSG("Bundle %s is updated (uninstalled version: %s; new installed version: %s)",
                version.bundleName.c_str(), it->versionText.c_str(), versionString.c_str());
  // The old version text is overwritten here, so the message above has to be written first.
  copyData(version, versionString, *it);
  it->active = true;
  if (allActiveLocked()) {
    MOV_TRACE_MSG("Set flag for LOAD/SAVE possible again");
  }
  return true;
}

bool BundleMgr::removeBundle(const char* name) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // A std::string must not be built from a null pointer, so null becomes an empty key.
  const std::string key = name != nullptr ? name : "";
  auto it = std::find_if(m_bundles.begin(), m_bundles.end(),
                         [&](const ComponentVersion2& b) { return b.bundleName == key; });
  if (it == m_bundles.end()) {
    MOV_TRACE_MSG("Bundle %s cannot be removed; it was never added", key.c_str());
    return false;
  }
  if (!it->active) {
    MOV_TRACE_ERR("Bundle %s already have been removed", key.c_str());
    return false;
  }
  // The cleanup runs while the record is still active and m_lock is held; the mutex is recursive,
  // so calls back into this class from the same thread do not block.
  if ((it->type == 2 || it->type == 3) && m_system != nullptr) {
    m_system->cleanUpWholeSystem();
  }
  it->active = false;
  return true;
}

}  // namespace motion::core

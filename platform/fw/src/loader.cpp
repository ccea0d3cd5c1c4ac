// A bundle folder: its manifest, then its library, which must lie inside
// the folder.

#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "platform/fw/framework.h"

namespace fw {

namespace {

std::string canonical(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return "";
  return resolved;
}

std::string dlText() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown dynamic loader error";
}

}  // namespace

bool loadBundleFolder(const std::string& root, BundleDefinition& definition, std::string& error) {
  struct stat info {};
  if (root.empty() || stat(root.c_str(), &info) != 0) {
    error = "bundle folder " + root + " does not exist";
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    error = root + " is not a folder";
    return false;
  }
  const std::string folder = canonical(root);
  if (folder.empty()) {
    error = "cannot resolve bundle folder " + root;
    return false;
  }
  Manifest manifest;
  if (!readManifest(folder, manifest, error)) return false;
  const auto library = manifest.find(MANIFEST_LIBRARY);
  if (library == manifest.end() || library->second.empty()) {
    error = folder + "/" + MANIFEST_FILE_NAME + ": no " + MANIFEST_LIBRARY;
    return false;
  }
  const std::string& file = library->second;
  if (file.find('/') != std::string::npos || file == "." || file == "..") {
    error = folder + "/" + MANIFEST_FILE_NAME + ": library '" + file + "' is not a file name inside the bundle folder";
    return false;
  }
  const std::string path = canonical(folder + "/" + file);
  if (path.empty() || path.rfind(folder + "/", 0) != 0) {
    error = "library " + folder + "/" + file + " is missing or lies outside the bundle folder";
    return false;
  }
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "library " + path + " is not a regular file";
    return false;
  }
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = "cannot load " + path + ": " + dlText();
    return false;
  }
  auto entry = [&](const char* name) -> void* {
    dlerror();
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr && error.empty()) error = "library " + path + " has no entry point: " + dlText();
    return symbol;
  };
  error.clear();
  void* create = entry(FW_BUNDLE_ENTRY_CREATE);
  void* start = entry(FW_BUNDLE_ENTRY_START);
  void* stop = entry(FW_BUNDLE_ENTRY_STOP);
  void* destroy = entry(FW_BUNDLE_ENTRY_DESTROY);
  if (!error.empty()) {
    dlclose(handle);
    return false;
  }
  definition = BundleDefinition{};
  definition.root = folder;
  definition.manifest = std::move(manifest);
  definition.create = reinterpret_cast<fw_bundle_create_fn>(create);
  definition.start = reinterpret_cast<fw_bundle_step_fn>(start);
  definition.stop = reinterpret_cast<fw_bundle_step_fn>(stop);
  definition.destroy = reinterpret_cast<fw_bundle_step_fn>(destroy);
  definition.library = handle;
  return true;
}

}  // namespace fw

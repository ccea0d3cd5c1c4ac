// The C functions bundles read their context through.

#include "fw/bundle_context.h"

#include "core.h"
#include "fw/bundle_entry.h"

extern "C" {

// First step of the chain from context to bundle, archive, revision and then root or manifest.
// Each handle is a member of one owner record and points back to it, so nothing is allocated, the
// caller frees nothing, and the handles are valid only while that record lives.
fw_status_t bundleContext_getBundle(fw_bundle_context* context, fw_bundle** bundle) {
  if (context == nullptr || bundle == nullptr || context->owner == nullptr) return FW_ILLEGAL_ARGUMENT;
  *bundle = &context->owner->handle;
  return FW_OK;
}

fw_status_t bundle_getArchive(fw_bundle* bundle, fw_bundle_archive** archive) {
  if (bundle == nullptr || archive == nullptr || bundle->owner == nullptr) return FW_ILLEGAL_ARGUMENT;
  *archive = &bundle->owner->archive;
  return FW_OK;
}

fw_status_t bundleArchive_getCurrentRevision(fw_bundle_archive* archive, fw_bundle_revision** revision) {
  if (archive == nullptr || revision == nullptr || archive->owner == nullptr) return FW_ILLEGAL_ARGUMENT;
  *revision = &archive->owner->revision;
  return FW_OK;
}

fw_status_t bundleRevision_getRoot(fw_bundle_revision* revision, const char** root) {
  if (revision == nullptr || root == nullptr || revision->owner == nullptr) return FW_ILLEGAL_ARGUMENT;
  const std::string& path = revision->owner->definition.root;
  // A bundle without a folder, such as one defined in process, gets a null root and FW_NOT_FOUND,
  // which differs from the status for a bad argument.
  if (path.empty()) {
    *root = nullptr;
    return FW_NOT_FOUND;
  }
  *root = path.c_str();
  return FW_OK;
}

fw_status_t bundleRevision_getManifest(fw_bundle_revision* revision, fw_manifest** manifest) {
  if (revision == nullptr || manifest == nullptr || revision->owner == nullptr) return FW_ILLEGAL_ARGUMENT;
  *manifest = &revision->owner->manifest;
  return FW_OK;
}

// Null stands for a missing key as well as for a bad argument. A header present with an empty
// value gives an empty string instead. The text belongs to the manifest map and must not be freed.
const char* manifest_getValue(fw_manifest* manifest, const char* key) {
  if (manifest == nullptr || key == nullptr || manifest->owner == nullptr) return nullptr;
  const fw::Manifest& values = manifest->owner->definition.manifest;
  const auto found = values.find(key);
  return found != values.end() ? found->second.c_str() : nullptr;
}

// An unknown name is no error: the status is FW_OK and the value null, so callers have to check
// the value as well as the status.
fw_status_t bundleContext_getProperty(fw_bundle_context* context, const char* name, const char** value) {
  if (context == nullptr || name == nullptr || value == nullptr || context->owner == nullptr ||
      context->owner->core == nullptr) {
    return FW_ILLEGAL_ARGUMENT;
  }
  const auto& properties = context->owner->core->properties;
  const auto found = properties.find(name);
  *value = found != properties.end() ? found->second.c_str() : nullptr;
  return FW_OK;
}

// Keeps one text per bundle, so a later report replaces an earlier one. With a null argument
// nothing is recorded.
void bundleContext_reportFailure(fw_bundle_context* context, const char* text) {
  if (context == nullptr || context->owner == nullptr || text == nullptr) return;
  context->owner->reportedFailure = text;
}

}  // extern "C"

namespace fw::dm::detail {

// The manager stays owned by the bundle record; the pointer is only lent. For a null result
// platformBundle_create returns FW_ILLEGAL_ARGUMENT before any activator is made.
DependencyManager* dependencyManagerOf(fw_bundle_context* context) {
  if (context == nullptr || context->owner == nullptr) return nullptr;
  return context->owner->manager.get();
}

}  // namespace fw::dm::detail

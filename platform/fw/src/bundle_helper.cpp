/*
 * Follows the framework's C handles from a bundle context to the bundle, its archive and its
 * current revision, then reads the manifest name or the root path from that revision. Each handle
 * is needed for the next call, so the first failure prints a message and ends the walk with null,
 * which the string-returning functions turn into an empty string. Apart from that walk it prints a
 * line announcing a call and reads a positive size from a framework property.
 */
#include "fw/bundle_helper.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

void printStatus(fw_status_t status, const char* what) {
  std::printf("Error '%d' %s\n", status, what);
  std::fflush(stdout);
}

}  // namespace

fw_bundle_revision* BundleHelper::getCurrentRevision() const {
  if (m_helperContext == nullptr) {
    std::printf("Error, invalid bundle context.\n");
    std::fflush(stdout);
    return nullptr;
  }
  fw_bundle* bundle = nullptr;
  fw_status_t status = bundleContext_getBundle(m_helperContext, &bundle);
  // Status and pointer are both checked, so a call that answers FW_OK but leaves the handle null
  // ends the walk too.
  if (status != FW_OK || bundle == nullptr) {
    printStatus(status, "while getting bundle context.");
    return nullptr;
  }
  fw_bundle_archive* archive = nullptr;
  status = bundle_getArchive(bundle, &archive);
  if (status != FW_OK || archive == nullptr) {
    printStatus(status, "while getting archive information.");
    return nullptr;
  }
  fw_bundle_revision* revision = nullptr;
  status = bundleArchive_getCurrentRevision(archive, &revision);
  if (status != FW_OK || revision == nullptr) {
    printStatus(status, "while getting archive revision information.");
    return nullptr;
  }
  return revision;
}

const char* BundleHelper::getBundleName() const {
  fw_bundle_revision* revision = getCurrentRevision();
  if (revision == nullptr) return nullptr;
  fw_manifest* manifest = nullptr;
  const fw_status_t status = bundleRevision_getManifest(revision, &manifest);
  if (status != FW_OK || manifest == nullptr) {
    printStatus(status, "while getting manifest.");
    return nullptr;
  }
  const char* name = manifest_getValue(manifest, "Bundle-Name");
  if (name == nullptr) {
    std::printf("Error '%d' while getting manifest value '%s'.\n", status, "Bundle-Name");
    std::fflush(stdout);
  }
  return name;
}

std::string bundleRootPathOf(const BundleHelper& helper) {
  fw_bundle_revision* revision = helper.getCurrentRevision();
  if (revision == nullptr) return "";
  const char* root = nullptr;
  const fw_status_t status = bundleRevision_getRoot(revision, &root);
  if (status != FW_OK || root == nullptr) {
    printStatus(status, "while getting bundle root path.");
    return "";
  }
  return root;
}

std::string bundleNameOf(const BundleHelper& helper) {
  const char* name = helper.getBundleName();
  return name != nullptr ? name : "";
}

void announceCall(const char* bundleName, const char* className, const char* operation) {
  std::printf("call of '%s: %s::%s'...\n", bundleName != nullptr ? bundleName : "", className != nullptr ? className : "",
              operation != nullptr ? operation : "");
  std::fflush(stdout);
}

// Writes value only for Set and text only for Invalid, so a caller can preset a default and quote
// the refused text in its own message.
SizeProperty readPositiveSizeProperty(fw_bundle_context* context, const char* name, std::size_t& value,
                                      std::string& text) {
  const char* raw = nullptr;
  if (bundleContext_getProperty(context, name, &raw) != FW_OK || raw == nullptr) return SizeProperty::Absent;
  std::size_t parsed = 0;
  const char* end = raw + std::strlen(raw);
  const auto [ptr, ec] = std::from_chars(raw, end, parsed);
  // The whole text must be one positive decimal number: "64" is taken, "64k" stops before the end,
  // "-1" and an empty text parse nothing, an overflow sets ec, and "0" parses but is refused.
  if (ec != std::errc() || ptr != end || ptr == raw || parsed == 0) {
    text = raw;
    return SizeProperty::Invalid;
  }
  value = parsed;
  return SizeProperty::Set;
}

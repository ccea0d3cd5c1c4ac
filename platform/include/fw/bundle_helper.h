#pragma once
// Bundle name and root folder of a bundle, read through its bundle
// context, with the console texts every bundle writes when a step fails.
// Linked from platform_fw by every bundle.

#include <cstddef>
#include <string>

#include "fw/bundle_context.h"

class BundleHelper {
 public:
  explicit BundleHelper(fw_bundle_context* context) : m_helperContext(context) {}

  // The current revision of the bundle's archive, or null after a message
  // on standard output.
  fw_bundle_revision* getCurrentRevision() const;
  // The manifest value "Bundle-Name", or null after a message on standard
  // output. The text belongs to the framework and stays unchanged while
  // the bundle is installed; callers copy it.
  const char* getBundleName() const;

 private:
  fw_bundle_context* m_helperContext;
};

// The root folder of the helper's current revision; empty (after a message)
// when it cannot be determined.
std::string bundleRootPathOf(const BundleHelper& helper);
// The helper's getBundleName as text, empty when it cannot be determined.
std::string bundleNameOf(const BundleHelper& helper);

// Console announcement "call of '<bundle>: <class>::<operation>'..." on
// standard output; a null text is written as nothing.
void announceCall(const char* bundleName, const char* className, const char* operation);

// A host setting that bounds what clients can make a bundle hold.
enum class SizeProperty { Absent, Set, Invalid };
// Reads the framework property `name` as a positive whole number into
// `value`; Invalid (value unchanged, `text` the property's text) when it is
// no positive number, Absent when the host does not set it.
SizeProperty readPositiveSizeProperty(fw_bundle_context* context, const char* name, std::size_t& value,
                                      std::string& text);

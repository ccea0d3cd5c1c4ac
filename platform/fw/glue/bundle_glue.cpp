// Compiled into every bundle library: the framework's entry points around
// the bundle's DmActivator::create. No exception leaves a bundle.

#include <exception>
#include <string>

#include "fw/bundle_entry.h"
#include "fw/dm/dm_activator.h"

namespace fw::dm::detail {
// The bundle's dependency manager, from the framework.
DependencyManager* dependencyManagerOf(fw_bundle_context* context);
}  // namespace fw::dm::detail

namespace {

// Runs one lifecycle step and turns an exception into a status, because the callers are C entry
// points. The status of a step that does not throw is passed through unchanged.
template <class Step>
fw_status_t guarded(fw_bundle_context* context, const char* what, Step step) {
  try {
    return step();
  } catch (const std::exception& e) {
    bundleContext_reportFailure(context, (std::string(what) + " threw: " + e.what()).c_str());
  } catch (...) {
    bundleContext_reportFailure(context, (std::string(what) + " threw").c_str());
  }
  // Reached only after an exception; the reported text is what tells it apart from a bad argument.
  return FW_ILLEGAL_ARGUMENT;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) fw_status_t platformBundle_create(fw_bundle_context* context,
                                                                                    void** userData) {
  return guarded(context, "DmActivator::create", [&]() -> fw_status_t {
    fw::dm::DependencyManager* manager = fw::dm::detail::dependencyManagerOf(context);
    if (manager == nullptr || userData == nullptr) return FW_ILLEGAL_ARGUMENT;
    // The bundle's own definition of create is called here, and it may throw or return null; both
    // end as a reported failure and leave userData unset.
    fw::dm::DmActivator* activator = fw::dm::DmActivator::create(*manager);
    if (activator == nullptr) {
      bundleContext_reportFailure(context, "DmActivator::create made no activator");
      return FW_ILLEGAL_ARGUMENT;
    }
    *userData = activator;
    return FW_OK;
  });
}

extern "C" __attribute__((visibility("default"))) fw_status_t platformBundle_start(void* userData,
                                                                                   fw_bundle_context* context) {
  return guarded(context, "Activator::init", [&]() -> fw_status_t {
    // The cast must name the same type that create stored as void*. An activator may have several
    // bases, as one that also derives from BundleHelper does, and a cast to another base could
    // give a wrong address.
    static_cast<fw::dm::DmActivator*>(userData)->init();
    return FW_OK;
  });
}

extern "C" __attribute__((visibility("default"))) fw_status_t platformBundle_stop(void* userData,
                                                                                  fw_bundle_context* context) {
  return guarded(context, "Activator::deinit", [&]() -> fw_status_t {
    static_cast<fw::dm::DmActivator*>(userData)->deinit();
    return FW_OK;
  });
}

// Ends the ownership that platformBundle_create passed out through userData, so the pointer must
// not be used in any step afterwards. Deleting a null pointer does nothing and still gives FW_OK.
extern "C" __attribute__((visibility("default"))) fw_status_t platformBundle_destroy(void* userData,
                                                                                     fw_bundle_context* context) {
  return guarded(context, "deleting the activator", [&]() -> fw_status_t {
    delete static_cast<fw::dm::DmActivator*>(userData);
    return FW_OK;
  });
}

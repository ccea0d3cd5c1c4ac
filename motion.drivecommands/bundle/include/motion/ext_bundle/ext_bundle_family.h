#pragma once
// What the motion extension bundles share: the services they require with
// their names and ranges, the announcement lines, the hand-over of the
// bundle's root path and name, and the declaration of a dependency in the
// family's form (required with the suspend strategy; the trace service
// optional with the locking strategy).

#include <string>

#include "fw/bundle_helper.h"
#include "fw/dm/dependency_manager.h"

namespace motion::ext_bundle {

struct ServiceRef {
  const char* name;
  const char* range;
};

// Each bundle keeps its own copy: none of them is part of what a bundle
// library shows.
[[gnu::visibility("hidden")]] inline constexpr ServiceRef CMD{"com.velorkelvane.motion.cmd.c", "[3.0.0,4.0.0)"};
[[gnu::visibility("hidden")]] inline constexpr ServiceRef CMD2{"com.velorkelvane.motion.cmd2.c", "[1.10.0,2.0.0)"};
[[gnu::visibility("hidden")]] inline constexpr ServiceRef SYS{"com.velorkelvane.motion.sys.c", "[1.1.0,2.0.0)"};
[[gnu::visibility("hidden")]] inline constexpr ServiceRef SYS2{"com.velorkelvane.motion.sys2.c", "[1.3.0,2.0.0)"};
[[gnu::visibility("hidden")]] inline constexpr ServiceRef DATA{"com.velorkelvane.motion.data.c", "[1.11.0,2.0.0)"};
[[gnu::visibility("hidden")]] inline constexpr ServiceRef EXT{"com.velorkelvane.motion.extension", "[1.0.0,2.0.0)"};
[[gnu::visibility("hidden")]] inline constexpr ServiceRef DL{"com.velorkelvane.comm.datalayer.factory", "[2.0.0,3.0.0)"};
[[gnu::visibility("hidden")]] inline constexpr ServiceRef PST{"com.velorkelvane.comm.datalayer.persistence", "[2.0.0,3.0.0)"};
[[gnu::visibility("hidden")]] inline constexpr ServiceRef SCHED{"com.velorkelvane.common.scheduler", "[1.1.0,2.0.0)"};
[[gnu::visibility("hidden")]] inline constexpr ServiceRef TRACE{"com.velorkelvane.common.log.trace.realtime3", "[1.0.0,2.0.0)"};
[[gnu::visibility("hidden")]] inline constexpr ServiceRef DIAG{"com.velorkelvane.common.log.diagnosis4", "[1.0.0,2.0.0)"};
[[gnu::visibility("hidden")]] inline constexpr ServiceRef SMGR{"com.velorkelvane.script.manager", "[5.0.0,6.0.0)"};

// The bundle's root path and name as the activator hands them on; each is
// empty when it cannot be determined (the helper has said why).
struct BundleIdentity {
  std::string path;
  std::string name;
};
[[gnu::visibility("hidden")]] inline BundleIdentity identityOf(const BundleHelper& helper) {
  return {bundleRootPathOf(helper), bundleNameOf(helper)};
}

// The same for the activators that first announce themselves with the
// bundle name: the name, the announcement, then the root path, so that a
// root path that cannot be determined is reported after the announcement.
template <class Announce>
[[gnu::visibility("hidden")]] BundleIdentity announcedIdentityOf(const BundleHelper& helper, Announce&& announce) {
  BundleIdentity identity;
  identity.name = bundleNameOf(helper);
  announce(identity.name);
  identity.path = bundleRootPathOf(helper);
  return identity;
}

// "call of '<bundle name>: Activator::<operation>'..." on standard output.
[[gnu::visibility("hidden")]] inline void announceActivator(const std::string& bundleName, const char* operation) {
  announceCall(bundleName.c_str(), "Activator", operation);
}

// A kernel C table the extension cannot run without.
template <class I, class T>
[[gnu::visibility("hidden")]] fw::dm::TableDependency<T, I>& requireTable(fw::dm::Component<T>& component, const ServiceRef& service) {
  return component.template addTableDependency<I>(service.name)
      .setVersionRange(service.range)
      .setRequired(true)
      .setStrategy(fw::dm::UpdateStrategy::suspend);
}

// A service interface the extension cannot run without.
template <class I, class T>
[[gnu::visibility("hidden")]] fw::dm::InterfaceDependency<T, I>& requireService(fw::dm::Component<T>& component, const ServiceRef& service) {
  return component.template addServiceDependency<I>(service.name)
      .setVersionRange(service.range)
      .setRequired(true)
      .setStrategy(fw::dm::UpdateStrategy::suspend);
}

// The trace service: taken when it is there, delivered while running.
template <class I, class T>
[[gnu::visibility("hidden")]] fw::dm::InterfaceDependency<T, I>& optionalTrace(fw::dm::Component<T>& component) {
  return component.template addServiceDependency<I>(TRACE.name)
      .setVersionRange(TRACE.range)
      .setRequired(false)
      .setStrategy(fw::dm::UpdateStrategy::locking);
}

}  // namespace motion::ext_bundle

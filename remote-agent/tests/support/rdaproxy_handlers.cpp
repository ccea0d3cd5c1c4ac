// The remote-access proxy's app handlers as the agent's tests see them.
#include <map>
#include <mutex>

#include "../../pkg/rdaproxy/rdaproxy_seam.h"

namespace {
using orvanet::rdaproxy::AppHandler;

struct Seen {
  std::string app;
  bool localProxy = false;
};

std::mutex handlersMutex;
std::map<const AppHandler*, Seen>& handlersLocked() {
  static std::map<const AppHandler*, Seen> table;
  return table;
}

Seen seen(const AppHandler& handler) {
  std::lock_guard lock(handlersMutex);
  auto it = handlersLocked().find(&handler);
  return it == handlersLocked().end() ? Seen{} : it->second;
}
}  // namespace

std::string orvanet::rdaproxy::seam::appName(AppHandler& handler) { return seen(handler).app; }
bool orvanet::rdaproxy::seam::hasLocalProxy(AppHandler& handler) { return seen(handler).localProxy; }

extern "C" void orvanet_rdaproxy_handler_seam(const AppHandler* handler, const std::string* app, bool localProxy) {
  std::lock_guard lock(handlersMutex);
  if (app == nullptr) handlersLocked().erase(handler);
  else handlersLocked()[handler] = Seen{*app, localProxy};
}

const orvanet::rdaproxy::seam::Settings*& orvanet::rdaproxy::seam::pendingSettings() {
  static thread_local const Settings* pending = nullptr;
  return pending;
}

extern "C" void orvanet_rdaproxy_settings_seam(orvanet::rdaproxy::seam::Settings* settings) {
  if (const auto* pending = orvanet::rdaproxy::seam::pendingSettings()) *settings = *pending;
}

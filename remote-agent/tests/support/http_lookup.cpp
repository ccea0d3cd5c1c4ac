// The host name lookups of the HTTP transport as the agent's tests set them.
#include <condition_variable>
#include <map>
#include <mutex>

#include "../../pkg/openapi/http_client_seam.h"

namespace {

struct Lookups {
  std::mutex lock;
  std::condition_variable changed;
  std::map<std::string, orvanet::openapi::seam::Lookup> settings;
  long released = 0;  // resets so far
  int held = 0;
  int count = 0;
};

Lookups& state() {
  static Lookups* all = new Lookups;  // lookup threads may outlive a test
  return *all;
}

}  // namespace

void orvanet::openapi::seam::setLookup(const std::string& name, Lookup how) {
  Lookups& l = state();
  std::lock_guard<std::mutex> guard(l.lock);
  l.settings[name] = std::move(how);
}

void orvanet::openapi::seam::resetLookups() {
  Lookups& l = state();
  std::unique_lock<std::mutex> guard(l.lock);
  ++l.released;
  l.settings.clear();
  l.count = 0;
  l.changed.notify_all();
  l.changed.wait(guard, [&l] { return l.held == 0; });
}

int orvanet::openapi::seam::lookups() {
  Lookups& l = state();
  std::lock_guard<std::mutex> guard(l.lock);
  return l.count;
}

extern "C" bool orvanet_openapi_lookup_seam(std::string* name, std::vector<std::string>* addresses) {
  Lookups& l = state();
  std::unique_lock<std::mutex> guard(l.lock);
  ++l.count;
  const auto it = l.settings.find(*name);
  if (it == l.settings.end()) return false;
  const orvanet::openapi::seam::Lookup how = it->second;
  if (how.stall) {
    ++l.held;
    const long at = l.released;
    l.changed.wait(guard, [&l, at] { return l.released != at; });
    --l.held;
    l.changed.notify_all();
    addresses->clear();
    return true;
  }
  if (!how.instead.empty()) {
    *name = how.instead;
    return false;
  }
  *addresses = how.addresses;
  return true;
}

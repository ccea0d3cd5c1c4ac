#pragma once
// A host that a test starts finds the test's identity-manager stand-in
// through the address hook the test preloads into it; the hook answers the
// address in COMM_IDM_CLIENT_ADDRESS.

#include <cstdlib>
#include <map>
#include <string>

namespace testing_support {

// The environment entries that preload the hook library `hook` into a child.
inline std::map<std::string, std::string> idmAddressPreload(const std::string& hook) {
  std::map<std::string, std::string> env;
  const char* preload = std::getenv("LD_PRELOAD");
  env["LD_PRELOAD"] = preload != nullptr && *preload != '\0' ? hook + ":" + preload : hook;
  // A sanitizer build wants its runtime first; the hook needs none of it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + (asan != nullptr && *asan != '\0' ? ":" : "") +
                        "verify_asan_link_order=0";
  return env;
}

// The same, put into this process's environment for the children it starts.
inline void setIdmAddressPreload(const std::string& hook) {
  static bool done = false;
  if (done) return;
  done = true;
  for (const auto& [name, value] : idmAddressPreload(hook)) setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace testing_support

#pragma once

// What the agent's own tests change of the HTTP transport; not part of its
// interface.

#include <string>
#include <vector>

namespace orvanet::openapi::seam {

// How the host name lookups of exchanges with a limit go for a name, in the
// test programs that define these (and the hook below).
struct Lookup {
  bool stall = false;                  // held until resetLookups(), then not found
  std::string instead;                 // the system looks up this name in its place
  std::vector<std::string> addresses;  // else the answer, in this order
};
void setLookup(const std::string& name, Lookup how);
// Lets every held lookup go, forgets every setting and the count; returns
// once no lookup is held any more.
void resetLookups();
// Lookups that reached the hook since the last reset.
int lookups();

}  // namespace orvanet::openapi::seam

// Defined only by test programs: runs in the lookup's thread before the
// system looks up `name`; it may hold there, change the name, or answer
// itself (true, with the addresses; none means not found).
extern "C" bool orvanet_openapi_lookup_seam(std::string* name, std::vector<std::string>* addresses)
    __attribute__((weak));

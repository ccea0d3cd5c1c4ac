#pragma once
// Where the data-layer systems of a test keep their configurations. The
// product takes SNAP_COMMON (else the working folder); a test gives each
// system a folder of its own instead, so that tests running at the same
// time never share one.

#include <string>

namespace testing_support {

// Systems made with `systemBasePath` (as the system holds it: an empty base
// path is the temporary folder) keep their configurations below `folder`;
// an empty folder takes SNAP_COMMON again.
void setPersistenceFolder(const std::string& systemBasePath, const std::string& folder);

}  // namespace testing_support

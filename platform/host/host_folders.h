#pragma once

// The folders the host keeps its endpoints, locks and data in: they must be
// its own, since whoever can rename or replace an entry there can redirect
// what the host writes (a link in place of a data folder, a folder swapped
// while an endpoint is bound).

#include <string>

namespace platform::host {

// Creates `path` and its missing parents (mode 0750, whatever the umask),
// then accepts it only as a folder, not a link, of this process's user that
// nobody else can write into (others may write only where the sticky bit
// keeps them to their own entries), below folders that only root and this
// user can change in the same sense: whoever may write into a parent could
// rename the folder away and put his own in its place. The folders are
// checked, made and opened through descriptors, each below the one before.
// `what` names the folder in the error, which also tells the fix.
bool prepareOwnFolder(const std::string& path, const std::string& what, std::string& error);

// Whether a running broker holds the lock of this base folder.
bool brokerLockHeld(const std::string& baseDir);

}  // namespace platform::host

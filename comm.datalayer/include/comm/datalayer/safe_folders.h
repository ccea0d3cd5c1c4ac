#pragma once

// Folders whose entries nobody else can swap: whoever may write into a
// folder (or owns it, and so may change its mode) can rename what lies in
// it away and put something of his own in its place.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace comm::datalayer {

// Whether somebody but this process's user and root may rename or replace
// entries of the folder `st` describes; the sticky bit keeps others to
// their own entries.
[[gnu::visibility("hidden")]] bool othersCanReplace(const struct stat& st);

// The first folder on the way that failed.
struct UnsafeFolder {
  std::string path;
  int error = 0;  // errno when it could not be opened, else 0
  mode_t mode = 0;
  uid_t owner = 0;
};

// Opens the real folder of `path` through each folder from the root down,
// every one checked before the next is opened below it; a read-only
// descriptor of it, or -1 with `unsafe` filled.
int openSafeFolderChain(const std::string& path, UnsafeFolder& unsafe);

// The first link in `folder` or below it (links are not followed); empty
// when there is none or no such folder. A configuration to be loaded from
// there would have files skipped or refused and still count as loaded.
std::string firstLinkBelow(const std::string& folder);

}  // namespace comm::datalayer

#pragma once

// The address pattern tree as tests look at it: its root, to see what
// removals left of it, and the listing of the whole tree from there.

#include <string>

#include "tree_pattern_map.h"

namespace comm::datalayer {

struct TreePatternMapTestAccess {
  template <typename T>
  static const typename TreePatternMap<T>::Node* root(const TreePatternMap<T>& tree) {
    return &tree.root;
  }
  // Every stored (id, item) pair, listed from the root.
  template <typename T>
  static void retrieveAll(const TreePatternMap<T>& tree, typename TreePatternMap<T>::IdList& pairs) {
    std::string path;
    tree.retrieveIds(pairs, &tree.root, path);
  }
};

}  // namespace comm::datalayer

#pragma once

// Test access to the address pattern tree: its root, to see what removals
// left of it, and the listing of the whole tree from there.

#include <string>

#include "tree_pattern_map.h"

namespace comm::datalayer {

struct TreePatternMapTestAccess {
  template <typename T>
  static const typename TreePatternMap<T>::Node* root(const TreePatternMap<T>& tree) {
    return &tree.m_root;
  }
  // Every stored (id, item) pair, listed from the root.
  template <typename T>
  static void retrieveAll(const TreePatternMap<T>& tree, typename TreePatternMap<T>::IdList& pairs) {
    std::string path;
    tree.retrieveIds(pairs, &tree.m_root, path);
  }
};

}  // namespace comm::datalayer

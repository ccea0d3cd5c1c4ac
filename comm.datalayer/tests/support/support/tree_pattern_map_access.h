#pragma once

// Test access to the address pattern tree: its root, to see what removals
// left of it.

#include "tree_pattern_map.h"

namespace comm::datalayer {

struct TreePatternMapTestAccess {
  template <typename T>
  static const typename TreePatternMap<T>::Node* root(const TreePatternMap<T>& tree) {
    return &tree.m_root;
  }
};

}  // namespace comm::datalayer

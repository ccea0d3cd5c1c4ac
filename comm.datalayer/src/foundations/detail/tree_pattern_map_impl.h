/*
 * Stores items under separator-divided ids in a tree with one node per segment, where "*" and "**"
 * have slots of their own beside the named children. A lookup walks the id segment by segment and
 * carries a list of candidate nodes, because a name and wildcards can match at the same time. The
 * order of that list decides which item wins. Adding and removing follow the id literally instead,
 * and m_itemUse counts how often an item is stored so that sharing can be refused.
 */
#pragma once

// Template bodies of TreePatternMap; included at the end of its header.

#include <algorithm>
#include <array>

namespace comm::datalayer {

template <typename T>
void TreePatternMap<T>::Node::removeChild(Node* child) {
  auto it = std::find_if(children.begin(), children.end(),
                         [child](const std::unique_ptr<Node>& c) { return c.get() == child; });
  if (it != children.end()) {
    // The index key is a view of the child's own name, so it must go before the child does;
    // afterwards the view would dangle.
    childIndex.erase(std::string_view((*it)->name));
    children.erase(it);
  } else if (singleWildcard.get() == child) {
    singleWildcard.reset();
  } else if (multiWildcard.get() == child) {
    multiWildcard.reset();
  }
}

template <typename T>
const typename TreePatternMap<T>::Node* TreePatternMap<T>::Node::findChild(std::string_view segment) const {
  auto it = childIndex.find(segment);
  return it == childIndex.end() ? nullptr : it->second;
}

template <typename T>
typename TreePatternMap<T>::Node* TreePatternMap<T>::Node::findChild(std::string_view segment) {
  auto it = childIndex.find(segment);
  return it == childIndex.end() ? nullptr : it->second;
}

// Keeps children and childIndex in step. The index key views the name inside the heap-allocated
// node, so it stays valid when the vector grows and moves its pointers.
template <typename T>
typename TreePatternMap<T>::Node* TreePatternMap<T>::Node::appendChild(std::string_view segment) {
  children.push_back(std::make_unique<Node>(segment));
  Node* child = children.back().get();
  try {
    childIndex.emplace(std::string_view(child->name), child);
  } catch (...) {
    // If indexing fails, the new node is taken out again; otherwise children would hold a node
    // that findChild can't see.
    children.pop_back();
    throw;
  }
  return child;
}

template <typename T>
bool TreePatternMap<T>::isValidId(std::string_view id) const {
  if (id.empty()) {
    return false;
  }
  size_t start = 0;
  while (true) {
    size_t end = id.find(separator, start);
    const bool last = (end == std::string_view::npos);
    if (last) {
      end = id.size();
    }
    const std::string_view segment = id.substr(start, end - start);
    if (segment.empty()) {
      return false;
    }
    if (segment.find('*') != std::string_view::npos) {
      if (segment == "**") {
        if (!allowDoubleWildcard || !last) {
          return false;
        }
      } else if (segment != "*") {
        return false;
      }
    }
    if (last) {
      return true;
    }
    start = end + 1;
  }
}

template <typename T>
bool TreePatternMap<T>::addItem(std::string_view id, T item) {
  if (!isValidId(id)) {
    return false;
  }
  // Without sharing, an item already stored under another id is refused before the tree is
  // touched, so no empty nodes are left behind.
  if (!allowSharedItems) {
    auto used = m_itemUse.find(item);
    if (used != m_itemUse.end() && used->second > 0) {
      return false;
    }
  }
  // Valid ids map one to one onto tree paths, so the id is already stored
  // exactly when its path ends at a node with an item. Listing the whole
  // tree on every add would make filling a wide tree quadratic: a checker
  // walking 100000 nodes would never finish.
  Node* node = &root;
  size_t start = 0;
  while (true) {
    size_t end = id.find(separator, start);
    const bool last = (end == std::string_view::npos);
    if (last) {
      end = id.size();
    }
    const std::string_view segment = id.substr(start, end - start);
    Node* next = nullptr;
    if (segment.substr(0, 2) == "**") {
      if (!node->multiWildcard) {
        node->multiWildcard = std::make_unique<Node>(segment);
      }
      next = node->multiWildcard.get();
    } else if (segment.substr(0, 1) == "*") {
      if (!node->singleWildcard) {
        node->singleWildcard = std::make_unique<Node>(segment);
      }
      next = node->singleWildcard.get();
    } else {
      next = node->findChild(segment);
      if (next == nullptr) {
        next = node->appendChild(segment);
      }
    }
    node = next;
    if (last) {
      break;
    }
    start = end + 1;
  }
  // A taken node means the whole path existed already, so returning here has added no nodes.
  if (node->hasItem) {
    return false;
  }
  node->hasItem = true;
  node->item = item;
  // Counted even when sharing is allowed, so that forgetItem finds a matching entry on removal.
  ++m_itemUse[item];
  return true;
}

// Collects the nodes that accept one segment, for each candidate in the order named child, "*",
// "**". Callers rely on this order for precedence.
template <typename T>
void TreePatternMap<T>::matchSegment(const CandidateList& current, std::string_view segment, CandidateList& next,
                                     bool* viaWildcard) {
  for (const Node* node : current) {
    // Names are unique among the named children, so one hit is all of them.
    const Node* named = node->findChild(segment);
    const bool exact = (named != nullptr);
    if (exact) {
      next.push_back(named);
    }
    if (node->singleWildcard) {
      next.push_back(node->singleWildcard.get());
    }
    if (node->multiWildcard) {
      next.push_back(node->multiWildcard.get());
    }
    // A "**" node stays a candidate after it has matched, which lets it take in however many
    // segments follow.
    if (node->name.compare(0, 2, "**") == 0) {
      next.push_back(node);
    }
    // The flag is only ever raised, so the caller must set it to false beforehand.
    if (viaWildcard != nullptr && !exact && (node->singleWildcard || node->multiWildcard)) {
      *viaWildcard = true;
    }
  }
}

template <typename T>
bool TreePatternMap<T>::findItem(std::string_view id, T& item) const {
  std::array<const Node*, 2 * CANDIDATE_BUFFER> buffer;
  // The candidate lists live in the stack buffer, and the arena turns to the heap only when that
  // is used up. Buffer and arena are declared first so that they outlive the lists.
  std::pmr::monotonic_buffer_resource arena(buffer.data(), sizeof(buffer));
  CandidateList current(&arena);
  CandidateList next(&arena);
  current.reserve(CANDIDATE_BUFFER / 2);
  next.reserve(CANDIDATE_BUFFER / 2);
  current.push_back(&root);
  size_t start = 0;
  bool first = true;
  while (true) {
    // The first character always belongs to the first segment.
    const size_t from = (first && !id.empty()) ? 1 : start;
    size_t end = id.find(separator, from);
    const bool last = (end == std::string_view::npos);
    if (last) {
      end = id.size();
    }
    if (!step(current, next, id.substr(start, end - start), nullptr)) {
      return false;
    }
    if (last) {
      break;
    }
    start = end + 1;
    first = false;
  }
  for (const Node* node : current) {
    if (node->hasItem) {
      item = node->item;
      return true;
    }
  }
  return false;
}

// On a match the new candidates become current and the old list is reused for the next segment.
// Without one, current keeps its content.
template <typename T>
bool TreePatternMap<T>::step(CandidateList& current, CandidateList& next, std::string_view segment,
                             bool* viaWildcard) {
  next.clear();
  matchSegment(current, segment, next, viaWildcard);
  if (next.empty()) {
    return false;
  }
  current.swap(next);
  return true;
}

template <typename T>
template <typename Visit>
bool TreePatternMap<T>::resolve(std::string_view id, bool* viaWildcard, Visit&& visit) const {
  std::array<const Node*, 2 * CANDIDATE_BUFFER> buffer;
  std::pmr::monotonic_buffer_resource arena(buffer.data(), sizeof(buffer));
  CandidateList current(&arena);
  CandidateList next(&arena);
  current.reserve(CANDIDATE_BUFFER / 2);
  next.reserve(CANDIDATE_BUFFER / 2);
  current.push_back(&root);
  size_t start = 0;
  // A trailing separator adds no segment here, so "a/" resolves like "a", and an empty id visits
  // the root alone.
  while (start < id.size()) {
    size_t end = id.find(separator, start);
    if (end == std::string_view::npos) {
      end = id.size();
    }
    if (!step(current, next, id.substr(start, end - start), viaWildcard)) {
      return false;
    }
    start = end + 1;
  }
  return visit(static_cast<const CandidateList&>(current));
}

template <typename T>
bool TreePatternMap<T>::findChilds(std::string_view id, T& item, std::vector<std::string>& names, bool always,
                                   bool* viaWildcard, bool* wildcardBelow) const {
  item = T{};
  return resolve(id, viaWildcard, [&](const CandidateList& current) {
    bool spelledOut = false;
    for (const Node* node : current) {
      if (node->name.compare(0, 1, "*") != 0) {
        spelledOut = true;
      }
      for (const auto& child : node->children) {
        // Names are appended without clearing or comparing, so two candidates with a child of the
        // same name list it twice.
        names.push_back(child->name);
      }
      if (wildcardBelow != nullptr && (node->singleWildcard || node->multiWildcard)) {
        *wildcardBelow = true;
      }
      // T{} stands for "nothing found yet", so the first candidate that supplies another value
      // decides. A "*" child comes before a "**" child, and that before a "**" node's own item.
      if (item == T{}) {
        if (node->singleWildcard && node->singleWildcard->hasItem) {
          item = node->singleWildcard->item;
        } else if (node->multiWildcard && node->multiWildcard->hasItem) {
          item = node->multiWildcard->item;
        } else if (node->name.compare(0, 2, "**") == 0 && node->hasItem) {
          item = node->item;
        }
      }
    }
    // If only wildcards matched, the answer is false unless always is set, though names and item
    // may be filled by then.
    return always || spelledOut;
  });
}

// Looks one level below the id for a "*" child with an item; item stays untouched if there is
// none.
template <typename T>
bool TreePatternMap<T>::findListItem(std::string_view id, T& item) const {
  return resolve(id, nullptr, [&](const CandidateList& current) {
    for (const Node* node : current) {
      if (node->singleWildcard && node->singleWildcard->hasItem) {
        item = node->singleWildcard->item;
        return true;
      }
    }
    return false;
  });
}

template <typename T>
void TreePatternMap<T>::retrieveIds(IdList& pairs, const Node* node, std::string& path) const {
  if (node == nullptr) {
    return;
  }
  const bool isRoot = (node == &root);
  const size_t before = path.size();
  if (!isRoot) {
    path += node->name;
    if (node->hasItem) {
      pairs.emplace_back(path, node->item);
    }
    path += separator;
  }
  for (const auto& child : node->children) {
    retrieveIds(pairs, child.get(), path);
  }
  retrieveIds(pairs, node->multiWildcard.get(), path);
  retrieveIds(pairs, node->singleWildcard.get(), path);
  // One path buffer serves the whole recursion, so each level cuts off what it added before its
  // siblings are visited.
  path.resize(before);
}

template <typename T>
void TreePatternMap<T>::forgetItem(const Node* node) {
  auto used = m_itemUse.find(node->item);
  if (used != m_itemUse.end()) {
    if (--used->second == 0) {
      m_itemUse.erase(used);
    }
  }
}

// Returns true when the node holds nothing more and the parent may drop it, so empty branches
// vanish from the bottom up. Removing "a/b/c" also drops b and a, unless "a/b" has an item, where
// the pruning stops.
template <typename T>
bool TreePatternMap<T>::removeRecursive(Node* node, const std::vector<std::string>& segments, size_t depth) {
  if (node == nullptr || depth > segments.size()) {
    return false;
  }
  if (depth == segments.size()) {
    if (node->hasItem) {
      // Must run before the item is reset below, since forgetItem looks up the count by
      // node->item.
      forgetItem(node);
    }
    node->hasItem = false;
    node->item = T{};
  } else {
    const std::string& segment = segments[depth];
    Node* child = nullptr;
    if (segment == "**") {
      child = node->multiWildcard.get();
    } else if (segment == "*") {
      child = node->singleWildcard.get();
    } else {
      child = node->findChild(segment);
    }
    if (child != nullptr && removeRecursive(child, segments, depth + 1)) {
      node->removeChild(child);
    }
    if (node->hasItem) {
      return false;
    }
  }
  return node->children.empty() && !node->singleWildcard && !node->multiWildcard;
}

template <typename T>
void TreePatternMap<T>::removeItem(std::string_view id) {
  std::vector<std::string> segments;
  size_t start = 0;
  while (start < id.size()) {
    size_t end = id.find(separator, start);
    if (end == std::string_view::npos) {
      segments.emplace_back(id.substr(start));
      break;
    }
    segments.emplace_back(id.substr(start, end - start));
    start = end + 1;
  }
  T found{};
  if (findItem(id, found)) {
    removeRecursive(&root, segments, 0);
  }
}

}  // namespace comm::datalayer

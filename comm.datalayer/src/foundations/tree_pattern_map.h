#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace comm::datalayer {

// Store of items under node addresses and address patterns.
//
// Ids are segments joined by `separator`. A segment `*` matches exactly one
// segment of any text; `**`, allowed only as the last segment, matches one
// or more further segments. When several stored ids match an address, the
// first segment where they differ decides: an exact segment beats `*`, and
// `*` beats `**`.
//
// T is a pointer type; the map never owns or frees the items. No lock
// inside: the owner serialises every call, lookups included.
template <typename T>
class TreePatternMap {
  // Hash over segment text; transparent so lookups by string_view, string
  // or C string neither convert nor allocate.
  struct SegmentHash {
    using is_transparent = void;
    size_t operator()(std::string_view segment) const noexcept { return std::hash<std::string_view>{}(segment); }
  };

 public:
  // One segment of the tree; owns its name and its subtree.
  class Node {
   public:
    explicit Node(std::string_view segment) : name(segment) {}
    virtual ~Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Destroys a direct child (named or wildcard) and unlinks it.
    void removeChild(Node* child);

    std::string name;
    std::vector<std::unique_ptr<Node>> children;  // insertion order
    std::unique_ptr<Node> singleWildcard;         // child stored under `*`
    std::unique_ptr<Node> multiWildcard;          // child stored under `**`
    bool hasItem = false;
    T item{};

   private:
    friend class TreePatternMap;

    // The named child called `segment`, or null; constant time in the
    // number of children.
    [[gnu::visibility("hidden")]] const Node* findChild(std::string_view segment) const;
    [[gnu::visibility("hidden")]] Node* findChild(std::string_view segment);

    // Appends a new named child; the caller has made sure the name is new.
    [[gnu::visibility("hidden")]] Node* appendChild(std::string_view segment);

    // Named children by name; keys view the children's own names, which
    // stay put because nodes live on the heap and are never moved.
    std::unordered_map<std::string_view, Node*, SegmentHash, std::equal_to<>> childIndex;
  };

  using IdList = std::vector<std::pair<std::string, T>>;

  TreePatternMap() = default;
  virtual ~TreePatternMap() = default;
  TreePatternMap(const TreePatternMap&) = delete;
  TreePatternMap& operator=(const TreePatternMap&) = delete;

  // Validates the id, refuses an id already stored (and, unless shared
  // items are allowed, an item already stored) and stores the item.
  bool addItem(std::string_view id, T item);

  // Removes the item stored under the id as spelled and prunes empty nodes.
  void removeItem(std::string_view id);

  // Resolves a concrete address; on true `item` is the winning item, on
  // false `item` is untouched.
  bool findItem(std::string_view id, T& item) const;

  // Resolves `id` and appends the names of the named children of every
  // node it reaches; `item` becomes the first wildcard item at that level
  // (null when there is none). Returns `always`, or else whether the
  // address exists as a spelled-out path. On a miss returns false with
  // `names` unchanged and `item` null.
  bool findChilds(std::string_view id, T& item, std::vector<std::string>& names, bool always, bool* viaWildcard,
                  bool* wildcardBelow) const;

  // Appends every (id, item) pair of the subtree of `node` (depth first,
  // named children, then `**`, then `*`). Call with the root and an empty
  // path for the whole tree.
  void retrieveIds(IdList& pairs, const Node* node, std::string& path) const;

  // Removal step of removeItem; returns whether `node` may be deleted.
  bool removeRecursive(Node* node, const std::vector<std::string>& segments, size_t depth);

  // Settings; users set them right after construction, before any add.
  char separator = '.';
  bool allowSharedItems = false;     // one item under several ids
  bool allowDoubleWildcard = false;  // accept `**` as the last segment
  // Never a candidate of a lookup: an item stored here is never returned.
  Node root{"root"};

 private:
  // The registry and the directory read a collection's list at its own
  // address from the handler of its `*` child.
  friend class ProviderHolder;
  friend class ServerDirectory;

  // Resolves a list address: on true `item` is the item of the `*` child of
  // the first node it reaches that has one. A `**` child is no list item:
  // it stands for the rest of an address, which is never empty.
  [[gnu::visibility("hidden")]] bool findListItem(std::string_view id, T& item) const;

  // Candidate lists of a lookup; they live in a buffer on the caller's
  // stack and reach the heap only for unusually wide matches.
  using CandidateList = std::pmr::vector<const Node*>;
  static constexpr size_t CANDIDATE_BUFFER = 64;

  [[gnu::visibility("hidden")]] bool isValidId(std::string_view id) const;
  // Walks `id` from the root segment by segment, a separator at its end
  // ignored, and hands the nodes reached to `visit`, whose result it
  // returns; false when a segment matches nothing.
  template <typename Visit>
  [[gnu::visibility("hidden")]] bool resolve(std::string_view id, bool* viaWildcard, Visit&& visit) const;
  // One segment further; false when nothing matches it.
  [[gnu::visibility("hidden")]] static bool step(CandidateList& current, CandidateList& next, std::string_view segment, bool* viaWildcard);
  // Candidate list step of a lookup: appends the matches of `segment`.
  [[gnu::visibility("hidden")]] static void matchSegment(const CandidateList& current, std::string_view segment, CandidateList& next,
                           bool* viaWildcard);
  [[gnu::visibility("hidden")]] void forgetItem(const Node* node);

  // Number of ids per stored item, kept only to refuse shared items fast.
  std::unordered_map<T, size_t> m_itemUse;
};

}  // namespace comm::datalayer

#include "detail/tree_pattern_map_impl.h"

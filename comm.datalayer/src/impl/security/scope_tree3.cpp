#include "scope_tree3.h"

#include "util.h"

namespace comm::datalayer {

namespace {

// Whether the token names one of the found identifiers.
bool anyHeld(const std::set<std::string>& found, const TokenScopes* tokenScopes) {
  auto it = found.begin();
  flatbuffers::uoffset_t n = 0;
  const flatbuffers::uoffset_t count = tokenScopes->size();
  while (it != found.end() && n < count) {
    const flatbuffers::String* entry = tokenScopes->Get(n);
    if (entry == nullptr) {
      ++n;
      continue;
    }
    const int order = std::strcmp(it->c_str(), entry->c_str());
    if (order == 0) return true;
    if (order < 0) {
      ++it;
    } else {
      ++n;
    }
  }
  return false;
}

}  // namespace

bool IScopeTree::isAllowed(const std::string& address, const TokenScopes* tokenScopes) const {
  if (tokenScopes == nullptr) return false;
  std::set<std::string> found;
  findScopes(address, found);
  return anyHeld(found, tokenScopes);
}

bool grantsPattern(const ScopeTree3& tree, const std::string& pattern, const TokenScopes* tokenScopes) {
  if (tokenScopes == nullptr) return false;
  std::set<std::string> found;
  findCoveringScopes(tree, pattern, found);
  return anyHeld(found, tokenScopes);
}

ScopeTree3::ScopeTreeNode3* ScopeTree3::ScopeTreeNode3::createChild(const std::string& segment) {
  if (segment == "*") {
    if (!starChild) starChild = std::make_unique<ScopeTreeNode3>();
    return starChild.get();
  }
  if (segment == "**") {
    if (!starStarChild) starStarChild = std::make_unique<ScopeTreeNode3>();
    return starStarChild.get();
  }
  auto it = children.find(segment.c_str());
  if (it != children.end()) return it->second.get();
  auto key = std::make_unique<char[]>(segment.size() + 1);
  std::memcpy(key.get(), segment.c_str(), segment.size() + 1);
  auto inserted = children.emplace(std::move(key), std::make_unique<ScopeTreeNode3>());
  return inserted.first->second.get();
}

void ScopeTree3::ScopeTreeNode3::findChild(const char* segment, std::vector<const ScopeTreeNode3*>& candidates,
                                           bool matching) const {
  if (matching && starChild) candidates.push_back(starChild.get());
  auto it = children.find(segment);
  if (it != children.end()) candidates.push_back(it->second.get());
  if (starChild && std::strcmp(segment, "*") == 0) candidates.push_back(starChild.get());
  if (starStarChild && std::strcmp(segment, "**") == 0) candidates.push_back(starStarChild.get());
}

void ScopeTree3::addScope(const std::string& pattern, const std::string& scope, bool withPrefixes) {
  ScopeTreeNode3* node = &m_root;
  for (const std::string& segment : Util::split(pattern, "/")) {
    if (withPrefixes) node->addScope(scope);
    node = node->createChild(segment);
  }
  node->addScope(scope);
}

void ScopeTree3::remScope(const std::string& pattern, const std::string& scope, bool withPrefixes) {
  ScopeTreeNode3* node = &m_root;
  for (const std::string& segment : Util::split(pattern, "/")) {
    if (withPrefixes) node->remScope(scope);
    std::vector<const ScopeTreeNode3*> found;
    node->findChild(segment.c_str(), found, false);
    if (found.empty()) return;
    // The tree owns every node and this walk holds it writable.
    node = const_cast<ScopeTreeNode3*>(found.front());
  }
  node->remScope(scope);
}

void ScopeTree3::findScopes(const std::string& address, std::set<std::string>& found) const {
  collect(address, found, false);
}

void findCoveringScopes(const ScopeTree3& tree, const std::string& pattern, std::set<std::string>& found) {
  tree.collect(pattern, found, true);
}

void ScopeTree3::collect(const std::string& address, std::set<std::string>& found, bool wholePattern) const {
  if (address.empty()) {
    m_root.getScopesAsterisk(found);
    m_root.getScopes(found);
    return;
  }
  // One scratch copy cut in place: segments are compared as C texts.
  std::string scratch(address);
  std::vector<const ScopeTreeNode3*> current{&m_root};
  std::vector<const ScopeTreeNode3*> next;
  size_t start = 0;
  while (true) {
    size_t slash = scratch.find('/', start);
    const bool last = slash == std::string::npos || slash + 1 == scratch.size();
    if (slash != std::string::npos) scratch[slash] = '\0';
    const char* segment = scratch.c_str() + start;
    next.clear();
    for (const ScopeTreeNode3* node : current) {
      node->getScopesAsterisk(found);
      if (wholePattern && std::strcmp(segment, "**") == 0) {
        // A pattern's "**" is every depth: only "**" covers it.
        if (node->starStarChild) next.push_back(node->starStarChild.get());
      } else {
        node->findChild(segment, next, true);
      }
    }
    if (last) {
      for (const ScopeTreeNode3* node : next) {
        node->getScopesAsterisk(found);
        node->getScopes(found);
      }
      return;
    }
    if (next.empty()) return;
    current.swap(next);
    start = slash + 1;
  }
}

}  // namespace comm::datalayer

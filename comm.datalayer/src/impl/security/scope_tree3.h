#pragma once

// Maps node-address patterns to the identifiers of the access scopes that
// grant one kind of operation. Pattern segments: a plain text matches only
// itself, "*" exactly one segment (an empty one included), "**" as the last
// segment the prefix itself and everything below it.
//
// No lock of its own: the owner serialises changes and lookups.

#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace comm::datalayer {

// The scope list of a token record: ascending bytewise, each once.
using TokenScopes = flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>;

class IScopeTree {
 public:
  virtual ~IScopeTree() = default;
  virtual void addScope(const std::string& pattern, const std::string& scope, bool withPrefixes) = 0;
  virtual void remScope(const std::string& pattern, const std::string& scope, bool withPrefixes) = 0;
  // Adds the identifiers of every scope whose pattern covers the address;
  // never clears `found`.
  virtual void findScopes(const std::string& address, std::set<std::string>& found) const = 0;
  // True when one of the token's scopes covers the address; false for null.
  virtual bool isAllowed(const std::string& address, const TokenScopes* tokenScopes) const;
};

class ScopeTree3;

// Adds the identifiers of every scope whose pattern covers all that the
// given pattern covers: a "*" there is covered by "*" or "**", a "**" by
// "**" alone.
[[gnu::visibility("hidden")]] void findCoveringScopes(const ScopeTree3& tree, const std::string& pattern,
                                                     std::set<std::string>& found);
// True when one of the token's scopes covers the whole pattern.
[[gnu::visibility("hidden")]] bool grantsPattern(const ScopeTree3& tree, const std::string& pattern, const TokenScopes* tokenScopes);

class ScopeTree3 : public IScopeTree {
 public:
  // Byte-wise order of zero-terminated keys; a segment is looked up as a
  // plain C text, without a key copy.
  struct CmpStr {
    using is_transparent = void;
    bool operator()(const std::unique_ptr<char[]>& a, const std::unique_ptr<char[]>& b) const {
      return std::strcmp(a.get(), b.get()) < 0;
    }
    bool operator()(const std::unique_ptr<char[]>& a, const char* b) const { return std::strcmp(a.get(), b) < 0; }
    bool operator()(const char* a, const std::unique_ptr<char[]>& b) const { return std::strcmp(a, b.get()) < 0; }
  };

  class ScopeTreeNode3 {
   public:
    virtual ~ScopeTreeNode3() = default;
    ScopeTreeNode3* createChild(const std::string& segment);
    // matching: lookup of an address segment (wildcard children included);
    // otherwise the node a pattern segment created, for removal.
    void findChild(const char* segment, std::vector<const ScopeTreeNode3*>& candidates, bool matching) const;
    // Each source that entered an identifier here holds one count: a source
    // that leaves takes out its own entry, not those of the others.
    void addScope(const std::string& scope) { ++scopeNames[scope]; }
    void remScope(const std::string& scope) {
      auto it = scopeNames.find(scope);
      if (it != scopeNames.end() && --it->second == 0) scopeNames.erase(it);
    }
    void getScopes(std::set<std::string>& found) const {
      for (const auto& entry : scopeNames) found.insert(entry.first);
    }
    void getScopesAsterisk(std::set<std::string>& found) const {
      if (starStarChild) starStarChild->getScopes(found);
    }

   private:
    friend class ScopeTree3;
    std::map<std::unique_ptr<char[]>, std::unique_ptr<ScopeTreeNode3>, CmpStr> children;
    std::map<std::string, uint32_t> scopeNames;  // identifier, how often entered
    std::unique_ptr<ScopeTreeNode3> starChild;
    std::unique_ptr<ScopeTreeNode3> starStarChild;
  };

  void addScope(const std::string& pattern, const std::string& scope, bool withPrefixes) override;
  void remScope(const std::string& pattern, const std::string& scope, bool withPrefixes) override;
  void findScopes(const std::string& address, std::set<std::string>& found) const override;

 private:
  friend void findCoveringScopes(const ScopeTree3& tree, const std::string& pattern, std::set<std::string>& found);
  [[gnu::visibility("hidden")]] void collect(const std::string& address, std::set<std::string>& found, bool wholePattern) const;

  ScopeTreeNode3 m_root;
};

}  // namespace comm::datalayer

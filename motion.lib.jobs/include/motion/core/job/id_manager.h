#pragma once
// Two-way directory between names and ids. Names are copied into the
// name map; the id map keeps the caller's pointer, so the text must outlive
// the directory (all registrants pass string literals).

#include <cstdint>
#include <map>
#include <string>

namespace motion::core {

template <typename T>
class IDManager {
 public:
  virtual ~IDManager() = default;

  // False when the id has a name already; a known name moves to the new id.
  virtual bool addID(T id, const char* name) {
    if (name == nullptr || m_idToName.count(id) != 0) {
      return false;
    }
    m_nameToId[std::string(name)] = id;
    m_idToName.emplace(id, name);
    return true;
  }
  virtual bool findID(const char* name, T& id) const {
    if (name == nullptr) {
      return false;
    }
    const auto it = m_nameToId.find(name);
    if (it == m_nameToId.end()) {
      return false;
    }
    id = it->second;
    return true;
  }
  virtual const char* getName(T id) const {
    const auto it = m_idToName.find(id);
    return it == m_idToName.end() ? nullptr : it->second;
  }
  // One line "name: id" per name, in name order; 64-bit ids print their
  // low 32 bits.
  virtual std::string toString() const {
    std::string out;
    for (const auto& [name, id] : m_nameToId) {
      out += name;
      out += ": ";
      out += std::to_string(static_cast<std::uint32_t>(id));
      out += "\n";
    }
    return out;
  }

 protected:
  std::map<std::string, T, std::less<>> m_nameToId;
  std::map<T, const char*> m_idToName;
};

}  // namespace motion::core
